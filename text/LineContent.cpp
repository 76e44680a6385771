/*
 * Turns a range of a prepared paragraph into the pieces one line draws, and caches the result.
 * buildLineContent reads the paragraph's text, embedding levels, grapheme flags and shaped
 * segments. It resets trailing white space and tabs to the base level, then cuts each segment that
 * overlaps the line into LinePieces that either point into the segment's glyphs or own reshaped
 * ones. Hyphen glyphs come from the paragraph's per-segment hyphen cache, filled on first use.
 * LineContentCache::get memoises paragraphs that have a key; others are built on every call and
 * counted in uncached_.
 */
#include "text/LineContent.h"

#include <algorithm>

namespace pagora::text {

namespace {

// The three characters that end a line by force; a line whose last character is one of them
// records it as breakChar, and the trailing walk resets them to the base level.
bool isLineEndingBreak(char16_t c) {
    return c == LINE_BREAK || c == COLUMN_BREAK || c == FRAME_BREAK;
}

// White space, TAB and LINE_BREAK: what may trail a line without being seen.
bool isLineEndSpace(char16_t c) {
    return isWhiteSpace(c) || c == TAB || c == LINE_BREAK;
}

// The first grapheme boundary at or after `position` (the paragraph end at the latest).
int graphemeAtOrAfter(const PreparedParagraph& p, int position) {
    // p.graphemes is read as one flag per offset, true where a grapheme starts; offsets past the
    // flag vector count as boundaries. Example: flags [1,0,0,1] and position 1 advance to 3.
    while (position < p.len && static_cast<std::size_t>(position) < p.graphemes.size() &&
           !p.graphemes[static_cast<std::size_t>(position)])
        ++position;
    return std::min(position, p.len);
}

// Keyed by segment index, so every hyphenated line ending in the same segment shares one shaping
// of the hyphen in that segment's font; callers copy the returned glyphs.
const std::vector<ShapedGlyph>& cachedHyphen(const HbFontRegistry& registry,
                                             const PreparedParagraph& p, std::size_t segment) {
    auto it = p.hyphenCache.find(segment);
    if (it == p.hyphenCache.end())
        it = p.hyphenCache.emplace(segment, hyphenGlyphs(registry, p.segments[segment])).first;
    return it->second;
}

} // namespace

// At an odd level the hyphen goes first, because right-to-left visual order puts the line's
// logical end on the left; at an even level it goes last. Reshaped glyphs take precedence over the
// kept range, and the kept range's end is clamped to the segment's glyph count and kept no lower
// than its begin.
std::vector<ShapedGlyph> LinePiece::glyphs(const PreparedParagraph& paragraph) const {
    std::vector<ShapedGlyph> out;
    const bool odd = (level & 1) != 0;
    if (odd) out.insert(out.end(), hyphen.begin(), hyphen.end());
    if (!reshaped.empty()) {
        out.insert(out.end(), reshaped.begin(), reshaped.end());
    } else if (seg < paragraph.segments.size() && kept.end > kept.begin) {
        const auto& source = paragraph.segments[seg].glyphs;
        const auto end = std::min(kept.end, source.size());
        out.insert(out.end(), source.begin() + static_cast<std::ptrdiff_t>(kept.begin),
                   source.begin() + static_cast<std::ptrdiff_t>(std::max(kept.begin, end)));
    }
    if (!odd) out.insert(out.end(), hyphen.begin(), hyphen.end());
    return out;
}

LineContent buildLineContent(const HbFontRegistry& registry, const PreparedParagraph& p, int start,
                             int end, LineHyphen hyphen) {
    // 1. Clamp the range; the first line of a drop-cap paragraph starts after the drop cap.
    // 2. Levels of the line: trailing line-end white space and break characters, and every tab
    //    with the white space before it, go back to the base level (rule L1); the first trailing
    //    character marks the split point.
    // 3. Cut each overlapping segment at level changes and the split point, each cut moved
    //    forward to a grapheme boundary, and take each piece's glyphs (reshaped where unsafe).
    // 4. Hyphen glyphs on the last text piece, on its visual end.
    // 5. Metrics: the largest of the pieces outside the drop cap, else the nominal ones.
    LineContent content;
    start = std::clamp(start, 0, p.len);
    // end is clamped into [start, len], so a reversed range becomes empty instead of negative.
    end = std::clamp(end, start, p.len);
    content.start = start;
    content.end = end;
    content.hyphenated = hyphen == LineHyphen::Yes;
    content.textStart = start;
    // The min keeps count non-negative: a drop cap ending at 3 on a line [0, 2) gives textStart 2
    // and no levels.
    if (p.dropCap && start == 0) content.textStart = std::min(p.dropCap->end, end);
    const int textStart = content.textStart;
    const std::u16string& text = p.text;
    // Only the range's last character is looked at; a break character earlier in the range leaves
    // breakChar empty.
    if (end > start && isLineEndingBreak(text[static_cast<std::size_t>(end - 1)]))
        content.breakChar = text[static_cast<std::size_t>(end - 1)];

    const int count = end - textStart;
    // Offsets that p.levels does not cover keep the base level.
    std::vector<std::uint8_t> levels(static_cast<std::size_t>(std::max(0, count)),
                                     static_cast<std::uint8_t>(p.baseLevel));
    for (int i = textStart; i < end; ++i)
        if (static_cast<std::size_t>(i) < p.levels.size())
            levels[static_cast<std::size_t>(i - textStart)] = p.levels[static_cast<std::size_t>(i)];
    const auto base = static_cast<std::uint8_t>(p.baseLevel);
    // Walks back from end over trailing white space, tabs and break characters, resetting each to
    // the base level; split stops on the first of them. Example: a, b, two spaces, LINE_BREAK on
    // line [0, 5) gives split 2. The walk never passes textStart, so a drop cap is never reset.
    int split = end;
    while (split > textStart) {
        const char16_t c = text[static_cast<std::size_t>(split - 1)];
        if (!isLineEndSpace(c) && !isLineEndingBreak(c)) break;
        --split;
        levels[static_cast<std::size_t>(split - textStart)] = base;
    }
    // Every tab in the line, not only trailing ones, goes to the base level, together with the run
    // of white space directly before it; the inner loop stops at textStart or at the first
    // non-white character.
    for (int i = textStart; i < end; ++i) {
        if (text[static_cast<std::size_t>(i)] != TAB) continue;
        levels[static_cast<std::size_t>(i - textStart)] = base;
        for (int k = i; k > textStart && isWhiteSpace(text[static_cast<std::size_t>(k - 1)]); --k)
            levels[static_cast<std::size_t>(k - 1 - textStart)] = base;
    }
    // Takes an absolute text offset; valid only in [textStart, end).
    auto levelAt = [&](int i) {
        return static_cast<int>(levels[static_cast<std::size_t>(i - textStart)]);
    };

    std::vector<int> cuts;
    for (std::size_t s = 0; s < p.segments.size(); ++s) {
        const ShapedSegment& segment = p.segments[s];
        const int a = std::max(segment.start, textStart);
        const int b = std::min(segment.end, end);
        if (a >= b) continue;
        cuts.clear();
        // A cut is wanted where the level differs from the previous character's or where the
        // trailing run starts. Each cut is pushed forward to a grapheme boundary so no piece
        // splits a grapheme, and that can move it to b or beyond. Cuts stay in rising order
        // because q rises and the push is monotone.
        for (int q = a + 1; q < b; ++q)
            if (levelAt(q) != levelAt(q - 1) || q == split) cuts.push_back(graphemeAtOrAfter(p, q));
        cuts.push_back(b);
        int from = a;
        for (const int cut : cuts) {
            // Cuts that collapse onto the same boundary, or onto the segment start, make no empty
            // piece.
            if (cut <= from) continue;
            const int to = std::min(cut, b);
            LinePiece piece;
            piece.seg = s;
            piece.start = from;
            piece.end = to;
            piece.level = levelAt(from);
            piece.kind = segment.kind;
            // With a kept range the piece only names the segment's glyphs and sums their advances.
            // Otherwise pieceGlyphs shapes the stretch anew and the piece owns the result, trimmed
            // because pieces live on in the cache.
            if (const auto kept = keptGlyphs(segment, from, to)) {
                piece.kept = *kept;
                for (std::size_t g = kept->begin; g < kept->end; ++g)
                    piece.width += segment.glyphs[g].ax;
            } else {
                piece.reshaped = pieceGlyphs(registry, segment, from, to, p.len);
                piece.reshaped.shrink_to_fit();
                piece.width = glyphsWidth(piece.reshaped);
            }
            content.pieces.push_back(std::move(piece));
            from = to;
            if (from >= b) break;
        }
    }

    if (content.hyphenated) {
        // The hyphen goes on the last Text piece in logical order, passing over trailing pieces of
        // other kinds. A hyphenated line with no Text piece gets no hyphen glyph, though
        // hyphenated stays true.
        for (auto it = content.pieces.rbegin(); it != content.pieces.rend(); ++it) {
            if (it->kind != ClusterKind::Text) continue;
            it->hyphen = cachedHyphen(registry, p, it->seg);
            it->width += glyphsWidth(it->hyphen);
            break;
        }
    }

    for (const LinePiece& piece : content.pieces) {
        const ShapedSegment& segment = p.segments[piece.seg];
        // Drop-cap segments are left out so the large initial does not enlarge the first line's
        // metrics.
        if (segment.dropCap) continue;
        content.ascent = std::max(content.ascent, segment.ascent);
        content.descent = std::max(content.descent, segment.descent);
        content.lineGap = std::max(content.lineGap, segment.lineGap);
    }
    content.pieces.shrink_to_fit();
    // Reached when no piece contributed, e.g. an empty range or a line of drop-cap pieces only. It
    // also replaces a lineGap that alone was non-zero.
    if (content.ascent == 0 && content.descent == 0) {
        content.ascent = p.nominal.ascent;
        content.descent = p.nominal.descent;
        content.lineGap = p.nominal.lineGap;
    }
    return content;
}

std::shared_ptr<const LineContent> LineContentCache::get(const HbFontRegistry& registry,
                                                         const PreparedParagraph& paragraph,
                                                         int start, int end, LineHyphen hyphen) {
    // Without a key there is no stable identity to cache by: each call returns a fresh object and
    // counts as a miss through uncached_.
    if (!paragraph.keyed) {
        ++uncached_;
        return std::make_shared<const LineContent>(
            buildLineContent(registry, paragraph, start, end, hyphen));
    }
    // The registry version in the key makes entries built against an older font registry
    // unreachable; the lambda runs only on a miss.
    const Key key{paragraph.id, registry.version(), start, end, hyphen == LineHyphen::Yes};
    return contents_.getOrCompute(key, [&] {
        return std::make_shared<const LineContent>(
            buildLineContent(registry, paragraph, start, end, hyphen));
    });
}

} // namespace pagora::text
