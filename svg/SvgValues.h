#pragma once
// The value syntaxes of SVG and CSS: numbers, colours, lengths, transforms and path data, and
// the path routines the drawing reader needs (arcs as cubics, transforming, bounds). Every number
// read here is finite and clamped to ±kMaxCoordinate, so nothing downstream meets an infinity.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/Path.h"

namespace pagora::svg {

// Coordinates and lengths beyond this magnitude are clamped: far beyond any page, yet small
// enough that products of a few of them stay finite.
inline constexpr double kMaxCoordinate = 1e9;

// Reads one number at `pos` (after optional white space and a comma), advancing `pos`; none when
// there is no number there or it is not finite.
std::optional<double> readNumber(std::string_view text, std::size_t& pos);
// All the numbers of a list (separated by white space or commas); stops at the first non-number.
std::vector<double> parseNumberList(std::string_view text);

struct CssColor {
    double r = 0, g = 0, b = 0, a = 1;
    bool currentColor = false;
};
// A colour, the currentColor marker, or none (none, transparent, inherit, auto, empty, invalid).
std::optional<CssColor> parseCssColor(std::string_view text);

// A length in user units: none or px ×1, pt, pc, mm, cm, q, in, em and rem × fontSize, ex ×
// fontSize / 2, % of `percentBase`. None when the text is not a length.
std::optional<double> parseSvgLength(std::string_view text, double percentBase, double fontSize);

// matrix, translate, scale, rotate (with optional centre), skewX and skewY composed left to
// right; none when the list is malformed.
std::optional<model::Matrix> parseTransform(std::string_view text);

// Path data as absolute M, L, C and Z commands (H/V as L, S/T reflected, Q raised to cubic, A as
// cubics). A command with missing numbers ends the path.
model::Path parsePathData(std::string_view text);

// The SVG arc from (x1, y1) to (x2, y2) as cubic commands appended to `out`.
void arcToCubics(double x1, double y1, double rx, double ry, double angleDegrees, bool largeArc,
                 bool sweep, double x2, double y2, model::Path& out);

model::Path transformPath(const model::Path& path, const model::Matrix& m);
// The exact bounds of the path's segments (curve extrema included); none for an empty path.
std::optional<model::Rect> pathBounds(const model::Path& path);

// The shipped family a generic CSS family (or none) stands for; other names are kept as written.
std::string shippedFamily(const std::string& family);

// Splits "a b, c" style lists at white space and commas.
std::vector<std::string_view> splitList(std::string_view text);
std::string_view trim(std::string_view text);

} // namespace pagora::svg
