/*
 * Percent-encodes and decodes one URI component byte by byte, leaving letters, digits and the nine
 * marks that isUnreserved accepts as they are.
 */
#include "host/UriComponent.h"

#include <QByteArray>
#include <QString>

namespace pagora::host {
namespace {

bool isUnreserved(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string encodeUriComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        // The unsigned cast keeps bytes above 0x7F from being negative, so the shift and mask
        // index kHex correctly; e.g. byte 0xC3 becomes %C3.
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> decodeUriComponent(std::string_view encoded) {
    std::string decoded;
    decoded.reserve(encoded.size());
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        if (encoded[at] != '%') {
            decoded += encoded[at];
            continue;
        }
        // An escape needs two more characters; a "%4" at the very end of the text fails here.
        if (encoded.size() - at < 3) {
            return std::nullopt;
        }
        const int high = hexValue(encoded[at + 1]);
        const int low = hexValue(encoded[at + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // E.g. "%2F" gives 2 * 16 + 15 = 47, the byte for '/'.
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two hex digits; the loop's own increment then moves past the escape.
        at += 2;
    }
    // An escape such as %00 could put a NUL into the text, so any result holding one is refused.
    if (decoded.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // Invalid UTF-8 decodes to replacement characters, so it does not survive the round trip.
    const QByteArray bytes(decoded.data(), static_cast<qsizetype>(decoded.size()));
    if (QString::fromUtf8(bytes).toUtf8() != bytes) {
        return std::nullopt;
    }
    return decoded;
}

} // namespace pagora::host
