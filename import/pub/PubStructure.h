#pragma once
// The skeleton of a Publisher publication as the document structure stream ("Contents") gives
// it: pages, which objects sit on them, masters, text chains, tables, palette, fonts and layout
// guides. Lengths are EMU (12700 per point).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "import/pub/PropertyBlock.h"

namespace pagora::import::pub {

// Chunk types of the structure stream.
enum ChunkType : std::uint32_t {
    kChunkShape = 1,
    kChunkTable = 16,
    kChunkAltShape = 32,
    kChunkGroup = 48,
    kChunkLogo = 49,
    kChunkPage = 67,
    kChunkDocument = 68,
    kChunkBorderArt = 70,
    kChunkPrint = 75,
    kChunkLayout = 76,
    kChunkPalette = 92,
    kChunkChains = 97,
    kChunkCells = 99,
    kChunkStories = 101,
    kChunkImageName = 102,
    kChunkFont = 108,
    kChunkPageSetup = 138,
};

// A numbered record of the publication; seq is its index in the chunk list.
struct Chunk {
    std::uint32_t seq = 0;
    std::uint32_t type = 0;
    std::uint32_t offset = 0;
    std::optional<std::uint32_t> parent;
    BlockList blocks;
};

enum class PageKind { Page, Master, Inline, Scratch, Empty };

struct PubPageRecord {
    std::uint32_t seq = 0;
    PageKind kind = PageKind::Page;
    std::vector<std::uint32_t> shapes;
    std::optional<std::uint32_t> masterSeq;
    std::string name;
    std::string description;
    std::optional<std::int32_t> originX;
    std::optional<std::int32_t> originY;
    std::optional<std::uint32_t> layoutSeq;
    // The raw kind value; 5 marks a document page.
    std::optional<std::uint32_t> kindValue;
};

// A merged range of table cells, inclusive at both ends.
struct PubCellRange {
    std::uint32_t startRow = 0;
    std::uint32_t endRow = 0;
    std::uint32_t startCol = 0;
    std::uint32_t endCol = 0;
    friend bool operator==(const PubCellRange&, const PubCellRange&) = default;
};

struct PubTable {
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    std::vector<std::uint32_t> colWidthsEmu;
    std::vector<std::uint32_t> rowHeightsEmu;
    std::vector<PubCellRange> cells;
};

struct PubShapeRecord {
    std::uint32_t seq = 0;
    std::optional<std::uint32_t> textId;
    std::optional<std::uint32_t> chainIndex;
    std::optional<std::uint32_t> widthEmu;
    std::optional<std::uint32_t> heightEmu;
    std::optional<std::uint32_t> verticalAlign;
    std::optional<std::uint32_t> borderArtId;
    std::optional<std::uint32_t> inlineObjectId;
    std::optional<PubTable> table;
    std::vector<std::uint32_t> wrapAround;
};

struct PubColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const PubColor&, const PubColor&) = default;
};

struct PubFont {
    std::string name;
    // Embedded font data (EOT), a view into the stream.
    std::optional<Bytes> eot;
};

struct PubLayout {
    std::vector<std::int32_t> xs;
    std::vector<std::int32_t> ys;
    std::int64_t colGutterEmu = 0;
    std::int64_t rowGutterEmu = 0;
    std::optional<std::uint32_t> pageWidthEmu;
    std::optional<std::uint32_t> pageHeightEmu;
    std::vector<std::uint32_t> baseline;
};

struct PubStructure {
    // "2002+" when the stream carries the structure signature.
    std::optional<std::string> version;
    std::map<std::uint32_t, Chunk> chunks;
    std::optional<std::uint32_t> pageWidthEmu;
    std::optional<std::uint32_t> pageHeightEmu;
    std::vector<PubPageRecord> pages;
    std::map<std::uint32_t, PubShapeRecord> shapes;
    // Story id -> shape seqs in chain order.
    std::map<std::uint32_t, std::vector<std::uint32_t>> chains;
    // Scheme colours; none for an empty slot.
    std::vector<std::optional<PubColor>> palette;
    std::vector<PubFont> fonts;
    std::map<std::uint32_t, PubLayout> layouts;
    // Chunk types this reader does not know, for diagnostics.
    std::vector<std::uint32_t> unknownChunkTypes;
};

// "page", "master", "inline", "scratch" or "empty".
const char* pageKindName(PageKind kind);

} // namespace pagora::import::pub
