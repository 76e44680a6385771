/*
 * Builds the menus and the command palette from the command registry. buildAppMenu walks a fixed
 * skeleton for each top-level menu and fills it through one Taker, which hands out each command at
 * most once across the whole menu bar. It then adds the commands the skeleton did not place: by
 * second category segment, then the rest, and finally categories owned by no menu in "Plug-ins".
 * buildContextMenu picks a fixed id list from the editor's state. specOf and menuAccelerator turn
 * menus into the host's JSON description. paletteScore and paletteRows rank commands for the
 * palette, or sort them with an ICU root collator when there is no query.
 */
#include "core/MenuModel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "core/Editor.h"

namespace pagora::core {

namespace {

// The first category segments that a top-level menu owns. Any other first segment, including the
// empty one, ends up under "Plug-ins".
constexpr const char* kMenuIds[] = {"file",    "edit", "view",  "insert", "format",
                                    "arrange", "page", "tools", "help"};

// Returns the text before the first '/', or the whole category when there is no slash:
// "format/text/size" gives "format", and "" gives "".
std::string firstSegment(std::string_view category) {
    return std::string(category.substr(0, category.find('/')));
}

// Returns the text between the first and second '/': "format/text/size" gives "text". A category
// without a slash, such as "format", gives "".
std::string secondSegment(std::string_view category) {
    const auto slash = category.find('/');
    if (slash == std::string_view::npos) return {};
    const auto rest = category.substr(slash + 1);
    return std::string(rest.substr(0, rest.find('/')));
}

// Upper-cases only an ASCII lowercase first letter, so "zoom" becomes "Zoom" and a text starting
// with any other byte is returned unchanged.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
    return text;
}

bool isMenuId(std::string_view id) {
    return std::find(std::begin(kMenuIds), std::end(kMenuIds), id) != std::end(kMenuIds);
}

// Cuts at the last forward or back slash, so "docs/report.pgd" gives "report.pgd". A path without
// a slash comes back whole.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

MenuNode separator() {
    MenuNode node;
    node.kind = MenuNode::Kind::Separator;
    return node;
}

MenuNode submenu(std::string label, std::vector<MenuNode> items) {
    MenuNode node;
    node.kind = MenuNode::Kind::Submenu;
    node.label = std::move(label);
    node.items = std::move(items);
    return node;
}

// The translated label replaces the command's own only when a lookup is given and it knows "cmd."
// + id. Only the first shortcut is shown. An exception from either registry query leaves the item
// disabled instead of aborting the menu build. If isChecked throws after isEnabled succeeded,
// `checked` stays unset.
MenuNode commandNode(const ExtensionRegistry& registry, const Command& command, bool isMac,
                     const LabelLookup& labels) {
    MenuNode node;
    node.id = command.id;
    node.label = command.label;
    if (labels)
        if (auto translated = labels("cmd." + command.id)) node.label = *translated;
    if (!command.shortcuts.empty())
        node.shortcut = displayShortcut(command.shortcuts.front(), isMac);
    try {
        node.enabled = registry.isEnabled(command);
        if (command.isChecked) node.checked = registry.isChecked(command);
    } catch (const std::exception&) {
        node.enabled = false;
    }
    node.icon = command.icon;
    return node;
}

// Takes commands for one menu tree, each at most once.
class Taker {
public:
    // labels_ is held by reference, so the lookup passed in must outlive the Taker. used_ belongs
    // to this Taker alone, so sharing one Taker is what limits each command to one appearance.
    Taker(const ExtensionRegistry& registry, bool isMac, const LabelLookup& labels)
        : registry_(registry), isMac_(isMac), labels_(labels) {}

    // Gives nothing for an unknown id or one already handed out. For example, "page.add" sits in
    // both the Insert and the Page skeleton; Insert is built first, so Page never shows it.
    std::optional<MenuNode> id(std::string_view id) {
        const Command* command = registry_.command(id);
        if (!command || used_.count(command->id)) return std::nullopt;
        used_.insert(command->id);
        return commandNode(registry_, *command, isMac_, labels_);
    }

