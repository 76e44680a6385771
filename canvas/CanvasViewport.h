#pragma once
// The canvas's viewport maths without any widget: which pages are shown together and where they
// lie, page and view coordinates, fitting, zooming about a point, the pasteboard and the scroll
// limits, wheel steps and the rulers' tick marks. The canvas widget feeds it sizes and input and
// draws what it computes; tests drive it with plain numbers.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "model/Units.h"

namespace pagora::canvas {

inline constexpr double MIN_ZOOM = 0.05;
inline constexpr double MAX_ZOOM = 32;
// Thickness of the rulers along the top and left edges (logical px).
inline constexpr int kRulerSize = 20;

enum class SpreadView { Single, TwoPage };
enum class FitMode { Page, Width };

// Which side of a master a placement shows: None for a page and for a master without a left
// side.
enum class MasterSide { None, Left, Right };

// One page shown on the canvas, in spread coordinates (points; pages side by side at y = 0).
// While a master is edited its placements show the master (pageIndex -1).
struct PagePlacement {
    PagePlacement(int pageIndex = 0, double x = 0, double y = 0, double width = 0,
                  double height = 0, std::string masterId = {}, MasterSide side = MasterSide::None)
        : pageIndex(pageIndex), x(x), y(y), width(width), height(height),
          masterId(std::move(masterId)), side(side) {}
    int pageIndex = 0;
    double x = 0, y = 0, width = 0, height = 0;
    std::string masterId;
    MasterSide side = MasterSide::None;
    bool isMaster() const { return !masterId.empty(); }
    friend bool operator==(const PagePlacement&, const PagePlacement&) = default;
};

// The pages shown together with page `pageIndex`: the page alone in single view; in two-page view
// the facing pair (the first page alone) of a facing publication, or pairs (0,1), (2,3), … of
// another.
std::vector<int> spreadPages(const model::Publication& document, int pageIndex, SpreadView view);

// The placements of the spread holding the active page: side by side, with no gap between facing
// pages and 24 points between others; a facing spread's lone first page sits right of the spine.
std::vector<PagePlacement> layoutSpread(const model::Publication& document, int activePage,
                                        SpreadView view);

// The placements of a master being edited: its left side at x = 0 and its right side one page
// width further when it has a left side, else the master alone at x = 0. Empty for an unknown
// master.
std::vector<PagePlacement> layoutMaster(const model::Publication& document,
                                        const std::string& masterId);

// The page whose margins a placement shows: its own, or for a master side that of a left-hand
// page (left side) or a right-hand page (right side, one-sided master).
int marginsPageOf(const model::Publication& document, const PagePlacement& placement);

// The x of the spine between exactly two touching placements, or nothing.
std::optional<double> spineX(const std::vector<PagePlacement>& placements);

// Wheel input in the platform's units.
enum class WheelUnit { Pixels, Lines, Pages };
struct WheelInput {
    double dx = 0, dy = 0;
    WheelUnit unit = WheelUnit::Pixels;
    bool zoomModifier = false; // Ctrl (Cmd on macOS)
    bool shift = false;
    double x = 0, y = 0; // pointer position (view px)
};

// One ruler tick: its position along the ruler (view px), its length and, for major ticks, the
// label.
struct RulerTick {
    double position = 0;
    double length = 0;
    std::string label;
};

class CanvasViewport {
public:
    double zoom() const { return zoom_; }
    double scrollX() const { return scrollX_; }
    double scrollY() const { return scrollY_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Where the usable area starts: the ruler thickness when rulers show, else 0.
    int inset() const { return inset_; }
    const std::vector<PagePlacement>& placements() const { return placements_; }

    // The view size in logical px (at least 1 × 1); the scroll is limited again.
    void setSize(double width, double height);
    void setRulers(bool shown);
    // Replaces the placed pages; the scroll is limited again.
    void setPlacements(std::vector<PagePlacement> placements);

    // Page point of a placement to view px, and back.
    model::Point pageToView(model::Point page, const PagePlacement& placement) const;
    model::Point viewToPage(model::Point view, const PagePlacement& placement) const;
    // The page-to-view matrix of a placement.
    model::Matrix pageMatrix(const PagePlacement& placement) const;

    // Zooms so the placements fill the usable area less a 24 px border (mode Width: their
    // width), centred (Width: aligned to the top).
    void fit(FitMode mode);
    // Sets the zoom (clamped to MIN_ZOOM…MAX_ZOOM) keeping the spread point under the view point
    // (x, y) fixed.
    void zoomAbout(double zoom, double x, double y);
    // Zooms about the centre of the usable area.
    void zoomTo(double zoom);
    void scrollBy(double dx, double dy);
    void scrollTo(double x, double y);
    // Centres the view on a spread rectangle; with `top` a tall one is aligned to its top.
    void centerOn(const model::Rect& spreadRect, bool top);
    // Scrolls or zooms as the wheel asks.
    void wheel(const WheelInput& input);
    // Scrolls the least that brings a rectangle in view px at least 40 px inside the usable area
    // on each axis; on an axis where it cannot fit, its start stays in view.
    void scrollIntoView(const model::Rect& viewRect);

    // The spread area one may scroll over: the placements grown by 0.6 of their larger side plus
    // 72 points on every side.
    model::Rect pasteboard() const;
    // The union of the placements (a 612 × 792 page at the origin when there are none).
    model::Rect placementBounds() const;

    // Where the rulers count from, in view px: the zero point (page points) of the placement.
    model::Point rulerOrigin(const PagePlacement& placement, model::Point zero) const {
        return pageToView(zero, placement);
    }

    // Ticks along the top (horizontal) or left ruler for the publication's unit, with the origin
    // at `origin` (view px of the zero point along that axis); empty beyond 5000 ticks.
    std::vector<RulerTick> rulerTicks(model::Unit unit, double origin, bool horizontal) const;

private:
    void limitScroll();

    double zoom_ = 1;
    double scrollX_ = 0, scrollY_ = 0;
    int width_ = 1, height_ = 1;
    int inset_ = kRulerSize;
    std::vector<PagePlacement> placements_;
};

} // namespace pagora::canvas
