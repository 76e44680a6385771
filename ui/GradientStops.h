#pragma once
// The gradient rows of the format panel's fill section: a preview strip, one row per stop (its
// colour, its position from 0 to 100 % and a remove button, disabled while only two stops are
// left), then "Add stop". The stop edits are plain functions so that their rules are tested
// without a window.

#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "model/Color.h"
#include "model/Style.h"

class QPushButton;
class QVBoxLayout;

namespace pagora::ui {

// Stops ordered by position; equal positions keep their order.
std::vector<model::GradientStop> sortedStops(std::vector<model::GradientStop> stops);
// The stop at `index` moved to `position` (clamped to 0…1), then the stops re-sorted.
std::vector<model::GradientStop> withStopMoved(std::vector<model::GradientStop> stops,
                                               std::size_t index, double position);
// A grey (0.5, 0.5, 0.5) stop added at 0.5.
std::vector<model::GradientStop> withStopAdded(std::vector<model::GradientStop> stops);
// The stop at `index` removed; a gradient keeps at least two stops, so nothing happens then.
std::vector<model::GradientStop> withStopRemoved(std::vector<model::GradientStop> stops,
                                                 std::size_t index);

class GradientStopsEditor : public QWidget {
    Q_OBJECT
public:
    explicit GradientStopsEditor(QWidget* parent = nullptr);

    // Shows these stops; the rows are rebuilt only when the number of stops changes.
    void setStops(std::vector<model::GradientStop> stops, std::vector<model::Swatch> swatches);
    const std::vector<model::GradientStop>& stops() const { return stops_; }

    // Called with the whole new list of stops. `colour` is true for colour edits, which the panel
    // merges into one step while they follow each other quickly (a slider drag in the picker);
    // adding, removing and moving a stop are steps of their own, and a position drag reports
    // once, when it is released.
    std::function<void(std::vector<model::GradientStop>, bool colour)> onChange;

private:
    void rebuildRows();
    void refreshRows();
    void change(std::vector<model::GradientStop> next, bool colour = false);

    std::vector<model::GradientStop> stops_;
    std::vector<model::Swatch> swatches_;
    QWidget* strip_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* add_ = nullptr;
    std::vector<QWidget*> rowWidgets_;
    bool updating_ = false;
};

} // namespace pagora::ui
