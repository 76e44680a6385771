/*
 * Decides which pages are shown together, lays them out side by side in spread coordinates, and
 * keeps the canvas's zoom, scroll, view size and ruler inset in step. Spread points map to view px
 * by scaling with the zoom and subtracting the scroll, and viewToPage undoes this. Each setter
 * that changes size, insets, placements, zoom or scroll ends in limitScroll, so the scroll always
 * stays within the pasteboard built around the current placements. rulerTicks reads the same zoom
 * and inset to choose tick steps for a ruler.
 */
#include "canvas/CanvasViewport.h"

#include <algorithm>
#include <cmath>

#include "model/Structure.h"

namespace pagora::canvas {

std::vector<int> spreadPages(const model::Publication& document, int pageIndex, SpreadView view) {
    const int count = static_cast<int>(document.pages.size());
    // pageIndex is returned as given, even out of range; layoutSpread clamps it before calling
    // here.
    if (view == SpreadView::Single || count < 2) return {pageIndex};
    if (model::isFacing(document)) return model::spreadOf(document, pageIndex);
    // Non-facing publications pair each even page with the next: page 5 gives base 4, so {4, 5},
    // or {4} alone when page 4 is the last.
    const int base = pageIndex - pageIndex % 2;
    if (base + 1 < count) return {base, base + 1};
    return {base};
}

std::vector<PagePlacement> layoutSpread(const model::Publication& document, int activePage,
                                        SpreadView view) {
    const int count = static_cast<int>(document.pages.size());
    if (count == 0) return {};
    // An out-of-range active page still shows a spread: the first or last page's.
    const int page = std::clamp(activePage, 0, count - 1);
    const std::vector<int> pages = spreadPages(document, page, view);
    const double w = document.setup.width, h = document.setup.height;
    // This matches the branch in spreadPages that returns a facing pair, so the zero gap applies
    // only to real facing spreads.
    const bool facing = view == SpreadView::TwoPage && model::isFacing(document) && count > 1;
    const double gap = facing ? 0 : 24;
    // A lone right-hand page of a facing spread stands right of the spine.
    const double shift =
        facing && pages.size() == 1 && !model::isLeftPage(document, pages.front()) ? w : 0;
    std::vector<PagePlacement> out;
    for (std::size_t k = 0; k < pages.size(); ++k)
        out.push_back({pages[k], shift + static_cast<double>(k) * (w + gap), 0, w, h});
    return out;
}

std::vector<PagePlacement> layoutMaster(const model::Publication& document,
                                        const std::string& masterId) {
    const model::MasterPagePtr master = model::masterById(document, masterId);
    if (!master) return {};
    const double w = document.setup.width, h = document.setup.height;
    // A master without a left side gets one placement; pageIndex -1 marks both cases as masters.
    if (!master->left) return {{-1, 0, 0, w, h, master->id, MasterSide::None}};
    return {{-1, 0, 0, w, h, master->id, MasterSide::Left},
            {-1, w, 0, w, h, master->id, MasterSide::Right}};
}

int marginsPageOf(const model::Publication& document, const PagePlacement& p) {
    if (!p.isMaster()) return p.pageIndex;
    const bool left = p.side == MasterSide::Left;
    // Page 0 stands for the master side when its handedness matches the placement's, else page 1;
    // a None side counts as not left, so it matches a right-hand page 0.
    return model::isLeftPage(document, 0) == left ? 0 : 1;
}

std::optional<double> spineX(const std::vector<PagePlacement>& placements) {
    if (placements.size() != 2) return std::nullopt;
    // The left placement is the one with the smaller x, whatever their order in the vector.
    const PagePlacement& a = placements[0].x <= placements[1].x ? placements[0] : placements[1];
    const PagePlacement& b = &a == &placements[0] ? placements[1] : placements[0];
    // Placements count as touching when the left one's right edge lies within 1e-6 of the right
    // one's x; any gap or overlap gives no spine.
    if (std::fabs(a.x + a.width - b.x) <= 1e-6) return b.x;
    return std::nullopt;
}

void CanvasViewport::setSize(double width, double height) {
    // Sizes are rounded to whole px and kept at least 1, so the usable span and fit divisions
    // never work on a zero size.
    width_ = std::max(1, static_cast<int>(std::lround(width)));
    height_ = std::max(1, static_cast<int>(std::lround(height)));
    limitScroll();
}

void CanvasViewport::setRulers(bool shown) {
    inset_ = shown ? kRulerSize : 0;
    limitScroll();
}

void CanvasViewport::setPlacements(std::vector<PagePlacement> placements) {
    placements_ = std::move(placements);
    limitScroll();
}

model::Point CanvasViewport::pageToView(model::Point page, const PagePlacement& p) const {
    // Example: zoom 2, scrollX 100, placement x 612 and page x 10 give (612 + 10) × 2 − 100 = 1144
    // view px.
    return {(p.x + page.x) * zoom_ - scrollX_, (p.y + page.y) * zoom_ - scrollY_};
}

model::Point CanvasViewport::viewToPage(model::Point view, const PagePlacement& p) const {
    return {(view.x + scrollX_) / zoom_ - p.x, (view.y + scrollY_) / zoom_ - p.y};
}

model::Matrix CanvasViewport::pageMatrix(const PagePlacement& p) const {
    // The same mapping as pageToView as a matrix: uniform scale by the zoom, then the placement
    // offset scaled and shifted by the scroll.
    return {zoom_, 0, 0, zoom_, p.x * zoom_ - scrollX_, p.y * zoom_ - scrollY_};
}

model::Rect CanvasViewport::placementBounds() const {
    // With no placements the bounds fall back to a page of 612 × 792 at the origin, so the
    // pasteboard and fit still have a size.
    if (placements_.empty()) return {0, 0, 612, 792};
    double x0 = placements_[0].x, y0 = placements_[0].y;
    double x1 = x0 + placements_[0].width, y1 = y0 + placements_[0].height;
    for (const PagePlacement& p : placements_) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x + p.width);
        y1 = std::max(y1, p.y + p.height);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

model::Rect CanvasViewport::pasteboard() const {
    const model::Rect b = placementBounds();
    // Example: bounds of 612 × 792 grow by 792 × 0.6 + 72 = 547.2 points on each side.
    const double grow = std::max(b.width, b.height) * 0.6 + 72;
    return {b.x - grow, b.y - grow, b.width + 2 * grow, b.height + 2 * grow};
}

void CanvasViewport::limitScroll() {
    // Per axis: a pasteboard that fits is centred in the usable span (so it cannot scroll);
    // a larger one can scroll until its edges meet the usable area's edges.
    const model::Rect board = pasteboard();
    auto limit = [this](double& scroll, double lo, double hi, int size) {
        lo *= zoom_;
        hi *= zoom_;
        // The usable span leaves out the ruler inset at the start of the axis.
        const double span = size - inset_;
        if (hi - lo <= span) {
            // Solves for the scroll that puts the board's centre, (lo + hi) / 2 − scroll, at the
            // middle of the usable span.
            scroll = (lo + hi) / 2 - (inset_ + span / 2);
        } else {
            // The lower bound puts the board's start at the inset and the upper bound puts its end
            // at the view edge; the first branch ensures lo − inset stays below hi − size here.
            scroll = std::clamp(scroll, lo - inset_, hi - size);
        }
    };
    limit(scrollX_, board.x, board.x + board.width, width_);
    limit(scrollY_, board.y, board.y + board.height, height_);
}

void CanvasViewport::centerOn(const model::Rect& r, bool top) {
    const double w = width_ - inset_, h = height_ - inset_;
    scrollX_ = (r.x + r.width / 2) * zoom_ - (inset_ + w / 2);
    // Aligns to the top only when the scaled rectangle would not fit in the usable height less 48
    // px; the top then sits 24 px below the inset.
    if (top && r.height * zoom_ > h - 48) {
        scrollY_ = r.y * zoom_ - (inset_ + 24);
    } else {
        scrollY_ = (r.y + r.height / 2) * zoom_ - (inset_ + h / 2);
    }
    limitScroll();
}

void CanvasViewport::fit(FitMode mode) {
    const model::Rect bounds = placementBounds();
    // The 48 px leaves a 24 px border on each side; at least 50 px stays available so a tiny view
    // still gives a positive zoom.
    const double availableW = std::max(50.0, static_cast<double>(width_ - inset_ - 48));
    const double availableH = std::max(50.0, static_cast<double>(height_ - inset_ - 48));
    double zoom = availableW / bounds.width;
    // Width mode ignores the height, so a tall spread may overflow and is then aligned to its top
    // by centerOn.
    if (mode == FitMode::Page) zoom = std::min(zoom, availableH / bounds.height);
    zoom_ = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    centerOn(bounds, mode == FitMode::Width);
}

void CanvasViewport::zoomAbout(double zoom, double x, double y) {
    if (!std::isfinite(zoom)) return;
    const double next = std::clamp(zoom, MIN_ZOOM, MAX_ZOOM);
    // The spread point under (x, y) at the old zoom; the new scroll puts it back under the same
    // view point. Example: zoom 1 to 2 at x = 100 with scrollX 0 gives spreadX 100 and a new
    // scrollX of 100.
    const double spreadX = (x + scrollX_) / zoom_, spreadY = (y + scrollY_) / zoom_;
    zoom_ = next;
    scrollX_ = spreadX * next - x;
    scrollY_ = spreadY * next - y;
    limitScroll();
}

void CanvasViewport::zoomTo(double zoom) {
    // The centre of the usable area, past the rulers, is the fixed point.
    zoomAbout(zoom, inset_ + (width_ - inset_) / 2.0, inset_ + (height_ - inset_) / 2.0);
}

void CanvasViewport::scrollBy(double dx, double dy) {
    scrollTo(scrollX_ + dx, scrollY_ + dy);
}

void CanvasViewport::scrollTo(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    scrollX_ = x;
    scrollY_ = y;
    limitScroll();
}

void CanvasViewport::wheel(const WheelInput& input) {
    double dx = input.dx, dy = input.dy;
    if (input.unit == WheelUnit::Lines) {
        // A line counts as 16 px; a page step scrolls by the full view size on that axis.
        dx *= 16;
        dy *= 16;
    } else if (input.unit == WheelUnit::Pages) {
        dx *= width_;
        dy *= height_;
    }
    if (input.zoomModifier) {
        // A touchpad pinch sends small fractional steps and wants a faster rate.
        const bool pinch = std::fabs(dy) < 50 && dy != std::floor(dy);
        const double k = pinch ? 0.01 : 0.002;
        // The exponential makes equal steps multiply the zoom by equal factors; negative dy zooms
        // in, so dy = −120 from a notch gives exp(0.24), about ×1.27.
        zoomAbout(zoom_ * std::exp(-dy * k), input.x, input.y);
        return;
    }
    // Shift turns a purely vertical scroll into a horizontal one.
    if (input.shift && dx == 0) std::swap(dx, dy);
    scrollBy(dx, dy);
}

void CanvasViewport::scrollIntoView(const model::Rect& r) {
    // Per axis: a start before the near margin scrolls back to it; else an end past the far
    // margin scrolls forward, but never so far that the start leaves the near margin.
    constexpr double kMargin = 40;
    const auto delta = [this](double start, double length, int size) {
        const double nearEdge = inset_ + kMargin, farEdge = size - kMargin;
        if (start < nearEdge) return start - nearEdge;
        // Example: size 800, inset 20, start 900, length 100 give edges 60 and 760; the end needs
        // 240 px and the start allows 840, so it scrolls 240.
        if (start + length > farEdge) return std::min(start - nearEdge, start + length - farEdge);
        return 0.0;
    };
    scrollBy(delta(r.x, r.width, width_), delta(r.y, r.height, height_));
}

namespace {

std::string tickLabel(double value) {
    // Rounds half up to three decimals, so the label shows at most three.
    const double rounded = std::floor(value * 1000 + 0.5) / 1000;
    // Returns "0" directly, which also keeps a rounded negative zero from printing a minus sign.
    if (rounded == 0) return "0";
    std::string text = std::to_string(rounded);
    // std::to_string prints six decimals, so trailing zeros and then a bare point are trimmed:
    // "2.500000" becomes "2.5" and "10.000000" becomes "10".
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

} // namespace

std::vector<RulerTick> CanvasViewport::rulerTicks(model::Unit unit, double origin,
                                                  bool horizontal) const {
    // 1. Pixels per unit, and the major step: the first candidate at least 56 px long.
    // 2. The subdivision: the first count whose minor spacing is at least 5 px.
    // 3. Ticks from the major tick at or before the ruler's start to its end.
    const double perUnit = zoom_ * model::unitFactor(unit);
    // Rejects zero, negative and NaN scales before they reach the logarithms.
    if (!(perUnit > 0)) return {};
    constexpr double kMinMajor = 56;
    double major = 0;
    if (unit == model::Unit::In) {
        for (double step : {0.125, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
            if (step * perUnit >= kMinMajor) {
                major = step;
                break;
            }
        }
        if (major == 0) major = 100;
    } else {
        // Starts at the power of ten just below the smallest step; example: perUnit 1 gives k = 1,
        // where 10, 20 and 50 fall short and k = 2 gives a major step of 100.
        int k = static_cast<int>(std::floor(std::log10(kMinMajor / perUnit)));
        for (; major == 0 && k < 40; ++k)
            for (double m : {1.0, 2.0, 5.0})
                if (m * std::pow(10.0, k) * perUnit >= kMinMajor) {
                    major = m * std::pow(10.0, k);
                    break;
                }
    }
    if (major == 0) return {};
    std::vector<int> counts = {10, 5, 2, 1};
    // The leading digit of the major step: 1, 2 or 5 for decimal steps.
    const double leading = major / std::pow(10.0, std::floor(std::log10(major)));
    if (unit == model::Unit::In && major <= 1)
        counts = {16, 8, 4, 2, 1};
    else if (std::fabs(leading - 2) < 1e-9)
        counts = {4, 2, 1};
    int subdivisions = 1;
    // The finest count whose minor spacing is at least 5 px wins; example: major 100 at perUnit 1
    // splits into 10 ticks 10 px apart.
    for (int count : counts)
        if (major * perUnit / count >= 5) {
            subdivisions = count;
            break;
        }
    const double start = horizontal ? inset_ : inset_;
    const double end = horizontal ? width_ : height_;
    const double majorPx = major * perUnit;
    // Major tick indices, counted from the origin, that cover the ruler from just before its start
    // to just past its end.
    const double first = std::floor((start - origin) / majorPx);
    const double last = std::ceil((end - origin) / majorPx);
    // Caps the work when the origin lies very far from the visible ruler.
    if ((last - first) * subdivisions > 5000) return {};
    std::vector<RulerTick> ticks;
    for (double m = first; m <= last; ++m) {
        for (int s = 0; s < subdivisions; ++s) {
            const double position = origin + (m + static_cast<double>(s) / subdivisions) * majorPx;
            // Keeps ticks from one major step before the start, so a label of a partly hidden
            // major tick can still show, up to the end.
            if (position < start - majorPx || position > end) continue;
            RulerTick tick;
            tick.position = position;
            if (s == 0) {
                tick.length = kRulerSize;
                // Major ticks span the full ruler and carry their value in the unit, m × major.
                tick.label = tickLabel(m * major);
            } else {
                // With an even subdivision the middle minor tick is drawn longer, 7 px against 4
                // px.
                tick.length = subdivisions % 2 == 0 && s == subdivisions / 2 ? 7 : 4;
            }
            ticks.push_back(std::move(tick));
        }
    }
    return ticks;
}

} // namespace pagora::canvas