    // The remaining commands whose category passes the test, in registration order.
    std::vector<MenuNode> matching(const std::function<bool(const std::string&)>& test) {
        // The command is marked used before its node is built, so a later skeleton entry or pass
        // cannot take it again.
        std::vector<MenuNode> out;
        for (const auto& command : registry_.commands()) {
            if (used_.count(command->id) || !test(command->category)) continue;
            used_.insert(command->id);
            out.push_back(commandNode(registry_, *command, isMac_, labels_));
        }
        return out;
    }

    // Matches the category exactly, so cat("edit") takes "edit" commands but leaves "edit/find"
    // ones to their own entry.
    std::vector<MenuNode> category(const std::string& category) {
        return matching([&](const std::string& c) { return c == category; });
    }

private:
    const ExtensionRegistry& registry_;
    bool isMac_;
    const LabelLookup& labels_;
    std::set<std::string> used_;
};

// One entry of a menu's fixed skeleton.
struct Entry {
    // Id and Category read only `arg`. Submenu reads `arg` as the category and `label` as the
    // title. Separator and Recent read neither.
    enum class Kind { Id, Separator, Recent, Category, Submenu };
    Kind kind;
    const char* arg = "";
    const char* label = "";
};

// The shorthands fill the aggregate in field order. `sub` takes the label first but stores the
// category in `arg` and the title in `label`.
Entry id(const char* id) {
    return {Entry::Kind::Id, id};
}
Entry sep() {
    return {Entry::Kind::Separator};
}
Entry cat(const char* category) {
    return {Entry::Kind::Category, category};
}
Entry sub(const char* label, const char* category) {
    return {Entry::Kind::Submenu, category, label};
}

// One top-level menu's id, English title and ordered entries.
struct Skeleton {
    const char* id;
    const char* label;
    std::vector<Entry> entries;
};

// The order matters twice. Within a menu, entries appear as listed. Across menus, the first entry
// naming a command wins. Each `cat` of the menu id sits last, so it only collects commands the
// explicit ids did not take.
std::vector<Skeleton> skeleton() {
    return {
        {"file",
         "File",
         {id("file.new"),
          id("file.open"),
          {Entry::Kind::Recent},
          sep(),
          id("file.close"),
          id("file.save"),
          id("file.saveAs"),
          sep(),
          sub("Export", "file/export"),
          id("file.print"),
          sep(),
          id("file.properties"),
          cat("file")}},
        {"edit",
         "Edit",
         {id("edit.undo"), id("edit.redo"), sep(), id("edit.cut"), id("edit.copy"),
          id("edit.paste"), id("edit.duplicate"), id("edit.delete"), sep(), id("edit.selectAll"),
          id("edit.deselect"), sep(), cat("edit/find"), cat("edit")}},
        {"view",
         "View",
         {id("view.zoomIn"),
          id("view.zoomOut"),
          id("view.actualSize"),
          cat("view/zoom"),
          sep(),
          id("view.rulers"),
          id("view.guides"),
          id("view.margins"),
          id("view.baselines"),
          id("view.frameEdges"),
          id("view.specialChars"),
          id("view.textFlow"),
          sep(),
          id("view.rulerGuides"),
          id("view.gridGuides"),
          id("view.grid"),
          id("view.snapGuides"),
          id("view.snapObjects"),
          id("view.snapGrid"),
          id("view.snapBaseline"),
          sep(),
          id("view.twoPage"),
          id("view.masterPage"),
          id("view.measurement"),
          sep(),
          sub("Window", "view/panels"),
          cat("view")}},
        {"insert",
         "Insert",
         {id("insert.textBox"),
          id("insert.picture"),
          id("insert.pictureFrame"),
          id("insert.table"),
          sub("Shapes", "insert/shapes"),
          sep(),
          id("page.add"),
          sep(),
          id("insert.pageNumber"),
          id("insert.pageCount"),
          id("insert.date"),
          sep(),
          id("insert.lineBreak"),
          id("insert.columnBreak"),
          id("insert.frameBreak"),
          id("insert.nbsp"),
          sep(),
          id("insert.file"),
          id("insert.svgShapes"),
          cat("insert")}},
        {"format",
         "Format",
         {id("format.fontDialog"), id("format.paragraphDialog"), id("format.tabsDialog"), sep(),
          sub("Text", "format/text"), sub("Paragraph", "format/paragraph"), sep(),
          sub("Text Box", "format/frame"), sub("Picture", "format/picture"),
          sub("Shape", "format/shape"), sub("Table", "format/table"), cat("format")}},
        {"arrange",
         "Arrange",
         {id("arrange.group"), id("arrange.ungroup"), sep(), sub("Order", "arrange/order"),
          sub("Align", "arrange/align"), sub("Rotate & Flip", "arrange/rotate"),
          sub("Wrap Text", "arrange/wrap"), sep(), id("arrange.lock"), cat("arrange")}},
        {"page",
         "Page",
         {id("page.add"),
          id("page.duplicate"),
          id("page.delete"),
          sep(),
          id("page.moveUp"),
          id("page.moveDown"),
          sep(),
          id("page.prev"),
          id("page.next"),
          id("edit.goto"),
          sep(),
          id("page.setup"),
          cat("page/orientation"),
          id("page.convertBooklet"),
          sep(),
          id("page.section"),
          id("page.suppressFolio"),
          sep(),
          id("page.newMaster"),
          cat("page/masters"),
          cat("page")}},
        {"tools", "Tools", {cat("tools")}},
        {"help", "Help", {id("app.commandPalette"), sep(), cat("help")}},
    };
}

// Recent-file items carry the full path in their id after "file.openRecent:" and show only the
// base name. An empty list yields one disabled placeholder, and otherwise a separator and "Clear
// Recent" follow. Either way the submenu is never empty, so tidyMenu keeps it.
MenuNode recentSubmenu(const std::vector<std::string>& recent) {
    std::vector<MenuNode> items;
    for (const std::string& path : recent) {
        MenuNode node;
        node.id = "file.openRecent:" + path;
        node.label = baseName(path);
        items.push_back(std::move(node));
    }
    if (recent.empty()) {
        MenuNode none;
        none.id = "file.noRecent";
        none.label = "No recent files";
        none.enabled = false;
        items.push_back(std::move(none));
    } else {
        items.push_back(separator());
        MenuNode clear;
        clear.id = "file.clearRecent";
        clear.label = "Clear Recent";
        items.push_back(std::move(clear));
    }
    return submenu("Open Recent", std::move(items));
}

// Moves every node of `from` onto the end of `to`, keeping their order.
void appendAll(std::vector<MenuNode>& to, std::vector<MenuNode> from) {
    for (MenuNode& node : from)
        to.push_back(std::move(node));
}

// Lowers ASCII letters only; bytes outside A–Z, such as those of UTF-8 text, pass through
// untouched.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Strips spaces and tabs only, from both ends.
std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

// Known menu segments get their fixed English titles, and any other segment is only capitalised,
// e.g. "myplugin" becomes "Myplugin".
std::string groupLabel(const std::string& segment) {
    static const std::pair<const char*, const char*> kGroups[] = {
        {"file", "File"},     {"edit", "Edit"},     {"view", "View"},
        {"insert", "Insert"}, {"format", "Format"}, {"arrange", "Arrange"},
        {"page", "Page"},     {"tools", "Tools"},   {"help", "Help"}};
    for (const auto& [id, label] : kGroups)
        if (segment == id) return label;
    return capitalised(segment);
}

} // namespace

