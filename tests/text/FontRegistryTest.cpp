// The font registry: registration, matching, substitution, line metrics, fallback, outlines and
// subsets, against synthetic faces and the shipped fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hb.h>
#include <regex>
#include <tuple>

#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "tests/text/SyntheticFont.h"
#include "text/BundledFonts.h"
#include "text/FallbackFamilies.h"
#include "text/HbFontRegistry.h"

namespace pagora::text {
namespace {

using namespace fonttest;
using model::FontStyle;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs the action and returns the message of the FontError it throws, or "no error" if it returns
// normally. Any other exception type passes through and fails the test, so each expected message
// is compared against a real FontError.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FontError& e) {
        return e.what();
    }
    return "no error";
}

// The fields are doubles made by division, for example 900 / 2000 = 0.45. A tolerance of 1e-9
// accepts rounding differences while still catching any wrong ratio.
void expectMetrics(const LineMetrics& actual, const LineMetrics& expected) {
    EXPECT_NEAR(actual.ascent, expected.ascent, 1e-9);
    EXPECT_NEAR(actual.descent, expected.descent, 1e-9);
    EXPECT_NEAR(actual.lineGap, expected.lineGap, 1e-9);
}

// The shipped fonts are read once for all tests of this file.
class ShippedFonts : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Every TEST_F below then shares this one
    // registry and load result. The tests only query it and never register into it.
    static void SetUpTestSuite() {
        registry_ = new HbFontRegistry();
        // The registry must exist first, because loadBundledFonts fills it through the reference
        // and returns what each file produced.
        result_ = new BundledLoadResult(loadBundledFonts(*registry_, readBundledFontFile));
    }
    static void TearDownTestSuite() {
        // Frees the objects in the reverse order of their creation.
        delete result_;
        delete registry_;
    }
    static HbFontRegistry* registry_;
    static BundledLoadResult* result_;
};
// Static storage for the shared fixture. It stays null until SetUpTestSuite runs.
HbFontRegistry* ShippedFonts::registry_ = nullptr;
BundledLoadResult* ShippedFonts::result_ = nullptr;

TEST_F(ShippedFonts, EveryFileRegistersWithTheFamilyWeightAndStyleOfTheTable) {
    // Each load failure is reported without stopping the test, so the size checks below still run
    // and show how many faces are missing.
    for (const auto& failure : result_->failed)
        ADD_FAILURE() << failure.file << ": " << failure.error;
    const auto rows = bundledFonts();
    // Pins the table at 52 rows. The faces must match the rows one to one and in the same order,
    // because faces[i] is checked against rows[i].
    ASSERT_EQ(rows.size(), 52u);
    ASSERT_EQ(result_->faces.size(), rows.size());
    std::vector<std::string> expectedOrder;
    // expectedOrder only drops a family that repeats the row just before it. The equality with
    // families() therefore also requires the rows of each family to sit next to each other in the
    // table.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FaceInfo& face = result_->faces[i];
        EXPECT_EQ(face.family, rows[i].family) << rows[i].file;
        EXPECT_EQ(face.weight, rows[i].weight) << rows[i].file;
        EXPECT_EQ(face.style, rows[i].style) << rows[i].file;
        EXPECT_EQ(face.source, FaceSource::Bundled);
        if (expectedOrder.empty() || expectedOrder.back() != rows[i].family)
            expectedOrder.emplace_back(rows[i].family);
    }
    EXPECT_EQ(registry_->families(), expectedOrder);
    EXPECT_EQ(registry_->families().front(), "Noto Sans");
    // The 52 rows name 20 distinct families.
    EXPECT_EQ(registry_->families().size(), 20u);
    // A face id is family, weight and lower-case style joined by '|'.
    EXPECT_EQ(result_->faces[0].id, "Noto Sans|400|normal");
    EXPECT_EQ(result_->faces[3].id, "Noto Sans|700|italic");
}

