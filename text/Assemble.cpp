/*
 * Turns one line's measured content into positioned output: glyph runs, grapheme boxes, tab
 * leaders, decorations and, through caretStops, caret stops. assembleLine copies the line's
 * pieces, marks trailing white space as hanging, splits the pieces at TABs into groups, and places
 * the groups with layoutTabs. It then applies the alignment offset, or spreads free space when
 * justifying, and emits runs for text, leaders, drop cap and list marker. Runs are sorted by x and
 * grapheme boxes by text offset, so caretStops can read stops straight from the boxes.
 * leaderGlyphs, markerPlacement and dropCapPlacement are small helpers that work from the same
 * prepared paragraph.
 */
#include "text/Assemble.h"

#include <algorithm>
#include <cmath>

#include "model/Utf.h"
#include "text/Itemize.h"

namespace pagora::text {

namespace {

// Free space below this is rounding, not room to justify.
constexpr double kJustifyEpsilon = 0.01;
// Decorations whose ends lie this close are one stroke.
constexpr double kDecorationJoin = 0.01;
// Leaders keep this fraction of the font size clear of the text on either side.
constexpr double kLeaderMarginEm = 0.15;
// Gaps narrower than this get no leader.
constexpr double kMinLeaderGap = 1.0;
// Leader shapes per gap at most: a tab in an unbounded (growing) frame with a hairline leader glyph
// would otherwise produce millions of glyphs.
constexpr double kMaxLeaderShapes = 10000;

// A piece of the line as assembly works on it: a copy of the content's piece (justification changes
// advances) with its place on the line.
struct Piece {
    // The paragraph segment the piece was cut from, or null when the source index lies outside the
    // paragraph's segments; field pieces are those whose segment has field set.
    const ShapedSegment* seg = nullptr;
    // Half-open UTF-16 offsets into paragraph.text.
    int start = 0;
    int end = 0;
    // Bidi level of the piece; an odd level means right-to-left.
    int level = 0;
    ClusterKind kind = ClusterKind::Text;
    std::vector<ShapedGlyph> glyphs;
    // Starts as the source width; for text pieces it is recomputed from the glyphs after
    // justification changes their advances.
    double width = 0;
    // Set only for the trailing breaks and white-space text at the line's end (step 2); such
    // pieces are left out of the last group's width, of justification and of decorations.
    bool hanging = false;
    // Left edge on the line, set in step 7 and set again in step 8 when the line is justified.
    double x = 0;

