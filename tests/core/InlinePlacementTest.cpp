// Objects that sat inline in imported text, moved to where the engine lays their text out. Text is
// set in the shipped monospaced face at 10 pt (6 pt per character) on exact 12 pt lines, so each
// position is known: a character's caret x is 6 × its offset.
#include "core/InlinePlacement.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/NewRecords.h"
#include "model/Structure.h"
#include "tests/text/TextTestSupport.h"
#include "text/TypesetEngine.h"

using namespace pagora;
using namespace pagora::core;
using import::InlineObjectRequest;
using model::Json;

namespace {

model::ItemPtr shape(const std::string& id, double x, double y, double w, double h) {
    model::Item item = model::newShape({x, y, w, h});
    item.id = id;
    return std::make_shared<const model::Item>(item);
}

void addStory(model::Publication& pub, const std::string& id,
              std::vector<model::Paragraph> paragraphs, const std::string& frameId) {
    model::Story story;
    story.id = id;
    story.frameIds = {frameId};
    std::vector<model::ParagraphPtr> list;
    for (model::Paragraph& p : paragraphs)
        list.push_back(std::make_shared<const model::Paragraph>(std::move(p)));
    story.paragraphs = model::ParagraphList(list);
    pub.stories.put(id, std::make_shared<const model::Story>(story));
}

model::ItemPtr frame(const std::string& id, const std::string& storyId, model::Rect box,
                     model::Insets insets = {0, 0, 0, 0, Json::object()}, double rotation = 0) {
    model::Item item = model::newTextFrame(box, storyId);
    item.id = id;
    item.rotation = rotation;
    item.as<model::TextFrameData>()->insets = insets;
    return std::make_shared<const model::Item>(item);
}

// One page with, as the importer leaves them, the objects at their text boxes' top-left:
// - frame "a" (120 × 120 at 100, 50) with story "s": "aaaa bbbb cccc dddd eeee" (two lines) and
//   a centred paragraph holding only objects; shapes "inline" (10 × 10) and "left", "right"
//   (20 and 30 wide);
// - frame "b" (60 × 24 at 300, 300, insets 2 / 3 / 4 / 5) with story "t" of ten paragraphs, most
//   of them overset; shape "late" (10 × 10);
// - frame "c" (100 × 50 at 300, 100) turned 90° with story "u": "xxxxx"; shape "turned".
model::Publication publication() {
    model::Publication pub = text::test::measuredPublication(0);
    model::Paragraph centred = model::makeParagraph(u"");
    centred.props = Json{{"align", "center"}};
    addStory(pub, "s", {model::makeParagraph(u"aaaa bbbb cccc dddd eeee"), centred}, "a");
    std::vector<model::Paragraph> many;
    for (int i = 0; i < 10; ++i)
        many.push_back(model::makeParagraph(u"line"));
    addStory(pub, "t", many, "b");
    addStory(pub, "u", {model::makeParagraph(u"xxxxx")}, "c");
    model::Page page = model::newPage("");
    page.masterId.reset();
    page.id = "page_0";
    page.items = {frame("a", "s", {100, 50, 120, 120}),
                  frame("b", "t", {300, 300, 60, 24}, {2, 3, 4, 5, Json::object()}),
                  frame("c", "u", {300, 100, 100, 50}, {0, 0, 0, 0, Json::object()}, 90),
                  shape("inline", 100, 50, 10, 10),
                  shape("left", 100, 50, 20, 10),
                  shape("right", 100, 50, 30, 10),
                  shape("late", 300, 300, 10, 10),
                  shape("turned", 300, 100, 10, 10),
                  shape("stays", 0, 0, 5, 5)};
    pub.pages.push_back(std::make_shared<const model::Page>(page));
    return pub;
}

InlineObjectRequest request(std::vector<std::string> items, std::string story, int para, int offset,
                            bool reserved, double width, double height) {
    return {std::move(items), std::move(story), para, offset, reserved, width, height};
}

struct Counted {
    text::TypesetEngine engine{text::test::monoRegistry()};
    int layouts = 0;
    PublicationLayout layout() {
        return [this](const model::Publication& p) {
            ++layouts;
            return engine.layout(p);
        };
    }
};

TEST(InlinePlacement, ObjectsGoWhereTheirTextLands) {
    const std::vector<InlineObjectRequest> requests = {
        request({"inline"}, "s", 0, 5, false, 10, 10),    // at "bbbb" on the first line
        request({"right"}, "s", 1, 1, true, 30, 10),      // reserved, second at its offset
        request({"left"}, "s", 1, 0, true, 20, 10),       // reserved, laid out first
        request({"late"}, "t", 8, 0, false, 10, 10),      // its text is overset
        request({"turned"}, "u", 0, 2, false, 10, 10),    // in a turned frame
        request({"stays"}, "nowhere", 0, 0, false, 5, 5), // no such story
        request({"ghost"}, "s", 0, 0, false, 5, 5),       // no such item
        request({}, "s", 0, 0, false, 5, 5),              // nothing to place
    };
    Counted counted;
    const InlinePlacementResult result =
        placeInlineObjects(publication(), requests, counted.layout());

    struct Expected {
        const char* id;
        double x, y, rotation;
        model::WrapMode wrap;
    };
    // Reserved objects sit side by side on their paragraph's line (the third, 24 pt down),
    // centred as the paragraph is: (120 − 50) / 2 = 35 from the frame's left, in offset order
    // and then request order. Objects in running text stand at the caret and wrap (jump). An
    // overset object goes to the bottom of the story's last box: left inset 5, and
    // max(2, 24 − 4 − 10) = 10 down. In the frame turned 90° the object's centre, (17, 5) from
    // the frame's top-left, is turned about the frame's centre (350, 125) to (370, 92).
    const Expected expected[] = {
        {"inline", 130, 50, 0, model::WrapMode::Jump},
        {"left", 135, 74, 0, model::WrapMode::None},
        {"right", 155, 74, 0, model::WrapMode::None},
        {"late", 305, 310, 0, model::WrapMode::None},
        {"turned", 365, 87, 90, model::WrapMode::Jump},
        {"stays", 0, 0, 0, model::WrapMode::None},
    };
    for (const Expected& e : expected) {
        const model::ItemPtr item = model::itemById(result.publication, e.id);
        ASSERT_TRUE(item) << e.id;
        EXPECT_NEAR(item->x, e.x, 1e-6) << e.id;
        EXPECT_NEAR(item->y, e.y, 1e-6) << e.id;
        EXPECT_NEAR(item->rotation, e.rotation, 1e-6) << e.id;
        EXPECT_EQ(item->wrap.mode, e.wrap) << e.id;
    }
    using S = InlinePlacementStatus;
    const S statuses[] = {S::Placed, S::Placed,   S::Placed,   S::Overset,
                          S::Placed, S::Unplaced, S::Unplaced, S::Unplaced};
    ASSERT_EQ(result.placements.size(), std::size(statuses));
    for (std::size_t i = 0; i < result.placements.size(); ++i) {
        EXPECT_EQ(result.placements[i].status, statuses[i]) << i;
        EXPECT_EQ(result.placements[i].page.has_value(), statuses[i] != S::Unplaced) << i;
    }
    // Every item is still on the page, once.
    EXPECT_EQ(result.publication.pages[0]->items.size(), 9u);
    // One layout serves the reserved objects and running text up to the first object placed
    // there ("inline"); the text after a placed object moves, so the next request ("late") gets a
    // new one. "turned" is placed after an overset request and needs none.
    EXPECT_EQ(counted.layouts, 2);
}

TEST(InlinePlacement, LayoutsAreBounded) {
    model::Publication pub = publication();
    std::vector<InlineObjectRequest> requests;
    model::Page page = *pub.pages[0];
    for (int i = 0; i < 30; ++i) {
        const std::string id = "o" + std::to_string(i);
        page.items.push_back(shape(id, 100, 50, 1, 1));
        requests.push_back(request({id}, "s", 0, i % 20, false, 1, 1));
    }
    pub.pages[0] = std::make_shared<const model::Page>(page);
    Counted counted;
    const InlinePlacementResult result = placeInlineObjects(pub, requests, counted.layout());
    EXPECT_EQ(counted.layouts, kMaxInlineLayouts);
    for (const InlinePlacement& p : result.placements)
        EXPECT_EQ(p.status, InlinePlacementStatus::Placed);
}

TEST(InlinePlacement, AFailingLayoutLeavesTheTextUnfoundAndNothingThrows) {
    const std::vector<InlineObjectRequest> requests = {
        request({"inline"}, "s", 0, 5, false, 10, 10)};
    const InlinePlacementResult result = placeInlineObjects(
        publication(), requests, [](const model::Publication&) -> text::LayoutResult {
            throw std::runtime_error("no fonts");
        });
    // Without a layout the text counts as overset: the object goes to the bottom of the box.
    ASSERT_EQ(result.placements.size(), 1u);
    EXPECT_EQ(result.placements[0].status, InlinePlacementStatus::Overset);
    const model::ItemPtr item = model::itemById(result.publication, "inline");
    EXPECT_NEAR(item->y, 50 + 120 - 10, 1e-6);
}

TEST(InlinePlacement, TheReportLearnsPagesAndOversetObjects) {
    import::ImportReport report;
    report.entries = {{import::ReportSeverity::Approx, "text.inline", "inline", {}, 3},
                      {import::ReportSeverity::Info, "z.note", "note", {}, 1}};
    addInlineEntries(report, {{InlinePlacementStatus::Placed, 2},
                              {InlinePlacementStatus::Overset, 4},
                              {InlinePlacementStatus::Overset, 2},
                              {InlinePlacementStatus::Unplaced, std::nullopt}});
    ASSERT_EQ(report.entries.size(), 3u);
    EXPECT_EQ(report.entries[0].code, "text.inline");
    EXPECT_EQ(report.entries[0].pages, (std::vector<int>{2, 4}));
    EXPECT_EQ(report.entries[1].code, "text.inline.overset");
    EXPECT_EQ(report.entries[1].pages, (std::vector<int>{2, 4}));
    EXPECT_EQ(report.entries[1].count, 2);
    EXPECT_EQ(report.entries[1].message,
              "A picture that sits in overset text was put at the bottom of the last text box of "
              "its story.");
}

} // namespace
