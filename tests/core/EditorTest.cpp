/*
 * Drives the Editor through its public calls on a small two-page publication: applying,
 * previewing, undoing and redoing changes, selection and view upkeep, text editing, deletion by
 * grapheme and word, formatting and caret motion. Each test builds a fresh Editor from
 * makePublication, acts on it, and checks the publication JSON, story text, selection, history
 * labels and counts, and the version counter. That counter rises by one for each notification. The
 * fixture swaps the model clock for its own now value, so typing merge windows and modification
 * times follow the test rather than real time. Subclasses of PlaceholderServices stand in for
 * layout and text geometry where a test needs them.
 */
#include "core/Editor.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/Ids.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"

using namespace pagora;
using namespace pagora::core;
using model::Json;
using model::Publication;
using model::PublicationPtr;
using model::TextPosition;

namespace {

// A publication with two pages: page 1 holds text frame "text_one" (story "story_main") and a
// 2 × 2 table "table_one" whose first row is one merged cell; page 2 holds a shape and a second
// text frame "text_two" continuing "story_main".
PublicationPtr makePublication(const std::u16string& text) {
    // The fresh publication must already hold one page, because pages[0] below is copied as page
    // 1; every id is then set by hand so tests can name items directly.
    Publication p = model::newPublication();
    model::Story story = model::newStory(text, std::nullopt, "story_main");
    // Both frames list story_main, text_one first, so one story flows through two frames on two
    // pages.
    story.frameIds = {"text_one", "text_two"};
    p.stories.put(story.id, std::make_shared<const model::Story>(story));

    model::Item one = model::newTextFrame({36, 36, 200, 100}, "story_main");
    one.id = "text_one";
    model::Item two = model::newTextFrame({36, 36, 200, 100}, "story_main");
    two.id = "text_two";
    // The shape is the first item on page 2, which is why moveShape and the page-2 delete index it
    // as items[0].
    model::Item shape = model::newShape({300, 300, 50, 50});
    shape.id = "shape_one";

    // Each cell owns its own story, and those stories are stored in the publication so that a
    // cell's storyId resolves later.
    model::NewTable table = model::newTable({36, 200, 200, 100}, 2, 2);
    table.table.id = "table_one";
    auto* data = table.table.as<model::TableData>();
    // The top-left cell spans both columns and its neighbour is flagged merged, so row 0 has one
    // editable cell and row 1 has two.
    data->cells[0][0].colSpan = 2;
    data->cells[0][1].merged = true;
    for (const model::Story& cell : table.cellStories)
        p.stories.put(cell.id, std::make_shared<const model::Story>(cell));

    // Pages and items are shared const pointers, so the code copies the value, edits the copy and
    // stores a new pointer; the same pattern recurs in the change lambdas below.
    model::Page first = *p.pages[0];
    first.items = {std::make_shared<const model::Item>(one),
                   std::make_shared<const model::Item>(table.table)};
    p.pages[0] = std::make_shared<const model::Page>(std::move(first));
    model::Page second = model::newPage();
    second.items = {std::make_shared<const model::Item>(shape),
                    std::make_shared<const model::Item>(two)};
    p.pages.push_back(std::make_shared<const model::Page>(std::move(second)));
    return std::make_shared<const Publication>(std::move(p));
}

// The whole document is serialized to one string, so undo and redo can be checked as an exact
// match rather than field by field.
std::string documentJson(const Editor& editor) {
    return model::toJson(*editor.publication()).dump();
}

// The story is found by id and joined into one string; the tests show paragraphs joined with a
// newline, as with "Heading\nBody".
std::u16string textOf(const Editor& editor, const std::string& storyId = "story_main") {
    return model::storyText(**editor.publication()->stories.find(storyId));
}

// Sets the first paragraph of the story to the given text.
model::ChangeFunction setFirstParagraph(std::string storyId, std::u16string text) {
    // Captures by value so the change stays valid after the caller's arguments go. With an unknown
    // storyId the publication is left equal, which apply reports as no change.
    return [storyId, text](Publication& working) {
        model::editStory(working, storyId, [&](model::Story& story) {
            // Paragraph 0 is copied and all its runs are replaced by one default run, then
            // withParagraphSet builds a new paragraph list instead of mutating the shared one.
            model::Paragraph paragraph = *story.paragraphs[0];
            model::Run run;
            run.text = text;
            paragraph.runs = {run};
            story.paragraphs = model::withParagraphSet(
                story.paragraphs, 0, std::make_shared<const model::Paragraph>(paragraph));
        });
    };
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock lambda reads now on every call, so a test that adds to now moves time forward
        // for the editor.
        model::setClock([this] { return now; });
    }
    // The clock lambda captures this, which dies with the fixture, so the default clock must be
    // restored before the next test.
    void TearDown() override { model::setClock({}); }

    // Starts editing story_main with the caret (or range) given.
    void edit(Editor& editor, TextPosition anchor, std::optional<TextPosition> focus = {}) {
        // Always opens story_main through text_one; when a focus is given, the anchor becomes one
        // end of a range instead of a caret.
        editor.beginTextEdit("text_one", anchor);
        if (focus) editor.setTextSelection(anchor, focus);
    }

    // The starting time is arbitrary; tests only ever add to it.
    int64_t now = 1'800'000'000'000;
};

} // namespace

