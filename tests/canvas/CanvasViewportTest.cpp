// The viewport maths as tables: which pages are shown together and where, fitting, zooming about
// a point, the zoom limits, scroll limits and ruler ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "canvas/CanvasViewport.h"
#include "model/NewPublication.h"
#include "model/PageOperations.h"
#include "model/Structure.h"

namespace pagora::canvas {
namespace {

// Builds a US Letter publication with the given page count, then sets facing pages and the binding
// edge afterwards, so the same paper can be laid out either way.
model::Publication publication(int pages, bool facing,
                               model::BindingEdge edge = model::BindingEdge::Left) {
    model::NewPublicationOptions options;
    options.pageCount = pages;
    options.paperId = "us-letter";
    options.locale = "en-US";
    model::Publication pub = model::newPublication(options);
    pub.setup.facingPages = facing;
    pub.setup.bindingEdge = edge;
    return pub;
}

// Reduces a placement to its page index and x, the two values SpreadLayout compares.
struct Placed {
    int page;
    double x;
};

std::vector<Placed> placed(const std::vector<PagePlacement>& placements) {
    std::vector<Placed> out;
    for (const PagePlacement& p : placements)
        out.push_back({p.pageIndex, p.x});
    return out;
}

TEST(CanvasViewport, SpreadLayout) {
    // US Letter is 8.5 in, so 612 points wide; every expected x is 0, w or w plus the 24-point
    // gap.
    const double w = 612;
    // Each row lays out the spread that contains the active page. In facing view page 0 stands
    // alone at x = w, to the right of the spine, and pages 1–2 and 3–4 form pairs. Right binding
    // swaps the pair. Without facing pages, pages 0–1 are paired with a 24-point gap and the odd
    // last page stands alone at 0. An active index of 9 past a three-page end shows the last page,
    // 2.
    const struct {
        const char* what;
        int pages;
        bool facing;
        model::BindingEdge edge;
        SpreadView view;
        int active;
        std::vector<Placed> expected;
        std::optional<double> spine;
    } cases[] = {
        {"facing, first page alone right of the spine",
         5,
         true,
         model::BindingEdge::Left,
         SpreadView::TwoPage,
         0,
         {{0, w}},
         std::nullopt},
        {"facing pair",
         5,
         true,
         model::BindingEdge::Left,
         SpreadView::TwoPage,
         2,
         {{1, 0}, {2, w}},
         w},
        {"facing last pair",
         5,
         true,
         model::BindingEdge::Left,
         SpreadView::TwoPage,
         3,
         {{3, 0}, {4, w}},
         w},
        {"right binding reverses the pair",
         5,
         true,
         model::BindingEdge::Right,
         SpreadView::TwoPage,
         1,
         {{2, 0}, {1, w}},
         w},
        {"not facing: pairs with a gap",
         5,
         false,
         model::BindingEdge::Left,
         SpreadView::TwoPage,
         1,
         {{0, 0}, {1, w + 24}},
         std::nullopt},
        {"not facing: last odd page alone at 0",
         5,
         false,
         model::BindingEdge::Left,
         SpreadView::TwoPage,
         4,
         {{4, 0}},
         std::nullopt},
        {"single view",
         5,
         true,
         model::BindingEdge::Left,
         SpreadView::Single,
         3,
         {{3, 0}},
         std::nullopt},
        {"active page past the end",
         3,
         false,
         model::BindingEdge::Left,
         SpreadView::Single,
         9,
         {{2, 0}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto placements =
            layoutSpread(publication(c.pages, c.facing, c.edge), c.active, c.view);
        const auto got = placed(placements);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].page, c.expected[i].page) << c.what;
            EXPECT_DOUBLE_EQ(got[i].x, c.expected[i].x) << c.what;
        }
        // spineX is w only for a facing pair; it is nullopt for a lone page and also for a
        // non-facing pair with its gap.
        EXPECT_EQ(spineX(placements), c.spine) << c.what;
    }
}

// Rulers default to on, so the view loses a 20 px strip on its top and left, as the fit and scroll
// tables below assume.
CanvasViewport viewportWith(double width, double height, std::vector<PagePlacement> placements,
                            bool rulers = true) {
    CanvasViewport viewport;
    viewport.setRulers(rulers);
    viewport.setSize(width, height);
    viewport.setPlacements(std::move(placements));
    return viewport;
}

TEST(CanvasViewport, FitPageAndWidth) {
    const PagePlacement letter{0, 0, 0, 612, 792};
    // Worked example: 300 × 200 loses 20 to the rulers and 48 more, leaving 232 × 132. Fit page
    // takes the smaller of 232/612 ≈ 0.379 and 132/792 ≈ 0.167. At 60 × 60, 60 − 68 is negative
    // and is raised to 50, so the fit is 50/792. At 1440 × 920 the area is 1372 × 852, and fit
    // page gives 852/792.
    const struct {
        double width, height;
        FitMode mode;
        double zoom;
    } cases[] = {
        // Rulers take 20 px and 48 px stay free: 232 × 132 are available.
        {300, 200, FitMode::Page, 132.0 / 792},
        {300, 200, FitMode::Width, 232.0 / 612},
        // Below 50 px available the fit still uses 50.
        {60, 60, FitMode::Page, 50.0 / 792},
        {1440, 920, FitMode::Page, 852.0 / 792},
        {1440, 920, FitMode::Width, 1372.0 / 612},
        // A tiny area cannot take the zoom below the minimum.
        {1, 1, FitMode::Page, 50.0 / 792},
    };
    for (const auto& c : cases) {
        CanvasViewport viewport = viewportWith(c.width, c.height, {letter});
        viewport.fit(c.mode);
        EXPECT_NEAR(viewport.zoom(), c.zoom, 1e-12) << c.width << "×" << c.height;
    }
    // Fit page centres the page in the usable area.
    CanvasViewport viewport = viewportWith(1440, 920, {letter});
    viewport.fit(FitMode::Page);
    const model::Point topLeft = viewport.pageToView({0, 0}, letter);
    const model::Point bottomRight = viewport.pageToView({612, 792}, letter);
    // The usable area starts after the 20 px ruler and is 1420 × 900 px, so its centre is (20 +
    // 710, 20 + 450). The 48 px free space does not move the centre.
    EXPECT_NEAR((topLeft.x + bottomRight.x) / 2, 20 + 1420 / 2.0, 1e-9);
    EXPECT_NEAR((topLeft.y + bottomRight.y) / 2, 20 + 900 / 2.0, 1e-9);
}

TEST(CanvasViewport, ZoomAboutAPointKeepsThatPointAndStaysWithinLimits) {
    const PagePlacement letter{0, 0, 0, 612, 792};
    // A negative vertical delta zooms in: −120 multiplies the zoom by exp(0.24), and +300 divides
    // it by exp(0.6). The half-pixel pinch step gets exp(0.005). Starting at 20, the −5000 row
    // would go far beyond the top and stops at 32.
    const struct {
        double startZoom;
        double wheel; // vertical wheel delta in pixels, with Ctrl
        double x, y;  // pointer
        double zoom;  // expected zoom afterwards
    } cases[] = {
        {1, -120, 700, 400, std::exp(0.24)},       {2, 120, 300, 500, 2 * std::exp(-0.24)},
        {4, -0.5, 1000, 200, 4 * std::exp(0.005)}, // a touchpad pinch step
        {2, 300, 720, 460, 2 * std::exp(-0.6)},    {20, -5000, 600, 300, 32}, // clamped at the top
    };
    for (const auto& c : cases) {
        CanvasViewport viewport = viewportWith(1440, 920, {letter});
        viewport.zoomTo(c.startZoom);
        const model::Point before = viewport.viewToPage({c.x, c.y}, letter);
        // The wheel fields are horizontal delta, vertical delta, unit, Ctrl, Shift and the
        // pointer's view x and y; Ctrl is set here, so the wheel zooms about (x, y).
        viewport.wheel({0, c.wheel, WheelUnit::Pixels, true, false, c.x, c.y});
        EXPECT_NEAR(viewport.zoom(), c.zoom, 1e-9) << c.startZoom << " " << c.wheel;
        const model::Point after = viewport.viewToPage({c.x, c.y}, letter);
        EXPECT_NEAR(after.x, before.x, 1e-6) << c.startZoom << " " << c.wheel;
        EXPECT_NEAR(after.y, before.y, 1e-6) << c.startZoom << " " << c.wheel;
    }
    CanvasViewport viewport = viewportWith(1440, 920, {letter});
    // Zero, a very small zoom and a negative zoom all land on MIN_ZOOM.
    for (double zoom : {0.0, 0.01, -3.0}) {
        viewport.zoomAbout(zoom, 100, 100);
        EXPECT_EQ(viewport.zoom(), MIN_ZOOM) << zoom;
    }
    viewport.zoomAbout(1e9, 100, 100);
    EXPECT_EQ(viewport.zoom(), MAX_ZOOM);
    // A NaN request leaves the zoom at MAX_ZOOM rather than turning it into NaN.
    viewport.zoomAbout(std::nan(""), 100, 100);
    EXPECT_EQ(viewport.zoom(), MAX_ZOOM);
}

TEST(CanvasViewport, ScrollLimits) {
    const PagePlacement letter{0, 0, 0, 612, 792};
    CanvasViewport viewport = viewportWith(1440, 920, {letter});
    // At 0.5 the pasteboard (612 + 2 × (792 × 0.6 + 72) = 1706 points, 853 px) is narrower than
    // the view: it is centred and cannot scroll sideways, but a tall one still scrolls down.
    viewport.zoomTo(0.5);
    const double x = viewport.scrollX();
    viewport.scrollBy(500, 0);
    EXPECT_EQ(viewport.scrollX(), x);
    viewport.scrollBy(-500, 0);
    EXPECT_EQ(viewport.scrollX(), x);
    // The pasteboard starts at −(792 × 0.6 + 72) = −547.2 points, which is −273.6 px at zoom 0.5,
    // and is 1706.4 × 0.5 = 853.2 px wide. That edge must sit where centring 853.2 px inside the
    // 1420 px usable width puts it.
    EXPECT_NEAR(-x + 0.5 * (-547.2), 20 + (1420 - 853.2) / 2.0, 1e-9);
    viewport.zoomTo(2);
    const double y = viewport.scrollY();
    viewport.scrollBy(0, 40);
    EXPECT_EQ(viewport.scrollY(), y + 40);
    // Scrolling stops where the pasteboard's edge meets the view's edge.
    viewport.scrollBy(1e6, 1e6);
    const model::Rect board = viewport.pasteboard();
    EXPECT_DOUBLE_EQ(viewport.scrollX(), (board.x + board.width) * 2 - 1440);
    EXPECT_DOUBLE_EQ(viewport.scrollY(), (board.y + board.height) * 2 - 920);
    viewport.scrollBy(-1e7, -1e7);
    // At the near end the limit keeps the 20 px ruler strip, so the board's left edge lands just
    // right of the ruler.
    EXPECT_DOUBLE_EQ(viewport.scrollX(), board.x * 2 - 20);
    // Shift turns the wheel sideways; lines count 16 px.
    const double before = viewport.scrollX();
    // Three lines at 16 px each are 48 px; Shift sends them to the horizontal scroll.
    viewport.wheel({0, 3, WheelUnit::Lines, false, true, 0, 0});
    EXPECT_DOUBLE_EQ(viewport.scrollX(), before + 48);
}

TEST(CanvasViewport, PageAndViewCoordinatesRoundTrip) {
    // The right page of a pair, with page index 3 at x 612, checks that the mapping uses the
    // placement's offset and not just the page's own size.
    const PagePlacement right{3, 612, 0, 612, 792};
    CanvasViewport viewport = viewportWith(1000, 800, {{2, 0, 0, 612, 792}, right});
    viewport.zoomAbout(1.7, 333, 444);
    // The point (−50, 12.5) lies off the page, so the round trip must also hold outside the page's
    // bounds.
    for (const model::Point p :
         {model::Point{0, 0}, model::Point{612, 792}, model::Point{-50, 12.5}}) {
        const model::Point back = viewport.viewToPage(viewport.pageToView(p, right), right);
        EXPECT_NEAR(back.x, p.x, 1e-9);
        EXPECT_NEAR(back.y, p.y, 1e-9);
    }
    // Only a, d, e and f are checked: a page point maps as x·a + e and y·d + f, that is, scale and
    // then translate.
    const model::Matrix m = viewport.pageMatrix(right);
    const model::Point corner = viewport.pageToView({10, 20}, right);
    EXPECT_NEAR(m.a * 10 + m.e, corner.x, 1e-9);
    EXPECT_NEAR(m.d * 20 + m.f, corner.y, 1e-9);
}

TEST(CanvasViewport, RulerTicks) {
    // For example, mm at zoom 1 labels every 20 mm, which is 20 × 72 / 25.4 ≈ 56.69 px, with 4
    // subdivisions, so 3 minor ticks lie between two labels. Inches at zoom 16 label every 0.125
    // in, which is 0.125 × 72 × 16 = 144 px.
    const struct {
        model::Unit unit;
        double zoom;
        double majorUnits; // units between labelled ticks
        int subdivisions;
        const char* secondLabel;
    } cases[] = {
        {model::Unit::Mm, 1, 20, 4, "20"},         {model::Unit::In, 1, 1, 8, "1"},
        {model::Unit::Pt, 1, 100, 10, "100"},      {model::Unit::Mm, 0.1, 200, 4, "200"},
        {model::Unit::In, 16, 0.125, 16, "0.125"}, {model::Unit::Cm, 4, 0.5, 10, "0.5"},
    };
    for (const auto& c : cases) {
        CanvasViewport viewport = viewportWith(1440, 920, {{0, 0, 0, 612, 792}});
        viewport.zoomTo(c.zoom);
        // The zoom is read back because the expected spacing must use the zoom the viewport
        // actually holds after zoomTo.
        const double zoom = viewport.zoom();
        // The ruler origin is placed at view position 100 on the horizontal ruler.
        const auto ticks = viewport.rulerTicks(c.unit, 100, true);
        std::vector<RulerTick> major;
        for (const RulerTick& t : ticks)
            if (!t.label.empty()) major.push_back(t);
        ASSERT_GE(major.size(), 2u) << model::unitId(c.unit) << " " << c.zoom;
        const double step = c.majorUnits * model::unitFactor(c.unit) * zoom;
        EXPECT_NEAR(major[1].position - major[0].position, step, 1e-6);
        // The origin's tick is "0", the next one the step.
        const auto zero = std::find_if(major.begin(), major.end(),
                                       [](const RulerTick& t) { return t.position == 100; });
        ASSERT_NE(zero, major.end());
        EXPECT_EQ(zero->label, "0");
        ASSERT_NE(zero + 1, major.end());
        EXPECT_EQ((zero + 1)->label, c.secondLabel);
        // Counts the ticks strictly between the first two labels; subdivisions − 1 of them are
        // expected.
        const auto between = std::count_if(ticks.begin(), ticks.end(), [&](const RulerTick& t) {
            return t.position > major[0].position && t.position < major[1].position;
        });
        EXPECT_EQ(between, c.subdivisions - 1) << model::unitId(c.unit) << " " << c.zoom;
        // Every tick is one of three lengths: 20, 7 or 4.
        for (const RulerTick& t : ticks)
            EXPECT_TRUE(t.length == 20 || t.length == 7 || t.length == 4);
    }
}

TEST(CanvasViewport, AMasterIsLaidOutWithItsLeftSideFirst) {
    model::Publication pub = publication(3, true);
    const double w = pub.setup.width;
    // A one-sided master stands alone; an unknown master gives nothing.
    std::vector<PagePlacement> placements = layoutMaster(pub, "master_a");
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0],
              (PagePlacement{-1, 0, 0, w, pub.setup.height, "master_a", MasterSide::None}));
    EXPECT_TRUE(layoutMaster(pub, "master_zz").empty());
    // Giving master_a a left side makes it two-sided: Left at 0, Right at w, and a spine at w as
    // for a facing pair.
    model::setMasterLeftSide(pub, "master_a", std::string("empty"));
    placements = layoutMaster(pub, "master_a");
    ASSERT_EQ(placements.size(), 2u);
    EXPECT_EQ(placements[0].side, MasterSide::Left);
    EXPECT_EQ(placements[0].x, 0);
    EXPECT_EQ(placements[1].side, MasterSide::Right);
    EXPECT_EQ(placements[1].x, w);
    EXPECT_EQ(placements[1].pageIndex, -1);
    EXPECT_EQ(spineX(placements), std::optional<double>(w));
    // Each side shows the margins of pages of its hand, whichever edge the binding is on.
    for (const model::BindingEdge edge : {model::BindingEdge::Left, model::BindingEdge::Right}) {
        pub.setup.bindingEdge = edge;
        EXPECT_TRUE(model::isLeftPage(pub, marginsPageOf(pub, placements[0])));
        EXPECT_FALSE(model::isLeftPage(pub, marginsPageOf(pub, placements[1])));
    }
}

