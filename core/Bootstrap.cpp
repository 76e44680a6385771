/*
 * Boots the application context as a queue of stages, each run as its own zero-delay scheduler
 * task. The constructor only fills `stages_`; `start` schedules stage 0, and `runStage` then
 * either moves to the next index or, when a stage returns Again, runs the same stage again. A
 * `std::exception` from any stage ends the boot through `fail`, and running past the last stage
 * ends it through `complete`; both run the queued ready callbacks once. The font stages share
 * their state through `fontLoad_`, and `GuardedServices` wraps the engine so that it answers only
 * once the registry holds faces.
 */
#include "core/Bootstrap.h"

#include "core/ImportReportState.h"

#include <future>
#include <set>

#include "core/FallbackPlatform.h"
#include "core/Log.h"
#include "model/NewPublication.h"
#include "text/BundledFonts.h"
#include "text/FontSniffer.h"

namespace pagora::core {

namespace {

// The registry with the built-in commands, reaching the context's dialogs, session, platform and
// settings. Questions go to the "confirm" dialog, answered with the chosen button's label.
void registerCommands(AppContext& c) {
    // The host keeps raw pointers into the context, so session, platform and editor must already
    // exist; this runs from the editor stage, after the platform stage. `fonts` may be null when
    // the registry could not be made.
    CommandHost& host = c.commandHost;
    host.ui = &c.ui;
    host.notifier = &c.notifier;
    host.session = c.session.get();
    host.platform = c.platform.get();
    host.settings = &c.settings;
    host.fonts = c.fonts.get();
    host.isMac = c.isMac;
    // Any non-string dialog result reaches `answer` as nullopt; a string result is passed on as
    // the chosen label.
    host.confirm = [&c](const ConfirmRequest& request, ConfirmAnswer answer) {
        model::Json buttons = model::Json::array();
        for (const std::string& label : request.buttons)
            buttons.push_back(label);
        c.ui.showDialog("confirm",
                        {{"title", request.title},
                         {"body", request.body},
                         {"detail", request.detail},
                         {"buttons", std::move(buttons)}},
                        [answer = std::move(answer)](const model::Json& result) {
                            answer(result.is_string() ? std::optional(result.get<std::string>())
                                                      : std::nullopt);
                        });
    };
    host.darkTheme = [&c] { return c.currentTheme() == "dark"; };
    host.hasImportReport = [&c] {
        // False until the editor exists, so it can be asked before the editor stage without
        // dereferencing null.
        return c.editor && importReportOffered(c.ui.get().importReport, c.editor->publication()->id);
    };
    host.openPalette = [&c] { c.ui.set([](UiState& s) { s.palette = true; }); };
    // The registry is built over the editor, so this must follow `c.editor`; core commands are
    // registered before the app's.
    c.commands = std::make_unique<ExtensionRegistry>(*c.editor);
    registerCoreCommands(*c.commands);
    registerAppCommands(*c.commands, host);
}

// Boot progress milestones: the font stage spans 0.15 … 0.85, so loading the twenty shipped
// families dominates the bar the way it dominates the start-up time.
constexpr double kProgressEngine = 0.05;
constexpr double kProgressFonts = 0.15;
// Each registered file advances the bar by span/total; for example, after 5 of 10 files the bar is
// at 0.15 + 0.7 × 0.5 = 0.5, and the last file brings it to 0.85.
constexpr double kProgressFontsSpan = 0.7;
constexpr double kProgressPlugins = 0.9;

// The engine's services behind a guard: a registry without faces cannot match any font, so the
// engine is treated as unavailable until one is registered, and layout of user text never
// escapes with an exception.
class GuardedServices : public Services {
public:
    // Both pointers come non-null from `createServices`, which builds this wrapper only when the
    // registry and the engine's services exist.
    GuardedServices(std::shared_ptr<text::HbFontRegistry> registry,
                    std::shared_ptr<Services> engine)
        : registry_(std::move(registry)), engine_(std::move(engine)) {}

