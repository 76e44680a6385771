// Text wrap: obstacles from items in frame coordinates (rotation, contours, stacking, hidden
// items, facing pages) and the line slots they leave in a band of a column.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "model/NewRecords.h"
#include "text/Wrap.h"

namespace pagora::text {
namespace {

using model::Item;
using model::ItemList;
using model::ItemPtr;
using model::WrapMode;

// A 300 × 400 text frame at (100, 100): page point (x, y) is frame point (x − 100, y − 100).
Item textFrame() {
    Item frame = model::newTextFrame({100, 100, 300, 400}, "story_1");
    frame.id = "text_frame";
    return frame;
}

// A picture 120 wide and 60 high turned by `rotation` about its centre, which lies at frame point
// (150, 200), with an elliptical clip.
Item picture(double rotation, WrapMode mode, double offset) {
    Item image = model::newImageFrame({190, 270, 120, 60}, std::nullopt);
    image.id = "image_1";
    image.rotation = rotation;
    image.wrap.mode = mode;
    image.wrap.offset = offset;
    image.as<model::ImageData>()->clip.kind = model::ShapeKind::Ellipse;
    return image;
}

std::vector<WrapObstacle> obstaclesAbove(const Item& frame, const Item& item) {
    const ItemList page{std::make_shared<const Item>(frame), std::make_shared<const Item>(item)};
    const ItemList* layers[] = {&page};
    return frameObstacles(frame, layers);
}

void expectSlots(const std::vector<WrapSlot>& actual, const std::vector<WrapSlot>& expected,
                 double tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].left, expected[i].left, tolerance) << "slot " << i;
        EXPECT_NEAR(actual[i].right, expected[i].right, tolerance) << "slot " << i;
    }
}

TEST(Wrap, RotatedPictureWithBoxWrapCutsItsTurnedBoxOutOfTheBand) {
    // Turned by 45° clockwise, the corners (±60, ±30) of the 120 × 60 box lie at the centre plus
    // r·(90, 30), r·(30, 90), r·(−90, −30) and r·(−30, −90) with r = sqrt(1/2); its long sides run
    // at 45°, along x = y + 60r and x = y − 60r relative to the centre.
    const auto obstacles = obstaclesAbove(textFrame(), picture(45, WrapMode::Box, 6));
    ASSERT_EQ(obstacles.size(), 1u);
    const double r = std::sqrt(0.5);
    EXPECT_NEAR(obstacles[0].top, 200 - 90 * r, 1e-9);
    EXPECT_NEAR(obstacles[0].bottom, 200 + 90 * r, 1e-9);

    // A band through the centre, grown by 6 to y 188…212 (±12 about the centre), holds no corner:
    // the long sides crossing its boundary lines decide, at ±(12 + 60r), widened by 6.
    const double half = 12 + 60 * r;
    expectSlots(bandSlots(0, 300, 194, 206, obstacles, 12),
                {{0, 150 - half - 6}, {150 + half + 6, 300}}, 1e-9);

    // A band near the top corner (150 − 30r, 200 − 90r): the corner itself lies in the grown band
    // 124…148, and the two sides leaving it at 45° are 2d apart on the line y = 148, d below it.
    const double cx = 150 - 30 * r;
    const double d = 148 - (200 - 90 * r);
    expectSlots(bandSlots(0, 300, 130, 142, obstacles, 12), {{0, cx - d - 6}, {cx + d + 6, 300}},
                1e-9);
}