TEST(CanvasViewport, ScrollingARectangleIntoView) {
    // An 800 × 600 view with rulers (inset 20): the rectangle must end up 40 px inside, that is
    // within x 60…760 and y 60…560.
    const struct {
        const char* what;
        model::Rect rect; // view px before scrolling
        double dx, dy;    // the scroll expected
    } cases[] = {
        {"already inside", {100, 100, 200, 100}, 0, 0},
        {"left of the margin", {-300, 100, 200, 100}, -360, 0},
        {"below the far margin", {100, 700, 200, 100}, 0, 240},
        {"right and above", {900, 10, 50, 50}, 190, -50},
        {"too wide: its start stays in view", {500, 100, 1000, 100}, 440, 0},
    };
    // Worked example: the rect at y 700 with height 100 ends at 800 and must end at 560, so it
    // scrolls 240. The rect at x 900 with width 50 ends at 950 > 760, so it scrolls 190; its top
    // at 10 < 60 gives −50. The too-wide rect 500…1500 brings its start to 60, a scroll of 440.
    for (const auto& c : cases) {
        CanvasViewport viewport = viewportWith(800, 600, {{0, 0, 0, 612, 792}});
        viewport.zoomTo(4); // a pasteboard larger than the view on both axes
        const double x = viewport.scrollX(), y = viewport.scrollY();
        viewport.scrollIntoView(c.rect);
        EXPECT_NEAR(viewport.scrollX() - x, c.dx, 1e-9) << c.what;
        EXPECT_NEAR(viewport.scrollY() - y, c.dy, 1e-9) << c.what;
    }
}