TEST_F(ShippedFonts, OfficeFamiliesResolveToTheirEquivalents) {
    const struct {
        const char* requested;
        const char* family;
        SubstitutionReason reason;
        GenericClass generic;
        bool originalMetrics;
    } cases[] = {
        {"Calibri", "Carlito", SubstitutionReason::Equivalent, GenericClass::SansSerif, true},
        {"Times New Roman", "Liberation Serif", SubstitutionReason::Equivalent, GenericClass::Serif,
         true},
        {"  times   NEW roman ", "Liberation Serif", SubstitutionReason::Equivalent,
         GenericClass::Serif, true},
        {"Georgia", "Gelasio", SubstitutionReason::Equivalent, GenericClass::Serif, true},
        {"Book Antiqua", "TeX Gyre Pagella", SubstitutionReason::Equivalent, GenericClass::Serif,
         true},
        {"Cambria", "Caladea", SubstitutionReason::Equivalent, GenericClass::Serif, true},
        {"Helvetica", "Liberation Sans", SubstitutionReason::Equivalent, GenericClass::SansSerif,
         false},
        {"Courier", "Liberation Mono", SubstitutionReason::Equivalent, GenericClass::Monospace,
         false},
        {"Comic Sans MS", "Noto Sans", SubstitutionReason::Generic, GenericClass::SansSerif, true},
        {"Wingdings", "Noto Sans", SubstitutionReason::Generic, GenericClass::Symbol, false},
        {"My Handwriting", "Noto Serif", SubstitutionReason::Generic, GenericClass::Cursive, false},
        {"Fira Code", "Noto Sans Mono", SubstitutionReason::Generic, GenericClass::Monospace,
         false},
        {"Frobnicate", "Noto Sans", SubstitutionReason::Generic, GenericClass::SansSerif, false},
    };
    // For every case the substitution must exist and agree on family, reason, generic class and
    // originalMetrics. originalMetrics does not follow from the reason: Comic Sans MS is Generic
    // yet true, and Helvetica is Equivalent yet false.
    for (const auto& c : cases) {
        const auto sub = registry_->substitution(c.requested);
        ASSERT_TRUE(sub) << c.requested;
        // The requested name is echoed verbatim, including the padded "  times   NEW roman ".
        // Lookup ignores case and extra spaces, but the report keeps what the document asked for.
        EXPECT_EQ(sub->requested, c.requested);
        EXPECT_EQ(sub->family, c.family) << c.requested;
        EXPECT_EQ(sub->reason, c.reason) << c.requested;
        EXPECT_EQ(sub->generic, c.generic) << c.requested;
        EXPECT_EQ(sub->originalMetrics, c.originalMetrics) << c.requested;
        // match follows the same decision, so the face it returns belongs to the substitute
        // family.
        EXPECT_EQ(registry_->match(c.requested, 400, FontStyle::Normal).family, c.family);
    }
    // A registered family needs no substitute, in any letter case. Noto Sans Symbols 2 is itself
    // one of the shipped families.
    EXPECT_FALSE(registry_->substitution("carlito"));
    EXPECT_FALSE(registry_->substitution("Noto Sans Symbols 2"));
}

TEST_F(ShippedFonts, SubstitutesKeepTheOfficeLineMetrics) {
    // Calibri set in Carlito keeps Calibri's line height.
    ResolvedFace calibri = resolveFace(*registry_, "Calibri", 700, FontStyle::Italic);
    // Carlito ships a bold italic face, so both synthetic flags stay off.
    EXPECT_EQ(calibri.face.id, "Carlito|700|italic");
    expectMetrics(calibri.line, {0.9521, 0.2686, 0});
    EXPECT_FALSE(calibri.syntheticBold);
    EXPECT_FALSE(calibri.syntheticItalic);

    ResolvedFace times = resolveFace(*registry_, "Times New Roman", 400, FontStyle::Normal);
    EXPECT_EQ(times.face.id, "Liberation Serif|400|normal");
    expectMetrics(times.line, {0.8911, 0.2163, 0.0425});
    expectMetrics(resolveFace(*registry_, "Georgia", 400, FontStyle::Normal).line,
                  {0.917, 0.2192, 0});
    expectMetrics(resolveFace(*registry_, "Book Antiqua", 400, FontStyle::Normal).line,
                  {0.9604, 0.2822, 0});

    // Comic Sans MS falls to Noto Sans; the ratios apply in exactly that family.
    const FaceInfo notoSans = registry_->match("Noto Sans", 400, FontStyle::Normal);
    // Comic Sans MS carries its own ratios, and they apply to its substitute Noto Sans. With a
    // Noto Serif face the face's own metrics are used instead: ascender / em, the negated
    // descender / em, and a negative line gap clamped to 0.
    expectMetrics(registry_->lineMetrics("Comic Sans MS", notoSans.id), {1.1021, 0.2915, 0});
    const FaceInfo notoSerif = registry_->match("Noto Serif", 400, FontStyle::Normal);
    const double em = notoSerif.unitsPerEm;
    expectMetrics(
        registry_->lineMetrics("Comic Sans MS", notoSerif.id),
        {notoSerif.ascender / em, -notoSerif.descender / em, std::max(0, notoSerif.lineGap) / em});
    // A family without ratios uses the face's own metrics.
    expectMetrics(registry_->lineMetrics("Noto Sans", notoSans.id),
                  {notoSans.ascender / 1000.0, -notoSans.descender / 1000.0,
                   std::max(0, notoSans.lineGap) / 1000.0});

    // A family with one face: bold and italic requests are drawn synthetically.
    ResolvedFace emoji = resolveFace(*registry_, "Noto Emoji", 700, FontStyle::Italic);
    // The family is kept even though it has no 700 or italic face; the missing weight and slant
    // are flagged for synthesis instead.
    EXPECT_EQ(emoji.face.family, "Noto Emoji");
    EXPECT_TRUE(emoji.syntheticBold);
    EXPECT_TRUE(emoji.syntheticItalic);
}

