// `pagora convert`: a publication with pictures and an embedded font saved again unchanged, a
// repaired document.json, and inputs that must leave the output alone.

#include "app/ConvertCommand.h"
#include "CommandTestSupport.h"
#include "app/InfoCommand.h"
#include "model/Json.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"

namespace pagora::app {
namespace {

using testing::run;
using testing::TempDir;

// Wraps a file's bytes in the shared pointer type the asset store holds; an empty result flags a
// missing or unreadable file without stopping the test.
core::AssetBytes fileBytes(const std::string& path) {
    auto bytes = std::make_shared<const core::Bytes>(testing::readBytes(path));
    EXPECT_FALSE(bytes->empty()) << path;
    return bytes;
}

// Records the byte count on the asset, stores the bytes under the asset's id, then adds the asset
// under the same id; the id is copied first because `asset` is moved into its shared pointer
// afterwards.
void addAsset(model::Publication& publication, core::AssetStore& store, model::Asset asset,
              core::AssetBytes bytes) {
    asset.byteLength = static_cast<double>(bytes->size());
    store[asset.id] = std::move(bytes);
    const std::string id = asset.id;
    publication.assets.put(id, std::make_shared<const model::Asset>(std::move(asset)));
}

// A publication file holding a JPEG (stored) and a PNG (deflated) picture, each placed on the
// page, an embedded shipped font, a text frame, and a member this version does not know.
// Pictures: corpora jpeg/hopper_gray.jpg and png/pngsuite/png/basn4a16.png.
struct Sample {
    model::Publication publication;
    core::AssetStore assets;
};

// Starts from the model's en-GB new publication, whose first page is then extended.
Sample makeSample() {
    model::NewPublicationOptions options;
    options.locale = "en-GB";
    Sample sample{model::newPublication(options), {}};
    model::Publication& publication = sample.publication;
    const std::string corpora = PAGORA_CORPORA_DIR;
    addAsset(
        publication, sample.assets,
        {"img_jpegpicture", model::AssetKind::Image, "image/jpeg", "hopper_gray.jpg", 128, 128},
        fileBytes(corpora + "/jpeg/hopper_gray.jpg"));
    addAsset(publication, sample.assets,
             {"img_pngpicture1", model::AssetKind::Image, "image/png", "basn4a16.png", 32, 32},
             fileBytes(corpora + "/png/pngsuite/png/basn4a16.png"));
    addAsset(publication, sample.assets,
             {"font_hebrew0001", model::AssetKind::Font, "font/ttf", "NotoSansHebrew-Regular",
              std::nullopt, std::nullopt},
             fileBytes(std::string(PAGORA_DATA_DIR) + "/fonts/NotoSansHebrew-Regular.ttf"));

    // The story names its frame and the caption frame below takes that id, so story and frame
    // refer to each other.
    model::Story story = model::newStory(u"שלום, a caption", {}, "story_caption001");
    story.frameIds = {"text_caption001"};
    const std::string storyId = story.id;
    publication.stories.put(storyId, std::make_shared<const model::Story>(std::move(story)));
    // Pages hold const items, so the page is copied, extended, and put back as a new shared page.
    model::Page page = *publication.pages[0];
    page.items.push_back(std::make_shared<const model::Item>(
        model::newImageFrame({36, 36, 200, 200}, std::string("img_jpegpicture"))));
    page.items.push_back(std::make_shared<const model::Item>(
        model::newImageFrame({36, 260, 100, 100}, std::string("img_pngpicture1"))));
    model::Item caption = model::newTextFrame({36, 380, 300, 40}, "story_caption001");
    caption.id = "text_caption001";
    page.items.push_back(std::make_shared<const model::Item>(std::move(caption)));
    publication.pages[0] = std::make_shared<const model::Page>(std::move(page));
    // An unknown member kept in `extra` must survive being written and read again.
    publication.extra["futureMember"] = {{"kept", true}};
    return sample;
}

// Writes the sample with the core writer, converts that file, and checks that nothing was
// repaired, the document is unchanged, and every asset's bytes are identical.
TEST(ConvertCommand, APublicationFileComesBackWithTheSameDocumentAndAssetBytes) {
    TempDir dir;
    const Sample sample = makeSample();
    const core::Bytes written = core::writePublicationFile(sample.publication, sample.assets);
    testing::writeBytes(
        dir.file("in.pdtp"),
        std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));