TEST(Wrap, ContourFollowsTheClipShapeAndBoxDoesNot) {
    // Turned by 90° the ellipse stands upright: semi-axes 30 across and 60 down, centre
    // (150, 200), so it spans y 140…260.
    const auto contour = obstaclesAbove(textFrame(), picture(90, WrapMode::Contour, 0));
    const auto box = obstaclesAbove(textFrame(), picture(90, WrapMode::Box, 0));
    ASSERT_EQ(contour.size(), 1u);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_NEAR(contour[0].top, 140, 1e-9);
    EXPECT_NEAR(contour[0].bottom, 260, 1e-9);

    // Through the middle both cut [120, 180].
    expectSlots(bandSlots(0, 300, 194, 206, contour, 12), {{0, 120}, {180, 300}}, 1e-9);
    expectSlots(bandSlots(0, 300, 194, 206, box, 12), {{0, 120}, {180, 300}}, 1e-9);

    // Near the top the ellipse is narrow: at y = 150, x = 150 ± 30·sqrt(1 − (50/60)²) ≈ ±16.6,
    // within the 1 pt flattening tolerance. The box still cuts its full width.
    const double half = 30 * std::sqrt(1 - (50.0 / 60) * (50.0 / 60));
    expectSlots(bandSlots(0, 300, 138, 150, contour, 12), {{0, 150 - half}, {150 + half, 300}},
                1.0);
    expectSlots(bandSlots(0, 300, 138, 150, box, 12), {{0, 120}, {180, 300}}, 1e-9);
}

TEST(Wrap, JumpClearsTheBandAndTextResumesBelowTheDistance) {
    const auto obstacles = obstaclesAbove(textFrame(), picture(90, WrapMode::Jump, 6));
    ASSERT_EQ(obstacles.size(), 1u);
    // Anywhere from 6 pt above the top to 6 pt below the bottom, nothing is left.
    EXPECT_TRUE(bandSlots(0, 300, 122, 134.5, obstacles, 12).empty());
    EXPECT_TRUE(bandSlots(0, 300, 250, 262, obstacles, 12).empty());
    // Bands clear of the grown extent keep the whole width.
    expectSlots(bandSlots(0, 300, 120, 133.9, obstacles, 12), {{0, 300}}, 0);
    const std::optional<double> below = nextFreeY(250, 12, obstacles);
    ASSERT_TRUE(below.has_value());
    EXPECT_NEAR(*below, 266, 1e-9);
    expectSlots(bandSlots(0, 300, *below + 0.01, *below + 12.01, obstacles, 12), {{0, 300}}, 0);
    // A band the obstacle does not overlap has no next free y.
    EXPECT_FALSE(nextFreeY(300, 12, obstacles).has_value());
}

TEST(Wrap, SlotsNarrowerThanTheMinimumAreDropped) {
    // A box-wrapped picture at frame x 20…80 with offset 6 leaves 14 pt on the left and 214 on
    // the right of a 300 pt column.
    Item image = model::newImageFrame({120, 200, 60, 40}, std::nullopt);
    const auto obstacles = obstaclesAbove(textFrame(), image);
    expectSlots(bandSlots(0, 300, 100, 112, obstacles, 12), {{0, 14}, {86, 300}}, 1e-9);
    expectSlots(bandSlots(0, 300, 100, 112, obstacles, 24), {{86, 300}}, 1e-9);
    // An obstacle covering the whole band leaves nothing.
    Item wide = model::newImageFrame({50, 200, 400, 40}, std::nullopt);
    EXPECT_TRUE(bandSlots(0, 300, 100, 112, obstaclesAbove(textFrame(), wide), 12).empty());
}

