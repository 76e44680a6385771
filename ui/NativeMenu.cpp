/*
 * Turns a JSON menu description into menus and actions on a QMenuBar, recursing into submenus.
 * Each action's triggered signal calls `choose` with the item's id, or `predefined` with a
 * predefined entry's name; the menu is the connection's context object. acceleratorText rewrites
 * "CmdOrCtrl" for the platform before the shortcut text is appended after a tab.
 */
#include "ui/NativeMenu.h"

#include <QMenu>
#include <QMenuBar>

namespace pagora::ui {

namespace {

// Entry types are separator, submenu, predefined, item and check; an entry with any other or no
// type is skipped without a placeholder.
void fillMenu(QMenu* menu, const model::Json& items,
              const std::function<void(const std::string&)>& choose,
              const std::function<void(const std::string&)>& predefined) {
    for (const model::Json& entry : items) {
        const std::string type = entry.value("type", "");
        if (type == "separator") {
            menu->addSeparator();
        } else if (type == "submenu") {
            fillMenu(menu->addMenu(QString::fromStdString(entry.value("label", ""))),
                     entry.value("items", model::Json::array()), choose, predefined);
        } else if (type == "predefined") {
            // Text after the tab is shown in the menu's shortcut column.
            static const std::pair<const char*, const char*> kEntries[] = {
                {"cut", "Cut\tCtrl+X"},         {"copy", "Copy\tCtrl+C"},
                {"paste", "Paste\tCtrl+V"},     {"undo", "Undo\tCtrl+Z"},
                {"redo", "Redo\tCtrl+Shift+Z"}, {"selectAll", "Select All\tCtrl+A"}};
            const std::string which = entry.value("which", "");
            const char* label = nullptr;
            for (const auto& [id, text] : kEntries)
                if (which == id) label = text;
            // An unknown predefined name becomes a separator rather than being dropped.
            if (!label) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromUtf8(label));
            // `which` is captured by value because the JSON entry no longer exists when the action
            // fires.
            QObject::connect(action, &QAction::triggered, menu,
                             [predefined, which] { predefined(which); });
        } else if (type == "item" || type == "check") {
            QString text = QString::fromStdString(entry.value("label", ""));
            // A non-string accelerator is ignored. "enabled" defaults to true and "checked" to
            // false, and a missing id reaches `choose` as an empty string.
            if (entry.contains("accelerator") && entry["accelerator"].is_string())
                text += QStringLiteral("\t") +
                        QString::fromStdString(acceleratorText(entry["accelerator"]));
            QAction* action = menu->addAction(text);
            action->setEnabled(entry.value("enabled", true));
            if (type == "check") {
                action->setCheckable(true);
                action->setChecked(entry.value("checked", false));
            }
            QObject::connect(action, &QAction::triggered, menu,
                             [choose, id = entry.value("id", "")] { choose(id); });
        }
    }
}

} // namespace

// Every occurrence is replaced; each search restarts from the beginning, which cannot loop because
// "Cmd" and "Ctrl" do not contain "CmdOrCtrl". On macOS "CmdOrCtrl+Shift+Z" becomes "Cmd+Shift+Z".
std::string acceleratorText(const std::string& accelerator) {
    std::string out = accelerator;
    const std::string from = "CmdOrCtrl";
#ifdef Q_OS_MACOS
    const std::string to = "Cmd";
#else
    const std::string to = "Ctrl";
#endif
    for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from))
        out.replace(at, from.size(), to);
    return out;
}

// Clearing first makes the description replace the previous menus; a description that is not an
// array leaves the bar empty.
void fillMenuBar(QMenuBar* bar, const model::Json& menus,
                 const std::function<void(const std::string& id)>& choose,
                 const std::function<void(const std::string& which)>& predefined) {
    bar->clear();
    if (!menus.is_array()) return;
    for (const model::Json& menu : menus)
        fillMenu(bar->addMenu(QString::fromStdString(menu.value("label", ""))),
                 menu.value("items", model::Json::array()), choose, predefined);
}

} // namespace pagora::ui
