/*
 * Converts the publication tree to and from its JSON form, with one writer and one reader per
 * record type. Readers never fail on a malformed member: each falls back to a default, clamps a
 * number into a range or skips the entry, and collects members it does not know into the record's
 * extra object. Writers emit the known members and then merge that extra back in through
 * withExtra, so unknown data survives a read and write round trip. publicationFromJson reads the
 * document top down and throws only for a wrong format, no page objects or no setup object. It
 * reads pages before sections because a section is kept only if its start page exists.
 */
#include "model/PublicationJson.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>

#include "model/Names.h"
#include "model/Utf.h"

namespace pagora::model {

namespace {

// ---- Reading helpers: each returns the default when the member is absent or of the wrong type.

const Json* member(const Json& object, std::string_view key) {
    // Returning null for a non-object lets every reader accept any JSON value, such as an array or
    // null, and fall through to its defaults instead of failing.
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Integers and floats both read as double here. NaN and infinity are treated as absent, so a
// non-finite value never enters the model through this path.
std::optional<double> optNumber(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    double number = v->get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

double number(const Json& object, std::string_view key, double fallback) {
    return optNumber(object, key).value_or(fallback);
}

// The fallback is clamped as well, so the result always lies within lo and hi, whatever default
// the caller passes.
double clampedNumber(const Json& object, std::string_view key, double fallback, double lo,
                     double hi) {
    return std::clamp(number(object, key, fallback), lo, hi);
}

// Rounds half up before clamping, so 2.5 gives 3, -2.5 gives -2 and 2.4 gives 2. The double is
// clamped to the int-sized range before the cast because casting an out-of-range double to int is
// undefined behaviour.
int integer(const Json& object, std::string_view key, int fallback, int lo = -1000000000,
            int hi = 1000000000) {
    auto value = optNumber(object, key);
    if (!value) return fallback;
    return static_cast<int>(std::clamp(std::floor(*value + 0.5), double(lo), double(hi)));
}

bool boolean(const Json& object, std::string_view key, bool fallback) {
    const Json* v = member(object, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// A member that exists but holds another type, such as a number where a string is expected, yields
// the fallback just as a missing member does.
std::string string(const Json& object, std::string_view key, std::string fallback = {}) {
    const Json* v = member(object, key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

// JSON null, a missing member and a non-string all read as nullopt. The writer's nullable() turns
// nullopt back into null, so the pair round-trips.
std::optional<std::string> nullableString(const Json& object, std::string_view key) {
    const Json* v = member(object, key);
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

// An unrecognised name, for example one written by a newer schema, yields the fallback rather than
// an error, because fromName reports it as an empty optional.
template <class E> E enumeration(const Json& object, std::string_view key, E fallback) {
    const Json* v = member(object, key);
    if (!v || !v->is_string()) return fallback;
    return fromName<E>(v->get_ref<const std::string&>()).value_or(fallback);
}

// The static empty object gives a reference that stays valid for as long as the caller holds it.
// This lets callers chain lookups, such as reading "mode" from objectOrEmpty(value, "wrap"),
// without any null checks.
const Json& objectOrEmpty(const Json& object, std::string_view key) {
    static const Json empty = Json::object();
    const Json* v = member(object, key);
    return v && v->is_object() ? *v : empty;
}

const Json& listOrEmpty(const Json& object, std::string_view key) {
    static const Json empty = Json::array();
    const Json* v = member(object, key);
    return v && v->is_array() ? *v : empty;
}

// Members of `object` other than the known ones, in their order.
Json unknownMembers(const Json& object, std::initializer_list<std::string_view> known) {
    // A non-object input gives an empty extra. Each key is matched by a linear search of the short
    // known list the caller passes.
    Json extra = Json::object();
    if (!object.is_object()) return extra;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            extra[it.key()] = it.value();
        }
    }
    return extra;
}

// ---- Writing helpers.

// Appends members read from a file that this version does not write itself.
Json withExtra(Json object, const Json& extra) {
    // A member the writer has already set always wins. An extra key that matches a known member is
    // skipped, so a stale copy kept in extra can never override the current value.
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (!object.contains(it.key())) object[it.key()] = it.value();
        }
    }
    return object;
}

Json nullable(const std::optional<std::string>& value) {
    // Writes JSON null for an absent value; nullableString reads null back as nullopt.
    return value ? Json(*value) : Json(nullptr);
}

template <class E> Json name(E value) {
    return Json(std::string(toName(value)));
}

Json guidesToJson(const std::vector<Guide>& guides) {
    Json list = Json::array();
    for (const auto& guide : guides) {
        list.push_back(
            withExtra({{"axis", name(guide.axis)}, {"position", guide.position}}, guide.extra));
    }
    return list;
}

std::vector<Guide> guidesFromJson(const Json& list) {
    std::vector<Guide> guides;
    // Entries that are not objects are skipped, so the result may be shorter than the list. A
    // missing axis reads as X and a missing position reads as 0.
    if (!list.is_array()) return guides;
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        Guide guide;
        guide.axis = enumeration(entry, "axis", GuideAxis::X);
        guide.position = number(entry, "position", 0);
        guide.extra = unknownMembers(entry, {"axis", "position"});
        guides.push_back(std::move(guide));
    }
    return guides;
}

// Dereferences every pointer, so the list must not hold a null item.
Json itemsToJson(const ItemList& items) {
    Json list = Json::array();
    for (const auto& item : items)
        list.push_back(toJson(*item));
    return list;
}

// Declared ahead because readItem and readItems call each other when groups nest, and
// itemsFromJson below needs it before the definitions.
void readItems(const Json& list, int depth, ItemList& out);

ItemList itemsFromJson(const Json& list, int depth = 0) {
    ItemList items;
    readItems(list, depth, items);
    return items;
}

Json insetsToJson(const Insets& insets) {
    return withExtra({{"top", insets.top},
                      {"right", insets.right},
                      {"bottom", insets.bottom},
                      {"left", insets.left}},
                     insets.extra);
}

// A non-object value returns the caller's fallback whole, including its extra. An object takes
// each missing side from the fallback: {"top": 2} with fallback 3, 4, 3, 4 reads as 2, 4, 3, 4.
Insets insetsFromJson(const Json& value, Insets fallback) {
    if (!value.is_object()) return fallback;
    Insets insets;
    insets.top = number(value, "top", fallback.top);
    insets.right = number(value, "right", fallback.right);
    insets.bottom = number(value, "bottom", fallback.bottom);
    insets.left = number(value, "left", fallback.left);
    insets.extra = unknownMembers(value, {"top", "right", "bottom", "left"});
    return insets;
}

Json columnsToJson(const Columns& columns) {
    return withExtra({{"count", columns.count}, {"gutter", columns.gutter}}, columns.extra);
}

Columns columnsFromJson(const Json& value, Columns fallback) {
    if (!value.is_object()) return fallback;
    Columns columns;
    // The count is rounded and clamped to 1..1000, so 0 reads as 1 and 2.6 reads as 3. The gutter
    // is taken as given.
    columns.count = integer(value, "count", fallback.count, 1, 1000);
    columns.gutter = number(value, "gutter", fallback.gutter);
    columns.extra = unknownMembers(value, {"count", "gutter"});
    return columns;
}

Json borderToJson(const Border& border) {
    return withExtra(
        {{"color", border.color ? toJson(*border.color) : Json(nullptr)}, {"width", border.width}},
        border.extra);
}

// Accepts any value; a non-object gives a border with no colour and width 0. The colour is set
// only when "color" is an object, so the null that borderToJson writes for a missing colour reads
// back as no colour.
Border borderFromJson(const Json& value) {
    Border border;
    const Json* color = member(value, "color");
    if (color && color->is_object()) border.color = colorFromJson(*color);
    border.width = number(value, "width", 0);
    border.extra = unknownMembers(value, {"color", "width"});
    return border;
}

} // namespace

// ---- Colours, fills, strokes.

Json toJson(const Color& color) {
    // Only the members of the colour's own space are written. Members of other spaces that were
    // read into extra come back through withExtra.
    Json j = {{"space", name(color.space)}};
    switch (color.space) {
    case ColorSpace::Rgb:
        j["r"] = color.r;
        j["g"] = color.g;
        j["b"] = color.b;
        // Alpha is written only when it is set, so a colour without alpha has no "a" member and
        // reads back with alpha unset.
        if (color.a) j["a"] = *color.a;
        break;
    case ColorSpace::Cmyk:
        j["c"] = color.c;
        j["m"] = color.m;
        j["y"] = color.y;
        j["k"] = color.k;
        break;
    case ColorSpace::Swatch:
        j["id"] = color.id;
        if (color.tint) j["tint"] = *color.tint;
        break;
    }
    return withExtra(std::move(j), color.extra);
}

Color colorFromJson(const Json& value) {
    Color color;
    // A missing or unknown space reads as Rgb with every channel at 0.
    color.space = enumeration(value, "space", ColorSpace::Rgb);
    switch (color.space) {
    case ColorSpace::Rgb:
        color.r = number(value, "r", 0);
        color.g = number(value, "g", 0);
        color.b = number(value, "b", 0);
        color.a = optNumber(value, "a");
        // Members that belong to the other spaces, such as "c" on an rgb colour, are not in this
        // list and so are kept in extra.
        color.extra = unknownMembers(value, {"space", "r", "g", "b", "a"});
        break;
    case ColorSpace::Cmyk:
        color.c = number(value, "c", 0);
        color.m = number(value, "m", 0);
        color.y = number(value, "y", 0);
        color.k = number(value, "k", 0);
        color.extra = unknownMembers(value, {"space", "c", "m", "y", "k"});
        break;
    case ColorSpace::Swatch:
        color.id = string(value, "id");
        color.tint = optNumber(value, "tint");
        color.extra = unknownMembers(value, {"space", "id", "tint"});
        break;
    }
    return color;
}

Json toJson(const Fill& fill) {
    Json j = {{"type", name(fill.type)}};
    // Builds the stop list on demand, so it is only built for the two gradient types.
    auto stops = [&] {
        Json list = Json::array();
        for (const auto& stop : fill.stops) {
            list.push_back(
                withExtra({{"offset", stop.offset}, {"color", toJson(stop.color)}}, stop.extra));
        }
        return list;
    };
    switch (fill.type) {
    case FillType::None:
        break;
    case FillType::Solid:
        j["color"] = toJson(fill.color);
        break;
    case FillType::Linear:
        j["angle"] = fill.angle;
        j["stops"] = stops();
        break;
    case FillType::Radial:
        j["stops"] = stops();
        break;
    }
    return withExtra(std::move(j), fill.extra);
}

Fill fillFromJson(const Json& value) {
    Fill fill;
    // A missing or unknown type gives a None fill. For None only "type" is known, so any colour or
    // stops sent with it are kept in extra.
    fill.type = enumeration(value, "type", FillType::None);
    switch (fill.type) {
    case FillType::None:
        fill.extra = unknownMembers(value, {"type"});
        break;
    case FillType::Solid:
        // A missing colour object reads through the empty object as an Rgb colour with all
        // channels at 0.
        fill.color = colorFromJson(objectOrEmpty(value, "color"));
        fill.extra = unknownMembers(value, {"type", "color"});
        break;
    case FillType::Linear:
    case FillType::Radial:
        // Radial shares this branch but has no angle, so an "angle" sent with a radial fill is not
        // read and ends up in extra.
        if (fill.type == FillType::Linear) fill.angle = number(value, "angle", 0);
        // Stop entries that are not objects are skipped. The remaining stops keep their file
        // order, and their offsets are neither sorted nor clamped.
        for (const auto& entry : listOrEmpty(value, "stops")) {
            if (!entry.is_object()) continue;
            GradientStop stop;
            stop.offset = number(entry, "offset", 0);
            stop.color = colorFromJson(objectOrEmpty(entry, "color"));
            stop.extra = unknownMembers(entry, {"offset", "color"});
            fill.stops.push_back(std::move(stop));
        }
        fill.extra = fill.type == FillType::Linear
                         ? unknownMembers(value, {"type", "angle", "stops"})
                         : unknownMembers(value, {"type", "stops"});
        break;
    }
    return fill;
}

Json toJson(const Stroke& stroke) {
    Json dash = Json::array();
    for (double d : stroke.dash)
        dash.push_back(d);
    // An unset colour is written as null; strokeFromJson reads any non-object colour back as
    // unset.
    return withExtra({{"color", stroke.color ? toJson(*stroke.color) : Json(nullptr)},
                      {"width", stroke.width},
                      {"dash", std::move(dash)},
                      {"join", name(stroke.join)},
                      {"cap", name(stroke.cap)}},
                     stroke.extra);
}

Stroke strokeFromJson(const Json& value) {
    Stroke stroke;
    const Json* color = member(value, "color");
    if (color && color->is_object()) stroke.color = colorFromJson(*color);
    // The width defaults to 1 when it is missing, and a negative width reads as 0.
    stroke.width = std::max(0.0, number(value, "width", 1));
    for (const auto& d : listOrEmpty(value, "dash")) {
        // Each dash entry that is not a finite number is dropped on its own, so [4, "x", 2] reads
        // as [4, 2].
        if (d.is_number() && std::isfinite(d.get<double>())) stroke.dash.push_back(d.get<double>());
    }
    stroke.join = enumeration(value, "join", LineJoin::Miter);
    stroke.cap = enumeration(value, "cap", LineCap::Butt);
    stroke.extra = unknownMembers(value, {"color", "width", "dash", "join", "cap"});
    return stroke;
}

// ---- Shape geometry and paths.

Json toJson(const Path& path) {
    Json list = Json::array();
    // Each command becomes an array of its letter followed by exactly coordinateCount() numbers,
    // so a command with two coordinates is written as [letter, v0, v1].
    for (const auto& command : path) {
        Json entry = Json::array({std::string(1, command.op)});
        for (int i = 0; i < command.coordinateCount(); ++i)
            entry.push_back(command.v[size_t(i)]);
        list.push_back(std::move(entry));
    }
    return list;
}

Path pathFromJson(const Json& value) {
    Path path;
    if (!value.is_array()) return path;
    for (const auto& entry : value) {
        // An entry is skipped unless it starts with a one-character string holding M, L, Q, C or
        // Z. Longer strings such as "ML" are skipped as well.
        if (!entry.is_array() || entry.empty() || !entry[0].is_string()) continue;
        const auto& letter = entry[0].get_ref<const std::string&>();
        if (letter.size() != 1 ||
            std::string_view("MLQCZ").find(letter[0]) == std::string_view::npos)
            continue;
        PathCommand command{letter[0], {}};
        int count = command.coordinateCount();
        // A command with fewer numbers than its letter needs is dropped; numbers beyond that count
        // are ignored.
        if (static_cast<int>(entry.size()) < count + 1) continue;
        // One non-number or non-finite coordinate drops the whole command, so the path never holds
        // a partly set command.
        bool valid = true;
        for (int i = 0; i < count; ++i) {
            const Json& coordinate = entry[size_t(i) + 1];
            if (!coordinate.is_number() || !std::isfinite(coordinate.get<double>())) {
                valid = false;
                break;
            }
            command.v[size_t(i)] = coordinate.get<double>();
        }
        if (valid) path.push_back(command);
    }
    return path;
}

Json toJson(const ShapeGeometry& geometry) {
    // As with colours and fills, only the members of the current kind are written; members
    // belonging to other kinds travel in extra.
    Json j = {{"kind", name(geometry.kind)}};
    switch (geometry.kind) {
    case ShapeKind::Rect:
        j["cornerRadius"] = geometry.cornerRadius;
        break;
    case ShapeKind::Ellipse:
    case ShapeKind::Line:
        break;
    case ShapeKind::Polygon:
        j["sides"] = geometry.sides;
        break;
    case ShapeKind::Star:
        j["points"] = geometry.points;
        j["innerRatio"] = geometry.innerRatio;
        break;
    case ShapeKind::Path:
        j["viewBox"] = {{"width", geometry.viewBox.width}, {"height", geometry.viewBox.height}};
        j["fillRule"] = name(geometry.fillRule);
        j["commands"] = toJson(geometry.commands);
        break;
    }
    return withExtra(std::move(j), geometry.extra);
}

ShapeGeometry shapeGeometryFromJson(const Json& value) {
    ShapeGeometry geometry;
    // A missing or unknown kind reads as a rectangle, with a corner radius of 0 unless one is
    // given. A negative radius also reads as 0.
    geometry.kind = enumeration(value, "kind", ShapeKind::Rect);
    switch (geometry.kind) {
    case ShapeKind::Rect:
        geometry.cornerRadius = std::max(0.0, number(value, "cornerRadius", 0));
        geometry.extra = unknownMembers(value, {"kind", "cornerRadius"});
        break;
    case ShapeKind::Ellipse:
    case ShapeKind::Line:
        geometry.extra = unknownMembers(value, {"kind"});
        break;
    case ShapeKind::Polygon:
        // Sides and points are clamped to 3..1000 through clampedNumber, which does not round. The
        // defaults are 6 sides and 5 points, and innerRatio is kept within 0..1 with 0.5 as its
        // default.
        geometry.sides = clampedNumber(value, "sides", 6, 3, 1000);
        geometry.extra = unknownMembers(value, {"kind", "sides"});
        break;
    case ShapeKind::Star:
        geometry.points = clampedNumber(value, "points", 5, 3, 1000);
        geometry.innerRatio = clampedNumber(value, "innerRatio", 0.5, 0, 1);
        geometry.extra = unknownMembers(value, {"kind", "points", "innerRatio"});
        break;
    case ShapeKind::Path: {
        const Json& box = objectOrEmpty(value, "viewBox");
        // A missing viewBox reads as 0 by 0.
        geometry.viewBox = {number(box, "width", 0), number(box, "height", 0)};
        geometry.fillRule = enumeration(value, "fillRule", FillRule::NonZero);
        // A missing "commands" member is passed on as JSON null, which pathFromJson turns into an
        // empty path.
        geometry.commands =
            pathFromJson(member(value, "commands") ? *member(value, "commands") : Json());
        geometry.extra = unknownMembers(value, {"kind", "viewBox", "fillRule", "commands"});
        break;
    }
    }
    return geometry;
}

// ---- Items.

namespace {

// These are the members readItem reads for every item type. unknownItemMembers skips them together
// with each type's own list.
constexpr std::array<std::string_view, 15> kCommonItemMembers = {
    "id",    "name",   "x",      "y",       "width", "height", "rotation", "flipH",
    "flipV", "locked", "hidden", "opacity", "wrap",  "type",   "altText"};

// Iterates the value without checking its type, so it relies on readItem having already confirmed
// the value is an object.
Json unknownItemMembers(const Json& value, std::initializer_list<std::string_view> own) {
    Json extra = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto& key = it.key();
        bool known = std::find(kCommonItemMembers.begin(), kCommonItemMembers.end(), key) !=
                         kCommonItemMembers.end() ||
                     std::find(own.begin(), own.end(), key) != own.end();
        if (!known) extra[key] = it.value();
    }
    return extra;
}

TableData tableFromJson(const Json& value) {
    TableData table;
    // Row and column entries are taken even when they are not objects, as rows of height 0 and
    // columns of width 0. The row and column counts therefore follow the lengths of the lists.
    for (const auto& row : listOrEmpty(value, "rows")) {
        TableRow r;
        r.height = std::max(0.0, number(row, "height", 0));
        r.extra = unknownMembers(row, {"height"});
        table.rows.push_back(std::move(r));
    }
    for (const auto& col : listOrEmpty(value, "cols")) {
        TableColumn c;
        c.width = std::max(0.0, number(col, "width", 0));
        c.extra = unknownMembers(col, {"width"});
        table.cols.push_back(std::move(c));
    }
    // The grid always has exactly one cell per row and column.
    const Json& grid = listOrEmpty(value, "cells");
    // The grid's shape comes from the row and column lists, not from the cells array. Extra cells
    // in the file are dropped and missing or non-object ones become default cells, so 2 rows and 3
    // columns always give a 2 by 3 grid.
    const int rows = static_cast<int>(table.rows.size());
    const int cols = static_cast<int>(table.cols.size());
    for (int r = 0; r < rows; ++r) {
        std::vector<TableCell> line;
        const Json* rowCells =
            size_t(r) < grid.size() && grid[size_t(r)].is_array() ? &grid[size_t(r)] : nullptr;
        for (int c = 0; c < cols; ++c) {
            TableCell cell;
            if (rowCells && size_t(c) < rowCells->size() && (*rowCells)[size_t(c)].is_object()) {
                const Json& v = (*rowCells)[size_t(c)];
                cell.storyId = string(v, "storyId");
                // Spans are rounded and clamped so that a cell never reaches past the grid. With 4
                // rows, a cell at row index 2 may span at most 2 rows, and a cell in the last row
                // spans exactly 1.
                cell.rowSpan = integer(v, "rowSpan", 1, 1, rows - r);
                cell.colSpan = integer(v, "colSpan", 1, 1, cols - c);
                cell.merged = boolean(v, "merged", false);
                cell.fill = fillFromJson(objectOrEmpty(v, "fill"));
                // A cell's missing insets default to 3, 4, 3, 4 for top, right, bottom and left.
                cell.insets = insetsFromJson(objectOrEmpty(v, "insets"), Insets{3, 4, 3, 4});
                cell.verticalAlign = enumeration(v, "verticalAlign", VerticalAlign::Top);
                cell.extra = unknownMembers(v, {"storyId", "rowSpan", "colSpan", "merged", "fill",
                                                "insets", "verticalAlign"});
            }
            line.push_back(std::move(cell));
        }
        table.cells.push_back(std::move(line));
    }
    const Json& borders = objectOrEmpty(value, "borders");
    // There is one border per grid line: n rows have n + 1 horizontal lines and m columns have m +
    // 1 vertical lines, so 2 rows give 3. Missing or non-object entries become default borders,
    // and surplus entries are dropped.
    auto readBorders = [&](std::string_view key, size_t count) {
        std::vector<Border> list;
        const Json& source = listOrEmpty(borders, key);
        for (size_t i = 0; i < count; ++i) {
            list.push_back(i < source.size() && source[i].is_object() ? borderFromJson(source[i])
                                                                      : Border{});
        }
        return list;
    };
    table.borders.horizontal = readBorders("horizontal", table.rows.size() + 1);
    table.borders.vertical = readBorders("vertical", table.cols.size() + 1);
    table.borders.extra = unknownMembers(borders, {"horizontal", "vertical"});
    // The header row count is rounded and limited to the number of rows, so a table with no rows
    // has no header rows.
    table.headerRows = integer(value, "headerRows", 0, 0, rows);
    return table;
}

// Returns only the table's own members. toJson(Item) merges them into the item object, which is
// where tableFromJson reads them back from.
Json tableToJson(const TableData& table) {
    Json rows = Json::array();
    for (const auto& row : table.rows)
        rows.push_back(withExtra({{"height", row.height}}, row.extra));
    Json cols = Json::array();
    for (const auto& col : table.cols)
        cols.push_back(withExtra({{"width", col.width}}, col.extra));
    Json cells = Json::array();
    for (const auto& line : table.cells) {
        Json jl = Json::array();
        for (const auto& cell : line) {
            jl.push_back(withExtra({{"storyId", cell.storyId},
                                    {"rowSpan", cell.rowSpan},
                                    {"colSpan", cell.colSpan},
                                    {"merged", cell.merged},
                                    {"fill", toJson(cell.fill)},
                                    {"insets", insetsToJson(cell.insets)},
                                    {"verticalAlign", name(cell.verticalAlign)}},
                                   cell.extra));
        }
        cells.push_back(std::move(jl));
    }
    Json horizontal = Json::array();
    for (const auto& b : table.borders.horizontal)
        horizontal.push_back(borderToJson(b));
    Json vertical = Json::array();
    for (const auto& b : table.borders.vertical)
        vertical.push_back(borderToJson(b));
    return Json{{"rows", std::move(rows)},
                {"cols", std::move(cols)},
                {"cells", std::move(cells)},
                {"borders", withExtra({{"horizontal", std::move(horizontal)},
                                       {"vertical", std::move(vertical)}},
                                      table.borders.extra)},
                {"headerRows", table.headerRows}};
}

// Reads one item into `out`. A group nested deeper than kMaxGroupDepth is dropped and its
// children take its place.
void readItem(const Json& value, int depth, ItemList& out) {
    // An entry without a string id and a string type is dropped silently. Every other member has a
    // default.
    if (!value.is_object()) return;
    const Json* idValue = member(value, "id");
    const Json* typeValue = member(value, "type");
    if (!idValue || !idValue->is_string() || !typeValue || !typeValue->is_string()) return;

    // The item is built as a mutable Item and is only shared once it is pushed onto out.
    auto item = std::make_shared<Item>();
    item->id = idValue->get<std::string>();
    item->type = typeValue->get<std::string>();
    item->name = string(value, "name");
    // Geometry is clamped on reading. Position is limited to plus or minus 1e6, size to 0..1e6
    // with a default of 1, rotation to plus or minus 360, and opacity to 0..1 with a default of 1.
    item->x = clampedNumber(value, "x", 0, -1000000, 1000000);
    item->y = clampedNumber(value, "y", 0, -1000000, 1000000);
    item->width = clampedNumber(value, "width", 1, 0, 1000000);
    item->height = clampedNumber(value, "height", 1, 0, 1000000);
    item->rotation = clampedNumber(value, "rotation", 0, -360, 360);
    item->flipH = boolean(value, "flipH", false);
    item->flipV = boolean(value, "flipV", false);
    item->locked = boolean(value, "locked", false);
    item->hidden = boolean(value, "hidden", false);
    item->opacity = clampedNumber(value, "opacity", 1, 0, 1);
    const Json& wrap = objectOrEmpty(value, "wrap");
    item->wrap.mode = enumeration(wrap, "mode", WrapMode::None);
    item->wrap.offset = number(wrap, "offset", 0);
    item->wrap.extra = unknownMembers(wrap, {"mode", "offset"});
    item->altText = nullableString(value, "altText");

    if (item->type == "text") {
        TextFrameData text;
        text.storyId = string(value, "storyId");
        text.columns =
            columnsFromJson(objectOrEmpty(value, "columns"), Columns{1, 12, Json::object()});
        text.insets = insetsFromJson(objectOrEmpty(value, "insets"), Insets{4, 4, 4, 4});
        text.verticalAlign = enumeration(value, "verticalAlign", VerticalAlign::Top);
        text.fill = fillFromJson(objectOrEmpty(value, "fill"));
        text.stroke = strokeFromJson(objectOrEmpty(value, "stroke"));
        text.autoFit = enumeration(value, "autoFit", AutoFit::None);
        text.ignoreWrap = boolean(value, "ignoreWrap", false);
        item->data = std::move(text);
        item->extra = unknownItemMembers(value, {"storyId", "columns", "insets", "verticalAlign",
                                                 "fill", "stroke", "autoFit", "ignoreWrap"});
    } else if (item->type == "image") {
        ImageData image;
        image.assetId = nullableString(value, "assetId");
        const Json& content = objectOrEmpty(value, "content");
        // A missing content size defaults to the item's own clamped width and height. An image
        // without a content box therefore gets a box of the frame's size at offset 0, 0.
        image.content = {number(content, "x", 0), number(content, "y", 0),
                         number(content, "width", item->width),
                         number(content, "height", item->height)};
        image.contentExtra = unknownMembers(content, {"x", "y", "width", "height"});
        image.fit = enumeration(value, "fit", ImageFit::Fill);
        image.clip = shapeGeometryFromJson(objectOrEmpty(value, "clip"));
        image.fill = fillFromJson(objectOrEmpty(value, "fill"));
        image.stroke = strokeFromJson(objectOrEmpty(value, "stroke"));
        item->data = std::move(image);
        item->extra =
            unknownItemMembers(value, {"assetId", "content", "fit", "clip", "fill", "stroke"});
    } else if (item->type == "shape") {
        ShapeData shape;
        shape.geometry = shapeGeometryFromJson(objectOrEmpty(value, "geometry"));
        shape.fill = fillFromJson(objectOrEmpty(value, "fill"));
        shape.stroke = strokeFromJson(objectOrEmpty(value, "stroke"));
        shape.arrowStart = enumeration(value, "arrowStart", Arrowhead::None);
        shape.arrowEnd = enumeration(value, "arrowEnd", Arrowhead::None);
        item->data = std::move(shape);
        item->extra =
            unknownItemMembers(value, {"geometry", "fill", "stroke", "arrowStart", "arrowEnd"});
    } else if (item->type == "group") {
        GroupData group;
        // The angle is read before the depth test, but it is only stored when the group itself is
        // kept.
        if (auto angle = optNumber(value, "angle")) group.angle = std::clamp(*angle, -360.0, 360.0);
        // Depth is not increased when flattening, so any groups among these children are also at
        // the limit and are flattened in turn. The group's own id, name, position and angle are
        // discarded.
        if (depth >= kMaxGroupDepth) {
            // Too deep: the children replace the group in this list.
            readItems(listOrEmpty(value, "children"), depth, out);
            return;
        }
        // Each level of nesting adds 1 to depth, so a group read at depth d reads its children at
        // d + 1.
        readItems(listOrEmpty(value, "children"), depth + 1, group.children);
        // A group never carries its own rotation or flips.
        item->rotation = 0;
        item->flipH = item->flipV = false;
        item->data = std::move(group);
        item->extra = unknownItemMembers(value, {"children", "angle"});
    } else if (item->type == "table") {
        // A table item takes its rows, columns, cells, borders and header count straight from the
        // item object rather than from a nested member.
        item->data = tableFromJson(value);
        item->extra = unknownItemMembers(value, {"rows", "cols", "cells", "borders", "headerRows"});
    } else if (item->type == "custom") {
        CustomData custom;
        custom.kind = string(value, "kind");
        // Fill and stroke stay unset unless they are present as objects. The other item types, by
        // contrast, always get a default fill and stroke.
        if (const Json* fill = member(value, "fill"); fill && fill->is_object())
            custom.fill = fillFromJson(*fill);
        if (const Json* stroke = member(value, "stroke"); stroke && stroke->is_object())
            custom.stroke = strokeFromJson(*stroke);
        item->data = std::move(custom);
        item->extra = unknownItemMembers(value, {"kind", "fill", "stroke"});
    } else {
        // An unknown type keeps its common members and puts everything else in extra, and its data
        // stays at its default value. It is written back with its common members filled in plus
        // the preserved extra.
        item->extra = unknownItemMembers(value, {});
    }
    out.push_back(std::move(item));
}

void readItems(const Json& list, int depth, ItemList& out) {
    // A non-array input reads as no items.
    if (!list.is_array()) return;
    for (const auto& entry : list)
        readItem(entry, depth, out);
}

} // namespace

Json toJson(const Item& item) {
    // The common members are written for every item, defaults included, so a round trip turns a
    // sparse item into a full one.
    Json j = {{"id", item.id},
              {"name", item.name},
              {"x", item.x},
              {"y", item.y},
              {"width", item.width},
              {"height", item.height},
              {"rotation", item.rotation},
              {"flipH", item.flipH},
              {"flipV", item.flipV},
              {"locked", item.locked},
              {"hidden", item.hidden},
              {"opacity", item.opacity},
              {"wrap", withExtra({{"mode", name(item.wrap.mode)}, {"offset", item.wrap.offset}},
                                 item.wrap.extra)},
              {"type", item.type}};
    if (item.altText) j["altText"] = *item.altText;

    // Dispatches on the payload type held in data. An item of unknown type matches no branch and
    // carries only its common members and extra.
    if (const auto* text = item.as<TextFrameData>()) {
        j["storyId"] = text->storyId;
        j["columns"] = columnsToJson(text->columns);
        j["insets"] = insetsToJson(text->insets);
        j["verticalAlign"] = name(text->verticalAlign);
        j["fill"] = toJson(text->fill);
        j["stroke"] = toJson(text->stroke);
        j["autoFit"] = name(text->autoFit);
        j["ignoreWrap"] = text->ignoreWrap;
    } else if (const auto* image = item.as<ImageData>()) {
        j["assetId"] = nullable(image->assetId);
        j["content"] = withExtra({{"x", image->content.x},
                                  {"y", image->content.y},
                                  {"width", image->content.width},
                                  {"height", image->content.height}},
                                 image->contentExtra);
        j["fit"] = name(image->fit);
        j["clip"] = toJson(image->clip);
        j["fill"] = toJson(image->fill);
        j["stroke"] = toJson(image->stroke);
    } else if (const auto* shape = item.as<ShapeData>()) {
        j["geometry"] = toJson(shape->geometry);
        j["fill"] = toJson(shape->fill);
        j["stroke"] = toJson(shape->stroke);
        j["arrowStart"] = name(shape->arrowStart);
        j["arrowEnd"] = name(shape->arrowEnd);
    } else if (const auto* group = item.as<GroupData>()) {
        j["children"] = itemsToJson(group->children);
        // The angle is omitted when unset, which matches the optional read in readItem.
        if (group->angle) j["angle"] = *group->angle;
    } else if (const auto* table = item.as<TableData>()) {
        // The table's members are copied to the top level of the item, beside the common members.
        Json t = tableToJson(*table);
        for (auto it = t.begin(); it != t.end(); ++it)
            j[it.key()] = it.value();
    } else if (const auto* custom = item.as<CustomData>()) {
        j["kind"] = custom->kind;
        if (custom->fill) j["fill"] = toJson(*custom->fill);
        if (custom->stroke) j["stroke"] = toJson(*custom->stroke);
    }
    return withExtra(std::move(j), item.extra);
}

ItemPtr itemFromJson(const Json& value) {
    ItemList items;
    // Reads at depth 0 and returns null when readItem rejects the value, otherwise the first item
    // it produced.
    readItem(value, 0, items);
    return items.empty() ? nullptr : items.front();
}

// ---- Text.

Json toJson(const Run& run) {
    // The model holds run text as UTF-16, and it is converted to UTF-8 for the file.
    Json j = {{"text", utf16ToUtf8(run.text)},
              {"styleId", nullable(run.styleId)},
              {"props", run.props.is_object() ? run.props : Json::object()}};
    // The field and the link are written only when they are set.
    if (run.field) j["field"] = name(*run.field);
    if (run.link) j["link"] = *run.link;
    return withExtra(std::move(j), run.extra);
}

Run runFromJson(const Json& value) {
    Run run;
    run.text = utf8ToUtf16(string(value, "text"));
    run.styleId = nullableString(value, "styleId");
    run.props = objectOrEmpty(value, "props");
    if (const Json* field = member(value, "field"); field && field->is_string()) {
        // An unrecognised field name leaves the run without a field. Because "field" is a known
        // member, the unrecognised name is not kept in extra either.
        run.field = fromName<FieldKind>(field->get_ref<const std::string&>());
    }
    run.link = nullableString(value, "link");
    run.extra = unknownMembers(value, {"text", "styleId", "props", "field", "link"});
    return run;
}

Json toJson(const Paragraph& paragraph) {
    Json runs = Json::array();
    for (const auto& run : paragraph.runs)
        runs.push_back(toJson(run));
    return withExtra({{"styleId", nullable(paragraph.styleId)},
                      {"props", paragraph.props.is_object() ? paragraph.props : Json::object()},
                      {"runs", std::move(runs)}},
                     paragraph.extra);
}

Paragraph paragraphFromJson(const Json& value) {
    Paragraph paragraph;
    paragraph.styleId = nullableString(value, "styleId");
    paragraph.props = objectOrEmpty(value, "props");
    // Runs without a string "text" member are skipped rather than read as empty runs.
    for (const auto& run : listOrEmpty(value, "runs")) {
        const Json* text = member(run, "text");
        if (text && text->is_string()) paragraph.runs.push_back(runFromJson(run));
    }
    // A paragraph always has at least one run, so an empty or fully invalid runs list yields one
    // default run.
    if (paragraph.runs.empty()) paragraph.runs.emplace_back();
    paragraph.extra = unknownMembers(value, {"styleId", "props", "runs"});
    return paragraph;
}

Json toJson(const Story& story) {
    Json paragraphs = Json::array();
    for (const auto& paragraph : story.paragraphs)
        paragraphs.push_back(toJson(*paragraph));
    return withExtra(
        {{"id", story.id}, {"frameIds", story.frameIds}, {"paragraphs", std::move(paragraphs)}},
        story.extra);
}

Story storyFromJson(const Json& value) {
    Story story;
    // When the story comes from the publication's table, the readTable lambda replaces this id
    // with the table key.
    story.id = string(value, "id");
    // Frame ids that are not strings are skipped; the rest keep their order.
    for (const auto& frameId : listOrEmpty(value, "frameIds")) {
        if (frameId.is_string()) story.frameIds.push_back(frameId.get<std::string>());
    }
    std::vector<ParagraphPtr> paragraphs;
    for (const auto& paragraph : listOrEmpty(value, "paragraphs")) {
        if (paragraph.is_object()) {
            paragraphs.push_back(std::make_shared<const Paragraph>(paragraphFromJson(paragraph)));
        }
    }
    // A story always has at least one paragraph. An empty or fully invalid list yields one
    // paragraph from makeParagraph.
    if (paragraphs.empty())
        paragraphs.push_back(std::make_shared<const Paragraph>(makeParagraph()));
    // Each paragraph is already a shared immutable node, so the list holds shared pointers that
    // later versions of the story can reuse.
    story.paragraphs = ParagraphList(paragraphs.begin(), paragraphs.end());
    story.extra = unknownMembers(value, {"id", "frameIds", "paragraphs"});
    return story;
}

// ---- Styles, swatches, assets.

Json toJson(const ParagraphStyle& style) {
    // The para and char members are kept as raw JSON objects and are written back as they are.
    return withExtra({{"id", style.id},
                      {"name", style.name},
                      {"basedOn", nullable(style.basedOn)},
                      {"nextStyleId", nullable(style.nextStyleId)},
                      {"para", style.para},
                      {"char", style.chars}},
                     style.extra);
}

ParagraphStyle paragraphStyleFromJson(const Json& value) {
    ParagraphStyle style;
    style.id = string(value, "id");
    style.name = string(value, "name");
    // basedOn and nextStyleId are read only as names; nothing here checks that the styles they
    // name exist.
    style.basedOn = nullableString(value, "basedOn");
    style.nextStyleId = nullableString(value, "nextStyleId");
    style.para = objectOrEmpty(value, "para");
    style.chars = objectOrEmpty(value, "char");
    style.extra = unknownMembers(value, {"id", "name", "basedOn", "nextStyleId", "para", "char"});
    return style;
}

Json toJson(const CharacterStyle& style) {
    return withExtra({{"id", style.id},
                      {"name", style.name},
                      {"basedOn", nullable(style.basedOn)},
                      {"char", style.chars}},
                     style.extra);
}

CharacterStyle characterStyleFromJson(const Json& value) {
    CharacterStyle style;
    style.id = string(value, "id");
    style.name = string(value, "name");
    style.basedOn = nullableString(value, "basedOn");
    style.chars = objectOrEmpty(value, "char");
    style.extra = unknownMembers(value, {"id", "name", "basedOn", "char"});
    return style;
}

Json toJson(const Swatch& swatch) {
    return withExtra({{"id", swatch.id}, {"name", swatch.name}, {"color", toJson(swatch.color)}},
                     swatch.extra);
}

Swatch swatchFromJson(const Json& value) {
    Swatch swatch;
    swatch.id = string(value, "id");
    swatch.name = string(value, "name");
    swatch.color = colorFromJson(objectOrEmpty(value, "color"));
    // A swatch holds a real colour; a reference inside a swatch cannot be resolved.
    if (swatch.color.space == ColorSpace::Swatch) swatch.color = black();
    swatch.extra = unknownMembers(value, {"id", "name", "color"});
    return swatch;
}

Json toJson(const Asset& asset) {
    Json j = {
        {"id", asset.id}, {"kind", name(asset.kind)}, {"mime", asset.mime}, {"name", asset.name}};
    // Pixel sizes are written only when known, which matches the optional read in assetFromJson.
    if (asset.pixelWidth) j["pixelWidth"] = *asset.pixelWidth;
    if (asset.pixelHeight) j["pixelHeight"] = *asset.pixelHeight;
    j["byteLength"] = asset.byteLength;
    return withExtra(std::move(j), asset.extra);
}

Asset assetFromJson(const Json& value) {
    Asset asset;
    asset.id = string(value, "id");
    asset.kind = enumeration(value, "kind", AssetKind::Image);
    asset.mime = string(value, "mime");
    asset.name = string(value, "name");
    asset.pixelWidth = optNumber(value, "pixelWidth");
    asset.pixelHeight = optNumber(value, "pixelHeight");
    // A missing or negative byte length reads as 0.
    asset.byteLength = std::max(0.0, number(value, "byteLength", 0));
    asset.extra = unknownMembers(
        value, {"id", "kind", "mime", "name", "pixelWidth", "pixelHeight", "byteLength"});
    return asset;
}

// ---- Page setup, pages, masters, sections.

Json toJson(const PageSetup& setup) {
    const auto& m = setup.margins;
    const auto& grid = setup.baselineGrid;
    // The booklet is written as null when absent; pageSetupFromJson treats null, like any
    // non-object, as no booklet.
    Json booklet = nullptr;
    if (setup.booklet) {
        booklet = withExtra({{"sheetPaperId", setup.booklet->sheetPaperId},
                             {"sheetWidth", setup.booklet->sheetWidth},
                             {"sheetHeight", setup.booklet->sheetHeight},
                             {"creep", setup.booklet->creep}},
                            setup.booklet->extra);
    }
    return withExtra(
        {{"paperId", setup.paperId},
         {"width", setup.width},
         {"height", setup.height},
         {"margins",
          withExtra(
              {{"top", m.top}, {"bottom", m.bottom}, {"inside", m.inside}, {"outside", m.outside}},
              m.extra)},
         {"columns", columnsToJson(setup.columns)},
         {"bleed", setup.bleed},
         {"facingPages", setup.facingPages},
         {"baselineGrid",
          withExtra(
              {{"enabled", grid.enabled}, {"start", grid.start}, {"increment", grid.increment}},
              grid.extra)},
         {"binding", name(setup.binding)},
         {"bindingEdge", name(setup.bindingEdge)},
         {"booklet", std::move(booklet)}},
        setup.extra);
}

PageSetup pageSetupFromJson(const Json& value) {
    PageSetup setup;
    setup.paperId = string(value, "paperId", "custom");
    // Page width and height are clamped to 1..14400, so a zero or negative size never reaches the
    // model. Margins and the baseline grid values are taken as they are.
    setup.width = clampedNumber(value, "width", 612, 1, 14400);
    setup.height = clampedNumber(value, "height", 792, 1, 14400);
    const Json& m = objectOrEmpty(value, "margins");
    setup.margins.top = number(m, "top", 36);
    setup.margins.bottom = number(m, "bottom", 36);
    setup.margins.inside = number(m, "inside", 36);
    setup.margins.outside = number(m, "outside", 36);
    setup.margins.extra = unknownMembers(m, {"top", "bottom", "inside", "outside"});
    setup.columns =
        columnsFromJson(objectOrEmpty(value, "columns"), Columns{1, 18, Json::object()});
    setup.bleed = std::max(0.0, number(value, "bleed", 9));
    const Json& grid = objectOrEmpty(value, "baselineGrid");
    setup.baselineGrid.enabled = boolean(grid, "enabled", false);
    setup.baselineGrid.start = number(grid, "start", 36);
    setup.baselineGrid.increment = number(grid, "increment", 14);
    setup.baselineGrid.extra = unknownMembers(grid, {"enabled", "start", "increment"});
    setup.binding = enumeration(value, "binding", Binding::None);
    setup.bindingEdge = enumeration(value, "bindingEdge", BindingEdge::Left);
    // A binding implies facing pages, so a saddle or side binding reads as facing even with
    // "facingPages": false. This line needs binding to have been read first.
    setup.facingPages = boolean(value, "facingPages", false) || setup.binding != Binding::None;
    const Json& booklet = objectOrEmpty(value, "booklet");
    auto sheetWidth = optNumber(booklet, "sheetWidth");
    auto sheetHeight = optNumber(booklet, "sheetHeight");
    auto creep = optNumber(booklet, "creep");
    // A booklet is kept only when sheetWidth, sheetHeight and creep are all finite numbers. A
    // missing sheetPaperId then reads as an empty string.
    if (sheetWidth && sheetHeight && creep) {
        setup.booklet = BookletSetup{
            string(booklet, "sheetPaperId"), *sheetWidth, *sheetHeight, *creep,
            unknownMembers(booklet, {"sheetPaperId", "sheetWidth", "sheetHeight", "creep"})};
    }
    setup.extra =
        unknownMembers(value, {"paperId", "width", "height", "margins", "columns", "bleed",
                               "facingPages", "baselineGrid", "binding", "bindingEdge", "booklet"});
    return setup;
}

Json toJson(const Publication& publication) {
    const auto& meta = publication.meta;
    // Every top-level member is written each time, so the output always carries the format, the
    // pages and the setup that publicationFromJson requires.
    Json masters = Json::array();
    for (const auto& master : publication.masters) {
        // A master without a left side is written with "left": null.
        Json left = nullptr;
        if (master->left) {
            left = withExtra({{"items", itemsToJson(master->left->items)},
                              {"guides", guidesToJson(master->left->guides)}},
                             master->left->extra);
        }
        masters.push_back(withExtra({{"id", master->id},
                                     {"name", master->name},
                                     {"items", itemsToJson(master->items)},
                                     {"guides", guidesToJson(master->guides)},
                                     {"left", std::move(left)}},
                                    master->extra));
    }
    Json pages = Json::array();
    for (const auto& page : publication.pages) {
        pages.push_back(withExtra({{"id", page->id},
                                   {"masterId", nullable(page->masterId)},
                                   {"items", itemsToJson(page->items)},
                                   {"guides", guidesToJson(page->guides)},
                                   {"suppressFolio", page->suppressFolio}},
                                  page->extra));
    }
    Json sections = Json::array();
    for (const auto& section : publication.sections) {
        sections.push_back(withExtra({{"id", section.id},
                                      {"name", section.name},
                                      {"startPageId", section.startPageId},
                                      {"numberStart", section.numberStart},
                                      {"format", name(section.format)},
                                      {"prefix", section.prefix}},
                                     section.extra));
    }
    // Generic over the id tables: each entry becomes a member named by its key and holding that
    // record's JSON.
    auto table = [](const auto& map) {
        Json object = Json::object();
        for (const auto& [id, value] : map)
            object[id] = toJson(*value);
        return object;
    };
    Json swatches = Json::array();
    for (const auto& swatch : publication.swatches)
        swatches.push_back(toJson(swatch));

    return withExtra({{"format", publication.format},
                      {"version", publication.version},
                      {"id", publication.id},
                      {"meta", withExtra({{"title", meta.title},
                                          {"author", meta.author},
                                          {"lang", meta.lang},
                                          {"created", meta.created},
                                          {"modified", meta.modified}},
                                         meta.extra)},
                      {"setup", toJson(publication.setup)},
                      {"units", publication.units},
                      {"masters", std::move(masters)},
                      {"pages", std::move(pages)},
                      {"sections", std::move(sections)},
                      {"stories", table(publication.stories)},
                      {"paragraphStyles", table(publication.paragraphStyles)},
                      {"characterStyles", table(publication.characterStyles)},
                      {"defaultParagraphStyleId", publication.defaultParagraphStyleId},
                      {"swatches", std::move(swatches)},
                      {"assets", table(publication.assets)}},
                     publication.extra);
}

Publication publicationFromJson(const Json& value) {
    // The format string must match exactly. Anything else, including a root that is not an object,
    // is rejected before any other field is read.
    if (!value.is_object() || string(value, "format") != kPublicationFormat) {
        throw PublicationReadError("Not a Pagora DTP document.");
    }
    const Json& pageList = listOrEmpty(value, "pages");
    // At least one page must be an object. The page loop keeps every object entry, so this check
    // leaves the pages vector non-empty.
    if (std::none_of(pageList.begin(), pageList.end(),
                     [](const Json& p) { return p.is_object(); })) {
        throw PublicationReadError("Document has no pages.");
    }
    // Unlike the other sub-records, which default when absent, the setup is required to be present
    // as an object.
    const Json* setupValue = member(value, "setup");
    if (!setupValue || !setupValue->is_object())
        throw PublicationReadError("Document has no page setup.");

    Publication publication;
    // The format is set from the constant rather than copied from the file.
    publication.format = kPublicationFormat;
    // Older or missing schema versions are read as the current one.
    publication.version =
        std::max(kPublicationVersion, integer(value, "version", kPublicationVersion));
    publication.id = string(value, "id");
    const Json& meta = objectOrEmpty(value, "meta");
    publication.meta.title = string(meta, "title");
    publication.meta.author = string(meta, "author");
    // A missing language reads as "en".
    publication.meta.lang = string(meta, "lang", "en");
    publication.meta.created = string(meta, "created");
    publication.meta.modified = string(meta, "modified");
    publication.meta.extra =
        unknownMembers(meta, {"title", "author", "lang", "created", "modified"});
    publication.setup = pageSetupFromJson(*setupValue);
    publication.units = string(value, "units", "mm");
    // The match is exact, so units outside this list, including "MM" in capitals, fall back to mm.
    static constexpr std::string_view kUnits[] = {"pt", "mm", "cm", "in", "pc", "px"};
    if (std::find(std::begin(kUnits), std::end(kUnits), publication.units) == std::end(kUnits)) {
        publication.units = "mm";
    }

    for (const auto& entry : listOrEmpty(value, "masters")) {
        if (!entry.is_object()) continue;
        auto master = std::make_shared<MasterPage>();
        master->id = string(entry, "id");
        master->name = string(entry, "name");
        // Missing items or guides are passed on as JSON null and read as empty lists.
        master->items = itemsFromJson(member(entry, "items") ? *member(entry, "items") : Json());
        master->guides =
            guidesFromJson(member(entry, "guides") ? *member(entry, "guides") : Json());
        const Json* left = member(entry, "left");
        // The left side is kept only when both its items and its guides are arrays. Otherwise it
        // is dropped, and because "left" is a known member it is not kept in extra either.
        if (left && left->is_object() && member(*left, "items") &&
            member(*left, "items")->is_array() && member(*left, "guides") &&
            member(*left, "guides")->is_array()) {
            master->left = MasterLeftSide{itemsFromJson(*member(*left, "items")),
                                          guidesFromJson(*member(*left, "guides")),
                                          unknownMembers(*left, {"items", "guides"})};
        }
        master->extra = unknownMembers(entry, {"id", "name", "items", "guides", "left"});
        publication.masters.push_back(std::move(master));
    }
    // Pages must be read before sections, because the section loop checks each start page against
    // this list.
    for (const auto& entry : pageList) {
        if (!entry.is_object()) continue;
        auto page = std::make_shared<Page>();
        page->id = string(entry, "id");
        page->masterId = nullableString(entry, "masterId");
        page->items = itemsFromJson(member(entry, "items") ? *member(entry, "items") : Json());
        page->guides = guidesFromJson(member(entry, "guides") ? *member(entry, "guides") : Json());
        page->suppressFolio = boolean(entry, "suppressFolio", false);
        page->extra = unknownMembers(entry, {"id", "masterId", "items", "guides", "suppressFolio"});
        publication.pages.push_back(std::move(page));
    }
    for (const auto& entry : listOrEmpty(value, "sections")) {
        // A missing format or an unrecognised format name leaves format empty, which makes the
        // section invalid below.
        auto format =
            member(entry, "format") && member(entry, "format")->is_string()
                ? fromName<NumberFormat>(member(entry, "format")->get_ref<const std::string&>())
                : std::nullopt;
        std::string startPageId = string(entry, "startPageId");
        bool pageExists = std::any_of(publication.pages.begin(), publication.pages.end(),
                                      [&](const PagePtr& p) { return p->id == startPageId; });
        // A section is skipped unless it has a string id, a start page that exists, a known format
        // and a numeric numberStart. Its name and prefix may be missing, and a non-object entry
        // fails the first check.
        if (!member(entry, "id") || !member(entry, "id")->is_string() || !pageExists || !format ||
            !optNumber(entry, "numberStart")) {
            continue;
        }
        Section section;
        section.id = string(entry, "id");
        section.name = string(entry, "name");
        section.startPageId = startPageId;
        // numberStart is rounded and clamped to 0..99999.
        section.numberStart = integer(entry, "numberStart", 1, 0, 99999);
        section.format = *format;
        // The prefix is cut to its first 64 UTF-16 code units and then converted back to UTF-8.
        section.prefix = utf16ToUtf8(utf8ToUtf16(string(entry, "prefix")).substr(0, 64));
        section.extra =
            unknownMembers(entry, {"id", "name", "startPageId", "numberStart", "format", "prefix"});
        publication.sections.push_back(std::move(section));
    }
    // Tables keyed by id: the key is the id, whatever the value says.
    auto readTable = [&](std::string_view key, auto read, auto& table) {
        // Works for each record type. read turns a value into a record, the record's id is
        // overwritten with the key, and the record is stored as a shared const node. Values that
        // are not objects are skipped.
        const Json& object = objectOrEmpty(value, key);
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().is_object()) continue;
            auto record = read(it.value());
            record.id = it.key();
            table.put(it.key(), std::make_shared<const decltype(record)>(std::move(record)));
        }
    };
    readTable("stories", storyFromJson, publication.stories);
    readTable("paragraphStyles", paragraphStyleFromJson, publication.paragraphStyles);
    readTable("characterStyles", characterStyleFromJson, publication.characterStyles);
    // The default paragraph style id is not checked against paragraphStyles here.
    publication.defaultParagraphStyleId = string(value, "defaultParagraphStyleId", "ps_normal");
    for (const auto& entry : listOrEmpty(value, "swatches")) {
        // Swatches that are not objects are skipped, and the rest keep their file order.
        if (entry.is_object()) publication.swatches.push_back(swatchFromJson(entry));
    }
    const Json& assets = objectOrEmpty(value, "assets");
    for (auto it = assets.begin(); it != assets.end(); ++it) {
        // Assets without a string mime are skipped, and so are entries that are not objects, since
        // member returns null for them.
        const Json* mime = member(it.value(), "mime");
        if (!mime || !mime->is_string()) continue;
        Asset asset = assetFromJson(it.value());
        asset.id = it.key();
        publication.assets.put(it.key(), std::make_shared<const Asset>(std::move(asset)));
    }
    // Every other top-level member is kept here so that toJson(Publication) writes it back.
    publication.extra =
        unknownMembers(value, {"format", "version", "id", "meta", "setup", "units", "masters",
                               "pages", "sections", "stories", "paragraphStyles", "characterStyles",
                               "defaultParagraphStyleId", "swatches", "assets"});
    return publication;
}

std::string writePublicationJson(const Publication& publication) {
    // Builds the JSON tree with toJson(Publication), then turns it into text with writeJson.
    return writeJson(toJson(publication));
}

Publication readPublicationJson(std::string_view text) {
    // Any failure while parsing is left to parseJson. A parsed document that fails
    // publicationFromJson's format, page or setup checks throws PublicationReadError.
    return publicationFromJson(parseJson(text));
}

} // namespace pagora::model
