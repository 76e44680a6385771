#pragma once
// Caret geometry, hit testing and selection rectangles over a finished layout. Every function
// reads only the layout and the publication's paragraph texts, copies no lines and is cheap
// enough to run on every pointer move. Bidirectional text needs no special casing here: the
// lines' grapheme boxes and caret stops already carry visual positions and directions.
//
// All coordinates are frame-local points (origin at the frame's unrotated top-left, y down).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "model/Story.h"
#include "text/LayoutResult.h"

namespace pagora::text {

// One line of a story together with the frame that shows it. The pointers point into the layout
// the line was gathered from and stay valid while that layout lives.
struct StoryLine {
    std::string_view frameKey;
    const FrameLayout* frame = nullptr;
    const LineLayout* line = nullptr;
};

// Where the caret is drawn for a position: the key of the frame showing it, its x, the top of the
// caret and its height, and the direction of the text at the caret.
struct CaretInfo {
    std::string frameId;
    double x = 0;
    double top = 0;
    double height = 0;
    TextFlow direction = TextFlow::LeftToRight;
};

// The selected areas of one frame.
struct FrameSelection {
    std::string frameId;
    std::vector<model::Rect> rects;
};

enum class LineSide { Start, End };

// The lines of a story in flow order, frame by frame along the story's laid-out chain. Empty when
// the layout holds no such story.
std::vector<StoryLine> storyLines(const LayoutResult& layout, std::string_view storyId);

// The line holding a position: among the lines of the position's paragraph the first with
// start ≤ offset < end, else the last ending at the offset. Null when no line holds it.
const StoryLine* lineOf(const std::vector<StoryLine>& lines, model::TextPosition position);

// The caret for a position; none when the story is not laid out or no line holds the position.
std::optional<CaretInfo> caretInfo(const LayoutResult& layout, const model::Publication& document,
                                   std::string_view storyId, model::TextPosition position);

// The position nearest to a frame-local point of the frame layout. A frame without lines gives
// its start position.
model::TextPosition hitTest(const FrameLayout& frameLayout, double x, double y,
                            const model::Publication& document);

// The rectangles covering the text between two positions (in either order), one entry per frame
// key in the order the frames are met. Empty for an empty selection, or a story the publication
// does not hold or the layout did not lay out.
std::vector<FrameSelection> selectionRects(const LayoutResult& layout,
                                           const model::Publication& document,
                                           std::string_view storyId, model::TextPosition anchor,
                                           model::TextPosition focus);

// The position `direction` visual rows up (−1) or down (+1) from `position`, as near to
// `preferredX` (else the caret's own x) as the row allows. Above the first row lies the story
// start and below the last row the story end. Unchanged when no line holds the position.
model::TextPosition moveVertical(const LayoutResult& layout, const model::Publication& document,
                                 std::string_view storyId, model::TextPosition position,
                                 int direction, std::optional<double> preferredX);

// The start or end of the line holding the position. The end of a line that continues the
// paragraph stays on that line: before a forced break, or before the trailing white space.
// Unchanged when no line holds the position.
model::TextPosition lineBoundary(const LayoutResult& layout, const model::Publication& document,
                                 std::string_view storyId, model::TextPosition position,
                                 LineSide side);

} // namespace pagora::text
