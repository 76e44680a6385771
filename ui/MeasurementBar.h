#pragma once
// The floating measurement bar over the canvas: a reference point choice, X, Y, W, H and the
// angle of the selection (as in the format panel), and while text is edited or a text frame is
// selected tracking, horizontal scale and line spacing. It sits 16 px from the bottom-left of the
// canvas area unless moved by its grip; the moved position is stored and clamped into the area.

#include <functional>
#include <vector>

#include <QWidget>

#include "core/AppContext.h"
#include "ui/SelectionGeometry.h"

class QComboBox;
class QLabel;

namespace pagora::ui {

class NumberField;

// Where the bar goes: the stored position clamped so the bar stays inside the area, or 16 px
// from the area's bottom-left corner without one.
QPoint measurementBarPosition(const model::Json& stored, QSize bar, QSize area);

class MeasurementBar : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementBar(core::AppContext& context, QWidget* canvasArea);
    void refresh();
    // Where the X and Y fields count from (the canvas's zero point); (0, 0) without it.
    void setZeroPoint(ZeroPointSource source) { zeroPoint_ = std::move(source); }
    // Places the bar in the canvas area (after the area resized or the bar was shown).
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::AppContext& ctx_;
    QWidget* area_;
    QWidget* grip_ = nullptr;
    QComboBox* anchor_ = nullptr;
    std::vector<NumberField*> geometry_;
    std::vector<QWidget*> textFields_;
    std::vector<std::function<void()>> refreshers_;
    ZeroPointSource zeroPoint_;
    QPoint dragOffset_;
    bool dragging_ = false;
};

} // namespace pagora::ui
