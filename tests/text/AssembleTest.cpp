// Line assembly: alignment, hanging white space, justification, tabs and leaders, list markers,
// drop caps, bidirectional lines, decorations, caret stops and grapheme boxes. Most cases use
// paragraphs built by hand with known advances so every x can be checked exactly; the last ones run
// shipped fonts through preparation, line content and assembly.
#include <gtest/gtest.h>

#include "TextTestSupport.h"

#include <set>

#include "model/Utf.h"
#include "text/Assemble.h"
#include "text/LineContent.h"
#include "text/ListMarkers.h"

namespace pagora::text {
namespace {

using test::monoRegistry;

const std::string& monoFace() {
    static const std::string id = monoRegistry().faces().front().id;
    return id;
}

// What a hand-built segment differs in from the default: 5 pt per code unit, Latin, level 0.
struct SegmentSpec {
    int start = 0;
    int end = 0;
    int level = 0;
    double advance = 5;
    std::string script = "Latn";
    bool underline = false;
    bool strikethrough = false;
    std::optional<model::Color> highlight = std::nullopt;
    double baselineShift = 0;
    std::optional<std::u16string> field = std::nullopt; // the value a field segment shows
    bool dropCap = false;
};

// A prepared paragraph with one glyph per code unit (per field value character for fields), each
// cluster a grapheme unless the test says otherwise. Segments not given are filled in with the
// defaults, split where the kind of character changes.
class ParagraphBuilder {
public:
    explicit ParagraphBuilder(std::u16string text, int baseLevel = 0) {
        p_.text = std::move(text);
        p_.len = static_cast<int>(p_.text.size());
        p_.baseLevel = baseLevel;
        p_.levels.assign(p_.text.size(), static_cast<std::uint8_t>(baseLevel));
        p_.graphemes.assign(p_.text.size() + 1, true);
        p_.decimalSep = ".";
        p_.nominal = {8, 2, 0};
    }

    ParagraphBuilder& segment(SegmentSpec spec) {
        specs_.push_back(std::move(spec));
        return *this;
    }
    // Offset `at` continues the grapheme before it.
    ParagraphBuilder& joinGrapheme(int at) {
        p_.graphemes[static_cast<size_t>(at)] = false;
        return *this;
    }
    ParagraphBuilder& marker(const std::u16string& text, double advance = 5) {
        PreparedMarker marker;
        ShapedSegment seg = baseSegment(0, 0, p_.baseLevel);
        for (char16_t c : text) {
            seg.cps.push_back(c);
            seg.glyphs.push_back({7, -1, advance, 0, 0, false});
        }
        marker.width = advance * static_cast<double>(text.size());
        marker.segments.push_back(seg);
        p_.marker = marker;
        return *this;
    }
    ParagraphBuilder& dropCap(int end, double glyphWidth, double gap) {
        p_.dropCap = PreparedDropCap{end, 2, glyphWidth, glyphWidth + gap, 10};
        return *this;
    }

