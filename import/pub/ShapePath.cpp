/*
 * Turns Office Drawing segment codes and vertex lists into shape outlines. interpretSegments walks
 * the 16-bit codes, consuming vertices in order and driving a ShapePathBuilder. The builder starts
 * a new subpath at each move and carries no-fill and no-stroke marks onto its subpaths. Elliptic
 * pieces go through arc, which emits cubics of at most 90° each. finishPath then filters the
 * subpaths, retraces open outline-only ones back to their start and scales everything into one
 * ShapeOutline.
 */
#include "import/pub/ShapePath.h"

#include <cmath>
#include <numbers>

namespace pagora::import::pub {

namespace {

using model::PathCommand;
using model::Point;

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Handle length of a cubic that approximates a quarter ellipse.
constexpr double kTiny = 1e-9;

// The point at fraction t of the way from `from` to `to`; it places cubic control points.
Point lerp(Point from, Point to, double t) {
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

// The point where each command leaves the pen: its last coordinate pair, or for a close the
// start of its subpath.
std::vector<Point> endPoints(const model::Path& commands) {
    std::vector<Point> points;
    Point start;
    for (const PathCommand& c : commands) {
        const int n = c.coordinateCount();
        // A close has no coordinates and leaves the pen at the subpath start, which is the point
        // the walk back in finishPath must return to.
        if (n == 0) {
            points.push_back(start);
            continue;
        }
        // The last coordinate pair is the end point for M, L and C alike.
        const Point p{c.v[n - 2], c.v[n - 1]};
        if (c.op == 'M') start = p;
        points.push_back(p);
    }
    return points;
}

Point firstPoint(const model::Path& commands) {
    // An empty path and a leading close both give the default point, and duplicate detection then
    // compares that point.
    return commands.empty() || commands.front().coordinateCount() == 0
               ? Point{}
               : Point{commands.front().v[0], commands.front().v[1]};
}

double cleanZero(double v) {
    // Turns -0.0 into +0.0, since -0.0 compares equal to 0; scaling a zero by a negative factor
    // can produce -0.0.
    return v == 0 ? 0.0 : v;
}

} // namespace

ShapePathBuilder::Subpath& ShapePathBuilder::open() {
    // A subpath is created only on the first command after a move or end. It takes over any marks
    // set while no subpath was open, and clears them.
    if (!subpathOpen_) {
        subpaths_.push_back({{}, pendingNoFill_, pendingNoStroke_});
        pendingNoFill_ = pendingNoStroke_ = false;
        subpathOpen_ = true;
    }
    return subpaths_.back();
}

void ShapePathBuilder::moveTo(Point p) {
    // Forcing a new subpath gives every move its own subpath, even one that directly follows
    // another move.
    subpathOpen_ = false;
    open().commands.push_back(PathCommand::move(p.x, p.y));
    current_ = p;
    start_ = p;
}

void ShapePathBuilder::lineTo(Point p) {
    // With no current point a line has nowhere to start, so its end point becomes a move instead.
    if (!current_) {
        moveTo(p);
        return;
    }
    open().commands.push_back(PathCommand::line(p.x, p.y));
    current_ = p;
}

void ShapePathBuilder::curveTo(Point c1, Point c2, Point p) {
    // Without a current point, the first control point serves as the start, so the curve still has
    // a start point.
    if (!current_) moveTo(c1);
    open().commands.push_back(PathCommand::cubic(c1.x, c1.y, c2.x, c2.y, p.x, p.y));
    current_ = p;
}

void ShapePathBuilder::close() {
    if (!current_) return;
    Subpath& sub = open();
    // A second close in a row adds nothing.
    if (sub.commands.empty() || sub.commands.back().op != 'Z') {
        sub.commands.push_back(PathCommand::close());
    }
    // After a close, further lines continue from the subpath start and stay in the same subpath.
    current_ = start_;
}

void ShapePathBuilder::end() {
    subpathOpen_ = false;
    current_.reset();
    start_ = {};
}

void ShapePathBuilder::markNoFill() {
    // A mark applies to the open subpath; otherwise it waits for the next subpath that open
    // creates.
    if (subpathOpen_) {
        subpaths_.back().noFill = true;
    } else {
        pendingNoFill_ = true;
    }
}

void ShapePathBuilder::markNoStroke() {
    if (subpathOpen_) {
        subpaths_.back().noStroke = true;
    } else {
        pendingNoStroke_ = true;
    }
}

void ShapePathBuilder::arc(Point centre, double rx, double ry, double startDegrees,
                           double sweepDegrees) {
    // Splits the sweep into pieces of at most 90°: 180 gives 2 pieces, 200 gives 3, and 0 still
    // gives 1. The 1e-9 keeps a sweep of 90 plus rounding noise at one piece.
    const int pieces =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweepDegrees) / 90.0 - 1e-9)));
    const double piece = sweepDegrees / pieces * kRadiansPerDegree;
    // This is the handle length for a cubic spanning angle `piece` on the unit circle; for 90° it
    // is about 0.5523, scaled below by rx and ry.
    const double k = 4.0 / 3.0 * std::tan(piece / 4);
    double t0 = startDegrees * kRadiansPerDegree;
    for (int i = 0; i < pieces; ++i) {
        const double t1 = t0 + piece;
        // Each control point lies along the tangent at its end of the piece. The tangent points in
        // the sweep direction because `piece` and k carry the sweep's sign.
        const Point c1{centre.x + rx * (std::cos(t0) - k * std::sin(t0)),
                       centre.y + ry * (std::sin(t0) + k * std::cos(t0))};
        const Point c2{centre.x + rx * (std::cos(t1) + k * std::sin(t1)),
                       centre.y + ry * (std::sin(t1) - k * std::cos(t1))};
        curveTo(c1, c2, {centre.x + rx * std::cos(t1), centre.y + ry * std::sin(t1)});
        t0 = t1;
    }
}

