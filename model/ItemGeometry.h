#pragma once
// Where an item lies on its page.

#include "model/Geometry.h"
#include "model/Item.h"

namespace pagora::model {

// Maps the item's local box (0, 0)–(width, height) to page coordinates: rotation and flips turn
// about the centre of the box.
Matrix itemMatrix(const Item& item);
// Page-space bounds: for a group with children the union of their bounds, otherwise the bounds of
// the transformed box.
Rect itemBounds(const Item& item);

} // namespace pagora::model
