// Caret geometry, hit testing, selection rectangles, vertical moves and line boundaries over real
// layouts. Most text is set in the shipped monospaced face at 10 pt (6 pt per character) with
// exact 12 pt lines, so every line break and every x is known; bidirectional text and ligatures
// use the proportional shipped faces.
#include <gtest/gtest.h>

#include <deque>

#include "model/NewRecords.h"
#include "model/Utf.h"
#include "tests/text/TextTestSupport.h"
#include "text/Caret.h"
#include "text/TypesetEngine.h"

namespace pagora::text {
namespace {

using model::Json;
using model::TextPosition;

using test::monoRegistry;

// A publication of pages without masters whose normal style is 10 pt mono on 12 pt lines.
class Doc {
public:
    explicit Doc(int pages = 1, const std::string& family = "Noto Sans Mono")
        : pub(test::measuredPublication(pages, family)) {}

    static model::ParagraphPtr para(std::string_view text, Json props = Json::object()) {
        model::Paragraph p = model::makeParagraph(model::utf8ToUtf16(text));
        p.props = std::move(props);
        return std::make_shared<const model::Paragraph>(p);
    }

    void story(const std::vector<model::ParagraphPtr>& paragraphs,
               std::vector<std::string> frameIds) {
        model::Story s;
        s.id = "s";
        s.paragraphs = model::ParagraphList(paragraphs);
        s.frameIds = std::move(frameIds);
        pub.stories.put(s.id, std::make_shared<const model::Story>(s));
    }

    // A frame without insets at (36, y) on the page.
    void frame(int page, const std::string& id, double y, double width, double height,
               int columns = 1, double gutter = 10) {
        model::Item item = model::newTextFrame({36, y, width, height}, "s");
        item.id = id;
        auto* data = item.as<model::TextFrameData>();
        data->insets = {0, 0, 0, 0, Json::object()};
        data->columns = {columns, gutter, Json::object()};
        pending_.push_back({page, item});
    }

    const LayoutResult& layout(const HbFontRegistry& registry = monoRegistry()) {
        for (auto& [page, item] : pending_) {
            auto copy = std::make_shared<model::Page>(*pub.pages[static_cast<std::size_t>(page)]);
            copy->items.push_back(std::make_shared<const model::Item>(item));
            pub.pages[static_cast<std::size_t>(page)] = copy;
        }
        pending_.clear();
        result = TypesetEngine(registry).layout(pub);
        return result;
    }

    const FrameLayout& frameLayout(const std::string& key) const {
        const FrameLayout* frame = getFrameLayout(result, key);
        EXPECT_NE(frame, nullptr) << key;
        return *frame;
    }

    TextPosition hit(const std::string& key, double x, double y) const {
        return hitTest(frameLayout(key), x, y, pub);
    }

    model::Publication pub;
    LayoutResult result;

private:
    std::deque<std::pair<int, model::Item>> pending_;
};

TextPosition at(int para, int offset) {
    return {para, offset};
}

// Prints positions readably in failures.
std::string show(TextPosition p) {
    return "{" + std::to_string(p.para) + ", " + std::to_string(p.offset) + "}";
}

#define EXPECT_POS(actual, expected) EXPECT_EQ(show(actual), show(expected))

// A 60 pt frame holds ten characters a line: "w000 w001 " | "w002 w003 " | "w004".
class CaretWrapped : public ::testing::Test {
protected:
    void SetUp() override {
        doc.story({Doc::para("w000 w001 w002 w003 w004"), Doc::para("ab\u2028cd")}, {"a"});
        doc.frame(0, "a", 36, 60, 200);
        doc.layout();
        const FrameLayout& frame = doc.frameLayout("a");
        ASSERT_EQ(frame.lines.size(), 5u);
        ASSERT_EQ(frame.lines[0].end, 10);
        ASSERT_EQ(frame.lines[3].end, 3); // "ab" and the forced break
    }
    Doc doc;
};

TEST_F(CaretWrapped, HitTestKeepsTheCaretOnTheLineClicked) {
    struct Case {
        const char* what;
        double x, y;
        TextPosition expected;
    };
    const Case cases[] = {
        {"right of a wrapped line: before the trailing space", 100, 6, at(0, 9)},
        {"on the trailing space's right half", 59, 6, at(0, 9)},
        {"left of the line", -20, 18, at(0, 10)},
        {"left half of a letter: its start", 13, 18, at(0, 12)},
        {"right half of a letter: its end", 17, 18, at(0, 13)},
        {"right of the paragraph's last line: the paragraph end", 100, 30, at(0, 24)},
        {"right of a forced break: before the break", 100, 42, at(1, 2)},
        {"right of the last line", 100, 54, at(1, 5)},
        {"below the last line: the last line", 2, 500, at(1, 3)},
        {"above the first line: the first line", 8, -40, at(0, 1)},
    };
    for (const Case& c : cases)
        EXPECT_POS(doc.hit("a", c.x, c.y), c.expected) << c.what;
}

TEST_F(CaretWrapped, CaretInfoStandsAtTheStopOfItsLine) {
    // The line's end belongs to the line; the next line's start to the next one.
    const auto end = caretInfo(doc.result, doc.pub, "s", at(0, 9));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->frameId, "a");
    EXPECT_DOUBLE_EQ(end->x, 54);
    const auto next = caretInfo(doc.result, doc.pub, "s", at(0, 10));
    ASSERT_TRUE(next);
    EXPECT_DOUBLE_EQ(next->x, 0);
    const LineLayout& second = doc.frameLayout("a").lines[1];
    EXPECT_DOUBLE_EQ(next->top, second.baseline - second.ascent);
    EXPECT_DOUBLE_EQ(next->height, second.ascent + second.descent);
    EXPECT_EQ(next->direction, TextFlow::LeftToRight);

