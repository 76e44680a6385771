#pragma once
// Grid guides: the region a grid divides (a page's margin box or the whole page) and the guides a
// grid of columns and rows yields there.

#include <optional>
#include <string>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "model/Structure.h"

namespace pagora::model {

struct GridOptions {
    int columns = 3;
    double columnGutter = 18;
    int rows = 2;
    double rowGutter = 18;
    bool fitWithinMargins = true;
};

// The limits of the Guides dialog's grid fields.
inline constexpr int kMaxGridDivisions = 48;

// The margins of one side of a master: its right side (or a one-sided master) has inside on the
// left, its left side has inside and outside swapped. Pages use pageMargins (Structure.h).
enum class MasterSide { Right, Left };
PageMargins masterMargins(const PageSetup& setup, MasterSide side);

// The region the grid divides: the margin box or the whole page.
Rect gridRegion(const PageSetup& setup, const PageMargins& margins, const GridOptions& options);

// Why the grid cannot be made (counts out of 1…48, negative or non-finite gutters, no room left
// for a cell), or nothing.
std::optional<std::string> gridError(const Rect& region, const GridOptions& options);

struct GridCell {
    double width = 0, height = 0;
};
GridCell gridCell(const Rect& region, const GridOptions& options);

// Both edges of every cell for the column and for the row divisions: cell size = (region size −
// (n − 1) × gutter) / n, cell k starting at region start + k × (cell size + gutter); positions
// rounded to 1e-6 and duplicates dropped; vertical guides before horizontal ones, each by
// position. Empty when gridError reports a fault.
std::vector<Guide> gridGuides(const Rect& region, const GridOptions& options);

// Guides in stored order: vertical before horizontal, each by position.
void sortGuides(std::vector<Guide>& guides);

} // namespace pagora::model
