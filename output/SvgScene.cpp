/*
 * Turns a parsed SVG drawing into page scene nodes. svgSceneNodes wraps the whole result in one
 * root group whose matrix scales the drawing's width and height onto the target rectangle, then
 * has a Converter walk the drawing's groups. Each shape becomes a group carrying the shape's
 * matrix, with a fill node and then a stroke node. Each image becomes an image node with a
 * numbered asset id, and each text becomes HarfBuzz-shaped glyph runs. Empty groups are dropped at
 * every level, so a drawing with nothing visible yields an empty list.
 */
#include "output/SvgScene.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <hb.h>

#include "model/Utf.h"
#include "output/GradientSpread.h"
#include "svg/SvgValues.h"

namespace pagora::output {

namespace {

// Alpha below 1 becomes an explicit opacity, raised to 0 if negative; an alpha of 1 or more leaves
// the colour without opacity.
model::Color toColor(const svg::Rgba& c) {
    return model::rgb(c.r, c.g, c.b,
                      c.a < 1 ? std::optional<double>(std::max(0.0, c.a)) : std::nullopt);
}

FillRule toRule(svg::FillRule rule) {
    return rule == svg::FillRule::Evenodd ? FillRule::Evenodd : FillRule::Nonzero;
}

Paint solid(const svg::Rgba& c) {
    Paint p;
    p.type = PaintType::Solid;
    p.color = toColor(c);
    return p;
}

// The dash list whose pattern is `dash` (of even length) started `offset` into it: the element
// the offset falls in is split into its rest, which starts the list, and its first part, which
// ends it; a zero of the other kind keeps dashes and gaps alternating across the repetition.
std::vector<double> shiftedDash(const std::vector<double>& dash, double offset) {
    double total = 0;
    for (double d : dash)
        total += d;
    // Odd-length lists, lists with no positive length and zero or non-finite offsets come back
    // unchanged.
    if (dash.size() % 2 == 1 || total <= 0 || offset == 0 || !std::isfinite(offset)) return dash;
    // The double fmod brings negative offsets into [0, total): for {4, 2} an offset of -1 becomes
    // 5.
    offset = std::fmod(std::fmod(offset, total) + total, total);
    const std::size_t n = dash.size();
    std::size_t i = 0;
    // The guard caps the walk at one pass over the list. For {4, 2} and offset 5, it stops at i =
    // 1 with 1 left, so the result is {0, 1, 4, 1}: a zero dash, the rest of the gap, the dash,
    // then the gap's first part.
    for (std::size_t guard = 0; guard < n && offset >= dash[i]; ++guard)
        offset -= dash[i], i = (i + 1) % n;
    std::vector<double> out;
    if (i % 2 == 1) out.push_back(0);
    out.push_back(std::max(0.0, dash[i] - offset));
    for (std::size_t k = 1; k < n; ++k)
        out.push_back(dash[(i + k) % n]);
    out.push_back(offset);
    // For {4, 2} and offset 1 this gives {3, 2, 1, 0}: the trailing zero gap joins the dash's
    // first part to the next repetition's rest, giving 1 + 3 = 4 again.
    if (i % 2 == 0) out.push_back(0);
    return out;
}

// Keeps a reference to the caller's asset id, which must outlive the converter. It also keeps a
// font registry that may be null and a counter that numbers embedded images from 1 in walk order.
class Converter {
public:
    Converter(const std::string& assetId, const text::HbFontRegistry* fonts)
        : assetId_(assetId), fonts_(fonts) {}

    // Sub-groups get no transform, because the reader puts the full matrix on each shape, image
    // and text and builds clip paths in outer coordinates. A sub-group is kept only if something
    // inside it produced nodes.
    void group(const svg::Group& g, std::vector<SceneNode>& out) {
        for (const svg::Drawable& d : g.children) {
            if (const auto* sub = std::get_if<svg::Group>(&d.value)) {
                GroupNode node;
                node.opacity = sub->opacity;
                if (sub->clip) node.clip = SceneClip{sub->clip->path, toRule(sub->clip->fillRule)};
                group(*sub, node.children);
                if (!node.children.empty()) out.push_back(SceneNode{std::move(node)});
            } else if (const auto* shape = std::get_if<svg::Shape>(&d.value)) {
                this->shape(*shape, out);
            } else if (const auto* image = std::get_if<svg::Image>(&d.value)) {
                this->image(*image, out);
            } else if (const auto* text = std::get_if<svg::Text>(&d.value)) {
                this->text(*text, out);
            }
        }
    }

private:
    // The fill is appended before the stroke, so the stroke paints over it. Both sit in one group
    // that carries the shape's matrix.
    void shape(const svg::Shape& s, std::vector<SceneNode>& out) {
        GroupNode g;
        g.transform = s.transform;
        fill(s, g.children);
        if (s.stroke) {
            PathNode node;
            node.path = s.path;
            StrokeStyle st;
            // A gradient stroke is drawn in the colour at the middle of its stops.
            st.color = toColor(s.stroke->paint.color);
            st.width = s.stroke->width;
            // The dash offset is folded into the dash list itself, because the scene stroke is
            // given only the shifted list.
            st.dash = shiftedDash(s.stroke->dash, s.stroke->dashOffset);
            st.cap = s.stroke->cap == svg::LineCap::Round    ? model::LineCap::Round
                     : s.stroke->cap == svg::LineCap::Square ? model::LineCap::Square
                                                             : model::LineCap::Butt;
            st.join = s.stroke->join == svg::LineJoin::Round   ? model::LineJoin::Round
                      : s.stroke->join == svg::LineJoin::Bevel ? model::LineJoin::Bevel
                                                               : model::LineJoin::Miter;
            node.stroke = std::move(st);
            g.children.push_back(SceneNode{std::move(node)});
        }
        if (!g.children.empty()) out.push_back(SceneNode{std::move(g)});
    }

