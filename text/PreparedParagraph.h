#pragma once
// Paragraph preparation: one paragraph of a story turned into levels, grapheme boundaries, shaped
// segments and advance prefix sums, which line breaking, frame flow and hit testing read without
// shaping whole paragraphs again. Prepared paragraphs are immutable and cached.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/Attributes.h"
#include "model/Story.h"
#include "text/HbFontRegistry.h"
#include "text/LineBreaks.h"
#include "text/Shape.h"

namespace pagora::text {

// The values shown by field runs.
struct FieldValues {
    std::string pageNumber;
    std::string pageCount;
    std::string date;
    std::string title;
    bool operator==(const FieldValues&) const = default;
};

struct NominalMetrics {
    double ascent = 0;
    double descent = 0;
    double lineGap = 0;
};

// The drop cap of a paragraph: its characters [0, end), set `lines` lines high.
struct PreparedDropCap {
    int end = 0;
    int lines = 0;
    double glyphWidth = 0;
    double width = 0; // glyph width plus the gap to the text beside it
    double baselineDrop = 0;
};

// A shaped list marker: segments whose glyphs belong to no text (cluster -1), and their width.
struct PreparedMarker {
    std::vector<ShapedSegment> segments;
    double width = 0;
};

struct PreparedParagraph {
    // Prepared under a cache key, so that the line content and plan caches may keep its lines.
    bool keyed = false;
    // Unique to one preparation (copies share it): the line content, plan and line caches key on
    // it instead of on the long paragraph key, and an id is never given out twice, so an entry
    // can never be taken for another paragraph's.
    std::uint64_t id = 0;
    std::u16string text;
    int len = 0;
    model::ParagraphAttributes props;
    model::CharacterAttributes baseChar;
    int baseLevel = 0;
    std::vector<std::uint8_t> levels;     // one per code unit
    std::vector<bool> graphemes;          // len + 1 flags
    std::vector<ShapedSegment> segments;  // logical order
    std::vector<double> prefix;           // len + 1 prefix sums of the advance at each offset
    std::vector<BreakOpportunity> breaks; // sorted by position; the last is {len, required}
    bool hasTabs = false;
    NominalMetrics nominal;
    double pitch = 0;
    std::optional<PreparedDropCap> dropCap;
    std::optional<PreparedMarker> marker;
    std::string decimalSep;
    // Shaped hyphens by segment index; filled on demand by hyphenWidth on the interface thread.
    mutable std::unordered_map<std::size_t, std::vector<ShapedGlyph>> hyphenCache;

    // The width of [a, b): two lookups.
    double width(int a, int b) const { return prefix[b] - prefix[a]; }
    // The advance of the glyphs whose cluster is offset i.
    double advance(int i) const { return width(i, i + 1); }
};

// Everything a paragraph's preparation depends on besides the registry.
struct ParagraphInput {
    const model::Paragraph* paragraph = nullptr;
    model::ParagraphAttributes props;                 // resolveParagraph
    model::CharacterAttributes baseChar;              // resolveParagraphChar
    std::vector<model::CharacterAttributes> runChars; // resolveRun, one per run
    FieldValues fields;
    std::optional<std::u16string> marker; // list marker text
    std::string key;                      // the caller's cache key; see paragraphKey
};

// A key holding everything preparation reads from the input: run texts, fields, links, resolved
// paragraph and character attributes and the field values.
std::string paragraphKey(const ParagraphInput& input);

// Prepares one paragraph with a new id. Never throws on user text; a registry without faces gives a
// paragraph with levels and graphemes but no segments (the engine is then unavailable).
PreparedParagraph prepareParagraph(const HbFontRegistry& registry, const ParagraphInput& input);

// Shapes a list marker: the base face where it has the glyph, else the fallback face (or the base
// face when none); one segment per face, at the base size and level, without script, features,
// tracking or decorations.
PreparedMarker shapeListMarker(const HbFontRegistry& registry, std::u16string_view marker,
                               const model::CharacterAttributes& baseChar, int baseLevel);

// The width of the hyphen set at a line end at `position`: the hyphen of the text segment holding
// the character before it, 0 when there is none.
double hyphenWidth(const HbFontRegistry& registry, const PreparedParagraph& paragraph,
                   int position);

// The decimal separator of a language's locale ("." when unknown). Cached.
std::string decimalSeparator(std::string_view language);

// The line height a paragraph's line spacing gives to nominal metrics.
double linePitch(const model::LineSpacing& spacing, const NominalMetrics& nominal);

// Prepared paragraphs by caller key and registry version. Bounded: the oldest entries go first
// once the capacity is reached. Lives on the interface thread.
class PreparedParagraphCache {
public:
    // 4096 paragraphs cover a long publication's stories while keeping memory to tens of MB.
    explicit PreparedParagraphCache(std::size_t capacity = 4096) : capacity_(capacity) {}

    // The prepared paragraph for the input's key (paragraphKey when the key is empty), prepared
    // now when the cache has none for this key and registry version.
    std::shared_ptr<const PreparedParagraph> get(const HbFontRegistry& registry,
                                                 const ParagraphInput& input);

    std::size_t hits() const { return hits_; }
    std::size_t misses() const { return misses_; }
    std::size_t size() const { return entries_.size(); }
    void clear();

private:
    std::size_t capacity_;
    std::unordered_map<std::string, std::shared_ptr<const PreparedParagraph>> entries_;
    std::deque<std::string> order_;
    std::size_t hits_ = 0;
    std::size_t misses_ = 0;
};

} // namespace pagora::text
