#pragma once
// The window's menu bar drawn from a native menu description (the host's menu bar on this
// platform): items report their id, predefined entries (cut, copy, paste, undo, redo, select
// all) act on their own.

#include <functional>
#include <string>

#include "model/Json.h"

class QMenu;
class QMenuBar;

namespace pagora::ui {

// Replaces the bar's menus with the description's. `choose` receives an item's id; `predefined`
// the system entry ("cut", …) to perform.
void fillMenuBar(QMenuBar* bar, const model::Json& menus,
                 const std::function<void(const std::string& id)>& choose,
                 const std::function<void(const std::string& which)>& predefined);

// An accelerator as this platform shows it: "CmdOrCtrl+Shift+Z" → "Ctrl+Shift+Z".
std::string acceleratorText(const std::string& accelerator);

} // namespace pagora::ui
