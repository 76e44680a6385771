#pragma once
// The page scene: the device-independent description of one page that the screen, PDF and SVG
// back ends paint. Page coordinates are points with the origin at the page's top-left trim
// corner and y growing downwards. These are plain records; building a scene from a publication
// and its layout happens elsewhere.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Path.h"
#include "text/Assemble.h"

namespace pagora::output {

// Glyph runs are the ones line assembly produces: glyph ids with page positions, the face, size,
// colour and the characters they show.
using PositionedGlyph = text::PositionedGlyph;
using GlyphRun = text::GlyphRun;

enum class FillRule { Nonzero, Evenodd };

struct PaintStop {
    double offset = 0; // 0..1
    model::Color color;
    bool operator==(const PaintStop&) const = default;
};

enum class PaintType { Solid, Linear, Radial };

// A resolved fill: a solid colour or a gradient in the node's coordinates. Linear gradients use
// (x0, y0) → (x1, y1); radial ones the centre (cx, cy) and radius r, and optionally a focal
// point inside that circle where the gradient starts (else it starts at the centre). Stops are
// sorted by offset; every gradient pads beyond its ends.
struct Paint {
    PaintType type = PaintType::Solid;
    model::Color color;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double cx = 0, cy = 0, r = 0;
    std::optional<model::Point> focal;
    std::vector<PaintStop> stops;
    bool operator==(const Paint&) const = default;
};

// A resolved stroke. An empty `dash` draws a solid line.
struct StrokeStyle {
    model::Color color;
    double width = 1;
    std::vector<double> dash;
    model::LineJoin join = model::LineJoin::Miter;
    model::LineCap cap = model::LineCap::Butt;
    bool operator==(const StrokeStyle&) const = default;
};

struct SceneClip {
    model::Path path;
    FillRule fillRule = FillRule::Nonzero;
    bool operator==(const SceneClip&) const = default;
};

enum class PlaceholderReason { Missing, Svg, Unsupported, Empty };

struct SceneNode;

// Children painted in order under an optional transform, opacity and clip.
struct GroupNode {
    std::vector<SceneNode> children;
    std::optional<model::Matrix> transform;
    double opacity = 1;
    std::optional<SceneClip> clip;
    std::optional<std::string> itemId;
    bool fromMaster = false;
    bool fromPartner = false;
    bool operator==(const GroupNode&) const = default;
};

struct PathNode {
    model::Path path;
    std::optional<Paint> fill;
    FillRule fillRule = FillRule::Nonzero;
    std::optional<StrokeStyle> stroke;
    bool operator==(const PathNode&) const = default;
};

// A glyph run in the coordinates of the enclosing group, drawn in `color`.
struct GlyphsNode {
    GlyphRun run;
    model::Color color;
    bool operator==(const GlyphsNode&) const = default;
};

// A picture stretched over its content rectangle. A picture embedded in another asset (an
// image inside an SVG) carries its own bytes; otherwise they are looked up by asset id.
struct ImageNode {
    std::string assetId;
    std::string mime; // PNG, JPEG, or a kind decoded to pixels for output (GIF, BMP, TIFF, WebP)
    double x = 0, y = 0, width = 0, height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool operator==(const ImageNode&) const = default;
};

struct PlaceholderNode {
    PlaceholderReason reason = PlaceholderReason::Missing;
    double width = 0, height = 0;
    bool operator==(const PlaceholderNode&) const = default;
};

struct LinkNode {
    std::string url;
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LinkNode&) const = default;
};

// One scene node; the alternative held is its kind.
struct SceneNode {
    std::variant<GroupNode, PathNode, GlyphsNode, ImageNode, PlaceholderNode, LinkNode> node;
    bool operator==(const SceneNode&) const = default;
};

enum class SpineSide { None, Left, Right };

// The scene of one page: its size and bleed, the clip rectangle, the spread partner and the
// root nodes painted in order (later ones on top).
struct PageScene {
    int pageIndex = 0;
    std::string pageId;
    double width = 0;
    double height = 0;
    double bleed = 0;
    model::Rect clip;
    SpineSide spine = SpineSide::None;
    int partnerIndex = -1;
    double partnerOffset = 0;
    std::vector<SceneNode> nodes;
};

} // namespace pagora::output
