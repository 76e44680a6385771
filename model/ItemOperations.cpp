/*
 * Edits the items of a working publication copy on write: each edit copies the page or master it
 * touches and every item on the path down to the changed one, then swaps in new immutable nodes,
 * so nodes it replaces are left unchanged. Public operations locate items with findItem or
 * findItems, go through editItem, editContainerItems or editSiblingList, and refit enclosing
 * groups so a group's box stays the union of its children. Text frames and table cells refer to
 * stories by id; deletion releases those stories and cloning copies them. Moves, resizes,
 * rotations, flips and alignment skip locked items.
 */
#include "model/ItemOperations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>

#include "model/Ids.h"
#include "model/ItemGeometry.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"

namespace pagora::model {

namespace {

// A master's left side is addressed as the master id followed by this suffix; editContainerItems
// and moveAcrossSpread strip it to find the master.
constexpr std::string_view kLeftSuffix = "#left";

// Items are never changed in place: an edited copy is wrapped in a new const node that replaces
// the old pointer.
ItemPtr freeze(Item item) {
    return std::make_shared<const Item>(std::move(item));
}

// Edits the item with the id inside the list (at any depth) and refits the groups on the way.
bool editInList(ItemList& items, std::string_view id, const std::function<void(Item&)>& edit) {
    // Depth first, the first match wins. A group is copied only when the id turns up inside it, so
    // groups off the path keep their nodes; on no match the list is left untouched and false is
    // returned.
    for (auto& pointer : items) {
        if (pointer->id == id) {
            Item copy = *pointer;
            edit(copy);
            pointer = freeze(std::move(copy));
            return true;
        }
        if (const auto* group = pointer->as<GroupData>()) {
            ItemList children = group->children;
            if (editInList(children, id, edit)) {
                Item copy = *pointer;
                copy.as<GroupData>()->children = std::move(children);
                refitGroup(copy);
                pointer = freeze(std::move(copy));
                return true;
            }
        }
    }
    return false;
}

// Removes the item with the id from the list (at any depth). A group left empty goes too; other
// enclosing groups are refitted. The removed item is appended to `removed`.
bool removeFromList(ItemList& items, std::string_view id, ItemList& removed) {
    // Only the matched item goes into `removed`; a group that becomes empty is erased without
    // being recorded there.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->id == id) {
            removed.push_back(items[i]);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        if (const auto* group = items[i]->as<GroupData>()) {
            ItemList children = group->children;
            if (removeFromList(children, id, removed)) {
                if (children.empty()) {
                    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    Item copy = *items[i];
                    copy.as<GroupData>()->children = std::move(children);
                    refitGroup(copy);
                    items[i] = freeze(std::move(copy));
                }
                return true;
            }
        }
    }
    return false;
}

// Runs `edit` on the list that holds the located item: the container's list, or the children of
// the innermost enclosing group (which is then refitted along with its own ancestors).
void editSiblingList(Publication& working, const ItemLocation& location,
                     const std::function<void(ItemList&)>& edit) {
    // The enclosing group is edited by its own id, so editItem finds it afresh and editInList
    // refits each group above it as well.
    if (location.ancestors.empty()) {
        editContainerItems(working, location.containerId, edit);
        return;
    }
    editItem(working, location.ancestors.back()->id, [&](Item& group) {
        edit(group.as<GroupData>()->children);
        refitGroup(group);
    });
}

// A key naming the list an item sits in.
std::string siblingListKey(const ItemLocation& location) {
    // A top-level item on page p1 gives "p1/", an item inside group g7 gives "p1/g7"; items share
    // a list only when their keys are equal.
    return location.containerId + "/" +
           (location.ancestors.empty() ? std::string() : location.ancestors.back()->id);
}

Point boxCentre(const Item& item) {
    return {item.x + item.width / 2, item.y + item.height / 2};
}

// The average box centre of the non-group descendants of a group; the box centre otherwise.
Point rotationCentre(const Item& item) {
    // Only leaf items count: children at (0,0) and (10,20) give (5,10) even when one of them sits
    // inside a nested group.
    const auto* group = item.as<GroupData>();
    if (!group) return boxCentre(item);
    double sx = 0, sy = 0;
    int count = 0;
    for (const auto& descendant : allItems(group->children)) {
        if (descendant->as<GroupData>()) continue;
        const Point c = boxCentre(*descendant);
        sx += c.x;
        sy += c.y;
        ++count;
    }
    if (count == 0) return boxCentre(item);
    return {sx / count, sy / count};
}

// Folds any angle into 0…360: -90 becomes 270 and 720 becomes 0.
double wrapDegrees(double degrees) {
    const double wrapped = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

// A leaf keeps its size: its box centre swings about the pivot and the angle is added to its own
// rotation. A group turns each child instead, refits its box (which clears its rotation) and keeps
// the accumulated turn in GroupData::angle for display.
void rotateItem(Item& item, double degrees, Point pivot) {
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            rotateItem(copy, degrees, pivot);
            child = freeze(std::move(copy));
        }
        refitGroup(item);
        item.as<GroupData>()->angle =
            normalizeAngle(item.as<GroupData>()->angle.value_or(0) + degrees);
        return;
    }
    const Point c = boxCentre(item);
    const Point turned = applyToPoint(rotate(degrees), {c.x - pivot.x, c.y - pivot.y});
    item.x = pivot.x + turned.x - item.width / 2;
    item.y = pivot.y + turned.y - item.height / 2;
    item.rotation = wrapDegrees(item.rotation + degrees);
}

