// Repeated and focal SVG gradients in an SVG picture reach the PDF (checked in pdftoppm's
// rendering) and the SVG export (their stops and focal point written out).
#include <gtest/gtest.h>

#include "../output/PdfTestSupport.h"
#include "SvgPageSupport.h"
#include "output/ExportPdf.h"
#include "output/SvgExport.h"
#include "text/TypesetEngine.h"

namespace pagora::svg {
namespace {

// A 200 × 40 px drawing (150 × 30 pt): a red-to-blue gradient that repeats every quarter of the
// width above a radial gradient whose focus sits left of its centre.
const std::string kDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='80'>"
    "<linearGradient id='l' x2='0.25' spreadMethod='repeat'><stop offset='0' stop-color='red'/>"
    "<stop offset='1' stop-color='blue'/></linearGradient>"
    "<radialGradient id='r' fx='0.3'><stop offset='0' stop-color='red'/>"
    "<stop offset='1' stop-color='blue'/></radialGradient>"
    "<rect width='200' height='40' fill='url(#l)'/>"
    "<rect y='40' width='200' height='40' fill='url(#r)'/></svg>";

TEST(SvgGradientOutput, RepeatsAndFocusReachPdfAndSvg) {
    const std::vector<std::uint8_t> bytes(kDrawing.begin(), kDrawing.end());
    const model::Publication page = testing::svgPicturePage(150, 60);
    const text::LayoutResult layout =
        text::layoutDocument(page, output::testing::shippedRegistry());

    // One period is 37.5 pt: just before its end the fill is almost blue, just after it is red
    // again (a padded gradient would stay blue).
    const output::PdfExportResult pdf = output::exportPdf(
        page, layout, output::testing::shippedRegistry(), testing::lookupOf(bytes));
    output::testing::ScratchDir dir;
    const std::string path = dir.file("gradients.pdf");
    output::testing::writeFile(path, pdf.bytes);
    const auto beforeEnd = output::testing::renderedPixel(path, 1, 35, 15);
    const auto afterEnd = output::testing::renderedPixel(path, 1, 39, 15);
    EXPECT_GT(beforeEnd[2], 180) << beforeEnd[0];
    EXPECT_LT(beforeEnd[0], 80);
    EXPECT_GT(afterEnd[0], 180) << afterEnd[2];
    EXPECT_LT(afterEnd[2], 80);

    const std::string svg = output::exportSvg(page, layout, output::testing::shippedRegistry(),
                                              testing::lookupOf(bytes), 0);
    const std::size_t linear = svg.find("<linearGradient");
    ASSERT_NE(linear, std::string::npos);
    const std::string stops = svg.substr(linear, svg.find("</linearGradient>", linear) - linear);
    std::size_t count = 0;
    for (std::size_t at = stops.find("<stop"); at != std::string::npos;
         at = stops.find("<stop", at + 1))
        ++count;
    EXPECT_EQ(count, 8u); // four periods of two stops
    const std::size_t radial = svg.find("<radialGradient");
    ASSERT_NE(radial, std::string::npos);
    EXPECT_NE(svg.substr(radial, svg.find('>', radial) - radial).find(" fx=\""), std::string::npos);
}

} // namespace
} // namespace pagora::svg