// Children are tidied before the emptiness test, so a submenu that held only separators is dropped
// too. An empty submenu is skipped before the separator test, so the separators around it still
// collapse. For example, [sep, A, sep, sep, empty submenu, sep] becomes [A, sep] and then [A]
// after the trailing pop.
void tidyMenu(std::vector<MenuNode>& items) {
    std::vector<MenuNode> out;
    for (MenuNode& node : items) {
        if (node.kind == MenuNode::Kind::Submenu) {
            tidyMenu(node.items);
            if (node.items.empty()) continue;
        }
        if (node.kind == MenuNode::Kind::Separator &&
            (out.empty() || out.back().kind == MenuNode::Kind::Separator))
            continue;
        out.push_back(std::move(node));
    }
    while (!out.empty() && out.back().kind == MenuNode::Kind::Separator)
        out.pop_back();
    items = std::move(out);
}

// A single Taker serves every menu and the Plug-ins pass, so each command appears once in the
// whole menu bar. Menus come out in skeleton order, with Plug-ins inserted before Help.
std::vector<Menu> buildAppMenu(const ExtensionRegistry& registry,
                               const std::vector<std::string>& recent, bool isMac,
                               const LabelLookup& labels) {
    Taker take(registry, isMac, labels);
    std::vector<Menu> menus;
    for (const Skeleton& menu : skeleton()) {
        Menu out{menu.id, menu.label, {}};
        for (const Entry& entry : menu.entries) {
            switch (entry.kind) {
            case Entry::Kind::Id:
                // Skeleton ids the registry does not know, or that an earlier menu took, are
                // skipped, so the skeleton may name optional commands.
                if (auto node = take.id(entry.arg)) out.items.push_back(std::move(*node));
                break;
            case Entry::Kind::Separator:
                out.items.push_back(separator());
                break;
            case Entry::Kind::Recent:
                out.items.push_back(recentSubmenu(recent));
                break;
            case Entry::Kind::Category:
                appendAll(out.items, take.category(entry.arg));
                break;
            case Entry::Kind::Submenu:
                out.items.push_back(submenu(entry.label, take.category(entry.arg)));
                break;
            }
        }
        // The menu's other commands: submenus by their second category segment, then the rest.
        std::vector<std::string> segments;
        // Collects the distinct second segments of this menu's categories in the order the
        // registry first lists them.
        for (const auto& command : registry.commands()) {
            const std::string second = secondSegment(command->category);
            if (firstSegment(command->category) == menu.id && !second.empty() &&
                std::find(segments.begin(), segments.end(), second) == segments.end())
                segments.push_back(second);
        }
        // A segment whose commands the skeleton already took, such as "text" from "format/text",
        // yields an empty submenu that tidyMenu drops later. Deeper categories such as
        // "format/text/size" are gathered here, because `category` matches exactly.
        for (const std::string& segment : segments)
            out.items.push_back(
                submenu(capitalised(segment), take.matching([&](const std::string& c) {
                    return firstSegment(c) == menu.id && secondSegment(c) == segment;
                })));
        // Separates the segment submenus from the loose commands. If nothing follows it, tidyMenu
        // removes it.
        out.items.push_back(separator());
        // Catches whatever still has this first segment, such as a category with an empty second
        // segment like "tools/".
        appendAll(out.items,
                  take.matching([&](const std::string& c) { return firstSegment(c) == menu.id; }));
        menus.push_back(std::move(out));
    }
    // Commands of categories no menu owns: "Plug-ins", one submenu per first segment.
    Menu plugins{"plugins", "Plug-ins", {}};
    std::vector<std::string> foreign;
    // Foreign first segments are gathered in registration order. An empty first segment, as in
    // category "" or "/x", counts as foreign.
    for (const auto& command : registry.commands()) {
        const std::string first = firstSegment(command->category);
        if (!isMenuId(first) && std::find(foreign.begin(), foreign.end(), first) == foreign.end())
            foreign.push_back(first);
    }
    for (const std::string& segment : foreign) {
        std::vector<MenuNode> items =
            take.matching([&](const std::string& c) { return firstSegment(c) == segment; });
        // Commands without a first segment are listed directly in Plug-ins rather than in an
        // unnamed submenu.
        if (segment.empty())
            appendAll(plugins.items, std::move(items));
        else
            plugins.items.push_back(submenu(capitalised(segment), std::move(items)));
    }
    // Only the items are tidied. A top-level menu left empty, such as Tools with no commands,
    // stays in the bar.
    for (Menu& menu : menus)
        tidyMenu(menu.items);
    tidyMenu(plugins.items);
    // The skeleton's last menu is Help, and the list is never empty, so `end() - 1` places
    // Plug-ins just before Help. An empty Plug-ins menu is left out entirely.
    if (!plugins.items.empty()) menus.insert(menus.end() - 1, std::move(plugins));
    return menus;
}