TEST_F(ShippedFonts, FallbackFollowsScriptAndLanguage) {
    const struct {
        char32_t codePoint;
        const char* language;
        const char* family;
    } cases[] = {
        {U'\u4E00', "ja", "Noto Sans JP"},         {U'\u4E00', "ja-JP", "Noto Sans JP"},
        {U'\u4E00', "zh", "Noto Sans SC"},         {U'\u4E00', "zh-Hant", "Noto Sans SC"},
        {U'\u4E00', "ko", "Noto Sans KR"},         {U'\u4E00', "en", "Noto Sans SC"},
        {U'\uAC00', "en", "Noto Sans KR"},         {U'\u3042', "en", "Noto Sans JP"},
        {U'\u0627', "en", "Noto Sans Arabic"},     {U'\u05D0', "en", "Noto Sans Hebrew"},
        {U'\u0915', "en", "Noto Sans Devanagari"}, {U'\u0E01', "en", "Noto Sans Thai"},
        {U'\U0001F600', "en", "Noto Emoji"},       {U'A', "en", "Noto Sans"},
        {U'\u2654', "en", "Noto Sans Symbols 2"},
    };
    // The language only matters for Han. U+4E00 goes to JP for "ja" and "ja-JP", KR for "ko", and
    // SC otherwise. Kana and Hangul pick their own family even under "en". "zh-Hant" still lands
    // on Noto Sans SC, the first family of its order that this registry can serve.
    for (const auto& c : cases) {
        const auto face = registry_->fallbackFor(c.codePoint, 400, FontStyle::Normal, c.language);
        // The code point is printed in hex so a failing case can be identified.
        ASSERT_TRUE(face) << std::hex << static_cast<unsigned>(c.codePoint);
        EXPECT_EQ(face->family, c.family) << std::hex << static_cast<unsigned>(c.codePoint);
    }
    // Bold asks for the bold face of the family when it has the glyph.
    EXPECT_EQ(registry_->fallbackFor(U'\u0627', 700, FontStyle::Normal, "ar")->id,
              "Noto Sans Arabic|700|normal");
    // A noncharacter no face draws.
    EXPECT_FALSE(registry_->fallbackFor(U'\U0010FFFE', 400, FontStyle::Normal, "en"));
}

TEST_F(ShippedFonts, SubstitutionReportCountsCharactersPerFamily) {
    model::Publication publication = model::newPublication();
    // Builds a story from (text, family) runs. It copies the first paragraph of a fresh story,
    // replaces its runs, and installs it as the only paragraph. An empty family leaves the run's
    // props unset.
    auto storyWith = [](std::string id, std::vector<std::pair<std::u16string, std::string>> runs) {
        model::Story story = model::newStory(u"", {}, id);
        model::Paragraph paragraph = *story.paragraphs[0];
        paragraph.runs.clear();
        for (auto& [text, family] : runs) {
            model::Run run;
            run.text = text;
            if (!family.empty()) run.props = model::Json{{"fontFamily", family}};
            paragraph.runs.push_back(run);
        }
        // The story holds paragraphs as shared const pointers, so the edited copy is wrapped
        // before it replaces the list.
        story.paragraphs =
            model::ParagraphList{std::make_shared<const model::Paragraph>(paragraph)};
        return std::make_shared<const model::Story>(std::move(story));
    };
    publication.stories.put("story_a", storyWith("story_a", {{u"Hello", "Calibri"},
                                                             {u"World!", "Georgia"},
                                                             {u"abc", "Noto Serif"}}));
    publication.stories.put("story_b", storyWith("story_b", {{u"x", "Arial"}, {u"yz", "Calibri"}}));
    // A paragraph without text still reports its family, with no characters.
    publication.stories.put("story_c", storyWith("story_c", {{u"", "Zapf Dingbats"}}));

    // The report counts characters per requested family: Calibri gets "Hello" (5) plus "yz" (2) =
    // 7, Georgia gets "World!" = 6, and Arial gets "x" = 1. Noto Serif is registered, so it needs
    // no entry.
    const auto report = fontSubstitutions(publication, *registry_);
    std::vector<std::tuple<std::string, std::string, int>> got;
    for (const auto& s : report)
        got.emplace_back(s.requested, s.family, s.chars);
    EXPECT_THAT(got, ElementsAre(std::tuple{"Calibri", "Carlito", 7},
                                 std::tuple{"Georgia", "Gelasio", 6},
                                 std::tuple{"Arial", "Liberation Sans", 1},
                                 std::tuple{"Zapf Dingbats", "Noto Sans", 0}));
}

