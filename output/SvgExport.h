#pragma once
// One page as a self-contained SVG document, written from the page scene: glyphs as outline
// paths defined once and placed with `use`, pictures as embedded data, gradients, clips,
// opacity and link areas.

#include <optional>
#include <string>

#include "model/Publication.h"
#include "output/PdfPainter.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::output {

struct SvgOptions {
    // Show the bleed around the page (the application leaves it out).
    bool includeBleed = false;
    // Draw a grey cross where a picture cannot be shown.
    bool placeholders = false;
    // Overrides of the root element's width and height attributes.
    std::optional<double> width;
    std::optional<double> height;
    // False leaves out the white background.
    bool background = true;
};

// The SVG text of the page at `pageIndex` (throws std::out_of_range "No page at index {i}" for a
// page the publication does not have). Attribute values are escaped and characters XML does not
// allow are dropped; links are written only for http, https and mailto; glyphs without an
// outline get neither a definition nor a `use`.
std::string exportSvg(const model::Publication& document, const text::LayoutResult& layout,
                      const text::HbFontRegistry& registry, const AssetLookup& assets,
                      int pageIndex, const SvgOptions& options = {});

// The text with the characters XML 1.0 does not allow (and malformed UTF-8) dropped and &, <, >
// and " escaped, for attribute values and element text.
std::string xmlEscape(std::string_view utf8);

} // namespace pagora::output
