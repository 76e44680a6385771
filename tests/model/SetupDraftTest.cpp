/*
 * Checks the page-setup draft model: the defaults chosen from a locale, how typed sizes, turning
 * the page and choosing a paper drive `paperId` and orientation, the messages `setupError`
 * returns, and booklet page rounding in `bookletPlan`. Each test starts from `defaultSetupDraft`,
 * edits the draft through the setter functions or its plain fields, then reads the fields or the
 * derived result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "TestSupport.h"
#include "model/SetupDraft.h"

using namespace pagora::model;

// An en-US locale gives us-letter, portrait and 612 points wide. An en-GB locale gives iso-a4 with
// default `Margins`, one column, an 18-point gutter and a 9-point bleed.
TEST(SetupDraft, DefaultsFollowTheLocale) {
    const SetupDraft us = defaultSetupDraft("en-US");
    EXPECT_EQ(us.paperId, "us-letter");
    EXPECT_EQ(us.orientation, Orientation::Portrait);
    EXPECT_DOUBLE_EQ(us.width, 612);
    const SetupDraft gb = defaultSetupDraft("en-GB");
    EXPECT_EQ(gb.paperId, "iso-a4");
    EXPECT_EQ(gb.margins, Margins{});
    EXPECT_EQ(gb.columns.count, 1);
    EXPECT_DOUBLE_EQ(gb.columns.gutter, 18);
    EXPECT_DOUBLE_EQ(gb.bleed, 9);
}

// Typing a side makes the paper custom and takes the orientation from the proportions; turning
// the page swaps the sides; choosing a paper keeps the orientation.
TEST(SetupDraft, TypedSizesAndOrientation) {
    SetupDraft draft = defaultSetupDraft("en-US");
    // A width of 900 against the unchanged height of 792 makes the page wider than tall, so the
    // orientation becomes Landscape without touching the height.
    setWidth(draft, 900);
    EXPECT_EQ(draft.paperId, "custom");
    EXPECT_EQ(draft.orientation, Orientation::Landscape);
    EXPECT_DOUBLE_EQ(draft.height, 792);
    // A height of 1000 against the width of 900 makes the page taller than wide again, so the
    // orientation returns to Portrait.
    setHeight(draft, 1000);
    EXPECT_EQ(draft.orientation, Orientation::Portrait);
    setOrientation(draft, Orientation::Landscape);
    EXPECT_DOUBLE_EQ(draft.width, 1000);
    EXPECT_DOUBLE_EQ(draft.height, 900);
    // The draft is landscape at this point, so the A5 sizes are applied with the longer side as
    // the width.
    choosePaper(draft, *paperSize("iso-a5"));
    EXPECT_EQ(draft.paperId, "iso-a5");
    EXPECT_GT(draft.width, draft.height);

    // The locale passed here differs from the draft's, yet the chosen paper and its landscape
    // proportions carry into the publication's setup.
    const Publication made = publicationFromDraft(draft, "en-GB");
    EXPECT_EQ(made.setup.paperId, "iso-a5");
    EXPECT_GT(made.setup.width, made.setup.height);
}

TEST(SetupDraft, RefusesDraftsWithoutRoom) {
    struct Case {
        std::function<void(SetupDraft&)> edit;
        const char* message; // null: valid
    };
    // Each case edits a fresh en-US default draft. The first case edits nothing and must validate.
    // In the second case, 306 + 306 equals the full 612-point width, which leaves zero room.
    const Case cases[] = {
        {[](SetupDraft&) {}, nullptr},
        {[](SetupDraft& d) { d.margins.inside = d.margins.outside = 306; },
         "The margins leave no room on the page."},
        {[](SetupDraft& d) { d.margins.top = -1; }, "Margins cannot be negative."},
        {[](SetupDraft& d) {
             // Twelve columns need eleven 60-point gutters, and 11 × 60 = 660 points is already
             // more than the 612-point page.
             d.columns = {12, 60};
         },
         "The gutters leave no room for the columns."},
        {[](SetupDraft& d) { d.columns.gutter = -2; }, "The gutter cannot be negative."},
        {[](SetupDraft& d) { setWidth(d, 20); },
         "Width and height must be between 36 and 14400 points."},
        {[](SetupDraft& d) { setHeight(d, std::numeric_limits<double>::infinity()); },
         "Width and height must be between 36 and 14400 points."},
        {[](SetupDraft& d) { d.pageCount = 1000; }, "Pages must be between 1 and 999."},
    };
    for (const Case& c : cases) {
        SetupDraft draft = defaultSetupDraft("en-US");
        c.edit(draft);
        // `value_or("(valid)")` turns a wrongly accepted draft into a readable mismatch instead of
        // an empty optional.
        const auto error = setupError(draft);
        // In the else branch, the streamed `*error` is evaluated only when `EXPECT_FALSE` fails,
        // which means only when a message is present to dereference.
        if (c.message)
            EXPECT_EQ(error.value_or("(valid)"), c.message);
        else
            EXPECT_FALSE(error) << *error;
    }
}

// A 10-page saddle-stitched booklet rounds up to 12 pages on 3 sheets; side stitching keeps an
// even count.
TEST(SetupDraft, BookletPlanCounts) {
    // The expected counts imply four pages per sheet, so 10 pages round up to the next multiple of
    // four.
    const auto saddle = bookletPlan("us-letter", Binding::Saddle, 10);
    ASSERT_TRUE(saddle);
    EXPECT_EQ(saddle->pageCount, 12);
    EXPECT_EQ(saddle->sheets, 3);
    EXPECT_TRUE(saddle->rounded);
    // Side binding keeps the requested 10 pages and flags no rounding; the sheet count is not
    // checked for it.
    const auto side = bookletPlan("iso-a4", Binding::Side, 10);
    ASSERT_TRUE(side);
    EXPECT_EQ(side->pageCount, 10);
    EXPECT_FALSE(side->rounded);
}
