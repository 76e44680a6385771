/*
 * Covers the publication container: a ZIP holding a "mimetype" entry, document.json and one
 * assets/<id> entry per asset. Writing and reading round-trip both the publication and its asset
 * bytes. Broken containers fail with a PublicationFileError whose message says why.
 * normalizePublication repairs parsed JSON: it clamps or replaces bad values and drops unusable
 * entries. It reports the number of repairs in one summary warning, after any version warning.
 * buildZip builds hand-made archives, and its optional fourth field sets an entry's declared
 * uncompressed size.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include "ZipBuilder.h"
#include "core/PublicationFile.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"

using namespace pagora;
using core::PublicationFileError;

namespace {

// The exact text the "mimetype" entry must hold for the file type to be recognised.
const std::string kMime = "application/vnd.pagora.dtp";

// Builds a valid version 2 document with one empty page. Extra text is spliced in just before the
// closing brace, so it must begin with a comma.
std::string minimalDocument(const std::string& extra = "") {
    return R"({"format":"pagora-dtp","version":2,"setup":{"width":612,"height":792},)"
           R"("pages":[{"id":"page_1","masterId":null,"items":[],"guides":[],"suppressFolio":false}])" +
           extra + "}";
}

// Returns the PublicationFileError message, or "no error" when reading succeeds. Any other
// exception type propagates and fails the test.
std::string errorOf(const std::vector<std::uint8_t>& bytes) {
    try {
        core::readPublicationFile(bytes);
    } catch (const PublicationFileError& e) {
        return e.what();
    }
    return "no error";
}

// Parses and normalizes document text directly, skipping the ZIP layer.
core::NormalizedPublication normalize(const std::string& text) {
    return core::normalizePublication(model::parseJson(text));
}

} // namespace

TEST(PublicationFile, WritesAndReadsPublicationAndAssets) {
    model::Publication publication = model::newPublication({});
    auto png = std::make_shared<model::Asset>();
    png->id = "img_png";
    png->mime = "image/png";
    png->name = "logo.png";
    png->byteLength = 4;
    // The JPEG asset copies the PNG description, then overrides its id, MIME type and name.
    auto jpeg = std::make_shared<model::Asset>(*png);
    jpeg->id = "img_jpg";
    jpeg->mime = "image/jpeg";
    jpeg->name = "photo.jpg";
    publication.assets.put(png->id, png);
    publication.assets.put(jpeg->id, jpeg);
    core::AssetStore store;
    store["img_png"] = std::make_shared<const core::Bytes>(core::Bytes{1, 2, 3, 4});
    store["img_jpg"] = std::make_shared<const core::Bytes>(core::Bytes(5000, 0xAB));

    const core::Bytes bytes = core::writePublicationFile(publication, store);
    core::PublicationReadResult read = core::readPublicationFile(bytes);
    EXPECT_TRUE(read.warnings.empty());
    // Publications are compared through their JSON text rather than field by field.
    EXPECT_EQ(model::writePublicationJson(read.publication),
              model::writePublicationJson(publication));
    ASSERT_EQ(read.assets.size(), 2u);
    EXPECT_EQ(*read.assets["img_png"], *store["img_png"]);
    EXPECT_EQ(*read.assets["img_jpg"], *store["img_jpg"]);

    // Entry order and compression as the container prescribes.
    zip_error_t error;
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr);
    const char* names[] = {"mimetype", "document.json", "assets/img_png", "assets/img_jpg"};
    // The expected order puts img_png before img_jpg, which is not alphabetical. The 5000 repeated
    // bytes of the JPEG would compress well yet are expected to be stored, so the method does not
    // depend on how well data compresses.
    const int methods[] = {ZIP_CM_STORE, ZIP_CM_DEFLATE, ZIP_CM_DEFLATE, ZIP_CM_STORE};
    ASSERT_EQ(zip_get_num_entries(archive, 0), 4);
    for (int i = 0; i < 4; ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        EXPECT_STREQ(stat.name, names[i]);
        EXPECT_EQ(stat.comp_method, methods[i]) << names[i];
    }
    // zip_discard closes the read-only archive without writing anything, and also releases the
    // source.
    zip_discard(archive);
}

TEST(PublicationFile, ContainerFailuresHaveTheirMessages) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const std::string document = minimalDocument();
    // Garbage and empty input fail the same way. The later cases have no mimetype entry, which is
    // allowed, so each of them fails for its own stated reason.
    const Case cases[] = {
        {"not a zip", {'h', 'e', 'l', 'l', 'o'}, "Not a Pagora DTP file (invalid ZIP container)."},
        {"empty", {}, "Not a Pagora DTP file (invalid ZIP container)."},
        {"wrong mimetype", buildZip({{"mimetype", "application/zip"}, {"document.json", document}}),
         "Unknown file type."},
        {"no document", buildZip({{"mimetype", kMime}, {"assets/x", "abc"}}),
         "Missing document.json."},
        {"not json", buildZip({{"document.json", "{oops", true}}),
         "document.json is not valid JSON."},
        {"not a publication", buildZip({{"document.json", R"({"format":"other"})"}}),
         "Not a Pagora DTP document."},
        {"no pages",
         buildZip({{"document.json", R"({"format":"pagora-dtp","setup":{},"pages":[]})"}}),
         "Document has no pages."},
        {"no setup", buildZip({{"document.json", R"({"format":"pagora-dtp","pages":[{}]})"}}),
         "Document has no page setup."},
        // 2 GiB declared in total although the file is tiny: refused before inflating anything.
        {"declared sizes over the limit",
         buildZip({{"document.json", document, true},
                   {"assets/a", "x", false, 0x7FFFFFFF},
                   {"assets/b", "y", false, 0x7FFFFFFF}}),
         "File is too large or corrupt (uncompressed size exceeds the limit)."},
        // Inflates to more than declared: damage, never a bigger buffer.
        {"inflating past the declared size",
         buildZip({{"document.json", document + std::string(10000, ' '), true, 100}}),
         "Not a Pagora DTP file (invalid ZIP container)."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.message) << c.name;
}

TEST(PublicationFile, MissingMimetypeAndMissingAssetsStillOpen) {
    const std::string document = minimalDocument(
        R"(,"assets":{"img_1":{"id":"img_1","kind":"image","mime":"image/png","name":"a.png","byteLength":3}})");
    core::PublicationReadResult read =
        core::readPublicationFile(buildZip({{"document.json", document, true}}));
    EXPECT_EQ(read.publication.pages.size(), 1u);
    EXPECT_TRUE(read.assets.empty());
    ASSERT_FALSE(read.warnings.empty());
    EXPECT_EQ(read.warnings.back(), "Missing asset data for \"a.png\".");
    EXPECT_TRUE(read.publication.assets.contains("img_1")); // the description stays

    // Unknown entries are ignored, whatever their method.
    EXPECT_NO_THROW(core::readPublicationFile(
        buildZip({{"mimetype", kMime}, {"document.json", document}, {"notes.txt", "hi", true}})));
}

// The replace overwrites character 26, the "r" of the first "version" key. That leaves the
// appended "version":3 as the only version key.
TEST(NormalizePublication, VersionsAndRepairCounts) {
    auto newer = normalize(minimalDocument(R"(,"version":3)").replace(26, 1, "3"));
    ASSERT_FALSE(newer.warnings.empty());
    EXPECT_EQ(newer.warnings.front(),
              "Document was created by a newer version (v3); some features may be lost.");

    // Version 1 is upgraded to 2. Width 0 is raised to 1, and the non-numeric height "tall"
    // becomes 792.
    auto older = normalize(
        R"({"format":"pagora-dtp","version":1,"setup":{"width":0,"height":"tall"},"pages":[{"id":"p"}],)"
        R"("stories":{},"paragraphStyles":{},"characterStyles":{},"assets":{},"swatches":[],"masters":[],)"
        R"("meta":{}})");
    EXPECT_EQ(older.publication.version, 2);
    EXPECT_EQ(older.publication.setup.width, 1);
    EXPECT_EQ(older.publication.setup.height, 792);
    // One repair for the page size, one for the page's missing item list.
    ASSERT_EQ(older.warnings.size(), 1u);
    EXPECT_EQ(older.warnings[0],
              "The document contained 2 invalid or out-of-range value(s) that were repaired.");
}

// Item a's width "wide" becomes 1. Item b's x of 2e6 is clamped to 1000000, and its altText 4
// becomes false. The entry without an id and the bare number 12 are dropped. b's wrap of 7 is
// reset to WrapMode::None without adding to the count of five.
TEST(NormalizePublication, ItemRuleRepairsAndCounts) {
    const std::string items = R"([
        {"id":"a","type":"shape","x":0,"y":0,"width":"wide","height":5,"rotation":0,"opacity":1,"wrap":{}},
        {"id":"b","type":"shape","x":2e6,"y":0,"width":5,"height":5,"rotation":0,"opacity":1,"wrap":7,"altText":4},
        {"type":"shape"}, 12])";
    auto result = normalize(
        R"({"format":"pagora-dtp","version":2,"setup":{"width":612,"height":792},)"
        R"("pages":[{"id":"p","items":)" +
        items +
        R"(,"guides":[]}],"stories":{},)"
        R"("paragraphStyles":{},"characterStyles":{},"assets":{},"swatches":[],"masters":[],"meta":{}})");
    const auto& list = result.publication.pages[0]->items;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->width, 1);
    EXPECT_EQ(list[1]->x, 1000000);
    EXPECT_FALSE(list[1]->altText);
    EXPECT_EQ(list[1]->wrap.mode, model::WrapMode::None);
    // width, x, altText and the two dropped entries.
    EXPECT_EQ(result.warnings.back(),
              "The document contained 5 invalid or out-of-range value(s) that were repaired.");
}

// A text frame pointing at the missing story "gone" gets a new story, story_repaired_1, bound to
// that frame and holding one paragraph. The table has 2 rows and 3 columns. Its second row holds
// one cell, so two default cells are added, each with a fresh story that has no frames. A rowSpan
// of 5 is clamped to the 2 rows. The same story s1 may appear in several cells.
TEST(NormalizePublication, StoryReferencesAndTablesAreRebuilt) {
    const std::string page =
        R"({"id":"p","items":[
            {"id":"t1","type":"text","x":0,"y":0,"width":10,"height":10,"rotation":0,"opacity":1,"wrap":{},"storyId":"gone"},
            {"id":"tb","type":"table","x":0,"y":0,"width":30,"height":20,"rotation":0,"opacity":1,"wrap":{},
             "rows":[{"height":10},{"height":10}],"cols":[{"width":10},{"width":10},{"width":10}],
             "cells":[[{"storyId":"s1","rowSpan":5,"colSpan":1},{"storyId":"s1"},{"storyId":"s1"}],[{"storyId":"s1"}]]}],
           "guides":[]})";
    auto result = normalize(
        R"({"format":"pagora-dtp","version":2,"setup":{"width":612,"height":792},"pages":[)" +
        page +
        R"(],"stories":{"s1":{"id":"s1","frameIds":[],"paragraphs":[]}},)"
        R"("paragraphStyles":{},"characterStyles":{},"assets":{},"swatches":[],"masters":[],"meta":{}})");
    const model::Publication& publication = result.publication;
    const model::Item& text = *publication.pages[0]->items[0];
    EXPECT_EQ(text.as<model::TextFrameData>()->storyId, "story_repaired_1");
    const model::Story& repaired = **publication.stories.find("story_repaired_1");
    EXPECT_EQ(repaired.frameIds, std::vector<std::string>{"t1"});
    EXPECT_EQ(repaired.paragraphs.size(), 1u);

    const auto* table = publication.pages[0]->items[1]->as<model::TableData>();
    ASSERT_EQ(table->cells.size(), 2u);
    ASSERT_EQ(table->cells[1].size(), 3u);
    EXPECT_EQ(table->cells[0][0].rowSpan, 2);
    EXPECT_EQ(table->cells[1][1].storyId, "story_repaired_2");
    EXPECT_EQ(table->cells[1][2].storyId, "story_repaired_3");
    EXPECT_TRUE((*publication.stories.find("story_repaired_3"))->frameIds.empty());
    // Border lists are rebuilt with one more entry than rows (3) and than columns (4).
    EXPECT_EQ(table->borders.horizontal.size(), 3u);
    EXPECT_EQ(table->borders.vertical.size(), 4u);
    // A story with an empty paragraph list gets one empty paragraph.
    EXPECT_EQ((*publication.stories.find("s1"))->paragraphs.size(), 1u);
    // Three new stories and two default cells.
    EXPECT_EQ(result.warnings.back(),
              "The document contained 5 invalid or out-of-range value(s) that were repaired.");
}

// Seventy nested groups around one leaf shape. The document also has a "__proto__" key that must
// not survive as an extra field.
TEST(NormalizePublication, DeepGroupsFlattenAndPrototypeMembersVanish) {
    std::string item =
        R"({"id":"leaf","type":"shape","x":0,"y":0,"width":1,"height":1,"rotation":0,"opacity":1,"wrap":{}})";
    for (int depth = 0; depth < 70; ++depth) {
        item =
            R"({"id":"g)" + std::to_string(depth) +
            R"(","type":"group","x":0,"y":0,"width":1,"height":1,"rotation":0,"opacity":1,"wrap":{},"children":[)" +
            item + "]}";
    }
    const std::string document =
        R"({"format":"pagora-dtp","version":2,"__proto__":{"polluted":true},"setup":{"width":612,"height":792},)"
        R"("pages":[{"id":"p","items":[)" +
        item +
        R"(],"guides":[]}],"stories":{},"paragraphStyles":{},"characterStyles":{},"assets":{},"swatches":[],"masters":[],"meta":{}})";
    core::PublicationReadResult read =
        core::readPublicationFile(buildZip({{"document.json", document, true}}));
    int deepest = 0;
    bool leafFound = false;
    // up holds the ancestors of each visited item, so its largest size is the deepest nesting left
    // after flattening. The leaf is kept rather than cut off.
    model::walkItems(read.publication.pages[0]->items,
                     [&](const model::ItemPtr& it, const model::ItemList&, int,
                         const std::vector<model::ItemPtr>& up) {
                         deepest = std::max(deepest, int(up.size()));
                         leafFound |= it->id == "leaf";
                         return false;
                     });
    EXPECT_TRUE(leafFound);
    EXPECT_EQ(deepest, model::kMaxGroupDepth);
    EXPECT_FALSE(read.publication.extra.contains("__proto__"));
}
