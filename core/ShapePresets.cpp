/*
 * Builds the geometry behind each shape preset. shapeGeometry sets the one or two parameters that
 * a kind uses, while pathGeometry turns an absolute path string into commands within a view box.
 * shapePresets builds the table once and returns the same vector on every call, and shapePreset
 * searches it by key.
 */
#include "core/ShapePresets.h"

#include <locale>
#include <sstream>
#include <string>

namespace pagora::core {

namespace {

// Splits "M 0 18 L 62 18 Z" (absolute letters and numbers separated by blanks).
model::Path parsePath(std::string_view text) {
    std::istringstream in{std::string(text)};
    // The classic locale keeps "." as the decimal point whatever locale the user has, so numbers
    // in the path strings read the same everywhere.
    in.imbue(std::locale::classic());
    model::Path path;
    std::string token;
    while (in >> token) {
        model::PathCommand command;
        // The command letter is the first character of the token, and the loop then reads as many
        // numbers as coordinateCount() gives for that letter.
        command.op = token[0];
        for (int i = 0; i < command.coordinateCount(); ++i)
            in >> command.v[static_cast<std::size_t>(i)];
        path.push_back(command);
    }
    return path;
}

model::ShapeGeometry pathGeometry(double width, double height, const char* path) {
    model::ShapeGeometry g;
    g.kind = model::ShapeKind::Path;
    g.viewBox = {width, height};
    g.commands = parsePath(path);
    return g;
}

} // namespace

model::ShapeGeometry shapeGeometry(model::ShapeKind kind, double a, double b) {
    model::ShapeGeometry g;
    g.kind = kind;
    // Ellipse and Line read neither `a` nor `b`, so their geometry carries only the kind.
    if (kind == model::ShapeKind::Rect) g.cornerRadius = a;
    if (kind == model::ShapeKind::Polygon) g.sides = a;
    if (kind == model::ShapeKind::Star) {
        g.points = a;
        g.innerRatio = b;
    }
    return g;
}

const std::vector<ShapePreset>& shapePresets() {
    using K = model::ShapeKind;
    // A function-local static is built on the first call and lives until the program ends, so
    // references returned here and pointers from shapePreset stay valid.
    static const std::vector<ShapePreset> presets{
        {"rect", "Rectangle", shapeGeometry(K::Rect, 0)},
        {"roundRect", "Rounded Rectangle", shapeGeometry(K::Rect, 18)},
        {"ellipse", "Oval", shapeGeometry(K::Ellipse)},
        {"line", "Line", shapeGeometry(K::Line)},
        {"triangle", "Triangle", shapeGeometry(K::Polygon, 3)},
        {"pentagon", "Pentagon", shapeGeometry(K::Polygon, 5)},
        {"hexagon", "Hexagon", shapeGeometry(K::Polygon, 6)},
        {"octagon", "Octagon", shapeGeometry(K::Polygon, 8)},
        {"star5", "5-Point Star", shapeGeometry(K::Star, 5, 0.45)},
        {"star8", "8-Point Star", shapeGeometry(K::Star, 8, 0.6)},
        {"burst", "Explosion", shapeGeometry(K::Star, 16, 0.75)},
        {"diamond", "Diamond", shapeGeometry(K::Polygon, 4)},
        {"arrowRight", "Right Arrow",
         pathGeometry(100, 60, "M 0 18 L 62 18 L 62 0 L 100 30 L 62 60 L 62 42 L 0 42 Z")},
        {"heart", "Heart",
         pathGeometry(100, 90,
                      "M 50 88 C 20 65 0 45 0 25 C 0 10 12 0 27 0 C 38 0 46 6 50 15 "
                      "C 54 6 62 0 73 0 C 88 0 100 10 100 25 C 100 45 80 65 50 88 Z")},
        {"callout", "Speech Bubble",
         pathGeometry(100, 80,
                      "M 10 0 L 90 0 Q 100 0 100 10 L 100 50 Q 100 60 90 60 L 40 60 L 20 80 "
                      "L 24 60 L 10 60 Q 0 60 0 50 L 0 10 Q 0 0 10 0 Z")},
    };
    return presets;
}

const ShapePreset* shapePreset(std::string_view key) {
    for (const ShapePreset& preset : shapePresets())
        if (key == preset.key) return &preset;
    return nullptr;
}

} // namespace pagora::core
