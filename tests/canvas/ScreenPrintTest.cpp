// The screen and print agree: each page of the visual-check publication (tests/output/
// VisualFixture.h: text in three scripts, a rotated photograph, a gradient, dashed strokes with
// arrowheads, a table) painted by the screen renderer at 100 dpi is compared with the same page
// of its exported PDF rendered by pdftoppm at 100 dpi; the PNG export and the SVG export (drawn
// back through Qt Svg) are compared the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "CanvasTestSupport.h"
#include "VisualFixture.h"
#include "canvas/PageRenderer.h"
#include "output/ExportPdf.h"
#include "output/SvgExport.h"
#include "text/TypesetEngine.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace pagora::canvas {
namespace {

using output::testing::buildFixture;
using output::testing::Fixture;
using output::testing::shippedRegistry;

constexpr double kDpi = 100;
// Largest mean absolute difference per channel (0…255) between two renderings of one page.
// Measured: the screen renderer against pdftoppm 1.44 on page 1 and 1.15 on page 2 (the PNG
// export the same); the SVG drawn through Qt Svg against the PNG export 2.59 and 2.22 — Qt Svg
// places glyphs at their exact positions, while the screen renderer, like pdftoppm, puts each
// glyph's pen on a whole pixel row. The rest is edge anti-aliasing and the photograph's
// resampling. Renderings that are wrong differ more (WrongPagesAreNoticed: without its text 5.8,
// with the photograph moved 20 points 6.5, without the photograph 10.2), so 4 lies between the
// worst agreeing rendering and the least wrong one.
constexpr double kTolerance = 4.0;

class ScreenPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }
};

// Both images over white, compared channel by channel; the mean absolute difference.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        ADD_FAILURE() << "sizes differ: " << a.width() << "×" << a.height() << " and " << b.width()
                      << "×" << b.height();
        return 255;
    }
    auto flat = [](const QImage& image) {
        QImage out(image.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.drawImage(0, 0, image);
        return out;
    };
    const QImage x = flat(a), y = flat(b);
    double total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            total += std::abs(qRed(p[col]) - qRed(q[col])) +
                     std::abs(qGreen(p[col]) - qGreen(q[col])) +
                     std::abs(qBlue(p[col]) - qBlue(q[col]));
        }
    }
    return total / (3.0 * x.width() * x.height());
}

struct Printed {
    Fixture fixture;
    text::LayoutResult layout;
    std::vector<QImage> pages; // pdftoppm's rendering of each page
};

// The fixture exported as PDF and rendered by pdftoppm, once for all tests.
const Printed& printed() {
    static const Printed* result = [] {
        auto* p = new Printed{buildFixture(), {}, {}};
        p->layout = text::layoutDocument(p->fixture.pub, shippedRegistry());
        output::PdfExportOptions options;
        options.deterministic = true;
        const auto pdf = output::exportPdf(p->fixture.pub, p->layout, shippedRegistry(),
                                           p->fixture.lookup(), options);
        static output::testing::ScratchDir dir;
        output::testing::writeFile(dir.file("visual.pdf"), pdf.bytes);
        const auto rendered = output::testing::run("pdftoppm -png -r 100 " +
                                                   dir.file("visual.pdf") + " " + dir.file("page"));
        EXPECT_EQ(rendered.status, 0) << rendered.output;
        for (int page = 1; page <= 2; ++page)
            p->pages.emplace_back(
                QString::fromStdString(dir.file("page-" + std::to_string(page) + ".png")));
        return p;
    }();
    return *result;
}

enum class Leave { Nothing, Text, Pictures };

QImage screenPage(const Fixture& fixture, const text::LayoutResult& layout, int page,
                  Leave leave = Leave::Nothing) {
    GlyphCache glyphs(shippedRegistry());
    ImageCache images(DecodeMode::Immediate);
    ThumbnailSize size;
    size.scale = kDpi / 72;
    const PageSources sources{leave == Leave::Text ? nullptr : &glyphs,
                              leave == Leave::Pictures ? nullptr : &images, fixture.lookup()};
    return renderThumbnail(fixture.pub, layout, page, sources, size);
}

