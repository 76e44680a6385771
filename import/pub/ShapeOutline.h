#pragma once
// The outline of a Publisher drawing object in its own box: a rectangle, an ellipse, a line, or
// a path of move, line, cubic and close commands in points from the box's top-left corner.

#include <optional>

#include "model/Path.h"

namespace pagora::import::pub {

struct ShapeOutline {
    enum class Kind { Rect, Ellipse, Line, Path };
    Kind kind = Kind::Rect;
    // Rect only.
    double cornerRadius = 0;
    // Path only; filled with the even-odd rule.
    model::Path commands;
    // Path only: the preset shape type it was built from, none for a freeform.
    std::optional<int> preset;
};

} // namespace pagora::import::pub
