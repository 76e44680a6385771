#pragma once
// Building shape outlines from Office Drawing path segment codes: a path builder with subpaths
// that may be marked unfilled or unstroked, the interpreter of the 16-bit segment codes, and the
// step that turns the subpaths into one scaled outline.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "import/pub/ShapeOutline.h"
#include "model/Geometry.h"

namespace pagora::import::pub {

// Collects subpaths in the shape's coordinate space.
class ShapePathBuilder {
public:
    void moveTo(model::Point p);
    void lineTo(model::Point p);
    void curveTo(model::Point c1, model::Point c2, model::Point p);
    void close();
    // Forgets the current subpath's point and start; the next drawing starts a new subpath.
    void end();
    void markNoFill();
    void markNoStroke();
    // An elliptic arc about `centre` from `startDegrees` over `sweepDegrees`, as cubic pieces of
    // at most 90° each. The current point must already be at the arc's start.
    void arc(model::Point centre, double rx, double ry, double startDegrees, double sweepDegrees);

    bool hasCurrent() const { return current_.has_value(); }
    model::Point current() const { return current_.value_or(model::Point{}); }

    struct Subpath {
        model::Path commands;
        bool noFill = false;
        bool noStroke = false;
    };
    const std::vector<Subpath>& subpaths() const { return subpaths_; }

private:
    Subpath& open();

    std::vector<Subpath> subpaths_;
    bool subpathOpen_ = false;
    bool pendingNoFill_ = false;
    bool pendingNoStroke_ = false;
    std::optional<model::Point> current_;
    model::Point start_;
};

// Interprets segment codes over the vertices, in order; a command whose points have run out
// ends the interpretation.
void interpretSegments(std::span<const std::uint16_t> segments,
                       std::span<const model::Point> vertices, ShapePathBuilder& builder);

// The vertices as one closed polygon (at least two points).
void polygonPath(std::span<const model::Point> vertices, ShapePathBuilder& builder);

// Drops degenerate and duplicate subpaths, makes stroked open no-fill subpaths enclose no area,
// scales by (sx, sy), and gives a path outline, or none when nothing drawable remains.
std::optional<ShapeOutline> finishPath(const ShapePathBuilder& builder, double sx, double sy,
                                       std::optional<int> preset);

} // namespace pagora::import::pub
