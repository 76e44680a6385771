#pragma once
// Turning the bytes of a text file into UTF-16 text when the file does not say its encoding.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pagora::import::text {

// The text of a file: a byte-order mark chooses UTF-8, UTF-16LE or UTF-16BE; without one, zero
// bytes in the first 512 bytes reveal UTF-16 without a mark; otherwise strict UTF-8, and when the
// bytes are not valid UTF-8, Windows-1252. Never fails: every byte sequence decodes.
std::u16string decodeText(std::span<const std::uint8_t> bytes);

// The bytes as UTF-8, or none when they are not well-formed UTF-8 (overlong forms, surrogates and
// code points above U+10FFFF are refused).
std::optional<std::u16string> decodeUtf8Strict(std::span<const std::uint8_t> bytes);

// The character a Windows-1252 byte stands for; its five undefined positions keep their value.
char16_t windows1252(std::uint8_t byte);

} // namespace pagora::import::text
