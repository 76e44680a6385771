// PDF export from hand-built page scenes: page boxes with and without bleed and crop marks, the
// marks themselves, link annotations, document information and dates, page selection, and
// imposed sheets (booklet with creep, reader spreads with marks, scaling to the sheet). Files
// are checked with qpdf; content streams are read back uncompressed by qpdf.
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <sstream>

#include "PdfTestSupport.h"
#include "output/ExportPdf.h"

namespace pagora::output {
namespace {

using model::PathCommand;
using Box = std::array<double, 4>;

model::Publication publication(int pageCount, double width = 612, double height = 792,
                               double bleed = 9) {
    model::Publication pub;
    pub.setup.width = width;
    pub.setup.height = height;
    pub.setup.bleed = bleed;
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_shared<model::Page>();
        page->id = "page_" + std::to_string(i);
        pub.pages.push_back(page);
    }
    return pub;
}

SceneNode filledRect(double x, double y, double w, double h) {
    PathNode node;
    node.path = {PathCommand::move(x, y), PathCommand::line(x + w, y),
                 PathCommand::line(x + w, y + h), PathCommand::line(x, y + h),
                 PathCommand::close()};
    node.fill = Paint{};
    node.fill->color = model::rgb(0.2, 0.4, 0.8);
    return SceneNode{node};
}

SceneNode link(const std::string& url, double x, double y, double w, double h) {
    return SceneNode{LinkNode{url, x, y, w, h}};
}

// Scenes like the scene builder makes them: the page clip grown by the bleed and a background
// reaching into the bleed, plus any extra nodes per page. Records which pages were asked for.
struct Scenes {
    const model::Publication& pub;
    std::map<int, std::vector<SceneNode>> extra;
    std::vector<int> asked;

