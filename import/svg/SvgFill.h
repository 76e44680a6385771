#pragma once
// SVG paints as the publication's fills and strokes. The model's gradients span an item's box:
// a linear one runs across the box at an angle, a radial one is centred on the box and reaches
// its corners. SVG gradients are re-expressed in those terms, exactly where they can be (any
// linear gradient, centred radial ones, reflected and repeated spreads unrolled into stops) and
// with a warning where they cannot.

#include <functional>
#include <string>

#include "model/Color.h"
#include "model/Geometry.h"
#include "svg/SvgDrawing.h"

namespace pagora::svgimport {

// Receives a user-facing warning; duplicates are the receiver's to collapse.
using Warn = std::function<void(const std::string&)>;

// The colour with each channel rounded to four decimals and an alpha only when below one.
model::Color modelColor(const svg::Rgba& rgba);

// The fill of a shape whose page box is `box`; `toPage` maps the shape's user space (where the
// paint's gradient matrix ends) onto the page.
model::Fill modelFill(const svg::Paint& paint, const model::Matrix& toPage, const model::Rect& box,
                      const Warn& warn);

// The stroke with its width and dashes multiplied by `scale`; a gradient stroke becomes the
// colour in the middle of its stops.
model::Stroke modelStroke(const std::optional<svg::Stroke>& stroke, double scale, const Warn& warn);

} // namespace pagora::svgimport
