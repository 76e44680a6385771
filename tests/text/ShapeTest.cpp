// Shaping: complex scripts, sizes and shifts, features, tracking, prefix sums, safe-to-break
// reshaping, drop caps and the prepared-paragraph cache, against the shipped fonts.
#include <gtest/gtest.h>

#include <numeric>

#include "TextTestSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/PreparedParagraph.h"
#include "text/Shape.h"

namespace pagora::text {
namespace {

using test::Para;
using test::shippedRegistry;
using test::u;

// Flattens the glyphs of every segment, in segment order, into one list so tests can sum advances
// across segments; the pointers are valid only while p lives unchanged.
std::vector<const ShapedGlyph*> allGlyphs(const PreparedParagraph& p) {
    std::vector<const ShapedGlyph*> glyphs;
    for (const auto& s : p.segments)
        for (const auto& g : s.glyphs)
            glyphs.push_back(&g);
    return glyphs;
}

TEST(Shape, ArabicLettersJoin) {
    // Four beh letters: initial, two medial and final forms, none of them the isolated glyph.
    Para para("\u0628\u0628\u0628\u0628", "Noto Sans Arabic");
    const PreparedParagraph p = para.prepare();
    ASSERT_EQ(p.segments.size(), 1u);
    const ShapedSegment& s = p.segments.front();
    // An odd bidi level marks the segment as right to left; Arabic letters alone resolve to level
    // 1.
    EXPECT_EQ(s.level, 1);
    ASSERT_EQ(s.glyphs.size(), 4u);
    // The glyph the registry maps U+0628 to directly; any shaped glyph equal to it would mean the
    // letter was left unjoined.
    const std::uint32_t isolated = shippedRegistry().glyphFor(s.fontId, 0x0628);
    std::set<std::uint32_t> forms;
    for (const auto& g : s.glyphs) {
        EXPECT_NE(g.gid, isolated);
        forms.insert(g.gid);
    }
    EXPECT_GE(forms.size(), 3u); // initial, medial and final differ
    // Right to left: the visually first glyph is the logically last letter.
    EXPECT_EQ(s.glyphs.front().cluster, 3);
    EXPECT_EQ(s.glyphs.back().cluster, 0);
}

TEST(Shape, DevanagariVowelSignIsDrawnBeforeItsConsonant) {
    // KA + VOWEL SIGN I: the sign is stored after KA but shown to its left.
    Para para("\u0915\u093F", "Noto Sans Devanagari");
    const PreparedParagraph p = para.prepare();
    ASSERT_EQ(p.segments.size(), 1u);
    const auto& glyphs = p.segments.front().glyphs;
    ASSERT_EQ(glyphs.size(), 2u);
    // KA's direct glyph must come second, so the first glyph can only be the vowel sign moved
    // ahead of it in visual order.
    const std::uint32_t ka = shippedRegistry().glyphFor(p.segments.front().fontId, 0x0915);
    EXPECT_NE(glyphs[0].gid, ka);
    EXPECT_EQ(glyphs[1].gid, ka);
}

TEST(Shape, PrefixSumsHoldEveryAdvance) {
    Para para("Hello, world \u0645\u0631\u062D\u0628\u0627 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35");
    const PreparedParagraph p = para.prepare();
    // One entry more than the text, so prefix[i] reads as the width up to offset i and
    // prefix.back() as the total; width(0, 5) equal to prefix[5] below depends on this.
    ASSERT_EQ(p.prefix.size(), p.text.size() + 1);
    double total = 0;
    for (const auto* g : allGlyphs(p))
        total += g->ax;
    EXPECT_NEAR(p.prefix.back(), total, 1e-9);
    // Each offset's step is the advance of the glyphs whose cluster is that offset.
    std::vector<double> perOffset(p.text.size(), 0.0);
    for (const auto* g : allGlyphs(p))
        if (g->cluster >= 0) perOffset[static_cast<std::size_t>(g->cluster)] += g->ax;
    for (int i = 0; i < p.len; ++i)
        EXPECT_NEAR(p.advance(i), perOffset[static_cast<std::size_t>(i)], 1e-9) << i;
    EXPECT_NEAR(p.width(0, 5), p.prefix[5], 1e-12);
    // "Hello" in Noto Sans at 12 pt is wider than 2 em times nothing and narrower than 5 em.
    EXPECT_GT(p.width(0, 5), 12.0);
    EXPECT_LT(p.width(0, 5), 60.0);
}

TEST(Shape, SizesShiftsAndMetricsFollowThePosition) {
    // At 10 pt, superscript and subscript both shrink to 6.5 pt; superscript rises by 3.3 and
    // subscript drops by 1.4.
    const struct {
        model::ScriptPosition position;
        double size;
        double shift;
    } cases[] = {
        {model::ScriptPosition::Normal, 10, 0},
        {model::ScriptPosition::Superscript, 6.5, 3.3},
        {model::ScriptPosition::Subscript, 6.5, -1.4},
    };
    for (const auto& c : cases) {
        Para para("x", "Noto Sans", 10);
        para.chars().position = c.position;
        const PreparedParagraph p = para.prepare();
        ASSERT_EQ(p.segments.size(), 1u);
        const ShapedSegment& s = p.segments.front();
        EXPECT_NEAR(s.size, c.size, 1e-9);
        EXPECT_NEAR(s.baselineShift, c.shift, 1e-9);
        const LineMetrics ratios = shippedRegistry().lineMetrics("Noto Sans", s.fontId);
        // The line metric ratios are per em, so they scale with the segment size. Only an upward
        // shift adds to the ascent and only a downward shift adds to the descent: a superscript's
        // ascent is ascent × 6.5 + 3.3, and a subscript's descent is descent × 6.5 + 1.4.
        EXPECT_NEAR(s.ascent, ratios.ascent * c.size + std::max(0.0, c.shift), 1e-9);
        EXPECT_NEAR(s.descent, ratios.descent * c.size + std::max(0.0, -c.shift), 1e-9);
        // Checked in every position, including the shrunken ones.
        EXPECT_GE(s.underlineThickness, 0.25);
    }
}

TEST(Shape, TrackingIsAddedAfterEveryClusterExceptInCursiveScripts) {
    Para plain("abc");
    Para tracked("abc");
    tracked.chars().tracking = 100;
    const PreparedParagraph a = plain.prepare();
    const PreparedParagraph b = tracked.prepare();
    // Tracking 100 at 12 pt adds 100 / 1000 × 12 = 1.2 to each cluster's advance.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b.advance(i) - a.advance(i), 1.2, 1e-9) << i;

    Para arabicPlain("\u0628\u0628\u0628", "Noto Sans Arabic");
    Para arabicTracked("\u0628\u0628\u0628", "Noto Sans Arabic");
    arabicTracked.chars().tracking = 100;
    // Joined Arabic letters receive no tracking, so the total width stays the same.
    EXPECT_NEAR(arabicTracked.prepare().prefix.back(), arabicPlain.prepare().prefix.back(), 1e-9);
}

TEST(Shape, SmallCapsWithoutTheFeatureUseSmallerCapitals) {
    Para para("Hello", "Liberation Sans");
    para.chars().caps = model::Caps::SmallCaps;
    // The face must lack the smcp feature, or the real feature would be used instead of the scaled
    // capitals under test.
    ASSERT_EQ(shippedRegistry().record("Liberation Sans|400|normal").features.count("smcp"), 0u);
    const PreparedParagraph p = para.prepare();
    // "H" stays in its own segment; "ello" is set as capitals at 12 × 0.72 = 8.64 pt.
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_NEAR(p.segments[0].size, 12, 1e-9); // H keeps its size
    EXPECT_NEAR(p.segments[1].size, 12 * 0.72, 1e-9);
    const std::uint32_t capitalL = shippedRegistry().glyphFor(p.segments[1].fontId, U'L');
    // The second glyph of "ello" is the shaped capital L, not a lowercase glyph.
    EXPECT_EQ(p.segments[1].glyphs[1].gid, capitalL);
}

TEST(Shape, FeaturesFollowKerningAndLigatures) {
    Para on("office", "TeX Gyre Pagella");
    Para off("office", "TeX Gyre Pagella");
    off.chars().ligatures = false;
    off.chars().kerning = false;
    const PreparedParagraph a = on.prepare();
    const PreparedParagraph b = off.prepare();
    // Only features switched off are listed, so with the defaults the map is empty.
    EXPECT_TRUE(a.segments.front().features.empty());
    EXPECT_EQ(b.segments.front().features,
              (std::map<std::string, int>{{"clig", 0}, {"kern", 0}, {"liga", 0}}));
    // Six letters yield fewer than six glyphs only if the ligature formed.
    EXPECT_LT(a.segments.front().glyphs.size(), 6u); // the ffi ligature
    EXPECT_EQ(b.segments.front().glyphs.size(), 6u);
}

TEST(Shape, ACutInsideALigatureReshapesBothPieces) {
    Para para("office", "TeX Gyre Pagella");
    const PreparedParagraph p = para.prepare();
    const ShapedSegment& s = p.segments.front();
    ASSERT_LT(s.glyphs.size(), 6u);
    // Offset 2 falls between the two f of the ffi ligature; offset 1 before it is safe.
    EXPECT_FALSE(isSafeCut(s, 2));
    EXPECT_TRUE(isSafeCut(s, 1));
    // A piece whose edge falls inside the ligature is shaped again, so the left piece gets a plain
    // f.
    const auto left = pieceGlyphs(shippedRegistry(), s, 0, 2, p.len);
    const auto right = pieceGlyphs(shippedRegistry(), s, 2, 6, p.len);
    EXPECT_EQ(left.size(), 2u); // o, f
    EXPECT_EQ(right.size() >= 3u, true);
    EXPECT_EQ(left[1].gid, shippedRegistry().glyphFor(s.fontId, U'f'));
    // A safe cut keeps the shaped glyphs.
    const auto head = pieceGlyphs(shippedRegistry(), s, 0, 1, p.len);
    ASSERT_EQ(head.size(), 1u);
    // A safe cut returns the glyph shaped for the whole segment, unchanged.
    EXPECT_EQ(head.front(), s.glyphs.front());
    EXPECT_EQ(pieceGlyphs(shippedRegistry(), s, 0, 6, p.len), s.glyphs);
}

TEST(Shape, FieldRunsShowTheirValueAtOneCluster) {
    model::Paragraph paragraph;
    model::Run before;
    before.text = u"Page ";
    model::Run field;
    // The field occupies one placeholder unit at offset 5, right after the five units of "Page ".
    field.text = std::u16string(1, FIELD);
    field.field = model::FieldKind::PageNumber;
    paragraph.runs = {before, field};
    ParagraphInput input;
    input.paragraph = &paragraph;
    input.baseChar.lang = "en";
    // runChars holds one entry per run.
    input.runChars = {input.baseChar, input.baseChar};
    input.fields.pageNumber = "12";
    const PreparedParagraph p = prepareParagraph(shippedRegistry(), input);
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_TRUE(p.segments[1].field);
    // The value "12" gives two glyphs, both tied to the placeholder's single cluster, so
    // advance(5) carries the field's whole width.
    ASSERT_EQ(p.segments[1].glyphs.size(), 2u);
    for (const auto& g : p.segments[1].glyphs)
        EXPECT_EQ(g.cluster, 5);
    EXPECT_NEAR(p.advance(5), glyphsWidth(p.segments[1].glyphs), 1e-9);
}

TEST(DropCap, FirstCharacterIsSetLinesHigh) {
    Para para("Hello world");
    para.input.props.dropCap = model::DropCap{2, 1};
    const PreparedParagraph p = para.prepare();
    ASSERT_TRUE(p.dropCap.has_value());
    EXPECT_EQ(p.dropCap->end, 1);
    const ShapedSegment& cap = p.segments.front();
    EXPECT_TRUE(cap.dropCap);
    EXPECT_EQ(cap.end, 1);
    EXPECT_FALSE(p.segments[1].dropCap);
    const FaceInfo& face = shippedRegistry().record(cap.fontId).info;
    // n is the face's cap height per em.
    const double n = static_cast<double>(face.capHeight) / face.unitsPerEm;
    // The size is chosen so that the cap's capital height, n × size, equals one line pitch plus
    // the 12 pt body's capital height, n × 12.
    EXPECT_NEAR(cap.size, (p.pitch + n * 12) / n, 1e-9);
    EXPECT_NEAR(p.dropCap->glyphWidth, p.prefix[1], 1e-12);
    // The cap's width adds a gap of 0.3 em at the body size: 0.3 × 12 = 3.6.
    EXPECT_NEAR(p.dropCap->width, p.prefix[1] + 0.3 * 12, 1e-9);
    EXPECT_NEAR(p.dropCap->baselineDrop, p.pitch, 1e-12);
    // The pitch is the nominal line height (ascent + descent + gap) times 1.15.
    EXPECT_NEAR(p.pitch, (p.nominal.ascent + p.nominal.descent + p.nominal.lineGap) * 1.15, 1e-9);
}

TEST(DropCap, IgnoredWhenItWouldTakeTheWholeParagraphOrATab) {
    // "H" is the whole paragraph, "\tHello" starts with a tab and "" has no first character; none
    // of them gets a drop cap.
    for (const char* text : {"H", "\tHello", ""}) {
        Para para(text);
        para.input.props.dropCap = model::DropCap{3, 1};
        const PreparedParagraph p = para.prepare();
        EXPECT_FALSE(p.dropCap.has_value()) << text;
        for (const auto& s : p.segments)
            EXPECT_FALSE(s.dropCap) << text;
    }
}

TEST(PreparedParagraphCache, UnchangedParagraphIsAHitAndARegistrationAMiss) {
    Para para("Cached paragraph");
    PreparedParagraphCache cache;
    const auto first = cache.get(shippedRegistry(), para.input);
    const auto second = cache.get(shippedRegistry(), para.input);
    // The second get returns the same shared object rather than preparing the paragraph again.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 1u);

    para.chars().fontSize = 14; // a resolved attribute changes the key
    const auto third = cache.get(shippedRegistry(), para.input);
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(cache.misses(), 2u);
    // Without a caller's key the paragraphs still count as keyed, and their ids tell the caches
    // keyed on them the two preparations apart.
    EXPECT_TRUE(first->keyed);
    EXPECT_TRUE(third->keyed);
    EXPECT_NE(first->id, third->id);
}

// The loader refuses every file but Noto Sans Regular, so the registry starts with that face
// alone.
TEST(PreparedParagraphCache, RegistryVersionIsPartOfTheKey) {
    HbFontRegistry registry;
    loadBundledFonts(registry, [](const std::string& file) {
        if (file != "NotoSans-Regular.ttf") throw std::runtime_error("skipped");
        return readBundledFontFile(file);
    });
    Para para("Text");
    // The cache holds at most two prepared paragraphs.
    PreparedParagraphCache cache(2);
    const auto before = cache.get(registry, para.input);
    // Registering another font changes the registry version, so the same input no longer matches
    // its earlier key.
    registry.registerFont(readBundledFontFile("NotoSerif-Regular.ttf"));
    const auto after = cache.get(registry, para.input);
    EXPECT_NE(before.get(), after.get());
    EXPECT_EQ(cache.misses(), 2u);
    // The capacity bounds the cache.
    para.chars().fontSize = 20;
    cache.get(registry, para.input);
    // A third distinct key still leaves two entries.
    EXPECT_EQ(cache.size(), 2u);
}

TEST(PrepareParagraph, RegistryWithoutFacesGivesNoSegmentsAndNoError) {
    HbFontRegistry empty;
    Para para("Text");
    const PreparedParagraph p = prepareParagraph(empty, para.input);
    EXPECT_TRUE(p.segments.empty());
    // Even with no segments, the prefix sums keep their text-length-plus-one size: 4 + 1 = 5 for
    // "Text".
    EXPECT_EQ(p.prefix.size(), 5u);
}

TEST(ListMarker, ShapedInTheBaseFaceOrItsFallbackWithoutClusters) {
    Para para("Item");
    // The symbol needs a fallback face while "12." stays in the base face, so the marker splits
    // into two segments.
    para.input.marker = u"\u2654 12.";
    const PreparedParagraph p = para.prepare();
    ASSERT_TRUE(p.marker.has_value());
    ASSERT_EQ(p.marker->segments.size(), 2u);
    EXPECT_EQ(shippedRegistry().record(p.marker->segments[0].fontId).info.family,
              "Noto Sans Symbols 2");
    EXPECT_EQ(p.marker->segments[1].fontId, "Noto Sans|400|normal");
    double width = 0;
    for (const auto& segment : p.marker->segments) {
        EXPECT_EQ(segment.level, p.baseLevel);
        for (const auto& glyph : segment.glyphs) {
            // Marker glyphs belong to no text offset; a nonzero gid means no .notdef glyph was
            // used.
            EXPECT_EQ(glyph.cluster, -1);
            EXPECT_NE(glyph.gid, 0u);
            width += glyph.ax;
        }
    }
    EXPECT_NEAR(p.marker->width, width, 1e-9);
    EXPECT_GT(width, 0);
    // The marker is part of the cache key.
    Para plain("Item");
    // Without this difference in the key, a paragraph whose marker changed would get a stale
    // cached preparation.
    EXPECT_NE(paragraphKey(para.input), paragraphKey(plain.input));
}

TEST(HyphenWidth, TheHyphenOfTheSegmentBeforeThePosition) {
    Para para("Hyphen\tword");
    para.chars().tracking = 200; // tracking does not reach the hyphen
    const PreparedParagraph p = para.prepare();
    // Position 3 lies inside "Hyphen", so the width comes from the first segment's hyphen, U+2010.
    const double width = hyphenWidth(shippedRegistry(), p, 3);
    EXPECT_GT(width, 0);
    EXPECT_LT(width, 12);
    const auto glyphs = hyphenGlyphs(shippedRegistry(), p.segments.front());
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs.front().cluster, -1);
    EXPECT_EQ(glyphs.front().gid, shippedRegistry().glyphFor(p.segments.front().fontId, 0x2010));
    EXPECT_NEAR(width, glyphs.front().ax, 1e-12);
    // The hyphen measured above is kept in the paragraph's hyphen cache, which holds one entry.
    EXPECT_EQ(p.hyphenCache.size(), 1u);
    // Position 0 has no segment before it, so the width is zero.
    EXPECT_EQ(hyphenWidth(shippedRegistry(), p, 0), 0.0);
    // "Hyphen\t" is seven units long, so position 7 follows the tab and gets no hyphen.
    EXPECT_EQ(hyphenWidth(shippedRegistry(), p, 7), 0.0); // after the tab
}

TEST(DecimalSeparator, FromTheLocale) {
    EXPECT_EQ(decimalSeparator("en"), ".");
    EXPECT_EQ(decimalSeparator("de-DE"), ",");
    EXPECT_EQ(decimalSeparator("fr"), ",");
    // A locale it does not know falls back to ".".
    EXPECT_EQ(decimalSeparator("qq-zz"), ".");
}

} // namespace
} // namespace pagora::text
