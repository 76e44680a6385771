#include "output/GradientSpread.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pagora::output {

namespace {

// Bounds on the unrolled gradient: a gradient is drawn with at most this many periods and stops;
// beyond that (a period far smaller than the shape) it is drawn padded, as before.
constexpr double kMaxPeriods = 64;
constexpr double kMaxStops = 1024;

// Where the focal point may lie at most, as a share of the radius.
constexpr double kFocusLimit = 0.99;

bool odd(double k) {
    return std::fmod(std::abs(k), 2.0) == 1;
}

// The stops of periods k0 … k1 - 1 laid one after the other over 0..1.
std::vector<svg::Stop> tiledStops(const svg::Paint& paint, double k0, double k1) {
    std::vector<svg::Stop> out;
    const double n = k1 - k0;
    for (double k = k0; k < k1; ++k) {
        const bool reversed = paint.spread == svg::Spread::Reflect && odd(k);
        for (std::size_t i = 0; i < paint.stops.size(); ++i) {
            const svg::Stop& s =
                reversed ? paint.stops[paint.stops.size() - 1 - i] : paint.stops[i];
            out.push_back({((k - k0) + (reversed ? 1 - s.offset : s.offset)) / n, s.color});
        }
    }
    return out;
}

bool withinBounds(const svg::Paint& paint, double periods) {
    return periods <= kMaxPeriods && periods * static_cast<double>(paint.stops.size()) <= kMaxStops;
}

} // namespace

svg::Paint padSpread(const svg::Paint& paint, const model::Rect& bounds) {
    // 1. The range of the gradient's position t over the corners of the painted area (t grows
    //    linearly for a linear gradient and its largest value over a box is at a corner for a
    //    radial one, whose levels are nested circles).
    // 2. The whole periods that cover that range.
    // 3. The gradient stretched over those periods, with their stops in turn.
    if (paint.spread == svg::Spread::Pad || paint.stops.size() < 2) return paint;
    const std::array<model::Point, 4> corners = model::rectCorners(bounds);
    svg::Paint out = paint;
    if (paint.kind == svg::PaintKind::Linear) {
        const double dx = paint.x2 - paint.x1, dy = paint.y2 - paint.y1;
        const double length2 = dx * dx + dy * dy;
        if (length2 <= 0) return paint;
        double lo = INFINITY, hi = -INFINITY;
        for (const model::Point& p : corners) {
            const double t = ((p.x - paint.x1) * dx + (p.y - paint.y1) * dy) / length2;
            lo = std::min(lo, t), hi = std::max(hi, t);
        }
        const double k0 = std::floor(lo);
        const double k1 = std::max(k0 + 1, std::ceil(hi));
        if (!std::isfinite(k0) || !std::isfinite(k1) || !withinBounds(paint, k1 - k0)) return paint;
        out.x1 = paint.x1 + k0 * dx, out.y1 = paint.y1 + k0 * dy;
        out.x2 = paint.x1 + k1 * dx, out.y2 = paint.y1 + k1 * dy;
        out.stops = tiledStops(paint, k0, k1);
    } else if (paint.kind == svg::PaintKind::Radial) {
        if (paint.r <= 0) return paint;
        // The circle of position t has its centre at f + t (c - f) and radius t r, so t at q
        // solves |q - f - t d| = t r, with d = c - f inside the circle (a < 0).
        const double ddx = paint.cx - paint.fx, ddy = paint.cy - paint.fy;
        const double a = ddx * ddx + ddy * ddy - paint.r * paint.r;
        if (a >= 0) return paint;
        double hi = 0;
        for (const model::Point& p : corners) {
            const double qx = p.x - paint.fx, qy = p.y - paint.fy;
            const double b = qx * ddx + qy * ddy, c = qx * qx + qy * qy;
            hi = std::max(hi, (b - std::sqrt(b * b - a * c)) / a);
        }
        const double k1 = std::max(1.0, std::ceil(hi));
        if (!std::isfinite(k1) || !withinBounds(paint, k1)) return paint;
        out.cx = paint.fx + k1 * ddx, out.cy = paint.fy + k1 * ddy;
        out.r = paint.r * k1;
        out.stops = tiledStops(paint, 0, k1);
    } else {
        return paint;
    }
    out.spread = svg::Spread::Pad;
    return out;
}

svg::Paint correctFocus(const svg::Paint& paint) {
    if (paint.kind != svg::PaintKind::Radial || paint.r <= 0) return paint;
    const double dx = paint.fx - paint.cx, dy = paint.fy - paint.cy;
    const double distance = std::hypot(dx, dy);
    if (distance <= kFocusLimit * paint.r) return paint;
    svg::Paint out = paint;
    const double k = kFocusLimit * paint.r / distance;
    out.fx = paint.cx + dx * k, out.fy = paint.cy + dy * k;
    return out;
}

} // namespace pagora::output
