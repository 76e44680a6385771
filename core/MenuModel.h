#pragma once
// The menus built from the command registry: the application menu (drawn in the window, or
// handed to the platform as a native menu description), the canvas's context menu, and the
// rows and scores of the command palette. Every command appears at most once per menu tree.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ExtensionRegistry.h"
#include "model/Json.h"

namespace pagora::core {

struct MenuNode {
    enum class Kind { Command, Separator, Submenu };
    Kind kind = Kind::Command;
    std::string id;       // command id, or the item id of a recent-file entry
    std::string label;    // the command's label, or the submenu's
    std::string shortcut; // the first shortcut as the platform shows it
    bool enabled = true;
    std::optional<bool> checked; // present for toggles
    std::string icon;
    std::vector<MenuNode> items; // of a submenu
};

// One top-level menu: its id ("file", "edit", …, "plugins", "help") and its entries.
struct Menu {
    std::string id;
    std::string label;
    std::vector<MenuNode> items;
};

// The label a command shows: its translation when the lookup knows "cmd." + id, else its own.
using LabelLookup = std::function<std::optional<std::string>(const std::string& key)>;

// The application menu: the fixed skeleton in order, each menu's remaining commands by category,
// foreign categories in "Plug-ins" before "Help", Open Recent with the recent paths, tidied.
std::vector<Menu> buildAppMenu(const ExtensionRegistry& registry,
                               const std::vector<std::string>& recent, bool isMac,
                               const LabelLookup& labels = {});

// The canvas's context menu for the editor's state (editing text, items selected, nothing).
std::vector<MenuNode> buildContextMenu(const ExtensionRegistry& registry, bool isMac,
                                       const LabelLookup& labels = {});

// Drops separators at the start and end and doubled ones, and empty submenus, recursively.
void tidyMenu(std::vector<MenuNode>& items);

// The native menu accelerator of a shortcut ("Mod+Shift+Z" → "CmdOrCtrl+Shift+Z"); none for a
// shortcut without modifiers unless its key is a function key.
std::optional<std::string> menuAccelerator(std::string_view shortcut);

// The host's menu description of the application menu.
model::Json nativeMenuSpec(const std::vector<Menu>& menus, const ExtensionRegistry& registry);

// The menu bar the host shows until the application sends its own.
model::Json defaultNativeMenuSpec();

// One row of the command palette.
struct PaletteRow {
    std::string group;
    MenuNode node;
    std::string search; // lower case: group + " " + label + " " + id
};

// The score of a query against a search text: 0 for an empty query, a substring match scored by
// its position (word starts favoured), else a subsequence match scored by runs, else −1.
double paletteScore(std::string_view query, std::string_view searchText);

// The rows to list for the query: by descending score (disabled commands lose 50), or without a
// query all rows by group then label; at most 200.
std::vector<PaletteRow> paletteRows(const ExtensionRegistry& registry, std::string_view query,
                                    bool isMac, const LabelLookup& labels = {});

} // namespace pagora::core
