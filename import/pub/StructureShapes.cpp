/*
 * Fills one shape record from the blocks of a shape chunk. Each optional field stays empty when
 * its block is absent. Wrap partners are the seqs listed under block 71. A chunk of table type
 * also gets its table through readTable, which shares the caller's report, budget and
 * once-per-stream flag.
 */
#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

namespace {

// Block ids of a shape chunk.
constexpr std::uint8_t kBorderArt = 9;
constexpr std::uint8_t kInlineObject = 15;
constexpr std::uint8_t kTextId = 39;
constexpr std::uint8_t kChainIndex = 40;
constexpr std::uint8_t kVerticalAlign = 53;
constexpr std::uint8_t kWrapPartners = 71;
constexpr std::uint8_t kWidth = 170;
constexpr std::uint8_t kHeight = 171;

} // namespace

PubShapeRecord readShapeRecord(const Chunk& chunk, const std::map<std::uint32_t, Chunk>& chunks,
                               PubReport& report, ImportBudget& budget,
                               bool& tableTooLargeReported) {
    const BlockList& blocks = chunk.blocks;
    PubShapeRecord shape;
    shape.seq = chunk.seq;
    shape.textId = blockValue(blocks, kTextId);
    // The chain index is set only for shapes that have a text id; it defaults to 0 when block 40
    // is missing.
    if (hasBlock(blocks, kTextId)) shape.chainIndex = blockValue(blocks, kChainIndex).value_or(0);
    shape.widthEmu = blockValue(blocks, kWidth);
    shape.heightEmu = blockValue(blocks, kHeight);
    shape.verticalAlign = blockValue(blocks, kVerticalAlign);
    shape.borderArtId = blockValue(blocks, kBorderArt);
    // Inline objects carry no size of their own: the text they sit in places them.
    if (!hasBlock(blocks, kWidth)) shape.inlineObjectId = blockValue(blocks, kInlineObject);
    // With no block 71, blockChildren yields no blocks and the partner list stays empty.
    shape.wrapAround = seqValues(blockChildren(blocks, kWrapPartners));
    if (chunk.type == kChunkTable) {
        shape.table = readTable(chunk, chunks, report, budget, tableTooLargeReported);
    }
    return shape;
}

} // namespace pagora::import::pub
