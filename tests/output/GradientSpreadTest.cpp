// Reflected and repeated SVG gradients widened into padded ones over the painted area, and
// focal points kept inside their circle.
#include <gtest/gtest.h>

#include "output/GradientSpread.h"

namespace pagora::output {
namespace {

svg::Paint redToBlue(svg::PaintKind kind, svg::Spread spread) {
    svg::Paint p;
    p.kind = kind;
    p.spread = spread;
    p.x1 = 0, p.y1 = 0, p.x2 = 1, p.y2 = 0;
    p.cx = 0, p.cy = 0, p.r = 1, p.fx = 0, p.fy = 0;
    p.stops = {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 1}}};
    return p;
}

// Offsets and colours (r or b) of the stops, as "0r 0.5b".
std::string stopsOf(const svg::Paint& p) {
    std::string out;
    for (const svg::Stop& s : p.stops) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%s%.4g%s", out.empty() ? "" : " ", s.offset,
                      s.color.r == 1 ? "r" : "b");
        out += buffer;
    }
    return out;
}

struct SpreadCase {
    const char* name;
    svg::PaintKind kind;
    svg::Spread spread;
    model::Rect bounds;
    svg::Spread spreadAfter;
    double start, end; // x1 and x2 of a linear gradient, or 0 and r of a radial one
    const char* stops;
};

class GradientSpread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(GradientSpread, CoversTheAreaWithWholePeriods) {
    const SpreadCase& c = GetParam();
    const svg::Paint out = padSpread(redToBlue(c.kind, c.spread), c.bounds);
    EXPECT_EQ(out.spread, c.spreadAfter);
    if (c.kind == svg::PaintKind::Linear) {
        EXPECT_DOUBLE_EQ(out.x1, c.start);
        EXPECT_DOUBLE_EQ(out.x2, c.end);
    } else {
        EXPECT_DOUBLE_EQ(out.r, c.end);
    }
    EXPECT_EQ(stopsOf(out), c.stops);
}

using K = svg::PaintKind;
using S = svg::Spread;
INSTANTIATE_TEST_SUITE_P(
    Cases, GradientSpread,
    ::testing::Values(
        SpreadCase{"RepeatForward",
                   K::Linear,
                   S::Repeat,
                   {0, 0, 2.5, 1},
                   S::Pad,
                   0,
                   3,
                   "0r 0.3333b 0.3333r 0.6667b 0.6667r 1b"},
        // The period before the start runs backwards.
        SpreadCase{"ReflectBothWays",
                   K::Linear,
                   S::Reflect,
                   {-1, 0, 2, 1},
                   S::Pad,
                   -1,
                   1,
                   "0b 0.5r 0.5r 1b"},
        SpreadCase{"PadIsLeftAlone", K::Linear, S::Pad, {-5, 0, 10, 1}, S::Pad, 0, 1, "0r 1b"},
        // A thousand periods across the shape are more than the outputs should carry.
        SpreadCase{"HairlinePeriodIsLeftPadded",
                   K::Linear,
                   S::Repeat,
                   {0, 0, 1000, 1},
                   S::Repeat,
                   0,
                   1,
                   "0r 1b"},
        // The corners of a 4 × 4 box lie 2.83 radii out: three periods.
        SpreadCase{"RadialRepeat",
                   K::Radial,
                   S::Repeat,
                   {-2, -2, 4, 4},
                   S::Pad,
                   0,
                   3,
                   "0r 0.3333b 0.3333r 0.6667b 0.6667r 1b"}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

// A focal radial gradient keeps its focus while its circle grows: the circle of period k is
// centred at f + k (c - f).
TEST(GradientSpread, FocalCircleGrowsFromTheFocus) {
    svg::Paint p = redToBlue(svg::PaintKind::Radial, svg::Spread::Repeat);
    p.cx = 0.5;
    const svg::Paint out = padSpread(p, {-1, -1, 2, 2});
    EXPECT_EQ(out.spread, svg::Spread::Pad);
    EXPECT_DOUBLE_EQ(out.fx, 0);
    EXPECT_DOUBLE_EQ(out.cx, 0.5 * out.r);
    // The corner (-1, -1) is farthest from the circles, which lean to the right: t > 2.
    EXPECT_DOUBLE_EQ(out.r, 3);
}

TEST(GradientSpread, FocusOutsideTheCircleMovesInside) {
    svg::Paint p = redToBlue(svg::PaintKind::Radial, svg::Spread::Pad);
    p.fx = 3, p.fy = 4; // 5 radii out, towards (0.6, 0.8)
    const svg::Paint out = correctFocus(p);
    EXPECT_NEAR(out.fx, 0.6 * 0.99, 1e-12);
    EXPECT_NEAR(out.fy, 0.8 * 0.99, 1e-12);
    p.fx = 0.5, p.fy = 0;
    EXPECT_EQ(correctFocus(p), p);
}

} // namespace
} // namespace pagora::output
