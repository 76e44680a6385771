#pragma once
// Finding the item under the pointer without a widget: the hit test of one item with each shape's
// own fill rule, the front-most hit chain through groups, the rule that picks which element of
// that chain a click acts on, and the items a marquee selects. Points and tolerances are in page
// points (screen tolerances divided by the zoom).

#include <string>
#include <vector>

#include "model/Geometry.h"
#include "model/Item.h"

namespace pagora::canvas {

// Screen tolerances of the select tool (logical px).
inline constexpr double kItemHitPx = 4;
inline constexpr double kHandleHitPx = 7;
inline constexpr double kGuideHitPx = 3;
inline constexpr double kPortPaddingPx = 2;
inline constexpr double kDragThresholdPx = 3;
inline constexpr double kMarqueeMinPx = 2;

// Whether the item is hit at the page point with the tolerance. Hidden items never hit; a group
// hits when a child does.
bool hitItem(const model::Item& item, model::Point page, double tolerance);

// The front-most hit among the items: the chain from the top-level item down to the leaf (groups
// searched recursively), or empty.
std::vector<model::ItemPtr> hitPath(const model::ItemList& items, model::Point page,
                                    double tolerance);

// The element of a hit chain a click acts on, given the selected ids: from the leaf up to the
// second level the first selected element; else the first element (from the top) whose parent
// group has a selected child, so a sibling of a selected member is picked at the same depth; else
// the top-level element. Null for an empty chain.
model::ItemPtr pickFromPath(const std::vector<model::ItemPtr>& path,
                            const std::vector<std::string>& selected);

// The ids of the top-level items a marquee rectangle (page points) selects: neither hidden nor
// locked, and intersecting it; an item of zero width or height counts when its line lies within
// the rectangle and its extent overlaps.
std::vector<std::string> marqueeHits(const model::ItemList& items, const model::Rect& rect);

} // namespace pagora::canvas
