/*
 * Gives access to small streams held in 64-byte mini sectors. The constructor reads the root
 * entry's sector chain and the mini FAT once. read then follows a stream's mini FAT chain and
 * copies each mini sector in place from the root chain's sectors. length_ marks the end of the
 * mini stream, and read rejects any mini sector that starts at or beyond it.
 */
#include "import/pub/MiniStream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "import/pub/CfbError.h"

namespace pagora::import::pub {

MiniStream::MiniStream(const CompoundHeader& header, const SectorSpace& sectors,
                       const SectorTable& fat, std::uint32_t rootStart, std::uint64_t rootSize,
                       std::uint64_t fileLength)
    : sectors_(sectors) {
    const std::uint64_t sectorSize = sectors.sectorSize();
    // Capping at the file length keeps an inflated root size from asking for more sectors than the
    // file can hold.
    const std::uint64_t size = std::min(rootSize, fileLength);
    if (rootStart != kEndOfChain && size > 0) {
        // The chain is asked for ceil(size / sectorSize) sectors; for example, 10000 bytes with
        // 512-byte sectors asks for 20.
        rootChain_ =
            followChain(fat, rootStart, (size + sectorSize - 1) / sectorSize, "mini stream");
        // When the chain is shorter than asked, the mini stream shrinks to what the chain really
        // covers.
        length_ = std::min<std::uint64_t>(size, rootChain_.size() * sectorSize);
    }
    // Any value at or above kMaxRegularSector, such as end of chain, leaves miniFat_ empty.
    if (header.firstMiniFatSector < kMaxRegularSector) {
        const std::vector<std::uint8_t> bytes =
            readSectorStream(sectors, fat, header.firstMiniFatSector, fileLength, "mini FAT");
        // A trailing partial entry is dropped, because the division keeps only whole 4-byte
        // entries.
        miniFat_.resize(bytes.size() / 4);
        for (std::size_t i = 0; i < miniFat_.size(); ++i)
            miniFat_[i] = readU32(bytes, 4 * i);
    }
}

std::vector<std::uint8_t> MiniStream::read(std::uint32_t start, std::uint64_t size,
                                           std::string_view label) const {
    if (start == kEndOfChain || size == 0) return {};
    const std::vector<std::uint32_t> chain =
        followChain(miniFat_, start, (size + kMiniSectorSize - 1) / kMiniSectorSize, label);
    // For example, size 200 with a chain of only 2 mini sectors gives a 128-byte result.
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, chain.size() * kMiniSectorSize));
    std::vector<std::uint8_t> out(length);
    const std::uint64_t sectorSize = sectors_.sectorSize();
    std::size_t at = 0;
    for (std::uint32_t m : chain) {
        if (at >= length) break;
        // Mini sector m starts at byte m × 64 of the mini stream. With 512-byte sectors, m = 9
        // gives position 576, which is root chain sector 1 at offset 64.
        const std::uint64_t position = std::uint64_t{m} * kMiniSectorSize;
        // Keeping position below length_ also keeps position / sectorSize inside rootChain_, since
        // length_ never exceeds rootChain_.size() × sectorSize.
        if (position >= length_) {
            throw CfbError(std::string(label) + ": mini sector " + std::to_string(m) +
                           " out of range");
        }
        // A mini sector never straddles two sectors: sector sizes are multiples of 64.
        Bytes sector = sectors_.sector(rootChain_[position / sectorSize]);
        const std::size_t offset = static_cast<std::size_t>(position % sectorSize);
        // The copy stops at whichever comes first: the mini sector's end, the space left in the
        // output, or the mini stream's end.
        const std::size_t wanted = std::min<std::size_t>(
            {kMiniSectorSize, length - at, static_cast<std::size_t>(length_ - position)});
        // Bytes the sector buffer cannot supply stay zero, since the output vector starts
        // zero-filled.
        if (offset < sector.size()) {
            std::memcpy(out.data() + at, sector.data() + offset,
                        std::min(wanted, sector.size() - offset));
        }
        // at moves by a whole mini sector even after a shorter copy, and the loop stops once at
        // reaches length.
        at += kMiniSectorSize;
    }
    return out;
}

} // namespace pagora::import::pub
