#pragma once
// The select tool's gestures without a widget: the selection box and its handles, the move with
// its axis lock, threshold, snapping and duplicate decision, resizing in an item's own frame or by
// the bounds of several items, rotating with 15° steps, dragging a line's ends, the measurement
// tip and the nudge step. Positions are page points unless named screen positions (logical px).

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/Snapping.h"
#include "model/Geometry.h"
#include "model/Item.h"
#include "model/Units.h"

namespace pagora::canvas {

enum class HandleId { NW, N, NE, E, SE, S, SW, W, Rotate, Start, End };

struct Handle {
    HandleId id = HandleId::NW;
    model::Point screen;
};

// The fractions of the selection box at which a box handle sits.
model::Point handleFractions(HandleId id);

// What the handles and the resize work on: a single non-group item's own box (with its rotation
// and flips), else the axis-aligned union of the items' bounds.
struct SelectionBox {
    double width = 0, height = 0;
    model::Matrix toPage;  // maps (0, 0)–(width, height) to the page
    model::ItemPtr single; // the one selected item, when exactly one is selected
    bool ownFrame = false; // the box is `single`'s own box
    model::Rect bounds;    // union of the axis-aligned bounds
};
SelectionBox selectionBox(const std::vector<model::ItemPtr>& items);

// The handles of a selection (none for an empty one; the caller leaves them out while text is
// edited or an item is locked). A single unrotated line gets its two ends; anything else the box
// handles, without n and s below 24 px of width on screen and without e and w below 24 px of
// height, then the rotate handle 22 px beyond the top centre.
std::vector<Handle> selectionHandles(const SelectionBox& box, const model::Matrix& pageToScreen);
// The first handle within 7 px on both axes.
std::optional<HandleId> handleAt(const std::vector<Handle>& handles, model::Point screen);
// The pointer cursor over a handle ("ew-resize", "nwse-resize", "ns-resize", "nesw-resize" by the
// direction from the centre, "grab" for rotate, "crosshair" for line ends).
std::string handleCursor(const Handle& handle, model::Point centreScreen);

// A move of the selection: nothing until the pointer travelled 3 px, then the travel, locked to
// the larger axis with Shift (ties horizontal), snapped by the moved bounds.
class MoveGesture {
public:
    MoveGesture(model::Point startPage, model::Rect bounds, std::vector<SnapTarget> targets);
    // Follows the pointer; `zoom` converts the screen threshold and tolerance to points.
    void update(model::Point pointerPage, bool shift, double zoom, double tolerancePx);
    bool moved() const { return moved_; }
    double dx() const { return dx_; }
    double dy() const { return dy_; }
    model::Rect movedBounds() const;
    const std::vector<SnapLine>& lines() const { return lines_; }
    const std::vector<SnapTarget>& targets() const { return targets_; }

private:
    model::Point start_;
    model::Rect bounds_;
    std::vector<SnapTarget> targets_;
    bool moved_ = false;
    double dx_ = 0, dy_ = 0;
    std::vector<SnapLine> lines_;
};

// What the release of a move does.
enum class MoveRelease { Nothing, ToggleClicked, SelectClicked, Move, Duplicate };
// A release without movement toggles the clicked item (shift-toggle) or, without modifiers and
// with several items selected, selects only it; after movement Alt at release duplicates.
MoveRelease moveRelease(bool moved, bool altAtRelease, bool shiftToggle, bool modifiers,
                        std::size_t selectedCount);

struct ResizeOptions {
    bool proportional = false;
    bool fromCentre = false;
    double minimum = 1;
};
// The new box (in the coordinates of `box`) when the handle is dragged to the pointer: moved edges
// follow the pointer but keep at least the minimum from the opposite edge (or half of it from the
// centre); proportional resizes scale both axes by the larger ratio of a corner handle or the
// moved axis's ratio of a side handle.
model::Rect resizeRect(const model::Rect& box, HandleId handle, model::Point pointer,
                       const ResizeOptions& options);
// A single item resized in its own frame: the pointer (page) goes through the inverse item
// matrix; the result keeps rotation and flips and stores the box about its new centre.
model::Rect resizeItemBox(const model::Item& item, HandleId handle, model::Point pointerPage,
                          const ResizeOptions& options);
// An item's box mapped from the old bounds to the new ones (ratio 1 for a zero-size bound).
model::Rect mapBox(const model::Rect& itemBox, const model::Rect& from, const model::Rect& to);

// The rotation delta (degrees) for a drag from `start` to `pointer` about `centre`; with Shift
// the resulting rotation is a multiple of 15°.
double rotationDelta(model::Point centre, model::Point start, model::Point pointer,
                     double rotationAtStart, bool shift);

// The end of a line constrained to 45° steps about the fixed end: a horizontal or vertical result
// keeps the full distance, a diagonal one the larger of |dx| and |dy| on both axes.
model::Point constrain45(model::Point fixed, model::Point pointer);
// A line's box rebuilt from its ends: smaller coordinates, absolute differences, flips from the
// direction.
struct LineBox {
    model::Rect box;
    bool flipH = false, flipV = false;
};
LineBox lineBox(model::Point start, model::Point end);
// The two ends of a line item on the page (start first).
std::pair<model::Point, model::Point> lineEnds(const model::Item& item);

// The measurement tip's lines: position (the anchor point of the bounds less the zero point),
// size, and the angle when given.
std::vector<std::string> measurementTip(const model::Rect& bounds, model::Anchor anchor,
                                        model::Point zero, double width, double height,
                                        std::optional<double> angle, model::Unit unit);
// A length shown in the tip and read-outs: 3 decimals for inches, 2 otherwise, no unit.
std::string tipLength(double points, model::Unit unit);

struct NudgeSteps {
    double fine = 0.1, normal = 1, coarse = 10;
};
// Coarse with Shift, fine with Alt, else normal; a step that is not a finite positive number
// falls back to 0.1, 1 or 10.
double nudgeStep(const NudgeSteps& steps, bool shift, bool alt);

} // namespace pagora::canvas
