/*
 * Decodes the first section of a property set stream into a map from property id to UTF-8 text or
 * a date. The section offset and each property offset come from the stream, and every read is
 * checked against the buffer first. A short or damaged stream therefore gives fewer entries rather
 * than a failed read. The code page property is located before any string is decoded, because it
 * decides how 8-bit strings are read.
 */
#include "import/pub/SummaryInformation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "import/pub/TextDecoding.h"

namespace pagora::import::pub {

namespace {

constexpr std::uint32_t kMaxProperties = 256;
constexpr std::uint16_t kTypeString = 30;
constexpr std::uint16_t kTypeWideString = 31;
constexpr std::uint16_t kTypeFileTime = 64;
constexpr std::uint32_t kCodePageProperty = 1;
constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageUtf16 = 1200;
// Milliseconds between 1601-01-01 (file time origin) and 1970-01-01.
constexpr double kFileTimeEpochOffsetMs = 11644473600000.0;
// The largest date a JavaScript-style time value holds (100 million days).
constexpr double kMaxDateMs = 8640000000000000.0;

// Keeps the text up to the first NUL, dropping it and anything after it; text with no NUL comes
// back whole.
std::string cutAtZero(std::string text) {
    const auto zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

} // namespace

std::map<std::uint32_t, SummaryValue> readSummaryInformation(Bytes bytes) {
    // 1. Check the byte-order word and find the first section.
    // 2. Read the (id, offset) pairs, capped at 256 and at the stream's end.
    // 3. Take the code page, then decode strings and file times; skip everything else.
    std::map<std::uint32_t, SummaryValue> result;
    // The first section's offset is the 32-bit value at byte 44, so at least 48 bytes are needed.
    if (bytes.size() < 48 || readU16(bytes, 0) != 0xFFFE) return result;
    const std::size_t section = readU32(bytes, 44);
    if (!fitsIn(bytes.size(), section, 8)) return result;

    struct Pair {
        std::uint32_t id;
        std::uint32_t offset;
    };
    std::vector<Pair> pairs;
    // A count above 256 is cut to 256, and pairs stop at the first one that does not fit in the
    // stream.
    const std::uint32_t count = std::min(readU32(bytes, section + 4), kMaxProperties);
    for (std::uint32_t k = 0; k < count && fitsIn(bytes.size(), section + 8 + 8 * k, 8); ++k) {
        pairs.push_back(
            {readU32(bytes, section + 8 + 8 * k), readU32(bytes, section + 12 + 8 * k)});
    }

    // Without a code page property, 8-bit strings are read as Windows-1252.
    int codePage = 1252;
    for (const Pair& pair : pairs) {
        if (pair.id == kCodePageProperty && fitsIn(bytes.size(), section + pair.offset + 4, 2)) {
            codePage = readU16(bytes, section + pair.offset + 4);
            break;
        }
    }

    for (const Pair& pair : pairs) {
        const std::size_t at = section + pair.offset;
        if (!fitsIn(bytes.size(), at, 8)) continue;
        const std::uint16_t type = readU16(bytes, at);
        const std::uint64_t length = readU32(bytes, at + 4);
        // The fitsIn check above guarantees at + 8 is within the buffer, so this cannot wrap;
        // string lengths are clamped to it.
        const std::size_t remaining = bytes.size() - (at + 8);
        if (type == kTypeString) {
            Bytes text = bytes.subspan(at + 8, std::min<std::uint64_t>(length, remaining));
            std::string decoded;
            if (codePage == kCodePageUtf8) {
                decoded = checkedUtf8(text);
            } else if (codePage == kCodePageUtf16) {
                decoded = utf16ToUtf8(readUtf16Le(text));
            } else {
                decoded = windows1252ToUtf8(text);
            }
            result[pair.id] = cutAtZero(std::move(decoded));
        } else if (type == kTypeWideString) {
            // A wide string length counts UTF-16 units, hence twice as many bytes; reading also
            // stops at a zero unit.
            Bytes text = bytes.subspan(at + 8, std::min<std::uint64_t>(2 * length, remaining));
            result[pair.id] = utf16ToUtf8(readUtf16Le(text));
        } else if (type == kTypeFileTime && fitsIn(bytes.size(), at, 12)) {
            const auto ticks = static_cast<std::int64_t>(readU64(bytes, at + 4));
            if (ticks <= 0) continue;
            // File time ticks are 100 ns, so dividing by 10000 gives milliseconds since 1601. For
            // example, 116444736000000000 ticks gives exactly 0 ms, which the range check below
            // then drops.
            const double ms = static_cast<double>(ticks) / 10000.0 - kFileTimeEpochOffsetMs;
            if (ms > 0 && ms < kMaxDateMs) {
                result[pair.id] = SummaryDate{static_cast<std::int64_t>(std::floor(ms + 0.5))};
            }
        }
    }
    return result;
}

} // namespace pagora::import::pub
