/*
 * Adapts the typesetting engine to the editor's layout and text-geometry services. layout() runs
 * the engine on the whole publication and wraps the result in an immutable EngineLayout, which
 * answers the overflow questions from that result. Every geometry query first recovers the engine
 * result by downcasting the Layout it is handed, and answers nothing if that fails. Hit testing
 * converts the page point into frame-local coordinates with the item's inverted matrix before
 * delegating. Caret, vertical-move and line-boundary queries delegate to text/Caret.h, and the
 * move queries first check that the position lies on a laid-out line.
 */
#include "core/EngineServices.h"

#include "model/Geometry.h"
#include "model/ItemGeometry.h"
#include "model/Structure.h"
#include "text/Caret.h"

namespace pagora::core {
namespace {

// dynamic_cast yields null for any Layout that is not an EngineLayout. The returned pointer points
// into that layout, so it is only usable while the layout lives.
const text::LayoutResult* engineResult(const Layout& layout) {
    const auto* engineLayout = dynamic_cast<const EngineLayout*>(&layout);
    return engineLayout ? &engineLayout->result() : nullptr;
}

// A page point in the local coordinates of the item, before its rotation and flips.
std::optional<model::Point> itemLocalPoint(const model::Publication& publication,
                                           std::string_view itemId, model::Point point) {
    // An id that matches no item gives nothing, and so does a GeometryError thrown while inverting
    // or applying the matrix; neither is propagated.
    const model::ItemPtr item = model::itemById(publication, itemId);
    if (!item) return std::nullopt;
    try {
        return model::applyToPoint(model::invert(model::itemMatrix(*item)), point);
    } catch (const model::GeometryError&) {
        return std::nullopt;
    }
}

// A page point in the coordinates of the frame layout under `key`: a frame's own box, the master
// item's box for a master frame shown on a page ("pageId/frameId"), or a cell's box inside its
// table's box for a table cell ("tableId#row.col").
std::optional<model::Point> frameLocalPoint(const model::Publication& publication,
                                            const text::LayoutResult& layout, std::string_view key,
                                            model::Point point) {
    // Cell keys are tested first because they are resolved through the table item rather than by
    // splitting on a slash.
    if (const auto cellKey = text::parseCellKey(key)) {
        const text::CellLayout* cell = text::getCellLayout(layout, key);
        if (!cell) return std::nullopt;
        std::optional<model::Point> local = itemLocalPoint(publication, cellKey->tableId, point);
        if (!local) return std::nullopt;
        // The table-local point is shifted by the cell's offset inside the table: a table-local
        // point (50, 30) in a cell at (20, 10) becomes (30, 20).
        return model::Point{local->x - cell->x, local->y - cell->y};
    }
    // For "pageId/frameId" the item is the part after the slash, so "p3/f7" resolves to item "f7".
    // A key without a slash is used whole as the item id.
    const std::size_t slash = key.find('/');
    const std::string_view itemId = slash == std::string_view::npos ? key : key.substr(slash + 1);
    return itemLocalPoint(publication, itemId, point);
}

} // namespace

// A story missing from the result counts as not overflowing.
bool EngineLayout::storyOverflows(std::string_view storyId) const {
    const auto found = result_.stories.find(storyId);
    return found != result_.stories.end() && found->second.overflow;
}

// An unknown frame key reports no overflow rather than failing.
bool EngineLayout::frameOverflows(std::string_view frameId) const {
    const text::FrameLayout* frame = text::getFrameLayout(result_, frameId);
    return frame && frame->overflow;
}

// A frame has text when at least one line was laid out in it. An unknown frame has none.
bool EngineLayout::frameHasText(std::string_view frameId) const {
    const text::FrameLayout* frame = text::getFrameLayout(result_, frameId);
    return frame && !frame->lines.empty();
}

// Each call typesets the publication afresh. The result is moved into a shared const layout that
// callers can keep.
LayoutPtr EngineServices::layout(const model::Publication& publication) {
    return std::make_shared<const EngineLayout>(engine_.layout(publication));
}

std::optional<CaretInfo> EngineServices::caretInfo(const Layout& layout,
                                                   const model::Publication& publication,
                                                   std::string_view storyId,
                                                   model::TextPosition position) {
    const text::LayoutResult* result = engineResult(layout);
    if (!result) return std::nullopt;
    std::optional<text::CaretInfo> caret = text::caretInfo(*result, publication, storyId, position);
    if (!caret) return std::nullopt;
    // Only a RightToLeft flow maps to Rtl; every other flow is reported as Ltr. The frame id is
    // moved out of the temporary caret.
    return CaretInfo{std::move(caret->frameId), caret->x, caret->top, caret->height,
                     caret->direction == text::TextFlow::RightToLeft ? CaretDirection::Rtl
                                                                     : CaretDirection::Ltr};
}

std::optional<TextHit> EngineServices::hitTest(const Layout& layout,
                                               const model::Publication& publication,
                                               std::string_view frameKey, double x, double y) {
    const text::LayoutResult* result = engineResult(layout);
    if (!result) return std::nullopt;
    // The frame is looked up before converting the point, so an unknown key fails early, and its
    // storyId labels the hit.
    const text::FrameLayout* frame = text::getFrameLayout(*result, frameKey);
    if (!frame) return std::nullopt;
    const std::optional<model::Point> local =
        frameLocalPoint(publication, *result, frameKey, {x, y});
    if (!local) return std::nullopt;
    // The story comes from the frame; the position comes from hit testing the converted local
    // point against the frame's lines.
    return TextHit{frame->storyId, text::hitTest(*frame, local->x, local->y, publication)};
}

std::optional<model::TextPosition>
EngineServices::moveVertical(const Layout& layout, const model::Publication& publication,
                             std::string_view storyId, model::TextPosition position, int direction,
                             std::optional<double> preferredX) {
    const text::LayoutResult* result = engineResult(layout);
    // A position on no laid-out line, such as overset text, returns nothing here instead of being
    // passed to text::moveVertical.
    if (!result || !text::lineOf(text::storyLines(*result, storyId), position)) return std::nullopt;
    // direction and preferredX are passed through unchanged.
    return text::moveVertical(*result, publication, storyId, position, direction, preferredX);
}

std::optional<model::TextPosition>
EngineServices::lineBoundary(const Layout& layout, const model::Publication& publication,
                             std::string_view storyId, model::TextPosition position,
                             LineSide side) {
    const text::LayoutResult* result = engineResult(layout);
    if (!result || !text::lineOf(text::storyLines(*result, storyId), position)) return std::nullopt;
    // The service's LineSide is mapped one-to-one onto the text module's enum.
    return text::lineBoundary(*result, publication, storyId, position,
                              side == LineSide::Start ? text::LineSide::Start
                                                      : text::LineSide::End);
}

std::optional<model::TextPosition> EngineServices::frameStart(const Layout& layout,
                                                              std::string_view frameId) {
    const text::LayoutResult* result = engineResult(layout);
    if (!result) return std::nullopt;
    const text::FrameLayout* frame = text::getFrameLayout(*result, frameId);
    // A frame with no lines yields nothing even though it carries a start position.
    if (!frame || frame->lines.empty()) return std::nullopt;
    return frame->start;
}

} // namespace pagora::core
