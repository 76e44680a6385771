/*
 * Builds the outline of a preset shape inside a box measured in points. Plain rectangles, lines
 * and ellipses are answered with just a kind, and the rounded rectangle with a corner radius.
 * Wedge callouts go to their own builder. Every other type is mapped to a preset name and its
 * table row, whose text fields (defaults, vertices, segment codes, formulas) are parsed here. A
 * FormulaEvaluator resolves the "@n" vertex references, the path is built by polygonPath or
 * interpretSegments, and finishPath scales it from the row's w × h space into the box.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "import/pub/PresetShapes.h"
#include "import/pub/ShapeFormulas.h"
#include "import/pub/ShapePath.h"

namespace pagora::import::pub {

namespace {

using model::Point;

// The rounded rectangle's corner radius without an adjust value, in the 21600 space.
constexpr double kDefaultCornerAdjust = 3600;
// Default wedge callout tip, used when adjust values 0 and 1 are absent; the Y exceeds 21600, so
// the default tip lies outside the 0–21600 range of the shape space.
constexpr double kWedgeDefaultTipX = 1400;
constexpr double kWedgeDefaultTipY = 25920;

// Returns the non-empty runs between any of the separator characters, so repeated separators yield
// no empty parts: split("1, 2,,3", ", ") gives "1", "2", "3". The parts are views into `text`, so
// `text` must outlive them.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, at);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        parts.push_back(text.substr(start, end - start));
        at = end;
    }
    return parts;
}

// An empty or unparsable string gives 0 because from_chars leaves `value` untouched on failure;
// trailing characters are ignored, so "12abc" gives 12.
double parseDouble(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// "@n" reads the result of formula n, with the index parsed as a double and truncated; any other
// text is a literal number.
double coordinate(std::string_view text, FormulaEvaluator& evaluator) {
    if (!text.empty() && text[0] == '@') {
        return evaluator.formula(static_cast<std::size_t>(parseDouble(text.substr(1))));
    }
    return parseDouble(text);
}

} // namespace

std::optional<ShapeOutline> presetOutline(int shapeType, double widthPt, double heightPt,
                                          const AdjustValues& adjust) {
    // 1. Refuse sizes that are negative or not finite.
    // 2. Rectangles, lines and ellipses need no path; rounded rectangles and wedge callouts have
    //    their own builders.
    // 3. Otherwise evaluate the preset row's formulas over the adjust values, resolve its
    //    vertices, interpret its segments and scale the result into the box.
    if (!std::isfinite(widthPt) || !std::isfinite(heightPt) || widthPt < 0 || heightPt < 0) {
        return std::nullopt;
    }
    // Only kind and cornerRadius are set for the path-less cases; the other fields keep their
    // defaults.
    ShapeOutline simple;
    switch (shapeType) {
    // Types 1, 24, 75 and 202 are all drawn as plain rectangles with no path.
    case 1:
    case 24:
    case 75:
    case 202:
        simple.kind = ShapeOutline::Kind::Rect;
        return simple;
    case 20:
    case 32:
        simple.kind = ShapeOutline::Kind::Line;
        return simple;
    case 3:
        simple.kind = ShapeOutline::Kind::Ellipse;
        return simple;
    case 2:
        simple.kind = ShapeOutline::Kind::Rect;
        // The adjust value is clamped to 0..10800 (half of 21600) and taken as a fraction of the
        // shorter side, so the radius never exceeds half of it. With no adjust value and a 100 ×
        // 50 box: 3600 / 21600 × 50 ≈ 8.33 pt.
        simple.cornerRadius = std::clamp(adjust[0].value_or(kDefaultCornerAdjust), 0.0, 10800.0) /
                              21600.0 * std::min(widthPt, heightPt);
        return simple;
    case 61:
    case 62:
    case 63:
        return wedgeCalloutOutline(shapeType, widthPt, heightPt,
                                   adjust[0].value_or(kWedgeDefaultTipX),
                                   adjust[1].value_or(kWedgeDefaultTipY));
    default:
        break;
    }
    const auto name = presetNameForType(shapeType);
    if (!name) return std::nullopt;
    const PresetRow* row = findPresetRow(*name);
    // A row with a non-positive w or h is refused, because the final scale divides by them.
    if (row == nullptr || row->w <= 0 || row->h <= 0) return std::nullopt;

    // Defaults are split on commas and spaces together, so both "a,b" and "a, b" parse.
    const std::vector<std::string_view> defaults = split(row->a, ", ");
    // At least ten slots are filled, taking the shape's adjust value first, then the row default,
    // else 0. AdjustValues holds eight entries, so slots 8 and 9 can only come from defaults.
    // Example: adjust[0] = 5400 and defaults "10800, 2000" give values[0] = 5400, values[1] =
    // 2000, and the rest 0.
    std::vector<double> values(std::max<std::size_t>(defaults.size(), 10), 0.0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i < adjust.size() && adjust[i]) {
            values[i] = *adjust[i];
        } else if (i < defaults.size()) {
            values[i] = parseDouble(defaults[i]);
        }
    }
    // A zero width or height yields an aspect of 1 instead of a ratio of zero or infinity.
    const double aspect = widthPt == 0 || heightPt == 0 ? 1.0 : widthPt / heightPt;
    FormulaEvaluator evaluator(parseFormulas(row->c), std::move(values), row->m, row->w, row->h,
                               aspect);
    std::vector<Point> vertices;
    // Vertices are space-separated "x,y" pairs; a token without a comma is skipped rather than
    // failing the whole shape.
    for (std::string_view pair : split(row->v, " ")) {
        const std::size_t comma = pair.find(',');
        if (comma == std::string_view::npos) continue;
        vertices.push_back({coordinate(pair.substr(0, comma), evaluator),
                            coordinate(pair.substr(comma + 1), evaluator)});
    }
    ShapePathBuilder builder;
    const std::vector<std::string_view> codes = split(row->s, " ");
    // No segment codes means the vertices form one closed polygon.
    if (codes.empty()) {
        polygonPath(vertices, builder);
    } else {
        std::vector<std::uint16_t> segments;
        for (std::string_view code : codes) {
            std::uint32_t value = 0;
            // Each code is read as hexadecimal and truncated to 16 bits; a code that does not
            // parse stays 0.
            std::from_chars(code.data(), code.data() + code.size(), value, 16);
            segments.push_back(static_cast<std::uint16_t>(value));
        }
        interpretSegments(segments, vertices, builder);
    }
    // The scale maps row units to points: a 21600-wide row in a 72 pt box gives 72 / 21600 pt per
    // unit.
    return finishPath(builder, widthPt / row->w, heightPt / row->h, shapeType);
}

// Callout variants are folded onto the three base callouts before lookup: 44, 47, 50 and 178–181
// become 41; 45, 48 and 51 become 42; 46, 49 and 52 become 43.
std::optional<std::string_view> presetNameForType(int shapeType) {
    switch (shapeType) {
    case 44:
    case 47:
    case 50:
    case 178:
    case 179:
    case 180:
    case 181:
        shapeType = 41;
        break;
    case 45:
    case 48:
    case 51:
        shapeType = 42;
        break;
    case 46:
    case 49:
    case 52:
        shapeType = 43;
        break;
    default:
        break;
    }
    struct Entry {
        int type;
        std::string_view name;
    };
    // Several types share a name (1 and 75 are RECTANGLE, 24 and 202 are TEXT_SIMPLE). Types
    // absent here, such as 14 or 61–63, get no name.
    static constexpr Entry kNames[] = {
        {1, "RECTANGLE"},
        {2, "ROUND_RECTANGLE"},
        {3, "ELLIPSE"},
        {4, "DIAMOND"},
        {5, "ISOCELES_TRIANGLE"},
        {6, "RIGHT_TRIANGLE"},
        {7, "PARALLELOGRAM"},
        {8, "TRAPEZOID"},
        {9, "HEXAGON"},
        {10, "OCTAGON"},
        {11, "PLUS"},
        {12, "STAR"},
        {13, "ARROW"},
        {15, "HOME_PLATE"},
        {16, "CUBE"},
        {17, "BALLOON"},
        {19, "ARC"},
        {20, "LINE"},
        {21, "PLAQUE"},
        {22, "CAN"},
        {23, "DONUT"},
        {24, "TEXT_SIMPLE"},
        {32, "STRAIGHT_CONNECTOR_1"},
        {33, "BENT_CONNECTOR_2"},
        {34, "BENT_CONNECTOR_3"},
        {35, "BENT_CONNECTOR_4"},
        {36, "BENT_CONNECTOR_5"},
        {37, "CURVED_CONNECTOR_2"},
        {38, "CURVED_CONNECTOR_3"},
        {39, "CURVED_CONNECTOR_4"},
        {40, "CURVED_CONNECTOR_5"},
        {41, "CALLOUT_1"},
        {42, "CALLOUT_2"},
        {43, "CALLOUT_3"},
        {53, "RIBBON"},
        {54, "RIBBON_2"},
        {55, "CHEVRON"},
        {56, "PENTAGON"},
        {57, "NO_SMOKING"},
        {58, "SEAL_8"},
        {59, "SEAL_16"},
        {60, "SEAL_32"},
        {64, "WAVE"},
        {65, "FOLDED_CORNER"},
        {66, "LEFT_ARROW"},
        {67, "DOWN_ARROW"},
        {68, "UP_ARROW"},
        {69, "LEFT_RIGHT_ARROW"},
        {70, "UP_DOWN_ARROW"},
        {71, "IRREGULAR_SEAL_1"},
        {72, "IRREGULAR_SEAL_2"},
        {73, "LIGHTNING_BOLT"},
        {74, "HEART"},
        {75, "RECTANGLE"},
        {76, "QUAD_ARROW"},
        {84, "BEVEL"},
        {85, "LEFT_BRACKET"},
        {86, "RIGHT_BRACKET"},
        {87, "LEFT_BRACE"},
        {88, "RIGHT_BRACE"},
        {89, "LEFT_UP_ARROW"},
        {90, "BENT_UP_ARROW"},
        {91, "BENT_ARROW"},
        {92, "SEAL_24"},
        {93, "STRIPED_RIGHT_ARROW"},
        {94, "NOTCHED_RIGHT_ARROW"},
        {95, "BLOCK_ARC"},
        {96, "SMILEY_FACE"},
        {97, "VERTICAL_SCROLL"},
        {98, "HORIZONTAL_SCROLL"},
        {99, "CIRCULAR_ARROW"},
        {101, "U_TURN_ARROW"},
        {102, "CURVED_RIGHT_ARROW"},
        {103, "CURVED_LEFT_ARROW"},
        {104, "CURVED_UP_ARROW"},
        {105, "CURVED_DOWN_ARROW"},
        {109, "FLOW_CHART_PROCESS"},
        {110, "FLOW_CHART_DECISION"},
        {111, "FLOW_CHART_IO"},
        {112, "FLOW_CHART_PREDEFINED_PROCESS"},
        {113, "FLOW_CHART_INTERNAL_STORAGE"},
        {114, "FLOW_CHART_DOCUMENT"},
        {115, "FLOW_CHART_MULTI_DOCUMENT"},
        {116, "FLOW_CHART_TERMINATOR"},
        {117, "FLOW_CHART_PREPARATION"},
        {118, "FLOW_CHART_MANUAL_INPUT"},
        {119, "FLOW_CHART_MANUAL_OPERATION"},
        {120, "FLOW_CHART_CONNECTOR"},
        {121, "FLOW_CHART_PUNCHED_CARD"},
        {122, "FLOW_CHART_PUNCHED_TAPE"},
        {123, "FLOW_CHART_SUMMING_JUNCTION"},
        {124, "FLOW_CHART_OR"},
        {125, "FLOW_CHART_COLLATE"},
        {126, "FLOW_CHART_SORT"},
        {127, "FLOW_CHART_EXTRACT"},
        {128, "FLOW_CHART_MERGE"},
        {130, "FLOW_CHART_ONLINE_STORAGE"},
        {131, "FLOW_CHART_MAGNETIC_TAPE"},
        {132, "FLOW_CHART_MAGNETIC_DISK"},
        {133, "FLOW_CHART_MAGNETIC_DRUM"},
        {134, "FLOW_CHART_DISPLAY"},
        {135, "FLOW_CHART_DELAY"},
        {136, "TEXT_PLAIN_TEXT"},
        {137, "TEXT_STOP"},
        {138, "TEXT_TRIANGLE"},
        {139, "TEXT_TRIANGLE_INVERTED"},
        {140, "TEXT_CHEVRON"},
        {141, "TEXT_CHEVRON_INVERTED"},
        {143, "TEXT_RING_OUTSIDE"},
        {144, "TEXT_ARCH_UP_CURVE"},
        {145, "TEXT_ARCH_DOWN_CURVE"},
        {146, "TEXT_CIRCLE_CURVE"},
        {147, "TEXT_BUTTON_CURVE"},
        {148, "TEXT_ARCH_UP_POUR"},
        {149, "TEXT_ARCH_DOWN_POUR"},
        {150, "TEXT_CIRCLE_POUR"},
        {151, "TEXT_BUTTON_POUR"},
        {152, "TEXT_CURVE_UP"},
        {153, "TEXT_CURVE_DOWN"},
        {154, "TEXT_CASCADE_UP"},
        {155, "TEXT_CASCADE_DOWN"},
        {156, "TEXT_WAVE_1"},
        {157, "TEXT_WAVE_2"},
        {158, "TEXT_WAVE_3"},
        {159, "TEXT_WAVE_4"},
        {160, "TEXT_INFLATE"},
        {161, "TEXT_DEFLATE"},
        {162, "TEXT_INFLATE_BOTTOM"},
        {163, "TEXT_DEFLATE_BOTTOM"},
        {164, "TEXT_INFLATE_TOP"},
        {165, "TEXT_DEFLATE_TOP"},
        {166, "TEXT_DEFLATE_INFLATE"},
        {167, "TEXT_DEFLATE_INFLATE_DEFLATE"},
        {168, "TEXT_FADE_RIGHT"},
        {169, "TEXT_FADE_LEFT"},
        {170, "TEXT_FADE_UP"},
        {171, "TEXT_FADE_DOWN"},
        {172, "TEXT_SLANT_UP"},
        {173, "TEXT_SLANT_DOWN"},
        {174, "TEXT_CAN_UP"},
        {175, "TEXT_CAN_DOWN"},
        {176, "FLOW_CHART_ALTERNATE_PROCESS"},
        {177, "FLOW_CHART_OFFPAGE_CONNECTOR"},
        {182, "LEFT_RIGHT_UP_ARROW"},
        {183, "SUN"},
        {184, "MOON"},
        {185, "BRACKET_PAIR"},
        {186, "BRACE_PAIR"},
        {187, "SEAL_4"},
        {188, "DOUBLE_WAVE"},
        {189, "ACTION_BUTTON_BLANK"},
        {190, "ACTION_BUTTON_HOME"},
        {191, "ACTION_BUTTON_HELP"},
        {192, "ACTION_BUTTON_INFORMATION"},
        {193, "ACTION_BUTTON_FORWARD_NEXT"},
        {194, "ACTION_BUTTON_BACK_PREVIOUS"},
        {195, "ACTION_BUTTON_END"},
        {196, "ACTION_BUTTON_BEGINNING"},
        {197, "ACTION_BUTTON_RETURN"},
        {198, "ACTION_BUTTON_DOCUMENT"},
        {199, "ACTION_BUTTON_SOUND"},
        {200, "ACTION_BUTTON_MOVIE"},
        {202, "TEXT_SIMPLE"},
    };
    // A linear search where the first matching entry wins; an unlisted type falls through to none.
    for (const Entry& entry : kNames) {
        if (entry.type == shapeType) return entry.name;
    }
    return std::nullopt;
}

} // namespace pagora::import::pub