    const auto result = run(runConvert, {dir.file("in.pdtp"), dir.file("out.pdtp")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const core::PublicationReadResult read = testing::readPublication(dir.file("out.pdtp"));
    EXPECT_TRUE(read.warnings.empty());
    // Comparing the serialised JSON covers every member, the unknown one included, rather than
    // only fields the struct comparison would see.
    EXPECT_EQ(model::writePublicationJson(read.publication),
              model::writePublicationJson(sample.publication));
    // Equal counts plus each id found means no asset was dropped or added.
    ASSERT_EQ(read.assets.size(), sample.assets.size());
    for (const auto& [id, bytes] : sample.assets) {
        ASSERT_TRUE(read.assets.contains(id)) << id;
        EXPECT_TRUE(*read.assets.at(id) == *bytes) << id << " changed";
    }

    // `info` lists the embedded font with its size.
    const auto info = run(runInfo, {dir.file("out.pdtp")});
    ASSERT_EQ(info.status, 0) << info.err;
    // The expected size is the font file's own byte count, so `info` must report the stored bytes.
    EXPECT_NE(
        info.out.find("Embedded fonts:\n  NotoSansHebrew-Regular (font_hebrew0001, font/ttf, " +
                      std::to_string(sample.assets.at("font_hebrew0001")->size()) + " bytes)\n"),
        std::string::npos)
        << info.out;
}

// The sample holds one out-of-range value, so convert succeeds with one repair reported as a
// warning on stderr; the saved file then opens with no warnings and the second item's opacity
// reads 1.
TEST(ConvertCommand, ADocumentJsonIsSavedRepairedWithTheRepairsAsWarnings) {
    TempDir dir;
    const auto result =
        run(runConvert, {testing::testData("info-sample.json"), dir.file("out.pdtp")});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "warning: The document contained 1 invalid or out-of-range value(s) that "
                          "were repaired.\n");
    const core::PublicationReadResult read = testing::readPublication(dir.file("out.pdtp"));
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(read.publication.meta.title, "Info sample");
    EXPECT_EQ(read.publication.pages[0]->items[1]->opacity, 1);
}

// One way for convert to fail: the input written (or none), the exit status, and a fragment the
// error message must contain.
struct FailureCase {
    const char* name;
    const char* input; // written into in.json unless null
    int status;
    const char* message;
};

class ConvertCommandFailure : public ::testing::TestWithParam<FailureCase> {};

// Whatever goes wrong, an existing output file keeps its content and no temporary file is left.
TEST_P(ConvertCommandFailure, LeavesTheOutputAlone) {
    // The output is filled with "precious" beforehand so any write to it would show.
    const FailureCase& c = GetParam();
    TempDir dir;
    if (c.input) testing::writeBytes(dir.file("in.json"), c.input);
    testing::writeBytes(dir.file("out.pdtp"), "precious");
    const auto result = run(runConvert, {dir.file("in.json"), dir.file("out.pdtp")});
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // rfind from position 0 can only match at the start, so this checks the message prefix.
    EXPECT_EQ(result.err.rfind("pagora convert: ", 0), 0u) << result.err;
    const auto kept = testing::readBytes(dir.file("out.pdtp"));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "precious");
    // Two files when an input was written, one otherwise: any extra entry would be a leftover
    // temporary file.
    EXPECT_EQ(dir.names().size(), c.input ? 2u : 1u);
}

// The name lambda turns each case's name into the test's name, so a failure reports which input
// broke.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertCommandFailure,
    ::testing::Values(FailureCase{"missing", nullptr, 1, "no such file"},
                      FailureCase{"notJson", "{\"format\": \"pagora-dtp\"", 1,
                                  "is neither a publication file nor a document.json"},
                      FailureCase{"notAPublication", "{\"format\": \"something else\"}", 1,
                                  "Not a Pagora DTP document."},
                      FailureCase{"noPages", "{\"format\": \"pagora-dtp\", \"pages\": []}", 1,
                                  "Document has no pages."},
                      FailureCase{"damagedZip", "PK\x03\x04 not really a zip", 1,
                                  "Not a Pagora DTP file (invalid ZIP container)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The input need not be a valid publication: both the file itself and a symlink to it are refused
// with status 2 and the same message.
TEST(ConvertCommand, RefusesToWriteOverItsInput) {
    TempDir dir;
    testing::writeBytes(dir.file("in.pdtp"), "{}");
    std::filesystem::create_symlink(dir.file("in.pdtp"), dir.file("link.pdtp"));
    for (const char* out : {"in.pdtp", "link.pdtp"}) {
        const auto result = run(runConvert, {dir.file("in.pdtp"), dir.file(out)});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "pagora convert: OUT is the input file; choose another name for the "
                              "publication\n");
    }
    // A missing OUT and an OUT named .json are usage errors with status 2 as well.
    EXPECT_EQ(run(runConvert, {dir.file("in.pdtp")}).status, 2);
    EXPECT_EQ(run(runConvert, {dir.file("in.pdtp"), dir.file("out.json")}).status, 2);
}

} // namespace
} // namespace pagora::app

namespace pagora::app {
namespace {

// Text documents become a new publication with the text in a box on the first page; a DOCX the
// reader refuses (../shared/corpora/docx/apache-poi/truncated62886.docx) fails with its message.
TEST(ConvertCommand, TextDocumentsBecomePublications) {
    TempDir dir;
    {
        std::ofstream md(dir.file("notes.md"), std::ios::binary);
        md << "# Minutes\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
    }
    const auto result = run(runConvert, {dir.file("notes.md"), dir.file("out.pdtp")});
    ASSERT_EQ(result.status, 0) << result.err;
    // The heading and a two-row table: the table is flattened with a warning, and the text keeps
    // the table cells tab-separated, one paragraph per row.
    EXPECT_EQ(result.err, "warning: Tables were flattened to tab-separated paragraphs.\n");
    const core::PublicationReadResult read = testing::readPublication(dir.file("out.pdtp"));
    ASSERT_EQ(read.publication.stories.size(), 1u);
    const model::Story& story = *read.publication.stories.begin()->second;
    EXPECT_EQ(model::storyText(story), u"Minutes\na\tb\n1\t2");
    // The heading's marker is dropped from the text but its level survives as the paragraph style.
    EXPECT_EQ(story.paragraphs[0]->styleId, "ps_h1");
    // The single item is the text box holding the story.
    EXPECT_EQ(read.publication.pages[0]->items.size(), 1u);

    const auto refused =
        run(runConvert, {std::string(PAGORA_CORPORA_DIR) + "/docx/apache-poi/truncated62886.docx",
                         dir.file("bad.pdtp")});
    // A document the reader refuses fails with status 1 and passes the reader's own message
    // through.
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Not a valid DOCX (zip) file."), std::string::npos) << refused.err;
}

} // namespace
} // namespace pagora::app
