// The canvas's select tool, drawing tools, ruler guides and frame linking: the pointer press order,
// the drags with their live previews (one undo step per gesture), hover and cursors, nudging,
// dropped files, and the drawing of selection, handles, marquee, smart guides, read-outs, the
// measurement tip, ports and the link-mode hint. The geometry lives in the plain classes of
// HitTest, Snapping, ObjectGestures and CreationTools.

#include <algorithm>
#include <cmath>
#include <iostream>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include "canvas/CanvasView.h"
#include "canvas/CreationTools.h"
#include "canvas/HitTest.h"
#include "canvas/Overlays.h"
#include "canvas/TextSink.h"
#include "core/PublicationFile.h"
#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"
#include "model/PageOperations.h"
#include "model/ThreadOperations.h"

namespace pagora::canvas {

namespace {

// A guide dragged out of a ruler snaps within this distance, whatever the setting.
constexpr double kGuideSnapPx = 5;
// A press this far inside a selected table's edges edits the cell under it.
constexpr double kCellInsetPx = 5;
// The colours of the read-outs and the measurement tip.
const QColor kReadout(0xe8, 0x33, 0x6d);
// The measurement tip and the size label are near-black and mostly opaque (alpha 217 and 204 of
// 255), so their white text stays readable over page content.
const QColor kTipBackground(30, 30, 30, 217);
const QColor kLabelBackground(30, 30, 30, 204);
// The marquee fill is a blue at alpha 20 of 255, faint enough that the items it covers stay
// visible.
const QColor kMarqueeFill(26, 115, 232, 20);
const QColor kLockInk(0x5f, 0x66, 0x72);
const QColor kRotateHandle(0x2b, 0xb2, 0x4c);

// Passes the six coefficients a..f to Qt in order. Under Qt's convention this gives x' = a·x + c·y
// + e and y' = b·x + d·y + f.
QTransform toQt(const model::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

model::Point pt(QPointF p) {
    return {p.x(), p.y()};
}

QPointF qpt(model::Point p) {
    return {p.x, p.y};
}

// Maps the CSS-style cursor names used by the view to Qt shapes. An unknown name falls back to the
// arrow, and "zoom-in" shows the cross because it has no Qt shape of its own.
Qt::CursorShape cursorShape(const std::string& name) {
    static const std::map<std::string, Qt::CursorShape> shapes = {
        {"default", Qt::ArrowCursor},
        {"crosshair", Qt::CrossCursor},
        {"text", Qt::IBeamCursor},
        {"grab", Qt::OpenHandCursor},
        {"grabbing", Qt::ClosedHandCursor},
        {"move", Qt::SizeAllCursor},
        {"copy", Qt::DragCopyCursor},
        {"alias", Qt::DragLinkCursor},
        {"not-allowed", Qt::ForbiddenCursor},
        {"pointer", Qt::PointingHandCursor},
        {"ew-resize", Qt::SizeHorCursor},
        {"ns-resize", Qt::SizeVerCursor},
        {"nwse-resize", Qt::SizeFDiagCursor},
        {"nesw-resize", Qt::SizeBDiagCursor},
        {"col-resize", Qt::SplitHCursor},
        {"row-resize", Qt::SplitVCursor},
        {"zoom-in", Qt::CrossCursor}};
    const auto it = shapes.find(name);
    return it == shapes.end() ? Qt::ArrowCursor : it->second;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Only shapes of kind Line count. Lines are outlined by the segment between their two ends, not by
// their box.
bool isLineItem(const model::Item& item) {
    const auto* shape = item.as<model::ShapeData>();
    return shape && shape->geometry.kind == model::ShapeKind::Line;
}

// A publication whose units id isn't recognised shows its lengths in millimetres.
model::Unit documentUnit(const model::Publication& doc) {
    return model::unitFromId(doc.units).value_or(model::Unit::Mm);
}

// A label in a filled box: white 11 px text.
void drawLabel(QPainter& painter, const QRectF& box, const QString& text, const QColor& fill) {
    painter.fillRect(box, fill);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

// Stores the values as given; snapTolerancePx checks the tolerance each time it is read.
void CanvasView::setObjectSettings(const NudgeSteps& nudge, double snapTolerance,
                                   model::Anchor anchor) {
    nudgeSteps_ = nudge;
    snapTolerance_ = snapTolerance;
    tipAnchor_ = anchor;
}

// Falls back to 6 px when the stored tolerance is NaN, infinite or negative; zero is kept. Callers
// divide the result by the zoom, so 6 px at 200% becomes 3 page units.
double CanvasView::snapTolerancePx() const {
    return std::isfinite(snapTolerance_) && snapTolerance_ >= 0 ? snapTolerance_ : 6;
}

// Resolves a placement to the container that holds its items. A master shows its left container
// when it has a left side and the placement is that side, and otherwise the master itself. A
// document page uses pages[pageIndex]. An unknown master or an out-of-range index gives nullopt.
std::optional<model::ContainerRef> CanvasView::containerOf(const PagePlacement& p) const {
    if (!editor_) return std::nullopt;
    const model::Publication& doc = *editor_->publication();
    if (p.isMaster()) {
        const model::MasterPagePtr master = model::masterById(doc, p.masterId);
        if (!master) return std::nullopt;
        if (master->left && p.side == MasterSide::Left)
            return model::containerById(doc, model::leftContainerId(master->id));
        return model::containerById(doc, master->id);
    }
    if (p.pageIndex < 0 || p.pageIndex >= static_cast<int>(doc.pages.size())) return std::nullopt;
    return model::containerById(doc, doc.pages[static_cast<std::size_t>(p.pageIndex)]->id);
}

// Returns the first placement that shows the page, or null when that page isn't on screen.
const PagePlacement* CanvasView::placementOfPage(int pageIndex) const {
    for (const PagePlacement& p : viewport_.placements())
        if (p.pageIndex == pageIndex) return &p;
    return nullptr;
}

// An item on a document page finds its placement by page index. Any other item is matched by
// comparing its container with each master placement's container, so a master item resolves only
// while a placement of its side is shown.
const PagePlacement* CanvasView::placementOfItem(const std::string& id) const {
    if (!editor_) return nullptr;
    const model::Publication& doc = *editor_->publication();
    const int index = model::pageIndexOfItem(doc, id);
    if (index >= 0) return placementOfPage(index);
    const auto found = model::findItem(doc, id);
    if (!found) return nullptr;
    for (const PagePlacement& p : viewport_.placements())
        if (p.isMaster())
            if (const auto ref = containerOf(p); ref && ref->id == found->containerId) return &p;
    return nullptr;
}

// Copies the snap switches from the view and the grid, column and baseline settings from the
// publication, then builds the targets for placement p.
std::vector<SnapTarget> CanvasView::targetsFor(const PagePlacement& p,
                                               const std::set<std::string>& exclude,
                                               bool rulerGuides) const {
    const model::Publication& doc = *editor_->publication();
    const core::ViewState& view = editor_->view();
    SnapOptions options;
    options.guides = view.snapToGuides;
    options.objects = view.snapToObjects;
    options.grid = view.snapToGrid;
    options.gridX = view.grid.x;
    options.gridY = view.grid.y;
    options.baseline = view.snapToBaseline;
    options.showGuides = view.showGuides;
    options.rulerGuides = rulerGuides;
    options.columns = doc.setup.columns;
    options.baselineGrid = doc.setup.baselineGrid;
    // While a master is being edited, the pages carry no master guides, so only the container's
    // own guides become targets.
    const bool master = view.editingMasterId.has_value();
    const auto pageOf = [&](const PagePlacement& placement) {
        SnapPage page = snapPageOf(doc, marginsPageOf(doc, placement));
        if (const auto ref = containerOf(placement)) {
            page.items = ref->items;
            page.guides = ref->guides;
        }
        if (master) page.masterGuides = nullptr;
        return page;
    };
    const SnapPage page = pageOf(p);
    // The loop returns at the first placement other than p, and only when exactly two are shown.
    // With one placement, or three or more, p's targets are used alone.
    for (const PagePlacement& other : viewport_.placements())
        if (!(other == p) && viewport_.placements().size() == 2) {
            const SnapPage partner = pageOf(other);
            // other.x - p.x shifts the partner page's targets into p's coordinates, so both pages
            // of a spread snap together.
            return snapTargets(page, options, exclude, &partner, other.x - p.x);
        }
    return snapTargets(page, options, exclude);
}

CanvasView::ObjectHit CanvasView::hitAt(QPointF view) {
    // 1. The placement under the point, then the active one, then the rest; 2. the front-most
    //    hit in each; 3. the group rule picks the element acted on.
    ObjectHit hit;
    if (!editor_ || viewport_.placements().empty()) return hit;
    const model::Point v = pt(view);
    // Every placement whose page rectangle contains the point, edges included, goes first in
    // placement order.
    std::vector<const PagePlacement*> order;
    for (const PagePlacement& p : viewport_.placements()) {
        const model::Point page = viewport_.viewToPage(v, p);
        if (page.x >= 0 && page.x <= p.width && page.y >= 0 && page.y <= p.height)
            order.push_back(&p);
    }
    // Taken before the other placements are appended, so a press that hits no item falls back to
    // the page under the pointer.
    const PagePlacement* containing = order.empty() ? nullptr : order.front();
    // The active placement comes next, so its items win over those of pages not under the point.
    if (const PagePlacement* active = activePlacement();
        std::find(order.begin(), order.end(), active) == order.end())
        order.push_back(active);
    for (const PagePlacement& p : viewport_.placements())
        if (std::find(order.begin(), order.end(), &p) == order.end()) order.push_back(&p);
    // kItemHitPx is in screen pixels. Dividing by the zoom keeps the reach the same on screen, so
    // n screen px become n/2 page units at 200%.
    const double tolerance = kItemHitPx / viewport_.zoom();
    for (const PagePlacement* p : order) {
        const auto ref = containerOf(*p);
        if (!ref || !ref->items) continue;
        const model::Point page = viewport_.viewToPage(v, *p);
        std::vector<model::ItemPtr> path = hitPath(*ref->items, page, tolerance);
        if (path.empty()) continue;
        // The path runs from the outermost group to the leaf at path.back(). pickFromPath chooses
        // the element that acts, given the current selection.
        hit.item = pickFromPath(path, editor_->selection().itemIds);
        hit.path = std::move(path);
        hit.placement = *p;
        hit.point = page;
        return hit;
    }
    // When nothing is hit, a placement is still reported with the press point in its page
    // coordinates, so the marquee and the creation tools have a page to start on.
    const PagePlacement* p = containing ? containing : activePlacement();
    hit.placement = *p;
    hit.point = viewport_.viewToPage(v, *p);
    return hit;
}

// There are no handles while text is edited, or once a move has actually moved, because the
// outline is then drawn offset. A single locked item also hides the handles of the whole
// selection.
std::vector<Handle> CanvasView::currentHandles() {
    if (!editor_ || editor_->isEditingText()) return {};
    if (drag_.kind == DragKind::Move && drag_.move && drag_.move->moved()) return {};
    const std::vector<model::ItemPtr> items = editor_->selectedItems();
    if (items.empty()) return {};
    for (const model::ItemPtr& item : items)
        if (item->locked) return {};
    // Handles use the page matrix of the first selected item's placement, or of the active
    // placement when that item has none.
    const PagePlacement* p = placementOfItem(items.front()->id);
    if (!p) p = activePlacement();
    if (!p) return {};
    return selectionHandles(selectionBox(items), viewport_.pageMatrix(*p));
}

// Searches from the last guide to the first, so the later guide in the list wins where two
// overlap. A guide is hit within kGuideHitPx screen pixels, scaled to page units.
std::optional<int> CanvasView::guideAt(QPointF view, const PagePlacement& p) const {
    if (!editor_ || !editor_->view().showGuides) return std::nullopt;
    const auto ref = containerOf(p);
    if (!ref || !ref->guides) return std::nullopt;
    const model::Point page = viewport_.viewToPage(pt(view), p);
    const double tolerance = kGuideHitPx / viewport_.zoom();
    for (int i = static_cast<int>(ref->guides->size()) - 1; i >= 0; --i) {
        const model::Guide& g = (*ref->guides)[static_cast<std::size_t>(i)];
        // An X guide is a vertical line at x = position, so only the horizontal distance counts,
        // and the reverse for a Y guide.
        const double d = g.axis == model::GuideAxis::X ? page.x - g.position : page.y - g.position;
        if (std::fabs(d) <= tolerance) return i;
    }
    return std::nullopt;
}

// Each port's box is padded by kPortPaddingPx on every side and the first match in ports_ wins.
// ports_ holds only what the last paint registered.
const CanvasView::Port* CanvasView::portAt(QPointF view) const {
    for (const Port& port : ports_)
        if (port.box.adjusted(-kPortPaddingPx, -kPortPaddingPx, kPortPaddingPx, kPortPaddingPx)
                .contains(view))
            return &port;
    return nullptr;
}

// Tries the following in order: rulers, the hand and zoom tools, page activation, a pending link,
// text editing, creation tools, ports, handles, guides, double-press entry, items and finally the
// marquee. The first that applies sets up drag_ and returns.
void CanvasView::objectPress(QMouseEvent* event, int count) {
    const QPointF pos = event->position();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool command = mods & (Qt::ControlModifier | Qt::MetaModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    const core::ViewState& view = editor_->view();
    // Drops any leftover drag state; each branch below fills in only the fields its drag kind
    // uses.
    drag_ = ObjectDrag{};
    drag_.pressView = drag_.currentView = pos;
    drag_.shift = shift;
    drag_.alt = alt;
    // Records whether Shift or the command modifier was held. moveRelease uses this on release to
    // choose between moving and changing the selection.
    drag_.modifiers = shift || command;

    // The rulers: a press there pulls out a new guide; the corner holds the zero point, which a
    // drag moves and a double press puts back on the page's corner.
    if (view.showRulers && (pos.x() < viewport_.inset() || pos.y() < viewport_.inset())) {
        const PagePlacement* active = activePlacement();
        if (pos.x() < viewport_.inset() && pos.y() < viewport_.inset()) {
            // A count of 2 or more is the second press of a double press. The first press started
            // a zero-point drag, and its release on the corner left the zero point unchanged.
            if (count >= 2) {
                resetZeroPoint();
                return;
            }
            if (!active) return;
            drag_.kind = DragKind::ZeroPoint;
            drag_.placement = *active;
            drag_.targets = targetsFor(*active, {});
            drag_.pressPage = drag_.currentPage = viewport_.viewToPage(pt(pos), *active);
            return;
        }
        const auto ref = active ? containerOf(*active) : std::nullopt;
        if (!ref) return;
        drag_.kind = DragKind::Guide;
        drag_.placement = *active;
        // The top ruler pulls out a horizontal (Y) guide and the left ruler a vertical (X) guide.
        drag_.axis = pos.y() < viewport_.inset() ? model::GuideAxis::Y : model::GuideAxis::X;
        // Index -1 marks a new guide. Nothing is previewed while it is dragged, and release adds
        // it unless it ends over the ruler.
        drag_.guideIndex = -1;
        drag_.container = ref->id;
        drag_.overRuler = true;
        const model::Point page = viewport_.viewToPage(pt(pos), *active);
        drag_.position = drag_.axis == model::GuideAxis::X ? page.x : page.y;
        drag_.targets = targetsFor(*active, {}, false);
        return;
    }
    // Remembers the press point and the scroll at the press, so panning is measured from the start
    // of the gesture.
    if (editor_->tool() == "hand") {
        panning_ = true;
        panStart_ = pos;
        panScrollX_ = viewport_.scrollX();
        panScrollY_ = viewport_.scrollY();
        return;
    }
    if (editor_->tool() == "zoom") {
        // Alt halves the zoom and otherwise it doubles, centred on the pressed point; writeZoom
        // then stores the new zoom.
        viewport_.zoomAbout(viewport_.zoom() * (alt ? 0.5 : 2), pos.x(), pos.y());
        writeZoom();
        update();
        return;
    }

    ObjectHit hit = hitAt(pos);
    // Page activation: a press on the other page of a spread makes it the active page; on the
    // other side of a master, that side.
    if (hit.placement && hit.placement->isMaster()) {
        // A master placement without a side counts as the right one, so a single master compares
        // with masterSide_ like a spread's right page.
        const MasterSide side =
            hit.placement->side == MasterSide::None ? MasterSide::Right : hit.placement->side;
        if (side != masterSide_) {
            masterSide_ = side;
            update();
        }
    } else if (hit.placement && !view.editingMasterId &&
               hit.placement->pageIndex != view.activePage) {
        const int index = hit.placement->pageIndex;
        editor_->setView([index](core::ViewState& v) { v.activePage = index; });
    }
    // In link mode every press ends here. A text frame other than the source tries to link, and
    // anything else leaves link mode. Presses are ignored while a confirmation is open.
    if (editor_->pendingLink()) {
        if (linkBusy_) return;
        const model::ItemPtr leaf = hit.path.empty() ? nullptr : hit.path.back();
        if (leaf && leaf->as<model::TextFrameData>() &&
            leaf->id != editor_->pendingLink()->fromFrameId)
            linkTo(leaf->id);
        else
            cancelLinking();
        return;
    }
    // While text is edited, textPress gets the first chance. When it declines, the hit is taken
    // again against whatever state textPress left.
    if (editor_->isEditingText()) {
        if (textPress(event, count)) return;
        hit = hitAt(pos);
    } else {
        setFocus(Qt::MouseFocusReason);
    }
    const model::ItemPtr leaf = hit.path.empty() ? nullptr : hit.path.back();
    // Without a placement, page index 0 is passed on to the edit calls below.
    const int pageIndex = hit.placement ? hit.placement->pageIndex : 0;

    const std::string tool = editor_->tool();
    if (isCreationTool(tool)) {
        // The text tool on an unlocked text frame edits that frame instead of drawing a new one.
        if (tool == "text" && leaf && leaf->as<model::TextFrameData>() && !leaf->locked) {
            beginEditingAt(leaf->id, hit.point, pageIndex);
            return;
        }
        if (!hit.placement) return;
        drag_.kind = DragKind::Create;
        drag_.tool = tool;
        drag_.placement = *hit.placement;
        drag_.targets = targetsFor(*hit.placement, {});
        // The press point is snapped on both axes before it becomes the first corner, so a new
        // item can start on a guide or grid line within the tolerance.
        const double tolerance = snapTolerancePx() / viewport_.zoom();
        model::Point p = hit.point;
        p.x += snapAxis(drag_.targets, SnapAxis::X, p.x, p.x, tolerance, true).correction;
        p.y += snapAxis(drag_.targets, SnapAxis::Y, p.y, p.y, tolerance, true).correction;
        drag_.pressPage = drag_.currentPage = p;
        return;
    }

    // An in-port selects the previous frame of the chain. The out-port of the last frame starts
    // link mode from it, and the out-port of a linked frame selects the next frame.
    if (const Port* port = portAt(pos)) {
        const std::string frameId = port->frameId;
        const model::Publication& doc = *editor_->publication();
        if (port->in) {
            editor_->select({frameId});
            selectNextFrameInChain(-1);
        } else if (!model::nextFrameInChain(doc, frameId)) {
            editor_->select({frameId});
            startLinking(frameId);
        } else {
            editor_->select({frameId});
            selectNextFrameInChain(+1);
        }
        return;
    }

    // A double press inside a text frame edits it even where the handles reach into the frame,
    // so a frame's corners stay reachable for the caret.
    const bool editsText = count >= 2 && hit.item && leaf == hit.item &&
                           leaf->as<model::TextFrameData>() && !leaf->locked;
    const std::vector<Handle> handles = editsText ? std::vector<Handle>{} : currentHandles();
    // drag_.box and drag_.items keep the selection as it was at the press, so every update of the
    // drag resizes from the same starting geometry.
    if (const auto handle = handleAt(handles, pt(pos))) {
        const std::vector<model::ItemPtr> items = editor_->selectedItems();
        const PagePlacement* p = placementOfItem(items.front()->id);
        if (!p) p = activePlacement();
        if (!p) return;
        drag_.placement = *p;
        drag_.handle = *handle;
        drag_.items = items;
        drag_.box = selectionBox(items);
        for (const model::ItemPtr& item : items)
            drag_.ids.push_back(item->id);
        drag_.pressPage = drag_.currentPage = viewport_.viewToPage(pt(pos), *p);
        const std::set<std::string> exclude(drag_.ids.begin(), drag_.ids.end());
        if (*handle == HandleId::Rotate) {
            drag_.kind = DragKind::Rotate;
            // The centre of the selection box in page coordinates: (width/2, height/2) in box
            // space, mapped through toPage.
            drag_.centre =
                model::applyToPoint(drag_.box.toPage, {drag_.box.width / 2, drag_.box.height / 2});
            // A rotation of several items starts from 0 and pivots on this centre; a single item
            // starts from its displayed rotation.
            drag_.rotationAtStart = items.size() == 1 ? model::displayRotation(*items.front()) : 0;
        } else if (*handle == HandleId::Start || *handle == HandleId::End) {
            drag_.kind = DragKind::LineEnd;
            const auto [start, end] = lineEnds(*items.front());
            // The opposite end stays fixed: a Start drag keeps End in place, and an End drag keeps
            // Start.
            drag_.fixedEnd = *handle == HandleId::Start ? end : start;
            drag_.targets = targetsFor(*p, exclude);
        } else {
            drag_.kind = DragKind::Resize;
            drag_.targets = targetsFor(*p, exclude);
        }
        return;
    }

    // A guide under an item is grabbed only when that item isn't selected, so a selected item
    // lying over a guide can still be dragged.
    if (hit.placement && !(hit.item && contains(editor_->selection().itemIds, hit.item->id)))
        if (const auto guide = guideAt(pos, *hit.placement)) {
            const auto ref = containerOf(*hit.placement);
            const model::Guide& g = (*ref->guides)[static_cast<std::size_t>(*guide)];
            drag_.kind = DragKind::Guide;
            drag_.placement = *hit.placement;
            drag_.axis = g.axis;
            drag_.guideIndex = *guide;
            drag_.position = g.position;
            drag_.container = ref->id;
            drag_.targets = targetsFor(*hit.placement, {}, false);
            return;
        }

    // On a double press, a group selects the next element inward on the path, a text frame enters
    // editing, and a table edits the cell under the point.
    if (count >= 2 && hit.item) {
        const auto at = std::find(hit.path.begin(), hit.path.end(), hit.item);
        if (hit.item->as<model::GroupData>() && at != hit.path.end() && at + 1 != hit.path.end()) {
            editor_->select({(*(at + 1))->id});
            return;
        }
        if (leaf == hit.item && leaf->as<model::TextFrameData>() && !leaf->locked &&
            beginEditingAt(leaf->id, hit.point, pageIndex)) {
            // Exactly two presses select the word at the caret and make the text drag extend by
            // words; more presses keep the selection beginEditingAt made.
            if (count == 2) {
                editor_->selectWordAt(editor_->selection().text->focus);
                textDrag_->granularity = Granularity::Word;
            }
            return;
        }
        if (leaf->as<model::TableData>() && !leaf->locked &&
            beginCellEditAt(*leaf, hit.point, pageIndex))
            return;
    }

    if (hit.item) {
        const std::vector<std::string>& selected = editor_->selection().itemIds;
        const bool wasSelected = contains(selected, hit.item->id);
        // A press well inside a table that is already the only selection edits the cell under it.
        // Within kCellInsetPx screen px of an edge, the press falls through and moves the table.
        if (selected.size() == 1 && wasSelected && hit.item->as<model::TableData>() &&
            !hit.item->locked && !shift) {
            // The hit point is brought into the table's own unrotated coordinates through the
            // inverse of its item matrix, so the inset test also holds for rotated tables.
            const model::Point local =
                model::applyToPoint(model::invert(model::itemMatrix(*hit.item)), hit.point);
            const double inset = kCellInsetPx / viewport_.zoom();
            if (local.x >= inset && local.y >= inset && local.x <= hit.item->width - inset &&
                local.y <= hit.item->height - inset &&
                beginCellEditAt(*hit.item, hit.point, pageIndex))
                return;
        }
        // With Shift or command, an unselected item is added. An item that was already selected
        // stays selected here, and the release may toggle it off if nothing moved.
        if (shift || command) {
            if (!wasSelected) editor_->select({hit.item->id}, core::SelectMode::Add);
        } else if (!wasSelected) {
            editor_->select({hit.item->id});
        }
        // Only unlocked items take part. If every selected item is locked, no drag starts and the
        // press only selects.
        std::vector<model::Rect> bounds;
        for (const model::ItemPtr& item : editor_->selectedItems())
            if (!item->locked) {
                drag_.ids.push_back(item->id);
                bounds.push_back(model::itemBounds(*item));
            }
        if (drag_.ids.empty() || !hit.placement) return;
        drag_.kind = DragKind::Move;
        drag_.placement = *hit.placement;
        drag_.pressPage = drag_.currentPage = hit.point;
        drag_.clickedId = hit.item->id;
        // Set when a modifier press lands on an already selected item, so the release can deselect
        // it when the pointer didn't move.
        drag_.shiftToggle = (shift || command) && wasSelected;
        const std::set<std::string> exclude(drag_.ids.begin(), drag_.ids.end());
        // The move starts from the press point and the union of the moving items' bounds. Its snap
        // targets leave out the items being moved.
        drag_.move.emplace(hit.point, model::unionBounds(bounds),
                           targetsFor(*hit.placement, exclude));
        return;
    }

    if (!hit.placement) return;
    drag_.kind = DragKind::Marquee;
    drag_.placement = *hit.placement;
    // The corner pressed stays on its page point while the view scrolls under the drag.
    drag_.pressPage = viewport_.viewToPage(pt(pos), *hit.placement);
    // Shift adds, command toggles and no modifier replaces. A replacing marquee clears the
    // selection right at the press.
    drag_.marqueeMode = shift     ? core::SelectMode::Add
                        : command ? core::SelectMode::Toggle
                                  : core::SelectMode::Replace;
    if (drag_.marqueeMode == core::SelectMode::Replace) editor_->clearSelection();
}

// Updates drag_ for the pointer at pos. Resize, rotate, line-end and guide drags rebuild
// drag_.change from state captured at the press and preview it; moves only set drawing overrides.
void CanvasView::objectDragTo(QPointF pos, Qt::KeyboardModifiers modifiers) {
    if (!editor_) return;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    drag_.currentView = pos;
    drag_.shift = shift;
    drag_.alt = alt;
    const PagePlacement& p = drag_.placement;
    const double zoom = viewport_.zoom();
    // The tolerance in page units: 6 screen px at 200% zoom is 3 page units.
    const double tolerance = snapTolerancePx() / zoom;
    model::Point page = viewport_.viewToPage(pt(pos), p);
    drag_.currentPage = page;
    // snapPoint snaps only the axes asked for. An axis left out keeps a zero correction and a
    // default AxisSnap, so it yields no smart guide.
    const auto snapPoint = [&](model::Point q, bool onX, bool onY, AxisSnap* sx = nullptr,
                               AxisSnap* sy = nullptr) {
        AxisSnap x, y;
        if (onX) x = snapAxis(drag_.targets, SnapAxis::X, q.x, q.x, tolerance, true);
        if (onY) y = snapAxis(drag_.targets, SnapAxis::Y, q.y, q.y, tolerance, true);
        if (sx) *sx = x;
        if (sy) *sy = y;
        return model::Point{q.x + x.correction, q.y + y.correction};
    };
    switch (drag_.kind) {
    case DragKind::None:
    case DragKind::Marquee:
        break;
    case DragKind::Move: {
        // Nothing changes until moved() reports that the pointer has left the press.
        drag_.move->update(page, shift, zoom, snapTolerancePx());
        if (!drag_.move->moved()) break;
        // A move is never previewed in the publication. Each moving id gets a translation override
        // for drawing, and the document changes only on release.
        moveOverrides_.clear();
        for (const std::string& id : drag_.ids)
            moveOverrides_[id] = model::translate(drag_.move->dx(), drag_.move->dy());
        drag_.lines = drag_.move->lines();
        drag_.readouts = distanceReadouts(drag_.move->targets(), drag_.move->movedBounds());
        break;
    }
    case DragKind::Resize: {
        const model::Point f = handleFractions(drag_.handle);
        ResizeOptions options;
        options.fromCentre = alt;
        options.proportional = shift;
        for (const model::ItemPtr& item : drag_.items)
            if (item->extra.is_object() && item->extra.value("lockAspect", false) == true)
                options.proportional = true;
        AxisSnap sx, sy;
        // The dragged point is snapped unless the box is one rotated item's own frame. A handle
        // fraction of 0.5 marks the middle of an edge, which doesn't move on that axis, so that
        // axis isn't snapped.
        if (!drag_.box.ownFrame || drag_.items.front()->rotation == 0)
            page = snapPoint(page, f.x != 0.5, f.y != 0.5, &sx, &sy);
        std::vector<std::pair<std::string, model::Rect>> boxes;
        // A single item's own frame is resized in its own coordinates. Otherwise each item is
        // mapped proportionally from the old selection bounds into the new ones.
        if (drag_.box.ownFrame) {
            boxes.emplace_back(drag_.items.front()->id,
                               resizeItemBox(*drag_.items.front(), drag_.handle, page, options));
        } else {
            const model::Rect from = drag_.box.bounds;
            const model::Rect to = resizeRect(from, drag_.handle, page, options);
            for (const model::ItemPtr& item : drag_.items)
                boxes.emplace_back(item->id, mapBox(item->box(), from, to));
        }
        // The lambda holds copies of boxes and ids, so it is still valid when the release commits
        // it after drag_ has been reset.
        drag_.change = [boxes, ids = drag_.ids](model::Publication& w) {
            for (const auto& [id, box] : boxes)
                model::setItemBox(w, id, box);
            model::moveAcrossSpread(w, ids);
        };
        editor_->preview(drag_.change);
        drag_.previewed = true;
        // Smart guides and read-outs use the bounds after the preview, read back from the current
        // selected items.
        std::vector<model::Rect> bounds;
        for (const model::ItemPtr& item : editor_->selectedItems())
            bounds.push_back(model::itemBounds(*item));
        const model::Rect now = model::unionBounds(bounds);
        drag_.lines = smartGuides(sx, sy, now);
        drag_.readouts = distanceReadouts(drag_.targets, now);
        break;
    }
    case DragKind::Rotate: {
        // rotationDelta applies the Shift constraint. The pivot is set only when several items
        // rotate and stays nullopt for a single item.
        drag_.delta =
            rotationDelta(drag_.centre, drag_.pressPage, page, drag_.rotationAtStart, shift);
        std::optional<model::Point> pivot;
        if (drag_.items.size() > 1) pivot = drag_.centre;
        drag_.change = [ids = drag_.ids, delta = drag_.delta, pivot](model::Publication& w) {
            model::rotateItems(w, ids, delta, pivot);
        };
        editor_->preview(drag_.change);
        drag_.previewed = true;
        break;
    }
    case DragKind::LineEnd: {
        AxisSnap sx, sy;
        // With Shift, the free end is held to 45° steps from the fixed end and isn't snapped, so
        // sx and sy stay empty and no smart guides appear.
        const model::Point moved =
            shift ? constrain45(drag_.fixedEnd, page) : snapPoint(page, true, true, &sx, &sy);
        const bool dragsStart = drag_.handle == HandleId::Start;
        // lineBox always receives the ends in start-to-end order and returns a box plus flip
        // flags. The rotation is reset to 0 because the flips carry the direction.
        const LineBox line =
            dragsStart ? lineBox(moved, drag_.fixedEnd) : lineBox(drag_.fixedEnd, moved);
        drag_.change = [id = drag_.ids.front(), line](model::Publication& w) {
            model::editItem(w, id, [&](model::Item& item) {
                item.x = line.box.x;
                item.y = line.box.y;
                item.width = line.box.width;
                item.height = line.box.height;
                item.rotation = 0;
                item.flipH = line.flipH;
                item.flipV = line.flipV;
            });
        };
        editor_->preview(drag_.change);
        drag_.previewed = true;
        drag_.lines = smartGuides(sx, sy, line.box);
        break;
    }
    case DragKind::Create:
        // The line tool with Shift keeps the raw point, because the paint code and createdShape
        // apply the 45° constraint from it.
        drag_.currentPage = drag_.tool == "line" && shift ? page : snapPoint(page, true, true);
        break;
    case DragKind::ZeroPoint:
        drag_.currentPage = snapPoint(page, true, true);
        break;
    case DragKind::Guide: {
        // An X guide is vertical and follows the pointer's x; only the guide's own axis is
        // snapped.
        const bool vertical = drag_.axis == model::GuideAxis::X;
        const double raw = vertical ? page.x : page.y;
        const AxisSnap snap = snapAxis(drag_.targets, vertical ? SnapAxis::X : SnapAxis::Y, raw,
                                       raw, kGuideSnapPx / zoom, true);
        drag_.position = raw + snap.correction;
        // overRuler marks a guide dragged back onto its own ruler. On release a new guide is then
        // not added, and an existing one is removed.
        drag_.overRuler = editor_->view().showRulers &&
                          (vertical ? pos.x() < viewport_.inset() : pos.y() < viewport_.inset());
        // Only an existing guide is previewed in place; a new one is painted from drag_.position
        // alone.
        if (drag_.guideIndex >= 0) {
            drag_.change = [c = drag_.container, i = drag_.guideIndex, position = drag_.position](
                               model::Publication& w) { model::moveGuide(w, c, i, position); };
            editor_->preview(drag_.change);
            drag_.previewed = true;
        }
        break;
    }
    }
}

// drag_ and the move overrides are cleared before anything is applied, so the committed document
// is drawn without temporary offsets.
void CanvasView::objectRelease(QMouseEvent* event) {
    ObjectDrag drag = std::move(drag_);
    drag_ = ObjectDrag{};
    moveOverrides_.clear();
    if (!editor_) return;
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    switch (drag.kind) {
    case DragKind::None:
        break;
    case DragKind::Marquee: {
        const QPointF pressed = qpt(viewport_.pageToView(drag.pressPage, drag.placement));
        const QRectF screen = QRectF(pressed, drag.currentView).normalized();
        // A marquee no bigger than kMarqueeMinPx on both sides counts as a click on empty space; a
        // replacing press has already cleared the selection.
        if (screen.width() <= kMarqueeMinPx && screen.height() <= kMarqueeMinPx) break;
        // The rectangle is built in page units from the press corner and the current pointer,
        // normalised for any drag direction.
        const model::Point a = drag.pressPage;
        const model::Point b = viewport_.viewToPage(pt(drag.currentView), drag.placement);
        const model::Rect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x),
                               std::fabs(b.y - a.y)};
        const auto ref = containerOf(drag.placement);
        if (!ref || !ref->items) break;
        const std::vector<std::string> ids = marqueeHits(*ref->items, rect);
        // An Add or Toggle marquee that catches nothing leaves the selection alone. A replacing
        // marquee that catches nothing selects nothing.
        if (drag.marqueeMode != core::SelectMode::Replace && ids.empty()) break;
        editor_->select(ids, drag.marqueeMode);
        break;
    }
    case DragKind::Move: {
        const bool moved = drag.move && drag.move->moved();
        // moveRelease chooses between toggling, selecting, moving and duplicating. It decides from
        // the movement, Alt, the toggle flag, the modifiers and the selection size.
        const MoveRelease release = moveRelease(moved, alt, drag.shiftToggle, drag.modifiers,
                                                editor_->selection().itemIds.size());
        // Without movement both offsets are zero, whatever the gesture recorded.
        const double dx = moved ? drag.move->dx() : 0, dy = moved ? drag.move->dy() : 0;
        if (release == MoveRelease::ToggleClicked) {
            editor_->select({drag.clickedId}, core::SelectMode::Toggle);
        } else if (release == MoveRelease::SelectClicked) {
            editor_->select({drag.clickedId});
        } else if (release == MoveRelease::Move) {
            // Moving the items and transferring them to the other page of a spread run in one
            // apply, so a single undo step covers both.
            editor_->apply("Move", [&](model::Publication& w) {
                model::moveItems(w, drag.ids, dx, dy);
                model::moveAcrossSpread(w, drag.ids);
            });
            followSelection();
        } else if (release == MoveRelease::Duplicate) {
            std::vector<std::string> copies;
            // The copies are offset by the drag and moved across the spread like a move, while the
            // originals stay where they were.
            editor_->apply("Duplicate", [&](model::Publication& w) {
                copies = model::duplicateItems(w, drag.ids, dx, dy);
                model::moveAcrossSpread(w, copies);
            });
            if (!copies.empty()) editor_->selectChangeResult(copies);
            followSelection();
        }
        break;
    }
    case DragKind::Resize:
    case DragKind::LineEnd:
        // Resize and line-end drags share the "Resize" undo label. A drag that never reached
        // objectDragTo previewed nothing, so nothing is committed.
        if (drag.previewed) editor_->commitPreview("Resize", drag.change);
        break;
    case DragKind::Rotate:
        if (!drag.previewed) break;
        // A rotation that ends at a zero delta drops its preview instead of adding an empty undo
        // step.
        if (drag.delta == 0)
            editor_->cancelPreview();
        else
            editor_->commitPreview("Rotate", drag.change);
        break;
    case DragKind::Create: {
        const auto label = creationLabel(drag.tool);
        const auto ref = containerOf(drag.placement);
        if (!label || !ref) break;
        // The drag's on-screen length in view pixels, passed to createdShape with the two corners.
        const double travel = std::hypot(drag.currentView.x() - drag.pressView.x(),
                                         drag.currentView.y() - drag.pressView.y());
        const CreatedShape shape =
            createdShape(drag.tool, drag.pressPage, drag.currentPage, drag.shift, drag.alt, travel);
        std::string id;
        // A failing insert is logged and the tool is left as it was, because the break comes
        // before setTool.
        try {
            editor_->apply(*label, [&](model::Publication& w) {
                id = insertCreated(w, ref->id, drag.tool, shape);
            });
        } catch (const std::exception& e) {
            std::cerr << "[canvas] " << e.what() << "\n";
            break;
        }
        // After a successful apply the tool goes back to select, even when no id came back.
        editor_->setTool("select");
        if (id.empty()) break;
        editor_->selectChangeResult({id});
        // A new text box enters editing at the start of its story. Keyboard focus moves to the
        // text sink only when editing actually started.
        if (drag.tool == "text") {
            editor_->beginTextEdit(id, model::TextPosition{0, 0});
            if (editor_->isEditingText()) sink_->setFocus(Qt::OtherFocusReason);
        }
        break;
    }
    case DragKind::ZeroPoint: {
        // A release on the corner itself (a click, or the first press of a double press) keeps
        // the zero point.
        const int inset = viewport_.inset();
        if (drag.currentView.x() < inset && drag.currentView.y() < inset) break;
        // Any release off the corner sets the zero point to the snapped page point from the last
        // drag update.
        setZeroPoint(drag.currentPage);
        break;
    }
    case DragKind::Guide: {
        // A new guide is added unless it was dropped over the ruler. An existing guide dropped
        // over the ruler is removed in place of its move preview. Otherwise the previewed move is
        // committed.
        if (drag.guideIndex < 0) {
            if (drag.overRuler) break;
            const model::Guide guide{drag.axis, drag.position, model::Json::object()};
            editor_->apply("Add guide", [&](model::Publication& w) {
                model::addGuide(w, drag.container, guide);
            });
        } else if (drag.overRuler) {
            editor_->commitPreview("Remove guide", [&](model::Publication& w) {
                model::removeGuide(w, drag.container, drag.guideIndex);
            });
        } else if (drag.previewed) {
            editor_->commitPreview("Move guide", drag.change);
        }
        break;
    }
    }
    update();
}

// Records whether a preview was made before drag_ is reset, and cancels it only if the editor
// still has one open.
void CanvasView::cancelGesture() {
    const bool preview = drag_.previewed;
    stopAutoScroll();
    drag_ = ObjectDrag{};
    moveOverrides_.clear();
    if (preview && editor_ && editor_->isPreviewing()) editor_->cancelPreview();
    update();
}

// After a change, makes active the page that holds the first selected item. While a master is
// edited, it sets the master side instead.
void CanvasView::followSelection() {
    if (!editor_) return;
    const auto& ids = editor_->selection().itemIds;
    if (ids.empty()) return;
    if (editor_->view().editingMasterId) {
        // Items moved across the spine of a master belong to the side they landed on.
        if (const PagePlacement* p = placementOfItem(ids.front()); p && p->isMaster())
            masterSide_ = p->side == MasterSide::None ? MasterSide::Right : p->side;
        return;
    }
    const int index = model::pageIndexOfItem(*editor_->publication(), ids.front());
    if (index >= 0 && index != editor_->view().activePage)
        editor_->setView([index](core::ViewState& v) { v.activePage = index; });
}

void CanvasView::nudge(double dx, double dy) {
    // The ids are copied from the selection before apply, so the lambda works on the items
    // selected at the key press.
    const std::vector<std::string> ids = editor_->selection().itemIds;
    core::ApplyOptions options;
    options.coalesceKey = "nudge";
    editor_->apply(
        "Nudge",
        [&](model::Publication& w) {
            model::moveItems(w, ids, dx, dy);
            model::moveAcrossSpread(w, ids);
        },
        options);
    followSelection();
}

bool CanvasView::objectKey(QKeyEvent* event) {
    if (!editor_) return false;
    // Escape first leaves link mode, then cancels a running drag, and is otherwise left to other
    // handlers. All keys are left to them while text is edited.
    if (event->key() == Qt::Key_Escape) {
        if (editor_->pendingLink()) {
            cancelLinking();
            return true;
        }
        if (drag_.kind != DragKind::None) {
            cancelGesture();
            return true;
        }
        return false;
    }
    if (editor_->isEditingText()) return false;
    // The keypad flag is removed so that keypad arrows nudge like the main arrow keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Keys with the platform's command modifier (Qt's Control, which is Cmd on a Mac) belong to
    // the command system.
    if (mods & Qt::ControlModifier) return false;
    int sx = 0, sy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        sx = -1;
        break;
    case Qt::Key_Right:
        sx = 1;
        break;
    case Qt::Key_Up:
        sy = -1;
        break;
    case Qt::Key_Down:
        sy = 1;
        break;
    default:
        return false;
    }
    if (editor_->selection().itemIds.empty()) return false;
    // nudgeStep picks the step from the settings by Shift and Alt. The direction then scales it,
    // so Left gives (-step, 0).
    const double step =
        nudgeStep(nudgeSteps_, mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::AltModifier));
    nudge(sx * step, sy * step);
    return true;
}

void CanvasView::startLinking(const std::string& frameId) {
    if (!editor_) return;
    // Entering link mode also forgets any hover target left from an earlier link.
    editor_->setPendingLink(core::PendingLink{frameId});
    linkTarget_.reset();
    update();
}

void CanvasView::cancelLinking() {
    if (!editor_) return;
    editor_->setPendingLink(std::nullopt);
    linkTarget_.reset();
    update();
}

bool CanvasView::isLinking() const {
    return editor_ && editor_->pendingLink().has_value();
}

void CanvasView::linkTo(const std::string& targetId) {
    // 1. Refused: report the reason, stay in link mode; 2. a target holding text asks first and
    //    links only when the answer is yes; 3. link as one step (see makeLink).
    const std::string from = editor_->pendingLink()->fromFrameId;
    const model::LinkCheck check = model::canLink(*editor_->publication(), from, targetId);
    if (!check.ok) {
        if (linkRefused_) linkRefused_(check.reason.empty() ? "not-text" : check.reason);
        return;
    }
    // Without a confirmation callback, a target that holds text links straight away.
    if (check.targetHasText && confirmLink_) {
        // linkBusy_ blocks presses in link mode until the answer comes. The question number lets
        // only the latest question's answer act.
        linkBusy_ = true;
        const std::uint64_t question = ++linkQuestion_;
        // The QPointer becomes null if the view is destroyed, so an answer that arrives afterwards
        // does nothing.
        const QPointer<CanvasView> self(this);
        const LinkAnswer answer = [self, question, from, targetId](bool yes) {
            if (!self || self->linkQuestion_ != question || !self->linkBusy_) return;
            self->linkBusy_ = false;
            if (yes) self->makeLink(from, targetId);
        };
        try {
            // The callback may answer at once or later. Either way a yes goes through makeLink,
            // which checks the link again.
            confirmLink_(from, targetId, answer);
        } catch (...) {
            // A question that fails counts as no.
            answer(false);
        }
        return;
    }
    makeLink(from, targetId);
}

void CanvasView::makeLink(const std::string& from, const std::string& targetId) {
    // The answer may come after other changes: link only while the same link is pending and
    // still allowed. Then link as one step with the target selected, leave link mode and follow
    // the target.
    if (!editor_ || !editor_->pendingLink() || editor_->pendingLink()->fromFrameId != from) return;
    const model::LinkCheck check = model::canLink(*editor_->publication(), from, targetId);
    if (!check.ok) return;
    core::ApplyOptions options;
    // After the step, the selection is the target frame with no text selection.
    options.selectionAfter = core::Selection{{targetId}, std::nullopt};
    // Linking into a frame that holds text is allowed only when canLink reported text there, the
    // case linkTo asked about.
    const auto allow =
        check.targetHasText ? model::LinkAllowNonEmpty::Yes : model::LinkAllowNonEmpty::No;
    editor_->apply(
        "Link text boxes",
        [&](model::Publication& w) { model::linkFrames(w, from, targetId, allow); }, options);
    editor_->setPendingLink(std::nullopt);
    linkTarget_.reset();
    editor_->select({targetId});
    followSelection();
}

// The current frame is the edited frame or the only selected item, and a positive direction goes
// forward. Returns the id shown, or nullopt when nothing is current or the chain ends there.
std::optional<std::string> CanvasView::selectNextFrameInChain(int direction) {
    if (!editor_) return std::nullopt;
    std::string current;
    if (editor_->isEditingText())
        current = editor_->selection().text->frameId;
    else if (editor_->selection().itemIds.size() == 1)
        current = editor_->selection().itemIds.front();
    if (current.empty()) return std::nullopt;
    const model::Publication& doc = *editor_->publication();
    const auto next = direction > 0 ? model::nextFrameInChain(doc, current)
                                    : model::previousFrameInChain(doc, current);
    if (!next) return std::nullopt;
    const std::string id = *next;
    showFrame(id);
    return id;
}

// Stores what lies under the pointer for painting and cursors. In link mode it also records the
// text frame under it, excluding the source, and whether canLink allows that frame.
void CanvasView::hoverAt(QPointF view) {
    if (!editor_) return;
    const ObjectHit hit = hitAt(view);
    std::string item = hit.item ? hit.item->id : std::string();
    std::optional<int> guide;
    if (hit.placement) guide = guideAt(view, *hit.placement);
    if (const auto& link = editor_->pendingLink()) {
        const model::ItemPtr leaf = hit.path.empty() ? nullptr : hit.path.back();
        if (leaf && leaf->as<model::TextFrameData>() && leaf->id != link->fromFrameId)
            linkTarget_ = std::make_pair(
                leaf->id, model::canLink(*editor_->publication(), link->fromFrameId, leaf->id).ok);
        else
            linkTarget_.reset();
    }
    hoveredItem_ = std::move(item);
    hoveredGuide_ = guide;
}

void CanvasView::setCursorName(const std::string& name) {
    // setCursor is skipped when the name hasn't changed.
    if (name == cursorName_) return;
    cursorName_ = name;
    setCursor(cursorShape(name));
}

void CanvasView::updateCursor(QPointF view, Qt::KeyboardModifiers) {
    // In order of precedence: panning, rulers, a running drag, link mode, ports, tools, handles,
    // guides, text, items.
    if (!editor_) return setCursorName("default");
    const std::string& tool = editor_->tool();
    if (spaceHeld_ || panning_ || tool == "hand")
        return setCursorName(panning_ ? "grabbing" : "grab");
    const int inset = viewport_.inset();
    // The ruler corner always shows the crosshair, even during a drag.
    if (inset > 0 && view.x() < inset && view.y() < inset) return setCursorName("crosshair");
    switch (drag_.kind) {
    case DragKind::Guide: {
        const bool vertical = drag_.axis == model::GuideAxis::X;
        // An existing guide held over its ruler shows not-allowed, since the release removes it.
        if (drag_.guideIndex >= 0 && drag_.overRuler) return setCursorName("not-allowed");
        return setCursorName(vertical ? "col-resize" : "row-resize");
    }
    case DragKind::Move:
        // Once a move has left its press, holding Alt shows the copy cursor.
        return setCursorName(drag_.move && drag_.move->moved() && drag_.alt ? "copy" : "move");
    case DragKind::Rotate:
        return setCursorName("grabbing");
    case DragKind::ZeroPoint:
        return setCursorName("crosshair");
    case DragKind::None:
    case DragKind::Marquee:
        break;
    // Resize, line-end and create drags keep the cursor they already have.
    default:
        return;
    }
    // Over a ruler, the cursor shows the axis of the guide a press would pull out.
    if (inset > 0 && view.y() < inset) return setCursorName("row-resize");
    if (inset > 0 && view.x() < inset) return setCursorName("col-resize");
    if (editor_->pendingLink()) {
        if (!linkTarget_) return setCursorName("copy");
        return setCursorName(linkTarget_->second ? "alias" : "not-allowed");
    }
    const Port* port = portAt(view);
    // In-ports come before the zoom and creation tools; out-ports come only after them.
    if (port && port->in) return setCursorName("pointer");
    if (tool == "zoom") return setCursorName("zoom-in");
    if (isCreationTool(tool)) {
        if (tool == "text") {
            const ObjectHit hit = hitAt(view);
            if (!hit.path.empty() && hit.path.back()->as<model::TextFrameData>())
                return setCursorName("text");
        }
        const std::string registered = toolCursor_ ? toolCursor_(tool) : std::string();
        return setCursorName(registered.empty() ? "crosshair" : registered);
    }
    if (port) return setCursorName("pointer");
    const std::vector<Handle> handles = currentHandles();
    if (const auto id = handleAt(handles, pt(view))) {
        // The handle's cursor depends on its position relative to the centre of the non-rotate
        // handles, the average of their screen points.
        model::Point centre{0, 0};
        for (const Handle& h : handles)
            if (h.id != HandleId::Rotate) centre = {centre.x + h.screen.x, centre.y + h.screen.y};
        const double n =
            static_cast<double>(std::count_if(handles.begin(), handles.end(), [](const Handle& h) {
                return h.id != HandleId::Rotate;
            }));
        // n is zero only when every handle is Rotate, and the centre then stays at the origin.
        if (n > 0) centre = {centre.x / n, centre.y / n};
        for (const Handle& h : handles)
            if (h.id == *id) return setCursorName(handleCursor(h, centre));
    }
    const ObjectHit hit = hitAt(view);
    if (hoveredGuide_ && hit.placement) {
        const auto ref = containerOf(*hit.placement);
        // hoveredGuide_ is checked against the current guide count, because the guides may have
        // changed since the hover.
        if (ref && ref->guides && *hoveredGuide_ < static_cast<int>(ref->guides->size()))
            return setCursorName((*ref->guides)[std::size_t(*hoveredGuide_)].axis ==
                                         model::GuideAxis::X
                                     ? "col-resize"
                                     : "row-resize");
    }
    if (editor_->isEditingText() && !hit.path.empty() &&
        hit.path.back()->as<model::TextFrameData>())
        return setCursorName("text");
    // Locked items keep the default cursor, because a press doesn't move them.
    if (hit.item) return setCursorName(hit.item->locked ? "default" : "move");
    setCursorName("default");
}

// Reads each local file among the URLs in full. Remote URLs and files that won't open are skipped
// without a warning.
std::vector<core::OpenedFile> CanvasView::filesOf(const QMimeData* mime) {
    std::vector<core::OpenedFile> files;
    if (!mime) return files;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // Dropped files are read whole, so a file larger than any reader takes is left out.
        if (static_cast<std::uint64_t>(file.size()) > core::kMaxUncompressedBytes) {
            if (warn_) warn_("The file " + url.fileName().toStdString() + " is too large.");
            continue;
        }
        const QByteArray bytes = file.readAll();
        core::OpenedFile opened;
        opened.name = url.fileName().toStdString();
        opened.path = path.toStdString();
        opened.bytes.assign(bytes.begin(), bytes.end());
        files.push_back(std::move(opened));
    }
    return files;
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event) {
    // Accepted only with an editor, a place callback and URLs; otherwise the event is left
    // unaccepted.
    if (editor_ && placeFiles_ && event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event) {
    if (editor_ && placeFiles_ && event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CanvasView::dropEvent(QDropEvent* event) {
    if (!editor_ || !placeFiles_) return;
    // A drop with no readable files is left unaccepted.
    std::vector<core::OpenedFile> files = filesOf(event->mimeData());
    if (files.empty()) return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The drop point on the active page, where the first file lands.
    std::optional<model::Point> at;
    const int active = editor_->view().activePage;
    // at stays empty when the active page isn't shown. If more than one placement shows that page,
    // the last one sets the point.
    for (const PagePlacement& placement : viewport_.placements())
        if (placement.pageIndex == active)
            at = viewport_.viewToPage({event->position().x(), event->position().y()}, placement);
    placeFiles_(std::move(files), at);
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event) {
    if (!editor_) return;
    const ObjectHit hit = hitAt(event->pos());
    const std::string id = hit.item ? hit.item->id : std::string();
    // Right-clicking an unselected item selects it first, except while text is edited, so the menu
    // acts on what was clicked. An empty id means empty space.
    if (!id.empty() && !editor_->isEditingText() && !contains(editor_->selection().itemIds, id))
        editor_->select({id});
    if (contextMenu_) contextMenu_(event->globalPos(), id);
    event->accept();
}

void CanvasView::paintObjects(QPainter& painter, double dpr) {
    // 1. Hover and link-target outlines; 2. the selection's outlines, lock and handles; 3. the
    //    chain and ports of a single text frame; 4. what the running drag shows; 5. the link hint.
    ports_.clear();
    if (!editor_) return;
    const model::Publication& doc = *editor_->publication();
    const auto layout = currentLayout();
    const model::Unit unit = documentUnit(doc);
    painter.save();
    // Everything below is drawn in view pixels under an identity transform. Items are mapped
    // explicitly through their page matrices.
    painter.setTransform(QTransform());
    painter.setRenderHint(QPainter::Antialiasing, true);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    // Returns the page-to-view transform of the item's placement, or of the active placement, or
    // nullopt when neither exists.
    const auto screenOf = [&](const std::string& id) -> std::optional<QTransform> {
        const PagePlacement* p = placementOfItem(id);
        if (!p) p = activePlacement();
        if (!p) return std::nullopt;
        return toQt(viewport_.pageMatrix(*p));
    };
    // Lines are outlined as their segment, groups by their axis-aligned bounds and other items by
    // their rotated box. offset shifts the whole outline in view pixels.
    const auto outline = [&](const model::Item& item, const QTransform& page, const QPen& pen,
                             QPointF offset = {}) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (isLineItem(item)) {
            const auto [a, b] = lineEnds(item);
            painter.drawLine(page.map(QLineF(qpt(a), qpt(b))).translated(offset));
        } else if (item.as<model::GroupData>()) {
            const model::Rect r = model::itemBounds(item);
            painter.drawPolygon(page.map(QRectF(r.x, r.y, r.width, r.height)).translated(offset));
        } else {
            const QTransform m = toQt(model::itemMatrix(item)) * page;
            painter.drawPolygon(m.map(QRectF(0, 0, item.width, item.height)).translated(offset));
        }
    };

    const std::vector<model::ItemPtr> selected = editor_->selectedItems();
    const bool linking = editor_->pendingLink().has_value();
    // In link mode the candidate is outlined, solid at 2 px when allowed and dashed at 1 px when
    // refused. Otherwise the hovered item is outlined, but only while no drag runs and when it
    // isn't selected.
    if (linking && linkTarget_) {
        if (const model::ItemPtr target = model::itemById(doc, linkTarget_->first))
            if (const auto page = screenOf(target->id)) {
                QPen pen(linkTarget_->second ? OVERLAY_COLORS.chain : OVERLAY_COLORS.overflow,
                         linkTarget_->second ? 2 : 1);
                if (!linkTarget_->second) pen.setDashPattern({4, 3});
                outline(*target, *page, pen);
            }
    } else if (!hoveredItem_.empty() && drag_.kind == DragKind::None &&
               !contains(editor_->selection().itemIds, hoveredItem_)) {
        if (const model::ItemPtr item = model::itemById(doc, hoveredItem_))
            if (const auto page = screenOf(item->id))
                outline(*item, *page, QPen(OVERLAY_COLORS.hover, 1));
    }

    const bool moving = drag_.kind == DragKind::Move && drag_.move && drag_.move->moved();
    if (!selected.empty() && !editor_->isEditingText()) {
        const auto page = screenOf(selected.front()->id);
        if (page) {
            // The move delta is converted to view pixels by mapping both the delta and the origin
            // and taking the difference, which drops the matrix's translation.
            const QPointF offset = moving ? page->map(QPointF(drag_.move->dx(), drag_.move->dy())) -
                                                page->map(QPointF())
                                          : QPointF();
            for (const model::ItemPtr& item : selected)
                outline(*item, *page, QPen(OVERLAY_COLORS.selection, 1), offset);
            const SelectionBox box = selectionBox(selected);
            const QTransform boxToScreen = toQt(box.toPage) * *page;
            const QPolygonF boxPolygon = boxToScreen.map(QRectF(0, 0, box.width, box.height));
            // While moving, only the offset outlines show: no box, lock mark or handles.
            if (!moving) {
                if (selected.size() > 1) {
                    QPen dashed(OVERLAY_COLORS.selection, 1);
                    dashed.setDashPattern({4, 3});
                    painter.setPen(dashed);
                    painter.drawPolygon(boxPolygon);
                }
                const bool locked = std::any_of(selected.begin(), selected.end(),
                                                [](const auto& i) { return i->locked; });
                // The lock mark sits just right of and above the selection's bounding rectangle.
                if (locked) {
                    const QRectF r = boxPolygon.boundingRect();
                    painter.setPen(kLockInk);
                    painter.drawText(QPointF(r.right() + 2, r.top() - 2),
                                     QString::fromUtf8("\xF0\x9F\x94\x92"));
                }
                const std::vector<Handle> handles = currentHandles();
                const Handle* north = nullptr;
                const Handle* rotate = nullptr;
                for (const Handle& h : handles) {
                    if (h.id == HandleId::N) north = &h;
                    if (h.id == HandleId::Rotate) rotate = &h;
                }
                if (rotate) {
                    const QPointF centre = boxPolygon.boundingRect().center();
                    // The rotate stem starts at the north handle. Without one, it starts halfway
                    // between the box centre and the rotate handle.
                    const QPointF from =
                        north ? qpt(north->screen) : (centre + qpt(rotate->screen)) / 2;
                    painter.setPen(QPen(OVERLAY_COLORS.selection, 1));
                    painter.drawLine(from, qpt(rotate->screen));
                }
                for (const Handle& h : handles) {
                    if (h.id == HandleId::Rotate) {
                        painter.setPen(QPen(Qt::white, 1));
                        painter.setBrush(kRotateHandle);
                        painter.drawEllipse(qpt(h.screen), 4.5, 4.5);
                    } else if (h.id == HandleId::Start || h.id == HandleId::End) {
                        painter.setPen(QPen(OVERLAY_COLORS.selection, 1));
                        painter.setBrush(Qt::white);
                        painter.drawEllipse(qpt(h.screen), 4, 4);
                    } else {
                        // Square handles are drawn without antialiasing on rounded coordinates, 7
                        // px wide from 4 px left of and above the point, so their edges fall on
                        // whole pixels.
                        painter.setRenderHint(QPainter::Antialiasing, false);
                        painter.setPen(QPen(OVERLAY_COLORS.selection, 1));
                        painter.setBrush(Qt::white);
                        painter.drawRect(
                            QRectF(std::round(h.screen.x) - 4, std::round(h.screen.y) - 4, 7, 7));
                        painter.setRenderHint(QPainter::Antialiasing, true);
                    }
                }
                painter.setBrush(Qt::NoBrush);
            }
        }
    }

    // The chain of the single selected (or edited) text frame, with its ports.
    std::string chainFrame;
    if (editor_->isEditingText())
        chainFrame = editor_->selection().text->frameId;
    else if (selected.size() == 1 && selected.front()->as<model::TextFrameData>())
        chainFrame = selected.front()->id;
    // Nothing of the chain is drawn while a move has moved.
    if (const model::ItemPtr frame =
            chainFrame.empty() ? nullptr : model::itemById(doc, chainFrame);
        frame && frame->as<model::TextFrameData>() && !moving) {
        const std::string& storyId = frame->as<model::TextFrameData>()->storyId;
        const OverlayContext overlay{painter, QTransform(), viewport_.zoom(), dpr};
        // Connectors map each frame through its item matrix times its page matrix. Each label is
        // the page number from 1, so a frame not on a document page reads "p. 0".
        drawChainConnectors(
            overlay, doc, storyId,
            [&](const std::string& id) -> std::optional<QTransform> {
                const PagePlacement* p = placementOfItem(id);
                const model::ItemPtr item = model::itemById(doc, id);
                if (!p || !item) return std::nullopt;
                return toQt(model::itemMatrix(*item)) * toQt(viewport_.pageMatrix(*p));
            },
            [&](const std::string& id) {
                return "p. " + std::to_string(model::pageIndexOfItem(doc, id) + 1);
            });
        if (editor_->view().showTextFlow)
            if (const auto* story = doc.stories.find(storyId)) {
                // Each frame's place in the chain, numbered from 1 at its top-left corner.
                QFont bold = painter.font();
                bold.setBold(true);
                painter.setFont(bold);
                int number = 0;
                // number counts every frame of the story, including frames skipped below, so each
                // badge keeps its place in the chain when others are off screen.
                for (const std::string& id : (*story)->frameIds) {
                    ++number;
                    const model::ItemPtr item = model::itemById(doc, id);
                    const PagePlacement* p = placementOfItem(id);
                    if (!item || !p) continue;
                    const QPointF corner =
                        (toQt(model::itemMatrix(*item)) * toQt(viewport_.pageMatrix(*p)))
                            .map(QPointF(0, 0));
                    const QString text = QString::number(number);
                    // Badges are at least 16 px wide, or 8 px wider than the digits, and sit 14 px
                    // right of and 19 px above the frame's corner.
                    const double w =
                        std::max(16.0, painter.fontMetrics().horizontalAdvance(text) + 8.0);
                    const QRectF badge(corner + QPointF(14, -19), QSizeF(w, 16));
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(id == frame->id ? OVERLAY_COLORS.selection
                                                     : OVERLAY_COLORS.chain);
                    painter.drawRoundedRect(badge, 8, 8);
                    painter.setPen(Qt::white);
                    painter.drawText(badge, Qt::AlignCenter, text);
                }
                painter.setBrush(Qt::NoBrush);
                painter.setFont(font);
            }
        if (const auto page = screenOf(frame->id)) {
            const OverlayContext at{painter, *page, viewport_.zoom(), dpr};
            const int index = model::pageIndexOfItem(doc, frame->id);
            const std::string pageId =
                index >= 0 ? doc.pages[static_cast<std::size_t>(index)]->id : std::string();
            const QRectF out = overflowMarkerRect(at, *frame);
            // The out-port box is drawn only when the frame doesn't overflow, as Linked or Out
            // depending on whether a next frame exists. It is registered as a port either way.
            if (!frameOverflows(*layout, *frame, pageId))
                drawPortBox(painter, out,
                            model::nextFrameInChain(doc, frame->id) ? PortKind::Linked
                                                                    : PortKind::Out);
            ports_.push_back({frame->id, out, false});
            if (model::previousFrameInChain(doc, frame->id)) {
                const QPointF corner = (toQt(model::itemMatrix(*frame)) * *page).map(QPointF(0, 0));
                // The in-port straddles the top-left corner: it starts 3 px left of it and is
                // centred vertically on it.
                const QRectF in(corner.x() - 3, corner.y() - OVERFLOW_MARKER_SIZE / 2,
                                OVERFLOW_MARKER_SIZE, OVERFLOW_MARKER_SIZE);
                drawPortBox(painter, in, PortKind::Linked);
                ports_.push_back({frame->id, in, true});
            }
        }
    }
    // Out-ports of the overflowing frames of the active page.
    if (const PagePlacement* active = activePlacement()) {
        if (const auto ref = containerOf(*active); ref && ref->items) {
            const OverlayContext at{painter, toQt(viewport_.pageMatrix(*active)), viewport_.zoom(),
                                    dpr};
            // A master container passes an empty page id to frameOverflows.
            const std::string pageId =
                ref->kind == model::ContainerKind::Page ? ref->id : std::string();
            // Skips hidden frames and the frame whose chain was drawn above. These ports are only
            // registered for hits; no box is drawn here.
            for (const model::ItemPtr& item : *ref->items)
                if (item->as<model::TextFrameData>() && !item->hidden && item->id != chainFrame &&
                    frameOverflows(*layout, *item, pageId))
                    ports_.push_back({item->id, overflowMarkerRect(at, *item), false});
        }
    }

    // Without a drag, this is the matrix of a default placement. Only the drag kinds below and the
    // lines and read-outs use it.
    const QTransform dragPage = toQt(viewport_.pageMatrix(drag_.placement));
    switch (drag_.kind) {
    case DragKind::Marquee: {
        // The press corner is mapped back from page coordinates, so it stays on its page point
        // while the view scrolls.
        const QPointF pressed = qpt(viewport_.pageToView(drag_.pressPage, drag_.placement));
        const QRectF r = QRectF(pressed, drag_.currentView).normalized();
        painter.fillRect(r, kMarqueeFill);
        QPen dashed(OVERLAY_COLORS.selection, 1);
        dashed.setDashPattern({3, 3});
        painter.setPen(dashed);
        painter.drawRect(r);
        break;
    }
    case DragKind::Create: {
        QPen dashed(OVERLAY_COLORS.selection, 1);
        dashed.setDashPattern({4, 3});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        if (drag_.tool == "line") {
            // The preview applies Shift the way creation will, holding the line to 45° steps.
            const model::Point end =
                drag_.shift ? constrain45(drag_.pressPage, drag_.currentPage) : drag_.currentPage;
            painter.drawLine(dragPage.map(QLineF(qpt(drag_.pressPage), qpt(end))));
            break;
        }
        // dragBox applies Shift and Alt to the rectangle. The size label goes at the corner under
        // the pointer, 8 px right of and below it.
        const model::Rect b = dragBox(drag_.pressPage, drag_.currentPage, drag_.shift, drag_.alt);
        const QRectF r = dragPage.mapRect(QRectF(b.x, b.y, b.width, b.height));
        if (drag_.tool == "ellipse")
            painter.drawEllipse(r);
        else
            painter.drawRect(r);
        const QString label = QString::fromStdString(sizeLabel(b.width, b.height, unit));
        const double w = painter.fontMetrics().horizontalAdvance(label) + 8;
        const QPointF corner =
            dragPage.map(QPointF(drag_.currentPage.x >= drag_.pressPage.x ? b.x + b.width : b.x,
                                 drag_.currentPage.y >= drag_.pressPage.y ? b.y + b.height : b.y));
        painter.fillRect(QRectF(corner + QPointF(8, 8), QSizeF(w, 16)), kLabelBackground);
        painter.setPen(Qt::white);
        painter.drawText(corner + QPointF(12, 20), label);
        break;
    }
    case DragKind::ZeroPoint: {
        // Dashed lines across the whole view through the point the release would set.
        const int inset = viewport_.inset();
        // Nothing is drawn while the pointer is still on the corner, matching a release there that
        // keeps the zero point.
        if (drag_.currentView.x() < inset && drag_.currentView.y() < inset) break;
        const QPointF at = dragPage.map(qpt(drag_.currentPage));
        QPen dashed(OVERLAY_COLORS.selection, 1);
        dashed.setDashPattern({4, 3});
        painter.setPen(dashed);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // pixelSnap with antialiasing off keeps the 1 px dashed lines on whole pixels.
        painter.drawLine(QPointF(pixelSnap(at.x()), 0), QPointF(pixelSnap(at.x()), height()));
        painter.drawLine(QPointF(0, pixelSnap(at.y())), QPointF(width(), pixelSnap(at.y())));
        painter.setRenderHint(QPainter::Antialiasing, true);
        break;
    }
    case DragKind::Guide: {
        painter.setPen(QPen(OVERLAY_COLORS.guideActive, 1));
        if (drag_.axis == model::GuideAxis::X) {
            const double x = pixelSnap(dragPage.map(QPointF(drag_.position, 0)).x());
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        } else {
            const double y = pixelSnap(dragPage.map(QPointF(0, drag_.position)).y());
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
        }
        break;
    }
    default:
        break;
    }

    // Smart guides, read-outs and the measurement tip of a running move, resize, rotation or
    // line-end drag.
    painter.setPen(QPen(OVERLAY_COLORS.smartGuide, 1));
    for (const SnapLine& line : drag_.lines) {
        const bool vertical = line.axis == SnapAxis::X;
        // Smart guides reach 6 px past both ends of their span.
        QLineF l = vertical ? dragPage.map(QLineF(line.pos, line.from, line.pos, line.to))
                            : dragPage.map(QLineF(line.from, line.pos, line.to, line.pos));
        if (vertical)
            l = QLineF(l.x1(), l.y1() - 6, l.x2(), l.y2() + 6);
        else
            l = QLineF(l.x1() - 6, l.y1(), l.x2() + 6, l.y2());
        painter.drawLine(l);
    }
    for (const DistanceReadout& r : drag_.readouts) {
        const bool horizontal = r.axis == SnapAxis::X;
        const QLineF l = horizontal ? dragPage.map(QLineF(r.from, r.at, r.to, r.at))
                                    : dragPage.map(QLineF(r.at, r.from, r.at, r.to));
        // Read-outs shorter than 14 view px are skipped, so their label is never drawn over a tiny
        // gap.
        if (l.length() < 14) continue;
        painter.setPen(QPen(kReadout, 1));
        painter.drawLine(l);
        const QPointF tick = horizontal ? QPointF(0, 3) : QPointF(3, 0);
        painter.drawLine(l.p1() - tick, l.p1() + tick);
        painter.drawLine(l.p2() - tick, l.p2() + tick);
        const QString text = QString::fromStdString(tipLength(r.distance, unit));
        const double w = painter.fontMetrics().horizontalAdvance(text) + 6;
        drawLabel(painter, QRectF(l.center() - QPointF(w / 2, 7), QSizeF(w, 14)), text, kReadout);
    }
    // The tip shows only while the pointer is inside the view during a move that has moved, a
    // resize, a rotation or a line-end drag.
    const bool tip = (moving || drag_.kind == DragKind::Resize || drag_.kind == DragKind::Rotate ||
                      drag_.kind == DragKind::LineEnd) &&
                     pointer_ && rect().contains(pointer_->toPoint());
    if (tip && !selected.empty()) {
        std::vector<model::Rect> bounds;
        for (const model::ItemPtr& item : selected)
            bounds.push_back(model::itemBounds(*item));
        model::Rect b = model::unionBounds(bounds);
        if (moving) {
            b.x += drag_.move->dx();
            b.y += drag_.move->dy();
        }
        const bool single = selected.size() == 1;
        // A single non-group item shows its own width and height rather than its bounds, which
        // differ once it is rotated. Otherwise the size of the union bounds is shown.
        const bool ownBox = single && !selected.front()->as<model::GroupData>();
        const double rotation = single ? model::displayRotation(*selected.front()) : 0;
        std::optional<double> angle;
        // The angle is shown for a single item while it rotates, or whenever it is already
        // rotated.
        if (single && (drag_.kind == DragKind::Rotate || rotation != 0)) angle = rotation;
        const std::vector<std::string> lines =
            measurementTip(b, tipAnchor_, zeroPoint_, ownBox ? selected.front()->width : b.width,
                           ownBox ? selected.front()->height : b.height, angle, unit);
        double w = 0;
        for (const std::string& line : lines)
            w = std::max<double>(
                w, painter.fontMetrics().horizontalAdvance(QString::fromStdString(line)));
        const QSizeF size(w + 12, lines.size() * 15.0 + 6);
        QPointF at = *pointer_ + QPointF(16, 18);
        // The tip sits 16 px right of and 18 px below the pointer. It flips to the other side of
        // the pointer on an axis where it would come within 4 px of the view's right or bottom
        // edge.
        if (at.x() + size.width() > width() - 4) at.setX(pointer_->x() - size.width() - 12);
        if (at.y() + size.height() > height() - 4) at.setY(pointer_->y() - size.height() - 12);
        painter.fillRect(QRectF(at, size), kTipBackground);
        painter.setPen(Qt::white);
        for (std::size_t i = 0; i < lines.size(); ++i)
            painter.drawText(at + QPointF(6, 3 + 15.0 * double(i) + 11),
                             QString::fromStdString(lines[i]));
    }

    if (linking && pointer_) {
        // The hint follows the pointer as a port icon and a line of text. The text depends on
        // whether a target is under the pointer and whether it is refused.
        const bool refused = linkTarget_ && !linkTarget_->second;
        const char* text = !linkTarget_
                               ? "Click a text box to continue the story \u00b7 Esc to cancel"
                           : refused ? "Can't link to this box"
                                     : "Click to continue the story here";
        drawPortBox(painter, QRectF(*pointer_ + QPointF(12, 4), QSizeF(12, 12)), PortKind::Linked);
        painter.setPen(refused ? OVERLAY_COLORS.overflow : OVERLAY_COLORS.chain);
        painter.drawText(*pointer_ + QPointF(14, 26), QString::fromUtf8(text));
    }
    painter.restore();
}

} // namespace pagora::canvas
