/*
 * Builds the colour palette from the palette chunk with the lowest seq. Each child of its block 2
 * becomes one entry: either an RGB colour or an empty slot. Palette indexes therefore follow slot
 * order.
 */
#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

std::vector<std::optional<PubColor>> readPalette(const std::map<std::uint32_t, Chunk>& chunks) {
    std::vector<std::optional<PubColor>> palette;
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkPalette) continue;
        for (const PropertyBlock& slot : blockChildren(chunk.blocks, 2)) {
            // Slots whose type is neither 0x78 nor 0x88 add no entry at all.
            if (slot.type == 0x78) {
                // An empty slot keeps its place so that later slots keep their numbers.
                palette.push_back(std::nullopt);
            } else if (slot.type == 0x88) {
                const auto value = blockValue(slot.children, 1);
                // A colour slot without a block 1 value still takes its place, as an empty entry.
                if (!value) {
                    palette.push_back(std::nullopt);
                    continue;
                }
                // 0x00BBGGRR: red in the low byte.
                palette.push_back(PubColor{static_cast<std::uint8_t>(*value & 0xFF),
                                           static_cast<std::uint8_t>((*value >> 8) & 0xFF),
                                           static_cast<std::uint8_t>((*value >> 16) & 0xFF)});
            }
        }
        // Only the first palette chunk is read; any later one is ignored.
        break;
    }
    return palette;
}

} // namespace pagora::import::pub
