/*
 * Reads and writes the selection's position, size and rotation for numeric fields. The readers
 * work from editor.selectedItems() and return nothing for an empty selection or for values that
 * differ between items. Each writer makes its whole change inside one named editor.apply step.
 * Positions are counted from a zero point: callers get the origin from zeroPointOn and pass the
 * same value to selectionPosition and moveSelectionTo, which subtract and add it.
 */
#include "ui/SelectionGeometry.h"

#include <algorithm>
#include <cmath>

#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"

namespace pagora::ui {

namespace {

// Only Line shapes count here; resizeSelection uses this to let a line's height reach 0.
bool isLine(const model::Item& item) {
    const auto* shape = item.as<model::ShapeData>();
    return shape && shape->geometry.kind == model::ShapeKind::Line;
}

std::vector<std::string> selectedIds(const core::Editor& editor) {
    std::vector<std::string> ids;
    // The ids are collected before the step, so the move lambda names items by id inside the
    // publication it is given.
    for (const model::ItemPtr& item : editor.selectedItems())
        ids.push_back(item->id);
    return ids;
}

} // namespace

std::optional<double> selectionPosition(const core::Editor& editor, model::Anchor anchor, Axis axis,
                                        double origin) {
    const auto items = editor.selectedItems();
    if (items.empty()) return std::nullopt;
    // These sentinels are replaced by the first item's bounds; the loop then grows them into the
    // union of every item's itemBounds.
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (const model::ItemPtr& item : items) {
        const model::Rect b = model::itemBounds(*item);
        left = std::min(left, b.x);
        top = std::min(top, b.y);
        right = std::max(right, b.x + b.width);
        bottom = std::max(bottom, b.y + b.height);
    }
    // anchorPoint picks the reference point of the union rectangle. For example, items spanning x
    // 10…50 and 30…90 give a union from 10 to 90; a reference point at x 50 with origin 20 reads
    // 30.
    const model::Point point =
        model::anchorPoint(model::Rect{left, top, right - left, bottom - top}, anchor);
    return (axis == Axis::X ? point.x : point.y) - origin;
}

double zeroPointOn(const ZeroPointSource& source, Axis axis) {
    // An empty std::function gives 0, so the fields count from the page's own origin.
    if (!source) return 0;
    const model::Point zero = source();
    return axis == Axis::X ? zero.x : zero.y;
}

void moveSelectionTo(core::Editor& editor, model::Anchor anchor, Axis axis, double value,
                     double origin) {
    const std::vector<std::string> ids = selectedIds(editor);
    if (ids.empty()) return;
    // Turns the field value back into canvas coordinates, the reverse of selectionPosition: 30
    // with origin 20 moves the reference point to 50.
    value += origin;
    editor.apply("Move", [&](model::Publication& p) {
        // Only the edited axis gets a value; nullopt leaves the other coordinate where it is.
        model::moveItemsTo(p, ids, anchor, axis == Axis::X ? std::optional(value) : std::nullopt,
                           axis == Axis::Y ? std::optional(value) : std::nullopt);
    });
}

std::optional<double> selectionSize(const core::Editor& editor, Axis axis) {
    const auto items = editor.selectedItems();
    if (items.empty()) return std::nullopt;
    // This compares the raw width and height fields, not the itemBounds used for position, and
    // requires exact equality.
    const auto size = [axis](const model::ItemPtr& item) {
        return axis == Axis::X ? item->width : item->height;
    };
    const double first = size(items.front());
    for (const model::ItemPtr& item : items)
        if (size(item) != first) return std::nullopt;
    return first;
}

void resizeSelection(core::Editor& editor, model::Anchor anchor, Axis axis, double value) {
    const auto items = editor.selectedItems();
    if (items.empty()) return;
    editor.apply("Resize", [&](model::Publication& p) {
        for (const model::ItemPtr& item : items) {
            // The lower bound is 0 only for a line's height and 1 otherwise, so -5 becomes 1, or 0
            // for a line's height; a line's width still stops at 1.
            const double size =
                axis == Axis::Y && isLine(*item) ? std::max(0.0, value) : std::max(1.0, value);
            // lockAspect is read only when extra is a JSON object; if it is missing, the aspect is
            // not kept.
            const bool keep = item->extra.is_object() && item->extra.value("lockAspect", false);
            // Each item is resized on its own, by id, about the given anchor.
            model::resizeItemAnchored(p, item->id, anchor,
                                      axis == Axis::X ? std::optional(size) : std::nullopt,
                                      axis == Axis::Y ? std::optional(size) : std::nullopt,
                                      keep ? model::KeepAspect::Yes : model::KeepAspect::No);
        }
    });
}

std::optional<double> selectionAngle(const core::Editor& editor) {
    const auto items = editor.selectedItems();
    if (items.empty()) return std::nullopt;
    // displayRotation values are compared exactly; a mixed selection gives nothing.
    const double first = model::displayRotation(*items.front());
    for (const model::ItemPtr& item : items)
        if (model::displayRotation(*item) != first) return std::nullopt;
    return first;
}

void rotateSelection(core::Editor& editor, double degrees) {
    const auto items = editor.selectedItems();
    if (items.empty()) return;
    // The double fmod brings negatives into [0, 360): -90 becomes 270, and 720 becomes 0. The same
    // absolute angle is then set on every item, not added to its rotation.
    const double normalised = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    editor.apply("Rotate", [&](model::Publication& p) {
        for (const model::ItemPtr& item : items)
            model::setRotation(p, item->id, normalised);
    });
}

} // namespace pagora::ui
