// Visual check of PDF export: a two-page publication built in code (a story threaded through a
// one-column and a two-column frame, a rotated and cropped photograph, a gradient shape with a
// dashed outline, a dashed line with arrowheads, a table with a header row, a span, cell fills and
// borders, and a master with a rule and a page-number frame) is laid out with the shipped fonts,
// exported, rendered by pdftoppm at 50 dpi and compared with reviewed reference images. The same
// file must give its text back in reading order (right-to-left and Thai paragraphs included),
// embed every font as a subset with a ToUnicode map, and pass qpdf's check without warnings.
//
// To regenerate the references after an intended change of the output, run the test with
// PAGORA_UPDATE_REFERENCES=1 and look at every image before committing it.
//
// The photograph is hopper.jpg of the JPEG corpus (python-pillow/Pillow, Tests/images/hopper.jpg,
// see corpora/jpeg/SOURCES.md).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "PdfTestSupport.h"
#include "VisualFixture.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Utf.h"
#include "output/ExportPdf.h"
#include "output/ImageDecode.h"
#include "text/TypesetEngine.h"

namespace pagora::output {
namespace {

using model::Item;
using testing::buildFixture;
using testing::Fixture;
using testing::kEnglish;
using testing::kHebrew;
using testing::kThai;

// Rendering resolution of the comparison: 425 × 550 pixels for a letter page.
constexpr int kDpi = 50;
// A pixel differs when one of its channels is off by more than this. Glyph edges rendered a
// fraction of a pixel apart differ by less than half the range; a missing or moved object by
// nearly all of it.
constexpr int kChannelTolerance = 96;
// At most this many differing pixels per page: one part in a thousand of a letter page, enough
// for anti-aliasing noise along a few glyph edges, far below what a shifted picture, shape or
// table changes (a 4 px shift of the photograph alone changes several hundred pixels).
constexpr int kMaxDifferingPixels = 234;

const std::string kReferenceDir = std::string(PAGORA_TEST_DIR) + "/output/data/reference";

struct Exported {
    std::vector<std::uint8_t> pdf;
    std::vector<std::string> warnings;
};

Exported exportFixture(const Fixture& f) {
    const text::LayoutResult layout = text::layoutDocument(f.pub, testing::shippedRegistry());
    PdfExportOptions options;
    options.deterministic = true;
    const PdfExportResult result =
        exportPdf(f.pub, layout, testing::shippedRegistry(), f.lookup(), options);
    return {result.bytes, result.warnings};
}

// Renders every page of `pdf` as PNG files page-1.png, page-2.png … in `dir`.
std::vector<std::string> renderPages(const testing::ScratchDir& dir,
                                     const std::vector<std::uint8_t>& pdf, int pages) {
    const std::string path = dir.file("export.pdf");
    testing::writeFile(path, pdf);
    const auto rendered = testing::run("pdftoppm -png -r " + std::to_string(kDpi) + " " + path +
                                       " " + dir.file("page"));
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    std::vector<std::string> files;
    for (int i = 1; i <= pages; ++i)
        files.push_back(dir.file("page-" + std::to_string(i) + ".png"));
    return files;
}

struct ImageDifference {
    std::string problem; // a size or decoding problem; empty when the images were compared
    int differing = 0;
    int maxDelta = 0;
    int left = 0, top = 0, right = -1, bottom = -1; // bounds of the differing pixels

