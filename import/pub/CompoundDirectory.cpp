#include "import/pub/CompoundDirectory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "import/pub/CfbError.h"
#include "import/pub/TextDecoding.h"

namespace pagora::import::pub {

namespace {

constexpr std::size_t kEntrySize = 128;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;
// With major version 4 a non-zero high size word stands for a size no file can hold.
constexpr std::uint64_t kHugeStreamSize = (std::uint64_t{1} << 53) - 1;

struct RawEntry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = kNoStream;
    std::uint32_t right = kNoStream;
    std::uint32_t child = kNoStream;
    std::uint32_t start = kEndOfChain;
    std::uint64_t size = 0;
};

// The directory addressed in place: entry i lies in the (i × 128 / sector size)-th sector of the
// directory chain.
class DirectoryView {
public:
    DirectoryView(const SectorSpace& sectors, std::vector<std::uint32_t> chain,
                  std::uint16_t majorVersion)
        : sectors_(sectors), chain_(std::move(chain)), majorVersion_(majorVersion) {}

    std::size_t count() const {
        return std::min<std::size_t>(kMaxDirectoryEntries,
                                     chain_.size() * sectors_.sectorSize() / kEntrySize);
    }

    RawEntry entry(std::size_t index) const {
        const std::size_t perSector = sectors_.sectorSize() / kEntrySize;
        Bytes sector = sectors_.sector(chain_[index / perSector]);
        // Bytes of an entry beyond the end of the file read as zero.
        std::array<std::uint8_t, kEntrySize> raw{};
        const std::size_t offset = (index % perSector) * kEntrySize;
        if (offset < sector.size()) {
            std::memcpy(raw.data(), sector.data() + offset,
                        std::min(kEntrySize, sector.size() - offset));
        }
        const Bytes e(raw);
        RawEntry out;
        // The length counts bytes including the terminating zero, capped at the field's size.
        const std::size_t nameBytes = std::min<std::size_t>(readU16(e, 64), 64);
        const std::size_t units = nameBytes >= 2 ? (nameBytes - 2) / 2 : 0;
        // readUtf16Le stops at the first zero: some writers count a stray U+0000 into the
        // length ("EscherDelayStm" + U+0000), and the name without it is the one looked up.
        out.name = readUtf16Le(e.subspan(0, units * 2));
        out.type = raw[66];
        out.left = readU32(e, 68);
        out.right = readU32(e, 72);
        out.child = readU32(e, 76);
        out.start = readU32(e, 116);
        const std::uint32_t high = readU32(e, 124);
        out.size = readU32(e, 120);
        if (majorVersion_ == 4 && high != 0) out.size = kHugeStreamSize;
        return out;
    }

private:
    const SectorSpace& sectors_;
    std::vector<std::uint32_t> chain_;
    std::uint16_t majorVersion_;
};

struct PendingLink {
    std::uint32_t link;
    std::u16string prefix;
    int depth;
};

struct ListedEntry {
    std::u16string path;
    EntryType type;
    std::uint64_t size;
    std::uint32_t start;
};

} // namespace

std::string foldPath(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

CompoundDirectory readDirectory(const CompoundHeader& header, const SectorSpace& sectors,
                                const SectorTable& fat) {
    // 1. Read the directory chain (at most one pass over every sector of the file).
    // 2. Check that entry 0 is the root.
    // 3. Walk the tree from the root's child with an explicit stack, refusing links out of range
    //    and entries met twice; list storages and streams, skip too long paths and too deep
    //    storages.
    // 4. Sort the list by path.
    DirectoryView directory(
        sectors, followChain(fat, header.firstDirectorySector, sectors.sectorCount(), "directory"),
        header.majorVersion);
    const std::size_t count = directory.count();
    if (count == 0) throw CfbError("Empty directory");
    const RawEntry root = directory.entry(0);
    if (root.type != kTypeRoot) throw CfbError("Missing root entry");

    CompoundDirectory result;
    result.rootStartSector = root.start;
    result.rootSize = root.size;

    std::vector<ListedEntry> listed;
    std::vector<bool> visited(count);
    std::vector<PendingLink> stack;
    if (root.child != kNoStream) stack.push_back({root.child, u"", 0});
    while (!stack.empty()) {
        PendingLink pending = std::move(stack.back());
        stack.pop_back();
        if (pending.link == kNoStream) continue;
        if (pending.link == 0 || pending.link >= count) {
            throw CfbError("Directory link out of range");
        }
        if (visited[pending.link]) throw CfbError("Cycle in directory tree");
        visited[pending.link] = true;
        const RawEntry entry = directory.entry(pending.link);
        stack.push_back({entry.left, pending.prefix, pending.depth});
        stack.push_back({entry.right, pending.prefix, pending.depth});
        if (entry.type != kTypeStorage && entry.type != kTypeStream) continue;
        std::u16string path = pending.prefix + entry.name;
        if (path.size() > kMaxPathLength) {
            ++result.skipped;
            continue;
        }
        if (entry.type == kTypeStorage) {
            listed.push_back({path, EntryType::Storage, 0, kEndOfChain});
            if (entry.child != kNoStream) {
                if (pending.depth + 1 < kMaxStorageDepth) {
                    stack.push_back({entry.child, path + u"/", pending.depth + 1});
                } else {
                    ++result.skipped;
                }
            }
        } else {
            listed.push_back({std::move(path), EntryType::Stream, entry.size, entry.start});
        }
    }

    std::sort(listed.begin(), listed.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.path < b.path; });
    result.entries.reserve(listed.size());
    for (const ListedEntry& entry : listed) {
        std::string path = utf16ToUtf8(entry.path);
        if (entry.type == EntryType::Stream) {
            result.streams.try_emplace(foldPath(path),
                                       StreamLocation{path, entry.start, entry.size});
        }
        result.entries.push_back({std::move(path), entry.type, entry.size});
    }
    return result;
}

} // namespace pagora::import::pub
