// The value syntaxes of SVG (colours, lengths, transforms, path data) and the drawing reader's
// structure: sizes, aspect ratios, the style cascade, gradients, use, limits and bad numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "svg/SvgDrawing.h"
#include "svg/SvgValues.h"

namespace pagora::svg {
namespace {

// One row of the colour table: the text given to parseCssColor and the expected channels in r, g,
// b, a order, each in 0…1.
struct ColorCase {
    const char* text;
    std::optional<std::array<double, 4>> rgba; // none: no colour
};

class CssColorTable : public ::testing::TestWithParam<ColorCase> {};

// Presence is asserted first and the test returns early, so an expected rejection never
// dereferences `want`; channels compare within 1e-3 to absorb the /255 rounding.
TEST_P(CssColorTable, Parses) {
    const auto c = parseCssColor(GetParam().text);
    const auto& want = GetParam().rgba;
    ASSERT_EQ(c.has_value(), want.has_value()) << GetParam().text;
    if (!c) return;
    EXPECT_NEAR(c->r, (*want)[0], 1e-3) << GetParam().text;
    EXPECT_NEAR(c->g, (*want)[1], 1e-3) << GetParam().text;
    EXPECT_NEAR(c->b, (*want)[2], 1e-3) << GetParam().text;
    EXPECT_NEAR(c->a, (*want)[3], 1e-3) << GetParam().text;
}

// Accepted cases: short and long hex with alpha, where #1234 doubles each digit; percentages; rgb
// values clamped into range (300 to 1, -5 to 0); hsl given in degrees or in turns; named colours;
// and bare hex without '#'. none, transparent, a two-digit hex, an overflowing number and an
// unknown word all give no colour.
INSTANTIATE_TEST_SUITE_P(
    Svg, CssColorTable,
    ::testing::Values(ColorCase{"#f00", std::array<double, 4>{1, 0, 0, 1}},
                      ColorCase{"#ff000080", std::array<double, 4>{1, 0, 0, 128 / 255.0}},
                      ColorCase{"#1234", std::array<double, 4>{0x11 / 255.0, 0x22 / 255.0,
                                                               0x33 / 255.0, 0x44 / 255.0}},
                      ColorCase{"rgb(255, 128, 0)", std::array<double, 4>{1, 128 / 255.0, 0, 1}},
                      ColorCase{"rgba(100%, 0%, 50%, 0.5)", std::array<double, 4>{1, 0, 0.5, 0.5}},
                      ColorCase{"rgb(300, -5, 0)", std::array<double, 4>{1, 0, 0, 1}},
                      ColorCase{"hsl(120, 100%, 50%)", std::array<double, 4>{0, 1, 0, 1}},
                      ColorCase{"hsl(0.5turn 100% 50%)", std::array<double, 4>{0, 1, 1, 1}},
                      ColorCase{"MediumSeaGreen",
                                std::array<double, 4>{0x3c / 255.0, 0xb3 / 255.0, 0x71 / 255.0, 1}},
                      ColorCase{"00ff00", std::array<double, 4>{0, 1, 0, 1}},
                      ColorCase{"none", std::nullopt}, ColorCase{"transparent", std::nullopt},
                      ColorCase{"#12", std::nullopt}, ColorCase{"rgb(1e999, 0, 0)", std::nullopt},
                      ColorCase{"notacolour", std::nullopt}));

// Results are px at 96 per inch: 12pt × 96 / 72 = 16 and 25.4mm = 1in = 96. The second argument is
// the base for percentages (50% of 300 = 150) and the third the font size for em (2 × 10 = 20).
TEST(SvgValues, LengthsByUnit) {
    EXPECT_DOUBLE_EQ(*parseSvgLength("12pt", 0, 16), 16);
    EXPECT_DOUBLE_EQ(*parseSvgLength("1in", 0, 16), 96);
    EXPECT_DOUBLE_EQ(*parseSvgLength("2em", 0, 10), 20);
    EXPECT_DOUBLE_EQ(*parseSvgLength("50%", 300, 16), 150);
    EXPECT_NEAR(*parseSvgLength("25.4mm", 0, 16), 96, 1e-9);
    EXPECT_FALSE(parseSvgLength("12furlongs", 0, 16));
    EXPECT_FALSE(parseSvgLength("1e400", 0, 16));                      // not finite: rejected
    EXPECT_DOUBLE_EQ(*parseSvgLength("1e300", 0, 16), kMaxCoordinate); // clamped
}

// A point goes through the rightmost transform first: scale(2) maps (1, 1) to (2, 2), then the
// translation gives (12, 22). rotate(90 10 10) turns (20, 10) about (10, 10) to (10, 20). A
// product that overflows (1e308 squared) is rejected, and so is an unclosed argument list.
TEST(SvgValues, TransformsComposeLeftToRight) {
    const auto m = parseTransform("translate(10, 20) scale(2)");
    ASSERT_TRUE(m);
    const model::Point p = model::applyToPoint(*m, {1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 22);
    const auto r = parseTransform("rotate(90 10 10)");
    const model::Point q = model::applyToPoint(*r, {20, 10});
    EXPECT_NEAR(q.x, 10, 1e-9);
    EXPECT_NEAR(q.y, 20, 1e-9);
    EXPECT_FALSE(parseTransform("scale(1e308) scale(1e308)"));
    EXPECT_FALSE(parseTransform("translate(1"));
}

// The edge case of path data: relative moves, implicit lines and absolute output.
TEST(SvgValues, PathDataBecomesAbsolute) {
    // Relative h, v and m are resolved against the current point, and z returns that point to the
    // subpath start (0, 0), so m 5 5 becomes M 5 5.
    const model::Path p = parsePathData("M 0 0 h 10 v 10 z m 5 5 l 1 1");
    EXPECT_EQ(model::pathToString(p), "M 0 0 L 10 0 L 10 10 Z M 5 5 L 6 6");
    // Arc flags without separators; a command short of numbers ends the path.
    const model::Path arc = parsePathData("M0 0a10 10 0 0010 10L5");
    // The digits "00" directly after the rotation are read as the two arc flags, leaving 10 10 as
    // the end point. The arc comes out as cubic segments, so the last command is a C whose end
    // point, (10, 10), sits in v[4] and v[5].
    ASSERT_GE(arc.size(), 2u);
    EXPECT_EQ(arc.back().op, 'C');
    EXPECT_DOUBLE_EQ(arc.back().v[4], 10);
    EXPECT_DOUBLE_EQ(arc.back().v[5], 10);
    // Numbers left after Z without a command are dropped, and a path that does not begin with a
    // move yields nothing at all.
    EXPECT_EQ(model::pathToString(parsePathData("M0 0L10 0Z 5 5")), "M 0 0 L 10 0 Z");
    EXPECT_TRUE(parsePathData("L 10 10").empty());
}

// The control points reach y = 10, but the curve peaks at t = 0.5 with (0 + 30 + 30 + 0) / 8 =
// 7.5, so the bounds follow the curve and not its control polygon.
TEST(SvgValues, BoundsIncludeCurveExtrema) {
    const auto b = pathBounds(parsePathData("M0 0 C 0 10 10 10 10 0"));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->height, 7.5, 1e-9);
    EXPECT_NEAR(b->width, 10, 1e-9);
}

// Depth-first search that returns the first Shape in document order, descending into nested
// groups; null when there is none.
const Shape* firstShape(const Group& g) {
    for (const Drawable& d : g.children) {
        if (const auto* s = std::get_if<Shape>(&d.value)) return s;
        if (const auto* sub = std::get_if<Group>(&d.value))
            if (const Shape* s = firstShape(*sub)) return s;
    }
    return nullptr;
}

TEST(SvgDrawing, SizeFromViewBoxAndAspectRatio) {
    const Drawing d = readSvgDrawing(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 200 100"><rect width="10" height="10"/></svg>)svg");
    // With no width or height given, the drawing size comes straight from the viewBox.
    EXPECT_DOUBLE_EQ(d.width, 200); // 150 × 75 pt
    EXPECT_DOUBLE_EQ(d.height, 100);
    // xMaxYMin slice: the larger scale, aligned right and top.
    const Drawing s = readSvgDrawing(
        R"svg(<svg width="100" height="50" viewBox="0 0 10 10" preserveAspectRatio="xMaxYMin slice"><rect width="10" height="10"/></svg>)svg");
    const Shape* rect = firstShape(s.root);
    ASSERT_TRUE(rect);
    // The scales would be 100 / 10 = 10 across and 50 / 10 = 5 down; slice takes 10, so the box
    // fills the width exactly, and xMax and YMin then leave both offsets at 0.
    EXPECT_DOUBLE_EQ(rect->transform.a, 10);
    EXPECT_DOUBLE_EQ(rect->transform.e, 0);
    EXPECT_DOUBLE_EQ(rect->transform.f, 0);
}

TEST(SvgDrawing, CascadeOfAttributesRulesAndStyle) {
    const Drawing d = readSvgDrawing(R"svg(<svg><style>.a { fill: blue } #r { fill: lime }</style>
        <g fill="red" stroke="black"><rect id="r" class="a" width="5" height="5" fill="yellow"
        style="stroke-width: 3"/></g></svg>)svg");
    const Shape* rect = firstShape(d.root);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->fill.color, (Rgba{0, 1, 0, 1})); // the id rule beats class and attribute
    // The stroke itself is inherited from the group's attribute, while its width of 3 comes from
    // the element's style attribute.
    ASSERT_TRUE(rect->stroke);
    EXPECT_DOUBLE_EQ(rect->stroke->width, 3);
}

TEST(SvgDrawing, RoundedRectCopiesTheMissingRadiusAndClamps) {
    const Drawing d = readSvgDrawing(R"svg(<svg><rect width="10" height="40" rx="20"/></svg>)svg");
    const Shape* rect = firstShape(d.root);
    ASSERT_TRUE(rect);
    // Clamping keeps the outline inside the rectangle's own 10 × 40 box.
    const auto b = pathBounds(rect->path);
    EXPECT_NEAR(b->width, 10, 1e-9);
    EXPECT_NEAR(b->height, 40, 1e-9);
    // ry copies rx (20), then each is clamped to half the size: rx 5, ry 20. The path starts at
    // (5, 0) and its right side is a point at (10, 20) between the two corner arcs.
    EXPECT_DOUBLE_EQ(rect->path[0].v[0], 5);
    EXPECT_EQ(rect->path[3].op, 'L');
    EXPECT_DOUBLE_EQ(rect->path[3].v[0], 10);
    EXPECT_DOUBLE_EQ(rect->path[3].v[1], 20);
}

// Counts Shapes through every nested Group, which is how the tests see how often a referenced
// element was expanded.
int shapeCount(const Group& g) {
    int count = 0;
    for (const Drawable& d : g.children) {
        if (std::holds_alternative<Shape>(d.value)) ++count;
        if (const auto* sub = std::get_if<Group>(&d.value)) count += shapeCount(*sub);
    }
    return count;
}

// Exact string match against the reader's warnings, so any change to a warning's wording must be
// made here too.
bool warned(const Drawing& d, const std::string& text) {
    return std::find(d.warnings.begin(), d.warnings.end(), text) != d.warnings.end();
}

TEST(SvgDrawing, UsesOfAnEnclosingElementAreSkippedAndNestingIsBounded) {
    // A use of its own group, directly or through another use, is skipped: the group's rectangle
    // is drawn once. Two such uses in a group used to double the work at every level.
    const Drawing self = readSvgDrawing(
        R"svg(<svg><g id="g"><rect width="1" height="1"/><use href="#g" x="1"/></g></svg>)svg");
    EXPECT_EQ(shapeCount(self.root), 1);
    EXPECT_TRUE(warned(self, "<use> reference #g refers to an element that contains it; ignored."));
    // Both uses of g1 sit inside g1 and are skipped, leaving only the rectangle.
    const Drawing twice = readSvgDrawing(
        R"svg(<svg><g id="g1"><use href="#g1"/><use href="#g1"/><rect width="5" height="5"/></g></svg>)svg");
    EXPECT_EQ(shapeCount(twice.root), 1);
    // g1 holds no shape of its own, so the count of 1 is the standalone rectangle: no expansion of
    // u1, u2 or g1 adds anything.
    const Drawing indirect = readSvgDrawing(
        R"svg(<svg><g id="g1"><use id="u1" href="#u2"/></g><use id="u2" href="#g1"/><rect width="2" height="2"/></svg>)svg");
    EXPECT_EQ(shapeCount(indirect.root), 1);
    // A chain of 20 groups, each using the one before, stops at the nesting limit.
    std::string chain = R"svg(<svg><rect id="l0" width="1" height="1"/>)svg";
    for (int level = 1; level <= 20; ++level)
        chain += "<g id=\"l" + std::to_string(level) + "\"><use href=\"#l" +
                 std::to_string(level - 1) + "\"/></g>";
    chain += "</svg>";
    const Drawing deep = readSvgDrawing(chain);
    EXPECT_TRUE(warned(deep, "<use> nesting too deep (cycle?)."));
    // Elements 0 … 16 of the chain reach the rectangle; 17 … 20 stop at the limit.
    EXPECT_EQ(shapeCount(deep.root), 1 + 16);

    // A reference to an unknown id and a use with no href each warn, with "(empty)" standing where
    // the id would be.
    const Drawing missing = readSvgDrawing(R"svg(<svg><use href="#nope"/><use/></svg>)svg");
    EXPECT_TRUE(warned(missing, "<use> reference #nope not found."));
    EXPECT_TRUE(warned(missing, "<use> reference (empty) not found."));
}

// Gradient href chains are followed for attributes and stops, and stop at a repeated id.
TEST(SvgDrawing, GradientChainsStopAtARepeatedId) {
    // Gradient a takes its stops from b through href while keeping its own x2 of 0.5; b's href
    // back to a is where the chain stops.
    const Drawing d = readSvgDrawing(R"svg(<svg><defs>
        <linearGradient id="a" href="#b" x2="0.5"/>
        <linearGradient id="b" href="#a"><stop offset="0" stop-color="red"/>
          <stop offset="1" stop-color="blue"/></linearGradient></defs>
        <rect width="10" height="10" fill="url(#a)"/></svg>)svg");
    const Shape* rect = firstShape(d.root);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->fill.kind, PaintKind::Linear);
    EXPECT_DOUBLE_EQ(rect->fill.x2, 0.5);
    ASSERT_EQ(rect->fill.stops.size(), 2u);
    EXPECT_EQ(rect->fill.stops[1].color, (Rgba{0, 0, 1, 1}));
}

TEST(SvgDrawing, ElementVisitsAreBounded) {
    // 11 levels of ten uses each would be 10^11 visits without the limit.
    std::string svg = R"svg(<svg><rect id="l0" width="1" height="1"/>)svg";
    for (int level = 1; level <= 11; ++level) {
        svg += "<g id=\"l" + std::to_string(level) + "\">";
        for (int i = 0; i < 10; ++i)
            svg += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
        svg += "</g>";
    }
    svg += "</svg>";
    // Only the warning is checked, not how many shapes came through before the cap.
    const Drawing d = readSvgDrawing(svg);
    EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(),
                        "The SVG has too many elements (or <use> expansions); the rest was not "
                        "imported."),
              d.warnings.end());
}

TEST(SvgDrawing, NothingDrawableAndNoSvg) {
    // A document without an svg element is invalid and carries exactly this one warning.
    EXPECT_FALSE(readSvgDrawing("<html/>").valid);
    EXPECT_EQ(readSvgDrawing("<html/>").warnings,
              std::vector<std::string>{"No <svg> element found."});
    // A zero-width rectangle draws nothing, yet the drawing stays valid; only the last warning
    // reports the emptiness.
    const Drawing empty = readSvgDrawing("<svg><rect width='0' height='5'/></svg>");
    EXPECT_TRUE(empty.valid);
    EXPECT_FALSE(hasDrawables(empty.root));
    EXPECT_EQ(empty.warnings.back(), "The SVG contains nothing drawable.");
}

TEST(SvgDrawing, OnlyDataUriImages) {
    // One image links to a URI that is not a data URI and the other has no href; both are dropped,
    // so the root holds nothing drawable.
    const Drawing d = readSvgDrawing(
        R"svg(<svg><image href="http://example.com/a.png" width="5" height="5"/><image/></svg>)svg");
    EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(),
                        "Linked (non-embedded) images are not imported."),
              d.warnings.end());
    EXPECT_NE(std::find(d.warnings.begin(), d.warnings.end(), "<image> without href ignored."),
              d.warnings.end());
    EXPECT_FALSE(hasDrawables(d.root));
}

} // namespace
} // namespace pagora::svg
