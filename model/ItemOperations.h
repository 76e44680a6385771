#pragma once
// Operations on page items: inserting, changing, deleting, moving, resizing, rotating, flipping,
// aligning, distributing, stacking, grouping and duplicating. Each edits a working copy of the
// publication inside a change function (see Patch.h) and replaces only the page and master nodes
// and the item nodes on the path to what it changes; everything else stays shared. Ids that are
// not found are skipped, and locked items are never moved, resized, rotated, flipped, aligned or
// distributed.
//
// The helpers at the top are the building blocks the page, table and thread operations share.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"

namespace pagora::model {

// Raised by insertItem for an unknown container; the message is "No page or master " + the id.
class ItemOperationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs `edit` on a copy of the item list of the container (a page id, a master id or a master id
// followed by "#left") and stores the copy under a new page or master node. Returns false, and
// changes nothing, for an unknown container.
bool editContainerItems(Publication& working, std::string_view containerId,
                        const std::function<void(ItemList&)>& edit);

// Runs `edit` on a copy of the item with the id, wherever it sits, stores it and refits the groups
// that enclose it. Returns false for an unknown id.
bool editItem(Publication& working, std::string_view id, const std::function<void(Item&)>& edit);

// Stores the story under its id, replacing a story with the same id.
void putStory(Publication& working, Story story);

// Sets a group's box to the union of its children's bounds, its rotation to 0 and its flips to
// false. An empty group and any other item are left alone.
void refitGroup(Item& group);

// Scales what a picture frame or a table holds along with its box: the picture's placement, or
// the row heights and column widths. Other items hold nothing that scales.
void scaleItemContent(Item& item, double sx, double sy);

// For every text frame among the items (group descendants included) removes the frame from its
// story and deletes the story once no frame is left; deletes the story of every table cell.
void releaseStories(Publication& working, const ItemList& items);

// Adds (dx, dy) to the item's position and to every descendant of a group.
void offsetItem(Item& item, double dx, double dy);

// How a clone's text is arranged: stories copied so far, keyed by the source story id.
struct CloneContext {
    const IdMap<StoryPtr>* sourceStories = nullptr; // where the source frames' stories live
    std::vector<std::pair<std::string, std::string>> storyCopies; // source story id → copy id
    std::vector<std::pair<std::string, std::string>> frameCopies; // source frame id → clone id
};

// Deep copies of the items with new ids, offset by (dx, dy). The first clone of a frame of some
// story gets a copy of that story (an empty one when it is missing); later clones of frames of the
// same story join that copy, listed in the chain order of their sources. Every table cell gets a
// copy of its story. The new stories are added to `working`.
ItemList cloneItems(Publication& working, const ItemList& items, const IdMap<StoryPtr>& stories,
                    double dx, double dy);

// Inserts the item into the container's list at the index (clamped; absent means the end).
// Throws ItemOperationError for an unknown container.
void insertItem(Publication& working, std::string_view containerId, const Item& item,
                std::optional<int> index = std::nullopt);

// Gives the story the frame as its only frame, adds the story and inserts the frame at the end.
void insertTextFrameWithStory(Publication& working, std::string_view containerId, Item frame,
                              Story story);

// Assigns the members of `fields` (JSON, as in the publication file) to the item, except `id` and
// `type`. A member that does not fit the item takes the member's default, as when reading a file.
// A group's box is then refitted to its children, so moving a group goes through moveItems.
void updateItem(Publication& working, std::string_view id, const Json& fields);

// Removes the items; a group left empty is removed too, other enclosing groups are refitted, and
// the stories of everything removed are released.
void deleteItems(Publication& working, const std::vector<std::string>& ids);

void moveItems(Publication& working, const std::vector<std::string>& ids, double dx, double dy);

// Resizes an item to the rect: group children, picture content and table rows and columns scale
// with it; strokes, text and corner radii do not.
void setItemBox(Publication& working, std::string_view id, const Rect& rect);

enum class KeepAspect { No, Yes };

// Resizes about the centre so that the anchor point of the item's page bounds stays in place.
// An absent width or height keeps the current one (or follows the other with KeepAspect::Yes).
void resizeItemAnchored(Publication& working, std::string_view id, Anchor anchor,
                        std::optional<double> width, std::optional<double> height,
                        KeepAspect keepAspect = KeepAspect::No);

// Moves the items together so that the anchor point of their joint bounds lands on x and/or y.
void moveItemsTo(Publication& working, const std::vector<std::string>& ids, Anchor anchor,
                 std::optional<double> x, std::optional<double> y);

// Rotates each item about the pivot, or about its own centre (for a group the average box centre
// of its non-group descendants).
void rotateItems(Publication& working, const std::vector<std::string>& ids, double degrees,
                 std::optional<Point> pivot = std::nullopt);

// Sets an absolute rotation: a group turns its children; other items turn about their centre.
void setRotation(Publication& working, std::string_view id, double degrees);

// A group's angle (0 when absent), else the item's rotation.
double displayRotation(const Item& item);

enum class FlipAxis { Horizontal, Vertical };

// Flips each item about its own box centre.
void flipItems(Publication& working, const std::vector<std::string>& ids, FlipAxis axis);

enum class AlignEdge { Left, CenterH, Right, Top, Middle, Bottom };
enum class AlignReference { Selection, Margins, Page };

// Lines the rotated bounds of each item up with the reference box: the items' joint bounds (for
// at least two items with the selection reference), the page's margin box or the whole page.
void alignItems(Publication& working, const std::vector<std::string>& ids, AlignEdge edge,
                AlignReference reference = AlignReference::Selection, int pageIndex = 0);

enum class DistributeAxis { Horizontal, Vertical };

// Spaces at least three items evenly between the first and the last along the axis.
void distributeItems(Publication& working, const std::vector<std::string>& ids,
                     DistributeAxis axis);

enum class StackOrder { Front, Back, Forward, Backward };

void reorderItems(Publication& working, const std::vector<std::string>& ids, StackOrder order);

// Groups at least two items of one list; returns the group id, or nothing.
std::optional<std::string> groupItems(Publication& working, const std::vector<std::string>& ids);

// Replaces a group by its children; returns their ids (empty for anything but a group).
std::vector<std::string> ungroupItem(Publication& working, std::string_view id);

// Clones the items offset by (dx, dy), each directly above its source; returns the new ids.
std::vector<std::string> duplicateItems(Publication& working, const std::vector<std::string>& ids,
                                        double dx = 12, double dy = 12);

// Appends clones of clipboard items (whose stories are `stories`) to the container; nothing for
// an unknown container.
std::vector<std::string> pasteItems(Publication& working, std::string_view containerId,
                                    const ItemList& items, const IdMap<StoryPtr>& stories,
                                    double dx = 0, double dy = 0);

// Stores the fit of a picture frame and places the picture by it: "fit" and "fill" scale the
// natural size (the asset's pixels, else the frame) to the frame's smaller or larger ratio,
// "none" and "center" show the pixels at 96 per inch, "stretch" fills the frame; the content is
// centred in the frame.
void setImageFit(Publication& working, std::string_view id, ImageFit fit);

// Stores the asset description under its id.
void addAsset(Publication& working, const Asset& asset);

// Moves top-level items dragged past the page edge onto the neighbouring page of their spread (or
// the other side of a master); returns the ids moved.
std::vector<std::string> moveAcrossSpread(Publication& working,
                                          const std::vector<std::string>& ids);

} // namespace pagora::model
