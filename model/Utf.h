#pragma once
// Conversions between the UTF-8 of files and identifiers and the UTF-16 of text.

#include <string>
#include <string_view>

namespace pagora::model {

// Invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace pagora::model
