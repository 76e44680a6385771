/*
 * Forwards the keys, input-method events and input-method queries this widget receives to the
 * handler functions the canvas set. Keys a handler declines are ignored so they travel on, and a
 * query the handler answers with an invalid value falls back to the widget's default answer.
 */
#include "canvas/TextSink.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace pagora::canvas {

TextSink::TextSink(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("textSink"));
    setAccessibleName(QStringLiteral("Text editing"));
    // Without this attribute Qt sends the widget no input-method events or queries.
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::ClickFocus);
    resize(1, 14);
}

QVariant TextSink::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (handlers_.query) {
        const QVariant answer = handlers_.query(query);
        if (answer.isValid()) return answer;
    }
    return QWidget::inputMethodQuery(query);
}

bool TextSink::event(QEvent* event) {
    // Tab must reach the text, not move the focus to the next widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && handlers_.key &&
            handlers_.key(key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void TextSink::keyPressEvent(QKeyEvent* event) {
    if (handlers_.key && handlers_.key(event)) {
        event->accept();
        return;
    }
    // An ignored key propagates to the parent widget.
    event->ignore();
}

void TextSink::inputMethodEvent(QInputMethodEvent* event) {
    if (handlers_.inputMethod) handlers_.inputMethod(event);
    event->accept();
}

} // namespace pagora::canvas
