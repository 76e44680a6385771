// Copy, cut and paste through the clipboard payload and its JSON form, including JSON that did
// not come from this program.

#include "core/Clipboard.h"

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Structure.h"
#include "model/ThreadOperations.h"
#include "model/Utf.h"

using namespace pagora;
using namespace pagora::core;
using model::Json;

namespace {

// Page 1: two frames threading one story, a picture frame showing "asset_pic" and a shape.
std::shared_ptr<Editor> makeEditor() {
    model::Publication p = model::newPublication();
    model::Story story = model::newStory(u"First paragraph\nSecond", std::nullopt, "story_a");
    story.frameIds = {"frame_one", "frame_two"};
    p.stories.put(story.id, std::make_shared<const model::Story>(story));
    // Rectangles are x, y, width, height. The two threaded frames share x 36 and differ in y,
    // which lets the test check the paste offset.
    model::Item one = model::newTextFrame({36, 36, 200, 100}, "story_a");
    one.id = "frame_one";
    model::Item two = model::newTextFrame({36, 300, 200, 100}, "story_a");
    two.id = "frame_two";
    model::Item picture = model::newImageFrame({300, 36, 100, 100}, std::string("asset_pic"));
    picture.id = "picture_one";
    // The metadata gives a byte length of 4, which matches the four bytes placed in the store
    // below.
    model::Asset asset;
    asset.id = "asset_pic";
    asset.mime = "image/png";
    asset.name = "dot.png";
    asset.pixelWidth = 1;
    asset.pixelHeight = 1;
    asset.byteLength = 4;
    p.assets.put(asset.id, std::make_shared<const model::Asset>(asset));
    model::Page first = *p.pages[0];
    first.items = {std::make_shared<const model::Item>(one),
                   std::make_shared<const model::Item>(two),
                   std::make_shared<const model::Item>(picture)};
    p.pages[0] = std::make_shared<const model::Page>(std::move(first));
    AssetStore assets;
    assets["asset_pic"] = std::make_shared<const Bytes>(Bytes{0x89, 'P', 'N', 'G'});
    // No services are given. The asset bytes live in the editor's store, not in the publication.
    return std::make_shared<Editor>(std::make_shared<const model::Publication>(p), nullptr, assets);
}

TEST(Clipboard, LinkedFramesPasteLinkedAndOffset) {
    auto editor = makeEditor();
    editor->select({"frame_one", "frame_two"});
    const auto payload = copySelection(*editor);
    ASSERT_TRUE(payload);
    // The payload's plain text is the whole story, with paragraphs joined by a newline.
    EXPECT_EQ(payload->plainText, "First paragraph\nSecond");
    // Through the JSON form, as between two windows.
    const ClipboardReadResult read = payloadFromJson(payloadToJson(*payload));
    ASSERT_TRUE(read.payload);
    EXPECT_TRUE(read.warnings.empty());
    ASSERT_TRUE(pastePayload(*editor, *read.payload));
    EXPECT_EQ(editor->history().undoLabel(), "Paste");
    const auto pasted = editor->selectedItems();
    ASSERT_EQ(pasted.size(), 2u);
    // Pasted items are offset by 12 pt: 36 becomes 48 and 300 becomes 312.
    EXPECT_EQ(pasted[0]->x, 48);
    EXPECT_EQ(pasted[0]->y, 48);
    EXPECT_EQ(pasted[1]->y, 312);
    const std::string storyId = pasted[0]->as<model::TextFrameData>()->storyId;
    // The pasted frames share a new story and keep the chain order of the originals.
    EXPECT_NE(storyId, "story_a");
    EXPECT_EQ(pasted[1]->as<model::TextFrameData>()->storyId, storyId);
    EXPECT_EQ(model::nextFrameInChain(*editor->publication(), pasted[0]->id), pasted[1]->id);
    // Redo of the paste selects the pasted items again.
    editor->undo();
    editor->redo();
    EXPECT_EQ(editor->selection().itemIds,
              (std::vector<std::string>{pasted[0]->id, pasted[1]->id}));
}

TEST(Clipboard, PicturesTravelWithTheirBytes) {
    auto source = makeEditor();
    source->select({"picture_one"});
    const std::string json = payloadToJson(*copySelection(*source));
    // Deleted in the source before pasting, so the picture must come from the bytes carried in the
    // JSON.
    source->deleteSelection();

    auto target = std::make_shared<Editor>(
        std::make_shared<const model::Publication>(model::newPublication()));
    const auto read = payloadFromJson(json);
    ASSERT_TRUE(read.payload);
    ASSERT_TRUE(pastePayload(*target, *read.payload));
    const auto item = target->selectedItems().at(0);
    const std::string assetId = *item->as<model::ImageData>()->assetId;
    EXPECT_TRUE(target->publication()->assets.contains(assetId));
    // The asset is expected both in the target publication and in the target editor's byte store.
    ASSERT_TRUE(target->assets().count(assetId));
    EXPECT_EQ(*target->assets().at(assetId), (Bytes{0x89, 'P', 'N', 'G'}));
}

TEST(Clipboard, TextRangesKeepFormattingAndCutRemovesThem) {
    auto editor = makeEditor();
    editor->beginTextEdit("frame_one", model::TextPosition{0, 0});
    // Selects offsets 0 to 5 of paragraph 0, the word "First", which is then made bold.
    editor->setTextSelection(model::TextPosition{0, 0}, model::TextPosition{0, 5});
    editor->setCharProps(Json{{"fontWeight", 700}});
    const auto payload = cutSelection(*editor);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->plainText, "First");
    EXPECT_EQ(model::storyText(**editor->publication()->stories.find("story_a")),
              u" paragraph\nSecond");
    // Paste at the end of the story, through JSON: the bold run survives.
    editor->setTextSelection(model::TextPosition{1, 6});
    const auto read = payloadFromJson(payloadToJson(*payload));
    ASSERT_TRUE(read.payload);
    ASSERT_TRUE(pastePayload(*editor, *read.payload));
    const model::Story& story = **editor->publication()->stories.find("story_a");
    EXPECT_EQ(model::storyText(story), u" paragraph\nSecondFirst");
    // The last run of paragraph 1 is the pasted one. value() falls back to 0 if the weight is
    // missing.
    EXPECT_EQ(story.paragraphs[1]->runs.back().props.value("fontWeight", 0), 700);
    EXPECT_EQ(editor->selection().text->focus, (model::TextPosition{1, 11}));

