/*
 * Checks `shapePath`, which turns a `ShapeGeometry` plus a target width and height into a `Path`
 * of move, line, quad, cubic and close commands, and `pathToString`, which writes that path as
 * spaced text. The tests cover rectangles with clamped corner radii, ellipses built from four
 * cubic arcs, polygon and star vertices placed on the box's inscribed ellipse, and free paths
 * scaled from their view box. Two local helpers support the tests: one builds a geometry with only
 * its kind set, and one pulls the vertex list out of a closed polyline while checking its command
 * sequence.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/ShapeGeometry.h"

using namespace pagora::model;

namespace {

// This is the usual ratio for a cubic Bézier that approximates a quarter circle. Each control
// point sits radius × KAPPA away from its arc end, along the tangent.
constexpr double KAPPA = 0.5522847498307936;

// All fields other than `kind` keep their default values.
ShapeGeometry geometryOf(ShapeKind kind) {
    ShapeGeometry g;
    g.kind = kind;
    return g;
}

// The vertices of a polygon or star outline: M, then L…, then Z.
std::vector<Point> vertices(const Path& path) {
    std::vector<Point> points;
    for (size_t i = 0; i < path.size(); ++i) {
        const PathCommand& c = path[i];
        // The last command must be the close, and it contributes no vertex.
        if (i + 1 == path.size()) {
            EXPECT_EQ(c.op, 'Z');
        } else {
            // Every command before the close must be a move (first) or a line, and its first two
            // values are taken as the vertex.
            EXPECT_EQ(c.op, i == 0 ? 'M' : 'L');
            points.push_back({c.v[0], c.v[1]});
        }
    }
    return points;
}

} // namespace

TEST(ShapeGeometry, RectCornersAndRadiusClamp) {
    ShapeGeometry rect = geometryOf(ShapeKind::Rect);
    // With the default radius, the rectangle is a plain sharp-cornered outline in the target box.
    EXPECT_EQ(pathToString(shapePath(rect, 40, 20)), "M 0 0 L 40 0 L 40 20 L 0 20 Z");
    rect.cornerRadius = -5;
    // A negative radius still yields the five-command sharp path: a move, three lines and a close.
    EXPECT_EQ(shapePath(rect, 40, 20).size(), 5u);

    // The radius is clamped to half the shorter side: a stadium.
    rect.cornerRadius = 100;
    const Path stadium = shapePath(rect, 40, 20);
    rect.cornerRadius = 10;
    // For a 40 × 20 box, half the shorter side is 10, so a radius of 100 must produce exactly the
    // same path as a radius of 10.
    EXPECT_EQ(stadium, shapePath(rect, 40, 20));
    const double k = 10 * KAPPA;
    using P = PathCommand;
    // The path starts where the top-left arc ends and runs clockwise, with a line then a cubic at
    // each corner. The lines along the short sides have zero length because 20 − 2 × 10 = 0.
    const Path expected{
        P::move(10, 0),
        P::line(30, 0),
        P::cubic(30 + k, 0, 40, 10 - k, 40, 10),
        P::line(40, 10),
        P::cubic(40, 10 + k, 30 + k, 20, 30, 20),
        P::line(10, 20),
        P::cubic(10 - k, 20, 0, 10 + k, 0, 10),
        P::line(0, 10),
        P::cubic(0, 10 - k, 10 - k, 0, 10, 0),
        P::close(),
    };
    EXPECT_EQ(stadium, expected);
}

TEST(ShapeGeometry, EllipseIsFourQuarterArcsClockwiseFromTop) {
    // A 100 × 60 box gives radii 50 and 30 about the centre (50, 30). The path is one move, four
    // cubics and a close, which makes six commands.
    const Path path = shapePath(geometryOf(ShapeKind::Ellipse), 100, 60);
    ASSERT_EQ(path.size(), 6u);
    EXPECT_EQ(path[0], PathCommand::move(50, 0));
    const Point ends[] = {{100, 30}, {50, 60}, {0, 30}, {50, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(path[i + 1].op, 'C');
        EXPECT_EQ((Point{path[i + 1].v[4], path[i + 1].v[5]}), ends[i]) << i;
    }
    // The first arc's control points are offset by rx × KAPPA horizontally and by ry × KAPPA
    // vertically.
    EXPECT_EQ(path[1], PathCommand::cubic(50 + 50 * KAPPA, 0, 100, 30 - 30 * KAPPA, 100, 30));
    EXPECT_EQ(path[5].op, 'Z');

    // A Line shape runs from the box's top-left corner to its bottom-right corner.
    EXPECT_EQ(pathToString(shapePath(geometryOf(ShapeKind::Line), 30, 20)), "M 0 0 L 30 20");
}

TEST(ShapeGeometry, PolygonSidesRoundHalfUpWithAtLeastThree) {
    ShapeGeometry polygon = geometryOf(ShapeKind::Polygon);
    // The side count rounds half up and is raised to at least 3. NaN also gives 3, and a huge
    // value is capped at 1000. For example, 2.5 rounds to 3, 3.49 stays 3 and 3.5 becomes 4.
    const std::pair<double, size_t> cases[] = {
        {2.4, 3}, {2.5, 3}, {3.49, 3}, {3.5, 4}, {6, 6}, {-4, 3}, {NAN, 3}, {1e12, 1000},
    };
    for (const auto& [sides, count] : cases) {
        polygon.sides = sides;
        EXPECT_EQ(vertices(shapePath(polygon, 100, 80)).size(), count) << sides;
    }

    // A diamond: top centre first, then clockwise around the box's inscribed ellipse.
    polygon.sides = 4;
    // Four sides put the vertices at quarter turns on an ellipse with radii 50 and 40, centred at
    // (50, 40).
    const auto diamond = vertices(shapePath(polygon, 100, 80));
    const Point expected[] = {{50, 0}, {100, 40}, {50, 80}, {0, 40}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(diamond[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(diamond[i].y, expected[i].y, 1e-9) << i;
    }
}

TEST(ShapeGeometry, StarAlternatesOuterAndInnerVertices) {
    ShapeGeometry star = geometryOf(ShapeKind::Star);
    star.points = 5;
    star.innerRatio = 0.4;
    // Five points give ten vertices. They alternate between the outer radius of 50 and an inner
    // radius of 0.4 × 50 = 20.
    const auto points = vertices(shapePath(star, 100, 100));
    ASSERT_EQ(points.size(), 10u);
    EXPECT_NEAR(points[0].x, 50, 1e-9);
    EXPECT_NEAR(points[0].y, 0, 1e-9);
    for (size_t i = 0; i < points.size(); ++i) {
        const double radius = std::hypot(points[i].x - 50, points[i].y - 50);
        EXPECT_NEAR(radius, i % 2 == 0 ? 50 : 20, 1e-9) << i;
        const double angle = std::atan2(points[i].y - 50, points[i].x - 50);
        // Vertex i should lie at −π/2 + i·π/5, which is a 36° step starting from the top.
        // `remainder` wraps the difference into [−π, π] so that angles near ±π still compare as
        // equal.
        EXPECT_NEAR(std::remainder(angle - (-M_PI / 2 + i * M_PI / 5), 2 * M_PI), 0, 1e-9) << i;
    }
    star.points = 2;
    // Asking for 2 points still yields 6 vertices, which means three outer and three inner
    // vertices.
    EXPECT_EQ(vertices(shapePath(star, 10, 10)).size(), 6u);
}

TEST(ShapeGeometry, PathScalesFromViewBox) {
    using P = PathCommand;
    ShapeGeometry arrow = geometryOf(ShapeKind::Path);
    arrow.viewBox = {100, 60};
    // The commands are given in the 100 × 60 view-box space.
    arrow.commands = {P::move(0, 18), P::line(62, 18), P::quad(100, 30, 62, 42),
                      P::cubic(10, 60, 0, 60, 0, 42), P::close()};
    // Scaling to 200 × 30 doubles x and halves y, so 62 becomes 124 and 18 becomes 9.
    EXPECT_EQ(pathToString(shapePath(arrow, 200, 30)),
              "M 0 9 L 124 9 Q 200 15 124 21 C 20 30 0 30 0 21 Z");
    // At exactly the view-box size, the commands come back unchanged.
    EXPECT_EQ(shapePath(arrow, 100, 60), arrow.commands);

    // A zero view-box side leaves that axis as it is.
    arrow.viewBox = {0, 30};
    // With a view-box width of 0, x values are left unscaled, while y still scales by 15 / 30 =
    // 0.5.
    EXPECT_EQ(pathToString(shapePath(arrow, 200, 15)),
              "M 0 9 L 62 9 Q 100 15 62 21 C 10 30 0 30 0 21 Z");
}
