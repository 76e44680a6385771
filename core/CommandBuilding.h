#pragma once
// Shorthands the built-in command tables share: a command record from its columns, and the ids
// of the selected items.

#include <functional>
#include <string>
#include <vector>

#include "core/Editor.h"
#include "core/ExtensionRegistry.h"

namespace pagora::core::commands {

using Predicate = std::function<bool(const Editor&)>;
using Run = std::function<void(Editor&, const model::Json&)>;

inline Command make(std::string id, std::string label, std::vector<std::string> shortcuts,
                    std::string category, Predicate enabled, Run run, Predicate checked = {}) {
    Command c;
    c.id = std::move(id);
    c.label = std::move(label);
    c.shortcuts = std::move(shortcuts);
    c.category = std::move(category);
    c.isEnabled = std::move(enabled);
    c.run = std::move(run);
    c.isChecked = std::move(checked);
    return c;
}

inline std::vector<std::string> selectedIds(const Editor& editor) {
    std::vector<std::string> ids;
    for (const auto& item : editor.selectedItems())
        ids.push_back(item->id);
    return ids;
}

} // namespace pagora::core::commands