    PreparedParagraph build() {
        std::vector<SegmentSpec> specs = specs_;
        // Fill the stretches no segment was given for with default segments.
        std::vector<bool> covered(p_.text.size(), false);
        for (const auto& s : specs)
            for (int i = s.start; i < s.end; ++i)
                covered[static_cast<size_t>(i)] = true;
        for (int i = 0; i < p_.len;) {
            if (covered[static_cast<size_t>(i)]) {
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < p_.len && !covered[static_cast<size_t>(j)] && kindAt(j) == kindAt(i))
                ++j;
            SegmentSpec s;
            s.start = i;
            s.end = j;
            s.level = p_.baseLevel;
            specs.push_back(s);
            i = j;
        }
        std::sort(specs.begin(), specs.end(),
                  [](const SegmentSpec& a, const SegmentSpec& b) { return a.start < b.start; });
        std::vector<double> adv(p_.text.size(), 0);
        for (const auto& s : specs) {
            ShapedSegment seg = baseSegment(s.start, s.end, s.level);
            seg.kind = kindAt(s.start);
            seg.script = s.script;
            seg.underline = s.underline;
            seg.strikethrough = s.strikethrough;
            seg.highlight = s.highlight;
            seg.baselineShift = s.baselineShift;
            seg.dropCap = s.dropCap;
            seg.field = s.field.has_value();
            for (int i = s.start; i < s.end; ++i)
                p_.levels[static_cast<size_t>(i)] = static_cast<std::uint8_t>(s.level);
            if (seg.kind == ClusterKind::Text) {
                if (s.field) {
                    for (char16_t c : *s.field) {
                        seg.cps.push_back(c);
                        seg.glyphs.push_back({9, s.start, s.advance, 0, 0, false});
                        adv[static_cast<size_t>(s.start)] += s.advance;
                    }
                } else {
                    for (int i = s.start; i < s.end; ++i) {
                        seg.cps.push_back(p_.text[static_cast<size_t>(i)]);
                        seg.clusters.push_back(i);
                        const bool continues = !p_.graphemes[static_cast<size_t>(i)];
                        // A continuing character joins the glyph before it, as a ligature.
                        if (continues && !seg.glyphs.empty()) {
                            seg.glyphs.back().ax += s.advance;
                        } else {
                            seg.glyphs.push_back(
                                {static_cast<std::uint32_t>(p_.text[static_cast<size_t>(i)]), i,
                                 s.advance, 0, 0, false});
                        }
                        adv[static_cast<size_t>(i)] = s.advance;
                    }
                }
                if (s.level & 1) std::reverse(seg.glyphs.begin(), seg.glyphs.end());
            }
            p_.segments.push_back(std::move(seg));
        }
        p_.prefix.assign(p_.text.size() + 1, 0);
        for (size_t i = 0; i < p_.text.size(); ++i)
            p_.prefix[i + 1] = p_.prefix[i] + adv[i];
        return p_;
    }

private:
    ClusterKind kindAt(int i) const {
        const char16_t c = p_.text[static_cast<size_t>(i)];
        if (c == TAB) return ClusterKind::Tab;
        if (isBreakChar(c)) return ClusterKind::Break;
        return ClusterKind::Text;
    }
    ShapedSegment baseSegment(int start, int end, int level) const {
        ShapedSegment seg;
        seg.start = start;
        seg.end = end;
        seg.fontId = monoFace();
        seg.size = 10;
        seg.level = level;
        seg.lang = "en";
        seg.ascent = 8;
        seg.descent = 2;
        seg.underlinePos = -1;
        seg.underlineThickness = 0.5;
        seg.strikePos = 3;
        seg.strikeThickness = 0.6;
        return seg;
    }

