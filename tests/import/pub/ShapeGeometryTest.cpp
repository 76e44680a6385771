// Preset and freeform shape outlines: a table of sample presets checked by bounds and key
// points, every preset row at its defaults, and the path interpreter's edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "import/pub/FreeformOutline.h"
#include "import/pub/PresetShapes.h"
#include "import/pub/ShapeFormulas.h"
#include "import/pub/ShapePath.h"

using namespace pagora::import::pub;
using pagora::model::PathCommand;
using pagora::model::Point;

namespace {

// Bounds start at +∞ and −∞ so the first coordinate sets both ends. An outline with no coordinates
// keeps the infinities and fails every EXPECT_NEAR.
struct Bounds {
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();
};

// 'C' carries two handles and an end point (6 values), 'Z' carries none, and every other op
// carries one point.
int coordinateCount(const PathCommand& c) {
    return c.op == 'C' ? 6 : c.op == 'Z' ? 0 : 2;
}

// The points the pen stops at (end points of M, L and C).
std::vector<Point> endPoints(const ShapeOutline& outline) {
    // The end point is the last pair of each command, so curve handles are left out.
    std::vector<Point> points;
    for (const PathCommand& c : outline.commands) {
        const int n = coordinateCount(c);
        if (n > 0) points.push_back({c.v[n - 2], c.v[n - 1]});
    }
    return points;
}

// Unlike endPoints, this includes curve handles, so the sample bounds cover control points too.
Bounds boundsOf(const ShapeOutline& outline) {
    Bounds b;
    for (const PathCommand& c : outline.commands) {
        for (int i = 0; i + 1 < coordinateCount(c); i += 2) {
            b.minX = std::min(b.minX, c.v[i]);
            b.maxX = std::max(b.maxX, c.v[i]);
            b.minY = std::min(b.minY, c.v[i + 1]);
            b.maxY = std::max(b.maxY, c.v[i + 1]);
        }
    }
    return b;
}

// Each axis is compared on its own, so the tolerance is a square around p rather than a circle.
bool hasPoint(const std::vector<Point>& points, Point p, double tolerance = 1e-3) {
    for (const Point& q : points) {
        if (std::abs(q.x - p.x) < tolerance && std::abs(q.y - p.y) < tolerance) return true;
    }
    return false;
}

// Fills slots from index 0; slots not listed keep the AdjustValues defaults.
AdjustValues adjust(std::initializer_list<double> values) {
    AdjustValues a;
    std::size_t i = 0;
    for (double v : values)
        a[i++] = v;
    return a;
}

} // namespace

// width and height are in points and the adjust values are in the preset's own space. bounds
// covers every coordinate including handles, and each key point must appear among the end points
// within 1e-3.
struct PresetCase {
    const char* name;
    int type;
    double width;
    double height;
    AdjustValues adjust;
    Bounds bounds;
    std::vector<Point> keyPoints;
};

class PresetSamples : public ::testing::TestWithParam<PresetCase> {};

// Every sample must come out as a Path, not a Rect, Line or Ellipse, tagged with its own type
// number.
TEST_P(PresetSamples, OutlineHasItsBoundsAndKeyPoints) {
    const PresetCase& c = GetParam();
    const auto outline = presetOutline(c.type, c.width, c.height, c.adjust);
    ASSERT_TRUE(outline.has_value()) << c.name;
    ASSERT_EQ(outline->kind, ShapeOutline::Kind::Path) << c.name;
    EXPECT_EQ(outline->preset, c.type);
    const Bounds b = boundsOf(*outline);
    EXPECT_NEAR(b.minX, c.bounds.minX, 1e-3) << c.name;
    EXPECT_NEAR(b.minY, c.bounds.minY, 1e-3) << c.name;
    EXPECT_NEAR(b.maxX, c.bounds.maxX, 1e-3) << c.name;
    EXPECT_NEAR(b.maxY, c.bounds.maxY, 1e-3) << c.name;
    const auto points = endPoints(*outline);
    for (const Point& p : c.keyPoints)
        EXPECT_TRUE(hasPoint(points, p)) << c.name << " (" << p.x << ", " << p.y << ")";
}

