/*
 * Gradient stop editing as plain list functions plus a widget that shows the result. Each free
 * function takes the stop list by value and returns an edited copy, sorted by position where
 * positions change. The editor keeps its own copy in stops_ and sends every row action through
 * change(). change() swaps the new list in, rebuilds the rows when the count differs and otherwise
 * refreshes them, then reports the whole list to onChange. refreshRows sets updating_ while it
 * writes slider values, so the sliders' valueChanged handlers ignore those writes. A position drag
 * only repaints the preview strip until the handle is released.
 */
#include "ui/GradientStops.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/ColorResolution.h"
#include "ui/ColorPicker.h"

namespace pagora::ui {

// A stable sort keeps stops with equal offsets in the order they already had. For example, two
// stops at 0.3 do not swap places on each re-sort, so their rows keep showing the same colours.
std::vector<model::GradientStop> sortedStops(std::vector<model::GradientStop> stops) {
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.offset < b.offset; });
    return stops;
}

std::vector<model::GradientStop> withStopMoved(std::vector<model::GradientStop> stops,
                                               std::size_t index, double position) {
    // A bad index or a NaN or infinite position returns the list unchanged. std::clamp would pass
    // a NaN straight through.
    if (index >= stops.size() || !std::isfinite(position)) return stops;
    // Clamping and re-sorting can change the stop's index. Moving stop 0 of offsets {0, 0.5, 1} to
    // 0.8 gives {0.5, 0.8, 1}, so the moved stop ends up at index 1.
    stops[index].offset = std::clamp(position, 0.0, 1.0);
    return sortedStops(std::move(stops));
}

std::vector<model::GradientStop> withStopAdded(std::vector<model::GradientStop> stops) {
    // The new stop is appended with an empty extra-properties object before sorting. If another
    // stop already sits at 0.5, the stable sort keeps the new one after it.
    stops.push_back({0.5, model::rgb(0.5, 0.5, 0.5), model::Json::object()});
    return sortedStops(std::move(stops));
}

std::vector<model::GradientStop> withStopRemoved(std::vector<model::GradientStop> stops,
                                                 std::size_t index) {
    // Removal happens only while more than two stops remain and the index is in range; otherwise
    // the list comes back as it was. The index is cast to long for the iterator arithmetic.
    if (stops.size() > 2 && index < stops.size()) stops.erase(stops.begin() + long(index));
    return stops;
}

namespace {

// The stop's colour is resolved against the swatch list into RGBA components, then handed to Qt as
// floats.
QColor stopColor(const model::GradientStop& stop, const std::vector<model::Swatch>& swatches) {
    const model::Rgba rgba = model::toRgba(stop.color, swatches);
    return QColor::fromRgbF(float(rgba.r), float(rgba.g), float(rgba.b), float(rgba.a));
}

// The preview: the stops as a left-to-right strip over a checkerboard, so that transparent stops
// read as transparent.
class GradientStrip : public QWidget {
public:
    explicit GradientStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(16); }
    void setStops(std::vector<model::GradientStop> stops, std::vector<model::Swatch> swatches) {
        stops_ = std::move(stops);
        swatches_ = std::move(swatches);
        update();
    }

protected:
    // The checkerboard is drawn first so that transparent stops show it through the gradient.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect box = rect().adjusted(0, 0, -1, -1);
        // The grid uses 4 px cells whose colour alternates with the parity of (x + y) / 4. The
        // cell at (0, 0) is white and the cell at (4, 0) is grey.
        for (int x = 0; x < box.width(); x += 4)
            for (int y = 0; y < box.height(); y += 4)
                painter.fillRect(x, y, 4, 4, ((x + y) / 4) % 2 ? QColor(204, 204, 204) : Qt::white);
        // The gradient runs horizontally from the box's left edge to its right edge. Each offset
        // is clamped into the 0…1 range that setColorAt accepts.
        QLinearGradient gradient(box.left(), 0, box.right(), 0);
        for (const model::GradientStop& stop : stops_)
            gradient.setColorAt(std::clamp(stop.offset, 0.0, 1.0), stopColor(stop, swatches_));
        painter.fillRect(box, gradient);
        painter.setPen(QColor(0, 0, 0, 80));
        painter.drawRect(box);
    }

private:
    std::vector<model::GradientStop> stops_;
    std::vector<model::Swatch> swatches_;
};

int percent(double offset) {
    return int(std::lround(std::clamp(offset, 0.0, 1.0) * 100));
}

} // namespace

GradientStopsEditor::GradientStopsEditor(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    strip_ = new GradientStrip(this);
    strip_->setAccessibleName(QStringLiteral("Gradient preview"));
    column->addWidget(strip_);
    rows_ = new QVBoxLayout();
    rows_->setSpacing(2);
    column->addLayout(rows_);
    add_ = new QPushButton(QStringLiteral("Add stop"), this);
    add_->setAccessibleName(QStringLiteral("Add stop"));
    // The button takes no keyboard focus, so clicking it leaves focus where it was.
    add_->setFocusPolicy(Qt::NoFocus);
    connect(add_, &QPushButton::clicked, this, [this] { change(withStopAdded(stops_)); });
    column->addWidget(add_, 0, Qt::AlignLeft);
}

