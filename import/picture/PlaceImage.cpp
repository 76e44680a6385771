/*
 * Importing a picture file runs sniff, make embeddable and check that PNG or JPEG bytes decode.
 * Any failure ends the import with a warning and nothing inserted. The size comes from the
 * resolution, clamped into the active page's margin box. `insertPictureFrame` then stores the
 * bytes, adds the asset and the frame in one editor step, and removes the bytes again if that step
 * does not apply. `imageImporter` registers `placeImage` for the listed extensions and MIME types.
 */
#include "import/picture/PlaceImage.h"

#include <algorithm>
#include <memory>

#include "import/picture/Embeddable.h"
#include "import/picture/ImageSniff.h"
#include "import/picture/RgbaImage.h"
#include "model/Ids.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/Structure.h"
#include "output/ImageDecode.h"

namespace pagora::picture {

namespace {

// Both slash and backslash count as separators, so Windows and POSIX paths both yield the bare
// file name.
std::string baseName(const std::string& fileName) {
    const auto slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Why PNG or JPEG bytes cannot be drawn, or nothing when they can: such files are kept as they
// are, so they are checked here rather than when the page is first drawn.
std::optional<std::string> embeddedProblem(std::span<const std::uint8_t> bytes,
                                           const std::string& mime) {
    // The decoders run only for their checks, and their results are discarded.
    try {
        if (mime == "image/png")
            (void)output::decodePng(bytes);
        else if (mime == "image/jpeg")
            (void)output::parseJpeg(bytes);
    } catch (const output::ImageError& e) {
        return std::string(e.what());
    } catch (const std::bad_alloc&) {
        return std::string("The picture is too large to decode.");
    }
    return std::nullopt;
}

} // namespace

model::Rect activeMarginBox(const core::Editor& editor) {
    const model::Publication& doc = *editor.publication();
    // The active page is clamped into range. A publication with no pages uses page 0.
    const int page = std::clamp(editor.view().activePage, 0,
                                std::max(0, static_cast<int>(doc.pages.size()) - 1));
    const model::PageMargins m = model::pageMargins(doc, page);
    // Width and height are at least 1, so the scale in `placeImage` never divides by zero.
    const double width = std::max(1.0, doc.setup.width - m.left - m.right);
    const double height = std::max(1.0, doc.setup.height - m.top - m.bottom);
    return {m.left, m.top, width, height};
}

core::ContentImportResult placeImage(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                     const std::string& fileName,
                                     std::optional<model::Point> dropPoint) {
    // 1. Sniff; an unknown file inserts nothing.
    // 2. Make it embeddable. A picture that cannot be decoded is not inserted: an empty-looking
    //    frame would hide that the file is unusable.
    // 3. Natural size from the resolution, scaled down to the margin box, centred on the drop
    //    point or the page.
    // 4. One step adds the asset and the frame, fills the frame with the picture and selects it.
    core::ContentImportResult result;
    const std::string name = baseName(fileName);
    const auto info = sniffImage(bytes);
    if (!info) {
        result.warnings.push_back(name + ": not a supported image (PNG, JPEG, GIF, WebP, BMP).");
        return result;
    }
    Embeddable embeddable = toEmbeddable(bytes, info->mime, info->dpi);
    if (embeddable.warning) {
        result.warnings.push_back(name + ": " + *embeddable.warning);
        return result;
    }
    if (const auto problem = embeddedProblem(embeddable.bytes, embeddable.mime)) {
        result.warnings.push_back(name + ": " + *problem);
        return result;
    }
    // The orientation is only reported; the picture is still inserted.
    if (info->orientation)
        result.warnings.push_back(name + ": EXIF orientation " +
                                  std::to_string(*info->orientation) +
                                  " is not applied by every output.");

    model::Asset asset;
    asset.id = model::makeId("asset");
    asset.kind = model::AssetKind::Image;
    asset.mime = embeddable.mime;
    asset.name = name;
    asset.pixelWidth = info->pixelWidth;
    asset.pixelHeight = info->pixelHeight;
    asset.byteLength = static_cast<double>(embeddable.bytes.size());

    // A resolution outside 10 to 10000 dpi, or a missing one, falls back to `kDefaultDpi`.
    const double dpi =
        info->dpi && *info->dpi >= 10 && *info->dpi <= 10000 ? *info->dpi : kDefaultDpi;
    // The natural size is in points: pixels × 72 / dpi. For example, 3000 px at 300 dpi is 720 pt.
    const double naturalWidth = info->pixelWidth * 72 / dpi;
    const double naturalHeight = info->pixelHeight * 72 / dpi;
    const model::Rect box = activeMarginBox(editor);
    // The scale is capped at 1, so small pictures are never enlarged. A 720 × 480 pt picture in a
    // 500 pt wide box scales by 500 / 720 to 500 × 333.3.
    const double scale = std::min({1.0, box.width / naturalWidth, box.height / naturalHeight});
    const double width = naturalWidth * scale, height = naturalHeight * scale;
    const model::Publication& doc = *editor.publication();
    // The frame is centred on this point without clamping, so a drop near an edge can place it
    // partly off the page.
    const model::Point centre =
        dropPoint.value_or(model::Point{doc.setup.width / 2, doc.setup.height / 2});
    core::ContentImportResult placed =
        insertPictureFrame(editor, asset, std::move(embeddable.bytes),
                           {centre.x - width / 2, centre.y - height / 2, width, height},
                           "Insert picture", name + ": the picture could not be inserted.");
    // Warnings gathered before insertion, such as the orientation note, are placed ahead of any
    // insertion warning.
    placed.warnings.insert(placed.warnings.begin(), result.warnings.begin(), result.warnings.end());
    return placed;
}

core::ContentImportResult insertPictureFrame(core::Editor& editor, const model::Asset& asset,
                                             core::Bytes bytes, const model::Rect& box,
                                             const std::string& label, const std::string& failure) {
    core::ContentImportResult result;
    const model::Item frame = model::newImageFrame(box, asset.id);
    const std::string containerId = editor.activeContainerId();
    // The bytes are stored before the step runs, and removed again below when it does not apply or
    // throws `ItemOperationError`.
    editor.mutableAssets()[asset.id] = std::make_shared<const core::Bytes>(std::move(bytes));
    core::ApplyOptions options;
    options.selectionAfter = core::Selection{{frame.id}, std::nullopt};
    bool applied = false;
    try {
        applied = editor.apply(
            label,
            [&](model::Publication& working) {
                model::addAsset(working, asset);
                model::insertItem(working, containerId, frame);
                model::setImageFit(working, frame.id, model::ImageFit::Fill);
            },
            options);
    } catch (const model::ItemOperationError&) {
        applied = false;
    }
    if (!applied) {
        editor.mutableAssets().erase(asset.id);
        result.warnings.push_back(failure);
        return result;
    }
    // The item id is set only when the step applied.
    result.itemId = frame.id;
    return result;
} // namespace pagora::picture

// The handler is `placeImage`, reached for these file extensions and MIME types.
core::Importer imageImporter() {
    return core::Importer{
        "import.image",
        "Picture",
        {"png", "jpg", "jpeg", "jpe", "jfif", "gif", "webp", "bmp", "dib", "tif", "tiff"},
        {"image/png", "image/jpeg", "image/gif", "image/webp", "image/bmp", "image/x-ms-bmp",
         "image/tiff"},
        placeImage};
}

} // namespace pagora::picture