TEST(Wrap, OnlyVisibleWrappingItemsStackedAboveTheFrameCount) {
    const Item frame = textFrame();
    auto item = [](const char* id, WrapMode mode, bool hidden = false) {
        Item image = model::newImageFrame({150, 150, 50, 50}, std::nullopt);
        image.id = id;
        image.wrap.mode = mode;
        image.hidden = hidden;
        return std::make_shared<const Item>(image);
    };
    Item hiddenGroup =
        model::newGroup({item("in_hidden_group", WrapMode::Box)}, {150, 150, 50, 50});
    hiddenGroup.hidden = true;
    Item visibleGroup = model::newGroup({item("in_group", WrapMode::Box)}, {150, 150, 50, 50});
    const ItemList master{item("on_master", WrapMode::Box)};
    const ItemList page{item("below", WrapMode::Box),
                        std::make_shared<const Item>(frame),
                        item("above", WrapMode::Box),
                        item("no_wrap", WrapMode::None),
                        item("hidden", WrapMode::Box, true),
                        std::make_shared<const Item>(hiddenGroup),
                        std::make_shared<const Item>(visibleGroup)};
    const ItemList* layers[] = {&master, &page};
    std::vector<std::string> ids;
    for (const auto& obstacle : frameObstacles(frame, layers))
        ids.push_back(obstacle.itemId);
    EXPECT_EQ(ids, (std::vector<std::string>{"above", "in_group"}));

    // A master frame laid out on a page is wrapped by everything on the page.
    const ItemList masterWithFrame{std::make_shared<const Item>(frame)};
    const ItemList pageItems{item("page_item", WrapMode::Box)};
    const ItemList* masterLayers[] = {&masterWithFrame, &pageItems};
    ASSERT_EQ(frameObstacles(frame, masterLayers).size(), 1u);

    Item ignoring = frame;
    ignoring.as<model::TextFrameData>()->ignoreWrap = true;
    EXPECT_TRUE(frameObstacles(ignoring, layers).empty());
}

TEST(Wrap, PageLayersPutTheMastersItemsBelowThePage) {
    // Facing pages: page 1 is a left page and takes the master's left-page items.
    model::Publication publication;
    publication.setup.facingPages = true;
    auto master = std::make_shared<model::MasterPage>(model::newMaster("A", "master_a"));
    master->left = model::MasterLeftSide{};
    publication.masters.push_back(master);
    for (int i = 0; i < 2; ++i)
        publication.pages.push_back(std::make_shared<model::Page>(model::newPage("master_a")));
    auto layers = pageLayers(publication, 1);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], &master->left->items);
    EXPECT_EQ(layers[1], &publication.pages[1]->items);
    layers = pageLayers(publication, 0);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0], &master->items);
    EXPECT_TRUE(pageLayers(publication, 2).empty());
}

TEST(Wrap, RotatedFrameSeesObstaclesInItsOwnCoordinates) {
    // A frame turned by 90° about its centre (250, 300): page point (250 + a, 300 + b) is frame
    // point (150 + b, 200 − a). A small box at page (240…260, 190…210) lies 90…110 above the
    // centre on the page, so in the frame it lies at x 40…60 and y 190…210.
    Item frame = textFrame();
    frame.rotation = 90;
    Item image = model::newImageFrame({240, 190, 20, 20}, std::nullopt);
    image.wrap.offset = 0;
    const auto obstacles = obstaclesAbove(frame, image);
    ASSERT_EQ(obstacles.size(), 1u);
    EXPECT_NEAR(obstacles[0].top, 190, 1e-9);
    EXPECT_NEAR(obstacles[0].bottom, 210, 1e-9);
    expectSlots(bandSlots(0, 300, 195, 205, obstacles, 12), {{0, 40}, {60, 300}}, 1e-9);
}

