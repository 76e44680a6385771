// Pictures kept in their own format (a BMP, a GIF and a TIFF asset, as a publication file from
// elsewhere may hold them) are drawn by PDF and SVG export: the PDF passes qpdf's check, holds
// three images, and pdftoppm renders the pixels our decoders give.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include <QImage>

#include "PictureTestSupport.h"
#include "import/picture/PictureDecode.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "output/ExportPdf.h"
#include "output/SvgExport.h"
#include "text/HbFontRegistry.h"
#include "text/TypesetEngine.h"

namespace pagora::picture {
namespace {

using testing::corpus;

// One corpus picture to place on the page: its corpus path, the MIME type recorded on its asset,
// and where its frame goes in points.
struct Placed {
    const char* file;
    const char* mime;
    double x, y; // the frame's top-left corner; its size is the picture's, at 1 pt per pixel
};

// bmpsuite rgb24.bmp (127 × 64), hopper.gif and hopper.tif (128 × 128).
constexpr std::array<Placed, 3> kPictures = {{{"bmp/bmpsuite/g/rgb24.bmp", "image/bmp", 36, 36},
                                              {"gif/hopper.gif", "image/gif", 36, 136},
                                              {"tiff/hopper.tif", "image/tiff", 236, 136}}};

// A publication together with the raw bytes of its assets, keyed by asset id, so both exporters
// can fetch pictures through lookup().
struct Document {
    model::Publication publication;
    std::map<std::string, std::vector<std::uint8_t>> assets;
    // The returned function captures this, so the Document must outlive every use of the lookup.
    output::AssetLookup lookup() const {
        return [this](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
            const auto it = assets.find(id);
            // An id with no stored bytes gives nullopt; otherwise the span views the vector held
            // in assets.
            if (it == assets.end()) return std::nullopt;
            return std::span<const std::uint8_t>(it->second);
        };
    }
};

// Builds one 612 × 792 pt page holding a frame per entry of kPictures, with ids asset_picture0,
// asset_picture1 and asset_picture2.
Document pictureDocument() {
    model::NewPublicationOptions options;
    options.width = 612;
    options.height = 792;
    Document doc{model::newPublication(options), {}};
    const std::string pageId = doc.publication.pages.front()->id;
    for (std::size_t i = 0; i < kPictures.size(); ++i) {
        const Placed& p = kPictures[i];
        const auto bytes = corpus(p.file);
        // The pixel size is taken from our own decoder, so the frame size and the pixel comparison
        // in the PDF test rest on the same decode.
        const auto decoded = decodeToRgba(bytes);
        model::Asset asset;
        asset.id = "asset_picture" + std::to_string(i);
        asset.mime = p.mime;
        asset.name = p.file;
        asset.pixelWidth = decoded.image->width;
        asset.pixelHeight = decoded.image->height;
        asset.byteLength = static_cast<double>(bytes.size());
        model::addAsset(doc.publication, asset);
        model::insertItem(doc.publication, pageId,
                          model::newImageFrame({p.x, p.y, static_cast<double>(decoded.image->width),
                                                static_cast<double>(decoded.image->height)},
                                               asset.id));
        // The undecoded file bytes are stored, so the exporters receive each picture in its own
        // format.
        doc.assets[asset.id] = bytes;
    }
    return doc;
}

std::string scratchPath(const std::string& name) {
    // A random number in the name keeps runs that share the temporary directory from overwriting
    // each other's files.
    std::random_device random;
    return (std::filesystem::temp_directory_path() /
            ("pagora-picture-test-" + std::to_string(random()) + "-" + name))
        .string();
}

// Runs a command built from fixed program names and paths this test created.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    // Appending 2>&1 folds the tool's error output into the captured text, so failure messages
    // show it.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return {-1, output};
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    // Reads until fread returns 0, at end of output or on a read error.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    // Gives -1 when the command did not end through a normal exit, for example when it was killed
    // by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(PictureOutput, PdfDrawsBmpGifAndTiffPictures) {
    const Document doc = pictureDocument();
    const text::HbFontRegistry registry;
    const auto layout = text::layoutDocument(doc.publication, registry);
    output::PdfExportOptions options;
    options.deterministic = true;
    const auto result = output::exportPdf(doc.publication, layout, registry, doc.lookup(), options);
    EXPECT_TRUE(result.warnings.empty()) << result.warnings.front();

