#pragma once
// Colour values, fills and strokes as the publication records hold them.

#include <optional>
#include <string>
#include <vector>

#include "model/Json.h"

namespace pagora::model {

enum class ColorSpace { Rgb, Cmyk, Swatch };

// A colour: RGB or CMYK channels in 0…1, or a reference to a swatch by id with an optional tint.
// Only the fields of `space` are meaningful and written.
struct Color {
    ColorSpace space = ColorSpace::Rgb;
    double r = 0, g = 0, b = 0;
    std::optional<double> a; // absent means opaque
    double c = 0, m = 0, y = 0, k = 0;
    std::string id;             // swatch id
    std::optional<double> tint; // absent means 1
    Json extra = Json::object();

    bool operator==(const Color&) const = default;
};

Color rgb(double r, double g, double b, std::optional<double> a = std::nullopt);
Color cmyk(double c, double m, double y, double k);
Color swatchRef(std::string id, std::optional<double> tint = std::nullopt);
inline Color black() {
    return rgb(0, 0, 0);
}

struct GradientStop {
    double offset = 0;
    Color color;
    Json extra = Json::object();
    bool operator==(const GradientStop&) const = default;
};

enum class FillType { None, Solid, Linear, Radial };

// Paint inside an outline. `color` is used by solid fills, `angle` by linear gradients and
// `stops` by both gradient kinds.
struct Fill {
    FillType type = FillType::None;
    Color color;
    double angle = 0; // degrees; 0 runs left to right, 90 top to bottom
    std::vector<GradientStop> stops;
    Json extra = Json::object();
    bool operator==(const Fill&) const = default;
};

Fill noFill();
Fill solidFill(Color color);

enum class LineJoin { Miter, Round, Bevel };
enum class LineCap { Butt, Round, Square };

// A null colour or a zero width draws no stroke.
struct Stroke {
    std::optional<Color> color;
    double width = 1;
    std::vector<double> dash; // dash and gap lengths; empty is solid
    LineJoin join = LineJoin::Miter;
    LineCap cap = LineCap::Butt;
    Json extra = Json::object();
    bool operator==(const Stroke&) const = default;
};

Stroke noStroke();
Stroke solidStroke(Color color, double width);

} // namespace pagora::model
