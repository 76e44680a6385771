#pragma once
// Line assembly: the pieces of one composed line placed in a frame. Orders the pieces visually,
// aligns and justifies them, lays out tab chunks with their leaders, places the drop cap and the
// list marker, and produces what rendering, export and hit testing read: positioned glyph runs,
// decoration rectangles, caret stops and grapheme boxes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Color.h"
#include "text/Compose.h"
#include "text/HbFontRegistry.h"
#include "text/LineContent.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {

// A paragraph's tab settings. Stop positions are measured from the paragraph's start indent.
struct TabSettings {
    std::vector<model::TabStop> stops; // sorted by position
    double defaultWidth = 36;          // values ≤ 0 mean 36
    std::string decimalSeparator = ".";
    bool operator==(const TabSettings&) const = default;
};

// Where frame layout puts the first line's list marker.
struct MarkerPlacement {
    double x = 0;
    bool operator==(const MarkerPlacement&) const = default;
};

// Where frame layout puts the drop cap beside the paragraph's first lines.
struct DropCapPlacement {
    double x = 0;
    double baseline = 0;
    bool operator==(const DropCapPlacement&) const = default;
};

// Everything frame layout decides about a line before it is assembled. Coordinates are frame-local
// points, y down.
struct LineParams {
    int para = 0;
    int column = 0;
    int slot = 0;
    double left = 0;  // the slot's left edge, indents applied
    double right = 0; // the slot's right edge, indents applied
    double top = 0;
    double height = 0;
    double baseline = 0;
    TextFlow direction = TextFlow::LeftToRight; // the paragraph's
    ResolvedAlign align = ResolvedAlign::Left;
    double pen0 = 0; // where the content starts, measured from the paragraph's start indent
    TabSettings tabs;
    std::optional<MarkerPlacement> marker;   // first line of a list paragraph only
    std::optional<DropCapPlacement> dropCap; // first line of a drop cap paragraph only
    bool operator==(const LineParams&) const = default;
};

// The two 32-bit members lead, so that a glyph takes 32 bytes instead of 40 with padding: a laid
// out publication holds one per character.
struct PositionedGlyph {
    std::uint32_t glyphId = 0;
    int cluster = -1; // paragraph offset; −1 for fields, markers, leaders and hyphens
    double x = 0;     // pen x + dx
    double y = 0;     // baseline − dy − baseline shift
    double advance = 0;
    bool operator==(const PositionedGlyph&) const = default;
};

// Glyphs drawn with one font, size and colour.
struct GlyphRun {
    std::string fontId;
    double fontSize = 0;
    double scaleX = 1;
    model::Color color;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    std::vector<PositionedGlyph> glyphs;
    // The characters shown: the paragraph text of [start, end), or the generated characters of a
    // field, a list marker or a leader.
    std::u16string text;
    int start = 0; // 0 and 0 for markers and leaders
    int end = 0;
    int level = 0;
    std::optional<std::string> link;
    bool operator==(const GlyphRun&) const = default;
};

enum class DecorationKind { Highlight, Underline, Strikethrough };

// A highlight's y is its top edge and its thickness its height; an underline's or strikethrough's y
// is the centre line of the stroke.
struct Decoration {
    DecorationKind kind = DecorationKind::Underline;
    double x = 0;
    double y = 0;
    double width = 0;
    double thickness = 0;
    model::Color color;
    bool operator==(const Decoration&) const = default;
};

// Where the caret stands for a paragraph offset on this line.
struct CaretStop {
    int offset = 0;
    double x = 0;
    bool operator==(const CaretStop&) const = default;
};

// The horizontal extent of one grapheme cluster [start, end) on the line.
struct GraphemeBox {
    int start = 0;
    int end = 0;
    double left = 0;
    double right = 0;
    bool rtl = false;
    bool operator==(const GraphemeBox&) const = default;
};

// One assembled line in frame-local coordinates.
struct LineLayout {
    int para = 0;
    int start = 0;
    int end = 0;
    int column = 0;
    int slot = 0;
    double x = 0;     // the slot's left edge
    double width = 0; // the slot's width
    double top = 0;
    double height = 0;
    double baseline = 0;
    double ascent = 0;
    double descent = 0;
    TextFlow direction = TextFlow::LeftToRight;
    std::vector<GlyphRun> runs; // sorted by the x of their first glyph
    std::vector<Decoration> decorations;
    // Where the caret stands on a line without grapheme boxes (see caretStops).
    std::optional<double> startCaretX;
    bool hyphenated = false;
    std::vector<GraphemeBox> graphemes; // sorted by start
    bool operator==(const LineLayout&) const = default;
};

// The caret stops of a line, by offset: the logical start edge of every grapheme box, then the
// logical end edge of the last box; a line without boxes has the one stop {start, startCaretX}
// (none when that is not set either).
std::vector<CaretStop> caretStops(const LineLayout& line);

// A paragraph's tab stops, default tab width and the decimal separator of its language.
TabSettings tabSettings(const PreparedParagraph& paragraph);

// Where the list marker of a paragraph's first line stands, given that line's geometry and its slot
// [left, right] (indents applied): the marker offset measured back from the text's start edge,
// mirrored in a right-to-left paragraph. None for a paragraph without a marker.
std::optional<MarkerPlacement> markerPlacement(const PreparedParagraph& paragraph,
                                               const LineGeometry& firstLine, double left,
                                               double right, TextFlow direction);

// Where the drop cap stands beside a paragraph's first line with slot [left, right] (the drop cap
// width included in the indent) and baseline `firstBaseline`: in the indent before the text, and
// `baselineDrop` lower. None for a paragraph without a drop cap.
std::optional<DropCapPlacement> dropCapPlacement(const PreparedParagraph& paragraph, double left,
                                                 double right, double firstBaseline,
                                                 TextFlow direction);

// Places one line. Trailing white space hangs past the aligned edge; a justified line spreads its
// free space over its spaces, or over the gaps between letters when it has none (not in joining
// scripts); tabs align their chunks and draw leaders; the first line also carries the drop cap and
// the list marker. Never fails on user text: pieces without glyphs simply draw nothing.
LineLayout assembleLine(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                        const LineContent& content, const LineParams& params);

// The glyphs of one leader character shaped alone with a segment's font and size, level 0 and no
// tracking; empty when the face cannot shape it.
std::vector<ShapedGlyph> leaderGlyphs(const HbFontRegistry& registry, const ShapedSegment& segment,
                                      char32_t leader);

} // namespace pagora::text
