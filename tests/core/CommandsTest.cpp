// The command registry and the built-in commands: shortcut texts, key events, precedence where
// shortcuts coincide, the steps of zoom and font size, and inserting and deleting pages in facing
// publications and saddle-stitched booklets.

#include "core/Commands.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

using namespace pagora;
using namespace pagora::core;
using model::Json;

namespace {

struct NormaliseCase {
    const char* shortcut;
    const char* combo;
};

// Each case pairs a shortcut as a command writes it with the normalised combination expected from
// it.
TEST(Shortcuts, NormaliseOrdersModifiersAndLowerCasesTheKey) {
    // Spaces around "+" are dropped, and modifiers come out in the order mod, ctrl, alt, shift
    // whatever order they were written in. The key is lower-cased, and a "+" after the last
    // separator is the key itself, as in "Mod++".
    const NormaliseCase cases[] = {
        {"Mod+Shift+Z", "mod+shift+z"},
        {"shift + mod + z", "mod+shift+z"},
        {"Alt+Ctrl+Mod+Shift+F1", "mod+ctrl+alt+shift+f1"},
        {"Delete", "delete"},
        {"Mod+=", "mod+="},
        {"Mod+Shift+.", "mod+shift+."},
        {"Mod++", "mod++"},
        {"V", "v"},
        {"Mod+Alt+ArrowUp", "mod+alt+arrowup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeShortcut(c.shortcut), c.combo) << c.shortcut;
}

// As the cases use it, a KeyEvent holds the produced key text, the physical key code, then Meta,
// Ctrl, Alt and Shift; isMac picks which of Meta and Ctrl stands for "mod".
struct ComboCase {
    KeyEvent event;
    bool isMac;
    const char* combo;
};

TEST(Shortcuts, EventCombinationOnMacAndElsewhere) {
    // Shift still leaves the key lower-cased ("Z" becomes "z"), a space key is spelled "space",
    // "Del" is taken as "delete", and an empty code does not stop a named key from matching.
    const ComboCase cases[] = {
        {{"z", "KeyZ", false, true, false, false}, false, "mod+z"},
        {{"z", "KeyZ", true, false, false, false}, true, "mod+z"},
        // Control on a Mac is its own modifier; elsewhere the Meta key counts for nothing.
        {{"z", "KeyZ", false, true, false, false}, true, "ctrl+z"},
        {{"z", "KeyZ", true, false, false, false}, false, "z"},
        {{"Z", "KeyZ", false, true, false, true}, false, "mod+shift+z"},
        {{" ", "Space", false, true, false, true}, false, "mod+shift+space"},
        {{"Del", "", false, false, false, false}, false, "delete"},
        {{"ArrowUp", "", true, false, true, false}, true, "mod+alt+arrowup"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventCombo(c.event, c.isMac), c.combo) << c.combo;
}

TEST(Shortcuts, PhysicalKeysAndDisplay) {
    // keyFromCode maps a physical code to its unshifted key, so "KeyZ" gives "z". Codes outside
    // its table, and "Keyz" with the wrong case, give nullopt.
    EXPECT_EQ(keyFromCode("KeyZ"), "z");
    EXPECT_EQ(keyFromCode("Digit7"), "7");
    EXPECT_EQ(keyFromCode("BracketRight"), "]");
    EXPECT_EQ(keyFromCode("Backquote"), "`");
    EXPECT_EQ(keyFromCode("Space"), " ");
    EXPECT_EQ(keyFromCode("F5"), std::nullopt);
    EXPECT_EQ(keyFromCode("Keyz"), std::nullopt);
    // Elsewhere modifiers are spelled out and joined by "+"; on a Mac they become symbols written
    // together. A one-letter key is upper-cased, while named keys such as "ArrowDown" and "Delete"
    // stay as written.
    EXPECT_EQ(displayShortcut("Mod+Shift+z", false), "Ctrl+Shift+Z");
    EXPECT_EQ(displayShortcut("Mod+Shift+z", true), "⌘⇧Z");
    EXPECT_EQ(displayShortcut("Mod+Alt+ArrowDown", false), "Ctrl+Alt+ArrowDown");
    EXPECT_EQ(displayShortcut("Delete", true), "Delete");
}

// A letter-sized publication whose first page holds a text frame, a picture frame and a shape.
class CommandsTest : public ::testing::Test {
protected:
    // options default to an empty NewPublicationOptions; the facing and booklet fixtures below
    // pass their own settings through it.
    explicit CommandsTest(model::NewPublicationOptions options = {}) {
        model::Publication p = model::newPublication(options);
        model::Story story = model::newStory(u"Hello", std::nullopt, "story_one");
        // The story names its frame by the id the frame is given a few lines below, so the two
        // must agree.
        story.frameIds = {"text_one"};
        p.stories.put(story.id, std::make_shared<const model::Story>(story));
        model::Item text = model::newTextFrame({36, 36, 200, 100}, "story_one");
        text.id = "text_one";
        model::Item picture = model::newImageFrame({36, 200, 100, 100}, std::nullopt);
        picture.id = "picture_one";
        model::Item shape = model::newShape({300, 300, 50, 50});
        shape.id = "shape_one";
        // Pages are held as shared pointers to const, so the first page is copied, given its three
        // items and stored back as a new pointer.
        model::Page first = *p.pages[0];
        first.items = {std::make_shared<const model::Item>(text),
                       std::make_shared<const model::Item>(picture),
                       std::make_shared<const model::Item>(shape)};
        p.pages[0] = std::make_shared<const model::Page>(std::move(first));
        editor = std::make_shared<Editor>(std::make_shared<const model::Publication>(p));
        registry = std::make_unique<ExtensionRegistry>(*editor);
        // The confirm hook records each request and answers at once with nextAnswer, so a test
        // sets nextAnswer before any command that may ask.
        host.confirm = [this](const ConfirmRequest& request, ConfirmAnswer answer) {
            asked.push_back(request);
            answer(nextAnswer);
        };
        // Core commands are registered first; the application's registrations that follow may
        // replace core records of the same id, which the first test relies on.
        registerCoreCommands(*registry);
        registerAppCommands(*registry, host);
    }

    // Looks the key up with isMac false and gives "none" when no command takes it, so expectations
    // compare plain strings.
    std::string commandFor(KeyEvent event) {
        const Command* c = registry->commandForKey(event, false);
        return c ? c->id : std::string("none");
    }

    // Reads the editor's current publication at each call, since page commands replace it.
    int pages() const { return static_cast<int>(editor->publication()->pages.size()); }

    std::shared_ptr<Editor> editor;
    std::unique_ptr<ExtensionRegistry> registry;
    CommandHost host;
    std::vector<ConfirmRequest> asked;
    std::optional<std::string> nextAnswer;
};

TEST_F(CommandsTest, RegistrationOrderKeepsReplacedRecordsInPlace) {
    const auto& commands = registry->commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.front()->id, "edit.undo");
    // The application's "page.add" replaced the core one where that one stood: before
    // "page.duplicate", not at the end.
    std::vector<std::string> ids;
    for (const auto& c : commands)
        ids.push_back(c->id);
    const auto add = std::find(ids.begin(), ids.end(), "page.add");
    const auto duplicate = std::find(ids.begin(), ids.end(), "page.duplicate");
    ASSERT_NE(add, ids.end());
    EXPECT_LT(add, duplicate);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "page.add"), 1);
    // The application's version of "page.add" is the one kept: its shortcut is Mod+Shift+N.
    EXPECT_EQ(registry->command("page.add")->shortcuts, std::vector<std::string>{"Mod+Shift+N"});
    EXPECT_NE(registry->tool("zoom"), nullptr);
    EXPECT_EQ(registry->command("tool.zoom")->shortcuts, std::vector<std::string>{"Z"});

    // An unregister function removes only the record it registered.
    Command first;
    first.id = "test.one";
    first.label = "One";
    auto removeFirst = registry->registerCommand(first);
    Command second;
    second.id = "test.one";
    second.label = "One again";
    auto removeSecond = registry->registerCommand(second);
    // Removing the first registration after the second replaced it leaves the second in place;
    // only the second's own unregister takes the id away.
    removeFirst();
    ASSERT_NE(registry->command("test.one"), nullptr);
    EXPECT_EQ(registry->command("test.one")->label, "One again");
    removeSecond();
    EXPECT_EQ(registry->command("test.one"), nullptr);
    // execute reports false for an id that is no longer registered.
    EXPECT_FALSE(registry->execute("test.one"));
}

TEST_F(CommandsTest, ModEqualsIsSubscriptForTextAndZoomOtherwise) {
    // Ctrl+= on the Equal key with isMac false; which command it finds depends on what is
    // selected.
    const KeyEvent ctrlEquals{"=", "Equal", false, true, false, false};
    editor->select({"text_one"});
    EXPECT_EQ(commandFor(ctrlEquals), "format.subscript");
    editor->select({"picture_one"});
    EXPECT_EQ(commandFor(ctrlEquals), "view.zoomIn");
    ASSERT_TRUE(registry->execute("view.zoomIn"));
    EXPECT_EQ(editor->view().zoom, 1.25);

    // Shift+= produces "+" on a US layout: the physical key still finds Superscript.
    editor->select({"text_one"});
    EXPECT_EQ(commandFor({"+", "Equal", false, true, false, true}), "format.superscript");
}

TEST_F(CommandsTest, PhysicalKeyFallbackOnANonLatinLayout) {
    // An edit first puts a step on the undo history.
    editor->apply("Move", [](model::Publication& p) { model::moveItems(p, {"shape_one"}, 5, 5); });
    // Ctrl plus the key labelled Z on a Cyrillic layout produces "я".
    const KeyEvent cyrillic{"я", "KeyZ", false, true, false, false};
    // The produced key "я" matches no shortcut, so the lookup falls back to the physical code
    // KeyZ, which gives mod+z.
    EXPECT_EQ(commandFor(cyrillic), "edit.undo");
    // With no physical code there is nothing to fall back on.
    EXPECT_EQ(commandFor({"я", "", false, true, false, false}), "none");
}

TEST_F(CommandsTest, PlainKeysTypeWhileEditingText) {
    EXPECT_EQ(commandFor({"v", "KeyV", false, false, false, false}), "tool.select");
    EXPECT_EQ(commandFor({"Delete", "Delete", false, false, false, false}), "edit.delete");
    // Once text editing starts, unmodified keys and keys such as Delete and PageDown are left to
    // the text. Combinations with modifiers, and Shift+Enter, still reach their commands.
    editor->beginTextEdit("text_one");
    EXPECT_EQ(commandFor({"v", "KeyV", false, false, false, false}), "none");
    EXPECT_EQ(commandFor({"Delete", "Delete", false, false, false, false}), "none");
    EXPECT_EQ(commandFor({"PageDown", "PageDown", false, false, false, false}), "none");
    EXPECT_EQ(commandFor({"Y", "KeyY", false, true, false, true}), "view.specialChars");
    EXPECT_EQ(commandFor({"Enter", "Enter", false, false, false, true}), "insert.lineBreak");
}

TEST_F(CommandsTest, DisabledCommandsAreSkippedOnlyWhenAsked) {
    // Nothing to undo: the key still names Undo, unless disabled commands are skipped.
    const KeyEvent ctrlZ{"z", "KeyZ", false, true, false, false};
    EXPECT_EQ(commandFor(ctrlZ), "edit.undo");
    // Only with skipDisabled does the lookup pass over the disabled Undo and find nothing.
    EXPECT_EQ(registry->commandForKey(ctrlZ, false, {.skipDisabled = true}), nullptr);
    // execute refuses a disabled command just as it refuses an unknown id: both return false.
    EXPECT_FALSE(registry->execute("edit.undo"));
    EXPECT_FALSE(registry->execute("no.such.command"));
}

TEST(CommandSteps, ZoomAndFontSizeAtTheirEdges) {
    // zoomStep moves to the next preset level in the direction given: up from 1.1 is 1.25, down is
    // 1.
    EXPECT_EQ(zoomStep(1.1, 1), 1.25);
    EXPECT_EQ(zoomStep(1.1, -1), 1);
    // A value a hair below a level counts as that level, so the step goes on to 1.5 rather than
    // stopping at 1.25.
    EXPECT_EQ(zoomStep(1.25 - 1e-7, 1), 1.5);
    // 16 is the top level and 0.1 the bottom one; a value below the bottom, such as 0.05, steps up
    // to 0.1.
    EXPECT_EQ(zoomStep(16, 1), 16);
    EXPECT_EQ(zoomStep(0.1, -1), 0.1);
    EXPECT_EQ(zoomStep(0.05, 1), 0.1);
    // Font sizes step through their own list: 144 goes up to 156, 6 goes down to 5, and 1 cannot
    // go lower. 10.2 steps up to the next entry, 10.5.
    EXPECT_EQ(fontSizeStep(144, 1), 156);
    EXPECT_EQ(fontSizeStep(6, -1), 5);
    EXPECT_EQ(fontSizeStep(1, -1), 1);
    EXPECT_EQ(fontSizeStep(10.2, 1), 10.5);
    // With no single size (nullopt), a step lands on 12 going up and on 10.5 going down.
    EXPECT_EQ(fontSizeStep(std::nullopt, 1), 12);
    EXPECT_EQ(fontSizeStep(std::nullopt, -1), 10.5);
    // Letter page, no canvas: an 800 × 600 viewport less 48 px.
    EXPECT_EQ(fitZoomWithoutCanvas(FitTarget::Page, 612, 792, false, std::nullopt), 0.697);
    // With the flag set and this viewport, the expected 1 equals (1272 − 48) / 1224, and 1224 is
    // twice the page width of 612.
    EXPECT_EQ(fitZoomWithoutCanvas(FitTarget::Width, 612, 792, true, ViewportSize{1272, 900}), 1);
    // A page far too big for the viewport gives 0.05, which is below zoomStep's lowest level of
    // 0.1.
    EXPECT_EQ(fitZoomWithoutCanvas(FitTarget::Page, 1e6, 1e6, false, std::nullopt), 0.05);
}

TEST_F(CommandsTest, FormattingAndArrangingThroughCommands) {
    editor->select({"text_one"});
    ASSERT_TRUE(registry->execute("format.bold"));
    // isChecked reflects the bold state of the selection once the command has run.
    EXPECT_TRUE(registry->isChecked(*registry->command("format.bold")));
    ASSERT_TRUE(registry->execute("format.growFont"));
    // Growing the font steps the selection's size to the next entry, 12.
    EXPECT_EQ(editor->getSelectionFormat().chars["fontSize"], 12);

    // Lock / Unlock on a mix locks everything, then unlocks.
    editor->apply("Lock", [](model::Publication& p) {
        model::editItem(p, "shape_one", [](model::Item& i) { i.locked = true; });
    });
    editor->select({"shape_one", "picture_one"});
    // With any selected item unlocked, the command locks all of them; once all are locked, the
    // same command unlocks them.
    ASSERT_TRUE(registry->execute("arrange.lock"));
    EXPECT_EQ(editor->history().undoLabel(), "Lock");
    for (const auto& item : editor->selectedItems())
        EXPECT_TRUE(item->locked);
    ASSERT_TRUE(registry->execute("arrange.lock"));
    for (const auto& item : editor->selectedItems())
        EXPECT_FALSE(item->locked);

    // Inserting a shape selects it; duplicating selects the copies 12 pt away.
    ASSERT_TRUE(registry->execute("insert.shape.heart"));
    ASSERT_EQ(editor->selectedItems().size(), 1u);
    const model::ItemPtr heart = editor->selectedItems().front();
    // The heart's outline has eight path commands. The expected x centres an item 144 pt wide
    // across the page width.
    EXPECT_EQ(heart->as<model::ShapeData>()->geometry.commands.size(), 8u);
    EXPECT_EQ(heart->x, (editor->publication()->setup.width - 144) / 2);
    ASSERT_TRUE(registry->execute("edit.duplicate"));
    // The copy sits 12 pt to the right of the original and becomes the selection.
    EXPECT_EQ(editor->selectedItems().front()->x, heart->x + 12);
}

// Three facing pages: the first page stands alone, and the two after it form a spread.
class FacingCommandsTest : public CommandsTest {
protected:
    FacingCommandsTest() : CommandsTest(options()) {}
    static model::NewPublicationOptions options() {
        model::NewPublicationOptions o;
        o.facingPages = true;
        o.pageCount = 3;
        return o;
    }
};

TEST_F(FacingCommandsTest, InsertingAPageAsksAboutSides) {
    EXPECT_EQ(pages(), 3);
    // A facing publication inserts two pages at once: no question.
    ASSERT_TRUE(registry->execute("page.add"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(pages(), 5);
    EXPECT_EQ(editor->history().undoLabel(), "Insert 2 pages");

    // Deleting the single first page would move every later page to the other side.
    editor->setActivePage(0);
    // The first request is answered Cancel, so nothing is deleted and 5 pages remain; the repeat
    // is answered Delete One Page.
    nextAnswer = "Cancel";
    ASSERT_TRUE(registry->execute("page.delete"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Delete one page?");
    EXPECT_EQ(asked[0].body, "Pages after this will switch between left and right.");
    EXPECT_EQ(asked[0].detail, "Mirrored margins, folios and objects placed for a left or right "
                               "page will end up on the wrong side.");
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Delete One Page", "Cancel"}));
    EXPECT_EQ(pages(), 5);
    nextAnswer = "Delete One Page";
    ASSERT_TRUE(registry->execute("page.delete"));
    EXPECT_EQ(pages(), 4);
    EXPECT_EQ(editor->history().undoLabel(), "Delete page");

    // The command deletes a whole spread without asking; one page of a spread (from the pages
    // panel) may take its partner with it.
    editor->setActivePage(1);
    // Page 1 and its partner form a spread. The command removes both without a new question, since
    // asked stays at 2, and leaves 2 pages.
    ASSERT_TRUE(registry->execute("page.delete"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(editor->history().undoLabel(), "Delete 2 pages");
    ASSERT_TRUE(registry->execute("page.add"));
    ASSERT_EQ(pages(), 4);
    nextAnswer = "Delete Both Facing Pages";
    // deletePagesFlow on one page of a spread offers a third choice. Answering Delete Both Facing
    // Pages removes the pair, so 4 pages become 2.
    deletePagesFlow(*editor, host, {1});
    EXPECT_EQ(asked.back().buttons,
              (std::vector<std::string>{"Delete One Page", "Delete Both Facing Pages", "Cancel"}));
    EXPECT_EQ(pages(), 2);
    EXPECT_EQ(editor->history().undoLabel(), "Delete 2 pages");
}

// Eight facing pages with saddle binding.
class BookletCommandsTest : public CommandsTest {
protected:
    BookletCommandsTest() : CommandsTest(options()) {}
    static model::NewPublicationOptions options() {
        model::NewPublicationOptions o;
        o.facingPages = true;
        o.binding = model::Binding::Saddle;
        o.pageCount = 8;
        return o;
    }
};

TEST_F(BookletCommandsTest, SaddleBookletsStayAtMultiplesOfFour) {
    ASSERT_EQ(pages(), 8);
    // A saddle booklet grows four pages at a time, from 8 to 12.
    ASSERT_TRUE(registry->execute("page.add"));
    EXPECT_EQ(pages(), 12);
    EXPECT_EQ(editor->history().undoLabel(), "Insert 4 pages");
    // Deleting a single page (after confirming) pads a blank page back at the end.
    editor->setActivePage(3);
    nextAnswer = "Delete One Page";
    // After the single page 3 is deleted, a blank page is added at the end, so the count stays 12
    // and page 3 stays active.
    deletePagesFlow(*editor, host, {3});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(pages(), 12);
    EXPECT_EQ(editor->view().activePage, 3);
}

} // namespace
