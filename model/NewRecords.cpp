/*
 * Creates new model records: stories, frames, shapes, groups, tables, pages and masters. Each item
 * comes from newItem, which gives it a fresh id prefixed with its type and clamps its size so it
 * is never negative. Tables also create one story per cell and return those stories to the caller,
 * because the table holds only their ids.
 */
#include "model/NewRecords.h"

#include <algorithm>

#include "model/Ids.h"

namespace pagora::model {

namespace {

Item newItem(const char* type, const Rect& box) {
    Item item;
    item.id = makeId(type);
    item.type = type;
    item.x = box.x;
    item.y = box.y;
    // A negative width or height becomes zero, while the position is kept as given.
    item.width = std::max(0.0, box.width);
    item.height = std::max(0.0, box.height);
    return item;
}

} // namespace

// Each line separated by '\n' becomes a paragraph with the same style. For example, "a\nb" gives
// two paragraphs, empty text gives one empty paragraph, and a trailing newline adds an empty last
// paragraph. An empty id gets a generated one.
Story newStory(const std::u16string& text, std::optional<std::string> styleId, std::string id) {
    Story story;
    story.id = id.empty() ? makeId("story") : std::move(id);
    std::vector<ParagraphPtr> paragraphs;
    size_t start = 0;
    while (true) {
        size_t end = text.find(u'\n', start);
        std::u16string line = text.substr(start, end == std::u16string::npos ? end : end - start);
        paragraphs.push_back(
            std::make_shared<const Paragraph>(makeParagraph(std::move(line), styleId)));
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    story.paragraphs = ParagraphList(paragraphs.begin(), paragraphs.end());
    return story;
}

Item newTextFrame(const Rect& box, std::string storyId) {
    Item item = newItem("text", box);
    TextFrameData text;
    text.storyId = std::move(storyId);
    item.data = std::move(text);
    return item;
}

Item newImageFrame(const Rect& box, std::optional<std::string> assetId) {
    Item item = newItem("image", box);
    item.wrap = {WrapMode::Box, 6, Json::object()};
    ImageData image;
    image.assetId = std::move(assetId);
    // The content rectangle uses the clamped frame size, with its origin at the frame's top-left.
    image.content = {0, 0, item.width, item.height};
    item.data = std::move(image);
    return item;
}

Item newShape(const Rect& box, ShapeGeometry geometry) {
    Item item = newItem("shape", box);
    ShapeData shape;
    // Lines get only a black stroke of width 1. Every other kind gets a blue fill and a darker
    // blue stroke.
    if (geometry.kind == ShapeKind::Line) {
        shape.stroke = solidStroke(black(), 1);
    } else {
        shape.fill = solidFill(rgb(0.27, 0.45, 0.77));
        shape.stroke = solidStroke(rgb(0.18, 0.33, 0.6), 1);
    }
    shape.geometry = std::move(geometry);
    item.data = std::move(shape);
    return item;
}

Item newGroup(ItemList children, const Rect& box) {
    Item item = newItem("group", box);
    GroupData group;
    group.children = std::move(children);
    item.data = std::move(group);
    return item;
}

NewTable newTable(const Rect& box, int rows, int columns) {
    // At least one row and one column are always made.
    rows = std::max(1, rows);
    columns = std::max(1, columns);
    NewTable result{newItem("table", box), {}};
    TableData table;
    // Rows and columns split the clamped frame size evenly. For example, a height of 100 with 4
    // rows gives rows of 25.
    const double rowHeight = result.table.height / rows;
    const double columnWidth = result.table.width / columns;
    table.rows.assign(size_t(rows), TableRow{rowHeight, Json::object()});
    table.cols.assign(size_t(columns), TableColumn{columnWidth, Json::object()});
    for (int r = 0; r < rows; ++r) {
        std::vector<TableCell> line;
        for (int c = 0; c < columns; ++c) {
            Story story = newStory();
            TableCell cell;
            cell.storyId = story.id;
            line.push_back(std::move(cell));
            // The cell stories are returned in row order for the caller to store. Each cell keeps
            // only the id of its story.
            result.cellStories.push_back(std::move(story));
        }
        table.cells.push_back(std::move(line));
    }
    const Border black075{black(), 0.75, Json::object()};
    // A grid needs one more line than cells on each axis, so 2 rows by 3 columns gives 3
    // horizontal and 4 vertical borders.
    table.borders.horizontal.assign(size_t(rows) + 1, black075);
    table.borders.vertical.assign(size_t(columns) + 1, black075);
    result.table.data = std::move(table);
    return result;
}

Page newPage(std::string masterId) {
    Page page;
    page.id = makeId("page");
    page.masterId = std::move(masterId);
    return page;
}

MasterPage newMaster(std::string name, std::string id) {
    MasterPage master;
    // An empty id gets a generated one, while newPublication passes the fixed master_a.
    master.id = id.empty() ? makeId("master") : std::move(id);
    master.name = std::move(name);
    return master;
}

} // namespace pagora::model