TEST_F(ShippedFonts, OutlinesAreHarfBuzzShapesInFontUnits) {
    const FaceInfo face = registry_->match("Liberation Sans", 400, FontStyle::Normal);
    const std::uint32_t glyph = registry_->glyphFor(face.id, U'l');
    // Glyph 0 is the .notdef glyph, so a nonzero id shows the cmap maps 'l'.
    ASSERT_NE(glyph, 0u);
    const std::string& path = registry_->glyphPath(face.id, glyph);
    // The path is a string of commands with no separators. M and L each take one x,y pair, Z
    // closes a contour, and Q and C take a run of numbers.
    EXPECT_TRUE(std::regex_match(
        path, std::regex(R"(((M|L)-?\d+(\.\d+)?,-?\d+(\.\d+)?|Z|Q[-\d., ]+|C[-\d., ]+)+)")))
        << path;
    // The path's bounding box is the glyph's extents (y up).
    std::regex point(R"((-?\d+(?:\.\d+)?),(-?\d+(?:\.\d+)?))");
    // The sentinels are replaced by the first point found.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (auto it = std::sregex_iterator(path.begin(), path.end(), point);
         it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    hb_glyph_extents_t extents{};
    // Extents come from the same HarfBuzz font the registry holds, so both sides use font units.
    ASSERT_TRUE(hb_font_get_glyph_extents(registry_->record(face.id).font, glyph, &extents));
    EXPECT_EQ(minX, extents.x_bearing);
    EXPECT_EQ(maxX, extents.x_bearing + extents.width);
    // HarfBuzz gives y_bearing as the top and a negative height in y-up space. For example,
    // y_bearing 1409 and height -1409 make the bottom 0, which must equal the lowest y in the
    // path.
    EXPECT_EQ(maxY, extents.y_bearing);
    EXPECT_EQ(minY, extents.y_bearing + extents.height);
    // The answer is cached: the same string object comes back.
    EXPECT_EQ(&registry_->glyphPath(face.id, glyph), &path);
    // A space has no contours, so its path is the empty string.
    EXPECT_EQ(registry_->glyphPath(face.id, registry_->glyphFor(face.id, U' ')), "");

    // CFF outlines come back as cubic curves.
    const FaceInfo pagella = registry_->match("TeX Gyre Pagella", 400, FontStyle::Normal);
    EXPECT_THAT(registry_->glyphPath(pagella.id, registry_->glyphFor(pagella.id, U'o')),
                HasSubstr("C"));
}

TEST_F(ShippedFonts, FeaturesAndGlyphLookups) {
    const FaceRecord& record = registry_->record("Noto Sans|400|normal");
    // The feature set of a face holds OpenType feature tags such as kern and liga.
    EXPECT_TRUE(record.features.contains("kern"));
    EXPECT_TRUE(record.features.contains("liga"));
    EXPECT_EQ(record.info.unitsPerEm, 1000);
    EXPECT_TRUE(registry_->hasGlyph("Noto Sans|400|normal", U'é'));
    EXPECT_FALSE(registry_->hasGlyph("Noto Sans|400|normal", U'\u4E00'));
    EXPECT_TRUE(registry_->hasGlyph("Noto Sans SC|400|normal", U'\u4E00'));
    // Ids are looked up exactly: weight 401 is not rounded to the 400 face. An unknown id throws a
    // FontError that names it.
    EXPECT_EQ(errorOf([&] { (void)registry_->record("Noto Sans|401|normal"); }),
              "Unknown font id Noto Sans|401|normal");
    EXPECT_EQ(errorOf([&] { (void)registry_->glyphFor("nope", U'a'); }), "Unknown font id nope");
}

TEST_F(ShippedFonts, SubsetKeepsGlyphIds) {
    const std::string id = "Liberation Serif|400|normal";
    const std::uint32_t a = registry_->glyphFor(id, U'A');
    const std::uint32_t z = registry_->glyphFor(id, U'z');
    const std::vector<std::uint32_t> glyphs{a, z};
    // The subset is a complete font containing just the requested glyphs, built from the
    // registered bytes.
    const std::vector<std::uint8_t> subset = registry_->subset(id, glyphs);
    const auto whole = registry_->getBytes(id);
    // With two glyphs the subset must be under a quarter of the original file.
    ASSERT_LT(subset.size(), whole->size() / 4);

    // The subset is a font of its own whose cmap maps A and z to the same glyph ids, with the
    // outline of A unchanged.
    HbFontRegistry small;
    const auto faces = small.registerFont(subset);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].family, "Liberation Serif");
    // Glyph ids are not renumbered, so glyphs shaped against the full font can be drawn from the
    // subset unchanged.
    EXPECT_EQ(small.glyphFor(faces[0].id, U'A'), a);
    EXPECT_EQ(small.glyphFor(faces[0].id, U'z'), z);
    // B was not requested, so its cmap entry is gone and it maps to .notdef.
    EXPECT_EQ(small.glyphFor(faces[0].id, U'B'), 0u);
    EXPECT_EQ(small.glyphPath(faces[0].id, a), registry_->glyphPath(id, a));

    HbFontRegistry noSubsetter({.subsetting = Subsetting::Disabled});
    // The id from the shipped registry works here too, because an id is derived from family,
    // weight and style.
    noSubsetter.registerFont(*whole);
    EXPECT_FALSE(noSubsetter.canSubset());
    // When subsetting is disabled, subset returns the whole file unchanged.
    EXPECT_EQ(noSubsetter.subset(id, glyphs), *whole);
}

