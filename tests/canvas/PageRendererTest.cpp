// The screen renderer's pieces: image sizes of thumbnails and PNG pages, the pixel budget, the
// glyph outline cache, pictures that cannot be decoded, background decoding and the scene cache
// that keeps only the current publication.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>

#include "CanvasTestSupport.h"
#include "PdfTestSupport.h"
#include "canvas/PageRenderer.h"
#include "canvas/ScenePainter.h"
#include "import/picture/PictureDecode.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "text/TypesetEngine.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>

namespace pagora::canvas {
namespace {

using output::testing::shippedRegistry;

// Every test in this suite runs after testing::ensureApplication, called once before the first of
// them. The background-decoding test below pumps Qt events through QCoreApplication.
class PageRendererTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }
};

// Only the page size is varied. Width and height are in points, e.g. 595.28 × 841.89 for A4; the
// rest comes from newPublication with an en-US locale.
model::Publication pageOfSize(double width, double height) {
    model::NewPublicationOptions options;
    options.locale = "en-US";
    model::Publication pub = model::newPublication(options);
    pub.setup.width = width;
    pub.setup.height = height;
    return pub;
}

// Encodes through Qt's PNG writer into an in-memory QByteArray, then copies the bytes out so they
// can be handed to the cache and renderer APIs, which take byte vectors.
std::vector<std::uint8_t> encodedPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// Most significant byte first, as PNG requires: 20000 (0x00004E20) becomes 00 00 4E 20.
void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk with its length and checksum.
void appendChunk(std::vector<std::uint8_t>& out, const char* type,
                 const std::vector<std::uint8_t>& data) {
    // The length counts only the data, not the four type bytes. The CRC that follows covers the
    // type and the data together, so both are gathered into body first.
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    appendBigEndian(
        out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// A PNG whose header claims width × height pixels and whose data is empty: a decoder that
// believed it would allocate the whole picture before finding out.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    // The standard eight-byte PNG signature.
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    std::vector<std::uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0,
    // completing the 13-byte IHDR.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    // An empty IDAT: the file carries no pixel data at all, so any refusal must come from the
    // header's dimensions.
    appendChunk(out, "IDAT", {});
    appendChunk(out, "IEND", {});
    return out;
}

TEST_F(PageRendererTest, ImageSizes) {
    const text::LayoutResult layout;
    GlyphCache glyphs(shippedRegistry());
    // A glyph cache but no image cache and an empty asset lookup; with an empty layout, only the
    // page itself is drawn.
    const PageSources sources{&glyphs, nullptr, {}};
    const model::Publication a4 = pageOfSize(595.28, 841.89);
    ThumbnailSize within160;
    // The default size fits 160 pixels wide: 160 × 841.89 / 595.28 = 226.3, rounded to 226.
    EXPECT_EQ(renderThumbnail(a4, layout, 0, sources, within160).size(), QSize(160, 226));
    ThumbnailSize byWidth;
    byWidth.width = 100;
    EXPECT_EQ(renderThumbnail(a4, layout, 0, sources, byWidth).size(), QSize(100, 141));
    ThumbnailSize inBox;
    inBox.maxWidth = 500;
    inBox.maxHeight = 100;
    // The box is height-bound: 100 × 595.28 / 841.89 = 70.7, rounded to 71 wide.
    EXPECT_EQ(renderThumbnail(a4, layout, 0, sources, inBox).size(), QSize(71, 100));

    const model::Publication page = pageOfSize(595, 842);
    const auto png = renderPagePng(page, layout, shippedRegistry(), {}, 0, 150);
    // At 150 dpi: 595 / 72 × 150 = 1239.6 → 1240 and 842 / 72 × 150 = 1754.2 → 1754, so sizes are
    // rounded to the nearest pixel.
    EXPECT_EQ(QImage::fromData(png.data(), static_cast<int>(png.size())).size(), QSize(1240, 1754));
}

TEST_F(PageRendererTest, PageBeyondPixelBudgetFailsAtOnce) {
    // 14,400 points at 600 dpi is 120,000 × 120,000 pixels.
    const model::Publication huge = pageOfSize(14400, 14400);
    QElapsedTimer timer;
    timer.start();
    try {
        renderPagePng(huge, {}, shippedRegistry(), {}, 0, 600);
        FAIL() << "no error";
    } catch (const RenderError& e) {
        EXPECT_STREQ(e.what(), "Page 1 would be 120000 × 120000 pixels at 600 dpi, more than the "
                               "limit of 100 million pixels; choose a lower resolution");
    }
    // Under a second shows the size is checked before any pixel buffer is allocated.
    EXPECT_LT(timer.elapsed(), 1000);
    // 14,400 / 72 × 36 = 7200 per side, 51.84 million pixels, within the 100 million limit.
    EXPECT_NO_THROW(checkPagePixels(huge, 0, 36)); // 7200 × 7200
    ThumbnailSize big;
    big.scale = 1;
    // Thumbnails are held to the same budget: scale 1 gives 14,400 × 14,400, about 207 million
    // pixels.
    EXPECT_THROW(renderThumbnail(huge, {}, 0, {}, big), RenderError);
}

TEST_F(PageRendererTest, GlyphOutlinesAreCachedOncePerFaceAndGlyph) {
    const text::HbFontRegistry& registry = shippedRegistry();
    const std::string face = output::testing::faceId("Noto Sans");
    GlyphCache cache(registry);
    const std::uint32_t letter = registry.glyphFor(face, U'x');
    const std::uint32_t space = registry.glyphFor(face, U' ');
    // The returned pointer stays valid and is the same on a repeat lookup, so callers may keep it
    // while the cache lives.
    const QPainterPath* first = cache.outline(face, letter);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isEmpty());
    EXPECT_EQ(cache.outline(face, letter), first);
    EXPECT_EQ(cache.size(), 1u);
    // The size grows to 2 although nullptr is returned: a glyph with no outline is stored, so it
    // is not built again.
    EXPECT_EQ(cache.outline(face, space), nullptr); // an empty outline, remembered
    EXPECT_EQ(cache.size(), 2u);
    // A face the registry does not know fails inside the cache; the failure yields nullptr without
    // adding an entry.
    EXPECT_EQ(cache.outline("No Such Face|400|normal", 3), nullptr); // throws: not remembered
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.unitsPerEm(face), registry.info(face).unitsPerEm);
    // An unknown face falls back to 1000 units per em rather than failing.
    EXPECT_EQ(cache.unitsPerEm("No Such Face|400|normal"), 1000);
}

