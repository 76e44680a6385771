/*
 * A line edit holding an optional committed value, shown formatted either as a length in the
 * current unit or with fixed decimals and a suffix. Typed text is parsed on Enter or focus loss,
 * and Up and Down step the value. Qt's modified flag separates the user's typing from text set by
 * code. `commit_` runs after each successful commit or step, and `done_` after Enter or Escape.
 */
#include "ui/NumberField.h"

#include <QKeyEvent>
#include <QTimer>

namespace pagora::ui {

NumberField::NumberField(Options options, QWidget* parent)
    : QLineEdit(parent), options_(std::move(options)) {
    setPlaceholderText(QStringLiteral("—"));
}

QString NumberField::shownText() const {
    // An empty value gives empty text, so the "—" placeholder shows.
    if (!value_) return {};
    if (options_.kind == Kind::Measurement)
        return QString::fromStdString(model::formatLength(*value_, unit_));
    return QString::fromStdString(formatFieldNumber(*value_, options_.decimals, options_.suffix));
}

void NumberField::setValue(std::optional<double> value) {
    value_ = value;
    // The text being typed is left alone until it is committed or abandoned.
    if (!hasFocus() || !isModified()) {
        setText(shownText());
        setModified(false);
    }
}

// Re-running setValue reformats the same value in the new unit, unless the user is typing.
void NumberField::setUnit(model::Unit unit) {
    unit_ = unit;
    setValue(value_);
}

// The flag is cleared before parsing, so a second call for the same text does nothing. Text that
// does not parse is replaced by the previous value without calling `commit_`; valid text is stored
// and shown reformatted.
void NumberField::commitTyped() {
    if (!isModified()) return;
    setModified(false);
    const std::string typed = text().toStdString();
    std::optional<double> committed;
    if (options_.kind == Kind::Measurement)
        committed = commitMeasurement(typed, value_, unit_, options_.range);
    else
        committed = commitNumber(typed, options_.range, options_.suffix);
    if (!committed) {
        setText(shownText());
        return;
    }
    value_ = committed;
    setText(shownText());
    if (commit_) commit_(*committed);
}

// Steps from the committed value, so any unfinished typing is discarded. Numbers step by
// options_.step, ten times that with Shift. Example: a step of 10 and a value of 20 with
// Shift+Down gives 20 − 100 = −80, then clamped to the range. Each step commits at once.
void NumberField::step(int direction, bool coarse) {
    if (!value_) return;
    const double amount = options_.kind == Kind::Measurement
                              ? measurementStep(unit_, coarse ? Coarse::Yes : Coarse::No)
                              : options_.step * (coarse ? 10 : 1);
    value_ = clampToRange(*value_ + direction * amount, options_.range);
    setText(shownText());
    setModified(false);
    selectAll();
    if (commit_) commit_(*value_);
}

// Up and Down never reach QLineEdit, so they do not move the cursor.
void NumberField::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        commitTyped();
        selectAll();
        keyDone(event);
        return;
    case Qt::Key_Escape:
        setText(shownText());
        setModified(false);
        keyDone(event);
        return;
    case Qt::Key_Up:
        step(1, shift);
        return;
    case Qt::Key_Down:
        step(-1, shift);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

// With passKeys, ignoring the event lets Enter or Escape propagate to the parent widgets as well.
void NumberField::keyDone(QKeyEvent* event) {
    if (done_) done_();
    if (options_.passKeys) event->ignore();
}

void NumberField::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Selecting inside the focus event is undone by the click that gave the focus.
    QTimer::singleShot(0, this, [this] { selectAll(); });
}

// Committing before the base handler makes leaving the field by click or Tab apply the typed text.
void NumberField::focusOutEvent(QFocusEvent* event) {
    commitTyped();
    QLineEdit::focusOutEvent(event);
}

} // namespace pagora::ui
