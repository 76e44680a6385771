#pragma once
// How the publication is shown: zoom, the page or master on screen, and the display and snapping
// switches. None of it is part of the publication or of the undo history.

#include <optional>
#include <string>

namespace pagora::core {

enum class SpreadMode { Single, TwoPage };

struct GridSpacing {
    double x = 18; // points
    double y = 18;
    friend bool operator==(const GridSpacing&, const GridSpacing&) = default;
};

struct ViewState {
    double zoom = 1;
    int activePage = 0;
    // The master shown and edited instead of a page, or none.
    std::optional<std::string> editingMasterId;
    bool showGuides = true;
    bool showMargins = true;
    bool showBaselines = false;
    bool showRulers = true;
    bool showFrameEdges = true;
    bool showSpecialChars = false;
    bool snapToGuides = true;
    bool snapToObjects = true;
    // Two-page spreads are the default for facing publications (set when a publication is
    // opened or created).
    SpreadMode spread = SpreadMode::Single;
    bool showGrid = false;
    bool snapToGrid = false;
    GridSpacing grid;
    bool snapToBaseline = false;
    double snapTolerance = 6;
    bool showTextFlow = false;
    friend bool operator==(const ViewState&, const ViewState&) = default;
};

} // namespace pagora::core
