#include "import/svg/SvgFill.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace pagora::svgimport {

namespace {

// Reflected and repeated gradients are unrolled into at most this many periods across a box, and
// at most this many stops: enough for any gradient a person draws, while a gradient whose period
// is a hair's breadth cannot make a fill of millions of stops.
constexpr double kMaxPeriods = 64;
constexpr std::size_t kMaxUnrolledStops = 1024;

double round3(double v) {
    return std::floor(v * 1000 + 0.5) / 1000;
}

double round4(double v) {
    return std::floor(v * 10000 + 0.5) / 10000;
}

svg::Rgba mix(const svg::Rgba& x, const svg::Rgba& y, double f) {
    return {x.r + (y.r - x.r) * f, x.g + (y.g - x.g) * f, x.b + (y.b - x.b) * f,
            x.a + (y.a - x.a) * f};
}

// The colour of the stops at t in 0..1, the end colours beyond the first and last stop.
svg::Rgba colorAt(const std::vector<svg::Stop>& stops, double t) {
    if (t <= stops.front().offset) return stops.front().color;
    if (t >= stops.back().offset) return stops.back().color;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const svg::Stop& lo = stops[i];
        const svg::Stop& hi = stops[i + 1];
        if (t >= hi.offset) continue;
        const double span = hi.offset - lo.offset;
        return span <= 0 ? hi.color : mix(lo.color, hi.color, (t - lo.offset) / span);
    }
    return stops.back().color;
}

// Where t falls in the gradient's one period for the spread.
double spreadPosition(double t, svg::Spread spread) {
    switch (spread) {
    case svg::Spread::Pad:
        return std::clamp(t, 0.0, 1.0);
    case svg::Spread::Repeat:
        return t - std::floor(t);
    case svg::Spread::Reflect: {
        const double m = std::fmod(std::abs(t), 2.0);
        return m > 1 ? 2 - m : m;
    }
    }
    return t;
}

// The model's stops when the gradient's own position t runs from a (model offset 0) to a + b
// (offset 1), b > 0:
// 1. the gradient's stops of every period that falls inside that range (reflected periods in
//    reverse order), at their model offsets;
// 2. the colours at both ends, so the range is covered from 0 to 1.
std::vector<model::GradientStop> stopsAlong(const std::vector<svg::Stop>& stops, double a, double b,
                                            svg::Spread spread) {
    constexpr double kEpsilon = 1e-9;
    const double t0 = a, t1 = a + b;
    std::vector<std::pair<double, svg::Rgba>> inside;
    if (spread == svg::Spread::Pad) {
        for (const svg::Stop& s : stops)
            if (s.offset > t0 + kEpsilon && s.offset < t1 - kEpsilon)
                inside.emplace_back(s.offset, s.color);
    } else {
        for (double k = std::floor(t0); k <= std::floor(t1); ++k) {
            const bool reversed = spread == svg::Spread::Reflect && std::fmod(std::abs(k), 2) == 1;
            for (std::size_t i = 0; i < stops.size(); ++i) {
                const svg::Stop& s = reversed ? stops[stops.size() - 1 - i] : stops[i];
                const double t = reversed ? k + 1 - s.offset : k + s.offset;
                if (t > t0 + kEpsilon && t < t1 - kEpsilon) inside.emplace_back(t, s.color);
            }
        }
    }
    std::vector<model::GradientStop> out;
    auto add = [&](double offset, const svg::Rgba& color) {
        model::GradientStop stop;
        stop.offset = std::clamp(round4(offset), 0.0, 1.0);
        stop.color = modelColor(color);
        out.push_back(std::move(stop));
    };
    // A repeated gradient's end on a whole period is the end of that period, not the start of
    // the next.
    double end = spreadPosition(t1, spread);
    if (spread == svg::Spread::Repeat && end == 0 && t1 > t0) end = 1;
    add(0, colorAt(stops, spreadPosition(t0, spread)));
    for (std::size_t i = 0; i < inside.size(); ++i) {
        // A reflected period starts with the stop its neighbour ended with: one is enough.
        if (i > 0 && inside[i].first == inside[i - 1].first &&
            inside[i].second == inside[i - 1].second)
            continue;
        add((inside[i].first - a) / b, inside[i].second);
    }
    add(1, colorAt(stops, end));
    return out;
}

// Whether unrolling the spread over t0..t1 stays within the bounds above.
bool unrollable(const svg::Paint& paint, double t0, double t1) {
    if (paint.spread == svg::Spread::Pad) return true;
    const double periods = std::floor(t1) - std::floor(t0) + 1;
    return periods <= kMaxPeriods &&
           periods * static_cast<double>(paint.stops.size()) <= double(kMaxUnrolledStops);
}

model::Fill gradientFill(model::FillType type, double angle,
                         std::vector<model::GradientStop> stops) {
    model::Fill fill;
    fill.type = type;
    fill.angle = angle;
    fill.color = stops.front().color;
    fill.stops = std::move(stops);
    return fill;
}

