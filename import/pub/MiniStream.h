#pragma once
// The mini stream of a compound file: small streams live in 64-byte mini sectors inside the
// root entry's stream, chained through the mini FAT.

#include <cstdint>
#include <string_view>
#include <vector>

#include "import/pub/SectorTable.h"

namespace pagora::import::pub {

class MiniStream {
public:
    // Reads the mini stream (the root entry's chain, at most the file's length) and the mini FAT
    // (empty when the header names no first mini FAT sector). Throws CfbError for broken chains.
    MiniStream(const CompoundHeader& header, const SectorSpace& sectors, const SectorTable& fat,
               std::uint32_t rootStart, std::uint64_t rootSize, std::uint64_t fileLength);

    // A small stream's bytes: min(size, mini sectors × 64) of them. Throws CfbError for a broken
    // chain and "{label}: mini sector {m} out of range" for a sector beyond the mini stream.
    std::vector<std::uint8_t> read(std::uint32_t start, std::uint64_t size,
                                   std::string_view label) const;

private:
    SectorSpace sectors_;
    // The mini stream is addressed in place through the sectors of the root chain.
    std::vector<std::uint32_t> rootChain_;
    std::uint64_t length_ = 0;
    SectorTable miniFat_;
};

} // namespace pagora::import::pub