TEST_F(ScreenPrintTest, ScreenMatchesPrintedPages) {
    const Printed& p = printed();
    ASSERT_EQ(p.pages.size(), 2u);
    for (int page = 0; page < 2; ++page) {
        const QImage screen = screenPage(p.fixture, p.layout, page);
        EXPECT_EQ(screen.size(), QSize(850, 1100));
        const double difference = meanDifference(screen, p.pages[static_cast<std::size_t>(page)]);
        RecordProperty("screenDifferencePage" + std::to_string(page + 1),
                       std::to_string(difference));
        std::printf("screen vs pdftoppm, page %d: %.3f\n", page + 1, difference);
        EXPECT_LT(difference, kTolerance) << "page " << page + 1;
    }
}

TEST_F(ScreenPrintTest, WrongPagesAreNoticed) {
    // The comparison tells the printed page 1 from screen renderings that get something wrong.
    const Printed& p = printed();
    const Fixture moved = buildFixture(20);
    const text::LayoutResult movedLayout = text::layoutDocument(moved.pub, shippedRegistry());
    const struct {
        const char* what;
        QImage screen;
    } cases[] = {
        {"photograph moved 20 points", screenPage(moved, movedLayout, 0)},
        {"photograph missing", screenPage(p.fixture, p.layout, 0, Leave::Pictures)},
        {"text missing", screenPage(p.fixture, p.layout, 0, Leave::Text)},
    };
    for (const auto& c : cases) {
        const double difference = meanDifference(c.screen, p.pages[0]);
        std::printf("%s vs pdftoppm: %.3f\n", c.what, difference);
        EXPECT_GT(difference, kTolerance) << c.what;
    }
}

TEST_F(ScreenPrintTest, PngExportMatchesPrintedPages) {
    const Printed& p = printed();
    for (int page = 0; page < 2; ++page) {
        const std::vector<std::uint8_t> png = renderPagePng(
            p.fixture.pub, p.layout, shippedRegistry(), p.fixture.lookup(), page, kDpi);
        const QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
        ASSERT_FALSE(image.isNull());
        const double difference = meanDifference(image, p.pages[static_cast<std::size_t>(page)]);
        std::printf("PNG export vs pdftoppm, page %d: %.3f\n", page + 1, difference);
        EXPECT_LT(difference, kTolerance) << "page " << page + 1;
    }
}

TEST_F(ScreenPrintTest, SvgIsWellFormedAndDrawsLikeThePng) {
    // Qt Svg 6.4 ignores clip-path, so the cropped photograph would spill out of its frame when
    // drawn back; the comparison uses the fixture without it (its SVG is checked by xmllint and by
    // the output tests).
    Fixture fixture = buildFixture();
    auto page0 = std::make_shared<model::Page>(*fixture.pub.pages[0]);
    std::erase_if(page0->items, [](const model::ItemPtr& item) { return item->type == "image"; });
    fixture.pub.pages[0] = page0;
    const text::LayoutResult layout = text::layoutDocument(fixture.pub, shippedRegistry());
    output::testing::ScratchDir dir;
    for (int page = 0; page < 2; ++page) {
        const std::string svg =
            output::exportSvg(fixture.pub, layout, shippedRegistry(), fixture.lookup(), page);
        const std::string path = dir.file("page.svg");
        output::testing::writeFile(path, std::vector<std::uint8_t>(svg.begin(), svg.end()));
        const auto lint = output::testing::run("xmllint --noout " + path);
        EXPECT_EQ(lint.status, 0) << lint.output;

        QSvgRenderer renderer(QByteArray::fromStdString(svg));
        ASSERT_TRUE(renderer.isValid());
        QImage drawn(850, 1100, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        renderer.render(&painter);
        painter.end();
        const std::vector<std::uint8_t> png =
            renderPagePng(fixture.pub, layout, shippedRegistry(), fixture.lookup(), page, kDpi);
        const QImage image = QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
        const double difference = meanDifference(drawn, image);
        std::printf("SVG through Qt Svg vs PNG export, page %d: %.3f\n", page + 1, difference);
        EXPECT_LT(difference, kTolerance) << "page " << page + 1;
    }
}

} // namespace
} // namespace pagora::canvas
