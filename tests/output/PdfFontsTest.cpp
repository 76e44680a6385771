// Glyph-to-text mapping, ToUnicode CMaps, glyph recording and the text-showing operators.
#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "output/PdfFonts.h"

namespace pagora::output {
namespace {

// Glyph ids start at 10 and rise by one per pair, so with the lookup below the first three glyphs
// read as A, B and C. The run always spans the whole text, and level 1 marks it right-to-left.
GlyphRun run(std::u16string text, std::vector<std::pair<int, double>> clustersAndAdvances,
             int level = 0) {
    GlyphRun r;
    r.text = std::move(text);
    r.end = static_cast<int>(r.text.size());
    r.level = level;
    std::uint32_t glyph = 10;
    for (const auto& [cluster, advance] : clustersAndAdvances)
        r.glyphs.push_back(
            PositionedGlyph{.glyphId = glyph++, .cluster = cluster, .advance = advance});
    return r;
}

struct MapCase {
    const char* name;
    GlyphRun run;
    std::vector<std::u16string> texts;
    bool actualText;
};

TEST(MapGlyphTexts, ClustersBecomeTextsAndOrderFaultsNeedActualText) {
    // Glyph 99 has no character. Any other id maps to a letter counted from 'A' at id 10, so glyph
    // 12 gives 'C'.
    const ReverseLookup reverse = [](std::uint32_t glyph) -> std::optional<char32_t> {
        if (glyph == 99) return std::nullopt;
        return static_cast<char32_t>('A' + (glyph - 10));
    };
    // Clusters 5 and 6 with start 5 expect the texts x and y, so clusters count from the paragraph
    // and are read relative to start.
    GlyphRun offsetRun = run(u"xy", {{5, 5}, {6, 5}});
    offsetRun.start = 5;
    offsetRun.end = 7;
    // Three glyphs without clusters cover only two code units. The expected A, B and empty text
    // therefore come from the reverse lookup, with glyph 99 giving nothing.
    GlyphRun noCmap = run(u"ab", {{-1, 5}, {-1, 5}, {-1, 5}});
    noCmap.glyphs[2].glyphId = 99;
    // Each glyph's text runs from its cluster to the next larger cluster, so clusters 0 and 2 over
    // fix give fi and x. Only one glyph of a repeated cluster carries its text: the first in
    // left-to-right and the last in right-to-left. A left-to-right run whose clusters fall or
    // repeat expects needsActualText. The right-to-left runs with falling clusters do not.
    const MapCase cases[] = {
        {"ligature takes both letters", run(u"fix", {{0, 5}, {2, 3}}), {u"fi", u"x"}, false},
        {"right-to-left decreasing",
         run(u"abcdef", {{4, 5}, {2, 5}, {0, 5}}, 1),
         {u"ef", u"cd", u"ab"},
         false},
        {"left-to-right reordered",
         run(u"abc", {{0, 5}, {2, 5}, {1, 5}}),
         {u"a", u"c", u"b"},
         true},
        {"left-to-right mark in a cluster",
         run(u"ab", {{0, 5}, {0, 0}, {1, 5}}),
         {u"a", u"", u"b"},
         true},
        {"right-to-left mark before its base",
         run(u"abc", {{1, 0}, {1, 5}, {0, 5}}, 1),
         {u"", u"bc", u"a"},
         false},
        {"paragraph offsets", offsetRun, {u"x", u"y"}, false},
        {"hyphen without cluster",
         run(u"ab", {{0, 5}, {1, 5}, {-1, 3}}),
         {u"a", u"b", u"C"},
         false},
        {"marker of one glyph", run(u"1.", {{-1, 5}}), {u"1."}, false},
        {"marker glyph per code point",
         run(u"a\U0001F600", {{-1, 5}, {-1, 5}}),
         {u"a", u"\U0001F600"},
         false},
        {"marker through the cmap", noCmap, {u"A", u"B", u""}, false},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GlyphTexts texts = mapGlyphTexts(c.run, reverse);
        EXPECT_EQ(texts.texts, c.texts);
        EXPECT_EQ(texts.needsActualText, c.actualText);
        // In every case actualText is the whole run text, whether or not it is needed.
        EXPECT_EQ(texts.actualText, c.run.text);
    }
}

// Entries come out sorted by code, and the empty text of code 7 is dropped, so the block counts 3.
// Codes are four hex digits and texts are UTF-16BE, with the emoji as the surrogate pair D83D
// DE00.
TEST(BuildToUnicode, SortedBlocksOfAtMostHundredWithoutEmptyTexts) {
    const std::string cmap =
        buildToUnicode({{0x12, u"fi"}, {0x3, u"A"}, {0x7, u""}, {0xABCD, u"\U0001F600"}});
    EXPECT_EQ(cmap, "/CIDInit /ProcSet findresource begin\n"
                    "12 dict begin\n"
                    "begincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Adobe-Identity-UCS def\n"
                    "/CMapType 2 def\n"
                    "1 begincodespacerange\n"
                    "<0000> <FFFF>\n"
                    "endcodespacerange\n"
                    "3 beginbfchar\n"
                    "<0003> <0041>\n"
                    "<0012> <00660069>\n"
                    "<ABCD> <D83DDE00>\n"
                    "endbfchar\n"
                    "endcmap\n"
                    "CMapName currentdict /CMap defineresource pop\n"
                    "end\n"
                    "end\n");
    // The 150 codes split into a block of 100 and one of 50, and the second block starts at code
    // 101, hex 65.
    std::vector<std::pair<std::uint32_t, std::u16string>> many;
    for (std::uint32_t code = 1; code <= 150; ++code)
        many.emplace_back(code, u"x");
    const std::string blocks = buildToUnicode(many);
    EXPECT_NE(blocks.find("100 beginbfchar\n<0001>"), std::string::npos);
    EXPECT_NE(blocks.find("endbfchar\n50 beginbfchar\n<0065>"), std::string::npos);
}

class ShowGlyphRun : public ::testing::Test {
protected:
    ShowGlyphRun()
        : embedder(writer, testing::shippedRegistry()),
          font(embedder.get(testing::faceId("Liberation Serif"))) {}

