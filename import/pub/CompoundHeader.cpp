/*
 * Checks the fixed 512-byte compound file header and copies its fields into a CompoundHeader, then
 * maps sector numbers to byte ranges of the in-memory file. Sector n starts one sector size
 * further than n times the sector size, so the first sector-sized block is left to the header.
 * Reads of the last sector are clipped at the file end, and word() turns a word cut off by that
 * end into kNoStream.
 */
#include "import/pub/CompoundHeader.h"

#include <algorithm>
#include <string>

#include "import/pub/CfbError.h"

namespace pagora::import::pub {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kHeaderSize = 512;

bool hasSignature(Bytes bytes) {
    return bytes.size() >= kSignature.size() &&
           std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

} // namespace

bool isCompoundFile(Bytes bytes) {
    return bytes.size() >= kHeaderSize && hasSignature(bytes);
}

CompoundHeader readCompoundHeader(Bytes bytes) {
    // A file shorter than the header cannot hold its fields; it is refused like a wrong
    // signature, which is what it is to every other reader too.
    if (bytes.size() < kHeaderSize || !hasSignature(bytes)) {
        throw CfbError("Not a compound file (bad signature)");
    }
    if (readU16(bytes, 28) != 0xFFFE) throw CfbError("Bad byte-order mark");
    // Only 512-byte (shift 9) and 4096-byte (shift 12) sectors pass, which keeps the shift below
    // small and the sector size one of two values.
    const std::uint16_t sectorShift = readU16(bytes, 30);
    if (sectorShift != 9 && sectorShift != 12) {
        throw CfbError("Unsupported sector size 2^" + std::to_string(sectorShift));
    }
    const std::uint16_t miniShift = readU16(bytes, 32);
    if (miniShift != 6)
        throw CfbError("Unsupported mini sector size 2^" + std::to_string(miniShift));

    CompoundHeader header;
    header.majorVersion = readU16(bytes, 26);
    header.sectorSize = 1u << sectorShift;
    header.fatSectorCount = readU32(bytes, 44);
    header.firstDirectorySector = readU32(bytes, 48);
    const std::uint32_t cutoff = readU32(bytes, 56);
    header.miniStreamCutoff = cutoff == 0 ? kDefaultMiniStreamCutoff : cutoff;
    header.firstMiniFatSector = readU32(bytes, 60);
    header.firstDifatSector = readU32(bytes, 68);
    header.difatSectorCount = readU32(bytes, 72);
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i) {
        header.headerDifat[i] = readU32(bytes, 76 + 4 * i);
    }
    return header;
}

SectorSpace::SectorSpace(Bytes bytes, std::uint32_t sectorSize)
    : bytes_(bytes), sectorSize_(sectorSize),
      sectorCount_(bytes.size() > sectorSize
                       ? (bytes.size() - sectorSize + sectorSize - 1) / sectorSize
                       : 0) {}

Bytes SectorSpace::sector(std::uint32_t n) const {
    if (n >= sectorCount_) throw CfbError("Sector " + std::to_string(n) + " out of range");
    const std::size_t start = (static_cast<std::size_t>(n) + 1) * sectorSize_;
    // Here start is below the file size because n < sectorCount implies (n + 1) × sector size <
    // file length, so the subtraction cannot wrap.
    return bytes_.subspan(start, std::min<std::size_t>(sectorSize_, bytes_.size() - start));
}

std::uint32_t SectorSpace::word(std::uint32_t n, std::size_t k) const {
    Bytes s = sector(n);
    // An out-of-range n still throws through sector(); only a word cut off inside the short last
    // sector becomes kNoStream.
    return fitsIn(s.size(), 4 * k, 4) ? readU32(s, 4 * k) : kNoStream;
}

} // namespace pagora::import::pub