    // Only `layout` catches exceptions: an engine failure is logged and replaced by an empty
    // layout. The query methods below forward without catching.
    LayoutPtr layout(const model::Publication& publication) override {
        if (!usable()) return emptyLayout();
        try {
            return engine_->layout(publication);
        } catch (const std::exception& error) {
            logLine(std::string("[pagora] layout failed: ") + error.what());
            return emptyLayout();
        }
    }
    std::optional<CaretInfo> caretInfo(const Layout& layout, const model::Publication& p,
                                       std::string_view storyId,
                                       model::TextPosition position) override {
        // Without faces, every query answers "no result" instead of reaching the engine.
        if (!usable()) return std::nullopt;
        return engine_->caretInfo(layout, p, storyId, position);
    }
    std::optional<TextHit> hitTest(const Layout& layout, const model::Publication& p,
                                   std::string_view frameKey, double x, double y) override {
        if (!usable()) return std::nullopt;
        return engine_->hitTest(layout, p, frameKey, x, y);
    }
    std::optional<model::TextPosition> moveVertical(const Layout& layout,
                                                    const model::Publication& p,
                                                    std::string_view storyId,
                                                    model::TextPosition position, int direction,
                                                    std::optional<double> preferredX) override {
        if (!usable()) return std::nullopt;
        return engine_->moveVertical(layout, p, storyId, position, direction, preferredX);
    }
    std::optional<model::TextPosition>
    lineBoundary(const Layout& layout, const model::Publication& p, std::string_view storyId,
                 model::TextPosition position, LineSide side) override {
        if (!usable()) return std::nullopt;
        return engine_->lineBoundary(layout, p, storyId, position, side);
    }
    std::optional<model::TextPosition> frameStart(const Layout& layout,
                                                  std::string_view frameId) override {
        if (!usable()) return std::nullopt;
        return engine_->frameStart(layout, frameId);
    }

private:
    // Checked on every call, so faces registered after the services were built make the engine
    // usable without rebuilding them.
    bool usable() const { return registry_->hasFaces(); }