    // A run of `glyphs` placed at the font's own advances plus `tracking`, at size 10.
    GlyphRun placed(const std::vector<std::uint32_t>& glyphs, double tracking) {
        GlyphRun r;
        r.fontId = font.faceId();
        r.fontSize = 10;
        // Starting at x 20 on baseline 30, each glyph moves on by its width in thousandths of the
        // em at size 10, that is width / 100, plus tracking. Its text is one letter a, b, c… with
        // cluster i.
        double x = 20;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            r.glyphs.push_back(
                {.glyphId = glyphs[i], .cluster = static_cast<int>(i), .x = x, .y = 30});
            x += font.width(glyphs[i]) / 100 + tracking;
            r.text += static_cast<char16_t>('a' + i);
        }
        r.end = static_cast<int>(r.text.size());
        return r;
    }

    std::string show(const GlyphRun& r, const model::Color& color = model::black(),
                     double opacity = 1) {
        ContentStream content;
        // The graphics-state name is built from the fill and stroke alpha, so the output shows
        // them as GS<fill>_<stroke>.
        showGlyphRun(content, font, r, color, opacity,
                     [](double fa, double sa) { return "GS" + num(fa) + "_" + num(sa); });
        return content.toString();
    }

    // Declaration order matters: embedder is built over writer, and font is a reference into
    // embedder, so members are initialised in this order.
    PdfWriter writer;
    FontEmbedder embedder;
    FontEntry& font;
};

// Glyph ids 36, 68 and 79 become the four-digit hex codes 0024, 0044 and 004F. At their own
// advances they need no adjustments, so they form one string in one TJ under a y-flipped text
// matrix at (20, 30).
TEST_F(ShowGlyphRun, GlyphsAtTheirAdvancesMakeOneHexString) {
    const std::string fontName = font.resourceName();
    EXPECT_EQ(show(placed({36, 68, 79}, 0)),
              "q\n0 0 0 rg\nBT\n/" + fontName +
                  " 10 Tf\n1 0 0 -1 20 30 Tm\n[<00240044004F>] TJ\nET\nQ\n");
}

TEST_F(ShowGlyphRun, TrackingAddsAdjustmentsBetweenGlyphs) {
    // One point of tracking at 10 pt is 100 thousandths of the size, moving right (negative).
    const std::string out = show(placed({36, 68, 79}, 1));
    EXPECT_NE(out.find("[<0024> -100 <0044> -100 <004F>] TJ"), std::string::npos) << out;
}

// Moving the third glyph to (20, 44) starts a new line. The first two glyphs keep the matrix at y
// 30, and the third gets its own Tm and TJ.
TEST_F(ShowGlyphRun, LinesOfEqualYEachGetATextMatrix) {
    GlyphRun r = placed({36, 68, 79}, 0);
    r.glyphs[2].x = 20;
    r.glyphs[2].y = 44;
    const std::string out = show(r);
    EXPECT_NE(out.find("1 0 0 -1 20 30 Tm\n[<00240044>] TJ\n1 0 0 -1 20 44 Tm\n[<004F>] TJ\n"),
              std::string::npos)
        << out;
}

TEST_F(ShowGlyphRun, SyntheticStylesScaleAndOpacity) {
    GlyphRun r = placed({36}, 0);
    r.syntheticBold = true;
    r.syntheticItalic = true;
    r.scaleX = 0.5;
    const std::string out = show(r, model::rgb(1, 0, 0, 0.5), 0.5);
    // Red at alpha .5 with opacity .5 gives .25 for both alphas in the GS name. Synthetic bold
    // shows as mode 2 Tr with the fill colour also used as stroke, synthetic italic as the shear
    // .21256 in Tm, and scaleX .5 as 50 Tz.
    EXPECT_EQ(out, "q\n/GS.25_.25 gs\n1 0 0 rg\n1 0 0 RG\n.25 w\n1 j\n2 Tr\nBT\n/" +
                       font.resourceName() +
                       " 10 Tf\n50 Tz\n1 0 .21256 -1 20 30 Tm\n[<0024>] TJ\nET\nQ\n");
}

// Glyph 36 first records A, so showing it again for Å cannot rely on its ToUnicode entry. The run
// is wrapped in a Span whose ActualText is UTF-16BE with a byte order mark, EMC closes it after
// ET, and the recorded text stays A.
TEST_F(ShowGlyphRun, GlyphReusedForAnotherTextOpensAnActualTextSpan) {
    GlyphRun first = placed({36}, 0);
    first.text = u"A";
    EXPECT_EQ(show(first).find("BDC"), std::string::npos);
    GlyphRun second = placed({36}, 0);
    second.text = u"\u00c5";
    const std::string out = show(second);
    EXPECT_NE(out.find("q\n/Span <</ActualText <FEFF00C5>>> BDC\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ET\nEMC\nQ\n"), std::string::npos);
    EXPECT_EQ(font.used().at(36), u"A");
}

// use accepts an empty text or the text already recorded, and keeps the first non-empty one; only
// a different non-empty text returns false. get returns the same entry for the same id and throws
// FontError for an unknown face id.
TEST(FontEntryUse, RecordsFirstNonEmptyTextAndReportsConflicts) {
    PdfWriter writer;
    FontEmbedder embedder(writer, testing::shippedRegistry());
    FontEntry& font = embedder.get(testing::faceId("Liberation Serif"));
    EXPECT_TRUE(font.use(5, u""));
    EXPECT_TRUE(font.use(5, u"fi"));
    EXPECT_TRUE(font.use(5, u"fi"));
    EXPECT_TRUE(font.use(5, u""));
    EXPECT_FALSE(font.use(5, u"fl"));
    EXPECT_EQ(font.used().at(5), u"fi");
    EXPECT_EQ(&embedder.get(testing::faceId("Liberation Serif")), &font);
    EXPECT_THROW(embedder.get("No Such Face|400|normal"), text::FontError);
}

} // namespace
} // namespace pagora::output

