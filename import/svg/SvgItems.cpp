/*
 * Turns a parsed SVG drawing into page items. placedSize fixes the points per user unit from the
 * options' maximum size, and drawingToItems builds the page matrix from that scale and the
 * options' offset. A Rebuilder then walks the group tree recursively, turning shapes into path
 * shapes, pictures into image frames and text into text frames. The Rebuilder holds the SvgItems
 * output by reference, so warnings, stories and assets pile up there in document order while the
 * items come back as return values. Warnings are deduplicated as they are added, and page
 * coordinates are clamped to a million points and rounded to thousandths.
 */
#include "import/svg/SvgItems.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "import/svg/SvgFill.h"
#include "import/svg/SvgTextFrames.h"
#include "model/Ids.h"
#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "svg/SvgValues.h"

namespace pagora::svgimport {

namespace {

// CSS pixels to points.
constexpr double kPointsPerUnit = 0.75;
// Page coordinates are clamped to this magnitude: far beyond any page (about 350 m), so only
// drawings with absurd coordinates are changed, and every product of a few stays finite.
constexpr double kMaxPagePoints = 1e6;

// Clamps before scaling so the product by 1000 stays finite, then rounds half up to the nearest
// thousandth; e.g. 12.3456 gives floor(12345.6 + 0.5) / 1000 = 12.346.
double round3(double v) {
    return std::floor(std::clamp(v, -kMaxPagePoints, kMaxPagePoints) * 1000 + 0.5) / 1000;
}

// Holds the page matrix and a reference to the output, so it must not outlive the SvgItems it
// writes to; group() is the only entry point and recurses through nested groups, so one Rebuilder
// serves a whole drawing.
class Rebuilder {
public:
    Rebuilder(const model::Matrix& toPage, SvgItems& out) : toPage_(toPage), out_(out) {}

    // Returns the items for the group's children in order. A child group that yields nothing is
    // dropped, one that yields a single item is flattened into that item, and one that yields
    // several is wrapped in a new group. Text frames add their stories to the output as a side
    // effect.
    model::ItemList group(const svg::Group& g) {
        model::ItemList items;
        for (const svg::Drawable& d : g.children) {
            if (const auto* child = std::get_if<svg::Group>(&d.value)) {
                // The clip itself is dropped in every case; only clips flagged as coming from a
                // clip path raise the warning.
                if (child->clip && child->clip->fromClipPath) warn("Clipping paths are ignored.");
                model::ItemList inner = group(*child);
                if (inner.size() == 1) {
                    // A group of one item is that item; its opacity joins the item's own.
                    model::Item only = *inner.front();
                    // Multiplying keeps the combined effect: an item at 0.5 inside a group at 0.4
                    // ends at 0.2.
                    only.opacity *= child->opacity;
                    items.push_back(std::make_shared<const model::Item>(std::move(only)));
                } else if (!inner.empty()) {
                    model::Item made = model::newGroup(std::move(inner), {});
                    made.opacity = child->opacity;
                    model::refitGroup(made);
                    items.push_back(std::make_shared<const model::Item>(std::move(made)));
                }
            } else if (const auto* shape = std::get_if<svg::Shape>(&d.value)) {
                // A shape whose path gives no bounds yields no item.
                if (auto item = shapeItem(*shape))
                    items.push_back(std::make_shared<const model::Item>(std::move(*item)));
            } else if (const auto* image = std::get_if<svg::Image>(&d.value)) {
                items.push_back(std::make_shared<const model::Item>(imageItem(*image)));
            } else if (const auto* text = std::get_if<svg::Text>(&d.value)) {
                // The story is stored in the output and its frame among the items, so every stored
                // story has its box somewhere in the returned tree.
                if (auto frame = textToFrame(*text, toPage_, warner())) {
                    out_.stories.push_back(std::move(frame->second));
                    items.push_back(std::make_shared<const model::Item>(std::move(frame->first)));
                }
            }
        }
        return items;
    }

private:
    // A linear search keeps the first occurrence of each message in order; the drawing's own
    // warnings, copied in first, also take part in the check.
    void warn(const std::string& message) {
        if (std::find(out_.warnings.begin(), out_.warnings.end(), message) == out_.warnings.end())
            out_.warnings.push_back(message);
    }
    // Captures this, so the callback is only usable while the Rebuilder lives; it is handed to the
    // fill, stroke and text conversions.
    Warn warner() {
        return [this](const std::string& message) { warn(message); };
    }

