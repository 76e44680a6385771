#pragma once
// The program's own Markdown dialect: a line-based reading of the common forms (headings, quotes,
// lists, fenced and indented code, pipe tables, emphasis, links) into styled paragraphs. It is
// deliberately not a full CommonMark reader: what it does not know stays as text.

#include <string_view>

#include "import/text/ParagraphCollector.h"

namespace pagora::import::text {

// Block quotes nest at most this deep; deeper ">" markers are read as text.
inline constexpr int kMaxMarkdownQuoteDepth = 16;
// Lists nest at most this deep; deeper items join the deepest level.
inline constexpr int kMaxMarkdownListDepth = 16;

Converted markdownToParagraphs(std::u16string_view text);

} // namespace pagora::import::text
