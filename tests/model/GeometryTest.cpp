/*
 * Checks the 2D affine helpers: matrix product order, rotation direction, inversion and its
 * refusal of singular input, rectangle corners and bounds, overlap tests, the nine named anchors
 * and angle normalisation. Matrices are compared with expectNear where trigonometry leaves
 * rounding error, and exactly everywhere else.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/Geometry.h"

using namespace pagora::model;
using testing::HasSubstr;
using testing::ThrowsMessage;

namespace {

// The four linear coefficients get a tighter tolerance than the translation terms e and f.
void expectNear(const Matrix& m, const Matrix& expected) {
    EXPECT_NEAR(m.a, expected.a, 1e-12);
    EXPECT_NEAR(m.b, expected.b, 1e-12);
    EXPECT_NEAR(m.c, expected.c, 1e-12);
    EXPECT_NEAR(m.d, expected.d, 1e-12);
    EXPECT_NEAR(m.e, expected.e, 1e-9);
    EXPECT_NEAR(m.f, expected.f, 1e-9);
}

} // namespace

// multiply(A, B) applies B first: moving (1, 1) by 10 and then scaling by 2 gives (22, 2), and the
// other order gives (12, 2). The pair with mixed coefficients checks every term of the product
// against applying B and then A. The default Matrix{} is the identity on either side.
TEST(Geometry, MultiplyAppliesRightOperandFirst) {
    const Matrix moveThenScale = multiply(scale(2), translate(10, 0));
    const Matrix scaleThenMove = multiply(translate(10, 0), scale(2));
    EXPECT_EQ(applyToPoint(moveThenScale, {1, 1}), (Point{22, 2}));
    EXPECT_EQ(applyToPoint(scaleThenMove, {1, 1}), (Point{12, 2}));

    // Every coefficient takes part: compare with applying the two matrices in turn.
    const Matrix A{1, 2, 3, 4, 5, 6};
    const Matrix B{-2, 0.5, 1, 3, -7, 11};
    const Point p{1.5, -2};
    const Point twice = applyToPoint(A, applyToPoint(B, p));
    EXPECT_EQ(applyToPoint(multiply(A, B), p), twice);
    EXPECT_EQ(multiply(A, Matrix{}), A);
    EXPECT_EQ(multiply(Matrix{}, A), A);
}

// With y pointing down, a positive angle turns (1, 0) to (0, 1), which appears clockwise on
// screen. Angles wrap, so 450 acts as 90. The matrix layout is {cos, sin, −sin, cos, 0, 0}, and
// rotate(0) must be exactly the identity.
TEST(Geometry, RotateTurnsClockwiseWithYDown) {
    EXPECT_EQ(applyToPoint(rotate(90), {1, 0}), (Point{0, 1}));
    EXPECT_EQ(applyToPoint(rotate(-90), {1, 0}), (Point{0, -1}));
    EXPECT_EQ(applyToPoint(rotate(180), {2, 3}), (Point{-2, -3}));
    EXPECT_EQ(applyToPoint(rotate(450), {1, 0}), (Point{0, 1}));
    EXPECT_EQ(rotate(0), Matrix{});
    const double r = 30 * M_PI / 180;
    expectNear(rotate(30), {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
    EXPECT_EQ(scale(2, 3), (Matrix{2, 0, 0, 3, 0, 0}));
    EXPECT_EQ(translate(4, 5), (Matrix{1, 0, 0, 1, 4, 5}));
}

// The product with the inverse must come out as the identity on both sides. Four kinds of input
// all throw GeometryError: a zero scale, a determinant of only 1e-13 (1e-7·1e-6), dependent
// columns (1·4 − 2·2 = 0) and a NaN coefficient.
TEST(Geometry, InvertUndoesAndRefusesSingularMatrices) {
    const Matrix m = multiply(translate(5, -3), multiply(rotate(30), scale(2, 4)));
    expectNear(multiply(m, invert(m)), Matrix{});
    expectNear(multiply(invert(m), m), Matrix{});
    expectNear(invert(translate(3, 4)), translate(-3, -4));
    const Point p = applyToPoint(m, {7, 9});
    const Point back = applyToPoint(invert(m), p);
    EXPECT_NEAR(back.x, 7, 1e-9);
    EXPECT_NEAR(back.y, 9, 1e-9);

    EXPECT_THAT([] { invert(scale(0, 1)); },
                ThrowsMessage<GeometryError>(HasSubstr("Matrix not invertible")));
    EXPECT_THROW(invert(Matrix{1e-7, 0, 0, 1e-6, 0, 0}), GeometryError);
    EXPECT_THROW(invert(Matrix{1, 2, 2, 4, 0, 0}), GeometryError);
    EXPECT_THROW(invert(Matrix{NAN, 0, 0, 1, 0, 0}), GeometryError);
}

// Corners run clockwise from the top left in y-down coordinates: (x, y), (x+w, y), (x+w, y+h), (x,
// y+h). With no points or no rects, the bounds are the zero rect at the origin. The rect {30, 5,
// −5, 20} spans x from 25 to 30, so the union reaches x = 30.
TEST(Geometry, RectanglesAndBounds) {
    const Rect r{10, 20, 30, 40};
    const auto corners = rectCorners(r);
    EXPECT_EQ(corners[0], (Point{10, 20}));
    EXPECT_EQ(corners[1], (Point{40, 20}));
    EXPECT_EQ(corners[2], (Point{40, 60}));
    EXPECT_EQ(corners[3], (Point{10, 60}));

    EXPECT_EQ(boundsOfPoints({}), (Rect{0, 0, 0, 0}));
    const std::vector<Point> points{{5, -1}, {-3, 4}, {2, 2}};
    EXPECT_EQ(boundsOfPoints(points), (Rect{-3, -1, 8, 5}));
    const std::vector<Point> one{{7, 8}};
    EXPECT_EQ(boundsOfPoints(one), (Rect{7, 8, 0, 0}));

    EXPECT_EQ(unionBounds({}), (Rect{0, 0, 0, 0}));
    // A negative width still contributes both of its edges.
    const std::vector<Rect> rects{{0, 0, 10, 10}, {30, 5, -5, 20}};
    EXPECT_EQ(unionBounds(rects), (Rect{0, 0, 30, 25}));
}

// Overlap must be strictly positive, so rects that only share an edge do not intersect.
TEST(Geometry, RectsIntersectOnlyWhenOverlapping) {
    const Rect a{0, 0, 10, 10};
    EXPECT_TRUE(rectsIntersect(a, {5, 5, 10, 10}));
    EXPECT_TRUE(rectsIntersect(a, {2, 2, 1, 1}));
    EXPECT_FALSE(rectsIntersect(a, {10, 0, 5, 5})); // touching edge
    EXPECT_FALSE(rectsIntersect(a, {0, 10, 5, 5}));
    EXPECT_FALSE(rectsIntersect(a, {-5, 0, 5, 5}));
    EXPECT_FALSE(rectsIntersect(a, {20, 20, 1, 1}));
}

// Anchor enum values run 0 to 8 in reading order, top row first. anchorPoint places each anchor at
// fraction 0, ½ or 1 of the width and height, so "t" on {10, 20, 100, 50} is (10 + 50, 20) = (60,
// 20). Ids are lowercase only.
TEST(Geometry, AnchorsInOrderWithTheirPoints) {
    const char* ids[] = {"tl", "t", "tr", "l", "c", "r", "bl", "b", "br"};
    const Point expected[] = {{10, 20},  {60, 20}, {110, 20}, {10, 45}, {60, 45},
                              {110, 45}, {10, 70}, {60, 70},  {110, 70}};
    const Rect r{10, 20, 100, 50};
    for (int i = 0; i < 9; ++i) {
        const auto anchor = anchorFromId(ids[i]);
        ASSERT_TRUE(anchor) << ids[i];
        EXPECT_EQ(static_cast<int>(*anchor), i);
        EXPECT_EQ(anchorId(*anchor), ids[i]);
        EXPECT_EQ(anchorPoint(r, *anchor), expected[i]) << ids[i];
    }
    EXPECT_EQ(anchorFractions(Anchor::BottomLeft), (Point{0, 1}));
    EXPECT_EQ(anchorFromId("TL"), std::nullopt);
    EXPECT_EQ(anchorFromId("center"), std::nullopt);
}

// Results lie in [0, 360): −90 gives 270, 725 gives 5 and −720.5 gives 359.5. An input just below
// 360, such as 359.9999999999, must come out near 0 rather than near 360. Any result of 0 must be
// positive zero, even for the input −0.0.
TEST(Geometry, NormalizeAngle) {
    const std::pair<double, double> cases[] = {
        {0, 0},    {360, 0},   {-360, 0},   {-90, 270},          {725, 5},        {180, 180},
        {-0.0, 0}, {1e-10, 0}, {-1e-12, 0}, {359.9999999999, 0}, {-720.5, 359.5}, {359.5, 359.5},
    };
    for (const auto& [degrees, expected] : cases) {
        const double result = normalizeAngle(degrees);
        EXPECT_NEAR(result, expected, 1e-9) << degrees;
        EXPECT_GE(result, 0) << degrees;
        EXPECT_LT(result, 360) << degrees;
        if (expected == 0) {
            EXPECT_FALSE(std::signbit(result)) << degrees;
        }
    }
}
