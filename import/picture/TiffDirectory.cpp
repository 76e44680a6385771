#include "import/picture/TiffDirectory.h"

#include "import/picture/ByteReader.h"

namespace pagora::picture {

namespace {

constexpr std::uint64_t kMaxValueCount = 4194304;
constexpr std::uint64_t kMaxEntries = 4096;
// What the values of all entries together may exceed the file length by: values may repeat or
// overlap, but not so often that a small file describes gigabytes of directory.
constexpr std::uint64_t kValueSlack = 65536;
constexpr std::uint64_t kMaxExactInteger = (std::uint64_t{1} << 53) - 1;

// Bytes per value of the entry types that are read; 0 for unknown types.
std::size_t typeSize(std::uint16_t type) {
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
    case 13: // IFD
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
    case 16: // LONG8
    case 17: // SLONG8
    case 18: // IFD8
        return 8;
    default:
        return 0;
    }
}

} // namespace

TiffDirectory::TiffDirectory(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    // 1. Header: byte order, version, the first directory's offset.
    // 2. Directory: 1–4096 entries of 12 bytes, each kept when its values lie in the file.
    // 3. The values of all kept entries may not add up to more than the file can hold.
    const ByteReader in(bytes);
    if (bytes.size() < 8) throw TiffError("Not a TIFF file (too short).");
    if (bytes[0] == 'I' && bytes[1] == 'I') {
        bigEndian_ = false;
    } else if (bytes[0] == 'M' && bytes[1] == 'M') {
        bigEndian_ = true;
    } else {
        throw TiffError("Not a TIFF file.");
    }
    const std::uint16_t version = *in.u16(2, bigEndian_);
    if (version == 43) throw TiffError("BigTIFF files are not supported.");
    if (version != 42) throw TiffError("Not a TIFF file.");
    const std::size_t directory = *in.u32(4, bigEndian_);
    const auto entryCount = in.u16(directory, bigEndian_);
    if (!entryCount) throw TiffError("TIFF data is truncated.");
    if (*entryCount == 0 || *entryCount > kMaxEntries)
        throw TiffError("TIFF directory is invalid.");
    if (!in.has(directory + 2, std::size_t{*entryCount} * 12))
        throw TiffError("TIFF data is truncated.");
    std::uint64_t totalValueBytes = 0;
    for (std::size_t i = 0; i < *entryCount; ++i) {
        const std::size_t at = directory + 2 + i * 12;
        const std::uint16_t tag = *in.u16(at, bigEndian_);
        const std::uint16_t type = *in.u16(at + 2, bigEndian_);
        const std::uint64_t count = *in.u32(at + 4, bigEndian_);
        const std::size_t size = typeSize(type);
        if (type == 2 || size == 0 || count == 0 || count > kMaxValueCount) continue;
        const std::uint64_t length = count * size;
        const std::size_t valuesAt = length <= 4 ? at + 8 : *in.u32(at + 8, bigEndian_);
        if (!in.has(valuesAt, static_cast<std::size_t>(length))) continue;
        totalValueBytes += length;
        if (totalValueBytes > bytes.size() + kValueSlack)
            throw TiffError("TIFF directory is invalid.");
        entries_.emplace(tag, Entry{type, count, valuesAt});
    }
}

std::uint64_t TiffDirectory::count(std::uint16_t tag) const {
    const auto it = entries_.find(tag);
    return it == entries_.end() ? 0 : it->second.count;
}

std::optional<std::uint64_t> TiffDirectory::value(std::uint16_t tag, std::uint64_t index) const {
    const auto it = entries_.find(tag);
    if (it == entries_.end() || index >= it->second.count) return std::nullopt;
    const Entry& e = it->second;
    const ByteReader in(bytes_);
    const std::size_t at = e.at + static_cast<std::size_t>(index) * typeSize(e.type);
    switch (e.type) {
    case 1:
    case 6:
    case 7:
        return *in.u8(at);
    case 3:
    case 8:
        return *in.u16(at, bigEndian_);
    case 4:
    case 9:
    case 13:
        return *in.u32(at, bigEndian_);
    case 16:
    case 17:
    case 18: {
        const std::uint64_t high = *in.u32(at + (bigEndian_ ? 0 : 4), bigEndian_);
        const std::uint64_t low = *in.u32(at + (bigEndian_ ? 4 : 0), bigEndian_);
        return high != 0 ? kMaxExactInteger : low;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> TiffDirectory::rational(std::uint16_t tag) const {
    const auto it = entries_.find(tag);
    if (it == entries_.end()) return std::nullopt;
    if (it->second.type != 5 && it->second.type != 10) {
        const auto v = value(tag);
        if (!v) return std::nullopt;
        return static_cast<double>(*v);
    }
    const ByteReader in(bytes_);
    const std::uint32_t num = *in.u32(it->second.at, bigEndian_);
    const std::uint32_t den = *in.u32(it->second.at + 4, bigEndian_);
    if (den == 0) return std::nullopt;
    if (it->second.type == 10)
        return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den);
    return static_cast<double>(num) / den;
}

} // namespace pagora::picture