// Mirrors the box across the line through the centre: with centre.x = 50 a box spanning 10–30 ends
// up spanning 70–90. Mirroring reverses the sense of turning, so a rotation of 30 becomes 330, and
// a group's angle is reversed the same way.
void flipItem(Item& item, FlipAxis axis, Point centre) {
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            flipItem(copy, axis, centre);
            child = freeze(std::move(copy));
        }
        refitGroup(item);
        auto& angle = item.as<GroupData>()->angle;
        if (angle && *angle != 0) angle = normalizeAngle(360 - *angle);
        return;
    }
    if (axis == FlipAxis::Horizontal) {
        item.x = 2 * centre.x - (item.x + item.width);
        item.flipH = !item.flipH;
    } else {
        item.y = 2 * centre.y - (item.y + item.height);
        item.flipV = !item.flipV;
    }
    if (item.rotation != 0) item.rotation = wrapDegrees(360 - item.rotation);
}

// Factors map the old size to the new one; a zero width or height uses factor 1 to avoid dividing
// by zero. Children keep their share of the box: a group from x=0, width 100 resized to width 200
// moves a child at x=50, width 20 to x=100, width 40. Sizes are clamped to zero only after the
// factors are taken.
void resizeTo(Item& item, const Rect& rect) {
    const double sx = item.width == 0 ? 1 : rect.width / item.width;
    const double sy = item.height == 0 ? 1 : rect.height / item.height;
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            const Rect childRect{rect.x + (copy.x - item.x) * sx, rect.y + (copy.y - item.y) * sy,
                                 copy.width * sx, copy.height * sy};
            resizeTo(copy, childRect);
            child = freeze(std::move(copy));
        }
    } else {
        scaleItemContent(item, sx, sy);
    }
    item.x = rect.x;
    item.y = rect.y;
    item.width = std::max(0.0, rect.width);
    item.height = std::max(0.0, rect.height);
    // Children with a rotation do not fill the mapped box exactly; the group box must stay the
    // union of its children.
    refitGroup(item);
}

// Found items that are not locked, in search order. An item whose enclosing group is chosen as
// well is left out: it moves with the group and must not move twice.
std::vector<ItemLocation> unlockedItems(const Publication& working,
                                        const std::vector<std::string>& ids) {
    // Both checks read the search results, so an item counts as covered only when an enclosing
    // group was itself among the requested ids.
    const auto found = findItems(working, ids);
    std::vector<ItemLocation> result;
    for (const auto& [id, location] : found) {
        if (location.item->locked) continue;
        if (std::any_of(location.ancestors.begin(), location.ancestors.end(),
                        [&](const ItemPtr& group) { return found.contains(group->id); }))
            continue;
        result.push_back(location);
    }
    return result;
}

// The union of the page-space bounds, rotations included; alignment and moveItemsTo treat the
// selection as this one box.
Rect jointBounds(const std::vector<ItemLocation>& items) {
    std::vector<Rect> bounds;
    for (const auto& location : items)
        bounds.push_back(itemBounds(*location.item));
    return unionBounds(bounds);
}

// Shared across one cloneItems call so that frames of the same source story end up on one shared
// story copy.
struct CloneState {
    Publication* working = nullptr;
    const IdMap<StoryPtr>* sources = nullptr;
    std::vector<std::pair<std::string, Story>> storyCopies;  // source story id → its copy
    std::vector<std::pair<std::string, std::string>> frames; // source frame id → clone id
};

// An unknown source yields a new empty story; a copy gets a fresh id and no frames, and frames are
// added as their clones are made.
Story copyOfStory(const IdMap<StoryPtr>& sources, const std::string& id) {
    const StoryPtr* source = sources.find(id);
    if (!source || !*source) return newStory();
    Story copy = **source;
    copy.id = makeId("story");
    copy.frameIds.clear();
    return copy;
}

