#pragma once
// The panels' number and measurement fields. Enter or leaving the field commits the typed text,
// Escape restores the shown value, Up and Down step (ten steps with Shift) and apply at once, and
// focusing selects the whole text. A mixed value shows an empty field with a dash placeholder.

#include <functional>
#include <optional>
#include <string>

#include <QLineEdit>

#include "model/Units.h"
#include "ui/FieldInput.h"

namespace pagora::ui {

class NumberField : public QLineEdit {
    Q_OBJECT
public:
    enum class Kind { Number, Measurement };
    struct Options {
        Kind kind = Kind::Number;
        NumberRange range;
        int decimals = 2;
        std::string suffix; // number fields only
        double step = 1;    // number fields only
        // Whether Enter and Escape go on to the parents after their own work, so that a dialog
        // submits or cancels.
        bool passKeys = false;
    };

    NumberField(Options options, QWidget* parent = nullptr);

    // The value shown (nothing: mixed). Does not commit.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    // The unit measurement fields show and read.
    void setUnit(model::Unit unit);
    // Called with each committed value (points for measurement fields).
    void setOnCommit(std::function<void(double)> commit) { commit_ = std::move(commit); }
    // Called after Enter or Escape, so the caller can hand the focus back to the canvas.
    void setOnDone(std::function<void()> done) { done_ = std::move(done); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString shownText() const;
    void commitTyped();
    void step(int direction, bool coarse);
    void keyDone(QKeyEvent* event);

    Options options_;
    model::Unit unit_ = model::Unit::Pt;
    std::optional<double> value_;
    std::function<void(double)> commit_;
    std::function<void()> done_;
};

} // namespace pagora::ui
