// SVG drawings rebuilt as page items: small inline drawings checked item by item (types,
// geometry, colours, gradient stops, text runs, groups, warnings), a few files of the resvg suite
// (corpora/svg/resvg-test-suite) by their item counts, hostile input, and the placement through
// the editor as one undoable step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "import/svg/PlaceSvg.h"
#include "import/svg/SvgItems.h"
#include "model/ItemGeometry.h"
#include "model/NewPublication.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/Utf.h"

namespace pagora::svgimport {
namespace {

namespace fs = std::filesystem;

// Reads with keepGroups so that SVG groups survive into the drawing, then converts it with the
// given options (defaults unless a test sets them).
SvgItems rebuild(std::string_view text, ItemsOptions options = {}) {
    svg::ReadOptions read;
    read.keepGroups = true;
    return drawingToItems(svg::readSvgDrawing(text, read), options);
}

// Exact string match against the collected warnings; a reworded warning fails the check.
bool warned(const SvgItems& items, std::string_view warning) {
    return std::find(items.warnings.begin(), items.warnings.end(), warning) != items.warnings.end();
}

// Returns a static empty list for items that are not groups, so callers can recurse over any item,
// and the reference stays valid after the call.
const model::ItemList& childrenOf(const model::Item& item) {
    static const model::ItemList none;
    const auto* group = item.as<model::GroupData>();
    return group ? group->children : none;
}

// The alpha must be present exactly when expected: pass nothing for a colour without alpha and a
// value for one that has it.
void expectColor(const model::Color& c, double r, double g, double b,
                 std::optional<double> a = std::nullopt) {
    EXPECT_NEAR(c.r, r, 1e-4);
    EXPECT_NEAR(c.g, g, 1e-4);
    EXPECT_NEAR(c.b, b, 1e-4);
    EXPECT_EQ(c.a.has_value(), a.has_value());
    if (c.a && a) {
        EXPECT_NEAR(*c.a, *a, 1e-4);
    }
}

// Compares the unrotated box in points, within 1e-3.
void expectBox(const model::Item& item, double x, double y, double w, double h) {
    EXPECT_NEAR(item.x, x, 1e-3);
    EXPECT_NEAR(item.y, y, 1e-3);
    EXPECT_NEAR(item.width, w, 1e-3);
    EXPECT_NEAR(item.height, h, 1e-3);
}

// Offsets and colours (red or blue) of a fill's stops, as "0:r 0.5:b".
std::string stopsOf(const model::Fill& fill) {
    // Builds a compact text of the stops so a whole gradient compares in one string.
    std::string out;
    for (const model::GradientStop& s : fill.stops) {
        char buffer[32];
        // %.4g gives four significant digits, so 1/√2 prints as 0.7071. A stop that is neither
        // pure red nor pure blue prints "?".
        std::snprintf(buffer, sizeof buffer, "%s%.4g:%s", out.empty() ? "" : " ", s.offset,
                      s.color.r > 0.99 && s.color.b < 0.01   ? "r"
                      : s.color.b > 0.99 && s.color.r < 0.01 ? "b"
                                                             : "?");
        out += buffer;
    }
    return out;
}

// Records a failure for items that are not shapes, yet returns a static default so the check
// lambdas can carry on without a null dereference.
const model::ShapeData& shapeOf(const model::Item& item) {
    static const model::ShapeData none;
    const auto* shape = item.as<model::ShapeData>();
    EXPECT_TRUE(shape) << item.type;
    return shape ? *shape : none;
}

// One inline drawing with its expectations; the name becomes the test name.
struct ItemsCase {
    const char* name;
    std::string svg;
    std::function<void(const SvgItems&)> check;
};

// Gradients painted over a 100 × 100 px square (75 × 75 pt) at the origin.
std::string gradientSquare(const std::string& gradient) {
    // The SVG user unit maps to 0.75 pt, so the 100 px square is 75 × 75 pt.
    return "<svg width='100' height='100'><defs>" + gradient +
           "</defs><rect width='100' height='100' fill='url(#g)'/></svg>";
}

// The stop lists also close their gradient element, so callers pass only the opening tag.
const std::string kRedBlue = "<stop offset='0' stop-color='red'/><stop offset='1' "
                             "stop-color='blue'/></linearGradient>";
const std::string kRedBlueRadial = "<stop offset='0' stop-color='red'/><stop offset='1' "
                                   "stop-color='blue'/></radialGradient>";

// A 1 × 1 PNG.
constexpr const char* kPixel =
    "data:image/"
    "png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8"
    "jx0gAAAABJRU5ErkJggg==";

const std::vector<ItemsCase> kCases = {
    {"RectBecomesAPathShapeInPoints",
     "<svg width='200' height='100'><rect x='10' y='20' width='40' height='30' fill='#f00' "
     "stroke='blue' stroke-width='2' stroke-dasharray='4 2' stroke-linejoin='round'/></svg>",
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         EXPECT_EQ(r.item->type, "shape");
         // Each length is scaled by 0.75: x 10 → 7.5, y 20 → 15, 40 × 30 → 30 × 22.5.
         expectBox(*r.item, 7.5, 15, 30, 22.5);
         const model::ShapeData& s = shapeOf(*r.item);
         EXPECT_EQ(s.geometry.kind, model::ShapeKind::Path);
         // The view box equals the item size, so the path is in points from the item's corner and
         // starts at 0 0.
         EXPECT_EQ(s.geometry.viewBox, (model::ViewBox{30, 22.5}));
         EXPECT_EQ(model::pathToString(s.geometry.commands), "M 0 0 L 30 0 L 30 22.5 L 0 22.5 Z");
         EXPECT_EQ(s.fill.type, model::FillType::Solid);
         expectColor(s.fill.color, 1, 0, 0);
         ASSERT_TRUE(s.stroke.color);
         expectColor(*s.stroke.color, 0, 0, 1);
         EXPECT_DOUBLE_EQ(s.stroke.width, 1.5);
         // The dash pattern 4 2 is scaled like every other length: 3 1.5.
         EXPECT_EQ(s.stroke.dash, (std::vector<double>{3, 1.5}));
         EXPECT_EQ(s.stroke.join, model::LineJoin::Round);
         EXPECT_TRUE(r.warnings.empty());
     }},
    {"TransformsAreBakedIntoThePathAndStrokeWidth",
     "<svg width='200' height='100'><g transform='translate(100 0)'><path d='M0 0 L10 0 L10 10 "
     "Z' transform='scale(2)' fill-rule='evenodd' fill='none' stroke='#000' "
     "stroke-opacity='0.5'/></g></svg>",
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         // The path spans 0..10 units, scale(2) makes that 0..20, and the translate moves it to
         // 100..120 px, which is 75..90 pt: a 15 pt square at x 75.
         expectBox(*r.item, 75, 0, 15, 15);
         const model::ShapeData& s = shapeOf(*r.item);
         EXPECT_EQ(model::pathToString(s.geometry.commands), "M 0 0 L 15 0 L 15 15 Z");
         EXPECT_EQ(s.geometry.fillRule, model::FillRule::EvenOdd);
         EXPECT_EQ(s.fill.type, model::FillType::None);
         EXPECT_DOUBLE_EQ(s.stroke.width, 1.5); // 1 unit × 2 × 0.75
         ASSERT_TRUE(s.stroke.color);
         // stroke-opacity becomes the stroke colour's alpha.
         expectColor(*s.stroke.color, 0, 0, 0, 0.5);
     }},
    {"HorizontalLinearGradientKeepsItsStops", gradientSquare("<linearGradient id='g'>" + kRedBlue),
     [](const SvgItems& r) {
         const model::ShapeData& s = shapeOf(*r.item);
         EXPECT_EQ(s.fill.type, model::FillType::Linear);
         // Default end points run from left to right across the box, which gives angle 0.
         EXPECT_DOUBLE_EQ(s.fill.angle, 0);
         EXPECT_EQ(stopsOf(s.fill), "0:r 1:b");
         EXPECT_TRUE(r.warnings.empty());
     }},
    {"LinearGradientOverPartOfTheBoxIsPadded",
     gradientSquare("<linearGradient id='g' x1='0.25' y1='0' x2='0.25' y2='0.5'>" + kRedBlue),
     [](const SvgItems& r) {
         const model::ShapeData& s = shapeOf(*r.item);
         // A gradient running down over the top half gives angle 90. Its stops are compressed into
         // 0..0.5, and a blue stop at 1 pads the rest.
         EXPECT_DOUBLE_EQ(s.fill.angle, 90);
         EXPECT_EQ(stopsOf(s.fill), "0:r 0.5:b 1:b");
     }},
    {"RepeatedGradientIsUnrolledIntoStops",
     gradientSquare("<linearGradient id='g' x2='0.5' spreadMethod='repeat'>" + kRedBlue),
     [](const SvgItems& r) {
         const model::ShapeData& s = shapeOf(*r.item);
         // x2 = 0.5 makes the period half the box, so two copies of red to blue fill it, the
         // second starting red again at 0.5.
         EXPECT_EQ(stopsOf(s.fill), "0:r 0.5:b 0.5:r 1:b");
         EXPECT_TRUE(r.warnings.empty());
     }},
    {"ReflectedGradientIsUnrolledIntoStops",
     gradientSquare("<linearGradient id='g' x2='0.5' spreadMethod='reflect'>" + kRedBlue),
     [](const SvgItems& r) {
         // Reflect runs every second period backwards, so blue at 0.5 returns to red at 1.
         EXPECT_EQ(stopsOf(shapeOf(*r.item).fill), "0:r 0.5:b 1:r");
         EXPECT_TRUE(r.warnings.empty());
     }},
    {"HairlineRepeatIsApproximatedAsPadWithAWarning",
     gradientSquare("<linearGradient id='g' x2='0.001' spreadMethod='repeat'>" + kRedBlue),
     [](const SvgItems& r) {
         // A period of 0.001 of the box would need about a thousand copies of the stops; here the
         // stops are kept once and padded with blue, and a warning is given.
         EXPECT_EQ(stopsOf(shapeOf(*r.item).fill), "0:r 0.001:b 1:b");
         EXPECT_TRUE(warned(r, "Gradient spreadMethod reflect/repeat approximated as pad."));
     }},
    {"CentredRadialGradientIsRescaledToTheHalfDiagonal",
     gradientSquare("<radialGradient id='g'>" + kRedBlueRadial),
     [](const SvgItems& r) {
         const model::ShapeData& s = shapeOf(*r.item);
         // The fill stays radial even though the radius is remapped.
         EXPECT_EQ(s.fill.type, model::FillType::Radial);
         // The radius is half the side, the model's half the diagonal: 1 / √2.
         EXPECT_EQ(stopsOf(s.fill), "0:r 0.7071:b 1:b");
         EXPECT_TRUE(r.warnings.empty());
     }},
    {"FocalRadialGradientIsCentredWithAWarning",
     gradientSquare("<radialGradient id='g' fx='0.2'>" + kRedBlueRadial),
     [](const SvgItems& r) {
         // The focal point is not kept, but the fill is still radial; the warning records the
         // change.
         EXPECT_EQ(shapeOf(*r.item).fill.type, model::FillType::Radial);
         EXPECT_TRUE(warned(r, "Off-centre radial gradients were approximated as centred."));
     }},
    {"GradientStrokeBecomesSolid",
     "<svg width='100' height='100'><linearGradient id='g'>" + kRedBlue +
         "<rect width='100' height='100' fill='none' stroke='url(#g)'/></svg>",
     [](const SvgItems& r) {
         const model::ShapeData& s = shapeOf(*r.item);
         ASSERT_TRUE(s.stroke.color);
         expectColor(*s.stroke.color, 0, 0, 1); // the middle of two stops is the second
         // The stroke's loss of its gradient is reported.
         EXPECT_TRUE(warned(r, "Gradient strokes were converted to a solid colour."));
     }},
    {"GroupsBecomeGroupsAndSingleChildGroupsCollapse",
     "<svg width='100' height='100'><g id='outer' opacity='0.5'><rect width='10' "
     "height='10'/><circle cx='50' cy='50' r='10'/></g><g opacity='0.5'><rect x='80' "
     "width='10' height='10' opacity='0.5'/></g></svg>",
     [](const SvgItems& r) {
         // With groups kept, the result is a group named "SVG" holding the two top-level groups,
         // or what they collapse to.
         ASSERT_TRUE(r.item);
         EXPECT_EQ(r.item->type, "group");
         EXPECT_EQ(r.item->name, "SVG");
         const model::ItemList& top = childrenOf(*r.item);
         ASSERT_EQ(top.size(), 2u);
         EXPECT_EQ(top[0]->type, "group");
         EXPECT_DOUBLE_EQ(top[0]->opacity, 0.5);
         ASSERT_EQ(childrenOf(*top[0]).size(), 2u);
         // The circle spans 40..60 px, 30..45 pt.
         expectBox(*childrenOf(*top[0])[1], 30, 30, 15, 15);
         // The group box is its children's union.
         expectBox(*top[0], 0, 0, 45, 45);
         EXPECT_EQ(top[1]->type, "shape");
         // The rect's own opacity and its group's multiply once the group of one collapses.
         EXPECT_DOUBLE_EQ(top[1]->opacity, 0.25);
         // The whole drawing reaches x 90 px (the second rect at 80 plus 10) and y 60 px (the
         // circle), 67.5 × 45 pt.
         expectBox(*r.item, 0, 0, 67.5, 45);
     }},
    {"UseExpandsIntoOneItemPerReference",
     "<svg width='100' height='100'><defs><rect id='r' width='10' height='10' "
     "fill='green'/></defs><use href='#r' x='20'/><use xlink:href='#r' x='40'/></svg>",
     [](const SvgItems& r) {
         const model::ItemList& top = childrenOf(*r.item);
         ASSERT_EQ(top.size(), 2u);
         // Each use adds its x offset: 20 px → 15 pt, 40 px → 30 pt; the 10 px square is 7.5 pt.
         expectBox(*top[0], 15, 0, 7.5, 7.5);
         expectBox(*top[1], 30, 0, 7.5, 7.5);
         // The keyword green is 0, 128, 0, not full green.
         expectColor(shapeOf(*top[1]).fill.color, 0, 128 / 255.0, 0);
     }},
    {"TextBecomesATextBoxWithItsRuns",
     "<svg width='400' height='200'><text id='t' x='10' y='50' font-family='serif' "
     "font-size='20' font-weight='bold' font-style='italic' fill='#00ff00' xml:lang='de' "
     "text-anchor='middle'>Hello<tspan x='10' dy='24'>Welt</tspan></text></svg>",
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         EXPECT_EQ(r.item->type, "text");
         // 15 pt text, five characters of bold: max(15, 5 × 15 × 0.62) + 7.5 wide, centred.
         const double width = 5 * 15 * 0.62 + 7.5;
         // Trace: anchor x 10 px = 7.5 pt, so the box is centred there. The top is the baseline at
         // 50 px = 37.5 pt less 0.95 × 15 = 23.25. The height is two lines of 1.2 × 15 plus 4.5 =
         // 40.5.
         expectBox(*r.item, 7.5 - width / 2, 37.5 - 0.95 * 15, width, 1.2 * 15 * 2 + 4.5);
         ASSERT_EQ(r.stories.size(), 1u);
         const model::Story& story = r.stories[0];
         EXPECT_EQ(story.frameIds, std::vector<std::string>{r.item->id});
         EXPECT_EQ(r.item->as<model::TextFrameData>()->storyId, story.id);
         // The tspan with its own x and dy starts a new line, which becomes a second paragraph.
         ASSERT_EQ(story.paragraphs.size(), 2u);
         EXPECT_EQ(model::paragraphText(*story.paragraphs[1]), u"Welt");
         const model::Paragraph& p = *story.paragraphs[0];
         EXPECT_EQ(p.props.at("align"), "center");
         EXPECT_EQ(p.props.at("lineSpacing").at("value"), 1.2);
         const model::Json& run = p.runs.at(0).props;
         // The generic family serif maps to Noto Serif, and the 20 px size becomes 15 pt.
         EXPECT_EQ(run.at("fontFamily"), "Noto Serif");
         EXPECT_EQ(run.at("fontSize"), 15);
         EXPECT_EQ(run.at("fontWeight"), 700);
         EXPECT_EQ(run.at("fontStyle"), "italic");
         EXPECT_EQ(run.at("lang"), "de");
         EXPECT_EQ(run.at("color"), model::toJson(model::rgb(0, 1, 0)));
         EXPECT_TRUE(warned(
             r, "Text was converted to text frames; font, position and spacing are approximate."));
     }},
    {"RotatedTextTurnsItsBox",
     "<svg width='400' height='200'><text x='0' y='0' transform='rotate(90)'>Hi</text></svg>",
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         // A plain rotation is carried over as the item's rotation, so no unrotated-text warning
         // is given.
         EXPECT_DOUBLE_EQ(r.item->rotation, 90);
         EXPECT_FALSE(warned(r, "Rotated or skewed text was placed unrotated."));
     }},
    {"EmbeddedPictureBecomesAPictureFrame",
     (std::string("<svg width='100' height='100'><image x='10' y='10' width='20' height='40' "
                  "preserveAspectRatio='none' transform='rotate(90 20 30)' href='") +
      kPixel + "'/></svg>"),
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         EXPECT_EQ(r.item->type, "image");
         // Turned about its own centre, so the unrotated box stays where it was.
         expectBox(*r.item, 7.5, 7.5, 15, 30);
         EXPECT_DOUBLE_EQ(r.item->rotation, 90);
         // The picture frame does not push text aside.
         EXPECT_EQ(r.item->wrap.mode, model::WrapMode::None);
         ASSERT_EQ(r.assets.size(), 1u);
         EXPECT_EQ(r.assets[0].asset.mime, "image/png");
         EXPECT_EQ(r.assets[0].asset.pixelWidth, 1);
         EXPECT_EQ(r.item->as<model::ImageData>()->assetId, r.assets[0].asset.id);
         // The recorded byte length matches the bytes decoded from the data URL.
         EXPECT_EQ(r.assets[0].bytes->size(), std::size_t(r.assets[0].asset.byteLength));
     }},
    {"WhatItemsCannotHoldIsWarnedAbout",
     "<svg width='100' height='100'><defs><clipPath id='c'><rect width='5' "
     "height='5'/></clipPath><mask id='m'/><filter id='f'/><pattern id='p'/><marker "
     "id='k'/></defs><rect width='10' height='10' clip-path='url(#c)'/><rect width='10' "
     "height='10' mask='url(#m)' filter='url(#f)' fill='url(#p) #00f'/><path d='M0 0 L9 9' "
     "stroke='red' marker-end='url(#k)'/><image href='http://example.com/a.png'/></svg>",
     [](const SvgItems& r) {
         ASSERT_TRUE(r.item);
         // Two rects and the path remain; the linked image becomes no item.
         EXPECT_EQ(childrenOf(*r.item).size(), 3u);
         for (const char* w :
              {"Clipping paths are ignored.", "Masks are ignored.", "Filter effects are ignored.",
               "Pattern fills are not supported; using a fallback colour.", "Markers are ignored.",
               "Linked (non-embedded) images are not imported."})
             EXPECT_TRUE(warned(r, w)) << w;
         // With the pattern unsupported, the fill uses the colour written after the url.
         expectColor(shapeOf(*childrenOf(*r.item)[1]).fill.color, 0, 0, 1);
     }},
};

