#pragma once
// What the ribbon shows, without widgets: the tabs visible for the editor's state, the zoom
// slider's logarithmic scale, and each tab's groups of controls bound to command ids. The ribbon
// widget builds itself from these tables and asks the registry for labels and states.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pagora::core {
class Editor;
}

namespace pagora::ui {

struct RibbonTab {
    std::string id;       // "home", … "table"
    std::string labelKey; // "tab.home"
    std::string label;    // English
    bool contextual = false;
};

// The fixed tabs, then the contextual ones the selection calls for: "table" for a selected or
// edited table, else "textBox" for a selected or edited text frame; and, while no text is edited,
// "picture" and "shape" for selected pictures and shapes.
std::vector<RibbonTab> visibleTabs(const core::Editor& editor);
// The remembered tab when it is visible, else "home".
std::string shownTab(const std::vector<RibbonTab>& tabs, const std::string& remembered);

// The zoom slider (0…100) on a logarithmic scale from 0.1 to 16.
int zoomToSlider(double zoom);
double sliderToZoom(int position);

enum class ControlSize { Large, Small, Icon };

// One control of a group: a command button (id), a menu built by the ribbon (menu id with a
// "menu:" prefix, e.g. "menu:align"), a gallery ("gallery:styles", "gallery:shapes"), a colour
// button ("color:fontColor", "color:highlight", "color:fill", "color:line"), a number field
// ("field:columns"), a label ("label:boxPosition"), or a shared picker ("picker:font",
// "picker:size"), which sits in a row above the group's buttons.
struct RibbonControl {
    std::string id;
    ControlSize size = ControlSize::Small;
    std::string label; // overrides the command's label when not empty
};

struct RibbonGroup {
    std::string labelKey;
    std::string label;
    std::vector<RibbonControl> controls;
    std::string launcher{}; // command id of the launcher button, may be empty
};

// The groups of a tab, in order.
std::vector<RibbonGroup> ribbonGroups(const std::string& tabId);

// A single selected or edited text frame's place in its story's chain, counted from 1, and the
// number of frames in the chain; nothing when the story has one frame.
struct ChainPlace {
    int position = 0;
    int count = 0;
};
std::optional<ChainPlace> chainPlace(const core::Editor& editor);

} // namespace pagora::ui
