// Placing picture files through the editor: size from the resolution, fitting to the margin box,
// centring, the asset, the undo step, and the files that are not inserted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "PictureTestSupport.h"
#include "import/picture/ImageSniff.h"
#include "import/picture/PlaceImage.h"
#include "import/picture/PngEncode.h"
#include "model/NewPublication.h"
#include "model/Structure.h"

namespace pagora::picture {
namespace {

using testing::corpus;

// A letter page (612 × 792 pt) with half-inch margins: the margin box is 540 × 720 pt at (36, 36).
core::Editor letterEditor() {
    model::NewPublicationOptions options;
    options.width = 612;
    options.height = 792;
    return core::Editor(std::make_shared<const model::Publication>(model::newPublication(options)));
}

std::vector<std::uint8_t> pngOfSize(int width, int height, std::optional<double> dpi) {
    RgbaImage image = blankImage(width, height);
    std::fill(image.data.begin(), image.data.end(), 255);
    return encodePng(image, dpi);
}

model::ItemPtr placedItem(const core::Editor& editor, const core::ContentImportResult& r) {
    return r.itemId ? model::itemById(*editor.publication(), *r.itemId) : nullptr;
}

TEST(PlaceImage, SizesByResolutionFitsTheMarginBoxAndCentres) {
    struct Case {
        int width, height;
        std::optional<double> dpi;
        std::optional<model::Point> drop;
        model::Rect frame;
    };
    for (const Case& c : {
             // 300 dpi: 3000 px are 720 pt, scaled by 0.75 to the 540 pt box, on the page centre.
             Case{3000, 100, 300.0, std::nullopt, {36, 396 - 9, 540, 18}},
             // No resolution: 96 dpi, 144 × 72 px are 108 × 54 pt, never scaled up.
             Case{144, 72, std::nullopt, std::nullopt, {306 - 54, 396 - 27, 108, 54}},
             // An implausible resolution (5 dpi) counts as 96; centred on the drop point.
             Case{96, 96, 5.0, model::Point{100, 200}, {64, 164, 72, 72}},
             // Too tall: the height decides the scale.
             Case{100, 2000, 72.0, std::nullopt, {306 - 18, 36, 36, 720}},
         }) {
        core::Editor editor = letterEditor();
        const auto result =
            placeImage(editor, pngOfSize(c.width, c.height, c.dpi), "pic.png", c.drop);
        EXPECT_TRUE(result.warnings.empty());
        const model::ItemPtr item = placedItem(editor, result);
        ASSERT_TRUE(item);
        EXPECT_NEAR(item->x, c.frame.x, 1e-9);
        EXPECT_NEAR(item->y, c.frame.y, 1e-9);
        EXPECT_NEAR(item->width, c.frame.width, 1e-9);
        EXPECT_NEAR(item->height, c.frame.height, 1e-9);
    }
}

// A GIF becomes a PNG asset holding the same pixel size; the frame is filled with it, selected,
// and one undo step labelled "Insert picture" takes it away again.
TEST(PlaceImage, InsertsAnAssetAndAFrameAsOneStep) {
    core::Editor editor = letterEditor();
    const auto result =
        placeImage(editor, corpus("gif/hopper.gif"), "/home/user/pictures/hopper.gif", {});
    ASSERT_TRUE(result.itemId);
    const model::ItemPtr item = placedItem(editor, result);
    ASSERT_TRUE(item);
    const auto* image = item->as<model::ImageData>();
    ASSERT_TRUE(image && image->assetId);
    EXPECT_EQ(image->fit, model::ImageFit::Fill);
    EXPECT_EQ(image->content, (model::Rect{0, 0, item->width, item->height}));
    const model::AssetPtr* asset = editor.publication()->assets.find(*image->assetId);
    ASSERT_TRUE(asset && *asset);
    EXPECT_EQ((*asset)->mime, "image/png");
    EXPECT_EQ((*asset)->name, "hopper.gif");
    EXPECT_EQ((*asset)->pixelWidth, 128);
    const auto bytes = editor.assets().at(*image->assetId);
    EXPECT_EQ((*asset)->byteLength, static_cast<double>(bytes->size()));
    EXPECT_EQ(sniffImage(*bytes)->mime, "image/png");
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{item->id});
    EXPECT_EQ(editor.history().undoLabel(), "Insert picture");
    editor.undo();
    EXPECT_FALSE(model::itemById(*editor.publication(), item->id));
}

TEST(PlaceImage, KeepsTheOrientationWarning) {
    core::Editor editor = letterEditor();
    const auto result =
        placeImage(editor, corpus("jpeg/hopper_orientation_6.jpg"), "hopper_orientation_6.jpg", {});
    EXPECT_TRUE(placedItem(editor, result));
    EXPECT_EQ(result.warnings, std::vector<std::string>{"hopper_orientation_6.jpg: EXIF "
                                                        "orientation 6 is not applied by every "
                                                        "output."});
}

// Files that are not pictures, and pictures that cannot be decoded, insert nothing and say why.
TEST(PlaceImage, InsertsNothingForFilesItCannotUse) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* name;
        const char* warning;
    };
    const std::string text = "Just some words, not a picture.";
    for (const Case& c : {
             Case{{text.begin(), text.end()},
                  "notes/readme.txt",
                  "readme.txt: not a supported image (PNG, JPEG, GIF, WebP, BMP)."},
             Case{corpus("bmp/bmpsuite/b/shortfile.bmp"), "shortfile.bmp",
                  "shortfile.bmp: image/bmp images could not be converted to PNG here; PDF "
                  "export may not be able to embed this image."},
             Case{corpus("tiff/hopper_jpg.tif"), "hopper_jpg.tif",
                  "hopper_jpg.tif: JPEG-compressed TIFF is not supported. PDF export may not be "
                  "able to embed this image."},
             // A PNG whose header is readable but whose bit depth is not (99).
             Case{corpus("png/pngsuite/png/xd9n2c08.png"), "xd9n2c08.png",
                  "xd9n2c08.png: PNG: unsupported bit depth 99"},
         }) {
        SCOPED_TRACE(c.name);
        core::Editor editor = letterEditor();
        const auto before = editor.publication();
        const auto result = placeImage(editor, c.bytes, c.name, {});
        EXPECT_FALSE(result.itemId);
        ASSERT_EQ(result.warnings.size(), 1u);
        EXPECT_EQ(result.warnings[0], c.warning);
        EXPECT_EQ(editor.publication(), before);
        EXPECT_TRUE(editor.assets().empty());
    }
}

// The importer offers the picture extensions and types and places through placeImage.
TEST(PlaceImage, ImporterPlacesPictureFiles) {
    const core::Importer importer = imageImporter();
    EXPECT_EQ(importer.id, "import.image");
    for (const char* extension : {"png", "jpg", "gif", "bmp", "dib", "tif", "tiff", "webp"})
        EXPECT_NE(std::find(importer.extensions.begin(), importer.extensions.end(), extension),
                  importer.extensions.end())
            << extension;
    core::Editor editor = letterEditor();
    const auto result =
        importer.import(editor, corpus("tiff/hopper.tif"), "hopper.tif", model::Point{100, 100});
    const model::ItemPtr item = placedItem(editor, result);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(item->x + item->width / 2, 100);
}

} // namespace
} // namespace pagora::picture