TEST(FontRegistry, RegistersFacesWithIdsAndSharedBytes) {
    HbFontRegistry registry;
    EXPECT_FALSE(registry.hasFaces());
    // An empty registry has nothing to fall back to, so match throws instead of returning a face.
    EXPECT_EQ(errorOf([&] { (void)registry.match("Any", 400, FontStyle::Normal); }),
              "FontRegistry has no fonts registered");
    // version() grows by one on every registerFont call, so callers can tell when cached results
    // are stale.
    const int before = registry.version();

    const ByteVector regular = buildFace(faceSpec("Test Sans"));
    const auto first = registry.registerFont(regular, FaceSource::System);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].id, "Test Sans|400|normal");
    EXPECT_EQ(first[0].source, FaceSource::System);
    EXPECT_EQ(registry.version(), before + 1);

    // The same file again: the same FaceInfo, no new face, but still a new version.
    const auto again = registry.registerFont(regular);
    // Registering the same bytes again returns the first FaceInfo unchanged. It even keeps the
    // System source, although this call passes none.
    EXPECT_EQ(again, first);
    EXPECT_EQ(registry.faces().size(), 1u);
    EXPECT_EQ(registry.version(), before + 2);

    // Another face with the same family, weight and style gets the next free suffix.
    const auto other =
        registry.registerFont(buildFace(faceSpec("Test Sans", 400, false, 1000, "Other")));
    // A distinct file with the same family, weight and style gets "#2", then "#3", so ids stay
    // unique.
    EXPECT_EQ(other[0].id, "Test Sans|400|normal#2");
    const auto third =
        registry.registerFont(buildFace(faceSpec("Test Sans", 400, false, 1000, "Third")));
    EXPECT_EQ(third[0].id, "Test Sans|400|normal#3");

    // A collection registers one face per member, all sharing one byte buffer.
    const auto members = registry.registerFont(buildCollection(
        {buildFace(faceSpec("Coll", 300)), buildFace(faceSpec("Coll", 700, true))}));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].id, "Coll|300|normal");
    EXPECT_EQ(members[1].id, "Coll|700|italic");
    // faceIndex is the member's position inside the collection, starting at 0.
    EXPECT_EQ(members[1].faceIndex, 1);
    // No source was passed, so the face defaults to Document.
    EXPECT_EQ(members[1].source, FaceSource::Document);
    // Both members report the same bytes, because one buffer serves the whole collection.
    EXPECT_EQ(registry.getBytes(members[0].id), registry.getBytes(members[1].id));
    EXPECT_EQ(registry.record(members[1].id).faceIndex, 1);

    // The family list keeps registration order, with one entry per family.
    EXPECT_EQ(registry.families(), (std::vector<std::string>{"Test Sans", "Coll"}));
    // Family lookup ignores case but needs the whole name: "Col" does not match "Coll".
    EXPECT_TRUE(registry.hasFamily("COLL"));
    EXPECT_FALSE(registry.hasFamily("Col"));

    // A damaged file changes nothing.
    const auto count = registry.faces().size();
    // Eight zero bytes are rejected before any face is added.
    EXPECT_EQ(errorOf([&] { registry.registerFont(ByteVector(8, 0)); }),
              "Not an OpenType font (too short)");
    EXPECT_EQ(registry.faces().size(), count);
}

TEST(FontRegistry, AFaceFailingInsideACollectionKeepsTheFacesBeforeIt) {
    HbFontRegistry registry;
    const auto notoTables = faceTables(faceSpec("Noto Sans"));
    auto broken = faceTables(faceSpec("Broken"));
    // Without hhea the second member cannot be read.
    broken.erase("hhea");
    // The collection's second face cannot be read; the first one stays registered, and the
    // substitution decided before the call is not served from the cache afterwards.
    EXPECT_EQ(registry.substitution("Calibri")->reason, SubstitutionReason::Default);
    const int before = registry.version();
    EXPECT_EQ(
        errorOf([&] {
            // The call throws, yet the first member is already registered and the version still
            // advances by one.
            registry.registerFont(buildCollection({buildSfnt(notoTables), buildSfnt(broken)}));
        }),
        "Font is missing head/hhea tables");
    EXPECT_EQ(registry.families(), std::vector<std::string>{"Noto Sans"});
    EXPECT_EQ(registry.version(), before + 1);
    // With Noto Sans now present, Calibri is decided afresh as Generic. This proves the cache was
    // cleared even though registration failed partway.
    EXPECT_EQ(registry.substitution("Calibri")->reason, SubstitutionReason::Generic);
}

