#include "import/pub/SectorTable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "import/pub/CfbError.h"

namespace pagora::import::pub {

std::vector<std::uint32_t> collectFatSectors(const CompoundHeader& header,
                                             const SectorSpace& sectors) {
    // 1. Take as many numbers as needed from the header DIFAT (at most 109).
    // 2. Follow the DIFAT chain, at most the header's DIFAT count of sectors, while numbers are
    //    still needed; each sector ends with the link to the next one.
    // 3. Refuse a chain that comes back to a sector, and a list that stays short.
    const std::uint64_t needed = header.fatSectorCount;
    std::vector<std::uint32_t> result;
    result.reserve(static_cast<std::size_t>(needed));
    for (std::size_t i = 0; i < kHeaderDifatEntries && result.size() < needed; ++i) {
        result.push_back(header.headerDifat[i]);
    }
    const std::size_t perSector = sectors.sectorSize() / 4 - 1;
    std::vector<std::uint32_t> seen;
    std::uint32_t current = header.firstDifatSector;
    for (std::uint32_t visited = 0;
         visited < header.difatSectorCount && result.size() < needed && current < kMaxRegularSector;
         ++visited) {
        if (std::find(seen.begin(), seen.end(), current) != seen.end()) {
            throw CfbError("Cycle in DIFAT chain");
        }
        seen.push_back(current);
        for (std::size_t k = 0; k < perSector && result.size() < needed; ++k) {
            result.push_back(sectors.word(current, k));
        }
        current = sectors.word(current, perSector);
    }
    if (result.size() < needed) throw CfbError("Truncated DIFAT");
    return result;
}

SectorTable readFat(const CompoundHeader& header, const SectorSpace& sectors) {
    const std::vector<std::uint32_t> fatSectors = collectFatSectors(header, sectors);
    const std::size_t perSector = sectors.sectorSize() / 4;
    SectorTable fat;
    fat.reserve(fatSectors.size() * perSector);
    for (std::uint32_t n : fatSectors) {
        if (n >= kMaxRegularSector) throw CfbError("Invalid FAT sector");
        Bytes s = sectors.sector(n);
        for (std::size_t k = 0; k < perSector; ++k) {
            fat.push_back(fitsIn(s.size(), 4 * k, 4) ? readU32(s, 4 * k) : kNoStream);
        }
    }
    return fat;
}

std::vector<std::uint32_t> followChain(const SectorTable& table, std::uint32_t start,
                                       std::uint64_t limit, std::string_view label) {
    std::vector<std::uint32_t> chain;
    // One flag per table entry: the chain can be no longer than the table without repeating.
    std::vector<bool> seen;
    for (std::uint32_t n = start; n != kEndOfChain && chain.size() < limit; n = table[n]) {
        if (n >= kMaxRegularSector || n >= table.size()) {
            throw CfbError(std::string(label) + ": sector " + std::to_string(n) + " out of range");
        }
        if (seen.empty()) seen.resize(table.size());
        if (seen[n]) throw CfbError(std::string(label) + ": cycle in sector chain");
        seen[n] = true;
        chain.push_back(n);
    }
    return chain;
}

std::vector<std::uint8_t> readSectorStream(const SectorSpace& sectors, const SectorTable& fat,
                                           std::uint32_t start, std::uint64_t size,
                                           std::string_view label) {
    if (start == kEndOfChain || size == 0) return {};
    const std::uint64_t sectorSize = sectors.sectorSize();
    const std::vector<std::uint32_t> chain =
        followChain(fat, start, (size + sectorSize - 1) / sectorSize, label);
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, chain.size() * sectorSize));
    // Bytes of a last sector cut short by the end of the file stay zero.
    std::vector<std::uint8_t> out(length);
    std::size_t at = 0;
    for (std::uint32_t n : chain) {
        if (at >= length) break;
        Bytes s = sectors.sector(n);
        const std::size_t count = std::min<std::size_t>({s.size(), length - at});
        if (count > 0) std::memcpy(out.data() + at, s.data(), count);
        at += sectorSize;
    }
    return out;
}

} // namespace pagora::import::pub