// The inked rows and columns of an image, in device pixels.
QRect inkedBounds(const QImage& image) {
    // Each pixel darker than grey 128 is united into the rectangle; an image with no ink gives an
    // empty QRect.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(PageRendererTest, GlyphsKeepTheirSizeOnHighDensityScreens) {
    // "H" at 24 pt drawn through a painter scaled by 2, onto images of device pixel ratio 1 and
    // 2: on the second, every logical pixel is two device pixels, so the letter's ink must cover
    // twice the device pixels in each direction, at twice the position.
    const text::HbFontRegistry& registry = shippedRegistry();
    GlyphCache cache(registry);
    output::GlyphRun run;
    run.fontId = output::testing::faceId("Noto Sans");
    run.fontSize = 24;
    // The painter's scale of 2 makes the 24 pt letter 48 logical pixels tall inside the 120-pixel
    // image.
    run.glyphs.push_back({registry.glyphFor(run.fontId, U'H'), 0, 10, 30, 0});
    QRect inked[2];
    for (const int dpr : {1, 2}) {
        QImage image(120 * dpr, 120 * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(2, 2);
        drawGlyphRun(painter, run, model::rgb(0, 0, 0), cache);
        painter.end();
        // Index 0 holds ratio 1 and index 1 ratio 2; the comparisons below allow 2 device pixels
        // for rounding.
        inked[dpr - 1] = inkedBounds(image);
    }
    ASSERT_FALSE(inked[0].isEmpty());
    EXPECT_NEAR(inked[1].width(), 2 * inked[0].width(), 2);
    EXPECT_NEAR(inked[1].height(), 2 * inked[0].height(), 2);
    EXPECT_NEAR(inked[1].left(), 2 * inked[0].left(), 2);
    EXPECT_NEAR(inked[1].top(), 2 * inked[0].top(), 2);
}

TEST_F(PageRendererTest, OutlineTextParses) {
    const QPainterPath path = outlineToPath("M10,0L10,700Q20,710 30,700C40,690 50,680 60,0Z");
    // Qt keeps quadratic curves as cubic ones (three elements) and closes with a line.
    EXPECT_EQ(path.elementCount(), 1 + 1 + 3 + 3 + 1);
    // The quadratic from (10,700) through control (20,710) to (30,700) peaks at y 705 (t = 0.5),
    // which sets the height; x runs from 10 to 60.
    EXPECT_EQ(path.boundingRect(), QRectF(10, 0, 50, 705));
    // A damaged outline keeps what came before the damage.
    EXPECT_EQ(outlineToPath("M0,0L5,5L7").elementCount(), 2);
    EXPECT_TRUE(outlineToPath("").isEmpty());
}

TEST_F(PageRendererTest, PicturesThatCannotBeShownFailWithAReason) {
    ImageCache cache(DecodeMode::Immediate);
    // Begins with JPEG start-of-image and APP0 marker bytes, then breaks off.
    const auto garbage = std::vector<std::uint8_t>{0xff, 0xd8, 0xff, 0xe0, 1, 2, 3};
    EXPECT_EQ(cache.picture("asset_broken", garbage), nullptr);
    ASSERT_TRUE(cache.failure("asset_broken"));
    EXPECT_NE(cache.failure("asset_broken")->find("cannot be decoded"), std::string::npos);

    const auto huge = pngHeaderClaiming(20000, 20000);
    // 20000 × 20000 is 400 million pixels, refused from the header alone.
    EXPECT_EQ(cache.picture("asset_huge", huge), nullptr);
    ASSERT_TRUE(cache.failure("asset_huge"));
    EXPECT_EQ(*cache.failure("asset_huge"),
              "Picture too large (20000×20000 pixels; the limit is 100 million)");

    QImage small(4, 3, QImage::Format_RGB32);
    small.fill(Qt::red);
    const auto good = encodedPng(small);
    const QImage* decoded = cache.picture("asset_good", good);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->size(), QSize(4, 3));
    EXPECT_FALSE(cache.failure("asset_good"));
    // The same bytes are not decoded again; other bytes are.
    EXPECT_EQ(cache.picture("asset_good", good), decoded);
    const auto other = good;
    EXPECT_NE(cache.picture("asset_good", other), nullptr);
    // Entries not listed are discarded, failures included.
    cache.prune({"asset_good"});
    EXPECT_FALSE(cache.failure("asset_huge"));
}

