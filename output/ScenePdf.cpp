/*
 * Turns page scenes into a PDF. writeScenePdf paints each scene's nodes into a content stream
 * under a y-flip, wraps the stream in a page object with its resources and link annotations, and
 * hands that page to PdfDocumentBuilder. The builder reserves the catalog and page-tree references
 * when it is built, so pages can name their parent before the tree exists. finish must come after
 * the last page, because the page count, the embedded fonts and the collected warnings all depend
 * on every page having been painted.
 */
#include "output/ScenePdf.h"

#include "model/Links.h"

#include <algorithm>
#include <cctype>

namespace pagora::output {

PdfDict linkAnnotation(const LinkArea& link) {
    // The bounds start at the first corner, so the loop needs no sentinel values; the loop below
    // reads indices 3 to 0, so a link needs at least four corners.
    double minX = link.corners[0].x, maxX = minX, minY = link.corners[0].y, maxY = minY;
    for (const model::Point& p : link.corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    PdfArray rect;
    for (double v : {minX, minY, maxX, maxY})
        rect.items.emplace_back(raw(num(v, 3)));
    PdfArray quad;
    for (int i = 3; i >= 0; --i) {
        // Each corner adds its x and then its y, giving eight numbers for four corners.
        quad.items.emplace_back(raw(num(link.corners[static_cast<std::size_t>(i)].x, 3)));
        quad.items.emplace_back(raw(num(link.corners[static_cast<std::size_t>(i)].y, 3)));
    }
    return PdfDict{{"Type", name("Annot")},
                   {"Subtype", name("Link")},
                   {"Rect", rect},
                   {"QuadPoints", quad},
                   {"Border", array({0, 0, 0})},
                   {"A", PdfDict{{"S", name("URI")}, {"URI", str(link.url)}}}};
}

PdfDocumentBuilder::PdfDocumentBuilder(const text::HbFontRegistry& registry,
                                       const AssetLookup& assets, FontSubsetting subsetting)
    : catalog_(writer_.alloc()), pageTree_(writer_.alloc()), fonts_(writer_, registry, subsetting),
      images_(writer_), painter_(writer_, fonts_, images_, assets) {}

ScenePdfResult PdfDocumentBuilder::finish(const DocumentInfo& info, const std::string& language) {
    const std::size_t count = kids_.items.size();
    // The reserved page-tree reference gets its content only now, with a Count equal to the number
    // of pages added.
    writer_.set(pageTree_, PdfDict{{"Type", name("Pages")}, {"Kids", kids_}, {"Count", count}});
    // The fonts are embedded after every page is painted, because only then are all used glyphs
    // known.
    fonts_.finish();
    const PdfRef infoRef = writer_.add(infoDictionary(info));
    PdfDict catalogDict{{"Type", name("Catalog")}, {"Pages", pageTree_}};
    if (!language.empty()) catalogDict.set("Lang", str(language));
    if (info.title) catalogDict.set("ViewerPreferences", PdfDict{{"DisplayDocTitle", true}});
    writer_.set(catalog_, catalogDict);

    ScenePdfResult result;
    result.warnings = fonts_.warnings();
    result.warnings.insert(result.warnings.end(), images_.warnings().begin(),
                           images_.warnings().end());
    result.warnings.insert(result.warnings.end(), painter_.warnings().begin(),
                           painter_.warnings().end());
    // The writer is finished last, after every reserved object has been set.
    result.bytes = writer_.finish(catalog_, infoRef);
    return result;
}

bool isExportableLink(std::string_view url) {
    return model::isAllowedLink(url);
}

ScenePdfResult writeScenePdf(const std::vector<PageScene>& scenes,
                             const text::HbFontRegistry& registry, const AssetLookup& assets,
                             const ScenePdfOptions& options) {
    // 1. Reserve the catalog and the page tree.
    // 2. One page per scene: content in the flipped page space, resources, link annotations.
    // 3. Fonts after all pages, when every glyph is known; then info and catalog.
    PdfDocumentBuilder document(registry, assets, options.subsetting);
    PdfWriter& writer = document.writer();
    PdfPainter& painter = document.painter();
    for (const PageScene& scene : scenes) {
        // This flips the scene's y-down space: with a height of 600, the scene point (10, 50)
        // lands at (10, 550) in PDF space.
        const model::Matrix pageTransform{1, 0, 0, -1, 0, scene.height};
        ContentStream content;
        ResourceSet resources;
        // Saving and restoring keeps each page's graphics state balanced around the flip.
        content.save();
        content.cm(pageTransform);
        painter.paint(content, resources, scene.nodes, pageTransform);
        content.restore();
        const PdfRef contents = writer.addStream(PdfDict{}, content.toString());
        const double box[] = {0, 0, scene.width, scene.height};
        PdfDict page{{"Type", name("Page")},
                     {"Parent", document.pageTree()},
                     {"MediaBox", numbers(box)},
                     {"Resources", resources.toDict()},
                     {"Contents", contents}};
        // These are the link areas gathered while this scene was painted.
        const auto links = painter.takeLinks();
        if (!links.empty()) {
            PdfArray annots;
            for (const LinkArea& link : links)
                if (isExportableLink(link.url))
                    annots.items.emplace_back(writer.add(linkAnnotation(link)));
            if (!annots.items.empty()) page.set("Annots", annots);
        }
        // The page object is written after its annotations so that it can refer to them.
        document.addPage(writer.add(page));
    }
    return document.finish(options.info, options.language);
}

} // namespace pagora::output