void polygonPath(std::span<const Point> vertices, ShapePathBuilder& builder) {
    // Fewer than two vertices draw nothing; otherwise the polygon is closed back to its first
    // vertex.
    if (vertices.size() < 2) return;
    builder.moveTo(vertices[0]);
    for (std::size_t i = 1; i < vertices.size(); ++i)
        builder.lineTo(vertices[i]);
    builder.close();
}

namespace {

// An angle of an angle-ellipse escape: 16.16 fixed when its magnitude is 65536 or more.
double escapeAngle(double value) {
    // Large magnitudes are 16.16 fixed point, so 5898240 becomes 90, while 90 stays 90.
    return std::abs(value) >= 65536 ? value / 65536.0 : value;
}

void angleEllipse(bool lineToStart, Point centre, Point size, Point angles,
                  ShapePathBuilder& builder) {
    const double rx = std::abs(size.x);
    const double ry = std::abs(size.y);
    const double start = escapeAngle(angles.x);
    double sweep = escapeAngle(angles.y) - start;
    // Equal angles, or a difference of a full turn or more, become a full ellipse in the same
    // direction; for example, 30 to 30 sweeps 360.
    if (sweep == 0 || std::abs(sweep) >= 360) sweep = sweep < 0 ? -360 : 360;
    const Point first{centre.x + rx * std::cos(start * kRadiansPerDegree),
                      centre.y + ry * std::sin(start * kRadiansPerDegree)};
    // Sub-code 1 joins the ellipse to the current point with a line. Otherwise, or when there is
    // no current point, a new subpath starts.
    if (lineToStart && builder.hasCurrent()) {
        builder.lineTo(first);
    } else {
        builder.moveTo(first);
    }
    builder.arc(centre, rx, ry, start, sweep);
}

// The reference point projected onto the ellipse along the ray from its centre, as an angle of
// the ellipse's unit parametrisation in degrees.
double ellipseAngle(Point centre, double rx, double ry, Point reference) {
    // Dividing by the radii turns the reference direction into the parameter angle, so the point
    // at that angle lies on the ray through the reference. A reference at the centre gives 0.
    const double dx = (reference.x - centre.x) / rx;
    const double dy = (reference.y - centre.y) / ry;
    if (dx == 0 && dy == 0) return 0;
    return std::atan2(dy, dx) / kRadiansPerDegree;
}

void arcSegment(int subCode, Point corner1, Point corner2, Point startRef, Point endRef,
                ShapePathBuilder& builder) {
    // Sub-codes 3 and 5 join the arc start to the current point with a line; 4 and 6 start a new
    // subpath.
    const bool lineToStart = (subCode == 3 || subCode == 5) && builder.hasCurrent();
    const Point centre{(corner1.x + corner2.x) / 2, (corner1.y + corner2.y) / 2};
    const double rx = std::abs(corner2.x - corner1.x) / 2;
    const double ry = std::abs(corner2.y - corner1.y) / 2;
    // A box too thin in either direction has no usable ellipse, so the segment becomes a straight
    // line between the two reference points.
    if (rx < kTiny || ry < kTiny) {
        if (lineToStart) {
            builder.lineTo(startRef);
        } else {
            builder.moveTo(startRef);
        }
        builder.lineTo(endRef);
        return;
    }
    const double a0 = ellipseAngle(centre, rx, ry, startRef);
    const double a1 = ellipseAngle(centre, rx, ry, endRef);
    const Point first{centre.x + rx * std::cos(a0 * kRadiansPerDegree),
                      centre.y + ry * std::sin(a0 * kRadiansPerDegree)};
    if (lineToStart) {
        builder.lineTo(first);
    } else {
        builder.moveTo(first);
    }
    const bool clockwise = subCode == 5 || subCode == 6;
    // The sweep is normalised into (0, 360]. With a0 = 0 and a1 = 90, sub-code 6 sweeps +90, while
    // sub-code 4 gets fmod(-90) + 360 = 270 and sweeps -270. Coinciding angles draw the whole
    // ellipse.
    double sweep = clockwise ? std::fmod(a1 - a0, 360.0) : std::fmod(a0 - a1, 360.0);
    if (sweep < 0) sweep += 360;
    if (sweep < kTiny) sweep = 360;
    builder.arc(centre, rx, ry, a0, clockwise ? sweep : -sweep);
}

} // namespace

