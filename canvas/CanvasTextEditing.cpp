// The canvas's side of text editing and of the clipboard: pointer presses and drags that place
// the caret and select, the keys and input-method events of the text input, the caret's blink and
// its place on screen, the drawing of caret and selection, and copy, cut and paste.

#include <chrono>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "canvas/CanvasView.h"
#include "canvas/KeyInput.h"
#include "canvas/Overlays.h"
#include "canvas/TextSink.h"
#include "import/text/Html.h"
#include "model/ItemGeometry.h"
#include "model/Structure.h"
#include "model/Utf.h"
#include "text/Caret.h"

namespace pagora::canvas {

namespace {

// Handles the canvas side of text editing. A press either edits a table cell, switches to another
// text frame, or ends editing, and a drag extends the selection from the anchor and granularity
// kept in textDrag_. Keys and input-method events arrive through the sink widget, and composition_
// holds the uncommitted preedit text. placeSink keeps the sink as a one-pixel-wide widget over the
// caret, so the cursor rectangle reported relative to the sink lands on the caret. Edits call
// followCaret, which scrolls until caretRect sits thirty pixels inside the view. Copy writes plain
// text plus a JSON payload, and paste tries that payload, then files, HTML and plain text in turn.
QTransform toQt(const model::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

// QString stores UTF-16, so its code units are reused as char16_t as they are; size() counts code
// units, so a surrogate pair stays two units.
std::u16string toU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// The topmost item whose box holds the page point (groups as a whole); null when none.
model::ItemPtr itemAt(const model::ItemList& items, model::Point page) {
    // Walks from the end of the list, so the last item, the one on top, wins; hidden items are
    // never hit.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const model::Item& item = **it;
        if (item.hidden) continue;
        // A group is tested against its page-space bounds, without going through its matrix, so
        // the whole group box is one target and is returned as the group itself.
        if (item.as<model::GroupData>()) {
            const model::Rect b = model::itemBounds(item);
            if (page.x >= b.x && page.x <= b.x + b.width && page.y >= b.y &&
                page.y <= b.y + b.height)
                return *it;
            continue;
        }
        // Other items are tested in their own space: the page point goes through the inverse item
        // matrix, so a rotated or skewed box is simply 0..width by 0..height.
        const model::Point local =
            model::applyToPoint(model::invert(model::itemMatrix(item)), page);
        // Lines and other flat boxes stay pickable within a few points.
        const double slack = std::min(item.width, item.height) < 4 ? 3 : 0;
        if (local.x >= -slack && local.x <= item.width + slack && local.y >= -slack &&
            local.y <= item.height + slack)
            return *it;
    }
    return nullptr;
}

// Every cell of a table on the page, as story containers.
std::vector<StoryContainer> cellContainers(const model::Publication& doc,
                                           const text::LayoutResult& layout,
                                           const model::Item& tableItem, int pageIndex) {
    // Stays empty for an item that is not a table; of each cell story's containers on the page,
    // only those placed in this table item are kept.
    std::vector<StoryContainer> cells;
    const auto* table = tableItem.as<model::TableData>();
    if (!table) return cells;
    for (const auto& row : table->cells)
        for (const model::TableCell& cell : row)
            for (StoryContainer& c : storyContainers(doc, layout, cell.storyId, pageIndex))
                if (c.itemId == tableItem.id) cells.push_back(std::move(c));
    return cells;
}

// Null unless text is being edited and the edited frame resolves to a table item, so a non-null
// result also means a cell is being edited.
const model::TableData* editedTable(const core::Editor& editor) {
    if (!editor.isEditingText()) return nullptr;
    const model::ItemPtr item =
        model::itemById(*editor.publication(), editor.selection().text->frameId);
    return item ? item->as<model::TableData>() : nullptr;
}

} // namespace

// The first placement whose page rectangle holds the point wins, with inclusive bounds. Otherwise
// the point is mapped onto the active placement anyway, so a point off every page still resolves,
// possibly to negative or oversized coordinates. Returns nullopt only when there is no active
// placement either.
std::optional<std::pair<model::Point, const PagePlacement*>> CanvasView::pagePointAt(QPointF view) {
    const model::Point v{view.x(), view.y()};
    for (const PagePlacement& p : viewport_.placements()) {
        const model::Point page = viewport_.viewToPage(v, p);
        if (page.x >= 0 && page.x <= p.width && page.y >= 0 && page.y <= p.height)
            return std::make_pair(page, &p);
    }
    const PagePlacement* active = activePlacement();
    if (!active) return std::nullopt;
    return std::make_pair(viewport_.viewToPage(v, *active), active);
}

// Empty with no editor. On a master only the master's containers are returned, even when there are
// none. Otherwise the containers for every placement's page are joined in placement order.
std::vector<StoryContainer> CanvasView::visibleContainers(const std::string& storyId) {
    std::vector<StoryContainer> out;
    if (!editor_) return out;
    const auto layout = currentLayout();
    // A master's frames show on its current side only, so each container has one placement.
    if (const PagePlacement* active = activePlacement(); active && active->isMaster()) {
        if (const auto ref = containerOf(*active); ref && ref->items)
            out = masterStoryContainers(*ref->items, *layout, storyId);
        return out;
    }
    for (const PagePlacement& p : viewport_.placements())
        for (StoryContainer& c :
             storyContainers(*editor_->publication(), *layout, storyId, p.pageIndex))
            out.push_back(std::move(c));
    return out;
}

// A negative pageIndex searches every visible container of the story. Containers are then narrowed
// to this frame so the hit lands in the pressed frame, not in another frame of the same story.
// With none left, beginTextEdit gets no position. Returns false when the item is not a text frame
// or the editor did not start editing.
bool CanvasView::beginEditingAt(const std::string& frameId, model::Point pagePoint, int pageIndex) {
    const model::ItemPtr item = model::itemById(*editor_->publication(), frameId);
    const auto* frame = item ? item->as<model::TextFrameData>() : nullptr;
    if (!frame) return false;
    const auto layout = currentLayout();
    std::vector<StoryContainer> containers =
        pageIndex < 0
            ? visibleContainers(frame->storyId)
            : storyContainers(*editor_->publication(), *layout, frame->storyId, pageIndex);
    std::erase_if(containers, [&](const StoryContainer& c) { return c.itemId != frameId; });
    std::optional<model::TextPosition> position;
    if (!containers.empty())
        position = hitTextPosition(*editor_->publication(), *layout, containers, pagePoint);
    editor_->beginTextEdit(frameId, position);
    if (!editor_->isEditingText()) return false;
    // Anchoring the drag at the new caret lets a drag that follows the press extend the selection
    // by character.
    textDrag_ = TextDrag{editor_->selection().text->focus, frame->storyId, Granularity::Char};
    return true;
}

bool CanvasView::textPress(QMouseEvent* event, int count) {
    // 1. A press in the edited table or story; 2. on another text frame; 3. elsewhere it ends
    //    editing and is handled as an item press.
    const auto at = pagePointAt(event->position());
    if (!at) return false;
    const auto [page, placement] = *at;
    const model::Publication& doc = *editor_->publication();
    // Copied by value, because the selection calls below replace the editor's selection while
    // edited.anchor is still needed for a shift press.
    const core::TextSelection edited = *editor_->selection().text;
    const auto shown = containerOf(*placement);
    // Null when the placement shows no item list; a null hit counts as a press outside every item.
    const model::ItemPtr hit = shown && shown->items ? itemAt(*shown->items, page) : nullptr;
    const auto layout = currentLayout();

    // While a cell is edited, a press outside the table item ends editing and returns false, so
    // the caller treats it as an item press.
    if (editedTable(*editor_)) {
        if (!hit || hit->id != edited.frameId) {
            editor_->endTextEdit();
            return false;
        }
        const std::vector<StoryContainer> cells =
            cellContainers(doc, *layout, *hit, placement->pageIndex);
        const StoryContainer* cellHit = nullptr;
        const auto position = hitTextPosition(doc, *layout, cells, page, &cellHit);
        if (!position || !cellHit) return false;
        const auto key = text::parseCellKey(cellHit->frameKey);
        const model::TableCell& cell =
            hit->as<model::TableData>()->cells[std::size_t(key->row)][std::size_t(key->col)];
        // A press in another cell moves the edit there; a press in the cell already edited falls
        // through to the caret placement below.
        if (cell.storyId != edited.storyId) {
            editor_->beginCellEdit(hit->id, key->row, key->col, *position);
            textDrag_ = TextDrag{*position, cell.storyId, Granularity::Char};
            followCaret();
            return true;
        }
    } else if (!hit || [&] {
                   const auto* frame = hit->as<model::TextFrameData>();
                   return !frame || frame->storyId != edited.storyId;
               }()) {
        if (hit && hit->as<model::TextFrameData>() && !hit->locked)
            return beginEditingAt(hit->id, page, placement->pageIndex);
        editor_->endTextEdit();
        return false;
    }

    // 4. In the edited story: place the caret, select a word or paragraph, or extend.
    const std::vector<StoryContainer> containers = visibleContainers(edited.storyId);
    const auto position = hitTextPosition(doc, *layout, containers, page);
    if (!position) return false;
    Granularity granularity = Granularity::Char;
    // count is the press count: 2 selects a word, 3 or more a paragraph; a single press with Shift
    // extends from the earlier anchor, otherwise it collapses the caret.
    if (count == 2) {
        editor_->selectWordAt(*position);
        granularity = Granularity::Word;
    } else if (count >= 3) {
        editor_->selectParagraphAt(*position);
        granularity = Granularity::Para;
    } else if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        editor_->setTextSelection(edited.anchor, *position);
    } else {
        editor_->setTextSelection(*position);
    }
    // The anchor is read back after the selection changes, so a word or paragraph press anchors
    // the drag where the editor put the new anchor.
    textDrag_ = TextDrag{editor_->selection().text->anchor, edited.storyId, granularity};
    // Focusing the sink routes the following keys and input-method events to sinkKey and
    // sinkInputMethod.
    sink_->setFocus(Qt::OtherFocusReason);
    followCaret();
    return true;
}

