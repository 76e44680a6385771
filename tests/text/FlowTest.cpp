// Frame layout and text flow: threaded frames and columns with overflow, keep rules, widows and
// orphans, column and frame breaks, the baseline grid, autofit, page-number fields on master
// frames and the paragraph cache. Text is set in the shipped monospaced face at 10 pt (6 pt per
// character) with exact 12 pt lines and no paragraph spacing, so every line break is known.
#include <gtest/gtest.h>

#include "TextTestSupport.h"

#include <cmath>
#include <functional>

#include "model/NewRecords.h"
#include "model/Structure.h"
#include "model/Utf.h"
#include "text/TypesetEngine.h"

namespace pagora::text {
namespace {

using model::Json;

using test::monoRegistry;

// Words "w000 w001 …": a 60 pt column holds two per line.
std::u16string words(int from, int count) {
    // Builds words like "w007", each 4 characters at 6 pt = 24 pt, joined by single spaces. "w000
    // w001" is 9 characters = 54 pt and fits 60 pt, while three words need 84 pt. From 1000 on,
    // %03d gives 5-character words such as "w1000".
    std::string text;
    for (int i = from; i < from + count; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "w%03d", i);
        if (!text.empty()) text += ' ';
        text += word;
    }
    return model::utf8ToUtf16(text);
}

class Doc {
public:
    // The publication has the given number of pages, which the tests address as indices 0 to pages
    // − 1.
    explicit Doc(int pages) : pub(test::measuredPublication(pages)) {}

    // A paragraph with extra paragraph props.
    static model::ParagraphPtr para(const std::u16string& text, Json props = Json::object()) {
        // The given props replace the paragraph's props as a whole. The result is stored as an
        // immutable shared paragraph, so later edits must build a new one.
        model::Paragraph p = model::makeParagraph(text);
        p.props = std::move(props);
        return std::make_shared<const model::Paragraph>(p);
    }

    void story(const std::string& id, const std::vector<model::ParagraphPtr>& paragraphs,
               std::vector<std::string> frameIds) {
        // The tests replace a story by calling this again with the same id, for example to add a
        // frame to its chain.
        model::Story s;
        s.id = id;
        s.paragraphs = model::ParagraphList(paragraphs);
        s.frameIds = std::move(frameIds);
        pub.stories.put(id, std::make_shared<const model::Story>(s));
    }

    // A frame without insets; returns its id.
    model::Item& frame(int page, const std::string& id, const std::string& storyId, double y,
                       double width, double height, int columns = 1, double gutter = 10) {
        // The frame sits at x = 36 on its page. Insets are zeroed, so a single column is exactly
        // width wide, and with n columns each is (width − (n − 1) · gutter) / n.
        model::Item item = model::newTextFrame({36, y, width, height}, storyId);
        item.id = id;
        auto* data = item.as<model::TextFrameData>();
        data->insets = {0, 0, 0, 0, Json::object()};
        data->columns = {columns, gutter, Json::object()};
        // The returned reference points into a deque, which push_back does not invalidate, so
        // callers can change the item until build() copies it.
        pending_.push_back({page, item});
        return pending_.back().second;
    }

    const model::Publication& build() {
        // Copies each touched page before appending, so a publication built earlier keeps its own
        // pages. Items are appended in the order they were added, so later items lie above earlier
        // ones.
        for (auto& [page, item] : pending_) {
            auto copy = std::make_shared<model::Page>(*pub.pages[static_cast<std::size_t>(page)]);
            copy->items.push_back(std::make_shared<const model::Item>(item));
            pub.pages[static_cast<std::size_t>(page)] = copy;
        }
        // Cleared, so a later build() adds only items queued since this one, and references from
        // frame() are no longer valid.
        pending_.clear();
        return pub;
    }

    // An item placed above everything added so far.
    void item(int page, model::Item item) { pending_.push_back({page, std::move(item)}); }