TEST_F(EditorTest, ApplyUndoRedoRestoreTheExactDocuments) {
    Editor editor(makePublication(u"Hello"));
    const std::string original = documentJson(editor);
    // This selection is the one taken before the step, and undo is expected to bring it back.
    editor.select({"shape_one"});
    const Selection selected = editor.selection();

    // The second ApplyOptions member is the selection after the change; the first, left empty
    // here, is not exercised.
    EXPECT_TRUE(editor.apply("Replace text", setFirstParagraph("story_main", u"Bye"),
                             ApplyOptions{std::nullopt, Selection{{"text_one"}, std::nullopt}}));
    EXPECT_EQ(textOf(editor), u"Bye");
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{"text_one"});
    EXPECT_TRUE(editor.dirty());
    const std::string changed = documentJson(editor);

    // Undo restores both the document and the earlier selection, and the document is clean again
    // because it matches the state it was built from.
    editor.undo();
    EXPECT_EQ(documentJson(editor), original);
    EXPECT_EQ(editor.selection(), selected);
    EXPECT_FALSE(editor.dirty());
    ASSERT_EQ(editor.history().redoLabel(), "Replace text");

    editor.redo();
    EXPECT_EQ(documentJson(editor), changed);
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{"text_one"});

    // With nothing left to undo or redo, nothing happens and nobody is told.
    editor.undo();
    const auto version = editor.version();
    editor.undo();
    EXPECT_EQ(editor.version(), version);
}

TEST_F(EditorTest, ChangesOnMissingIdsRecordNothingAndNotifyNobody) {
    Editor editor(makePublication(u"Hello"));
    const PublicationPtr before = editor.publication();
    const auto version = editor.version();
    // editStory finds no such story, so the working copy equals the original and nothing is
    // recorded.
    EXPECT_FALSE(editor.apply("Replace text", setFirstParagraph("story_missing", u"x")));
    // Assigning the value already there is no change either.
    EXPECT_FALSE(
        editor.apply("Replace text", [](Publication& working) { working.units = working.units; }));
    // Pointer equality shows the editor kept the same publication object, not merely an equal one.
    EXPECT_EQ(editor.publication(), before);
    EXPECT_EQ(editor.version(), version);
    EXPECT_FALSE(editor.history().canUndo());
    EXPECT_FALSE(editor.dirty());
}

TEST_F(EditorTest, AChangeThatThrowsLeavesEverythingAsItWas) {
    Editor editor(makePublication(u"Hello"));
    // The editor is previewing when the failing change runs, and that preview must survive the
    // throw.
    editor.preview(setFirstParagraph("story_main", u"Preview"));
    const PublicationPtr previewed = editor.publication();
    const auto version = editor.version();
    // The change edits the working copy and then throws; the edit is discarded, the exception
    // reaches the caller, and there is no notification or history entry.
    EXPECT_THROW(editor.apply("Broken",
                              [](Publication& working) {
                                  working.units = "pt";
                                  throw std::runtime_error("broken");
                              }),
                 std::runtime_error);
    EXPECT_EQ(editor.publication(), previewed);
    EXPECT_TRUE(editor.isPreviewing());
    EXPECT_EQ(editor.version(), version);
    EXPECT_FALSE(editor.history().canUndo());
}

TEST_F(EditorTest, ApplyRefreshesTheModificationTime) {
    Editor editor(makePublication(u"Hello"));
    // Advancing the clock by 60 seconds before applying shows that the stamp comes from the clock
    // at apply time.
    now += 60'000;
    editor.apply("Replace text", setFirstParagraph("story_main", u"Bye"));
    EXPECT_EQ(editor.publication()->meta.modified, model::formatTimestamp(now));
}

// The caret starts at the end of "ab"; each character arrives 300 ms after the last, inside the
// merge window, so all three merge into one "Typing" step with the caret at offset 5.
TEST_F(EditorTest, RapidTypingIsOneTypingStep) {
    Editor editor(makePublication(u"ab"));
    edit(editor, {0, 2});
    for (char16_t c : std::u16string(u"cde")) {
        now += 300;
        editor.typeText(std::u16string(1, c));
    }
    EXPECT_EQ(textOf(editor), u"abcde");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 5}));
    ASSERT_EQ(editor.history().undoCount(), 1u);
    EXPECT_EQ(editor.history().undoLabel(), "Typing");

    // A pause longer than the merge window starts a new step.
    now += 5000;
    editor.typeText(u"f");
    EXPECT_EQ(editor.history().undoCount(), 2u);

    // The first undo removes "f" and the second removes "cde", putting the caret back where typing
    // began; redo replays only the "cde" step.
    editor.undo();
    editor.undo();
    EXPECT_EQ(textOf(editor), u"ab");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
    editor.redo();
    EXPECT_EQ(textOf(editor), u"abcde");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 5}));
}

// The range runs from after "o" in paragraph 0 to after "th" in paragraph 2, so "ne\ntwo\nth" goes
// and X is placed between "o" and "ree". The caret collapses after X at offset 2.
TEST_F(EditorTest, TypingReplacesTheSelectedRangeAcrossParagraphs) {
    Editor editor(makePublication(u"one\ntwo\nthree"));
    edit(editor, {0, 1}, TextPosition{2, 2});
    editor.typeText(u"X");
    EXPECT_EQ(textOf(editor), u"oXree");
    EXPECT_EQ(editor.selection().text->anchor, (TextPosition{0, 2}));
}

