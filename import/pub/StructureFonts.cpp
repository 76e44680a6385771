/*
 * Collects fonts from every font chunk, in chunk map order. Each entry under block 2 that has text
 * block 4 becomes a font named by that text. Block 12, when it holds data, is stored as the font's
 * eot. Entries without a name are skipped.
 */
#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

std::vector<PubFont> readFonts(const std::map<std::uint32_t, Chunk>& chunks) {
    std::vector<PubFont> fonts;
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkFont) continue;
        for (const PropertyBlock& entry : blockChildren(chunk.blocks, 2)) {
            auto name = blockText(entry.children, 4);
            if (!name) continue;
            PubFont font;
            font.name = std::move(*name);
            const PropertyBlock* eot = findBlock(entry.children, 12);
            if (eot != nullptr && eot->payload == BlockPayload::Data) font.eot = eot->bytes;
            fonts.push_back(std::move(font));
        }
    }
    return fonts;
}

} // namespace pagora::import::pub
