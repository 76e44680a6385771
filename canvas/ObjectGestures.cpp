/*
 * Computes the select tool's gestures from page and screen geometry, using free functions and one
 * small stateful class. selectionBox builds the frame that selectionHandles places handles on, and
 * handleAt and handleCursor then pick the handle under the pointer and its cursor. During a drag,
 * resizeRect or resizeItemBox yields the new box (mapBox carries each item of a multi-selection
 * along), rotationDelta yields the turn, and MoveGesture keeps the travel and snap result between
 * update calls. moveRelease decides what the release does. Line end helpers, the measurement tip
 * text and the nudge step complete the set.
 */
#include "canvas/ObjectGestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/HitTest.h"
#include "model/ItemGeometry.h"

namespace pagora::canvas {

namespace {

// Handles on a box narrower or lower than this on screen would overlap their neighbours.
constexpr double kMinHandleSpanPx = 24;
// The rotate handle's distance beyond the top centre.
constexpr double kRotateHandlePx = 22;

// Multiplying radians by this gives degrees.
constexpr double kDegrees = 180 / std::numbers::pi;

// A line is a shape whose geometry kind is Line; its ends are opposite corners of its box, so the
// handles treat it differently.
bool isLine(const model::Item& item) {
    const auto* shape = item.as<model::ShapeData>();
    return shape && shape->geometry.kind == model::ShapeKind::Line;
}

double distance(model::Point a, model::Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

} // namespace

// Corner handles sit at 0 or 1 on both axes, and side handles at 0.5 on the axis they leave alone.
// resizeRect reads 0.5 as "this axis does not move". Rotate, Start and End fall to the centre.
model::Point handleFractions(HandleId id) {
    switch (id) {
    case HandleId::NW:
        return {0, 0};
    case HandleId::N:
        return {0.5, 0};
    case HandleId::NE:
        return {1, 0};
    case HandleId::E:
        return {1, 0.5};
    case HandleId::SE:
        return {1, 1};
    case HandleId::S:
        return {0.5, 1};
    case HandleId::SW:
        return {0, 1};
    case HandleId::W:
        return {0, 0.5};
    default:
        return {0.5, 0.5};
    }
}

// An empty selection returns the default box with no `single`. A group, or several items, gets the
// axis-aligned union, and toPage only translates by its origin, so local (0, 0)–(width, height)
// covers the bounds exactly.
SelectionBox selectionBox(const std::vector<model::ItemPtr>& items) {
    SelectionBox box;
    if (items.empty()) return box;
    std::vector<model::Rect> bounds;
    for (const model::ItemPtr& item : items)
        bounds.push_back(model::itemBounds(*item));
    box.bounds = model::unionBounds(bounds);
    if (items.size() == 1) box.single = items.front();
    // A single non-group item keeps its own size and item matrix, so its handles rotate and flip
    // with it.
    if (box.single && !box.single->as<model::GroupData>()) {
        box.ownFrame = true;
        box.width = box.single->width;
        box.height = box.single->height;
        box.toPage = model::itemMatrix(*box.single);
    } else {
        box.width = box.bounds.width;
        box.height = box.bounds.height;
        box.toPage = model::translate(box.bounds.x, box.bounds.y);
    }
    return box;
}

std::vector<Handle> selectionHandles(const SelectionBox& box, const model::Matrix& pageToScreen) {
    std::vector<Handle> handles;
    // This is true only for the box an empty selection returns, so nothing is drawn for it.
    if (!box.single && box.width == 0 && box.height == 0 && box.bounds == model::Rect{})
        return handles;
    // m maps box-local coordinates straight to the screen, so at(0.5, 0) is the screen position of
    // the top centre whatever the rotation and zoom.
    const model::Matrix m = model::multiply(pageToScreen, box.toPage);
    const auto at = [&](double fx, double fy) {
        return model::applyToPoint(m, {fx * box.width, fy * box.height});
    };
    // Only an unrotated line gets end handles; a rotated line falls through to the box handles.
    if (box.ownFrame && isLine(*box.single) && box.single->rotation == 0) {
        const auto [start, end] = lineEnds(*box.single);
        handles.push_back({HandleId::Start, model::applyToPoint(pageToScreen, start)});
        handles.push_back({HandleId::End, model::applyToPoint(pageToScreen, end)});
        return handles;
    }
    // Spans are measured on screen after the transform, so zoom and rotation count. A box 100 pt
    // wide at zoom 0.2 is 20 px wide, which is below 24, so N and S are dropped.
    const double wide = distance(at(0, 0), at(1, 0));
    const double tall = distance(at(0, 0), at(0, 1));
    for (HandleId id : {HandleId::NW, HandleId::N, HandleId::NE, HandleId::E, HandleId::SE,
                        HandleId::S, HandleId::SW, HandleId::W}) {
        if ((id == HandleId::N || id == HandleId::S) && wide < kMinHandleSpanPx) continue;
        if ((id == HandleId::E || id == HandleId::W) && tall < kMinHandleSpanPx) continue;
        const model::Point f = handleFractions(id);
        handles.push_back({id, at(f.x, f.y)});
    }
    // The unit vector from the centre to the top centre points "up" in the item's frame on screen,
    // so the rotate handle follows rotation and flips. A zero-height box makes the two points
    // coincide, and the handle then goes straight up on screen.
    const model::Point centre = at(0.5, 0.5), top = at(0.5, 0);
    double ux = top.x - centre.x, uy = top.y - centre.y;
    const double length = std::hypot(ux, uy);
    if (length < 1e-9) {
        ux = 0;
        uy = -1;
    } else {
        ux /= length;
        uy /= length;
    }
    handles.push_back(
        {HandleId::Rotate, {top.x + ux * kRotateHandlePx, top.y + uy * kRotateHandlePx}});
    return handles;
}

// Handles are tested in vector order and the first match wins, so where hit squares overlap the
// earlier handle takes precedence.
std::optional<HandleId> handleAt(const std::vector<Handle>& handles, model::Point screen) {
    for (const Handle& h : handles)
        if (std::fabs(h.screen.x - screen.x) <= kHandleHitPx &&
            std::fabs(h.screen.y - screen.y) <= kHandleHitPx)
            return h.id;
    return std::nullopt;
}

// The angle from the centre is folded into [0, 180), because opposite handles share a cursor, and
// then rounded to the nearest 45° step. With y pointing down on screen, a handle to the upper
// right has an angle of -45°; adding 360 and taking fmod 180 gives 135; 135 / 45 + 0.5 floors to
// 3, which selects "nesw-resize". An angle of 179° rounds to step 4, which wraps to 0,
// "ew-resize".
std::string handleCursor(const Handle& handle, model::Point centreScreen) {
    if (handle.id == HandleId::Rotate) return "grab";
    if (handle.id == HandleId::Start || handle.id == HandleId::End) return "crosshair";
    double angle =
        std::atan2(handle.screen.y - centreScreen.y, handle.screen.x - centreScreen.x) * kDegrees;
    angle = std::fmod(angle + 360, 180);
    const int step = static_cast<int>(std::floor(angle / 45 + 0.5)) % 4;
    static const char* const cursors[] = {"ew-resize", "nwse-resize", "ns-resize", "nesw-resize"};
    return cursors[step];
}

MoveGesture::MoveGesture(model::Point startPage, model::Rect bounds,
                         std::vector<SnapTarget> targets)
    : start_(startPage), bounds_(bounds), targets_(std::move(targets)) {}

// While the screen travel (page travel × zoom) stays under the threshold, dx_ and dy_ keep their
// previous values. Once the threshold is passed, moved_ stays true even if the pointer returns to
// the start.
void MoveGesture::update(model::Point pointerPage, bool shift, double zoom, double tolerancePx) {
    // 1. The threshold on screen; 2. the travel, axis-locked with Shift; 3. the snap of the moved
    //    bounds, along the locked axis only.
    double dx = pointerPage.x - start_.x, dy = pointerPage.y - start_.y;
    if (!moved_ && std::hypot(dx, dy) * zoom < kDragThresholdPx) return;
    moved_ = true;
    bool snapX = true, snapY = true;
    if (shift) {
        // With Shift the smaller axis is zeroed and not snapped, and a tie keeps the horizontal
        // move.
        if (std::fabs(dx) >= std::fabs(dy)) {
            dy = 0;
            snapY = false;
        } else {
            dx = 0;
            snapX = false;
        }
    }
    // The tolerance is converted from screen px to page points: 6 px at zoom 2 is 3 pt.
    const double tolerance = tolerancePx / zoom;
    const model::Rect b{bounds_.x + dx, bounds_.y + dy, bounds_.width, bounds_.height};
    AxisSnap x, y;
    if (snapX) x = snapAxis(targets_, SnapAxis::X, b.x, b.x + b.width, tolerance);
    if (snapY) y = snapAxis(targets_, SnapAxis::Y, b.y, b.y + b.height, tolerance);
    // The snap correction is added to the travel, so movedBounds and the guide lines both describe
    // the snapped position.
    dx_ = dx + x.correction;
    dy_ = dy + y.correction;
    lines_ = smartGuides(x, y, movedBounds());
}

model::Rect MoveGesture::movedBounds() const {
    return {bounds_.x + dx_, bounds_.y + dy_, bounds_.width, bounds_.height};
}

// Movement is checked first, so Shift or the selection count matter only for a click without
// travel.
MoveRelease moveRelease(bool moved, bool altAtRelease, bool shiftToggle, bool modifiers,
                        std::size_t selectedCount) {
    if (moved) return altAtRelease ? MoveRelease::Duplicate : MoveRelease::Move;
    if (shiftToggle) return MoveRelease::ToggleClicked;
    if (!modifiers && selectedCount > 1) return MoveRelease::SelectClicked;
    return MoveRelease::Nothing;
}

// follow moves one axis. From the centre, it keeps the edges symmetric with a half-size of at
// least min / 2. Otherwise it moves only the dragged edge and clamps it at least `min` away from
// the fixed edge, so the box never inverts. For example, on a box spanning x 0–100, dragging the E
// handle to x = -20 with a minimum of 1 gives right = max(1, -20) = 1.
model::Rect resizeRect(const model::Rect& box, HandleId handle, model::Point pointer,
                       const ResizeOptions& options) {
    const model::Point f = handleFractions(handle);
    const bool movesX = f.x != 0.5, movesY = f.y != 0.5;
    const double min = options.minimum;
    const double cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    double left = box.x, right = box.x + box.width, top = box.y, bottom = box.y + box.height;
    const auto follow = [&](bool moves, double fraction, double p, double centre, double& low,
                            double& high) {
        if (!moves) return;
        if (options.fromCentre) {
            const double half = std::max(min / 2, std::fabs(p - centre));
            low = centre - half;
            high = centre + half;
        } else if (fraction == 1) {
            high = std::max(low + min, p);
        } else {
            low = std::min(high - min, p);
        }
    };
    follow(movesX, f.x, pointer.x, cx, left, right);
    follow(movesY, f.y, pointer.y, cy, top, bottom);
    // In proportional mode a corner uses the larger ratio. For a 100×50 box with the SE handle
    // dragged to (150, 60), sx is 1.5 and sy is 1.2, so s is 1.5, giving 150×75 anchored at box.x
    // and box.y.
    if (!options.proportional) return {left, top, right - left, bottom - top};
    // A zero-size original gives ratio 1, which avoids a division by zero.
    const auto ratio = [](double now, double before) { return before > 0 ? now / before : 1.0; };
    const double sx = ratio(right - left, box.width), sy = ratio(bottom - top, box.height);
    const double s = movesX && movesY ? std::max(sx, sy) : (movesX ? sx : sy);
    const double w = std::max(min, box.width * s), h = std::max(min, box.height * s);
    // Each axis keeps its opposite edge, or the centre when resizing from the centre or for the
    // axis a side handle does not move.
    double x, y;
    // A handle with fraction 1 keeps the left or top edge; a handle with fraction 0 keeps the
    // right or bottom edge, so the new origin is that far edge minus the new size.
    if (!movesX || options.fromCentre)
        x = cx - w / 2;
    else
        x = f.x == 1 ? box.x : box.x + box.width - w;
    if (!movesY || options.fromCentre)
        y = cy - h / 2;
    else
        y = f.y == 1 ? box.y : box.y + box.height - h;
    return {x, y, w, h};
}

// Resizing happens in the item's local box, so a rotated item is not skewed. Only the new centre
// goes through the matrix; the width and height stay local. The result is therefore the unrotated
// box centred where the resized local box's centre lands on the page.
model::Rect resizeItemBox(const model::Item& item, HandleId handle, model::Point pointerPage,
                          const ResizeOptions& options) {
    const model::Matrix m = model::itemMatrix(item);
    const model::Point local = model::applyToPoint(model::invert(m), pointerPage);
    const model::Rect r = resizeRect({0, 0, item.width, item.height}, handle, local, options);
    const model::Point centre = model::applyToPoint(m, {r.x + r.width / 2, r.y + r.height / 2});
    return {centre.x - r.width / 2, centre.y - r.height / 2, r.width, r.height};
}

// For example, going from bounds {0, 0, 100, 100} to {0, 0, 200, 100}, an item at {50, 10, 10, 10}
// becomes {100, 10, 20, 10}.
model::Rect mapBox(const model::Rect& itemBox, const model::Rect& from, const model::Rect& to) {
    const double sx = from.width > 0 ? to.width / from.width : 1;
    const double sy = from.height > 0 ? to.height / from.height : 1;
    return {to.x + (itemBox.x - from.x) * sx, to.y + (itemBox.y - from.y) * sy, itemBox.width * sx,
            itemBox.height * sy};
}

// The raw difference of the two atan2 angles can jump by 360 where atan2 wraps, so it is
// normalised into (-180, 180].
double rotationDelta(model::Point centre, model::Point start, model::Point pointer,
                     double rotationAtStart, bool shift) {
    double delta = (std::atan2(pointer.y - centre.y, pointer.x - centre.x) -
                    std::atan2(start.y - centre.y, start.x - centre.x)) *
                   kDegrees;
    if (delta > 180) delta -= 360;
    if (delta <= -180) delta += 360;
    // With Shift the absolute rotation is rounded, not the delta. From a start of 10° with a delta
    // of 22°: 32 / 15 + 0.5 floors to 2, giving 30°, so the delta becomes 20°.
    if (shift) {
        const double snapped = std::floor((rotationAtStart + delta) / 15 + 0.5) * 15;
        delta = snapped - rotationAtStart;
    }
    return delta;
}

// The angle is rounded to the nearest multiple of 45°, and the step is reduced modulo 8 into 0–7,
// so that -180° (step -4) maps to octant 4. Results are rounded to 1e-6 to drop floating noise.
// For example, from (0, 0), a pointer at (10, 3) is about 16.7°, octant 0, giving (10.44, 0); a
// pointer at (10, 8) is about 38.7°, octant 1, giving (10, 10).
model::Point constrain45(model::Point fixed, model::Point pointer) {
    const double dx = pointer.x - fixed.x, dy = pointer.y - fixed.y;
    const double angle = std::atan2(dy, dx) * kDegrees;
    const int step = static_cast<int>(std::floor(angle / 45 + 0.5));
    const auto round6 = [](double v) { return std::floor(v * 1e6 + 0.5) / 1e6; };
    const int octant = ((step % 8) + 8) % 8;
    const double length = std::hypot(dx, dy);
    double ex, ey;
    switch (octant) {
    case 0:
        ex = length, ey = 0;
        break;
    case 2:
        ex = 0, ey = length;
        break;
    case 4:
        ex = -length, ey = 0;
        break;
    case 6:
        ex = 0, ey = -length;
        break;
    default: {
        const double d = std::max(std::fabs(dx), std::fabs(dy));
        ex = (octant == 1 || octant == 7) ? d : -d;
        ey = (octant == 1 || octant == 3) ? d : -d;
    }
    }
    return {round6(fixed.x + ex), round6(fixed.y + ey)};
}

// The box always has a non-negative size, and the flips record which way the line ran, so its
// start and end order survives being stored as a box.
LineBox lineBox(model::Point start, model::Point end) {
    LineBox out;
    out.box = {std::min(start.x, end.x), std::min(start.y, end.y), std::fabs(end.x - start.x),
               std::fabs(end.y - start.y)};
    out.flipH = start.x > end.x;
    out.flipV = start.y > end.y;
    return out;
}

// The ends are the item matrix's images of the local corners (0, 0) and (width, height).
std::pair<model::Point, model::Point> lineEnds(const model::Item& item) {
    const model::Matrix m = model::itemMatrix(item);
    return {model::applyToPoint(m, {0, 0}), model::applyToPoint(m, {item.width, item.height})};
}

// Lengths are converted from points into the display unit before formatting.
std::string tipLength(double points, model::Unit unit) {
    return model::formatDecimal(model::fromPoints(points, unit), unit == model::Unit::In ? 3 : 2);
}

// Positions are measured from the zero point. The angle is folded into (-180, 180]: 270 becomes
// -90, and -190 becomes 170.
std::vector<std::string> measurementTip(const model::Rect& bounds, model::Anchor anchor,
                                        model::Point zero, double width, double height,
                                        std::optional<double> angle, model::Unit unit) {
    const model::Point p = model::anchorPoint(bounds, anchor);
    const std::string label(model::unitLabel(unit));
    std::vector<std::string> lines{
        "X " + tipLength(p.x - zero.x, unit) + "  Y " + tipLength(p.y - zero.y, unit) + " " + label,
        "W " + tipLength(width, unit) + "  H " + tipLength(height, unit) + " " + label};
    if (angle) {
        double a = std::fmod(*angle, 360);
        if (a <= -180) a += 360;
        if (a > 180) a -= 360;
        lines.push_back("\u2220 " + model::formatDecimal(a, 2) + "\u00b0");
    }
    return lines;
}

// Shift is checked before Alt, so both together give the coarse step. NaN, infinite, zero and
// negative steps all fall back to the defaults.
double nudgeStep(const NudgeSteps& steps, bool shift, bool alt) {
    const auto usable = [](double v, double fallback) {
        return std::isfinite(v) && v > 0 ? v : fallback;
    };
    if (shift) return usable(steps.coarse, 10);
    if (alt) return usable(steps.fine, 0.1);
    return usable(steps.normal, 1);
}

} // namespace pagora::canvas
