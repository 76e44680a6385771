// Every EMF and WMF of the corpora (corpora/emf, corpora/wmf, see their SOURCES.md) converts or
// fails with a listed error; the EMF drawing sample (pillow/drawing.emf) matches its reference
// raster and the WMF one (pillow/drawing.wmf) keeps its window as the frame; the character-set
// sample (apache-tika/testWMF_charset.wmf) decodes its text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../canvas/CanvasTestSupport.h"
#include "../../output/PdfTestSupport.h"
#include "../../svg/SvgPageSupport.h"
#include "canvas/PageRenderer.h"
#include "import/metafile/MetafileConvert.h"
#include "svg/SvgDrawing.h"
#include "svg/SvgValues.h"

namespace pagora::metafile {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpora(PAGORA_CORPORA_DIR);

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

MetafileResult convert(const std::string& relative) {
    const auto bytes = readBytes(kCorpora / relative);
    return fs::path(relative).extension() == ".emf" ? convertEmf(bytes) : convertWmf(bytes);
}

struct CorpusCase {
    const char* file;
    const char* error; // null: converts
};

class MetafileCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(MetafileCorpus, ConvertsOrFailsWithItsError) {
    const CorpusCase& c = GetParam();
    ASSERT_TRUE(fs::exists(kCorpora / c.file)) << c.file;
    try {
        const MetafileResult r = convert(c.file);
        EXPECT_EQ(c.error, nullptr) << c.file << " converted";
        EXPECT_TRUE(r.svg.starts_with("<svg ")) << c.file;
        EXPECT_GT(r.widthPt, 0);
        EXPECT_GT(r.heightPt, 0);
    } catch (const MetafileError& e) {
        ASSERT_NE(c.error, nullptr) << c.file << ": " << e.what();
        EXPECT_STREQ(e.what(), c.error) << c.file;
    }
}

// The corrupted files damage records, not the conversion: a bad record ends the playback and
// what came before is kept, so only the one with a broken signature is refused.
INSTANTIATE_TEST_SUITE_P(
    Corpora, MetafileCorpus,
    ::testing::Values(
        CorpusCase{"emf/libemf2svg/test-000.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-001.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-007.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-008.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-009.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-010.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-012.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-022.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-023.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-030.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-037.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-064.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-104.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-123.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-166.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-183.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-184.emf", nullptr},
        CorpusCase{"emf/libemf2svg/test-185.emf", nullptr},
        CorpusCase{"emf/apache-tika/testEMF.emf", nullptr},
        CorpusCase{"emf/apache-tika/testEMF_iconOnlyLongFilename.emf", nullptr},
        CorpusCase{"emf/apache-tika/testEMF_zero_coords.emf", nullptr},
        CorpusCase{"emf/pillow/drawing.emf", nullptr},
        CorpusCase{"emf/apache-poi/document_vector_image.emf", nullptr},
        CorpusCase{"emf/apache-poi/slideshow_nested_wmf.emf", nullptr},
        CorpusCase{"emf/apache-poi/slideshow_wrench.emf", nullptr},
        CorpusCase{"emf/apache-poi/spreadsheet_61294.emf", nullptr},
        CorpusCase{"emf/apache-poi/spreadsheet_63327.emf", nullptr},
        CorpusCase{"emf/apache-poi/spreadsheet_SimpleEMF_mac.emf", nullptr},
        CorpusCase{"emf/apache-poi/spreadsheet_SimpleEMF_windows.emf", nullptr},
        CorpusCase{"emf/apache-poi/xmldsign_jack-sign.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215338.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215339.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215358.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215400.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215425.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-02-215428.emf",
                   "Not an Enhanced Metafile."},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-07-140817.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-07-160856.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-07-163010.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-07-235709.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-09-002112.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-13-105759.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-13-132605.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-13-133727.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2014-12-14-080539.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2016-02-02-210039.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2016-02-02-220639.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2016-02-02-225639.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2017-02-11-230400.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2017-02-12-010400.emf", nullptr},
        CorpusCase{"emf/libemf2svg-corrupted/bad_corrupted_2017-05-12-074000.emf", nullptr},
        CorpusCase{"wmf/apache-poi/document_testException2.doc-2.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_60677.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_61338.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_64716_image1.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_64716_image2.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_64716_image3.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_empty-polygon-close.wmf", nullptr},
        CorpusCase{"wmf/apache-poi/slideshow_santa.wmf", nullptr},
        CorpusCase{"wmf/apache-tika/testWMF.wmf", nullptr},
        CorpusCase{"wmf/apache-tika/testWMF_charset.wmf", nullptr},
        CorpusCase{"wmf/pillow/drawing.wmf", nullptr}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Every metafile of the corpora is listed above, so a new file cannot go untested.
TEST(MetafileCorpus, TheTableListsEveryCorpusFile) {
    int files = 0;
    for (const char* kind : {"emf", "wmf"})
        for (const auto& entry : fs::recursive_directory_iterator(kCorpora / kind))
            if (entry.path().extension() == ".emf" || entry.path().extension() == ".wmf") ++files;
    EXPECT_EQ(files, 62);
}

// The drawing sample converted to SVG and drawn by the PNG export matches Pillow's reference
// raster (pillow/drawing_emf_ref.png, a red ellipse with a black outline).
TEST(MetafileDrawing, EmfSampleMatchesItsReferenceRaster) {
    canvas::testing::ensureApplication();
    const MetafileResult r = convert("emf/pillow/drawing.emf");
    const std::vector<std::uint8_t> svg(r.svg.begin(), r.svg.end());
    const QImage reference(
        QString::fromStdString((kCorpora / "emf/pillow/drawing_emf_ref.png").string()));
    ASSERT_FALSE(reference.isNull());
    const model::Publication page = svg::testing::svgPicturePage(r.widthPt, r.heightPt);
    const auto png =
        canvas::renderPagePng(page, {}, output::testing::shippedRegistry(),
                              svg::testing::lookupOf(svg), 0, reference.width() * 72.0 / r.widthPt);
    QImage rendered = QImage::fromData(png.data(), static_cast<int>(png.size()));
    rendered = rendered.scaled(reference.size());
    EXPECT_LE(svg::testing::differingShare(rendered, reference, 64), 0.01);
}

// The WMF drawing sample (pillow/drawing.wmf): a red circle with a black outline. Its reference
// raster (pillow/drawing_wmf_ref.png) comes from the system's metafile player, which fits the
// picture to the bounds of what is drawn, so the circle fills it; the converter's frame is the
// file's window (0–1369 units), in which the circle sits at 263–1587 units and is cut off at the
// right and bottom, so the raster is not compared. What is checked is that frame and the
// circle's place, size and paint in it.
TEST(MetafileDrawing, WmfSampleKeepsItsWindowAsTheFrame) {
    const MetafileResult r = convert("wmf/pillow/drawing.wmf");
    ASSERT_NE(r.svg.find("viewBox=\"0 0 1369 1369\""), std::string::npos);
    const svg::Drawing drawing = svg::readSvgDrawing(r.svg);
    ASSERT_EQ(drawing.root.children.size(), 1u);
    const auto* circle = std::get_if<svg::Shape>(&drawing.root.children[0].value);
    ASSERT_TRUE(circle);
    const auto drawn = svg::pathBounds(svg::transformPath(circle->path, circle->transform));
    ASSERT_TRUE(drawn);
    // The drawing is in CSS pixels over the picture's width; the file's units are the frame's.
    const double units = 1369 / drawing.width;
    EXPECT_NEAR(drawn->x * units, 263, 1);
    EXPECT_NEAR(drawn->width * units, 1324, 1);
    EXPECT_NEAR(drawn->y * units, 263, 1);
    EXPECT_EQ(circle->fill.kind, svg::PaintKind::Solid);
    EXPECT_EQ(circle->fill.color, (svg::Rgba{1, 0, 0, 1}));
    ASSERT_TRUE(circle->stroke);
    EXPECT_EQ(circle->stroke->paint.color, (svg::Rgba{0, 0, 0, 1}));
}

// testWMF_charset.wmf writes Shift-JIS text in a font with character set 128.
TEST(MetafileText, CharacterSetsDecodeThroughTheFontCharset) {
    const MetafileResult r = convert("wmf/apache-tika/testWMF_charset.wmf");
    EXPECT_NE(r.svg.find(">\u666e\u6797\u65af</text>"), std::string::npos) << r.svg;
    EXPECT_NE(r.svg.find(">test_embedded_pac</text>"), std::string::npos);
    EXPECT_NE(r.svg.find("font-family=\"MS UI Gothic\""), std::string::npos);
}

} // namespace
} // namespace pagora::metafile
