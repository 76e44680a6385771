/*
 * Each picture kind is recognised by its signature and then read by a small per-kind parser for
 * pixel size and, where the format stores it, resolution. `sized` rejects sizes that are not
 * positive or do not fit in an int. `positiveDpi` rejects resolutions that are not positive and
 * finite, and rounds the rest. JPEG walks its segments through `forEachJpegSegment` and reads
 * orientation and resolution from the EXIF TIFF structure. TIFF itself goes through
 * `TiffDirectory`, whose `TiffError` turns into no result. Header offsets are only dereferenced
 * after a length check has shown they are inside the data.
 */
#include "import/picture/ImageSniff.h"

#include "import/picture/JpegSegments.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "import/picture/ByteReader.h"
#include "import/picture/TiffDirectory.h"

namespace pagora::picture {

namespace {

// Rounds half up to two decimals: 299.996 becomes floor(30000.1) / 100, which is 300.
double roundDpi(double dpi) {
    return std::floor(dpi * 100 + 0.5) / 100;
}

std::optional<double> positiveDpi(double dpi) {
    // Written as `!(dpi > 0)` so that NaN is rejected as well as zero and negatives. `isfinite`
    // then rejects infinity.
    if (!(dpi > 0) || !std::isfinite(dpi)) return std::nullopt;
    return roundDpi(dpi);
}

// False when the text would run past the end. The length test subtracts rather than adds, so it
// cannot overflow.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t at, const char* text) {
    const std::size_t n = std::strlen(text);
    return at <= bytes.size() && n <= bytes.size() - at &&
           std::memcmp(bytes.data() + at, text, n) == 0;
}

// The 64-bit parameters let callers pass unsigned 32-bit header fields and negated values without
// wrapping before this check.
std::optional<ImageInfo> sized(const char* mime, std::int64_t width, std::int64_t height) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max())
        return std::nullopt;
    ImageInfo info;
    info.mime = mime;
    info.pixelWidth = static_cast<int>(width);
    info.pixelHeight = static_cast<int>(height);
    return info;
}

std::optional<ImageInfo> sniffPng(const ByteReader& in) {
    // The header chunk gives the size; the chunks up to the image data may give a pHYs.
    if (in.size() < 24 || !startsWith(in.bytes(), 12, "IHDR")) return std::nullopt;
    // Width and height are the big-endian words at 16 and 20, inside the IHDR chunk. The size
    // check of 24 guarantees both reads.
    auto info = sized("image/png", *in.be32(16), *in.be32(20));
    if (!info) return std::nullopt;
    std::size_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the advance
    // of 12 + length. The walk stops at the first chunk whose header or data runs past the end.
    while (in.has(pos, 8)) {
        const std::size_t length = *in.be32(pos);
        const auto type = in.bytes().subspan(pos + 4, 4);
        if (std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0)
            break;
        if (!in.has(pos + 8, length)) break;
        // pHYs holds X pixels per unit at data offset 0, and the unit byte at data offset 8 (pos +
        // 16) is 1 for metres. Multiplying by 0.0254 gives pixels per inch: 11811 px/m becomes
        // 299.9994, which rounds to 300.
        if (std::memcmp(type.data(), "pHYs", 4) == 0 && length >= 9 && *in.u8(pos + 16) == 1)
            info->dpi = positiveDpi(*in.be32(pos + 8) * 0.0254);
        pos += 12 + length;
    }
    return info;
}

struct ExifFacts {
    std::optional<int> orientation;
    std::optional<double> dpi;
};