void CanvasView::textDragTo(QPointF view) {
    if (!textDrag_ || !editor_ || !editor_->isEditingText()) return;
    // A drag whose story is no longer the edited one, for example after a press moved into another
    // cell, is ignored.
    if (editor_->selection().text->storyId != textDrag_->storyId) return;
    const auto at = pagePointAt(view);
    if (!at) return;
    const auto layout = currentLayout();
    const auto position = hitTextPosition(*editor_->publication(), *layout,
                                          visibleContainers(textDrag_->storyId), at->first);
    if (!position) return;
    model::TextPosition anchor = textDrag_->anchor;
    model::TextPosition focus = *position;
    // Paragraph drags snap both ends to whole paragraphs in the drag direction. Example: anchor
    // {2,5} dragged to {4,3} gives anchor {2,0} and focus {4,len(4)}; dragged back to {1,7} it
    // gives anchor {2,len(2)} and focus {1,0}.
    if (textDrag_->granularity == Granularity::Para) {
        const model::StoryPtr story = editor_->story();
        if (!story) return;
        const auto length = [&](int para) {
            return model::paragraphLength(*story->paragraphs[static_cast<std::size_t>(para)]);
        };
        if (model::comparePositions(focus, anchor) >= 0) {
            anchor = {anchor.para, 0};
            focus = {focus.para, length(focus.para)};
        } else {
            anchor = {anchor.para, length(anchor.para)};
            focus = {focus.para, 0};
        }
    }
    const core::TextSelection& current = *editor_->selection().text;
    // Mouse moves within the same character leave the selection alone rather than setting an
    // identical one.
    if (current.anchor == anchor && current.focus == focus) return;
    editor_->setTextSelection(anchor, focus);
}

