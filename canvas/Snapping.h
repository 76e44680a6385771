#pragma once
// Snapping without a widget: the lines a gesture can snap to (page edges and centre, margins,
// column gutters, ruler guides, grid, baseline grid, other objects, the partner page of a spread
// and its spine), snapping a box or a point to them within a tolerance, the smart-guide lines of
// the snaps that show one, and the distance read-outs beside a moved or resized box. Everything
// is in page points of the placement the gesture runs in.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/Geometry.h"
#include "model/Publication.h"
#include "model/Structure.h"

namespace pagora::canvas {

// `X`: a vertical line at x = pos; `Y`: a horizontal line at y = pos.
enum class SnapAxis { X, Y };
enum class SnapKind {
    Page,
    PageCenter,
    Margin,
    Column,
    Guide,
    Spine,
    Grid,
    Baseline,
    Object,
    ObjectCenter
};

struct Extent {
    double from = 0, to = 0;
    friend bool operator==(const Extent&, const Extent&) = default;
};

struct SnapTarget {
    SnapAxis axis = SnapAxis::X;
    double pos = 0;
    SnapKind kind = SnapKind::Page;
    std::optional<Extent> span; // along the other axis
};

// A smart-guide line to draw.
struct SnapLine {
    SnapAxis axis = SnapAxis::X;
    double pos = 0, from = 0, to = 0;
    SnapKind kind = SnapKind::Object;
};

// One page as snapping sees it.
struct SnapPage {
    double width = 0, height = 0;
    model::PageMargins margins;
    const model::ItemList* items = nullptr;
    const std::vector<model::Guide>* guides = nullptr;       // the page's (or side's) own
    const std::vector<model::Guide>* masterGuides = nullptr; // those of the master behind it
};

// The snapping switches of the view and the page setup values snapping reads.
struct SnapOptions {
    bool guides = true;  // page, margins, columns and ruler guides
    bool objects = true; // page edges and centre, other objects
    bool grid = false;
    bool baseline = false;
    bool showGuides = true;  // ruler guides are only snapped to while shown
    bool rulerGuides = true; // false while a ruler guide itself is dragged
    double gridX = 18, gridY = 18;
    model::Columns columns;
    model::BaselineGrid baselineGrid;
};

// The page of a publication as snapping sees it (the page's items and guides, its master's
// guides).
SnapPage snapPageOf(const model::Publication& document, int pageIndex);

// The targets of a page, leaving out the items with the given ids; the spread partner, when
// given, adds its own targets shifted by `partnerDx` and the spine between the two.
std::vector<SnapTarget> snapTargets(const SnapPage& page, const SnapOptions& options,
                                    const std::set<std::string>& exclude,
                                    const SnapPage* partner = nullptr, double partnerDx = 0);

// The snap of one axis: the correction to add and the targets met after it.
struct AxisSnap {
    double correction = 0;
    std::vector<SnapTarget> hits;
};

// Snaps the extent [low, high] along the axis: its near edge, centre and far edge are candidates
// (only the near edge when `point`); the smallest distance within the tolerance wins.
AxisSnap snapAxis(const std::vector<SnapTarget>& targets, SnapAxis axis, double low, double high,
                  double tolerance, bool point = false);

// The smart-guide lines of the hits on object, object-centre and page-centre targets, from the
// smaller to the larger end of the snapped box's extent and the target's span along the other
// axis; lines on the same axis and position (to 3 decimals) merged.
std::vector<SnapLine> smartGuides(const AxisSnap& x, const AxisSnap& y, const model::Rect& box);

// A distance from one side of a box to the nearest target beyond it.
struct DistanceReadout {
    SnapAxis axis = SnapAxis::X; // X: measured horizontally
    double from = 0, to = 0;     // along the axis
    double at = 0;               // the line's position on the other axis
    double distance = 0;
};

// For each side of the box, the nearest non-centre target beyond it on the same axis whose span
// overlaps the box's other extent, more than 1e-6 and at most 144 points away.
std::vector<DistanceReadout> distanceReadouts(const std::vector<SnapTarget>& targets,
                                              const model::Rect& box);

} // namespace pagora::canvas