// Editing text takes precedence over a selection, and otherwise the page-level list is used. An
// empty id stands for a separator. Ids the registry does not know are skipped, and tidyMenu then
// removes the separators this leaves doubled or dangling.
std::vector<MenuNode> buildContextMenu(const ExtensionRegistry& registry, bool isMac,
                                       const LabelLookup& labels) {
    const Editor& editor = registry.editor();
    std::vector<const char*> ids;
    if (editor.isEditingText()) {
        ids = {"edit.cut",
               "edit.copy",
               "edit.paste",
               "",
               "format.fontDialog",
               "format.paragraphDialog",
               "",
               "insert.pageNumber",
               "insert.date",
               "",
               "frame.createLink",
               "frame.prevBox",
               "frame.nextBox",
               "frame.autoflow"};
    } else if (!editor.selectedItems().empty()) {
        const auto items = editor.selectedItems();
        // True when at least one selected item passes the test, so a mixed selection of a picture
        // and a text frame gets both extra groups.
        const auto any = [&](auto test) { return std::any_of(items.begin(), items.end(), test); };
        ids = {"edit.cut",
               "edit.copy",
               "edit.paste",
               "edit.duplicate",
               "edit.delete",
               "",
               "arrange.order.front",
               "arrange.order.back",
               "arrange.group",
               "arrange.ungroup",
               ""};
        if (any([](const auto& i) { return i->template as<model::ImageData>() != nullptr; }))
            ids.insert(ids.end(), {"picture.change", "picture.fit.fill", "picture.fit.fit", ""});
        if (any([](const auto& i) { return i->template as<model::TextFrameData>() != nullptr; }))
            ids.insert(ids.end(), {"format.fontDialog", "", "frame.createLink", "frame.breakLink",
                                   "frame.breakBackLink", "frame.prevBox", "frame.nextBox",
                                   "frame.autoflow", ""});
        ids.insert(ids.end(), {"arrange.wrap.box", "arrange.lock"});
    } else {
        ids = {"edit.paste",       "edit.selectAll",     "",           "insert.textBox",
               "insert.picture",   "insert.table",       "",           "page.add",
               "page.section",     "page.suppressFolio", "page.setup", "",
               "view.rulerGuides", "view.guides"};
    }
    std::vector<MenuNode> items;
    for (const char* id : ids) {
        if (*id == '\0') {
            items.push_back(separator());
            continue;
        }
        if (const Command* command = registry.command(id))
            items.push_back(commandNode(registry, *command, isMac, labels));
    }
    tidyMenu(items);
    return items;
}

