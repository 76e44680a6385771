#pragma once
// An SVG document read into a small drawing list that any back end can paint: shapes with solid
// or gradient fills and strokes, embedded raster images and text, grouped where opacity or a clip
// applies. Everything is in the drawing's outer coordinates (user units, the viewBox already
// mapped onto width × height), so a painter only scales that box onto its target.
//
// Only what the document holds is read: images come from data URIs alone, nothing is fetched,
// `use` nests at most 16 deep and at most 100000 elements are visited.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Geometry.h"
#include "model/Path.h"

namespace pagora::svg {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Rgba&) const = default;
};

struct Stop {
    double offset = 0; // 0..1, non-decreasing
    Rgba color;        // stop-opacity and the paint's opacity folded into a
    bool operator==(const Stop&) const = default;
};

enum class PaintKind { None, Solid, Linear, Radial };
enum class Spread { Pad, Reflect, Repeat };

// A paint. Gradients are given in their own space: `gradientMatrix` maps it to the element's user
// space (bounding-box units and gradientTransform folded in), where linear runs (x1, y1) → (x2,
// y2) and radial has centre (cx, cy), radius r and focus (fx, fy).
struct Paint {
    PaintKind kind = PaintKind::None;
    Rgba color; // solid colour; for gradients the colour in the middle of the stops
    model::Matrix gradientMatrix;
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;
    Spread spread = Spread::Pad;
    std::vector<Stop> stops;
    bool operator==(const Paint&) const = default;
};

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };
enum class FillRule { Nonzero, Evenodd };

struct Stroke {
    Paint paint;
    double width = 1;
    std::vector<double> dash; // empty is solid
    double dashOffset = 0;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    double miterLimit = 4;
    bool operator==(const Stroke&) const = default;
};

// A painted path in its element's user space; `transform` maps that to the outer coordinates.
struct Shape {
    std::string id;
    model::Path path;
    model::Matrix transform;
    Paint fill;
    FillRule fillRule = FillRule::Nonzero;
    std::optional<Stroke> stroke;
    // Whether marker properties name markers; they are not drawn.
    bool markers = false;
    bool operator==(const Shape&) const = default;
};

// An embedded raster picture drawn over (x, y, width, height) of its user space.
struct Image {
    std::string id;
    model::Matrix transform;
    double x = 0, y = 0, width = 0, height = 0;
    std::string mime;
    std::vector<std::uint8_t> bytes;
    int pixelWidth = 0, pixelHeight = 0;
    bool operator==(const Image&) const = default;
};

enum class TextAnchor { Start, Middle, End };

// One line of text at its baseline start point (x, y) in its user space.
struct TextLine {
    double x = 0, y = 0;
    std::string text; // UTF-8, white space collapsed
    bool operator==(const TextLine&) const = default;
};

struct Text {
    std::string id;
    model::Matrix transform;
    std::vector<TextLine> lines;
    double fontSize = 16;
    std::string family;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    TextAnchor anchor = TextAnchor::Start;
    Paint fill;
    bool rtl = false;
    std::string language;
    bool operator==(const Text&) const = default;
};

// A clip in outer coordinates: the union of its paths. `fromClipPath` tells a clip-path
// property from the clip of a nested viewport or a sliced image.
struct Clip {
    model::Path path;
    FillRule fillRule = FillRule::Nonzero;
    bool fromClipPath = false;
    bool operator==(const Clip&) const = default;
};

struct Drawable;

// Children painted in order with a group opacity and an optional clip.
struct Group {
    double opacity = 1;
    // Whether the group stands for a grouping element (g, a, switch, use); only drawings read
    // with `keepGroups` have such groups without opacity or clip.
    bool element = false;
    std::optional<Clip> clip;
    std::vector<Drawable> children;
    bool operator==(const Group&) const = default;
};

struct Drawable {
    std::variant<Group, Shape, Image, Text> value;
    bool operator==(const Drawable&) const = default;
};

struct Drawing {
    double width = 300, height = 150; // user units (CSS pixels)
    Group root;
    std::vector<std::string> warnings; // without duplicates, in first-seen order
    // False when the text had no svg element.
    bool valid = false;
};

struct ReadOptions {
    // Keep every grouping element as a group of its own, for importers that rebuild the
    // document's structure; painting needs only the groups that carry opacity or a clip.
    bool keepGroups = false;
};

// Reads an SVG document. Never throws on bad input: what cannot be used is skipped with a
// warning; a text without an svg element gives an invalid drawing.
Drawing readSvgDrawing(std::string_view text, const ReadOptions& options = {});

// Whether the drawing paints anything at all.
bool hasDrawables(const Group& group);

} // namespace pagora::svg
