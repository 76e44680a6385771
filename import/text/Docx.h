#pragma once
// Word (DOCX) documents as styled paragraphs: headings and other well-known styles map to the
// publication's styles, numbering to list paragraphs, direct run formatting to run properties,
// tables to tab-separated paragraphs.

#include <cstdint>
#include <span>

#include "import/text/ParagraphCollector.h"

namespace pagora::import::text {

// A package that cannot be read (not a ZIP, damaged, too large, no document or no body) gives no
// paragraphs and one warning saying why.
Converted docxToParagraphs(std::span<const std::uint8_t> bytes);

} // namespace pagora::import::text
