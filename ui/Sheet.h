#pragma once
// A dialog shown inside the main window: a title bar with a close button, a body and a footer of
// buttons. Escape cancels, Enter presses the primary button, Tab and Shift+Tab stay inside. A
// sheet never runs an event loop of its own; it reports its result through `finished`.

#include <functional>

#include "model/Json.h"

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace pagora::ui {

enum class ButtonRole { Primary, Secondary, Danger };

class Sheet : public QFrame {
    Q_OBJECT
public:
    Sheet(const QString& title, int width, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }
    // Adds a footer button; the first Primary button is the one Enter presses.
    QPushButton* addButton(const QString& text, ButtonRole role);
    // Adds a widget at the footer's start (left of the stretch), such as a check box.
    void addFooterWidget(QWidget* widget);
    QPushButton* primaryButton() const { return primary_; }
    void setTitle(const QString& title);

    // The element that takes the focus when the sheet opens; else the first focusable element
    // of the body, else of the sheet.
    void setInitialFocus(QWidget* widget) { initialFocus_ = widget; }
    QWidget* initialFocus() const;

    // Ends the sheet with a result (null for cancel). Only the first call counts.
    void finish(const model::Json& result);
    void cancel() { finish(nullptr); }

    std::function<void(const model::Json&)> finished;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QVBoxLayout* body_ = nullptr;
    QHBoxLayout* footer_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* primary_ = nullptr;
    QWidget* initialFocus_ = nullptr;
    int footerStart_ = 0;
    bool done_ = false;
};

} // namespace pagora::ui
