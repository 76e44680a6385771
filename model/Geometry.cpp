/*
 * Implements page-space geometry: anchor ids and fractions derived from the enumerators'
 * row-by-row order, composition, inversion and application of affine matrices, and bounds,
 * intersection and angle helpers.
 */
#include "model/Geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace pagora::model {

namespace {

// Indexed by the Anchor value, so the order must match the enumerators.
constexpr std::string_view kAnchorIds[] = {"tl", "t", "tr", "l", "c", "r", "bl", "b", "br"};

} // namespace

std::string_view anchorId(Anchor anchor) {
    return kAnchorIds[static_cast<int>(anchor)];
}

std::optional<Anchor> anchorFromId(std::string_view id) {
    for (int i = 0; i < 9; ++i) {
        if (kAnchorIds[i] == id) return static_cast<Anchor>(i);
    }
    return std::nullopt;
}

Point anchorFractions(Anchor anchor) {
    // The enumerators run row by row, three per row, left to right.
    const int index = static_cast<int>(anchor);
    // Example: BottomRight has index 8, giving (1, 1). Top has index 1, giving (0.5, 0).
    return {(index % 3) * 0.5, (index / 3) * 0.5};
}

Matrix multiply(const Matrix& A, const Matrix& B) {
    // Example: multiply(scale(2), translate(10, 0)) has e = 2 × 10 = 20, so (0, 0) is moved to
    // (10, 0) and then scaled to (20, 0).
    return {
        A.a * B.a + A.c * B.b, A.b * B.a + A.d * B.b,       A.a * B.c + A.c * B.d,
        A.b * B.c + A.d * B.d, A.a * B.e + A.c * B.f + A.e, A.b * B.e + A.d * B.f + A.f,
    };
}

Matrix translate(double tx, double ty) {
    return {1, 0, 0, 1, tx, ty};
}

Matrix scale(double sx, double sy) {
    return {sx, 0, 0, sy, 0, 0};
}

Matrix rotate(double degrees) {
    double cosine = 0;
    double sine = 0;
    // Quarter turns get exact values, so that rotating by 90° keeps whole numbers whole.
    const double quarters = degrees / 90;
    // Only whole quarter turns take this path. The bound keeps fmod and the int cast in range.
    // Example: −90 gives fmod(−1, 4) + 4 = 3, so cos 0 and sin −1.
    if (std::isfinite(quarters) && quarters == std::floor(quarters) && std::fabs(quarters) < 1e15) {
        const int turn = static_cast<int>(std::fmod(quarters, 4) + 4) % 4;
        constexpr double kCos[] = {1, 0, -1, 0};
        constexpr double kSin[] = {0, 1, 0, -1};
        cosine = kCos[turn];
        sine = kSin[turn];
    } else {
        const double radians = degrees * std::numbers::pi / 180;
        cosine = std::cos(radians);
        sine = std::sin(radians);
    }
    // With y pointing down, rotating by 90 maps (1, 0) to (0, 1), which is clockwise on screen.
    return {cosine, sine, -sine, cosine, 0, 0};
}

Matrix invert(const Matrix& M) {
    const double det = M.a * M.d - M.b * M.c;
    // Written so that a NaN determinant is refused as well.
    if (!(std::fabs(det) >= 1e-12)) throw GeometryError("Matrix not invertible");
    // This is the inverse of the 2×2 part, with the translation carried back through it.
    return {
        M.d / det,
        -M.b / det,
        -M.c / det,
        M.a / det,
        (M.c * M.f - M.d * M.e) / det,
        (M.b * M.e - M.a * M.f) / det,
    };
}

Point applyToPoint(const Matrix& M, Point p) {
    return {M.a * p.x + M.c * p.y + M.e, M.b * p.x + M.d * p.y + M.f};
}

std::array<Point, 4> rectCorners(const Rect& r) {
    return {
        {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}}};
}

Rect boundsOfPoints(std::span<const Point> points) {
    if (points.empty()) return {};
    double minX = points[0].x;
    double minY = points[0].y;
    double maxX = minX;
    double maxY = minY;
    // The first point seeds the extremes, so only the rest are compared.
    for (const Point& p : points.subspan(1)) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

Rect unionBounds(std::span<const Rect> rects) {
    std::vector<Point> corners;
    corners.reserve(rects.size() * 4);
    for (const Rect& r : rects) {
        for (const Point& p : rectCorners(r))
            corners.push_back(p);
    }
    return boundsOfPoints(corners);
}

bool rectsIntersect(const Rect& a, const Rect& b) {
    // Comparisons are strict, so a rectangle of zero width or height never intersects anything.
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

Point anchorPoint(const Rect& r, Anchor anchor) {
    const Point f = anchorFractions(anchor);
    return {r.x + r.width * f.x, r.y + r.height * f.y};
}

double normalizeAngle(double degrees) {
    // The inner fmod keeps the sign of its argument, and adding 360 lifts negatives. Example: −90
    // gives 270. A tiny negative such as −1e−12 lands just under 360, which the next line turns
    // into 0.
    const double result = std::fmod(std::fmod(degrees, 360) + 360, 360);
    if (std::fabs(result) < 1e-9 || std::fabs(result - 360) < 1e-9) return 0;
    return result;
}

} // namespace pagora::model