    bool within() const { return problem.empty() && differing <= kMaxDifferingPixels; }
    std::string describe() const {
        if (!problem.empty()) return problem;
        std::ostringstream out;
        out << differing << " pixels differ (at most " << kMaxDifferingPixels
            << " allowed), largest channel difference " << maxDelta;
        if (differing > 0)
            out << ", within x " << left << ".." << right << ", y " << top << ".." << bottom
                << " (pixels at " << kDpi << " dpi)";
        return out.str();
    }
};

// Compares two 8-bit RGB renderings pixel by pixel.
ImageDifference compareImages(const std::vector<std::uint8_t>& actualBytes,
                              const std::vector<std::uint8_t>& expectedBytes) {
    ImageDifference d;
    DecodedPng actual, expected;
    try {
        actual = decodePng(actualBytes);
        expected = decodePng(expectedBytes);
    } catch (const ImageError& e) {
        d.problem = std::string("cannot decode: ") + e.what();
        return d;
    }
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.channels != expected.channels) {
        d.problem = "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) +
                    "x" + std::to_string(actual.channels) + " instead of " +
                    std::to_string(expected.width) + "x" + std::to_string(expected.height) + "x" +
                    std::to_string(expected.channels);
        return d;
    }
    const int channels = actual.channels;
    d.left = actual.width;
    d.top = actual.height;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * actual.width + x) * channels;
            int delta = 0;
            for (int c = 0; c < channels; ++c)
                delta = std::max(delta, std::abs(actual.pixels[at + c] - expected.pixels[at + c]));
            d.maxDelta = std::max(d.maxDelta, delta);
            if (delta <= kChannelTolerance) continue;
            ++d.differing;
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    return d;
}

// Writes an 8-bit RGB or grey image as PNG with each sample rounded to the nearest of 16 levels
// (0, 17, … 255, so white stays white), which keeps a reference within 8 levels of the rendering
// while making it less than half as large. Each row takes the PNG filter with the smallest sum of
// absolute differences, the usual heuristic of PNG encoders.
std::vector<std::uint8_t> quantizedPng(const DecodedPng& image) {
    const int bpp = image.channels;
    const std::size_t stride = static_cast<std::size_t>(image.width) * bpp;
    std::vector<std::uint8_t> filtered;
    std::vector<std::uint8_t> previous(stride, 0), row(stride), candidate(stride), best(stride);
    for (int y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < stride; ++x)
            row[x] = static_cast<std::uint8_t>((image.pixels[y * stride + x] + 8) / 17 * 17);
        long bestScore = -1;
        int bestFilter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            long score = 0;
            for (std::size_t x = 0; x < stride; ++x) {
                const int a = x >= static_cast<std::size_t>(bpp) ? row[x - bpp] : 0;
                const int b = previous[x];
                const int c = x >= static_cast<std::size_t>(bpp) ? previous[x - bpp] : 0;
                int predicted = 0;
                if (filter == 1) predicted = a;
                if (filter == 2) predicted = b;
                if (filter == 3) predicted = (a + b) / 2;
                if (filter == 4) {
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                candidate[x] = static_cast<std::uint8_t>(row[x] - predicted);
                score += std::min<int>(candidate[x], 256 - candidate[x]);
            }
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                bestFilter = filter;
                best.swap(candidate);
            }
        }
        filtered.push_back(static_cast<std::uint8_t>(bestFilter));
        filtered.insert(filtered.end(), best.begin(), best.end());
        previous.swap(row);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, filtered.data(), static_cast<uLong>(filtered.size()), 9);
    packed.resize(packedSize);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto put32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        put32(png, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(png, static_cast<std::uint32_t>(
                       crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
    };
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, static_cast<std::uint8_t>(bpp == 3 ? 2 : 0), 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return png;
}

bool updatingReferences() {
    const char* update = std::getenv("PAGORA_UPDATE_REFERENCES");
    return update && std::string(update) == "1";
}

class ExportVisual : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fixture_ = new Fixture(buildFixture());
        exported_ = new Exported(exportFixture(*fixture_));
    }
    static void TearDownTestSuite() {
        delete exported_;
        delete fixture_;
        exported_ = nullptr;
        fixture_ = nullptr;
    }

    // The file written to a scratch directory that lives as long as the test.
    std::string pdfFile() {
        const std::string path = scratch_.file("export.pdf");
        testing::writeFile(path, exported_->pdf);
        return path;
    }

    static Fixture* fixture_;
    static Exported* exported_;
    testing::ScratchDir scratch_;
};

Fixture* ExportVisual::fixture_ = nullptr;
Exported* ExportVisual::exported_ = nullptr;

TEST_F(ExportVisual, ExportsWithoutWarnings) {
    EXPECT_TRUE(exported_->warnings.empty()) << exported_->warnings.front();
}