TEST_F(EditorTest, PreviewsCommitAsOneStepOrCancelToTheSamePublication) {
    Editor editor(makePublication(u"Hello"));
    const PublicationPtr base = editor.publication();
    // Builds a change that sets x on the first item of page 2, which is shape_one.
    auto moveShape = [](double x) {
        return [x](Publication& working) {
            model::Page page = *working.pages[1];
            model::Item item = *page.items[0];
            item.x = x;
            page.items[0] = std::make_shared<const model::Item>(item);
            working.pages[1] = std::make_shared<const model::Page>(page);
        };
    };

    // Each preview replaces the previous one rather than stacking, so x ends at 20, and nothing
    // reaches the history.
    editor.preview(moveShape(10));
    editor.preview(moveShape(20));
    EXPECT_TRUE(editor.isPreviewing());
    EXPECT_EQ(model::itemById(*editor.publication(), "shape_one")->x, 20);
    EXPECT_FALSE(editor.history().canUndo());
    // Cancelling returns the exact base pointer, not a rebuilt copy.
    editor.cancelPreview();
    EXPECT_EQ(editor.publication(), base);
    EXPECT_FALSE(editor.isPreviewing());

    editor.preview(moveShape(10));
    editor.preview(moveShape(30));
    // Committing records the given change as a single "Move" step, however many previews came
    // before it.
    EXPECT_TRUE(editor.commitPreview("Move", moveShape(30)));
    EXPECT_FALSE(editor.isPreviewing());
    EXPECT_EQ(editor.history().undoCount(), 1u);
    EXPECT_EQ(model::itemById(*editor.publication(), "shape_one")->x, 30);

    // A preview followed by undo drops the preview, then undoes the last recorded change.
    editor.preview(moveShape(99));
    // Undo first drops the preview at 99 and then undoes "Move", so x returns to the 300 set when
    // the shape was made.
    editor.undo();
    EXPECT_FALSE(editor.isPreviewing());
    EXPECT_EQ(model::itemById(*editor.publication(), "shape_one")->x, 300);

    // A committed preview that ends where it began records nothing but still notifies.
    editor.preview(moveShape(50));
    const auto version = editor.version();
    // The committed change is a no-op on the pre-preview publication, so nothing is recorded and
    // commit returns false; dropping the preview still notifies once.
    EXPECT_FALSE(editor.commitPreview("Move", [](Publication&) {}));
    EXPECT_EQ(editor.version(), version + 1);
    EXPECT_FALSE(editor.history().canUndo());
}

TEST_F(EditorTest, ListenersSeeEveryNotificationUntilUnsubscribed) {
    Editor editor(makePublication(u"Hello"));
    int calls = 0;
    std::vector<std::uint64_t> versions;
    auto first = editor.subscribe([&] {
        ++calls;
        versions.push_back(editor.version());
    });
    // A listener that unsubscribes itself while being called.
    Editor::ListenerId once = 0;
    int onceCalls = 0;
    // This listener removes itself during its first call, so dispatch must tolerate the listener
    // list changing underneath it.
    once = editor.subscribe([&] {
        ++onceCalls;
        editor.unsubscribe(once);
    });

    // select, apply and the first setView notify once each, for 3; the second setView sets zoom to
    // the value it already holds, so it notifies no one.
    const auto start = editor.version();
    editor.select({"shape_one"});
    editor.apply("Replace text", setFirstParagraph("story_main", u"Bye"));
    editor.setView([](ViewState& view) { view.zoom = 2; });
    editor.setView([](ViewState& view) { view.zoom = 2; }); // no change, no notification
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(onceCalls, 1);
    EXPECT_EQ(versions, (std::vector<std::uint64_t>{start + 1, start + 2, start + 3}));

    editor.unsubscribe(first);
    // emit bumps the version even with no listeners left, which makes it start + 4.
    editor.emit();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(editor.version(), start + 4);
}

TEST_F(EditorTest, TheLayoutIsComputedOncePerPublicationValue) {
    // Counts layout requests so the test can see when the editor reuses its cached layout.
    struct CountingServices : PlaceholderServices {
        int layouts = 0;
        LayoutPtr layout(const Publication& publication) override {
            ++layouts;
            return PlaceholderServices::layout(publication);
        }
    };
    auto services = std::make_shared<CountingServices>();
    Editor editor(makePublication(u"Hello"), services);
    LayoutPtr first = editor.layout();
    EXPECT_EQ(editor.layout(), first);
    EXPECT_EQ(services->layouts, 1);
    // apply yields a new publication value, so the next layout() call recomputes.
    editor.apply("Replace text", setFirstParagraph("story_main", u"Bye"));
    editor.layout();
    EXPECT_EQ(services->layouts, 2);
    // Invalidating forces a recompute even though the publication is unchanged.
    editor.invalidateLayout();
    editor.layout();
    EXPECT_EQ(services->layouts, 3);
}

TEST_F(EditorTest, SelectReplacesAddsAndToggles) {
    Editor editor(makePublication(u"Hello"));
    editor.select({"shape_one", "text_one"});
    // Add appends only ids not already selected, keeping the existing order, so text_one is not
    // doubled.
    editor.select({"text_one", "table_one"}, SelectMode::Add);
    EXPECT_EQ(editor.selection().itemIds,
              (std::vector<std::string>{"shape_one", "text_one", "table_one"}));
    // Toggle removes ids already present (text_one) and appends absent ones (text_two).
    editor.select({"text_one", "text_two"}, SelectMode::Toggle);
    EXPECT_EQ(editor.selection().itemIds,
              (std::vector<std::string>{"shape_one", "table_one", "text_two"}));
    // An unknown id does not resolve to an item, so selectedItems still yields the three real
    // ones.
    editor.select({"ghost"}, SelectMode::Add);
    EXPECT_EQ(editor.selectedItems().size(), 3u);
    editor.clearSelection();
    EXPECT_TRUE(editor.selection().itemIds.empty());
}

