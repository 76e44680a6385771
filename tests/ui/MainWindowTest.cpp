// The main window offscreen: its size limits, the boot splash, the placeholder canvas and the
// title that follows the publication.
#include "ui/MainWindow.h"

#include "canvas/CanvasView.h"

#include <memory>

#include <gtest/gtest.h>

#include "../core/TestPlatform.h"
#include "WindowTestSupport.h"
#include "core/Bootstrap.h"
#include "core/DocumentImport.h"
#include "core/DocumentSession.h"
#include "core/EngineServices.h"
#include "model/PageOperations.h"
#include "ui/PagesPanel.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "ui/CommandPalette.h"

#include "ui/Ribbon.h"
#include "ui/Theme.h"
#include <QLineEdit>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace pagora;
using namespace pagora::core;
using namespace pagora::uitest;

// Fontconfig keeps its configuration for the life of the process on purpose; the leak checker of
// sanitizer builds is told not to count it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this hook once at start-up; each line of the returned string is one
    // suppression, here any leak whose stack passes through the fontconfig library.
    return "leak:libfontconfig.so\n";
}

namespace {

// The window opens at 1440 × 920 with a 960 × 600 minimum. A resize to 400 × 300 is below the
// minimum in both directions, so it is clamped and the window ends at exactly 960 × 600 rather
// than at the requested size.
TEST_F(MainWindowTest, OpensAt1440By920AndShrinksNoFurtherThan960By600) {
    EXPECT_EQ(window->size(), QSize(1440, 920));
    EXPECT_EQ(window->minimumSize(), QSize(960, 600));
    window->show();
    window->resize(400, 300);
    EXPECT_EQ(window->size(), QSize(960, 600));
}

// Before boot starts, the stacked widget shows index 0, the splash with its progress bar, and the
// title is the bare application name with no publication part. Boot then runs one staged step per
// runNext on the test clock, so the test can stop midway and see the splash still up.
TEST_F(MainWindowTest, ShowsBootProgressThenThePlaceholderCanvas) {
    auto* pages = window->findChild<QStackedWidget*>();
    auto* progress = window->findChild<QProgressBar*>();
    ASSERT_TRUE(pages && progress);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->windowTitle(), "Pagora DTP");
    // bootFinished is called only from the completion callback, so the switch to the canvas page
    // cannot happen until runAll has drained every remaining stage.
    boot->start([this](AppContext&) { window->bootFinished(); });
    clock.runNext(); // theme and language
    clock.runNext(); // platform: the engine stage shows
    EXPECT_EQ(pages->currentIndex(), 0);
    // After exactly two stages the bar reads 50 while index 0 is still current, so progress is
    // visible before the canvas page is swapped in.
    EXPECT_EQ(progress->value(), 50);
    clock.runAll();
    // Once all stages have run, index 1 is current and its widget is the placeholder canvas
    // itself, found by type, not some other page.
    EXPECT_EQ(pages->currentIndex(), 1);
    auto* canvas = window->findChild<ui::CanvasPlaceholder*>();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->accessibleName(), "Page canvas");
    EXPECT_EQ(pages->currentWidget(), canvas);
}

// The title is an optional modified mark, then the display name, an em dash and the application
// name. The display name comes from the publication's meta title. Once a save target exists it
// comes from the target's file name without its extension instead: "Spring.pdtp" gives "Spring"
// even though the meta title is still "Flyer".
TEST_F(MainWindowTest, TitleFollowsTheDisplayNameAndModifiedState) {
    finishBoot();
    EXPECT_EQ(window->windowTitle(), "Untitled publication — Pagora DTP");
    // The test platform records the title it was given, so the same text also reaches the
    // platform, not only the window's own windowTitle.
    EXPECT_EQ(platform->title, "Untitled publication — Pagora DTP");
    AppContext& ctx = boot->context();
    // An edit applied through the editor marks the publication modified, which is where the
    // leading ● comes from.
    ctx.editor->apply("Title", [](model::Publication& p) { p.meta.title = "Flyer"; });
    EXPECT_EQ(window->windowTitle(), "● Flyer — Pagora DTP");
    // Setting the save target alone does not clear the modified state, so the mark stays while the
    // name changes.
    ctx.ui.set([](UiState& s) {
        s.saveTarget = SaveTarget{"Spring.pdtp", "/tmp/Spring.pdtp", nullptr};
    });
    EXPECT_EQ(window->windowTitle(), "● Spring — Pagora DTP");
}

