/*
 * Connects text editing on the canvas to the editor. storyContainers and masterStoryContainers
 * list the text frames and table cells that show a story, each with its matrix to page space and
 * its area in local units. hitTextPosition picks the nearest container for a page point and asks
 * its layout for a text position. textKeyAction turns a key press into a platform-dependent
 * action, which runTextKey performs on the Editor; PressCounter counts multi-clicks, and
 * Composition shows input-method text as an editor preview until it is committed or cancelled.
 */
#include "canvas/TextEditing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Editor.h"
#include "model/ItemGeometry.h"
#include "model/Structure.h"
#include "model/TextOperations.h"
#include "text/Caret.h"

namespace pagora::canvas {

namespace {

// Zero inside or on the rectangle, else the straight distance to its nearest point. For example,
// (−3, 14) against 0, 0, 10, 10 gives dx 3 and dy 4, so distance 5.
double distanceToRect(model::Point p, const model::Rect& r) {
    const double dx = std::max({r.x - p.x, 0.0, p.x - (r.x + r.width)});
    const double dy = std::max({r.y - p.y, 0.0, p.y - (r.y + r.height)});
    return std::hypot(dx, dy);
}

// The union of a frame's column rectangles, else its whole box.
model::Rect frameArea(const text::FrameLayout* layout, const model::Item& item) {
    // The area is in the item's own coordinates; a frame with no layout or no columns uses its
    // whole box.
    if (!layout || layout->columns.empty()) return {0, 0, item.width, item.height};
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const text::ColumnRect& c : layout->columns) {
        x0 = std::min(x0, c.x);
        y0 = std::min(y0, c.y);
        x1 = std::max(x1, c.x + c.width);
        y1 = std::max(y1, c.y + c.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void addContainers(const model::ItemList& items, const text::LayoutResult& layout,
                   std::string_view storyId, int pageIndex, const std::string* pageIdForMaster,
                   std::vector<StoryContainer>& out) {
    model::walkItems(items, [&](const model::ItemPtr& item, const model::ItemList&, int,
                                const std::vector<model::ItemPtr>&) {
        if (const auto* frame = item->as<model::TextFrameData>();
            frame && frame->storyId == storyId) {
            // Master frames shown on a page are looked up under a key combining the item id and
            // the page id; other frames use the item id alone.
            std::string key =
                pageIdForMaster ? text::frameLayoutKey(item->id, *pageIdForMaster) : item->id;
            const text::FrameLayout* frameLayout = text::getFrameLayout(layout, key);
            // A frame is listed even without a layout, using its whole box as area; the final flag
            // is false for frames and true for cells.
            out.push_back({std::move(key), item->id, pageIndex, model::itemMatrix(*item),
                           frameArea(frameLayout, *item), false});
        }
        if (const auto* table = item->as<model::TableData>()) {
            for (std::size_t r = 0; r < table->cells.size(); ++r)
                for (std::size_t c = 0; c < table->cells[r].size(); ++c) {
                    // Merged cells and cells of other stories are skipped, and a cell without a
                    // layout is left out, unlike a frame.
                    if (table->cells[r][c].storyId != storyId || table->cells[r][c].merged)
                        continue;
                    std::string key =
                        text::cellFrameKey(item->id, static_cast<int>(r), static_cast<int>(c));
                    const text::CellLayout* cell = text::getCellLayout(layout, key);
                    if (!cell) continue;
                    // The cell's matrix adds the cell's offset within the table to the table's
                    // matrix, so its area starts at 0, 0 with the cell's size.
                    out.push_back({std::move(key),
                                   item->id,
                                   pageIndex,
                                   model::multiply(model::itemMatrix(*item),
                                                   model::translate(cell->x, cell->y)),
                                   {0, 0, cell->width, cell->height},
                                   true});
                }
        }
        return false;
    });
}

// The cells of a table in reading order that no merge covers.
std::vector<std::pair<int, int>> openCells(const model::TableData& table) {
    std::vector<std::pair<int, int>> cells;
    for (std::size_t r = 0; r < table.cells.size(); ++r)
        for (std::size_t c = 0; c < table.cells[r].size(); ++c)
            if (!table.cells[r][c].merged) cells.emplace_back(int(r), int(c));
    return cells;
}

// Finds the first open cell holding the selected story and steps to its neighbour in reading
// order. Stepping past the first or last cell does nothing, so Tab does not wrap. The new cell's
// text is then selected in full.
void moveToCell(core::Editor& editor, int step) {
    const auto& text = editor.selection().text;
    if (!text) return;
    const model::ItemPtr item = model::itemById(*editor.publication(), text->frameId);
    const auto* table = item ? item->as<model::TableData>() : nullptr;
    if (!table) return;
    const auto cells = openCells(*table);
    const auto current = std::find_if(cells.begin(), cells.end(), [&](const auto& rc) {
        return table->cells[std::size_t(rc.first)][std::size_t(rc.second)].storyId == text->storyId;
    });
    if (current == cells.end()) return;
    const auto index = (current - cells.begin()) + step;
    if (index < 0 || index >= static_cast<long>(cells.size())) return;
    const auto [row, col] = cells[static_cast<std::size_t>(index)];
    editor.beginCellEdit(item->id, row, col);
    editor.selectAllText();
}

} // namespace

std::vector<StoryContainer> storyContainers(const model::Publication& document,
                                            const text::LayoutResult& layout,
                                            std::string_view storyId, int pageIndex) {
    std::vector<StoryContainer> out;
    // Out-of-range pages give no containers. Master containers come before the page's own, so in
    // hitTextPosition a master container wins an exact tie in distance.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(document.pages.size())) return out;
    const model::Page& page = *document.pages[static_cast<std::size_t>(pageIndex)];
    if (const auto master = model::masterContentFor(document, pageIndex); master && master->items)
        addContainers(*master->items, layout, storyId, pageIndex, &page.id, out);
    addContainers(page.items, layout, storyId, pageIndex, nullptr, out);
    return out;
}

std::vector<StoryContainer> masterStoryContainers(const model::ItemList& items,
                                                  const text::LayoutResult& layout,
                                                  std::string_view storyId) {
    std::vector<StoryContainer> out;
    // Master containers listed this way carry page index −1, and their keys are plain item ids.
    addContainers(items, layout, storyId, -1, nullptr, out);
    return out;
}

std::optional<model::TextPosition> hitTextPosition(const model::Publication& document,
                                                   const text::LayoutResult& layout,
                                                   const std::vector<StoryContainer>& containers,
                                                   model::Point pagePoint,
                                                   const StoryContainer** frame) {
    const StoryContainer* best = nullptr;
    model::Point bestLocal;
    double bestDistance = std::numeric_limits<double>::max();
    for (const StoryContainer& container : containers) {
        // The point is taken into each container's local space, so distances are in local units
        // and follow any scale or rotation of the container.
        const model::Point local = model::applyToPoint(model::invert(container.toPage), pagePoint);
        const double distance = distanceToRect(local, container.area);
        // The nearest container wins even when the point lies far outside it; only an empty list
        // gives no result.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &container;
            bestLocal = local;
        }
    }
    if (!best) return std::nullopt;
    if (frame) *frame = best;
    const text::FrameLayout* frameLayout = text::getFrameLayout(layout, best->frameKey);
    // A container whose layout is missing still counts as a hit, at a default position.
    if (!frameLayout) return model::TextPosition{};
    return text::hitTest(*frameLayout, bestLocal.x, bestLocal.y, document);
}

std::optional<TextKeyResult> textKeyAction(const TextKey& key, bool isMac, bool inTableCell) {
    // mod is Command on macOS and Ctrl elsewhere; word moves use Option on macOS and Ctrl
    // elsewhere. Shift always becomes extend.
    const bool mod = isMac ? key.meta : key.ctrl;
    const bool word = isMac ? key.alt : key.ctrl;
    const bool cmdOrCtrl = key.meta || key.ctrl;
    const auto result = [&key](TextKeyAction action) {
        return std::optional<TextKeyResult>(TextKeyResult{action, key.shift});
    };
    const std::string& k = key.key;
    if (k == "ArrowLeft" || k == "ArrowRight") {
        const bool right = k == "ArrowRight";
        // Example: on macOS, Command+Shift+ArrowRight gives LineEnd with extend; on other systems
        // Ctrl+ArrowRight gives WordRight. Ctrl on macOS matches no branch and is left unhandled.
        if (isMac && key.meta)
            return result(right ? TextKeyAction::LineEnd : TextKeyAction::LineStart);
        if (word) return result(right ? TextKeyAction::WordRight : TextKeyAction::WordLeft);
        if (cmdOrCtrl) return std::nullopt;
        return result(right ? TextKeyAction::Right : TextKeyAction::Left);
    }
    if (k == "ArrowUp" || k == "ArrowDown") {
        const bool down = k == "ArrowDown";
        if (isMac && key.meta)
            return result(down ? TextKeyAction::StoryEnd : TextKeyAction::StoryStart);
        // Outside macOS, Ctrl with Up or Down is left to the caller; on macOS, Option with Up or
        // Down moves a line as usual.
        if (!isMac && key.ctrl) return std::nullopt;
        return result(down ? TextKeyAction::Down : TextKeyAction::Up);
    }
    if (k == "Home" || k == "End") {
        const bool end = k == "End";
        if (cmdOrCtrl) return result(end ? TextKeyAction::StoryEnd : TextKeyAction::StoryStart);
        return result(end ? TextKeyAction::LineEnd : TextKeyAction::LineStart);
    }
    if (k == "Backspace") {
        if (isMac && key.meta) return result(TextKeyAction::DeleteToLineStart);
        return result(word ? TextKeyAction::DeleteBackwardWord : TextKeyAction::DeleteBackward);
    }
    if (k == "Delete")
        return result(word ? TextKeyAction::DeleteForwardWord : TextKeyAction::DeleteForward);
    if (k == "Enter") {
        // Command or Ctrl with Enter is left to the caller; Shift+Enter breaks the line without
        // starting a new paragraph.
        if (mod) return std::nullopt;
        return result(key.shift ? TextKeyAction::LineBreak : TextKeyAction::ParagraphBreak);
    }
    if (k == "Tab") {
        if (mod || key.alt) return std::nullopt;
        // In a table cell, Tab and Shift+Tab move between cells. Elsewhere Shift+Tab maps to
        // Nothing, which runTextKey reports as unhandled.
        if (inTableCell)
            return result(key.shift ? TextKeyAction::PreviousCell : TextKeyAction::NextCell);
        return result(key.shift ? TextKeyAction::Nothing : TextKeyAction::TypeTab);
    }
    if (k == "Escape") return result(TextKeyAction::Escape);
    return std::nullopt;
}

bool runTextKey(core::Editor& editor, const TextKeyResult& key) {
    using A = TextKeyAction;
    // Returns true for each action it performs; only Nothing and Escape return false.
    const core::Extend extend = key.extend ? core::Extend::Yes : core::Extend::No;
    // The editor maps the visual left and right to logical order by the paragraph's direction.
    switch (key.action) {
    case A::Left:
        editor.moveCaret(core::CaretMove::Left, extend);
        return true;
    case A::Right:
        editor.moveCaret(core::CaretMove::Right, extend);
        return true;
    case A::WordLeft:
        editor.moveCaret(core::CaretMove::WordLeft, extend);
        return true;
    case A::WordRight:
        editor.moveCaret(core::CaretMove::WordRight, extend);
        return true;
    case A::Up:
        editor.moveCaret(core::CaretMove::Up, extend);
        return true;
    case A::Down:
        editor.moveCaret(core::CaretMove::Down, extend);
        return true;
    case A::LineStart:
        editor.moveCaret(core::CaretMove::LineStart, extend);
        return true;
    case A::LineEnd:
        editor.moveCaret(core::CaretMove::LineEnd, extend);
        return true;
    case A::StoryStart:
        editor.moveCaret(core::CaretMove::StoryStart, extend);
        return true;
    case A::StoryEnd:
        editor.moveCaret(core::CaretMove::StoryEnd, extend);
        return true;
    case A::DeleteBackward:
        editor.deleteBackward(core::DeleteUnit::Char);
        return true;
    case A::DeleteBackwardWord:
        editor.deleteBackward(core::DeleteUnit::Word);
        return true;
    case A::DeleteToLineStart:
        editor.moveCaret(core::CaretMove::LineStart, core::Extend::Yes);
        editor.deleteBackward(core::DeleteUnit::Char);
        return true;
    case A::DeleteForward:
        editor.deleteForward(core::DeleteUnit::Char);
        return true;
    case A::DeleteForwardWord:
        editor.deleteForward(core::DeleteUnit::Word);
        return true;
    case A::ParagraphBreak:
        editor.insertParagraphBreak();
        return true;
    case A::LineBreak:
        // U+2028 is the Unicode line separator.
        editor.insertSpecial(u'\u2028');
        return true;
    case A::NextCell:
        moveToCell(editor, 1);
        return true;
    case A::PreviousCell:
        moveToCell(editor, -1);
        return true;
    case A::TypeTab:
        editor.typeText(u"\t");
        return true;
    case A::Nothing:
    case A::Escape:
        return false;
    }
    return false;
}

int PressCounter::press(model::Point viewPoint, Clock::time_point when) {
    // A press within 450 ms and 5 view units of the previous one adds to the count; any other
    // press starts over at 1. Example: presses at 0, 300 and 700 ms in one place count 1, 2, 3,
    // because each gap is measured from the previous press.
    const bool near = last_ && when - *last_ <= std::chrono::milliseconds(450) &&
                      std::hypot(viewPoint.x - lastPoint_.x, viewPoint.y - lastPoint_.y) <= 5;
    count_ = near ? count_ + 1 : 1;
    last_ = when;
    lastPoint_ = viewPoint;
    return count_;
}

void Composition::start(core::Editor& editor) {
    const auto range = editor.textRange();
    if (!range) return;
    // A non-empty selection is removed with deleteBackward before composing starts.
    if (range->first != range->second) editor.deleteBackward();
    const auto& text = editor.selection().text;
    // Returns without recording a base when no text selection remains.
    if (!text) return;
    // base_ holds the publication before composing and preview_ the one last previewed. Later
    // calls compare the editor's publication with both to notice outside changes.
    base_ = editor.publication();
    preview_ = base_;
    storyId_ = text->storyId;
    position_ = text->focus;
    text_.clear();
}

void Composition::update(core::Editor& editor, std::u16string_view text) {
    if (!active()) return;
    if (editor.publication() != preview_ && editor.publication() != base_) {
        // Something else changed the publication: the composition no longer knows where it is.
        base_.reset();
        preview_.reset();
        return;
    }
    // Line breaks are dropped from composed text, here and in commit.
    text_.clear();
    for (char16_t c : text)
        if (c != u'\n' && c != u'\r') text_ += c;
    // Empty composed text removes the preview and returns to the base.
    if (text_.empty()) {
        editor.cancelPreview();
        preview_ = base_;
        return;
    }
    const std::string storyId = storyId_;
    const model::TextPosition at = position_;
    const std::u16string inserted = text_;
    editor.preview([&](model::Publication& working) {
        model::editStory(working, storyId, [&](model::Story& story) {
            model::insertText(story, model::clampPosition(story, at), inserted);
        });
    });
    // Remembers the new preview so that the next update or commit recognises it as its own.
    preview_ = editor.publication();
}

void Composition::commit(core::Editor& editor, std::optional<std::u16string> text) {
    if (!active()) return;
    // Measured before cancelPreview, so the comparison sees the publication as the composition
    // left it.
    const bool unchanged = editor.publication() == preview_ || editor.publication() == base_;
    editor.cancelPreview();
    std::u16string final;
    for (char16_t c : text.value_or(text_))
        if (c != u'\n' && c != u'\r') final += c;
    // justCommitted_ holds the committed text even when it is not typed.
    justCommitted_ = final;
    const bool sameStory = editor.selection().text && editor.selection().text->storyId == storyId_;
    base_.reset();
    preview_.reset();
    text_.clear();
    // The text is typed as a normal edit only when it is non-empty, nothing else changed the
    // publication and the selection is still in the composed story; the composition state is
    // cleared first.
    if (!final.empty() && unchanged && sameStory) editor.typeText(final);
}

void Composition::cancel(core::Editor& editor) {
    if (!active()) return;
    // The preview is cancelled only while the editor still shows it, so an outside change is not
    // discarded.
    if (editor.publication() == preview_) editor.cancelPreview();
    base_.reset();
    preview_.reset();
    text_.clear();
}

} // namespace pagora::canvas