// Orientation and resolution from the first directory of the TIFF structure inside an EXIF
// segment.
ExifFacts readExif(std::span<const std::uint8_t> tiff) {
    ExifFacts facts;
    const ByteReader in(tiff);
    if (in.size() < 8) return facts;
    bool big;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        big = false;
    } else if (tiff[0] == 'M' && tiff[1] == 'M') {
        big = true;
    } else {
        return facts;
    }
    // The byte-order mark chooses the endianness for every later read. An offset that points
    // outside the data gives no count, so no facts are returned.
    const std::size_t directory = *in.u32(4, big);
    const auto count = in.u16(directory, big);
    if (!count) return facts;
    std::optional<double> resolution;
    // When no unit entry is present, the resolution is taken as per inch.
    int unit = 2;
    // Directory entries are 12 bytes each and start 2 bytes after the count. The loop ends at the
    // first entry that is not wholly inside the data, even if the count claims more entries.
    for (std::size_t i = 0; i < *count && in.has(directory + 2 + i * 12, 12); ++i) {
        const std::size_t at = directory + 2 + i * 12;
        const std::uint16_t tag = *in.u16(at, big);
        const std::uint16_t type = *in.u16(at + 2, big);
        if (tag == 274 || tag == 296) {
            // A short value sits in the first two bytes of the value field. For the 4-byte types,
            // the low 16 bits of the 32-bit value are used.
            const int v = type == 4 || type == 9 ? static_cast<int>(*in.u32(at + 8, big) & 0xFFFF)
                                                 : *in.u16(at + 8, big);
            if (tag == 274)
                facts.orientation = v;
            else
                unit = v;
        } else if (tag == 282 && type == 5) {
            // A rational is stored elsewhere, at the offset held in the value field, as a
            // numerator and a denominator. A zero denominator or an offset outside the data leaves
            // the resolution unset.
            const std::size_t valueAt = *in.u32(at + 8, big);
            const auto num = in.u32(valueAt, big), den = in.u32(valueAt + 4, big);
            if (num && den && *den != 0) resolution = static_cast<double>(*num) / *den;
        } else if (tag == 282 && (type == 3 || type == 4 || type == 9)) {
            // Some writers store the resolution as a plain integer.
            resolution = type == 3 ? *in.u16(at + 8, big) : *in.u32(at + 8, big);
        }
    }
    if (resolution) {
        // Unit 2 is per inch and unit 3 is per centimetre, converted by 2.54. Any other unit
        // leaves the dpi empty.
        if (unit == 2)
            facts.dpi = positiveDpi(*resolution);
        else if (unit == 3)
            facts.dpi = positiveDpi(*resolution * 2.54);
    }
    return facts;
}

std::optional<ImageInfo> sniffJpeg(const ByteReader& in) {
    // Walks the markers up to the start of scan: JFIF and EXIF segments give resolution and
    // orientation, the first start-of-frame segment the size.
    std::optional<double> jfifDpi, exifDpi;
    std::optional<int> orientation;
    std::optional<ImageInfo> info;
    // A JFIF segment starts with "JFIF" and a zero byte. Byte 7 is the density unit (1 per inch, 2
    // per centimetre), and bytes 8 and 9 are the big-endian horizontal density.
    forEachJpegSegment(in.bytes(), [&](std::uint8_t marker, std::span<const std::uint8_t> segment) {
        if (marker == 0xE0 && startsWith(segment, 0, "JFIF") && segment.size() >= 12 &&
            segment[4] == 0) {
            const double density = segment[8] << 8 | segment[9];
            if (segment[7] == 1)
                jfifDpi = positiveDpi(density);
            else if (segment[7] == 2)
                jfifDpi = positiveDpi(density * 2.54);
        } else if (marker == 0xE1 && startsWith(segment, 0, "Exif") && segment.size() >= 6 &&
                   segment[4] == 0 && segment[5] == 0) {
            // The TIFF structure starts after the six-byte "Exif" header with its two zero bytes.
            const ExifFacts facts = readExif(segment.subspan(6));
            exifDpi = facts.dpi;
            orientation = facts.orientation;
        } else if (isJpegFrameMarker(marker)) {
            // After the precision byte, a frame segment stores the height at 1 and 2 and the width
            // at 3 and 4, so the width is passed first. A frame segment shorter than 5 bytes still
            // ends the walk, with no size.
            if (segment.size() >= 5)
                info =
                    sized("image/jpeg", segment[3] << 8 | segment[4], segment[1] << 8 | segment[2]);
            // Returning false stops the walk at the first frame, so segments after it are never
            // read.
            return false;
        }
        return true;
    });
    if (!info) return std::nullopt;
    // A JFIF resolution takes precedence over an EXIF one.
    info->dpi = jfifDpi ? jfifDpi : exifDpi;
    if (orientation && *orientation != 1) info->orientation = orientation;
    return info;
}