    PreparedParagraph p_;
    std::vector<SegmentSpec> specs_;
};

LineParams params(double left, double right, ResolvedAlign align,
                  TextFlow direction = TextFlow::LeftToRight) {
    LineParams lp;
    lp.left = left;
    lp.right = right;
    lp.top = 0;
    lp.height = 12;
    lp.baseline = 10;
    lp.align = align;
    lp.direction = direction;
    return lp;
}

LineLayout assemble(const PreparedParagraph& p, const LineParams& lp, int start = 0, int end = -1,
                    LineHyphen hyphen = LineHyphen::No) {
    const LineContent content =
        buildLineContent(monoRegistry(), p, start, end < 0 ? p.len : end, hyphen);
    return assembleLine(monoRegistry(), p, content, lp);
}

// The x of the glyph of each paragraph offset (−1 clusters left out), over all runs.
std::map<int, double> glyphX(const LineLayout& line) {
    std::map<int, double> xs;
    for (const GlyphRun& run : line.runs)
        for (const PositionedGlyph& g : run.glyphs)
            if (g.cluster >= 0) xs[g.cluster] = g.x;
    return xs;
}

std::vector<double> advances(const LineLayout& line) {
    std::vector<double> out;
    for (const GlyphRun& run : line.runs)
        for (const PositionedGlyph& g : run.glyphs)
            out.push_back(g.advance);
    return out;
}

// Every grapheme start of [start, end] has a caret stop, and the stops come in offset order.
void expectCaretsCoverGraphemes(const PreparedParagraph& p, const LineLayout& line) {
    const std::vector<CaretStop> stops = caretStops(line);
    std::set<int> offsets;
    for (const CaretStop& stop : stops)
        offsets.insert(stop.offset);
    for (int i = line.start; i <= line.end; ++i) {
        if (p.graphemes[static_cast<size_t>(i)] || i == line.end) {
            EXPECT_TRUE(offsets.count(i)) << "no caret stop at " << i;
        }
    }
    for (size_t i = 1; i < stops.size(); ++i)
        EXPECT_LE(stops[i - 1].offset, stops[i].offset);
}

TEST(Assemble, AlignmentPlacesTheTextAndHangsTrailingSpaces) {
    // "abc  ": 15 pt of text and 10 pt of trailing spaces in a 100 pt slot from x 20.
    const PreparedParagraph p = ParagraphBuilder(u"abc  ").build();
    struct Case {
        ResolvedAlign align;
        double a;
    } cases[] = {
        {ResolvedAlign::Left, 20}, {ResolvedAlign::Right, 105}, {ResolvedAlign::Center, 62.5}};
    for (const Case& c : cases) {
        const LineLayout line = assemble(p, params(20, 120, c.align));
        const auto xs = glyphX(line);
        EXPECT_DOUBLE_EQ(xs.at(0), c.a);
        EXPECT_DOUBLE_EQ(xs.at(2) + 5, c.a + 15);
        // The spaces follow the text, past the right edge when the text is flush right.
        EXPECT_DOUBLE_EQ(xs.at(3), c.a + 15);
        EXPECT_EQ(line.x, 20);
        EXPECT_EQ(line.width, 100);
        expectCaretsCoverGraphemes(p, line);
    }
    EXPECT_DOUBLE_EQ(glyphX(assemble(p, params(20, 120, ResolvedAlign::Right))).at(2) + 5, 120);
}

TEST(Assemble, JustifiedLinesSpreadSpacesOrLetterGaps) {
    // Three spaces and 6 pt free: each space widens by 2.
    {
        const PreparedParagraph p = ParagraphBuilder(u"aa bb cc dd").build();
        const LineLayout line = assemble(p, params(0, 61, ResolvedAlign::Justify));
        const auto xs = glyphX(line);
        EXPECT_DOUBLE_EQ(xs.at(3), 17);
        EXPECT_DOUBLE_EQ(xs.at(6), 34);
        EXPECT_DOUBLE_EQ(xs.at(9), 51);
        EXPECT_DOUBLE_EQ(xs.at(10) + 5, 61);
        EXPECT_EQ(advances(line), (std::vector<double>{5, 5, 7, 5, 5, 7, 5, 5, 7, 5, 5}));
    }
    // Han without spaces: 6 pt over the three gaps between four characters.
    {
        const PreparedParagraph p =
            ParagraphBuilder(u"\u4e2d\u6587\u5b57\u4f53")
                .segment({.start = 0, .end = 4, .advance = 10, .script = "Hani"})
                .build();
        const auto xs = glyphX(assemble(p, params(0, 46, ResolvedAlign::Justify)));
        EXPECT_EQ(xs, (std::map<int, double>{{0, 0}, {1, 12}, {2, 24}, {3, 36}}));
    }
    // Arabic joins its letters: without spaces nothing is spread, and the right-to-left line stays
    // flush right.
    {
        const PreparedParagraph p =
            ParagraphBuilder(u"\u0628\u0628\u0628\u0628", 1)
                .segment({.start = 0, .end = 4, .level = 1, .advance = 10, .script = "Arab"})
                .build();
        const LineLayout line =
            assemble(p, params(0, 46, ResolvedAlign::Justify, TextFlow::RightToLeft));
        EXPECT_EQ(advances(line), (std::vector<double>{10, 10, 10, 10}));
        EXPECT_DOUBLE_EQ(line.runs.front().glyphs.front().x, 6);
    }
    // A justified last line of a justifyAll paragraph wider than its slot shrinks its spaces.
    {
        const PreparedParagraph p = ParagraphBuilder(u"aa bb cc").build();
        const LineLayout line = assemble(p, params(0, 37, ResolvedAlign::Justify));
        EXPECT_EQ(advances(line), (std::vector<double>{5, 5, 3.5, 5, 5, 3.5, 5, 5}));
        // Letters are never squeezed.
        const PreparedParagraph tight = ParagraphBuilder(u"abcd").build();
        EXPECT_EQ(advances(assemble(tight, params(0, 17, ResolvedAlign::Justify))),
                  (std::vector<double>{5, 5, 5, 5}));
    }
    // Trailing spaces hang and take no share; no-break spaces count as spaces.
    {
        const PreparedParagraph p = ParagraphBuilder(u"ab\u00a0cd ef  ").build();
        const LineLayout line = assemble(p, params(0, 45, ResolvedAlign::Justify));
        EXPECT_EQ(advances(line), (std::vector<double>{5, 5, 7.5, 5, 5, 7.5, 5, 5, 5, 5}));
        EXPECT_DOUBLE_EQ(glyphX(line).at(7) + 5, 45);
    }
}

TEST(Assemble, HyphenEndsFlushAndJustificationLeavesTheContentAlone) {
    // "abc" ending at a hyphen break, flush right: the mono face's 6 pt hyphen ends at the edge,
    // belongs to no offset and gets no grapheme box of its own.
    const PreparedParagraph p = ParagraphBuilder(u"abc").build();
    LineLayout line = assemble(p, params(0, 100, ResolvedAlign::Right), 0, 3, LineHyphen::Yes);
    EXPECT_TRUE(line.hyphenated);
    ASSERT_EQ(line.runs.size(), 1u);
    const auto& glyphs = line.runs[0].glyphs;
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs.back().cluster, -1);
    EXPECT_DOUBLE_EQ(glyphs.back().x + glyphs.back().advance, 100);
    EXPECT_DOUBLE_EQ(glyphs.front().x, 79);
    EXPECT_EQ(line.runs[0].text, u"abc");
    EXPECT_EQ(caretStops(line).back(), (CaretStop{3, 94}));

