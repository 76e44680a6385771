/*
 * Builds a fixed-width framed panel used as an in-window dialog, with a title bar, a body column
 * and a footer of buttons. Callers fill body_ and add footer buttons. Escape and the close button
 * call cancel(), and Return presses the focused button or else the primary one. finish reports a
 * result at most once through the finished callback. Tab and Shift+Tab move only among focusable
 * widgets inside the sheet.
 */
#include "ui/Sheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// A widget counts only if it is visible within its window, enabled, accepts Tab focus and has no
// focus proxy.
bool takesFocus(const QWidget* widget) {
    return widget->isVisibleTo(widget->window()) && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// The focusable widgets inside `root` in focus-chain order.
QList<QWidget*> focusChain(QWidget* root) {
    QList<QWidget*> out;
    QWidget* start = root;
    QWidget* w = root->nextInFocusChain();
    // Walks the window's whole focus chain from the widget after root until it comes back round to
    // root, or reaches null, keeping root's focusable descendants.
    while (w && w != start) {
        if (root->isAncestorOf(w) && takesFocus(w)) out.push_back(w);
        w = w->nextInFocusChain();
    }
    return out;
}

} // namespace

Sheet::Sheet(const QString& title, int width, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("sheet"));
    setAttribute(Qt::WA_StyledBackground);
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(width);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sheetTitleBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 8, 10);
    title_ = new QLabel(title, bar);
    title_->setObjectName(QStringLiteral("sheetTitle"));
    QFont font = title_->font();
    font.setBold(true);
    font.setPixelSize(15);
    title_->setFont(font);
    barRow->addWidget(title_, 1);
    auto* close = new QToolButton(bar);
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // NoFocus keeps the close button out of Tab order, and so out of focusChain.
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] { cancel(); });
    barRow->addWidget(close);
    column->addWidget(bar);

    auto* bodyWidget = new QWidget(this);
    body_ = new QVBoxLayout(bodyWidget);
    body_->setContentsMargins(16, 8, 16, 8);
    body_->setSpacing(8);
    column->addWidget(bodyWidget, 1);

    auto* footerWidget = new QWidget(this);
    footerWidget->setObjectName(QStringLiteral("sheetFooter"));
    footer_ = new QHBoxLayout(footerWidget);
    footer_->setContentsMargins(16, 10, 16, 12);
    // The stretch comes first, so buttons appended by addButton sit on the right.
    footer_->addStretch(1);
    column->addWidget(footerWidget);
}

void Sheet::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

QPushButton* Sheet::addButton(const QString& text, ButtonRole role) {
    auto* button = new QPushButton(text, this);
    // With autoDefault off, Qt does not pick a default button; Return is handled in keyPressEvent
    // instead.
    button->setAutoDefault(false);
    if (role == ButtonRole::Primary) {
        button->setObjectName(QStringLiteral("primaryButton"));
        // Only the first Primary button becomes primary_; later ones are only styled.
        if (!primary_) primary_ = button;
    } else if (role == ButtonRole::Danger) {
        button->setObjectName(QStringLiteral("dangerButton"));
    }
    footer_->addWidget(button);
    return button;
}

void Sheet::addFooterWidget(QWidget* widget) {
    // Inserts at footerStart_ and then advances it, so successive footer widgets keep the order in
    // which they were added.
    footer_->insertWidget(footerStart_++, widget);
}

QWidget* Sheet::initialFocus() const {
    // Order of choice: the set initialFocus_ if it can still take focus, then the first focusable
    // widget in the body, then the first anywhere in the sheet, else null.
    if (initialFocus_ && takesFocus(initialFocus_)) return initialFocus_;
    const QList<QWidget*> chain = focusChain(const_cast<Sheet*>(this));
    QWidget* bodyWidget = body_->parentWidget();
    for (QWidget* w : chain)
        if (bodyWidget->isAncestorOf(w)) return w;
    return chain.isEmpty() ? nullptr : chain.front();
}

void Sheet::finish(const model::Json& result) {
    // done_ makes a second finish a no-op, and an unset finished callback is skipped.
    if (done_) return;
    done_ = true;
    if (finished) finished(result);
}

void Sheet::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        event->accept();
        cancel();
        return;
    }
    // Return with Ctrl or Alt is not handled here and goes to QFrame's handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->accept();
        // A focused button other than the primary one is pressed itself.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused && isAncestorOf(focused) && focused != primary_) {
            focused->click();
        } else if (primary_ && primary_->isEnabled()) {
            primary_->click();
        }
        return;
    }
    QFrame::keyPressEvent(event);
}

bool Sheet::focusNextPrevChild(bool next) {
    const QList<QWidget*> chain = focusChain(this);
    if (chain.isEmpty()) return true;
    // indexOf gives -1 when focus is outside the chain, so Tab starts at the first widget and
    // Shift+Tab at the last.
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    qsizetype target = 0;
    if (at < 0)
        target = next ? 0 : chain.size() - 1;
    else
        target = (at + (next ? 1 : chain.size() - 1)) % chain.size();
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Returning true, even for an empty chain, stops Qt from moving focus out of the sheet.
    return true;
}

} // namespace pagora::ui
