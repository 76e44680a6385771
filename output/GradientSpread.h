#pragma once
// Reflected and repeated SVG gradients as padded ones: the outputs draw gradients that pad past
// their ends (PDF shadings extend, SVG and QPainter pad by default), so a spread gradient is
// widened to cover the painted area and its stops are repeated once per period.

#include <optional>

#include "model/Geometry.h"
#include "svg/SvgDrawing.h"

namespace pagora::output {

// The paint with Pad spread that draws what the reflected or repeated paint draws inside
// `bounds` (the painted area in the gradient's own space). A padded paint, or one that would need
// more periods or stops than the outputs should carry, comes back unchanged.
svg::Paint padSpread(const svg::Paint& paint, const model::Rect& bounds);

// The focal point moved inside the circle when it lies on or beyond it, as SVG asks, keeping it a
// hair inside so that the cone the outputs draw stays well formed.
svg::Paint correctFocus(const svg::Paint& paint);

} // namespace pagora::output