// Each rendered page matches its reviewed reference image within the tolerance.
TEST_F(ExportVisual, PagesMatchReferenceImages) {
    const auto pages = renderPages(scratch_, exported_->pdf, 2);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const std::string reference =
            kReferenceDir + "/export-visual-page-" + std::to_string(i + 1) + ".png";
        const auto actual = testing::readFile(pages[i]);
        ASSERT_FALSE(actual.empty()) << "pdftoppm gave no image for the page";
        if (updatingReferences()) {
            // The PDF stays in the temporary directory for a look at full resolution.
            if (i == 0)
                testing::writeFile(
                    (std::filesystem::temp_directory_path() / "pagora-export-visual.pdf").string(),
                    exported_->pdf);
            std::filesystem::create_directories(kReferenceDir);
            testing::writeFile(reference, quantizedPng(decodePng(actual)));
            continue;
        }
        const auto expected = testing::readFile(reference);
        ASSERT_FALSE(expected.empty()) << "no reference image " << reference;
        const ImageDifference difference = compareImages(actual, expected);
        if (!difference.within()) {
            // Keep the rendering for a look beside the reference.
            const auto kept = std::filesystem::temp_directory_path() /
                              ("pagora-export-visual-page-" + std::to_string(i + 1) + ".png");
            testing::writeFile(kept.string(), actual);
            ADD_FAILURE() << difference.describe() << "; rendering kept as " << kept.string();
        }
    }
}

// The comparison is strict enough to notice a picture moved by 6 pt (4 pixels).
TEST_F(ExportVisual, MovedPictureIsNoticed) {
    if (updatingReferences()) GTEST_SKIP() << "references are being written";
    const Exported moved = exportFixture(buildFixture(6));
    const auto pages = renderPages(scratch_, moved.pdf, 1);
    const ImageDifference difference =
        compareImages(testing::readFile(pages[0]),
                      testing::readFile(kReferenceDir + "/export-visual-page-1.png"));
    ASSERT_TRUE(difference.problem.empty()) << difference.problem;
    EXPECT_FALSE(difference.within()) << difference.describe();
    // What differs lies around the photograph (x 340 to 540 pt, turned, at 50/72 px per point).
    EXPECT_GE(difference.left, 220);
    EXPECT_LE(difference.right, 400);
}

// The text as one line: words hyphenated at a line end are joined again (line assembly's hyphen
// is U+2010), bidirectional control characters that pdftotext wraps around right-to-left words
// are dropped, and line breaks and runs of spaces become single spaces.
std::string collapsed(const std::string& text) {
    std::u16string in = model::utf8ToUtf16(text);
    std::u16string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        if ((c == u'\u2010' || c == u'-') && i + 1 < in.size() && in[i + 1] == u'\n') {
            ++i;
            continue;
        }
        if ((c >= u'\u202A' && c <= u'\u202E') || c == u'\u200E' || c == u'\u200F' ||
            (c >= u'\u2066' && c <= u'\u2069'))
            continue;
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\t') {
            if (!out.empty() && out.back() != u' ') out += u' ';
        } else {
            out += c;
        }
    }
    return model::utf16ToUtf8(out);
}