// Boxes of 216 × 216 pt map the 21600 space at 1/100; 100 × 50 pt show the two axes scaled apart.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetSamples,
    ::testing::Values(
        PresetCase{"hexagon default",
                   9,
                   100,
                   50,
                   {},
                   {0, 0, 100, 50},
                   {{25, 0}, {75, 0}, {100, 25}, {75, 50}, {25, 50}, {0, 25}}},
        PresetCase{
            "octagon extreme 0", 10, 216, 216, adjust({0}), {0, 0, 216, 216}, {{0, 0}, {216, 216}}},
        PresetCase{"right arrow default",
                   13,
                   100,
                   50,
                   {},
                   {0, 0, 100, 50},
                   {{0, 12.5}, {75, 12.5}, {75, 0}, {100, 25}, {75, 50}, {0, 37.5}}},
        PresetCase{"right arrow head at the end",
                   13,
                   216,
                   216,
                   adjust({21600, 0}),
                   {0, 0, 216, 216},
                   {{216, 0}, {216, 108}, {0, 216}}},
        PresetCase{"left arrow default",
                   66,
                   216,
                   216,
                   {},
                   {0, 0, 216, 216},
                   {{0, 108}, {54, 0}, {216, 54}}},
        PresetCase{
            "up-down arrow", 70, 216, 216, {}, {0, 0, 216, 216}, {{108, 0}, {108, 216}, {54, 43}}},
        PresetCase{"quad arrow",
                   76,
                   216,
                   216,
                   {},
                   {0, 0, 216, 216},
                   {{108, 0}, {216, 108}, {108, 216}, {0, 108}, {86, 86}}},
        PresetCase{"notched arrow", 94, 216, 216, {}, {0, 0, 216, 216}, {{27, 108}, {216, 108}}},
        PresetCase{"star", 12, 100, 50, {}, {0, 0, 100, 50}, {{50, 0}, {0, 8260 / 432.0}}},
        PresetCase{"seal 8 default",
                   58,
                   216,
                   216,
                   {},
                   {0, 0, 216, 216},
                   {{108, 0},
                    {108 + 82.62 * std::cos(-67.5 * M_PI / 180),
                     108 + 82.62 * std::sin(-67.5 * M_PI / 180)}}},
        PresetCase{"seal 4 inner radius 0",
                   187,
                   216,
                   216,
                   adjust({10800}),
                   {0, 0, 216, 216},
                   {{108, 108}, {216, 108}}},
        PresetCase{"seal 32", 60, 216, 216, {}, {0, 0, 216, 216}, {{108, 0}, {108, 216}}},
        PresetCase{"wedge rectangle callout below",
                   61,
                   216,
                   216,
                   adjust({10800, 30000}),
                   {0, 0, 216, 300},
                   {{180.1, 216}, {108, 300}, {126.3, 216}}},
        PresetCase{"wedge rectangle callout left",
                   61,
                   216,
                   216,
                   adjust({-5000, 5000}),
                   {-50, 0, 216, 216},
                   {{0, 89.7}, {-50, 50}, {0, 35.9}}},
        PresetCase{"wedge rounded callout default",
                   62,
                   216,
                   216,
                   {},
                   {0, 0, 216, 259.2},
                   {{36, 0}, {14, 259.2}, {35.9, 216}}},
        PresetCase{"wedge ellipse callout inside",
                   63,
                   216,
                   216,
                   adjust({10800, 10800}),
                   {0, 0, 216, 216},
                   {{216, 108}}},
        PresetCase{"balloon default", 17, 216, 216, {}, {0, 0, 216, 259.2}, {{14, 259.2}, {36, 0}}},
        PresetCase{
            "line callout 1", 41, 216, 216, {}, {-82.8, 0, 216, 243}, {{-82.8, 243}, {-18, 40.5}}},
        PresetCase{"line callout alias 44", 44, 216, 216, {}, {-82.8, 0, 216, 243}, {{-82.8, 243}}},
        PresetCase{"callout 3", 43, 216, 216, {}, {0, 0, 252, 244}, {{234, 244}, {234, 40.5}}},
        PresetCase{"donut", 23, 216, 216, {}, {0, 0, 216, 216}, {{216, 108}, {162, 108}}},
        PresetCase{
            "can (88-unit space)", 22, 100, 200, {}, {0, 0, 100, 200}, {{0, 25}, {100, 175}}},
        PresetCase{
            "chevron", 55, 216, 216, {}, {0, 0, 216, 216}, {{162, 0}, {216, 108}, {54, 108}}},
        PresetCase{"parallelogram extreme",
                   7,
                   216,
                   216,
                   adjust({21600}),
                   {0, 0, 216, 216},
                   {{216, 0}, {0, 216}}},
        PresetCase{
            "action button home", 190, 216, 216, {}, {0, 0, 216, 216}, {{13.5, 13.5}, {108, 51.3}}},
        PresetCase{"flow chart terminator",
                   116,
                   216,
                   216,
                   {},
                   {0, 0, 216, 216},
                   {{34.7, 0}, {216, 108}}}));

