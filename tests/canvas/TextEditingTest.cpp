// Text editing on the canvas: the key table and press counting without a window, then a scripted
// editing session on the real canvas offscreen, driven by real key, mouse and input-method
// events, whose saved file is read back.

#include "canvas/TextEditing.h"

#include <gtest/gtest.h>

#include <memory>

#include "CanvasTestSupport.h"
#include "PdfTestSupport.h"
#include "canvas/CanvasView.h"
#include "canvas/TextSink.h"
#include "core/EngineServices.h"
#include "core/PublicationFile.h"
#include "model/ItemGeometry.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Structure.h"

#include <QInputMethodEvent>
#include <QTest>

namespace pagora::canvas {
namespace {

using A = TextKeyAction;

struct KeyCase {
    TextKey key;
    bool mac;
    bool cell;
    std::optional<A> action;
    bool extend = false;
};

TEST(TextKeys, TableOfKeysOnMacAndElsewhere) {
    const KeyCase cases[] = {
        {{"ArrowLeft"}, false, false, A::Left},
        {{"ArrowRight", false, false, false, true}, false, false, A::Right, true},
        {{"ArrowRight", false, true}, false, false, A::WordRight},       // Ctrl: word elsewhere
        {{"ArrowRight", false, false, true}, true, false, A::WordRight}, // Alt: word on a Mac
        {{"ArrowRight", true}, true, false, A::LineEnd},                 // Cmd on a Mac
        {{"ArrowRight", false, true}, true, false, std::nullopt},        // Control on a Mac
        {{"ArrowDown", true}, true, false, A::StoryEnd},
        {{"ArrowDown", false, true}, false, false, std::nullopt},
        {{"Home", false, true}, false, false, A::StoryStart},
        {{"End"}, false, false, A::LineEnd},
        {{"Backspace", true}, true, false, A::DeleteToLineStart},
        {{"Backspace", false, true}, false, false, A::DeleteBackwardWord},
        {{"Delete", false, false, true}, true, false, A::DeleteForwardWord},
        {{"Enter", false, true}, false, false, std::nullopt},
        {{"Enter", false, false, false, true}, false, false, A::LineBreak, true},
        {{"Enter"}, false, false, A::ParagraphBreak},
        {{"Tab"}, false, true, A::NextCell},
        {{"Tab", false, false, false, true}, false, true, A::PreviousCell, true},
        {{"Tab", false, false, false, true}, false, false, A::Nothing, true},
        {{"Tab"}, false, false, A::TypeTab},
        {{"Tab", false, false, true}, false, false, std::nullopt},
        {{"PageDown"}, false, false, std::nullopt},
        {{"Escape"}, false, true, A::Escape},
    };
    for (const KeyCase& c : cases) {
        const auto result = textKeyAction(c.key, c.mac, c.cell);
        ASSERT_EQ(result.has_value(), c.action.has_value()) << c.key.key;
        if (!result) continue;
        EXPECT_EQ(result->action, *c.action) << c.key.key;
        EXPECT_EQ(result->extend, c.extend) << c.key.key;
    }
}

TEST(TextKeys, PressesCountWithin450MsAnd5Px) {
    PressCounter counter;
    const auto t0 = PressCounter::Clock::now();
    using std::chrono::milliseconds;
    EXPECT_EQ(counter.press({10, 10}, t0), 1);
    EXPECT_EQ(counter.press({13, 13}, t0 + milliseconds(300)), 2);
    EXPECT_EQ(counter.press({13, 14}, t0 + milliseconds(700)), 3);
    EXPECT_EQ(counter.press({13, 14}, t0 + milliseconds(1200)), 1); // too late
    EXPECT_EQ(counter.press({30, 14}, t0 + milliseconds(1300)), 1); // too far
}

// Two Letter pages: "story_main" runs from frame_a (page 1) into frame_b (page 2); frame_rtl holds
// Hebrew text; a 2 × 2 table sits below.
class TextEditingSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureApplication(); }

