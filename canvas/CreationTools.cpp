/*
 * Turns a creation tool's press and release into an item's box and inserts the matching new item
 * into a publication. createdShape picks the box: a default size for a click, a line box with
 * flips for the line tool, else a drag box shaped by shift and alt. insertCreated then builds a
 * text frame with its story, an image frame, a 3 × 3 table with its cell stories, or a shape from
 * the tool's defaults, and returns the new item's id. sizeLabel and creationLabel give the text
 * shown for a size and for an insertion.
 */
#include "canvas/CreationTools.h"

#include <cmath>

#include "canvas/ObjectGestures.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"

namespace pagora::canvas {

namespace {

// A release closer than this to the press is a click.
constexpr double kClickPx = 4;

// Shape defaults per tool name; nullopt marks a tool that makes no shape, which both creationLabel
// and insertCreated rely on.
std::optional<model::ShapeGeometry> shapeGeometry(const std::string& tool) {
    model::ShapeGeometry g;
    if (tool == "rect") {
        g.kind = model::ShapeKind::Rect;
        g.cornerRadius = 0;
    } else if (tool == "ellipse") {
        g.kind = model::ShapeKind::Ellipse;
    } else if (tool == "line") {
        g.kind = model::ShapeKind::Line;
    } else if (tool == "polygon") {
        g.kind = model::ShapeKind::Polygon;
        g.sides = 6;
    } else if (tool == "star") {
        g.kind = model::ShapeKind::Star;
        g.points = 5;
        g.innerRatio = 0.45;
    } else {
        return std::nullopt;
    }
    return g;
}

} // namespace

bool isCreationTool(const std::string& tool) {
    // Every tool name other than these three counts as creating, unknown names included.
    return tool != "select" && tool != "hand" && tool != "zoom";
}

model::Point defaultItemSize(const std::string& tool) {
    if (tool == "text") return {180, 72};
    if (tool == "image") return {144, 108};
    if (tool == "line") return {108, 0};
    if (tool == "table") return {216, 72};
    // Any other tool, shapes included, defaults to a 72 × 72 box.
    return {72, 72};
}

model::Rect dragBox(model::Point start, model::Point current, bool shift, bool alt) {
    const double dx = current.x - start.x, dy = current.y - start.y;
    if (shift) {
        // Shift makes a square with the larger drag extent as its side, grown in the drag's
        // direction: start (10, 10) to (4, 30) gives side 20 and a box at (−10, 10).
        const double side = std::max(std::fabs(dx), std::fabs(dy));
        const double sx = dx < 0 ? -side : side, sy = dy < 0 ? -side : side;
        // Alt grows the box from the press point as its centre, so each side is twice the drag
        // extent.
        if (alt) return {start.x - side, start.y - side, 2 * side, 2 * side};
        return {std::min(start.x, start.x + sx), std::min(start.y, start.y + sy), side, side};
    }
    if (alt)
        return {start.x - std::fabs(dx), start.y - std::fabs(dy), 2 * std::fabs(dx),
                2 * std::fabs(dy)};
    return {std::min(start.x, current.x), std::min(start.y, current.y), std::fabs(dx),
            std::fabs(dy)};
}

CreatedShape createdShape(const std::string& tool, model::Point start, model::Point end, bool shift,
                          bool alt, double clickPx) {
    CreatedShape out;
    // A click ignores shift and alt and places the tool's default size with its top-left at the
    // press point.
    if (clickPx < kClickPx) {
        const model::Point size = defaultItemSize(tool);
        out.box = {start.x, start.y, size.x, size.y};
        return out;
    }
    if (tool == "line") {
        // A line keeps its direction through the flips; shift snaps the end to a multiple of 45
        // degrees first.
        const LineBox line = lineBox(start, shift ? constrain45(start, end) : end);
        out.box = line.box;
        out.flipH = line.flipH;
        out.flipV = line.flipV;
        return out;
    }
    out.box = dragBox(start, end, shift, alt);
    // If either side is under 1, both are raised to at least 4 and a larger side is kept: 100 ×
    // 0.5 becomes 100 × 4.
    if (out.box.width < 1 || out.box.height < 1) {
        out.box.width = std::max(out.box.width, 4.0);
        out.box.height = std::max(out.box.height, 4.0);
    }
    return out;
}

std::string sizeLabel(double width, double height, model::Unit unit) {
    const int decimals = unit == model::Unit::In ? 2 : 1;
    const auto fixed = [&](double points) {
        const double v = model::fromPoints(points, unit);
        const double f = std::pow(10.0, decimals);
        // Rounds half up to the shown decimals, two for inches and one for other units, before
        // printing.
        const double r = std::floor(v * f + 0.5) / f;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, r);
        return std::string(buffer);
    };
    return fixed(width) + " \u00d7 " + fixed(height) + " " + std::string(model::unitLabel(unit));
}

std::optional<std::string> creationLabel(const std::string& tool) {
    if (tool == "text") return "Insert text box";
    if (tool == "image") return "Insert picture frame";
    if (tool == "table") return "Insert table";
    if (shapeGeometry(tool)) return "Insert shape";
    return std::nullopt;
}

std::string insertCreated(model::Publication& working, const std::string& containerId,
                          const std::string& tool, const CreatedShape& shape) {
    if (tool == "text") {
        // The frame is made with the new story's id, and both are inserted together.
        model::Story story = model::newStory();
        model::Item frame = model::newTextFrame(shape.box, story.id);
        const std::string id = frame.id;
        model::insertTextFrameWithStory(working, containerId, std::move(frame), std::move(story));
        return id;
    }
    if (tool == "image") {
        const model::Item frame = model::newImageFrame(shape.box, std::nullopt);
        model::insertItem(working, containerId, frame);
        return frame.id;
    }
    if (tool == "table") {
        model::NewTable table = model::newTable(shape.box, 3, 3);
        model::insertItem(working, containerId, table.table);
        // Each cell's story is stored in the publication apart from the table item.
        for (model::Story& story : table.cellStories)
            model::putStory(working, std::move(story));
        return table.table.id;
    }
    const auto geometry = shapeGeometry(tool);
    // A tool that makes no shape inserts nothing and returns an empty id.
    if (!geometry) return {};
    model::Item item = model::newShape(shape.box, *geometry);
    // Flips are set only by the line tool's box; other shapes keep the default of CreatedShape.
    item.flipH = shape.flipH;
    item.flipV = shape.flipV;
    model::insertItem(working, containerId, item);
    return item.id;
}

} // namespace pagora::canvas
