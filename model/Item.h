#pragma once
// Page items: text boxes, picture frames, shapes, groups, tables and custom items.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Json.h"
#include "model/ShapeGeometry.h"

namespace pagora::model {

struct Item;
using ItemPtr = std::shared_ptr<const Item>;
using ItemList = std::vector<ItemPtr>;

enum class WrapMode { None, Box, Contour, Jump };

// How text in other frames flows around an item.
struct Wrap {
    WrapMode mode = WrapMode::None;
    double offset = 0; // negative values count as 0
    Json extra = Json::object();
    bool operator==(const Wrap&) const = default;
};

struct Insets {
    double top = 0, right = 0, bottom = 0, left = 0;
    Json extra = Json::object();
    bool operator==(const Insets&) const = default;
};

struct Columns {
    int count = 1;
    double gutter = 12;
    Json extra = Json::object();
    bool operator==(const Columns&) const = default;
};

enum class VerticalAlign { Top, Middle, Bottom };
enum class AutoFit { None, Shrink, Grow };
enum class ImageFit { Fill, Fit, Stretch, Center, None };
enum class Arrowhead { None, Arrow, Triangle, Circle, Square, Bar };

struct TextFrameData {
    std::string storyId;
    Columns columns;
    Insets insets{4, 4, 4, 4};
    VerticalAlign verticalAlign = VerticalAlign::Top;
    Fill fill;
    Stroke stroke;
    AutoFit autoFit = AutoFit::None;
    bool ignoreWrap = false;
    bool operator==(const TextFrameData&) const = default;
};

struct ImageData {
    std::optional<std::string> assetId; // null: an empty placeholder frame
    Rect content;                       // where the whole picture lies in the frame's local box
    Json contentExtra = Json::object();
    ImageFit fit = ImageFit::Fill;
    ShapeGeometry clip;
    Fill fill;
    Stroke stroke;
    bool operator==(const ImageData&) const = default;
};

struct ShapeData {
    ShapeGeometry geometry;
    Fill fill;
    Stroke stroke;
    Arrowhead arrowStart = Arrowhead::None;
    Arrowhead arrowEnd = Arrowhead::None;
    bool operator==(const ShapeData&) const = default;
};

struct GroupData {
    ItemList children; // back to front
    std::optional<double> angle;
    bool operator==(const GroupData&) const = default;
};

struct TableRow {
    double height = 0;
    Json extra = Json::object();
    bool operator==(const TableRow&) const = default;
};

struct TableColumn {
    double width = 0;
    Json extra = Json::object();
    bool operator==(const TableColumn&) const = default;
};

struct Border {
    std::optional<Color> color;
    double width = 0;
    Json extra = Json::object();
    bool operator==(const Border&) const = default;
};

struct TableCell {
    std::string storyId;
    int rowSpan = 1;
    int colSpan = 1;
    bool merged = false; // covered by another cell's span
    Fill fill;
    Insets insets{3, 4, 3, 4};
    VerticalAlign verticalAlign = VerticalAlign::Top;
    Json extra = Json::object();
    bool operator==(const TableCell&) const = default;
};

struct TableBorders {
    std::vector<Border> horizontal; // rows + 1, top to bottom
    std::vector<Border> vertical;   // columns + 1, left to right
    Json extra = Json::object();
    bool operator==(const TableBorders&) const = default;
};

struct TableData {
    std::vector<TableRow> rows;
    std::vector<TableColumn> cols;
    std::vector<std::vector<TableCell>> cells; // cells[row][col]
    TableBorders borders;
    int headerRows = 0;
    bool operator==(const TableData&) const = default;
};

struct CustomData {
    std::string kind; // name under which the item kind was registered
    std::optional<Fill> fill;
    std::optional<Stroke> stroke;
    bool operator==(const CustomData&) const = default;
};

// Items of a type this version does not know carry only the common fields; everything else stays
// in `extra` and is written back unchanged.
using ItemData = std::variant<std::monostate, TextFrameData, ImageData, ShapeData, GroupData,
                              TableData, CustomData>;

struct Item {
    std::string id;
    std::string name;
    double x = 0, y = 0, width = 0, height = 0; // the unrotated box
    double rotation = 0;                        // degrees about the box centre
    bool flipH = false, flipV = false;
    bool locked = false;
    bool hidden = false;
    double opacity = 1;
    Wrap wrap;
    std::string type; // "text", "image", "shape", "group", "table", "custom" or unknown
    std::optional<std::string> altText;
    ItemData data;
    Json extra = Json::object();

    bool operator==(const Item&) const = default;

    Rect box() const { return {x, y, width, height}; }

    // The type-specific part, or null when the item is of another type.
    template <class T> const T* as() const { return std::get_if<T>(&data); }
    template <class T> T* as() { return std::get_if<T>(&data); }
};

} // namespace pagora::model