// Hit tests only the table's cells on that page and returns whether the editor really started
// editing the hit cell.
bool CanvasView::beginCellEditAt(const model::Item& table, model::Point page, int pageIndex) {
    const model::Publication& doc = *editor_->publication();
    const auto layout = currentLayout();
    const std::vector<StoryContainer> cells = cellContainers(doc, *layout, table, pageIndex);
    const StoryContainer* cellHit = nullptr;
    const auto position = hitTextPosition(doc, *layout, cells, page, &cellHit);
    if (!position || !cellHit) return false;
    const auto key = text::parseCellKey(cellHit->frameKey);
    if (!key) return false;
    editor_->beginCellEdit(table.id, key->row, key->col, *position);
    return editor_->isEditingText();
}

// Returns true when the key was consumed. Copy, cut and paste are matched before the editing key
// map, so their shortcuts never reach textKeyAction.
bool CanvasView::sinkKey(QKeyEvent* event) {
    if (!editor_ || !editor_->isEditingText()) return false;
    // Keys belong to the input method while it composes.
    if (composition_.active()) return true;
    // The comma operator runs copyOrCut and then returns true.
    if (event->matches(QKeySequence::Copy)) return copyOrCut(false), true;
    if (event->matches(QKeySequence::Cut)) return copyOrCut(true), true;
    if (event->matches(QKeySequence::Paste)) {
        paste(QGuiApplication::clipboard()->mimeData());
        return true;
    }
    const core::KeyEvent key = toKeyEvent(*event);
    const bool inCell = editedTable(*editor_) != nullptr;
    if (const auto action = textKeyAction(
            {key.key, key.metaKey, key.ctrlKey, key.altKey, key.shiftKey}, isMac_, inCell)) {
        // Escape in a cell selects the table as an object; elsewhere it ends editing. Either way
        // focus goes back to the canvas so later keys act on items.
        if (action->action == TextKeyAction::Escape) {
            const std::string frameId = editor_->selection().text->frameId;
            if (inCell)
                editor_->select({frameId});
            else
                editor_->endTextEdit();
            setFocus(Qt::OtherFocusReason);
            return true;
        }
        runTextKey(*editor_, *action);
        restartBlink();
        followCaret();
        return true;
    }
    const QString text = event->text();
    // Alt is not in the mask, so characters produced with Alt still type; isPrint rejects control
    // characters such as a tab or carriage return.
    const bool commandModifier = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    if (!commandModifier && !text.isEmpty() && text.at(0).isPrint()) {
        typed(text);
        return true;
    }
    return false;
}