class SvgItemsCases : public ::testing::TestWithParam<ItemsCase> {};

// Every case is rebuilt with default options and handed to its own check.
TEST_P(SvgItemsCases, RebuildsTheDrawing) {
    GetParam().check(rebuild(GetParam().svg));
}

INSTANTIATE_TEST_SUITE_P(Drawings, SvgItemsCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ItemsCase>& info) {
                             // Case names contain only letters, so they are used unchanged as test
                             // names.
                             return std::string(info.param.name);
                         });

// Sizing: a viewBox alone gives 0.75 pt per unit, a maximum size scales down (never up unless
// asked) and the origin option places the drawing's corner.
TEST(SvgItems, DrawingsAreScaledIntoTheMaximumSizeAndPlaced) {
    const char* svg = "<svg viewBox='0 0 200 100'><rect width='200' height='100'/></svg>";
    // A view box without width or height still maps one unit to 0.75 pt: 200 units → 150 pt.
    EXPECT_NEAR(rebuild(svg).item->width, 150, 1e-9);
    ItemsOptions options;
    options.maxWidth = 75;
    options.x = 10;
    options.y = 20;
    SvgItems small = rebuild(svg, options);
    // maxWidth 75 halves the 150 × 75 pt drawing to 75 × 37.5, with its corner at the given x and
    // y.
    expectBox(*small.item, 10, 20, 75, 37.5);
    options.maxWidth = 300;
    // A maximum wider than the drawing leaves it at its natural 150 pt.
    EXPECT_NEAR(rebuild(svg, options).item->width, 150, 1e-9);
    options.upscale = true;
    // With upscale set, the drawing grows to fill the 300 pt maximum.
    EXPECT_NEAR(rebuild(svg, options).item->width, 300, 1e-9);
}

