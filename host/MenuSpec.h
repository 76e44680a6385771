#pragma once
// The native menu description the application hands to the host: a list of submenus holding
// items, check items, separators, predefined system entries and further submenus.

#include <optional>
#include <string>

#include "model/Json.h"

namespace pagora::host {

// Submenus nest at most this deep and a description holds at most this many entries.
inline constexpr int kMaxMenuDepth = 8;
inline constexpr int kMaxMenuEntries = 5000;

// Why the description is not a valid menu bar (the first problem found), or none.
std::optional<std::string> menuSpecProblem(const model::Json& menus);

} // namespace pagora::host
