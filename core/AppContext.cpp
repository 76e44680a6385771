/*
 * Stores settings in the key-value store under kSettingsKey and re-resolves theme and interface
 * language whenever they change. One file-local pointer holds the published context: app() returns
 * it or throws, and a destroyed context clears it only if it is the one published.
 */
#include "core/AppContext.h"

#include <stdexcept>

namespace pagora::core {

namespace {
AppContext* published = nullptr;
} // namespace

AppContext::AppContext(Scheduler& scheduler_, KeyValueStore& store_, Messages messages_)
    : scheduler(scheduler_), store(store_),
      settings([&store_] { return store_.get(kSettingsKey); },
               [&store_](const std::string& text) { store_.set(kSettingsKey, text); }),
      messages(std::move(messages_)) {
    settings.onChange([this](const Settings&) { applyThemeAndLanguage(); });
}

AppContext::~AppContext() {
    // Withdrawn before any member is torn down, so app() stops reaching this context.
    if (published == this) published = nullptr;
    // The watcher and the session refer to the editor; they go first.
    session.reset();
    languageWatcher.reset();
}

void AppContext::applyThemeAndLanguage() {
    const Settings& current = settings.current();
    // An empty systemPrefersDark callback counts as the system not preferring dark.
    const bool dark = systemPrefersDark && systemPrefersDark();
    messages.setInterfaceLanguage(current.uiLanguage);
    Appearance next{resolveTheme(current.theme, dark), messages.languageTag(),
                    messages.direction()};
    appearance.set([&](Appearance& value) { value = next; });
}

void AppContext::fontsChanged() {
    // Both callees may be absent, since the boot may not have filled them in.
    if (clearLayoutCaches) clearLayoutCaches();
    if (editor) editor->invalidateLayout();
}

AppContext& app() {
    if (!published) throw std::logic_error("App not bootstrapped");
    return *published;
}

bool hasApp() {
    return published != nullptr;
}

void publishApp(AppContext* context) {
    published = context;
}

} // namespace pagora::core