// Splits the shortcut at each '+' and trims the parts; the last part is the key and the others are
// modifiers. "Mod+Shift+Z" gives modifiers CmdOrCtrl and Shift and the key Z, so
// "CmdOrCtrl+Shift+Z". Modifier names other than mod, ctrl, alt and shift are dropped.
std::optional<std::string> menuAccelerator(std::string_view shortcut) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The loop runs one past the end to push the last part, so `parts` always holds at least one
    // element and `back()` is valid. An empty shortcut gives [""], an empty key, and then nothing.
    for (std::size_t i = 0; i <= shortcut.size(); ++i)
        if (i == shortcut.size() || shortcut[i] == '+') {
            parts.push_back(trim(shortcut.substr(start, i - start)));
            start = i + 1;
        }
    std::string key = parts.back();
    // A trailing "++" means the key is '+'. "Ctrl++" splits into ["Ctrl", "", ""]; one empty part
    // is popped here, the key becomes "+", and the pop below leaves ["Ctrl"], giving "Ctrl+Plus".
    if (key.empty() && parts.size() >= 2 && parts[parts.size() - 2].empty()) {
        parts.pop_back();
        key = "+";
    }
    parts.pop_back();
    std::vector<std::string> modifiers;
    for (const std::string& part : parts) {
        const std::string m = lower(part);
        if (m == "mod") modifiers.push_back("CmdOrCtrl");
        if (m == "ctrl") modifiers.push_back("Ctrl");
        if (m == "alt") modifiers.push_back("Alt");
        if (m == "shift") modifiers.push_back("Shift");
    }
    const std::string lowered = lower(key);
    // An F followed by one or more digits, in either case, such as "F5". Only such a key may go
    // without modifiers.
    const bool functionKey = lowered.size() >= 2 && lowered[0] == 'f' &&
                             std::all_of(lowered.begin() + 1, lowered.end(),
                                         [](char c) { return c >= '0' && c <= '9'; });
    // A shortcut left with no recognised modifier, for example "Meta+K" or a plain "K", gets no
    // accelerator.
    if (key.empty() || (modifiers.empty() && !functionKey)) return std::nullopt;
    std::string name = key;
    if (key == "+")
        name = "Plus";
    else if (lowered == "space")
        name = "Space";
    else if (lowered == "enter")
        name = "Enter";
    else if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        name = std::string(1, char(key[0] - 'a' + 'A'));
    std::string out;
    for (const std::string& m : modifiers)
        out += m + "+";
    return out + name;
}