model::Fill linearFill(const svg::Paint& paint, const model::Matrix& A, const model::Rect& box,
                       const Warn& warn) {
    // 1. The gradient's position t grows along g in page space: g = L^-T d / |d|² for the
    //    gradient vector d and the linear part L of the gradient-to-page matrix, which keeps
    //    the stripes parallel to where the matrix puts them even when it skews.
    // 2. The model's offset runs across the box along u = g / |g|, over the box's extent e on
    //    either side of its centre; t is linear in that offset.
    // 3. The stops are laid out along that range.
    const double dx = paint.x2 - paint.x1, dy = paint.y2 - paint.y1;
    const double length2 = dx * dx + dy * dy;
    const double det = A.a * A.d - A.b * A.c;
    if (length2 <= 0 || det == 0 || !std::isfinite(det))
        return model::solidFill(modelColor(paint.stops.back().color));
    const double gx = (A.d * dx - A.b * dy) / det / length2;
    const double gy = (-A.c * dx + A.a * dy) / det / length2;
    const double g = std::hypot(gx, gy);
    if (g <= 0 || !std::isfinite(g)) return model::solidFill(modelColor(paint.color));
    const double ux = gx / g, uy = gy / g;
    const double e = (std::abs(box.width * ux) + std::abs(box.height * uy)) / 2;
    if (e <= 1e-9) return model::solidFill(modelColor(paint.color));
    const model::Point start = model::applyToPoint(A, {paint.x1, paint.y1});
    const double cx = box.x + box.width / 2, cy = box.y + box.height / 2;
    const double a = g * ((cx - start.x) * ux + (cy - start.y) * uy - e);
    const double b = 2 * e * g;
    svg::Spread spread = paint.spread;
    if (!unrollable(paint, a, a + b)) {
        warn("Gradient spreadMethod reflect/repeat approximated as pad.");
        spread = svg::Spread::Pad;
    }
    double angle = std::atan2(uy, ux) * 180 / std::numbers::pi;
    if (angle < 0) angle += 360;
    angle = round3(angle);
    if (angle >= 360) angle -= 360;
    return gradientFill(model::FillType::Linear, angle, stopsAlong(paint.stops, a, b, spread));
}

model::Fill radialFill(const svg::Paint& paint, const model::Matrix& A, const model::Rect& box,
                       const Warn& warn) {
    // The model's radial gradient is centred on the box and reaches its corners: the gradient
    // keeps its radius (scaled by the matrix), so t = offset × half-diagonal / radius.
    const double det = std::abs(A.a * A.d - A.b * A.c);
    const double radius = paint.r * std::sqrt(det);
    const double halfDiagonal = std::hypot(box.width, box.height) / 2;
    if (radius <= 0 || halfDiagonal <= 0 || !std::isfinite(radius))
        return model::solidFill(modelColor(paint.stops.back().color));
    const model::Point centre = model::applyToPoint(A, {paint.cx, paint.cy});
    const double offCentre =
        std::hypot(centre.x - (box.x + box.width / 2), centre.y - (box.y + box.height / 2));
    const bool focal = std::hypot(paint.fx - paint.cx, paint.fy - paint.cy) > 1e-9;
    if (focal || offCentre > 0.05 * std::max(box.width, box.height))
        warn("Off-centre radial gradients were approximated as centred.");
    const double b = halfDiagonal / radius;
    svg::Spread spread = paint.spread;
    if (!unrollable(paint, 0, b)) {
        warn("Gradient spreadMethod reflect/repeat approximated as pad.");
        spread = svg::Spread::Pad;
    }
    return gradientFill(model::FillType::Radial, 0, stopsAlong(paint.stops, 0, b, spread));
}

} // namespace

model::Color modelColor(const svg::Rgba& rgba) {
    const double a = round4(std::clamp(rgba.a, 0.0, 1.0));
    return model::rgb(round4(std::clamp(rgba.r, 0.0, 1.0)), round4(std::clamp(rgba.g, 0.0, 1.0)),
                      round4(std::clamp(rgba.b, 0.0, 1.0)),
                      a < 1 ? std::optional<double>(a) : std::nullopt);
}

model::Fill modelFill(const svg::Paint& paint, const model::Matrix& toPage, const model::Rect& box,
                      const Warn& warn) {
    switch (paint.kind) {
    case svg::PaintKind::None:
        return model::noFill();
    case svg::PaintKind::Solid:
        return model::solidFill(modelColor(paint.color));
    case svg::PaintKind::Linear:
    case svg::PaintKind::Radial:
        break;
    }
    if (paint.stops.empty()) return model::noFill();
    const model::Matrix A = model::multiply(toPage, paint.gradientMatrix);
    return paint.kind == svg::PaintKind::Linear ? linearFill(paint, A, box, warn)
                                                : radialFill(paint, A, box, warn);
}

model::Stroke modelStroke(const std::optional<svg::Stroke>& stroke, double scale,
                          const Warn& warn) {
    if (!stroke || stroke->paint.kind == svg::PaintKind::None) return model::noStroke();
    if (stroke->paint.kind != svg::PaintKind::Solid)
        warn("Gradient strokes were converted to a solid colour.");
    model::Stroke out =
        model::solidStroke(modelColor(stroke->paint.color), round3(stroke->width * scale));
    for (double d : stroke->dash)
        out.dash.push_back(round3(d * scale));
    out.cap = stroke->cap == svg::LineCap::Round    ? model::LineCap::Round
              : stroke->cap == svg::LineCap::Square ? model::LineCap::Square
                                                    : model::LineCap::Butt;
    out.join = stroke->join == svg::LineJoin::Round   ? model::LineJoin::Round
               : stroke->join == svg::LineJoin::Bevel ? model::LineJoin::Bevel
                                                      : model::LineJoin::Miter;
    return out;
}

} // namespace pagora::svgimport
