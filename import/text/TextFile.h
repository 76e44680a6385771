#pragma once
// Choosing the converter for a text document by its name and first bytes.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/text/ParagraphCollector.h"

namespace pagora::import::text {

// The extensions of text documents the program imports.
inline const std::vector<std::string> TEXT_EXTENSIONS = {"txt",  "text", "md",    "markdown",
                                                         "html", "htm",  "xhtml", "docx"};

// The converter for the file: DOCX by extension (docx, docm) or by a ZIP signature on a file not
// named as text; legacy .doc refused with a warning; Markdown and HTML by extension (HTML also by
// an html start on files not named .txt); plain text otherwise.
Converted textFileToParagraphs(std::span<const std::uint8_t> bytes, std::string_view fileName);

// The text after the last dot, lower-cased (the whole name when there is no dot).
std::string lowerExtension(std::string_view fileName);

} // namespace pagora::import::text
