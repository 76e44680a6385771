/*
 * Turns the trailer of the Contents stream into a map of chunks, and picks sequence numbers out of
 * block lists. readChunkList finds the chunk table through the trailer offset stored at byte 26.
 * It reads each chunk's own property blocks through the shared BlockReader, so damage and the
 * block limit are tracked in one place. It also records each chunk type outside the known set
 * once. seqValues keeps the numeric blocks of two types from a list, in list order.
 */
#include <algorithm>

#include "import/pub/ContentsStream.h"
#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

namespace {

constexpr std::uint8_t kTypeList = 0x90;
constexpr std::uint8_t kTypeStruct = 0x88;

bool isKnownChunkType(std::uint32_t type) {
    switch (type) {
    case kChunkShape:
    case kChunkTable:
    case kChunkAltShape:
    case kChunkGroup:
    case kChunkLogo:
    case kChunkPage:
    case kChunkDocument:
    case kChunkBorderArt:
    case kChunkPrint:
    case kChunkLayout:
    case kChunkPalette:
    case kChunkChains:
    case kChunkCells:
    case kChunkStories:
    case kChunkImageName:
    case kChunkFont:
    case kChunkPageSetup:
        return true;
    default:
        return false;
    }
}

} // namespace

void readChunkList(Bytes stream, BlockReader& reader, std::map<std::uint32_t, Chunk>& chunks,
                   std::vector<std::uint32_t>& unknownTypes) {
    // 1. The trailer: a length counted from the trailer offset, then blocks; the first list
    //    block holds one struct per chunk.
    // 2. Each struct names the chunk's type, offset and parent; the chunk's own blocks follow a
    //    length counted from that offset.
    const std::size_t trailer = readU32(stream, 26);
    const std::size_t trailerLength = readU32(stream, trailer);
    // The trailer length is clipped to the bytes left in the stream. readPubStructure has already
    // checked that the trailer's four length bytes fit, so this subtraction does not wrap.
    const std::size_t trailerEnd = trailer + std::min(trailerLength, stream.size() - trailer);
    const BlockList trailerBlocks = reader.readList(trailer + 4, trailerEnd);
    const PropertyBlock* list = nullptr;
    for (const PropertyBlock& block : trailerBlocks) {
        if (block.type == kTypeList) {
            list = &block;
            break;
        }
    }
    if (list == nullptr) return;
    const std::size_t count = std::min(list->children.size(), kMaxChunks);
    for (std::size_t index = 0; index < count; ++index) {
        const PropertyBlock& entry = list->children[index];
        if (entry.type != kTypeStruct) continue;
        const auto type = blockValue(entry.children, 2);
        const auto offset = blockValue(entry.children, 4);
        if (!type || !offset) continue;
        Chunk chunk;
        // A chunk's seq is its index in the list, counting entries skipped above, so the map's
        // keys can have gaps but never repeat.
        chunk.seq = static_cast<std::uint32_t>(index);
        chunk.type = *type;
        chunk.offset = *offset;
        chunk.parent = blockValue(entry.children, 5);
        // A chunk whose offset cannot hold its length word is still kept, with no blocks, and the
        // reader is marked damaged.
        if (!fitsIn(stream.size(), chunk.offset, 4)) {
            reader.markDamaged();
        } else {
            const std::size_t length = readU32(stream, chunk.offset);
            // As with the trailer, the length is clipped to the stream. For example, offset 100
            // with length 500 in a 400-byte stream reads blocks from 104 to 400.
            const std::size_t end =
                chunk.offset + std::min<std::size_t>(length, stream.size() - chunk.offset);
            chunk.blocks = reader.readList(chunk.offset + 4, end);
        }
        // The linear search keeps unknownTypes free of duplicates, in first-seen order.
        if (!isKnownChunkType(chunk.type) &&
            std::find(unknownTypes.begin(), unknownTypes.end(), chunk.type) == unknownTypes.end()) {
            unknownTypes.push_back(chunk.type);
        }
        chunks.emplace(chunk.seq, std::move(chunk));
    }
}

std::vector<std::uint32_t> seqValues(const BlockList& blocks) {
    std::vector<std::uint32_t> seqs;
    for (const PropertyBlock& block : blocks) {
        if ((block.type == 0x68 || block.type == 0x70) && block.payload == BlockPayload::Number) {
            seqs.push_back(block.value);
        }
    }
    return seqs;
}

} // namespace pagora::import::pub
