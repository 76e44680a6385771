#pragma once
// The main window over a booted application context, offscreen: a test platform, a synthetic
// "Noto Sans" and, when asked, the canvas and the typesetting engine.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "../core/TestPlatform.h"
#include "../text/SyntheticFont.h"
#include "core/Bootstrap.h"
#include "core/EngineServices.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QTest>

namespace pagora::core {

class WindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "pagora_ui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) application_ = new QApplication(argc, argv);
    }

    explicit WindowFixture(std::string kind = "desktop", bool canvas = false) {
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
            return pagora::text::fonttest::buildFace(
                pagora::text::fonttest::faceSpec(file.substr(0, file.size() - 4)));
        };
        options.prepareLanguages = [](const model::Publication&, const std::vector<std::string>&,
                                      std::function<void(std::optional<std::string>)> done) {
            done(std::nullopt);
        };
        boot = std::make_unique<Bootstrapper>(
            clock, store, Messages::fromFolder(defaultMessagesFolder()), std::move(options));
        window = std::make_unique<pagora::ui::MainWindow>(boot->context());
    }

    void finishBoot() {
        boot->start([this](AppContext&) { window->bootFinished(); });
        clock.runAll();
    }

    // Lets the window's timers run until it has settled (the first fit, the panels' refresh), for
    // at most five seconds: sanitizer builds on a busy machine run timers late.
    bool waitUntilSettled() {
        for (int waited = 0; waited < 5000 && !window->settled(); waited += 10)
            QTest::qWait(10);
        return window->settled();
    }

    static inline QApplication* application_ = nullptr;
    bool systemDark = false;
    ManualScheduler clock;
    MemoryKeyValueStore store;
    std::shared_ptr<test::TestPlatform> platform = std::make_shared<test::TestPlatform>();
    std::unique_ptr<Bootstrapper> boot;
    std::unique_ptr<pagora::ui::MainWindow> window;
};

} // namespace pagora::core
