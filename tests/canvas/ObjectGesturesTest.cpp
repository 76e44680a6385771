// The select tool and the drawing tools without a window: hit testing with fill rules and groups,
// the marquee, handles, moves, resizes, rotations, snapping, read-outs, the tip, nudges and the
// boxes the drawing tools create.

#include "canvas/ObjectGestures.h"

#include <gtest/gtest.h>

#include <memory>

#include "canvas/CreationTools.h"
#include "canvas/HitTest.h"
#include "canvas/Snapping.h"
#include "model/ItemGeometry.h"
#include "model/NewRecords.h"

namespace pagora::canvas {
namespace {

// Builds a shape item with the given id; filled = false clears its fill, which changes how the hit
// test treats its interior.
model::ItemPtr shape(std::string id, model::Rect box, model::ShapeGeometry g = {},
                     bool filled = true) {
    model::Item item = model::newShape(box, std::move(g));
    item.id = std::move(id);
    if (!filled) item.as<model::ShapeData>()->fill = {};
    return std::make_shared<const model::Item>(item);
}

// A group's box is the union of its children's bounds.
model::ItemPtr group(std::string id, model::ItemList children) {
    std::vector<model::Rect> bounds;
    for (const auto& c : children)
        bounds.push_back(model::itemBounds(*c));
    model::Item g = model::newGroup(children, model::unionBounds(bounds));
    g.id = std::move(id);
    return std::make_shared<const model::Item>(g);
}

// Two squares drawn in the same direction: the inner one is a hole only under even-odd.
model::ShapeGeometry nestedSquares(model::FillRule rule) {
    model::ShapeGeometry g;
    g.kind = model::ShapeKind::Path;
    g.viewBox = {100, 100};
    g.fillRule = rule;
    using C = model::PathCommand;
    // The outer square covers 0…100 and the inner 25…75. At (50, 50) the winding count is 2, which
    // non-zero fills and even-odd leaves as a hole; (10, 10) lies inside the outer square only.
    g.commands = {C::move(0, 0),   C::line(100, 0), C::line(100, 100), C::line(0, 100), C::close(),
                  C::move(25, 25), C::line(75, 25), C::line(75, 75),   C::line(25, 75), C::close()};
    return g;
}

// All cases use a tolerance of 4. The horizontal line is hit at 3.9 and missed at 4.5. On the
// diagonal, (50, 55) lies 5/√2 ≈ 3.5 from the line, while (20, 80) lies ≈ 42 away. The unfilled
// ellipse is hit at (50, 1), near its top, but not at its centre. The point (105, 50) is 5 outside
// the box.
TEST(HitTesting, EachShapeUsesItsOwnFillRuleAndOutline) {
    model::ShapeGeometry line;
    line.kind = model::ShapeKind::Line;
    model::ShapeGeometry ellipse;
    ellipse.kind = model::ShapeKind::Ellipse;
    struct Case {
        model::ItemPtr item;
        model::Point at;
        bool hit;
    };
    const Case cases[] = {
        {shape("nz", {0, 0, 100, 100}, nestedSquares(model::FillRule::NonZero)), {50, 50}, true},
        {shape("eo", {0, 0, 100, 100}, nestedSquares(model::FillRule::EvenOdd)), {50, 50}, false},
        {shape("eo", {0, 0, 100, 100}, nestedSquares(model::FillRule::EvenOdd)), {10, 10}, true},
        // An unfilled oval hits near its outline only.
        {shape("ring", {0, 0, 100, 100}, ellipse, false), {50, 50}, false},
        {shape("ring", {0, 0, 100, 100}, ellipse, false), {50, 1}, true},
        // A diagonal line is hit near the line only, not across its whole box.
        {shape("line", {0, 0, 100, 100}, line), {50, 55}, true},
        {shape("line", {0, 0, 100, 100}, line), {20, 80}, false},
        {shape("line", {0, 0, 100, 0}, line), {50, 3.9}, true},
        {shape("line", {0, 0, 100, 0}, line), {50, 4.5}, false},
        {shape("far", {0, 0, 100, 100}), {105, 50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hitItem(*c.item, c.at, 4), c.hit) << c.item->id << " " << c.at.x << "," << c.at.y;
}

TEST(HitTesting, HiddenItemsNeverHitAndTheFrontMostWins) {
    model::Item hidden = *shape("hidden", {0, 0, 50, 50});
    hidden.hidden = true;
    const model::ItemList items{shape("back", {0, 0, 50, 50}),
                                std::make_shared<const model::Item>(hidden)};
    // The hidden item is later in the list and covers the same spot, yet the path holds only the
    // item behind it.
    const auto path = hitPath(items, {10, 10}, 4);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0]->id, "back");
}

TEST(HitTesting, GroupClickDoublePressAndSibling) {
    const model::ItemList items{
        group("g", {shape("a", {0, 0, 40, 40}), shape("b", {60, 0, 40, 40})})};
    // hitPath returns the chain from the top-level item down to the leaf, so a hit on "a" gives
    // ["g", "a"].
    const auto onA = hitPath(items, {10, 10}, 4);
    const auto onB = hitPath(items, {70, 10}, 4);
    ASSERT_EQ(onA.size(), 2u);
    struct Case {
        const std::vector<model::ItemPtr>* path;
        std::vector<std::string> selected;
        std::string picked;
    };
    const Case cases[] = {
        {&onA, {}, "g"},        // a click on a member of an unselected group takes the group
        {&onA, {"g"}, "g"},     // the selected group stays the target
        {&onA, {"a"}, "a"},     // after a double press selected the member
        {&onB, {"a"}, "b"},     // a sibling of the selected member is picked at its depth
        {&onB, {"other"}, "g"}, // a selection elsewhere does not reach into the group
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickFromPath(*c.path, c.selected)->id, c.picked);
}

TEST(Marquee, ZeroWidthLinesCountLockedAndHiddenNever) {
    model::ShapeGeometry line;
    line.kind = model::ShapeKind::Line;
    model::Item locked = *shape("locked", {0, 0, 50, 50});
    locked.locked = true;
    model::Item hidden = *shape("hidden", {0, 0, 50, 50});
    hidden.hidden = true;
    const model::ItemList items{
        shape("vline", {100, 0, 0, 80}, line), std::make_shared<const model::Item>(locked),
        std::make_shared<const model::Item>(hidden), shape("box", {200, 200, 10, 10})};
    // The zero-width line at x 100 counts when the marquee's right edge just touches x 100, and
    // not when the marquee starts at 101. The locked and hidden boxes are never returned, even
    // when fully enclosed.
    EXPECT_EQ(marqueeHits(items, {90, 70, 10, 40}), std::vector<std::string>{"vline"});
    EXPECT_EQ(marqueeHits(items, {-10, -10, 120, 120}), std::vector<std::string>{"vline"});
    EXPECT_TRUE(marqueeHits(items, {101, 0, 10, 100}).empty());
}

// Handle ids in order, for comparing whole handle lists.
std::vector<HandleId> ids(const std::vector<Handle>& handles) {
    std::vector<HandleId> out;
    for (const Handle& h : handles)
        out.push_back(h.id);
    return out;
}

TEST(Handles, NarrowBoxesDropSideHandlesAndLinesShowTheirEnds) {
    using H = HandleId;
    const auto narrow = selectionBox({shape("n", {0, 0, 10, 100})});
    // At zoom 1 a box only 10 px wide loses its N and S handles; the remaining handles keep their
    // order.
    EXPECT_EQ(ids(selectionHandles(narrow, {})),
              (std::vector<H>{H::NW, H::NE, H::E, H::SE, H::SW, H::W, H::Rotate}));
    // At zoom 3 the same box is 30 px wide and gets all eight.
    EXPECT_EQ(selectionHandles(narrow, model::scale(3)).size(), 9u);
    const auto box = selectionHandles(selectionBox({shape("b", {0, 0, 100, 100})}), {});
    EXPECT_EQ(box.back().id, H::Rotate);
    // The rotate handle comes last and sits centred 22 px above the box's top edge.
    EXPECT_NEAR(box.back().screen.x, 50, 1e-9);
    EXPECT_NEAR(box.back().screen.y, -22, 1e-9);
    model::ShapeGeometry line;
    line.kind = model::ShapeKind::Line;
    const auto ends = selectionHandles(selectionBox({shape("l", {10, 10, 100, 0}, line)}), {});
    // A line shows only its two end handles, with no resize or rotate handles.
    EXPECT_EQ(ids(ends), (std::vector<H>{H::Start, H::End}));
    // The SE corner is at (100, 100), so (106, 94) is within reach of it and (108, 94) is not.
    EXPECT_EQ(handleAt(box, {106, 94}), H::SE);
    EXPECT_EQ(handleAt(box, {108, 94}), std::nullopt);
    // In the full order NW, N, NE, E, SE, S, SW, W, index 4 is SE (a diagonal cursor) and index 3
    // is E (a horizontal cursor).
    EXPECT_EQ(handleCursor(box[4], {50, 50}), "nwse-resize");
    EXPECT_EQ(handleCursor(box[3], {50, 50}), "ew-resize");
}

TEST(Move, ThresholdAxisLockAndSnap) {
    const std::vector<SnapTarget> targets{{SnapAxis::X, 200, SnapKind::Guide, {}},
                                          {SnapAxis::Y, 105, SnapKind::Object, Extent{0, 50}}};
    struct Case {
        model::Point to;
        bool shift;
        bool moved;
        double dx, dy;
    };
    const Case cases[] = {
        {{102, 100}, false, false, 0, 0},   // 2 px at zoom 1 moves nothing
        {{150, 104}, false, true, 50, 5},   // y snaps to the object edge at 105
        {{150, 104}, true, true, 50, 0},    // Shift: horizontal only, no vertical snap
        {{120, 120}, true, true, 20, 0},    // a tie goes to the horizontal axis
        {{197, 160}, false, true, 100, 55}, // right edge to the guide, centre to the object
    };
    // Worked example: a drag to (150, 104) puts the box at y 4…104, and its bottom 104 snaps to
    // 105, giving dy 5. A drag to (197, 160) puts the right edge at 197, which snaps to the guide
    // at 200, and the vertical centre at 110, which snaps to 105, giving (100, 55).
    for (const Case& c : cases) {
        MoveGesture move({100, 100}, {0, 0, 100, 100}, targets);
        // Arguments after the pointer: Shift held, zoom 1, snap tolerance 6.
        move.update(c.to, c.shift, 1, 6);
        EXPECT_EQ(move.moved(), c.moved);
        EXPECT_NEAR(move.dx(), c.dx, 1e-9) << c.to.x << "," << c.to.y;
        EXPECT_NEAR(move.dy(), c.dy, 1e-9) << c.to.x << "," << c.to.y;
    }
}

TEST(Move, ReleaseDecidesAtTheButton) {
    using R = MoveRelease;
    struct Case {
        bool moved, alt, shiftToggle, modifiers;
        std::size_t selected;
        R expected;
    };
    const Case cases[] = {
        {true, false, false, false, 1, R::Move}, // Alt released before the button
        {true, true, false, false, 1, R::Duplicate},
        {false, false, true, true, 2, R::ToggleClicked},
        {false, false, false, false, 3, R::SelectClicked},
        {false, false, false, true, 3, R::Nothing},
        {false, false, false, false, 1, R::Nothing},
    };
    // The arguments are moved, Alt, Shift-toggle, any modifiers and the selection size; Alt is
    // read at release, so a drag makes a duplicate only if Alt is still down.
    for (const Case& c : cases)
        EXPECT_EQ(moveRelease(c.moved, c.alt, c.shiftToggle, c.modifiers, c.selected), c.expected);
}

TEST(Resize, RotatedItemKeepsTheOppositeCorner) {
    model::Item item = *shape("r", {100, 100, 80, 40});
    item.rotation = 30;
    const model::Point before = model::applyToPoint(model::itemMatrix(item), {0, 0});
    // The pointer is the item's local point (120, 70) carried through its 30° rotation, so
    // dragging SE there should give a 120 × 70 box.
    const model::Point pointer = model::applyToPoint(model::itemMatrix(item), {120, 70});
    const model::Rect box = resizeItemBox(item, HandleId::SE, pointer, {});
    EXPECT_NEAR(box.width, 120, 1e-9);
    EXPECT_NEAR(box.height, 70, 1e-9);
    model::Item after = item;
    after.x = box.x;
    after.y = box.y;
    after.width = box.width;
    after.height = box.height;
    // The local origin, opposite the SE handle, must land on the same page point as before, even
    // though x and y changed.
    const model::Point corner = model::applyToPoint(model::itemMatrix(after), {0, 0});
    EXPECT_NEAR(corner.x, before.x, 1e-9);
    EXPECT_NEAR(corner.y, before.y, 1e-9);
}

TEST(Resize, MinimumCentreAndProportion) {
    struct Case {
        HandleId handle;
        model::Point pointer;
        ResizeOptions options;
        model::Rect expected;
    };
    const model::Rect box{0, 0, 100, 50};
    // ResizeOptions reads as {proportional, from centre}. Centred on (50, 25), the pointer at
    // (−20, 25) is 70 away in x, so the width is 140 from −20. Proportional SE to (200, 60) has
    // ratios 2 and 1.2, and the larger ratio gives 200 × 100. Proportional E to 150 has ratio 1.5,
    // so the height becomes 75 about the centre y 25, which puts y at −12.5.
    const Case cases[] = {
        {HandleId::SE, {-20, -20}, {}, {0, 0, 1, 1}},                    // stops at 1 point
        {HandleId::SE, {50.2, 25.1}, {false, true}, {49.5, 24.5, 1, 1}}, // centred with Alt
        {HandleId::SE, {-20, 25}, {false, true}, {-20, 24.5, 140, 1}},   // the distance counts
        {HandleId::NW, {20, 10}, {}, {20, 10, 80, 40}},
        {HandleId::E, {150, 99}, {}, {0, 0, 150, 50}},
        {HandleId::SE, {200, 60}, {true}, {0, 0, 200, 100}},  // the larger ratio wins
        {HandleId::E, {150, 0}, {true}, {0, -12.5, 150, 75}}, // side handle: centre of y kept
    };
    for (const Case& c : cases) {
        const model::Rect r = resizeRect(box, c.handle, c.pointer, c.options);
        EXPECT_NEAR(r.x, c.expected.x, 1e-9);
        EXPECT_NEAR(r.y, c.expected.y, 1e-9);
        EXPECT_NEAR(r.width, c.expected.width, 1e-9);
        EXPECT_NEAR(r.height, c.expected.height, 1e-9);
    }
    // Maps the box between frames: x scales by 200/100 = 2 and y by 50/100 = 0.5.
    const model::Rect mapped = mapBox({10, 10, 20, 20}, {0, 0, 100, 100}, {0, 0, 200, 50});
    EXPECT_EQ(mapped, (model::Rect{20, 5, 40, 10}));
}

TEST(Rotate, ShiftGivesAbsoluteMultiplesOf15) {
    const model::Point centre{0, 0}, start{100, 0};
    const auto at = [](double degrees) {
        const double r = degrees * 3.14159265358979323846 / 180;
        return model::Point{100 * std::cos(r), 100 * std::sin(r)};
    };
    // From 7°: small drags give 15°, then 30°, never 22°.
    EXPECT_NEAR(7 + rotationDelta(centre, start, at(5), 7, true), 15, 1e-9);
    EXPECT_NEAR(7 + rotationDelta(centre, start, at(20), 7, true), 30, 1e-9);
    EXPECT_NEAR(rotationDelta(centre, start, at(20), 7, false), 20, 1e-9);
    // Without Shift a turn to −170° comes back as −170, not as 190.
    EXPECT_NEAR(rotationDelta(centre, start, at(-170), 0, false), -170, 1e-9);
}

TEST(LineEnds, FortyFiveDegreeStepsAndFlips) {
    const model::Point flat = constrain45({0, 0}, {100, 10});
    // At about 5.7° the end snaps to 0° and keeps the drag's length, √(100² + 10²).
    EXPECT_NEAR(flat.x, std::hypot(100, 10), 1e-6);
    EXPECT_EQ(flat.y, 0);
    EXPECT_EQ(constrain45({0, 0}, {-30, -40}), (model::Point{-40, -40}));
    // The box spans 20…100 and 50…80; flipH is set because the end lies left of the start, while
    // the end below the start leaves flipV off.
    const LineBox box = lineBox({100, 50}, {20, 80});
    EXPECT_EQ(box.box, (model::Rect{20, 50, 80, 30}));
    EXPECT_TRUE(box.flipH);
    EXPECT_FALSE(box.flipV);
}

TEST(Snapping, ABetterMatchReplacesOnlyWhenStrictlyBetter) {
    const std::vector<SnapTarget> targets{{SnapAxis::X, 10, SnapKind::Guide, {}},
                                          {SnapAxis::X, 14, SnapKind::Object, Extent{0, 5}},
                                          {SnapAxis::X, 30, SnapKind::Grid, {}}};
    // The box 12…22: 10 and 14 are both 2 away from its left edge; the first found stays.
    const AxisSnap snap = snapAxis(targets, SnapAxis::X, 12, 22, 3);
    EXPECT_EQ(snap.correction, -2);
    ASSERT_EQ(snap.hits.size(), 1u);
    EXPECT_EQ(snap.hits[0].kind, SnapKind::Guide);
    EXPECT_EQ(snapAxis(targets, SnapAxis::X, 13, 23, 6).correction, 1);
    EXPECT_EQ(snapAxis(targets, SnapAxis::X, 50, 60, 6).correction, 0);
    // A point snaps by its position only.
    EXPECT_EQ(snapAxis(targets, SnapAxis::X, 28, 28, 3, true).correction, 2);
}

TEST(Snapping, TargetsOfAPageAndItsPartner) {
    const model::ItemList items{shape("a", {100, 100, 50, 50}), shape("moving", {0, 0, 5, 5})};
    const std::vector<model::Guide> guides{{model::GuideAxis::Y, 300, model::Json::object()}};
    // The page is 600 × 800 with 36-point margins; the same page also serves as its own partner,
    // and 600 is the partner's offset.
    SnapPage page{600, 800, {36, 36, 36, 36}, &items, &guides, nullptr};
    SnapOptions options;
    options.columns.count = 2;
    options.columns.gutter = 20;
    // "moving" is excluded, so only "a" gives object edges: x 100 and 150 on this page, and 700
    // and 750 on the partner.
    const auto targets = snapTargets(page, options, {"moving"}, &page, 600);
    const auto count = [&](SnapKind kind) {
        return std::count_if(targets.begin(), targets.end(),
                             [&](const SnapTarget& t) { return t.kind == kind; });
    };
    EXPECT_EQ(count(SnapKind::Column), 4); // two gutter edges on each page
    EXPECT_EQ(count(SnapKind::Object), 8); // four edges of "a" on each page
    EXPECT_EQ(count(SnapKind::Spine), 1);
    EXPECT_EQ(count(SnapKind::Guide), 2);
    const bool partnerEdge = std::any_of(targets.begin(), targets.end(), [](const SnapTarget& t) {
        return t.kind == SnapKind::Object && t.axis == SnapAxis::X && t.pos == 700;
    });
    EXPECT_TRUE(partnerEdge);
    options.rulerGuides = false;
    // Without a partner and with ruler guides turned off, no Guide targets appear.
    const auto withoutGuides = snapTargets(page, options, {});
    EXPECT_TRUE(std::none_of(withoutGuides.begin(), withoutGuides.end(),
                             [](const SnapTarget& t) { return t.kind == SnapKind::Guide; }));
}

TEST(Snapping, SmartGuidesAndReadouts) {
    const std::vector<SnapTarget> targets{
        {SnapAxis::X, 100, SnapKind::Object, Extent{200, 300}},
        {SnapAxis::X, 100, SnapKind::ObjectCenter, Extent{0, 20}},
        {SnapAxis::X, 36, SnapKind::Margin, {}},
        {SnapAxis::X, 400, SnapKind::Object, Extent{500, 600}}, // does not overlap vertically
    };
    const model::Rect box{101, 50, 40, 40};
    // The box 101…141 is 1 from both targets at x 100 and far from 36 and 400, so the correction
    // is −1.
    const AxisSnap x = snapAxis(targets, SnapAxis::X, box.x, box.x + box.width, 6);
    const std::vector<SnapLine> lines =
        smartGuides(x, {}, {100, 50, 40, 40}); // merged into one line at x 100
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].from, 0);
    EXPECT_EQ(lines[0].to, 300);
    const auto readouts = distanceReadouts(targets, {150, 50, 40, 40});
    ASSERT_EQ(readouts.size(), 1u); // only the margin on the left lies within reach
    // The margin at 36 lies 150 − 36 = 114 left of the box, and the readout sits at the box's
    // vertical centre, 50 + 40/2 = 70.
    EXPECT_NEAR(readouts[0].distance, 114, 1e-9);
    EXPECT_EQ(readouts[0].at, 70);
}

