#pragma once
// The sector allocation tables of a compound file: the FAT (rebuilt from the header DIFAT and
// the DIFAT chain), the mini FAT, and the walk along a chain of sectors in either.

#include <cstdint>
#include <string_view>
#include <vector>

#include "import/pub/CompoundHeader.h"

namespace pagora::import::pub {

// A table of next-sector links, one 32-bit word per sector, held as a flat array.
using SectorTable = std::vector<std::uint32_t>;

// The FAT sector numbers: those of the header DIFAT first, then those of the DIFAT chain.
// Throws CfbError on a cyclic DIFAT chain ("Cycle in DIFAT chain") or too few numbers
// ("Truncated DIFAT").
std::vector<std::uint32_t> collectFatSectors(const CompoundHeader& header,
                                             const SectorSpace& sectors);

// The FAT: every listed FAT sector's words in order. Throws CfbError("Invalid FAT sector") for a
// marker in the list and "Sector {n} out of range" for a sector outside the file.
SectorTable readFat(const CompoundHeader& header, const SectorSpace& sectors);

// The sectors of the chain that starts at `start`, at most `limit` of them. Throws
// CfbError("{label}: sector {n} out of range") for a link outside the table and
// CfbError("{label}: cycle in sector chain") for a link met twice.
std::vector<std::uint32_t> followChain(const SectorTable& table, std::uint32_t start,
                                       std::uint64_t limit, std::string_view label);

// The bytes of a stream kept in ordinary sectors: empty for an end-of-chain start or size 0,
// else the chain's sectors copied into min(size, sectors × sector size) bytes.
std::vector<std::uint8_t> readSectorStream(const SectorSpace& sectors, const SectorTable& fat,
                                           std::uint32_t start, std::uint64_t size,
                                           std::string_view label);

} // namespace pagora::import::pub
