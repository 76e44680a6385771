// The main window offscreen: its size limits, the boot splash, the placeholder canvas and the
// title that follows the publication.
#include "ui/MainWindow.h"

#include "canvas/CanvasView.h"

#include <memory>

#include <gtest/gtest.h>

#include "../core/TestPlatform.h"
#include "../text/SyntheticFont.h"
#include "core/Bootstrap.h"
#include "core/EngineServices.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>

#include <cstdio>
#include <fstream>

using namespace pagora;
using namespace pagora::core;

// Fontconfig keeps its configuration for the life of the process on purpose; the leak checker of
// sanitizer builds is told not to count it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pagora_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) application_ = new QApplication(argc, argv);
    }

    explicit MainWindowTest(std::string kind = "desktop", bool canvas = false) {
        platform->platformKind = kind;
        BootOptions options;
        if (canvas) {
            options.subsystems["canvas"] = [] { return std::make_shared<Subsystem>(); };
            options.engine = [](text::HbFontRegistry& registry) {
                return std::make_shared<EngineServices>(registry);
            };
        }
        options.desktopPlatform = [this] { return platform; };
        options.systemPrefersDark = [this] { return systemDark; };
        options.fontFiles = {"Noto Sans.ttf"};
        options.fetchFont = [](const std::string& file) {
            return text::fonttest::buildFace(
                text::fonttest::faceSpec(file.substr(0, file.size() - 4)));
        };
        options.prepareLanguages = [](const model::Publication&, const std::vector<std::string>&,
                                      std::function<void(std::optional<std::string>)> done) {
            done(std::nullopt);
        };
        boot = std::make_unique<Bootstrapper>(
            clock, store, Messages::fromFolder(defaultMessagesFolder()), std::move(options));
        window = std::make_unique<ui::MainWindow>(boot->context());
    }

    void finishBoot() {
        boot->start([this](AppContext&) { window->bootFinished(); });
        clock.runAll();
    }

    static inline QApplication* application_ = nullptr;
    bool systemDark = false;
    ManualScheduler clock;
    MemoryKeyValueStore store;
    std::shared_ptr<test::TestPlatform> platform = std::make_shared<test::TestPlatform>();
    std::unique_ptr<Bootstrapper> boot;
    std::unique_ptr<ui::MainWindow> window;
};

TEST_F(MainWindowTest, OpensAt1440By920AndShrinksNoFurtherThan960By600) {
    EXPECT_EQ(window->size(), QSize(1440, 920));
    EXPECT_EQ(window->minimumSize(), QSize(960, 600));
    window->show();
    window->resize(400, 300);
    EXPECT_EQ(window->size(), QSize(960, 600));
}

TEST_F(MainWindowTest, ShowsBootProgressThenThePlaceholderCanvas) {
    auto* pages = window->findChild<QStackedWidget*>();
    auto* progress = window->findChild<QProgressBar*>();
    ASSERT_TRUE(pages && progress);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->windowTitle(), "Pagora DTP");
    boot->start([this](AppContext&) { window->bootFinished(); });
    clock.runNext(); // theme and language
    clock.runNext(); // platform: the engine stage shows
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(progress->value(), 50);
    clock.runAll();
    EXPECT_EQ(pages->currentIndex(), 1);
    auto* canvas = window->findChild<ui::CanvasPlaceholder*>();
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->accessibleName(), "Page canvas");
    EXPECT_EQ(pages->currentWidget(), canvas);
}

TEST_F(MainWindowTest, TitleFollowsTheDisplayNameAndModifiedState) {
    finishBoot();
    EXPECT_EQ(window->windowTitle(), "Untitled publication — Pagora DTP");
    EXPECT_EQ(platform->title, "Untitled publication — Pagora DTP");
    AppContext& ctx = boot->context();
    ctx.editor->apply("Title", [](model::Publication& p) { p.meta.title = "Flyer"; });
    EXPECT_EQ(window->windowTitle(), "● Flyer — Pagora DTP");
    ctx.ui.set([](UiState& s) {
        s.saveTarget = SaveTarget{"Spring.pdtp", "/tmp/Spring.pdtp", nullptr};
    });
    EXPECT_EQ(window->windowTitle(), "● Spring — Pagora DTP");
}

TEST_F(MainWindowTest, SystemThemeFollowsTheDesktopWhileTheWindowIsOpen) {
    finishBoot();
    window->show();
    EXPECT_EQ(boot->context().currentTheme(), "light");
    systemDark = true;
    const QPalette original = QApplication::palette();
    QPalette changed = original;
    changed.setColor(QPalette::Window, Qt::black);
    QApplication::setPalette(changed);
    QCoreApplication::processEvents();
    EXPECT_EQ(boot->context().currentTheme(), "dark");
    QApplication::setPalette(original);
}

class FallbackWindowTest : public MainWindowTest {
protected:
    FallbackWindowTest() : MainWindowTest("web") {}
};

class CanvasWindowTest : public MainWindowTest {
protected:
    CanvasWindowTest() : MainWindowTest("desktop", true) {}
};

TEST_F(CanvasWindowTest, ShowsTheNewPublicationFittedInTheCanvas) {
    window->show();
    finishBoot();
    auto* pages = window->findChild<QStackedWidget*>();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    ASSERT_TRUE(pages && canvas);
    EXPECT_EQ(pages->currentWidget(), canvas);
    EXPECT_EQ(canvas->accessibleName(), "Page canvas");
    QApplication::processEvents();
    ASSERT_EQ(canvas->viewport().placements().size(), 1u);
    canvas::CanvasViewport fitted;
    fitted.setSize(canvas->width(), canvas->height());
    fitted.setPlacements(canvas->viewport().placements());
    fitted.fit(canvas::FitMode::Page);
    EXPECT_DOUBLE_EQ(canvas->viewport().zoom(), fitted.zoom());
    EXPECT_DOUBLE_EQ(boot->context().editor->view().zoom, fitted.zoom());
}

TEST_F(CanvasWindowTest, VTypesWhileEditingAndPicksTheSelectToolOtherwise) {
    window->show();
    finishBoot();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    AppContext& ctx = boot->context();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    canvas->setFocus();
    ctx.editor->setTool("rect");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V);
    EXPECT_EQ(ctx.editor->tool(), "select");

    ASSERT_TRUE(ctx.commands->execute("insert.textBoxAtCenter"));
    ASSERT_TRUE(ctx.editor->isEditingText());
    ctx.editor->setTool("text");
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

TEST_F(CanvasWindowTest, CtrlShiftEExportsThroughTheRegistry) {
    window->show();
    finishBoot();
    const std::string path = ::testing::TempDir() + "window-export.pdf";
    std::remove(path.c_str());
    platform->nextSavePath = path;
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    clock.runAll();
    QApplication::processEvents();
    ASSERT_EQ(platform->saveDialogs.size(), 1u);
    EXPECT_EQ(platform->saveDialogs[0], "Untitled publication.pdf");
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
}

TEST_F(FallbackWindowTest, FallbackPlatformTitleUsesTheBullet) {
    finishBoot();
    boot->context().editor->apply("Title", [](model::Publication& p) { p.meta.title = "Flyer"; });
    EXPECT_EQ(window->windowTitle(), "• Flyer — Pagora DTP");
}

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
        if (label->text() == "Failed to start: no display") shown = !label->isHidden();
    }
    EXPECT_TRUE(shown);
}

} // namespace
