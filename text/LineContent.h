#pragma once
// The glyphs of one line: the prepared paragraph's segments clipped to the line, cut where the
// embedding level changes and where trailing white space begins, reshaped only where a cut falls
// inside a cluster the shaper marked unsafe to break, with the hyphen glyph of a hyphenated line
// and the line's metrics. Line assembly positions these pieces; it never shapes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/GenerationCache.h"
#include "text/HbFontRegistry.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {

// Whether a line ends at a hyphen break and shows the hyphen glyph.
enum class LineHyphen { No, Yes };

// A stretch of one segment inside a line, at one embedding level. Its glyphs are not copied where
// the line's cuts kept the segment's shaped glyphs: the piece names that stretch of the segment,
// and owns glyphs only when a cut fell inside a cluster and the piece was reshaped.
struct LinePiece {
    std::size_t seg = 0; // index into the paragraph's segments
    int start = 0;
    int end = 0;
    int level = 0; // after the line-end resets of trailing white space and tabs
    ClusterKind kind = ClusterKind::Text;
    GlyphRange kept;                   // the segment's glyphs shown, when not reshaped
    std::vector<ShapedGlyph> reshaped; // the piece's own glyphs, visual order, when reshaped
    std::vector<ShapedGlyph> hyphen;   // on the visual end (the left one at an odd level)
    double width = 0;                  // sum of the glyph advances, hyphen included

    // The glyphs in visual order, hyphen included; none for tab and break pieces.
    std::vector<ShapedGlyph> glyphs(const PreparedParagraph& paragraph) const;
};

// The content of line [start, end) of a paragraph.
struct LineContent {
    int start = 0;
    int textStart = 0; // start, or the drop cap's end on the first line of a drop-cap paragraph
    int end = 0;
    bool hyphenated = false;
    std::vector<LinePiece> pieces; // logical order
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
    // The line's last character when it is LINE_BREAK, COLUMN_BREAK or FRAME_BREAK.
    std::optional<char16_t> breakChar;
};

// Builds the content of line [start, end) (clamped to the paragraph). Steps: skip the drop cap,
// reset trailing white space and tabs to the base level, cut the segments into pieces at level
// changes and where the trailing white space starts (cuts moved forward to grapheme boundaries),
// take or reshape each piece's glyphs, append the hyphen, take the pieces' largest metrics (the
// paragraph's nominal metrics for a line without any). Never throws on user text.
LineContent buildLineContent(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                             int start, int end, LineHyphen hyphen);

// Line contents by prepared paragraph, registry version, start, end and hyphen flag, kept while
// they are used: an entry not used in the current or the previous generation is dropped by
// sweep(). Paragraphs without a key are built every time. Lives on the interface thread.
class LineContentCache {
public:
    struct Key {
        std::uint64_t paragraph = 0; // PreparedParagraph::id
        int version = 0;             // the registry's
        int start = 0;
        int end = 0;
        bool hyphenated = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return hashWords({k.paragraph, static_cast<std::uint32_t>(k.version),
                              static_cast<std::uint32_t>(k.start),
                              static_cast<std::uint32_t>(k.end), k.hyphenated ? 1u : 0u});
        }
    };
    using Entries = GenerationCache<std::shared_ptr<const LineContent>, Key, KeyHash>;

    // The cached content for the line, built now on a miss.
    std::shared_ptr<const LineContent> get(const HbFontRegistry& registry,
                                           const PreparedParagraph& paragraph, int start, int end,
                                           LineHyphen hyphen);

    // Drops entries idle for two generations, then starts a new generation and resets the hit
    // and miss counters.
    void sweep() {
        contents_.sweep();
        uncached_ = 0;
    }
    void clear() {
        contents_.clear();
        uncached_ = 0;
    }
    std::size_t size() const { return contents_.size(); }
    std::size_t hits() const { return contents_.hits(); }
    std::size_t misses() const { return contents_.misses() + uncached_; }
    const Entries& entries() const { return contents_; }

private:
    Entries contents_;
    // Lines of paragraphs without a key, built every time.
    std::size_t uncached_ = 0;
};

} // namespace pagora::text
