/*
 * Builds the bar's row of fields and keeps it in step with the editor. Each field gets a commit
 * callback that changes the selection or text through the editor, and a refresher closure that
 * reads the current value back. refresh() runs all refreshers, enables the geometry fields only
 * for a selection outside text editing, and shows the text fields only for text. The bar is
 * positioned through measurementBarPosition both when the canvas area resizes and while it is
 * dragged by its grip; the dragged position reaches the settings only on release.
 */
#include "ui/MeasurementBar.h"

#include <algorithm>

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "core/Commands.h"
#include "ui/NumberField.h"
#include "ui/SelectionGeometry.h"

namespace pagora::ui {

namespace {

using model::Json;

// Gap in pixels between the default position and the area's left and bottom edges; it shrinks to
// the available room in a small area.
constexpr int kMargin = 16;

// Each pair is the id stored in the "anchor" setting and the arrow shown for it; the order fills
// the combo's rows.
const std::pair<const char*, const char*> kAnchors[] = {{"tl", "↖"}, {"t", "↑"}, {"tr", "↗"},
                                                        {"l", "←"},  {"c", "•"}, {"r", "→"},
                                                        {"bl", "↙"}, {"b", "↓"}, {"br", "↘"}};

} // namespace

// maxX and maxY are the largest positions that keep the bar inside the area; flooring them at 0
// keeps std::clamp's upper bound from dropping below its lower one when the bar is bigger than the
// area. Example: area 800×600, bar 500×40 gives maxX 300 and maxY 560, so a stored {x: 400, y: -5}
// becomes (300, 0).
QPoint measurementBarPosition(const model::Json& stored, QSize bar, QSize area) {
    const int maxX = std::max(0, area.width() - bar.width());
    const int maxY = std::max(0, area.height() - bar.height());
    // A missing, non-numeric or non-finite x or y falls through to the default position; int()
    // truncates toward zero.
    if (stored.is_object() && stored.contains("x") && stored.contains("y") &&
        stored["x"].is_number() && stored["y"].is_number()) {
        const double x = stored["x"].get<double>(), y = stored["y"].get<double>();
        if (std::isfinite(x) && std::isfinite(y))
            return {std::clamp(int(x), 0, maxX), std::clamp(int(y), 0, maxY)};
    }
    // With the same 800×600 area and 500×40 bar: (min(16, 300), 600 − 40 − 16) = (16, 544).
    return {std::min(kMargin, maxX), std::max(0, area.height() - bar.height() - kMargin)};
}

// The canvas area is the parent, so move() and pos() are in area coordinates. Row order: grip,
// reference point, X, Y, W, H, angle, tracking, horizontal scale, line spacing, close.
MeasurementBar::MeasurementBar(core::AppContext& context, QWidget* canvasArea)
    : QWidget(canvasArea), ctx_(context), area_(canvasArea) {
    setObjectName(QStringLiteral("measurementBar"));
    setAccessibleName(QStringLiteral("Measurement"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    grip_ = new QLabel(QStringLiteral("⠿"), this);
    grip_->setCursor(Qt::SizeAllCursor);
    grip_->setAccessibleName(QStringLiteral("Move"));
    // Drags are handled in eventFilter, which swallows the grip's mouse events.
    grip_->installEventFilter(this);
    row->addWidget(grip_);
    anchor_ = new QComboBox(this);
    anchor_->setAccessibleName(QStringLiteral("Reference point"));
    anchor_->setMinimumWidth(48);
    for (const auto& [id, arrow] : kAnchors)
        anchor_->addItem(QString::fromUtf8(arrow), QString::fromLatin1(id));
    // activated fires only on a user's choice, so refresh() setting the index does not write the
    // setting back; the stored value is the id from the item data, not the arrow.
    connect(anchor_, &QComboBox::activated, this, [this](int index) {
        ctx_.settings.update(Json{{"anchor", anchor_->itemData(index).toString().toStdString()}});
    });
    row->addWidget(anchor_);
    // Read on each call, so commits and refreshes use the current setting; an unknown id falls
    // back to top-left, and unknown publication units fall back to points.
    const auto anchor = [this] {
        return model::anchorFromId(ctx_.settings.current().anchor).value_or(model::Anchor::TopLeft);
    };
    const auto unit = [this] {
        return model::unitFromId(ctx_.editor->publication()->units).value_or(model::Unit::Pt);
    };
    // Captures the row by reference, so it is only usable inside the constructor; it returns the
    // label too so callers can hide both together.
    const auto addField = [&](const QString& label, NumberField::Options options, int width) {
        auto* text = new QLabel(label, this);
        row->addWidget(text);
        auto* field = new NumberField(std::move(options), this);
        field->setAccessibleName(label);
        field->setFixedWidth(width);
        row->addWidget(field);
        return std::pair{text, field};
    };
    // X and Y place the chosen reference point of the selection at the typed value, counted from
    // the zero point read at commit time. The refresher sets the unit before the value so the
    // value is formatted in the current unit.
    for (const Axis axis : {Axis::X, Axis::Y}) {
        auto [label, field] =
            addField(axis == Axis::X ? QStringLiteral("X") : QStringLiteral("Y"),
                     {NumberField::Kind::Measurement, {-100000, 100000}, 2, "", 1}, 74);
        field->setOnCommit([this, anchor, axis](double v) {
            moveSelectionTo(*ctx_.editor, anchor(), axis, v, zeroPointOn(zeroPoint_, axis));
        });
        refreshers_.push_back([this, field, anchor, axis, unit] {
            field->setUnit(unit());
            field->setValue(
                selectionPosition(*ctx_.editor, anchor(), axis, zeroPointOn(zeroPoint_, axis)));
        });
        geometry_.push_back(field);
    }
    // W and H resize the selection about the reference point; negative sizes are outside the
    // field's range.
    for (const Axis axis : {Axis::X, Axis::Y}) {
        auto [label, field] = addField(axis == Axis::X ? QStringLiteral("W") : QStringLiteral("H"),
                                       {NumberField::Kind::Measurement, {0, 100000}, 2, "", 1}, 74);
        field->setOnCommit(
            [this, anchor, axis](double v) { resizeSelection(*ctx_.editor, anchor(), axis, v); });
        refreshers_.push_back([this, field, axis, unit] {
            field->setUnit(unit());
            field->setValue(selectionSize(*ctx_.editor, axis));
        });
        geometry_.push_back(field);
    }
    {
        // The angle is a plain number with a degree suffix, so its refresher never sets a unit.
        auto [label, field] = addField(
            QStringLiteral("∠"), {NumberField::Kind::Number, {-100000, 100000}, 2, "°", 1}, 56);
        field->setAccessibleName(QStringLiteral("Angle"));
        field->setOnCommit([this](double v) { rotateSelection(*ctx_.editor, v); });
        refreshers_.push_back([this, field] { field->setValue(selectionAngle(*ctx_.editor)); });
        geometry_.push_back(field);
    }
    // Gives nullopt when the key is absent or not a number, which leaves the field empty with its
    // placeholder.
    const auto charNumber = [this](const char* key) -> std::optional<double> {
        const core::SelectionFormat format = ctx_.editor->getSelectionFormat();
        if (!format.chars.contains(key) || !format.chars[key].is_number()) return std::nullopt;
        return format.chars[key].get<double>();
    };
    {
        // Tracking steps by 10, or by 100 with Shift, within −500 to 2000, with no decimals.
        auto [label, field] = addField(QStringLiteral("AV"),
                                       {NumberField::Kind::Number, {-500, 2000}, 0, "", 10}, 56);
        field->setToolTip(QStringLiteral("Tracking (1/1000 em)"));
        field->setOnCommit([this](double v) { ctx_.editor->setCharProps(Json{{"tracking", v}}); });
        refreshers_.push_back([field, charNumber] { field->setValue(charNumber("tracking")); });
        // Label and field both go in, so hiding the text fields hides their labels as well.
        textFields_.insert(textFields_.end(), {label, field});
    }
    {
        // Horizontal scale runs from 10 % to 1000 % in steps of 5.
        auto [label, field] =
            addField(QStringLiteral("↔"), {NumberField::Kind::Number, {10, 1000}, 0, "%", 5}, 56);
        field->setAccessibleName(QStringLiteral("Horizontal scale"));
        field->setOnCommit([this](double v) {
            ctx_.editor->setCharProps(Json{{"horizontalScale", v}});
        });
        refreshers_.push_back(
            [field, charNumber] { field->setValue(charNumber("horizontalScale")); });
        textFields_.insert(textFields_.end(), {label, field});
    }
    {
        auto [label, field] =
            addField(QStringLiteral("↕"), {NumberField::Kind::Number, {0.1, 10}, 2, "×", 0.1}, 56);
        field->setAccessibleName(QStringLiteral("Line spacing"));
        const auto spacing = [this]() -> Json {
            const core::SelectionFormat format = ctx_.editor->getSelectionFormat();
            return format.para.value("lineSpacing", Json());
        };
        // The commit keeps the paragraph's current mode, which is "multiple" when none is set.
        // Multiple spacing is clamped to 0.1–10 lines, any other mode to 0.1–1000. Example:
        // {"mode": "exact", "value": 12} and a typed 14 send {"mode": "exact", "value": 14}.
        field->setOnCommit([this, spacing](double v) {
            const Json current = spacing();
            const std::string mode =
                current.is_object() ? current.value("mode", "multiple") : "multiple";
            const double value =
                mode == "multiple" ? std::clamp(v, 0.1, 10.0) : std::clamp(v, 0.1, 1000.0);
            ctx_.editor->setParagraphProps(
                Json{{"lineSpacing", {{"mode", mode}, {"value", value}}}});
        });
        // The tooltip names lines or points according to the mode; the field is empty when there
        // is no spacing object or it has no value.
        refreshers_.push_back([field, spacing] {
            const Json current = spacing();
            const bool multiple =
                !current.is_object() || current.value("mode", "multiple") == "multiple";
            field->setToolTip(multiple ? QStringLiteral("Line spacing (lines)")
                                       : QStringLiteral("Line spacing (points)"));
            field->setValue(current.is_object() && current.contains("value")
                                ? std::optional(current["value"].get<double>())
                                : std::nullopt);
        });
        textFields_.insert(textFields_.end(), {label, field});
    }
    // NoFocus keeps keyboard focus where it was when the button is clicked. The click only writes
    // the setting; the bar does not hide itself here.
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QStringLiteral("Close Measurement"));
    close->setToolTip(close->accessibleName());
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QToolButton::clicked, this, [this] {
        ctx_.settings.update(Json{{"measurementBar", false}});
    });
    row->addWidget(close);
    // Watching the area lets a resize re-place the bar.
    area_->installEventFilter(this);
}

// Returns early before the editor exists, since the refreshers dereference it. An anchor id
// matching no item leaves the previous index. adjustSize runs after the text fields were shown or
// hidden so place() clamps with the new width.
void MeasurementBar::refresh() {
    if (!ctx_.editor) return;
    const bool editing = ctx_.editor->isEditingText();
    const bool selected = !ctx_.editor->selectedItems().empty();
    for (NumberField* field : geometry_)
        field->setEnabled(selected && !editing);
    const bool text = editing || core::frameTargeted(*ctx_.editor);
    for (QWidget* widget : textFields_)
        widget->setVisible(text);
    const std::string anchor = ctx_.settings.current().anchor;
    for (int i = 0; i < anchor_->count(); ++i)
        if (anchor_->itemData(i).toString().toStdString() == anchor) anchor_->setCurrentIndex(i);
    for (const auto& refresher : refreshers_)
        refresher();
    adjustSize();
    place();
}

// raise keeps the bar above its sibling widgets in the canvas area.
void MeasurementBar::place() {
    move(measurementBarPosition(ctx_.settings.current().measurementPos, size(), area_->size()));
    raise();
}

// The area's resize falls through to the base filter, so the area still handles it. A press stores
// the press point in the bar's own coordinates; each move subtracts it so that point stays under
// the cursor, and the target is clamped like a stored position. A move without an earlier press
// falls through.
bool MeasurementBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::Resize) place();
    const QEvent::Type type = event->type();
    if (watched == grip_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
                             type == QEvent::MouseButtonRelease)) {
        // Only mouse events are cast: the grip also receives paint, enter and other events.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress) {
            dragging_ = true;
            dragOffset_ = mapFromGlobal(mouse->globalPosition().toPoint());
            return true;
        }
        if (type == QEvent::MouseMove && dragging_) {
            const QPoint target =
                area_->mapFromGlobal(mouse->globalPosition().toPoint()) - dragOffset_;
            move(measurementBarPosition(Json{{"x", target.x()}, {"y", target.y()}}, size(),
                                        area_->size()));
            return true;
        }
        if (type == QEvent::MouseButtonRelease && dragging_) {
            dragging_ = false;
            // Only the final clamped position is stored, once per drag.
            ctx_.settings.update(Json{{"measurementPos", {{"x", pos().x()}, {"y", pos().y()}}}});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pagora::ui
