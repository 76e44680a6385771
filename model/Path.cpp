/*
 * Turns path commands into text and into polylines, and tests points against polygons. flattenPath
 * walks the commands and feeds a Flattener, which appends points to the current polyline. A move,
 * a close or the end of the path moves that polyline to the finished list. Curves are sampled at
 * evenly spaced parameter values, with the count set by curveSegments from the control-polygon
 * length and the tolerance.
 */
#include "model/Path.h"

#include <cmath>

#include "model/Units.h"

namespace pagora::model {

namespace {

double distance(Point a, Point b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Segments for a curve whose control polygon is `length` long: about one per four tolerances of
// control-polygon length, at least 2 and at most 64.
int curveSegments(double length, double tolerance) {
    const double step = tolerance >= 0.01 ? tolerance : 0.01; // also catches NaN
    // Example: a control polygon 20 long at tolerance 0.5 gives ceil(20 / 0.5 / 4) = 10 segments.
    const double segments = std::ceil(length / step / 4);
    // The negated test also sends a NaN length to the minimum of 2.
    if (!(segments >= 2)) return 2;
    if (segments > 64) return 64;
    return static_cast<int>(segments);
}

// Builds polylines while walking a path.
class Flattener {
public:
    explicit Flattener(double tolerance) : tolerance_(tolerance) {}

    // A move ends the current polyline and starts another at p, which also becomes the subpath
    // start used by close.
    void move(Point p) {
        finish();
        current_.push_back(p);
        start_ = p;
        point_ = p;
    }
    void line(Point p) {
        current_.push_back(p);
        point_ = p;
    }
    void quad(Point c, Point p) {
        const Point p0 = point_;
        const int n = curveSegments(distance(p0, c) + distance(c, p), tolerance_);
        // Sampling starts at t = 1/n because the start point is already in the polyline; the last
        // sample, t = 1, lands exactly on p.
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double u = 1 - t;
            const double w0 = u * u, w1 = 2 * u * t, w2 = t * t;
            current_.push_back({w0 * p0.x + w1 * c.x + w2 * p.x, w0 * p0.y + w1 * c.y + w2 * p.y});
        }
        point_ = p;
    }
    void cubic(Point c1, Point c2, Point p) {
        const Point p0 = point_;
        const double length = distance(p0, c1) + distance(c1, c2) + distance(c2, p);
        const int n = curveSegments(length, tolerance_);
        for (int i = 1; i <= n; ++i) {
            const double t = static_cast<double>(i) / n;
            const double u = 1 - t;
            const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
            current_.push_back({w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p.x,
                                w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p.y});
        }
        point_ = p;
    }
    // The closing segment is left implicit: the next polyline starts over at the subpath start.
    void close() {
        finish();
        current_.push_back(start_);
        point_ = start_;
    }
    std::vector<Polyline> take() {
        finish();
        return std::move(done_);
    }

private:
    void finish() {
        // A lone point, such as a move followed at once by another move, is dropped.
        if (current_.size() > 1) done_.push_back(std::move(current_));
        current_.clear();
    }

    double tolerance_;
    Point start_;
    Point point_;
    Polyline current_;
    std::vector<Polyline> done_;
};

} // namespace

int PathCommand::coordinateCount() const {
    switch (op) {
    case 'M':
    case 'L':
        return 2;
    case 'Q':
        return 4;
    case 'C':
        return 6;
    default:
        return 0;
    }
}

std::string pathToString(const Path& path) {
    std::string out;
    for (const PathCommand& command : path) {
        if (!out.empty()) out += ' ';
        out += command.op;
        for (int i = 0; i < command.coordinateCount(); ++i) {
            out += ' ';
            out += formatDecimal(command.v[static_cast<size_t>(i)], 3);
        }
    }
    return out;
}

std::vector<Polyline> flattenPath(const Path& path, double tolerance) {
    Flattener flat(tolerance);
    for (const PathCommand& c : path) {
        const auto& v = c.v;
        switch (c.op) {
        case 'M':
            flat.move({v[0], v[1]});
            break;
        case 'L':
            flat.line({v[0], v[1]});
            break;
        case 'Q':
            flat.quad({v[0], v[1]}, {v[2], v[3]});
            break;
        case 'C':
            flat.cubic({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
            break;
        case 'Z':
            flat.close();
            break;
        default:
            // Letters other than M, L, Q, C and Z are skipped.
            break;
        }
    }
    return flat.take();
}

bool pointInPolygon(Point p, const Polyline& polygon) {
    bool inside = false;
    const size_t n = polygon.size();
    // j trails i as the previous vertex, starting at the last vertex so the closing edge is
    // tested; an empty polygon runs no iteration.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& vi = polygon[i];
        const Point& vj = polygon[j];
        // The division only happens when the edge straddles p.y, so its y extent is nonzero. Each
        // crossing to the right of p flips the result.
        if ((vi.y > p.y) != (vj.y > p.y) &&
            p.x < (vj.x - vi.x) * (p.y - vi.y) / (vj.y - vi.y) + vi.x) {
            inside = !inside;
        }
    }
    return inside;
}

} // namespace pagora::model
