#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "TestSupport.h"
#include "model/GridGuides.h"

using namespace pagora::model;

namespace {

std::vector<double> positions(const std::vector<Guide>& guides, GuideAxis axis) {
    std::vector<double> out;
    for (const Guide& guide : guides)
        if (guide.axis == axis) out.push_back(guide.position);
    return out;
}

} // namespace

// A 3 × 2 grid within margins of 36 on a 612 × 792 page with gutters of 18: columns of 168 and
// rows of 351, both edges of every cell.
TEST(GridGuides, ThreeByTwoWithinMargins) {
    PageSetup setup;
    setup.width = 612;
    setup.height = 792;
    const GridOptions options; // 3 columns, 2 rows, gutters 18, within margins
    const Rect region = gridRegion(setup, masterMargins(setup, MasterSide::Right), options);
    EXPECT_EQ(region, (Rect{36, 36, 540, 720}));
    const std::vector<Guide> guides = gridGuides(region, options);
    EXPECT_EQ(positions(guides, GuideAxis::X), (std::vector<double>{36, 204, 222, 390, 408, 576}));
    EXPECT_EQ(positions(guides, GuideAxis::Y), (std::vector<double>{36, 387, 405, 756}));
    ASSERT_EQ(guides.size(), 10u);
    EXPECT_EQ(guides.front().axis, GuideAxis::X); // vertical guides come first
    EXPECT_DOUBLE_EQ(gridCell(region, options).width, 168);
}

// Without gutters neighbouring cells share an edge, which is listed once; positions are rounded
// to a millionth of a point.
TEST(GridGuides, SharedEdgesAndRounding) {
    const GridOptions options{3, 0, 1, 0, false};
    const std::vector<Guide> guides = gridGuides(Rect{0, 0, 100, 50}, options);
    EXPECT_EQ(positions(guides, GuideAxis::X), (std::vector<double>{0, 33.333333, 66.666667, 100}));
    EXPECT_EQ(positions(guides, GuideAxis::Y), (std::vector<double>{0, 50}));
}

// The left side of a two-sided master has its inside margin on the right.
TEST(GridGuides, LeftMasterSideSwapsInsideAndOutside) {
    PageSetup setup;
    setup.width = 600;
    setup.height = 800;
    setup.margins = Margins{20, 30, 50, 10, Json::object()};
    const GridOptions options{1, 0, 1, 0, true};
    EXPECT_EQ(gridRegion(setup, masterMargins(setup, MasterSide::Right), options),
              (Rect{50, 20, 540, 750}));
    EXPECT_EQ(gridRegion(setup, masterMargins(setup, MasterSide::Left), options),
              (Rect{10, 20, 540, 750}));
    const GridOptions whole{1, 0, 1, 0, false};
    EXPECT_EQ(gridRegion(setup, masterMargins(setup, MasterSide::Left), whole),
              (Rect{0, 0, 600, 800}));
}

// Gutters or margins that leave no room give a message and no guides, never cells of negative
// size.
TEST(GridGuides, NoRoomIsRefused) {
    struct Case {
        Rect region;
        GridOptions options;
        const char* message;
    };
    const Case cases[] = {
        {{0, 0, 100, 100},
         {3, 50, 1, 0, true},
         "The column gutters leave no room for the columns."},
        {{0, 0, 100, 100}, {1, 0, 2, 100, true}, "The row gutters leave no room for the rows."},
        {{0, 0, -20, 100}, {1, 0, 1, 0, true}, "The margins leave no room for a grid."},
        {{0, 0, 100, 100}, {0, 0, 1, 0, true}, "Columns and rows must be between 1 and 48."},
        {{0, 0, 100, 100}, {1, 0, 49, 0, true}, "Columns and rows must be between 1 and 48."},
        {{0, 0, 100, 100}, {2, -5, 1, 0, true}, "Gutters cannot be negative."},
        {{0, 0, 100, 100}, {2, std::nan(""), 1, 0, true}, "Gutters cannot be negative."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gridError(c.region, c.options).value_or("(valid)"), c.message);
        EXPECT_TRUE(gridGuides(c.region, c.options).empty()) << c.message;
    }
}