TEST(Wrap, StarContourAndCustomPathsAndEmptyOutlines) {
    // A five-pointed star's band through its upper tip follows the tip, not the box.
    model::ShapeGeometry star;
    star.kind = model::ShapeKind::Star;
    Item shape = model::newShape({200, 200, 100, 100}, star);
    shape.wrap = {WrapMode::Contour, 0, model::Json::object()};
    const auto starObstacles = obstaclesAbove(textFrame(), shape);
    ASSERT_EQ(starObstacles.size(), 1u);
    // The tip is at frame (150, 100); its sides run to the inner corners at 36° either side,
    // 25 pt from the centre (150, 150), so at 10 pt below the tip they are 2 × 10 × k apart.
    const double innerX = 25 * std::cos(-54 * std::numbers::pi / 180);
    const double innerY = 50 + 25 * std::sin(-54 * std::numbers::pi / 180);
    const double k = innerX / innerY;
    expectSlots(bandSlots(0, 300, 100, 110, starObstacles, 0),
                {{0, 150 - 10 * k}, {150 + 10 * k, 300}}, 1e-9);

    // A custom item wraps with the paths its kind draws: here a triangle with its apex at the top
    // centre; an unregistered kind wraps with its box.
    Item custom;
    custom.id = "custom_1";
    custom.type = "custom";
    custom.x = 200, custom.y = 200, custom.width = 100, custom.height = 100;
    custom.wrap = {WrapMode::Contour, 0, model::Json::object()};
    custom.data = model::CustomData{"triangle", std::nullopt, std::nullopt};
    const CustomItemPaths paths = [](const Item& item) -> std::optional<std::vector<model::Path>> {
        if (item.as<model::CustomData>()->kind != "triangle") return std::nullopt;
        return std::vector<model::Path>{
            {model::PathCommand::move(50, 0), model::PathCommand::line(100, 100),
             model::PathCommand::line(0, 100), model::PathCommand::close()}};
    };
    const ItemList page{std::make_shared<const Item>(textFrame()),
                        std::make_shared<const Item>(custom)};
    const ItemList* layers[] = {&page};
    // Band 100…110 in the frame: the triangle is 5 wide at y 110 → x 140…160 ±5.
    expectSlots(bandSlots(0, 300, 100, 110, frameObstacles(textFrame(), layers, paths), 0),
                {{0, 145}, {155, 300}}, 1e-9);
    custom.as<model::CustomData>()->kind = "unknown";
    const ItemList unknownPage{std::make_shared<const Item>(textFrame()),
                               std::make_shared<const Item>(custom)};
    const ItemList* unknownLayers[] = {&unknownPage};
    expectSlots(bandSlots(0, 300, 100, 110, frameObstacles(textFrame(), unknownLayers, paths), 0),
                {{0, 100}, {200, 300}}, 1e-9);

    // A path shape without commands has no outline and makes no obstacle.
    model::ShapeGeometry empty;
    empty.kind = model::ShapeKind::Path;
    Item nothing = model::newShape({200, 200, 100, 100}, empty);
    nothing.wrap = {WrapMode::Contour, 0, model::Json::object()};
    EXPECT_TRUE(obstaclesAbove(textFrame(), nothing).empty());
}

TEST(Wrap, ItemOnTheLeftPageReachingAcrossTheSpineWrapsTheRightPage) {
    // Facing pages 612 wide: page 1 is the left page of the spread {1, 2}.
    model::Publication publication;
    publication.setup.facingPages = true;
    Item across = model::newImageFrame({560, 200, 100, 50}, std::nullopt); // to x 660
    across.id = "across";
    across.wrap.offset = 0;
    Item inside = model::newImageFrame({100, 200, 100, 50}, std::nullopt);
    inside.id = "inside";
    Item hiddenAcross = across;
    hiddenAcross.id = "hidden";
    hiddenAcross.hidden = true;
    for (int i = 0; i < 3; ++i)
        publication.pages.push_back(std::make_shared<model::Page>(model::newPage()));
    auto left = std::make_shared<model::Page>(model::newPage());
    left->items = {std::make_shared<const Item>(inside), std::make_shared<const Item>(across),
                   std::make_shared<const Item>(hiddenAcross)};
    publication.pages[1] = left;

    // A frame on the right page at (0, 150) sees the picture at x −52…48 and y 50…100.
    Item frame = model::newTextFrame({0, 150, 300, 400}, "story_1");
    const auto obstacles = facingPageObstacles(publication, 2, frame);
    ASSERT_EQ(obstacles.size(), 1u);
    EXPECT_EQ(obstacles[0].itemId, "across");
    expectSlots(bandSlots(0, 300, 60, 72, obstacles, 12), {{48, 300}}, 1e-9);

    // Page 0 stands alone; a frame ignoring wrap sees nothing.
    EXPECT_TRUE(facingPageObstacles(publication, 0, frame).empty());
    frame.as<model::TextFrameData>()->ignoreWrap = true;
    EXPECT_TRUE(facingPageObstacles(publication, 2, frame).empty());
}

} // namespace
} // namespace pagora::text