// Drops empty text and text equal to the composition just committed, so the committed input-method
// text is not inserted a second time when it also arrives as ordinary input.
void CanvasView::typed(const QString& text) {
    if (!editor_ || !editor_->isEditingText()) return;
    const std::u16string value = core::normalizeLineEnds(toU16(text));
    if (value.empty() || value == composition_.justCommitted()) return;
    editor_->typeText(value);
    restartBlink();
    followCaret();
}

void CanvasView::sinkInputMethod(QInputMethodEvent* event) {
    if (!editor_ || !editor_->isEditingText()) return;
    const QString preedit = event->preeditString();
    const QString commit = event->commitString();
    // The commit is handled before the preedit, so an event carrying both finishes the old
    // composition and then opens a new one at the caret.
    if (!commit.isEmpty()) {
        if (composition_.active()) {
            composition_.commit(*editor_, toU16(commit));
            // The committed text may arrive again as ordinary input in this turn of the loop.
            QTimer::singleShot(0, this, [this] { composition_.clearJustCommitted(); });
        } else {
            // A commit without an open composition is typed straight in, with line ends normalised
            // like typed text.
            editor_->typeText(core::normalizeLineEnds(toU16(commit)));
        }
        restartBlink();
        followCaret();
    }
    if (!preedit.isEmpty()) {
        if (!composition_.active()) composition_.start(*editor_);
        composition_.update(*editor_, toU16(preedit));
        scrollCaretIntoView();
    } else if (commit.isEmpty() && composition_.active()) {
        composition_.cancel(*editor_);
    }
    update();
}

