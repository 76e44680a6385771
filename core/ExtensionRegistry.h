#pragma once
// The extension registry: every command, drawing tool, content importer and exporter the program
// offers, in registration order. Menus, ribbon, palette and keys all run commands through it, and
// it resolves key presses to commands. Re-registering an id replaces the record in place, so the
// record keeps its position (and, where shortcuts coincide, its precedence).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Shortcuts.h"
#include "model/Geometry.h"
#include "model/Json.h"

namespace pagora::core {

class Editor;

// A user action that is not direct manipulation on the canvas.
struct Command {
    std::string id;    // dotted, e.g. "edit.undo"
    std::string label; // English; translations live under "cmd." + id
    // The first shortcut is the one menus show.
    std::vector<std::string> shortcuts;
    std::string category; // "menu" or "menu/submenu"
    std::string icon;
    // False: the shortcut does nothing while text is edited (plain keys type instead).
    bool whileEditingText = true;
    // Absent: always enabled. Presence of isChecked makes the command a toggle.
    std::function<bool(const Editor&)> isEnabled;
    std::function<bool(const Editor&)> isChecked;
    std::function<void(Editor&, const model::Json& args)> run;
};

struct Tool {
    std::string id;
    std::string label;
    std::string shortcut;
    std::string cursor; // "default", "crosshair", "grab" or "zoom-in"
};

// What a content import returns: the first item it inserted (none when nothing was) and the
// warnings to show.
struct ContentImportResult {
    std::optional<std::string> itemId;
    std::vector<std::string> warnings;
};

// Places a file's content into the open publication as one undoable step; throws on failure.
struct Importer {
    std::string id;
    std::string label;
    std::vector<std::string> extensions; // lower case, without dots
    std::vector<std::string> mimeTypes;
    std::function<ContentImportResult(Editor&, std::span<const std::uint8_t> bytes,
                                      const std::string& fileName,
                                      std::optional<model::Point> dropPoint)>
        import;
};

// Writes the publication (or a page of it) in another format.
struct Exporter {
    std::string id;
    std::string label;
    std::string extension;
    std::string mimeType;
    std::function<std::vector<std::uint8_t>(Editor&, const model::Json& options)> exportBytes;
};

// A bundle of registrations that can be unloaded as a whole.
struct Plugin {
    std::string id;
    // Registers what the plug-in adds; returns how to take it away again (may be empty).
    std::function<std::function<void()>(class ExtensionRegistry&)> activate;
};

struct MatchOptions {
    bool skipDisabled = false;
};

class ExtensionRegistry {
public:
    using Unregister = std::function<void()>;

    explicit ExtensionRegistry(Editor& editor);
    ExtensionRegistry(const ExtensionRegistry&) = delete;
    ExtensionRegistry& operator=(const ExtensionRegistry&) = delete;

    Editor& editor() const { return editor_; }

    // Each returns a function that removes the record again, but only while it is still the
    // registered one. Registering and removing notify the editor.
    Unregister registerCommand(Command command);
    Unregister registerTool(Tool tool);
    Unregister registerImporter(Importer importer);
    Unregister registerExporter(Exporter exporter);

    // Unloads a plug-in of the same id first, then activates this one.
    void loadPlugin(const Plugin& plugin);
    void unloadPlugin(const std::string& id);

    const std::vector<std::shared_ptr<const Command>>& commands() const { return commands_; }
    const std::vector<std::shared_ptr<const Tool>>& tools() const { return tools_; }
    const std::vector<std::shared_ptr<const Importer>>& importers() const { return importers_; }
    const std::vector<std::shared_ptr<const Exporter>>& exporters() const { return exporters_; }
    const Command* command(std::string_view id) const;
    const Tool* tool(std::string_view id) const;
    const Exporter* exporter(std::string_view id) const;

    bool isEnabled(const Command& command) const;
    bool isChecked(const Command& command) const;

    // Runs the command; false (and nothing changes) when it is unknown or disabled.
    bool execute(std::string_view id, const model::Json& args = nullptr);

    // The command a key press stands for: the event's own combination first, then (when the
    // event names its physical key) the combination with the key the physical key stands for.
    const Command* commandForKey(const KeyEvent& event, bool isMac,
                                 MatchOptions options = {}) const;
    // The first enabled command, in registration order, with a shortcut of this combination
    // (commands that ignore their shortcut while text is edited are passed over then); else the
    // first disabled one unless skipDisabled.
    const Command* matchCombo(const std::string& combo, MatchOptions options = {}) const;

    // The first importer whose extensions hold the file's last extension (lower-cased) or whose
    // MIME types hold the type.
    const Importer* importerFor(std::string_view fileName, std::string_view mimeType = {}) const;

private:
    void notify();

    Editor& editor_;
    std::vector<std::shared_ptr<const Command>> commands_;
    std::vector<std::shared_ptr<const Tool>> tools_;
    std::vector<std::shared_ptr<const Importer>> importers_;
    std::vector<std::shared_ptr<const Exporter>> exporters_;
    std::vector<std::pair<std::string, std::function<void()>>> disposers_;
};

} // namespace pagora::core