TEST_F(EditorTest, SelectingSealsTheTypingStepAndEndsTextEditing) {
    Editor editor(makePublication(u"ab"));
    edit(editor, {0, 2});
    editor.typeText(u"c");
    // Selecting ends text editing and closes the typing step. The clock has not moved, yet "d"
    // still becomes a second step.
    editor.select({"text_one"});
    EXPECT_FALSE(editor.isEditingText());
    edit(editor, {0, 3});
    editor.typeText(u"d");
    EXPECT_EQ(editor.history().undoCount(), 2u);

    // Choosing a tool also ends text editing but leaves the item selection alone.
    editor.setTool("shape");
    EXPECT_FALSE(editor.isEditingText());
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{"text_one"});
}

TEST_F(EditorTest, ActivePageAndMasterEditing) {
    Editor editor(makePublication(u"Hello"));
    // While a master is being edited, that master's id is the container new content belongs to.
    editor.setView([](ViewState& view) { view.editingMasterId = "master_a"; });
    EXPECT_EQ(editor.activeContainerId(), "master_a");
    editor.select({"shape_one"});
    // Page 7 does not exist, so the index is clamped to the last page, 1; changing page also
    // leaves master editing and clears the item selection.
    editor.setActivePage(7);
    EXPECT_EQ(editor.view().activePage, 1);
    EXPECT_FALSE(editor.view().editingMasterId);
    EXPECT_TRUE(editor.selection().itemIds.empty());
    EXPECT_EQ(editor.activeContainerId(), editor.publication()->pages[1]->id);

    // Removing the last page clamps the page shown.
    editor.apply("Delete page", [](Publication& working) { working.pages.pop_back(); });
    EXPECT_EQ(editor.view().activePage, 0);

    // Deleting the master being edited goes back to the page.
    editor.setView([](ViewState& view) { view.editingMasterId = "master_a"; });
    // With masters emptied, the edited master id no longer names anything, and the editor drops
    // it.
    editor.apply("Delete master", [](Publication& working) { working.masters.clear(); });
    EXPECT_FALSE(editor.view().editingMasterId);
    EXPECT_EQ(editor.activeContainerId(), editor.publication()->pages[0]->id);
}

TEST_F(EditorTest, PendingLinkNeedsATextFrame) {
    Editor editor(makePublication(u"Hello"));
    int calls = 0;
    editor.subscribe([&] { ++calls; });
    // shape_one is not a text frame, so the link is refused and no one is notified.
    editor.setPendingLink(PendingLink{"shape_one"});
    EXPECT_FALSE(editor.pendingLink());
    editor.setPendingLink(PendingLink{"text_one"});
    // Setting the same link again is no change, so the count stays at the 1 from the first
    // text_one call.
    editor.setPendingLink(PendingLink{"text_one"});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(editor.pendingLink(), PendingLink{"text_one"});
}

TEST_F(EditorTest, DeletedItemsLeaveTheSelectionAndUndoBringsBoth) {
    Editor editor(makePublication(u"Hello"));
    editor.setPendingLink(PendingLink{"text_two"});
    editor.select({"shape_one", "text_two"});
    // Every item on page 2 goes, including text_two, the target of the pending link.
    editor.apply(
        "Delete",
        [](Publication& working) {
            model::Page page = *working.pages[1];
            page.items.clear();
            working.pages[1] = std::make_shared<const model::Page>(page);
        },
        ApplyOptions{std::nullopt, Selection{}});
    EXPECT_TRUE(editor.selection().itemIds.empty());
    EXPECT_FALSE(editor.pendingLink());

    // Undo restores both the items and the selection taken before the delete.
    editor.undo();
    EXPECT_EQ(editor.selection().itemIds, (std::vector<std::string>{"shape_one", "text_two"}));
    EXPECT_TRUE(model::itemById(*editor.publication(), "shape_one"));
}

TEST_F(EditorTest, TextSelectionIsDroppedWithItsFrameAndClampedIntoItsStory) {
    Editor editor(makePublication(u"Hello world"));
    // The caret sits at the end of "Hello world", offset 11; once the text becomes "Hi" it is
    // clamped to offset 2.
    edit(editor, {0, 11});
    editor.apply("Replace text", setFirstParagraph("story_main", u"Hi"));
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
    // Erasing the first item on page 1 removes text_one, the frame being edited, so editing ends
    // and the selection empties.
    editor.apply("Delete", [](Publication& working) {
        model::Page page = *working.pages[0];
        page.items.erase(page.items.begin());
        working.pages[0] = std::make_shared<const model::Page>(page);
    });
    EXPECT_FALSE(editor.isEditingText());
    EXPECT_TRUE(editor.selection().itemIds.empty());
}

