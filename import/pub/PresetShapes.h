#pragma once
// The preset shape table: for every Office Drawing preset shape type, its outline as vertices,
// segment codes and formulas over a coordinate space (21600 × 21600 for all but CAN).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "import/pub/ShapeOutline.h"

namespace pagora::import::pub {

// One row; see ShapePath.h for the segment codes and ShapeFormulas.h for the formulas.
struct PresetRow {
    std::string_view name;
    int w = 21600;
    int h = 21600;
    // "x,y" pairs; "@n" is the result of formula n.
    std::string_view v;
    // Hexadecimal 16-bit segment codes; empty: the vertices form one closed polygon.
    std::string_view s;
    // "op,a,b,c" entries, op hexadecimal.
    std::string_view c;
    // Default adjust values.
    std::string_view a;
    // Bit i: adjust value i is 16.16 fixed point.
    std::uint32_t m = 0;
};

// Every row, in name order.
std::span<const PresetRow> presetRows();
const PresetRow* findPresetRow(std::string_view name);
// The preset name of a shape type (after the callout aliases), or none.
std::optional<std::string_view> presetNameForType(int shapeType);

// Up to eight adjust values of a shape (properties 327-334), each possibly absent.
using AdjustValues = std::array<std::optional<double>, 8>;

// The outline of a preset shape in a box of widthPt × heightPt, or none for a type without
// an outline or a size that is negative or not finite.
std::optional<ShapeOutline> presetOutline(int shapeType, double widthPt, double heightPt,
                                          const AdjustValues& adjust);

// The wedge callouts (types 61 rectangle, 62 rounded rectangle, 63 ellipse) with the tip at
// (tipX, tipY) in the 21600 space.
std::optional<ShapeOutline> wedgeCalloutOutline(int shapeType, double widthPt, double heightPt,
                                                double tipX, double tipY);

} // namespace pagora::import::pub
