#pragma once
// Little-endian reads from foreign bytes. Every read is bounds-checked by the caller's offset
// test or answers a fallback, so a damaged length never reads outside the buffer.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pagora::import::pub {

using Bytes = std::span<const std::uint8_t>;

// The 16-bit value at `offset`; the caller guarantees offset + 2 <= bytes.size().
inline std::uint16_t readU16(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The 32-bit value at `offset`; the caller guarantees offset + 4 <= bytes.size().
inline std::uint32_t readU32(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// The 64-bit value at `offset`; the caller guarantees offset + 8 <= bytes.size().
inline std::uint64_t readU64(Bytes bytes, std::size_t offset) {
    return static_cast<std::uint64_t>(readU32(bytes, offset)) |
           (static_cast<std::uint64_t>(readU32(bytes, offset + 4)) << 32);
}

// True when [offset, offset + length) lies inside a buffer of `size` bytes, without overflow.
inline bool fitsIn(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

} // namespace pagora::import::pub