    const std::string pdf = scratchPath("pictures.pdf");
    {
        std::ofstream out(pdf, std::ios::binary);
        out.write(reinterpret_cast<const char*>(result.bytes.data()),
                  static_cast<std::streamsize>(result.bytes.size()));
    }
    const auto [checkStatus, checkOutput] = run("qpdf --check " + pdf);
    EXPECT_EQ(checkStatus, 0) << checkOutput;
    const auto [listStatus, list] = run("pdfimages -list " + pdf);
    EXPECT_EQ(listStatus, 0) << list;
    // The BMP is 127 pixels wide and the GIF and TIFF are 128, so both numbers must appear in the
    // listing.
    for (const char* size : {" 127 ", " 128 "})
        EXPECT_NE(list.find(size), std::string::npos) << list;

    // At 288 dpi each picture pixel covers 4 × 4 rendered pixels, and the renderer's smoothing
    // leaves the centre of each block at the picture pixel's own colour.
    constexpr int kScale = 4;
    const std::string prefix = scratchPath("page");
    // At 288 dpi, 1 pt covers 4 rendered pixels. The 1480 × 1080 crop spans 370 × 270 pt, enough
    // for the TIFF's right edge at (236 + 128) × 4 = 1456 px and the lower pictures' bottom at
    // (136 + 128) × 4 = 1056 px.
    const auto [renderStatus, renderOutput] =
        run("pdftoppm -png -r 288 -x 0 -y 0 -W 1480 -H 1080 -singlefile " + pdf + " " + prefix);
    ASSERT_EQ(renderStatus, 0) << renderOutput;
    const QImage page =
        QImage(QString::fromStdString(prefix + ".png")).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(page.isNull());
    for (const Placed& p : kPictures) {
        SCOPED_TRACE(p.file);
        const auto decoded = decodeToRgba(corpus(p.file));
        const RgbaImage& image = *decoded.image;
        int differing = 0;
        std::string first;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                // Samples the centre of the picture pixel's 4 × 4 block. For the BMP's pixel (0,
                // 0): px = (36 + 0) × 4 + 2 = 146 and py = 146.
                const int px = (static_cast<int>(p.x) + x) * kScale + kScale / 2;
                const int py = (static_cast<int>(p.y) + y) * kScale + kScale / 2;
                // After the conversion above, the page is RGBA8888, four bytes per pixel.
                const uchar* q = page.constScanLine(py) + px * 4;
                const std::uint8_t* o = image.data.data() + (y * image.width + x) * 4;
                bool differs = false;
                // Only red, green and blue are compared, each with a tolerance of 2; alpha is
                // ignored.
                for (int c = 0; c < 3; ++c)
                    differs = differs || std::abs(q[c] - o[c]) > 2;
                // The post-increment test is true only for the first differing pixel, so first
                // holds that pixel's coordinates.
                if (differs && differing++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(differing, 0) << "first at " << first;
    }
    // On failure, the PDF and the PNG stay in the temporary directory for inspection.
    if (!::testing::Test::HasFailure()) {
        std::filesystem::remove(pdf);
        std::filesystem::remove(prefix + ".png");
    }
}

// SVG viewers read PNG and JPEG only: the other kinds are written as PNG data.
TEST(PictureOutput, SvgWritesOtherKindsAsPng) {
    const Document doc = pictureDocument();
    const text::HbFontRegistry registry;
    const auto layout = text::layoutDocument(doc.publication, registry);
    const std::string svg = output::exportSvg(doc.publication, layout, registry, doc.lookup(), 0);
    std::size_t images = 0;
    // Steps through every <image element by searching again one character past the last match.
    for (std::size_t at = svg.find("<image"); at != std::string::npos;
         at = svg.find("<image", at + 1)) {
        ++images;
        // 12 is the length of xlink:href=" and 22 the length of data:image/png;base64,, so this
        // compares the start of the attribute's value with the PNG data prefix.
        EXPECT_EQ(svg.compare(svg.find("xlink:href=\"", at) + 12, 22, "data:image/png;base64,"), 0);
    }
    // Each placed picture must yield exactly one <image element.
    EXPECT_EQ(images, kPictures.size());
}

} // namespace
} // namespace pagora::picture
