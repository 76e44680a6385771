#pragma once
// Editing a paragraph's tab stop list as the Tabs dialog does.

#include <vector>

#include "model/Attributes.h"

namespace pagora::model {

// Stops closer than this (points) count as the same position.
inline constexpr double kTabStopTolerance = 0.01;

// Adds the stop, replacing any stop within kTabStopTolerance of its position, and keeps the list
// sorted by position. A negative or non-finite position is ignored (returns false).
bool setTabStop(std::vector<TabStop>& stops, const TabStop& stop);

} // namespace pagora::model
