/*
 * Checks the paper size catalogue: its groups in first-appearance order with their sizes, point
 * dimensions converted from millimetres and inches, and lookup by id. It also checks matching a
 * width and height to the first entry in either orientation within a tolerance, the orientation
 * helpers, and the default paper chosen for a locale tag.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "model/PaperSize.h"

using namespace pagora::model;

namespace {
// Points per millimetre: 72 points and 25.4 millimetres to the inch.
constexpr double kMm = 72.0 / 25.4;
} // namespace

TEST(PaperSize, GroupsInFirstAppearanceOrderWithTheirCounts) {
    const std::pair<const char*, size_t> expected[] = {
        {"ISO A", 11},         {"ISO B", 11},         {"ISO C (envelopes)", 13},
        {"North America", 10}, {"ANSI", 3},           {"Architectural", 5},
        {"JIS B", 13},         {"Cards & Photo", 11}, {"China", 3},
        {"Envelopes", 5},      {"Posters", 5},
    };
    const auto groups = paperSizeGroups();
    ASSERT_EQ(groups.size(), std::size(expected));
    size_t total = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].group, expected[i].first);
        EXPECT_EQ(groups[i].sizes.size(), expected[i].second) << expected[i].first;
        total += groups[i].sizes.size();
    }
    // The group sizes add up to the whole catalogue, and the loop below requires every id to be
    // unique, so each entry sits in exactly one group.
    EXPECT_EQ(total, paperSizes().size());
    EXPECT_EQ(groups[7].sizes.front()->id, "jp-hagaki");
    EXPECT_EQ(groups[7].sizes.back()->id, "greeting-card");
    EXPECT_EQ(groups[2].sizes.back()->id, "iso-c6-5");

    std::set<std::string> ids;
    for (const auto& size : paperSizes())
        EXPECT_TRUE(ids.insert(size.id).second) << size.id;
}

TEST(PaperSize, EntriesConvertMillimetresAndInches) {
    struct Case {
        const char* id;
        const char* name;
        double width;
        double height;
    };
    const Case cases[] = {
        {"iso-a4", "A4", 210 * kMm, 297 * kMm},
        {"iso-a10", "A10", 26 * kMm, 37 * kMm},
        {"iso-b0", "B0", 1000 * kMm, 1414 * kMm},
        {"iso-c5", "C5", 162 * kMm, 229 * kMm},
        {"jis-b10", "JIS B10", 32 * kMm, 45 * kMm},
        {"us-letter", "Letter", 612, 792},
        {"us-ledger", "Ledger", 1224, 792},
        {"env-10", "#10 envelope", 297, 684},
        {"card-us-business", "Business card (US)", 252, 144},
        {"card-iso-7810", "Business card (ISO ID-1)", 85.6 * kMm, 53.98 * kMm},
        {"photo-4x6", "Photo 4\u00D76 in", 288, 432},
        {"poster-70x100", "Poster 70\u00D7100 cm", 700 * kMm, 1000 * kMm},
    };
    for (const auto& c : cases) {
        const PaperSize* size = paperSize(c.id);
        ASSERT_NE(size, nullptr) << c.id;
        EXPECT_EQ(size->name, c.name);
        EXPECT_DOUBLE_EQ(size->width, c.width) << c.id;
        EXPECT_DOUBLE_EQ(size->height, c.height) << c.id;
    }
    EXPECT_EQ(paperSize("iso-a11"), nullptr);
    EXPECT_EQ(paperSize(""), nullptr);
    // paperSizes returns a reference to one shared list each time, not a fresh copy.
    EXPECT_EQ(&paperSizes(), &paperSizes());
}

TEST(PaperSize, MatchFindsFirstEntryInEitherOrientation) {
    ASSERT_NE(matchPaperSize(612, 792), nullptr);
    EXPECT_EQ(matchPaperSize(612, 792)->id, "us-letter");
    EXPECT_EQ(matchPaperSize(792, 612)->id, "us-letter");
    // With the default tolerance, half a point off in each dimension still matches but a full
    // point does not; a tolerance of 2 accepts 613.
    EXPECT_EQ(matchPaperSize(612.5, 791.5)->id, "us-letter");
    EXPECT_EQ(matchPaperSize(613, 792), nullptr);
    EXPECT_EQ(matchPaperSize(613, 792, 2)->id, "us-letter");
    // A4 is about 595.28 by 841.89 points, so these rounded values are within tolerance.
    EXPECT_EQ(matchPaperSize(595.3, 841.9)->id, "iso-a4");
    // Tabloid comes before Ledger and the 11×17 poster, so it wins either way round.
    EXPECT_EQ(matchPaperSize(1224, 792)->id, "us-tabloid");
    // 612 by 936 points is 8.5 by 13 inches.
    EXPECT_EQ(matchPaperSize(612, 936)->id, "us-gov-legal");
    EXPECT_EQ(matchPaperSize(500, 500), nullptr);
}

TEST(PaperSize, OrientationOfAndOrient) {
    const PaperSize& ledger = *paperSize("us-ledger");
    EXPECT_EQ(orientationOf(ledger.width, ledger.height), Orientation::Landscape);
    EXPECT_EQ(orient({ledger.width, ledger.height}, Orientation::Portrait), (Size{792, 1224}));
    EXPECT_EQ(orient({612, 792}, Orientation::Landscape), (Size{792, 612}));
    EXPECT_EQ(orient({612, 792}, Orientation::Portrait), (Size{612, 792}));
    // A square counts as portrait, as does a page taller than it is wide.
    EXPECT_EQ(orientationOf(500, 500), Orientation::Portrait);
    EXPECT_EQ(orientationOf(499, 500), Orientation::Portrait);

    for (auto o : {Orientation::Portrait, Orientation::Landscape}) {
        EXPECT_EQ(orientationFromId(orientationId(o)), o);
    }
    EXPECT_EQ(orientationId(Orientation::Landscape), "landscape");
    // Ids are matched case-sensitively, and an unknown id yields nullopt.
    EXPECT_EQ(orientationFromId("Portrait"), std::nullopt);
}

TEST(PaperSize, LocaleDefaults) {
    // Going by these cases, the region follows the language after "-" or "_" and is matched
    // case-insensitively, as "fr-ca" shows. An encoding suffix such as ".UTF-8" is ignored. A bare
    // language, an empty tag, a lone "US" or a three-letter "USA" all fall back to A4.
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "us-letter"}, {"es_MX", "us-letter"},   {"en-PR", "us-letter"},
        {"fr-ca", "us-letter"}, {"es-SV", "us-letter"},   {"en_US.UTF-8", "us-letter"},
        {"en", "iso-a4"},       {"fr-FR", "iso-a4"},      {"en-GB", "iso-a4"},
        {"", "iso-a4"},         {"de_DE@euro", "iso-a4"}, {"zh-Hant-TW", "iso-a4"},
        {"US", "iso-a4"},       {"en-USA", "iso-a4"},
    };
    for (const auto& [tag, id] : cases) {
        EXPECT_EQ(defaultPaperForLocale(tag).id, id) << tag;
    }
}
