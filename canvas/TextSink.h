#pragma once
// The canvas's text input while text is edited: an invisible widget that holds the keyboard
// focus, receives typed text and input-method composition, and sits at the caret so the input
// method's candidate window appears there. It draws nothing; the canvas draws the caret.

#include <functional>

#include <QWidget>

namespace pagora::canvas {

class TextSink : public QWidget {
    Q_OBJECT
public:
    struct Handlers {
        // Returns whether the key was used; unused keys travel on to the window's shortcuts.
        std::function<bool(QKeyEvent*)> key;
        std::function<void(QInputMethodEvent*)> inputMethod;
        std::function<QVariant(Qt::InputMethodQuery)> query;
    };

    explicit TextSink(QWidget* parent);
    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    bool event(QEvent* event) override;

private:
    Handlers handlers_;
};

} // namespace pagora::canvas
