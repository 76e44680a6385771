#pragma once
// Writes page scenes as a PDF document, one page per scene at the page's trim size: the
// smallest complete use of the writer, font and image embedders and the painter. Bleed, marks
// and imposition belong to the export stage built on top of the same pieces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/PageScene.h"
#include "output/PdfFonts.h"
#include "output/PdfPainter.h"
#include "output/PdfWriter.h"
#include "text/HbFontRegistry.h"

namespace pagora::output {

struct ScenePdfOptions {
    DocumentInfo info;
    FontSubsetting subsetting = FontSubsetting::Enabled;
    std::string language; // /Lang of the catalog when not empty
};

struct ScenePdfResult {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings; // fonts, then images, then painting
};

// True for the link schemes a document may carry (http, https, mailto, in any letter case);
// anything else, script links in particular, is never written as an annotation.
bool isExportableLink(std::string_view url);

// The PDF of `scenes`. Page content is drawn in the scene's y-down space through the page
// transform [1 0 0 -1 0 height]; link nodes with an exportable scheme become URI link
// annotations.
ScenePdfResult writeScenePdf(const std::vector<PageScene>& scenes,
                             const text::HbFontRegistry& registry, const AssetLookup& assets,
                             const ScenePdfOptions& options = {});

} // namespace pagora::output