TEST_F(EditorTest, ReplacingThePublicationResetsTheEditingState) {
    Editor editor(makePublication(u"Hello"));
    edit(editor, {0, 1});
    editor.typeText(u"x");
    editor.setView([](ViewState& view) {
        view.activePage = 1;
        view.showGrid = true;
    });
    model::NewPublicationOptions facing;
    facing.facingPages = true;
    // Replacing the document clears history, dirty state, selection and page index. Spread follows
    // the new facing-pages option, while view preferences such as the grid survive.
    editor.newDocument(facing);
    EXPECT_FALSE(editor.history().canUndo());
    EXPECT_FALSE(editor.dirty());
    EXPECT_EQ(editor.selection(), Selection{});
    EXPECT_EQ(editor.view().activePage, 0);
    EXPECT_EQ(editor.view().spread, SpreadMode::TwoPage);
    EXPECT_TRUE(editor.view().showGrid);
}

TEST_F(EditorTest, SaveAndOpenRoundTripAndMarkSaved) {
    Editor editor(makePublication(u"Hello"));
    editor.apply("Replace text", setFirstParagraph("story_main", u"Bye"));
    ASSERT_TRUE(editor.dirty());
    // Saving marks the document clean without touching the history.
    Bytes bytes = editor.save();
    EXPECT_FALSE(editor.dirty());

    Editor reopened(std::make_shared<const Publication>(model::newPublication()));
    // Opening reads the bytes into the current editor, records the path given and starts clean.
    reopened.open(bytes, std::string("/tmp/a.pdtp"));
    EXPECT_EQ(textOf(reopened), u"Bye");
    EXPECT_EQ(reopened.filePath(), "/tmp/a.pdtp");
    EXPECT_FALSE(reopened.dirty());
}

// One backspace case: the story text, the caret as a UTF-16 offset into its single paragraph, the
// unit to delete and the expected text.
struct BackspaceCase {
    const char* name;
    std::u16string text;
    int caret;
    DeleteUnit unit;
    std::u16string expected;
};

// gtest calls this to print a case by its name instead of dumping its fields.
void PrintTo(const BackspaceCase& c, std::ostream* out) {
    *out << c.name;
}

class BackspaceTest : public EditorTest, public ::testing::WithParamInterface<BackspaceCase> {};

// Each case puts the caret at the end and makes one backward delete, which must remove what reads
// as one character or one word and record a "Delete" step.
TEST_P(BackspaceTest, RemovesWhatTheUserSees) {
    const BackspaceCase& c = GetParam();
    Editor editor(makePublication(c.text));
    edit(editor, {0, c.caret});
    editor.deleteBackward(c.unit);
    EXPECT_EQ(textOf(editor), c.expected);
    EXPECT_EQ(editor.history().undoLabel(), "Delete");
}

// Offsets are UTF-16 units. "e" plus an accent is 2, and only the accent goes. The flag is two
// surrogate pairs after "a", giving 5. One supplementary character is a pair, giving 3. The family
// is three pairs plus two joiners after "x", giving 9. The word case removes "three" but keeps the
// space before it.
INSTANTIATE_TEST_SUITE_P(
    Editor, BackspaceTest,
    ::testing::Values(
        BackspaceCase{"CombiningAccentOnly", u"e\u0301", 2, DeleteUnit::Char, u"e"},
        BackspaceCase{"WholeFlag", u"a\U0001F1EB\U0001F1F7", 5, DeleteUnit::Char, u"a"},
        BackspaceCase{"SupplementaryCharacter", u"a\U0001D400", 3, DeleteUnit::Char, u"a"},
        BackspaceCase{"ZwjFamily", u"x\U0001F468\u200D\U0001F469\u200D\U0001F467", 9,
                      DeleteUnit::Char, u"x"},
        BackspaceCase{"Word", u"one two three", 13, DeleteUnit::Word, u"one two "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, BackspaceAtParagraphStartJoinsAndPutsTheCaretAtTheJoin) {
    Editor editor(makePublication(u"ab\ncd"));
    // Backspace at the start of paragraph 1 joins it onto paragraph 0, and the caret lands at the
    // old end of "ab", offset 2.
    edit(editor, {1, 0});
    editor.deleteBackward();
    EXPECT_EQ(textOf(editor), u"abcd");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
}

TEST_F(EditorTest, DeleteForwardByGraphemeAndWordAndAcrossParagraphs) {
    Editor editor(makePublication(u"e\u0301x\u00A0\nnext words"));
    edit(editor, {0, 0});
    // The first forward delete removes "e" and its accent together, two units.
    editor.deleteForward();
    EXPECT_EQ(textOf(editor), u"x\u00A0\nnext words");
    // Offset 2 is the end of paragraph 0 ("x" plus the no-break space), so the next delete joins
    // the paragraphs.
    editor.setTextSelection({0, 2});
    editor.deleteForward();
    EXPECT_EQ(textOf(editor), u"x\u00A0next words");
    // The word delete removes "next" but keeps the no-break space before it and the space after
    // it.
    editor.deleteForward(DeleteUnit::Word);
    EXPECT_EQ(textOf(editor), u"x\u00A0 words");
}

TEST_F(EditorTest, DeletingAtTheStoryEndsRecordsNothing) {
    Editor editor(makePublication(u"ab\ncd"));
    edit(editor, {0, 0});
    const auto version = editor.version();
    // Backspace at the story start and forward delete at its end change nothing and record
    // nothing; only the caret move notifies.
    editor.deleteBackward();
    editor.moveCaret(CaretMove::StoryEnd);
    const auto afterMove = editor.version();
    editor.deleteForward();
    EXPECT_EQ(textOf(editor), u"ab\ncd");
    EXPECT_FALSE(editor.history().canUndo());
    EXPECT_EQ(afterMove, version + 1);
    EXPECT_EQ(editor.version(), afterMove);
}

TEST_F(EditorTest, EnterUsesTheNextStyleOfTheParagraphStyle) {
    Editor editor(makePublication(u"Heading"));
    editor.apply("Apply style", [](Publication& working) {
        model::editStory(working, "story_main", [](model::Story& story) {
            // Applies ps_h1 to paragraph 0 alone, as its own recorded step, before editing starts.
            model::setParagraphStyleRange(story, 0, 0, std::string("ps_h1"));
        });
    });
    edit(editor, {0, 7});
    // Breaking at the end of "Heading" keeps ps_h1 on the first paragraph and gives the new one
    // ps_normal, with the caret at its start.
    editor.insertParagraphBreak();
    const model::Story& story = **editor.publication()->stories.find("story_main");
    ASSERT_EQ(story.paragraphs.size(), 2u);
    EXPECT_EQ(story.paragraphs[0]->styleId, "ps_h1");
    EXPECT_EQ(story.paragraphs[1]->styleId, "ps_normal");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 0}));
    EXPECT_EQ(editor.history().undoLabel(), "New paragraph");
    editor.typeText(u"Body");
    EXPECT_EQ(textOf(editor), u"Heading\nBody");
}

