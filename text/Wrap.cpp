/*
 * Turns page items that wrap text into obstacles in a text frame's own coordinates, then cuts each
 * horizontal line band of a column into the stretches those obstacles leave free. frameObstacles
 * and facingPageObstacles walk item lists with forEachLeaf and pass each visible wrapping item to
 * wrapObstacle. wrapObstacle takes the outline from wrapOutline and maps it by the item's matrix,
 * then the spread shift, then the frame's inverse matrix. A line layout then asks bandSlots, which
 * subtracts every obstacle's intrusion from the column width, and asks nextFreeY where to retry
 * when a band is blocked. Every function is free of shared state.
 */
#include "text/Wrap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ItemGeometry.h"
#include "model/Structure.h"

namespace pagora::text {

using model::Item;
using model::ItemList;
using model::Matrix;
using model::Point;
using model::Polyline;
using model::WrapMode;

namespace {

// Contours are flattened this finely: a line's slot edge is off by at most a point.
constexpr double kContourTolerance = 1.0;

// The box as a closed four-point polygon in the item's local coordinates; the edge from the last
// corner back to (0, 0) is implied by the closed-polygon rule.
Polyline boxOutline(const Item& item) {
    return {{0, 0}, {item.width, 0}, {item.width, item.height}, {0, item.height}};
}

// A path with several subpaths can flatten to several polylines; all of them are appended in path
// order.
std::vector<Polyline> flattenAll(const std::vector<model::Path>& paths) {
    std::vector<Polyline> out;
    for (const auto& path : paths) {
        for (auto& polyline : model::flattenPath(path, kContourTolerance))
            out.push_back(std::move(polyline));
    }
    return out;
}

// Calls `visit` for every item of the list that is not a group, depth first in stacking order,
// with whether it or an enclosing group is hidden.
template <class Visit> void forEachLeaf(const ItemList& items, bool hiddenAbove, Visit&& visit) {
    for (const auto& item : items) {
        if (!item) continue;
        // Hidden passes down: a visible item inside a hidden group still counts as hidden.
        const bool hidden = hiddenAbove || item->hidden;
        if (const auto* group = item->as<model::GroupData>()) {
            // The group itself is never passed to `visit`, only its leaves.
            forEachLeaf(group->children, hidden, visit);
            continue;
        }
        visit(*item, hidden);
    }
}

// Returns none instead of throwing when building or inverting the frame matrix raises
// GeometryError, so the caller gives that frame no obstacles rather than failing the layout.
std::optional<Matrix> pageToFrameOf(const Item& frame) {
    try {
        return model::invert(model::itemMatrix(frame));
    } catch (const model::GeometryError&) {
        return std::nullopt;
    }
}

// Only text frames carry the ignore flag; every other kind of frame returns false.
bool ignoresWrap(const Item& frame) {
    const auto* text = frame.as<model::TextFrameData>();
    return text && text->ignoreWrap;
}

} // namespace

std::vector<Polyline> wrapOutline(const Item& item, const CustomItemPaths& customPaths) {
    // Box, Jump and None all fall here; None never becomes an obstacle anyway, because
    // wrapObstacle rejects it first.
    if (item.wrap.mode != WrapMode::Contour) return {boxOutline(item)};
    if (const auto* shape = item.as<model::ShapeData>()) {
        // A line shape wraps with its box even in contour mode.
        if (shape->geometry.kind == model::ShapeKind::Line) return {boxOutline(item)};
        return flattenAll({model::shapePath(shape->geometry, item.width, item.height)});
    }
    if (const auto* image = item.as<model::ImageData>())
        return flattenAll({model::shapePath(image->clip, item.width, item.height)});
    // A custom item falls back to its box when no lookup is given or the lookup returns none.
    if (item.as<model::CustomData>() && customPaths) {
        if (auto paths = customPaths(item)) return flattenAll(*paths);
    }
    return {boxOutline(item)};
}

std::optional<WrapObstacle> wrapObstacle(const Item& item, const Matrix& pageToFrame,
                                         const CustomItemPaths& customPaths, const Matrix& shift) {
    if (item.wrap.mode == WrapMode::None) return std::nullopt;
    // The order of composition applies the item's own matrix first, then the spread shift, then
    // the page-to-frame inverse.
    const Matrix toFrame =
        model::multiply(pageToFrame, model::multiply(shift, model::itemMatrix(item)));
    WrapObstacle obstacle;
    obstacle.itemId = item.id;
    obstacle.mode = item.wrap.mode;
    obstacle.offset = std::max(0.0, item.wrap.offset);
    // Starting at +∞ and −∞ lets the first mapped point set both extents.
    obstacle.top = std::numeric_limits<double>::infinity();
    obstacle.bottom = -std::numeric_limits<double>::infinity();
    // Each polygon is taken by value, so it can be mapped in place before it is moved into the
    // obstacle.
    for (Polyline polygon : wrapOutline(item, customPaths)) {
        if (polygon.empty()) continue;
        for (Point& p : polygon) {
            p = model::applyToPoint(toFrame, p);
            obstacle.top = std::min(obstacle.top, p.y);
            obstacle.bottom = std::max(obstacle.bottom, p.y);
        }
        obstacle.polygons.push_back(std::move(polygon));
    }
    // When every outline is empty, top stays +∞; this return catches that case before the
    // finiteness check.
    if (obstacle.polygons.empty()) return std::nullopt;
    // Coordinates that are not numbers would poison every comparison of the band tests.
    if (!std::isfinite(obstacle.top) || !std::isfinite(obstacle.bottom)) return std::nullopt;
    return obstacle;
}

std::vector<WrapObstacle> frameObstacles(const Item& frame, std::span<const ItemList* const> layers,
                                         const CustomItemPaths& customPaths) {
    std::vector<WrapObstacle> out;
    if (ignoresWrap(frame)) return out;
    const auto pageToFrame = pageToFrameOf(frame);
    if (!pageToFrame) return out;
    // The flag turns on when the frame itself is met, so only leaves after it in stacking order
    // count. With layers [master, page] and the frame second on the page, every master item and
    // the first page item are skipped. A frame absent from all layers gets no obstacles.
    bool aboveFrame = false;
    for (const ItemList* layer : layers) {
        if (!layer) continue;
        forEachLeaf(*layer, false, [&](const Item& item, bool hidden) {
            if (item.id == frame.id) {
                aboveFrame = true;
                return;
            }
            if (!aboveFrame || hidden) return;
            if (auto obstacle = wrapObstacle(item, *pageToFrame, customPaths))
                out.push_back(std::move(*obstacle));
        });
    }
    return out;
}

std::vector<const ItemList*> pageLayers(const model::Publication& publication, int pageIndex) {
    std::vector<const ItemList*> layers;
    if (pageIndex < 0 || pageIndex >= static_cast<int>(publication.pages.size())) return layers;
    // A page without master content contributes only its own layer.
    if (const auto master = model::masterContentFor(publication, pageIndex))
        layers.push_back(master->items);
    layers.push_back(&publication.pages[static_cast<size_t>(pageIndex)]->items);
    return layers;
}

std::vector<WrapObstacle> facingPageObstacles(const model::Publication& publication, int pageIndex,
                                              const Item& frame,
                                              const CustomItemPaths& customPaths) {
    std::vector<WrapObstacle> out;
    if (ignoresWrap(frame)) return out;
    const auto partner = model::spreadPartner(publication, pageIndex);
    if (!partner || partner->partnerIndex < 0 ||
        partner->partnerIndex >= static_cast<int>(publication.pages.size()))
        return out;
    const auto pageToFrame = pageToFrameOf(frame);
    if (!pageToFrame) return out;
    const model::Rect page{0, 0, publication.setup.width, publication.setup.height};
    // Partner items are moved sideways by dx, so they sit beside this page in its coordinate
    // space.
    const Matrix shift = model::translate(partner->dx, 0);
    const auto& partnerPage = publication.pages[static_cast<size_t>(partner->partnerIndex)];
    forEachLeaf(partnerPage->items, false, [&](const Item& item, bool hidden) {
        if (hidden || item.wrap.mode == WrapMode::None) return;
        const double grow = std::max(0.0, item.wrap.offset);
        model::Rect bounds = model::itemBounds(item);
        // This is a quick test with the bounds grown by the wrap distance. Example: dx −612, item
        // x 580, width 30, offset 10 gives x −42 and width 50. That reaches x 8, so the item
        // touches this page.
        bounds = {bounds.x + partner->dx - grow, bounds.y - grow, bounds.width + 2 * grow,
                  bounds.height + 2 * grow};
        if (!model::rectsIntersect(bounds, page)) return;
        if (auto obstacle = wrapObstacle(item, *pageToFrame, customPaths, shift))
            out.push_back(std::move(*obstacle));
    });
    return out;
}

std::optional<WrapSlot> intrusion(const WrapObstacle& obstacle, double y0, double y1) {
    // 1. Grow the band by the wrap distance; a band wholly above or below touches nothing.
    const double g0 = y0 - obstacle.offset;
    const double g1 = y1 + obstacle.offset;
    // Example: a square with y from 0 to 100 and offset 5, in band 200–210, gives g0 195, which is
    // beyond the bottom, so none.
    if (g1 < obstacle.top || g0 > obstacle.bottom) return std::nullopt;
    // 2. A jump obstacle clears the whole width.
    if (obstacle.mode == WrapMode::Jump) {
        const double inf = std::numeric_limits<double>::infinity();
        return WrapSlot{-inf, inf};
    }
    // 3. The x range of every vertex inside the grown band and of every edge crossing one of its
    //    two boundary lines.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    auto take = [&](double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    for (const Polyline& polygon : obstacle.polygons) {
        const size_t n = polygon.size();
        for (size_t i = 0; i < n; ++i) {
            const Point& p = polygon[i];
            // The modulo pairs the last point with the first, closing the polygon.
            const Point& q = polygon[(i + 1) % n];
            if (p.y >= g0 && p.y <= g1) take(p.x);
            for (double line : {g0, g1}) {
                // The product is negative only when p and q lie strictly on opposite sides of the
                // line. Horizontal edges never qualify, so the division cannot be by zero.
                // Endpoints lying on the line are caught by the vertex test above.
                if ((p.y - line) * (q.y - line) < 0)
                    take(p.x + (line - p.y) * (q.x - p.x) / (q.y - p.y));
            }
        }
    }
    // Possible when the band falls in a gap between separate polygons of one obstacle. Example:
    // the square with x from 10 to 50 and y from 0 to 100, offset 5, in band 40–52: its vertical
    // edges cross at 10 and 50, giving the slot 5–55.
    if (lo > hi) return std::nullopt;
    return WrapSlot{lo - obstacle.offset, hi + obstacle.offset};
}

