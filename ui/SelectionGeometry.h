#pragma once
// Position, size and angle of the selected items as the format panel and the measurement bar
// show and change them: the reference point of the selection's joint bounds, sizes shared by all
// items, and the steps "Move", "Resize" and "Rotate".

#include <optional>

#include <functional>

#include "core/Editor.h"
#include "model/Geometry.h"

namespace pagora::ui {

enum class Axis { X, Y };

// The reference point of the selection's joint bounds on the axis, measured from `origin` (the
// canvas's zero point on that axis); nothing without a selection.
std::optional<double> selectionPosition(const core::Editor& editor, model::Anchor anchor, Axis axis,
                                        double origin = 0);
// Moves the selected items together so that the reference point lands on the value measured
// from `origin`.
void moveSelectionTo(core::Editor& editor, model::Anchor anchor, Axis axis, double value,
                     double origin = 0);
// Gives the canvas's ruler zero point (page points), which position fields count from.
using ZeroPointSource = std::function<model::Point()>;
// The zero point on the axis; 0 without a source.
double zeroPointOn(const ZeroPointSource& source, Axis axis);

// The width (X) or height (Y) when every selected item has the same; else nothing.
std::optional<double> selectionSize(const core::Editor& editor, Axis axis);
// Resizes each item about the reference point to max(1, value); a line may be 0 points high.
// Items with a locked aspect keep it.
void resizeSelection(core::Editor& editor, model::Anchor anchor, Axis axis, double value);

// The display rotation when all items share it.
std::optional<double> selectionAngle(const core::Editor& editor);
// Sets the rotation, normalised to 0…360.
void rotateSelection(core::Editor& editor, double degrees);

} // namespace pagora::ui