    std::shared_ptr<text::HbFontRegistry> registry_;
    std::shared_ptr<Services> engine_;
};

} // namespace

LayoutPtr emptyLayout() {
    // A new empty layout on every call.
    return std::make_shared<const Layout>();
}

std::shared_ptr<Services>
createServices(std::shared_ptr<text::HbFontRegistry> registry,
               const std::function<std::shared_ptr<Services>(text::HbFontRegistry&)>& engine) {
    // Falls back to the placeholder services when the registry is null, the engine factory is
    // empty, or the factory returns null.
    if (registry && engine) {
        if (auto services = engine(*registry)) {
            return std::make_shared<GuardedServices>(std::move(registry), std::move(services));
        }
    }
    return std::make_shared<PlaceholderServices>();
}

std::string systemLocaleOr(const std::string& tag) {
    // The "C" and "POSIX" locales count as unknown, like an empty tag.
    return tag.empty() || tag == "C" || tag == "POSIX" ? "en-GB" : tag;
}

// `files` and `fetches` are parallel by index; `done` counts files already handled, whether
// registered or failed, and `failed` keeps the names of the failed ones for the warning.
struct Bootstrapper::FontLoad {
    std::vector<std::string> files;
    std::vector<std::future<std::vector<std::uint8_t>>> fetches;
    std::size_t done = 0;
    std::vector<std::string> failed;
};

// Nothing runs here beyond setting the system theme preference and locale; stages run only after
// `start`. Their order in `stages_` is the boot order. The font registration stage is pushed
// directly rather than through `addStage` because it can return Again.
Bootstrapper::Bootstrapper(Scheduler& scheduler, KeyValueStore& store, Messages messages,
                           BootOptions options)
    : context_(std::make_unique<AppContext>(scheduler, store, std::move(messages))),
      options_(std::move(options)) {
    AppContext& ctx = *context_;
    ctx.systemPrefersDark = options_.systemPrefersDark;
    ctx.systemLocale = systemLocaleOr(options_.systemLocale);

    // 1. Theme and language, so the splash already speaks the user's language.
    addStage([this] { context_->applyThemeAndLanguage(); });

    // 2. The platform. 3. Optional subsystems.
    addStage([this] {
        AppContext& c = *context_;
        if (options_.desktopPlatform) {
            try {
                // A throwing desktop factory is logged. A throw or a null result both end with the
                // fallback platform, so `c.platform` is never null after this stage.
                c.platform = options_.desktopPlatform();
            } catch (const std::exception& error) {
                logLine(std::string("[pagora] desktop platform unavailable: ") + error.what());
            }
        }
        if (!c.platform) c.platform = std::make_shared<FallbackPlatform>(c.store);
        c.isMac = c.platform->isMac();
        c.ui.setBootStage(c.messages.message("app.loadingEngine"), kProgressEngine);
        // Any `std::exception` from a loader counts like a missing loader: the subsystem stays
        // null and a log line is written. The name picks the context field by string comparison.
        for (const char* name : {"canvas", "render", "export", "import"}) {
            SubsystemPtr loaded;
            const auto loader = options_.subsystems.find(name);
            if (loader != options_.subsystems.end() && loader->second) {
                try {
                    loaded = loader->second();
                } catch (const std::exception&) {
                    loaded = nullptr;
                }
            }
            if (!loaded)
                logLine(std::string("[pagora] ") + name + " failed to load; using placeholder");
            const std::string which = name;
            if (which == "canvas") c.canvas = loaded;
            if (which == "render") c.render = loaded;
            if (which == "export") c.exporter = loaded;
            if (which == "import") c.importer = loaded;
        }
    });

    // 4. The font registry with the shaping engine.
    addStage([this] {
        AppContext& c = *context_;
        try {
            // A throw and a null registry are handled alike. Returning early leaves `fontLoad_`
            // null, so the next stage finishes at once, and the "typeset" entry set here is kept
            // by stage 6.
            c.fonts = options_.createRegistry ? options_.createRegistry() : nullptr;
        } catch (const std::exception&) {
            c.fonts = nullptr;
        }
        if (!c.fonts) {
            logLine("[pagora] typesetting engine unavailable");
            c.ui.set([](UiState& s) { s.integrations["typeset"] = kIntegrationPlaceholder; });
            return;
        }
        // 5. The shipped faces come from the face index at once; their files are read when a
        // face is first used.
        if (options_.fontFiles.empty()) {
            // The shipped faces are registered in one step, so the bar jumps straight to the end
            // of the font span and shows total of total files.
            const text::BundledLoadResult loaded = options_.loadShippedFonts
                                                       ? options_.loadShippedFonts(*c.fonts)
                                                       : text::BundledLoadResult{};
            const std::size_t total = text::bundledFonts().size();
            c.ui.setBootStage(
                c.messages.message("app.loadingFonts", {{"done", total}, {"total", total}}),
                kProgressFonts + kProgressFontsSpan);
            // All failures go into one warning toast, as a comma-separated list of file names.
            if (!loaded.failed.empty()) {
                std::string list;
                for (const text::BundledLoadFailure& failure : loaded.failed)
                    list += (list.empty() ? "" : ", ") + failure.file;
                c.notifier.notify(c.messages.message("toast.fontsMissing", {{"list", list}}),
                                  ToastKind::Warning);
            }
            return;
        }
        // Otherwise fetch the given files at once on worker threads; the stage below registers
        // them one by one on this thread.
        fontLoad_ = std::make_shared<FontLoad>();
        fontLoad_->files = options_.fontFiles;
        for (const std::string& file : fontLoad_->files) {
            // Each fetch runs on its own thread. The future is kept so that `get` in the next
            // stage waits for that file and rethrows any fetch error.
            fontLoad_->fetches.push_back(std::async(std::launch::async, options_.fetchFont, file));
        }
        c.ui.setBootStage(c.messages.message("app.loadingFonts",
                                             {{"done", 0}, {"total", fontLoad_->files.size()}}),
                          kProgressFonts);
    });

    // Registers one fetched file per run of the stage, so the window repaints between files.
    stages_.push_back([this] {
        AppContext& c = *context_;
        // With no font load (shipped faces used, or no registry), there is nothing to register.
        if (!fontLoad_) return StageResult::Done;
        FontLoad& load = *fontLoad_;
        const std::size_t total = load.files.size();
        // Registers a single file per call. With 3 files, calls 1 and 2 return Again; call 3
        // leaves the loop, shows the toast and returns Done. With 0 files the loop is skipped, so
        // the division below never sees a zero total.
        while (load.done < total) {
            const std::size_t i = load.done;
            try {
                // Blocks until this file's fetch finishes. An error from fetching or from
                // registering marks only this file as failed.
                const auto bytes = load.fetches[i].get();
                c.fonts->registerFont(bytes, text::FaceSource::Bundled);
            } catch (const std::exception&) {
                load.failed.push_back(load.files[i]);
            }
            ++load.done;
            c.ui.setBootStage(
                c.messages.message("app.loadingFonts", {{"done", load.done}, {"total", total}}),
                kProgressFonts + kProgressFontsSpan * double(load.done) / double(total));
            // Come back for the next file after the window has repainted.
            if (load.done < total) return StageResult::Again;
        }
        if (!load.failed.empty()) {
            std::string list;
            for (const std::string& file : load.failed)
                list += (list.empty() ? "" : ", ") + file;
            c.notifier.notify(c.messages.message("toast.fontsMissing", {{"list", list}}),
                              ToastKind::Warning);
        }
        // Every future has been read by now, so releasing the load does not wait for any thread.
        fontLoad_.reset();
        return StageResult::Done;
    });

    // 6. Plug-ins stage and the integrations of the optional subsystems.
    addStage([this] {
        AppContext& c = *context_;
        c.ui.setBootStage(c.messages.message("app.loadingPlugins"), kProgressPlugins);
        // Stage 6 does not report "import"; stage 10 does, once the plug-ins are known. "typeset"
        // becomes Ok only when a registry exists and no earlier stage set a value.
        c.ui.set([&](UiState& s) {
            s.integrations["canvas"] = c.canvas ? kIntegrationOk : kIntegrationPlaceholder;
            s.integrations["render"] = c.render ? kIntegrationOk : kIntegrationPlaceholder;
            s.integrations["export"] = c.exporter ? kIntegrationOk : kIntegrationPlaceholder;
            if (c.fonts && !s.integrations.contains("typeset")) {
                s.integrations["typeset"] = kIntegrationOk;
            }
        });
    });

    // 7. Settings and the first publication. 8. The editor. 9. Watcher and publication.
    addStage([this] {
        AppContext& c = *context_;
        const Settings& settings = c.settings.read();
        model::NewPublicationOptions firstOptions;
        firstOptions.locale = c.systemLocale;
        model::Publication first = model::newPublication(firstOptions);
        // A "units" setting of "auto" keeps the new publication's own units.
        if (settings.units != "auto") first.units = settings.units;
        // Services are made after the font stages, so the guard sees the registered faces.
        c.services = createServices(c.fonts, options_.engine);
        c.clearLayoutCaches = options_.clearEngineCaches;
        c.editor =
            std::make_shared<Editor>(std::make_shared<const model::Publication>(first), c.services);
        // The installed-font list exists only with a registry, which the listing in stage 10
        // relies on.
        if (c.fonts) c.installedFonts = std::make_unique<InstalledFonts>(*c.platform, *c.fonts);
        LanguagePreparer prepare = options_.prepareLanguages;
        // A preparer from the options wins. Otherwise hyphenation is prepared only when there is a
        // registry; without one, the watcher gets an empty preparer.
        if (!prepare && c.fonts) prepare = hyphenationPreparer(c.scheduler);
        c.languageWatcher = std::make_unique<LanguageWatcher>(*c.editor, c.scheduler, prepare);
        c.session = std::make_unique<DocumentSession>(DocumentSession::Parts{
            .editor = *c.editor,
            .platform = *c.platform,
            .ui = c.ui,
            .notifier = c.notifier,
            .settings = c.settings,
            .messages = c.messages,
            .fonts = c.fonts.get(),
            .installedFonts = c.installedFonts.get(),
            .fontsChanged = [&c] { c.fontsChanged(); },
            .systemLocale = c.systemLocale,
            .imports = {},
        });
        // This must come after the editor and the session, whose pointers the command host stores.
        registerCommands(c);
        // Publishes the context once the editor and session exist; `fail` publishes null instead.
        publishApp(&c);
    });

    // 10. Plug-ins: the first of equal ids is kept; one that fails to activate is skipped.
    addStage([this] {
        AppContext& c = *context_;
        std::set<std::string> seen;
        for (const ImportPlugin& plugin : options_.importPlugins) {
            // Plug-ins with an empty id or no activation are skipped without being recorded. For
            // ids "a", "a", the first "a" is activated once and the second is skipped.
            if (plugin.id.empty() || !plugin.activate || !seen.insert(plugin.id).second) continue;
            try {
                plugin.activate(c);
            } catch (const std::exception&) {
                // A plug-in that throws stays in `seen`, so the import integration reads Ok even
                // when every plug-in failed to activate.
                logLine("[pagora] plug-in " + plugin.id + " failed to activate");
            }
        }
        c.ui.set([&](UiState& s) {
            s.integrations["import"] = seen.empty() ? kIntegrationPlaceholder : kIntegrationOk;
        });
        // 11. Installed fonts are listed in the background; nothing waits for them here.
        if (c.platform->kind() != "web" && c.fonts && c.settings.current().systemFonts) {
            c.installedFonts->listInstalledFonts(c.systemLocale);
        }
    });
}

Bootstrapper::~Bootstrapper() {
    // Fetches still running finish before their futures go away; the context goes last.
    fontLoad_.reset();
}

void Bootstrapper::addStage(std::function<void()> stage) {
    // The wrapped stage always reports Done, so it runs exactly once unless it throws.
    stages_.push_back([stage = std::move(stage)] {
        stage();
        return StageResult::Done;
    });
}

void Bootstrapper::start(std::function<void(AppContext&)> ready) {
    // Once finished, `ready` is called at once, with the context in its final state. Before that
    // it is queued; a null callback is neither queued nor called.
    if (finished_) {
        if (ready) ready(*context_);
        return;
    }
    if (ready) ready_.push_back(std::move(ready));
    // Only the first call schedules stage 0; later calls just add callbacks.
    if (started_) return;
    started_ = true;
    context_->scheduler.schedule(Milliseconds(0), [this] { runStage(0); });
}

void Bootstrapper::runStage(std::size_t index) {
    // Running past the last index ends the boot successfully.
    if (index >= stages_.size()) {
        complete();
        return;
    }
    StageResult result = StageResult::Done;
    try {
        // Only `std::exception` is caught here. After a failure no further stage is scheduled.
        result = stages_[index]();
    } catch (const std::exception& error) {
        fail(error.what());
        return;
    }
    // Again repeats the same index in a new task, so the window can repaint between repeats.
    const std::size_t next = result == StageResult::Again ? index : index + 1;
    context_->scheduler.schedule(Milliseconds(0), [this, next] { runStage(next); });
}

void Bootstrapper::fail(const std::string& message) {
    publishApp(nullptr);
    failed_ = true;
    finished_ = true;
    // The boot state stays up with the failure text, rather than being cleared as in `complete`.
    context_->ui.set([&](UiState& s) { s.boot = BootState{"", 1, "Failed to start: " + message}; });
    // Taking the list out first means each callback runs once and the list is empty afterwards.
    auto ready = std::exchange(ready_, {});
    for (auto& callback : ready)
        callback(*context_);
}

void Bootstrapper::complete() {
    finished_ = true;
    // 12. The boot state goes away and the window shows the application.
    context_->ui.set([](UiState& s) { s.boot.reset(); });
    auto ready = std::exchange(ready_, {});
    for (auto& callback : ready)
        callback(*context_);
}

} // namespace pagora::core