    bool isField() const { return seg && seg->field; }
    bool odd() const { return (level & 1) != 0; }
};

// Text pieces between TABs, laid out as one chunk.
struct Group {
    std::vector<int> pieces; // logical order
    double width = 0;        // without hanging pieces in the last group
    double fullWidth = 0;    // with them
    // Width from the group's start to its decimal separator, or the group's width when there is
    // none, so the group's end aligns at a decimal stop.
    double decimalOffset = 0;
};

// Steps through the range one code point at a time, with nextCodePoint advancing i. An empty range
// counts as white space.
bool allWhiteSpace(std::u16string_view text, int start, int end) {
    for (size_t i = static_cast<size_t>(start); i < static_cast<size_t>(end);) {
        if (!isWhiteSpace(nextCodePoint(text, i))) return false;
    }
    return true;
}

// Returns 0 for an offset outside the text, which isWhiteSpace callers treat as an ordinary
// character.
char32_t codePointAt(std::u16string_view text, int offset) {
    if (offset < 0 || static_cast<size_t>(offset) >= text.size()) return 0;
    size_t i = static_cast<size_t>(offset);
    return nextCodePoint(text, i);
}

// Encodes code points as UTF-16, with surrogate pairs from U+10000 up. U+1F600 minus 0x10000 is
// 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 & 0x3FF is 0x200, giving 0xDE00.
std::u16string textOfCodePoints(const std::vector<char32_t>& cps) {
    std::u16string out;
    for (char32_t c : cps) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// visualOrder returns positions within the level list; mapping them back through indices yields
// piece indices from left to right.
std::vector<int> visualOrderOf(const std::vector<Piece>& pieces, const std::vector<int>& indices) {
    std::vector<std::uint8_t> levels;
    levels.reserve(indices.size());
    for (int i : indices)
        levels.push_back(static_cast<std::uint8_t>(pieces[static_cast<size_t>(i)].level));
    std::vector<int> out;
    out.reserve(indices.size());
    for (int v : visualOrder(levels))
        out.push_back(indices[static_cast<size_t>(v)]);
    return out;
}

double widthOf(const std::vector<ShapedGlyph>& glyphs) {
    return glyphsWidth(glyphs);
}

// The working copy of the line's pieces. A piece of several TABs is cut into one piece per TAB,
// since every TAB starts its own chunk.
std::vector<Piece> copyPieces(const PreparedParagraph& paragraph, const LineContent& content) {
    std::vector<Piece> pieces;
    pieces.reserve(content.pieces.size());
    for (const LinePiece& source : content.pieces) {
        Piece piece;
        piece.seg =
            source.seg < paragraph.segments.size() ? &paragraph.segments[source.seg] : nullptr;
        piece.start = source.start;
        piece.end = source.end;
        piece.level = source.level;
        piece.kind = source.kind;
        piece.glyphs = source.glyphs(paragraph);
        piece.width = source.width;
        // Only multi-TAB pieces are split. Each unit becomes its own zero-width piece without
        // glyphs, so [5,8) becomes [5,6), [6,7) and [7,8); the space each TAB takes comes from the
        // tab layout's gaps. A single-TAB piece keeps its glyphs and width.
        if (piece.kind == ClusterKind::Tab && piece.end - piece.start > 1) {
            for (int at = piece.start; at < piece.end; ++at) {
                Piece one = piece;
                one.start = at;
                one.end = at + 1;
                one.glyphs.clear();
                one.width = 0;
                pieces.push_back(std::move(one));
            }
            continue;
        }
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// The width from the group's logical start up to the first decimal separator in its text, or none
// when the separator does not occur.
std::optional<double> decimalOffsetOf(const PreparedParagraph& paragraph,
                                      const std::vector<Piece>& pieces, const Group& group,
                                      const std::u16string& separator) {
    // With no separator or an empty group the caller falls back to the group's width.
    if (separator.empty() || group.pieces.empty()) return std::nullopt;
    const int from = pieces[static_cast<size_t>(group.pieces.front())].start;
    const int to = pieces[static_cast<size_t>(group.pieces.back())].end;
    if (to <= from) return std::nullopt;
    const std::u16string_view range =
        std::u16string_view(paragraph.text)
            .substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    const size_t found = range.find(separator);
    if (found == std::u16string_view::npos) return std::nullopt;
    // Text offset of the separator, searched from the first piece's start to the last piece's end
    // in logical order.
    const int at = from + static_cast<int>(found);
    double offset = 0;
    // Adds the full width of each piece that ends before the separator. In the piece holding it,
    // only glyphs whose cluster precedes it count, and the loop stops there. For pieces "12"
    // (width 10) and "3.45" (glyphs 5 each), the offset is 10 + 5 = 15. Glyphs with hidden
    // clusters (-1) never count.
    for (int index : group.pieces) {
        const Piece& piece = pieces[static_cast<size_t>(index)];
        if (piece.end <= at) {
            offset += piece.width;
            continue;
        }
        for (const ShapedGlyph& glyph : piece.glyphs) {
            if (glyph.cluster >= 0 && glyph.cluster < at) offset += glyph.ax;
        }
        break;
    }
    return offset;
}

// Grapheme boxes of a piece placed at x: every cluster's glyph span is shared equally by the
// grapheme clusters that start within its range, so a ligature of two letters gives two boxes.
void addGraphemeBoxes(const PreparedParagraph& paragraph, int start, int end, int level,
                      const std::vector<ShapedGlyph>& glyphs, double x, double width,
                      std::vector<GraphemeBox>& out) {
    // An empty range yields no boxes.
    if (end <= start) return;
    const bool rtl = (level & 1) != 0;
    // graphemes flags the offsets where a grapheme cluster begins; offsets outside it are never
    // boundaries.
    auto isBoundary = [&](int offset) {
        return offset >= 0 && static_cast<size_t>(offset) < paragraph.graphemes.size() &&
               paragraph.graphemes[static_cast<size_t>(offset)];
    };
    // 1. The span of every cluster while the pen advances, in cluster order (glyphs come in
    //    visual order: sorted already in left-to-right text), glyphs of one cluster merged.
    struct Span {
        int cluster;
        double left;
        double right;
    };
    std::vector<Span> spans;
    spans.reserve(glyphs.size() + 1);
    double pen = x;
    // Glyphs outside [start, end) still move the pen but get no span.
    for (const ShapedGlyph& glyph : glyphs) {
        if (glyph.cluster >= start && glyph.cluster < end) {
            if (!spans.empty() && spans.back().cluster == glyph.cluster) {
                spans.back().left = std::min(spans.back().left, pen);
                spans.back().right = std::max(spans.back().right, pen + glyph.ax);
            } else {
                spans.push_back({glyph.cluster, pen, pen + glyph.ax});
            }
        }
        pen += glyph.ax;
    }
    const auto byCluster = [](const Span& a, const Span& b) { return a.cluster < b.cluster; };
    // Right-to-left glyphs arrive with clusters descending, and one cluster's glyphs need not be
    // adjacent, so sort, then merge equal clusters into one span.
    if (!std::is_sorted(spans.begin(), spans.end(), byCluster)) {
        std::stable_sort(spans.begin(), spans.end(), byCluster);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            if (kept > 0 && spans[kept - 1].cluster == spans[i].cluster) {
                spans[kept - 1].left = std::min(spans[kept - 1].left, spans[i].left);
                spans[kept - 1].right = std::max(spans[kept - 1].right, spans[i].right);
            } else {
                spans[kept++] = spans[i];
            }
        }
        spans.resize(kept);
    }
    // 2. Without clusters every grapheme sits at the piece's logical start edge; a piece whose
    //    first cluster comes after its start gets a zero-width cluster there.
    const double edge = rtl ? x + width : x;
    // The inserted zero-width span makes the first box start at start. For a right-to-left piece
    // it sits on the right edge, x + width.
    if (spans.empty() || spans.front().cluster > start)
        spans.insert(spans.begin(), Span{start, edge, edge});
    // 3. Each cluster's graphemes share its span.
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const int c = spans[i].cluster;
        // A cluster owns the offsets up to the next span's cluster, or up to end for the last one.
        const int rangeEnd = i + 1 < spans.size() ? spans[i + 1].cluster : end;
        int count = 1;
        for (int g = c + 1; g < rangeEnd; ++g)
            if (isBoundary(g)) ++count;
        const double l = spans[i].left;
        const double u = spans[i].right;
        // The span is split evenly among the cluster's graphemes. For an "fi" ligature spanning
        // 0..12 with a boundary at 1, count is 2 and share is 6, giving boxes [0,1) at 0..6 and
        // [1,2) at 6..12. Right-to-left, the first box takes 6..12.
        const double share = (u - l) / static_cast<double>(count);
        int boxStart = c;
        int j = 0;
        // Emits a box at each boundary inside the range and a final one at rangeEnd.
        for (int g = c + 1; g <= rangeEnd; ++g) {
            if (g < rangeEnd && !isBoundary(g)) continue;
            GraphemeBox box;
            box.start = boxStart;
            box.end = g;
            box.rtl = rtl;
            const double a = static_cast<double>(j), b = static_cast<double>(j + 1);
            box.left = rtl ? u - b * share : l + a * share;
            box.right = rtl ? u - a * share : l + b * share;
            out.push_back(box);
            boxStart = g;
            ++j;
        }
    }
}

// An empty run set in the segment's face, size, scale and colour.
GlyphRun runInFaceOf(const ShapedSegment& seg) {
    GlyphRun run;
    run.fontId = seg.fontId;
    run.fontSize = seg.size;
    run.scaleX = seg.scaleX;
    run.color = seg.color;
    run.syntheticBold = seg.syntheticBold;
    run.syntheticItalic = seg.syntheticItalic;
    return run;
}

// The pen advances by ax and glyph offsets apply on top of it. dy and the segment's baseline shift
// are subtracted from the baseline. clustersHidden sets clusters to -1 for text with no offsets in
// the paragraph, such as fields and markers.
GlyphRun runOf(const ShapedSegment& seg, const std::vector<ShapedGlyph>& glyphs, double x,
               double baseline, bool clustersHidden) {
    GlyphRun run = runInFaceOf(seg);
    run.level = seg.level;
    run.link = seg.link;
    double pen = x;
    run.glyphs.reserve(glyphs.size());
    for (const ShapedGlyph& glyph : glyphs) {
        run.glyphs.push_back({.glyphId = glyph.gid,
                              .cluster = clustersHidden ? -1 : glyph.cluster,
                              .x = pen + glyph.dx,
                              .y = baseline - glyph.dy - seg.baselineShift,
                              .advance = glyph.ax});
        pen += glyph.ax;
    }
    return run;
}

// Joins next onto an existing decoration of the same kind and colour whose right end is within
// kDecorationJoin of next's left. The existing y stays, width grows to next's right end, and the
// thicker stroke wins. Any other decoration is appended. Callers pass pieces sorted by x so
// neighbours join.
void addDecoration(std::vector<Decoration>& decorations, const Decoration& next) {
    for (Decoration& existing : decorations) {
        if (existing.kind == next.kind && existing.color == next.color &&
            std::fabs(existing.x + existing.width - next.x) <= kDecorationJoin) {
            existing.width = next.x + next.width - existing.x;
            existing.thickness = std::max(existing.thickness, next.thickness);
            return;
        }
    }
    decorations.push_back(next);
}

// The leader shapes across [x1, x2] on the baseline, lined up on multiples of the leader's advance
// from the frame's x origin so that leaders of different lines stand in columns.
std::optional<GlyphRun> leaderRun(const HbFontRegistry& registry, const ShapedSegment& seg,
                                  const std::string& leader, double x1, double x2,
                                  double baseline) {
    // Only the leader's first code point is shaped; after nextCodePoint, i is its UTF-16 length,
    // used to append one copy of it to the run's text per shape.
    const std::u16string leader16 = model::utf8ToUtf16(leader);
    if (leader16.empty()) return std::nullopt;
    size_t i = 0;
    const char32_t c = nextCodePoint(leader16, i);
    const std::vector<ShapedGlyph> shape = leaderGlyphs(registry, seg, c);
    const double a = glyphsWidth(shape);
    // The negated test rejects a zero advance and NaN.
    if (!(a > 0)) return std::nullopt;
    const double m = kLeaderMarginEm * seg.size;
    // Shapes start on multiples of a after the left margin. With a = 5, font size 10 (m = 1.5), x1
    // = 100 and x2 = 150, first is ceil(101.5 / 5) = 21, giving eight shapes at 105 to 140. A
    // ninth at 145 would end at 150, past 148.5.
    const double first = std::ceil((x1 + m) / a);
    // Checked before the loop so an enormous gap returns no leader rather than building the
    // glyphs.
    if ((x2 - x1) / a > kMaxLeaderShapes) return std::nullopt;
    GlyphRun run = runInFaceOf(seg);
    for (double k = first;; k += 1) {
        const double at = k * a;
        if (at + a > x2 - m + 1e-6) break;
        double pen = at;
        for (const ShapedGlyph& glyph : shape) {
            run.glyphs.push_back({.glyphId = glyph.gid,
                                  .cluster = -1,
                                  .x = pen + glyph.dx,
                                  .y = baseline - glyph.dy,
                                  .advance = glyph.ax});
            pen += glyph.ax;
        }
        run.text += leader16.substr(0, i);
    }
    if (run.glyphs.empty()) return std::nullopt;
    return run;
}

} // namespace

std::vector<ShapedGlyph> leaderGlyphs(const HbFontRegistry& registry, const ShapedSegment& segment,
                                      char32_t leader) {
    // A segment with no font gives no glyphs, and so no leader.
    if (segment.fontId.empty()) return {};
    // A one-character text segment without shaped glyphs: pieceGlyphs then shapes the requested
    // range's code points alone with the segment's font, size, script, language and features.
    ShapedSegment alone = segment;
    alone.kind = ClusterKind::Text;
    alone.level = 0;
    alone.tracking = 0;
    alone.start = 0;
    alone.end = 2;
    alone.cps = {leader};
    alone.clusters = {0};
    alone.glyphs.clear();
    try {
        std::vector<ShapedGlyph> glyphs = pieceGlyphs(registry, alone, 0, 1, 2);
        // Hidden clusters keep leader glyphs out of caret and hit mapping and out of
        // justification.
        for (ShapedGlyph& glyph : glyphs)
            glyph.cluster = -1;
        return glyphs;
    } catch (const std::exception&) {
        // An unknown face id: no leader rather than a failed layout.
        return {};
    }
}

// One stop per box at its logical start edge, which is the right edge when right-to-left, plus the
// last box's logical end. Boxes are sorted by start in assembleLine, so stops come in text order.
// A line without boxes has only its startCaretX stop, or none when that is unset.
std::vector<CaretStop> caretStops(const LineLayout& line) {
    std::vector<CaretStop> stops;
    if (line.graphemes.empty()) {
        if (line.startCaretX) stops.push_back({line.start, *line.startCaretX});
        return stops;
    }
    stops.reserve(line.graphemes.size() + 1);
    for (const GraphemeBox& box : line.graphemes)
        stops.push_back({box.start, box.rtl ? box.right : box.left});
    const GraphemeBox& last = line.graphemes.back();
    stops.push_back({last.end, last.rtl ? last.left : last.right});
    return stops;
}

TabSettings tabSettings(const PreparedParagraph& paragraph) {
    return {paragraph.props.tabStops, paragraph.props.defaultTabWidth, paragraph.decimalSep};
}

// Needs both a prepared marker and list properties. back is the marker's distance from the line
// start. Right-to-left it is measured from the right edge, less the marker's width, so the
// marker's right edge lands at right - back.
std::optional<MarkerPlacement> markerPlacement(const PreparedParagraph& paragraph,
                                               const LineGeometry& firstLine, double left,
                                               double right, TextFlow direction) {
    if (!paragraph.marker || !paragraph.props.list) return std::nullopt;
    const double back = firstLine.markerOffset - firstLine.start;
    if (direction == TextFlow::RightToLeft)
        return MarkerPlacement{right - back - paragraph.marker->width};
    return MarkerPlacement{left + back};
}

// Left-to-right the drop cap starts its full width before left. Right-to-left it starts at right
// plus its width less its glyph width. Its baseline drops baselineDrop below the first line's.
std::optional<DropCapPlacement> dropCapPlacement(const PreparedParagraph& paragraph, double left,
                                                 double right, double firstBaseline,
                                                 TextFlow direction) {
    if (!paragraph.dropCap) return std::nullopt;
    const PreparedDropCap& dropCap = *paragraph.dropCap;
    const double x = direction == TextFlow::RightToLeft ? right + dropCap.width - dropCap.glyphWidth
                                                        : left - dropCap.width;
    return DropCapPlacement{x, firstBaseline + dropCap.baselineDrop};
}

// Relies on layoutTabs returning a start for each group and a gap for each TAB. Step 9 bounds the
// gaps; step 4 reads starts.back().
LineLayout assembleLine(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                        const LineContent& content, const LineParams& params) {
    // 1. Copy the pieces; 2. mark the hanging white space at the end; 3. split
    // into tab groups;
    // 4. lay the groups out at the tab stops; 5. free space and alignment
    // offset; 6.–8. place the groups and justify; 9. tab gaps and leaders; 10.
    // runs and grapheme boxes of the pieces; 11. drop cap; 12. list marker; 13.
    // sort; 14. caret stops; 15. decorations; 16. trim the lists.
    const bool rtl = params.direction == TextFlow::RightToLeft;
    LineLayout line;
    line.para = params.para;
    line.start = content.start;
    line.end = content.end;
    line.column = params.column;
    line.slot = params.slot;
    line.x = params.left;
    line.width = params.right - params.left;
    line.top = params.top;
    line.height = params.height;
    line.baseline = params.baseline;
    line.ascent = content.ascent;
    line.descent = content.descent;
    line.direction = params.direction;
    line.hyphenated = content.hyphenated;

    // 1.
    std::vector<Piece> pieces = copyPieces(paragraph, content);

    // 2.
    for (size_t i = pieces.size(); i-- > 0;) {
        Piece& piece = pieces[i];
        const bool hangs = piece.kind == ClusterKind::Break ||
                           (piece.kind == ClusterKind::Text && !piece.isField() &&
                            allWhiteSpace(paragraph.text, piece.start, piece.end));
        if (!hangs) break;
        piece.hanging = true;
    }

    // 3.
    std::vector<Group> groups(1);
    std::vector<int> tabPieces;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].kind == ClusterKind::Tab) {
            tabPieces.push_back(static_cast<int>(i));
            groups.emplace_back();
            continue;
        }
        groups.back().pieces.push_back(static_cast<int>(i));
    }
    const std::u16string separator = model::utf8ToUtf16(params.tabs.decimalSeparator);
    std::vector<double> widths, decimals;
    for (size_t g = 0; g < groups.size(); ++g) {
        Group& group = groups[g];
        for (int index : group.pieces) {
            const Piece& piece = pieces[static_cast<size_t>(index)];
            group.fullWidth += piece.width;
            if (!(piece.hanging && g + 1 == groups.size())) group.width += piece.width;
        }
        // Without a separator the whole group width counts as its decimal offset.
        group.decimalOffset =
            decimalOffsetOf(paragraph, pieces, group, separator).value_or(group.width);
        widths.push_back(group.width);
        decimals.push_back(group.decimalOffset);
    }

    // 4.
    const TabLayout tabLayout =
        layoutTabs(widths, decimals, params.pen0, params.tabs.stops, params.tabs.defaultWidth);
    // Measured from pen0 to the end of the last group, hanging pieces left out.
    const double contentWidth = tabLayout.starts.back() + widths.back() - params.pen0;

    // 5.
    const double free = line.width - contentWidth;
    double v = 0;
    if ((params.align == ResolvedAlign::Right && !rtl) ||
        (params.align == ResolvedAlign::Left && rtl))
        v = free;
    else if (params.align == ResolvedAlign::Center)
        v = free / 2;

    // 6.
    const bool justified = params.align == ResolvedAlign::Justify && tabPieces.empty() &&
                           std::fabs(free) > kJustifyEpsilon;

    // 7.
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        // o is the group's offset from the line's start side. Right-to-left it is mirrored from
        // the right edge, and pieces are then placed left to right in visual order.
        const double o = tabLayout.starts[g] - params.pen0 + v;
        double x = rtl ? params.right - o - group.fullWidth : params.left + o;
        for (int index : visualOrderOf(pieces, group.pieces)) {
            Piece& piece = pieces[static_cast<size_t>(index)];
            piece.x = x;
            x += piece.width;
        }
    }

    // 8.
    if (justified) {
        // Justified lines have no TABs, so the first group holds every piece.
        const std::vector<int> order = visualOrderOf(pieces, groups.front().pieces);
        std::vector<ShapedGlyph*> spaces;
        std::vector<ShapedGlyph*> letters;
        for (int index : order) {
            Piece& piece = pieces[static_cast<size_t>(index)];
            if (piece.hanging || piece.kind != ClusterKind::Text || piece.isField()) continue;
            const bool cursive = piece.seg && isCursiveScript(piece.seg->script);
            for (size_t k = 0; k < piece.glyphs.size(); ++k) {
                ShapedGlyph& glyph = piece.glyphs[k];
                if (glyph.cluster < 0) continue;
                // Spaces are glyphs whose cluster's first code point is white space. Letters are
                // the last glyph of each cluster, outside cursive scripts, where extra gaps would
                // cut joins.
                if (isWhiteSpace(codePointAt(paragraph.text, glyph.cluster)))
                    spaces.push_back(&glyph);
                const bool lastOfCluster =
                    k + 1 == piece.glyphs.size() || piece.glyphs[k + 1].cluster != glyph.cluster;
                if (!cursive && lastOfCluster) letters.push_back(&glyph);
            }
        }
        // The visually last letter gets nothing, so the line ends flush with the edge.
        if (!letters.empty()) letters.pop_back();
        // Free space goes to the spaces if there are any, otherwise to the letter gaps. Letters
        // are only spread, never squeezed, when the line is too long. With free = 6 and three
        // spaces, each space grows by 2.
        std::vector<ShapedGlyph*>& targets = !spaces.empty() ? spaces : letters;
        if (!spaces.empty() || free >= 0) {
            for (ShapedGlyph* glyph : targets)
                glyph->ax += free / static_cast<double>(targets.size());
        }
        double total = 0;
        for (Piece& piece : pieces) {
            // Widths now include the added advances; total also counts hanging pieces.
            if (piece.kind == ClusterKind::Text) piece.width = widthOf(piece.glyphs);
            total += piece.width;
        }
        // v is 0 for a justified line, so left-to-right starts at the left edge and right-to-left
        // ends at the right edge.
        double x = rtl ? params.right - total : params.left + v;
        for (int index : order) {
            Piece& piece = pieces[static_cast<size_t>(index)];
            piece.x = x;
            x += piece.width;
        }
    }

    // 9.
    for (size_t k = 0; k < tabPieces.size() && k < tabLayout.gaps.size(); ++k) {
        const TabGap& gap = tabLayout.gaps[k];
        const Piece& tab = pieces[static_cast<size_t>(tabPieces[k])];
        const double a = gap.from - params.pen0 + v;
        const double b = gap.to - params.pen0 + v;
        const double x1 = rtl ? params.right - b : params.left + a;
        const double x2 = rtl ? params.right - a : params.left + b;
        line.graphemes.push_back({tab.start, tab.end, x1, x2, tab.odd()});
        if (!gap.leader.empty() && x2 - x1 > kMinLeaderGap && tab.seg) {
            if (auto run = leaderRun(registry, *tab.seg, gap.leader, x1, x2, params.baseline))
                line.runs.push_back(std::move(*run));
        }
    }

    // 10.
    for (const Piece& piece : pieces) {
        if (piece.kind == ClusterKind::Tab) continue;
        if (piece.kind == ClusterKind::Text && piece.seg && !piece.glyphs.empty()) {
            GlyphRun run =
                runOf(*piece.seg, piece.glyphs, piece.x, params.baseline, piece.isField());
            run.text = piece.isField()
                           ? textOfCodePoints(piece.seg->cps)
                           : paragraph.text.substr(static_cast<size_t>(piece.start),
                                                   static_cast<size_t>(piece.end - piece.start));
            run.start = piece.start;
            run.end = piece.end;
            run.level = piece.level;
            line.runs.push_back(std::move(run));
        }
        addGraphemeBoxes(paragraph, piece.start, piece.end, piece.level, piece.glyphs, piece.x,
                         piece.width, line.graphemes);
    }

    // 11.
    if (params.dropCap && paragraph.dropCap && content.textStart > content.start) {
        std::vector<const ShapedSegment*> dropSegments;
        for (const ShapedSegment& seg : paragraph.segments) {
            if (seg.dropCap && seg.start < paragraph.dropCap->end) dropSegments.push_back(&seg);
        }
        if (rtl) std::reverse(dropSegments.begin(), dropSegments.end());
        double x = params.dropCap->x;
        for (const ShapedSegment* seg : dropSegments) {
            const double width = glyphsWidth(seg->glyphs);
            if (!seg->glyphs.empty()) {
                GlyphRun run = runOf(*seg, seg->glyphs, x, params.dropCap->baseline, false);
                run.text = paragraph.text.substr(static_cast<size_t>(seg->start),
                                                 static_cast<size_t>(seg->end - seg->start));
                run.start = seg->start;
                run.end = seg->end;
                line.runs.push_back(std::move(run));
            }
            addGraphemeBoxes(paragraph, seg->start, seg->end, seg->level, seg->glyphs, x, width,
                             line.graphemes);
            x += width;
        }
    }

    // 12.
    if (params.marker && paragraph.marker) {
        double x = params.marker->x;
        for (const ShapedSegment& seg : paragraph.marker->segments) {
            if (!seg.glyphs.empty()) {
                GlyphRun run = runOf(seg, seg.glyphs, x, params.baseline, true);
                run.text = textOfCodePoints(seg.cps);
                run.start = 0;
                run.end = 0;
                line.runs.push_back(std::move(run));
            }
            x += glyphsWidth(seg.glyphs);
        }
    }

    // 13.
    std::stable_sort(line.runs.begin(), line.runs.end(), [](const GlyphRun& a, const GlyphRun& b) {
        return a.glyphs.front().x < b.glyphs.front().x;
    });
    // Logical order of boxes, TAB boxes included; caretStops depends on it.
    std::stable_sort(line.graphemes.begin(), line.graphemes.end(),
                     [](const GraphemeBox& a, const GraphemeBox& b) { return a.start < b.start; });

    // 14.
    // The stops of a line with boxes follow from the boxes (caretStops); an empty line keeps
    // its one stop where aligned content would begin.
    if (line.graphemes.empty()) line.startCaretX = rtl ? params.right - v : params.left + v;

    // 15.
    std::vector<const Piece*> placed;
    // Decorations come only from non-hanging text pieces with a segment and positive width, sorted
    // by x so that addDecoration can join neighbours.
    for (const Piece& piece : pieces) {
        if (piece.hanging || piece.kind != ClusterKind::Text || !piece.seg || piece.width <= 0)
            continue;
        placed.push_back(&piece);
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Piece* a, const Piece* b) { return a->x < b->x; });
    for (const Piece* piece : placed) {
        const ShapedSegment& seg = *piece->seg;
        if (seg.highlight) {
            // A highlight covers the line content's full ascent plus descent, starting at baseline
            // - ascent.
            addDecoration(line.decorations,
                          {DecorationKind::Highlight, piece->x, params.baseline - content.ascent,
                           piece->width, content.ascent + content.descent, *seg.highlight});
        }
        if (seg.underline) {
            // The stroke's y is the line baseline less the font's underline position and the
            // segment's baseline shift, plus half the stroke's thickness.
            addDecoration(line.decorations, {DecorationKind::Underline, piece->x,
                                             params.baseline - seg.underlinePos -
                                                 seg.baselineShift + seg.underlineThickness / 2,
                                             piece->width, seg.underlineThickness, seg.color});
        }
        if (seg.strikethrough) {
            addDecoration(line.decorations, {DecorationKind::Strikethrough, piece->x,
                                             params.baseline - seg.strikePos - seg.baselineShift +
                                                 seg.strikeThickness / 2,
                                             piece->width, seg.strikeThickness, seg.color});
        }
    }
    // 16. An assembled line lives as long as the layout shows it: give back what growing the
    //     lists left unused.
    line.runs.shrink_to_fit();
    for (GlyphRun& run : line.runs)
        run.glyphs.shrink_to_fit();
    line.graphemes.shrink_to_fit();
    line.decorations.shrink_to_fit();
    return line;
}

} // namespace pagora::text