// The theme starts light. systemDark is set before the palette changes, so the check that the
// palette change triggers reads a dark desktop, and the context then reports "dark" without any
// setting being touched.
TEST_F(MainWindowTest, SystemThemeFollowsTheDesktopWhileTheWindowIsOpen) {
    finishBoot();
    window->show();
    EXPECT_EQ(boot->context().currentTheme(), "light");
    systemDark = true;
    const QPalette original = QApplication::palette();
    QPalette changed = original;
    changed.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(changed);
    // Lets queued events run, so the window has reacted to the new palette before the theme is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(boot->context().currentTheme(), "dark");
    // The application palette is process-wide, so it is put back for the tests that run after this
    // one in the same process.
    QApplication::setPalette(original);
}

// Builds the same window with "web" passed to the base fixture; the test on this fixture expects
// the modified mark • instead of ●.
class FallbackWindowTest : public MainWindowTest {
protected:
    FallbackWindowTest() : MainWindowTest("web") {}
};

// The real canvas takes the placeholder's place here. Rather than hard-coding a zoom, the test
// builds a fresh CanvasViewport with the canvas's size and placements and fits it to the page. It
// then requires the live canvas and the editor's view state to carry that same zoom, so the fit
// result also reaches the editor.
TEST_F(CanvasWindowTest, ShowsTheNewPublicationFittedInTheCanvas) {
    window->show();
    finishBoot();
    auto* pages = window->findChild<QStackedWidget*>();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    ASSERT_TRUE(pages && canvas);
    EXPECT_EQ(pages->currentWidget(), canvas);
    EXPECT_EQ(canvas->accessibleName(), "Page canvas");
    // The publication is fitted 60 ms after it is shown, once the chrome has its size.
    QTest::qWait(120);
    // A new publication has one page, so exactly one placement. The wait of 120 ms, twice the 60
    // ms delay, lets the delayed fit run first.
    ASSERT_EQ(canvas->viewport().placements().size(), 1u);
    canvas::CanvasViewport fitted;
    fitted.setSize(canvas->width(), canvas->height());
    fitted.setPlacements(canvas->viewport().placements());
    fitted.fit(canvas::FitMode::Page);
    EXPECT_DOUBLE_EQ(canvas->viewport().zoom(), fitted.zoom());
    EXPECT_DOUBLE_EQ(boot->context().editor->view().zoom, fitted.zoom());
}

// settled() is false while any piece of work is pending: booting, the delayed fit, a scheduled
// panel refresh or a busy state. The first three are waited out with waitUntilSettled, while
// clearing the busy state makes the window settled again at once.
TEST_F(CanvasWindowTest, SettlesOnlyOnceFitPanelsAndBusyStateAreDone) {
    window->show();
    EXPECT_FALSE(window->settled()); // still starting
    finishBoot();
    EXPECT_FALSE(window->settled()); // the fit waits for the chrome's size
    EXPECT_TRUE(waitUntilSettled());
    AppContext& ctx = boot->context();

    // An edit schedules the panels' refresh; the window is settled once it ran.
    ASSERT_TRUE(ctx.editor->apply(
        "Insert page", [](model::Publication& p) { model::insertPages(p, 1, 1); }));
    EXPECT_FALSE(window->settled());
    EXPECT_TRUE(waitUntilSettled());
    auto* pagesPanel = window->findChild<pagora::ui::PagesPanel*>();
    ASSERT_TRUE(pagesPanel);
    // Flushes what is still queued, so the pages panel has built the tile for the inserted page
    // before tile(1) is read.
    window->finishPendingWork();
    ASSERT_TRUE(pagesPanel->tile(1));

    // A busy message alone makes the window unsettled, with no scheduling involved, so clearing it
    // makes it settled on the very next line.
    ctx.ui.set([](UiState& s) { s.busy = "Importing\u2026"; });
    EXPECT_FALSE(window->settled());
    ctx.ui.set([](UiState& s) { s.busy.reset(); });
    EXPECT_TRUE(window->settled());
}