// Each clone and each of its descendants gets a new id named after its type; children get the same
// offset because their coordinates are page positions.
ItemPtr cloneItem(const Item& source, CloneState& state, double dx, double dy) {
    Item copy = source;
    copy.id = makeId(source.type.empty() ? "item" : source.type);
    copy.x += dx;
    copy.y += dy;
    if (auto* group = copy.as<GroupData>()) {
        for (auto& child : group->children)
            child = cloneItem(*child, state, dx, dy);
    } else if (auto* text = copy.as<TextFrameData>()) {
        // The first cloned frame of a source story creates its copy and later frames join it, so
        // frames threaded in the source stay threaded among the clones.
        auto it = std::find_if(state.storyCopies.begin(), state.storyCopies.end(),
                               [&](const auto& entry) { return entry.first == text->storyId; });
        if (it == state.storyCopies.end()) {
            state.storyCopies.emplace_back(text->storyId,
                                           copyOfStory(*state.sources, text->storyId));
            it = std::prev(state.storyCopies.end());
        }
        state.frames.emplace_back(source.id, copy.id);
        it->second.frameIds.push_back(copy.id);
        text->storyId = it->second.id;
    } else if (auto* table = copy.as<TableData>()) {
        for (auto& row : table->cells) {
            for (auto& cell : row) {
                // Every table cell gets its own story copy, stored at once; text frame copies are
                // stored later by cloneItems once their frame order is settled.
                Story story = copyOfStory(*state.sources, cell.storyId);
                cell.storyId = story.id;
                putStory(*state.working, std::move(story));
            }
        }
    }
    return freeze(std::move(copy));
}

} // namespace

// Pages are searched before masters. Returns false, without running `edit`, for an unknown id or
// for a left-side id on a master with no left side.
bool editContainerItems(Publication& working, std::string_view containerId,
                        const std::function<void(ItemList&)>& edit) {
    for (auto& page : working.pages) {
        if (page->id != containerId) continue;
        auto copy = std::make_shared<Page>(*page);
        edit(copy->items);
        page = std::move(copy);
        return true;
    }
    const bool left = containerId.ends_with(kLeftSuffix);
    const std::string_view masterId =
        left ? containerId.substr(0, containerId.size() - kLeftSuffix.size()) : containerId;
    for (auto& master : working.masters) {
        if (master->id != masterId) continue;
        if (left && !master->left) return false;
        auto copy = std::make_shared<MasterPage>(*master);
        edit(left ? copy->left->items : copy->items);
        master = std::move(copy);
        return true;
    }
    return false;
}

// findItem only supplies the container; editInList then finds the item at any depth within it.
// Returns false when the id is not found.
bool editItem(Publication& working, std::string_view id, const std::function<void(Item&)>& edit) {
    const auto location = findItem(working, id);
    if (!location) return false;
    return editContainerItems(working, location->containerId,
                              [&](ItemList& items) { editInList(items, id, edit); });
}

void putStory(Publication& working, Story story) {
    // The id is copied first: the story is moved into its node below.
    const std::string id = story.id;
    working.stories.put(id, std::make_shared<const Story>(std::move(story)));
}

// Bounds come from the children alone, so the group's own rotation and flips would no longer
// describe them and are cleared; the visible angle lives in GroupData::angle. A non-group or an
// empty group is left as it is.
void refitGroup(Item& group) {
    const auto* data = group.as<GroupData>();
    if (!data || data->children.empty()) return;
    const Rect bounds = itemBounds(group);
    group.x = bounds.x;
    group.y = bounds.y;
    group.width = bounds.width;
    group.height = bounds.height;
    group.rotation = 0;
    group.flipH = false;
    group.flipV = false;
}

void scaleItemContent(Item& item, double sx, double sy) {
    if (auto* image = item.as<ImageData>()) {
        image->content = {image->content.x * sx, image->content.y * sy, image->content.width * sx,
                          image->content.height * sy};
    } else if (auto* table = item.as<TableData>()) {
        for (auto& row : table->rows)
            row.height *= sy;
        for (auto& column : table->cols)
            column.width *= sx;
    }
}

// Walks every removed item and its descendants. A text frame is taken off its story's frame list;
// the story is erased once no frame is left and rewritten only when the list actually changed.
// Table cell stories belong to one cell each and are erased outright.
void releaseStories(Publication& working, const ItemList& items) {
    for (const auto& item : allItems(items)) {
        if (const auto* text = item->as<TextFrameData>()) {
            const StoryPtr* stored = working.stories.find(text->storyId);
            if (!stored || !*stored) continue;
            Story story = **stored;
            std::erase(story.frameIds, item->id);
            if (story.frameIds.empty())
                working.stories.erase(text->storyId);
            else if (story.frameIds != (*stored)->frameIds)
                putStory(working, std::move(story));
        } else if (const auto* table = item->as<TableData>()) {
            for (const auto& row : table->cells)
                for (const auto& cell : row)
                    working.stories.erase(cell.storyId);
        }
    }
}

// Group children move by the same amount, since their coordinates are page positions; the group
// box and its children shift together, so no refit is needed.
void offsetItem(Item& item, double dx, double dy) {
    item.x += dx;
    item.y += dy;
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            offsetItem(copy, dx, dy);
            child = freeze(std::move(copy));
        }
    }
}

