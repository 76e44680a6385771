/*
 * Inserts or replaces one tab stop in a list kept sorted by position, dropping any stop that
 * nearly coincides with it.
 */
#include "model/TabStops.h"

#include <algorithm>
#include <cmath>

namespace pagora::model {

bool setTabStop(std::vector<TabStop>& stops, const TabStop& stop) {
    if (!std::isfinite(stop.position) || stop.position < 0) return false;
    std::erase_if(stops, [&](const TabStop& other) {
        return std::abs(other.position - stop.position) < kTabStopTolerance;
    });
    // The list must already be sorted; upper_bound finds the first stop past the new position.
    const auto at = std::upper_bound(
        stops.begin(), stops.end(), stop.position,
        [](double position, const TabStop& other) { return position < other.position; });
    stops.insert(at, stop);
    return true;
}

} // namespace pagora::model
