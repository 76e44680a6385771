/*
 * Paints prepared page scenes onto a QPainter, keeps built scenes for one publication and layout
 * pair, and rasterises whole pages for thumbnails and PNG export. renderPage copies the sources
 * and options into a PaintContext and passes the scene's nodes to paintNodes. SceneCache builds
 * page and master scenes on first request and stores them by a string key. Any call with a
 * different publication or layout pointer empties the cache first. Thumbnails and PNG export both
 * work out a scale, size the image with pixelSize, check it against kMaxPagePixels, and then let
 * drawPage build a fresh scene and paint it with renderPage.
 */
#include "canvas/PageRenderer.h"

#include <cmath>
#include <sstream>

#include <QBuffer>
#include <QPainter>

#include "model/Structure.h"

namespace pagora::canvas {

void renderPage(QPainter& painter, const output::PageScene& scene, const PageSources& sources,
                const RenderPageOptions& options) {
    // Saves here and restores at the end, so the render hints and the clip set below never reach
    // the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (options.paper) painter.fillRect(QRectF(0, 0, scene.width, scene.height), Qt::white);
    if (options.clip)
        painter.setClipRect(QRectF(scene.clip.x, scene.clip.y, scene.clip.width, scene.clip.height),
                            Qt::IntersectClip);
    PaintContext context;
    context.glyphs = sources.glyphs;
    context.placeholders = options.placeholders;
    context.itemOverrides = options.itemOverrides;
    const QTransform device = painter.transform();
    // Device pixels per page point, taken as the length of the mapped x unit vector. For example,
    // scale(2, 2) gives 2, and a 2× scale rotated 90° still gives 2. A degenerate transform falls
    // back to 1.
    context.pixelScale = std::hypot(device.m11(), device.m12());
    if (context.pixelScale <= 0) context.pixelScale = 1;
    // Captures `sources` by reference, which is fine because the context only lives for the
    // paintNodes call below. Bytes carried by the node win over the asset lookup. Returning null
    // makes paintNode draw a faint box or nothing.
    context.image = [&sources](const output::ImageNode& node) -> const QImage* {
        if (!sources.images) return nullptr;
        if (node.bytes) return sources.images->picture(node.assetId, *node.bytes);
        if (!sources.assets) return nullptr;
        const auto bytes = sources.assets(node.assetId);
        if (!bytes) return nullptr;
        return sources.images->picture(node.assetId, *bytes);
    };
    paintNodes(painter, scene.nodes, context);
    painter.restore();
}

const output::PageScene* SceneCache::page(const std::shared_ptr<const model::Publication>& document,
                                          const std::shared_ptr<const text::LayoutResult>& layout,
                                          int pageIndex, const output::AssetLookup& assets,
                                          bool includeMaster, bool allPartnerItems,
                                          const text::HbFontRegistry* fonts) {
    // Runs first, so scenes from an older publication or layout are dropped before the key is
    // looked up.
    if (!use(document, layout)) return nullptr;
    if (pageIndex < 0 || pageIndex >= static_cast<int>(document->pages.size())) return nullptr;
    // Page 2 with its master and without partner items gives "p:2:1:0". The "p:" and "m:" prefixes
    // keep page keys apart from master keys.
    const std::string key = "p:" + std::to_string(pageIndex) + ":" + (includeMaster ? "1" : "0") +
                            ":" + (allPartnerItems ? "1" : "0");
    auto found = scenes_.find(key);
    if (found == scenes_.end()) {
        output::SceneOptions options;
        options.assets = &assets;
        options.includeMaster = includeMaster;
        options.allPartnerItems = allPartnerItems;
        options.fonts = fonts;
        // Entries in a std::map stay where they are, so the returned pointer stays valid until
        // use() clears the cache or clear() runs.
        found = scenes_.emplace(key, output::buildPageScene(*document, *layout, pageIndex, options))
                    .first;
    }
    return &found->second;
}

const output::PageScene*
SceneCache::master(const std::shared_ptr<const model::Publication>& document,
                   const std::shared_ptr<const text::LayoutResult>& layout,
                   const std::string& masterId, bool leftSide, const output::AssetLookup& assets,
                   const text::HbFontRegistry* fonts) {
    if (!use(document, layout)) return nullptr;
    const model::MasterPagePtr master = model::masterById(*document, masterId);
    if (!master) return nullptr;
    // Left only when it is asked for and the master has a left side. Otherwise both requests share
    // the key "m:<id>".
    const bool left = leftSide && master->left;
    const std::string key = "m:" + masterId + (left ? "#left" : "");
    auto found = scenes_.find(key);
    if (found == scenes_.end()) {
        output::SceneOptions options;
        options.assets = &assets;
        options.fonts = fonts;
        found =
            scenes_
                .emplace(key, output::buildMasterScene(*document, *layout, masterId, left, options))
                .first;
    }
    return &found->second;
}

bool SceneCache::use(const std::shared_ptr<const model::Publication>& document,
                     const std::shared_ptr<const text::LayoutResult>& layout) {
    if (!document || !layout) return false;
    // Compares pointers, not contents. An equal publication in a new shared_ptr still empties the
    // cache.
    if (document != document_ || layout != layout_) {
        scenes_.clear();
        document_ = document;
        layout_ = layout;
    }
    return true;
}

void SceneCache::clear() {
    scenes_.clear();
    document_.reset();
    layout_.reset();
}

namespace {

struct PixelSize {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
};

PixelSize pixelSize(const model::Publication& document, double scale) {
    // Rounds half up. A 612 pt wide page at 150 dpi (scale 150/72) becomes 1275 px.
    const double w = std::floor(document.setup.width * scale + 0.5);
    const double h = std::floor(document.setup.height * scale + 0.5);
    // Non-finite or absurd sizes count as over the budget below.
    auto clampSize = [](double v) -> std::uint64_t {
        if (!std::isfinite(v) || v > 1e12) return 1'000'000'000'000ULL;
        // Sizes below one pixel, such as 0.4, become 1, so the image is never empty.
        return v < 1 ? 1 : static_cast<std::uint64_t>(v);
    };
    return {clampSize(w), clampSize(h)};
}

QImage drawPage(const model::Publication& document, const text::LayoutResult& layout, int pageIndex,
                const PageSources& sources, double scale, PixelSize size) {
    output::SceneOptions options;
    options.assets = &sources.assets;
    if (sources.glyphs) options.fonts = &sources.glyphs->registry();
    const output::PageScene scene = output::buildPageScene(document, layout, pageIndex, options);
    QImage image(static_cast<int>(size.width), static_cast<int>(size.height),
                 QImage::Format_ARGB32_Premultiplied);
    // The page scale is applied to the painter, so the scene stays in page points while the image
    // is in pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    RenderPageOptions render;
    // Exported images show no placeholder boxes for empty or failed frames.
    render.placeholders = false;
    renderPage(painter, scene, sources, render);
    return image;
}

} // namespace

QImage renderThumbnail(const model::Publication& document, const text::LayoutResult& layout,
                       int pageIndex, const PageSources& sources, const ThumbnailSize& size) {
    const double w = document.setup.width, h = document.setup.height;
    double scale = size.scale;
    // Precedence runs scale, then width, then the box. With the defaults, a 612 × 792 page gets
    // 160/612 ≈ 0.261. Adding maxHeight 100 gives min(0.261, 100/792 ≈ 0.126).
    if (scale <= 0 && size.width > 0) scale = size.width / w;
    if (scale <= 0) {
        scale = size.maxWidth / w;
        if (size.maxHeight > 0) scale = std::min(scale, size.maxHeight / h);
    }
    const PixelSize pixels = pixelSize(document, scale);
    if (pixels.width * pixels.height > kMaxPagePixels)
        throw RenderError("A thumbnail of " + std::to_string(pixels.width) + " × " +
                          std::to_string(pixels.height) +
                          " pixels is more than the limit of 100 million pixels");
    return drawPage(document, layout, pageIndex, sources, scale, pixels);
}

void checkPagePixels(const model::Publication& document, int pageIndex, double dpi) {
    const double scale = dpi / 72;
    const PixelSize pixels = pixelSize(document, scale);
    // `!(scale > 0)` also rejects zero, negative and NaN dpi. A 612 × 792 page at 150 dpi is 1275
    // × 1650, about 2.1 million pixels, which is well within the budget.
    if (!(scale > 0) || pixels.width * pixels.height > kMaxPagePixels) {
        std::ostringstream message;
        message << "Page " << pageIndex + 1 << " would be " << pixels.width << " × "
                << pixels.height << " pixels at " << dpi
                << " dpi, more than the limit of 100 million pixels; choose a lower resolution";
        throw RenderError(message.str());
    }
}

std::vector<std::uint8_t> renderPagePng(const model::Publication& document,
                                        const text::LayoutResult& layout,
                                        const text::HbFontRegistry& registry,
                                        const output::AssetLookup& assets, int pageIndex,
                                        double dpi) {
    // Checks before the caches and the image are created.
    checkPagePixels(document, pageIndex, dpi);
    const double scale = dpi / 72;
    const PixelSize pixels = pixelSize(document, scale);
    GlyphCache glyphs(registry);
    // Immediate decoding means pictures are ready when painting starts rather than arriving later.
    ImageCache images(DecodeMode::Immediate);
    const PageSources sources{&glyphs, &images, assets};
    const QImage image = drawPage(document, layout, pageIndex, sources, scale, pixels);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Encodes into an in-memory QByteArray through QBuffer, then copies the bytes out.
    if (!image.save(&buffer, "PNG")) throw RenderError("PNG encoding failed");
    return std::vector<std::uint8_t>(encoded.begin(), encoded.end());
}

} // namespace pagora::canvas