namespace pagora::output {
namespace {

// The descriptor flags and the width runs of the written fonts, read from the file text (font
// dictionaries are not streams, so they stay readable).
TEST(FontEmbedderFinish, DescriptorFlagsAndWidthRuns) {
    PdfWriter writer;
    FontEmbedder embedder(writer, testing::shippedRegistry());
    struct Case {
        std::string family;
        model::FontStyle style;
        int flags;
    };
    // The expected flags differ by 64 for the italic face and by 1 for the monospaced family.
    const Case cases[] = {{"Liberation Serif", model::FontStyle::Normal, 4},
                          {"Liberation Serif", model::FontStyle::Italic, 68},
                          {"Liberation Mono", model::FontStyle::Normal, 5}};
    std::vector<FontEntry*> fonts;
    for (const Case& c : cases) {
        FontEntry& font = embedder.get(testing::shippedRegistry().match(c.family, 400, c.style).id);
        // Glyphs used out of order come out as runs of consecutive ids, 36 to 38 and then 50, with
        // glyph 0 written first although it was never used.
        for (std::uint32_t glyph : {38u, 36u, 37u, 50u})
            font.use(glyph, u"x");
        fonts.push_back(&font);
    }
    // finish writes the fonts into the writer, so it has to run before writer.finish. The catalog
    // is added only so the file can be finished.
    embedder.finish();
    EXPECT_TRUE(embedder.warnings().empty());
    const PdfRef root = writer.add(PdfDict{{"Type", name("Catalog")}});
    const std::string file = testing::asText(writer.finish(root));
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        SCOPED_TRACE(cases[i].family);
        const FontEntry& f = *fonts[i];
        const std::string widths = "/W [0 [" + num(f.width(0), 6) + "] 36 [" + num(f.width(36), 6) +
                                   " " + num(f.width(37), 6) + " " + num(f.width(38), 6) +
                                   "] 50 [" + num(f.width(50), 6) + "]]";
        EXPECT_NE(file.find(widths), std::string::npos) << widths;
        // The expected text puts the PostScript name right after a plus sign and right before
        // /Flags, so it matches the descriptor's font name whatever prefix precedes the plus.
        const std::string flags = "+" + f.summary().postscriptName + "/Flags " +
                                  std::to_string(cases[i].flags) + "/FontBBox";
        EXPECT_NE(file.find(flags), std::string::npos) << flags;
    }
    EXPECT_NE(file.find("/CIDToGIDMap /Identity"), std::string::npos);
    EXPECT_NE(file.find("/Subtype /CIDFontType2"), std::string::npos);
    EXPECT_NE(file.find("/DW 1000"), std::string::npos);
}

} // namespace
} // namespace pagora::output