// `stories` is the source of the story copies and can differ from working.stories: duplicateItems
// passes a snapshot and pasteItems a clipboard map. Results come back in the order of `items`.
ItemList cloneItems(Publication& working, const ItemList& items, const IdMap<StoryPtr>& stories,
                    double dx, double dy) {
    CloneState state{&working, &stories, {}, {}};
    ItemList clones;
    for (const auto& item : items)
        clones.push_back(cloneItem(*item, state, dx, dy));
    // Each story copy lists its frames in the chain order of their sources, others last.
    for (auto& [sourceId, copy] : state.storyCopies) {
        const StoryPtr* source = stories.find(sourceId);
        std::vector<std::string> ordered;
        if (source && *source) {
            for (const auto& frameId : (*source)->frameIds) {
                // With source frames [A, B, C] and only C and A cloned, the copy lists A′ then C′
                // whatever order the clones were made in.
                for (const auto& [from, to] : state.frames) {
                    if (from == frameId &&
                        std::find(copy.frameIds.begin(), copy.frameIds.end(), to) !=
                            copy.frameIds.end() &&
                        std::find(ordered.begin(), ordered.end(), to) == ordered.end())
                        ordered.push_back(to);
                }
            }
        }
        for (const auto& frameId : copy.frameIds) {
            if (std::find(ordered.begin(), ordered.end(), frameId) == ordered.end())
                ordered.push_back(frameId);
        }
        copy.frameIds = std::move(ordered);
        putStory(working, std::move(copy));
    }
    return clones;
}

void insertItem(Publication& working, std::string_view containerId, const Item& item,
                std::optional<int> index) {
    const bool found = editContainerItems(working, containerId, [&](ItemList& items) {
        const int size = static_cast<int>(items.size());
        // No index, or one past the end, appends to the end of the list, which is the front in
        // back-to-front order; a negative index inserts at the start.
        const int at = std::clamp(index.value_or(size), 0, size);
        items.insert(items.begin() + at, freeze(item));
    });
    if (!found) throw ItemOperationError("No page or master " + std::string(containerId));
}

// Whatever frames the story listed before, it now holds just this frame, and the frame points back
// at the story.
void insertTextFrameWithStory(Publication& working, std::string_view containerId, Item frame,
                              Story story) {
    story.frameIds = {frame.id};
    if (auto* text = frame.as<TextFrameData>()) text->storyId = story.id;
    // The frame goes in first so that an unknown container leaves no orphaned story behind.
    insertItem(working, containerId, frame);
    putStory(working, std::move(story));
}

// Merges the given fields into the item's JSON form and rebuilds the item, so any field the JSON
// format knows can be set; id and type are never taken from `fields`, and input that is not an
// object is ignored.
void updateItem(Publication& working, std::string_view id, const Json& fields) {
    if (!fields.is_object()) return;
    editItem(working, id, [&](Item& item) {
        Json json = toJson(item);
        for (const auto& [key, value] : fields.items()) {
            if (key == "id" || key == "type") continue;
            json[key] = value;
        }
        Item updated = *itemFromJson(json);
        // Children that were not assigned keep their nodes.
        if (!fields.contains("children")) {
            if (auto* group = updated.as<GroupData>(); group && item.as<GroupData>())
                group->children = item.as<GroupData>()->children;
        }
        item = std::move(updated);
        // A group's box always follows its children.
        refitGroup(item);
    });
}

// Each id is looked up anew, since earlier removals replace nodes; ids that are not found, such as
// items inside a group already deleted, are skipped. Stories are released once at the end for all
// removed items and their descendants.
void deleteItems(Publication& working, const std::vector<std::string>& ids) {
    ItemList removed;
    for (const auto& id : ids) {
        const auto location = findItem(working, id);
        if (!location) continue;
        editContainerItems(working, location->containerId,
                           [&](ItemList& items) { removeFromList(items, id, removed); });
    }
    releaseStories(working, removed);
}

// Every item is edited separately; editItem finds it again by id, so the nodes replaced by the
// previous edit cause no trouble.
void moveItems(Publication& working, const std::vector<std::string>& ids, double dx, double dy) {
    for (const auto& location : unlockedItems(working, ids))
        editItem(working, location.item->id, [&](Item& item) { offsetItem(item, dx, dy); });
}

void setItemBox(Publication& working, std::string_view id, const Rect& rect) {
    const auto location = findItem(working, id);
    if (!location || location->item->locked) return;
    editItem(working, id, [&](Item& item) { resizeTo(item, rect); });
}

