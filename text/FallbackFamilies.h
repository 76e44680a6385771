#pragma once
// Which families are tried, in order, for a character that the chosen face cannot draw.

#include <string>
#include <string_view>
#include <vector>

namespace pagora::text {

// The ISO 15924 code of a code point's script ("Latn", "Hani", "Zyyy" for common characters).
std::string scriptCodeOf(char32_t codePoint);

// True for the Chinese tags that ask for traditional characters: the lower-cased tag contains
// "hant", "-tw", "-hk" or "-mo".
bool isTraditionalChinese(std::string_view language);

// The families tried for a code point before every registered family: for Han the order that
// suits the language, for an emoji-presentation character Noto Emoji then its script's families,
// otherwise its script's families (none for scripts without an entry).
std::vector<std::string> fallbackFamilies(char32_t codePoint, std::string_view language);

// The part of the language that changes fallbackFamilies' answer for this code point: empty
// unless the code point is Han, then the primary subtag plus "t" for traditional Chinese.
std::string fallbackLanguageKey(char32_t codePoint, std::string_view language);

} // namespace pagora::text
