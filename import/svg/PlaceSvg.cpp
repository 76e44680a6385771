/*
 * Places an SVG file or a Windows metafile on the edited publication. The drawing becomes either
 * one picture frame holding the SVG text as an image asset, or the publication's own items. Bytes
 * are first decoded to UTF-8 text, and metafiles are first converted to SVG. Everything then goes
 * through placeSvgText, which hands the items case to placeSvgItems. Each entry point returns a
 * ContentImportResult whose warnings are prefixed with the file name. Its itemId is set only after
 * the insertion step succeeds.
 */
#include "import/svg/PlaceSvg.h"

#include <algorithm>
#include <memory>

#include "import/metafile/MetafileConvert.h"
#include "import/metafile/MetafileObjects.h"
#include "import/picture/PlaceImage.h"
#include "import/svg/SvgItems.h"
#include "model/Ids.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "svg/SvgDrawing.h"

namespace pagora::svgimport {

namespace {

enum class SvgPlacement { Picture, Shapes };

// CSS pixels to points.
constexpr double kPointsPerUnit = 0.75;

std::string baseName(const std::string& fileName) {
    // Both separators count, so "C:\art\logo.svg" gives "logo.svg". A name without any separator
    // is returned whole.
    const auto slash = fileName.find_last_of("/\\");
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// The text of an SVG file as UTF-8: a UTF-8 byte order mark is dropped, UTF-16 is converted.
std::string decodeText(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        bytes = bytes.subspan(3);
    if (bytes.size() >= 2 &&
        ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // After the two-byte order mark, each pair of bytes forms one UTF-16 unit, so FF FE 41 00
        // gives "A". A trailing odd byte is ignored.
        const bool little = bytes[0] == 0xFF;
        std::u16string wide;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += static_cast<char16_t>(little ? bytes[i] | bytes[i + 1] << 8
                                                 : bytes[i] << 8 | bytes[i + 1]);
        // Lone surrogates are dropped.
        return metafile::utf8(wide);
    }
    // Bytes without a UTF-16 byte order mark are taken as UTF-8 unchanged.
    return std::string(bytes.begin(), bytes.end());
}

// The drawing rebuilt as items, centred on the drop point or the page centre within the active
// margin box, inserted with its pictures and stories in one step labelled "Insert SVG" and
// selected.
core::ContentImportResult placeSvgItems(core::Editor& editor, const std::string& text,
                                        const std::string& name,
                                        std::optional<model::Point> dropPoint) {
    core::ContentImportResult result;
    svg::ReadOptions readOptions;
    readOptions.keepGroups = true;
    const svg::Drawing drawing = svg::readSvgDrawing(text, readOptions);
    const model::Rect box = picture::activeMarginBox(editor);
    ItemsOptions options;
    options.maxWidth = box.width;
    options.maxHeight = box.height;
    const std::size_t dot = name.find_last_of('.');
    // The items are named after the file stem, so "logo.svg" becomes "logo". A name starting with
    // its only dot, such as ".svg", is kept whole.
    options.name = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const model::Publication& doc = *editor.publication();
    const model::Point centre =
        dropPoint.value_or(model::Point{doc.setup.width / 2, doc.setup.height / 2});
    // The size is computed before the position so that the top-left corner can be put half a size
    // away from the centre. For example, a centre of (300, 400) and a size of 100 × 50 place the
    // corner at (250, 375).
    const PlacedSize size = placedSize(drawing, options);
    options.x = centre.x - size.width / 2;
    options.y = centre.y - size.height / 2;
    SvgItems items = drawingToItems(drawing, options);
    for (const std::string& warning : items.warnings)
        result.warnings.push_back(name + ": " + warning);
    // When there is no item to insert, only the conversion warnings come back.
    if (!items.item) return result;

    const std::string containerId = editor.activeContainerId();
    const std::string itemId = items.item->id;
    // Asset bytes go into the editor's store, keyed by asset id, outside the step. The failure
    // branch below removes them again.
    for (const ItemsAsset& a : items.assets)
        editor.mutableAssets()[a.asset.id] = a.bytes;
    core::ApplyOptions applyOptions;
    applyOptions.selectionAfter = core::Selection{{itemId}, std::nullopt};
    bool applied = false;
    try {
        applied = editor.apply(
            "Insert SVG",
            [&](model::Publication& working) {
                // Assets and stories are added to the working copy before the item itself.
                for (const ItemsAsset& a : items.assets)
                    model::addAsset(working, a.asset);
                for (const model::Story& story : items.stories)
                    model::putStory(working, story);
                model::insertItem(working, containerId, *items.item);
            },
            applyOptions);
    } catch (const model::ItemOperationError&) {
        applied = false;
    }
    if (!applied) {
        for (const ItemsAsset& a : items.assets)
            editor.mutableAssets().erase(a.asset.id);
        result.warnings.push_back(name + ": the drawing could not be inserted.");
        return result;
    }
    result.itemId = itemId;
    return result;
}

core::ContentImportResult placeSvgText(core::Editor& editor, std::string text,
                                       const std::string& name,
                                       std::optional<model::Point> dropPoint,
                                       SvgPlacement placement) {
    // In the items mode the warnings come from drawingToItems, not from the reader's
    // drawing.warnings.
    if (placement == SvgPlacement::Shapes) return placeSvgItems(editor, text, name, dropPoint);
    // 1. Read the drawing; nothing drawable places nothing.
    // 2. Natural size at 0.75 pt per unit, scaled down into the margin box, centred.
    // 3. One step adds the asset and the frame and selects it.
    core::ContentImportResult result;
    const svg::Drawing drawing = svg::readSvgDrawing(text);
    for (const std::string& warning : drawing.warnings)
        result.warnings.push_back(name + ": " + warning);
    // An invalid drawing, or one with nothing drawable, inserts nothing and returns only the
    // reader's warnings.
    if (!drawing.valid || !svg::hasDrawables(drawing.root)) return result;

    const double naturalWidth = drawing.width * kPointsPerUnit;
    const double naturalHeight = drawing.height * kPointsPerUnit;
    const model::Rect box = picture::activeMarginBox(editor);
    // The scale is capped at 1, so a drawing is only ever shrunk. For example, 800 × 600 units
    // gives 600 × 450 pt, and a 450 × 700 box then gives a scale of min(1, 0.75, 1.56) = 0.75, for
    // a final size of 450 × 337.5.
    const double scale = std::min({1.0, box.width / naturalWidth, box.height / naturalHeight});
    const double width = naturalWidth * scale, height = naturalHeight * scale;
    const model::Publication& doc = *editor.publication();
    const model::Point centre =
        dropPoint.value_or(model::Point{doc.setup.width / 2, doc.setup.height / 2});

    model::Asset asset;
    asset.id = model::makeId("asset");
    asset.kind = model::AssetKind::Image;
    asset.mime = "image/svg+xml";
    asset.name = name;
    // This is the length of the decoded UTF-8 text, which is also what gets stored, not the length
    // of the original file bytes.
    asset.byteLength = static_cast<double>(text.size());
    core::ContentImportResult placed =
        picture::insertPictureFrame(editor, asset, core::Bytes(text.begin(), text.end()),
                                    {centre.x - width / 2, centre.y - height / 2, width, height},
                                    "Insert SVG", name + ": the drawing could not be inserted.");
    // The reader's warnings are placed ahead of any warning from the insertion.
    placed.warnings.insert(placed.warnings.begin(), result.warnings.begin(), result.warnings.end());
    return placed;
}

} // namespace

core::ContentImportResult placeSvg(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                   const std::string& fileName,
                                   std::optional<model::Point> dropPoint) {
    // Files given to this entry point always become a single picture frame.
    return placeSvgText(editor, decodeText(bytes), baseName(fileName), dropPoint,
                        SvgPlacement::Picture);
}

namespace {

core::ContentImportResult placeMetafileAs(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                          const std::string& fileName,
                                          std::optional<model::Point> dropPoint,
                                          SvgPlacement placement) {
    core::ContentImportResult result;
    const std::string name = baseName(fileName);
    if (!metafile::isEmf(bytes) && !metafile::isWmf(bytes)) {
        result.warnings.push_back(name + ": not a Windows metafile (WMF/EMF).");
        return result;
    }
    metafile::MetafileResult converted;
    try {
        // EMF is tested first, so bytes that pass both tests are converted as EMF.
        converted =
            metafile::isEmf(bytes) ? metafile::convertEmf(bytes) : metafile::convertWmf(bytes);
    } catch (const metafile::MetafileError& e) {
        result.warnings.push_back(name + ": " + e.what());
        return result;
    }
    const std::size_t dot = name.find_last_of('.');
    // The extension is replaced, so "chart.emf" becomes "chart.svg" and a name without a dot gets
    // ".svg" appended.
    const std::string svgName = (dot == std::string::npos ? name : name.substr(0, dot)) + ".svg";
    result = placeSvgText(editor, std::move(converted.svg), svgName, dropPoint, placement);
    // The count is the total number of skipped operations, but at most the first five type names
    // are listed. This warning is added even when the placement inserted nothing.
    if (converted.unsupported > 0) {
        std::string names;
        for (std::size_t i = 0; i < converted.unsupportedTypes.size() && i < 5; ++i)
            names += (i ? ", " : "") + converted.unsupportedTypes[i];
        result.warnings.push_back(name + ": " + std::to_string(converted.unsupported) +
                                  " unsupported drawing operation(s) were skipped (" + names +
                                  ").");
    }
    return result;
}

} // namespace

core::ContentImportResult placeMetafile(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                        const std::string& fileName,
                                        std::optional<model::Point> dropPoint) {
    return placeMetafileAs(editor, bytes, fileName, dropPoint, SvgPlacement::Picture);
}

core::ContentImportResult placeSvgShapes(core::Editor& editor, std::span<const std::uint8_t> bytes,
                                         const std::string& fileName,
                                         std::optional<model::Point> dropPoint) {
    // Metafiles are recognised by their content before the bytes are treated as SVG text.
    if (metafile::isEmf(bytes) || metafile::isWmf(bytes))
        return placeMetafileAs(editor, bytes, fileName, dropPoint, SvgPlacement::Shapes);
    return placeSvgText(editor, decodeText(bytes), baseName(fileName), dropPoint,
                        SvgPlacement::Shapes);
}

core::Importer svgImporter() {
    // The fields are id, label, file extensions, MIME types and the place function.
    return core::Importer{"import.svg", "SVG drawing", {"svg"}, {"image/svg+xml"}, placeSvg};
}

core::Importer svgShapesImporter() {
    // With no extensions and no MIME types, this importer is reached only by its id.
    return core::Importer{"import.svgShapes", "SVG drawing as shapes", {}, {}, placeSvgShapes};
}

core::Importer metafileImporter() {
    return core::Importer{"import.metafile",
                          "Windows metafile",
                          {"emf", "wmf"},
                          {"image/emf", "image/wmf", "image/x-emf", "image/x-wmf"},
                          placeMetafile};
}

} // namespace pagora::svgimport