// Keeping the aspect ratio applies only when exactly one dimension is given: a 100×50 item asked
// for width 200 gets height 100. A size equal to the current one returns before any edit.
void resizeItemAnchored(Publication& working, std::string_view id, Anchor anchor,
                        std::optional<double> width, std::optional<double> height,
                        KeepAspect keepAspect) {
    // 1. Take the given size or the current one; 2. follow the aspect ratio when asked; 3. clamp;
    // 4. resize about the centre and shift so the anchor of the page bounds stays put.
    const auto location = findItem(working, id);
    if (!location || location->item->locked) return;
    const Item& current = *location->item;
    double w = width.value_or(current.width);
    double h = height.value_or(current.height);
    if (keepAspect == KeepAspect::Yes && width.has_value() != height.has_value()) {
        if (width && current.width > 0) h = current.height * w / current.width;
        if (height && current.height > 0) w = current.width * h / current.height;
    }
    w = std::max(0.0, w);
    h = std::max(0.0, h);
    if (w == current.width && h == current.height) return;
    editItem(working, id, [&](Item& item) {
        // The anchor is taken from page bounds before and after, so with rotation the anchored
        // edge or corner of the visible shape stays put rather than the unrotated box.
        const Point before = anchorPoint(itemBounds(item), anchor);
        const Point centre = boxCentre(item);
        resizeTo(item, {centre.x - w / 2, centre.y - h / 2, w, h});
        const Point after = anchorPoint(itemBounds(item), anchor);
        offsetItem(item, before.x - after.x, before.y - after.y);
    });
}

// Moves the selection rigidly so that the anchor of its joint bounds lands on (x, y); an absent
// coordinate leaves that axis alone. With the anchor point at (10, 20) and only x = 100 given,
// every item moves by (90, 0).
void moveItemsTo(Publication& working, const std::vector<std::string>& ids, Anchor anchor,
                 std::optional<double> x, std::optional<double> y) {
    const auto items = unlockedItems(working, ids);
    if (items.empty() || (!x && !y)) return;
    const Point point = anchorPoint(jointBounds(items), anchor);
    const double dx = x ? *x - point.x : 0;
    const double dy = y ? *y - point.y : 0;
    for (const auto& location : items)
        editItem(working, location.item->id, [&](Item& item) { offsetItem(item, dx, dy); });
}

// Without a pivot each item turns about its own rotation centre, not about a common centre of the
// selection.
void rotateItems(Publication& working, const std::vector<std::string>& ids, double degrees,
                 std::optional<Point> pivot) {
    for (const auto& location : unlockedItems(working, ids)) {
        editItem(working, location.item->id, [&](Item& item) {
            rotateItem(item, degrees, pivot.value_or(rotationCentre(item)));
        });
    }
}

// A leaf only gets its rotation set, since rotation turns about the box centre and the box stays.
// A group is turned by the difference from its displayed angle about its rotation centre.
void setRotation(Publication& working, std::string_view id, double degrees) {
    const auto location = findItem(working, id);
    if (!location || location->item->locked) return;
    const double target = normalizeAngle(degrees);
    editItem(working, id, [&](Item& item) {
        if (auto* group = item.as<GroupData>()) {
            const double difference = target - normalizeAngle(group->angle.value_or(0));
            if (difference != 0) rotateItem(item, difference, rotationCentre(item));
            // The target is written after turning, so the stored angle equals the requested one
            // instead of a sum built up by rotateItem.
            item.as<GroupData>()->angle = target;
        } else {
            item.rotation = target;
        }
    });
}

// Groups always have rotation 0 after refitting, so their displayed angle comes from
// GroupData::angle, 0 when unset.
double displayRotation(const Item& item) {
    if (const auto* group = item.as<GroupData>()) return group->angle.value_or(0);
    return item.rotation;
}

// Each item flips about its own box centre; a group flips about the centre of its box, so its
// children swap places inside it.
void flipItems(Publication& working, const std::vector<std::string>& ids, FlipAxis axis) {
    for (const auto& location : unlockedItems(working, ids)) {
        editItem(working, location.item->id,
                 [&](Item& item) { flipItem(item, axis, boxCentre(item)); });
    }
}

