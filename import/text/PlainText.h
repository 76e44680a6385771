#pragma once
// Plain text files: one paragraph per line.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/Story.h"

namespace pagora::import::text {

// One unstyled paragraph per line (lines end at CR LF, CR, LF, U+0085 and U+2029; a final empty
// line is dropped), without the control characters that have no meaning in a story; tabs, column
// breaks and frame breaks stay. No line at all gives one empty paragraph.
std::vector<model::Paragraph> plainTextToParagraphs(std::u16string_view text);
std::vector<model::Paragraph> plainTextToParagraphs(std::span<const std::uint8_t> bytes);

// Splits at CR LF, CR and LF (and, with `unicodeBreaks`, U+0085 and U+2029); a final empty line
// is kept, so "a\n" gives {"a", ""}.
std::vector<std::u16string_view> splitLines(std::u16string_view text, bool unicodeBreaks);

} // namespace pagora::import::text