// The screen decodes GIF, BMP and TIFF through the same decoders as PDF export (files of the
// shared corpora: python-pillow/Pillow's Tests/images), and names the reason for a refused TIFF.
TEST_F(PageRendererTest, ScreenDecodesEveryPictureKindLikeTheOutputs) {
    ImageCache cache(DecodeMode::Immediate);
    for (const char* file : {"gif/hopper.gif", "bmp/bmpsuite/g/rgb24.bmp", "tiff/hopper_lzw.tif"}) {
        SCOPED_TRACE(file);
        const auto bytes = output::testing::readFile(std::string(PAGORA_CORPORA_DIR) + "/" + file);
        // The decoder used for export gives the reference image; the comparison below assumes its
        // rows are packed at width × 4 bytes.
        const auto expected = picture::decodeToRgba(bytes);
        ASSERT_TRUE(expected.image);
        const QImage* shown = cache.picture(file, bytes);
        ASSERT_NE(shown, nullptr);
        const QImage rgba = shown->convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(rgba.size(), QSize(expected.image->width, expected.image->height));
        int differing = 0;
        for (int y = 0; y < rgba.height(); ++y)
            differing += std::memcmp(rgba.constScanLine(y),
                                     expected.image->data.data() + y * rgba.width() * 4,
                                     static_cast<std::size_t>(rgba.width()) * 4) != 0;
        // The count is of rows that differ, so even one changed byte fails.
        EXPECT_EQ(differing, 0);
    }
    const auto jpegTiff =
        output::testing::readFile(std::string(PAGORA_CORPORA_DIR) + "/tiff/hopper_jpg.tif");
    EXPECT_EQ(cache.picture("asset_tiff", jpegTiff), nullptr);
    // The decoder's own reason is kept in parentheses after the general message.
    EXPECT_EQ(cache.failure("asset_tiff"),
              "Picture cannot be decoded (JPEG-compressed TIFF is not supported.)");
}

