// The boot sequence with a manual clock: stages and progress, failing fonts and subsystems, the
// settings it reads and the services it builds.
#include "core/Bootstrap.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../text/SyntheticFont.h"
#include "TestPlatform.h"
#include "core/Log.h"
#include "text/BundledFonts.h"

using namespace pagora;
using namespace pagora::core;
using core::test::TestPlatform;
using model::Json;

namespace {

// Captures the diagnostic log for the lifetime of the object.
class LogCapture {
public:
    // setLogSink returns the sink it replaces. It is kept so the destructor can put it back.
    LogCapture() : previous_(setLogSink([this](const std::string& l) { lines.push_back(l); })) {}
    ~LogCapture() { setLogSink(previous_); }
    // Matches whole log lines exactly, not substrings.
    bool contains(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> lines;

private:
    LogSink previous_;
};

struct BootFixture {
    // Unless told to start from the shipped face index, the boot reads three synthetic fonts.
    enum class Fonts { Synthetic, ShippedIndex };
    explicit BootFixture(BootOptions options = {}, std::optional<std::string> settings = {},
                         Fonts fonts = Fonts::Synthetic) {
        // Stored before the Bootstrapper exists, so the boot reads these settings from the store.
        if (settings) store.set(kSettingsKey, *settings);
        // Unless a test supplies its own platform, the boot gets this fixture's TestPlatform.
        // Tests then set platformKind on it and read fontListings from it.
        if (!options.desktopPlatform) options.desktopPlatform = [this] { return platform; };
        if (options.fontFiles.empty() && fonts == Fonts::Synthetic)
            options.fontFiles = {"A.ttf", "B.ttf", "C.ttf"};
        // Messages come from the default folder; the clock and store are the fixture's own.
        boot = std::make_unique<Bootstrapper>(
            clock, store, Messages::fromFolder(defaultMessagesFolder()), std::move(options));
    }
    // Runs the boot to its end, but no further: toasts shown during the boot are still there.
    AppContext& run() {
        boot->start();
        // Runs scheduled tasks one at a time and stops as soon as the boot finishes. Tasks
        // scheduled for later, such as the language debounce, stay pending.
        while (!boot->finished() && clock.runNext()) {
        }
        return boot->context();
    }

    ManualScheduler clock;
    MemoryKeyValueStore store;
    std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
    std::unique_ptr<Bootstrapper> boot;
};

std::vector<std::uint8_t> syntheticFetch(const std::string& file) {
    // rfind with position 0 is a prefix test. Any file name starting with "broken" fails to load.
    if (file.rfind("broken", 0) == 0) throw std::runtime_error("unreadable");
    // The face is built from the name before the first dot, so "A.ttf" yields family "A".
    return text::fonttest::buildFace(text::fonttest::faceSpec(file.substr(0, file.find('.'))));
}

BootOptions syntheticFonts() {
    BootOptions options;
    options.fetchFont = syntheticFetch;
    options.prepareLanguages = [](const model::Publication&, const std::vector<std::string>&,
                                  std::function<void(std::optional<std::string>)> done) {
        // Reports language preparation as done at once, with no error, so boots do not wait on it.
        done(std::nullopt);
    };
    return options;
}

TEST(Bootstrap, StagesReportProgressAndPublishTheContextAtTheEnd) {
    BootFixture f(syntheticFonts());
    std::vector<std::pair<std::string, double>> stages;
    f.boot->context().ui.subscribe([&](const UiState& s) {
        // Records a pair only when the stage or progress differs from the last recorded one, so
        // repeated notifications collapse.
        if (s.boot && (stages.empty() || stages.back().first != s.boot->stage ||
                       stages.back().second != s.boot->progress)) {
            stages.emplace_back(s.boot->stage, s.boot->progress);
        }
    });
    EXPECT_FALSE(hasApp());
    EXPECT_THROW(
        {
            try {
                app();
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "App not bootstrapped");
                throw;
            }
        },
        std::logic_error);
    bool ready = false;
    f.boot->start([&](AppContext&) { ready = true; });
    f.clock.runAll();
    ASSERT_TRUE(ready);
    EXPECT_TRUE(hasApp());
    EXPECT_EQ(&app(), &f.boot->context());

