/*
 * Maps a page point into an item's local box through the inverse item matrix, then tests shapes
 * against their flattened outlines and clipped pictures against their clip; other items hit
 * anywhere in the box. hitPath searches the list from the back, descending into groups, and
 * returns the chain from top-level item to leaf, from which pickFromPath chooses one element
 * against the selection. marqueeHits tests only top-level bounds.
 */
#include "canvas/HitTest.h"

#include <algorithm>
#include <cmath>

#include "model/ItemGeometry.h"
#include "model/Path.h"

namespace pagora::canvas {

namespace {

double segmentDistance(model::Point p, model::Point a, model::Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is p's projection onto the segment as a fraction of its length, clamped so the nearest
    // point stays between a and b: p (5,3), a (0,0) and b (10,0) give t 0.5 and distance 3.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double polylineDistance(model::Point p, const model::Polyline& line, bool closed) {
    double best = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, segmentDistance(p, line[i - 1], line[i]));
    if (closed && line.size() > 2) best = std::min(best, segmentDistance(p, line.back(), line[0]));
    // A single point has no segments, so its distance is to that point; an empty polyline stays
    // infinite.
    if (line.size() == 1) best = std::hypot(p.x - line[0].x, p.y - line[0].y);
    return best;
}

// The sum of the winding numbers of the subpaths around the point.
int winding(model::Point p, const std::vector<model::Polyline>& outlines) {
    int total = 0;
    for (const model::Polyline& poly : outlines) {
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const model::Point a = poly[i], b = poly[(i + 1) % n];
            const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            // This counts crossings of the ray to the right of p: an upward edge with p on its
            // left adds one, and a downward edge with p on its right subtracts one.
            if (a.y <= p.y) {
                if (b.y > p.y && cross > 0) ++total;
            } else if (b.y <= p.y && cross < 0) {
                --total;
            }
        }
    }
    return total;
}

bool inside(model::Point p, const std::vector<model::Polyline>& outlines, model::FillRule rule) {
    if (rule == model::FillRule::NonZero) return winding(p, outlines) != 0;
    bool in = false;
    for (const model::Polyline& poly : outlines)
        if (model::pointInPolygon(p, poly)) in = !in;
    return in;
}

double nearOutline(model::Point p, const std::vector<model::Polyline>& outlines, bool closed) {
    double best = INFINITY;
    for (const model::Polyline& poly : outlines)
        best = std::min(best, polylineDistance(p, poly, closed));
    return best;
}

bool hitShape(const model::Item& item, const model::ShapeData& shape, model::Point local,
              double t) {
    const auto outlines =
        model::flattenPath(model::shapePath(shape.geometry, item.width, item.height), 0.5);
    const double halfStroke = shape.stroke.color ? shape.stroke.width / 2 : 0;
    // Lines hit only near their outline, within at least 1.5 tolerances: t 2 with a stroke of 0.5
    // gives max(2.25, 3) = 3.
    if (shape.geometry.kind == model::ShapeKind::Line)
        return nearOutline(local, outlines, false) <= std::max(t + halfStroke, 1.5 * t);
    // Rectangles, ovals, polygons and stars are drawn with the non-zero rule; paths carry theirs.
    const model::FillRule rule = shape.geometry.kind == model::ShapeKind::Path
                                     ? shape.geometry.fillRule
                                     : model::FillRule::NonZero;
    // Outside the fill, or with no fill, only points within tolerance plus half the stroke of the
    // closed outline hit.
    if (shape.fill.type != model::FillType::None && inside(local, outlines, rule)) return true;
    return nearOutline(local, outlines, true) <= t + halfStroke;
}

} // namespace

bool hitItem(const model::Item& item, model::Point page, double tolerance) {
    if (item.hidden) return false;
    if (const auto* group = item.as<model::GroupData>()) {
        for (const model::ItemPtr& child : group->children)
            if (hitItem(*child, page, tolerance)) return true;
        return false;
    }
    const model::Point local = model::applyToPoint(model::invert(model::itemMatrix(item)), page);
    const double t = tolerance;
    // Points beyond the widened box are rejected before any outline is flattened.
    if (local.x < -t || local.y < -t || local.x > item.width + t || local.y > item.height + t)
        return false;
    if (const auto* shape = item.as<model::ShapeData>()) return hitShape(item, *shape, local, t);
    if (const auto* image = item.as<model::ImageData>();
        image && image->clip.kind != model::ShapeKind::Rect) {
        const auto outlines =
            model::flattenPath(model::shapePath(image->clip, item.width, item.height), 0.5);
        return inside(local, outlines, model::FillRule::EvenOdd) ||
               nearOutline(local, outlines, true) <= t;
    }
    // Text, rectangle-clipped pictures and every other kind hit anywhere in the widened box.
    return true;
}

std::vector<model::ItemPtr> hitPath(const model::ItemList& items, model::Point page,
                                    double tolerance) {
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const model::ItemPtr& item = *it;
        if (item->hidden) continue;
        if (const auto* group = item->as<model::GroupData>()) {
            std::vector<model::ItemPtr> inner = hitPath(group->children, page, tolerance);
            if (inner.empty()) continue;
            // Prepending the group means a group G holding A yields the chain [G, A].
            inner.insert(inner.begin(), item);
            return inner;
        }
        if (hitItem(*item, page, tolerance)) return {item};
    }
    return {};
}

model::ItemPtr pickFromPath(const std::vector<model::ItemPtr>& path,
                            const std::vector<std::string>& selected) {
    if (path.empty()) return nullptr;
    const auto isSelected = [&](const model::ItemPtr& item) {
        return std::find(selected.begin(), selected.end(), item->id) != selected.end();
    };
    // Index 0 is left to the fallback; for a one-element chain i starts at 0 and the loop never
    // runs.
    for (std::size_t i = path.size() - 1; i >= 1; --i)
        if (isSelected(path[i])) return path[i];
    for (std::size_t i = 1; i < path.size(); ++i) {
        const auto* parent = path[i - 1]->as<model::GroupData>();
        // For the chain [G, A] with A's sibling B selected, A is returned.
        if (parent && std::any_of(parent->children.begin(), parent->children.end(), isSelected))
            return path[i];
    }
    return path.front();
}

std::vector<std::string> marqueeHits(const model::ItemList& items, const model::Rect& rect) {
    std::vector<std::string> ids;
    const double left = rect.x, right = rect.x + rect.width;
    const double top = rect.y, bottom = rect.y + rect.height;
    for (const model::ItemPtr& item : items) {
        if (item->hidden || item->locked) continue;
        const model::Rect b = model::itemBounds(*item);
        const bool xOverlap = b.x <= right && b.x + b.width >= left;
        const bool yOverlap = b.y <= bottom && b.y + b.height >= top;
        bool hit;
        // Boxes of zero width or height use inclusive edges: a horizontal line at y 10 under a
        // marquee from y 10 to 20 fails 10 > 10 but passes 10 >= 10.
        if (b.width == 0 || b.height == 0)
            hit = xOverlap && yOverlap;
        else
            hit = b.x < right && b.x + b.width > left && b.y < bottom && b.y + b.height > top;
        if (hit) ids.push_back(item->id);
    }
    return ids;
}

} // namespace pagora::canvas
