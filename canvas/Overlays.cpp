/*
 * Paints the canvas's non-printing overlays in screen space with a QPainter. These are margins,
 * page column guides, ruler guides, the baseline grid, dashed frame edges with their text columns,
 * overflow markers and the connectors between chained text frames. The overlay drawing functions
 * call begin to reset the painter before drawing, then map page points through overlay.toScreen.
 * Most also round coordinates with pixelSnap so that 1 px lines land on pixel centres. Recursive
 * helpers descend into groups and skip hidden items. drawOverflowMarkers returns the marker
 * rectangles by item id, and drawPortBox draws the small port boxes.
 */
#include "canvas/Overlays.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "model/ItemGeometry.h"
#include "model/Structure.h"

namespace pagora::canvas {

namespace {

// Sets the painter to draw in logical px (Qt scales a painter on a widget or on an image with a
// device pixel ratio by that ratio itself), without anti-aliasing for crisp 1 px lines.
void begin(const OverlayContext& overlay) {
    // Earlier transforms are cleared because every overlay maps its own points to the screen.
    // Anti-aliasing is off by default; the chain connectors turn it back on afterwards.
    overlay.painter.setTransform(QTransform());
    overlay.painter.setRenderHint(QPainter::Antialiasing, false);
    overlay.painter.setBrush(Qt::NoBrush);
}

// The dash pattern is given in pen widths, which equal px at width 1.
QPen linePen(const QColor& color, std::vector<qreal> dash = {}) {
    QPen pen(color, 1);
    pen.setCapStyle(Qt::FlatCap);
    if (!dash.empty()) pen.setDashPattern(QList<qreal>(dash.begin(), dash.end()));
    return pen;
}

// The Matrix fields go in QTransform's order: m11, m12, m21, m22, dx, dy.
QTransform toQt(const model::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

QPointF snapped(QPointF p) {
    return {pixelSnap(p.x()), pixelSnap(p.y())};
}

} // namespace

// The coordinate is rounded to the nearest integer and 0.5 is added, so a 1 px line covers exactly
// one pixel column without anti-aliasing: 10.3 becomes 10.5 and 10.6 becomes 11.5.
double pixelSnap(double c) {
    return std::floor(c + 0.5) + 0.5;
}

void drawMargins(const OverlayContext& overlay, const model::Publication& document, int pageIndex) {
    begin(overlay);
    // Margins come per page and are drawn as one rectangle between the top-left and bottom-right
    // margin corners of the page size.
    const model::PageMargins m = model::pageMargins(document, pageIndex);
    const double w = document.setup.width, h = document.setup.height;
    const QPointF a = snapped(overlay.toScreen.map(QPointF(m.left, m.top)));
    const QPointF b = snapped(overlay.toScreen.map(QPointF(w - m.right, h - m.bottom)));
    overlay.painter.setPen(linePen(OVERLAY_COLORS.margin));
    overlay.painter.drawRect(QRectF(a, b));
}

// Each gutter yields two positions, its left and right edge. For a page 600 wide with 50 margins
// and 3 columns and a gutter of 20, the column width is (600 - 100 - 40) / 3 ≈ 153.33, giving
// 203.33, 223.33, 376.67 and 396.67. A count of 1 or less gives no guides.
std::vector<double> columnGuidePositions(const model::Publication& document, int pageIndex) {
    const model::Columns& columns = document.setup.columns;
    std::vector<double> out;
    if (columns.count <= 1) return out;
    const model::PageMargins m = model::pageMargins(document, pageIndex);
    const double width =
        (document.setup.width - m.left - m.right - columns.gutter * (columns.count - 1)) /
        columns.count;
    for (int k = 1; k < columns.count; ++k) {
        const double x = m.left + k * width + (k - 1) * columns.gutter;
        out.push_back(x);
        out.push_back(x + columns.gutter);
    }
    return out;
}

void drawColumnGuides(const OverlayContext& overlay, const model::Publication& document,
                      int pageIndex) {
    begin(overlay);
    const model::PageMargins m = model::pageMargins(document, pageIndex);
    overlay.painter.setPen(linePen(OVERLAY_COLORS.column, {4, 3}));
    for (double x : columnGuidePositions(document, pageIndex)) {
        const QPointF top = overlay.toScreen.map(QPointF(x, m.top));
        const QPointF bottom = overlay.toScreen.map(QPointF(x, document.setup.height - m.bottom));
        // Only x is snapped, because each guide is drawn as a vertical screen line.
        const double sx = pixelSnap(top.x());
        overlay.painter.drawLine(QPointF(sx, top.y()), QPointF(sx, bottom.y()));
    }
}

void drawRulerGuides(const OverlayContext& overlay, const std::vector<model::Guide>& guides,
                     QSizeF viewport, int highlighted, const QColor& color) {
    begin(overlay);
    // Each guide spans the whole viewport. The pen is chosen per guide: the one whose index equals
    // `highlighted` gets guideActive, so a negative index highlights none.
    for (std::size_t i = 0; i < guides.size(); ++i) {
        const model::Guide& guide = guides[i];
        overlay.painter.setPen(
            linePen(static_cast<int>(i) == highlighted ? OVERLAY_COLORS.guideActive : color));
        if (guide.axis == model::GuideAxis::X) {
            const double x = pixelSnap(overlay.toScreen.map(QPointF(guide.position, 0)).x());
            overlay.painter.drawLine(QPointF(x, 0), QPointF(x, viewport.height()));
        } else {
            const double y = pixelSnap(overlay.toScreen.map(QPointF(0, guide.position)).y());
            overlay.painter.drawLine(QPointF(0, y), QPointF(viewport.width(), y));
        }
    }
}

void drawBaselineGrid(const OverlayContext& overlay, const model::Publication& document,
                      int pageIndex) {
    const model::BaselineGrid& grid = document.setup.baselineGrid;
    // The !(x > 0) form also rejects NaN. Together with the 3 px minimum spacing, this keeps the
    // loop finite and the grid from turning into a solid fill.
    if (!(grid.increment > 0) || grid.increment * overlay.zoom < 3) return;
    begin(overlay);
    const model::PageMargins m = model::pageMargins(document, pageIndex);
    const double right = document.setup.width - m.right;
    // The 0.01 margin keeps a line that falls exactly on the bottom margin, despite floating
    // error.
    const double last = document.setup.height - m.bottom + 0.01;
    overlay.painter.setPen(linePen(OVERLAY_COLORS.baseline));
    // Bounded by the page height over an increment of at least 3 px on screen.
    for (double y = grid.start; y < last; y += grid.increment) {
        const QPointF a = overlay.toScreen.map(QPointF(m.left, y));
        const QPointF b = overlay.toScreen.map(QPointF(right, y));
        const double sy = pixelSnap(a.y());
        overlay.painter.drawLine(QPointF(a.x(), sy), QPointF(b.x(), sy));
    }
}

namespace {

// The skip check comes before the group check, so a skipped group hides all its children. Only
// text, image and table items get an edge. Each item's matrix is applied before toScreen, because
// QTransform products apply left to right. Text columns use the same column formula as the page,
// within the frame's insets.
void frameEdges(const OverlayContext& overlay, const model::ItemList& items,
                const std::vector<std::string>& skip) {
    for (const model::ItemPtr& item : items) {
        if (!item || item->hidden) continue;
        if (std::find(skip.begin(), skip.end(), item->id) != skip.end()) continue;
        if (const auto* group = item->as<model::GroupData>()) {
            frameEdges(overlay, group->children, skip);
            continue;
        }
        if (item->type != "text" && item->type != "image" && item->type != "table") continue;
        const QTransform m = toQt(model::itemMatrix(*item)) * overlay.toScreen;
        QPolygonF box;
        for (const QPointF& corner : {QPointF(0, 0), QPointF(item->width, 0),
                                      QPointF(item->width, item->height), QPointF(0, item->height)})
            box << snapped(m.map(corner));
        overlay.painter.drawPolygon(box);
        const auto* text = item->as<model::TextFrameData>();
        if (!text || text->columns.count <= 1) continue;
        const int count = text->columns.count;
        const double gutter = text->columns.gutter;
        const double width =
            (item->width - text->insets.left - text->insets.right - gutter * (count - 1)) / count;
        for (int k = 1; k < count; ++k) {
            const double x = text->insets.left + k * width + (k - 1) * gutter;
            for (double edge : {x, x + gutter}) {
                overlay.painter.drawLine(
                    snapped(m.map(QPointF(edge, text->insets.top))),
                    snapped(m.map(QPointF(edge, item->height - text->insets.bottom))));
            }
        }
    }
}

} // namespace

void drawFrameEdges(const OverlayContext& overlay, const model::ItemList& items,
                    const std::vector<std::string>& skip) {
    begin(overlay);
    overlay.painter.setPen(linePen(OVERLAY_COLORS.frameEdge, {2, 2}));
    frameEdges(overlay, items, skip);
}

QRectF overflowMarkerRect(const OverlayContext& overlay, const model::Item& frame) {
    const QTransform m = toQt(model::itemMatrix(frame)) * overlay.toScreen;
    // The marker hangs from the frame's bottom-right corner on screen, 9 px left of it and 6 px
    // up. It follows where the corner moves under rotation, but the marker itself stays
    // axis-aligned.
    const QPointF corner = m.map(QPointF(frame.width, frame.height));
    return QRectF(corner.x() - 9, corner.y() - 6, OVERFLOW_MARKER_SIZE, OVERFLOW_MARKER_SIZE);
}

bool frameOverflows(const text::LayoutResult& layout, const model::Item& frame,
                    const std::string& pageId) {
    // The page-qualified key "pageId/frameId" is tried first, then the bare frame id. A frame
    // found under neither key counts as not overflowing.
    auto found = layout.frames.find(pageId + "/" + frame.id);
    if (found == layout.frames.end()) found = layout.frames.find(frame.id);
    return found != layout.frames.end() && found->second.overflow;
}

namespace {

// Each overflowing text frame's marker is drawn and also recorded in `out` under its item id,
// overwriting any earlier entry for that id.
void overflowMarkers(const OverlayContext& overlay, const model::ItemList& items,
                     const text::LayoutResult& layout, const std::string& pageId,
                     std::map<std::string, QRectF>& out) {
    for (const model::ItemPtr& item : items) {
        if (!item || item->hidden) continue;
        if (const auto* group = item->as<model::GroupData>()) {
            overflowMarkers(overlay, group->children, layout, pageId, out);
        } else if (item->type == "text" && frameOverflows(layout, *item, pageId)) {
            const QRectF box = overflowMarkerRect(overlay, *item);
            drawPortBox(overlay.painter, box, PortKind::Overflow);
            out[item->id] = box;
        }
    }
}

} // namespace

std::map<std::string, QRectF> drawOverflowMarkers(const OverlayContext& overlay,
                                                  const model::ItemList& items,
                                                  const text::LayoutResult& layout,
                                                  const std::string& pageId) {
    begin(overlay);
    std::map<std::string, QRectF> boxes;
    overflowMarkers(overlay, items, layout, pageId, boxes);
    return boxes;
}

// The box is snapped to pixel centres and whole-pixel sizes, and is filled white so content
// underneath does not show through. Overflow draws a plus sign inside, Linked a right-pointing
// arrow, and any other kind an empty box. It does not call begin, so it draws with the painter's
// current transform.
void drawPortBox(QPainter& painter, const QRectF& box, PortKind kind) {
    const QRectF r(pixelSnap(box.x()), pixelSnap(box.y()), std::round(box.width()),
                   std::round(box.height()));
    const QColor edge =
        kind == PortKind::Overflow ? OVERLAY_COLORS.overflow : OVERLAY_COLORS.selection;
    painter.fillRect(r, Qt::white);
    painter.setPen(linePen(edge));
    painter.drawRect(r);
    const double mid = r.center().y(), size = r.width();
    if (kind == PortKind::Overflow) {
        painter.drawLine(QPointF(r.left() + 3, mid), QPointF(r.right() - 3, mid));
        painter.drawLine(QPointF(r.center().x(), r.top() + 3),
                         QPointF(r.center().x(), r.bottom() - 3));
    } else if (kind == PortKind::Linked) {
        painter.drawLine(QPointF(r.left() + 3, mid), QPointF(r.right() - 3, mid));
        painter.drawLine(QPointF(r.left() + size - 6, mid - 3), QPointF(r.left() + size - 3, mid));
        painter.drawLine(QPointF(r.left() + size - 6, mid + 3), QPointF(r.left() + size - 3, mid));
    }
}

void drawChainConnectors(
    const OverlayContext& overlay, const model::Publication& document, const std::string& storyId,
    const std::function<std::optional<QTransform>(const std::string&)>& matrixFor,
    const std::function<std::string(const std::string&)>& labelFor) {
    const model::StoryPtr* found = document.stories.find(storyId);
    // A story needs at least two frames before there is any chain to draw.
    if (!found || !*found || (*found)->frameIds.size() < 2) return;
    const model::StoryPtr& story = *found;
    begin(overlay);
    overlay.painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = overlay.painter.font();
    font.setPixelSize(11);
    overlay.painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Both corners of a frame on screen: its bottom-right (where text leaves) and top-left.
    struct Shown {
        QPointF out, in;
    };
    auto shown = [&](const std::string& id) -> std::optional<Shown> {
        const model::ItemPtr item = model::itemById(document, id);
        if (!item) return std::nullopt;
        const auto m = matrixFor(id);
        if (!m) return std::nullopt;
        return Shown{m->map(QPointF(item->width, item->height)), m->map(QPointF(0, 0))};
    };
    auto labelBox = [&](QPointF topLeft, const std::string& text) {
        const double width = metrics.horizontalAdvance(QString::fromStdString(text)) + 8;
        const QRectF box(topLeft.x(), topLeft.y(), width, 15);
        overlay.painter.fillRect(box, QColor(255, 255, 255, 235));
        overlay.painter.setPen(QPen(OVERLAY_COLORS.chain, 1.25));
        overlay.painter.drawRect(box);
        overlay.painter.drawText(QPointF(box.x() + 4, box.y() + 11), QString::fromStdString(text));
    };
    // For each consecutive pair of frames: when both are shown, a dashed curve with an arrowhead
    // joins them. When only one is shown, a label names the other frame. When neither is shown,
    // nothing is drawn. matrixFor returning nothing means the frame is not shown.
    for (std::size_t i = 0; i + 1 < story->frameIds.size(); ++i) {
        const auto a = shown(story->frameIds[i]);
        const auto b = shown(story->frameIds[i + 1]);
        if (a && b) {
            const QPointF from = a->out, to = b->in;
            const double midX = (from.x() + to.x()) / 2;
            // Control points 30 px below the start and 30 px above the end make the curve leave
            // downward and arrive from above.
            const QPointF c1(midX, from.y() + 30), c2(midX, to.y() - 30);
            QPainterPath curve(from);
            curve.cubicTo(c1, c2, to);
            QPen pen(OVERLAY_COLORS.chain, 1.25);
            // The dash lengths are in pen widths, so dividing by 1.25 gives 5 px on and 3 px off.
            pen.setDashPattern({5 / 1.25, 3 / 1.25});
            overlay.painter.strokePath(curve, pen);
            // The arrow follows the direction from the last control point to the end, which is the
            // curve's tangent there. Its two 8 px sides are spread 0.4 rad to either side.
            const double angle = std::atan2(to.y() - c2.y(), to.x() - c2.x());
            QPolygonF head;
            head << to << to - QPointF(8 * std::cos(angle - 0.4), 8 * std::sin(angle - 0.4))
                 << to - QPointF(8 * std::cos(angle + 0.4), 8 * std::sin(angle + 0.4));
            overlay.painter.setPen(Qt::NoPen);
            overlay.painter.setBrush(OVERLAY_COLORS.chain);
            overlay.painter.drawPolygon(head);
            overlay.painter.setBrush(Qt::NoBrush);
        } else if (a) {
            const std::string label = labelFor(story->frameIds[i + 1]);
            // The label starts 8 px right of and 4 px below the frame's outgoing corner.
            if (!label.empty()) labelBox(a->out + QPointF(8, 4), "→ " + label);
        } else if (b) {
            const std::string label = labelFor(story->frameIds[i]);
            if (label.empty()) continue;
            const std::string text = label + " →";
            const double width = metrics.horizontalAdvance(QString::fromStdString(text)) + 8;
            // The label ends 4 px left of the next frame's top-left corner and sits 18 px above
            // it, so its 15 px height leaves a 3 px gap.
            labelBox(b->in + QPointF(-4 - width, -18), text);
        }
    }
}

} // namespace pagora::canvas