void alignItems(Publication& working, const std::vector<std::string>& ids, AlignEdge edge,
                AlignReference reference, int pageIndex) {
    const auto items = unlockedItems(working, ids);
    if (items.empty()) return;
    const double pageWidth = working.setup.width;
    const double pageHeight = working.setup.height;
    Rect box{0, 0, pageWidth, pageHeight};
    // Selection as reference needs at least two items; a single item then aligns to the page.
    // Margins come from the page at pageIndex.
    if (reference == AlignReference::Selection && items.size() >= 2) {
        box = jointBounds(items);
    } else if (reference == AlignReference::Margins) {
        const PageMargins m = pageMargins(working, pageIndex);
        box = {m.left, m.top, pageWidth - m.left - m.right, pageHeight - m.top - m.bottom};
    }
    for (const auto& location : items) {
        const Rect b = itemBounds(*location.item);
        double dx = 0, dy = 0;
        // Items are aligned by their page-space bounds: aligning right to a page 600 wide moves an
        // item whose bounds span 500–550 by 50.
        switch (edge) {
        case AlignEdge::Left:
            dx = box.x - b.x;
            break;
        case AlignEdge::CenterH:
            dx = (box.x + box.width / 2) - (b.x + b.width / 2);
            break;
        case AlignEdge::Right:
            dx = (box.x + box.width) - (b.x + b.width);
            break;
        case AlignEdge::Top:
            dy = box.y - b.y;
            break;
        case AlignEdge::Middle:
            dy = (box.y + box.height / 2) - (b.y + b.height / 2);
            break;
        case AlignEdge::Bottom:
            dy = (box.y + box.height) - (b.y + b.height);
            break;
        }
        if (dx == 0 && dy == 0) continue;
        editItem(working, location.item->id, [&](Item& item) { offsetItem(item, dx, dy); });
    }
}

// Needs at least three items. Items at x 0, 20 and 90, each 10 wide, give total 30 and span 100,
// so gap (100 − 30) / 2 = 35; the middle item moves from 20 to 10 + 35 = 45. Overlapping items can
// give a negative gap.
void distributeItems(Publication& working, const std::vector<std::string>& ids,
                     DistributeAxis axis) {
    // 1. Sort by the leading edge; 2. share the free space between the n − 1 gaps; 3. lay the
    // inner items out from the first item's trailing edge, keeping the first and the last.
    auto items = unlockedItems(working, ids);
    if (items.size() < 3) return;
    const bool horizontal = axis == DistributeAxis::Horizontal;
    auto start = [&](const Rect& r) { return horizontal ? r.x : r.y; };
    auto extent = [&](const Rect& r) { return horizontal ? r.width : r.height; };
    std::vector<std::pair<Rect, std::string>> boxes;
    for (const auto& location : items)
        boxes.emplace_back(itemBounds(*location.item), location.item->id);
    std::stable_sort(boxes.begin(), boxes.end(),
                     [&](const auto& a, const auto& b) { return start(a.first) < start(b.first); });
    double total = 0;
    for (const auto& [box, id] : boxes)
        total += extent(box);
    const Rect& first = boxes.front().first;
    const Rect& last = boxes.back().first;
    const double gap =
        (start(last) + extent(last) - start(first) - total) / static_cast<double>(boxes.size() - 1);
    double cursor = start(first) + extent(first) + gap;
    for (size_t i = 1; i + 1 < boxes.size(); ++i) {
        const double delta = cursor - start(boxes[i].first);
        cursor += extent(boxes[i].first) + gap;
        if (delta == 0) continue;
        editItem(working, boxes[i].second, [&](Item& item) {
            offsetItem(item, horizontal ? delta : 0, horizontal ? 0 : delta);
        });
    }
}

// Items are reordered within each sibling list they belong to, never moved between lists. Front
// and Back move all chosen items to the end or the start of the list, keeping their relative
// order.
void reorderItems(Publication& working, const std::vector<std::string>& ids, StackOrder order) {
    std::vector<std::pair<std::string, ItemLocation>> lists; // one location per sibling list
    std::set<std::string> chosen;
    for (const auto& [id, location] : findItems(working, ids)) {
        chosen.insert(id);
        const std::string key = siblingListKey(location);
        if (std::none_of(lists.begin(), lists.end(),
                         [&](const auto& entry) { return entry.first == key; }))
            lists.emplace_back(key, location);
    }
    auto isChosen = [&](const ItemPtr& item) { return chosen.count(item->id) > 0; };
    for (const auto& [key, first] : lists) {
        // Earlier edits replace nodes, so each list is looked up again in the working copy.
        const auto location = findItem(working, first.item->id);
        if (!location) continue;
        ItemList list = *location->siblings;
        switch (order) {
        case StackOrder::Front:
            std::stable_partition(list.begin(), list.end(),
                                  [&](const ItemPtr& item) { return !isChosen(item); });
            break;
        case StackOrder::Back:
            std::stable_partition(list.begin(), list.end(), isChosen);
            break;
        case StackOrder::Forward:
            // Scanning from the top down lets each chosen item step once past an unchosen
            // neighbour: [a, B, c, D] with B and D chosen becomes [a, c, B, D]. Adjacent chosen
            // items keep their order, and one already at the top stays.
            for (int i = static_cast<int>(list.size()) - 2; i >= 0; --i) {
                if (isChosen(list[size_t(i)]) && !isChosen(list[size_t(i) + 1]))
                    std::swap(list[size_t(i)], list[size_t(i) + 1]);
            }
            break;
        case StackOrder::Backward:
            // Backward mirrors Forward, scanning from the bottom up so each chosen item steps down
            // at most once.
            for (size_t i = 1; i < list.size(); ++i) {
                if (isChosen(list[i]) && !isChosen(list[i - 1])) std::swap(list[i], list[i - 1]);
            }
            break;
        }
        // An unchanged list is skipped, so no nodes are replaced for it.
        if (list == *location->siblings) continue;
        editSiblingList(working, *location, [&](ItemList& items) { items = list; });
    }
}

