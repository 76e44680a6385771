#pragma once
// The 512-byte header of a compound file (Compound File Binary format) and the sector
// arithmetic that follows from it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "import/pub/LittleEndian.h"

namespace pagora::import::pub {

// Sector numbers at or above this value are markers, not ordinary sectors.
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
// An empty directory link; also what a table word beyond the end of the file reads as.
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// FAT sector numbers kept in the header itself.
inline constexpr std::size_t kHeaderDifatEntries = 109;
inline constexpr std::size_t kMiniSectorSize = 64;
// Used when the header's cutoff field is 0.
inline constexpr std::uint32_t kDefaultMiniStreamCutoff = 4096;

struct CompoundHeader {
    std::uint16_t majorVersion = 0;
    std::uint32_t sectorSize = 512;
    std::uint32_t fatSectorCount = 0;
    std::uint32_t firstDirectorySector = kEndOfChain;
    std::uint32_t miniStreamCutoff = kDefaultMiniStreamCutoff;
    std::uint32_t firstMiniFatSector = kEndOfChain;
    std::uint32_t firstDifatSector = kEndOfChain;
    std::uint32_t difatSectorCount = 0;
    std::array<std::uint32_t, kHeaderDifatEntries> headerDifat{};
};

// True when the buffer is at least 512 bytes long and starts with the compound file signature.
bool isCompoundFile(Bytes bytes);

// Reads and checks the header: signature, byte-order mark, sector shift (9 or 12) and mini
// sector shift (6). Throws CfbError naming the first defect.
CompoundHeader readCompoundHeader(Bytes bytes);

// In-place addressing of the sectors of one file. Sector n starts at (n + 1) × sector size;
// the last sector may be cut short by the end of the file.
class SectorSpace {
public:
    SectorSpace(Bytes bytes, std::uint32_t sectorSize);

    std::uint32_t sectorSize() const { return sectorSize_; }
    // The larger of 0 and ⌈(file length − sector size) / sector size⌉.
    std::uint64_t sectorCount() const { return sectorCount_; }
    // The bytes of sector n that lie inside the file. Throws CfbError("Sector {n} out of range")
    // when n is not below sectorCount().
    Bytes sector(std::uint32_t n) const;
    // Word k of sector n; 0xFFFFFFFF when that word lies beyond the end of the file.
    std::uint32_t word(std::uint32_t n, std::size_t k) const;

private:
    Bytes bytes_;
    std::uint32_t sectorSize_;
    std::uint64_t sectorCount_;
};

} // namespace pagora::import::pub