TEST(CanvasViewport, RulerLabelsCountFromTheZeroPoint) {
    // At zoom 1 in points the labels come every 100 points; with the zero point at (100, 50) the
    // label "0" stands over page x 100 and the page's own left edge reads -100.
    const PagePlacement page{0, 0, 0, 612, 792};
    CanvasViewport viewport = viewportWith(1440, 920, {page});
    viewport.zoomTo(1);
    const model::Point zero{100, 50};
    // rulerOrigin gives the view point of the zero point (100, 50) on this page, which at zoom 1
    // is offset by exactly 100 and 50 px from the page's corner.
    const model::Point origin = viewport.rulerOrigin(page, zero);
    const model::Point corner = viewport.pageToView({0, 0}, page);
    EXPECT_NEAR(origin.x - corner.x, 100, 1e-9);
    EXPECT_NEAR(origin.y - corner.y, 50, 1e-9);
    const auto labelAt = [](const std::vector<RulerTick>& ticks, double position) {
        for (const RulerTick& t : ticks)
            if (std::fabs(t.position - position) < 1e-6) return t.label;
        return std::string("(none)");
    };
    const auto top = viewport.rulerTicks(model::Unit::Pt, origin.x, true);
    EXPECT_EQ(labelAt(top, viewport.pageToView({100, 0}, page).x), "0");
    // The page's left edge lies 100 points before the zero point, so its label is negative.
    EXPECT_EQ(labelAt(top, corner.x), "-100");
    EXPECT_EQ(labelAt(top, viewport.pageToView({300, 0}, page).x), "200");
    const auto left = viewport.rulerTicks(model::Unit::Pt, origin.y, false);
    EXPECT_EQ(labelAt(left, viewport.pageToView({0, 50}, page).y), "0");
    EXPECT_EQ(labelAt(left, viewport.pageToView({0, 150}, page).y), "100");
    // The default zero point is the page's corner.
    EXPECT_EQ(labelAt(viewport.rulerTicks(model::Unit::Pt, corner.x, true), corner.x), "0");
}

} // namespace
} // namespace pagora::canvas
