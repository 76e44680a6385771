#pragma once
// Freeform shapes: outlines from a drawing object's own vertex and segment arrays.

#include <optional>

#include "import/pub/LittleEndian.h"
#include "import/pub/ShapeOutline.h"

namespace pagora::import::pub {

// The coordinate space of a freeform's vertices (properties 320-323).
struct GeoRect {
    double left = 0;
    double top = 0;
    double right = 21600;
    double bottom = 21600;
};

// The outline of a freeform in a box of widthPt × heightPt, or none when the arrays are not
// usable. `vertices` and `segments` are the raw complex property data (an array header of six
// bytes, then the elements); `segments` may be absent.
std::optional<ShapeOutline> freeformOutline(Bytes vertices, std::optional<Bytes> segments,
                                            const GeoRect& rect, double widthPt, double heightPt);

} // namespace pagora::import::pub
