#include <algorithm>

#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

std::map<std::uint32_t, std::vector<std::uint32_t>>
readChains(const std::map<std::uint32_t, Chunk>& chunks) {
    // 1. Collect (order, shape seq) per story; the first chains chunk that names a story owns
    //    it, later chunks cannot add to it.
    // 2. Sort each story's boxes by order (stable, so equal orders keep their listing order).
    struct Link {
        std::uint32_t order;
        std::uint32_t seq;
    };
    std::map<std::uint32_t, std::vector<Link>> links;
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkChains) continue;
        std::map<std::uint32_t, std::vector<Link>> fromThisChunk;
        for (const PropertyBlock& entry : blockChildren(chunk.blocks, 2)) {
            const auto story = blockValue(entry.children, 1);
            const auto shape = blockValue(entry.children, 3);
            if (!story || !shape || links.contains(*story)) continue;
            fromThisChunk[*story].push_back({blockValue(entry.children, 2).value_or(0), *shape});
        }
        links.merge(fromThisChunk);
    }
    std::map<std::uint32_t, std::vector<std::uint32_t>> chains;
    for (auto& [story, list] : links) {
        std::stable_sort(list.begin(), list.end(),
                         [](const Link& a, const Link& b) { return a.order < b.order; });
        std::vector<std::uint32_t>& seqs = chains[story];
        for (const Link& link : list)
            seqs.push_back(link.seq);
    }
    return chains;
}

} // namespace pagora::import::pub
