#pragma once
// The application context: the editor, the font registry, the platform, the optional subsystems
// and the long-lived services around them, published once the boot has finished and reached
// everywhere through app().

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/Commands.h"
#include "core/DocumentSession.h"
#include "core/Editor.h"
#include "core/InstalledFonts.h"
#include "core/KeyValueStore.h"
#include "core/LanguageWatcher.h"
#include "core/Messages.h"
#include "core/Notifications.h"
#include "core/Platform.h"
#include "core/Scheduler.h"
#include "core/Settings.h"
#include "core/UiState.h"
#include "text/HbFontRegistry.h"

namespace pagora::core {

// An optional part of the program (canvas, renderer, exporters, import). The boot only notes
// whether it loaded; the interface asks for the concrete type it needs.
class Subsystem {
public:
    virtual ~Subsystem() = default;
};

using SubsystemPtr = std::shared_ptr<Subsystem>;

// The resolved look of the interface: "light" or "dark", and the interface language.
struct Appearance {
    std::string theme = "light";
    std::string languageTag = "en";
    TextDirection direction = TextDirection::Ltr;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

struct AppContext {
    AppContext(Scheduler& scheduler, KeyValueStore& store, Messages messages);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;
    ~AppContext();

    Scheduler& scheduler;
    KeyValueStore& store;

    // Present from the start: the interface shows boot progress from them.
    UiStore ui;
    Notifier notifier{ui, scheduler};
    UserSettings settings;
    Messages messages;
    Store<Appearance> appearance;

    // Filled in by the boot.
    std::shared_ptr<Platform> platform;
    bool isMac = false;
    // Absent when the typesetting engine could not start.
    std::shared_ptr<text::HbFontRegistry> fonts;
    std::shared_ptr<Services> services;
    std::function<void()> clearLayoutCaches; // empties the engine's caches; may be empty
    std::shared_ptr<Editor> editor;
    SubsystemPtr canvas, render, exporter, importer;
    std::unique_ptr<InstalledFonts> installedFonts; // absent without a registry
    std::unique_ptr<LanguageWatcher> languageWatcher;
    std::unique_ptr<DocumentSession> session;
    // What the application commands reach; the window adds the canvas's parts.
    CommandHost commandHost;
    // Every command, tool and exporter; absent before the editor exists.
    std::unique_ptr<ExtensionRegistry> commands;
    std::function<bool()> systemPrefersDark;
    std::string systemLocale = "en-GB";

    // "dark" or "light".
    std::string currentTheme() const { return appearance.get().theme; }
    // Resolves the theme setting and selects the interface language, then tells the listeners
    // of `appearance`.
    void applyThemeAndLanguage();
    // Empties the engine's caches and has the editor lay out again (after fonts were added).
    void fontsChanged();
};

// The published context; fails with "App not bootstrapped" before the boot finished.
AppContext& app();
bool hasApp();
// Publishes or withdraws the context (the boot does this; a context withdraws itself when it is
// destroyed).
void publishApp(AppContext* context);

} // namespace pagora::core
