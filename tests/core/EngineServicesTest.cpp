// The engine's text geometry as the editor sees it: caret moves through the editor, and hit tests
// given in page coordinates on rotated, flipped, master and table cell frames. Text is set in the
// shipped monospaced face at 10 pt (6 pt per character) on exact 12 pt lines.
#include "core/EngineServices.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "model/NewRecords.h"
#include "model/Utf.h"
#include "tests/text/TextTestSupport.h"

using namespace pagora;
using namespace pagora::core;
using model::Json;
using model::TextPosition;

namespace {

using text::test::monoRegistry;

std::string show(std::optional<TextPosition> p) {
    if (!p) return "none";
    return "{" + std::to_string(p->para) + ", " + std::to_string(p->offset) + "}";
}

// One page holding frame "a" (60 × 200 at 36, 36) with story "s": "w000 w001 " | "w002 w003 " |
// "w004" and "ab⏎" | "cd" after a forced break. `adjust` changes the frame before it is placed.
model::PublicationPtr publication(const std::function<void(model::Item&)>& adjust = {}) {
    auto pub = std::make_shared<model::Publication>(text::test::measuredPublication(0));
    model::Story story;
    story.id = "s";
    story.frameIds = {"a"};
    story.paragraphs = model::ParagraphList(
        {std::make_shared<const model::Paragraph>(
             model::makeParagraph(u"w000 w001 w002 w003 w004")),
         std::make_shared<const model::Paragraph>(model::makeParagraph(u"ab\u2028cd"))});
    pub->stories.put("s", std::make_shared<const model::Story>(story));

    model::Item frame = model::newTextFrame({36, 36, 60, 200}, "s");
    frame.id = "a";
    frame.as<model::TextFrameData>()->insets = {0, 0, 0, 0, Json::object()};
    if (adjust) adjust(frame);
    model::Page page = model::newPage("");
    page.masterId.reset();
    page.id = "page_0";
    page.items.push_back(std::make_shared<const model::Item>(frame));
    pub->pages.push_back(std::make_shared<const model::Page>(page));
    return pub;
}

TEST(EngineServices, UpAndDownThroughTheEditorKeepTheFirstX) {
    Editor editor(publication(), std::make_shared<EngineServices>(monoRegistry()));
    editor.beginTextEdit("a", TextPosition{0, 2});
    // x = 12 pt from the first move on; the short "ab" line does not pull it to its end.
    const TextPosition expected[] = {{0, 12}, {0, 22}, {1, 2}, {1, 5}, {1, 5}};
    for (const TextPosition& position : expected) {
        editor.moveCaret(CaretMove::Down);
        EXPECT_EQ(show(editor.selection().text->focus), show(position));
        EXPECT_EQ(editor.preferredX(), 12);
    }
    editor.moveCaret(CaretMove::Up);
    editor.moveCaret(CaretMove::Up);
    editor.moveCaret(CaretMove::Up);
    EXPECT_EQ(show(editor.selection().text->focus), show(TextPosition{0, 12}));

    // End on a wrapped line stops before its trailing space and forgets the x.
    editor.moveCaret(CaretMove::LineEnd);
    EXPECT_EQ(show(editor.selection().text->focus), show(TextPosition{0, 19}));
    EXPECT_FALSE(editor.preferredX());
    editor.moveCaret(CaretMove::Up);
    EXPECT_EQ(show(editor.selection().text->focus), show(TextPosition{0, 9}));
    editor.moveCaret(CaretMove::Up);
    EXPECT_EQ(show(editor.selection().text->focus), show(TextPosition{0, 0}));
}

TEST(EngineServices, HitTestTakesPagePointsIntoTheFrame) {
    // The frame-local point (13, 18) lies in the left half of offset 12 on the second line. In
    // page coordinates it moves with the frame's rotation and flips about the box centre
    // (66, 136): the offset (−17, −82) from it becomes (82, −17) after a quarter turn.
    struct Case {
        const char* what;
        double rotation;
        bool flipH;
        double x, y;
    };
    const Case cases[] = {
        {"plain", 0, false, 49, 54},
        {"rotated 90° clockwise", 90, false, 66 + 82, 136 - 17},
        {"flipped horizontally", 0, true, 66 + 17, 54},
    };
    for (const Case& c : cases) {
        model::PublicationPtr pub = publication([&](model::Item& frame) {
            frame.rotation = c.rotation;
            frame.flipH = c.flipH;
        });
        EngineServices services(monoRegistry());
        const LayoutPtr layout = services.layout(*pub);
        const std::optional<TextHit> hit = services.hitTest(*layout, *pub, "a", c.x, c.y);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->storyId, "s") << c.what;
        EXPECT_EQ(show(hit->position), show(TextPosition{0, 12})) << c.what;
    }
}

