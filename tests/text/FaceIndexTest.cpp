// The shipped face index and the registry started from it: the index describes the shipped files
// exactly, a registry started from it answers every resolution question as one that read every
// file, and it reads a file only when a face of it is used.
//
// PAGORA_UPDATE_FACE_INDEX=1 rewrites data/fonts/FACES.tsv from the shipped files instead of
// checking it (after the font manifest changed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "text/BundledFonts.h"
#include "text/DataDirectory.h"
#include "text/FaceIndex.h"
#include "text/HbFontRegistry.h"

namespace pagora::text {
namespace {

namespace fs = std::filesystem;
using model::FontStyle;
using ::testing::HasSubstr;

// Folder holding FACES.tsv and the shipped font files; both the index check and the temporary
// copies below read from here.
fs::path shippedFolder() {
    return dataDirectory() / "fonts";
}

// Reads the whole file in binary mode, so the text reaches parseFaceIndex with its line endings
// untouched; a file that cannot be opened gives an empty string.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Describes each manifest row in manifest order and appends all its faces, since one file may
// yield several. The index check compares records by position, so this order must match the order
// in FACES.tsv.
std::vector<IndexedFace> describeShippedFiles() {
    std::vector<IndexedFace> faces;
    for (const BundledFont& row : bundledFonts()) {
        auto described =
            describeFontFile(readBundledFontFile(std::string(row.file)), std::string(row.file));
        faces.insert(faces.end(), described.begin(), described.end());
    }
    return faces;
}

TEST(FaceIndex, DescribesEveryShippedFileExactly) {
    const std::vector<IndexedFace> described = describeShippedFiles();
    const fs::path indexPath = shippedFolder() / "FACES.tsv";
    // Update mode writes the index from the described faces and skips the test, so a run in that
    // mode never checks the file it just wrote.
    if (const char* update = std::getenv("PAGORA_UPDATE_FACE_INDEX"); update && *update == '1') {
        std::ofstream(indexPath, std::ios::binary) << formatFaceIndex(described);
        GTEST_SKIP() << "rewrote " << indexPath;
    }
    const std::vector<IndexedFace> index = parseFaceIndex(readText(indexPath));
    // ASSERT rather than EXPECT, so the loop below can index both vectors up to the same size.
    ASSERT_EQ(index.size(), described.size());
    // Compares field by field, tagged with the file name, so a failure points at the font whose
    // record differs. Comparing whole records would only report a mismatch.
    for (std::size_t i = 0; i < index.size(); ++i) {
        EXPECT_EQ(index[i].file, described[i].file);
        EXPECT_EQ(index[i].size, described[i].size) << described[i].file;
        EXPECT_EQ(index[i].info, described[i].info) << described[i].file;
        EXPECT_EQ(index[i].coverage, described[i].coverage) << described[i].file;
    }
    // The text form reads back to the same records.
    EXPECT_EQ(parseFaceIndex(formatFaceIndex(described)), described);
}

// Ranges are inclusive at both ends. {0x20, 0x7e} covers 0x20 and 0x7e but not 0x1f or 0x7f, and
// {0xa0, 0xa0} covers exactly one code point.
TEST(FaceIndex, CoverageRangesAnswerMembership) {
    const CodePointRanges ranges = {{0x20, 0x7e}, {0xa0, 0xa0}, {0x4e00, 0x9fff}};
    const struct {
        char32_t cp;
        bool covered;
    } cases[] = {{0x1f, false}, {0x20, true},   {0x7e, true},   {0x7f, false},   {0xa0, true},
                 {0xa1, false}, {0x4e00, true}, {0x9fff, true}, {0xa000, false}, {0x10ffff, false}};
    for (const auto& c : cases)
        EXPECT_EQ(covers(ranges, c.cp), c.covered) << std::hex << unsigned(c.cp);
    // An empty range list covers nothing.
    EXPECT_FALSE(covers({}, 0x41));
}

TEST(FaceIndex, MalformedIndexesAreRefusedWithTheLine) {
    IndexedFace face;
    face.file = "A.ttf";
    face.size = 100;
    face.info.family = "A";
    face.info.fullName = "A";
    face.info.postscriptName = "A";
    face.coverage = {{0x20, 0x7e}};
    // Every malformed case is a small edit of this one-face index, so a refusal can only come from
    // the edited field.
    const std::string good = formatFaceIndex({face});
    ASSERT_EQ(parseFaceIndex(good).size(), 1u);

    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const std::size_t at = text.rfind(from);
        return text.replace(at, from.size(), to);
    };
    // Coverage is written as hex ranges joined by commas, in ascending order and without overlap.
    // 7e-20 runs backwards, 50 after 20-7e goes back, and 20-110000 ends past U+10FFFF, so all
    // three are refused as out of order.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "empty"},
        {"# another format\n", "not a face index"},
        {replaced("\t20-7e", ""), "line 3: expected 23 fields"},
        {replaced("\t20-7e", "\t7e-20"), "line 3: coverage ranges out of order"},
        {replaced("\t20-7e", "\t20-7e,50"), "line 3: coverage ranges out of order"},
        {replaced("\t20-7e", "\t20-110000"), "line 3: coverage ranges out of order"},
        {replaced("\t20-7e", "\tzz"), "line 3: not a whole number"},
        {replaced("A.ttf", "../A.ttf"), "line 3: bad file name"},
        {replaced("\t400\t", "\t0\t"), "line 3: values out of range"},
        {replaced("\tnormal\t", "\tbold\t"), "line 3: bad style"},
    };
    // Each case must throw FontError with the expected text in its message; any text that parses
    // is itself a failure.
    for (const auto& c : cases) {
        try {
            parseFaceIndex(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const FontError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.text;
        }
    }
}

// Both registries are built once: every file read, and the index alone.
class LazyRegistry : public ::testing::Test {
protected:
    // Built once for the suite: eager_ reads every manifest file, while lazy_ registers faces from
    // FACES.tsv alone. Both are shared by every test in the suite and freed in reverse order of
    // creation.
    static void SetUpTestSuite() {
        eager_ = new HbFontRegistry();
        loadBundledFonts(*eager_, readBundledFontFile);
        lazy_ = new HbFontRegistry();
        lazyResult_ = new BundledLoadResult(loadShippedFaces(*lazy_));
    }
    static void TearDownTestSuite() {
        delete lazyResult_;
        delete lazy_;
        delete eager_;
    }
    // Registry that read every font file; serves as the reference answer for each comparison.
    static HbFontRegistry* eager_;
    // Registry built from the index only; it is shared, so a test that loads a face through it
    // changes what later tests see.
    static HbFontRegistry* lazy_;
    // Result of loading lazy_; its failed list must stay empty for the shipped folder.
    static BundledLoadResult* lazyResult_;
};
HbFontRegistry* LazyRegistry::eager_ = nullptr;
HbFontRegistry* LazyRegistry::lazy_ = nullptr;
BundledLoadResult* LazyRegistry::lazyResult_ = nullptr;

TEST_F(LazyRegistry, AnswersEveryResolutionQuestionAsTheRegistryThatReadEveryFile) {
    EXPECT_TRUE(lazyResult_->failed.empty());
    EXPECT_EQ(lazy_->faces(), eager_->faces());
    EXPECT_EQ(lazy_->families(), eager_->families());

    // Adds families that are absent, lower-cased, empty or spaced differently, so the substitution
    // and no-match paths are compared as well as exact hits.
    std::vector<std::string> families = eager_->families();
    for (const char* office :
         {"Calibri", "Cambria", "Georgia", "Times New Roman", "times", "Arial", "Helvetica Neue",
          "Courier New", "Book Antiqua", "Palatino Linotype", "Comic Sans MS", "Consolas",
          "Wingdings", "My Handwriting", "Fira Code", "Unknown Family", "", "noto   SANS"})
        families.emplace_back(office);
    for (const std::string& family : families) {
        EXPECT_EQ(lazy_->hasFamily(family), eager_->hasFamily(family)) << family;
        EXPECT_EQ(lazy_->substitution(family), eager_->substitution(family)) << family;
        // Weight 450 lies between the named weights, so the nearest-weight choice and the
        // synthetic bold and italic flags are compared too.
        for (int weight : {100, 300, 400, 450, 500, 600, 700, 900}) {
            for (FontStyle style : {FontStyle::Normal, FontStyle::Italic}) {
                const ResolvedFace a = resolveFace(*lazy_, family, weight, style);
                const ResolvedFace b = resolveFace(*eager_, family, weight, style);
                EXPECT_EQ(a.face, b.face) << family << " " << weight;
                EXPECT_EQ(a.line, b.line) << family << " " << weight;
                EXPECT_EQ(a.syntheticBold, b.syntheticBold);
                EXPECT_EQ(a.syntheticItalic, b.syntheticItalic);
            }
        }
    }

    // Latin, Greek, Cyrillic, Arabic, Hebrew, Devanagari, Thai, Han, kana, Hangul, symbols,
    // arrows, an emoji, a private-use and an unassigned code point.
    const char32_t codePoints[] = {0x41,   0xe9,    0x3a9,   0x416,  0x628,    0x5d0,
                                   0x915,  0xe01,   0x4e2d,  0x3042, 0xac00,   0x2605,
                                   0x2192, 0x1f600, 0x1f3a8, 0xe000, 0x10fffd, 0x2e9f};
    // For each code point, fallback is compared across languages and weights, and hasGlyph across
    // every face; the lazy registry answers hasGlyph from index coverage.
    for (char32_t cp : codePoints) {
        for (const char* language : {"en", "ja", "ko", "zh", "zh-Hant", "ar"}) {
            for (int weight : {400, 700}) {
                EXPECT_EQ(lazy_->fallbackFor(cp, weight, FontStyle::Italic, language),
                          eager_->fallbackFor(cp, weight, FontStyle::Italic, language))
                    << std::hex << unsigned(cp) << " " << language;
            }
        }
        for (const FaceInfo& face : eager_->faces())
            EXPECT_EQ(lazy_->hasGlyph(face.id, cp), eager_->hasGlyph(face.id, cp))
                << face.id << " " << std::hex << unsigned(cp);
    }
    // Nothing so far needed a font file.
    EXPECT_EQ(lazy_->loadedFaceCount(), 0u);
}

// Uses a fresh registry so its loaded count starts at zero, whatever the shared lazy_ registry has
// loaded.
TEST_F(LazyRegistry, ReadsAFileOnlyWhenItsFaceIsUsed) {
    HbFontRegistry registry;
    loadShippedFaces(registry);
    EXPECT_EQ(registry.loadedFaceCount(), 0u);
    // Face ids from this registry are used with eager_, which relies on both registries assigning
    // the same ids, as the face comparison above checks.
    const FaceInfo& sans = registry.match("Noto Sans", 400, FontStyle::Normal);
    EXPECT_EQ(registry.glyphFor(sans.id, U'A'), eager_->glyphFor(sans.id, U'A'));
    EXPECT_EQ(registry.loadedFaceCount(), 1u);
    // Further outline, byte and feature queries on the same face reuse the one read; the count
    // stays at 1.
    EXPECT_EQ(registry.glyphPath(sans.id, registry.glyphFor(sans.id, U'g')),
              eager_->glyphPath(sans.id, eager_->glyphFor(sans.id, U'g')));
    EXPECT_EQ(*registry.getBytes(sans.id), *eager_->getBytes(sans.id));
    EXPECT_EQ(registry.record(sans.id).features, eager_->record(sans.id).features);
    EXPECT_EQ(registry.loadedFaceCount(), 1u);
    // Once read, the face answers glyph questions from its own cmap.
    EXPECT_TRUE(registry.hasGlyph(sans.id, U'A'));
    // U+4E2D is outside Noto Sans's cmap, so the face itself answers no.
    EXPECT_FALSE(registry.hasGlyph(sans.id, 0x4e2d));
}

// A copy of two shipped files with their index lines, in a temporary folder.
class ShippedFolderCopy : public ::testing::Test {
protected:
    // The folder name carries the random seed and the test name, so separate tests and runs do not
    // share a folder. remove_all clears anything an interrupted run left behind.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("pagora-face-index-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (const char* file : {"NotoSans-Regular.ttf", "NotoSerif-Regular.ttf"})
            fs::copy_file(shippedFolder() / file, folder_ / file);
        // The copied index keeps only the two copied files' lines, so every other manifest file
        // has neither a file nor an index line.
        std::vector<IndexedFace> faces;
        for (const IndexedFace& face : parseFaceIndex(readText(shippedFolder() / "FACES.tsv")))
            if (face.file == "NotoSans-Regular.ttf" || face.file == "NotoSerif-Regular.ttf")
                faces.push_back(face);
        std::ofstream(folder_ / "FACES.tsv", std::ios::binary) << formatFaceIndex(faces);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

// Both copied faces register from the index without a read. Each other manifest row fails, and
// NotoSans-Bold.ttf is expected to be the first of them.
TEST_F(ShippedFolderCopy, MissingFilesFailAndTheRestRegisterFromTheIndex) {
    HbFontRegistry registry;
    const BundledLoadResult result = loadShippedFaces(registry, folder_);
    ASSERT_EQ(result.faces.size(), 2u);
    EXPECT_EQ(result.failed.size(), bundledFonts().size() - 2);
    EXPECT_EQ(result.failed.front().file, "NotoSans-Bold.ttf");
    EXPECT_THAT(result.failed.front().error, HasSubstr("Cannot read"));
    EXPECT_EQ(registry.loadedFaceCount(), 0u);
}

TEST_F(ShippedFolderCopy, AFileThatChangedIsReadAtOnceAndAMissingIndexReadsEveryFile) {
    // NotoSerif-Regular.ttf replaced by another font: its index line no longer fits its size.
    fs::copy_file(shippedFolder() / "NotoSansMono-Regular.ttf", folder_ / "NotoSerif-Regular.ttf",
                  fs::copy_options::overwrite_existing);
    // The replaced file no longer matches the size recorded in its index line, so it is read at
    // load time. Its face then reports the family from its own bytes, and exactly one face counts
    // as loaded.
    HbFontRegistry registry;
    const BundledLoadResult result = loadShippedFaces(registry, folder_);
    ASSERT_EQ(result.faces.size(), 2u);
    EXPECT_EQ(result.faces[1].family, "Noto Sans Mono");
    EXPECT_EQ(registry.loadedFaceCount(), 1u);

    // Without FACES.tsv, every file present must be read during loading, so two faces count as
    // loaded.
    fs::remove(folder_ / "FACES.tsv");
    HbFontRegistry withoutIndex;
    const BundledLoadResult read = loadShippedFaces(withoutIndex, folder_);
    EXPECT_EQ(read.faces.size(), 2u);
    EXPECT_EQ(withoutIndex.loadedFaceCount(), 2u);
}

// The file is removed after the faces registered from the index, so the first real read fails.
TEST_F(ShippedFolderCopy, AFileThatVanishesAfterStartDrawsNothingInsteadOfFailing) {
    HbFontRegistry registry;
    loadShippedFaces(registry, folder_);
    fs::remove(folder_ / "NotoSans-Regular.ttf");
    const FaceInfo& sans = registry.match("Noto Sans", 400, FontStyle::Normal);
    EXPECT_TRUE(registry.hasGlyph(sans.id, U'A')); // still from the index
    // The failed read is not thrown; glyphFor returns glyph 0 instead.
    EXPECT_EQ(registry.glyphFor(sans.id, U'A'), 0u);
    // After the failed read, hasGlyph no longer answers from index coverage.
    EXPECT_FALSE(registry.hasGlyph(sans.id, U'A'));
    EXPECT_TRUE(registry.getBytes(sans.id)->empty());
}

} // namespace
} // namespace pagora::text
