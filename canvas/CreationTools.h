#pragma once
// The drawing tools without a widget: the box a creation drag spans (square with Shift, centred
// with Alt), what a click or a drag creates, the size label shown while dragging, and the change
// that inserts the new item.

#include <optional>
#include <string>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "model/Units.h"

namespace pagora::canvas {

// Whether the tool draws items (every tool but select, hand and zoom).
bool isCreationTool(const std::string& tool);
// The size of an item created by a click (a line: its length, with height 0).
model::Point defaultItemSize(const std::string& tool);

// The box of a drag from `start` to `current`: with Shift a square of the larger component
// (taking the drag's signs, zero counting as positive); with Alt centred on the start with
// half-sizes |dx| and |dy|; otherwise spanned by the two points.
model::Rect dragBox(model::Point start, model::Point current, bool shift, bool alt);

// What a release creates: a box (for lines the box rebuilt from the ends, with flips).
struct CreatedShape {
    model::Rect box;
    bool flipH = false, flipV = false;
};
// A release within 4 px of the press (`clickPx`: the travel on screen) is a click and gives the
// default size at the press point; otherwise lines take the two points (45° steps with Shift) and
// other tools the drag box, raised to at least 4 points on both axes when either side is below 1.
CreatedShape createdShape(const std::string& tool, model::Point start, model::Point end, bool shift,
                          bool alt, double clickPx);

// "72.0 × 36.0 pt": the drag box's size in the unit, 2 decimals for inches and 1 otherwise.
std::string sizeLabel(double width, double height, model::Unit unit);

// The undo label of what the tool creates, or nothing for a tool that creates nothing.
std::optional<std::string> creationLabel(const std::string& tool);
// Inserts what the tool creates into the container and returns the new item's id (empty for a
// tool that creates nothing). Throws for an unknown container.
std::string insertCreated(model::Publication& working, const std::string& containerId,
                          const std::string& tool, const CreatedShape& shape);

} // namespace pagora::canvas
