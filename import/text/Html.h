#pragma once
// HTML documents and clipboard fragments as styled paragraphs: block elements start paragraphs,
// headings, quotes, captions and lists map to the publication's styles, inline elements and the
// simple CSS of style elements and attributes become run formatting, tables are flattened.

#include <string_view>
#include <vector>

#include "import/text/ParagraphCollector.h"

namespace pagora::import::text {

struct HtmlOptions {
    // The size relative font sizes start from, in points.
    double baseFontSize = 12;
};

// Converts the body (or, when the text marks one with StartFragment and EndFragment comments,
// only the fragment) of the HTML text.
Converted parseHtml(std::u16string_view html, const HtmlOptions& options = {});

// The paragraphs alone.
std::vector<model::Paragraph> htmlToParagraphs(std::u16string_view html);

} // namespace pagora::import::text