// Files of the resvg suite: the rebuilding does not fail and gives the items each file draws.
struct CorpusCase {
    const char* file;
    // The expected count for the top level; the other three count items at any depth.
    std::size_t topItems; // children of the group, or 1 for a single item
    std::size_t shapes, images, texts;
};

// Counts leaves of each type at every depth; group items themselves are not counted.
void count(const model::Item& item, std::size_t& shapes, std::size_t& images, std::size_t& texts) {
    if (item.type == "shape") ++shapes;
    if (item.type == "image") ++images;
    if (item.type == "text") ++texts;
    for (const model::ItemPtr& child : childrenOf(item))
        count(*child, shapes, images, texts);
}

class SvgItemsCorpus : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(SvgItemsCorpus, GivesTheItemsTheFileDraws) {
    const fs::path path =
        fs::path(PAGORA_CORPORA_DIR) / "svg/resvg-test-suite/tests" / GetParam().file;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const SvgItems r = rebuild(text);
    ASSERT_TRUE(r.item) << GetParam().file;
    // A single item counts as one top-level item, a group by its children.
    EXPECT_EQ(r.item->type == "group" ? childrenOf(*r.item).size() : 1u, GetParam().topItems);
    std::size_t shapes = 0, images = 0, texts = 0;
    count(*r.item, shapes, images, texts);
    EXPECT_EQ(shapes, GetParam().shapes);
    EXPECT_EQ(images, GetParam().images);
    EXPECT_EQ(texts, GetParam().texts);
    // Every text frame brings one story and every picture one asset, so these counts must agree.
    EXPECT_EQ(r.stories.size(), texts);
    EXPECT_EQ(r.assets.size(), images);
}