namespace {

// Submenus recurse. The three clipboard commands become the host's predefined cut, copy and paste
// entries, without their label, enabled state or accelerator. Toggles get type "check".
model::Json specOf(const MenuNode& node, const ExtensionRegistry& registry) {
    switch (node.kind) {
    case MenuNode::Kind::Separator:
        return {{"type", "separator"}};
    case MenuNode::Kind::Submenu: {
        model::Json items = model::Json::array();
        for (const MenuNode& child : node.items)
            items.push_back(specOf(child, registry));
        return {{"type", "submenu"}, {"label", node.label}, {"items", std::move(items)}};
    }
    case MenuNode::Kind::Command:
        break;
    }
    if (node.id == "edit.cut") return {{"type", "predefined"}, {"which", "cut"}};
    if (node.id == "edit.copy") return {{"type", "predefined"}, {"which", "copy"}};
    if (node.id == "edit.paste") return {{"type", "predefined"}, {"which", "paste"}};
    model::Json item = {
        {"type", node.checked ? "check" : "item"}, {"id", node.id}, {"label", node.label}};
    // The accelerator comes from the registry command's first shortcut, not from the node's
    // display text. Nodes with no registry command, such as recent files, get none.
    if (const Command* command = registry.command(node.id); command && !command->shortcuts.empty())
        if (auto accelerator = menuAccelerator(command->shortcuts.front()))
            item["accelerator"] = *accelerator;
    item["enabled"] = node.enabled;
    if (node.checked) item["checked"] = *node.checked;
    return item;
}

} // namespace

// Wraps each top-level menu as a labelled submenu, in the given order.
model::Json nativeMenuSpec(const std::vector<Menu>& menus, const ExtensionRegistry& registry) {
    model::Json out = model::Json::array();
    for (const Menu& menu : menus) {
        model::Json items = model::Json::array();
        for (const MenuNode& node : menu.items)
            items.push_back(specOf(node, registry));
        out.push_back({{"type", "submenu"}, {"label", menu.label}, {"items", std::move(items)}});
    }
    return out;
}

// A fixed bar built without the registry. An empty accelerator string means none, which is why the
// About item has no "accelerator" key.
model::Json defaultNativeMenuSpec() {
    const auto item = [](const char* id, const char* label, const char* accelerator) {
        model::Json j = {{"type", "item"}, {"id", id}, {"label", label}, {"enabled", true}};
        if (*accelerator) j["accelerator"] = accelerator;
        return j;
    };
    const auto menu = [](const char* label, model::Json items) {
        return model::Json{{"type", "submenu"}, {"label", label}, {"items", std::move(items)}};
    };
    return model::Json::array({
        menu("File",
             {item("file.new", "New…", "CmdOrCtrl+N"), item("file.open", "Open…", "CmdOrCtrl+O"),
              item("file.save", "Save", "CmdOrCtrl+S"),
              item("file.saveAs", "Save As…", "CmdOrCtrl+Shift+S"),
              item("file.exportPdf", "Export PDF…", "CmdOrCtrl+Shift+E"),
              item("file.print", "Print…", "CmdOrCtrl+P")}),
        menu("Edit", {item("edit.undo", "Undo", "CmdOrCtrl+Z"),
                      item("edit.redo", "Redo", "CmdOrCtrl+Shift+Z"),
                      {{"type", "separator"}},
                      {{"type", "predefined"}, {"which", "cut"}},
                      {{"type", "predefined"}, {"which", "copy"}},
                      {{"type", "predefined"}, {"which", "paste"}},
                      item("edit.selectAll", "Select All", "CmdOrCtrl+A")}),
        menu("View", model::Json::array()),
        menu("Insert", model::Json::array()),
        menu("Format", model::Json::array()),
        menu("Arrange", model::Json::array()),
        menu("Page", model::Json::array()),
        menu("Help", {item("help.about", "About Pagora DTP", "")}),
    });
}