// The cursor rectangle is given in the sink's own coordinates, starting at its origin, because
// placeSink keeps the sink on the caret; its height is at least 8, or 14 with no caret.
QVariant CanvasView::sinkQuery(Qt::InputMethodQuery query) {
    switch (query) {
    case Qt::ImEnabled:
        return editor_ && editor_->isEditingText();
    case Qt::ImCursorRectangle: {
        const auto caret = caretRect();
        const double height = caret ? std::max(8.0, caret->height()) : 14.0;
        return QRectF(0, 0, 1, height);
    }
    case Qt::ImHints:
        return int(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    default:
        return {};
    }
}

// While composing, the caret sits after the preedit, at its start offset plus its length in UTF-16
// units. The caret's top and bottom go through the page matrix and the container's toPage, and the
// first visible matching container with a placement gives the answer.
std::optional<QRectF> CanvasView::caretRect() {
    if (!editor_ || !editor_->isEditingText()) return std::nullopt;
    const core::TextSelection& text = *editor_->selection().text;
    model::TextPosition position = text.focus;
    if (composition_.active())
        position = {composition_.position().para,
                    composition_.position().offset + static_cast<int>(composition_.text().size())};
    const auto layout = currentLayout();
    const auto info = text::caretInfo(*layout, *editor_->publication(), text.storyId, position);
    if (!info) return std::nullopt;
    for (const StoryContainer& c : visibleContainers(text.storyId)) {
        if (c.frameKey != info->frameId) continue;
        if (const PagePlacement* shown = placementForContainer(c.pageIndex)) {
            const PagePlacement& p = *shown;
            const model::Matrix m = model::multiply(viewport_.pageMatrix(p), c.toPage);
            const model::Point top = model::applyToPoint(m, {info->x, info->top});
            const model::Point bottom = model::applyToPoint(m, {info->x, info->top + info->height});
            // min and max keep the rectangle valid for rotated or flipped frames. Example: at 90
            // degrees top and bottom differ in x, giving a wide, one-unit-tall rectangle instead
            // of a tall one.
            return QRectF(QPointF(std::min(top.x, bottom.x), std::min(top.y, bottom.y)),
                          QPointF(std::max(top.x, bottom.x) + 1, std::max(top.y, bottom.y)));
        }
    }
    return std::nullopt;
}

// The caret is shown at once, and the blink timer restarts only while text is edited, so typing
// never leaves the caret in its off phase.
void CanvasView::restartBlink() {
    caretOn_ = true;
    if (editor_ && editor_->isEditingText())
        blink_.start(kCaretBlinkMs);
    else
        blink_.stop();
    update();
}

void CanvasView::scrollCaretIntoView() {
    const auto caret = caretRect();
    if (!caret) return;
    // Keeps the caret 30 pixels inside the view, with left and top counted from the inset.
    // Example: inset 40 and caret left 50 give a left bound of 70 and dx of -20. Only the caret's
    // left edge is tested horizontally, and a caret above the top wins over one below the bottom.
    const double left = viewport_.inset() + 30, top = viewport_.inset() + 30;
    const double right = width() - 30, bottom = height() - 30;
    double dx = 0, dy = 0;
    if (caret->left() < left)
        dx = caret->left() - left;
    else if (caret->left() > right)
        dx = caret->left() - right;
    if (caret->top() < top)
        dy = caret->top() - top;
    else if (caret->bottom() > bottom)
        dy = caret->bottom() - bottom;
    if (dx != 0 || dy != 0) {
        viewport_.scrollBy(dx, dy);
        update();
    }
    // Runs even when nothing scrolled, since the caret may have moved without scrolling.
    placeSink();
}

void CanvasView::followCaret() {
    if (!editor_ || !editor_->isEditingText()) return;
    // The editor first switches its caret frame if needed, so the scroll below uses the frame the
    // caret is now in.
    editor_->followCaretFrame();
    scrollCaretIntoView();
}

void CanvasView::placeSink() {
    if (!sink_) return;
    const auto caret = caretRect();
    // With no caret the sink sits at the origin with the default height of 14.
    const double height = caret ? std::max(8.0, caret->height()) : 14.0;
    const QPointF at = caret ? caret->topLeft() : QPointF(0, 0);
    sink_->setGeometry(static_cast<int>(at.x()), static_cast<int>(at.y()), 1,
                       static_cast<int>(std::ceil(height)));
    QFont font = sink_->font();
    // The sink's font is 80% of the caret height, rounded and at least 1 pixel. Example: height 20
    // gives floor(16.5) = 16.
    font.setPixelSize(std::max(1, static_cast<int>(std::floor(0.8 * height + 0.5))));
    sink_->setFont(font);
}

void CanvasView::editingChanged() {
    const bool editing = editor_ && editor_->isEditingText();
    const std::string story = editing ? editor_->selection().text->storyId : std::string();
    const std::string frame = editing ? editor_->selection().text->frameId : std::string();
    // The sink is shown and focused only when editing starts or moves to another story or frame,
    // not on every selection change.
    if (editing && (story != editedStory_ || frame != editedFrame_)) {
        sink_->show();
        sink_->setFocus(Qt::OtherFocusReason);
    }
    // Teardown runs only when editing has stopped after an edit was recorded. The composition is
    // cancelled before the sink hides, and focus returns to the canvas only if the sink held it.
    if (!editing && !editedStory_.empty()) {
        blink_.stop();
        caretOn_ = true;
        textDrag_.reset();
        if (composition_.active()) composition_.cancel(*editor_);
        if (sink_->hasFocus()) setFocus(Qt::OtherFocusReason);
        sink_->hide();
    }
    editedStory_ = story;
    editedFrame_ = frame;
    if (editing) {
        restartBlink();
        placeSink();
    }
}

// The outlines are mapped to device space and drawn with an identity transform, so their pen
// widths stay in screen pixels at any zoom. Other containers of the story get no outline.
void CanvasView::paintTextEditing(QPainter& painter) {
    // 1. The edited cell's outline or the edited frame dashed; 2. the composition's underline or
    //    the selection; 3. the caret.
    if (!editor_ || !editor_->isEditingText()) return;
    const core::TextSelection& text = *editor_->selection().text;
    const model::Publication& doc = *editor_->publication();
    const auto layout = currentLayout();
    const std::vector<StoryContainer> containers = visibleContainers(text.storyId);
    const auto placementOf = [this](int pageIndex) { return placementForContainer(pageIndex); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const StoryContainer& c : containers) {
        const PagePlacement* p = placementOf(c.pageIndex);
        if (!p) continue;
        const QTransform m = toQt(model::multiply(viewport_.pageMatrix(*p), c.toPage));
        if (c.cell) {
            const auto* cell = text::getCellLayout(*layout, c.frameKey);
            if (!cell) continue;
            painter.setTransform(QTransform());
            painter.setPen(QPen(OVERLAY_COLORS.selection, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(m.map(QRectF(0, 0, cell->width, cell->height)));
        } else if (c.itemId == text.frameId) {
            const model::ItemPtr item = model::itemById(doc, c.itemId);
            if (!item) continue;
            painter.setTransform(QTransform());
            QPen pen(OVERLAY_COLORS.selection, 1);
            pen.setDashPattern({4, 3});
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPolygon(m.map(QRectF(0, 0, item->width, item->height)));
        }
    }
    // An open composition is underlined instead of showing the selection; the underline also goes
    // through device space, so it stays one pixel wide.
    if (composition_.active() && !composition_.text().empty()) {
        const model::TextPosition start = composition_.position();
        const model::TextPosition end{start.para,
                                      start.offset + static_cast<int>(composition_.text().size())};
        for (const text::FrameSelection& frame :
             text::selectionRects(*layout, doc, text.storyId, start, end))
            for (const StoryContainer& c : containers) {
                if (c.frameKey != frame.frameId) continue;
                const PagePlacement* p = placementOf(c.pageIndex);
                if (!p) continue;
                const QTransform m = toQt(model::multiply(viewport_.pageMatrix(*p), c.toPage));
                painter.setTransform(QTransform());
                painter.setPen(QPen(OVERLAY_COLORS.caret, 1));
                for (const model::Rect& r : frame.rects)
                    painter.drawLine(
                        m.map(QLineF(r.x, r.y + r.height, r.x + r.width, r.y + r.height)));
            }
    } else if (text.anchor != text.focus) {
        for (const text::FrameSelection& frame :
             text::selectionRects(*layout, doc, text.storyId, text.anchor, text.focus))
            for (const StoryContainer& c : containers) {
                if (c.frameKey != frame.frameId) continue;
                const PagePlacement* p = placementOf(c.pageIndex);
                if (!p) continue;
                // Selection rectangles are in container coordinates, so the container's transform
                // is set and the fill scales and rotates with the frame.
                painter.setTransform(toQt(model::multiply(viewport_.pageMatrix(*p), c.toPage)));
                for (const model::Rect& r : frame.rects)
                    painter.fillRect(QRectF(r.x, r.y, r.width, r.height),
                                     OVERLAY_COLORS.textSelection);
            }
    }
    painter.setTransform(QTransform());
    // The caret shows only in the blink's on phase and when the selection is collapsed or a
    // composition is open. Its left edge is rounded with antialiasing off, for a crisp 1.5-unit
    // bar.
    if (caretOn_ && (text.anchor == text.focus || composition_.active()))
        if (const auto caret = caretRect()) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.fillRect(QRectF(std::round(caret->left()), caret->top(), 1.5, caret->height()),
                             OVERLAY_COLORS.caret);
        }
    painter.restore();
}

// Does nothing when the editor yields no payload. lastPayload_ keeps the full payload, so a later
// paste whose plain text matches can restore it even if the JSON below failed. setMimeData hands
// the mime object to the clipboard.
void CanvasView::copyOrCut(bool cut) {
    if (!editor_) return;
    const std::optional<core::ClipboardPayload> payload =
        cut ? core::cutSelection(*editor_) : core::copySelection(*editor_);
    if (!payload) return;
    lastPayload_ = payload;
    auto* mime = new QMimeData;
    mime->setText(QString::fromStdString(payload->plainText));
    try {
        const std::string json = core::payloadToJson(*payload);
        mime->setData(QString::fromLatin1(core::kClipboardMimeType),
                      QByteArray(json.data(), static_cast<qsizetype>(json.size())));
    } catch (const std::exception&) {
        // The plain text still goes out; the full payload stays in this window only.
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    // Only a cut changes the text, so only then is the caret followed.
    if (cut) followCaret();
}

void CanvasView::paste(const QMimeData* mime) {
    // 1. The program's own payload (or the last one copied, when the text is its text); 2. files
    //    when no text is edited; 3. plain text into the edited text, else as a new text box in the
    //    middle of the view.
    if (!editor_ || !mime) return;
    const bool editing = editor_->isEditingText();
    const QString type = QString::fromLatin1(core::kClipboardMimeType);
    // A payload that fails to parse falls through to the other formats instead of ending the
    // paste. Warnings are reported only when warn_ is set.
    if (mime->hasFormat(type)) {
        const QByteArray data = mime->data(type);
        const core::ClipboardReadResult read =
            core::payloadFromJson(std::string_view(data.constData(), std::size_t(data.size())));
        if (read.payload) {
            for (const std::string& warning : read.warnings)
                if (warn_) warn_(warning);
            core::pastePayload(*editor_, *read.payload);
            followCaret();
            return;
        }
    }
    // The plain text must match exactly, so text changed in another program in the meantime is
    // pasted as plain text.
    if (lastPayload_ && mime->hasText() && mime->text().toStdString() == lastPayload_->plainText) {
        core::pastePayload(*editor_, *lastPayload_);
        followCaret();
        return;
    }
    // Files are placed only when no text is edited and placeFiles_ is set; nullopt leaves their
    // position to placeFiles_.
    if (!editing && mime->hasUrls() && placeFiles_) {
        std::vector<core::OpenedFile> files = filesOf(mime);
        if (!files.empty()) {
            placeFiles_(std::move(files), std::nullopt);
            return;
        }
    }
    // HTML is tried before plain text; when the importer yields no paragraphs, pasteHtml returns
    // false and the plain text is used.
    if (mime->hasHtml() && pasteHtml(mime->html())) return;
    if (!mime->hasText()) return;
    const std::u16string text = toU16(mime->text());
    if (editing) {
        core::pastePlainText(*editor_, text);
        followCaret();
        return;
    }
    const PagePlacement* active = activePlacement();
    if (!active) return;
    // The view centre is taken between the inset and the widget size. Example: inset 40 and width
    // 1040 give cx 540. The new box is 240 by 100, centred on that point in page units.
    const double cx = (viewport_.inset() + width()) / 2.0;
    const double cy = (viewport_.inset() + height()) / 2.0;
    const model::Point centre = viewport_.viewToPage({cx, cy}, *active);
    core::pasteTextBox(*editor_, text, {centre.x - 120, centre.y - 50, 240, 100});
}

bool CanvasView::pasteHtml(const QString& html) {
    // Rich text from other programs goes through the HTML importer. The target is taken before
    // the conversion, and the paste is dropped if the user moved to another story or
    // publication in the meantime.
    const core::PasteTarget target = core::pasteTargetOf(*editor_);
    import::text::Converted converted = import::text::parseHtml(toU16(html));
    // An empty conversion returns false, so paste falls back to the plain text.
    if (converted.paragraphs.empty()) return false;
    for (const std::string& warning : converted.warnings)
        if (warn_) warn_(warning);
    // The box stays empty when the target has a story; only a paste outside text needs a new 240
    // by 100 box centred in the view.
    model::Rect box{};
    if (!target.storyId) {
        const PagePlacement* active = activePlacement();
        if (!active) return false;
        const double cx = (viewport_.inset() + width()) / 2.0;
        const double cy = (viewport_.inset() + height()) / 2.0;
        const model::Point centre = viewport_.viewToPage({cx, cy}, *active);
        box = {centre.x - 120, centre.y - 50, 240, 100};
    }
    if (!core::pasteParagraphs(*editor_, target, std::move(converted.paragraphs), box))
        return false;
    followCaret();
    return true;
}

// Returns true for copy, cut and paste even when nothing was copied or pasted, and false for any
// other action name.
bool CanvasView::clipboardAction(const std::string& action) {
    if (action == "copy" || action == "cut") {
        copyOrCut(action == "cut");
        return true;
    }
    if (action == "paste") {
        paste(QGuiApplication::clipboard()->mimeData());
        return true;
    }
    return false;
}

} // namespace pagora::canvas
