#pragma once
// A measurement field: shows a length in a unit, reads what is typed (lengths with units and
// small arithmetic, see evaluateLength) and reports each readable value as it is typed.

#include <optional>

#include "model/Units.h"

#include <QLineEdit>

namespace pagora::ui {

class LengthField : public QLineEdit {
    Q_OBJECT
public:
    LengthField(model::Unit unit, double points, QWidget* parent = nullptr);

    // The value typed, in points, or nothing while the text cannot be read.
    std::optional<double> points() const { return points_; }
    // Shows the value without reporting it.
    void setPoints(double points);

Q_SIGNALS:
    // A readable value was typed (points).
    void valueEdited(double points);
    // The text became unreadable or readable again.
    void validityChanged();

private:
    model::Unit unit_;
    double last_ = 0;
    std::optional<double> points_;
};

} // namespace pagora::ui