TEST_F(EditorTest, PendingBoldAppliesOnlyToTheNextTypedText) {
    Editor editor(makePublication(u"word"));
    edit(editor, {0, 2});
    // With a collapsed caret inside text, the bold is held as pending, not recorded, yet is
    // reported in the selection format.
    editor.setCharProps({{"fontWeight", 700}});
    EXPECT_FALSE(editor.history().canUndo());
    EXPECT_EQ(editor.getSelectionFormat().chars.value("fontWeight", 0), 700);
    editor.typeText(u"X");
    const model::Paragraph& paragraph =
        *(*editor.publication()->stories.find("story_main"))->paragraphs[0];
    // Typing at offset 2 splits "word" into "wo", the bold "X" and "rd"; the pending bold is used
    // up inside the same "Typing" step.
    ASSERT_EQ(paragraph.runs.size(), 3u);
    EXPECT_EQ(paragraph.runs[1].text, u"X");
    EXPECT_EQ(paragraph.runs[1].props, (Json{{"fontWeight", 700}}));
    EXPECT_EQ(paragraph.runs[0].props, Json::object());
    EXPECT_EQ(editor.history().undoCount(), 1u);
    EXPECT_EQ(editor.history().undoLabel(), "Typing");

    // Moving the caret discards what was pending.
    editor.moveCaret(CaretMove::Right);
    EXPECT_EQ(editor.pendingFormat(), nullptr);
    editor.typeText(u"y");
    EXPECT_EQ(editor.getSelectionFormat().chars.value("fontWeight", 0), 400);
}

TEST_F(EditorTest, FormattingAnEmptyParagraphIsAStep) {
    Editor editor(makePublication(u""));
    edit(editor, {0, 0});
    // In an empty paragraph there is no text to hold a pending format, so the format is applied at
    // once as a "Format" step.
    editor.setCharProps({{"fontWeight", 700}});
    EXPECT_EQ(editor.history().undoLabel(), "Format");
    EXPECT_EQ(editor.pendingFormat(), nullptr);
    EXPECT_EQ(editor.getSelectionFormat().chars.value("fontWeight", 0), 700);
}

TEST_F(EditorTest, SelectionFormatIsCommonToAllRunsInTheRange) {
    Editor editor(makePublication(u"bold plain"));
    edit(editor, {0, 0}, TextPosition{0, 4});
    // Bolding a real range is recorded as "Format text".
    editor.setCharProps({{"fontWeight", 700}});
    EXPECT_EQ(editor.history().undoLabel(), "Format text");
    EXPECT_EQ(editor.getSelectionFormat().chars.value("fontWeight", 0), 700);
    // Over the whole line the runs disagree on weight, so fontWeight is left out rather than given
    // one value.
    editor.setTextSelection({0, 0}, TextPosition{0, 10});
    EXPECT_FALSE(editor.getSelectionFormat().chars.contains("fontWeight"));
    // Every paragraph uses the default style: known, and null.
    const SelectionFormat format = editor.getSelectionFormat();
    ASSERT_TRUE(format.paragraphStyleId.has_value());
    EXPECT_FALSE(format.paragraphStyleId->has_value());
}

TEST_F(EditorTest, TableParagraphFormattingSkipsMergedCells) {
    Editor editor(makePublication(u"Hello"));
    editor.select({"table_one"});
    // With the table selected as an item, paragraph props go to each unmerged cell's story; of the
    // 2 × 2 cells, three stories get align and the merged one does not.
    editor.setParagraphProps({{"align", "center"}});
    EXPECT_EQ(editor.history().undoLabel(), "Format paragraph");
    const auto* table = model::itemById(*editor.publication(), "table_one")->as<model::TableData>();
    for (const auto& row : table->cells)
        for (const model::TableCell& cell : row) {
            const auto& story = **editor.publication()->stories.find(cell.storyId);
            EXPECT_EQ(story.paragraphs[0]->props.contains("align"), !cell.merged) << cell.storyId;
        }
    EXPECT_EQ(editor.getSelectionFormat().para.value("align", ""), "center");
}

