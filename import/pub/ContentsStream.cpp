/*
 * Reads the Contents stream of a Publisher file into a PubStructure in fixed stages. First come
 * the header checks, then the chunk list, then the page size and page order from the document
 * chunk. Last come shape records, pages, text chains, palette, fonts and layouts, all built from
 * the chunk map. An early defect returns a mostly empty structure with one Dropped report. Later
 * damage is gathered by the shared BlockReader and reported once at the end.
 */
#include "import/pub/ContentsStream.h"

#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

namespace {

constexpr std::size_t kMinimumLength = 30;
constexpr std::size_t kTrailerOffsetAt = 26;

bool isShapeChunk(std::uint32_t type) {
    return type == kChunkShape || type == kChunkAltShape || type == kChunkGroup ||
           type == kChunkLogo || type == kChunkTable;
}

} // namespace

PubStructure readPubStructure(Bytes bytes, PubReport& report, ImportBudget& budget) {
    // 1. Version signature, minimum length and trailer offset.
    // 2. Chunk list and chunk blocks (bounded by the block and chunk limits).
    // 3. Page size and page order from the document chunk.
    // 4. Shape records, pages and their kinds, text chains, palette, fonts, layouts.
    // 5. Report damage and the block limit once each.
    PubStructure structure;
    // The version label is only set when the four signature bytes match; a stream that fails this
    // check is still read.
    if (bytes.size() >= kMinimumLength && bytes[0] == 0xE8 && bytes[1] == 0xAC &&
        bytes[2] == 0x2C && bytes[3] == 0x00) {
        structure.version = "2002+";
    }
    // Thirty bytes cover the trailer offset at byte 26 and its four bytes.
    if (bytes.size() < kMinimumLength) {
        report.add(ReportSeverity::Dropped, "contents.damaged",
                   "The document structure stream is too short.");
        return structure;
    }
    const std::size_t trailer = readU32(bytes, kTrailerOffsetAt);
    // The trailer offset must leave room for its own four-byte length, which readChunkList reads
    // directly.
    if (!fitsIn(bytes.size(), trailer, 4)) {
        report.add(ReportSeverity::Dropped, "contents.damaged",
                   "The document structure is damaged (bad trailer offset).");
        return structure;
    }

    BlockReader reader(bytes);
    readChunkList(bytes, reader, structure.chunks, structure.unknownChunkTypes);
    if (structure.chunks.empty()) {
        report.add(ReportSeverity::Dropped, "contents.damaged",
                   "The document structure has no readable chunks.");
        return structure;
    }

    std::vector<std::uint32_t> pageOrder;
    // Only the first document chunk in seq order supplies the page size (children 1 and 2 of block
    // 18) and the page order (block 2).
    for (const auto& [seq, chunk] : structure.chunks) {
        if (chunk.type != kChunkDocument) continue;
        const BlockList& size = blockChildren(chunk.blocks, 18);
        structure.pageWidthEmu = blockValue(size, 1);
        structure.pageHeightEmu = blockValue(size, 2);
        pageOrder = seqValues(blockChildren(chunk.blocks, 2));
        break;
    }

    // The same flag is passed by reference to every readShapeRecord call, so its state carries
    // from one shape chunk to the next.
    bool tableTooLargeReported = false;
    for (const auto& [seq, chunk] : structure.chunks) {
        if (!isShapeChunk(chunk.type)) continue;
        structure.shapes.emplace(
            seq, readShapeRecord(chunk, structure.chunks, report, budget, tableTooLargeReported));
    }
    std::optional<PageSizeEmu> pageSize;
    // Pages get a size only when both dimensions were found.
    if (structure.pageWidthEmu && structure.pageHeightEmu) {
        pageSize = PageSizeEmu{*structure.pageWidthEmu, *structure.pageHeightEmu};
    }
    structure.pages = readPages(structure.chunks, pageOrder, structure.shapes, pageSize, report);
    structure.chains = readChains(structure.chunks);
    structure.palette = readPalette(structure.chunks);
    structure.fonts = readFonts(structure.chunks);
    for (const auto& [seq, chunk] : structure.chunks) {
        if (chunk.type == kChunkLayout) structure.layouts.emplace(seq, readLayout(chunk));
    }

    if (reader.damaged()) {
        report.add(ReportSeverity::Approx, "contents.damaged",
                   "Parts of the document structure were damaged and were skipped.");
    }
    if (reader.tooMany()) {
        report.add(ReportSeverity::Dropped, "contents.tooMany",
                   "The document structure is too large; the rest was skipped.");
    }
    return structure;
}

} // namespace pagora::import::pub