    void fill(const svg::Shape& s, std::vector<SceneNode>& out) {
        if (s.fill.kind == svg::PaintKind::None) return;
        // A copy, because correctFocus and padSpread replace the paint below.
        svg::Paint p = s.fill;
        PathNode node;
        node.fillRule = toRule(s.fillRule);
        if (p.kind == svg::PaintKind::Solid) {
            node.path = s.path;
            node.fill = solid(p.color);
            out.push_back(SceneNode{std::move(node)});
            return;
        }
        // Gradients are painted in their own space, where a radial gradient is a circle: the
        // path goes there through the inverse of the gradient matrix.
        model::Matrix inverse;
        try {
            inverse = model::invert(p.gradientMatrix);
        } catch (const model::GeometryError&) {
            node.path = s.path;
            node.fill = solid(p.stops.empty() ? p.color : p.stops.back().color);
            out.push_back(SceneNode{std::move(node)});
            return;
        }
        // The path is mapped into gradient space here, and the group built at the end maps it back
        // with the gradient matrix. The shape therefore lands where it was while the gradient
        // keeps its own geometry.
        node.path = svg::transformPath(s.path, inverse);
        // Reflected and repeated gradients become padded ones over the area the path covers.
        p = correctFocus(p);
        // A path with no bounds keeps the paint's spread as it is.
        if (const auto bounds = svg::pathBounds(node.path)) p = padSpread(p, *bounds);
        Paint paint;
        for (const svg::Stop& stop : p.stops)
            paint.stops.push_back({stop.offset, toColor(stop.color)});
        // Stops at equal offsets make a hard edge; painters that keep only one stop per offset
        // would lose it, so later ones move a hair's breadth on (or earlier ones back, at 1).
        constexpr double kNudge = 1e-5;
        // Offsets {0.5, 0.5, 0.5} become {0.5, 0.50001, 0.50002}. At the top, {1, 1} becomes
        // {0.99999, 1}: the later stop is pinned to 1 and earlier ones step back while they are
        // not below their successor.
        for (std::size_t i = 1; i < paint.stops.size(); ++i) {
            if (paint.stops[i].offset > paint.stops[i - 1].offset) continue;
            if (paint.stops[i - 1].offset + kNudge <= 1) {
                paint.stops[i].offset = paint.stops[i - 1].offset + kNudge;
            } else {
                paint.stops[i].offset = 1;
                for (std::size_t k = i;
                     k-- > 0 && paint.stops[k].offset >= paint.stops[k + 1].offset;)
                    paint.stops[k].offset = paint.stops[k + 1].offset - kNudge;
            }
        }
        if (p.kind == svg::PaintKind::Linear) {
            paint.type = PaintType::Linear;
            paint.x0 = p.x1, paint.y0 = p.y1, paint.x1 = p.x2, paint.y1 = p.y2;
            // A linear gradient of zero length has no direction. It is drawn as a solid fill in
            // the last stop's colour on the untransformed path, which is why node.path is reset.
            if (p.x1 == p.x2 && p.y1 == p.y2) {
                node.path = s.path;
                node.fill = solid(p.stops.back().color);
                out.push_back(SceneNode{std::move(node)});
                return;
            }
        } else {
            paint.type = PaintType::Radial;
            paint.cx = p.cx, paint.cy = p.cy, paint.r = p.r;
            // A focal point is set only when it differs from the centre.
            if (p.fx != p.cx || p.fy != p.cy) paint.focal = model::Point{p.fx, p.fy};
        }
        node.fill = std::move(paint);
        GroupNode g;
        g.transform = p.gradientMatrix;
        g.children.push_back(SceneNode{std::move(node)});
        out.push_back(SceneNode{std::move(g)});
    }

    void image(const svg::Image& img, std::vector<SceneNode>& out) {
        ImageNode node;
        // Ids run "{assetId}#image1", "#image2" and on, in the order this converter meets images.
        node.assetId = assetId_ + "#image" + std::to_string(++images_);
        node.mime = img.mime;
        node.x = img.x, node.y = img.y, node.width = img.width, node.height = img.height;
        // The bytes go into a shared immutable buffer, so copies of the scene node share one
        // buffer.
        node.bytes = std::make_shared<const std::vector<std::uint8_t>>(img.bytes);
        GroupNode g;
        g.transform = img.transform;
        g.children.push_back(SceneNode{std::move(node)});
        out.push_back(SceneNode{std::move(g)});
    }

