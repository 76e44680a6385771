#pragma once
// Conversions between the UTF-8 of files and identifiers and the UTF-16 of text.

#include <string>
#include <string_view>

namespace pagora::model {

// Invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string utf16ToUtf8(std::u16string_view text);
// Appends the code point (below U+110000, not a surrogate) as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

} // namespace pagora::model