TEST(FontRegistry, MatchPrefersStyleThenNearestWeight) {
    const struct {
        std::vector<int> available;
        int requested;
        int chosen;
    } cases[] = {
        {{300, 400, 500, 700}, 450, 500}, {{300, 700}, 450, 300},           {{400, 700}, 300, 400},
        {{400, 700}, 600, 700},           {{300, 400, 500, 700}, 400, 400}, {{100, 900}, 500, 100},
        {{200, 300}, 800, 300},           {{200, 300, 900}, 250, 200},
    };
    // The expected choices follow one order. Below 400, lighter weights are tried first
    // (descending), then heavier ones. Above 500, heavier weights come first (ascending), then
    // lighter ones. From 400 to 500, weights up to 500 come first, then lighter, then heavier. For
    // example, 450 picks 500 over 400, while 500 with {100, 900} picks 100.
    for (const auto& c : cases) {
        HbFontRegistry registry;
        for (int weight : c.available)
            registry.registerFont(buildFace(faceSpec("W", weight)));
        // The family is asked for as "w", so matching ignores case.
        EXPECT_EQ(registry.match("w", c.requested, FontStyle::Normal).weight, c.chosen)
            << "requested " << c.requested;
    }

    HbFontRegistry registry;
    registry.registerFont(buildFace(faceSpec("Styled")));
    registry.registerFont(buildFace(faceSpec("Styled", 700, true)));
    // The italic face wins over a closer upright weight; without italic faces upright is used.
    EXPECT_EQ(registry.match("Styled", 400, FontStyle::Italic).id, "Styled|700|italic");
    ResolvedFace bold = resolveFace(registry, "Styled", 700, FontStyle::Normal);
    // Only the 400 upright face is upright, so it is chosen. Its weight is below the requested
    // 700, so bold must be synthesized.
    EXPECT_EQ(bold.face.id, "Styled|400|normal");
    EXPECT_TRUE(bold.syntheticBold);
    EXPECT_FALSE(bold.syntheticItalic);
}

TEST(FontRegistry, UnregisteredFamiliesFallToSubstituteDefaultThenFirstFamily) {
    // The options set the name used when neither the table nor a generic family applies.
    HbFontRegistry registry({.defaultFamily = "Fallback Default"});
    registry.registerFont(buildFace(faceSpec("First Family")));
    // Nothing from the table and no generic family: the default family, though not registered.
    auto sub = registry.substitution("Calibri");
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->family, "Fallback Default");
    EXPECT_EQ(sub->reason, SubstitutionReason::Default);
    // The default family is not registered, so match goes on to the first registered family.
    EXPECT_EQ(registry.match("Calibri", 400, FontStyle::Normal).family, "First Family");

    // Registering clears the cached decision.
    registry.registerFont(buildFace(faceSpec("Fallback Default")));
    // Registering a face empties the substitution cache. Each step below gets a better answer:
    // first the default family, then Generic via Noto Sans, then the Equivalent Carlito.
    EXPECT_EQ(registry.match("Calibri", 400, FontStyle::Normal).family, "Fallback Default");
    registry.registerFont(buildFace(faceSpec("Noto Sans")));
    EXPECT_EQ(registry.substitution("Calibri")->reason, SubstitutionReason::Generic);
    registry.registerFont(buildFace(faceSpec("Carlito")));
    sub = registry.substitution("Calibri");
    EXPECT_EQ(sub->family, "Carlito");
    EXPECT_EQ(sub->reason, SubstitutionReason::Equivalent);
    EXPECT_EQ(registry.match("calibri", 400, FontStyle::Normal).family, "Carlito");
}

TEST(FontRegistry, LegacyFamilyNamesFindTheirFaces) {
    // Two weights of a family whose typographic name (16) differs from the legacy one (1), as
    // "LM Roman 10" and "Latin Modern Roman" do; documents made elsewhere ask for either.
    HbFontRegistry registry;
    for (const auto& [weight, legacy, ps] :
         {std::tuple{400, "LM Roman 10", "LMRoman10-Regular"},
          std::tuple{700, "LM Roman 10 Bold", "LMRoman10-Bold"}}) {
        // The family given to faceSpec is discarded, since the name table below replaces it.
        auto tables = faceTables(faceSpec("unused", weight));
        // Each entry is platform 3, encoding 1, language 1033, then the name id and its string.
        // The ids are 1 for the legacy family, 16 for the typographic family and 6 for the
        // PostScript name.
        tables["name"] = nameTable(
            {{3, 1, 1033, 1, legacy}, {3, 1, 1033, 16, "Latin Modern Roman"}, {3, 1, 1033, 6, ps}});
        const auto faces = registry.registerFont(buildSfnt(tables));
        ASSERT_EQ(faces.size(), 1u);
        EXPECT_EQ(faces[0].family, "Latin Modern Roman");
        EXPECT_EQ(faces[0].legacyFamily, legacy);
    }
    registry.registerFont(buildFace(faceSpec("Other")));
    EXPECT_TRUE(registry.hasFamily("lm roman 10"));
    // A legacy name counts as registered, so no substitution is made.
    EXPECT_EQ(registry.substitution("LM Roman 10"), std::nullopt);
    EXPECT_EQ(registry.match("LM Roman 10", 400, FontStyle::Normal).id,
              "Latin Modern Roman|400|normal");
    // "LM Roman 10 Bold" is the legacy name of the 700 face alone. A request at 400 therefore
    // still gets that face, so the legacy name narrows the candidates before weight is compared.
    EXPECT_EQ(registry.match("LM Roman 10 Bold", 400, FontStyle::Normal).id,
              "Latin Modern Roman|700|normal");
    // The family list shows the typographic name only; a face without a separate legacy name
    // records none.
    EXPECT_EQ(registry.families(), (std::vector<std::string>{"Latin Modern Roman", "Other"}));
    EXPECT_EQ(registry.match("Other", 400, FontStyle::Normal).legacyFamily, "");
}