std::vector<std::string> wordsOf(const std::string& text) {
    std::istringstream in(collapsed(text));
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// pdftotext reads the story in order across both frames and both columns, with the Hebrew and
// Thai paragraphs in their places and their words in logical order, and each page's folio.
// The -raw mode keeps the order in which a page draws its text, which is what the export
// decides; the default mode regroups lines by its own column detection, which joins the first
// lines of page 2's two columns here.
TEST_F(ExportVisual, TextComesBackInReadingOrder) {
    const std::string path = pdfFile();
    std::vector<std::string> pageTexts;
    for (int page : {1, 2}) {
        const auto text = testing::run("pdftotext -raw -enc UTF-8 -f " + std::to_string(page) +
                                       " -l " + std::to_string(page) + " " + path + " -");
        ASSERT_EQ(text.status, 0) << text.output;
        pageTexts.push_back(collapsed(text.output));
    }
    const std::vector<std::string> shown = wordsOf(pageTexts[0] + " " + pageTexts[1]);

    // Story order: the words of every paragraph follow each other, paragraph after paragraph,
    // with only the table's and the folios' words between them (the table and folio are drawn
    // after and before the story's frames, and Charlie runs from page 1 on to page 2).
    std::vector<std::pair<std::string, std::string>> story;
    for (std::size_t i = 0; i < kEnglish.size(); ++i) {
        story.push_back({kEnglish[i].substr(0, kEnglish[i].find(' ')), kEnglish[i]});
        if (i == 2) story.push_back({"Thai", kThai});
    }
    std::size_t next = 0;
    std::size_t charlieEnd = 0, thaiAt = 0;
    for (const auto& [name, text] : story) {
        for (const std::string& word : wordsOf(text)) {
            while (next < shown.size() && shown[next] != word)
                ++next;
            ASSERT_LT(next, shown.size())
                << name << ": \"" << word << "\" missing or out of order in:\n"
                << pageTexts[0] << "\n"
                << pageTexts[1];
            if (name == "Thai") thaiAt = next;
            ++next;
        }
        if (name == "Charlie") charlieEnd = next;
    }
    // Between Charlie and Thai: the Hebrew paragraph. pdftotext lists right-to-left words from
    // left to right as they stand on the page, so each word is looked for on its own, with its
    // letters in logical order (reversed, "שלום" would read "םולש").
    auto bare = [](std::string word) {
        const std::string marks = ".,";
        while (!word.empty() && marks.find(word.back()) != std::string::npos)
            word.pop_back();
        while (!word.empty() && marks.find(word.front()) != std::string::npos)
            word.erase(0, 1);
        return word;
    };
    for (const std::string& word : wordsOf(kHebrew)) {
        bool found = false;
        for (std::size_t i = charlieEnd; i < thaiAt; ++i)
            found = found || bare(shown[i]) == bare(word);
        EXPECT_TRUE(found) << word << " missing before the Thai paragraph in:\n" << pageTexts[1];
    }
    // The folio of each page and the table's header and cells.
    EXPECT_NE(pageTexts[0].find("Page 1"), std::string::npos) << pageTexts[0];
    EXPECT_NE(pageTexts[1].find("Page 2"), std::string::npos) << pageTexts[1];
    for (const char* cell : {"Item", "Qty", "Price", "Cream paper", "500", "Total", "12.00"})
        EXPECT_NE(pageTexts[0].find(cell), std::string::npos) << cell;
    // Page 2 begins where page 1 stopped.
    EXPECT_EQ(pageTexts[0].find("Delta"), std::string::npos);
    EXPECT_EQ(pageTexts[1].find("Alpha"), std::string::npos);
}

// pdffonts lists every font as an embedded subset with a ToUnicode map, and the faces the
// fixture needs are all there: the serif body, the sans table and folio, Hebrew and Thai.
TEST_F(ExportVisual, EveryFontIsAnEmbeddedSubsetWithToUnicode) {
    const auto fonts = testing::run("pdffonts " + pdfFile());
    ASSERT_EQ(fonts.status, 0) << fonts.output;
    std::istringstream lines(fonts.output);
    std::string line;
    std::vector<std::string> names;
    int row = 0;
    while (std::getline(lines, line)) {
        if (++row <= 2 || line.empty()) continue; // the heading and its underline
        // name type [encoding] emb sub uni object-number generation
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;)
            words.push_back(w);
        ASSERT_GE(words.size(), 6u) << line;
        const std::size_t n = words.size();
        EXPECT_EQ(words[n - 5], "yes") << "not embedded: " << line;
        EXPECT_EQ(words[n - 4], "yes") << "not a subset: " << line;
        EXPECT_EQ(words[n - 3], "yes") << "no ToUnicode: " << line;
        // A subset's name starts with a six-letter tag and "+".
        EXPECT_EQ(words[0].find('+'), 6u) << line;
        names.push_back(words[0].substr(7));
    }
    for (const char* face :
         {"NotoSerif", "NotoSans-Regular", "NotoSans-Bold", "NotoSansHebrew", "NotoSansThai"}) {
        const bool found = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name.rfind(face, 0) == 0;
        });
        EXPECT_TRUE(found) << face << " missing from:\n" << fonts.output;
    }
}

TEST_F(ExportVisual, QpdfCheckPassesWithoutWarnings) {
    const auto check = testing::run("qpdf --check " + pdfFile());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
        << check.output;
}

} // namespace
} // namespace pagora::output
