/*
 * Builds the lines a gesture can snap to on one page and, optionally, its spread partner, then
 * snaps against them and derives what to draw. snapPageOf gathers a page's size, margins, items
 * and guides, and snapTargets runs addPage over it and the partner. snapAxis is called once per
 * axis, and the two results feed smartGuides; distanceReadouts takes a target list directly. A
 * SnapPage only points into the publication, so it must not outlive it.
 */
#include "canvas/Snapping.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "model/ItemGeometry.h"

namespace pagora::canvas {

namespace {

// Grids and baseline grids stop here so a tiny step cannot flood the list.
constexpr int kMaxGridLines = 2001;
// Read-outs look no further than two inches.
constexpr double kMaxReadout = 144;

// Appends one page's targets, shifted right by dx so that a partner page lands in the same
// placement. The option switches decide which groups are added; the baseline grid depends only on
// its own switch, not on guides.
void addPage(std::vector<SnapTarget>& out, const SnapPage& page, const SnapOptions& options,
             const std::set<std::string>& exclude, double dx) {
    const auto add = [&](SnapAxis axis, double pos, SnapKind kind,
                         std::optional<Extent> span = std::nullopt) {
        // Only horizontal positions move with dx. An X target's pos is an x, so it shifts, while
        // its span runs along y and stays. A Y target's pos is a y and stays, but its span runs
        // along x and shifts.
        if (span && axis == SnapAxis::Y) span = Extent{span->from + dx, span->to + dx};
        out.push_back({axis, axis == SnapAxis::X ? pos + dx : pos, kind, span});
    };
    const double w = page.width, h = page.height;
    if (options.guides || options.objects) {
        add(SnapAxis::X, 0, SnapKind::Page);
        add(SnapAxis::X, w, SnapKind::Page);
        add(SnapAxis::Y, 0, SnapKind::Page);
        add(SnapAxis::Y, h, SnapKind::Page);
        // Centres carry a span covering the whole page, so smart guides drawn from them reach
        // across it; the edges carry none.
        add(SnapAxis::X, w / 2, SnapKind::PageCenter, Extent{0, h});
        add(SnapAxis::Y, h / 2, SnapKind::PageCenter, Extent{0, w});
    }
    if (options.guides) {
        const model::PageMargins& m = page.margins;
        add(SnapAxis::X, m.left, SnapKind::Margin);
        add(SnapAxis::X, w - m.right, SnapKind::Margin);
        add(SnapAxis::Y, m.top, SnapKind::Margin);
        add(SnapAxis::Y, h - m.bottom, SnapKind::Margin);
        const model::Columns& columns = options.columns;
        if (columns.count > 1) {
            // Each column gets an equal share of what the margins and gutters leave. Example:
            // width 612, margins 36, 3 columns, gutter 12: (612 − 72 − 24) / 3 = 172, giving
            // targets at 208 and 220, then 392 and 404, the two sides of each gutter.
            const double width =
                (w - m.left - m.right - columns.gutter * (columns.count - 1)) / columns.count;
            for (int k = 1; k < columns.count; ++k) {
                const double x = m.left + k * width + (k - 1) * columns.gutter;
                add(SnapAxis::X, x, SnapKind::Column);
                add(SnapAxis::X, x + columns.gutter, SnapKind::Column);
            }
        }
        // Ruler guides of both the page and its master are added, only while they are shown and
        // not being dragged themselves.
        if (options.showGuides && options.rulerGuides)
            for (const auto* list : {page.guides, page.masterGuides})
                if (list)
                    for (const model::Guide& g : *list)
                        add(g.axis == model::GuideAxis::X ? SnapAxis::X : SnapAxis::Y, g.position,
                            SnapKind::Guide);
    }
    if (options.objects && page.items)
        for (const model::ItemPtr& item : *page.items) {
            // Excluded ids give no targets; excluding the moved items keeps a box from snapping to
            // itself.
            if (item->hidden || exclude.contains(item->id)) continue;
            const model::Rect b = model::itemBounds(*item);
            const Extent vertical{b.y, b.y + b.height}, horizontal{b.x, b.x + b.width};
            add(SnapAxis::X, b.x, SnapKind::Object, vertical);
            add(SnapAxis::X, b.x + b.width, SnapKind::Object, vertical);
            add(SnapAxis::X, b.x + b.width / 2, SnapKind::ObjectCenter, vertical);
            add(SnapAxis::Y, b.y, SnapKind::Object, horizontal);
            add(SnapAxis::Y, b.y + b.height, SnapKind::Object, horizontal);
            add(SnapAxis::Y, b.y + b.height / 2, SnapKind::ObjectCenter, horizontal);
        }
    if (options.grid) {
        // Zero, negative or non-finite steps add no lines; otherwise lines run from 0 up to the
        // page size inclusive, at most kMaxGridLines per axis.
        if (options.gridX > 0 && std::isfinite(options.gridX))
            for (int i = 0; i < kMaxGridLines && i * options.gridX <= w; ++i)
                add(SnapAxis::X, i * options.gridX, SnapKind::Grid);
        if (options.gridY > 0 && std::isfinite(options.gridY))
            for (int i = 0; i < kMaxGridLines && i * options.gridY <= h; ++i)
                add(SnapAxis::Y, i * options.gridY, SnapKind::Grid);
    }
    const model::BaselineGrid& baseline = options.baselineGrid;
    // Baseline lines begin at the grid's start and stop at the page height, with the same step
    // checks and cap.
    if (options.baseline && baseline.increment > 0 && std::isfinite(baseline.increment))
        for (int i = 0; i < kMaxGridLines && baseline.start + i * baseline.increment <= h; ++i)
            add(SnapAxis::Y, baseline.start + i * baseline.increment, SnapKind::Baseline);
}

bool isCentre(SnapKind kind) {
    return kind == SnapKind::PageCenter || kind == SnapKind::ObjectCenter;
}

} // namespace

// Size and margins are filled for any index; items and guides stay null when the index is out of
// range, and master guides are set only when the page has master content.
SnapPage snapPageOf(const model::Publication& document, int pageIndex) {
    SnapPage page;
    page.width = document.setup.width;
    page.height = document.setup.height;
    page.margins = model::pageMargins(document, pageIndex);
    if (pageIndex >= 0 && pageIndex < static_cast<int>(document.pages.size())) {
        const model::Page& p = *document.pages[static_cast<std::size_t>(pageIndex)];
        page.items = &p.items;
        page.guides = &p.guides;
        if (const auto master = model::masterContentFor(document, pageIndex))
            page.masterGuides = master->guides;
    }
    return page;
}

std::vector<SnapTarget> snapTargets(const SnapPage& page, const SnapOptions& options,
                                    const std::set<std::string>& exclude, const SnapPage* partner,
                                    double partnerDx) {
    std::vector<SnapTarget> out;
    addPage(out, page, options, exclude, 0);
    if (partner) {
        addPage(out, *partner, options, exclude, partnerDx);
        // The spine is the shared edge: at the page's right edge when the partner sits to the
        // right (positive partnerDx), else at x = 0.
        if (options.guides || options.objects)
            out.push_back({SnapAxis::X, partnerDx > 0 ? page.width : 0, SnapKind::Spine,
                           Extent{0, page.height}});
    }
    return out;
}

AxisSnap snapAxis(const std::vector<SnapTarget>& targets, SnapAxis axis, double low, double high,
                  double tolerance, bool point) {
    // 1. The smallest signed distance target − candidate within the tolerance (a later pair wins
    //    only when smaller by more than 1e-9); 2. every pair meeting after the correction.
    AxisSnap result;
    // A negative or NaN tolerance fails this test and gives no correction and no hits.
    if (!(tolerance >= 0)) return result;
    std::vector<double> candidates{low};
    if (!point) {
        candidates.push_back((low + high) / 2);
        candidates.push_back(high);
    }
    std::optional<double> best;
    for (const SnapTarget& t : targets) {
        if (t.axis != axis) continue;
        for (double c : candidates) {
            const double d = t.pos - c;
            if (std::fabs(d) > tolerance) continue;
            // Example: extent 100..200, tolerance 5, targets at 98 and 203 give distances −2 (near
            // edge) and +3 (far edge); −2 wins, so the correction is −2. A near tie keeps the
            // earlier pair.
            if (!best || std::fabs(d) < std::fabs(*best) - 1e-9) best = d;
        }
    }
    if (!best) return result;
    result.correction = *best;
    // Hits are the targets on the axis lying within 1e-6 of a corrected candidate, each listed
    // once; in the example the target at 98 hits and 203 does not.
    for (const SnapTarget& t : targets) {
        if (t.axis != axis) continue;
        for (double c : candidates)
            if (std::fabs(t.pos - (c + *best)) <= 1e-6) {
                result.hits.push_back(t);
                break;
            }
    }
    return result;
}

std::vector<SnapLine> smartGuides(const AxisSnap& x, const AxisSnap& y, const model::Rect& box) {
    std::map<std::pair<int, long long>, SnapLine> merged;
    const auto add = [&](const SnapTarget& t) {
        // Other kinds of hit draw no smart guide.
        if (t.kind != SnapKind::Object && t.kind != SnapKind::ObjectCenter &&
            t.kind != SnapKind::PageCenter)
            return;
        // The line covers the box along the other axis, widened by the target's span, so it joins
        // the box to what it lines up with.
        Extent extent = t.axis == SnapAxis::X ? Extent{box.y, box.y + box.height}
                                              : Extent{box.x, box.x + box.width};
        if (t.span) {
            extent.from = std::min(extent.from, t.span->from);
            extent.to = std::max(extent.to, t.span->to);
        }
        // Positions round to thousandths for the key. For example, 100.0004 and 100.0001 share key
        // 100000 and merge with their extents joined, keeping the first kind. The map orders the
        // result: X lines first, then by position.
        const auto key = std::make_pair(t.axis == SnapAxis::X ? 0 : 1,
                                        static_cast<long long>(std::floor(t.pos * 1000 + 0.5)));
        const auto [it, inserted] =
            merged.try_emplace(key, SnapLine{t.axis, t.pos, extent.from, extent.to, t.kind});
        if (!inserted) {
            it->second.from = std::min(it->second.from, extent.from);
            it->second.to = std::max(it->second.to, extent.to);
        }
    };
    for (const SnapTarget& t : x.hits)
        add(t);
    for (const SnapTarget& t : y.hits)
        add(t);
    std::vector<SnapLine> lines;
    for (auto& [key, line] : merged)
        lines.push_back(line);
    return lines;
}

std::vector<DistanceReadout> distanceReadouts(const std::vector<SnapTarget>& targets,
                                              const model::Rect& box) {
    std::vector<DistanceReadout> out;
    struct Side {
        SnapAxis axis;
        double edge;
        int direction; // +1: targets beyond the edge at larger coordinates
        Extent other;
    };
    const Extent horizontal{box.x, box.x + box.width}, vertical{box.y, box.y + box.height};
    const Side sides[] = {{SnapAxis::X, box.x, -1, vertical},
                          {SnapAxis::X, box.x + box.width, +1, vertical},
                          {SnapAxis::Y, box.y, -1, horizontal},
                          {SnapAxis::Y, box.y + box.height, +1, horizontal}};
    for (const Side& side : sides) {
        std::optional<DistanceReadout> best;
        for (const SnapTarget& t : targets) {
            if (t.axis != side.axis || isCentre(t.kind)) continue;
            // The direction makes the distance positive for targets outside the side. For a left
            // side at x = 100, a target at 60 gives (60 − 100) × −1 = 40.
            const double distance = (t.pos - side.edge) * side.direction;
            if (distance <= 1e-6 || distance > kMaxReadout) continue;
            Extent overlap = side.other;
            // Targets without a span, such as page edges, margins, guides and grid lines, always
            // qualify, and their line sits at the middle of the box's side. Targets with a span
            // must overlap the box's other extent.
            if (t.span) {
                overlap.from = std::max(overlap.from, t.span->from);
                overlap.to = std::min(overlap.to, t.span->to);
                if (overlap.from > overlap.to) continue;
            }
            // An equal distance keeps the earlier target.
            if (best && best->distance <= distance) continue;
            // Example: a box spanning y 50..150 and an object target spanning 0..100 overlap on
            // 50..100, so the read-out from 60 to 100 is drawn at y = 75.
            best =
                DistanceReadout{side.axis, std::min(side.edge, t.pos), std::max(side.edge, t.pos),
                                (overlap.from + overlap.to) / 2, distance};
        }
        if (best) out.push_back(*best);
    }
    return out;
}

} // namespace pagora::canvas