void GradientStopsEditor::setStops(std::vector<model::GradientStop> stops,
                                   std::vector<model::Swatch> swatches) {
    // Rows are reused only when the count is unchanged and rows already exist. On the first call,
    // rowWidgets_ is empty, so the rows are always built.
    const bool sameCount = stops.size() == stops_.size() && !rowWidgets_.empty();
    stops_ = std::move(stops);
    swatches_ = std::move(swatches);
    if (sameCount)
        refreshRows();
    else
        rebuildRows();
}

void GradientStopsEditor::change(std::vector<model::GradientStop> next, bool colour) {
    // Adding or removing a stop changes the count and rebuilds the rows. A colour change or a move
    // keeps the count, so the existing rows are refreshed.
    const bool recount = next.size() != stops_.size();
    stops_ = std::move(next);
    if (recount)
        rebuildRows();
    else
        refreshRows();
    // onChange receives the list after the rows already show it. The colour flag is passed through
    // unchanged.
    if (onChange) onChange(stops_, colour);
}

void GradientStopsEditor::rebuildRows() {
    for (QWidget* row : rowWidgets_)
        delete row;
    rowWidgets_.clear();
    // Rows are positional: row i shows whatever stop sits at index i. After a move re-sorts the
    // list, refreshRows redraws each row with its new stop, and the captured i keeps addressing a
    // position, not a particular stop.
    for (std::size_t i = 0; i < stops_.size(); ++i) {
        const QString n = QString::number(i + 1);
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        auto* color = new ColorButton(row);
        color->setObjectName(QStringLiteral("color"));
        color->setAccessibleName(QStringLiteral("Stop %1 colour").arg(n));
        color->setAllowNone(false);
        // A choice of "no colour" is ignored because stops need a colour (setAllowNone(false)).
        // The index is checked against the current list before it is used.
        color->onChange = [this, i](std::optional<model::Color> chosen, bool) {
            if (!chosen || i >= stops_.size()) return;
            std::vector<model::GradientStop> next = stops_;
            next[i].color = *chosen;
            change(std::move(next), true);
        };
        auto* slider = new QSlider(Qt::Horizontal, row);
        slider->setObjectName(QStringLiteral("position"));
        slider->setAccessibleName(QStringLiteral("Stop %1 position").arg(n));
        slider->setRange(0, 100);
        slider->setFocusPolicy(Qt::NoFocus);
        auto* label = new QLabel(row);
        label->setObjectName(QStringLiteral("percent"));
        label->setMinimumWidth(34);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // While the handle is dragged only the label and the strip follow; the new position is
        // applied once, on release, so that a drag is one step and the rows do not re-sort
        // under the pointer. Clicks on the groove and keys apply at once.
        connect(slider, &QSlider::valueChanged, this, [this, i, slider, label](int value) {
            // updating_ is true while refreshRows writes the slider value, so those programmatic
            // writes do not feed back into change().
            if (updating_ || i >= stops_.size()) return;
            label->setText(QStringLiteral("%1 %").arg(value));
            if (slider->isSliderDown()) {
                // The preview copy is sorted before it reaches the strip, but stops_ itself is
                // left alone until release.
                std::vector<model::GradientStop> preview = stops_;
                preview[i].offset = value / 100.0;
                static_cast<GradientStrip*>(strip_)->setStops(sortedStops(preview), swatches_);
                return;
            }
            change(withStopMoved(stops_, i, value / 100.0));
        });
        // Drag updates returned early above, so this release handler is the only change a drag
        // produces.
        connect(slider, &QSlider::sliderReleased, this, [this, i, slider] {
            if (i < stops_.size()) change(withStopMoved(stops_, i, slider->value() / 100.0));
        });
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("remove"));
        remove->setText(QStringLiteral("−"));
        remove->setAccessibleName(QStringLiteral("Remove stop %1").arg(n));
        remove->setToolTip(QStringLiteral("Remove stop"));
        remove->setFocusPolicy(Qt::NoFocus);
        connect(remove, &QToolButton::clicked, this,
                [this, i] { change(withStopRemoved(stops_, i)); });
        line->addWidget(color);
        line->addWidget(slider, 1);
        line->addWidget(label);
        line->addWidget(remove);
        rows_->addWidget(row);
        rowWidgets_.push_back(row);
    }
    refreshRows();
}

void GradientStopsEditor::refreshRows() {
    updating_ = true;
    for (std::size_t i = 0; i < rowWidgets_.size() && i < stops_.size(); ++i) {
        QWidget* row = rowWidgets_[i];
        row->findChild<ColorButton*>(QStringLiteral("color"))
            ->setColor(std::optional<std::optional<model::Color>>(stops_[i].color), swatches_);
        auto* slider = row->findChild<QSlider*>(QStringLiteral("position"));
        // A slider whose handle is held is not overwritten, so a refresh from elsewhere does not
        // yank it from under the pointer.
        if (!slider->isSliderDown()) slider->setValue(percent(stops_[i].offset));
        // The label is taken from the slider's value rather than from the offset. It therefore
        // matches the handle even while that slider is being dragged.
        row->findChild<QLabel*>(QStringLiteral("percent"))
            ->setText(QStringLiteral("%1 %").arg(slider->value()));
        // The remove button is enabled only while more than two stops exist, which matches the
        // rule in withStopRemoved.
        row->findChild<QToolButton*>(QStringLiteral("remove"))->setEnabled(stops_.size() > 2);
    }
    updating_ = false;
    // The strip is reset to the real stops after the refresh, which replaces any drag preview it
    // was showing.
    static_cast<GradientStrip*>(strip_)->setStops(stops_, swatches_);
}

} // namespace pagora::ui
