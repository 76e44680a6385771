#pragma once
// The directory of a compound file: a red-black tree of 128-byte entries per storage, flattened
// into a sorted list of paths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "import/pub/SectorTable.h"

namespace pagora::import::pub {

// At most this many directory entries are read; the rest of a longer directory is ignored.
inline constexpr std::size_t kMaxDirectoryEntries = 100000;
// Storages at this depth or deeper are not entered.
inline constexpr int kMaxStorageDepth = 16;
// Paths longer than this many UTF-16 code units are skipped.
inline constexpr std::size_t kMaxPathLength = 528;

enum class EntryType { Storage, Stream };

// One listed storage (size 0) or stream. The path joins names below the root with "/".
struct CompoundEntry {
    std::string path;
    EntryType type = EntryType::Stream;
    std::uint64_t size = 0;
    friend bool operator==(const CompoundEntry&, const CompoundEntry&) = default;
};

// Where a stream's bytes start and how many there are.
struct StreamLocation {
    std::string path;
    std::uint32_t startSector = kEndOfChain;
    std::uint64_t size = 0;
};

struct CompoundDirectory {
    // Sorted by path in UTF-16 code-unit order.
    std::vector<CompoundEntry> entries;
    // Entries left out because their path was too long or their storage too deep.
    std::size_t skipped = 0;
    // Streams keyed by their path with ASCII letters lower-cased.
    std::unordered_map<std::string, StreamLocation> streams;
    // The root entry's chain holds the mini stream.
    std::uint32_t rootStartSector = kEndOfChain;
    std::uint64_t rootSize = 0;
};

// Reads the directory chain and walks the tree depth-first without recursion. Throws CfbError
// for an empty directory, a missing root entry, a link out of range or a cycle in the tree.
CompoundDirectory readDirectory(const CompoundHeader& header, const SectorSpace& sectors,
                                const SectorTable& fat);

// The lookup key of a path: ASCII letters lower-cased, everything else kept.
std::string foldPath(std::string_view path);

} // namespace pagora::import::pub