TEST(Tip, LinesInTheDocumentUnit) {
    // 72 points make 25.4 mm, so the top-left at (72, 36) reads 25.4 and 12.7, and 144 × 72 reads
    // 50.8 × 25.4.
    const auto lines = measurementTip({72, 36, 144, 72}, model::Anchor::TopLeft, {0, 0}, 144, 72,
                                      15, model::Unit::Mm);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "X 25.4  Y 12.7 mm");
    EXPECT_EQ(lines[1], "W 50.8  H 25.4 mm");
    EXPECT_EQ(lines[2], "\u2220 15\u00b0");
    // An angle of 190° is shown as −170°.
    EXPECT_EQ(measurementTip({0, 0, 72, 72}, model::Anchor::Center, {0, 0}, 72, 72, 190,
                             model::Unit::In)[2],
              "\u2220 -170\u00b0");
}

TEST(Nudge, StepsFallBackWhenNotPositive) {
    struct Case {
        NudgeSteps steps;
        bool shift, alt;
        double expected;
    };
    // The step fields are small, normal and large; Alt picks small, Shift picks large, and Shift
    // wins when both are held. A value that is not positive (0, −1, NaN) falls back to 0.1, 1 or
    // 10 respectively.
    const Case cases[] = {
        {{0, 1, 10}, false, true, 0.1},   {{0.5, 2, 20}, false, true, 0.5},
        {{0.5, -1, 20}, false, false, 1}, {{0.5, 2, NAN}, true, false, 10},
        {{0.5, 2, 20}, true, true, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nudgeStep(c.steps, c.shift, c.alt), c.expected);
}

TEST(Creation, ClicksDragsAndLabels) {
    struct Case {
        std::string tool;
        model::Point end;
        bool shift, alt;
        double px;
        model::Rect box;
    };
    const model::Point start{100, 100};
    // A 1.4 px drag counts as a click: rect gives a 72 × 72 box and line a 108-wide line. Shift on
    // the ellipse dragged up-left to (40, 80) makes a 60 square ending at the start. Alt centres
    // the box on the start, with half-sizes 30 and 20. The text drag gives 100 × 4.
    const Case cases[] = {
        {"rect", {101, 101}, false, false, 1.4, {100, 100, 72, 72}},
        {"line", {101, 101}, false, false, 1.4, {100, 100, 108, 0}},
        {"text", {200, 100.5}, false, false, 100, {100, 100, 100, 4}},
        {"ellipse", {40, 80}, true, false, 60, {40, 40, 60, 60}}, // up and to the left
        {"rect", {130, 120}, false, true, 30, {70, 80, 60, 40}},  // centred on the start
        {"table", {300, 250}, false, false, 200, {100, 100, 200, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(createdShape(c.tool, start, c.end, c.shift, c.alt, c.px).box, c.box) << c.tool;
    const CreatedShape line = createdShape("line", start, {40, 130}, false, false, 60);
    // The line ends left of and below its start, so only the horizontal flip is set.
    EXPECT_TRUE(line.flipH);
    EXPECT_FALSE(line.flipV);
    // Points are shown with one decimal and inches with two.
    EXPECT_EQ(sizeLabel(72, 36, model::Unit::Pt), "72.0 \u00d7 36.0 pt");
    EXPECT_EQ(sizeLabel(72, 36, model::Unit::In), "1.00 \u00d7 0.50 in");
    // The hand tool creates nothing, so it has no label; a shape tool such as star has one.
    EXPECT_FALSE(creationLabel("hand"));
    EXPECT_EQ(*creationLabel("star"), "Insert shape");
}

} // namespace
} // namespace pagora::canvas
