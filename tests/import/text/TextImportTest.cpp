// Inserting text documents through the editor: a new text box over the margin area, the drop
// point, pasting into the edited story, the converter chosen by name and bytes, and the rule that
// turns warnings without an item into a failure.
#include <gtest/gtest.h>

#include "core/ContentImport.h"
#include "import/text/TextFile.h"
#include "import/text/TextImport.h"
#include "model/NewPublication.h"
#include "model/Structure.h"
#include "tests/import/text/ParagraphDescription.h"

namespace {

using namespace pagora;
using namespace pagora::import::text;

// A letter page with half-inch margins: the margin box is 540 × 720 pt at (36, 36).
core::Editor letterEditor() {
    // Letter size in points; the margins come from the defaults of newPublication.
    model::NewPublicationOptions options;
    options.width = 612;
    options.height = 792;
    return core::Editor(std::make_shared<const model::Publication>(model::newPublication(options)));
}

std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

// Follows the frame's storyId into the publication's stories. The item must be a text frame, or
// std::get throws.
const model::Story& storyOf(const core::Editor& editor, const std::string& frameId) {
    const model::ItemPtr item = model::itemById(*editor.publication(), frameId);
    const auto& data = std::get<model::TextFrameData>(item->data);
    return **editor.publication()->stories.find(data.storyId);
}

// Without a drop point, the box is named after the file's base name, fills the margin box and
// becomes the selection. The Markdown gives two paragraphs, and a single undo removes the whole
// import.
TEST(TextImport, ANewBoxFillsTheMarginAreaAndIsOneUndoStep) {
    core::Editor editor = letterEditor();
    const auto result =
        importTextFile(editor, bytesOf("# Notes\nsome *text*"), "/tmp/notes.md", std::nullopt);
    ASSERT_TRUE(result.itemId);
    const model::ItemPtr frame = model::itemById(*editor.publication(), *result.itemId);
    EXPECT_EQ(frame->name, "notes.md");
    EXPECT_EQ(std::tie(frame->x, frame->y, frame->width, frame->height),
              std::make_tuple(36.0, 36.0, 540.0, 720.0));
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{*result.itemId});
    const model::Story& story = storyOf(editor, *result.itemId);
    ASSERT_EQ(story.paragraphs.size(), 2u);
    EXPECT_EQ(describe(*story.paragraphs[0]), "ps_h1: Notes");
    EXPECT_EQ(editor.history().undoLabel(), "Import text");
    editor.undo();
    EXPECT_FALSE(model::itemById(*editor.publication(), *result.itemId));
}

// The bottom always lands on the bottom margin (792 − 36 = 756). A drop at 400 starts the box
// there. A drop at 730 leaves too little room and falls back to the top margin, and a drop above
// the margin (20) is moved down to 36.
TEST(TextImport, ADropPointWithRoomBelowStartsTheBox) {
    struct Case {
        double y;
        double top;
    } cases[] = {{400, 400}, {36, 36}, {730, 36}, {20, 36}};
    for (const Case& c : cases) {
        core::Editor editor = letterEditor();
        const auto result = importTextFile(editor, bytesOf("x"), "a.txt", model::Point{100, c.y});
        const model::ItemPtr frame = model::itemById(*editor.publication(), *result.itemId);
        EXPECT_EQ(frame->y, c.top) << c.y;
        EXPECT_EQ(frame->y + frame->height, 756) << c.y;
    }
}

// With a text edit open, no box is created and the same item id comes back. The first pasted
// paragraph joins the text before the caret and the last joins the text after it, so "bold"
// follows "before " and "head" precedes "after", keeping its ps_h2.
TEST(TextImport, WhileTextIsEditedTheParagraphsArePastedAtTheCaret) {
    core::Editor editor = letterEditor();
    const auto first = importTextFile(editor, bytesOf("before after"), "a.txt", std::nullopt);
    editor.beginTextEdit(*first.itemId);
    editor.setTextSelection({0, 7});
    const auto second =
        importTextFile(editor, bytesOf("<p><b>bold</b></p><h2>head</h2>"), "b.html", std::nullopt);
    EXPECT_EQ(second.itemId, first.itemId);
    const model::Story& story = storyOf(editor, *first.itemId);
    EXPECT_EQ(model::storyText(story), u"before bold\nheadafter");
    EXPECT_EQ(story.paragraphs[1]->styleId, "ps_h2");
}

// A .txt name forces plain text even for HTML bytes, and .md or .htm select their converters. A
// name without an extension falls back to the bytes, so a DOCTYPE after leading spaces means HTML.
TEST(TextImport, ConverterIsChosenByNameAndBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"a.txt", "# not a heading", "-: # not a heading"},
        {"a.md", "# heading", "ps_h1: heading"},
        {"a.htm", "<h1>x</h1>", "ps_h1: x"},
        {"page", "  <!DOCTYPE HTML><h2>y</h2>", "ps_h2: y"},
        {"page.txt", "<html><h2>y</h2>", "-: <html><h2>y</h2>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(textFileToParagraphs(bytesOf(c.bytes), c.name).paragraphs), c.expected)
            << c.name;
    // The legacy signature is recognised under an upper-case extension and gives a warning with no
    // paragraphs.
    const Converted legacy = textFileToParagraphs(bytesOf("\xD0\xCF\x11\xE0"), "old.DOC");
    EXPECT_TRUE(legacy.paragraphs.empty());
    EXPECT_EQ(legacy.warnings,
              std::vector<std::string>{"Legacy .doc files are not supported; save as .docx."});
    // A ZIP named otherwise goes to the DOCX reader, which says what is missing.
    EXPECT_EQ(textFileToParagraphs(bytesOf("PK\x03\x04"), "letter.dat").warnings,
              std::vector<std::string>{"Not a valid DOCX (zip) file."});
}

// withWarningRule passes the warnings and the file name to the callback. When the import made no
// item, it throws ContentImportFailed carrying the warning text.
TEST(TextImport, WarningsWithoutAnItemFailTheImport) {
    std::vector<std::string> seen;
    const auto importers = textImporters();
    // Importer order matters: index 3 is checked to be DOCX, and index 2 is used as the HTML
    // importer below.
    ASSERT_EQ(importers.size(), 4u);
    EXPECT_EQ(importers[3].id, "import.docx");
    const core::Importer docx =
        core::withWarningRule(importers[3], [&seen](const std::vector<std::string>& warnings,
                                                    const std::string& name, core::Editor&) {
            seen = warnings;
            seen.push_back(name);
        });
    core::Editor editor = letterEditor();
    const auto before = editor.publication();
    try {
        docx.import(editor, bytesOf("not a zip"), "x.docx", std::nullopt);
        FAIL() << "the import did not fail";
    } catch (const core::ContentImportFailed& e) {
        EXPECT_STREQ(e.what(), "Not a valid DOCX (zip) file.");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Not a valid DOCX (zip) file.", "x.docx"}));
    // The same publication pointer shows that the failed import committed no change.
    EXPECT_EQ(editor.publication(), before);

    // Warnings with an item keep the item.
    const core::Importer html = core::withWarningRule(importers[2]);
    // This form of withWarningRule takes no callback. Because an item was made, the table warning
    // comes back in the result instead of failing.
    const auto result =
        html.import(editor, bytesOf("<table><tr><td>a</td></tr></table>"), "t.html", std::nullopt);
    EXPECT_TRUE(result.itemId);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"Tables were flattened to tab-separated paragraphs."});
}

} // namespace
