/*
 * Builds the outline of a wedge callout in a 21600 × 21600 unit space and scales it to the given
 * size in points through finishPath. Type 63 is a circle with a wedge cut out, and every other
 * type is a rectangle: type 62 gets corners of radius 3600 and the rest get square corners. A
 * wedge reaching out to the tip point is drawn only when the tip lies outside the unit square. A
 * tip on or inside the square gives the plain shape.
 */
#include <cmath>
#include <numbers>

#include "import/pub/PresetShapes.h"
#include "import/pub/ShapePath.h"

namespace pagora::import::pub {

namespace {

using model::Point;

constexpr double kSpace = 21600;
constexpr double kCentre = 10800;
// Half-width of the ellipse callout's wedge where it leaves the circle.
constexpr double kWedgeGapDegrees = 10;
// Where the wedge meets a rectangle side: one of two fixed bases, nearer the tip.
constexpr double kLowBase[2] = {3590, 8970};
constexpr double kHighBase[2] = {12630, 18010};

enum class Side { None, Top, Right, Bottom, Left };

} // namespace

std::optional<ShapeOutline> wedgeCalloutOutline(int shapeType, double widthPt, double heightPt,
                                                double tx, double ty) {
    if (!std::isfinite(widthPt) || !std::isfinite(heightPt) || widthPt < 0 || heightPt < 0) {
        return std::nullopt;
    }
    const Point tip{tx, ty};
    // The bounds are inclusive, so a tip lying exactly on an edge, such as tx = 21600, draws no
    // wedge.
    const bool inside = tx >= 0 && tx <= kSpace && ty >= 0 && ty <= kSpace;
    ShapePathBuilder b;
    if (shapeType == 63) {
        const Point centre{kCentre, kCentre};
        if (inside) {
            b.moveTo({kSpace, kCentre});
            b.arc(centre, kCentre, kCentre, 0, 360);
            b.close();
        } else {
            // The wedge is centred on the direction from the centre to the tip. The arc starts 10°
            // past that direction and sweeps 340°, and the closing line returns from the tip to
            // the arc's start.
            const double u = std::atan2(ty - kCentre, tx - kCentre) * 180 / std::numbers::pi;
            const double start = (u + kWedgeGapDegrees) * std::numbers::pi / 180;
            b.moveTo({kCentre + kCentre * std::cos(start), kCentre + kCentre * std::sin(start)});
            b.arc(centre, kCentre, kCentre, u + kWedgeGapDegrees, 360 - 2 * kWedgeGapDegrees);
            b.lineTo(tip);
            b.close();
        }
        return finishPath(b, widthPt / kSpace, heightPt / kSpace, shapeType);
    }

    const double r = shapeType == 62 ? 3600 : 0;
    const double dx = tx - kCentre;
    const double dy = ty - kCentre;
    Side side = Side::None;
    if (!inside) {
        // The axis along which the tip is farther from the centre picks the side. For example, a
        // tip at (25000, 5000) gives dx = 14200 and dy = −5800, so the wedge goes on the right
        // side.
        if (std::abs(dy) >= std::abs(dx)) {
            side = dy < 0 ? Side::Top : Side::Bottom;
        } else {
            side = dx > 0 ? Side::Right : Side::Left;
        }
    }
    const double along = side == Side::Top || side == Side::Bottom ? tx : ty;
    // For that tip, along is ty = 5000, which is below 10800, so the wedge bases are at 3590 and
    // 8970 on the right edge.
    const double* base = along < kCentre ? kLowBase : kHighBase;
    // A quarter curve around a corner, leaving along the given axis first.
    auto corner = [&](Point to, Point cornerPoint) {
        const Point from = b.current();
        // Both control points sit a kKappa fraction of the way from their end point towards the
        // corner point, which approximates a quarter ellipse.
        b.curveTo({from.x + (cornerPoint.x - from.x) * model::kKappa,
                   from.y + (cornerPoint.y - from.y) * model::kKappa},
                  {to.x + (cornerPoint.x - to.x) * model::kKappa,
                   to.y + (cornerPoint.y - to.y) * model::kKappa},
                  to);
    };
    b.moveTo({r, 0});
    if (side == Side::Top) {
        b.lineTo({base[0], 0});
        b.lineTo(tip);
        b.lineTo({base[1], 0});
    }
    b.lineTo({kSpace - r, 0});
    if (r > 0) corner({kSpace, r}, {kSpace, 0});
    if (side == Side::Right) {
        b.lineTo({kSpace, base[0]});
        b.lineTo(tip);
        b.lineTo({kSpace, base[1]});
    }
    b.lineTo({kSpace, kSpace - r});
    if (r > 0) corner({kSpace - r, kSpace}, {kSpace, kSpace});
    // The outline runs clockwise, so the bottom and left edges visit base[1] before base[0].
    if (side == Side::Bottom) {
        b.lineTo({base[1], kSpace});
        b.lineTo(tip);
        b.lineTo({base[0], kSpace});
    }
    b.lineTo({r, kSpace});
    if (r > 0) corner({0, kSpace - r}, {0, kSpace});
    if (side == Side::Left) {
        b.lineTo({0, base[1]});
        b.lineTo(tip);
        b.lineTo({0, base[0]});
    }
    b.lineTo({0, r});
    if (r > 0) corner({r, 0}, {0, 0});
    b.close();
    return finishPath(b, widthPt / kSpace, heightPt / kSpace, shapeType);
}

} // namespace pagora::import::pub
