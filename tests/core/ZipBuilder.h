/*
 * Assembles a ZIP archive in memory. For each ZipEntrySpec it appends a local file header, then
 * the name, then the stored or raw-deflated data, and it builds the matching central directory
 * record in a separate buffer. After the last entry, the central directory is appended and closed
 * by an end record that gives the entry count, the directory size and its offset. declaredSize
 * lets a test claim an uncompressed size that differs from the real one. The CRC and the
 * compressed size always come from the real data.
 */
#pragma once
// Builds ZIP archives byte by byte for tests, including ones whose declared sizes lie.

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

struct ZipEntrySpec {
    std::string name;
    std::string data;
    bool deflate = false;
    // When set, written as the declared uncompressed size instead of the real one.
    std::int64_t declaredSize = -1;
};

inline std::vector<std::uint8_t> buildZip(const std::vector<ZipEntrySpec>& entries) {
    std::vector<std::uint8_t> out, central;
    // Little-endian, as the ZIP format stores every field.
    auto put16 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        v.push_back(std::uint8_t(x));
        v.push_back(std::uint8_t(x >> 8));
    };
    auto put32 = [&](std::vector<std::uint8_t>& v, std::uint32_t x) {
        put16(v, x & 0xFFFF);
        put16(v, x >> 16);
    };
    for (const auto& entry : entries) {
        std::string payload = entry.data;
        if (entry.deflate) {
            // Raw deflate (no zlib header), as ZIP stores it.
            z_stream z{};
            deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            // deflateBound sizes the buffer so that a single Z_FINISH call compresses all of the
            // input.
            std::string compressed(deflateBound(&z, uLong(entry.data.size())), '\0');
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(entry.data.data()));
            z.avail_in = uInt(entry.data.size());
            z.next_out = reinterpret_cast<Bytef*>(compressed.data());
            z.avail_out = uInt(compressed.size());
            deflate(&z, Z_FINISH);
            compressed.resize(z.total_out);
            deflateEnd(&z);
            payload = compressed;
        }
        // The CRC covers the uncompressed data, so it stays correct even when declaredSize lies.
        const std::uint32_t crc = std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), uInt(entry.data.size())));
        const std::uint32_t size = entry.declaredSize >= 0 ? std::uint32_t(entry.declaredSize)
                                                           : std::uint32_t(entry.data.size());
        // Recorded so the central directory record can point back to this local header.
        const std::uint32_t offset = std::uint32_t(out.size());
        const std::uint16_t method = entry.deflate ? 8 : 0;
        // Local file header: signature, version needed, flags, method, fixed time and date fields,
        // CRC, compressed size, declared size, name length and an empty extra field.
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, method);
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, std::uint32_t(payload.size()));
        put32(out, size);
        put16(out, std::uint16_t(entry.name.size()));
        put16(out, 0);
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.insert(out.end(), payload.begin(), payload.end());

        // Central directory record repeating the same values, plus version made by, empty comment,
        // disk number and attribute fields, and the offset of the local header.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, std::uint32_t(payload.size()));
        put32(central, size);
        put16(central, std::uint16_t(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central.insert(central.end(), entry.name.begin(), entry.name.end());
    }
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // End record: zero disk numbers, the entry count twice, the directory size and offset, and no
    // comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint16_t(entries.size()));
    put16(out, std::uint16_t(entries.size()));
    put32(out, std::uint32_t(central.size()));
    put32(out, centralOffset);
    put16(out, 0);
    return out;
}
