/*
 * Builds colours, fills and strokes by setting only the fields that belong to the chosen space or
 * type on a default-constructed value, so every other field keeps its struct default. noFill and
 * noStroke return those defaults unchanged.
 */
#include "model/Color.h"

#include <utility>

namespace pagora::model {

Color rgb(double r, double g, double b, std::optional<double> a) {
    Color color;
    color.space = ColorSpace::Rgb;
    color.r = r;
    color.g = g;
    color.b = b;
    color.a = a;
    return color;
}

Color cmyk(double c, double m, double y, double k) {
    Color color;
    color.space = ColorSpace::Cmyk;
    color.c = c;
    color.m = m;
    color.y = y;
    color.k = k;
    return color;
}

Color swatchRef(std::string id, std::optional<double> tint) {
    Color color;
    color.space = ColorSpace::Swatch;
    color.id = std::move(id);
    color.tint = tint;
    return color;
}

Fill noFill() {
    return Fill{};
}

Fill solidFill(Color color) {
    Fill fill;
    fill.type = FillType::Solid;
    fill.color = std::move(color);
    return fill;
}

Stroke noStroke() {
    return Stroke{};
}

// Dash, join and cap keep their defaults: solid, miter and butt.
Stroke solidStroke(Color color, double width) {
    Stroke stroke;
    stroke.color = std::move(color);
    stroke.width = width;
    return stroke;
}

} // namespace pagora::model