// V is a tool shortcut only while the canvas has focus. While text is being edited, focus is on
// the text editing widget, so the key types a letter into the story and the tool stays "text".
// Shortcuts with modifiers still reach the view while editing.
TEST_F(CanvasWindowTest, VTypesWhileEditingAndPicksTheSelectToolOtherwise) {
    window->show();
    finishBoot();
    window->activateWindow();
    // Key clicks go to the focus widget, which only exists in an active window, so the test waits
    // for activation before sending keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AppContext& ctx = boot->context();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    canvas->setFocus();
    ctx.editor->setTool("rect");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V);
    EXPECT_EQ(ctx.editor->tool(), "select");

    // Inserting a text box at the centre starts text editing on it, which the next line checks
    // before any key is typed.
    ASSERT_TRUE(ctx.commands->execute("insert.textBoxAtCenter"));
    ASSERT_TRUE(ctx.editor->isEditingText());
    ctx.editor->setTool("text");
    // Lets the focus move to the text editing widget, whose accessible name the next line checks.
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), "Text editing");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V);
    EXPECT_EQ(model::storyText(*ctx.editor->story()), u"v");
    EXPECT_EQ(ctx.editor->tool(), "text");
    // Ctrl+Shift+Y still toggles special characters while editing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Y,
                    Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(ctx.editor->view().showSpecialChars);
}

// Ctrl+Shift+E goes through the command registry to the export dialog, and the test platform's
// nextSavePath answers the save dialog. saveDialogs records the suggested name, which is the
// display name plus ".pdf".
TEST_F(CanvasWindowTest, CtrlShiftEExportsThroughTheRegistry) {
    window->show();
    finishBoot();
    const std::string path = ::testing::TempDir() + "window-export.pdf";
    // Removes any file left by an earlier run, so the header check below can only pass on a file
    // this test wrote.
    std::remove(path.c_str());
    platform->nextSavePath = path;
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // Runs the scheduled work the shortcut queued and then the pending events, so the dialog is
    // open and focused before Enter is sent.
    clock.runAll();
    QApplication::processEvents();
    // The export dialog opens; Enter exports with its defaults.
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(platform->saveDialogs.size(), 1u);
    EXPECT_EQ(platform->saveDialogs[0], "Untitled publication.pdf");
    // Reads the first five bytes. If the file is missing the read fails and head keeps its five
    // NUL characters, which fails the comparison with "%PDF-".
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

// Ctrl+K shows the palette with its search field focused. Typing "two" puts "view.twoPage" first
// in the list and Return runs it. The palette then hides, the ui state's palette flag is cleared
// and the view switches to two-page spreads.
TEST_F(CanvasWindowTest, CtrlKOpensThePaletteAndEnterRunsTheCommand) {
    window->show();
    finishBoot();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AppContext& ctx = boot->context();
    QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(window->palette()->isVisible());
    ASSERT_EQ(QApplication::focusWidget(), window->palette()->field());
    QTest::keyClicks(window->palette()->field(), "two");
    EXPECT_EQ(window->palette()->listedIds().at(0), "view.twoPage");
    QTest::keyClick(window->palette()->field(), Qt::Key_Return);
    EXPECT_FALSE(window->palette()->isVisible());
    EXPECT_FALSE(ctx.ui.get().palette);
    EXPECT_EQ(ctx.editor->view().spread, SpreadMode::TwoPage);
}

// The "arrange.order.back" button starts disabled with nothing selected and is enabled after two
// shapes are inserted. Clicking it runs the command, seen in the "Send to Back" undo label,
// without taking focus away from the canvas.
TEST_F(CanvasWindowTest, RibbonButtonsFollowTheSelection) {
    window->show();
    finishBoot();
    AppContext& ctx = boot->context();
    QToolButton* group = window->ribbon()->buttonFor("arrange.order.back");
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->isEnabled());
    ASSERT_TRUE(ctx.commands->execute("insert.shape.rect"));
    ASSERT_TRUE(ctx.commands->execute("insert.shape.ellipse"));
    EXPECT_TRUE(group->isEnabled());
    // Pressing a ribbon button leaves the keyboard focus where it was.
    auto* canvas = window->findChild<canvas::CanvasView*>();
    canvas->setFocus();
    QTest::mouseClick(group, Qt::LeftButton);
    EXPECT_NE(QApplication::focusWidget(), group);
    EXPECT_EQ(ctx.editor->history().undoLabel(), "Send to Back");
    // A shape selected shows the Shape tab.
    EXPECT_TRUE(window->findChild<QToolButton*>("tab_shape"));
}

