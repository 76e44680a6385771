#pragma once
// The outline description of a shape item (its `geometry`) and of a picture frame (its `clip`).

#include <string>

#include "model/Json.h"
#include "model/Path.h"

namespace pagora::model {

enum class ShapeKind { Rect, Ellipse, Line, Polygon, Star, Path };
enum class FillRule { NonZero, EvenOdd };

struct ViewBox {
    double width = 0;
    double height = 0;
    friend bool operator==(const ViewBox&, const ViewBox&) = default;
};

// Only the fields of `kind` are meaningful and written: rect → cornerRadius; polygon → sides;
// star → points and innerRatio; path → viewBox, fillRule and commands.
struct ShapeGeometry {
    ShapeKind kind = ShapeKind::Rect;
    double cornerRadius = 0;
    double sides = 6;
    double points = 5;
    double innerRatio = 0.5;
    ViewBox viewBox;
    FillRule fillRule = FillRule::NonZero;
    Path commands;
    // Members this version does not know, kept in order for the next write.
    Json extra = Json::object();

    bool operator==(const ShapeGeometry&) const = default;
};

// The outline in the item's local box (0, 0)–(width, height).
Path shapePath(const ShapeGeometry& geometry, double width, double height);

} // namespace pagora::model
