/*
 * Draws a scaled picture of a page. setContent stores the geometry and schedules a repaint.
 * paintEvent fits the longer side into size_ pixels, centred in a widget 16 pixels larger each
 * way, then draws in order: shadow, page, gutters, margin box and guides.
 */
#include "ui/dialogs/PagePreview.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

namespace pagora::ui {

PagePreview::PagePreview(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size + 16, size + 16);
    setAccessibleName(QStringLiteral("Preview"));
}

void PagePreview::setContent(Content content) {
    content_ = std::move(content);
    update();
}

void PagePreview::paintEvent(QPaintEvent*) {
    const Content& c = content_;
    // The negated test also skips a NaN size; a zero or negative size draws nothing.
    if (!(c.width > 0) || !(c.height > 0)) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With size 150 and a 612 × 792 page, the scale is 150/792 ≈ 0.189. The page is drawn about
    // 116 × 150, centred in 166 × 166.
    const double scale = size_ / std::max(c.width, c.height);
    const QRectF page((width() - c.width * scale) / 2, (height() - c.height * scale) / 2,
                      c.width * scale, c.height * scale);
    painter.fillRect(page.translated(3, 3), QColor(0, 0, 0, 50));
    painter.fillRect(page, Qt::white);
    painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
    painter.drawRect(page);
    const auto toView = [&](double x, double y) {
        return QPointF(page.left() + x * scale, page.top() + y * scale);
    };
    const QRectF box(toView(c.margins.x, c.margins.y),
                     toView(c.margins.x + c.margins.width, c.margins.y + c.margins.height));
    // Column gutters shaded blue inside the margin box.
    if (c.columns > 1 && box.width() > 0) {
        // With a margin width of 500, 2 columns and a 20 gutter, each column is 240 wide. The one
        // gutter spans from margins.x + 240 to margins.x + 260.
        const double columnWidth = (c.margins.width - (c.columns - 1) * c.gutter) / c.columns;
        for (int k = 1; k < c.columns; ++k) {
            const double x = c.margins.x + k * columnWidth + (k - 1) * c.gutter;
            painter.fillRect(QRectF(toView(x, c.margins.y),
                                    toView(x + c.gutter, c.margins.y + c.margins.height)),
                             QColor(77, 144, 254, 60));
        }
    }
    if (box.width() > 0 && box.height() > 0) {
        QPen dashed(QColor(230, 73, 128), 1, Qt::DashLine);
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
    }
    painter.setPen(QPen(QColor(47, 158, 68), 1));
    for (const model::Guide& guide : c.guides) {
        // X-axis guides are vertical lines over the full page height; all other guides are
        // horizontal lines over the full width.
        if (guide.axis == model::GuideAxis::X)
            painter.drawLine(toView(guide.position, 0), toView(guide.position, c.height));
        else
            painter.drawLine(toView(0, guide.position), toView(c.width, guide.position));
    }
}

} // namespace pagora::ui