// Needs at least two distinct items in one sibling list; otherwise returns nothing and changes
// nothing. The group takes the place of the topmost chosen item and keeps a common displayed
// rotation when all children share one.
std::optional<std::string> groupItems(Publication& working, const std::vector<std::string>& ids) {
    const auto found = findItems(working, ids);
    if (found.size() < 2) return std::nullopt;
    const ItemLocation& firstLocation = found.begin()->second;
    const std::string key = siblingListKey(firstLocation);
    std::vector<int> indices;
    for (const auto& [id, location] : found) {
        if (siblingListKey(location) != key) return std::nullopt;
        indices.push_back(location.index);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    if (indices.size() < 2) return std::nullopt;
    const ItemList& siblings = *firstLocation.siblings;
    ItemList children;
    std::vector<Rect> bounds;
    for (int index : indices) {
        children.push_back(siblings[size_t(index)]);
        bounds.push_back(itemBounds(*siblings[size_t(index)]));
    }
    Item group = newGroup(children, unionBounds(bounds));
    const double angle = displayRotation(*children.front());
    if (std::all_of(children.begin(), children.end(),
                    [&](const ItemPtr& child) { return displayRotation(*child) == angle; }))
        group.as<GroupData>()->angle = angle;
    const std::string groupId = group.id;
    // The index of the topmost chosen item, counted after the chosen ones are removed: indices 1,
    // 3 and 4 in a list of six give 4 − 2 = 2, so the rest [0, 2, 5] becomes [0, 2, group, 5].
    const int insertAt = indices.back() - static_cast<int>(indices.size() - 1);
    editSiblingList(working, firstLocation, [&](ItemList& items) {
        ItemList rest;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!std::binary_search(indices.begin(), indices.end(), static_cast<int>(i)))
                rest.push_back(items[i]);
        }
        rest.insert(rest.begin() + insertAt, freeze(group));
        items = std::move(rest);
    });
    return groupId;
}

// Children take the group's place in their own order; their coordinates are already page
// positions, so the group node is simply dropped. Returns nothing for an unknown id or a
// non-group.
std::vector<std::string> ungroupItem(Publication& working, std::string_view id) {
    const auto location = findItem(working, id);
    if (!location) return {};
    const auto* group = location->item->as<GroupData>();
    if (!group) return {};
    const ItemList children = group->children;
    std::vector<std::string> childIds;
    for (const auto& child : children)
        childIds.push_back(child->id);
    const int index = location->index;
    editSiblingList(working, *location, [&](ItemList& items) {
        items.erase(items.begin() + index);
        items.insert(items.begin() + index, children.begin(), children.end());
    });
    return childIds;
}

std::vector<std::string> duplicateItems(Publication& working, const std::vector<std::string>& ids,
                                        double dx, double dy) {
    const auto found = findItems(working, ids);
    if (found.empty()) return {};
    ItemList sources;
    for (const auto& [id, location] : found)
        sources.push_back(location.item);
    // A snapshot taken before cloning: cloneItems stores new stories in working.stories while it
    // reads the source map. Copying the map shares the story records.
    const IdMap<StoryPtr> stories = working.stories;
    const ItemList clones = cloneItems(working, sources, stories, dx, dy);
    std::vector<std::string> newIds;
    for (size_t i = 0; i < sources.size(); ++i) {
        newIds.push_back(clones[i]->id);
        // Looked up again because each insertion shifts indices; every clone goes directly above
        // its source in the same list.
        const auto location = findItem(working, sources[i]->id);
        if (!location) continue;
        const int index = location->index;
        editSiblingList(working, *location, [&](ItemList& items) {
            items.insert(items.begin() + index + 1, clones[i]);
        });
    }
    return newIds;
}

std::vector<std::string> pasteItems(Publication& working, std::string_view containerId,
                                    const ItemList& items, const IdMap<StoryPtr>& stories,
                                    double dx, double dy) {
    // Checked first so that an unknown container leaves no cloned stories behind without frames.
    if (!containerById(working, containerId)) return {};
    const ItemList clones = cloneItems(working, items, stories, dx, dy);
    std::vector<std::string> newIds;
    for (const auto& clone : clones)
        newIds.push_back(clone->id);
    editContainerItems(working, containerId, [&](ItemList& list) {
        list.insert(list.end(), clones.begin(), clones.end());
    });
    return newIds;
}

