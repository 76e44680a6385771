// Imposition plans: saddle stitch and cut and stack slot orders, padding to whole sheets, creep
// per sheet, reader spreads and the sheet plans of printer spreads.
#include <gtest/gtest.h>

#include <memory>

#include "output/Imposition.h"

namespace pagora::output {
namespace {

using model::Binding;
using model::BindingEdge;

// Builds a publication of `pageCount` empty pages with ids page_0, page_1 and so on, with the
// given facing, binding and edge settings.
model::Publication publication(int pageCount, bool facing = false, Binding binding = Binding::None,
                               BindingEdge edge = BindingEdge::Left) {
    model::Publication pub;
    pub.setup.facingPages = facing;
    pub.setup.binding = binding;
    pub.setup.bindingEdge = edge;
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_shared<model::Page>();
        page->id = "page_" + std::to_string(i);
        pub.pages.push_back(page);
    }
    return pub;
}

// Slot numbers of a plan as 1-based page numbers, front then back per sheet.
std::vector<std::pair<int, int>> oneBased(const std::vector<SlotPair>& sides) {
    std::vector<std::pair<int, int>> out;
    for (const SlotPair& side : sides)
        out.emplace_back(side.left + 1, side.right + 1);
    return out;
}

// A nullopt slot is a blank position on the sheet side.
std::vector<std::vector<std::optional<int>>> slotsOf(const std::vector<SheetPlan>& plans) {
    std::vector<std::vector<std::optional<int>>> out;
    for (const SheetPlan& plan : plans)
        out.push_back(plan.slots);
    return out;
}

// Sheets are the page count rounded up to a multiple of four, then divided by four, with at least
// one sheet: 0 pages give 1 sheet, 5 give 2 and 13 give 4.
TEST(Imposition, SheetCountPadsToWholeSheetsOfFourPages) {
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {3, 1},  {4, 1},  {5, 2},
                                         {8, 2}, {9, 3}, {10, 3}, {12, 3}, {13, 4}};
    for (const auto& [pages, sheets] : cases) {
        EXPECT_EQ(sheetCount(pages), sheets) << pages << " pages";
        EXPECT_EQ(impositionSlots(pages), sheets * 4) << pages << " pages";
    }
}

// On each side of a saddle-stitched sheet the two page numbers add up to the page count plus one,
// for example 8 + 1 and 6 + 3.
TEST(Imposition, SaddleStitchOfEightPagesNestsTwoSheets) {
    using Sides = std::vector<std::pair<int, int>>;
    EXPECT_EQ(oneBased(saddleStitchPlan(8)), (Sides{{8, 1}, {2, 7}, {6, 3}, {4, 5}}));
    // The binding on the right mirrors every side.
    EXPECT_EQ(oneBased(saddleStitchPlan(8, BindingEdge::Right)),
              (Sides{{1, 8}, {7, 2}, {3, 6}, {5, 4}}));
}

TEST(Imposition, CutAndStackKeepsEachHalfInReadingOrder) {
    using Sides = std::vector<std::pair<int, int>>;
    // Two sheets: the left halves stacked read 1-4, the right halves 5-8.
    EXPECT_EQ(oneBased(cutAndStackPlan(8)), (Sides{{1, 5}, {6, 2}, {3, 7}, {8, 4}}));
    // Right binding swaps left and right on every side, keeping the order of the sides.
    EXPECT_EQ(oneBased(cutAndStackPlan(8, BindingEdge::Right)),
              (Sides{{5, 1}, {2, 6}, {7, 3}, {4, 8}}));
}