TEST(PresetOutline, SimpleKindsAndRoundedCorners) {
    // Types 1 and 202 give plain rectangles, 20 a line and 3 an ellipse; none of these is a path.
    EXPECT_EQ(presetOutline(1, 100, 50, {})->kind, ShapeOutline::Kind::Rect);
    EXPECT_EQ(presetOutline(202, 100, 50, {})->kind, ShapeOutline::Kind::Rect);
    EXPECT_EQ(presetOutline(20, 100, 50, {})->kind, ShapeOutline::Kind::Line);
    EXPECT_EQ(presetOutline(3, 100, 50, {})->kind, ShapeOutline::Kind::Ellipse);
    const auto rounded = presetOutline(2, 100, 50, {});
    EXPECT_EQ(rounded->kind, ShapeOutline::Kind::Rect);
    // The default adjust of 3600 in 21600 is applied to the shorter side: 3600 / 21600 × 50 ≈ 8.33
    // pt.
    EXPECT_NEAR(rounded->cornerRadius, 3600.0 / 21600.0 * 50, 1e-9);
    // An adjust of 20000 would give 46.3 pt, but the radius is capped at half the shorter side,
    // 25. A negative adjust gives 0.
    EXPECT_NEAR(presetOutline(2, 100, 50, adjust({20000}))->cornerRadius, 25, 1e-9);
    EXPECT_NEAR(presetOutline(2, 100, 50, adjust({-5}))->cornerRadius, 0, 1e-9);
    // A type without an outline, a negative width and a NaN width each give no outline rather than
    // a degenerate one.
    EXPECT_FALSE(presetOutline(14, 100, 50, {}).has_value()) << "type without an outline";
    EXPECT_FALSE(presetOutline(9, -1, 50, {}).has_value());
    EXPECT_FALSE(presetOutline(9, std::nan(""), 50, {}).has_value());
}

TEST(PresetOutline, ArcIsAnOpenQuarterWithoutFillArea) {
    // 17694720 / 65536 = 270° to 0°: clockwise from top centre to right centre. The pie
    // subpath (no stroke) is dropped; the stroked arc is walked back so it encloses nothing.
    const auto arc = presetOutline(19, 216, 216, {});
    ASSERT_TRUE(arc.has_value());
    const auto& c = arc->commands;
    // The move starts at the top centre (108, 0), the first curve reaches the right centre (216,
    // 108), and the second curve returns to the start.
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].op, 'M');
    EXPECT_NEAR(c[0].v[0], 108, 1e-9);
    EXPECT_NEAR(c[0].v[1], 0, 1e-9);
    EXPECT_EQ(c[1].op, 'C');
    EXPECT_NEAR(c[1].v[4], 216, 1e-9);
    EXPECT_NEAR(c[1].v[5], 108, 1e-9);
    EXPECT_EQ(c[2].op, 'C');
    EXPECT_NEAR(c[2].v[4], 108, 1e-9);
    EXPECT_NEAR(c[2].v[5], 0, 1e-9);
}

