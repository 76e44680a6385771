#include "model/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pagora::model {

namespace {

// Vertex counts above this are refused by rounding down to it: a polygon or star read from a
// file may carry any number, and a million-vertex outline would stall every drawing. It lies far
// above what the interface offers (64 sides or points).
constexpr double kMaxVertexCount = 1000;

// round(x) = floor(x + 0.5), at least 3 and at most kMaxVertexCount; not-a-number gives 3.
int vertexCount(double value) {
    const double rounded = std::floor(value + 0.5);
    if (!(rounded >= 3)) return 3;
    return static_cast<int>(std::min(rounded, kMaxVertexCount));
}

Path rectPath(double cornerRadius, double w, double h) {
    const double r = std::max(0.0, std::min({cornerRadius, w / 2, h / 2}));
    if (!(r > 0)) {
        return {PathCommand::move(0, 0), PathCommand::line(w, 0), PathCommand::line(w, h),
                PathCommand::line(0, h), PathCommand::close()};
    }
    const double k = r * kKappa;
    return {
        PathCommand::move(r, 0),
        PathCommand::line(w - r, 0),
        PathCommand::cubic(w - r + k, 0, w, r - k, w, r),
        PathCommand::line(w, h - r),
        PathCommand::cubic(w, h - r + k, w - r + k, h, w - r, h),
        PathCommand::line(r, h),
        PathCommand::cubic(r - k, h, 0, h - r + k, 0, h - r),
        PathCommand::line(0, r),
        PathCommand::cubic(0, r - k, r - k, 0, r, 0),
        PathCommand::close(),
    };
}

// Four quarter arcs clockwise from the top centre.
Path ellipsePath(double w, double h) {
    const double rx = w / 2, ry = h / 2;
    const double kx = rx * kKappa, ky = ry * kKappa;
    return {
        PathCommand::move(rx, 0),
        PathCommand::cubic(rx + kx, 0, w, ry - ky, w, ry),
        PathCommand::cubic(w, ry + ky, rx + kx, h, rx, h),
        PathCommand::cubic(rx - kx, h, 0, ry + ky, 0, ry),
        PathCommand::cubic(0, ry - ky, rx - kx, 0, rx, 0),
        PathCommand::close(),
    };
}

// Vertices on the ellipse inscribed in the box, clockwise from the top centre; a star pulls every
// second vertex in to `innerRatio` of the radius.
Path regularPath(int n, bool star, double innerRatio, double w, double h) {
    Path path;
    path.reserve(static_cast<size_t>(n) + 1);
    for (int i = 0; i < n; ++i) {
        const double angle = -std::numbers::pi / 2 + i * 2 * std::numbers::pi / n;
        const double s = star && i % 2 == 1 ? innerRatio : 1.0;
        const double x = w / 2 + std::cos(angle) * s * w / 2;
        const double y = h / 2 + std::sin(angle) * s * h / 2;
        path.push_back(i == 0 ? PathCommand::move(x, y) : PathCommand::line(x, y));
    }
    path.push_back(PathCommand::close());
    return path;
}

// Scales view-box coordinates into the box; a zero view-box side leaves that axis unscaled.
Path scaledPath(const ShapeGeometry& g, double w, double h) {
    const double sx = g.viewBox.width != 0 ? w / g.viewBox.width : 1;
    const double sy = g.viewBox.height != 0 ? h / g.viewBox.height : 1;
    Path path = g.commands;
    for (PathCommand& c : path) {
        for (int i = 0; i < c.coordinateCount(); ++i) {
            c.v[static_cast<size_t>(i)] *= i % 2 == 0 ? sx : sy;
        }
    }
    return path;
}

} // namespace

Path shapePath(const ShapeGeometry& geometry, double width, double height) {
    switch (geometry.kind) {
    case ShapeKind::Rect:
        return rectPath(geometry.cornerRadius, width, height);
    case ShapeKind::Ellipse:
        return ellipsePath(width, height);
    case ShapeKind::Line:
        return {PathCommand::move(0, 0), PathCommand::line(width, height)};
    case ShapeKind::Polygon:
        return regularPath(vertexCount(geometry.sides), false, 1, width, height);
    case ShapeKind::Star:
        return regularPath(2 * vertexCount(geometry.points), true, geometry.innerRatio, width,
                           height);
    case ShapeKind::Path:
        return scaledPath(geometry, width, height);
    }
    return {};
}

} // namespace pagora::model
