// Line contents: pieces in logical order with the line-end level resets, reshaping at unsafe
// cuts, the hyphen glyph, drop caps, break characters, metrics and the content cache.
#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/LineContent.h"

namespace pagora::text {
namespace {

using test::Para;
using test::shippedRegistry;
using test::u;

LineContent content(const PreparedParagraph& p, int start, int end,
                    LineHyphen hyphen = LineHyphen::No) {
    return buildLineContent(shippedRegistry(), p, start, end, hyphen);
}

// The level of the piece holding offset i, or -1 when no piece holds it.
int levelAt(const LineContent& c, int i) {
    for (const LinePiece& piece : c.pieces)
        if (piece.start <= i && i < piece.end) return piece.level;
    return -1;
}

// Pieces cover [textStart, end) without gaps, in logical order, and never cross a segment.
void expectTiled(const PreparedParagraph& p, const LineContent& c) {
    int at = c.textStart;
    for (const LinePiece& piece : c.pieces) {
        EXPECT_EQ(piece.start, at);
        EXPECT_LT(piece.start, piece.end);
        const ShapedSegment& s = p.segments[piece.seg];
        EXPECT_GE(piece.start, s.start);
        EXPECT_LE(piece.end, s.end);
        EXPECT_EQ(piece.kind, s.kind);
        at = piece.end;
    }
    EXPECT_EQ(at, c.end);
}

TEST(LineContent, SafeCutsKeepTheShapedGlyphsAndSplitOffTrailingSpace) {
    Para para("Hello world again");
    const PreparedParagraph p = para.prepare();
    const LineContent c = content(p, 6, 12); // "world "
    EXPECT_EQ(c.start, 6);
    EXPECT_EQ(c.textStart, 6);
    EXPECT_EQ(c.end, 12);
    EXPECT_FALSE(c.hyphenated);
    EXPECT_FALSE(c.breakChar);
    expectTiled(p, c);
    ASSERT_EQ(c.pieces.size(), 2u); // "world" and the trailing space
    EXPECT_EQ(c.pieces[0].end, 11);
    EXPECT_NEAR(c.pieces[0].width, p.width(6, 11), 1e-9);
    EXPECT_NEAR(c.pieces[1].width, p.width(11, 12), 1e-9);
    for (const ShapedGlyph& g : c.pieces[0].glyphs(p)) {
        EXPECT_GE(g.cluster, 6);
        EXPECT_LT(g.cluster, 11);
    }
    // Safe cuts refer to the segment's glyphs instead of copying them.
    EXPECT_TRUE(c.pieces[0].reshaped.empty());
    EXPECT_GT(c.pieces[0].kept.end, c.pieces[0].kept.begin);
    const ShapedSegment& s = p.segments[c.pieces[0].seg];
    EXPECT_NEAR(c.ascent, s.ascent, 1e-9);
    EXPECT_NEAR(c.descent, s.descent, 1e-9);
    EXPECT_NEAR(c.lineGap, s.lineGap, 1e-9);
}

TEST(LineContent, TrailingWhiteSpaceAndTabsReturnToTheBaseLevel) {
    // A right-to-left paragraph: the Latin words are at level 2, the space between them too;
    // at the line end that space goes back to level 1 and becomes its own piece.
    Para rtl("\u05E9\u05DC\u05D5\u05DD abc def");
    rtl.input.props.direction = model::TextDirection::Rtl;
    const PreparedParagraph p = rtl.prepare();
    ASSERT_EQ(p.baseLevel, 1);
    ASSERT_EQ(p.levels[8], 2); // the space between abc and def
    const LineContent c = content(p, 0, 9);
    expectTiled(p, c);
    EXPECT_EQ(levelAt(c, 0), 1);
    EXPECT_EQ(levelAt(c, 6), 2);
    EXPECT_EQ(levelAt(c, 8), 1);
    EXPECT_EQ(c.pieces.back().start, 8);
    // Inside the line the same space keeps its level.
    EXPECT_EQ(levelAt(content(p, 0, p.len), 8), 2);

    // A tab and the white space before it return to the base level anywhere in the line.
    Para tabbed("\u05E9\u05DC\u05D5\u05DD abc \tdef ghi");
    tabbed.input.props.direction = model::TextDirection::Rtl;
    const PreparedParagraph q = tabbed.prepare();
    const LineContent t = content(q, 0, q.len);
    expectTiled(q, t);
    EXPECT_EQ(levelAt(t, 8), 1);  // the space before the tab
    EXPECT_EQ(levelAt(t, 9), 1);  // the tab
    EXPECT_EQ(levelAt(t, 10), 2); // def
    EXPECT_EQ(levelAt(t, 13), 2); // the space inside "def ghi" keeps its level
}

TEST(LineContent, AHyphenatedCutInsideALigatureReshapesAndAddsTheHyphen) {
    Para para("office", "TeX Gyre Pagella");
    const PreparedParagraph p = para.prepare();
    ASSERT_LT(p.segments.front().glyphs.size(), 6u); // the ffi ligature
    const LineContent head = content(p, 0, 2, LineHyphen::Yes);
    EXPECT_TRUE(head.hyphenated);
    ASSERT_EQ(head.pieces.size(), 1u);
    const auto glyphs = head.pieces[0].glyphs(p);
    ASSERT_EQ(glyphs.size(), 3u); // o, f, hyphen
    EXPECT_EQ(glyphs[1].gid, shippedRegistry().glyphFor(p.segments[0].fontId, U'f'));
    EXPECT_EQ(glyphs[2].cluster, -1);
    const double hyphen = hyphenWidth(shippedRegistry(), p, 2);
    EXPECT_GT(hyphen, 0);
    EXPECT_NEAR(head.pieces[0].width, glyphs[0].ax + glyphs[1].ax + hyphen, 1e-9);

    // The rest of the word is shaped afresh: "fice" with its own fi ligature, no trace of the
    // ffi ligature that began at offset 1.
    const LineContent tail = content(p, 2, 6);
    ASSERT_EQ(tail.pieces.size(), 1u);
    ASSERT_EQ(tail.pieces[0].glyphs(p).size(), 3u); // fi, c, e
    EXPECT_EQ(tail.pieces[0].reshaped.size(), 3u);  // owned, since the cut fell in a ligature
    EXPECT_EQ(tail.pieces[0].glyphs(p).front().cluster, 2);
    for (const ShapedGlyph& g : p.segments[0].glyphs) {
        if (g.cluster != 1) continue;
        EXPECT_NE(tail.pieces[0].glyphs(p).front().gid, g.gid);
    }
}

TEST(LineContent, TheHyphenGoesOnTheVisualEndOfARightToLeftPiece) {
    Para para("\u05E9\u05DC\u05D5\u05DD\u05E9\u05DC\u05D5\u05DD");
    para.input.baseChar.lang = "he";
    para.input.runChars.front().lang = "he";
    const PreparedParagraph p = para.prepare();
    const LineContent c = content(p, 0, 4, LineHyphen::Yes);
    ASSERT_EQ(c.pieces.size(), 1u);
    EXPECT_EQ(c.pieces[0].level, 1);
    ASSERT_EQ(c.pieces[0].glyphs(p).size(), 5u);
    EXPECT_EQ(c.pieces[0].glyphs(p).front().cluster, -1); // leftmost, where the line ends
    EXPECT_EQ(c.pieces[0].glyphs(p).back().cluster, 0);
}

TEST(LineContent, TheDropCapIsNotPartOfTheFirstLine) {
    Para para("Hello world");
    para.input.props.dropCap = model::DropCap{2, 1};
    const PreparedParagraph p = para.prepare();
    ASSERT_TRUE(p.dropCap.has_value());
    const LineContent first = content(p, 0, 6);
    EXPECT_EQ(first.start, 0);
    EXPECT_EQ(first.textStart, 1);
    expectTiled(p, first);
    // The drop cap's large size does not make the line taller.
    EXPECT_NEAR(first.ascent, p.segments[1].ascent, 1e-9);
    const LineContent second = content(p, 6, 11);
    EXPECT_EQ(second.textStart, 6);
}

TEST(LineContent, BreakCharactersEmptyLinesAndClampedRanges) {
    Para para("one\u2028two\u000Bthree");
    const PreparedParagraph p = para.prepare();
    const LineContent a = content(p, 0, 4);
    ASSERT_TRUE(a.breakChar);
    EXPECT_EQ(*a.breakChar, LINE_BREAK);
    expectTiled(p, a);
    EXPECT_EQ(a.pieces.back().kind, ClusterKind::Break);
    EXPECT_TRUE(a.pieces.back().glyphs(p).empty());
    const LineContent b = content(p, 4, 8);
    ASSERT_TRUE(b.breakChar);
    EXPECT_EQ(*b.breakChar, COLUMN_BREAK);
    EXPECT_FALSE(content(p, 8, p.len).breakChar);

    // An empty paragraph has one empty line with the nominal metrics.
    Para empty("");
    const PreparedParagraph e = empty.prepare();
    const LineContent line = content(e, 0, 0);
    EXPECT_TRUE(line.pieces.empty());
    EXPECT_GT(e.nominal.ascent, 0);
    EXPECT_NEAR(line.ascent, e.nominal.ascent, 1e-9);
    EXPECT_NEAR(line.descent, e.nominal.descent, 1e-9);

    // Out-of-range offsets are clamped rather than read past the text.
    const LineContent clamped = content(p, -5, 999);
    EXPECT_EQ(clamped.start, 0);
    EXPECT_EQ(clamped.end, p.len);
    expectTiled(p, clamped);
}

TEST(LineContent, TheCacheReturnsOneContentPerLineAndForgetsIdleLines) {
    Para para("Hello world again");
    para.input.key = paragraphKey(para.input);
    const PreparedParagraph p = para.prepare();
    LineContentCache cache;
    const auto a = cache.get(shippedRegistry(), p, 0, 6, LineHyphen::No);
    const auto b = cache.get(shippedRegistry(), p, 0, 6, LineHyphen::No);
    const auto h = cache.get(shippedRegistry(), p, 0, 6, LineHyphen::Yes);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, h);
    EXPECT_TRUE(h->hyphenated);
    EXPECT_EQ(cache.hits(), 1u);
    EXPECT_EQ(cache.misses(), 2u);
    // Used in this or the previous generation: kept. Two sweeps without use: dropped.
    cache.sweep();
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.get(shippedRegistry(), p, 0, 6, LineHyphen::No), a);
    cache.sweep();
    cache.sweep();
    EXPECT_EQ(cache.size(), 1u);
    cache.sweep();
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace pagora::text