TEST(FontRegistry, LineMetricsOfAnInstalledOfficeFamilyComeFromItsWinMetrics) {
    HbFontRegistry registry;
    // Calibri is installed here, so its own face supplies the metrics rather than the table's
    // ratios, with 2000 units per em.
    const auto calibri = registry.registerFont(buildFace(faceSpec("Calibri", 400, false, 2000)));
    // Win metrics of the synthetic face: 900 / 300, gap max(0, 1090 - 1200) = 0.
    expectMetrics(registry.lineMetrics("Calibri", calibri[0].id), {0.45, 0.15, 0});
    // A family without ratios: hhea 800 / -200 / 90.
    const auto plain = registry.registerFont(buildFace(faceSpec("Plain")));
    // 800 / 1000 = 0.8, 200 / 1000 = 0.2 and 90 / 1000 = 0.09.
    expectMetrics(registry.lineMetrics("Plain", plain[0].id), {0.8, 0.2, 0.09});
    // Calibri's ratios are not lent to a face that is not its substitute.
    expectMetrics(registry.lineMetrics("Calibri", plain[0].id), {0.8, 0.2, 0.09});
}

TEST(FontRegistry, FallbackCacheIsClearedByRegistration) {
    HbFontRegistry registry;
    registry.registerFont(buildFace(faceSpec("No Glyphs")));
    // The face has no glyph for 'A', so the lookup finds nothing and that empty answer is cached.
    EXPECT_FALSE(registry.fallbackFor(U'A', 400, FontStyle::Normal, "en"));
    const auto faces = registry.registerFont(readFile(FONT_DIR + "LiberationMono-Regular.ttf"));
    // Registering a face that has 'A' must drop the cached miss, or the lookup would still come
    // back empty.
    const auto found = registry.fallbackFor(U'A', 400, FontStyle::Normal, "en");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, faces[0].id);
}

