// SVG pictures drawn by the PNG export against the resvg test suite's reference renderings
// (corpora/svg/resvg-test-suite, NAME.svg beside NAME.png): a reviewed list of files that must
// match within a tolerance, and a count over the whole suite that must not fall.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "../canvas/CanvasTestSupport.h"
#include "../output/PdfTestSupport.h"
#include "SvgPageSupport.h"
#include "canvas/PageRenderer.h"
#include "output/SvgScene.h"

namespace pagora::svg {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(PAGORA_CORPORA_DIR) / "svg" / "resvg-test-suite";

// A rendering matches when at most this share of its pixels differs from the reference by more
// than kChannelThreshold in some channel: anti-aliasing differs between renderers along every
// edge, a missing or misplaced shape changes far more pixels than that.
constexpr double kMaxDifferingShare = 0.01;
constexpr int kChannelThreshold = 64;

// The whole-suite count measured when the reviewed list was made.
constexpr int kMinimumMatching = 515;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The share of differing pixels between the export of `svgPath` and its reference PNG; 1 when
// the file does not draw.
double compareWithReference(const fs::path& svgPath) {
    const std::vector<std::uint8_t> bytes = readBytes(svgPath);
    const QImage reference(QString::fromStdString(fs::path(svgPath).replace_extension(".png")));
    if (reference.isNull()) return 1;
    const auto drawing = output::readSvgAsset(bytes);
    if (!drawing) return 1;
    const double widthPt = drawing->width * 0.75, heightPt = drawing->height * 0.75;
    const model::Publication page = testing::svgPicturePage(widthPt, heightPt);
    const double dpi = reference.width() * 72.0 / widthPt;
    const auto png = canvas::renderPagePng(page, {}, output::testing::shippedRegistry(),
                                           testing::lookupOf(bytes), 0, dpi);
    QImage rendered = QImage::fromData(png.data(), static_cast<int>(png.size()));
    if (rendered.size() != reference.size())
        rendered =
            rendered.scaled(reference.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // With PAGORA_RESVG_DUMP naming a folder, each rendering is saved there for looking at.
    if (const char* dump = std::getenv("PAGORA_RESVG_DUMP")) {
        std::string name = fs::relative(svgPath, kSuite / "tests").string();
        std::replace(name.begin(), name.end(), '/', '_');
        rendered.save(
            QString::fromStdString((fs::path(dump) / name).replace_extension(".png").string()));
    }
    return testing::differingShare(rendered, reference, kChannelThreshold);
}

std::vector<std::string> reviewedList() {
    std::vector<std::string> out;
    std::ifstream in(std::string(PAGORA_TEST_DIR) + "/svg/data/resvg-matching.txt");
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') out.push_back(line);
    return out;
}

class ResvgReviewed : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() { canvas::testing::ensureApplication(); }
};

TEST_P(ResvgReviewed, MatchesItsReference) {
    const fs::path file = kSuite / "tests" / GetParam();
    ASSERT_TRUE(fs::exists(file)) << file;
    EXPECT_LE(compareWithReference(file), kMaxDifferingShare) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Resvg, ResvgReviewed, ::testing::ValuesIn(reviewedList()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Counts the matching files of the whole suite and prints the figure; the count may grow but
// must not fall below the one measured when the list was reviewed. With PAGORA_RESVG_REPORT set,
// the per-file shares are written to that path.
TEST(ResvgSuite, WholeSuiteMatchCountDoesNotFall) {
    canvas::testing::ensureApplication();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(kSuite / "tests"))
        if (entry.path().extension() == ".svg") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int matching = 0;
    std::ostringstream report;
    for (const fs::path& f : files) {
        const double share = compareWithReference(f);
        if (share <= kMaxDifferingShare) ++matching;
        report << fs::relative(f, kSuite / "tests").string() << "\t" << share << "\n";
    }
    if (const char* path = std::getenv("PAGORA_RESVG_REPORT")) std::ofstream(path) << report.str();
    std::cout << "[resvg] " << matching << " of " << files.size() << " files match\n";
    EXPECT_EQ(files.size(), 673u);
    EXPECT_GE(matching, kMinimumMatching);
}

} // namespace
} // namespace pagora::svg