    void text(const svg::Text& t, std::vector<SceneNode>& out) {
        if (!fonts_) return;
        // 1. The face that best matches the family, weight and style.
        // 2. Each line shaped with HarfBuzz in that face, then moved left by its advance for
        //    end anchors and by half of it for middle ones.
        const text::FaceRecord* record = nullptr;
        // A failure to match a face or find its record drops this text element without a warning.
        try {
            const text::FaceInfo& face =
                fonts_->match(svg::shippedFamily(t.family), t.weight,
                              t.italic ? model::FontStyle::Italic : model::FontStyle::Normal);
            record = &fonts_->record(face.id);
        } catch (const std::exception&) {
            return;
        }
        // Text without a HarfBuzz font, or with units per em of zero or less, is dropped; this
        // also keeps the division below safe.
        if (!record->font || record->info.unitsPerEm <= 0) return;
        GroupNode g;
        g.transform = t.transform;
        // Converts font units to drawing units. At 12 units with 1000 units per em, the factor is
        // 0.012, so an advance of 500 becomes 6.
        const double scale = t.fontSize / record->info.unitsPerEm;
        for (const svg::TextLine& line : t.lines) {
            GlyphRun run;
            run.fontId = record->info.id;
            run.fontSize = t.fontSize;
            // The text is kept as UTF-16 because the buffer is filled from it, so glyph clusters
            // index UTF-16 code units of run.text.
            run.text = model::utf8ToUtf16(line.text);
            run.end = static_cast<int>(run.text.size());
            run.color = toColor(t.fill.color);
            hb_buffer_t* buffer = hb_buffer_create();
            hb_buffer_add_utf16(buffer, reinterpret_cast<const std::uint16_t*>(run.text.data()),
                                static_cast<int>(run.text.size()), 0,
                                static_cast<int>(run.text.size()));
            // Script, language and direction are guessed from the text. A direction: rtl style
            // then forces right to left, and level 1 marks the run as right to left.
            hb_buffer_guess_segment_properties(buffer);
            if (t.rtl) hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
            if (hb_buffer_get_direction(buffer) == HB_DIRECTION_RTL) run.level = 1;
            hb_shape(record->font, buffer, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
            double advance = 0;
            for (unsigned i = 0; i < count; ++i)
                advance += pos[i].x_advance * scale;
            double pen = line.x;
            // With a line advance of 60 at x = 100, a middle anchor starts the pen at 70 and an
            // end anchor at 40.
            if (t.anchor == svg::TextAnchor::Middle)
                pen -= advance / 2;
            else if (t.anchor == svg::TextAnchor::End)
                pen -= advance;
            for (unsigned i = 0; i < count; ++i) {
                PositionedGlyph glyph;
                glyph.glyphId = info[i].codepoint;
                glyph.cluster = static_cast<int>(info[i].cluster);
                glyph.x = pen + pos[i].x_offset * scale;
                // HarfBuzz offsets grow upward while SVG y grows downward, hence the subtraction.
                glyph.y = line.y - pos[i].y_offset * scale;
                glyph.advance = pos[i].x_advance * scale;
                pen += glyph.advance;
                run.glyphs.push_back(glyph);
            }
            // Destroyed only after the loop, because info and pos point into the buffer.
            hb_buffer_destroy(buffer);
            if (!run.glyphs.empty())
                g.children.push_back(SceneNode{GlyphsNode{std::move(run), toColor(t.fill.color)}});
        }
        if (!g.children.empty()) out.push_back(SceneNode{std::move(g)});
    }

    const std::string& assetId_;
    const text::HbFontRegistry* fonts_;
    int images_ = 0;
};

} // namespace

// A drawing 300 × 150 placed at (10, 20) with size 600 × 300 gets the root matrix {2, 0, 0, 2, 10,
// 20}. The drawing size must be positive, which readSvgAsset ensures.
std::vector<SceneNode> svgSceneNodes(const svg::Drawing& drawing, const std::string& assetId,
                                     double x, double y, double width, double height,
                                     const text::HbFontRegistry* fonts) {
    GroupNode root;
    root.transform = model::Matrix{width / drawing.width, 0, 0, height / drawing.height, x, y};
    Converter(assetId, fonts).group(drawing.root, root.children);
    std::vector<SceneNode> out;
    if (!root.children.empty()) out.push_back(SceneNode{std::move(root)});
    return out;
}

std::optional<svg::Drawing> readSvgAsset(std::span<const std::uint8_t> bytes) {
    svg::Drawing drawing = svg::readSvgDrawing(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Rejects drawings with no svg element and those with a non-positive size, so the root scale
    // never divides by zero.
    if (!drawing.valid || drawing.width <= 0 || drawing.height <= 0) return std::nullopt;
    return drawing;
}

} // namespace pagora::output
