/*
 * Covers the window with a dimmed, click-catching layer and keeps one sheet centred on it.
 * showSheet remembers the focus from outside the layer, swaps in the new sheet, places it, shows
 * it and focuses it. closeSheet undoes this and hands the focus back. An event filter on both the
 * window and the sheet places the sheet again whenever the window resizes or the sheet's layout
 * changes.
 */
#include "ui/SheetHost.h"

#include "ui/Sheet.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace pagora::ui {

SheetHost::SheetHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("sheetHost"));
    window->installEventFilter(this);
    hide();
}

void SheetHost::showSheet(Sheet* sheet, std::string key) {
    QWidget* focused = QApplication::focusWidget();
    if (sheet_) {
        // A replaced sheet hands over the focus it was to give back.
        sheet_->hide();
        sheet_->deleteLater();
    } else if (focused && !isAncestorOf(focused)) {
        returnFocus_ = focused;
    }
    sheet_ = sheet;
    key_ = std::move(key);
    sheet->setParent(this);
    sheet->installEventFilter(this);
    // The first place sizes the host before it is shown. The sheet's real size hint only exists
    // after show and adjustSize, so place runs again to centre it.
    place();
    show();
    raise();
    sheet->show();
    sheet->adjustSize();
    place();
    if (QWidget* first = sheet->initialFocus())
        first->setFocus(Qt::OtherFocusReason);
    else
        sheet->setFocus(Qt::OtherFocusReason);
}

void SheetHost::closeSheet() {
    if (!sheet_) return;
    sheet_->hide();
    sheet_->deleteLater();
    sheet_ = nullptr;
    key_.clear();
    hide();
    if (returnFocus_) returnFocus_->setFocus(Qt::OtherFocusReason);
    returnFocus_ = nullptr;
}

void SheetHost::place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    if (!sheet_) return;
    // Only the height is fitted; the width stays as the sheet set it. For example, a 400×300 sheet
    // in an 800×600 window lands at x 200 and y max(16, 100) = 100.
    const QSize size = sheet_->sizeHint().boundedTo(QSize(width() - 32, height() - 32));
    const int h = std::max(size.height(), sheet_->minimumSizeHint().height());
    sheet_->resize(sheet_->width(), std::min(h, height() - 32));
    sheet_->move((width() - sheet_->width()) / 2, std::max(16, (height() - sheet_->height()) / 3));
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    // A layout request means the sheet's contents changed size, so it is placed again.
    if (sheet_ && watched == sheet_ && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

void SheetHost::mousePressEvent(QMouseEvent* event) {
    // The press is accepted so it never reaches the window below. A press outside the sheet
    // cancels it.
    event->accept();
    if (sheet_ && !sheet_->geometry().contains(event->position().toPoint())) sheet_->cancel();
}

void SheetHost::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

} // namespace pagora::ui