    const auto last = caretInfo(doc.result, doc.pub, "s", at(0, 24));
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->x, 24);
    EXPECT_FALSE(caretInfo(doc.result, doc.pub, "s", at(0, 25)));
    EXPECT_FALSE(caretInfo(doc.result, doc.pub, "nothing", at(0, 0)));
}

TEST_F(CaretWrapped, LineBoundaries) {
    struct Case {
        TextPosition from;
        LineSide side;
        TextPosition expected;
    };
    const Case cases[] = {
        {at(0, 3), LineSide::End, at(0, 9)}, // wrapped: before the trailing space
        {at(0, 12), LineSide::Start, at(0, 10)},
        {at(0, 21), LineSide::End, at(0, 24)}, // the paragraph's last line: its end
        {at(1, 1), LineSide::End, at(1, 2)},   // before the forced break
        {at(1, 4), LineSide::Start, at(1, 3)},
        {at(7, 0), LineSide::End, at(7, 0)}, // no line: unchanged
    };
    for (const Case& c : cases)
        EXPECT_POS(lineBoundary(doc.result, doc.pub, "s", c.from, c.side), c.expected)
            << show(c.from);
}

TEST_F(CaretWrapped, UpAndDownKeepThePreferredXAndStopAtTheStoryEnds) {
    // From the caret's own x (offset 2 → 12 pt), then on with that x through a short line.
    TextPosition p = moveVertical(doc.result, doc.pub, "s", at(0, 2), 1, std::nullopt);
    EXPECT_POS(p, at(0, 12));
    const double x = 12;
    const TextPosition expectedDown[] = {at(0, 22), at(1, 2), at(1, 5)};
    for (const TextPosition& expected : expectedDown) {
        p = moveVertical(doc.result, doc.pub, "s", p, 1, x);
        EXPECT_POS(p, expected);
    }
    // Down from the last line: the story end; up from the first: the story start.
    EXPECT_POS(moveVertical(doc.result, doc.pub, "s", at(1, 4), 1, x), at(1, 5));
    EXPECT_POS(moveVertical(doc.result, doc.pub, "s", at(0, 3), -1, x), at(0, 0));
    // A wide preferred x on a wrapped line stays before the trailing space.
    EXPECT_POS(moveVertical(doc.result, doc.pub, "s", at(0, 22), -1, 500.0), at(0, 19));
    // A position no line holds stays where it is.
    EXPECT_POS(moveVertical(doc.result, doc.pub, "s", at(4, 0), 1, x), at(4, 0));
}

