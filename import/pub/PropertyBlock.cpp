/*
 * Parses a byte stream of id/type/payload records into a tree of PropertyBlock values and offers
 * lookups over a parsed list. BlockReader::readList walks a byte range, uses shapeOf to size each
 * payload and recurses into container payloads. Every list one reader produces shares its block
 * counter and its damaged, too-many and unknown-type tallies. The lookup helpers all go through
 * findBlock, so only the first block with an id counts, and they return nothing when the payload
 * kind does not match. Payload bytes are subspans of the reader's stream, so that storage must
 * outlive the lists.
 */
#include "import/pub/PropertyBlock.h"

#include <algorithm>

#include "import/pub/TextDecoding.h"

namespace pagora::import::pub {

namespace {

// Flag has no payload bytes, U16 and U32 are read into value, Fixed8/16/24 are raw data of that
// many bytes, and Variable carries its own length.
enum class TypeShape { Flag, U16, U32, Fixed8, Fixed16, Fixed24, Variable, Unknown };

// A type byte not listed here is Unknown, and readList then gives it no payload, so the next block
// starts right after the two header bytes.
TypeShape shapeOf(std::uint8_t type) {
    switch (type) {
    case 0x00:
    case 0x05:
    case 0x08:
    case 0x0A:
    case 0x78:
        return TypeShape::Flag;
    case 0x07:
    case 0x10:
    case 0x12:
    case 0x18:
    case 0x1A:
        return TypeShape::U16;
    case 0x20:
    case 0x22:
    case 0x58:
    case 0x68:
    case 0x70:
    case 0xB8:
        return TypeShape::U32;
    case 0x28:
        return TypeShape::Fixed8;
    case 0x38:
        return TypeShape::Fixed16;
    case 0x48:
        return TypeShape::Fixed24;
    case 0x80:
    case 0x82:
    case 0x88:
    case 0x8A:
    case 0x90:
    case 0x98:
    case 0xA0:
    case 0xC0:
        return TypeShape::Variable;
    default:
        return TypeShape::Unknown;
    }
}

std::size_t fixedSize(TypeShape shape) {
    switch (shape) {
    case TypeShape::U16:
        return 2;
    case TypeShape::U32:
        return 4;
    case TypeShape::Fixed8:
        return 8;
    case TypeShape::Fixed16:
        return 16;
    case TypeShape::Fixed24:
        return 24;
    default:
        return 0;
    }
}

// blockChildren returns this by reference when nothing matches, so that reference stays valid for
// the program's life.
const BlockList kNoBlocks;

} // namespace

// Flag types come back as Fixed with size 0; Variable and Unknown report size 0 because the type
// alone does not fix their size.
BlockTypeInfo blockTypeInfo(std::uint8_t type) {
    const TypeShape shape = shapeOf(type);
    if (shape == TypeShape::Unknown) return {BlockTypeKind::Unknown, 0};
    if (shape == TypeShape::Variable) return {BlockTypeKind::Variable, 0};
    return {BlockTypeKind::Fixed, fixedSize(shape)};
}

std::string PropertyBlock::text() const {
    return utf16ToUtf8(readUtf16Le(bytes));
}

const PropertyBlock* findBlock(const BlockList& blocks, std::uint8_t id) {
    for (const PropertyBlock& block : blocks) {
        if (block.id == id) return &block;
    }
    return nullptr;
}

std::optional<std::uint32_t> blockValue(const BlockList& blocks, std::uint8_t id) {
    const PropertyBlock* block = findBlock(blocks, id);
    if (block == nullptr || block->payload != BlockPayload::Number) return std::nullopt;
    return block->value;
}

// The conversion keeps the bit pattern, so a stored 0xFFFFFFFF reads as -1.
std::optional<std::int32_t> blockSigned(const BlockList& blocks, std::uint8_t id) {
    const auto value = blockValue(blocks, id);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

bool hasBlock(const BlockList& blocks, std::uint8_t id) {
    return findBlock(blocks, id) != nullptr;
}

// Also empty when the first match is a number, data or text block; a returned child list lives
// only as long as `blocks`.
const BlockList& blockChildren(const BlockList& blocks, std::uint8_t id) {
    const PropertyBlock* block = findBlock(blocks, id);
    return block != nullptr ? block->children : kNoBlocks;
}

std::optional<std::string> blockText(const BlockList& blocks, std::uint8_t id) {
    const PropertyBlock* block = findBlock(blocks, id);
    if (block == nullptr || block->payload != BlockPayload::Text) return std::nullopt;
    return block->text();
}

BlockList BlockReader::readList(std::size_t begin, std::size_t end, int depth) {
    // Clamping keeps every later stream_[at] and subspan inside the stream even when a caller
    // passes too large an end.
    end = std::min(end, stream_.size());
    BlockList blocks;
    std::size_t at = begin;
    while (at < end) {
        // The limit is checked before each block and shared with nested calls, so once it trips
        // every enclosing loop also stops on its next pass.
        if (blockCount_ >= kMaxBlocks) {
            tooMany_ = true;
            break;
        }
        if (end - at < 2) {
            damaged_ = true;
            break;
        }
        PropertyBlock block;
        block.id = stream_[at];
        block.type = stream_[at + 1];
        at += 2;
        const TypeShape shape = shapeOf(block.type);
        if (shape == TypeShape::Unknown) ++unknownTypes_;
        if (shape == TypeShape::Variable) {
            if (end - at < 4) {
                damaged_ = true;
                break;
            }
            // The length counts its own four bytes.
            const std::uint32_t length = readU32(stream_, at);
            // Example: at = 100, end = 120 and length 10 give content [104, 110) and the next
            // block at 110; a length under 4 or past end marks damage.
            if (length < 4 || length > end - at) {
                damaged_ = true;
                break;
            }
            const std::size_t contentBegin = at + 4;
            const std::size_t contentEnd = at + length;
            if (block.type == 0xC0) {
                block.payload = BlockPayload::Text;
                block.bytes = stream_.subspan(contentBegin, contentEnd - contentBegin);
            } else if (block.type == 0x80 || block.type == 0x82) {
                block.payload = BlockPayload::Data;
                block.bytes = stream_.subspan(contentBegin, contentEnd - contentBegin);
            } else {
                block.payload = BlockPayload::Children;
                // A container is counted before its children so the limit covers it, and continue
                // skips the shared ++blockCount_ below.
                ++blockCount_;
                // Past the nesting limit the container is kept with no children, and reading still
                // resumes after its full length.
                if (depth + 1 <= kMaxBlockNesting) {
                    block.children = readList(contentBegin, contentEnd, depth + 1);
                }
                blocks.push_back(std::move(block));
                at = contentEnd;
                continue;
            }
            at = contentEnd;
        } else {
            const std::size_t size = fixedSize(shape);
            if (end - at < size) {
                damaged_ = true;
                break;
            }
            if (shape == TypeShape::U16) {
                block.value = readU16(stream_, at);
            } else if (shape == TypeShape::U32) {
                block.value = readU32(stream_, at);
            } else if (size > 0) {
                block.payload = BlockPayload::Data;
                block.bytes = stream_.subspan(at, size);
            }
            at += size;
        }
        ++blockCount_;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

} // namespace pagora::import::pub