TEST(FontRegistry, LoadBundledFontsRecordsFailuresAndKeepsGoing) {
    HbFontRegistry registry;
    // The injected reader makes each failure kind happen. NotoSans-Bold throws, NotoSerif-Regular
    // returns a WOFF header, and every other Noto file returns no bytes. All remaining files get a
    // synthetic face named by the file name up to '-'.
    const auto result = loadBundledFonts(registry, [](const std::string& file) {
        if (file == "NotoSans-Bold.ttf") throw std::runtime_error("disk on fire");
        if (file == "NotoSerif-Regular.ttf")
            return ByteVector{'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0};
        if (file.starts_with("Noto")) return ByteVector{};
        return buildFace(faceSpec(file.substr(0, file.find('-'))));
    });
    std::vector<std::string> failedFiles;
    for (const auto& f : result.failed)
        failedFiles.push_back(f.file);
    EXPECT_EQ(result.failed.size(), 24u); // the 24 Noto files
    // Failures are listed in table order, each with its own message: an exception's text is stored
    // as given.
    EXPECT_EQ(result.failed[0].file, "NotoSans-Regular.ttf");
    EXPECT_EQ(result.failed[0].error, "Not an OpenType font (too short)");
    EXPECT_EQ(result.failed[1].error, "disk on fire");
    EXPECT_EQ(result.failed[4].file, "NotoSerif-Regular.ttf");
    // The four Noto Sans files come first in the table, which puts NotoSerif-Regular at index 4.
    EXPECT_EQ(result.failed[4].error, "WOFF/WOFF2 fonts must be decompressed before registering");
    EXPECT_EQ(registry.families().front(), "LiberationSans");
    // The 52 rows minus the 24 failures leave 28 faces.
    EXPECT_EQ(result.faces.size(), 28u);
}

TEST(OfficeFonts, ClassifiesFamilies) {
    const std::pair<const char*, GenericClass> cases[] = {
        {"My Handwriting", GenericClass::Cursive},   {"Fira Code", GenericClass::Monospace},
        {"Qwertyuiop", GenericClass::SansSerif},     {"Courier New", GenericClass::Monospace},
        {"Segoe UI", GenericClass::SansSerif},       {"Zapf Dingbats", GenericClass::Symbol},
        {"Noto Sans Symbols", GenericClass::Symbol}, {"Minion Pro", GenericClass::Serif},
        {"PT Serif", GenericClass::Serif},           {"Open Sans", GenericClass::SansSerif},
        {"Sans Mono", GenericClass::Monospace},      {"Pinyon Script", GenericClass::Cursive},
        {"Typewriter Pi", GenericClass::Symbol},     {"Book Antiqua", GenericClass::Serif},
        {"Bookish", GenericClass::SansSerif},        {"Song Ti", GenericClass::Serif},
    };
    for (const auto& [family, generic] : cases)
        EXPECT_EQ(genericClassName(classifyFamily(family)), std::string(genericClassName(generic)))
            << family;
}

TEST(OfficeFonts, SubstituteListsAndDecisions) {
    // The candidate list starts with the family the request belongs to, here Times New Roman for
    // "Times". It then goes through the equivalents in table order and ends with a generic Noto
    // family.
    EXPECT_THAT(substituteFamilies("Times"),
                ElementsAre("Times New Roman", "Liberation Serif", "Tinos", "Nimbus Roman",
                            "Nimbus Roman No9 L", "TeX Gyre Termes", "Noto Serif"));
    EXPECT_THAT(substituteFamilies("palatino linotype"),
                ElementsAre("Book Antiqua", "Palatino", "TeX Gyre Pagella", "P052",
                            "URW Palladio L", "Noto Serif"));
    // A name with no entry, or one that is already a generic family, yields just the generic sans
    // family.
    EXPECT_THAT(substituteFamilies("Unheard Of"), ElementsAre("Noto Sans"));
    EXPECT_THAT(substituteFamilies("Noto Sans"), ElementsAre("Noto Sans"));
    // Ratios are known for some families only: Courier New has them and Times has none.
    EXPECT_FALSE(knownLineMetrics("Times"));
    EXPECT_EQ(*knownLineMetrics("Courier New"), (LineMetrics{0.8325, 0.3003, 0}));

    // Runs the decision against a fixed set of registered families, with Noto Sans as the default.
    auto decide = [](const char* family, std::set<std::string> registered) {
        return decideSubstitution(
            family, [&](std::string_view f) { return registered.contains(std::string(f)); },
            "Noto Sans");
    };
    // A family that is itself registered needs no substitute.
    EXPECT_FALSE(decide("Arial", {"Arial"}));
    // The first registered substitute in table order wins.
    EXPECT_EQ(decide("Helvetica", {"Arimo", "Arial"})->family, "Arial");
    EXPECT_EQ(decide("Times", {"Tinos", "Noto Serif"})->family, "Tinos");
    // Only the trailing generic entry is registered, so the reason is Generic rather than
    // Equivalent.
    EXPECT_EQ(decide("Times", {"Noto Serif"})->reason, SubstitutionReason::Generic);
    // With nothing registered the default is named anyway. It still keeps the Serif classification
    // of Times and reports no original metrics.
    const auto fallback = decide("Times", {});
    EXPECT_EQ(fallback->family, "Noto Sans");
    EXPECT_EQ(fallback->reason, SubstitutionReason::Default);
    EXPECT_EQ(fallback->generic, GenericClass::Serif);
    EXPECT_FALSE(fallback->originalMetrics);
}

TEST(FallbackFamilies, OrderFollowsScriptAndLanguage) {
    EXPECT_THAT(fallbackFamilies(U'\u4E00', "zh-TW"),
                ElementsAre("Noto Sans TC", "Noto Sans HK", "Noto Sans CJK TC", "Noto Sans SC",
                            "Noto Sans CJK SC", "Noto Sans JP", "Noto Sans CJK JP"));
    EXPECT_THAT(fallbackFamilies(U'\u4E00', "ko-KR"),
                ElementsAre("Noto Sans KR", "Noto Sans CJK KR", "Noto Sans SC", "Noto Sans CJK SC",
                            "Noto Sans JP", "Noto Sans CJK JP"));
    EXPECT_THAT(fallbackFamilies(U'\u231A', "en"),
                ElementsAre("Noto Emoji", "Noto Sans", "Noto Sans Symbols", "Noto Sans Symbols 2",
                            "Noto Sans Math"));
    EXPECT_THAT(fallbackFamilies(U'\u0531', "hy"), IsEmpty()); // Armenian has no entry
    // Macao Chinese asks for traditional faces, so it must not share plain Chinese's cache entry.
    EXPECT_NE(fallbackLanguageKey(U'\u4E00', "zh-MO"), fallbackLanguageKey(U'\u4E00', "zh"));
    EXPECT_EQ(fallbackLanguageKey(U'\u4E00', "zh-Hant-TW"), "zht");
    // Latin ignores the language, so its key is empty and all languages share one cache entry.
    EXPECT_EQ(fallbackLanguageKey(U'A', "zh-Hant"), "");
}

} // namespace
} // namespace pagora::text