std::vector<WrapSlot> bandSlots(double x0, double x1, double y0, double y1,
                                std::span<const WrapObstacle> obstacles, double minWidth) {
    // Starts from the whole column. Each cut replaces a slot by its left and right remainders in
    // place, so slots stay disjoint and ordered left to right.
    std::vector<WrapSlot> slots{{x0, x1}};
    for (const WrapObstacle& obstacle : obstacles) {
        const auto cut = intrusion(obstacle, y0, y1);
        if (!cut) continue;
        std::vector<WrapSlot> next;
        for (const WrapSlot& slot : slots) {
            // A cut that only touches a slot's edge leaves the slot whole.
            if (cut->right <= slot.left || cut->left >= slot.right) {
                next.push_back(slot);
                continue;
            }
            // Example: slot 0–300 with cut 100–150 becomes 0–100 and 150–300. A jump cut (−∞ to
            // +∞) removes every slot.
            if (cut->left > slot.left) next.push_back({slot.left, cut->left});
            if (cut->right < slot.right) next.push_back({cut->right, slot.right});
        }
        slots = std::move(next);
    }
    // Narrow pieces are dropped only after all cuts, so a piece is never cut again after it was
    // judged.
    std::erase_if(slots, [&](const WrapSlot& s) { return s.right - s.left < minWidth; });
    return slots;
}

// Only obstacles whose grown extent overlaps the band strictly count. Example: a band at y 100
// with height 12, with grown extents 90–130 and 105–160, gives 130.
std::optional<double> nextFreeY(double y, double height, std::span<const WrapObstacle> obstacles) {
    std::optional<double> best;
    for (const WrapObstacle& obstacle : obstacles) {
        const double bottom = obstacle.bottom + obstacle.offset;
        const double top = obstacle.top - obstacle.offset;
        if (bottom > y && top < y + height && (!best || bottom < *best)) best = bottom;
    }
    return best;
}

} // namespace pagora::text
