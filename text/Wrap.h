#pragma once
// Text wrap: page items whose wrap setting pushes the text of text frames away become obstacles
// in a frame's local coordinates, and a horizontal band of a column is cut into the slots that
// those obstacles leave usable for a line.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/Item.h"
#include "model/Path.h"
#include "model/Publication.h"

namespace pagora::text {

// One item that pushes text away, in the frame's local coordinates (origin at the frame's
// top-left corner before its rotation, y down).
struct WrapObstacle {
    std::string itemId;
    model::WrapMode mode = model::WrapMode::Box; // Box, Contour or Jump
    double offset = 0;                           // the wrap distance, never negative
    std::vector<model::Polyline> polygons;       // closed: the last point joins the first
    double top = 0;    // smallest y of all polygon points, offset not included
    double bottom = 0; // largest y of all polygon points, offset not included
    bool operator==(const WrapObstacle&) const = default;
};

// A usable horizontal stretch [left, right] of a line band.
struct WrapSlot {
    double left = 0;
    double right = 0;
    bool operator==(const WrapSlot&) const = default;
};

// The drawable paths a registered custom item kind gives for an item, in its local box; none when
// the kind is not registered. Custom kinds are registered above the text engine, so the caller
// passes the lookup in.
using CustomItemPaths = std::function<std::optional<std::vector<model::Path>>(const model::Item&)>;

// The outline an item wraps text with, in the item's own box (0, 0)–(width, height): the box for
// `box` and `jump` and for items without an outline (text frames, tables, lines, unregistered
// custom kinds); for `contour` the shape outline, the picture's clip shape or the custom item's
// drawable paths, flattened with a tolerance of 1 pt.
std::vector<model::Polyline> wrapOutline(const model::Item& item,
                                         const CustomItemPaths& customPaths = {});

// The obstacle an item makes for a frame whose inverse transform is `pageToFrame`, after first
// mapping the item by `shift` (the spread offset of a facing page; identity otherwise). None for
// wrap mode `none` or an outline without points.
std::optional<WrapObstacle> wrapObstacle(const model::Item& item, const model::Matrix& pageToFrame,
                                         const CustomItemPaths& customPaths = {},
                                         const model::Matrix& shift = {});

// The obstacles of a frame from its own surroundings. `layers` lists the item lists in stacking
// order: the master's items (its left-page variant for a left-page layout) first, then the page's
// items; either may be left out. Only visible items stacked above the frame wrap it; groups are
// searched, and items of a hidden group count as hidden. A frame that ignores wrap, or whose
// transform cannot be inverted, has none.
std::vector<WrapObstacle> frameObstacles(const model::Item& frame,
                                         std::span<const model::ItemList* const> layers,
                                         const CustomItemPaths& customPaths = {});

// The item lists around a frame laid out on page `pageIndex`, in stacking order: the items of the
// page's master (its left-page variant on a left page of a master that has one), then the page's
// own items. Empty for an index outside the publication.
std::vector<const model::ItemList*> pageLayers(const model::Publication& publication,
                                               int pageIndex);

// The obstacles a frame on page `pageIndex` gets from the other page of its two-page spread: every
// visible wrapping item of that page whose bounds, grown by its wrap distance, reach into this
// page once shifted beside it. Stacking order plays no part. Empty for a single page or a frame
// that ignores wrap.
std::vector<WrapObstacle> facingPageObstacles(const model::Publication& publication, int pageIndex,
                                              const model::Item& frame,
                                              const CustomItemPaths& customPaths = {});

// How far an obstacle reaches into the band [y0, y1] horizontally, wrap distance included; none
// when it does not reach the band. A `jump` obstacle takes the whole width (−∞ to +∞).
std::optional<WrapSlot> intrusion(const WrapObstacle& obstacle, double y0, double y1);

// What remains of [x0, x1] in the band [y0, y1] after cutting out every obstacle's intrusion,
// left to right, keeping only slots at least `minWidth` wide.
std::vector<WrapSlot> bandSlots(double x0, double x1, double y0, double y1,
                                std::span<const WrapObstacle> obstacles, double minWidth);

// The y where a blocked band [y, y + height] may next find room: the smallest bottom plus wrap
// distance of the obstacles whose grown extent overlaps the band; none when none overlaps.
std::optional<double> nextFreeY(double y, double height, std::span<const WrapObstacle> obstacles);

} // namespace pagora::text