INSTANTIATE_TEST_SUITE_P(
    Resvg, SvgItemsCorpus,
    ::testing::Values(
        // Eight nested groups around one rectangle collapse to it, beside the frame.
        CorpusCase{"structure/g/deeply-nested-groups.svg", 2, 2, 0, 0},
        CorpusCase{"paint-servers/linearGradient/spreadMethod=reflect.svg", 2, 2, 0, 0},
        CorpusCase{"structure/image/embedded-gif.svg", 2, 1, 1, 0},
        // A crosshair path, the text and the frame.
        CorpusCase{"text/text/simple-case.svg", 3, 2, 0, 1}),
    [](const ::testing::TestParamInfo<CorpusCase>& info) {
        // Replaces every non-alphanumeric character of the path with an underscore, since test
        // names allow only those.
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// Hostile drawings: numbers that are not finite are dropped, huge coordinates are clamped so every
// item stays finite, and nesting deeper than the parser's stack does not blow the C++ stack.
TEST(SvgItems, HostileInputStaysFiniteAndBounded) {
    // A coordinate that is not a number takes its default; a path ends at its first bad number;
    // a length that overflows is no length, so that rect draws nothing.
    const SvgItems nonFinite = rebuild("<svg width='100' height='100'><rect x='nan' y='inf' "
                                       "width='10' height='10'/><rect width='1e999' "
                                       "height='10'/><path d='M 0 0 L inf 5 L 10 10'/></svg>");
    ASSERT_TRUE(nonFinite.item);
    EXPECT_EQ(nonFinite.item->type, "shape");
    // Only the first rect gives an item: x and y fall back to 0, the overflowing rect draws
    // nothing, and the path ends after its move. So the result is one 7.5 pt shape at the origin.
    expectBox(*nonFinite.item, 0, 0, 7.5, 7.5);
    const SvgItems huge = rebuild("<svg width='100' height='100'><path d='M -1e300 0 L 1e300 "
                                  "1e300 L 0 5' stroke='red' stroke-width='1e300'/></svg>");
    ASSERT_TRUE(huge.item);
    // The bounds include the stroke and must stay within 2e6 pt, even with coordinates and stroke
    // width of 1e300.
    const model::Rect bounds = model::itemBounds(*huge.item);
    for (double v : {bounds.x, bounds.y, bounds.width, bounds.height}) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_LE(std::abs(v), 2e6);
    }
    EXPECT_TRUE(std::isfinite(shapeOf(*huge.item).stroke.width));

    std::string deep = "<svg width='10' height='10'>";
    // Five thousand groups are opened and never closed, and the document never ends.
    for (int i = 0; i < 5000; ++i)
        deep += "<g>";
    deep += "<rect width='5' height='5'/>";
    const SvgItems nested = rebuild(deep);
    // The parser holds at most 256 open elements; the rest are added flat, so the rectangle is
    // there, whatever depth it lands at.
    ASSERT_TRUE(nested.item);
    std::size_t shapes = 0, images = 0, texts = 0;
    count(*nested.item, shapes, images, texts);
    EXPECT_EQ(shapes, 1u);
}

// Through the editor: one "Insert SVG" step that adds the items, stories and pictures, centred
// on the drop point, selected, and undone as a whole.
TEST(PlaceSvgShapes, InsertsTheItemsAsOneStep) {
    model::NewPublicationOptions options;
    options.width = 612;
    options.height = 792;
    // A letter page, 612 × 792 pt.
    core::Editor editor(std::make_shared<const model::Publication>(model::newPublication(options)));
    const std::string svg = std::string("<svg width='200' height='100'><rect width='10' "
                                        "height='10'/><text x='5' y='50'>Hi</text><image "
                                        "width='4' height='4' href='") +
                            kPixel + "'/></svg>";
    const auto result = placeSvgShapes(editor, std::vector<std::uint8_t>(svg.begin(), svg.end()),
                                       "/art/logo.svg", model::Point{300, 400});
    ASSERT_TRUE(result.itemId);
    const model::Publication& doc = *editor.publication();
    const model::ItemPtr group = model::itemById(doc, *result.itemId);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->type, "group");
    // The group is named after the file name without its folder or extension.
    EXPECT_EQ(group->name, "logo");
    ASSERT_EQ(childrenOf(*group).size(), 3u);
    // The drawing (150 × 75 pt) is centred on the drop point: the rect sits at its corner.
    expectBox(*childrenOf(*group)[0], 225, 362.5, 7.5, 7.5);
    const auto* frame = childrenOf(*group)[1]->as<model::TextFrameData>();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(doc.stories.find(frame->storyId));
    const auto* picture = childrenOf(*group)[2]->as<model::ImageData>();
    ASSERT_TRUE(picture && picture->assetId);
    EXPECT_TRUE(doc.assets.find(*picture->assetId));
    // The picture bytes are held by the editor as well as listed in the publication.
    EXPECT_TRUE(editor.assets().count(*picture->assetId));
    EXPECT_EQ(editor.selection().itemIds, std::vector<std::string>{group->id});
    // Only the text warning is given; the embedded picture needs none, and each warning is
    // prefixed with the file name.
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"logo.svg: Text was converted to text frames; font, "
                                       "position and spacing are approximate."});
    EXPECT_EQ(editor.history().undoLabel(), "Insert SVG");
    editor.undo();
    EXPECT_FALSE(model::itemById(*editor.publication(), group->id));
    // Undo also removes the story that the text frame brought in.
    EXPECT_FALSE(editor.publication()->stories.find(frame->storyId));

    // Bytes with no svg element, and no drop point, place nothing and give only the
    // missing-element warning.
    const auto none = placeSvgShapes(editor, std::vector<std::uint8_t>{'<', 'a', '/', '>'}, "x.svg",
                                     std::nullopt);
    EXPECT_FALSE(none.itemId);
    EXPECT_EQ(none.warnings, std::vector<std::string>{"x.svg: No <svg> element found."});
}

} // namespace
} // namespace pagora::svgimport