TEST_F(CaretWrapped, SelectionCoversGlyphsAndMarksTheParagraphEnd) {
    // Across the end of paragraph 0: "w004" and a 3 pt mark after it (12 pt × 0.25 = 3),
    // merged into one rectangle; then "ab" on the next line.
    auto sel = selectionRects(doc.result, doc.pub, "s", at(1, 2), at(0, 20));
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].frameId, "a");
    ASSERT_EQ(sel[0].rects.size(), 2u);
    const LineLayout& third = doc.frameLayout("a").lines[2];
    EXPECT_EQ(sel[0].rects[0], (model::Rect{0, third.top, 27, third.height}));
    EXPECT_DOUBLE_EQ(sel[0].rects[1].width, 12);

    // From the paragraph end only the mark shows, at least 3 pt wide.
    sel = selectionRects(doc.result, doc.pub, "s", at(0, 24), at(1, 0));
    ASSERT_EQ(sel.size(), 1u);
    ASSERT_EQ(sel[0].rects.size(), 1u);
    EXPECT_DOUBLE_EQ(sel[0].rects[0].x, 24);
    EXPECT_GE(sel[0].rects[0].width, 3);

    // A forced break ends the line, not the paragraph: no mark after "ab".
    sel = selectionRects(doc.result, doc.pub, "s", at(1, 0), at(1, 3));
    ASSERT_EQ(sel.size(), 1u);
    ASSERT_EQ(sel[0].rects.size(), 1u);
    EXPECT_DOUBLE_EQ(sel[0].rects[0].x, 0);
    EXPECT_LE(sel[0].rects[0].width, 18.01);

    EXPECT_TRUE(selectionRects(doc.result, doc.pub, "s", at(0, 3), at(0, 3)).empty());
    EXPECT_TRUE(selectionRects(doc.result, doc.pub, "nothing", at(0, 0), at(1, 1)).empty());
    // A layout older than the publication it is asked about: the story is gone.
    model::Publication without = doc.pub;
    without.stories.erase("s");
    EXPECT_TRUE(selectionRects(doc.result, without, "s", at(0, 0), at(1, 1)).empty());
}

TEST(Caret, HitTestPicksTheNearerColumn) {
    // Two 60 pt columns with a 10 pt gutter: [0, 60] and [70, 130], three lines each.
    Doc doc;
    doc.story({Doc::para("w000 w001 w002 w003 w004 w005 w006 w007 w008 w009 w010 w011")}, {"a"});
    doc.frame(0, "a", 36, 130, 36, 2, 10);
    doc.layout();
    ASSERT_EQ(doc.frameLayout("a").lines[3].column, 1);
    EXPECT_POS(doc.hit("a", 63, 6), at(0, 9));     // nearer column 0: its line's end
    EXPECT_POS(doc.hit("a", 67, 6), at(0, 30));    // nearer column 1: its line's start
    EXPECT_POS(doc.hit("a", 101, 500), at(0, 55)); // below column 1: its last line
}

TEST(Caret, SelectionAndMovesRunThroughTheChain) {
    // Two frames of two lines each: "w000 w001 " "w002 w003 " | "w004 w005 " "w006".
    Doc doc(2);
    doc.story({Doc::para("w000 w001 w002 w003 w004 w005 w006")}, {"a", "b"});
    doc.frame(0, "a", 36, 60, 24);
    doc.frame(1, "b", 36, 60, 24);
    doc.layout();
    const auto sel = selectionRects(doc.result, doc.pub, "s", at(0, 5), at(0, 32));
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel[0].frameId, "a");
    EXPECT_EQ(sel[1].frameId, "b");
    EXPECT_EQ(sel[0].rects.size(), 2u);
    EXPECT_EQ(sel[1].rects.size(), 2u);
    EXPECT_DOUBLE_EQ(sel[1].rects[1].width, 12); // "w0" of "w006"

    // Down from the last line of the first frame lands in the second frame.
    EXPECT_POS(moveVertical(doc.result, doc.pub, "s", at(0, 12), 1, std::nullopt), at(0, 22));
    const auto caret = caretInfo(doc.result, doc.pub, "s", at(0, 22));
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->frameId, "b");
}

TEST(Caret, CellKeysResolveThroughTheTableLayout) {
    Doc doc;
    doc.story({Doc::para("ab")}, {"a"});
    doc.frame(0, "a", 36, 60, 24);
    LayoutResult result = doc.layout();
    TableLayout table;
    table.tableId = "table_1";
    table.cells.push_back({0, 0, 0, 0, 30, 20, {}});
    table.cells.push_back({0, 1, 30, 0, 30, 20, result.frames.at("a")});
    result.tables.emplace("table_1", table);
    EXPECT_EQ(getFrameLayout(result, "table_1#0.1"), &result.tables.at("table_1").cells[1].text);
    EXPECT_EQ(getFrameLayout(result, "table_1#0.0"), &result.tables.at("table_1").cells[0].text);
    EXPECT_EQ(getFrameLayout(result, "table_1#1.0"), nullptr);
    EXPECT_EQ(getFrameLayout(result, "table_1#0.1x"), nullptr);
    EXPECT_EQ(getFrameLayout(result, "table_2#0.0"), nullptr);
}

