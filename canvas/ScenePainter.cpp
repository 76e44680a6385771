/*
 * Turns scene nodes into QPainter calls. Groups push their transform, opacity and clip, then
 * recurse into their children. Paths are filled and stroked through toBrush and toPen. Glyph runs
 * go to drawGlyphRun, which either blits cached glyph images or fills their outlines. Images are
 * fetched through the context's callback, and placeholders are drawn as crossed boxes. The
 * PaintContext is only read; every state change to the painter is bracketed by save and restore,
 * so sibling nodes never see each other's transforms or clips.
 */
#include "canvas/ScenePainter.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "output/PdfFonts.h"

namespace pagora::canvas {

namespace {

using output::SceneNode;

double clamp01(double v) {
    // NaN and infinities become 0 before clamping.
    return std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
}

QTransform toTransform(const model::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

QBrush toBrush(const output::Paint& paint) {
    if (paint.type == output::PaintType::Solid) return QBrush(toQColor(paint.color));
    QGradientStops stops;
    // Without stops, the gradient is solid black, so the brush still paints something.
    if (paint.stops.empty()) {
        stops = {{0, Qt::black}, {1, Qt::black}};
    } else {
        for (const output::PaintStop& stop : paint.stops)
            stops.push_back({clamp01(stop.offset), toQColor(stop.color)});
    }
    if (paint.type == output::PaintType::Linear) {
        QLinearGradient gradient(paint.x0, paint.y0, paint.x1, paint.y1);
        gradient.setStops(stops);
        return QBrush(gradient);
    }
    // The focal point defaults to the centre, which gives a plain radial gradient.
    QRadialGradient gradient(paint.cx, paint.cy, paint.r, paint.focal ? paint.focal->x : paint.cx,
                             paint.focal ? paint.focal->y : paint.cy);
    gradient.setStops(stops);
    return QBrush(gradient);
}

QPen toPen(const output::StrokeStyle& stroke) {
    QPen pen(toQColor(stroke.color));
    pen.setWidthF(stroke.width);
    // PDF's default miter limit, so that sharp corners look the same on screen and on paper.
    pen.setMiterLimit(10);
    switch (stroke.join) {
    case model::LineJoin::Miter:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    case model::LineJoin::Round:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case model::LineJoin::Bevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    }
    switch (stroke.cap) {
    case model::LineCap::Butt:
        pen.setCapStyle(Qt::FlatCap);
        break;
    case model::LineCap::Round:
        pen.setCapStyle(Qt::RoundCap);
        break;
    case model::LineCap::Square:
        pen.setCapStyle(Qt::SquareCap);
        break;
    }
    if (!stroke.dash.empty() && stroke.width > 0) {
        // QPen measures dashes in pen widths; an odd list repeats once, as in PDF.
        QList<qreal> pattern;
        // Stroke width 2 with dash [6, 3] gives [3, 1.5]. An odd list [4] becomes [4, 4] and then
        // [2, 2]. The width > 0 test avoids dividing by zero.
        for (int repeat = 0; repeat < (stroke.dash.size() % 2 ? 2 : 1); ++repeat)
            for (double length : stroke.dash)
                pattern.push_back(std::max(length, 0.0) / stroke.width);
        bool anyLength = std::any_of(pattern.begin(), pattern.end(), [](qreal v) { return v > 0; });
        // A pattern of all zeros is not applied, so the pen stays solid.
        if (anyLength) pen.setDashPattern(pattern);
    }
    return pen;
}

void paintPath(QPainter& painter, const output::PathNode& node) {
    if (node.path.empty()) return;
    const QPainterPath path = toPainterPath(node.path, node.fillRule);
    // The fill comes before the stroke, so the stroke lies on top, centred on the edge.
    if (node.fill) painter.fillPath(path, toBrush(*node.fill));
    if (node.stroke) painter.strokePath(path, toPen(*node.stroke));
}

// Draws in the node's own coordinates from (0, 0). Empty frames are grey; any other reason is red.
void paintPlaceholder(QPainter& painter, const output::PlaceholderNode& node, double pixelScale) {
    const bool empty = node.reason == output::PlaceholderReason::Empty;
    const QColor fill = empty ? QColor(120, 130, 150, 26) : QColor(200, 60, 60, 26);
    const QColor line = empty ? QColor(110, 120, 140, 140) : QColor(200, 60, 60, 153);
    const QRectF box(0, 0, node.width, node.height);
    painter.fillRect(box, fill);
    // One device pixel in page points. For example, pixelScale 2 gives 0.5 pt.
    const double hairline = 1 / std::max(pixelScale, 1e-9);
    QPen pen(line, hairline);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    // A small picture symbol when there is room for it.
    const double a = 0.5 * std::min({node.width, node.height, 40 / pixelScale});
    if (a <= 4 / pixelScale) return;
    const QPointF c = box.center();
    const QRectF symbol(c.x() - a / 2, c.y() - 0.4 * a, a, 0.8 * a);
    painter.fillRect(symbol, QColor(255, 255, 255, 230));
    painter.drawRect(symbol);
    const QPointF mountain[] = {c + QPointF(-0.4 * a, 0.3 * a), c + QPointF(-0.1 * a, -0.05 * a),
                                c + QPointF(0.1 * a, 0.15 * a), c + QPointF(0.25 * a, 0),
                                c + QPointF(0.4 * a, 0.3 * a)};
    painter.drawPolyline(mountain, 5);
}

void paintNode(QPainter& painter, const SceneNode& node, const PaintContext& context);

void paintGroup(QPainter& painter, const output::GroupNode& group, const PaintContext& context) {
    // Zero or negative opacity hides the whole subtree.
    if (group.opacity <= 0) return;
    if (group.itemId && context.skipItems && context.skipItems->count(*group.itemId)) return;
    painter.save();
    if (group.itemId && context.itemOverrides) {
        const auto it = context.itemOverrides->find(*group.itemId);
        // The override is applied before the group's own transform, and both are multiplied onto
        // the current one.
        if (it != context.itemOverrides->end()) painter.setTransform(toTransform(it->second), true);
    }
    if (group.transform) painter.setTransform(toTransform(*group.transform), true);
    // Multiplies, so nested groups compound: 0.5 inside 0.5 paints at 0.25.
    if (group.opacity < 1) painter.setOpacity(painter.opacity() * group.opacity);
    if (group.clip)
        painter.setClipPath(toPainterPath(group.clip->path, group.clip->fillRule),
                            Qt::IntersectClip);
    for (const SceneNode& child : group.children)
        paintNode(painter, child, context);
    painter.restore();
}

void paintNode(QPainter& painter, const SceneNode& node, const PaintContext& context) {
    if (const auto* group = std::get_if<output::GroupNode>(&node.node)) {
        paintGroup(painter, *group, context);
    } else if (const auto* path = std::get_if<output::PathNode>(&node.node)) {
        paintPath(painter, *path);
    } else if (const auto* glyphs = std::get_if<output::GlyphsNode>(&node.node)) {
        if (context.glyphs) drawGlyphRun(painter, glyphs->run, glyphs->color, *context.glyphs);
    } else if (const auto* image = std::get_if<output::ImageNode>(&node.node)) {
        // Zero-size images draw nothing, not even a placeholder.
        if (image->width == 0 || image->height == 0) return;
        const QRectF target(image->x, image->y, image->width, image->height);
        const QImage* picture = context.image ? context.image(*image) : nullptr;
        if (picture) {
            painter.drawImage(target, *picture);
        } else if (context.placeholders) {
            painter.fillRect(target, QColor(120, 130, 150, 31));
        }
    } else if (const auto* placeholder = std::get_if<output::PlaceholderNode>(&node.node)) {
        if (context.placeholders) paintPlaceholder(painter, *placeholder, context.pixelScale);
    }
    // Link areas are not drawn on screen.
}

} // namespace

QColor toQColor(const model::Color& color) {
    QColor out;
    if (color.space == model::ColorSpace::Cmyk) {
        // Uses the simple formula with no colour profile. For example, c = 0.2 and k = 0.5 give
        // red (1 − 0.2) × (1 − 0.5) = 0.4.
        out.setRgbF(static_cast<float>(clamp01((1 - color.c) * (1 - color.k))),
                    static_cast<float>(clamp01((1 - color.m) * (1 - color.k))),
                    static_cast<float>(clamp01((1 - color.y) * (1 - color.k))));
    } else {
        out.setRgbF(static_cast<float>(clamp01(color.r)), static_cast<float>(clamp01(color.g)),
                    static_cast<float>(clamp01(color.b)));
    }
    // A missing alpha means opaque.
    out.setAlphaF(static_cast<float>(clamp01(color.a.value_or(1.0))));
    return out;
}

QPainterPath toPainterPath(const model::Path& commands, output::FillRule rule) {
    QPainterPath path;
    // Evenodd maps to Qt's odd-even rule; any other rule maps to nonzero winding.
    path.setFillRule(rule == output::FillRule::Evenodd ? Qt::OddEvenFill : Qt::WindingFill);
    for (const model::PathCommand& c : commands) {
        const auto& v = c.v;
        switch (c.op) {
        case 'M':
            path.moveTo(v[0], v[1]);
            break;
        case 'L':
            path.lineTo(v[0], v[1]);
            break;
        case 'C':
            path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
        case 'Q':
            path.quadTo(v[0], v[1], v[2], v[3]);
            break;
        case 'Z':
            path.closeSubpath();
            break;
        // Unknown operators are ignored.
        default:
            break;
        }
    }
    return path;
}

QTransform glyphMatrix(const output::GlyphRun& run, int unitsPerEm, double x, double y) {
    // Page points per font unit. For example, 12 pt with 1000 units per em gives 0.012; 0 units
    // per em falls back to 1000.
    const double k = run.fontSize / (unitsPerEm > 0 ? unitsPerEm : 1000);
    const double sx = run.scaleX > 0 ? run.scaleX : 1.0;
    const double skew = run.syntheticItalic ? output::SYNTHETIC_ITALIC_SKEW : 0.0;
    // The negative d turns the y-up outlines into the y-down page. The c term shifts x in
    // proportion to y, which slants the glyph for synthetic italic.
    return QTransform(k * sx, 0, skew * k, -k, x, y);
}

namespace {

// Glyphs up to this many device pixels per em are blitted from cached images; larger ones are
// filled from their outlines (few glyphs, and images that large would crowd the cache).
constexpr double kMaxMaskEm = 512;

// Draws the run from cached glyph images when the painter only scales and moves (no rotation or
// shear) and the run is neither slanted nor emboldened; false when it cannot.
bool blitGlyphRun(QPainter& painter, const output::GlyphRun& run, const QColor& color,
                  GlyphCache& glyphs, int units) {
    // 1. Pen positions to device pixels; the pen's x to a quarter pixel, its y to a whole one
    //    (as print rasterisers place glyphs).
    // 2. Each glyph's image for that scale, quarter and colour, drawn 1:1 at the whole pixel.
    if (run.syntheticBold || run.syntheticItalic) return false;
    const QTransform device = painter.deviceTransform();
    // Needs a positive, uniform scale plus translation only. A rotation, shear or flip falls back
    // to outlines.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 ||
        std::fabs(device.m11() - device.m22()) > 1e-9)
        return false;
    const double pixelsPerUnit = run.fontSize / units * device.m11();
    // A 12 pt run at device scale 2 is 24 px per em and is blitted. A 300 pt run at the same scale
    // is 600 px per em and is filled from outlines.
    if (pixelsPerUnit * units > kMaxMaskEm) return false;
    const double scaleX = run.scaleX > 0 ? run.scaleX : 1.0;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const unsigned rgba = color.rgba();
    painter.save();
    // Undo the device pixel ratio as well, so that images made in device pixels are blitted 1:1.
    painter.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    for (const output::PositionedGlyph& g : run.glyphs) {
        const QPointF pen = device.map(QPointF(g.x, g.y));
        // A pen at x 103.37 becomes 413.48 quarters, rounded to 413. That is 103.25, giving whole
        // 103 and quarter 1. y is floored to a whole pixel.
        const double x = std::floor(pen.x() * 4 + 0.5) / 4;
        const int whole = static_cast<int>(std::floor(x));
        const int quarter = static_cast<int>((x - whole) * 4);
        const int y = static_cast<int>(std::floor(pen.y()));
        const GlyphCache::Mask* mask =
            glyphs.mask(run.fontId, g.glyphId, pixelsPerUnit, scaleX, quarter, rgba);
        // A glyph without a mask is skipped, and the rest of the run still draws.
        if (!mask) continue;
        painter.drawImage(QPoint(whole + mask->offset.x(), y + mask->offset.y()), mask->image);
    }
    painter.restore();
    return true;
}

} // namespace

void drawGlyphRun(QPainter& painter, const output::GlyphRun& run, const model::Color& color,
                  GlyphCache& glyphs) {
    // 1. At text sizes, glyph images cached per size, pen quarter and colour are blitted.
    // 2. Otherwise every glyph's cached outline, placed at its pen position, joins one path, so
    //    the run is filled in one rasteriser pass; synthetic bold strokes the same path.
    if (run.glyphs.empty() || run.fontSize <= 0) return;
    const int units = glyphs.unitsPerEm(run.fontId);
    const QColor qcolor = toQColor(color);
    // When blitting is refused (slanted or bold runs, a rotated or uneven painter, large sizes),
    // the outline path is used instead.
    if (blitGlyphRun(painter, run, qcolor, glyphs, units)) return;
    QPainterPath combined;
    combined.setFillRule(Qt::WindingFill);
    for (const output::PositionedGlyph& g : run.glyphs) {
        const QPainterPath* outline = glyphs.outline(run.fontId, g.glyphId);
        if (!outline) continue;
        // The outline is in font units; glyphMatrix scales it to points at the glyph's pen
        // position.
        combined.addPath(glyphMatrix(run, units, g.x, g.y).map(*outline));
    }
    if (combined.isEmpty()) return;
    painter.fillPath(combined, qcolor);
    // Synthetic bold strokes the same combined path with a width proportional to the font size.
    // Round joins keep the thickened corners from spiking.
    if (run.syntheticBold) {
        QPen pen(qcolor, run.fontSize * output::SYNTHETIC_BOLD_STROKE);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(combined, pen);
    }
}

void paintNodes(QPainter& painter, const std::vector<SceneNode>& nodes,
                const PaintContext& context) {
    // Nodes paint in order, so later nodes cover earlier ones.
    for (const SceneNode& node : nodes)
        paintNode(painter, node, context);
}

} // namespace pagora::canvas
