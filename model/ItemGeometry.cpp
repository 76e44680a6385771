/*
 * Places items on their page: a matrix maps the local box through rotation and flips about its
 * centre, and bounds come from the mapped corners or, for groups, from their children.
 */
#include "model/ItemGeometry.h"

#include <vector>

namespace pagora::model {

Matrix itemMatrix(const Item& item) {
    const double w = item.width, h = item.height;
    Matrix m = translate(item.x + w / 2, item.y + h / 2);
    if (item.rotation != 0) m = multiply(m, rotate(item.rotation));
    if (item.flipH || item.flipV) m = multiply(m, scale(item.flipH ? -1 : 1, item.flipV ? -1 : 1));
    // With no rotation or flip the two translations cancel the centring: for x=10, y=20, 100×50,
    // local (0,0) goes to (60−50, 45−25) = (10, 20).
    return multiply(m, translate(-w / 2, -h / 2));
}

Rect itemBounds(const Item& item) {
    // A group's own rotation and flips are not applied here: its children already hold page
    // positions. An empty group falls back to its own box.
    if (const auto* group = item.as<GroupData>(); group && !group->children.empty()) {
        std::vector<Rect> bounds;
        bounds.reserve(group->children.size());
        for (const auto& child : group->children)
            bounds.push_back(itemBounds(*child));
        return unionBounds(bounds);
    }
    const Matrix m = itemMatrix(item);
    std::array<Point, 4> corners = rectCorners({0, 0, item.width, item.height});
    for (auto& corner : corners)
        corner = applyToPoint(m, corner);
    return boundsOfPoints(corners);
}

} // namespace pagora::model
