/*
 * Converts bytes to and from standard base64 text using the "+" and "/" alphabet and "=" padding.
 * Encoding always pads to a multiple of four characters. Decoding skips space, tab, CR and LF, and
 * requires complete quads. It returns nullopt on any other character, on misplaced padding, on
 * data after a padded quad and on a trailing partial quad. Empty input decodes to an empty vector.
 */
#include "model/Base64.h"

namespace pagora::model {

namespace {

constexpr const char* kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // The exact output size: n bytes need ceil(n/3)*4 characters, for example 5 bytes need 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==": 0x4D is 0x4D0000 as v, whose 6-bit groups
    // 19 and 16 give "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = bytes[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    unsigned quad[4];
    int filled = 0;
    int padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            // Padding only completes the last quad: at its third or fourth place.
            if (filled < 2) return std::nullopt;
            ++padding;
            quad[filled++] = 0;
        } else {
            const int v = valueOf(c);
            // Once padding has started, a data character cannot follow it, so "ab=c" is rejected.
            if (v < 0 || padding > 0) return std::nullopt;
            quad[filled++] = static_cast<unsigned>(v);
        }
        if (filled == 4) {
            const unsigned v = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
            out.push_back(static_cast<std::uint8_t>(v >> 16));
            // Each "=" removes one byte: "TQ==" gives quad 19, 16, 0, 0, so v is 0x4D0000 and only
            // 0x4D is kept.
            if (padding < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
            if (padding < 1) out.push_back(static_cast<std::uint8_t>(v & 0xff));
            filled = 0;
            if (padding > 0) padding = 3; // nothing may follow a padded quad
        }
    }
    // Unpadded input whose length, ignoring whitespace, is not a multiple of four ends here.
    if (filled != 0) return std::nullopt;
    return out;
}

} // namespace pagora::model
