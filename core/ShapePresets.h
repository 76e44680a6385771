#pragma once
// The shape presets the Insert commands and the shapes gallery offer: a key (the command is
// "insert.shape." + key), the English label and the geometry a new shape gets.

#include <string_view>
#include <vector>

#include "model/ShapeGeometry.h"

namespace pagora::core {

struct ShapePreset {
    const char* key;
    const char* label;
    model::ShapeGeometry geometry;
};

// A geometry of a kind: `a` is a rectangle's corner radius, a polygon's sides or a star's points,
// `b` a star's inner ratio.
model::ShapeGeometry shapeGeometry(model::ShapeKind kind, double a = 0, double b = 0);

// Every preset, in the order menus and galleries list them.
const std::vector<ShapePreset>& shapePresets();
// The preset with the key, or null.
const ShapePreset* shapePreset(std::string_view key);

} // namespace pagora::core
