#pragma once
// Language tags to hyphenation keys, and the pattern set behind each key.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pagora::text {

// The key of the built-in American English patterns.
inline constexpr std::string_view BUILTIN_HYPHENATION_KEY = "en-us";

// The hyphenation key of a language tag ("en-AU" -> "en-gb", "de-CH" -> "de-ch", "no" -> "nb",
// "bs" -> "hr", "fr-CA" -> "fr"), or nothing when no pattern set serves the language. Tags are
// compared case-insensitively and "_" is accepted as a subtag separator.
std::optional<std::string> hyphenationKey(std::string_view tag);

// The pattern set loaded for a key ("de" -> "de-1996"), or nothing for an unknown key. `en-us` is
// listed too, although it is built in.
std::optional<std::string_view> patternSetForKey(std::string_view key);

// Every key with a pattern set, `en-us` included, in alphabetical order.
std::vector<std::string_view> hyphenationKeys();

} // namespace pagora::text