    TextEditingSession() {
        model::NewPublicationOptions options;
        options.pageCount = 2;
        options.paperId = "us-letter";
        options.locale = "en-US";
        model::Publication p = model::newPublication(options);
        model::Story main = model::newStory(u"", std::string("ps_h1"), "story_main");
        main.frameIds = {"frame_a", "frame_b"};
        p.stories.put(main.id, std::make_shared<const model::Story>(main));
        model::Story rtl = model::newStory(u"שלום עולם", std::nullopt, "story_rtl");
        rtl.frameIds = {"frame_rtl"};
        p.stories.put(rtl.id, std::make_shared<const model::Story>(rtl));
        model::Item a = model::newTextFrame({72, 72, 300, 120}, "story_main");
        a.id = "frame_a";
        model::Item b = model::newTextFrame({72, 72, 300, 300}, "story_main");
        b.id = "frame_b";
        model::Item r = model::newTextFrame({72, 300, 300, 60}, "story_rtl");
        r.id = "frame_rtl";
        model::NewTable table = model::newTable({72, 450, 300, 80}, 2, 2);
        table.table.id = "table_one";
        for (const model::Story& cell : table.cellStories)
            p.stories.put(cell.id, std::make_shared<const model::Story>(cell));
        model::Page first = *p.pages[0];
        first.items = {std::make_shared<const model::Item>(a),
                       std::make_shared<const model::Item>(r),
                       std::make_shared<const model::Item>(table.table)};
        p.pages[0] = std::make_shared<const model::Page>(std::move(first));
        model::Page second = *p.pages[1];
        second.items = {std::make_shared<const model::Item>(b)};
        p.pages[1] = std::make_shared<const model::Page>(std::move(second));

        registry = std::shared_ptr<const text::HbFontRegistry>(&output::testing::shippedRegistry(),
                                                               [](const text::HbFontRegistry*) {});
        editor = std::make_shared<core::Editor>(std::make_shared<const model::Publication>(p),
                                                std::make_shared<core::EngineServices>(*registry));
        view.resize(900, 700);
        view.setEditor(editor, registry);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.repaint();
    }

    // The view point of a page point of the active page.
    QPoint onPage(double x, double y) {
        const PagePlacement& p = view.viewport().placements().at(0);
        const model::Point v = view.viewport().pageToView({x, y}, p);
        return QPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }

    // Two presses in quick succession, as the platform delivers a double click (Qt's own
    // double-click event comes on top and adds nothing).
    void doubleClick(QPoint at) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
    }

    QWidget* focus() { return QApplication::focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus(), k, m);
    }
    void type(const char* text) { QTest::keyClicks(focus(), QString::fromUtf8(text)); }

    std::u16string storyText(const std::string& id) {
        return model::storyText(**editor->publication()->stories.find(id));
    }

    std::shared_ptr<const text::HbFontRegistry> registry;
    std::shared_ptr<core::Editor> editor;
    CanvasView view;
};

TEST_F(TextEditingSession, TypingBreaksAndDeletingMakeOneStepPerRun) {
    doubleClick(onPage(150, 100));
    ASSERT_TRUE(editor->isEditingText());
    EXPECT_EQ(editor->selection().text->frameId, "frame_a");
    ASSERT_EQ(focus(), view.textSink());
    EXPECT_EQ(focus()->accessibleName(), "Text editing");
    EXPECT_TRUE(focus()->testAttribute(Qt::WA_InputMethodEnabled));

    // "V" types a v while editing.
    type("Title v");
    key(Qt::Key_Return);
    type("Body text");
    key(Qt::Key_Return, Qt::ShiftModifier);
    type("more");
    EXPECT_EQ(storyText("story_main"), u"Title v\nBody text\u2028more");
    const model::Story& story = **editor->publication()->stories.find("story_main");
    EXPECT_EQ(story.paragraphs[0]->styleId, "ps_h1");
    EXPECT_EQ(story.paragraphs[1]->styleId, "ps_normal"); // Heading 1's next style
    const std::size_t typingSteps = editor->history().undoCount();

    key(Qt::Key_Backspace);                      // one character
    key(Qt::Key_Backspace, Qt::ControlModifier); // the word "mor"
    EXPECT_EQ(storyText("story_main"), u"Title v\nBody text\u2028");
    key(Qt::Key_Left);
    key(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier);
    key(Qt::Key_Delete); // the selected word "text"
    EXPECT_EQ(storyText("story_main"), u"Title v\nBody \u2028");
    // Typing was one step; the two Backspaces another; moving the caret sealed it, so the Delete
    // is a third.
    EXPECT_EQ(editor->history().undoCount(), typingSteps + 2);
    EXPECT_EQ(editor->history().undoLabel(), "Delete");
    editor->undo();
    EXPECT_EQ(storyText("story_main"), u"Title v\nBody text\u2028");
    editor->redo();

    // Escape leaves editing; now "V" is the select tool's key, not text.
    editor->setTool("text");
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->isEditingText());

    // The saved file holds exactly this text.
    const core::Bytes saved = editor->save();
    const core::PublicationReadResult read = core::readPublicationFile(saved);
    EXPECT_EQ(model::storyText(**read.publication.stories.find("story_main")),
              u"Title v\nBody \u2028");
}

