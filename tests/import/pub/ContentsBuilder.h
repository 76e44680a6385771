#pragma once
// Writes small document structure streams for tests: property blocks, chunks and the trailer
// that lists them.

#include <cstdint>
#include <string>
#include <vector>

namespace pagora::import::pub::testing {

using ByteVector = std::vector<std::uint8_t>;

inline void append32(ByteVector& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 32-bit number block (type 0x20 unless given).
inline ByteVector num(std::uint8_t id, std::uint32_t value, std::uint8_t type = 0x20) {
    ByteVector out{id, type};
    append32(out, value);
    return out;
}

inline ByteVector flag(std::uint8_t id, std::uint8_t type = 0x78) {
    return {id, type};
}

// A variable block whose content is the concatenation of `parts`.
inline ByteVector block(std::uint8_t id, std::uint8_t type, const std::vector<ByteVector>& parts) {
    ByteVector content;
    for (const ByteVector& p : parts)
        content.insert(content.end(), p.begin(), p.end());
    ByteVector out{id, type};
    append32(out, static_cast<std::uint32_t>(content.size() + 4));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

inline ByteVector text(std::uint8_t id, const std::u16string& value) {
    ByteVector content;
    for (char16_t c : value) {
        content.push_back(static_cast<std::uint8_t>(c));
        content.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    content.push_back(0);
    content.push_back(0);
    return block(id, 0xC0, {content});
}

// A list of seqs the way pages and wrap partners hold them (blocks of type 0x70).
inline ByteVector seqList(std::uint8_t id, const std::vector<std::uint32_t>& seqs) {
    std::vector<ByteVector> parts;
    for (std::uint32_t s : seqs)
        parts.push_back(num(0, s, 0x70));
    return block(id, 0xA0, parts);
}

struct ChunkSpec {
    std::uint32_t type;
    std::vector<ByteVector> blocks;
};

// The stream: signature, trailer offset at byte 26, chunks one after another, then the trailer
// with one struct per chunk (seq = index in `chunks`).
inline ByteVector buildContents(const std::vector<ChunkSpec>& chunks) {
    ByteVector out = {0xE8, 0xAC, 0x2C, 0x00};
    out.resize(32, 0);
    std::vector<ByteVector> entries;
    for (const ChunkSpec& chunk : chunks) {
        const auto offset = static_cast<std::uint32_t>(out.size());
        ByteVector body;
        for (const ByteVector& b : chunk.blocks)
            body.insert(body.end(), b.begin(), b.end());
        append32(out, static_cast<std::uint32_t>(body.size() + 4));
        out.insert(out.end(), body.begin(), body.end());
        entries.push_back(block(0, 0x88, {num(2, chunk.type), num(4, offset)}));
    }
    const auto trailer = static_cast<std::uint32_t>(out.size());
    const ByteVector list = block(2, 0x90, entries);
    append32(out, static_cast<std::uint32_t>(list.size() + 4));
    out.insert(out.end(), list.begin(), list.end());
    for (int i = 0; i < 4; ++i)
        out[26 + i] = static_cast<std::uint8_t>(trailer >> (8 * i));
    return out;
}

} // namespace pagora::import::pub::testing