void interpretSegments(std::span<const std::uint16_t> segments, std::span<const Point> vertices,
                       ShapePathBuilder& builder) {
    std::size_t next = 0;
    // Vertices are consumed strictly in order across all codes; next only ever grows.
    auto remaining = [&] { return vertices.size() - next; };
    auto take = [&] { return vertices[next++]; };
    for (std::uint16_t code : segments) {
        // The top three bits pick the command and the low thirteen give its count, so 0x2002 means
        // two cubics using six vertices.
        const int kind = code >> 13;
        switch (kind) {
        case 0: {
            const int count = code & 0x1FFF;
            for (int i = 0; i < count; ++i) {
                // Running out of vertices stops the whole interpretation, not only this command.
                if (remaining() < 1) return;
                builder.lineTo(take());
            }
            break;
        }
        case 1: {
            const int count = code & 0x1FFF;
            for (int i = 0; i < count; ++i) {
                if (remaining() < 3) return;
                const Point c1 = take(), c2 = take(), p = take();
                builder.curveTo(c1, c2, p);
            }
            break;
        }
        case 2: {
            // A move with count 0 still moves once.
            const int count = std::max(1, code & 0x1FFF);
            for (int i = 0; i < count; ++i) {
                if (remaining() < 1) return;
                builder.moveTo(take());
            }
            break;
        }
        case 3:
            builder.close();
            break;
        case 4:
            builder.end();
            break;
        case 5: {
            // Escape codes keep a sub-code in bits 8 to 12 and a vertex count in the low byte, so
            // 0xA604 is sub-code 6 with four vertices, which makes one arc.
            const int sub = (code >> 8) & 31;
            const int count = code & 0xFF;
            switch (sub) {
            case 1:
            case 2:
                // Each angle ellipse takes three vertices: centre, size, and the start and end
                // angles. The count is in vertices, so any remainder is dropped.
                for (int i = 0; i < count / 3; ++i) {
                    if (remaining() < 3) return;
                    const Point centre = take(), size = take(), angles = take();
                    angleEllipse(sub == 1, centre, size, angles, builder);
                }
                break;
            case 3:
            case 4:
            case 5:
            case 6:
                for (int i = 0; i < count / 4; ++i) {
                    if (remaining() < 4) return;
                    const Point c1 = take(), c2 = take(), s = take(), e = take();
                    arcSegment(sub, c1, c2, s, e, builder);
                }
                break;
            case 7:
            case 8:
                for (int i = 0; i < count; ++i) {
                    if (remaining() < 1) return;
                    const Point p = take();
                    if (!builder.hasCurrent()) {
                        builder.moveTo(p);
                        continue;
                    }
                    const Point q = builder.current();
                    // Sub-code 7 starts along x and 8 along y, and each alternates from point to
                    // point. The curve bends toward the corner that shares one coordinate with
                    // each end.
                    const bool xFirst = (sub == 7) == (i % 2 == 0);
                    const Point corner = xFirst ? Point{p.x, q.y} : Point{q.x, p.y};
                    builder.curveTo(lerp(q, corner, model::kKappa), lerp(p, corner, model::kKappa),
                                    p);
                }
                break;
            case 9:
                for (int i = 0; i < count; ++i) {
                    if (remaining() < 2) return;
                    const Point control = take(), end = take();
                    // A quadratic becomes the cubic whose control points lie two thirds of the way
                    // from each end toward `control`. With no current point, `control` stands in
                    // as the start.
                    const Point from = builder.hasCurrent() ? builder.current() : control;
                    builder.curveTo(lerp(from, control, 2.0 / 3.0), lerp(end, control, 2.0 / 3.0),
                                    end);
                }
                break;
            // Sub-codes 10 and 11 consume no vertices; they only mark a subpath.
            case 10:
                builder.markNoFill();
                break;
            case 11:
                builder.markNoStroke();
                break;
            // Sub-codes 12 to 19 are drawn as plain lines (even sub-codes) or cubics (odd
            // sub-codes).
            case 12:
            case 14:
            case 16:
            case 18:
                for (int i = 0; i < count; ++i) {
                    if (remaining() < 1) return;
                    builder.lineTo(take());
                }
                break;
            case 13:
            case 15:
            case 17:
            case 19:
                for (int i = 0; i < count; ++i) {
                    if (remaining() < 3) return;
                    const Point c1 = take(), c2 = take(), p = take();
                    builder.curveTo(c1, c2, p);
                }
                break;
            // Unknown sub-codes, and kinds 6 and 7, are skipped and consume no vertices.
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}

std::optional<ShapeOutline> finishPath(const ShapePathBuilder& builder, double sx, double sy,
                                       std::optional<int> preset) {
    // 1. Drop subpaths with fewer than two commands.
    // 2. Drop no-stroke subpaths that repeat a no-fill subpath's outline (fill and stroke of one
    //    outline drawn separately).
    // 3. Walk stroked open no-fill subpaths back to their start so they enclose no area.
    // 4. Scale, and refuse anything too short or not finite.
    std::vector<const ShapePathBuilder::Subpath*> kept;
    for (const auto& sub : builder.subpaths()) {
        if (sub.commands.size() >= 2) kept.push_back(&sub);
    }
    std::vector<const ShapePathBuilder::Subpath*> drawn;
    for (const auto* sub : kept) {
        // Duplicates are matched by first point alone: a no-stroke subpath is dropped whenever any
        // kept no-fill subpath starts at the same point.
        if (sub->noStroke) {
            const Point first = firstPoint(sub->commands);
            bool duplicate = false;
            for (const auto* other : kept) {
                if (other->noFill && firstPoint(other->commands) == first) duplicate = true;
            }
            if (duplicate) continue;
        }
        drawn.push_back(sub);
    }
    model::Path commands;
    for (const auto* sub : drawn) {
        commands.insert(commands.end(), sub->commands.begin(), sub->commands.end());
        const bool closed = sub->commands.back().op == 'Z';
        if (!sub->noFill || sub->noStroke || closed) continue;
        // Walk back: each command is undone from its end point to the previous end point.
        const std::vector<Point> ends = endPoints(sub->commands);
        // Runs from the last command down to the second one, since the move has nothing before it;
        // step 1 guarantees at least two commands. For M A, L B, L C this appends L B, L A. A
        // cubic is retraced with its two control points swapped.
        for (std::size_t i = sub->commands.size() - 1; i >= 1; --i) {
            const PathCommand& c = sub->commands[i];
            const Point previous = ends[i - 1];
            if (c.op == 'C') {
                commands.push_back(
                    PathCommand::cubic(c.v[2], c.v[3], c.v[0], c.v[1], previous.x, previous.y));
            } else {
                commands.push_back(PathCommand::line(previous.x, previous.y));
            }
        }
    }
    for (PathCommand& c : commands) {
        const int n = c.coordinateCount();
        for (int i = 0; i < n; ++i) {
            // Even coordinates are x and scale by sx; odd ones are y and scale by sy. A single
            // non-finite value rejects the whole outline.
            c.v[i] = cleanZero(c.v[i] * (i % 2 == 0 ? sx : sy));
            if (!std::isfinite(c.v[i])) return std::nullopt;
        }
    }
    // This also covers the case where every subpath was dropped.
    if (commands.size() < 2) return std::nullopt;
    ShapeOutline outline;
    outline.kind = ShapeOutline::Kind::Path;
    outline.commands = std::move(commands);
    outline.preset = preset;
    return outline;
}

} // namespace pagora::import::pub
