#pragma once
// Property blocks, the unit of the Publisher document structure stream: one byte id, one byte
// type, and a payload whose size the type fixes. Payloads are views into the stream.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "import/pub/LittleEndian.h"

namespace pagora::import::pub {

// Nested block lists deeper than this are read as empty.
inline constexpr int kMaxBlockNesting = 24;
// Blocks read from one stream at most; the rest is skipped and reported.
inline constexpr std::size_t kMaxBlocks = 500000;

enum class BlockPayload { Number, Data, Text, Children };

struct PropertyBlock {
    std::uint8_t id = 0;
    std::uint8_t type = 0;
    BlockPayload payload = BlockPayload::Number;
    // The unsigned value of a fixed payload of up to 4 bytes, else 0.
    std::uint32_t value = 0;
    // Raw data (types 28, 38, 48, 80, 82) or the UTF-16LE bytes of a text (type C0).
    Bytes bytes;
    std::vector<PropertyBlock> children;

    // The text of a C0 block as UTF-8, up to its first zero code unit.
    std::string text() const;
};

using BlockList = std::vector<PropertyBlock>;

// The first block with this id, or null.
const PropertyBlock* findBlock(const BlockList& blocks, std::uint8_t id);
// The value of the first block with this id when it is a plain number block.
std::optional<std::uint32_t> blockValue(const BlockList& blocks, std::uint8_t id);
// blockValue taken as a signed 32-bit integer.
std::optional<std::int32_t> blockSigned(const BlockList& blocks, std::uint8_t id);
bool hasBlock(const BlockList& blocks, std::uint8_t id);
// The children of the first block with this id (empty when absent or not a container).
const BlockList& blockChildren(const BlockList& blocks, std::uint8_t id);
// The text of the first block with this id when it is a text block.
std::optional<std::string> blockText(const BlockList& blocks, std::uint8_t id);

// What a block type's payload is: `size` bytes of fixed data (0 for a flag), a variable payload
// that starts with its 32-bit length, or an unknown type.
enum class BlockTypeKind { Fixed, Variable, Unknown };
struct BlockTypeInfo {
    BlockTypeKind kind = BlockTypeKind::Unknown;
    std::size_t size = 0;
};
BlockTypeInfo blockTypeInfo(std::uint8_t type);

// Reads block lists out of one stream, sharing the block limit and the damage flags among all
// the lists it reads.
class BlockReader {
public:
    explicit BlockReader(Bytes stream) : stream_(stream) {}

    // The blocks in [begin, end) of the stream (end is clamped to the stream). A block running
    // past `end` marks the stream damaged and ends the list.
    BlockList readList(std::size_t begin, std::size_t end, int depth = 0);

    bool damaged() const { return damaged_; }
    bool tooMany() const { return tooMany_; }
    std::size_t blockCount() const { return blockCount_; }
    std::size_t unknownTypes() const { return unknownTypes_; }
    void markDamaged() { damaged_ = true; }

private:
    Bytes stream_;
    std::size_t blockCount_ = 0;
    std::size_t unknownTypes_ = 0;
    bool damaged_ = false;
    bool tooMany_ = false;
};

} // namespace pagora::import::pub