    // A justified hyphenated line without spaces spreads its letter gaps but keeps the hyphen
    // flush with the edge; the cached content's advances stay as they were.
    const LineContent content = buildLineContent(monoRegistry(), p, 0, 3, LineHyphen::Yes);
    const LineContent before = content;
    line = assembleLine(monoRegistry(), p, content, params(0, 27, ResolvedAlign::Justify));
    EXPECT_EQ(advances(line), (std::vector<double>{8, 8, 5, 6}));
    EXPECT_DOUBLE_EQ(line.runs[0].glyphs.back().x + 6, 27);
    ASSERT_EQ(content.pieces.size(), before.pieces.size());
    EXPECT_EQ(content.pieces[0].glyphs(p), before.pieces[0].glyphs(p));
}

TEST(Assemble, TabsAlignChunksAtStartEndCentreAndDecimalStops) {
    // Chunks a | bb | cc | dd | 12.5 with stops at 30 (start, dot leader), 60 (end), 80 (centre)
    // and 100 (decimal), then the 36 pt default grid.
    const PreparedParagraph p = ParagraphBuilder(u"a\tbb\tcc\tdd\t12.5\tx").build();
    LineParams lp = params(10, 310, ResolvedAlign::Left);
    lp.tabs.stops = {{30, model::TabAlign::Start, "."},
                     {60, model::TabAlign::End, ""},
                     {80, model::TabAlign::Center, ""},
                     {100, model::TabAlign::Decimal, "-"}};
    const LineLayout line = assemble(p, lp);
    const auto xs = glyphX(line);
    EXPECT_DOUBLE_EQ(xs.at(0), 10); // a at pen0
    EXPECT_DOUBLE_EQ(xs.at(2), 40); // bb starts at the start stop
    EXPECT_DOUBLE_EQ(xs.at(5), 60); // cc ends at the end stop: 50…60, +10
    EXPECT_DOUBLE_EQ(xs.at(8), 85); // dd is centred on 80: 75…85, +10
    EXPECT_DOUBLE_EQ(xs.at(13),
                     110); // the decimal point starts at the decimal stop
    EXPECT_DOUBLE_EQ(xs.at(16),
                     154); // past the last stop, the 36 pt grid: 110 → 144, +10
    // Each tab's grapheme box covers its gap.
    std::vector<std::pair<double, double>> tabBoxes;
    for (const GraphemeBox& box : line.graphemes)
        if (p.text[static_cast<size_t>(box.start)] == TAB)
            tabBoxes.push_back({box.left, box.right});
    EXPECT_EQ(tabBoxes, (std::vector<std::pair<double, double>>{
                            {15, 40}, {50, 60}, {70, 85}, {95, 100}, {120, 154}}));
    expectCaretsCoverGraphemes(p, line);

    // The dot leader fills 15…40 with the mono face's 6 pt dots, on multiples of 6 from the frame
    // origin, 1.5 pt clear of both ends: 18, 24, 30. The 5 pt gap before the decimal chunk gets no
    // room for a 6 pt hyphen.
    std::vector<const GlyphRun*> leaders;
    for (const GlyphRun& run : line.runs)
        if (run.start == 0 && run.end == 0) leaders.push_back(&run);
    ASSERT_EQ(leaders.size(), 1u);
    EXPECT_EQ(leaders[0]->text, u"...");
    ASSERT_EQ(leaders[0]->glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(leaders[0]->glyphs[0].x, 18);
    EXPECT_DOUBLE_EQ(leaders[0]->glyphs[2].x, 30);
    for (const PositionedGlyph& g : leaders[0]->glyphs)
        EXPECT_EQ(g.cluster, -1);
    // Runs are sorted by x: the leader sits between the chunk runs.
    for (size_t i = 1; i < line.runs.size(); ++i)
        EXPECT_LE(line.runs[i - 1].glyphs.front().x, line.runs[i].glyphs.front().x);
}

TEST(Assemble, DecimalTabUsesTheParagraphSeparatorAndTabsDisableJustification) {
    const PreparedParagraph p = ParagraphBuilder(u"\t1.234,5").build();
    LineParams lp = params(0, 200, ResolvedAlign::Justify);
    lp.tabs.stops = {{100, model::TabAlign::Decimal, ""}};
    lp.tabs.decimalSeparator = ",";
    const LineLayout line = assemble(p, lp);
    EXPECT_DOUBLE_EQ(glyphX(line).at(6), 100);
    EXPECT_EQ(advances(line), (std::vector<double>(7, 5)));
}

TEST(Assemble, RightToLeftLinesMirrorAndHangTheirSpacesOnTheLeft) {
    // Hebrew "אב" and two spaces, base level 1, in the slot 0…100.
    const PreparedParagraph p = ParagraphBuilder(u"\u05d0\u05d1  ", 1)
                                    .segment({.start = 0, .end = 4, .level = 1, .script = "Hebr"})
                                    .build();
    // Start alignment resolves to right: the letters end flush right, the spaces lie left of them.
    const LineLayout right =
        assemble(p, params(0, 100, ResolvedAlign::Right, TextFlow::RightToLeft));
    EXPECT_EQ(glyphX(right), (std::map<int, double>{{0, 95}, {1, 90}, {2, 85}, {3, 80}}));
    EXPECT_EQ(caretStops(right),
              (std::vector<CaretStop>{{0, 100}, {1, 95}, {2, 90}, {3, 85}, {4, 80}}));
    EXPECT_TRUE(right.graphemes.front().rtl);
    // End alignment resolves to left: the letters start at the left edge, the spaces hang past it.
    const LineLayout left = assemble(p, params(0, 100, ResolvedAlign::Left, TextFlow::RightToLeft));
    EXPECT_EQ(glyphX(left), (std::map<int, double>{{0, 5}, {1, 0}, {2, -5}, {3, -10}}));
    // A tab gap is measured from the right edge.
    const PreparedParagraph tabbed =
        ParagraphBuilder(u"\u05d0\t\u05d1", 1)
            .segment({.start = 0, .end = 1, .level = 1, .script = "Hebr"})
            .segment({.start = 2, .end = 3, .level = 1, .script = "Hebr"})
            .build();
    LineParams lp = params(0, 100, ResolvedAlign::Right, TextFlow::RightToLeft);
    lp.tabs.stops = {{40, model::TabAlign::Start, ""}};
    const LineLayout tabLine = assemble(tabbed, lp);
    EXPECT_EQ(glyphX(tabLine), (std::map<int, double>{{0, 95}, {2, 55}}));
    EXPECT_EQ(tabLine.graphemes[1], (GraphemeBox{1, 2, 60, 95, true}));
}

TEST(Assemble, MixedLineOrdersItsPiecesVisually) {
    // "אב abc גד" in a right-to-left paragraph: the Latin word (level 2) reads left to right in the
    // middle, the Hebrew pieces around it right to left.
    const PreparedParagraph p = ParagraphBuilder(u"\u05d0\u05d1 abc \u05d2\u05d3", 1)
                                    .segment({.start = 0, .end = 3, .level = 1, .script = "Hebr"})
                                    .segment({.start = 3, .end = 6, .level = 2})
                                    .segment({.start = 6, .end = 9, .level = 1, .script = "Hebr"})
                                    .build();
    const LineLayout line =
        assemble(p, params(0, 100, ResolvedAlign::Right, TextFlow::RightToLeft));
    EXPECT_EQ(
        glyphX(line),
        (std::map<int, double>{
            {0, 95}, {1, 90}, {2, 85}, {3, 70}, {4, 75}, {5, 80}, {6, 65}, {7, 60}, {8, 55}}));
    EXPECT_EQ(caretStops(line), (std::vector<CaretStop>{{0, 100},
                                                        {1, 95},
                                                        {2, 90},
                                                        {3, 70},
                                                        {4, 75},
                                                        {5, 80},
                                                        {6, 70},
                                                        {7, 65},
                                                        {8, 60},
                                                        {9, 55}}));
    // Runs come sorted by x; each keeps its level.
    ASSERT_EQ(line.runs.size(), 3u);
    EXPECT_EQ(line.runs[0].start, 6);
    EXPECT_EQ(line.runs[1].level, 2);
    EXPECT_EQ(line.runs[2].text, u"\u05d0\u05d1 ");
    EXPECT_EQ(line.direction, TextFlow::RightToLeft);
}

TEST(Assemble, ListMarkersSitAtTheMarkerPositionOnTheFirstLine) {
    // A bullet and a number, the marker 36 pt left of the text. In a right-to-left paragraph the
    // marker stands right of the text.
    for (const std::u16string& marker : {std::u16string(u"\u2022"), std::u16string(u"12.")}) {
        const PreparedParagraph p = ParagraphBuilder(u"item").marker(marker).build();
        LineParams lp = params(54, 200, ResolvedAlign::Left);
        lp.marker = MarkerPlacement{18};
        const LineLayout line = assemble(p, lp);
        ASSERT_EQ(line.runs.size(), 2u);
        const GlyphRun& run = line.runs.front();
        EXPECT_EQ(run.text, marker);
        EXPECT_EQ(run.start, 0);
        EXPECT_EQ(run.end, 0);
        EXPECT_DOUBLE_EQ(run.glyphs.front().x, 18);
        EXPECT_DOUBLE_EQ(run.glyphs.back().x, 18 + 5.0 * static_cast<double>(marker.size() - 1));
        EXPECT_EQ(run.glyphs.front().y, 10);
        EXPECT_EQ(run.glyphs.front().cluster, -1);
        EXPECT_DOUBLE_EQ(line.runs.back().glyphs.front().x, 54);
        // The marker has no grapheme boxes: the caret never stops inside it.
        EXPECT_EQ(caretStops(line).front(), (CaretStop{0, 54}));
        // Later lines carry no marker.
        lp.marker.reset();
        EXPECT_EQ(assemble(p, lp).runs.size(), 1u);
    }
    const PreparedParagraph rtl = ParagraphBuilder(u"\u05d0\u05d1", 1)
                                      .segment({.start = 0, .end = 2, .level = 1, .script = "Hebr"})
                                      .marker(u".1")
                                      .build();
    LineParams lp = params(0, 150, ResolvedAlign::Right, TextFlow::RightToLeft);
    lp.marker = MarkerPlacement{172}; // right + (marker offset − start indent) − marker width
    const LineLayout line = assemble(rtl, lp);
    EXPECT_DOUBLE_EQ(line.runs.back().glyphs.front().x, 172);
    EXPECT_DOUBLE_EQ(line.runs.front().glyphs.front().x, 140);
}

TEST(Assemble, MarkerAndDropCapPlacementFollowTheParagraphDirection) {
    // A list paragraph: marker offset 6, first-line start indent 30, marker 10 wide, drop cap 20
    // wide with a 4 pt gap and dropped 24 pt below the first baseline.
    PreparedParagraph p = ParagraphBuilder(u"text").marker(u"1.").dropCap(1, 20, 4).build();
    p.props.list = model::ListStyle{};
    p.dropCap->baselineDrop = 24;
    LineGeometry first;
    first.markerOffset = 6;
    first.start = 30;
    EXPECT_EQ(markerPlacement(p, first, 100, 300, TextFlow::LeftToRight), MarkerPlacement{76});
    EXPECT_EQ(markerPlacement(p, first, 100, 300, TextFlow::RightToLeft), MarkerPlacement{314});
    EXPECT_EQ(dropCapPlacement(p, 100, 300, 12, TextFlow::LeftToRight), (DropCapPlacement{76, 36}));
    EXPECT_EQ(dropCapPlacement(p, 100, 300, 12, TextFlow::RightToLeft),
              (DropCapPlacement{304, 36}));
    // Without a list or a drop cap there is nothing to place.
    p.props.list.reset();
    p.dropCap.reset();
    EXPECT_FALSE(markerPlacement(p, first, 100, 300, TextFlow::LeftToRight));
    EXPECT_FALSE(dropCapPlacement(p, 100, 300, 12, TextFlow::LeftToRight));
    // Tab settings come from the paragraph and its language.
    p.props.tabStops = {{72, model::TabAlign::Decimal, "."}};
    p.props.defaultTabWidth = 18;
    p.decimalSep = ",";
    EXPECT_EQ(tabSettings(p), (TabSettings{{{72, model::TabAlign::Decimal, "."}}, 18, ","}));
}

TEST(Assemble, DropCapIsPlacedBesideTheFirstLines) {
    const PreparedParagraph p = ParagraphBuilder(u"Once")
                                    .segment({.start = 0, .end = 1, .advance = 20, .dropCap = true})
                                    .dropCap(1, 20, 4)
                                    .build();
    LineParams lp = params(24, 200, ResolvedAlign::Left);
    lp.dropCap = DropCapPlacement{0, 34};
    const LineLayout line = assemble(p, lp);
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[0].text, u"O");
    EXPECT_EQ(line.runs[0].glyphs[0].x, 0);
    EXPECT_EQ(line.runs[0].glyphs[0].y, 34);
    EXPECT_DOUBLE_EQ(line.runs[1].glyphs[0].x, 24);
    EXPECT_EQ(line.graphemes.front(), (GraphemeBox{0, 1, 0, 20, false}));
    EXPECT_EQ(line.start, 0);
    expectCaretsCoverGraphemes(p, line);
}

TEST(Assemble, DecorationsMergeAcrossPiecesOfOneColour) {
    const model::Color yellow = model::rgb(1, 1, 0);
    const model::Color green = model::rgb(0, 1, 0);
    // Two underlined words with an underlined space between: one underline. The trailing space
    // hangs and is not underlined. Two highlight colours: two rectangles.
    const PreparedParagraph p =
        ParagraphBuilder(u"ab cd ")
            .segment({.start = 0, .end = 2, .underline = true, .highlight = yellow})
            .segment({.start = 2, .end = 3, .underline = true, .highlight = yellow})
            .segment({.start = 3,
                      .end = 6,
                      .underline = true,
                      .strikethrough = true,
                      .highlight = green,
                      .baselineShift = 2})
            .build();
    const LineLayout line = assemble(p, params(0, 100, ResolvedAlign::Left));
    std::vector<Decoration> underlines, highlights, strikes;
    for (const Decoration& d : line.decorations) {
        if (d.kind == DecorationKind::Underline) underlines.push_back(d);
        if (d.kind == DecorationKind::Highlight) highlights.push_back(d);
        if (d.kind == DecorationKind::Strikethrough) strikes.push_back(d);
    }
    // Underline: baseline 10 − position (−1) − shift + thickness / 2; the first piece's y.
    ASSERT_EQ(underlines.size(), 1u);
    EXPECT_EQ(underlines[0].x, 0);
    EXPECT_EQ(underlines[0].width, 25);
    EXPECT_DOUBLE_EQ(underlines[0].y, 11.25);
    EXPECT_EQ(underlines[0].thickness, 0.5);
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0], (Decoration{DecorationKind::Highlight, 0, 2, 15, 10, yellow}));
    EXPECT_EQ(highlights[1], (Decoration{DecorationKind::Highlight, 15, 2, 10, 10, green}));
    ASSERT_EQ(strikes.size(), 1u);
    EXPECT_DOUBLE_EQ(strikes[0].y, 10 - 3 - 2 + 0.3);
    EXPECT_EQ(strikes[0].color, model::black());
}