TEST_F(TextEditingSession, RightMovesBackwardInARightToLeftParagraph) {
    editor->beginTextEdit("frame_rtl", model::TextPosition{0, 2});
    ASSERT_EQ(focus(), view.textSink());
    key(Qt::Key_Right);
    EXPECT_EQ(editor->selection().text->focus, (model::TextPosition{0, 1}));
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(editor->selection().text->focus, (model::TextPosition{0, 3}));
    // Ctrl+Right goes to the previous word start.
    editor->setTextSelection(model::TextPosition{0, 7});
    key(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(editor->selection().text->focus, (model::TextPosition{0, 5}));
}

TEST_F(TextEditingSession, DownFromTheLastLineMovesIntoTheNextFrameAndPage) {
    std::u16string text;
    for (int i = 0; i < 12; ++i)
        text += (i ? u"\n" : u"") + std::u16string(u"Paragraph of text");
    editor->apply("Fill", [&](model::Publication& p) {
        model::editStory(p, "story_main", [&](model::Story& s) {
            model::insertText(s, {0, 0}, text);
            model::setParagraphStyleRange(s, 0, 11, std::string("ps_normal"));
        });
    });
    view.repaint();
    // The last paragraph frame_a shows, then Down.
    const auto layout = editor->layout();
    const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get());
    ASSERT_TRUE(engine);
    const text::FrameLayout* a = text::getFrameLayout(engine->result(), "frame_a");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->end.para > 0 && a->end.para < 11) << a->end.para << " " << a->end.offset;
    editor->beginTextEdit("frame_a", model::TextPosition{a->end.para - 1, 3});
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(editor->selection().text->frameId, "frame_b");
    EXPECT_EQ(editor->view().activePage, 1);
    EXPECT_EQ(editor->selection().text->focus.para, a->end.para + (a->end.offset > 0 ? 1 : 0));
    // The caret stays on screen on the new page.
    view.repaint();
    const auto caret = view.caretRect();
    ASSERT_TRUE(caret);
    EXPECT_TRUE(view.rect().contains(caret->center().toPoint()));
}

TEST_F(TextEditingSession, TabWalksThroughTableCells) {
    doubleClick(onPage(100, 460));
    ASSERT_TRUE(editor->isEditingText());
    const auto* table =
        model::itemById(*editor->publication(), "table_one")->as<model::TableData>();
    const auto cellStory = [&](int r, int c) { return table->cells[r][c].storyId; };
    EXPECT_EQ(editor->selection().text->storyId, cellStory(0, 0));
    type("A");
    key(Qt::Key_Tab);
    EXPECT_EQ(editor->selection().text->storyId, cellStory(0, 1));
    type("B");
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(editor->selection().text->storyId, cellStory(1, 1));
    key(Qt::Key_Tab); // the last cell: nothing happens
    EXPECT_EQ(editor->selection().text->storyId, cellStory(1, 1));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(editor->selection().text->storyId, cellStory(1, 0));
    EXPECT_EQ(storyText(cellStory(0, 0)), u"A");
    EXPECT_EQ(storyText(cellStory(0, 1)), u"B");
    // Escape in a cell selects the table.
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->isEditingText());
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"table_one"});
}

TEST_F(TextEditingSession, ACompositionIsInsertedOnceAsOneStep) {
    editor->beginTextEdit("frame_a");
    type("ab");
    key(Qt::Key_End); // moving the caret ends the typing step
    const std::size_t steps = editor->history().undoCount();
    QWidget* sink = focus();
    {
        QInputMethodEvent preedit(QStringLiteral("にほ"), {});
        QApplication::sendEvent(sink, &preedit);
    }
    EXPECT_EQ(storyText("story_main"), u"abにほ"); // shown as a preview
    EXPECT_EQ(editor->history().undoCount(), steps);
    {
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("日本"));
        QApplication::sendEvent(sink, &commit);
    }
    // The platform delivers the same text again as ordinary input.
    QKeyEvent again(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("日本"));
    QApplication::sendEvent(sink, &again);
    EXPECT_EQ(storyText("story_main"), u"ab日本");
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    editor->undo();
    EXPECT_EQ(storyText("story_main"), u"ab");
    // The input method's candidate window goes to the caret.
    const QRect cursor = sink->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GE(cursor.height(), 8);
}

TEST_F(TextEditingSession, ThePointerPlacesTheCaretAndSelects) {
    editor->apply("Fill", [&](model::Publication& p) {
        model::editStory(p, "story_main", [&](model::Story& s) {
            model::insertText(s, {0, 0}, u"Alpha beta gamma");
        });
    });
    view.repaint();
    doubleClick(onPage(80, 80));
    ASSERT_TRUE(editor->isEditingText());
    // A double press selects the word under the pointer.
    EXPECT_EQ(editor->textRange()->first, (model::TextPosition{0, 0}));
    EXPECT_EQ(editor->textRange()->second, (model::TextPosition{0, 5}));
    // A single press elsewhere in the story collapses the caret there; a press outside ends
    // editing.
    QTest::qWait(500);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onPage(76, 80));
    EXPECT_EQ(editor->textRange()->first, editor->textRange()->second);
    QTest::qWait(500);
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onPage(500, 700));
    EXPECT_FALSE(editor->isEditingText());
}

} // namespace
} // namespace pagora::canvas
