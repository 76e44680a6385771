/*
 * Decides whether a link may be opened. urlRefusal checks the scheme prefix, then the byte length,
 * and then decodes the text one UTF-8 code point at a time with decode, refusing at the first
 * malformed sequence or at any character that isForbidden rejects. decode moves the shared
 * position forward only when it succeeds.
 */
#include "host/UrlRules.h"

#include <cstdint>

namespace pagora::host {
namespace {

// The code points with the Unicode White_Space property outside ASCII control characters.
bool isWhiteSpace(std::uint32_t c) {
    return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
           (c >= 0x09 && c <= 0x0D);
}

bool isForbidden(std::uint32_t c) {
    // Covers the C0 controls, DEL together with the C1 controls, and all white space, including
    // the plain space and the ASCII tab-to-carriage-return range.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || isWhiteSpace(c)) {
        return true;
    }
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '|':
        return true;
    default:
        return false;
    }
}

// Decodes one UTF-8 sequence at `at`; nothing for malformed, overlong or surrogate sequences.
std::optional<std::uint32_t> decode(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    int length = 0;
    std::uint32_t c = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        // Continuation bytes (10xxxxxx) and the bytes 0xF8–0xFF cannot start a sequence.
        return std::nullopt;
    }
    if (at + static_cast<std::size_t>(length) > text.size()) {
        return std::nullopt;
    }
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // The smallest code point each length may carry; e.g. C0 80 decodes to 0, which is below 0x80,
    // so it is refused as overlong.
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    at += static_cast<std::size_t>(length);
    return c;
}

} // namespace

std::optional<std::string> urlRefusal(std::string_view url) {
    const auto hasPrefixAndMore = [url](std::string_view prefix) {
        return url.size() > prefix.size() && url.substr(0, prefix.size()) == prefix;
    };
    // The http(s) prefixes need at least one character after them, while "mailto:" on its own
    // passes this check.
    if (!hasPrefixAndMore("https://") && !hasPrefixAndMore("http://") &&
        url.substr(0, 7) != "mailto:") {
        return "only http(s) and mailto URLs can be opened";
    }
    const std::string notAllowed = "URL contains characters that are not allowed";
    if (url.size() > kMaxUrlBytes) {
        return notAllowed;
    }
    for (std::size_t at = 0; at < url.size();) {
        const std::optional<std::uint32_t> c = decode(url, at);
        if (!c || isForbidden(*c)) {
            return notAllowed;
        }
    }
    return std::nullopt;
}

} // namespace pagora::host