TEST(EngineServices, MasterAndTableCellKeysUseTheirItems) {
    // A master frame shown on page_0 under "page_0/m", and a table at (300, 400) whose cell 0.1
    // (at 40, 10 in the table) shows the same laid-out text as frame "a".
    auto pub = std::make_shared<model::Publication>(*publication());
    model::MasterPage master = model::newMaster("A", "master_a");
    model::Item masterFrame = model::newTextFrame({100, 500, 60, 40}, "s");
    masterFrame.id = "m";
    master.items.push_back(std::make_shared<const model::Item>(masterFrame));
    pub->masters.push_back(std::make_shared<const model::MasterPage>(master));
    model::NewTable table = model::newTable({300, 400, 80, 40}, 1, 2);
    table.table.id = "table_1";
    auto page = std::make_shared<model::Page>(*pub->pages[0]);
    page->items.push_back(std::make_shared<const model::Item>(table.table));
    pub->pages[0] = page;

    EngineServices services(monoRegistry());
    text::LayoutResult result = dynamic_cast<const EngineLayout&>(*services.layout(*pub)).result();
    text::FrameLayout shown = result.frames.at("a");
    result.frames.emplace("page_0/m", shown);
    text::TableLayout cells;
    cells.tableId = "table_1";
    cells.cells.push_back({0, 1, 40, 10, 40, 30, shown});
    result.tables.insert_or_assign("table_1", cells);
    const EngineLayout layout(result);

    auto hit = services.hitTest(layout, *pub, "page_0/m", 100 + 13, 500 + 18);
    ASSERT_TRUE(hit);
    EXPECT_EQ(show(hit->position), show(TextPosition{0, 12}));
    hit = services.hitTest(layout, *pub, "table_1#0.1", 300 + 40 + 13, 400 + 10 + 18);
    ASSERT_TRUE(hit);
    EXPECT_EQ(show(hit->position), show(TextPosition{0, 12}));
    EXPECT_FALSE(services.hitTest(layout, *pub, "table_1#0.0", 310, 410));
    EXPECT_FALSE(services.hitTest(layout, *pub, "gone", 10, 10));
}

TEST(EngineServices, NoGeometryForTextNoLineHolds) {
    // A frame two lines tall: the second paragraph is overset, so the editor's own paragraph
    // moves take over there.
    model::PublicationPtr pub = publication([](model::Item& frame) { frame.height = 24; });
    EngineServices services(monoRegistry());
    const LayoutPtr layout = services.layout(*pub);
    EXPECT_TRUE(services.caretInfo(*layout, *pub, "s", {0, 3}));
    EXPECT_FALSE(services.caretInfo(*layout, *pub, "s", {1, 0}));
    EXPECT_FALSE(services.moveVertical(*layout, *pub, "s", {1, 0}, -1, std::nullopt));
    EXPECT_FALSE(services.lineBoundary(*layout, *pub, "s", {1, 0}, LineSide::End));
    EXPECT_EQ(show(services.lineBoundary(*layout, *pub, "s", {0, 3}, LineSide::End)),
              show(TextPosition{0, 9}));

    const Layout placeholder;
    EXPECT_FALSE(services.caretInfo(placeholder, *pub, "s", {0, 3}));
    EXPECT_FALSE(services.hitTest(placeholder, *pub, "a", 40, 40));
}

} // namespace
