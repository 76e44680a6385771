/*
 * Tests reading and writing publications as JSON. Full documents must survive a read and a write
 * field for field, including members the reader does not know, and written text must reread to the
 * same bytes. New publications are compared against a stored file once a fixed clock and id
 * masking make them reproducible. Damaged input is checked case by case: values of the wrong type
 * or range take defaults or are clamped, records of the wrong shape are dropped or rebuilt, and
 * non-publications raise PublicationReadError. The last test checks that replacing one paragraph
 * in a copied publication leaves every other record shared by pointer.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "TestSupport.h"
#include "model/Ids.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"

using namespace pagora::model;

namespace {

// Ids carry time and random digits; replace them by their prefix so documents compare stably.
std::string maskIds(const std::string& text) {
    // The regex is static, so it is compiled once. The capture keeps the prefix, so "page_" plus
    // twelve lowercase letters or digits becomes "page_ID". Ids with any other prefix stay as they
    // are.
    static const std::regex id(R"("(doc|page)_[0-9a-z]{12}")");
    return std::regex_replace(text, id, "\"$1_ID\"");
}

// Declare it before building a publication so every call in the test sees the same time. The
// destructor hands setClock an empty function.
struct FixedClock {
    FixedClock() {
        setClock([] { return int64_t{1781256896789}; });
    }
    ~FixedClock() { setClock({}); }
};

} // namespace

// Both sides are printed with the same indented style, so key order and every member must come
// through publicationFromJson and toJson, not only the fields the model reads.
TEST(PublicationJson, EveryRecordRoundTripsFieldForFieldWithUnknownMembers) {
    const Json original = parseJson(readTestFile("data/full-publication.json"));
    const Publication publication = publicationFromJson(original);
    const Json written = toJson(publication);
    EXPECT_EQ(writeJson(written, JsonStyle::Indented), writeJson(original, JsonStyle::Indented));

    // Writing, reading and writing again gives the same bytes.
    const std::string once = writePublicationJson(publication);
    EXPECT_EQ(writePublicationJson(readPublicationJson(once)), once);
}

TEST(PublicationJson, ReadsTextAsUtf16AndKeepsTypedContent) {
    const Publication publication = readPublicationJson(readTestFile("data/full-publication.json"));
    const Story& story = **publication.stories.find("story_main000001");
    ASSERT_EQ(story.paragraphs.size(), 3u);
    EXPECT_EQ(paragraphText(*story.paragraphs[0]), u"Grüße aus Köln \U0001F600");
    EXPECT_EQ(paragraphLength(*story.paragraphs[0]), 17); // the emoji is two UTF-16 units
    const pagora::model::Run& field = story.paragraphs[1]->runs[2];
    EXPECT_EQ(field.field, FieldKind::PageNumber);
    // A field run holds a single FIELD unit as its text, while field says which kind of value it
    // stands for.
    EXPECT_EQ(field.text, std::u16string(1, FIELD));
    EXPECT_EQ(story.paragraphs[1]->runs[3].link, "https://example.org/a?b=1");

    auto table = findItem(publication, "table_aaaaaaaaaaa");
    ASSERT_TRUE(table);
    const auto* data = table->item->as<TableData>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->cells[0][0].colSpan, 2);
    EXPECT_TRUE(data->cells[0][1].merged);
    EXPECT_EQ(data->headerRows, 1);

    // An item of unknown type is kept: its type string survives, and its unread members go into
    // extra, written compactly in their original order.
    auto unknown = findItem(publication, "future_aaaaaaaaaa");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->item->type, "hologram");
    EXPECT_EQ(writeJson(unknown->item->extra), R"({"beam":{"angle":3,"colors":["red","blue"]}})");
}

// The fixed clock pins the time part of new ids and maskIds hides their random part. The newline
// is added because the stored file ends with one.
TEST(NewPublicationJson, WritesExactlyTheDocumentKeysOrderAndDefaults) {
    FixedClock clock;
    NewPublicationOptions options;
    options.locale = "en-US";
    const std::string written = writeJson(toJson(newPublication(options)), JsonStyle::Indented);
    EXPECT_EQ(maskIds(written) + "\n", readTestFile("data/new-publication-en-US.json"));
}

TEST(NewPublicationJson, RereadingANewPublicationGivesTheSameBytes) {
    for (const char* locale : {"en-US", "de-DE", "ja-JP", "ar-EG"}) {
        NewPublicationOptions options;
        options.locale = locale;
        options.pageCount = 3;
        const std::string once = writePublicationJson(newPublication(options));
        // The locale is streamed into the failure message to show which locale broke.
        EXPECT_EQ(writePublicationJson(readPublicationJson(once)), once) << locale;
    }
}

// ---- Damaged and hostile documents.

namespace {

// This is the smallest document the reader accepts: the format tag, a setup object and one page
// object. The fatal cases further down each break one of these.
Json minimalDocument() {
    return parseJson(R"({"format":"pagora-dtp","setup":{},"pages":[{"id":"page_1","items":[]}]})");
}

Json withItem(const Json& item) {
    Json document = minimalDocument();
    document["pages"][0]["items"].push_back(item);
    return document;
}

// at() throws instead of reading out of range if the reader dropped the page or the item.
const Item& onlyItem(const Publication& publication) {
    return *publication.pages.at(0)->items.at(0);
}

} // namespace

TEST(PublicationJsonBadInput, ItemNumbersOfWrongTypeOrRangeTakeDefaults) {
    struct Case {
        const char* item;
        double x, width, rotation, opacity;
    };
    // Wrong types and non-finite numbers take the defaults x 0, width 1, rotation 0 and opacity 1.
    // Finite numbers are clamped: width -5 to 0 and 2e6 to 1e6, x -5e6 to -1e6, rotation 720 to
    // 360, opacity 7 to 1 and -1 to 0.
    const Case cases[] = {
        {R"({"id":"a","type":"shape","x":"wide","width":-5,"rotation":720,"opacity":7})", 0, 0, 360,
         1},
        {R"({"id":"a","type":"shape","x":1e400,"width":1e400,"rotation":null,"opacity":-1})", 0, 1,
         0, 0},
        {R"({"id":"a","type":"shape","x":-5e6,"width":2e6,"rotation":[1],"opacity":{}})", -1e6, 1e6,
         0, 1},
        {R"({"id":"a","type":"shape"})", 0, 1, 0, 1},
    };
    for (const auto& c : cases) {
        const Publication publication = publicationFromJson(withItem(parseJson(c.item)));
        const Item& item = onlyItem(publication);
        EXPECT_EQ(item.x, c.x) << c.item;
        EXPECT_EQ(item.width, c.width) << c.item;
        EXPECT_EQ(item.rotation, c.rotation) << c.item;
        EXPECT_EQ(item.opacity, c.opacity) << c.item;
        // Whatever was read writes back as valid, finite JSON.
        EXPECT_NO_THROW(parseJson(writePublicationJson(publication)));
    }
}

TEST(PublicationJsonBadInput, RecordsOfWrongShapeAreReplacedOrDropped) {
    Json document = minimalDocument();
    // The expectations below show each fallback: width 0 is raised to 1, the string height becomes
    // 792, margins that are not an object give a top of 36, and an unknown binding becomes None.
    document["setup"] = parseJson(R"({"width":0,"height":"tall","margins":7,"binding":"spiral"})");
    document["pages"].push_back(42);
    // Neither 17 nor the shape without an id can be kept. In the rest, each member of the wrong
    // type falls back: storyId 5, columns "two", fill [1], clip kind "blob" and stroke width
    // "thick".
    document["pages"][0]["items"] = parseJson(
        R"([17, {"type":"shape"}, {"id":"t","type":"text","storyId":5,"columns":"two","fill":[1]},
            {"id":"p","type":"image","content":null,"clip":{"kind":"blob"},"stroke":{"width":"thick","dash":[1,"x",2]}},
            {"id":"tb","type":"table","rows":[{"height":10},{"height":"x"}],"cols":[{"width":50}],"cells":[[{"rowSpan":9}]]}])");
    document["stories"] = parseJson(
        R"({"s1":{"id":"other","paragraphs":"none"},"s2":3,
            "s3":{"paragraphs":[{"runs":[{"text":1},{"text":"ok","props":"bold","styleId":4}]}]}})");
    document["swatches"] = "all";
    document["meta"] = parseJson(R"({"title":["x"]})");

    const Publication publication = publicationFromJson(document);
    EXPECT_EQ(publication.setup.width, 1);
    EXPECT_EQ(publication.setup.height, 792);
    EXPECT_EQ(publication.setup.margins.top, 36);
    EXPECT_EQ(publication.setup.binding, Binding::None);
    ASSERT_EQ(publication.pages.size(), 1u);

    const ItemList& items = publication.pages[0]->items;
    ASSERT_EQ(items.size(), 3u); // the number and the item without id are dropped
    const auto* text = items[0]->as<TextFrameData>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->storyId, "");
    EXPECT_EQ(text->columns.count, 1);
    EXPECT_EQ(text->fill.type, FillType::None);
    const auto* image = items[1]->as<ImageData>();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->clip.kind, ShapeKind::Rect);
    EXPECT_EQ(image->stroke.width, 1);
    // Non-numbers are removed from the dash array and the numbers keep their order.
    EXPECT_EQ(image->stroke.dash, (std::vector<double>{1, 2}));
    const auto* table = items[2]->as<TableData>();
    ASSERT_NE(table, nullptr);
    // The table declares two rows and one column but only one row of cells. The missing row is
    // added with empty cells, and rowSpan 9 is cut to the 2 rows from its row to the end.
    ASSERT_EQ(table->cells.size(), 2u);       // one row of cells is missing and is rebuilt
    EXPECT_EQ(table->cells[0][0].rowSpan, 2); // clamped to the rows below it
    EXPECT_EQ(table->cells[1][0].storyId, "");
    // Border lists are sized from the grid, one more than the row or column count: 2 rows give 3
    // horizontal, 1 column gives 2 vertical.
    EXPECT_EQ(table->borders.horizontal.size(), 3u);
    EXPECT_EQ(table->borders.vertical.size(), 2u);

    // s2 is a number and is dropped. s1 has no paragraph array but still ends up with one
    // paragraph holding one run.
    ASSERT_EQ(publication.stories.size(), 2u);
    const Story& s1 = **publication.stories.find("s1");
    EXPECT_EQ(s1.id, "s1"); // the key wins over a differing id
    ASSERT_EQ(s1.paragraphs.size(), 1u);
    ASSERT_EQ(s1.paragraphs[0]->runs.size(), 1u);
    const Story& s3 = **publication.stories.find("s3");
    // The run whose text is a number is dropped. The string props becomes an object and the
    // numeric styleId is left unset.
    ASSERT_EQ(s3.paragraphs[0]->runs.size(), 1u);
    EXPECT_EQ(s3.paragraphs[0]->runs[0].text, u"ok");
    EXPECT_TRUE(s3.paragraphs[0]->runs[0].props.is_object());
    EXPECT_FALSE(s3.paragraphs[0]->runs[0].styleId);
    EXPECT_TRUE(publication.swatches.empty());
    EXPECT_EQ(publication.meta.title, "");
}

// Only faults of the whole document are fatal, and what() gives the exact message. A pages array
// with no objects counts as having no pages. Bad syntax, including 200000 open brackets, fails in
// the parser with JsonParseError.
TEST(PublicationJsonBadInput, DocumentsThatAreNoPublicationFailWithTheirMessage) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {R"([1,2])", "Not a Pagora DTP document."},
        {R"({"format":"other","setup":{},"pages":[{}]})", "Not a Pagora DTP document."},
        {R"({"format":"pagora-dtp","setup":{},"pages":[]})", "Document has no pages."},
        {R"({"format":"pagora-dtp","setup":{},"pages":[1,"x"]})", "Document has no pages."},
        {R"({"format":"pagora-dtp","setup":null,"pages":[{}]})", "Document has no page setup."},
    };
    for (const auto& c : cases) {
        try {
            readPublicationJson(c.text);
            // This is reached only if nothing was thrown. An exception of another type escapes and
            // fails the test.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const PublicationReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(readPublicationJson(R"({"format":"pagora-dtp", NaN})"), JsonParseError);
    EXPECT_THROW(readPublicationJson(std::string(200000, '[')), JsonParseError);
}

TEST(PublicationJsonBadInput, GroupsNestedTooDeeplyAreFlattenedKeepingTheirItems) {
    // Seventy nested groups around one shape.
    Json item = parseJson(R"({"id":"leaf","type":"shape","x":5,"y":5,"width":10,"height":10})");
    // The item is built from the inside out: each pass wraps it in a new group, so g1 is outermost
    // and the leaf sits under 70 groups.
    for (int depth = 70; depth > 0; --depth) {
        Json group = parseJson(R"({"type":"group"})");
        group["id"] = "g" + std::to_string(depth);
        group["children"] = Json::array({item});
        item = group;
    }
    const Publication publication = publicationFromJson(withItem(item));
    int deepest = 0;
    std::vector<std::string> leaves;
    walkItems(publication.pages[0]->items,
              [&](const ItemPtr& it, const ItemList&, int, const std::vector<ItemPtr>& ancestors) {
                  deepest = std::max(deepest, static_cast<int>(ancestors.size()));
                  if (it->type == "shape") leaves.push_back(it->id);
                  return false;
              });
    // Nesting is capped at kMaxGroupDepth, yet the single shape is still found, so the groups past
    // the cap are flattened and not lost with their content.
    EXPECT_EQ(deepest, kMaxGroupDepth);
    EXPECT_EQ(leaves, std::vector<std::string>{"leaf"});
}

TEST(StructuralSharing, ReplacingOneParagraphSharesTheOtherNineHundredNinetyNine) {
    std::u16string text;
    for (int i = 0; i < 1000; ++i)
        text += u"Paragraph number " + std::u16string(1, u'0' + i % 10) + u"\n";
    // Removing the last newline leaves exactly 1000 paragraphs, with no empty one at the end.
    text.pop_back();
    Publication before = newPublication({});
    auto story = std::make_shared<const Story>(newStory(text));
    before.stories.put(story->id, story);
    ASSERT_EQ(story->paragraphs.size(), 1000u);

    // A new publication value whose story has paragraph 500 replaced; everything else is shared.
    Publication after = before;
    auto edited = std::make_shared<Story>(*story);
    edited->paragraphs =
        story->paragraphs.set(500, std::make_shared<const Paragraph>(makeParagraph(u"changed")));
    after.stories.put(edited->id, edited);

    int shared = 0;
    for (size_t i = 0; i < 1000; ++i) {
        // Pointers are compared, not text, so a copied paragraph with equal content would not
        // count as shared.
        if ((*after.stories.find(story->id))->paragraphs[i] == story->paragraphs[i]) ++shared;
    }
    EXPECT_EQ(shared, 999);
    EXPECT_NE((*after.stories.find(story->id))->paragraphs[500], story->paragraphs[500]);
    EXPECT_EQ(paragraphText(*story->paragraphs[500]), u"Paragraph number 0"); // old value intact
    EXPECT_EQ(after.pages[0], before.pages[0]);
    EXPECT_EQ(after.paragraphStyles.find("ps_body")->get(),
              before.paragraphStyles.find("ps_body")->get());
}
