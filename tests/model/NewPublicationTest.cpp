/*
 * Checks how newPublication and newPageSetup turn NewPublicationOptions into a Publication. The
 * locale picks paper and units separately; explicit paper ids, sizes, orientation, margins and
 * binding shape the page setup; and a page count makes that many pages on master_a. It also covers
 * bookletPlan's rounding of page counts per binding and the booklet publication built from
 * defaultBookletOptions. Last come the id and timestamp helpers, with setClock fixing the time so
 * the id's time digits are known.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/Ids.h"
#include "model/NewPublication.h"

using namespace pagora::model;

TEST(NewPublication, LocaleChoosesPaperAndUnits) {
    struct Case {
        const char* locale;
        const char* paperId;
        double width, height;
        const char* units;
    };
    // Paper and units vary independently: es_MX and en-PR get Letter but millimetres, and a bare
    // "en" falls back to A4, whose 210 by 297 mm become 595.28 by 841.89 points at 72/25.4 points
    // per millimetre.
    const Case cases[] = {
        {"en-US", "us-letter", 612, 792, "in"},
        {"en_CA", "us-letter", 612, 792, "in"},
        {"es_MX", "us-letter", 612, 792, "mm"},
        {"en-GB", "iso-a4", 595.2755905511812, 841.8897637795276, "mm"},
        {"de-DE", "iso-a4", 595.2755905511812, 841.8897637795276, "mm"},
        {"en", "iso-a4", 595.2755905511812, 841.8897637795276, "mm"},
        {"en-PR", "us-letter", 612, 792, "mm"},
    };
    for (const auto& c : cases) {
        NewPublicationOptions options;
        options.locale = c.locale;
        Publication publication = newPublication(options);
        EXPECT_EQ(publication.setup.paperId, c.paperId) << c.locale;
        EXPECT_DOUBLE_EQ(publication.setup.width, c.width) << c.locale;
        EXPECT_DOUBLE_EQ(publication.setup.height, c.height) << c.locale;
        EXPECT_EQ(publication.units, c.units) << c.locale;
        // meta.lang keeps the locale string exactly as passed, underscore forms included.
        EXPECT_EQ(publication.meta.lang, c.locale);
    }
}

TEST(NewPublication, OptionsShapeThePageSetup) {
    NewPublicationOptions custom;
    custom.paperId = "custom";
    custom.width = 500;
    custom.height = 300;
    PageSetup setup = newPageSetup(custom);
    EXPECT_EQ(setup.paperId, "custom");
    EXPECT_EQ(setup.width, 500);
    EXPECT_EQ(setup.height, 300);

    NewPublicationOptions landscape;
    landscape.paperId = "iso-a4";
    landscape.orientation = "landscape";
    landscape.margins.outside = 20;
    landscape.binding = Binding::Saddle;
    setup = newPageSetup(landscape);
    EXPECT_NEAR(setup.width, 841.89, 0.005);
    EXPECT_NEAR(setup.height, 595.28, 0.005);
    EXPECT_EQ(setup.margins.outside, 20);
    // Only the outside margin was given, and the inside one comes out as 36.
    EXPECT_EQ(setup.margins.inside, 36);
    EXPECT_TRUE(setup.facingPages); // a binding implies facing pages

    NewPublicationOptions pages;
    pages.pageCount = 4;
    pages.title = "Menu";
    Publication publication = newPublication(pages);
    ASSERT_EQ(publication.pages.size(), 4u);
    std::set<std::string> ids;
    for (const auto& page : publication.pages) {
        EXPECT_EQ(page->masterId, "master_a");
        ids.insert(page->id);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(publication.meta.title, "Menu");
    // A new publication's created and modified stamps are equal.
    EXPECT_EQ(publication.meta.created, publication.meta.modified);
    EXPECT_EQ(publication.paragraphStyles.size(), 11u);
    EXPECT_EQ(publication.characterStyles.size(), 3u);
    EXPECT_EQ(publication.swatches.size(), 5u);
}

TEST(Booklets, PlansRoundPageCountsToTheBinding) {
    // Saddle binding rounds 5 pages up to 8, which fill 2 sheets at four pages each. The page is
    // A5, half the width of the A4 sheet laid landscape: 841.89 / 2 = 420.94.
    auto saddle = bookletPlan("iso-a4", Binding::Saddle, 5);
    ASSERT_TRUE(saddle);
    EXPECT_EQ(saddle->pageCount, 8);
    EXPECT_TRUE(saddle->rounded);
    EXPECT_EQ(saddle->sheets, 2);
    EXPECT_EQ(saddle->pagePaperId, "iso-a5");
    EXPECT_NEAR(saddle->page.width, 420.94, 0.01);
    EXPECT_NEAR(saddle->sheet.width, 841.89, 0.01);

    auto side = bookletPlan("iso-a4", Binding::Side, 5);
    // Side binding rounds 5 only to 6. Zero pages still give 4, an exact 8 is not flagged as
    // rounded, and an unknown sheet id yields no plan at all.
    EXPECT_EQ(side->pageCount, 6);
    EXPECT_EQ(bookletPlan("iso-a4", Binding::Saddle, 0)->pageCount, 4);
    EXPECT_FALSE(bookletPlan("iso-a4", Binding::Saddle, 8)->rounded);
    EXPECT_FALSE(bookletPlan("napkin", Binding::Saddle, 8));

    // The booklet sheet follows the locale's paper, so es-MX gets Letter sheets even though its
    // units are millimetres.
    EXPECT_EQ(defaultBookletOptions("en-US").sheetPaperId, "us-letter");
    EXPECT_EQ(defaultBookletOptions("es-MX").sheetPaperId, "us-letter");
    EXPECT_EQ(defaultBookletOptions("fr-FR").sheetPaperId, "iso-a4");

    BookletOptions options = defaultBookletOptions("de-DE");
    options.pages = 10;
    options.creep = 0.3;
    // Ten pages round up to twelve under saddle binding; the third argument becomes the
    // publication's units.
    auto publication = newBookletPublication(options, "de-DE", "pt");
    ASSERT_TRUE(publication);
    EXPECT_EQ(publication->pages.size(), 12u);
    EXPECT_EQ(publication->setup.paperId, "iso-a5");
    EXPECT_EQ(publication->setup.binding, Binding::Saddle);
    EXPECT_TRUE(publication->setup.facingPages);
    EXPECT_EQ(publication->setup.margins.outside, 27);
    ASSERT_TRUE(publication->setup.booklet);
    EXPECT_EQ(publication->setup.booklet->creep, 0.3);
    EXPECT_EQ(publication->units, "pt");
}

TEST(Ids, PrefixTimeCounterAndRandomDigits) {
    setClock([] { return int64_t{36 * 36 * 36 * 36 + 37}; }); // last four base-36 digits: 0011
    std::string first = makeId("page");
    std::string second = makeId("page");
    setClock({});
    // The id is the five-character "page_" prefix plus twelve lowercase base-36 characters. Only
    // the leading time digits are fixed by the clock, so two ids made at the same instant still
    // differ.
    ASSERT_EQ(first.size(), 5u + 12u);
    EXPECT_EQ(first.substr(0, 9), "page_0011");
    EXPECT_NE(first, second);
    for (char ch : first.substr(5))
        EXPECT_TRUE(std::isdigit(ch) || std::islower(ch)) << first;
    // Milliseconds since the epoch are written in UTC with three fractional digits and a Z suffix.
    EXPECT_EQ(formatTimestamp(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(formatTimestamp(1781256896789), "2026-06-12T09:34:56.789Z");
}