    std::optional<model::Item> shapeItem(const svg::Shape& shape) {
        // 1. The path in page coordinates (every transform baked in), clamped and rounded.
        // 2. The item's box is the path's bounds; the geometry holds the path relative to it.
        // 3. Fill and stroke in page terms; the stroke width scales with the matrix's area.
        const model::Matrix m = model::multiply(toPage_, shape.transform);
        model::Path path = svg::transformPath(shape.path, m);
        // Clamping and rounding happen in page space before the bounds are taken, so the box and
        // the relative coordinates agree to the thousandth.
        for (model::PathCommand& c : path)
            for (int i = 0; i < c.coordinateCount(); ++i)
                c.v[std::size_t(i)] = round3(c.v[std::size_t(i)]);
        const std::optional<model::Rect> bounds = svg::pathBounds(path);
        // Skipped before the marker check, so a shape without bounds raises no marker warning.
        if (!bounds) return std::nullopt;
        if (shape.markers) warn("Markers are ignored.");
        const model::Rect box{round3(bounds->x), round3(bounds->y), round3(bounds->width),
                              round3(bounds->height)};
        model::ShapeGeometry geometry;
        geometry.kind = model::ShapeKind::Path;
        // The view box is the box's own size, so the relative coordinates below map one to one
        // onto the item.
        geometry.viewBox = {box.width, box.height};
        geometry.fillRule = shape.fillRule == svg::FillRule::Evenodd ? model::FillRule::EvenOdd
                                                                     : model::FillRule::NonZero;
        // Even indices are x and odd are y, so each coordinate is shifted by the box's matching
        // corner and rounded again; e.g. x 105.25 in a box at x 100 becomes 5.25.
        for (model::PathCommand& c : path)
            for (int i = 0; i < c.coordinateCount(); ++i)
                c.v[std::size_t(i)] =
                    std::floor((c.v[std::size_t(i)] - (i % 2 == 0 ? box.x : box.y)) * 1000 + 0.5) /
                    1000;
        geometry.commands = std::move(path);
        model::Item item = model::newShape(box, std::move(geometry));
        auto* data = item.as<model::ShapeData>();
        // The fill gets the full shape-to-page matrix, because a gradient's matrix ends in the
        // shape's user space.
        data->fill = modelFill(shape.fill, m, box, warner());
        const double det =
            shape.transform.a * shape.transform.d - shape.transform.b * shape.transform.c;
        // The stroke scale is the square root of the shape transform's area factor times the page
        // scale. E.g. a shape scaled 2 in x and 8 in y has det 16, so a 1-unit stroke at 0.75 pt
        // per unit becomes 4 × 0.75 = 3 pt. toPage_.a is the page scale as drawingToItems builds
        // the matrix.
        data->stroke = modelStroke(shape.stroke, std::sqrt(std::abs(det)) * toPage_.a, warner());
        if (!shape.id.empty()) item.name = shape.id;
        return item;
    }

