/*
 * Keeps the editor's commands, tools, importers and exporters as shared records keyed by id,
 * together with the disposers of loaded plugins. Each registration replaces a record with the same
 * id or appends one, makes the editor emit, and returns a closure that later removes exactly that
 * record. Lookups scan in registration order. Key matching first tries the combo the event reports
 * and then one rebuilt from its physical key code, and it prefers enabled commands.
 */
#include "core/ExtensionRegistry.h"

#include <algorithm>

#include "core/Editor.h"

namespace pagora::core {

namespace {

// Puts the record in place of one with the same id, else at the end; returns the removal.
template <class T>
ExtensionRegistry::Unregister put(std::vector<std::shared_ptr<const T>>& list, T record,
                                  const std::function<void()>& notify) {
    // Replacing in place keeps ids unique and keeps the record's position in the list.
    auto shared = std::make_shared<const T>(std::move(record));
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const auto& entry) { return entry->id == shared->id; });
    if (it != list.end())
        *it = shared;
    else
        list.push_back(shared);
    notify();
    // The closure holds only a weak pointer. If the record was later replaced or already removed,
    // calling it finds nothing and neither erases nor notifies.
    std::weak_ptr<const T> weak = shared;
    // The list is captured by reference, so the closure must not be called after the registry is
    // gone.
    return [&list, weak, notify] {
        const auto held = weak.lock();
        if (!held) return;
        const auto found = std::find(list.begin(), list.end(), held);
        if (found == list.end()) return;
        list.erase(found);
        notify();
    };
}

// Returns the first record with the id. The pointer stays valid only while that record remains
// registered.
template <class T>
const T* byId(const std::vector<std::shared_ptr<const T>>& list, std::string_view id) {
    for (const auto& entry : list)
        if (entry->id == id) return entry.get();
    return nullptr;
}

// Only ASCII letters are lowered, so "PDF" becomes "pdf"; other bytes pass through unchanged.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

ExtensionRegistry::ExtensionRegistry(Editor& editor) : editor_(editor) {}

void ExtensionRegistry::notify() {
    // Every change to the registrations is announced through the editor's emit.
    editor_.emit();
}

ExtensionRegistry::Unregister ExtensionRegistry::registerCommand(Command command) {
    return put(commands_, std::move(command), [this] { notify(); });
}

ExtensionRegistry::Unregister ExtensionRegistry::registerTool(Tool tool) {
    return put(tools_, std::move(tool), [this] { notify(); });
}

ExtensionRegistry::Unregister ExtensionRegistry::registerImporter(Importer importer) {
    return put(importers_, std::move(importer), [this] { notify(); });
}

ExtensionRegistry::Unregister ExtensionRegistry::registerExporter(Exporter exporter) {
    return put(exporters_, std::move(exporter), [this] { notify(); });
}

void ExtensionRegistry::loadPlugin(const Plugin& plugin) {
    // Loading an id that is already loaded disposes the earlier instance first.
    unloadPlugin(plugin.id);
    std::function<void()> dispose;
    if (plugin.activate) dispose = plugin.activate(*this);
    // A no-op disposer is stored, so the plugin's id is recorded and unloadPlugin can always call
    // what it finds.
    if (!dispose) dispose = [] {};
    disposers_.emplace_back(plugin.id, std::move(dispose));
}

void ExtensionRegistry::unloadPlugin(const std::string& id) {
    const auto it = std::find_if(disposers_.begin(), disposers_.end(),
                                 [&](const auto& entry) { return entry.first == id; });
    if (it == disposers_.end()) return;
    // The entry is taken out before the disposer runs, so a disposer that loads or unloads plugins
    // sees a consistent list.
    const std::function<void()> dispose = std::move(it->second);
    disposers_.erase(it);
    dispose();
}

const Command* ExtensionRegistry::command(std::string_view id) const {
    return byId(commands_, id);
}

const Tool* ExtensionRegistry::tool(std::string_view id) const {
    return byId(tools_, id);
}

const Exporter* ExtensionRegistry::exporter(std::string_view id) const {
    return byId(exporters_, id);
}

bool ExtensionRegistry::isEnabled(const Command& command) const {
    // A command without an isEnabled callback is always enabled.
    return !command.isEnabled || command.isEnabled(editor_);
}

bool ExtensionRegistry::isChecked(const Command& command) const {
    // A command without an isChecked callback is never checked.
    return command.isChecked && command.isChecked(editor_);
}

bool ExtensionRegistry::execute(std::string_view id, const model::Json& args) {
    // Held by value: the command may replace or remove its own registration while it runs.
    std::shared_ptr<const Command> held;
    // Since put keeps ids unique, at most one entry matches.
    for (const auto& entry : commands_)
        if (entry->id == id) held = entry;
    // Unknown or disabled commands report false. An enabled command without run still reports
    // true.
    if (!held || !isEnabled(*held)) return false;
    if (held->run) held->run(editor_, args);
    return true;
}

const Command* ExtensionRegistry::commandForKey(const KeyEvent& event, bool isMac,
                                                MatchOptions options) const {
    // The event's own key is tried first; only if nothing matches is the key rebuilt from the
    // physical code and tried again.
    if (const Command* found = matchCombo(eventCombo(event, isMac), options)) return found;
    if (event.code.empty()) return nullptr;
    const std::optional<std::string> key = keyFromCode(event.code);
    if (!key) return nullptr;
    KeyEvent physical = event;
    physical.key = *key;
    return matchCombo(eventCombo(physical, isMac), options);
}

const Command* ExtensionRegistry::matchCombo(const std::string& combo, MatchOptions options) const {
    // While text is being edited, only commands marked whileEditingText are considered.
    const bool editing = editor_.isEditingText();
    const Command* firstDisabled = nullptr;
    for (const auto& command : commands_) {
        if (editing && !command->whileEditingText) continue;
        const bool matches =
            std::any_of(command->shortcuts.begin(), command->shortcuts.end(),
                        [&](const std::string& s) { return normalizeShortcut(s) == combo; });
        if (!matches) continue;
        // The first enabled match in registration order wins. The first disabled match is returned
        // only when skipDisabled is off.
        if (isEnabled(*command)) return command.get();
        if (!firstDisabled) firstDisabled = command.get();
    }
    return options.skipDisabled ? nullptr : firstDisabled;
}

const Importer* ExtensionRegistry::importerFor(std::string_view fileName,
                                               std::string_view mimeType) const {
    std::string extension;
    // The extension is what follows the last dot, lowercased: "Report.Final.DOCX" gives "docx". A
    // name without a dot can match only by MIME type.
    if (const auto dot = fileName.rfind('.'); dot != std::string_view::npos)
        extension = lowerAscii(fileName.substr(dot + 1));
    for (const auto& importer : importers_) {
        const bool byExtension = !extension.empty() &&
                                 std::find(importer->extensions.begin(), importer->extensions.end(),
                                           extension) != importer->extensions.end();
        const bool byType =
            !mimeType.empty() && std::find(importer->mimeTypes.begin(), importer->mimeTypes.end(),
                                           mimeType) != importer->mimeTypes.end();
        // The first importer matching either extension or MIME type wins. MIME types are compared
        // exactly.
        if (byExtension || byType) return importer.get();
    }
    return nullptr;
}

} // namespace pagora::core
