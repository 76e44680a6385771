#pragma once
// Start-up in stages: platform, typesetting engine and font registry, shipped fonts, optional
// subsystems, the first publication and its editor, the language watcher, plug-ins and the
// installed-font listing. Each stage runs as its own scheduler task so the window can show the
// boot progress between them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/AppContext.h"

namespace pagora::core {

// An import plug-in: activation may throw, which skips it.
struct ImportPlugin {
    std::string id;
    std::function<void(AppContext&)> activate;
};

struct BootOptions {
    // The desktop platform when running inside the desktop host; absent (or throwing) means the
    // fallback platform.
    std::function<std::shared_ptr<Platform>()> desktopPlatform;
    // Makes the font registry; a throw means the typesetting engine is unavailable.
    std::function<std::shared_ptr<text::HbFontRegistry>()> createRegistry = [] {
        return std::make_shared<text::HbFontRegistry>();
    };
    // Registers the shipped faces when `fontFiles` is empty: from the face index, so no font
    // file is read at start.
    std::function<text::BundledLoadResult(text::HbFontRegistry&)> loadShippedFonts =
        [](text::HbFontRegistry& registry) { return text::loadShippedFaces(registry); };
    // Font files to read and register at start instead (one per boot step, fetched
    // concurrently from worker threads through `fetchFont`).
    std::vector<std::string> fontFiles;
    text::FontFetch fetchFont = text::readBundledFontFile;
    // The typesetting engine's services over a registry; absent means placeholder layouts.
    std::function<std::shared_ptr<Services>(text::HbFontRegistry&)> engine;
    std::function<void()> clearEngineCaches;
    // Loaders of the optional subsystems by name ("canvas", "render", "export", "import"); a
    // missing loader, a throw or a null result leaves the subsystem absent.
    std::map<std::string, std::function<SubsystemPtr()>> subsystems;
    std::vector<ImportPlugin> importPlugins;
    // Prepares languages for layout; absent means hyphenation patterns are loaded.
    LanguagePreparer prepareLanguages;
    std::function<bool()> systemPrefersDark;
    // The system language tag; empty means unknown ("en-GB").
    std::string systemLocale;
};

// Runs the boot stages on a context that exists (and shows progress) from the start.
class Bootstrapper {
public:
    Bootstrapper(Scheduler& scheduler, KeyValueStore& store, Messages messages,
                 BootOptions options);
    ~Bootstrapper();

    // The context being booted; `ui().get().boot` tells how far it got.
    AppContext& context() { return *context_; }
    // Schedules the stages; `ready` runs after the last one (also after a failed start, with the
    // error in the boot state). A second call only adds `ready` (or calls it when finished).
    void start(std::function<void(AppContext&)> ready = {});
    bool finished() const { return finished_; }
    bool failed() const { return failed_; }

private:
    void runStage(std::size_t index);
    void fail(const std::string& message);
    void complete();

    std::unique_ptr<AppContext> context_;
    BootOptions options_;
    enum class StageResult { Done, Again };
    using Stage = std::function<StageResult()>;
    // Adds a stage that always runs once.
    void addStage(std::function<void()> stage);

    std::vector<Stage> stages_;
    std::vector<std::function<void(AppContext&)>> ready_;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    // State carried between the font stages.
    struct FontLoad;
    std::shared_ptr<FontLoad> fontLoad_;
};

// Services over a registry: the engine's (when there is one) guarded so that a registry without
// any usable face lays out nothing instead of failing; without a registry the placeholder.
std::shared_ptr<Services>
createServices(std::shared_ptr<text::HbFontRegistry> registry,
               const std::function<std::shared_ptr<Services>(text::HbFontRegistry&)>& engine = {});

// A layout with nothing laid out.
LayoutPtr emptyLayout();

// The system language tag, or "en-GB" when unknown.
std::string systemLocaleOr(const std::string& tag);

} // namespace pagora::core
