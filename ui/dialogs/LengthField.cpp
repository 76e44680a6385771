/*
 * A line edit that holds a length in points, kept in step with the typed text. valueEdited fires
 * only for readable text, and validityChanged fires only when readability flips.
 */
#include "ui/dialogs/LengthField.h"

namespace pagora::ui {

LengthField::LengthField(model::Unit unit, double points, QWidget* parent)
    : QLineEdit(parent), unit_(unit) {
    setPoints(points);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        const bool wasValid = points_.has_value();
        points_ = model::evaluateLength(text.toStdString(), last_, unit_);
        if (points_) valueEdited(*points_);
        if (wasValid != points_.has_value()) validityChanged();
    });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        // Once editing ends, readable text is rewritten in the canonical format of the unit.
        // Unreadable text is left as typed.
        if (points_) setPoints(*points_);
    });
}

void LengthField::setPoints(double points) {
    last_ = points;
    points_ = points;
    setText(QString::fromStdString(model::formatLength(points, unit_)));
}

} // namespace pagora::ui
