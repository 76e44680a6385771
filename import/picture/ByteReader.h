/*
 * Every read first asks `has` whether the whole value lies inside the span, so the fixed-size
 * readers never index past the end. The endian helpers are thin names over `u16` and `u32`. The
 * reader only views the bytes, which must outlive it.
 */
#pragma once
// Bounds-checked reads of little- and big-endian integers from foreign bytes: a read past the end
// gives none instead of touching memory outside the input.

#include <cstdint>
#include <optional>
#include <span>

namespace pagora::picture {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t at, std::size_t count) const {
        // The check avoids computing `at + count`, so it cannot overflow. With size 10, at 8 and
        // count 4, the test is 4 <= 2, which is false.
        return at <= bytes_.size() && count <= bytes_.size() - at;
    }
    std::optional<std::uint8_t> u8(std::size_t at) const {
        if (!has(at, 1)) return std::nullopt;
        return bytes_[at];
    }
    std::optional<std::uint16_t> u16(std::size_t at, bool bigEndian) const {
        if (!has(at, 2)) return std::nullopt;
        const std::uint16_t a = bytes_[at], b = bytes_[at + 1];
        return static_cast<std::uint16_t>(bigEndian ? a << 8 | b : b << 8 | a);
    }
    std::optional<std::uint32_t> u32(std::size_t at, bool bigEndian) const {
        if (!has(at, 4)) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            // Big-endian takes bytes at..at+3 in order and little-endian takes at+3 down to at, so
            // the first byte shifted in ends up most significant. For bytes 01 02 03 04,
            // big-endian gives 0x01020304 and little-endian gives 0x04030201.
            const std::uint32_t byte = bytes_[at + static_cast<std::size_t>(bigEndian ? i : 3 - i)];
            v = v << 8 | byte;
        }
        return v;
    }
    std::optional<std::uint16_t> le16(std::size_t at) const { return u16(at, false); }
    std::optional<std::uint32_t> le32(std::size_t at) const { return u32(at, false); }
    std::optional<std::uint16_t> be16(std::size_t at) const { return u16(at, true); }
    std::optional<std::uint32_t> be32(std::size_t at) const { return u32(at, true); }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace pagora::picture
