#include <gtest/gtest.h>

#include "model/Path.h"

using namespace pagora::model;

TEST(Path, ToStringRoundsToThreeDecimalsLocaleFree) {
    using P = PathCommand;
    EXPECT_EQ(pathToString({P::move(0, 0), P::line(10.5, 0), P::close()}), "M 0 0 L 10.5 0 Z");
    EXPECT_EQ(pathToString({P::move(12.3456789, -1.5), P::line(-0.0001, 1e-4)}),
              "M 12.346 -1.5 L 0 0");
    EXPECT_EQ(pathToString({P::quad(1, 2, 3, 4), P::cubic(0.1, 0.25, 100, 2.0004, -7, 1234567)}),
              "Q 1 2 3 4 C 0.1 0.25 100 2 -7 1234567");
    EXPECT_EQ(pathToString({P::move(0.0625, 2.5), P::close(), P::close()}), "M 0.063 2.5 Z Z");
    EXPECT_EQ(pathToString({}), "");
    EXPECT_EQ(P::close().coordinateCount(), 0);
    EXPECT_EQ(P::cubic(0, 0, 0, 0, 0, 0).coordinateCount(), 6);
}

TEST(Path, FlattenSplitsSubpathsAndLeavesClosingImplicit) {
    using P = PathCommand;
    EXPECT_TRUE(flattenPath({P::move(5, 5)}).empty());
    EXPECT_TRUE(flattenPath({}).empty());

    const auto lines =
        flattenPath({P::move(0, 0), P::line(10, 0), P::line(10, 10), P::close(), P::line(0, 10),
                     P::move(50, 50), P::close(), P::move(20, 20), P::line(30, 20)});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (Polyline{{0, 0}, {10, 0}, {10, 10}}));
    // After Z the next segment starts over at the subpath start.
    EXPECT_EQ(lines[1], (Polyline{{0, 0}, {0, 10}}));
    // A move closed at once stays a single point and is dropped.
    EXPECT_EQ(lines[2], (Polyline{{20, 20}, {30, 20}}));
}

TEST(Path, FlattenCurveSegmentCounts) {
    using P = PathCommand;
    struct Case {
        PathCommand curve;
        double tolerance;
        size_t segments;
    };
    const Case cases[] = {
        // Control polygon 1000 pt long: capped at 64.
        {P::cubic(250, 0, 750, 0, 1000, 0), 0.5, 64},
        // A tiny curve still gets 2.
        {P::cubic(0.1, 0, 0.2, 0, 0.3, 0), 0.5, 2},
        // 40 pt / 0.5 / 4 = 20.
        {P::quad(20, 0, 40, 0), 0.5, 20},
        // 41 pt / 0.5 / 4 = 20.5, rounded up.
        {P::quad(41, 0, 41, 0), 0.5, 21},
        // Tolerances below 0.01 count as 0.01: 1 / 0.01 / 4 = 25.
        {P::quad(0.5, 0, 1, 0), 0, 25},
        {P::quad(0.5, 0, 1, 0), -3, 25},
    };
    for (const auto& c : cases) {
        const auto lines = flattenPath({P::move(0, 0), c.curve}, c.tolerance);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].size(), c.segments + 1) << c.curve.op << " " << c.curve.v[4];
    }
}

TEST(Path, FlattenEvaluatesBernsteinForm) {
    using P = PathCommand;
    const auto lines = flattenPath(
        {P::move(0, 0), P::cubic(0, 100, 100, 100, 100, 0), P::quad(150, -100, 200, 0)});
    ASSERT_EQ(lines.size(), 1u);
    const Polyline& line = lines[0];
    // Control polygon 300 pt: 64 segments for the cubic, then 64 for the quadratic (≈ 224 pt).
    ASSERT_EQ(line.size(), 1u + 64 + 64);
    EXPECT_EQ(line[64], (Point{100, 0}));
    EXPECT_NEAR(line[32].x, 50, 1e-9); // t = 1/2
    EXPECT_NEAR(line[32].y, 75, 1e-9);
    EXPECT_NEAR(line[64 + 32].x, 150, 1e-9);
    EXPECT_NEAR(line[64 + 32].y, -50, 1e-9);
    EXPECT_EQ(line.back(), (Point{200, 0}));
}

TEST(Path, PointInPolygonEvenOdd) {
    // A U shape: the notch between the arms is outside.
    const Polyline u{{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}};
    EXPECT_TRUE(pointInPolygon({5, 5}, u));
    EXPECT_TRUE(pointInPolygon({25, 25}, u));
    EXPECT_TRUE(pointInPolygon({15, 5}, u));
    EXPECT_FALSE(pointInPolygon({15, 20}, u));
    EXPECT_FALSE(pointInPolygon({-1, 5}, u));
    EXPECT_FALSE(pointInPolygon({35, 5}, u));
    EXPECT_FALSE(pointInPolygon({5, 40}, u));

    // A pentagram drawn in one stroke: its centre is covered twice, so even-odd leaves it out.
    const Polyline star{{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    EXPECT_FALSE(pointInPolygon({50, 50}, star));
    EXPECT_TRUE(pointInPolygon({50, 15}, star));

    EXPECT_FALSE(pointInPolygon({0, 0}, {}));
    EXPECT_FALSE(pointInPolygon({0, 0}, {{0, 0}}));
}