TEST(Caret, HebrewAndLatinHalvesOfALetter) {
    // A right-to-left paragraph "שלום ab": the Hebrew word reads right to left, "ab" left to
    // right. A letter's logical-start half gives its start, the other half its end.
    Doc doc(1, "Noto Sans");
    doc.story({Doc::para("\u05e9\u05dc\u05d5\u05dd ab", Json{{"direction", "rtl"}})}, {"a"});
    doc.frame(0, "a", 36, 300, 40);
    doc.layout(test::shippedRegistry());
    const LineLayout& line = doc.frameLayout("a").lines.front();
    auto box = [&](int start) {
        for (const GraphemeBox& g : line.graphemes)
            if (g.start == start) return g;
        ADD_FAILURE() << "no box at " << start;
        return GraphemeBox{};
    };
    const double y = line.baseline - 2;
    struct Case {
        const char* what;
        int letter;
        double fraction; // from the box's left edge
        int expected;
    };
    const Case cases[] = {
        {"right half of shin", 0, 0.75, 0}, {"left half of shin", 0, 0.25, 1},
        {"right half of lamed", 1, 0.8, 1}, {"left half of a", 5, 0.25, 5},
        {"right half of a", 5, 0.75, 6},
    };
    for (const Case& c : cases) {
        const GraphemeBox g = box(c.letter);
        EXPECT_EQ(g.rtl, c.letter < 5) << c.what;
        const double x = g.left + (g.right - g.left) * c.fraction;
        EXPECT_POS(doc.hit("a", x, y), at(0, c.expected)) << c.what;
    }
    const auto caret = caretInfo(doc.result, doc.pub, "s", at(0, 1));
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->direction, TextFlow::RightToLeft);
    EXPECT_DOUBLE_EQ(caret->x, box(1).right);
}

TEST(Caret, TheParagraphMarkOfARightToLeftLineStandsBeforeItsText) {
    // "שלום" starts at the right edge of a 300 pt frame; its paragraph mark belongs just left of
    // the word's last letter, not at the far left edge of the slot.
    Doc doc(1, "Noto Sans");
    doc.story({Doc::para("\u05e9\u05dc\u05d5\u05dd", Json{{"direction", "rtl"}}), Doc::para("x")},
              {"a"});
    doc.frame(0, "a", 36, 300, 40);
    doc.layout(test::shippedRegistry());
    const LineLayout& line = doc.frameLayout("a").lines.front();
    double textLeft = line.x + line.width;
    for (const GraphemeBox& g : line.graphemes)
        textLeft = std::min(textLeft, g.left);
    ASSERT_GT(textLeft, 200);
    const auto sel = selectionRects(doc.result, doc.pub, "s", at(0, 2), at(1, 0));
    ASSERT_EQ(sel.size(), 1u);
    ASSERT_EQ(sel[0].rects.size(), 1u);
    const model::Rect& rect = sel[0].rects[0];
    EXPECT_NEAR(rect.x, textLeft - std::max(3.0, line.height * 0.25), 1e-9);
    EXPECT_GT(rect.width, 3); // the mark merged with the last two letters
}

TEST(Caret, ACaretInsideAnFiLigatureStandsHalfWay) {
    Doc doc(1, "Noto Serif");
    doc.story({Doc::para("fit")}, {"a"});
    doc.frame(0, "a", 36, 300, 40);
    doc.layout(test::shippedRegistry());
    const LineLayout& line = doc.frameLayout("a").lines.front();
    // The ligature is one glyph for two characters.
    ASSERT_EQ(line.runs.size(), 1u);
    ASSERT_EQ(line.runs[0].glyphs.size(), 2u);
    const double x0 = caretInfo(doc.result, doc.pub, "s", at(0, 0))->x;
    const double x1 = caretInfo(doc.result, doc.pub, "s", at(0, 1))->x;
    const double x2 = caretInfo(doc.result, doc.pub, "s", at(0, 2))->x;
    EXPECT_LT(x0, x2);
    EXPECT_NEAR(x1, (x0 + x2) / 2, 1e-9);
    // Clicking just right of the middle of the ligature lands between f and i.
    EXPECT_POS(doc.hit("a", (x0 + x2) / 2 + 0.5, line.baseline - 2), at(0, 1));
}

} // namespace
} // namespace pagora::text
