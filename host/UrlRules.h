#pragma once
// Which links the host hands to the system's default handler.

#include <optional>
#include <string>
#include <string_view>

namespace pagora::host {

// Longest link accepted, in bytes of UTF-8.
inline constexpr std::size_t kMaxUrlBytes = 4096;

// Nothing when `url` may be opened, else the refusal message:
// 1. it must start with "https://" or "http://" followed by at least one character, or with
//    "mailto:" ("only http(s) and mailto URLs can be opened");
// 2. it must be at most 4096 bytes long and
// 3. hold no control character (U+0000–U+001F, U+007F–U+009F), no Unicode white space and none of
//    " < > \ ^ ` | ("URL contains characters that are not allowed"). Text that is not UTF-8 is
//    refused the same way.
std::optional<std::string> urlRefusal(std::string_view url);

} // namespace pagora::host