TEST_F(EditorTest, CellEditingNeedsAnUnmergedCell) {
    Editor editor(makePublication(u"Hello"));
    // Cell (0,1) is the merged one, so editing is refused.
    editor.beginCellEdit("table_one", 0, 1);
    EXPECT_FALSE(editor.isEditingText());
    editor.beginCellEdit("table_one", 1, 1);
    ASSERT_TRUE(editor.isEditingText());
    // Cell editing reports the table as the frame, while the text goes to that cell's own story.
    EXPECT_EQ(editor.selection().text->frameId, "table_one");
    editor.typeText(u"cell");
    EXPECT_EQ(textOf(editor, editor.selection().text->storyId), u"cell");
}

TEST_F(EditorTest, RightInAnArabicParagraphMovesBackward) {
    Editor editor(makePublication(u"\u0645\u0631\u062D\u0628\u0627"));
    // In a right-to-left paragraph, Right lowers the offset from 3 to 2, and Left with Extend
    // keeps the anchor at 2 while the focus moves to 3.
    edit(editor, {0, 3});
    EXPECT_TRUE(editor.isRtlAt({0, 0}));
    editor.moveCaret(CaretMove::Right);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
    editor.moveCaret(CaretMove::Left, Extend::Yes);
    EXPECT_EQ(editor.selection().text->anchor, (TextPosition{0, 2}));
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 3}));
}

TEST_F(EditorTest, CaretMovesAcrossParagraphsAndCollapsesRanges) {
    Editor editor(makePublication(u"ab\ncd"));
    edit(editor, {0, 2});
    // Right at the end of paragraph 0 crosses into the start of paragraph 1, and Left crosses
    // back.
    editor.moveCaret(CaretMove::Right);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 0}));
    editor.moveCaret(CaretMove::Left);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
    // The range runs backward from {1,2} to {0,1}; Right collapses it to its later end, {1,2}.
    editor.setTextSelection({1, 2}, TextPosition{0, 1});
    editor.moveCaret(CaretMove::Right);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 2}));
    EXPECT_EQ(editor.selection().text->anchor, (TextPosition{1, 2}));
    // Without text geometry, up and down go to paragraph starts.
    editor.moveCaret(CaretMove::Up);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 0}));
    // Without geometry, line end is reached at the end of the paragraph, offset 2 in "ab".
    editor.moveCaret(CaretMove::LineEnd);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 2}));
}

// Text geometry where every paragraph is one line of 10-point characters; paragraphs from the
// second on are shown in frame "text_two" on page 2.
struct LineGeometry : PlaceholderServices {
    // Places the caret at 10 points per offset, on text_one for paragraph 0 and text_two for all
    // others.
    std::optional<CaretInfo> caretInfo(const Layout&, const Publication&, std::string_view,
                                       TextPosition position) override {
        return CaretInfo{position.para == 0 ? "text_one" : "text_two", position.offset * 10.0, 0,
                         12, CaretDirection::Ltr};
    }
    // Moves one paragraph per step and turns the remembered x back into an offset, clamped to the
    // target paragraph.
    std::optional<TextPosition> moveVertical(const Layout&, const Publication& publication,
                                             std::string_view storyId, TextPosition position,
                                             int direction,
                                             std::optional<double> preferredX) override {
        const model::Story& story = **publication.stories.find(storyId);
        // A preferred x of 50 becomes offset 5.
        TextPosition moved{position.para + direction, static_cast<int>(*preferredX / 10)};
        return model::clampPosition(story, moved);
    }
};

TEST_F(EditorTest, VerticalMovesKeepTheCaretXAndFollowTheFrame) {
    Editor editor(makePublication(u"abcdef\nab\nabcdef"), std::make_shared<LineGeometry>());
    // The caret is at offset 5, x 50. Down lands in "ab", where 5 clamps to offset 2; the
    // remembered x stays 50.
    edit(editor, {0, 5});
    editor.moveCaret(CaretMove::Down);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 2}));
    EXPECT_EQ(editor.preferredX(), 50);
    // The caret's new paragraph is shown in text_two, so the frame, the item selection and the
    // page (index 1) all follow it.
    EXPECT_EQ(editor.selection().text->frameId, "text_two");
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{"text_two"});
    EXPECT_EQ(editor.view().activePage, 1);
    // With x still 50, the next Down reaches offset 5 in "abcdef" instead of keeping the clamped
    // 2.
    editor.moveCaret(CaretMove::Down);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{2, 5}));
    // A horizontal move forgets the remembered x.
    editor.moveCaret(CaretMove::Left);
    EXPECT_FALSE(editor.preferredX());
}

TEST_F(EditorTest, WordAndParagraphSelection) {
    Editor editor(makePublication(u"one two\nthree"));
    edit(editor, {0, 0});
    // Offset 5 falls inside "two", so the word range is offsets 4 to 7.
    editor.selectWordAt({0, 5});
    EXPECT_EQ(*editor.textRange(), std::make_pair(TextPosition{0, 4}, TextPosition{0, 7}));
    editor.selectParagraphAt({1, 1});
    EXPECT_EQ(*editor.textRange(), std::make_pair(TextPosition{1, 0}, TextPosition{1, 5}));
    // Select-all runs from the story start to the end of "three", {1,5}.
    editor.selectAllText();
    EXPECT_EQ(*editor.textRange(), std::make_pair(TextPosition{0, 0}, TextPosition{1, 5}));
    // From a range whose focus is at {1,5}, WordLeft moves the focus to the start of "three".
    editor.moveCaret(CaretMove::WordLeft);
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 0}));
}

