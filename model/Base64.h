#pragma once
// Standard Base64 (RFC 4648, "+/" alphabet, "=" padding), as data URIs and clipboard payloads
// carry bytes in text.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::model {

std::string base64Encode(std::span<const std::uint8_t> bytes);

// The bytes, or none when the text holds a character outside the alphabet, misplaced padding or
// a length that is not a multiple of four. Blanks and line breaks are skipped.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace pagora::model