TEST_F(PageRendererTest, BackgroundDecodingTellsTheListener) {
    ImageCache cache(DecodeMode::Background);
    int told = 0;
    cache.setListener([&told] { ++told; });
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::blue);
    const auto bytes = encodedPng(small);
    // In Background mode the first request returns nullptr at once and starts decoding; busy stays
    // true until it finishes.
    EXPECT_EQ(cache.picture("asset_a", bytes), nullptr);
    EXPECT_TRUE(cache.busy());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Events are pumped in 20 ms slices for up to five seconds, so a completion delivered through
    // the event loop can arrive.
    while (cache.busy() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(told, 1);
    // The version rises once per finished decode. It and the single listener call tell the screen
    // to repaint; the next request then returns the image.
    EXPECT_EQ(cache.version(), 1u);
    EXPECT_NE(cache.picture("asset_a", bytes), nullptr);
}

TEST_F(PageRendererTest, UndecodablePictureShowsPlaceholderBoxAndPageStillPaints) {
    // A picture frame whose JPEG is damaged: the grey box with placeholders on, nothing without,
    // and the frame's outline either way.
    model::Publication pub = pageOfSize(200, 200);
    model::Asset asset;
    asset.id = "asset_bad";
    asset.kind = model::AssetKind::Image;
    asset.mime = "image/jpeg";
    pub.assets.put(asset.id, std::make_shared<const model::Asset>(asset));
    model::Item frame = model::newImageFrame({50, 50, 100, 100}, asset.id);
    // The picture fills the frame exactly, so the box, if drawn, covers the frame's centre.
    frame.as<model::ImageData>()->content = {0, 0, 100, 100};
    frame.as<model::ImageData>()->stroke = model::solidStroke(model::rgb(0, 0, 0), 2);
    auto page = std::make_shared<model::Page>(*pub.pages[0]);
    page->items.push_back(std::make_shared<const model::Item>(frame));
    pub.pages[0] = page;
    const std::vector<std::uint8_t> bad = {0xff, 0xd8, 0xff, 0xdb, 0, 0};
    // Every asset id resolves to the same damaged bytes.
    const output::AssetLookup assets =
        [&bad](const std::string&) -> std::optional<std::span<const std::uint8_t>> {
        return std::span<const std::uint8_t>(bad);
    };
    output::SceneOptions options;
    options.assets = &assets;
    const output::PageScene scene = output::buildPageScene(pub, {}, 0, options);
    ImageCache images(DecodeMode::Immediate);
    for (bool placeholders : {true, false}) {
        // A 200-pixel image for a 200-point page. The test reads frame coordinates as pixels:
        // (100,100) is the frame's centre, (50,100) its left edge.
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        RenderPageOptions render;
        render.placeholders = placeholders;
        // No glyph cache; the ImageCache is shared by both passes and records the failure checked
        // after the loop.
        renderPage(painter, scene, {nullptr, &images, assets}, render);
        painter.end();
        EXPECT_EQ(image.pixel(100, 100) != qRgb(255, 255, 255), placeholders) << placeholders;
        EXPECT_EQ(qRed(image.pixel(50, 100)), 0); // the outline
    }
    EXPECT_TRUE(images.failure("asset_bad"));
}

TEST_F(PageRendererTest, SceneCacheKeepsOnlyTheCurrentPublication) {
    auto first = std::make_shared<const model::Publication>(pageOfSize(300, 300));
    auto layout = std::make_shared<const text::LayoutResult>();
    SceneCache cache;
    const output::AssetLookup none;
    const output::PageScene* scene = cache.page(first, layout, 0, none);
    ASSERT_NE(scene, nullptr);
    // Same publication, layout and page return the same cached scene.
    EXPECT_EQ(cache.page(first, layout, 0, none), scene);
    // The trailing false yields a separate scene, so the cache now holds two entries.
    EXPECT_NE(cache.page(first, layout, 0, none, false), scene);
    EXPECT_EQ(cache.size(), 2u);
    // A page index beyond the publication gives nullptr rather than a scene.
    EXPECT_EQ(cache.page(first, layout, 5, none), nullptr);
    // An edited publication: the earlier one's scenes are dropped, and it is no longer held.
    std::weak_ptr<const model::Publication> old = first;
    auto second = std::make_shared<const model::Publication>(pageOfSize(400, 300));
    first.reset();
    ASSERT_NE(cache.page(second, layout, 0, none), nullptr);
    EXPECT_EQ(cache.size(), 1u);
    // Once the cache moves to the second publication, no shared_ptr to the first remains, so the
    // weak_ptr expires.
    EXPECT_TRUE(old.expired());
    EXPECT_EQ(cache.page(second, layout, 0, none)->width, 400);
}

} // namespace
} // namespace pagora::canvas
