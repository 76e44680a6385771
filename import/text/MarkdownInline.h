#pragma once
// The inline part of the Markdown dialect the program reads: escapes, code spans, emphasis,
// strikethrough, links, images (as their alt text), autolinks, line-break tags and entities.

#include <string_view>

#include "import/text/ParagraphCollector.h"

namespace pagora::import::text {

// Appends the runs of one block's text (lines already joined, hard breaks as U+2028) to the open
// paragraph, each run with `base` overlaid by the spans around it.
void appendMarkdownInline(std::u16string_view text, ParagraphCollector& out,
                          const RunFormat& base = {});

} // namespace pagora::import::text
