#pragma once
// List numbering: the marker text each list paragraph of a story shows, and the number formats.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Attributes.h"

namespace pagora::text {

// The number `n` written in a list number format: bijective base 26 letters for the alphabetic
// formats (1 → a, 27 → aa), roman numerals without an upper limit (4000 → mmmm), decimal
// otherwise. Alphabetic and roman formats write "0" for n ≤ 0.
std::string formatListNumber(std::int64_t n, model::NumberFormat format);

// One marker per paragraph of a story, from each paragraph's resolved list (none for a paragraph
// outside a list). A bullet shows its character ("•" when empty). Numbering counts on only across
// consecutive paragraphs whose numbering settings (format, prefix, suffix, indent) are the same;
// any other paragraph, a nested level included, makes the next number restart at its `start`.
std::vector<std::optional<std::u16string>>
listMarkers(std::span<const std::optional<model::ListStyle>> lists);

} // namespace pagora::text
