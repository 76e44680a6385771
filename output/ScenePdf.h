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

// The objects every exported PDF shares: the writer with the catalog (object 1) and page tree
// (object 2) reserved, the font and image embedders and the painter. Pages are added in order;
// `finish` writes the page tree, the fonts (once every glyph is known), the information
// dictionary and the catalog.
class PdfDocumentBuilder {
public:
    PdfDocumentBuilder(const text::HbFontRegistry& registry, const AssetLookup& assets,
                       FontSubsetting subsetting = FontSubsetting::Enabled);

    PdfWriter& writer() { return writer_; }
    FontEmbedder& fonts() { return fonts_; }
    ImageEmbedder& images() { return images_; }
    PdfPainter& painter() { return painter_; }
    PdfRef pageTree() const { return pageTree_; }
    // Appends a page object (whose /Parent is pageTree()) to the page tree.
    void addPage(PdfRef page) { kids_.items.emplace_back(page); }

    // The file, with /Lang when `language` is not empty and /ViewerPreferences
    // << /DisplayDocTitle true >> when the information has a title. Warnings come from fonts,
    // then images, then painting. Call once.
    ScenePdfResult finish(const DocumentInfo& info, const std::string& language);

private:
    PdfWriter writer_;
    PdfRef catalog_;
    PdfRef pageTree_;
    FontEmbedder fonts_;
    ImageEmbedder images_;
    PdfPainter painter_;
    PdfArray kids_;
};

// A URI link annotation over the link's corners (/Rect their bounds, /QuadPoints the corners
// from the fourth to the first, 3 decimals) without a border.
PdfDict linkAnnotation(const LinkArea& link);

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
