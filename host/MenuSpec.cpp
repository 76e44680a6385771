/*
 * Checks a JSON menu-bar description and reports the first problem it finds as a sentence for the
 * user. menuSpecProblem requires a list whose elements are all submenu objects and walks each of
 * them with entryProblem. entryProblem recurses into submenu items one level deeper each time,
 * sharing one counter across the whole walk, so the entry limit applies to the whole bar rather
 * than to one submenu.
 */
#include "host/MenuSpec.h"

#include <vector>

namespace pagora::host {

namespace {

bool isString(const model::Json& entry, const char* key) {
    return entry.contains(key) && entry[key].is_string();
}

// Counts the entry before checking it, so malformed entries also use up the limit; `depth` is this
// entry's nesting level, and with kMaxMenuDepth at 8 a submenu found at depth 8 is refused.
std::optional<std::string> entryProblem(const model::Json& entry, int depth, int& count) {
    if (++count > kMaxMenuEntries) return "too many menu entries";
    if (!entry.is_object() || !isString(entry, "type")) return "a menu entry has no type";
    const std::string type = entry["type"].get<std::string>();
    if (type == "separator") return std::nullopt;
    if (type == "predefined") {
        if (!isString(entry, "which")) return "a predefined entry names no system entry";
        return std::nullopt;
    }
    if (type == "item" || type == "check") {
        if (!isString(entry, "id") || !isString(entry, "label"))
            return "a menu item needs an id and a label";
        if (entry.contains("accelerator") && !entry["accelerator"].is_string())
            return "an accelerator must be text";
        if (entry.contains("enabled") && !entry["enabled"].is_boolean())
            return "\"enabled\" must be true or false";
        // Only check items must carry "checked"; any item may leave out "enabled" and
        // "accelerator".
        if (type == "check" && (!entry.contains("checked") || !entry["checked"].is_boolean()))
            return "a check item needs \"checked\"";
        return std::nullopt;
    }
    if (type == "submenu") {
        if (depth >= kMaxMenuDepth) return "submenus nest too deeply";
        if (!isString(entry, "label") || !entry.contains("items") || !entry["items"].is_array())
            return "a submenu needs a label and items";
        for (const model::Json& child : entry["items"])
            if (auto problem = entryProblem(child, depth + 1, count)) return problem;
        return std::nullopt;
    }
    return "unknown menu entry type \"" + type + "\"";
}

} // namespace

std::optional<std::string> menuSpecProblem(const model::Json& menus) {
    if (!menus.is_array()) return "the menu bar must be a list of submenus";
    int count = 0;
    for (const model::Json& menu : menus) {
        if (!menu.is_object() || menu.value("type", "") != "submenu")
            return "every top-level entry must be a submenu";
        if (auto problem = entryProblem(menu, 1, count)) return problem;
    }
    return std::nullopt;
}

} // namespace pagora::host