// The rulers take the theme's chrome colour, so they do not stay light in the dark theme.
TEST_F(CanvasWindowTest, RulersFollowTheTheme) {
    window->show();
    finishBoot();
    AppContext& ctx = boot->context();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    ASSERT_TRUE(canvas);
    // Dark is checked first and light second, so the light pass also shows that the rulers repaint
    // when leaving the dark theme.
    for (const auto& [theme, chrome] :
         {std::pair{"dark", ui::kDarkTheme.chrome}, std::pair{"light", ui::kLightTheme.chrome}}) {
        ctx.settings.update({{"theme", theme}});
        ctx.applyThemeAndLanguage();
        const QImage shot = canvas->grab().toImage();
        // Inside the horizontal ruler, left of the first tick label.
        EXPECT_EQ(QColor(shot.pixel(canvas->width() - 3, 1)), QColor(chrome)) << theme;
        // The second sample, near the left edge at the bottom, must carry the same chrome colour,
        // so both sampled edges follow the theme.
        EXPECT_EQ(QColor(shot.pixel(2, canvas->height() - 3)), QColor(chrome)) << theme;
    }
}

// While busy, the overlay swallows V and Ctrl+N: the rect tool stays and no dialog opens. Once
// busy is reset, the same V key reaches the window and picks the select tool, so the key was
// blocked, not unbound.
TEST_F(CanvasWindowTest, OnlyEscapeGetsThroughTheBusyOverlay) {
    window->show();
    finishBoot();
    AppContext& ctx = boot->context();
    ctx.ui.set([](UiState& s) { s.busy = "Importing…"; });
    ctx.editor->setTool("rect");
    QTest::keyClick(window.get(), Qt::Key_V);
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(ctx.editor->tool(), "rect");
    EXPECT_FALSE(ctx.ui.get().dialog.has_value());
    ctx.ui.set([](UiState& s) { s.busy.reset(); });
    QTest::keyClick(window.get(), Qt::Key_V);
    EXPECT_EQ(ctx.editor->tool(), "select");
}

// An import flow is built from the context's editor, ui state, notifier and scheduler. Its running
// and cancel calls are handed to the session as hooks, which is how the busy overlay learns there
// is something to stop.
TEST_F(CanvasWindowTest, BusyOverlayCancelAndEscapeStopARunningImport) {
    window->show();
    finishBoot();
    AppContext& ctx = boot->context();
    auto flow = std::make_shared<DocumentImportFlow>(DocumentImportFlow::Parts{
        .editor = *ctx.editor, .ui = ctx.ui, .notifier = ctx.notifier, .scheduler = ctx.scheduler});
    ImportHooks hooks;
    hooks.importers = {{"Test", {"pub"}}};
    // The hooks hold the flow's shared pointer, so the flow stays alive for as long as the session
    // keeps them.
    hooks.isRunning = [flow] { return flow->running(); };
    hooks.cancel = [flow] { flow->cancel(); };
    ctx.session->setImports(std::move(hooks));
    // An importer that works until it is told to stop.
    const auto endless = [](const import::CancelToken& token) -> ImportedDocument {
        while (!token.stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        throw std::runtime_error("stopped");
    };
    // Kept as a pointer so the check after cancelling compares identity: the same PublicationPtr
    // means nothing replaced the document.
    const model::PublicationPtr before = ctx.editor->publication();
    const auto cancelledToast = [&](const std::string& name) {
        for (const Toast& toast : ctx.ui.get().toasts)
            if (toast.text == "Import of \u201c" + name + "\u201d was cancelled.") return true;
        return false;
    };

    // Escape stops the import; the open publication stays.
    ASSERT_TRUE(flow->start("first.pub", endless));
    auto* cancel = window->findChild<QPushButton*>("busyCancel");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), "Cancel");
    // The overlay's Cancel button has focus while the import runs, so Escape is sent straight to
    // it.
    EXPECT_EQ(window->focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Escape);
    EXPECT_FALSE(flow->running());
    EXPECT_FALSE(ctx.ui.get().busy);
    EXPECT_TRUE(cancelledToast("first.pub"));
    EXPECT_EQ(ctx.editor->publication(), before);

    // So does the overlay's button.
    ASSERT_TRUE(flow->start("second.pub", endless));
    ASSERT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(flow->running());
    EXPECT_TRUE(cancelledToast("second.pub"));

    // A busy state with nothing to stop shows no button, and Escape leaves it be.
    ctx.ui.set([](UiState& s) { s.busy = "Laying out\u2026"; });
    EXPECT_FALSE(cancel->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(ctx.ui.get().busy);
    ctx.ui.set([](UiState& s) { s.busy.reset(); });
}

