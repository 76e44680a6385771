#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

PubLayout readLayout(const Chunk& chunk) {
    // 1. Guide positions in order; the declared vertical and horizontal counts split them when
    //    they add up, else the split is where the positions first fall back.
    // 2. Gutters (stored as half widths), page size and baseline grid values.
    const BlockList& blocks = chunk.blocks;
    PubLayout layout;
    std::vector<std::int32_t> positions;
    for (const PropertyBlock& guide : blockChildren(blocks, 2)) {
        if (const auto at = blockSigned(guide.children, 1)) positions.push_back(*at);
    }
    const auto verticalCount = blockValue(blocks, 6);
    const auto horizontalCount = blockValue(blocks, 7);
    std::size_t split = positions.size();
    if (verticalCount && horizontalCount &&
        std::uint64_t{*verticalCount} + *horizontalCount == positions.size()) {
        split = *verticalCount;
    } else {
        for (std::size_t i = 1; i < positions.size(); ++i) {
            if (positions[i] < positions[i - 1]) {
                split = i;
                break;
            }
        }
    }
    layout.xs.assign(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(split));
    layout.ys.assign(positions.begin() + static_cast<std::ptrdiff_t>(split), positions.end());
    layout.colGutterEmu = 2 * std::int64_t{blockValue(blocks, 4).value_or(0)};
    layout.rowGutterEmu = 2 * std::int64_t{blockValue(blocks, 5).value_or(0)};
    const BlockList& size = blockChildren(blocks, 3);
    layout.pageWidthEmu = blockValue(size, 1);
    layout.pageHeightEmu = blockValue(size, 2);
    for (std::uint8_t id = 8; id <= 11; ++id) {
        if (const auto value = blockValue(blocks, id)) layout.baseline.push_back(*value);
    }
    return layout;
}

} // namespace pagora::import::pub