    // Registers the picture's bytes as a new asset in the output and returns a stretched,
    // unwrapped frame pointing at it; a fresh asset id is made on each call, so a picture drawn
    // twice is stored twice.
    model::Item imageItem(const svg::Image& image) {
        // An axis-aligned matrix maps the picture's box exactly, with flips for negative
        // scales; a rotation with any scale becomes the item's rotation; a skew leaves the
        // frame over the picture's bounds, unrotated.
        const model::Matrix m = model::multiply(toPage_, image.transform);
        const double lengthA = std::hypot(m.a, m.b), lengthC = std::hypot(m.c, m.d);
        const double det = m.a * m.d - m.b * m.c;
        // The columns are perpendicular when their dot product is tiny relative to their lengths,
        // and a zero determinant is excluded. The matrix is then a rotation with a separate scale
        // per axis, plus a flip when det is negative.
        const bool orthogonal =
            std::abs(m.a * m.c + m.b * m.d) <= 1e-6 * lengthA * lengthC && det != 0;
        // The picture's centre is mapped exactly, and the box is laid out around it so that the
        // frame's rotation turns about that point.
        const model::Point centre =
            model::applyToPoint(m, {image.x + image.width / 2, image.y + image.height / 2});
        model::Rect box;
        double rotation = 0;
        bool flipV = false;
        if (orthogonal) {
            // The angle of the first column in degrees; e.g. a = 0, b = 2 gives 90.
            rotation = std::atan2(m.b, m.a) * 180 / std::numbers::pi;
            flipV = det < 0;
            // Sizes come from the column lengths, before rotation; e.g. a 100-unit-wide picture
            // turned 90° at 0.75 pt per unit gets width 75.
            const double w = image.width * lengthA, h = image.height * lengthC;
            box = {centre.x - w / 2, centre.y - h / 2, w, h};
        } else {
            warn("Rotated or skewed images were placed unrotated.");
            // The frame covers the axis-aligned bounds of the four mapped corners.
            const model::Rect local{image.x, image.y, image.width, image.height};
            std::array<model::Point, 4> corners = model::rectCorners(local);
            for (model::Point& p : corners)
                p = model::applyToPoint(m, p);
            box = model::boundsOfPoints(corners);
        }
        box = {round3(box.x), round3(box.y), round3(box.width), round3(box.height)};

        model::Asset asset;
        asset.id = model::makeId("asset");
        asset.kind = model::AssetKind::Image;
        asset.mime = image.mime;
        asset.name = image.id.empty() ? "image" : image.id;
        asset.pixelWidth = image.pixelWidth;
        asset.pixelHeight = image.pixelHeight;
        asset.byteLength = static_cast<double>(image.bytes.size());
        model::Item frame = model::newImageFrame(box, asset.id);
        frame.wrap.mode = model::WrapMode::None;
        frame.wrap.offset = 0;
        if (auto* data = frame.as<model::ImageData>()) data->fit = model::ImageFit::Stretch;
        // A whole turn's worth of rounding is no rotation.
        rotation = round3(rotation < 0 ? rotation + 360 : rotation);
        frame.rotation = rotation >= 360 ? 0 : rotation;
        frame.flipV = flipV;
        if (!image.id.empty()) frame.name = image.id;
        // make_shared copies the bytes into a buffer shared by the asset entry.
        out_.assets.push_back(
            {asset, std::make_shared<const std::vector<std::uint8_t>>(image.bytes)});
        return frame;
    }

    model::Matrix toPage_;
    SvgItems& out_;
};

} // namespace

// The scale is 0.75 times a fit factor: the smaller of the width and height ratios against the
// maxima, capped at 1 unless upscale is set. E.g. a 400-unit-wide drawing is 300 pt natural; with
// maxWidth 150 the fit is 0.5, giving scale 0.375 and width 150. With no maxima or a zero natural
// size the limit stays infinite, and any infinite, zero, negative or NaN fit falls back to 1.
PlacedSize placedSize(const svg::Drawing& drawing, const ItemsOptions& options) {
    const double naturalWidth = drawing.width * kPointsPerUnit;
    const double naturalHeight = drawing.height * kPointsPerUnit;
    double limit = std::numeric_limits<double>::infinity();
    if (options.maxWidth && naturalWidth > 0) limit = *options.maxWidth / naturalWidth;
    if (options.maxHeight && naturalHeight > 0)
        limit = std::min(limit, *options.maxHeight / naturalHeight);
    double fit = options.upscale ? limit : std::min(1.0, limit);
    if (!(fit > 0) || !std::isfinite(fit)) fit = 1;
    return {kPointsPerUnit * fit, naturalWidth * fit, naturalHeight * fit};
}

// An invalid drawing returns only its own warnings, and a drawing that rebuilds to nothing returns
// no item.
SvgItems drawingToItems(const svg::Drawing& drawing, const ItemsOptions& options) {
    // 1. The scale from placedSize.
    // 2. The drawing's groups, shapes, pictures and text rebuilt as items under that scale.
    // 3. One item stays alone; several are grouped, named by the options.
    SvgItems out;
    out.warnings = drawing.warnings;
    if (!drawing.valid) return out;
    const double scale = placedSize(drawing, options).scale;
    // A uniform scale with the options' offset as translation, so user-space origin lands at
    // (options.x, options.y).
    const model::Matrix toPage{scale, 0, 0, scale, options.x, options.y};

    Rebuilder rebuilder(toPage, out);
    model::ItemList items = rebuilder.group(drawing.root);
    if (items.empty()) return out;
    if (items.size() == 1) {
        model::Item only = *items.front();
        // The options' name replaces any name a lone item took from its id.
        only.name = options.name;
        out.item = std::move(only);
    } else {
        model::Item group = model::newGroup(std::move(items), {});
        group.name = options.name;
        model::refitGroup(group);
        out.item = std::move(group);
    }
    return out;
}

} // namespace pagora::svgimport