// Shows each of the five tabs in turn and requires every ribbon tool button found to expose a
// non-empty accessible name, naming the button on failure. The count of more than 100 keeps the
// test from passing when the search finds few or no buttons.
TEST_F(CanvasWindowTest, EveryRibbonControlHasAnAccessibleName) {
    window->show();
    finishBoot();
    int named = 0;
    for (const char* tab : {"home", "insert", "pageDesign", "arrange", "view"}) {
        window->ribbon()->showTab(tab);
        for (QToolButton* button : window->ribbon()->findChildren<QToolButton*>()) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            ASSERT_TRUE(accessible);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
                << button->objectName().toStdString();
            ++named;
        }
    }
    EXPECT_GT(named, 100);
}

// On the "web" platform the modified mark is • where the default fixture shows ●; the rest of the
// title is built the same way.
TEST_F(FallbackWindowTest, FallbackPlatformTitleUsesTheBullet) {
    finishBoot();
    boot->context().editor->apply("Title", [](model::Publication& p) { p.meta.title = "Flyer"; });
    EXPECT_EQ(window->windowTitle(), "• Flyer — Pagora DTP");
}

// Builds its own Bootstrapper and window with a platform whose isMac throws. The failure never
// reaches the canvas page: index 0 stays current and a visible label reads "Failed to start: "
// followed by the exception's message.
TEST_F(MainWindowTest, AFailedStartShowsTheErrorOnTheSplash) {
    struct BrokenPlatform : test::TestPlatform {
        bool isMac() const override { throw std::runtime_error("no display"); }
    };
    BootOptions options;
    options.desktopPlatform = [] { return std::make_shared<BrokenPlatform>(); };
    Bootstrapper failing(clock, store, Messages::fromFolder(defaultMessagesFolder()),
                         std::move(options));
    ui::MainWindow failedWindow(failing.context());
    failing.start([&](AppContext&) { failedWindow.bootFinished(); });
    clock.runAll();
    auto* pages = failedWindow.findChild<QStackedWidget*>();
    EXPECT_EQ(pages->currentIndex(), 0);
    bool shown = false;
    for (auto* label : failedWindow.findChildren<QLabel*>()) {
        // If several labels carry the text, the last one found decides the result.
        if (label->text() == "Failed to start: no display") shown = !label->isHidden();
    }
    EXPECT_TRUE(shown);
}

} // namespace
namespace {

// Contextual tabs come and go as the selection changes; the tab row is rebuilt each time and the
// quick-access buttons keep following the commands (a rebuilt row once left dangling buttons).
TEST_F(CanvasWindowTest, ContextualTabsComeAndGoInBothThemes) {
    // A text box brings the textBox tab, and switching to the dark theme rebuilds the row. A star
    // then replaces the selection and its Shape tab is shown. Undo, clicked from the rebuilt row,
    // removes the star, leaves the text box selected and falls back to the Home tab.
    window->show();
    finishBoot();
    AppContext& ctx = boot->context();
    ASSERT_TRUE(ctx.commands->execute("insert.textBoxAtCenter"));
    EXPECT_TRUE(window->findChild<QToolButton*>("tab_textBox"));
    ctx.settings.update({{"theme", "dark"}});
    ctx.applyThemeAndLanguage();
    ctx.editor->endTextEdit();
    ASSERT_TRUE(ctx.commands->execute("insert.shape.star5"));
    window->ribbon()->showTab("shape");
    EXPECT_EQ(window->ribbon()->currentTab(), "shape");
    EXPECT_FALSE(window->findChild<QToolButton*>("tab_textBox"));
    QToolButton* undo = nullptr;
    // The quick-access undo button is looked up by object name inside the "ribbonTabs" row, after
    // that row has been rebuilt by the theme and selection changes.
    for (QToolButton* button :
         window->findChild<QWidget*>("ribbonTabs")->findChildren<QToolButton*>())
        if (button->objectName() == "edit.undo") undo = button;
    ASSERT_TRUE(undo);
    // Enabled because the star insertion left something to undo.
    EXPECT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    // The star is gone, the text box selected again: the Shape tab falls back to Home.
    ASSERT_EQ(ctx.editor->selectedItems().size(), 1u);
    EXPECT_TRUE(ctx.editor->selectedItems()[0]->as<model::TextFrameData>());
    EXPECT_EQ(window->ribbon()->currentTab(), "home");
}

} // namespace