    // Plain text with line ends of every kind.
    ASSERT_TRUE(pastePlainText(*editor, u"a\r\nb\rc"));
    EXPECT_EQ(model::storyText(**editor->publication()->stories.find("story_a")),
              u" paragraph\nSecondFirsta\nb\nc");
}

TEST(Clipboard, PlainTextBecomesATextBoxUnlessBlank) {
    auto editor = makeEditor();
    const model::Rect box = pastedTextBoxOnPage(editor->publication()->setup);
    // Text made only of whitespace creates no frame and leaves no undo step.
    EXPECT_FALSE(pasteTextBox(*editor, u"  \n\t ", box));
    EXPECT_FALSE(editor->history().canUndo());
    // A Letter page takes the 360 × 200 box, centred.
    model::PageSetup letter;
    // Centring on a 612 by 792 pt Letter page: (612 − 360) / 2 = 126 and (792 − 200) / 2 = 296.
    EXPECT_EQ(pastedTextBoxOnPage(letter), (model::Rect{126, 296, 360, 200}));
    // The \r\n here also becomes a single paragraph break.
    ASSERT_TRUE(pasteTextBox(*editor, u"Hello\r\nworld", box));
    const auto frame = editor->selectedItems().at(0);
    const auto& story =
        **editor->publication()->stories.find(frame->as<model::TextFrameData>()->storyId);
    EXPECT_EQ(model::storyText(story), u"Hello\nworld");
}

