/*
 * Exercises the item operations of the publication model: deleting, grouping and ungrouping,
 * rotating, flipping, moving, aligning, distributing, restacking, duplicating, resizing, image
 * fitting, field updates, inserting, pasting and moving across a spread. Each test builds an
 * immutable publication with the local helpers, applies an edit through `change`, `update` or
 * `updateWithPatches`, and checks the resulting items by id. Edits that should do nothing are
 * checked by pointer equality of the returned publication and, where patches are returned, by
 * empty forward or inverse lists. Locked items, unknown ids and unsuitable items are all expected
 * to leave the publication untouched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/Utf.h"

using namespace pagora::model;

namespace {

// Builds a shape over `box`, then overrides the generated id and the rotation; rotation defaults
// to 0.
Item shape(const std::string& id, Rect box, double rotation = 0) {
    Item item = newShape(box);
    item.id = id;
    item.rotation = rotation;
    return item;
}

Item group(const std::string& id, ItemList children) {
    // The bounds are gathered before `children` is moved into `newGroup`, so the group's box is
    // the union of its children's bounds as built.
    std::vector<Rect> bounds;
    for (const auto& child : children)
        bounds.push_back(itemBounds(*child));
    Item item = newGroup(std::move(children), unionBounds(bounds));
    item.id = id;
    return item;
}

ItemPtr node(Item item) {
    // Wraps an item in a shared pointer to const, the form item lists hold.
    return std::make_shared<const Item>(std::move(item));
}

// A letter-sized publication whose first page holds the given items.
PublicationPtr withItems(ItemList items) {
    // One page, not facing, letter sized; the first page is copied so its item list can be
    // replaced, and the copy is put back before the publication is frozen.
    Publication start = newPublication(options(1, false, "us-letter"));
    auto page = std::make_shared<Page>(*start.pages.front());
    page->items = std::move(items);
    start.pages.front() = page;
    return std::make_shared<const Publication>(std::move(start));
}

// A page with frames text_1…text_n, all showing story_s in that order, whose text is "abc".
PublicationPtr withChain(int frames) {
    ItemList items;
    // Frames sit at x = 100, 200, 300… and 10 down, each 80 by 80, so later tests can tell chain
    // order from x. Each id is pushed into the story's `frameIds` in creation order.
    Story story = newStory(u"abc", std::nullopt, "story_s");
    for (int i = 1; i <= frames; ++i) {
        Item frame = newTextFrame({double(i) * 100, 10, 80, 80}, "story_s");
        frame.id = "text_" + std::to_string(i);
        story.frameIds.push_back(frame.id);
        items.push_back(node(frame));
    }
    auto publication = withItems(items);
    // The story is added in a second step because `withItems` only places items; it does not
    // register stories.
    return update(publication, [&](Publication& w) {
        w.stories.put(story.id, std::make_shared<const Story>(story));
    });
}

const Item& item(const PublicationPtr& publication, const std::string& id) {
    // Throws instead of returning null, so a missing item fails the test at once rather than
    // crashing on a dereference.
    const ItemPtr found = itemById(*publication, id);
    if (!found) throw std::runtime_error("no item " + id);
    return *found;
}

std::vector<std::string> pageOrder(const PublicationPtr& publication) {
    // Only the first page's top-level list is read; children inside groups are not included.
    std::vector<std::string> ids;
    for (const auto& each : publication->pages.front()->items)
        ids.push_back(each->id);
    return ids;
}

void expectBox(const Item& it, Rect box) {
    // A tolerance of 1e-9 absorbs rounding from rotation and scaling; each failure message carries
    // the item's id.
    EXPECT_NEAR(it.x, box.x, 1e-9) << it.id;
    EXPECT_NEAR(it.y, box.y, 1e-9) << it.id;
    EXPECT_NEAR(it.width, box.width, 1e-9) << it.id;
    EXPECT_NEAR(it.height, box.height, 1e-9) << it.id;
}

// A group's box is the union of its children's bounds and it is neither rotated nor flipped.
void expectFitted(const Item& g) {
    // ASSERT returns from this helper early if the item is not a group, so the child loop never
    // runs on a non-group.
    ASSERT_TRUE(g.as<GroupData>());
    std::vector<Rect> bounds;
    for (const auto& child : g.as<GroupData>()->children)
        bounds.push_back(itemBounds(*child));
    expectBox(g, unionBounds(bounds));
    EXPECT_EQ(g.rotation, 0);
    EXPECT_FALSE(g.flipH || g.flipV);
}

TEST(ItemOperations, DeletingFramesOfAChainKeepsTheStoryUntilTheLastGoes) {
    auto publication = withChain(3);
    // Removing the middle frame drops it from `frameIds` while the rest keep their order.
    publication = change(publication, [](Publication& w) { deleteItems(w, {"text_2"}); });
    const Story& story = **publication->stories.find("story_s");
    EXPECT_EQ(story.frameIds, (std::vector<std::string>{"text_1", "text_3"}));
    publication = change(publication, [](Publication& w) {
        // The unknown id "nope" does not block the deletion of the known ones; once the last frame
        // goes, the story goes too.
        deleteItems(w, {"text_1", "text_3", "nope"});
    });
    EXPECT_FALSE(publication->stories.contains("story_s"));
    EXPECT_TRUE(publication->pages.front()->items.empty());
}

TEST(ItemOperations, DeletingInsideGroupsRefitsOrRemovesThem) {
    auto publication = withItems({node(
        group("group_outer", {node(group("group_solo", {node(shape("shape_a", {0, 0, 10, 10}))})),
                              node(shape("shape_b", {100, 100, 10, 10})),
                              node(shape("shape_c", {200, 50, 20, 20}))}))});
    // group_solo loses its only child and is removed; group_outer refits to b and c: x 100 to 220
    // and y 50 to 120, giving {100, 50, 120, 60}.
    publication = change(publication, [](Publication& w) { deleteItems(w, {"shape_a"}); });
    EXPECT_FALSE(itemById(*publication, "group_solo"));
    expectBox(item(publication, "group_outer"), {100, 50, 120, 60});
    // With only shape_b left, group_outer survives with a single child and its box shrinks to
    // shape_b's.
    publication = change(publication, [](Publication& w) { deleteItems(w, {"shape_c"}); });
    expectBox(item(publication, "group_outer"), {100, 100, 10, 10});
}

TEST(ItemOperations, GroupingNeedsOneListAndTakesACommonRotation) {
    auto publication = withItems({node(shape("shape_a", {0, 0, 10, 10}, 30)),
                                  node(shape("shape_x", {50, 0, 10, 10})),
                                  node(shape("shape_b", {100, 40, 10, 10}, 30)),
                                  node(group("group_g", {node(shape("shape_c", {0, 90, 5, 5}))}))});
    // Items from two different lists do nothing.
    const auto refused = updateWithPatches(publication, [](Publication& w) {
        // shape_c lies inside group_g's list, not the page list, so the request spans two lists
        // and the same publication pointer comes back.
        groupItems(w, {"shape_a", "shape_c"});
    });
    EXPECT_EQ(refused.publication, publication);

    std::optional<std::string> groupId;
    publication = change(publication, [&](Publication& w) {
        // Both chosen shapes are rotated 30, so the group's angle is 30; the ids are passed in
        // reverse of list order on purpose.
        groupId = groupItems(w, {"shape_b", "shape_a"});
    });
    ASSERT_TRUE(groupId);
    const Item& made = item(publication, *groupId);
    EXPECT_EQ(made.as<GroupData>()->angle, 30);
    EXPECT_EQ(made.name, "");
    expectFitted(made);
    // The group sits where the topmost chosen item ended up; children keep list order.
    EXPECT_EQ(pageOrder(publication), (std::vector<std::string>{"shape_x", *groupId, "group_g"}));
    // Children follow their page-list order (a before b), not the order the ids were passed in.
    EXPECT_EQ(made.as<GroupData>()->children[0]->id, "shape_a");

    std::vector<std::string> children;
    // Ungrouping returns the child ids in order and puts them back in the group's slot, with their
    // original boxes.
    publication = change(publication, [&](Publication& w) { children = ungroupItem(w, *groupId); });
    EXPECT_EQ(children, (std::vector<std::string>{"shape_a", "shape_b"}));
    EXPECT_EQ(pageOrder(publication),
              (std::vector<std::string>{"shape_x", "shape_a", "shape_b", "group_g"}));
    expectBox(item(publication, "shape_b"), {100, 40, 10, 10});
}

TEST(ItemOperations, RotatingAGroupTurnsItsChildrenAboutOneCentre) {
    auto publication =
        withItems({node(group("group_g", {node(shape("shape_a", {0, 0, 20, 10})),
                                          node(shape("shape_b", {80, 0, 20, 10}))}))});
    publication = change(publication, [](Publication& w) {
        // Two quarter turns give a group angle of 180; the union of the children is x 0 to 100, y
        // 0 to 10, centred on (50, 5).
        rotateItems(w, {"group_g"}, 90);
        rotateItems(w, {"group_g"}, 90);
    });
    const Item& g = item(publication, "group_g");
    EXPECT_EQ(g.as<GroupData>()->angle, 180);
    expectFitted(g);
    // Turned half a turn about (50, 5): a and b swap places.
    expectBox(item(publication, "shape_a"), {80, 0, 20, 10});
    expectBox(item(publication, "shape_b"), {0, 0, 20, 10});
    EXPECT_EQ(item(publication, "shape_a").rotation, 180);

    // 450 normalises to 90; the children turn by the difference, so shape_a goes from 180 to 90.
    publication = change(publication, [](Publication& w) { setRotation(w, "group_g", 450); });
    EXPECT_EQ(item(publication, "group_g").as<GroupData>()->angle, 90);
    EXPECT_EQ(displayRotation(item(publication, "group_g")), 90);
    EXPECT_EQ(item(publication, "shape_a").rotation, 90);
}

TEST(ItemOperations, RotatingAnItemAboutAPivotMovesItsCentre) {
    // The centre is (100, 5); rotation 350 plus 90 gives 440, which normalises to 80.
    auto publication = withItems({node(shape("shape_a", {90, 0, 20, 10}, 350))});
    publication = change(publication, [](Publication& w) {
        rotateItems(w, {"shape_a"}, 90, Point{100, 100});
    });
    // Centre (100, 5) turns clockwise about (100, 100) to (195, 100).
    expectBox(item(publication, "shape_a"), {185, 95, 20, 10});
    EXPECT_EQ(item(publication, "shape_a").rotation, 80);
    // -30 normalises to 330; setting the rotation turns the item about its own centre, so the box
    // stays put.
    publication = change(publication, [](Publication& w) { setRotation(w, "shape_a", -30); });
    EXPECT_EQ(item(publication, "shape_a").rotation, 330);
    expectBox(item(publication, "shape_a"), {185, 95, 20, 10});
}

TEST(ItemOperations, FlippingMirrorsRotationAndNeverFlipsGroups) {
    auto publication =
        withItems({node(shape("shape_a", {10, 20, 30, 40}, 30)),
                   node(group("group_g", {node(shape("shape_b", {0, 0, 10, 10})),
                                          node(shape("shape_c", {90, 0, 10, 10}))}))});
    publication = change(publication, [](Publication& w) {
        // Each chosen item flips within its own bounds: shape_a's box stays put and its rotation
        // 30 mirrors to 330.
        flipItems(w, {"shape_a", "group_g"}, FlipAxis::Horizontal);
    });
    const Item& a = item(publication, "shape_a");
    EXPECT_EQ(a.rotation, 330);
    EXPECT_TRUE(a.flipH);
    expectBox(a, {10, 20, 30, 40});
    const Item& g = item(publication, "group_g");
    // The group itself stays unflipped; its children are mirrored within its box 0 to 100, so
    // shape_b moves from x 0 to 90 and gains flipH.
    EXPECT_FALSE(g.flipH);
    expectFitted(g);
    expectBox(item(publication, "shape_b"), {90, 0, 10, 10});
    EXPECT_TRUE(item(publication, "shape_b").flipH);
}

TEST(ItemOperations, LockedItemsStayPut) {
    Item locked = shape("shape_l", {0, 0, 10, 10});
    locked.locked = true;
    auto publication = withItems({node(locked), node(shape("shape_f", {50, 50, 10, 10}))});
    // One edit per kind of change, each aimed only at the locked item.
    const std::vector<std::function<void(Publication&)>> edits = {
        [](Publication& w) { moveItems(w, {"shape_l"}, 5, 5); },
        [](Publication& w) {
            setItemBox(w, "shape_l", {1, 2, 3, 4});
        },
        [](Publication& w) { rotateItems(w, {"shape_l"}, 45); },
        [](Publication& w) { setRotation(w, "shape_l", 45); },
        [](Publication& w) { flipItems(w, {"shape_l"}, FlipAxis::Vertical); },
        [](Publication& w) { alignItems(w, {"shape_l"}, AlignEdge::Right, AlignReference::Page); },
        [](Publication& w) { resizeItemAnchored(w, "shape_l", Anchor::Center, 40, std::nullopt); },
        [](Publication& w) { moveItemsTo(w, {"shape_l"}, Anchor::TopLeft, 70, 70); },
    };
    // Each edit must return the very same publication pointer and record no forward patches.
    for (const auto& edit : edits) {
        const auto result = updateWithPatches(publication, edit);
        EXPECT_EQ(result.publication, publication);
        EXPECT_TRUE(result.forward.empty());
    }
    // Alongside an unlocked item only the unlocked one moves.
    publication = change(publication, [](Publication& w) {
        // The locked item is skipped while the unlocked one still moves 5 to the right.
        moveItems(w, {"shape_l", "shape_f"}, 5, 0);
    });
    expectBox(item(publication, "shape_l"), {0, 0, 10, 10});
    expectBox(item(publication, "shape_f"), {55, 50, 10, 10});
}

TEST(ItemOperations, AChildChosenWithItsGroupMovesOnce) {
    auto publication =
        withItems({node(group("group_g", {node(shape("shape_a", {0, 0, 10, 10})),
                                          node(shape("shape_b", {20, 0, 10, 10}))}))});
    publication = change(publication, [](Publication& w) {
        // shape_a is chosen along with its own group; it moves 5 once, not 10, and the group's box
        // follows its children.
        moveItems(w, {"shape_a", "group_g"}, 5, 0);
    });
    expectBox(item(publication, "shape_a"), {5, 0, 10, 10});
    expectBox(item(publication, "group_g"), {5, 0, 30, 10});
}

TEST(ItemOperations, DistributeSpacesTheInnerItemsEvenly) {
    auto publication =
        withItems({node(shape("shape_a", {0, 0, 10, 10})), node(shape("shape_c", {90, 5, 10, 10})),
                   node(shape("shape_b", {20, 9, 20, 10}))});
    const auto two = updateWithPatches(publication, [](Publication& w) {
        // Two items have no inner items to space, so the publication is returned unchanged.
        distributeItems(w, {"shape_a", "shape_c"}, DistributeAxis::Horizontal);
    });
    EXPECT_EQ(two.publication, publication);
    publication = change(publication, [](Publication& w) {
        // Items are taken by position, not by argument order: a (0 to 10) and c (90 to 100) stay
        // as the ends. The 100 span minus 40 of widths leaves 60, split into two gaps of 30, so b
        // starts at 10 + 30 = 40 and keeps its y of 9.
        distributeItems(w, {"shape_c", "shape_a", "shape_b"}, DistributeAxis::Horizontal);
    });
    expectBox(item(publication, "shape_a"), {0, 0, 10, 10});
    expectBox(item(publication, "shape_b"), {40, 9, 20, 10});
    expectBox(item(publication, "shape_c"), {90, 5, 10, 10});
}

// One restacking case: the chosen ids, the stack order to apply and the page order expected
// afterwards, with the list's end as the front.
struct ReorderCase {
    const char* name;
    StackOrder order;
    std::vector<std::string> chosen;
    std::vector<std::string> expected;
};

class Reorder : public testing::TestWithParam<ReorderCase> {};

TEST_P(Reorder, MovesTheChosenItems) {
    // Four overlapping shapes in page order a, b, c, d; d is at the end of the list, in front.
    auto publication = withItems({node(shape("a", {0, 0, 1, 1})), node(shape("b", {0, 0, 1, 1})),
                                  node(shape("c", {0, 0, 1, 1})), node(shape("d", {0, 0, 1, 1}))});
    const auto result = updateWithPatches(
        publication, [&](Publication& w) { reorderItems(w, GetParam().chosen, GetParam().order); });
    EXPECT_EQ(pageOrder(result.publication), GetParam().expected);
    // An order that does not change records no step.
    EXPECT_EQ(result.forward.empty(), pageOrder(publication) == GetParam().expected);
}

// Front moves the chosen items to the end and Back moves them to the start, both keeping their
// list order (b before d even when asked as d, b). Forward and Backward shift the chosen block one
// step past its neighbour, and do nothing when it already touches that end. Each case is named
// after its `name` field.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reorder,
    testing::Values(
        ReorderCase{"front", StackOrder::Front, {"a", "c"}, {"b", "d", "a", "c"}},
        ReorderCase{"back", StackOrder::Back, {"d", "b"}, {"b", "d", "a", "c"}},
        ReorderCase{"forwardTop", StackOrder::Forward, {"c", "d"}, {"a", "b", "c", "d"}},
        ReorderCase{"forwardBottom", StackOrder::Forward, {"a", "b"}, {"c", "a", "b", "d"}},
        ReorderCase{"backward", StackOrder::Backward, {"c", "d"}, {"a", "c", "d", "b"}},
        ReorderCase{"backwardBottom", StackOrder::Backward, {"a"}, {"a", "b", "c", "d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ItemOperations, DuplicatingLinkedFramesSharesOneNewStoryInChainOrder) {
    auto publication = withChain(3);
    std::vector<std::string> ids;
    // Asked for in reverse; the copy's chain follows the source chain.
    publication = change(publication, [&](Publication& w) {
        // The clones share one new story whose frame order follows the source chain, so the clone
        // of text_1 (x 100 + 12) comes first even though it was asked for second.
        ids = duplicateItems(w, {"text_3", "text_1"});
    });
    ASSERT_EQ(ids.size(), 2u);
    const auto storyId = item(publication, ids[0]).as<TextFrameData>()->storyId;
    EXPECT_EQ(item(publication, ids[1]).as<TextFrameData>()->storyId, storyId);
    EXPECT_NE(storyId, "story_s");
    const Story& copy = **publication->stories.find(storyId);
    const std::string first =
        item(publication, ids[0]).x < item(publication, ids[1]).x ? ids[0] : ids[1];
    EXPECT_EQ(copy.frameIds.front(), first);
    EXPECT_EQ(copy.frameIds.size(), 2u);
    EXPECT_EQ(utf16ToUtf8(storyText(copy)), "abc");
    // Each clone lies right above its source, offset by 12.
    EXPECT_EQ(pageOrder(publication)[1], first);
    expectBox(item(publication, first), {112, 22, 80, 80});
    // The source story keeps all three of its frames.
    EXPECT_EQ((**publication->stories.find("story_s")).frameIds.size(), 3u);

    std::vector<std::string> single;
    // A lone frame of a chain is cloned with its own story holding just that one frame and the
    // full text.
    publication =
        change(publication, [&](Publication& w) { single = duplicateItems(w, {"text_2"}); });
    const Story& own =
        **publication->stories.find(item(publication, single[0]).as<TextFrameData>()->storyId);
    EXPECT_EQ(own.frameIds, single);
    EXPECT_EQ(utf16ToUtf8(storyText(own)), "abc");
}

TEST(ItemOperations, ResizingAGroupMapsItsChildrenAndATableScalesItsTracks) {
    // A 2 by 2 table 100 wide and 40 tall; its tracks are scaled by the box change below.
    NewTable table = newTable({0, 200, 100, 40}, 2, 2);
    auto publication =
        withItems({node(group("group_g", {node(shape("shape_a", {0, 0, 10, 10})),
                                          node(shape("shape_b", {30, 10, 10, 10}))})),
                   node(table.table)});
    publication = change(publication, [&](Publication& w) {
        // The group box 40 by 20 becomes 80 by 40, scaling both axes by 2: shape_b at (30, 10)
        // maps to (100 + 60, 100 + 20) and doubles to 20 by 20.
        setItemBox(w, "group_g", {100, 100, 80, 40});
        // Width halves and height doubles, so a 50-wide column becomes 25 and a 20-tall row
        // becomes 40.
        setItemBox(w, table.table.id, {0, 200, 50, 80});
    });
    expectBox(item(publication, "shape_a"), {100, 100, 20, 20});
    expectBox(item(publication, "shape_b"), {160, 120, 20, 20});
    expectFitted(item(publication, "group_g"));
    const auto& data = *item(publication, table.table.id).as<TableData>();
    EXPECT_EQ(data.cols[0].width, 25);
    EXPECT_EQ(data.rows[1].height, 40);
}

TEST(ItemOperations, AnchoredResizeKeepsTheAnchorOfRotatedItems) {
    auto publication = withItems({node(shape("shape_a", {0, 0, 100, 50}, 90))});
    // The anchor is taken on the rotated bounds, not on the unrotated box.
    const Point before = anchorPoint(itemBounds(item(publication, "shape_a")), Anchor::TopLeft);
    publication = change(publication, [](Publication& w) {
        // Keeping the aspect ratio, width 100 to 200 doubles the height from 50 to 100, while the
        // top-left of the rotated bounds stays fixed.
        resizeItemAnchored(w, "shape_a", Anchor::TopLeft, 200, std::nullopt, KeepAspect::Yes);
    });
    const Item& a = item(publication, "shape_a");
    EXPECT_NEAR(a.width, 200, 1e-9);
    EXPECT_NEAR(a.height, 100, 1e-9);
    const Point after = anchorPoint(itemBounds(a), Anchor::TopLeft);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}

TEST(ItemOperations, AlignAndMoveToUseTheRotatedBounds) {
    // shape_b is 40 by 10 turned 90 about (120, 55), so its bounds span x 115 to 125 and y 35 to
    // 75.
    auto publication = withItems(
        {node(shape("shape_a", {10, 10, 20, 20})), node(shape("shape_b", {100, 50, 40, 10}, 90))});
    publication = change(publication, [](Publication& w) {
        // With no reference given, the items align to the selection's rightmost edge, 125, so
        // shape_a's x becomes 125 - 20 = 105.
        alignItems(w, {"shape_a", "shape_b"}, AlignEdge::Right);
    });
    // b's bounds are 10 wide and end at 125; a's right edge moves there.
    expectBox(item(publication, "shape_a"), {105, 10, 20, 20});
    publication = change(publication, [](Publication& w) {
        alignItems(w, {"shape_a"}, AlignEdge::Top, AlignReference::Margins);
        // A null y leaves that axis alone: only the bounds' x moves to 0, and the item's y stays
        // 50.
        moveItemsTo(w, {"shape_b"}, Anchor::TopLeft, 0, std::nullopt);
    });
    EXPECT_EQ(item(publication, "shape_a").y, publication->setup.margins.top);
    EXPECT_NEAR(itemBounds(item(publication, "shape_b")).x, 0, 1e-9);
    EXPECT_EQ(item(publication, "shape_b").y, 50);
}

// One fitting case: the fit mode and the content rectangle expected inside the frame.
struct FitCase {
    ImageFit fit;
    Rect content;
};

class ImageFitting : public testing::TestWithParam<FitCase> {};

TEST_P(ImageFitting, PlacesThePictureInTheFrame) {
    // A 300 by 300 frame refers to asset "img_a", which is added inside the edit before the fit is
    // set.
    Item frame = newImageFrame({0, 0, 300, 300}, "img_a");
    frame.id = "image_f";
    auto publication = withItems({node(frame)});
    publication = change(publication, [](Publication& w) {
        Asset asset;
        asset.id = "img_a";
        asset.pixelWidth = 800;
        asset.pixelHeight = 600;
        addAsset(w, asset);
        setImageFit(w, "image_f", GetParam().fit);
    });
    const ImageData& image = *item(publication, "image_f").as<ImageData>();
    EXPECT_EQ(image.fit, GetParam().fit);
    EXPECT_EQ(image.content, GetParam().content);
}

// For an 800 by 600 picture in a 300 by 300 frame: Fit scales by 0.375 to 300 by 225, centred at y
// 37.5; Fill scales by 0.5 to 400 by 300, centred at x -50; None gives 600 by 450, centred at
// (-150, -75); Stretch fills the frame.
INSTANTIATE_TEST_SUITE_P(Cases, ImageFitting,
                         testing::Values(FitCase{ImageFit::Fit, {0, 37.5, 300, 225}},
                                         FitCase{ImageFit::Fill, {-50, 0, 400, 300}},
                                         FitCase{ImageFit::None, {-150, -75, 600, 450}},
                                         FitCase{ImageFit::Stretch, {0, 0, 300, 300}}));

TEST(ItemOperations, UpdateItemAssignsFieldsButNeverTheIdOrType) {
    auto publication = withItems({node(shape("shape_a", {0, 0, 10, 10}))});
    publication = change(publication, [](Publication& w) {
        // The id and type keys are ignored, while name, x and locked are assigned.
        updateItem(w, "shape_a",
                   Json{{"id", "shape_z"},
                        {"type", "text"},
                        {"name", "Logo"},
                        {"x", 42},
                        {"locked", true}});
    });
    const Item& a = item(publication, "shape_a");
    EXPECT_EQ(a.type, "shape");
    EXPECT_EQ(a.name, "Logo");
    EXPECT_EQ(a.x, 42);
    EXPECT_TRUE(a.locked);
    // The type data stays shape data despite the "text" type given.
    EXPECT_TRUE(a.as<ShapeData>());
}

TEST(ItemOperations, ChangesInsideAGroupRefitIt) {
    NewTable table = newTable({0, 0, 100, 40}, 2, 2);
    auto publication = withItems(
        {node(group("group_g", {node(table.table), node(shape("shape_a", {0, 100, 10, 10}))}))});
    publication = change(publication, [&](Publication& w) {
        // The table's cell stories are stored before its box changes.
        for (auto& s : table.cellStories)
            putStory(w, s);
        // Width 100 to 300 triples the columns, so the second becomes 150.
        setItemBox(w, table.table.id, {0, 0, 300, 40});
        // The group's name sticks, but its box is refitted to the children: x 0, width 300, and
        // height to the shape's bottom at 110.
        updateItem(w, "group_g", Json{{"x", 500}, {"name", "Pair"}});
    });
    const Item& g = item(publication, "group_g");
    EXPECT_EQ(g.name, "Pair");
    expectBox(g, {0, 0, 300, 110});
    EXPECT_EQ(item(publication, table.table.id).as<TableData>()->cols[1].width, 150);
}

TEST(ItemOperations, InsertingIntoAnUnknownContainerFailsWithItsId) {
    auto publication = withItems({});
    try {
        // The unknown container id is carried in the thrown message.
        update(publication, [](Publication& w) { insertItem(w, "page_nope", newShape({})); });
        FAIL() << "no error";
    } catch (const ItemOperationError& error) {
        EXPECT_STREQ(error.what(), "No page or master page_nope");
    }
    publication = change(publication, [](Publication& w) {
        // The frame starts with an empty story id; inserting it with a story links the two, so the
        // story's frame list is just that frame.
        insertTextFrameWithStory(w, "master_a", newTextFrame({0, 0, 5, 5}, ""), newStory(u"hi"));
    });
    const Item& frame = *publication->masters.front()->items.front();
    const Story& story = **publication->stories.find(frame.as<TextFrameData>()->storyId);
    EXPECT_EQ(story.frameIds, std::vector<std::string>{frame.id});
}

TEST(ItemOperations, PastingClonesAgainstTheClipboardStories) {
    // Pasted frames point at stories in this separate map, not at the publication's.
    IdMap<StoryPtr> clipboard;
    Story story = newStory(u"pasted", std::nullopt, "story_clip");
    Item frame = newTextFrame({0, 0, 10, 10}, "story_clip");
    story.frameIds = {frame.id};
    clipboard.put(story.id, std::make_shared<const Story>(story));
    auto publication = withItems({});
    std::vector<std::string> ids;
    publication = change(publication, [&](Publication& w) {
        // The paste offsets the clone by (5, 5) and gives it a copied story; a paste onto an
        // unknown page returns no ids.
        ids = pasteItems(w, w.pages[0]->id, {node(frame)}, clipboard, 5, 5);
        EXPECT_TRUE(pasteItems(w, "page_nope", {node(frame)}, clipboard).empty());
    });
    ASSERT_EQ(ids.size(), 1u);
    const Item& pasted = item(publication, ids[0]);
    expectBox(pasted, {5, 5, 10, 10});
    const Story& copy = **publication->stories.find(pasted.as<TextFrameData>()->storyId);
    EXPECT_EQ(utf16ToUtf8(storyText(copy)), "pasted");
    // Only one story is added, the clone of the clipboard story.
    EXPECT_EQ(publication->stories.size(), 1u);
}

TEST(ItemOperations, MovingAcrossASpreadChangesPage) {
    // Three facing pages; only page index 1 is given items.
    Publication start = newPublication(options(3, true, "us-letter"));
    auto page1 = std::make_shared<Page>(*start.pages[1]);
    page1->items = {node(shape("shape_r", {600, 0, 30, 30})),
                    node(shape("shape_s", {10, 0, 30, 30}))};
    start.pages[1] = page1;
    auto publication = std::make_shared<const Publication>(std::move(start));
    std::vector<std::string> moved;
    publication = change(publication, [&](Publication& w) {
        // shape_r at x 600 crosses into the next page, while shape_s at x 10 does not, so only
        // shape_r's id comes back.
        moved = moveAcrossSpread(w, {"shape_r", "shape_s"});
    });
    EXPECT_EQ(moved, std::vector<std::string>{"shape_r"});
    EXPECT_EQ(pageIndexOfItem(*publication, "shape_r"), 2);
    // The move lands it on page 2 with its x reduced by 612, from 600 to -12.
    EXPECT_EQ(item(publication, "shape_r").x, 600 - 612);
}

TEST(ItemOperations, UnknownIdsChangeNothing) {
    // One frame and one page, so no id below names a suitable item: "nope" is unknown, text_1 is
    // not a group or image, and there is no next page to move to.
    auto publication = withChain(1);
    const std::vector<std::function<void(Publication&)>> edits = {
        [](Publication& w) { deleteItems(w, {"nope"}); },
        [](Publication& w) { moveItems(w, {"nope"}, 1, 1); },
        [](Publication& w) { setItemBox(w, "nope", {}); },
        [](Publication& w) { rotateItems(w, {"nope"}, 5); },
        [](Publication& w) { flipItems(w, {"nope"}, FlipAxis::Horizontal); },
        [](Publication& w) { alignItems(w, {"nope"}, AlignEdge::Left); },
        [](Publication& w) { reorderItems(w, {"nope"}, StackOrder::Front); },
        [](Publication& w) {
            // Grouping needs every id to resolve; one unknown id stops the whole group.
            groupItems(w, {"nope", "text_1"});
        },
        [](Publication& w) { ungroupItem(w, "text_1"); },
        [](Publication& w) { duplicateItems(w, {"nope"}); },
        [](Publication& w) {
            updateItem(w, "nope", Json{{"x", 1}});
        },
        [](Publication& w) { setImageFit(w, "text_1", ImageFit::Fit); },
        [](Publication& w) { moveAcrossSpread(w, {"text_1"}); },
    };
    // Each edit must return the same pointer and record neither forward nor inverse patches; the
    // index marks which one failed.
    for (size_t i = 0; i < edits.size(); ++i) {
        const auto result = updateWithPatches(publication, edits[i]);
        EXPECT_EQ(result.publication, publication) << "edit " << i;
        EXPECT_TRUE(result.forward.empty() && result.inverse.empty()) << "edit " << i;
    }
}

} // namespace