TEST(Assemble, CaretStopsCoverEveryGrapheme) {
    // A ligature of two letters gives two caret positions inside its glyph; a break-only line gets
    // one zero-width box and stops at the line start; a field shows its value but its glyphs belong
    // to no offset.
    PreparedParagraph p = ParagraphBuilder(u"afib").build();
    // "fi" is one glyph, 8 pt wide, covering two graphemes.
    p.segments[0].glyphs = {{1, 0, 5, 0, 0, false}, {2, 1, 8, 0, 0, false}, {3, 3, 5, 0, 0, false}};
    LineLayout line = assemble(p, params(0, 100, ResolvedAlign::Left));
    EXPECT_EQ(line.graphemes, (std::vector<GraphemeBox>{{0, 1, 0, 5, false},
                                                        {1, 2, 5, 9, false},
                                                        {2, 3, 9, 13, false},
                                                        {3, 4, 13, 18, false}}));
    EXPECT_EQ(caretStops(line).back(), (CaretStop{4, 18}));
    expectCaretsCoverGraphemes(p, line);

    // A letter with a combining accent is one grapheme: one box, no stop between the two.
    const PreparedParagraph accent = ParagraphBuilder(u"e\u0301x").joinGrapheme(1).build();
    line = assemble(accent, params(0, 100, ResolvedAlign::Left));
    EXPECT_EQ(line.graphemes,
              (std::vector<GraphemeBox>{{0, 2, 0, 10, false}, {2, 3, 10, 15, false}}));
    EXPECT_EQ(caretStops(line), (std::vector<CaretStop>{{0, 0}, {2, 10}, {3, 15}}));

    const PreparedParagraph breakOnly = ParagraphBuilder(u"\u2028").build();
    line = assemble(breakOnly, params(30, 100, ResolvedAlign::Left));
    EXPECT_EQ(line.graphemes, (std::vector<GraphemeBox>{{0, 1, 30, 30, false}}));
    EXPECT_EQ(caretStops(line), (std::vector<CaretStop>{{0, 30}, {1, 30}}));
    EXPECT_TRUE(line.runs.empty());

    const PreparedParagraph empty = ParagraphBuilder(u"").build();
    line = assemble(empty, params(30, 100, ResolvedAlign::Center));
    EXPECT_EQ(caretStops(line), (std::vector<CaretStop>{{0, 65}}));

    const PreparedParagraph field =
        ParagraphBuilder(u"p\ufffc").segment({.start = 1, .end = 2, .field = u"12"}).build();
    line = assemble(field, params(0, 100, ResolvedAlign::Left));
    ASSERT_EQ(line.runs.size(), 2u);
    EXPECT_EQ(line.runs[1].text, u"12");
    EXPECT_EQ(line.runs[1].glyphs[1].cluster, -1);
    EXPECT_EQ(line.graphemes[1], (GraphemeBox{1, 2, 5, 15, false}));
}