TEST(Imposition, CreepGrowsLinearlyTowardsTheInnermostSheet) {
    // The creep steps evenly from 0 to the total over the sheets: a total of 1 over 3 sheets steps
    // by 1 / 2, a total of 3 over 4 sheets steps by 1, and a single sheet gets 0.
    EXPECT_EQ(creepPerSheet(1, 3), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(creepPerSheet(3, 4), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(creepPerSheet(2, 1), (std::vector<double>{0}));
}

TEST(Imposition, TenPageBookletPadsWithBlankSlots) {
    SheetPlanOptions options;
    options.layout = ExportLayout::PrinterSpreads;
    options.creep = 1;
    // 10 pages round up to 12 slots on 3 sheets, and the two slots past the last page pair with
    // pages 0 and 1 on sheet 0.
    const auto plans = planSheets(publication(10), {}, options);
    ASSERT_EQ(plans.size(), 6u); // 3 sheets, front and back
    using Slots = std::vector<std::optional<int>>;
    // Sheet 0 front: slot 11 is blank, then the first page; slots 10 and 11 never hold a page.
    EXPECT_EQ(
        slotsOf(plans),
        (std::vector<Slots>{{std::nullopt, 0}, {1, std::nullopt}, {9, 2}, {3, 8}, {7, 4}, {5, 6}}));
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // `i / 2` turns a side index into its sheet, so both sides of sheet k get creep 1 × k / 2.
        EXPECT_DOUBLE_EQ(plans[i].creep, 0.5 * static_cast<double>(i / 2)) << "side " << i;
        EXPECT_EQ(plans[i].middle, SheetMiddle::Fold);
        EXPECT_FALSE(plans[i].rotate180);
    }
}

TEST(Imposition, PrinterSpreadsFollowTheBindingUnlessTold) {
    SheetPlanOptions options;
    options.layout = ExportLayout::PrinterSpreads;
    options.flipBackSides = true;

    // Side binding with facing pages uses cut and stack: 4 pages give front 0|2 and back 3|1.
    model::Publication side = publication(4, true, Binding::Side);
    side.setup.booklet = model::BookletSetup{};
    side.setup.booklet->creep = 4;
    auto plans = planSheets(side, {}, options);
    ASSERT_EQ(plans.size(), 2u);
    using Slots = std::vector<std::optional<int>>;
    EXPECT_EQ(slotsOf(plans), (std::vector<Slots>{{0, 2}, {3, 1}}));
    for (const SheetPlan& plan : plans) {
        EXPECT_EQ(plan.middle, SheetMiddle::Cut);
        EXPECT_EQ(plan.creep, 0) << "cut sheets do not nest, so they have no creep";
    }
    EXPECT_FALSE(plans[0].rotate180);
    // With `flipBackSides` set, only the back side is turned 180 degrees.
    EXPECT_TRUE(plans[1].rotate180);

    // The option overrides the binding; the booklet's creep applies to saddle stitching.
    model::Publication saddle = publication(8, true, Binding::Side);
    saddle.setup.booklet = model::BookletSetup{};
    saddle.setup.booklet->creep = 4;
    // Setting the imposition to Saddle overrides the side binding, so the 8 pages nest as two
    // folded sheets.
    options.imposition = Imposition::Saddle;
    plans = planSheets(saddle, {}, options);
    ASSERT_EQ(plans.size(), 4u);
    EXPECT_EQ(plans[0].slots, (Slots{7, 0}));
    EXPECT_EQ(plans[0].middle, SheetMiddle::Fold);
    // The back of the innermost sheet gets the booklet's whole creep of 4.
    EXPECT_EQ(plans[3].creep, 4);
}

TEST(Imposition, PrinterSpreadsIgnoreThePageSelection) {
    SheetPlanOptions options;
    options.layout = ExportLayout::PrinterSpreads;
    // Eight pages give two sheets of two sides each whatever is selected.
    EXPECT_EQ(planSheets(publication(8), {2}, options).size(), 4u);
}

TEST(Imposition, ReaderSpreadsShowEachSpreadOnce) {
    SheetPlanOptions options;
    options.layout = ExportLayout::ReaderSpreads;
    using Slots = std::vector<std::optional<int>>;

    const model::Publication facing = publication(5, true);
    // With facing pages the first page stands alone, then later pages pair as 1|2 and 3|4.
    EXPECT_EQ(slotsOf(planSheets(facing, {0, 1, 2, 3, 4}, options)),
              (std::vector<Slots>{{0}, {1, 2}, {3, 4}}));
    // Both pages of a spread selected, plus invalid indices: the spread once.
    EXPECT_EQ(slotsOf(planSheets(facing, {2, 1, 9, -1}, options)), (std::vector<Slots>{{1, 2}}));

    // Right-edge binding reverses each pair, so pages 1 and 2 appear as 2|1.
    const model::Publication right = publication(4, true, Binding::Saddle, BindingEdge::Right);
    EXPECT_EQ(slotsOf(planSheets(right, {0, 1, 2, 3}, options)),
              (std::vector<Slots>{{0}, {2, 1}, {3}}));

    // Without facing pages each selected page becomes its own plan.
    const auto single = planSheets(publication(2), {0, 1}, options);
    EXPECT_EQ(slotsOf(single), (std::vector<Slots>{{0}, {1}}));
    for (const SheetPlan& plan : single) {
        EXPECT_EQ(plan.creep, 0);
        EXPECT_EQ(plan.middle, SheetMiddle::Fold);
    }
}

TEST(Imposition, PageLayoutHasNoSheets) {
    // Default options plan no sheets, even with pages selected.
    EXPECT_TRUE(planSheets(publication(4), {0, 1}, SheetPlanOptions{}).empty());
}

} // namespace
} // namespace pagora::output
