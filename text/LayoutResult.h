#pragma once
// The result of laying out a publication: each text frame's columns and assembled lines, each
// story's chain and overflow, and (later) each table's geometry. A plain immutable record read by
// rendering, export, hit testing and the editor.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Story.h"
#include "text/Assemble.h"

namespace pagora::text {

// One column rectangle of a frame, in frame-local points.
struct ColumnRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const ColumnRect&) const = default;
};

// The layout of one frame (or of a master frame on one page). Coordinates are frame-local: the
// origin is the frame's top-left corner before its rotation, x right, y down.
struct FrameLayout {
    std::string frameId;
    std::string storyId;
    std::optional<std::string> pageId; // set for page frames and master frames laid out per page
    std::vector<ColumnRect> columns;
    std::vector<LineLayout> lines; // in flow order
    // The first line's start and the last line's end; a frame without lines has both at the end
    // of the frame before it ({0, 0} for the first).
    model::TextPosition start;
    model::TextPosition end;
    bool overflow = false;    // only on the last frame of a chain whose story did not fit
    double contentHeight = 0; // largest line bottom below its column top
    double fontScale = 1;     // the autofit scale of the chain
};

// The chain a story was laid out through.
struct StoryLayout {
    std::string storyId;
    std::vector<std::string> frameIds; // frame keys in chain order
    bool overflow = false;
};

// The layout of a table; filled in by table layout.
struct TableLayout {
    std::string tableId;
};

// The maps compare transparently, so callers holding a string_view look up without a copy.
struct LayoutResult {
    std::map<std::string, FrameLayout, std::less<>> frames; // by frame key
    std::map<std::string, StoryLayout, std::less<>> stories;
    std::map<std::string, TableLayout, std::less<>> tables;
};

// The key of a master frame laid out for one page: page id + "/" + frame id.
std::string frameLayoutKey(std::string_view frameId, std::string_view pageId);

// The key of a table cell's text: table id + "#" + row + "." + col.
std::string cellFrameKey(std::string_view tableId, int row, int col);

// The frame layout under `key`, or null.
const FrameLayout* getFrameLayout(const LayoutResult& layout, std::string_view key);

} // namespace pagora::text