const HbFontRegistry& shippedRegistry() {
    static HbFontRegistry* registry = [] {
        auto* r = new HbFontRegistry();
        for (const char* file :
             {"NotoSans-Regular.ttf", "NotoSansHebrew-Regular.ttf", "NotoSansArabic-Regular.ttf"})
            r->registerFont(readBundledFontFile(file));
        return r;
    }();
    return *registry;
}

// A one-run paragraph in Noto Sans 12 pt, prepared with the shipped fonts.
PreparedParagraph shipped(const std::u16string& text, std::optional<std::u16string> marker = {},
                          model::TextDirection direction = model::TextDirection::Auto) {
    model::Paragraph paragraph;
    model::Run run;
    run.text = text;
    paragraph.runs.push_back(run);
    ParagraphInput input;
    input.paragraph = &paragraph;
    input.props.direction = direction;
    input.baseChar.lang = "en";
    input.baseChar.fontSize = 12;
    input.runChars.push_back(input.baseChar);
    input.marker = std::move(marker);
    return prepareParagraph(shippedRegistry(), input);
}

TEST(Assemble, ShippedFontsNumberedListWithAHebrewWord) {
    model::ListStyle list;
    list.type = model::ListType::Number;
    const std::optional<model::ListStyle> lists[] = {list};
    const PreparedParagraph p =
        shipped(u"Hello \u05e9\u05dc\u05d5\u05dd world", listMarkers(lists)[0]);
    ASSERT_TRUE(p.marker.has_value());
    LineParams lp = params(30, 400, ResolvedAlign::Left);
    lp.marker = MarkerPlacement{10};
    const LineContent content = buildLineContent(shippedRegistry(), p, 0, p.len, LineHyphen::No);
    const LineLayout line = assembleLine(shippedRegistry(), p, content, lp);

    ASSERT_FALSE(line.runs.empty());
    EXPECT_EQ(line.runs.front().text, u"1.");
    EXPECT_DOUBLE_EQ(line.runs.front().glyphs.front().x, 10);
    // The text starts at the slot's left edge; the Hebrew word (offsets 6…9) reads right to left
    // between the Latin words.
    const auto xs = glyphX(line);
    EXPECT_DOUBLE_EQ(xs.at(0), 30);
    EXPECT_GT(xs.at(6), xs.at(9));
    EXPECT_GT(xs.at(9), xs.at(4));
    EXPECT_GT(xs.at(11), xs.at(6));
    // The line's visible width equals the paragraph's measured width.
    const GraphemeBox& last = line.graphemes.back();
    EXPECT_NEAR(last.right - 30, p.width(0, p.len), 1e-9);
    expectCaretsCoverGraphemes(p, line);
    for (size_t i = 1; i < line.runs.size(); ++i)
        EXPECT_LE(line.runs[i - 1].glyphs.front().x, line.runs[i].glyphs.front().x);
}