// Both texts are compared lower-cased, and the query is trimmed first. A substring hit scores 1000
// − 2·position − 0.1·(extra length), plus 200 at a word start. For "zoom" in "view zoom in
// view.zoomin", the position is 5 and the lengths are 24 and 4: 1000 − 10 − 2 + 200 = 1188.
double paletteScore(std::string_view rawQuery, std::string_view searchText) {
    const std::string q = lower(trim(rawQuery));
    const std::string h = lower(searchText);
    if (q.empty()) return 0;
    if (const auto i = h.find(q); i != std::string::npos) {
        // `q` was found inside `h`, so `h.size() - q.size()` cannot wrap around.
        double score = 1000 - 2.0 * double(i) - 0.1 * double(h.size() - q.size());
        if (i == 0 || h[i - 1] == ' ') score += 200;
        return score;
    }
    // This is the fallback for a query that is not a substring. Query letters are matched greedily
    // from the left. Each match scores 10 + 5·run, plus 15 after a space or '/', and a mismatch
    // resets the run. For "zi" in "view zoom in", 'z' at index 5 scores 30 and 'i' at index 10
    // scores 30, giving 60. An unmatched letter gives −1.
    double score = 0;
    std::size_t matched = 0;
    int run = 0;
    for (std::size_t i = 0; i < h.size() && matched < q.size(); ++i) {
        if (h[i] == q[matched]) {
            ++run;
            score += 10 + 5 * run;
            if (i == 0 || h[i - 1] == ' ' || h[i - 1] == '/') score += 15;
            ++matched;
        } else {
            run = 0;
        }
    }
    return matched == q.size() ? score : -1;
}

// Every registered command gets a row with its translated label and a lower-case search text. The
// row list is capped at 200 only after ordering, so the best or first rows are the ones kept.
std::vector<PaletteRow> paletteRows(const ExtensionRegistry& registry, std::string_view query,
                                    bool isMac, const LabelLookup& labels) {
    std::vector<PaletteRow> rows;
    for (const auto& command : registry.commands()) {
        PaletteRow row;
        const std::string first = firstSegment(command->category);
        // Commands without a first segment get an empty group.
        row.group = first.empty() ? std::string() : groupLabel(first);
        row.node = commandNode(registry, *command, isMac, labels);
        row.search = lower(row.group + " " + row.node.label + " " + command->id);
        rows.push_back(std::move(row));
    }
    const std::string q = trim(query);
    if (!q.empty()) {
        std::vector<std::pair<double, PaletteRow>> scored;
        for (PaletteRow& row : rows) {
            const double score = paletteScore(q, row.search);
            // A negative score means some query letter is missing, and the row is dropped.
            if (score < 0) continue;
            // Disabled commands lose 50 points. Because the sort is stable, equal scores keep
            // registration order.
            scored.emplace_back(score - (row.node.enabled ? 0 : 50), std::move(row));
        }
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        rows.clear();
        for (auto& [score, row] : scored)
            rows.push_back(std::move(row));
    } else {
        // A root-locale collator orders labels by Unicode rules rather than by byte.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> collator(
            icu::Collator::createInstance(icu::Locale::getRoot(), status));
        const auto less = [&](const std::string& a, const std::string& b) {
            // If the collator could not be created, plain byte comparison is used instead.
            if (!collator || U_FAILURE(status)) return a < b;
            UErrorCode compare = U_ZERO_ERROR;
            return collator->compareUTF8(a, b, compare) == UCOL_LESS;
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const PaletteRow& a, const PaletteRow& b) {
            if (a.group != b.group) return less(a.group, b.group);
            return less(a.node.label, b.node.label);
        });
    }
    if (rows.size() > 200) rows.resize(200);
    return rows;
}

} // namespace pagora::core
