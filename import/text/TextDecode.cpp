/*
 * Decodes file bytes to UTF-16 when no encoding is declared. decodeText picks a decoder in a fixed
 * order: byte-order mark, then a zero-byte probe for unmarked UTF-16, then strict UTF-8, then
 * Windows-1252, which accepts any byte. decodeUtf8Strict reports bad input as an empty optional
 * instead of replacing bytes, which lets decodeText fall back to Windows-1252 for the whole input.
 */
#include "import/text/TextDecode.h"

#include <algorithm>

namespace pagora::import::text {

namespace {

// Windows-1252 for 0x80 to 0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined and stay as they
// are.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::u16string decodeUtf16(std::span<const std::uint8_t> bytes, bool littleEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Each pair of bytes becomes one code unit: for bytes 41 00, little-endian gives 0x0041
        // and big-endian gives 0x4100.
        const unsigned lo = littleEndian ? bytes[i] : bytes[i + 1];
        const unsigned hi = littleEndian ? bytes[i + 1] : bytes[i];
        out.push_back(static_cast<char16_t>(lo | hi << 8));
    }
    // A dangling odd byte cannot be a character.
    if (bytes.size() % 2) out.push_back(u'\uFFFD');
    return out;
}

std::u16string decodeWindows1252(std::span<const std::uint8_t> bytes) {
    std::u16string out(bytes.size(), u'\0');
    std::transform(bytes.begin(), bytes.end(), out.begin(), windows1252);
    return out;
}

} // namespace

char16_t windows1252(std::uint8_t byte) {
    // Bytes outside 0x80 to 0x9F map to the code point of the same value; only that range goes
    // through the table.
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t(byte);
}

std::optional<std::u16string> decodeUtf8Strict(std::span<const std::uint8_t> bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0, min = 0;
        // The lead byte fixes the sequence length and its payload bits. min is the smallest code
        // point that length may encode, so an overlong form such as C0 80 (payload 0) fails the
        // range check below.
        if ((b & 0xE0) == 0xC0) {
            length = 2, cp = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3, cp = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4, cp = b & 0x07, min = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the input fails the whole decode rather than being
        // truncated.
        if (i + length > n) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const std::uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            // Above U+FFFF the code point is split into a surrogate pair: U+1F600 minus 0x10000 is
            // 0xF600, giving 0xD83D (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += length;
    }
    return out;
}

std::u16string decodeText(std::span<const std::uint8_t> bytes) {
    // 1. A byte-order mark decides.
    // 2. Without one, zero bytes at only odd (or only even) positions of the first 512 bytes show
    //    UTF-16 text of mostly Latin characters, little-endian (or big-endian).
    // 3. Otherwise strict UTF-8, else Windows-1252.
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        const auto rest = bytes.subspan(3);
        // After a UTF-8 mark, content that is not valid UTF-8 still falls back to Windows-1252;
        // the mark itself is never decoded.
        if (auto text = decodeUtf8Strict(rest)) return *text;
        return decodeWindows1252(rest);
    }
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return decodeUtf16(bytes.subspan(2), true);
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return decodeUtf16(bytes.subspan(2), false);
    if (bytes.size() >= 4) {
        const std::size_t probe = std::min<std::size_t>(bytes.size(), 512);
        std::size_t even = 0, odd = 0;
        for (std::size_t i = 0; i < probe; ++i)
            if (bytes[i] == 0) ++(i % 2 ? odd : even);
        // Zeros decide only if they fill more than a quarter of the probed bytes and the other
        // parity has none. For "A\0B\0" the zeros sit at 1 and 3, and 2 * 4 > 4, so it is read as
        // UTF-16LE. Inputs under 4 bytes skip the probe.
        if (odd * 4 > probe && even == 0) return decodeUtf16(bytes, true);
        if (even * 4 > probe && odd == 0) return decodeUtf16(bytes, false);
    }
    if (auto text = decodeUtf8Strict(bytes)) return *text;
    return decodeWindows1252(bytes);
}

} // namespace pagora::import::text