    model::Publication pub;

private:
    // Items waiting for build(), each with its page index.
    std::deque<std::pair<int, model::Item>> pending_;
};

// The text of each line of a frame, and the columns they are in.
std::vector<std::string> lineTexts(const model::Publication& pub, const LayoutResult& result,
                                   const std::string& key, std::vector<int>* columns = nullptr) {
    // Returns each line's slice of its paragraph, in line order. An unknown key gives no lines.
    std::vector<std::string> texts;
    const FrameLayout* frame = getFrameLayout(result, key);
    if (!frame) return texts;
    const model::Story& story = **pub.stories.find(frame->storyId);
    for (const LineLayout& line : frame->lines) {
        const std::u16string text =
            model::paragraphText(*story.paragraphs[static_cast<std::size_t>(line.para)]);
        std::u16string part = text.substr(static_cast<std::size_t>(line.start),
                                          static_cast<std::size_t>(line.end - line.start));
        while (!part.empty() && (part.back() == u' ' || part.back() < 0x20))
            part.pop_back();
        texts.push_back(model::utf16ToUtf8(part));
        if (columns) columns->push_back(line.column);
    }
    return texts;
}

TEST(Flow, StoryRunsThroughThreadedFramesAndColumnsAndOverflows) {
    Doc doc(2);
    // 36 pt of 12 pt lines gives three lines of two words: w000 to w005.
    doc.frame(0, "a", "s", 36, 60, 36);         // 3 lines
    // Two 24 pt columns of (130 − 10) / 2 = 60 pt hold two lines each, so the frame takes w006 to
    // w013.
    doc.frame(1, "b", "s", 36, 130, 24, 2, 10); // two columns of 60 pt, 2 lines each
    doc.frame(1, "c", "s", 200, 60, 24);        // 2 lines
    doc.story("s", {Doc::para(words(0, 24))}, {"a", "b", "c"});
    TypesetEngine engine(monoRegistry());
    LayoutResult result = engine.layout(doc.build());

    EXPECT_EQ(lineTexts(doc.pub, result, "a"),
              (std::vector<std::string>{"w000 w001", "w002 w003", "w004 w005"}));
    std::vector<int> columns;
    EXPECT_EQ(lineTexts(doc.pub, result, "b", &columns),
              (std::vector<std::string>{"w006 w007", "w008 w009", "w010 w011", "w012 w013"}));
    EXPECT_EQ(columns, (std::vector<int>{0, 0, 1, 1}));
    // The second column starts at 60 + 10 = 70 pt, and its first line sits at the frame top.
    EXPECT_EQ(result.frames["b"].lines[2].x, 70);
    EXPECT_EQ(result.frames["b"].lines[2].top, 0);
    EXPECT_EQ(lineTexts(doc.pub, result, "c"),
              (std::vector<std::string>{"w014 w015", "w016 w017"}));
    EXPECT_FALSE(result.frames["a"].overflow);
    EXPECT_FALSE(result.frames["b"].overflow);
    // Only c, the last frame in the chain, is flagged: words w018 to w023 have nowhere to go.
    EXPECT_TRUE(result.frames["c"].overflow);
    EXPECT_TRUE(result.stories["s"].overflow);
    EXPECT_EQ(result.stories["s"].frameIds, (std::vector<std::string>{"a", "b", "c"}));
    // Offset 30 = six 5-character words "w000 " to "w005 " before w006.
    EXPECT_EQ(result.frames["b"].start, (model::TextPosition{0, 30}));
    EXPECT_EQ(result.frames["a"].end, result.frames["b"].start);
    EXPECT_EQ(result.frames["a"].pageId, "page_0");

    // A fourth frame takes the overflow.
    doc.frame(1, "d", "s", 300, 60, 60);
    doc.story("s", {Doc::para(words(0, 24))}, {"a", "b", "c", "d"});
    result = engine.layout(doc.build());
    EXPECT_FALSE(result.frames["c"].overflow);
    EXPECT_FALSE(result.stories["s"].overflow);
    EXPECT_EQ(lineTexts(doc.pub, result, "d"),
              (std::vector<std::string>{"w018 w019", "w020 w021", "w022 w023"}));
    // 24 words × 5 characters − 1 trailing space = 119, the end of the paragraph.
    EXPECT_EQ(result.frames["d"].end, (model::TextPosition{0, 119}));
    // Three 12 pt lines = 36 pt.
    EXPECT_DOUBLE_EQ(result.frames["d"].contentHeight, 36);
}

TEST(Flow, AChainSkipsFramesThatNoLongerExist) {
    Doc doc(1);
    doc.frame(0, "a", "s", 36, 60, 24);
    doc.frame(0, "c", "s", 200, 60, 24);
    doc.frame(0, "lone", "missing", 300, 60, 24); // its story does not exist
    // The chain names a frame that does not exist. Layout drops it from frameIds, and text goes on
    // from a straight into c.
    doc.story("s", {Doc::para(words(0, 8))}, {"a", "deleted", "c"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    EXPECT_EQ(result.stories.at("s").frameIds, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(lineTexts(doc.pub, result, "c"),
              (std::vector<std::string>{"w004 w005", "w006 w007"}));
    EXPECT_FALSE(result.stories.at("s").overflow);
    // A frame whose story is missing gets an empty layout and no overflow flag.
    EXPECT_TRUE(result.frames.at("lone").lines.empty());
    EXPECT_FALSE(result.frames.at("lone").overflow);
}

// Widows, orphans, keep-together and keep-with-next in a frame of two columns of three lines.
struct KeepCase {
    // Names the case in failure messages and, made alphanumeric, in test names.
    const char* name;
    // Each paragraph gets 2 × lines words, so it sets in exactly that many 60 pt lines.
    std::vector<int> lineCounts; // lines of each paragraph
    Json lastProps;              // props of the last paragraph
    Json secondToLastProps;
    // Expected column of each line of the last paragraph.
    std::vector<int> lastColumns; // the columns of the last paragraph's lines
};

class FlowKeep : public ::testing::TestWithParam<KeepCase> {};

TEST_P(FlowKeep, MovesLinesToTheNextColumn) {
    const KeepCase& c = GetParam();
    Doc doc(1);
    // Two 60 pt columns of three 12 pt lines each.
    doc.frame(0, "f", "s", 36, 130, 36, 2, 10);
    std::vector<model::ParagraphPtr> paragraphs;
    int word = 0;
    for (std::size_t i = 0; i < c.lineCounts.size(); ++i) {
        // Only the last two paragraphs get props; earlier ones use an empty object.
        Json props = i + 1 == c.lineCounts.size()   ? c.lastProps
                     : i + 2 == c.lineCounts.size() ? c.secondToLastProps
                                                    : Json::object();
        paragraphs.push_back(Doc::para(words(word, 2 * c.lineCounts[i]), props));
        word += 2 * c.lineCounts[i];
    }
    doc.story("s", paragraphs, {"f"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    const int last = static_cast<int>(c.lineCounts.size()) - 1;
    std::vector<int> columns;
    for (const LineLayout& line : result.frames.at("f").lines)
        if (line.para == last) columns.push_back(line.column);
    EXPECT_EQ(columns, c.lastColumns) << c.name;
    EXPECT_FALSE(result.frames.at("f").overflow) << c.name;
}

// With {1, 3}, column 0 holds the first paragraph's line and two lines of the last. widows 2 pulls
// one more line over, giving {0, 1, 1}. With orphans 2 as well, that would leave a single line
// behind, so the whole paragraph moves to column 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlowKeep,
    ::testing::Values(
        KeepCase{"split freely", {2, 2}, Json::object(), Json::object(), {0, 1}},
        KeepCase{
            "one widow pulls a line over", {1, 3}, Json{{"widows", 2}}, Json::object(), {0, 1, 1}},
        KeepCase{"pulling over would orphan: whole paragraph moves",
                 {1, 3},
                 Json{{"widows", 2}, {"orphans", 2}},
                 Json::object(),
                 {1, 1, 1}},
        KeepCase{"orphan", {2, 2}, Json{{"orphans", 2}}, Json::object(), {1, 1}},
        KeepCase{"keep lines together",
                 {1, 3},
                 Json{{"keepLinesTogether", true}},
                 Json::object(),
                 {1, 1, 1}}),
    [](const auto& info) {
        // gtest parameter names may contain only letters, digits and underscores, so every other
        // character becomes '_'.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(Flow, KeepWithNextMovesThePreviousParagraph) {
    Doc doc(1);
    doc.frame(0, "f", "s", 36, 130, 36, 2, 10);
    // Column 0 holds w000 and both lines of the middle paragraph. Keep-with-next would leave it
    // apart from the third paragraph, so the middle paragraph moves to column 1 along with it.
    doc.story("s",
              {Doc::para(words(0, 2)), Doc::para(words(2, 4), Json{{"keepWithNext", true}}),
               Doc::para(words(6, 2))},
              {"f"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    std::vector<int> columns;
    EXPECT_EQ(lineTexts(doc.pub, result, "f", &columns),
              (std::vector<std::string>{"w000 w001", "w002 w003", "w004 w005", "w006 w007"}));
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 1, 1}));
}

TEST(Flow, ColumnAndFrameBreaks) {
    Doc doc(1);
    doc.frame(0, "a", "s", 36, 130, 60, 2, 10);
    doc.frame(0, "b", "s", 200, 60, 60);
    doc.story("s",
              {Doc::para(u"w000\u000B"), Doc::para(u"w001"), Doc::para(u"w002\u000C"),
               Doc::para(u"w003")},
              {"a", "b"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    std::vector<int> columns;
    // The break closing a paragraph leaves an empty line in the next column or frame.
    EXPECT_EQ(lineTexts(doc.pub, result, "a", &columns),
              (std::vector<std::string>{"w000", "", "w001", "w002"}));
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(lineTexts(doc.pub, result, "b"), (std::vector<std::string>{"", "w003"}));
    // After a frame break, the empty line starts at the top of frame b.
    EXPECT_EQ(result.frames.at("b").lines.front().top, 0);
}

TEST(Flow, BaselineGridPutsEveryBaselineOnTheGrid) {
    Doc doc(1);
    // Grid starts at 36 pt on the page and repeats every 14 pt.
    doc.pub.setup.baselineGrid = {true, 36, 14, Json::object()};
    doc.frame(0, "f", "s", 41, 60, 200);
    doc.story("s",
              {Doc::para(words(0, 5), Json{{"alignToBaselineGrid", true}}),
               Doc::para(words(5, 3), Json{{"alignToBaselineGrid", true}, {"spaceBefore", 5}})},
              {"f"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    const auto& lines = result.frames.at("f").lines;
    ASSERT_EQ(lines.size(), 5u);
    for (const LineLayout& line : lines) {
        // Page baseline = frame y 41 + line baseline. Its distance from the grid start must be a
        // whole number of 14 pt steps.
        const double steps = (41 + line.baseline - 36) / 14;
        EXPECT_NEAR(steps, std::round(steps), 1e-6) << line.baseline;
    }
    // Every line moves to its own grid line: 12 pt lines on a 14 pt grid.
    EXPECT_NEAR(lines[1].baseline - lines[0].baseline, 14, 1e-6);

    // A rotated frame has no page y and ignores the grid.
    auto page = std::make_shared<model::Page>(*doc.pub.pages[0]);
    auto rotated = std::make_shared<model::Item>(*page->items[0]);
    rotated->rotation = 90;
    page->items[0] = rotated;
    doc.pub.pages[0] = page;
    const LayoutResult turned = TypesetEngine(monoRegistry()).layout(doc.pub);
    EXPECT_NEAR(turned.frames.at("f").lines[1].baseline - turned.frames.at("f").lines[0].baseline,
                12, 1e-6);
}

TEST(Flow, AutofitShrinkFindsTheLargestScaleThatFitsAndGrowNeverOversets) {
    Doc doc(1);
    // 10 words need five 12 pt lines, but the frame holds three, so shrink must scale the text
    // down.
    model::Item& shrink = doc.frame(0, "f", "s", 36, 60, 36);
    shrink.as<model::TextFrameData>()->autoFit = model::AutoFit::Shrink;
    // 24 pt holds two of the five lines, so grow must extend the frame.
    model::Item& grow = doc.frame(0, "g", "t", 200, 60, 24);
    grow.as<model::TextFrameData>()->autoFit = model::AutoFit::Grow;
    doc.story("s", {Doc::para(words(0, 10))}, {"f"});
    doc.story("t", {Doc::para(words(0, 10))}, {"g"});
    const model::Publication& pub = doc.build();
    TypesetEngine engine(monoRegistry());
    const LayoutResult result = engine.layout(pub);

    const FrameLayout& f = result.frames.at("f");
    EXPECT_FALSE(f.overflow);
    EXPECT_GT(f.fontScale, 0.05);
    EXPECT_LT(f.fontScale, 1);
    // One bisection step larger overflows: the scale is the largest the search can reach.
    const model::Item& item = *pub.pages[0]->items[0];
    // Rebuilds frame f's flow input by hand; innerHeight equals the frame height because insets
    // are zero.
    FrameInput input;
    input.key = input.frameId = "f";
    input.storyId = "s";
    input.frame = &item;
    input.columns = frameColumns(item, {});
    input.innerHeight = 36;
    // Fresh caches, so neither flow below reuses placements from the engine run.
    FlowCaches caches;
    const model::Story& story = **pub.stories.find("s");
    EXPECT_FALSE(flowStory(monoRegistry(), pub, story, {input}, f.fontScale, caches).overflow);
    EXPECT_TRUE(
        flowStory(monoRegistry(), pub, story, {input}, f.fontScale + 0.95 / 512, caches).overflow);

    const FrameLayout& g = result.frames.at("g");
    EXPECT_FALSE(g.overflow);
    EXPECT_EQ(g.fontScale, 1);
    // Grow keeps scale 1 and takes five 12 pt lines = 60 pt.
    EXPECT_DOUBLE_EQ(g.contentHeight, 60);
}

TEST(Flow, ParagraphSpacingAndVerticalAlignment) {
    Doc doc(1);
    doc.frame(0, "a", "s", 36, 60, 60);
    doc.frame(0, "b", "s", 200, 60, 60);
    model::Item& bottom = doc.frame(0, "c", "t", 300, 60, 120);
    bottom.as<model::TextFrameData>()->verticalAlign = model::VerticalAlign::Bottom;
    model::Item& middle = doc.frame(0, "d", "u", 450, 60, 120);
    middle.as<model::TextFrameData>()->verticalAlign = model::VerticalAlign::Middle;
    // Paragraph 2 (three lines) no longer fits below paragraph 1 and its spacing; it starts frame
    // b at the top without its space before.
    doc.story("s",
              {Doc::para(words(0, 2), Json{{"spaceAfter", 6}}),
               Doc::para(words(2, 2), Json{{"spaceBefore", 4}, {"spaceAfter", 20}}),
               Doc::para(words(4, 6), Json{{"spaceBefore", 10}, {"keepLinesTogether", true}})},
              {"a", "b"});
    doc.story("t", {Doc::para(words(0, 4))}, {"c"});
    doc.story("u", {Doc::para(words(0, 4))}, {"d"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    const auto& a = result.frames.at("a").lines;
    ASSERT_EQ(a.size(), 2u);
    EXPECT_DOUBLE_EQ(a[1].top, 22);
    ASSERT_EQ(result.frames.at("b").lines.size(), 3u);
    EXPECT_DOUBLE_EQ(result.frames.at("b").lines[0].top, 0);
    EXPECT_EQ(result.frames.at("b").start, (model::TextPosition{2, 0}));

    const FrameLayout& c = result.frames.at("c");
    // Two lines = 24 pt, bottom-aligned in 120 pt: the first top is 120 − 24 = 96.
    EXPECT_DOUBLE_EQ(c.lines[0].top, 96);
    EXPECT_DOUBLE_EQ(c.lines[1].top + c.lines[1].height, 120);
    EXPECT_DOUBLE_EQ(c.contentHeight, 120);
    const FrameLayout& d = result.frames.at("d");
    // Middle alignment: (120 − 24) / 2 = 48.
    EXPECT_DOUBLE_EQ(d.lines[0].top, 48);
    // Glyphs move with their line.
    ASSERT_FALSE(d.lines[0].runs.empty());
    EXPECT_DOUBLE_EQ(d.lines[0].runs[0].glyphs[0].y, d.lines[0].baseline);
}

TEST(Flow, LinesWrapAroundAnItemAboveTheFrame) {
    Doc doc(1);
    doc.frame(0, "f", "s", 36, 200, 120);
    // Shape covers the frame's top-left 100 × 20 pt.
    model::Item shape = model::newShape({36, 36, 100, 20});
    shape.id = "shape";
    shape.wrap = {model::WrapMode::Box, 0, Json::object()};
    doc.item(0, shape);
    doc.story("s", {Doc::para(words(0, 30))}, {"f"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());
    const auto& lines = result.frames.at("f").lines;
    ASSERT_GE(lines.size(), 4u);
    // The two rows beside the shape start at its right edge; the rows below span the frame.
    EXPECT_DOUBLE_EQ(lines[0].x, 100);
    EXPECT_DOUBLE_EQ(lines[1].x, 100);
    EXPECT_DOUBLE_EQ(lines[2].x, 0);
    EXPECT_DOUBLE_EQ(lines[2].top, 24);
    // The text runs on across the narrowed rows without gaps.
    EXPECT_EQ(lines[1].start, lines[0].end);
}

using test::runText;

TEST(Flow, MasterPageNumberShowsEachPagesFolioWithSections) {
    Doc doc(5);
    model::MasterPage master = model::newMaster("A", "master_a");
    model::Item folio = model::newTextFrame({36, 700, 100, 24}, "folio");
    folio.id = "folio_frame";
    master.items.push_back(std::make_shared<const model::Item>(folio));
    doc.pub.masters.push_back(std::make_shared<const model::MasterPage>(master));
    // Every page uses the master, and page 4 suppresses its folio, so its field shows nothing.
    for (std::size_t i = 0; i < doc.pub.pages.size(); ++i) {
        auto page = std::make_shared<model::Page>(*doc.pub.pages[i]);
        page->masterId = "master_a";
        page->suppressFolio = i == 4;
        doc.pub.pages[i] = page;
    }
    // Pages 0–1 count i, ii, and from page_2 the numbering restarts at 1 in upper letters with
    // prefix "A-", giving A-A and A-B.
    doc.pub.sections = {
        {"sec_1", "Front", "page_0", 1, model::NumberFormat::LowerRoman, "", Json::object()},
        {"sec_2", "Body", "page_2", 1, model::NumberFormat::UpperAlpha, "A-", Json::object()}};
    model::Paragraph p = model::makeParagraph(u"p. ");
    model::Run field;
    field.text = std::u16string(1, model::FIELD);
    field.field = model::FieldKind::PageNumber;
    p.runs.push_back(field);
    doc.story("folio", {std::make_shared<const model::Paragraph>(p)}, {"folio_frame"});
    const LayoutResult result = TypesetEngine(monoRegistry()).layout(doc.build());

    // The master frame's own layout shows the field placeholder '#'; each page gets a separate
    // layout under frameLayoutKey.
    EXPECT_EQ(runText(result.frames.at("folio_frame")), "p. #");
    const std::vector<std::string> expected{"p. i", "p. ii", "p. A-A", "p. A-B", "p. "};
    for (int i = 0; i < 5; ++i) {
        const std::string key = frameLayoutKey("folio_frame", "page_" + std::to_string(i));
        ASSERT_TRUE(result.frames.contains(key)) << key;
        EXPECT_EQ(runText(result.frames.at(key)), expected[static_cast<std::size_t>(i)]) << key;
        EXPECT_EQ(result.frames.at(key).pageId, "page_" + std::to_string(i));
    }
    EXPECT_EQ(result.stories.at("folio").frameIds, (std::vector<std::string>{"folio_frame"}));
}

TEST(Flow, DateTitleAndPageCountFields) {
    Doc doc(3);
    doc.pub.meta.title = "Harvest";
    doc.pub.meta.lang = "en-US";
    // Frame on page index 1, so its page number is 2 of 3 pages.
    doc.frame(1, "f", "s", 36, 300, 60);
    model::Paragraph p = model::makeParagraph(u"");
    p.runs.clear();
    for (model::FieldKind kind : {model::FieldKind::Date, model::FieldKind::Title,
                                  model::FieldKind::PageNumber, model::FieldKind::PageCount}) {
        model::Run run;
        run.text = std::u16string(1, model::FIELD);
        run.field = kind;
        p.runs.push_back(run);
        model::Run gap;
        gap.text = u" ";
        p.runs.push_back(gap);
    }
    doc.story("s", {std::make_shared<const model::Paragraph>(p)}, {"f"});
    TypesetOptions options;
    // 2026-03-04 12:00 UTC.
    options.now = [] {
        return std::chrono::system_clock::time_point(std::chrono::seconds(1772625600));
    };
    const LayoutResult result = TypesetEngine(monoRegistry(), options).layout(doc.build());
    EXPECT_EQ(runText(result.frames.at("f")), "3/4/26 Harvest 2 3 ");
}

TEST(Flow, PrepareLoadsTheLanguagesOfThePublicationAndEmptiesTheCaches) {
    Doc doc(1);
    doc.pub.meta.lang = "en-US";
    doc.frame(0, "f", "s", 36, 200, 100);
    model::Paragraph p = model::makeParagraph(u"Wort");
    p.runs[0].props = Json{{"lang", "de"}};
    doc.story("s", {std::make_shared<const model::Paragraph>(p), Doc::para(u"word")}, {"f"});
    const model::Publication& pub = doc.build();
    // Collects each language once: "de" from the run props and "en-US" from the publication.
    EXPECT_EQ(publicationLanguages(pub), (std::vector<std::string>{"de", "en-US"}));

    TypesetEngine engine(monoRegistry());
    engine.layout(pub);
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 2u);
    // Waits for the hyphenation patterns to load.
    const HyphenationLoadResult loaded = engine.prepare(pub).get();
    EXPECT_TRUE(loaded.ok());
    EXPECT_TRUE(hasHyphenation("de"));
    // Lines set before the patterns arrived are not reused.
    engine.layout(pub);
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 2u);
    engine.layout(pub);
    // A third pass, with the patterns already in place, reuses both paragraphs.
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 0u);
}

TEST(Flow, AStyleChangeReachesUnchangedParagraphs) {
    Doc doc(1);
    doc.frame(0, "f", "s", 36, 60, 200);
    doc.story("s", {Doc::para(words(0, 4))}, {"f"});
    TypesetEngine engine(monoRegistry());
    EXPECT_EQ(engine.layout(doc.build()).frames.at("f").lines.size(), 2u);
    model::ParagraphStyle normal = **doc.pub.paragraphStyles.find("ps_normal");
    // At 20 pt each character is 12 pt: "w000" = 48 pt fits 60 pt, but two words need 108 pt.
    normal.chars["fontSize"] = 20; // 12 pt per character: one word per line
    doc.pub.paragraphStyles.put("ps_normal", std::make_shared<const model::ParagraphStyle>(normal));
    // The paragraph object is unchanged, so the cache must still notice the style change.
    EXPECT_EQ(engine.layout(doc.pub).frames.at("f").lines.size(), 4u);
}

TEST(Flow, TypingInOneParagraphMissesOnlyItsCacheEntry) {
    Doc doc(1);
    model::Item& frame = doc.frame(0, "f", "s", 36, 300, 100);
    // Grow keeps all 1000 paragraphs in one frame without overflow.
    frame.as<model::TextFrameData>()->autoFit = model::AutoFit::Grow;
    std::vector<model::ParagraphPtr> paragraphs;
    for (int i = 0; i < 1000; ++i)
        paragraphs.push_back(Doc::para(words(i, 3)));
    doc.story("s", paragraphs, {"f"});
    TypesetEngine engine(monoRegistry());
    engine.layout(doc.build());
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 1000u);
    engine.layout(doc.pub);
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 0u);
    EXPECT_EQ(engine.lastStats().paragraphCacheHits, 1000u);
    EXPECT_EQ(engine.lastStats().lineCacheMisses, 0u);

    // Only paragraph 500 gets a new object; the other 999 are the same pointers.
    paragraphs[500] = Doc::para(words(500, 3) + u"x");
    doc.story("s", paragraphs, {"f"});
    const LayoutResult result = engine.layout(doc.pub);
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 1u);
    EXPECT_EQ(engine.lastStats().paragraphCacheHits, 999u);
    EXPECT_FALSE(result.frames.at("f").overflow);
    // Last paragraph "w999 w1000 w1001" = 4 + 1 + 5 + 1 + 5 = 16 characters.
    EXPECT_EQ(result.frames.at("f").end, (model::TextPosition{999, 16}));
}

// Keep rules that can never be met, columns too small for anything: the flow ends, reports
// overflow and places what it can instead of looping or throwing.
TEST(Flow, ImpossibleInputEndsWithOverflow) {
    struct Case {
        const char* name;
        double width;
        double height;
        Json props;
    };
    const Case cases[] = {
        {"every paragraph kept with the next and together", 60, 36,
         Json{{"keepWithNext", true}, {"keepLinesTogether", true}}},
        {"more widows and orphans than a column holds", 60, 36,
         Json{{"widows", 9}, {"orphans", 9}}},
        {"a column too narrow for a letter", 0.2, 200, Json::object()},
        {"a column too short for a line", 60, 5, Json::object()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc doc(2);
        // Gutter 0, so each of a's columns is half the given width.
        doc.frame(0, "a", "s", 36, c.width, c.height, 2, 0);
        doc.frame(1, "b", "s", 36, c.width, c.height);
        std::vector<model::ParagraphPtr> paragraphs;
        for (int i = 0; i < 30; ++i)
            paragraphs.push_back(Doc::para(words(i * 8, 8), c.props));
        doc.story("s", paragraphs, {"a", "b"});
        const LayoutResult result = layoutDocument(doc.build(), monoRegistry());
        // Overflow is flagged on the story and on b, the last frame, but not on a, even though a's
        // content could not fit.
        EXPECT_TRUE(result.stories.at("s").overflow);
        EXPECT_TRUE(result.frames.at("b").overflow);
        EXPECT_FALSE(result.frames.at("a").overflow);
    }
}

// A frame's lines with every vertical position rounded to 1/1,000,000 pt: a line moved down by
// the difference of two starting points may differ from one placed there directly in the last
// bits of its y values.
std::vector<LineLayout> roundedLines(const FrameLayout& frame) {
    // Rounds in place to the nearest 1e-6 pt. Only vertical values are rounded; horizontal ones
    // must match exactly.
    const auto round = [](double& v) { v = std::round(v * 1e6) / 1e6; };
    // Works on a copy, so the layout itself is untouched.
    std::vector<LineLayout> lines(frame.lines.begin(), frame.lines.end());
    for (LineLayout& line : lines) {
        round(line.top);
        round(line.baseline);
        for (GlyphRun& run : line.runs)
            for (PositionedGlyph& glyph : run.glyphs)
                round(glyph.y);
        for (Decoration& decoration : line.decorations)
            round(decoration.y);
    }
    return lines;
}

// A warm engine reuses the last pass's placements wherever nothing they depend on changed, and
// moves those that only start higher or lower in the same column. After each kind of change its
// layout must equal a fresh engine's, line for line.
TEST(Flow, WarmEngineLaysOutWhatAFreshEngineDoes) {
    Doc doc(3);
    doc.frame(0, "a", "s", 36, 130, 120, 2);
    doc.frame(1, "b", "s", 36, 130, 96);
    doc.frame(2, "c", "s", 36, 130, 240);
    model::Item shape = model::newShape({36, 60, 40, 20});
    shape.id = "obstacle";
    shape.wrap = {model::WrapMode::Box, 0, Json::object()};
    doc.item(1, shape);
    std::vector<model::ParagraphPtr> paragraphs;
    // 3 to 9 words per paragraph, numbered 10 apart so no word repeats. Paragraphs 2, 7, 12, 17
    // and 22 keep with the next.
    for (int i = 0; i < 24; ++i)
        paragraphs.push_back(Doc::para(words(i * 10, 3 + i % 7),
                                       i % 5 == 2 ? Json{{"keepWithNext", true}} : Json::object()));
    doc.story("s", paragraphs, {"a", "b", "c"});
    doc.build();

    // Copies the page and the matching item before changing it, as the engine sees a new page.
    const auto replaceItem = [&](int page, const std::string& id,
                                 const std::function<void(model::Item&)>& change) {
        auto copy = std::make_shared<model::Page>(*doc.pub.pages[static_cast<std::size_t>(page)]);
        for (model::ItemPtr& item : copy->items)
            if (item->id == id) {
                auto changed = std::make_shared<model::Item>(*item);
                change(*changed);
                item = changed;
            }
        doc.pub.pages[static_cast<std::size_t>(page)] = copy;
    };
    // Changes build on one another in list order; each applies to the state left by the previous
    // one.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"nothing", [] {}},
        {"a longer paragraph pushes the rest down",
         [&] {
             paragraphs[3] = Doc::para(words(30, 14));
             doc.story("s", paragraphs, {"a", "b", "c"});
         }},
        {"a narrower middle frame",
         [&] { replaceItem(1, "b", [](model::Item& item) { item.width = 100; }); }},
        {"the obstacle moves",
         [&] { replaceItem(1, "obstacle", [](model::Item& i) { i.y = 90; }); }},
        {"the baseline grid is switched on",
         [&] {
             doc.pub.setup.baselineGrid = {true, 36, 14, Json::object()};
         }},
        {"the first paragraph is deleted",
         [&] {
             paragraphs.erase(paragraphs.begin());
             doc.story("s", paragraphs, {"a", "b", "c"});
         }},
        {"widows and orphans in the style",
         [&] {
             model::ParagraphStyle style = **doc.pub.paragraphStyles.find("ps_normal");
             style.para["widows"] = 3;
             style.para["orphans"] = 3;
             doc.pub.paragraphStyles.put("ps_normal",
                                         std::make_shared<const model::ParagraphStyle>(style));
         }},
        {"the last frame gets too short",
         [&] { replaceItem(2, "c", [](model::Item& item) { item.height = 48; }); }},
        {"another paragraph gets shorter",
         [&] {
             paragraphs[2] = Doc::para(words(30, 3));
             doc.story("s", paragraphs, {"a", "b", "c"});
         }},
    };
    TypesetEngine warm(monoRegistry());
    // The first pass warms the engine, so the "nothing" case tests pure reuse.
    warm.layout(doc.pub);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        change();
        const LayoutResult reused = warm.layout(doc.pub);
        // Reference layout with nothing cached.
        const LayoutResult fresh = layoutDocument(doc.pub, monoRegistry());
        // Both results must have the same set of frame keys before lines are compared.
        ASSERT_EQ(reused.frames.size(), fresh.frames.size());
        for (const auto& [key, frame] : fresh.frames) {
            SCOPED_TRACE(key);
            const FrameLayout& other = reused.frames.at(key);
            EXPECT_EQ(roundedLines(other), roundedLines(frame));
            EXPECT_EQ(other.columns, frame.columns);
            EXPECT_EQ(other.start, frame.start);
            EXPECT_EQ(other.end, frame.end);
            EXPECT_EQ(other.overflow, frame.overflow);
            EXPECT_NEAR(other.contentHeight, frame.contentHeight, 1e-9);
        }
        EXPECT_EQ(reused.stories.at("s").overflow, fresh.stories.at("s").overflow);
    }
}

} // namespace
} // namespace pagora::text
