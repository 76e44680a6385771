#pragma once
// The readers of the individual records of the document structure stream, one file each; the
// stream reader (ContentsStream.cpp) runs them in order over the chunk map.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "import/pub/ImportBudget.h"
#include "import/pub/PropertyBlock.h"
#include "import/pub/PubReport.h"
#include "import/pub/PubStructure.h"

namespace pagora::import::pub {

// Reads the trailer's chunk list and every chunk's blocks into `chunks`.
void readChunkList(Bytes stream, BlockReader& reader, std::map<std::uint32_t, Chunk>& chunks,
                   std::vector<std::uint32_t>& unknownTypes);

// The values of the blocks of type 68 or 70 in a list: the way the stream lists chunk seqs.
std::vector<std::uint32_t> seqValues(const BlockList& blocks);

// One shape record (with its table for table chunks). `tableTooLargeReported` keeps the
// "table.tooLarge" entry to one per stream.
PubShapeRecord readShapeRecord(const Chunk& chunk, const std::map<std::uint32_t, Chunk>& chunks,
                               PubReport& report, ImportBudget& budget,
                               bool& tableTooLargeReported);

// The table of a table chunk, or none.
std::optional<PubTable> readTable(const Chunk& chunk, const std::map<std::uint32_t, Chunk>& chunks,
                                  PubReport& report, ImportBudget& budget,
                                  bool& tableTooLargeReported);

// The page size of the document chunk.
struct PageSizeEmu {
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// The page records: pages in `pageOrder` first, then the other page chunks; then the kinds.
// The scratch area (found by its origin, which needs `pageSize`) and the pages without objects
// after it in the page order are never document pages.
std::vector<PubPageRecord> readPages(const std::map<std::uint32_t, Chunk>& chunks,
                                     const std::vector<std::uint32_t>& pageOrder,
                                     const std::map<std::uint32_t, PubShapeRecord>& shapes,
                                     const std::optional<PageSizeEmu>& pageSize, PubReport& report);

std::map<std::uint32_t, std::vector<std::uint32_t>>
readChains(const std::map<std::uint32_t, Chunk>& chunks);

std::vector<std::optional<PubColor>> readPalette(const std::map<std::uint32_t, Chunk>& chunks);

std::vector<PubFont> readFonts(const std::map<std::uint32_t, Chunk>& chunks);

PubLayout readLayout(const Chunk& chunk);

} // namespace pagora::import::pub