    // Font loading spans 0.15 to 0.85 in equal steps per file. With three files each step is 0.7 /
    // 3, about 0.2333, so after two files progress is about 0.6167.
    const std::vector<std::pair<std::string, double>> expected = {
        {"Starting typesetting engine…", 0.05},   {"Loading fonts (0/3)…", 0.15},
        {"Loading fonts (1/3)…", 0.15 + 0.7 / 3}, {"Loading fonts (2/3)…", 0.15 + 0.7 * 2 / 3},
        {"Loading fonts (3/3)…", 0.15 + 0.7},     {"Loading plug-ins…", 0.9}};
    ASSERT_EQ(stages.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(stages[i].first, expected[i].first);
        EXPECT_NEAR(stages[i].second, expected[i].second, 1e-9) << stages[i].first;
    }
    const AppContext& ctx = f.boot->context();
    // The boot state is cleared once the boot completes.
    EXPECT_FALSE(ctx.ui.get().boot);
    EXPECT_EQ(ctx.fonts->families(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(ctx.editor->dirty());
    EXPECT_EQ(ctx.ui.get().integrations.at("typeset"), "ok");

    // A second start answers at once with the same context.
    AppContext* again = nullptr;
    // When the boot is already complete, the callback is expected to run before start returns.
    f.boot->start([&](AppContext& c) { again = &c; });
    EXPECT_EQ(again, &f.boot->context());
    // Destroying the bootstrapper withdraws the global app.
    f.boot.reset();
    EXPECT_FALSE(hasApp());
}

TEST(Bootstrap, FailedFontsGiveOneWarningAndTheBootGoesOn) {
    BootOptions options = syntheticFonts();
    // The three failures are expected in one toast, in the order the files were listed. The one
    // good file still loads.
    options.fontFiles = {"broken1.ttf", "A.ttf", "broken2.ttf", "broken3.ttf"};
    BootFixture f(std::move(options));
    AppContext& ctx = f.run();
    ASSERT_TRUE(ctx.editor);
    ASSERT_EQ(ctx.ui.get().toasts.size(), 1u);
    EXPECT_EQ(ctx.ui.get().toasts[0].text,
              "Some fonts failed to load: broken1.ttf, broken2.ttf, broken3.ttf");
    EXPECT_EQ(ctx.ui.get().toasts[0].kind, ToastKind::Warning);
    EXPECT_TRUE(ctx.fonts->hasFamily("A"));
}

TEST(Bootstrap, ShippedFacesComeFromTheIndexAndMissingFilesGiveOneWarning) {
    BootOptions options = syntheticFonts();
    // Wraps the real index loader and adds two failures, to check they are reported together in
    // one warning.
    options.loadShippedFonts = [](text::HbFontRegistry& registry) {
        text::BundledLoadResult result = text::loadShippedFaces(registry);
        result.failed.push_back({"Gone-Regular.ttf", "Cannot read"});
        result.failed.push_back({"Gone-Bold.ttf", "Cannot read"});
        return result;
    };
    BootFixture f(std::move(options), {}, BootFixture::Fonts::ShippedIndex);
    AppContext& ctx = f.run();
    ASSERT_TRUE(ctx.editor);
    EXPECT_EQ(ctx.fonts->faces().size(), text::bundledFonts().size());
    EXPECT_TRUE(ctx.fonts->hasFamily("Noto Sans"));
    // Known from the index: starting read no font file.
    EXPECT_EQ(ctx.fonts->loadedFaceCount(), 0u);
    ASSERT_EQ(ctx.ui.get().toasts.size(), 1u);
    EXPECT_EQ(ctx.ui.get().toasts[0].text,
              "Some fonts failed to load: Gone-Regular.ttf, Gone-Bold.ttf");
}

TEST(Bootstrap, MissingSubsystemsAndEngineBecomePlaceholders) {
    LogCapture log;
    BootOptions options = syntheticFonts();
    // A failing registry factory leaves ctx.fonts empty and turns typesetting into a placeholder.
    options.createRegistry = []() -> std::shared_ptr<text::HbFontRegistry> {
        throw std::runtime_error("no shaper");
    };
    struct Canvas : Subsystem {};
    // A subsystem whose factory succeeds is reported "ok" and logs no failure.
    options.subsystems["canvas"] = [] { return std::make_shared<Canvas>(); };
    // A throwing factory yields "placeholder" plus a log line naming the subsystem.
    options.subsystems["render"] = []() -> SubsystemPtr { throw std::runtime_error("missing"); };
    BootFixture f(std::move(options));
    AppContext& ctx = f.run();
    EXPECT_FALSE(ctx.fonts);
    EXPECT_TRUE(ctx.canvas);
    const auto& integrations = ctx.ui.get().integrations;
    EXPECT_EQ(integrations.at("typeset"), "placeholder");
    EXPECT_EQ(integrations.at("canvas"), "ok");
    EXPECT_EQ(integrations.at("render"), "placeholder");
    // export and import are not supplied in these options and are expected as placeholders.
    EXPECT_EQ(integrations.at("export"), "placeholder");
    EXPECT_EQ(integrations.at("import"), "placeholder");
    EXPECT_TRUE(log.contains("[pagora] typesetting engine unavailable"));
    EXPECT_TRUE(log.contains("[pagora] render failed to load; using placeholder"));
    EXPECT_FALSE(log.contains("[pagora] canvas failed to load; using placeholder"));
    // The application still runs: empty layouts, no installed fonts.
    ASSERT_TRUE(ctx.editor);
    EXPECT_NE(ctx.editor->layout(), nullptr);
    EXPECT_FALSE(ctx.installedFonts);
    // Without a registry the platform's font listing is never called.
    EXPECT_EQ(f.platform->fontListings, 0);
}

TEST(Bootstrap, UnitsSettingAppliesToTheFirstPublication) {
    BootFixture f(syntheticFonts(), R"({"units":"pt","theme":"dark"})");
    AppContext& ctx = f.run();
    EXPECT_EQ(ctx.editor->publication()->units, "pt");
    EXPECT_EQ(ctx.currentTheme(), "dark");
    // Updating a setting is expected to change the live theme and write the merged JSON back to
    // the store.
    ctx.settings.update(Json{{"theme", "light"}});
    EXPECT_EQ(ctx.currentTheme(), "light");
    EXPECT_EQ(Json::parse(*f.store.get(kSettingsKey))["theme"], "light");
}

TEST(Bootstrap, InstalledFontsAreListedOnlyOnTheDesktopWithTheSettingOn) {
    struct Case {
        std::string kind;
        std::string settings;
        int listings;
    };
    // Listing happens once on a desktop platform with default settings, never when systemFonts is
    // false, and never on the web.
    for (const Case& c : {Case{"desktop", "{}", 1}, Case{"desktop", R"({"systemFonts":false})", 0},
                          Case{"web", "{}", 0}}) {
        BootFixture f(syntheticFonts(), c.settings);
        // Set after construction but before run, which is when the boot reads it.
        f.platform->platformKind = c.kind;
        f.run();
        EXPECT_EQ(f.platform->fontListings, c.listings) << c.kind << " " << c.settings;
    }
}

TEST(Bootstrap, PluginsKeepTheFirstOfEqualIdsAndSkipFailures) {
    LogCapture log;
    BootOptions options = syntheticFonts();
    std::vector<std::string> activated;
    // Two plug-ins share the id "pub" and only the first should activate. The svg plug-in throws,
    // which is logged without stopping the boot.
    options.importPlugins = {
        {"pub", [&](AppContext&) { activated.push_back("pub-1"); }},
        {"pub", [&](AppContext&) { activated.push_back("pub-2"); }},
        {"svg", [&](AppContext&) -> void { throw std::runtime_error("bad"); }},
    };
    BootFixture f(std::move(options));
    AppContext& ctx = f.run();
    EXPECT_EQ(activated, std::vector<std::string>{"pub-1"});
    EXPECT_TRUE(log.contains("[pagora] plug-in svg failed to activate"));
    EXPECT_EQ(ctx.ui.get().integrations.at("import"), "ok");
}

TEST(Bootstrap, AnExceptionInTheBootSequenceShowsTheFailure) {
    struct BrokenPlatform : TestPlatform {
        // Throwing from a platform query makes the boot sequence itself fail.
        bool isMac() const override { throw std::runtime_error("no window system"); }
    };
    BootOptions options = syntheticFonts();
    options.desktopPlatform = [] { return std::make_shared<BrokenPlatform>(); };
    BootFixture f(std::move(options));
    AppContext& ctx = f.run();
    EXPECT_TRUE(f.boot->failed());
    EXPECT_FALSE(hasApp());
    ASSERT_TRUE(ctx.ui.get().boot);
    // On failure the boot state keeps an empty stage, progress 1 and the error text.
    EXPECT_EQ(*ctx.ui.get().boot, (BootState{"", 1, "Failed to start: no window system"}));
}

// A registry that has no face counts as an unavailable engine: layout gives an empty result
// instead of reaching an engine that would fail to match any font.
TEST(Bootstrap, ARegistryWithoutFacesNeverReachesTheEngine) {
    struct ThrowingEngine : PlaceholderServices {
        int calls = 0;
        // Counts each call and always throws, so the test can see both whether the engine was
        // reached and that its failure was contained.
        LayoutPtr layout(const model::Publication&) override {
            ++calls;
            throw std::runtime_error("FontRegistry has no fonts registered");
        }
    };
    auto engine = std::make_shared<ThrowingEngine>();
    auto registry = std::make_shared<text::HbFontRegistry>();
    // createServices takes the registry and a factory that builds the engine from it.
    auto services = createServices(registry, [&](text::HbFontRegistry&) { return engine; });
    const model::Publication p = model::newPublication();
    // With an empty registry, layout still returns a non-null result without calling the engine.
    EXPECT_NE(services->layout(p), nullptr);
    EXPECT_EQ(engine->calls, 0);
    // Once a face exists the engine is used, and a failure inside it is contained too.
    registry->registerFont(syntheticFetch("A.ttf"), text::FaceSource::Bundled);
    LogCapture log;
    EXPECT_NE(services->layout(p), nullptr);
    EXPECT_EQ(engine->calls, 1);
    EXPECT_TRUE(log.contains("[pagora] layout failed: FontRegistry has no fonts registered"));
    // Without a registry the placeholder serves.
    EXPECT_NE(createServices(nullptr)->layout(p), nullptr);
}

TEST(Bootstrap, LanguageWatcherPreparesTheFirstPublicationsLanguage) {
    BootOptions options = syntheticFonts();
    std::vector<std::string> prepared;
    options.prepareLanguages = [&](const model::Publication&, const std::vector<std::string>& l,
                                   std::function<void(std::optional<std::string>)> done) {
        prepared.insert(prepared.end(), l.begin(), l.end());
        done(std::nullopt);
    };
    // The locale given here is what the watcher is expected to prepare.
    options.systemLocale = "de-DE";
    BootFixture f(std::move(options));
    f.run();
    // Nothing is prepared by the end of the boot. The watcher waits kLanguageDebounce on the clock
    // before acting.
    EXPECT_TRUE(prepared.empty());
    f.clock.advance(kLanguageDebounce);
    EXPECT_EQ(prepared, std::vector<std::string>{"de-DE"});
}

} // namespace
