/*
 * Turns UTF-16LE, Windows-1252 and UTF-8 byte spans into text. UTF-16 reading stops at the first
 * zero unit. Windows-1252 maps each byte to exactly one code point. UTF-8 is decoded one sequence
 * at a time, and each bad lead byte becomes U+FFFD.
 */
#include "import/pub/TextDecoding.h"

#include <array>

namespace pagora::import::pub {

std::u16string readUtf16Le(Bytes bytes) {
    std::u16string out;
    // The i + 1 bound skips an odd trailing byte rather than reading past the span.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(readU16(bytes, i));
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

std::string windows1252ToUtf8(Bytes bytes) {
    // Code points of bytes 0x80-0x9F; 0 marks the undefined ones, which keep their own value.
    static constexpr std::array<char16_t, 32> kHigh = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        char32_t c = b;
        // Bytes outside 0x80-0x9F are already their own code point, since Windows-1252 matches
        // ASCII and Latin-1 there.
        if (b >= 0x80 && b < 0xA0 && kHigh[b - 0x80] != 0) c = kHigh[b - 0x80];
        appendUtf8(out, c);
    }
    return out;
}

std::string checkedUtf8(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        // The lead byte fixes the sequence length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx
        // gives 4. Continuation bytes and bytes of 0xF8 and above give 0, which marks the sequence
        // invalid.
        std::size_t length = b < 0x80         ? 1
                             : (b >> 5) == 6  ? 2
                             : (b >> 4) == 14 ? 3
                             : (b >> 3) == 30 ? 4
                                              : 0;
        char32_t c = length == 1   ? b
                     : length == 2 ? (b & 0x1F)
                     : length == 3 ? (b & 0x0F)
                                   : (b & 0x07);
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::array<char32_t, 5> kMinimum = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))) {
            valid = false;
        }
        if (!valid) {
            appendUtf8(out, 0xFFFD);
            // Only the lead byte is consumed on failure, so the bytes after it are tried again.
            // For example, E2 82 41 gives U+FFFD, U+FFFD, then "A".
            ++i;
            continue;
        }
        appendUtf8(out, c);
        i += length;
    }
    return out;
}

} // namespace pagora::import::pub