TEST(PresetOutline, EveryRowAndEveryNamedTypeHasAnOutline) {
    // 161 rows in strictly ascending name order, which also rules out duplicate names.
    EXPECT_EQ(presetRows().size(), 161u);
    for (std::size_t i = 1; i < presetRows().size(); ++i) {
        EXPECT_LT(presetRows()[i - 1].name, presetRows()[i].name) << "rows sorted by name";
    }
    int named = 0;
    // Types 0 to 210 that have no name are skipped; each named type must have a row under that
    // name.
    for (int type = 0; type <= 210; ++type) {
        const auto name = presetNameForType(type);
        if (!name) continue;
        ++named;
        ASSERT_NE(findPresetRow(*name), nullptr) << *name;
        // Defaults, all zeros and all 21600 probe both extremes of every adjust slot. At each, an
        // outline must exist and every path coordinate must be finite.
        for (const auto& adj : {AdjustValues{}, adjust({0, 0, 0, 0, 0, 0, 0, 0}),
                                adjust({21600, 21600, 21600, 21600, 21600, 21600, 21600, 21600})}) {
            const auto outline = presetOutline(type, 120, 80, adj);
            ASSERT_TRUE(outline.has_value()) << *name;
            // Rect, Line and Ellipse outlines carry no commands to check.
            if (outline->kind != ShapeOutline::Kind::Path) continue;
            for (const PathCommand& c : outline->commands) {
                for (int k = 0; k < coordinateCount(c); ++k) {
                    EXPECT_TRUE(std::isfinite(c.v[k])) << *name;
                }
            }
        }
        // Shapes that are not callouts keep the points their pen stops at inside their box at
        // their default adjust values (curve handles may stand outside).
        const auto outline = presetOutline(type, 120, 80, {});
        const std::string_view n = *name;
        // Callouts and BALLOON are excluded because their pointer reaches outside the box, as the
        // callout bounds in the sample table show.
        if (outline->kind == ShapeOutline::Kind::Path &&
            n.find("CALLOUT") == std::string_view::npos && n != "BALLOON") {
            Bounds b;
            for (const Point& p : endPoints(*outline)) {
                b.minX = std::min(b.minX, p.x);
                b.maxX = std::max(b.maxX, p.x);
                b.minY = std::min(b.minY, p.y);
                b.maxY = std::max(b.maxY, p.y);
            }
            EXPECT_GE(b.minX, -1e-6) << n;
            EXPECT_GE(b.minY, -1e-6) << n;
            EXPECT_LE(b.maxX, 120 + 1e-6) << n;
            EXPECT_LE(b.maxY, 80 + 1e-6) << n;
            // A span of more than 1 pt catches a preset that collapses to a vertical line or a
            // point.
            EXPECT_GT(b.maxX - b.minX, 1) << n;
        }
    }
    // 163 listed types (two names are listed twice) and 13 callout aliases.
    EXPECT_EQ(named, 176);
}

TEST(ShapeFormulas, CyclesAndMissingFormulasCountZero) {
    // f0 = f1 + 5, f1 = f0 + 7: the loop yields 0 for the formula met again.
    FormulaEvaluator loop(parseFormulas("2000,1025,5,0 2000,1024,7,0 2000,1030,0,0"), {}, 0, 21600,
                          21600, 1);
    // Evaluating f0 needs f1, which needs f0 again. That repeat counts as 0, so f1 = 7 and f0 =
    // 12.
    EXPECT_EQ(loop.formula(0), 12);
    // By the same numbering, 1030 names f6, which is not defined, so f2 is 0. An index past the
    // list, such as 99, is also 0.
    EXPECT_EQ(loop.formula(2), 0) << "missing formula";
    EXPECT_EQ(loop.formula(99), 0);
    // Adjust values through the shift mask, the aspect ratio and the space size.
    FormulaEvaluator values(parseFormulas("2000,327,0,0 2000,328,0,0 2000,1536,0,0 6000,322,323,0"),
                            {5898240, 7}, 1, 21600, 88, 2.5);
    // Shift mask 1 marks adjust value 0 as 16.16 fixed point, so 5898240 / 65536 = 90. Adjust
    // value 1 is read unchanged as 7.
    EXPECT_EQ(values.formula(0), 90);
    EXPECT_EQ(values.formula(1), 7);
    EXPECT_EQ(values.formula(2), 2.5);
    // 21688 is the sum of the two space sizes, 21600 and 88.
    EXPECT_EQ(values.formula(3), 21688);
    FormulaEvaluator ops(parseFormulas("1,6,7,0 f,5,10,4 80,3,0,5 d,-4,0,0"), {}, 0, 1, 1, 1);
    // 42 is 6 × 7 with the zero third field taken as the divisor 1.
    EXPECT_EQ(ops.formula(0), 42) << "c = 0 counts as 1";
    EXPECT_NEAR(ops.formula(1), 4 * std::sqrt(0.75), 1e-12);
    EXPECT_EQ(ops.formula(2), 4);
    // A non-finite result is stored as 0, so later formulas that read it get 0 rather than NaN.
    EXPECT_EQ(ops.formula(3), 0) << "non-finite results count 0";
}

