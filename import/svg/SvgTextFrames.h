#pragma once
// SVG text as a text box with its story: one paragraph per line, one run per paragraph carrying
// the text's font, size, weight, style, decoration, colour and language.

#include <optional>
#include <utility>

#include "import/svg/SvgFill.h"
#include "model/Item.h"
#include "model/Story.h"
#include "svg/SvgDrawing.h"

namespace pagora::svgimport {

// The text box over the text's estimated extent, with `toPage` mapping the text's user space
// onto the page; the story already names the box. None for text without lines.
std::optional<std::pair<model::Item, model::Story>>
textToFrame(const svg::Text& text, const model::Matrix& toPage, const Warn& warn);

} // namespace pagora::svgimport
