#pragma once
// The system's language tag, read the way the C library reads it (LC_ALL, then LC_MESSAGES, then
// LANG), without any interface toolkit, so the window and the command-line tool agree on it: new
// publications take their paper size and units from it.

#include <string>
#include <string_view>

namespace pagora::core {

// A POSIX locale name as a language tag: "en_US.UTF-8" → "en-US", "sr_RS@latin" → "sr-RS",
// "zh_TW.Big5" → "zh-TW"; empty for "C", "POSIX", "C.UTF-8", an empty name or anything that is
// not made of letters, digits, "_" and "-".
std::string localeTagFromPosix(std::string_view name);

// The language tag of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty, or
// "en-GB" when none names a language.
std::string systemLocaleTag();

} // namespace pagora::core
