// Placing SVG drawings and metafiles through the editor: one undoable step, the drawing's size
// fitted into the margin box, and nothing placed for files that draw nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "import/svg/PlaceSvg.h"
#include "model/NewPublication.h"
#include "model/Structure.h"

namespace pagora::svgimport {
namespace {

// A letter page (612 × 792 pt) with half-inch margins: the margin box is 540 × 720 pt.
core::Editor letterEditor() {
    model::NewPublicationOptions options;
    options.width = 612;
    options.height = 792;
    return core::Editor(std::make_shared<const model::Publication>(model::newPublication(options)));
}

std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(PlaceSvg, InsertsAFrameShowingTheDrawingAsOneStep) {
    core::Editor editor = letterEditor();
    // 2000 × 100 px are 1500 × 75 pt, scaled by 0.36 into the 540 pt wide margin box.
    const auto result = placeSvg(
        editor, bytesOf("<svg width='2000' height='100'><rect width='5' height='5'/></svg>"),
        "/tmp/art/logo.svg", model::Point{300, 400});
    ASSERT_TRUE(result.itemId);
    const model::ItemPtr item = model::itemById(*editor.publication(), *result.itemId);
    ASSERT_TRUE(item);
    EXPECT_NEAR(item->width, 540, 1e-9);
    EXPECT_NEAR(item->height, 27, 1e-9);
    EXPECT_NEAR(item->x + item->width / 2, 300, 1e-9);
    const auto* image = item->as<model::ImageData>();
    ASSERT_TRUE(image && image->assetId);
    const model::AssetPtr* asset = editor.publication()->assets.find(*image->assetId);
    ASSERT_TRUE(asset && *asset);
    EXPECT_EQ((*asset)->mime, "image/svg+xml");
    EXPECT_EQ((*asset)->name, "logo.svg");
    EXPECT_EQ(editor.history().undoLabel(), "Insert SVG");
    editor.undo();
    EXPECT_FALSE(model::itemById(*editor.publication(), item->id));
}

TEST(PlaceSvg, DrawingsWithoutContentPlaceNothing) {
    core::Editor editor = letterEditor();
    const auto none = placeSvg(editor, bytesOf("<html/>"), "a.svg", {});
    EXPECT_FALSE(none.itemId);
    EXPECT_EQ(none.warnings, std::vector<std::string>{"a.svg: No <svg> element found."});
    const auto empty = placeSvg(editor, bytesOf("<svg><g/></svg>"), "b.svg", {});
    EXPECT_FALSE(empty.itemId);
    EXPECT_EQ(empty.warnings,
              std::vector<std::string>{"b.svg: The SVG contains nothing drawable."});
}

// A corpus metafile (wmf/apache-poi/slideshow_santa.wmf) is placed under its name with ".svg".
TEST(PlaceSvg, MetafilesArePlacedAsTheirSvg) {
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) /
                         "wmf/apache-poi/slideshow_santa.wmf",
                     std::ios::binary);
    const std::vector<std::uint8_t> wmf{std::istreambuf_iterator<char>(in), {}};
    core::Editor editor = letterEditor();
    const auto result = placeMetafile(editor, wmf, "santa.wmf", {});
    ASSERT_TRUE(result.itemId);
    const auto* image =
        model::itemById(*editor.publication(), *result.itemId)->as<model::ImageData>();
    EXPECT_EQ((*editor.publication()->assets.find(*image->assetId))->name, "santa.svg");
    const auto refused =
        placeMetafile(editor, bytesOf("GIF89a not a metafile at all"), "x.wmf", {});
    EXPECT_FALSE(refused.itemId);
    EXPECT_EQ(refused.warnings,
              std::vector<std::string>{"x.wmf: not a Windows metafile (WMF/EMF)."});
}

} // namespace
} // namespace pagora::svgimport
