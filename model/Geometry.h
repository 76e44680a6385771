#pragma once
// Plain 2-D geometry in page space: points, rectangles, affine matrices and the nine anchors.
// Lengths are points, y grows downwards, angles are degrees clockwise on screen.

#include <array>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>

namespace pagora::model {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;
    friend bool operator==(const Matrix&, const Matrix&) = default;
};

// Raised by operations on geometry that have no result, carrying the message shown to people.
class GeometryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The nine reference points of a rectangle, in their conventional order.
enum class Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// "tl", "t", "tr", "l", "c", "r", "bl", "b", "br".
std::string_view anchorId(Anchor anchor);
std::optional<Anchor> anchorFromId(std::string_view id);
// Fractions (fx, fy) of the rectangle's width and height at which the anchor lies.
Point anchorFractions(Anchor anchor);

// A·B: B is applied first.
Matrix multiply(const Matrix& A, const Matrix& B);
Matrix translate(double tx, double ty);
Matrix scale(double sx, double sy);
inline Matrix scale(double s) {
    return scale(s, s);
}
// Positive degrees turn clockwise on screen (y points down).
Matrix rotate(double degrees);
// Throws GeometryError("Matrix not invertible") when |det| < 1e-12.
Matrix invert(const Matrix& M);
Point applyToPoint(const Matrix& M, Point p);

// Top-left, top-right, bottom-right, bottom-left.
std::array<Point, 4> rectCorners(const Rect& r);
// Smallest rectangle containing the points; an empty list gives {0, 0, 0, 0}.
Rect boundsOfPoints(std::span<const Point> points);
// Bounds of all corners of all rectangles; an empty list gives {0, 0, 0, 0}.
Rect unionBounds(std::span<const Rect> rects);
// Touching edges do not intersect.
bool rectsIntersect(const Rect& a, const Rect& b);
Point anchorPoint(const Rect& r, Anchor anchor);
// Into [0, 360); results within 1e-9 of 0 or 360 become exactly 0.
double normalizeAngle(double degrees);

} // namespace pagora::model