TEST(ShapePath, AngleEllipseOfAFullTurnIsFourCubics) {
    ShapePathBuilder builder;
    const std::uint16_t segments[] = {0xA203, 0x6001};
    // The vertices give the centre (10, 10), the radii (10, 5) and the angle pair (0, 360).
    const Point vertices[] = {{10, 10}, {10, 5}, {0, 360}};
    interpretSegments(segments, vertices, builder);
    const auto outline = finishPath(builder, 1, 1, std::nullopt);
    ASSERT_TRUE(outline.has_value());
    ASSERT_EQ(outline->commands.size(), 6u);
    // The pen starts at angle 0, which is the centre plus the x radius: (20, 10).
    EXPECT_EQ(outline->commands[0], PathCommand::move(20, 10));
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(outline->commands[i].op, 'C');
    // y = 10 + 5: y grows downward, so a quarter turn from (20, 10) reaches the bottom of the
    // ellipse.
    EXPECT_NEAR(outline->commands[1].v[5], 15, 1e-9) << "a quarter turn ends at the bottom";
    EXPECT_EQ(outline->commands[5].op, 'Z');
}

TEST(ShapePath, RunsOutOfPointsWithoutReadingPastThem) {
    ShapePathBuilder builder;
    // The segments ask for more points than the four vertices hold; the interpreter drops what it
    // cannot complete.
    const std::uint16_t segments[] = {0x4000, 0x2005, 0x0003, 0xA604};
    const Point vertices[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    interpretSegments(segments, vertices, builder);
    const auto outline = finishPath(builder, 1, 1, std::nullopt);
    ASSERT_TRUE(outline.has_value());
    // The move takes one vertex and the cubic takes the next three, leaving nothing for the
    // remaining segments.
    EXPECT_EQ(outline->commands.size(), 2u) << "one move and the one complete curve";
}

TEST(FreeformOutline, ReadsEachElementSizeAndRefusesOthers) {
    // Header: element count, allocated count, element size.
    auto array = [](std::uint16_t size, std::vector<std::uint8_t> data) {
        // Writes the header as three little-endian 16-bit values, then the data. The element count
        // is the data length divided by the element size, taking 4 for 0xFFF0.
        const auto count = static_cast<std::uint16_t>(data.size() / (size == 0xFFF0 ? 4 : size));
        std::vector<std::uint8_t> out = {
            static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(size),  static_cast<std::uint8_t>(size >> 8)};
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    // The 100 × 50 rectangle maps onto a 200 × 100 output, scaling both axes by 2 from the origin
    // (10, 10).
    const GeoRect rect{10, 10, 110, 60};
    // Byte pairs: a triangle, closed as a polygon without segments.
    const auto bytes = array(2, {10, 10, 110, 10, 60, 60});
    const auto polygon = freeformOutline(bytes, std::nullopt, rect, 200, 100);
    ASSERT_TRUE(polygon.has_value());
    // Freeform outlines carry no preset number.
    EXPECT_EQ(polygon->preset, std::nullopt);
    EXPECT_EQ(polygon->commands.front(), PathCommand::move(0, 0));
    EXPECT_TRUE(hasPoint(endPoints(*polygon), {200, 0}));
    EXPECT_TRUE(hasPoint(endPoints(*polygon), {100, 100}));
    // 16-bit pairs (0xFFF0 stands for 4) with segments: move, line 2, close, end.
    const auto shorts = array(0xFFF0, {10, 0, 10, 0, 110, 0, 10, 0, 110, 0, 60, 0});
    const auto segments = array(2, {0x00, 0x40, 0x02, 0x00, 0x01, 0x60, 0x00, 0x80});
    const auto path = freeformOutline(shorts, segments, rect, 200, 100);
    ASSERT_TRUE(path.has_value());
    // A move, two lines and a close make four commands; the end segment adds nothing.
    EXPECT_EQ(path->commands.size(), 4u);
    EXPECT_EQ(path->commands[2], PathCommand::line(200, 100));
    // Element size 3, no points, a reversed rectangle: no outline.
    EXPECT_FALSE(freeformOutline(array(3, {1, 2, 3, 4, 5, 6}), std::nullopt, rect, 10, 10));
    EXPECT_FALSE(freeformOutline(array(2, {}), std::nullopt, rect, 10, 10));
    EXPECT_FALSE(freeformOutline(bytes, std::nullopt, GeoRect{0, 0, -1, 10}, 10, 10));
    EXPECT_FALSE(freeformOutline(std::vector<std::uint8_t>{1, 2}, std::nullopt, rect, 10, 10));
}
