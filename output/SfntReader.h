#pragma once
// The few font-file facts PDF embedding needs, read straight from the OpenType tables: metrics
// for the font descriptor, advances for the widths, the reverse character map for text
// extraction and the glyph-to-CID map of CID-keyed CFF fonts. Every read is bounds-checked;
// damaged files raise text::FontError.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagora::output {

enum class Outlines { TrueType, CFF };

struct TableRecord {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

// A summary of one face of a font file.
struct SfntSummary {
    Outlines outlines = Outlines::TrueType;
    std::map<std::string, TableRecord> tables;
    int unitsPerEm = 1000;
    std::array<int, 4> bbox{}; // xMin, yMin, xMax, yMax in font units
    int numGlyphs = 0;
    int ascender = 0;
    int descender = 0;
    int capHeight = 0;
    double italicAngle = 0;
    int weight = 400;
    bool isFixedPitch = false;
    std::string postscriptName;
    std::vector<int> advances; // one per glyph
};

// The table directory of face `faceIndex` (through the collection header for a collection).
// Throws FontError for a file that is not a font, a face index out of range or a table outside
// the file.
std::map<std::string, TableRecord> readTables(std::span<const std::uint8_t> bytes,
                                              int faceIndex = 0);
// The bytes of one table, or none when the face lacks it.
std::optional<std::span<const std::uint8_t>> getTable(std::span<const std::uint8_t> bytes,
                                                      const std::string& tag, int faceIndex = 0);
// Reads the summary; head, maxp, hhea and hmtx are required ("Font is missing required '{tag}'
// table").
SfntSummary parseSfnt(std::span<const std::uint8_t> bytes, int faceIndex = 0);
// True when the file is a font collection.
bool isFontCollection(std::span<const std::uint8_t> bytes);

// Glyph id → the first code point mapped to it by the face's best Unicode cmap subtable
// (format 12 over format 4 with a Unicode encoding over any format 4). Glyph 0 is never mapped.
std::unordered_map<std::uint32_t, char32_t> reverseCmap(std::span<const std::uint8_t> bytes,
                                                        int faceIndex = 0);

// For a CID-keyed CFF table, the CID of every glyph (index = glyph id); none for a CFF font that
// is not CID-keyed. Throws FontError for a damaged table.
std::optional<std::vector<std::uint32_t>> cffGidToCid(std::span<const std::uint8_t> cff);

} // namespace pagora::output
