/*
 * Builds a compound file in memory from a list of stream paths and their contents. Missing parent
 * storages are created along the way. Streams below the mini cutoff go into the mini stream,
 * larger ones get their own sector chains, and the FAT, mini FAT, header and directory are written
 * to match. The returned BuiltCfb records where the FAT sectors, directory entries and stream
 * starts lie, so after buildCompoundFile a test can corrupt one field with put32, put16,
 * setFatEntry or setEntryField.
 */
#pragma once
// Builds small, valid compound files in memory for tests, and tells where their tables and
// directory entries lie so that a test can damage exactly one thing.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace pagora::import::pub::testing {

struct CfbStream {
    std::string path;
    std::vector<std::uint8_t> data;
};

struct BuiltCfb {
    std::vector<std::uint8_t> bytes;
    // Bytes per sector: 512 for shift 9, 4096 for shift 12.
    std::uint32_t sectorSize = 512;
    std::vector<std::uint32_t> fatSectors;
    std::uint32_t directorySector = 0;
    // Directory entry index by path ("" is the root).
    std::map<std::string, std::uint32_t> entryIndex;
    // First sector (or mini sector) of each stream.
    std::map<std::string, std::uint32_t> streamStart;

    // The header takes the first sector-sized block, so sector n begins at (n + 1) × sectorSize;
    // with 512-byte sectors, sector 0 is at offset 512.
    std::size_t sectorOffset(std::uint32_t n) const { return (std::size_t{n} + 1) * sectorSize; }
    std::size_t entryOffset(std::uint32_t index) const {
        // The directory is written in consecutive sectors.
        return sectorOffset(directorySector) + std::size_t{index} * 128;
    }
    // Writes little-endian, the byte order of every field in the file.
    void put32(std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    void put16(std::size_t offset, std::uint16_t value) {
        bytes[offset] = static_cast<std::uint8_t>(value);
        bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    // Locates the FAT slot for a sector. With 512-byte sectors each FAT sector holds 128 entries,
    // so sector 300 is entry 44 of the third FAT sector.
    void setFatEntry(std::uint32_t sector, std::uint32_t next) {
        const std::uint32_t perSector = sectorSize / 4;
        put32(sectorOffset(fatSectors[sector / perSector]) + 4 * (sector % perSector), next);
    }
    // Entry fields: 68 left, 72 right, 76 child, 116 start, 120 size.
    void setEntryField(const std::string& path, std::size_t field, std::uint32_t value) {
        // at() throws std::out_of_range for a path that was never built.
        put32(entryOffset(entryIndex.at(path)) + field, value);
    }
};

struct CfbOptions {
    std::uint16_t sectorShift = 9;
    // Streams strictly shorter than this go into the mini stream; see the >= test in the layout.
    std::uint32_t miniCutoff = 4096;
    // Entries written as storages even when they hold nothing.
    std::vector<std::string> extraStorages;
};

inline BuiltCfb buildCompoundFile(const std::vector<CfbStream>& streams,
                                  const CfbOptions& options = {}) {
    // The compound file format's end-of-chain, free-sector and FAT-sector markers.
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatMark = 0xFFFFFFFD;
    BuiltCfb out;
    const std::uint32_t ss = 1u << options.sectorShift;
    out.sectorSize = ss;

    // Directory entries: root, then every storage and stream in path order.
    struct Node {
        std::string path, name;
        // Compound file object types: 5 for the root, 1 for a storage, 2 for a stream.
        int type;
        std::vector<std::uint8_t> data;
        std::vector<std::uint32_t> children;
        std::uint32_t start = kEnd;
    };
    std::vector<Node> nodes{{"", "Root Entry", 5, {}, {}, kEnd}};
    out.entryIndex[""] = 0;
    // Returns the existing index for a path already seen, so a repeated path reuses its entry and
    // keeps its first type. The parent must already exist, or at() throws; ensureParents
    // guarantees it.
    auto ensure = [&](const std::string& path, int type) -> std::uint32_t {
        if (auto f = out.entryIndex.find(path); f != out.entryIndex.end()) return f->second;
        const auto slash = path.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : path.substr(0, slash);
        const std::uint32_t parentIndex = out.entryIndex.at(parent);
        const auto index = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back(
            {path, slash == std::string::npos ? path : path.substr(slash + 1), type, {}, {}, kEnd});
        nodes[parentIndex].children.push_back(index);
        out.entryIndex[path] = index;
        return index;
    };
    // For "a/b/c", creates storages "a" and then "a/b", in order, so each parent exists before its
    // child.
    auto ensureParents = [&](const std::string& path) {
        for (std::size_t at = path.find('/'); at != std::string::npos;
             at = path.find('/', at + 1)) {
            ensure(path.substr(0, at), 1);
        }
    };
    // Extra storages are created before the streams, so they take the lower directory indices.
    for (const std::string& storage : options.extraStorages) {
        ensureParents(storage);
        ensure(storage, 1);
    }
    for (const CfbStream& s : streams) {
        ensureParents(s.path);
        // When a stream path is repeated, the last data given wins.
        nodes[ensure(s.path, 2)].data = s.data;
    }

    // Lay out: directory, big streams, mini stream, mini FAT; FAT sectors first of all.
    const std::uint32_t perSector = ss / 4;
    // Each entry takes 128 bytes. For example, 5 entries in 512-byte sectors need 640 bytes, so 2
    // sectors.
    const auto dirSectors = static_cast<std::uint32_t>((nodes.size() * 128 + ss - 1) / ss);
    std::vector<std::uint8_t> mini;
    std::vector<std::uint32_t> miniFat;
    std::uint32_t bigSectors = 0;
    for (Node& n : nodes) {
        // An empty stream gets no sectors, and its start stays at the end-of-chain mark.
        if (n.type != 2 || n.data.empty()) continue;
        if (n.data.size() >= options.miniCutoff) {
            bigSectors += static_cast<std::uint32_t>((n.data.size() + ss - 1) / ss);
        } else {
            // Mini sectors are 64 bytes. Because each stream is padded below, the mini stream's
            // size is always a whole number of mini sectors.
            const auto first = static_cast<std::uint32_t>(mini.size() / 64);
            const auto count = static_cast<std::uint32_t>((n.data.size() + 63) / 64);
            n.start = first;
            for (std::uint32_t i = 0; i < count; ++i) {
                miniFat.push_back(i + 1 < count ? first + i + 1 : kEnd);
            }
            mini.insert(mini.end(), n.data.begin(), n.data.end());
            // Pads to the next 64-byte boundary, so the following small stream begins on its own
            // mini sector.
            mini.resize(std::size_t{first + count} * 64);
        }
    }
    const auto miniSectors = static_cast<std::uint32_t>((mini.size() + ss - 1) / ss);
    const auto miniFatSectors = static_cast<std::uint32_t>((miniFat.size() * 4 + ss - 1) / ss);
    const std::uint32_t payload = dirSectors + bigSectors + miniSectors + miniFatSectors;
    std::uint32_t fatCount = 1;
    // The FAT must also map its own sectors. With 128 entries per sector and a payload of 200, one
    // sector (128 < 201) is too few, while two (256 ≥ 202) suffice.
    while (fatCount * perSector < payload + fatCount)
        ++fatCount;
    const std::uint32_t total = fatCount + payload;

    // The extra sector is the header block in front of sector 0.
    out.bytes.assign(std::size_t{total + 1} * ss, 0);
    std::vector<std::uint32_t> fat(std::size_t{fatCount} * perSector, kFree);
    std::uint32_t next = 0;
    // FAT sectors occupy sectors 0 to fatCount − 1, and each one is marked as a FAT sector in the
    // FAT.
    for (std::uint32_t i = 0; i < fatCount; ++i) {
        out.fatSectors.push_back(next);
        fat[next++] = kFatMark;
    }
    // Allocates count consecutive sectors from next and links each to the following one, the last
    // to end-of-chain. A count of 0 allocates nothing and gives end-of-chain.
    auto chain = [&](std::uint32_t count) {
        const std::uint32_t first = next;
        for (std::uint32_t i = 0; i < count; ++i, ++next)
            fat[next] = i + 1 < count ? next + 1 : kEnd;
        return count == 0 ? kEnd : first;
    };
    // Sectors follow the order of the payload count: directory, large streams, mini stream, then
    // mini FAT.
    out.directorySector = chain(dirSectors);
    for (Node& n : nodes) {
        if (n.type != 2 || n.data.size() < options.miniCutoff) continue;
        n.start = chain(static_cast<std::uint32_t>((n.data.size() + ss - 1) / ss));
        std::memcpy(out.bytes.data() + out.sectorOffset(n.start), n.data.data(), n.data.size());
    }
    // The root entry's start names the mini stream's chain, as the format requires.
    nodes[0].start = chain(miniSectors);
    if (miniSectors > 0)
        std::memcpy(out.bytes.data() + out.sectorOffset(nodes[0].start), mini.data(), mini.size());
    const std::uint32_t miniFatStart = chain(miniFatSectors);
    for (std::size_t i = 0; i < miniFat.size(); ++i) {
        out.put32(out.sectorOffset(miniFatStart) + 4 * i, miniFat[i]);
    }
    // Only now is the completed FAT copied into its sectors, after every chain has been allocated.
    for (std::uint32_t i = 0; i < fatCount; ++i) {
        for (std::uint32_t k = 0; k < perSector; ++k) {
            out.put32(out.sectorOffset(out.fatSectors[i]) + 4 * k,
                      fat[std::size_t{i} * perSector + k]);
        }
    }

    // Header.
    const std::uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(out.bytes.data(), signature, 8);
    // Header fields: minor and major version, byte order mark, sector shift, mini sector shift 6
    // (64 bytes), FAT sector count, first directory sector, mini cutoff, first mini FAT sector and
    // its count, then the DIFAT start and count.
    out.put16(24, 0x3E);
    out.put16(26, options.sectorShift == 12 ? 4 : 3);
    out.put16(28, 0xFFFE);
    out.put16(30, options.sectorShift);
    out.put16(32, 6);
    out.put32(44, fatCount);
    out.put32(48, out.directorySector);
    out.put32(56, options.miniCutoff);
    out.put32(60, miniFatSectors ? miniFatStart : kEnd);
    out.put32(64, miniFatSectors);
    out.put32(68, kEnd);
    out.put32(72, 0);
    for (std::uint32_t i = 0; i < 109; ++i)
        out.put32(76 + 4 * i, i < fatCount ? out.fatSectors[i] : kFree);

    // Directory entries; a storage's children hang off each other's right links.
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        const std::size_t at = out.entryOffset(i);
        // Each byte of the name becomes one UTF-16 unit, and at most 31 are written, which leaves
        // room for the zero terminator in the 64-byte field.
        std::u16string name(n.name.begin(), n.name.end());
        for (std::size_t k = 0; k < name.size() && k < 31; ++k)
            out.put16(at + 2 * k, name[k]);
        // Length in bytes including the terminator: "Root Entry" has 10 characters and gives 22.
        out.put16(at + 64,
                  static_cast<std::uint16_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
        out.bytes[at + 66] = static_cast<std::uint8_t>(n.type);
        out.put32(at + 68, kFree);
        out.put32(at + 72, kFree);
        // The first child hangs off the parent's child link. Every left link stays free, and the
        // loop below links siblings through right links only.
        out.put32(at + 76, n.children.empty() ? kFree : n.children.front());
        // Storages get start 0. The root's size is the mini stream's length; storages have no
        // data, so they get size 0.
        out.put32(at + 116, n.type == 1 ? 0 : n.start);
        out.put32(at + 120, static_cast<std::uint32_t>(n.type == 5 ? mini.size() : n.data.size()));
        // For a mini stream this is a mini sector index, not a regular sector number.
        if (n.type == 2) out.streamStart[n.path] = n.start;
    }
    for (const Node& n : nodes) {
        for (std::size_t c = 0; c + 1 < n.children.size(); ++c) {
            out.put32(out.entryOffset(n.children[c]) + 72, n.children[c + 1]);
        }
    }
    // Unused directory slots are free entries (type 0) with empty links.
    for (std::size_t i = nodes.size(); i < std::size_t{dirSectors} * ss / 128; ++i) {
        const std::size_t at = out.entryOffset(static_cast<std::uint32_t>(i));
        out.put32(at + 68, kFree);
        out.put32(at + 72, kFree);
        out.put32(at + 76, kFree);
    }
    return out;
}

// Bytes 0, 1, 2, … (mod 251) of the given length: every offset shows up in the content.
inline std::vector<std::uint8_t> patternBytes(std::size_t length, std::uint8_t seed = 0) {
    // 251 divides neither 64 nor 512, so each 512-byte sector starts 10 further along the pattern
    // than the one before (64 further for mini sectors). Within 251 consecutive sectors, no two
    // start alike, so a misplaced sector shows up in a comparison.
    std::vector<std::uint8_t> out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<std::uint8_t>((i + seed) % 251);
    return out;
}

} // namespace pagora::import::pub::testing