TEST_F(EditorTest, FieldsAndSpecialCharacters) {
    Editor editor(makePublication(u"ab"));
    edit(editor, {0, 1});
    // The line break and the field each take one UTF-16 unit, the field as U+FFFC, so the caret
    // moves from offset 1 to offset 3.
    editor.insertSpecial(model::LINE_BREAK);
    editor.insertField(model::FieldKind::PageNumber);
    EXPECT_EQ(textOf(editor), std::u16string(u"a\u2028\uFFFCb"));
    EXPECT_EQ(editor.history().undoLabel(), "Insert field");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 3}));
}

TEST_F(EditorTest, DeleteSelectionKeepsLockedItemsAndUndoRestoresTheSelection) {
    Editor editor(makePublication(u"Hello"));
    editor.select({"text_two"});
    // Lock is an ordinary property update with its own label; it must succeed for the test to go
    // on.
    ASSERT_TRUE(editor.updateSelectedItems({{"locked", true}}, "Lock"));
    EXPECT_TRUE(model::itemById(*editor.publication(), "text_two")->locked);

    editor.select({"shape_one", "text_two"});
    // Deletion skips the locked text_two and removes only shape_one, but clears the whole
    // selection.
    editor.deleteSelection();
    EXPECT_EQ(editor.history().undoLabel(), "Delete");
    EXPECT_FALSE(model::itemById(*editor.publication(), "shape_one"));
    EXPECT_TRUE(model::itemById(*editor.publication(), "text_two"));
    EXPECT_TRUE(editor.selection().itemIds.empty());

    // Undo restores the shape and the full two-item selection from before the delete.
    editor.undo();
    EXPECT_TRUE(model::itemById(*editor.publication(), "shape_one"));
    EXPECT_EQ(editor.selection().itemIds, (std::vector<std::string>{"shape_one", "text_two"}));
}

TEST_F(EditorTest, UpdateSelectedItemsIsOneStep) {
    Editor editor(makePublication(u"Hello"));
    // The missing id is skipped; both real items change within one step.
    editor.select({"shape_one", "text_one", "missing"});
    EXPECT_TRUE(editor.updateSelectedItems({{"opacity", 0.5}}));
    EXPECT_EQ(editor.history().undoCount(), 1u);
    EXPECT_EQ(editor.history().undoLabel(), "Change properties");
    EXPECT_EQ(model::itemById(*editor.publication(), "shape_one")->opacity, 0.5);
    EXPECT_EQ(model::itemById(*editor.publication(), "text_one")->opacity, 0.5);
    EXPECT_EQ(model::itemById(*editor.publication(), "text_two")->opacity, 1);
}

TEST_F(EditorTest, DeleteSelectionWhileEditingDeletesText) {
    Editor editor(makePublication(u"abc"));
    edit(editor, {0, 1});
    // While editing, a collapsed caret at offset 1 deletes the "b" after it instead of deleting
    // the frame.
    editor.deleteSelection();
    EXPECT_EQ(textOf(editor), u"ac");
    EXPECT_TRUE(model::itemById(*editor.publication(), "text_one"));
}

TEST_F(EditorTest, TextEditingStartsWhereTheFrameShowsText) {
    struct FrameStarts : PlaceholderServices {
        // Reports that text_two shows text from {1,1} and gives no start for any other frame.
        std::optional<TextPosition> frameStart(const Layout&, std::string_view frameId) override {
            if (frameId == "text_two") return TextPosition{1, 1};
            return std::nullopt;
        }
    };
    Editor editor(makePublication(u"ab\ncd"), std::make_shared<FrameStarts>());
    editor.beginTextEdit("text_two");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 1}));
    // With no start known for text_one, editing begins at the story start.
    editor.beginTextEdit("text_one");
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{0, 0}));
    // An explicit position beyond the story is clamped to its end, {1,2}.
    editor.beginTextEdit("text_one", TextPosition{5, 9});
    EXPECT_EQ(editor.selection().text->focus, (TextPosition{1, 2}));
    // A shape cannot host text, so the call is ignored and the previous text selection in text_one
    // remains.
    editor.beginTextEdit("shape_one");
    EXPECT_EQ(editor.selection().text->frameId, "text_one");
}

TEST_F(EditorTest, AnExplicitParagraphDirectionDecides) {
    Editor editor(makePublication(u"abc\n\u05D0bc"));
    // With no explicit direction, paragraph 0 reads left to right and paragraph 1, which begins
    // with a right-to-left letter, reads right to left.
    edit(editor, {0, 0});
    EXPECT_FALSE(editor.isRtlAt({0, 0}));
    EXPECT_TRUE(editor.isRtlAt({1, 0}));
    editor.selectAllText();
    // An explicit direction on every paragraph overrides what the text alone would give, first to
    // rtl and then to ltr.
    editor.setParagraphProps({{"direction", "rtl"}});
    EXPECT_TRUE(editor.isRtlAt({0, 0}));
    editor.setParagraphProps({{"direction", "ltr"}});
    EXPECT_FALSE(editor.isRtlAt({1, 0}));
}
