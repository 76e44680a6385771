#pragma once
// Vector paths: move, line, quadratic and cubic Bézier segments and close, as used by shape
// outlines, clipping, text wrap contours and every output.

#include <array>
#include <string>
#include <vector>

#include "model/Geometry.h"

namespace pagora::model {

// One path command: a letter and its coordinates. "M" x y, "L" x y, "Q" x1 y1 x y,
// "C" x1 y1 x2 y2 x y, "Z" (no coordinates).
struct PathCommand {
    char op = 'Z';
    std::array<double, 6> v{};

    static PathCommand move(double x, double y) { return {'M', {x, y}}; }
    static PathCommand line(double x, double y) { return {'L', {x, y}}; }
    static PathCommand quad(double x1, double y1, double x, double y) {
        return {'Q', {x1, y1, x, y}};
    }
    static PathCommand cubic(double x1, double y1, double x2, double y2, double x, double y) {
        return {'C', {x1, y1, x2, y2, x, y}};
    }
    static PathCommand close() { return {'Z', {}}; }

    // Number of coordinates the letter takes: 2, 4, 6 or 0.
    int coordinateCount() const;
    friend bool operator==(const PathCommand&, const PathCommand&) = default;
};

using Path = std::vector<PathCommand>;

// Control points at this fraction of the radius make a cubic Bézier approximate a quarter circle.
inline constexpr double kKappa = 0.5522847498307936;
using Polyline = std::vector<Point>;

// "M 0 0 L 10.5 0 Z": letters and coordinates rounded to 3 decimals without trailing zeros.
std::string pathToString(const Path& path);
// Curves become straight segments; one polyline per subpath (closing segments not appended).
std::vector<Polyline> flattenPath(const Path& path, double tolerance = 0.5);
// Even-odd ray test.
bool pointInPolygon(Point p, const Polyline& polygon);

} // namespace pagora::model
