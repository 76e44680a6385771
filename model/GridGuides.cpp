/*
 * Lays out column and row grids as guides. It works out the margins for each master side and the
 * region the grid fills, checks the counts and gutters against that region, and places a guide at
 * the start and end edge of each cell. gridGuides runs gridError first and returns no guides on
 * any error, so addDivision only ever sees positive cell sizes.
 */
#include "model/GridGuides.h"

#include <algorithm>
#include <cmath>

namespace pagora::model {

namespace {

// Rounding to millionths lets sort and unique merge edges that different sums put at almost the
// same place.
double roundMicro(double value) {
    return std::floor(value * 1e6 + 0.5) / 1e6;
}

double cellSize(double extent, int count, double gutter) {
    // Example: width 500, 3 columns and gutter 10 give (500 − 20) / 3 = 160.
    return (extent - (count - 1) * gutter) / count;
}

void addDivision(std::vector<Guide>& out, GuideAxis axis, double start, double extent, int count,
                 double gutter) {
    const double size = cellSize(extent, count, gutter);
    std::vector<double> positions;
    // Each cell adds two edges. With a zero gutter, one cell's end equals the next cell's start
    // and the duplicate is dropped. Example: 2 columns over 0…100 give 0, 50, 50, 100, which
    // becomes 0, 50, 100.
    for (int k = 0; k < count; ++k) {
        const double from = start + k * (size + gutter);
        positions.push_back(roundMicro(from));
        positions.push_back(roundMicro(from + size));
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (const double position : positions)
        out.push_back(Guide{axis, position, Json::object()});
}

} // namespace

PageMargins masterMargins(const PageSetup& setup, MasterSide side) {
    const Margins& m = setup.margins;
    // On a left master the outside margin is on the left and the inside margin on the right. Every
    // other side gets the mirror image.
    if (side == MasterSide::Left) return PageMargins{m.top, m.bottom, m.outside, m.inside};
    return PageMargins{m.top, m.bottom, m.inside, m.outside};
}

Rect gridRegion(const PageSetup& setup, const PageMargins& margins, const GridOptions& options) {
    if (!options.fitWithinMargins) return Rect{0, 0, setup.width, setup.height};
    return Rect{margins.left, margins.top, setup.width - margins.left - margins.right,
                setup.height - margins.top - margins.bottom};
}

std::optional<std::string> gridError(const Rect& region, const GridOptions& options) {
    if (options.columns < 1 || options.columns > kMaxGridDivisions || options.rows < 1 ||
        options.rows > kMaxGridDivisions)
        return "Columns and rows must be between 1 and 48.";
    if (!std::isfinite(options.columnGutter) || !std::isfinite(options.rowGutter) ||
        options.columnGutter < 0 || options.rowGutter < 0)
        return "Gutters cannot be negative.";
    // The negated tests also refuse NaN sizes.
    if (!(region.width > 0) || !(region.height > 0)) return "The margins leave no room for a grid.";
    const GridCell cell = gridCell(region, options);
    if (!(cell.width > 0)) return "The column gutters leave no room for the columns.";
    if (!(cell.height > 0)) return "The row gutters leave no room for the rows.";
    return std::nullopt;
}

GridCell gridCell(const Rect& region, const GridOptions& options) {
    return GridCell{cellSize(region.width, options.columns, options.columnGutter),
                    cellSize(region.height, options.rows, options.rowGutter)};
}

std::vector<Guide> gridGuides(const Rect& region, const GridOptions& options) {
    std::vector<Guide> out;
    if (gridError(region, options)) return out;
    addDivision(out, GuideAxis::X, region.x, region.width, options.columns, options.columnGutter);
    addDivision(out, GuideAxis::Y, region.y, region.height, options.rows, options.rowGutter);
    return out;
}

void sortGuides(std::vector<Guide>& guides) {
    // X guides come before Y guides, each sorted by position. The sort is stable, so equal
    // positions keep their order.
    std::stable_sort(guides.begin(), guides.end(), [](const Guide& a, const Guide& b) {
        if (a.axis != b.axis) return a.axis == GuideAxis::X;
        return a.position < b.position;
    });
}

} // namespace pagora::model
