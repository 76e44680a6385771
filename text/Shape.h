#pragma once
// Shaping of itemized segments with HarfBuzz: glyphs scaled to points, tracking, line and
// decoration metrics, and the glyphs of a piece of a segment cut where a line ends.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/Attributes.h"
#include "text/HbFontRegistry.h"
#include "text/Itemize.h"

namespace pagora::text {

// One output glyph of the shaper, scaled to points.
struct ShapedGlyph {
    std::uint32_t gid = 0;
    int cluster = -1; // paragraph offset of its character; -1 for glyphs of no text
    double ax = 0;    // advance, horizontal scale and tracking included
    // Offsets are small (a mark's shift, a kerning pair's nudge) and float holds them to far
    // below a visible difference; with them in 4 bytes each, a glyph takes 32 bytes instead of 40.
    float dx = 0; // horizontal scale included
    float dy = 0;
    bool unsafe = false; // the shaper's unsafe-to-break flag
    bool operator==(const ShapedGlyph&) const = default;
};

// A stretch of one run that shares font, script, level and options, with its glyphs.
struct ShapedSegment {
    int start = 0;
    int end = 0;
    ClusterKind kind = ClusterKind::Text;
    std::string fontId;
    double size = 0; // after superscript, subscript, small-caps and drop-cap sizing
    double scaleX = 1;
    model::Color color;
    std::optional<model::Color> highlight;
    bool underline = false;
    bool strikethrough = false;
    std::optional<std::string> link;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    int level = 0;
    std::string script;
    std::string lang;
    std::map<std::string, int> features; // OpenType tag -> value
    double baselineShift = 0;            // points, positive up
    double tracking = 0;                 // points after each cluster
    bool field = false;
    bool dropCap = false;
    std::vector<char32_t> cps;       // code points sent to the shaper
    std::vector<int> clusters;       // their cluster offsets
    std::vector<ShapedGlyph> glyphs; // visual order
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    double underlinePos = 0;
    double underlineThickness = 0;
    double strikePos = 0;
    double strikeThickness = 0;
};

// Where the shaped text sits in the paragraph, for the shaper's start and end of text flags.
struct ShapeContext {
    int paragraphLength = 0;
    std::optional<double> dropCapSize; // the size of drop-cap segments
    // Every segment is shaped as both start and end of text (list markers).
    bool wholeText = false;
};

// Builds and shapes the segment of an item: effective size and shift, features, code points
// (upper-cased for all caps and the small-caps variant), metrics, HarfBuzz glyphs and tracking.
ShapedSegment shapeItem(const HbFontRegistry& registry, const Item& item,
                        const model::CharacterAttributes& chars, std::u16string_view text,
                        const std::optional<std::u16string>& fieldValue,
                        const std::optional<std::string>& link, const ShapeContext& context);

// A cut at `position` inside the segment keeps the shaped glyphs: some glyph has exactly that
// cluster and none of the glyphs of that cluster is flagged unsafe-to-break. The segment's own
// ends are always safe.
bool isSafeCut(const ShapedSegment& segment, int position);

// The glyphs of [start, end) of a segment: the segment's glyphs for the whole segment, the
// glyphs whose cluster lies in the range when both cuts are safe, else the range's code points
// shaped alone (so a ligature cut by a line end falls apart into its letters).
std::vector<ShapedGlyph> pieceGlyphs(const HbFontRegistry& registry, const ShapedSegment& segment,
                                     int start, int end, int paragraphLength);

// A stretch [begin, end) of a segment's glyph list.
struct GlyphRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The glyphs pieceGlyphs gives [start, end) of a segment, as a stretch of the segment's own
// glyphs: an empty stretch for a piece without glyphs, and none when the piece must be reshaped
// or its glyphs do not lie side by side. Lets a line refer to the shaped glyphs instead of
// copying them.
std::optional<GlyphRange> keptGlyphs(const ShapedSegment& segment, int start, int end);

// The hyphen shown after a segment's text at a line end: U+2010 when the segment's face has it,
// else U+002D, shaped with the segment's properties but without tracking, neither at the start
// nor at the end of text. Its clusters are -1.
std::vector<ShapedGlyph> hyphenGlyphs(const HbFontRegistry& registry, const ShapedSegment& segment);

// The sum of the advances of glyphs.
double glyphsWidth(const std::vector<ShapedGlyph>& glyphs);

} // namespace pagora::text
