#pragma once
// Where the lines of a paragraph may end: the Unicode line breaking rules, word boundaries from
// the dictionaries of Thai, Lao, Myanmar and Khmer (written without spaces), hyphenation points
// and soft hyphens.

#include <span>
#include <string_view>
#include <vector>

namespace pagora::text {

inline constexpr char16_t SOFT_HYPHEN = 0x00AD;

// A place after which a line may end.
struct BreakOpportunity {
    int pos = 0;           // offset after which the line may end
    bool required = false; // a forced break (after LINE_BREAK, COLUMN_BREAK, FRAME_BREAK, ...)
    bool hyphen = false;   // a line ending here shows a hyphen
    bool operator==(const BreakOpportunity&) const = default;
};

// The break opportunities of a paragraph text, sorted by position without duplicates, the last
// one being {len, required, not hyphen} ({0, not required} for an empty text). Steps:
// 1. UAX #14 over the text with column and frame breaks read as line breaks and field
//    placeholders as letters; forced only after a forced-break character, hyphen after a soft
//    hyphen.
// 2. Word starts inside stretches of Thai, Lao, Myanmar and Khmer text, from the dictionary word
//    segmenter of the stretch's language.
// 3. Hyphenation positions (sorted or not) not already present, as hyphen breaks.
// `language` is a BCP 47 tag selecting the line breaking locale.
std::vector<BreakOpportunity> breakOpportunities(std::u16string_view text,
                                                 std::string_view language,
                                                 std::span<const int> hyphenPositions);

} // namespace pagora::text