// Rich text converted from the clipboard lands where the paste started, or nowhere.
TEST(Clipboard, ConvertedParagraphsPasteOnlyWhereThePasteStarted) {
    model::Paragraph bold = model::makeParagraph(u"bold");
    bold.runs[0].props = Json{{"fontWeight", 700}};
    const std::vector<model::Paragraph> converted{bold, model::makeParagraph(u"two", "ps_h2")};
    const model::Rect box{36, 500, 200, 100};

    // Into the edited story, at the caret.
    auto editor = makeEditor();
    editor->beginTextEdit("frame_one");
    // The caret sits after "First " in paragraph 0. Pasting splits that paragraph: "bold" ends it,
    // and "two" joins the rest, "paragraph".
    editor->setTextSelection({0, 6});
    // The target records the publication id and the story being edited at the moment it is taken.
    PasteTarget target = pasteTargetOf(*editor);
    ASSERT_TRUE(pasteParagraphs(*editor, target, converted, box));
    const auto& story = **editor->publication()->stories.find("story_a");
    EXPECT_EQ(model::storyText(story), u"First bold\ntwoparagraph\nSecond");
    EXPECT_EQ(story.paragraphs[0]->runs[1].props["fontWeight"], 700);

    // The user left the story (or went to another publication) before the paste finished.
    target = pasteTargetOf(*editor);
    // The target was taken while editing, so once editing ends it no longer matches and the paste
    // is refused.
    editor->endTextEdit();
    const auto before = editor->publication();
    EXPECT_FALSE(pasteParagraphs(*editor, target, converted, box));
    PasteTarget otherPublication = pasteTargetOf(*editor);
    otherPublication.publicationId = "pub_elsewhere";
    EXPECT_FALSE(pasteParagraphs(*editor, otherPublication, converted, box));
    editor->beginTextEdit("frame_one");
    // A target without a story is refused even while a story is being edited.
    EXPECT_FALSE(pasteParagraphs(*editor, PasteTarget{editor->publication()->id, std::nullopt},
                                 converted, box));
    // None of the three refused pastes replaced the publication.
    EXPECT_EQ(editor->publication(), before);

    // With no text edited, a new text box.
    editor->endTextEdit();
    // With nothing being edited, the paragraphs go into a new frame at the given box, so y is 500.
    ASSERT_TRUE(pasteParagraphs(*editor, pasteTargetOf(*editor), converted, box));
    const auto frame = editor->selectedItems().at(0);
    EXPECT_EQ(frame->y, 500);
    const auto& boxed =
        **editor->publication()->stories.find(frame->as<model::TextFrameData>()->storyId);
    EXPECT_EQ(model::storyText(boxed), u"bold\ntwo");
    EXPECT_EQ(editor->history().undoLabel(), "Paste");
}

struct ForeignCase {
    const char* name;
    std::string json;
    bool accepted;
};

TEST(Clipboard, ForeignJsonIsCheckedBeforeAnythingIsPasted) {
    // Builds a list of 10001 shape items for the case of too many items.
    const std::string hugeCount = [] {
        std::string items;
        for (int i = 0; i < 10001; ++i)
            items += std::string(i ? "," : "") + R"({"type":"shape"})";
        return R"({"kind":"pagora-clipboard","items":[)" + items + "]}";
    }();
    const ForeignCase cases[] = {
        {"not JSON", "{\"kind\": \"pagora-clipboard\", ", false},
        {"another kind", R"({"kind":"other","items":[{"type":"shape"}]})", false},
        {"no items", R"({"kind":"pagora-clipboard","items":[]})", false},
        {"items not objects", R"({"kind":"pagora-clipboard","items":[1,"x",null]})", false},
        {"too many items", hugeCount, false},
        {"deep nesting", std::string(100000, '['), false},
        {"bad numbers repaired",
         R"({"kind":"pagora-clipboard","items":[{"id":"s","type":"shape","x":"NaN","width":-5}]})",
         true},
        {"paragraphs", R"({"kind":"pagora-clipboard","paragraphs":[{"runs":[{"text":"Hi"}]}]})",
         true},
    };
    for (const auto& c : cases) {
        const auto read = payloadFromJson(c.json);
        EXPECT_EQ(read.payload.has_value(), c.accepted) << c.name;
    }
}

TEST(Clipboard, UnknownKindsAndUnsafeLinksAreDroppedWithWarnings) {
    // The unknown item type and the javascript: link, despite its leading space and mixed case,
    // are each expected to be dropped with one warning.
    const std::string json = R"json({"kind":"pagora-clipboard",
        "items":[{"id":"a","type":"hologram"},
                 {"id":"f","type":"text","x":0,"y":0,"width":100,"height":50,"storyId":"st"}],
        "stories":{"st":{"id":"st","frameIds":["f"],"paragraphs":[{"runs":[
            {"text":"ok","link":"https://example.org"},{"text":"bad","link":" JavaScript:alert(1)"}]}]}}})json";
    const auto read = payloadFromJson(json);
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(read.warnings.size(), 2u);
    ASSERT_EQ(read.payload->items.size(), 1u);
    const auto& story = **read.payload->stories.find("st");
    ASSERT_EQ(story.paragraphs[0]->runs.size(), 2u);
    EXPECT_EQ(story.paragraphs[0]->runs[0].link, "https://example.org");
    // The run itself is kept; only its link is removed.
    EXPECT_FALSE(story.paragraphs[0]->runs[1].link.has_value());
}

} // namespace