// Content is sized from the asset's pixel size and centred in the frame. A 200×100 frame with a
// 400×400 picture gets 100×100 at (50, 0) for Fit and 200×200 at (0, −50) for Fill; Center and
// None give 300×300. Without a usable pixel size the frame size stands in, so Fit and Fill fill
// the frame.
void setImageFit(Publication& working, std::string_view id, ImageFit fit) {
    const ItemPtr item = itemById(working, id);
    const ImageData* image = item ? item->as<ImageData>() : nullptr;
    if (!image) return;
    const double frameWidth = item->width;
    const double frameHeight = item->height;
    double pixelWidth = frameWidth;
    double pixelHeight = frameHeight;
    if (image->assetId) {
        const AssetPtr* asset = working.assets.find(*image->assetId);
        if (asset && *asset && (*asset)->pixelWidth && (*asset)->pixelHeight &&
            *(*asset)->pixelWidth > 0 && *(*asset)->pixelHeight > 0) {
            pixelWidth = *(*asset)->pixelWidth;
            pixelHeight = *(*asset)->pixelHeight;
        }
    }
    double width = frameWidth;
    double height = frameHeight;
    switch (fit) {
    case ImageFit::Fit:
    case ImageFit::Fill: {
        if (pixelWidth <= 0 || pixelHeight <= 0) break;
        const double rx = frameWidth / pixelWidth;
        const double ry = frameHeight / pixelHeight;
        const double factor = fit == ImageFit::Fit ? std::min(rx, ry) : std::max(rx, ry);
        width = pixelWidth * factor;
        height = pixelHeight * factor;
        break;
    }
    case ImageFit::None:
    case ImageFit::Center:
        // Pixels at 96 per inch: 72 / 96 points each.
        width = pixelWidth * 0.75;
        height = pixelHeight * 0.75;
        break;
    case ImageFit::Stretch:
        break;
    }
    // Stretch keeps the frame size, so its content is {0, 0, frame width, frame height}.
    const Rect content{(frameWidth - width) / 2, (frameHeight - height) / 2, width, height};
    if (image->fit == fit && image->content == content) return;
    editItem(working, id, [&](Item& frame) {
        frame.as<ImageData>()->fit = fit;
        frame.as<ImageData>()->content = content;
    });
}

// An asset with an existing id replaces the stored one in place.
void addAsset(Publication& working, const Asset& asset) {
    working.assets.put(asset.id, std::make_shared<const Asset>(asset));
}

// Moves top-level items whose bounds centre has left their page into the neighbouring page of the
// spread, or between a master's two sides, shifting them by the page width so they keep their
// place on the spread. Returns the ids actually moved.
std::vector<std::string> moveAcrossSpread(Publication& working,
                                          const std::vector<std::string>& ids) {
    const double pageWidth = working.setup.width;
    std::vector<std::string> moved;
    for (const auto& id : ids) {
        const auto location = findItem(working, id);
        if (!location || !location->ancestors.empty()) continue;
        const Rect bounds = itemBounds(*location->item);
        const double cx = bounds.x + bounds.width / 2;
        std::string target;
        double dx = 0;
        const int pageIndex = pageIndexOfItem(working, id);
        if (pageIndex >= 0) {
            const std::vector<int> spread = spreadOf(working, pageIndex);
            const auto position = std::find(spread.begin(), spread.end(), pageIndex);
            // With page width 600 an item centred at x = −100 goes to the page before it in the
            // spread and is shifted by +600, ending centred at 500.
            if (cx < 0 && position != spread.begin()) {
                target = working.pages[size_t(*std::prev(position))]->id;
                dx = pageWidth;
            } else if (cx > pageWidth && position + 1 < spread.end()) {
                target = working.pages[size_t(*std::next(position))]->id;
                dx = -pageWidth;
            }
        } else {
            // On a master the right side is the master id itself and the left side is that id with
            // the suffix; a master without a left side moves nothing.
            const bool onLeft = location->containerId.ends_with(kLeftSuffix);
            const std::string masterId =
                onLeft ? location->containerId.substr(0, location->containerId.size() -
                                                             kLeftSuffix.size())
                       : location->containerId;
            const MasterPagePtr master = masterById(working, masterId);
            if (!master || !master->left) continue;
            if (onLeft && cx > pageWidth) {
                target = masterId;
                dx = -pageWidth;
            } else if (!onLeft && cx < 0) {
                target = leftContainerId(masterId);
                dx = pageWidth;
            }
        }
        if (target.empty()) continue;
        ItemList removed;
        editContainerItems(working, location->containerId,
                           [&](ItemList& items) { removeFromList(items, id, removed); });
        // Only top-level items reach this point, so the removed item is the one moved and no group
        // needs refitting.
        Item item = *removed.front();
        offsetItem(item, dx, 0);
        editContainerItems(working, target,
                           [&](ItemList& items) { items.push_back(freeze(std::move(item))); });
        moved.push_back(id);
    }
    return moved;
}

} // namespace pagora::model
