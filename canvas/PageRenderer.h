#pragma once
// Whole pages on a QPainter: the page scene painted on paper and clipped to the page, the scene
// cache the canvas draws from, thumbnails, and pages as PNG images.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QImage>

#include "canvas/GlyphCache.h"
#include "canvas/ImageCache.h"
#include "canvas/ScenePainter.h"
#include "model/Publication.h"
#include "output/PageScene.h"
#include "output/PdfPainter.h"
#include "output/SceneBuilder.h"
#include "text/LayoutResult.h"

class QPainter;

namespace pagora::canvas {

// A page cannot be rendered at the size asked for (beyond the pixel budget).
class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most pixels a rendered page (PNG export, thumbnail) may have.
inline constexpr std::uint64_t kMaxPagePixels = 100'000'000;

// Where painting finds glyph outlines and pictures.
struct PageSources {
    GlyphCache* glyphs = nullptr; // glyph runs are skipped without one
    ImageCache* images = nullptr; // pictures show as decoding boxes without one
    output::AssetLookup assets;   // the bytes of image assets by id
};

struct RenderPageOptions {
    bool placeholders = true;
    bool paper = true; // fill the page with white first
    bool clip = true;  // clip to the scene's page clip (page and bleed)
    const std::map<std::string, model::Matrix>* itemOverrides = nullptr;
};

// Paints `scene` with the painter's current transform (page points to device pixels).
void renderPage(QPainter& painter, const output::PageScene& scene, const PageSources& sources,
                const RenderPageOptions& options = {});

// Page scenes of one publication and layout value. Asking with another publication or layout
// drops every scene of the earlier ones, so the cache never keeps an edited-away version alive.
class SceneCache {
public:
    // The scene of the page, or null for a page the publication does not have.
    const output::PageScene* page(const std::shared_ptr<const model::Publication>& document,
                                  const std::shared_ptr<const text::LayoutResult>& layout,
                                  int pageIndex, const output::AssetLookup& assets,
                                  bool includeMaster = true, bool allPartnerItems = false,
                                  const text::HbFontRegistry* fonts = nullptr);
    // The scene of a master on its own (its left side with `leftSide`), or null for a master the
    // publication does not have.
    const output::PageScene* master(const std::shared_ptr<const model::Publication>& document,
                                    const std::shared_ptr<const text::LayoutResult>& layout,
                                    const std::string& masterId, bool leftSide,
                                    const output::AssetLookup& assets,
                                    const text::HbFontRegistry* fonts = nullptr);
    std::size_t size() const { return scenes_.size(); }
    void clear();

private:
    // Forgets the scenes of an earlier publication or layout; false without both.
    bool use(const std::shared_ptr<const model::Publication>& document,
             const std::shared_ptr<const text::LayoutResult>& layout);

    std::shared_ptr<const model::Publication> document_;
    std::shared_ptr<const text::LayoutResult> layout_;
    std::map<std::string, output::PageScene> scenes_;
};

// How big a thumbnail is: a scale, or a width, or the largest size within a box.
struct ThumbnailSize {
    double scale = 0;      // used when positive
    double width = 0;      // else this width, when positive
    double maxWidth = 160; // else within maxWidth × maxHeight
    double maxHeight = 0;  // 0: unlimited
};

// The page drawn into a new image of max(1, round(width × scale)) × max(1, round(height ×
// scale)) pixels, without placeholders. Throws RenderError beyond the pixel budget.
QImage renderThumbnail(const model::Publication& document, const text::LayoutResult& layout,
                       int pageIndex, const PageSources& sources, const ThumbnailSize& size = {});

// Throws the RenderError of renderPagePng when the page would exceed the pixel budget at `dpi`.
void checkPagePixels(const model::Publication& document, int pageIndex, double dpi);

// The page as PNG bytes at `dpi` (round(width × dpi / 72) pixels wide), pictures decoded before
// painting, placeholders not drawn. Throws RenderError "Page {n} would be {w} × {h} pixels at
// {dpi} dpi, more than the limit of 100 million pixels" before allocating anything, and
// RenderError "PNG encoding failed" when the image cannot be encoded.
std::vector<std::uint8_t> renderPagePng(const model::Publication& document,
                                        const text::LayoutResult& layout,
                                        const text::HbFontRegistry& registry,
                                        const output::AssetLookup& assets, int pageIndex,
                                        double dpi = 150);

} // namespace pagora::canvas