    PageSceneSource source() {
        return [this](int index) {
            asked.push_back(index);
            const double b = pub.setup.bleed, w = pub.setup.width, h = pub.setup.height;
            PageScene scene;
            scene.pageIndex = index;
            scene.width = w;
            scene.height = h;
            scene.bleed = b;
            scene.clip = {-b, -b, w + 2 * b, h + 2 * b};
            scene.nodes.push_back(filledRect(-b, -b, w + 2 * b, h + 2 * b));
            if (const auto it = extra.find(index); it != extra.end())
                scene.nodes.insert(scene.nodes.end(), it->second.begin(), it->second.end());
            return scene;
        };
    }
};

const AssetLookup kNoAssets = [](const std::string&) {
    return std::optional<std::span<const std::uint8_t>>{};
};

PdfExportResult exportScenes(const model::Publication& pub, const PdfExportOptions& options,
                             Scenes* scenes = nullptr) {
    Scenes own{pub, {}, {}};
    Scenes& used = scenes ? *scenes : own;
    return exportPdfScenes(pub, used.source(), testing::shippedRegistry(), kNoAssets, options);
}

std::vector<Box> boxes(const std::string& pdf, const std::string& key) {
    std::vector<Box> found;
    const std::regex pattern("/" + key + R"( \[([-.0-9]+) ([-.0-9]+) ([-.0-9]+) ([-.0-9]+)\])");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.push_back(
            {std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return found;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

void expectBox(const Box& actual, const Box& expected, const std::string& what) {
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " [" << i << "]";
}

// Writes the PDF, checks it with qpdf (no errors, no warnings) and returns the file with every
// stream uncompressed, so content operators can be searched.
std::string checkedAndUncompressed(const std::vector<std::uint8_t>& bytes) {
    testing::ScratchDir dir;
    const std::string in = dir.file("export.pdf"), out = dir.file("plain.pdf");
    testing::writeFile(in, bytes);
    const auto check = testing::run("qpdf --check " + in);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    const auto plain =
        testing::run("qpdf --stream-data=uncompress --object-streams=disable " + in + " " + out);
    EXPECT_EQ(plain.status, 0) << plain.output;
    return testing::asText(testing::readFile(out));
}

struct BoxCase {
    bool includeBleed;
    bool cropMarks;
    Box media, trim, bleed;
};

class ExportPdfBoxes : public ::testing::TestWithParam<BoxCase> {};

// A 612 × 792 page with 9 pt bleed: the bleed shown grows the media box by 9; crop marks sit
// 12 to 30 pt beyond the trim and the media box grows by 36.
TEST_P(ExportPdfBoxes, PageBoxesFollowBleedAndMarks) {
    const BoxCase& c = GetParam();
    const model::Publication pub = publication(1);
    PdfExportOptions options;
    options.includeBleed = c.includeBleed;
    options.cropMarks = c.cropMarks;
    const PdfExportResult result = exportScenes(pub, options);
    const std::string pdf = testing::asText(result.bytes);
    ASSERT_EQ(boxes(pdf, "MediaBox").size(), 1u);
    expectBox(boxes(pdf, "MediaBox")[0], c.media, "MediaBox");
    expectBox(boxes(pdf, "TrimBox")[0], c.trim, "TrimBox");
    expectBox(boxes(pdf, "BleedBox")[0], c.bleed, "BleedBox");
    const std::string plain = checkedAndUncompressed(result.bytes);
    // Without a margin nothing lies outside the page, so the content is not clipped.
    const bool margin = c.includeBleed || c.cropMarks;
    EXPECT_EQ(plain.find("W n") != std::string::npos, margin) << plain;
    EXPECT_EQ(plain.find("/CSReg CS") != std::string::npos, c.cropMarks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportPdfBoxes,
    ::testing::Values(
        BoxCase{false, false, {0, 0, 612, 792}, {0, 0, 612, 792}, {0, 0, 612, 792}},
        BoxCase{true, false, {0, 0, 630, 810}, {9, 9, 621, 801}, {0, 0, 630, 810}},
        BoxCase{false, true, {0, 0, 684, 864}, {36, 36, 648, 828}, {36, 36, 648, 828}},
        BoxCase{true, true, {0, 0, 684, 864}, {36, 36, 648, 828}, {27, 27, 657, 837}}));

TEST(ExportPdf, CropMarksAreHairlinesInTheRegistrationColour) {
    const model::Publication pub = publication(2);
    PdfExportOptions options;
    options.cropMarks = true;
    const PdfExportResult result = exportScenes(pub, options);
    const std::string pdf = testing::asText(result.bytes);
    const std::string plain = checkedAndUncompressed(result.bytes);
    // One registration colour space for the whole document, used by both pages.
    EXPECT_EQ(count(pdf, "[/Separation /All /DeviceCMYK <</FunctionType 2/Domain [0 1]/C0 [0 0 0 "
                         "0]/C1 [1 1 1 1]/N 1>>]"),
              1)
        << pdf;
    EXPECT_EQ(count(pdf, "/ColorSpace <</CSReg"), 2);
    EXPECT_EQ(count(plain, "/CSReg CS\n1 SC\n.25 w\n0 J\n"), 2);
    // In the flipped page space: offset 9 + 3 = 12 from the trim, 18 long, at every corner.
    for (const char* stroke :
         {"-12 0 m\n-30 0 l\n0 -12 m\n0 -30 l\n", "-12 792 m\n-30 792 l\n0 804 m\n0 822 l\n",
          "624 0 m\n642 0 l\n612 -12 m\n612 -30 l\n",
          "624 792 m\n642 792 l\n612 804 m\n612 822 l\n"})
        EXPECT_EQ(count(plain, stroke), 2) << stroke;
}

TEST(ExportPdf, LinksBecomeAnnotationsOnlyForWebAndMail) {
    const model::Publication pub = publication(1);
    Scenes scenes{pub, {}, {}};
    scenes.extra[0] = {link("https://example.org/a", 10, 20, 100, 30),
                       link("HTTP://example.org/b", 10, 60, 100, 30),
                       link("mailto:ana@example.org", 10, 100, 100, 30),
                       link("javascript:alert(1)", 10, 140, 100, 30),
                       link(" javascript:alert(2)", 10, 180, 100, 30),
                       link("file:///etc/passwd", 10, 220, 100, 30),
                       // Wholly outside the page: nothing there can be clicked.
                       link("https://example.org/outside", -400, 20, 100, 30)};
    const PdfExportResult result = exportScenes(pub, {}, &scenes);
    checkedAndUncompressed(result.bytes);
    const std::string pdf = testing::asText(result.bytes);
    EXPECT_EQ(count(pdf, "/Subtype /Link"), 3) << pdf;
    EXPECT_NE(pdf.find("/URI (https://example.org/a)"), std::string::npos);
    EXPECT_NE(pdf.find("/URI (HTTP://example.org/b)"), std::string::npos);
    EXPECT_NE(pdf.find("/URI (mailto:ana@example.org)"), std::string::npos);
    EXPECT_EQ(pdf.find("javascript"), std::string::npos);
    EXPECT_EQ(pdf.find("passwd"), std::string::npos);
    EXPECT_EQ(pdf.find("outside"), std::string::npos);
    // y-down (10, 20)–(110, 50) on a 792 pt page.
    EXPECT_NE(pdf.find("/Rect [10 742 110 772]"), std::string::npos) << pdf;
}

TEST(ExportPdf, InformationAndCatalogDescribeThePublication) {
    model::Publication pub = publication(1);
    pub.meta.title = "Spring news";
    pub.meta.author = "Ana Lima";
    pub.meta.lang = "pt-BR";
    pub.meta.created = "2024-05-01T10:20:30.000Z";
    pub.meta.modified = "2024-06-02T08:00:00.000Z";
    PdfExportOptions options;
    options.now = [] { return std::chrono::sys_days{std::chrono::year{2030} / 1 / 2}; };
    std::string pdf = testing::asText(exportScenes(pub, options).bytes);
    for (const char* part : {"/Title (Spring news)", "/Author (Ana Lima)", "/Creator (Pagora DTP)",
                             "/Producer (Pagora DTP)", "/CreationDate (D:20240501102030Z)",
                             "/ModDate (D:20300102000000Z)", "/Lang (pt-BR)",
                             "/ViewerPreferences <</DisplayDocTitle true>>"})
        EXPECT_NE(pdf.find(part), std::string::npos) << part << "\n" << pdf;

    options.deterministic = true;
    pdf = testing::asText(exportScenes(pub, options).bytes);
    EXPECT_NE(pdf.find("/ModDate (D:20240602080000Z)"), std::string::npos);

    options.fixedDate = std::chrono::sys_seconds{std::chrono::seconds{1700000000}};
    pdf = testing::asText(exportScenes(pub, options).bytes);
    EXPECT_NE(pdf.find("/CreationDate (D:20231114221320Z)"), std::string::npos);
    EXPECT_NE(pdf.find("/ModDate (D:20231114221320Z)"), std::string::npos);

    // Without title, language or dates: no preferences, no /Lang, and a deterministic export
    // does not fall back on the clock.
    const model::Publication bare = publication(1);
    options.fixedDate.reset();
    pdf = testing::asText(exportScenes(bare, options).bytes);
    for (const char* part : {"/Title", "/Lang", "/ViewerPreferences", "/CreationDate", "/ModDate"})
        EXPECT_EQ(pdf.find(part), std::string::npos) << part;
}

TEST(ExportPdf, DeterministicExportsAreByteIdentical) {
    model::Publication pub = publication(2);
    pub.meta.created = "2024-05-01T10:20:30.000Z";
    Scenes scenes{pub, {}, {}};
    GlyphsNode words;
    words.run = testing::shapeRun(testing::faceId("Noto Sans"), "Same bytes", 12, 72, 100);
    words.color = model::black();
    scenes.extra[1] = {SceneNode{words}, link("https://example.org", 72, 90, 60, 14)};
    PdfExportOptions options;
    options.cropMarks = true;
    options.deterministic = true;
    options.now = [] { return std::chrono::sys_days{std::chrono::year{2030} / 1 / 2}; };
    const auto first = exportScenes(pub, options, &scenes).bytes;
    options.now = [] { return std::chrono::sys_days{std::chrono::year{2031} / 3 / 4}; };
    const auto second = exportScenes(pub, options, &scenes).bytes;
    EXPECT_EQ(first, second);
    // Without the option the clock is recorded, so the two clocks give different files.
    options.deterministic = false;
    EXPECT_NE(exportScenes(pub, options, &scenes).bytes, first);
}

TEST(ExportPdf, SelectedPagesAreBuiltOneAtATimeInOrder) {
    const model::Publication pub = publication(3);
    Scenes scenes{pub, {}, {}};
    PdfExportOptions options;
    options.pages = std::vector<int>{2, 0, 7, -1};
    int lastDone = 0, lastTotal = 0;
    options.onProgress = [&](int done, int total) {
        EXPECT_EQ(done, lastDone + 1);
        lastDone = done;
        lastTotal = total;
    };
    const std::string pdf = testing::asText(exportScenes(pub, options, &scenes).bytes);
    EXPECT_EQ(scenes.asked, (std::vector<int>{2, 0}));
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    EXPECT_EQ(lastDone, 2);
    EXPECT_EQ(lastTotal, 2);

    options.pages = std::vector<int>{5, -3};
    EXPECT_THROW(exportScenes(pub, options), PdfExportError);
}

TEST(ExportPdf, WarningsReachTheCaller) {
    const model::Publication pub = publication(1);
    Scenes scenes{pub, {}, {}};
    GlyphsNode missing;
    missing.run = testing::shapeRun(testing::faceId("Noto Sans"), "Lost", 12, 72, 100);
    missing.run.fontId = "no-such-face";
    missing.color = model::black();
    scenes.extra[0] = {SceneNode{missing}};
    std::vector<std::string> heard;
    PdfExportOptions options;
    options.onWarning = [&heard](const std::string& warning) { heard.push_back(warning); };
    const PdfExportResult result = exportScenes(pub, options, &scenes);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard, result.warnings);
    EXPECT_NE(heard[0].find("text may not render"), std::string::npos) << heard[0];
}

// An eight-page booklet of 306 × 396 pages on US Letter turned landscape, saddle-stitched with
// 2 pt creep and flipped back sides.
TEST(ExportPdf, BookletSheetsDrawEachPageOnceWithCreep) {
    model::Publication pub = publication(8, 306, 396, 9);
    pub.setup.binding = model::Binding::Saddle;
    Scenes scenes{pub, {}, {}};
    scenes.extra[0] = {link("https://example.org/cover", 10, 20, 100, 30)};
    PdfExportOptions options;
    options.layout = ExportLayout::PrinterSpreads;
    options.sheet = SheetSize{612, 792};
    options.creep = 2;
    options.flipBackSides = true;
    options.pages = std::vector<int>{3}; // printer spreads impose every page regardless
    const PdfExportResult result = exportScenes(pub, options, &scenes);
    const std::string pdf = testing::asText(result.bytes);

    EXPECT_NE(pdf.find("/Count 4"), std::string::npos);
    std::vector<int> asked = scenes.asked;
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "each page is drawn once";
    const auto media = boxes(pdf, "MediaBox");
    const auto trim = boxes(pdf, "TrimBox");
    ASSERT_EQ(media.size(), 4u);
    ASSERT_EQ(trim.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        expectBox(media[i], {0, 0, 792, 612}, "MediaBox");
        // 612 × 396 of content centred on the sheet.
        expectBox(trim[i], {90, 108, 702, 504}, "TrimBox");
    }

    const std::string plain = checkedAndUncompressed(result.bytes);
    EXPECT_EQ(count(pdf, "/Subtype /Form"), 8);
    // The inner sheet's left pages move right and its right pages left; the outer sheet has
    // no creep.
    EXPECT_EQ(count(plain, "1 0 0 1 2 0 cm"), 2) << plain;
    EXPECT_EQ(count(plain, "1 0 0 1 -2 0 cm"), 2);
    // Back sides are turned: their slot transforms mirror x (the y flip cancels out).
    EXPECT_EQ(count(plain, "\n-1 0 0 1 "), 4);
    // The cover (page 1) sits in the right slot of the first side: x from 90 + 306 + 10.
    EXPECT_NE(pdf.find("/Rect [406 454 506 484]"), std::string::npos) << pdf;
}

TEST(ExportPdf, ReaderSpreadsWithAllMarks) {
    model::Publication pub = publication(4, 306, 396, 9);
    pub.setup.facingPages = true;
    PdfExportOptions options;
    options.layout = ExportLayout::ReaderSpreads;
    options.pages = std::vector<int>{1, 2};
    options.includeBleed = true;
    options.marks = SheetMarks{true, true, true};
    Scenes scenes{pub, {}, {}};
    const PdfExportResult result = exportScenes(pub, options, &scenes);
    const std::string pdf = testing::asText(result.bytes);
    EXPECT_NE(pdf.find("/Count 1"), std::string::npos) << "the spread of pages 2 and 3 once";
    // Without a sheet size the paper is the content plus the 36 pt mark margin.
    expectBox(boxes(pdf, "MediaBox").at(0), {0, 0, 684, 468}, "MediaBox");
    expectBox(boxes(pdf, "TrimBox").at(0), {36, 36, 648, 432}, "TrimBox");
    expectBox(boxes(pdf, "BleedBox").at(0), {27, 27, 657, 441}, "BleedBox");
    const std::string plain = checkedAndUncompressed(result.bytes);
    EXPECT_NE(plain.find("[3 2] 0 d"), std::string::npos) << "dashed fold marks";
    // Six registration targets of four arcs each: left, right, and above and below each half.
    EXPECT_EQ(count(plain, " c\n"), 24);
    // Slot clips: no bleed at the spine, so the left page ends at its trim and the right page
    // starts at its trim.
    EXPECT_NE(plain.find("-9 -9 315 414 re"), std::string::npos) << plain;
    EXPECT_NE(plain.find("0 -9 315 414 re"), std::string::npos);
}

TEST(ExportPdf, SpreadsShrinkToFitTheSheet) {
    model::Publication pub = publication(3, 612, 792, 0);
    pub.setup.facingPages = true;
    PdfExportOptions options;
    options.layout = ExportLayout::ReaderSpreads;
    options.pages = std::vector<int>{0, 1};
    options.sheet = SheetSize{612, 792};
    options.scaleToFit = true;
    const PdfExportResult result = exportScenes(pub, options);
    const std::string pdf = testing::asText(result.bytes);
    // Page 1 alone, which fits, then the spread of pages 2 and 3 (1224 × 792 of content on
    // 792 × 612 landscape).
    const auto trim = boxes(pdf, "TrimBox");
    ASSERT_EQ(trim.size(), 2u);
    expectBox(trim[0], {0, 0, 612, 792}, "TrimBox");
    const double scale = std::min(792.0 / 1224, 612.0 / 792);
    const double height = 792 * scale;
    expectBox(trim[1], {0, (612 - height) / 2, 792, (612 + height) / 2}, "TrimBox");
    checkedAndUncompressed(result.bytes);
}

} // namespace
} // namespace pagora::output