TEST(Assemble, ShippedFontsJustifiedArabicLineSpreadsOnlyItsSpaces) {
    // Two Arabic words in a right-to-left paragraph, justified into a wider slot: the space takes
    // all the free space, so the line spans the slot exactly.
    const PreparedParagraph p = shipped(u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645");
    ASSERT_EQ(p.baseLevel, 1);
    const LineContent content = buildLineContent(shippedRegistry(), p, 0, p.len, LineHyphen::No);
    const double natural = p.width(0, p.len);
    const LineLayout line =
        assembleLine(shippedRegistry(), p, content,
                     params(0, natural + 20, ResolvedAlign::Justify, TextFlow::RightToLeft));
    double left = 1e9, right = -1e9;
    for (const GraphemeBox& box : line.graphemes) {
        left = std::min(left, box.left);
        right = std::max(right, box.right);
        EXPECT_TRUE(box.rtl);
    }
    EXPECT_NEAR(left, 0, 1e-9);
    EXPECT_NEAR(right, natural + 20, 1e-9);
    const GraphemeBox& space = line.graphemes[4];
    EXPECT_EQ(space.start, 4);
    EXPECT_NEAR(space.right - space.left, p.width(4, 5) + 20, 1e-9);
    expectCaretsCoverGraphemes(p, line);
}

} // namespace
} // namespace pagora::text