std::optional<ImageInfo> sniffWebp(const ByteReader& in) {
    const auto bytes = in.bytes();
    if (startsWith(bytes, 12, "VP8 ")) {
        // The lossy form is checked for a fixed three-byte start code. Width and height are then
        // taken as the low 14 bits of the 16-bit words at 26 and 28.
        if (in.size() < 30 || bytes[23] != 0x9D || bytes[24] != 0x01 || bytes[25] != 0x2A)
            return std::nullopt;
        return sized("image/webp", *in.le16(26) & 0x3FFF, *in.le16(28) & 0x3FFF);
    }
    if (startsWith(bytes, 12, "VP8L")) {
        if (in.size() < 25 || bytes[20] != 0x2F) return std::nullopt;
        // The lossless form follows a one-byte signature with 32 bits holding width − 1 in bits 0
        // to 13 and height − 1 in bits 14 to 27. A value of 0 therefore gives 1 × 1.
        const std::uint32_t v = *in.le32(21);
        return sized("image/webp", (v & 0x3FFF) + 1, ((v >> 14) & 0x3FFF) + 1);
    }
    if (startsWith(bytes, 12, "VP8X")) {
        if (in.size() < 30) return std::nullopt;
        // The extended form stores 24-bit width − 1 at 24 and height − 1 at 27. Reading 32 bits at
        // 26 and shifting right by 8 drops byte 26 and keeps bytes 27 to 29.
        const std::int64_t w = (*in.le32(24) & 0xFFFFFF) + 1;
        const std::int64_t h = (*in.le32(26) >> 8) + 1;
        return sized("image/webp", w, h);
    }
    return std::nullopt;
}

std::optional<ImageInfo> sniffBmp(const ByteReader& in) {
    const auto headerSize = in.le32(14);
    if (!headerSize) return std::nullopt;
    // A header size of 12 is the short header with 16-bit width and height at 18 and 20. Longer
    // headers need at least 40 bytes and use signed 32-bit sizes.
    if (*headerSize == 12) {
        const auto w = in.le16(18), h = in.le16(20);
        if (!w || !h) return std::nullopt;
        return sized("image/bmp", *w, *h);
    }
    if (*headerSize < 40 || in.size() < 46) return std::nullopt;
    const std::int64_t w = static_cast<std::int32_t>(*in.le32(18));
    const std::int64_t h = static_cast<std::int32_t>(*in.le32(22));
    // A negative height (top-down rows), or a negative width, is counted by its magnitude.
    auto info = sized("image/bmp", w < 0 ? -w : w, h < 0 ? -h : h);
    if (!info) return std::nullopt;
    // The horizontal resolution is stored in pixels per metre and is only used when positive.
    const std::int32_t ppm = static_cast<std::int32_t>(*in.le32(38));
    if (ppm > 0) info->dpi = positiveDpi(ppm * 0.0254);
    return info;
}

std::optional<ImageInfo> sniffTiff(std::span<const std::uint8_t> bytes) {
    try {
        const TiffDirectory dir(bytes);
        const auto w = dir.value(tiff_tag::ImageWidth), h = dir.value(tiff_tag::ImageLength);
        if (!w || !h) return std::nullopt;
        // Huge 64-bit values are clamped to 2^40 before the signed cast so that the cast cannot
        // wrap. `sized` then rejects anything above int's range.
        auto info =
            sized("image/tiff", static_cast<std::int64_t>(std::min<std::uint64_t>(*w, 1ull << 40)),
                  static_cast<std::int64_t>(std::min<std::uint64_t>(*h, 1ull << 40)));
        if (!info) return std::nullopt;
        if (const auto res = dir.rational(tiff_tag::XResolution)) {
            const auto unit = dir.value(tiff_tag::ResolutionUnit).value_or(2);
            if (unit == 2)
                info->dpi = positiveDpi(*res);
            else if (unit == 3)
                info->dpi = positiveDpi(*res * 2.54);
        }
        return info;
    } catch (const TiffError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<ImageInfo> sniffImage(std::span<const std::uint8_t> bytes) {
    // Twelve bytes cover every signature test below and the GIF size words at 6 to 9.
    if (bytes.size() < 12) return std::nullopt;
    const ByteReader in(bytes);
    if (bytes[0] == 0x89 && startsWith(bytes, 1, "PNG")) return sniffPng(in);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8) return sniffJpeg(in);
    if (startsWith(bytes, 0, "GIF8")) return sized("image/gif", *in.le16(6), *in.le16(8));
    if (startsWith(bytes, 0, "RIFF") && startsWith(bytes, 8, "WEBP")) return sniffWebp(in);
    if (startsWith(bytes, 0, "BM")) return sniffBmp(in);
    // The byte-order mark must be followed by 42 in that same byte order.
    if ((startsWith(bytes, 0, "II") && bytes[2] == 0x2A && bytes[3] == 0) ||
        (startsWith(bytes, 0, "MM") && bytes[2] == 0 && bytes[3] == 0x2A))
        return sniffTiff(bytes);
    return std::nullopt;
}

bool isConvertibleMime(const std::string& mime) {
    return mime == "image/gif" || mime == "image/bmp" || mime == "image/x-ms-bmp" ||
           mime == "image/tiff" || mime == "image/webp";
}

} // namespace pagora::picture
