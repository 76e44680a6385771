/*
 * Checks the structural queries over a `Publication`. These cover facing-page spreads and left
 * pages, mirrored margins, folio text from sections and number formats, and item lookup through
 * nested groups and master sides. They also cover item bounds under rotation and flips, and the
 * defaults of freshly made records. Publications come from `newPublication`. To change a page or
 * master, a test copies it into a new shared object, edits the copy and stores it back in the
 * publication's vector.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/ItemGeometry.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Structure.h"

using namespace pagora::model;

namespace {

// Builds a facing-page publication with margins {10, 20, 30, 40}. The checks further down show the
// last two values trading places on left pages.
Publication facingPublication(int pages, BindingEdge edge) {
    NewPublicationOptions options;
    options.pageCount = pages;
    options.facingPages = true;
    options.bindingEdge = edge;
    options.margins = {10, 20, 30, 40};
    return newPublication(options);
}

// Group children and page items are held as `shared_ptr<const Item>`, so each new item is wrapped
// once here.
ItemPtr share(Item item) {
    return std::make_shared<const Item>(std::move(item));
}

} // namespace

TEST(Spreads, PairPagesAfterTheFirstAndReverseForRightBinding) {
    struct Case {
        int pages;
        BindingEdge edge;
        int page;
        std::vector<int> spread;
    };
    // Page 0 stands alone, and from page 1 on the pages pair as (1, 2), (3, 4) and so on. A
    // trailing page with no partner stands alone, as page 3 of 4 does. With right binding the pair
    // is listed in reverse order.
    const Case cases[] = {
        {5, BindingEdge::Left, 0, {0}},    {5, BindingEdge::Left, 1, {1, 2}},
        {5, BindingEdge::Left, 2, {1, 2}}, {5, BindingEdge::Left, 4, {3, 4}},
        {4, BindingEdge::Left, 3, {3}},    {4, BindingEdge::Right, 1, {2, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spreadOf(facingPublication(c.pages, c.edge), c.page), c.spread)
            << c.pages << " pages, page " << c.page;
    }
    // Default options are not facing, so each page is its own spread.
    Publication single = newPublication({});
    EXPECT_EQ(spreadOf(single, 0), std::vector<int>{0});

    Publication five = facingPublication(5, BindingEdge::Left);
    // Page 2's partner is page 1, which sits one page width to its left, so `dx` is negative. From
    // page 1 the offset is positive. Page 0 has no partner at all.
    auto partner = spreadPartner(five, 2);
    ASSERT_TRUE(partner);
    EXPECT_EQ(partner->partnerIndex, 1);
    EXPECT_EQ(partner->dx, -five.setup.width);
    EXPECT_EQ(spreadPartner(five, 1)->dx, five.setup.width);
    EXPECT_FALSE(spreadPartner(five, 0));
}

TEST(Spreads, LeftPagesAndMarginsFollowTheBindingEdge) {
    Publication left = facingPublication(4, BindingEdge::Left);
    // With left binding, page 0 is a right page and page 1 is a left page. Right binding makes
    // page 0 a left page, and a non-facing publication does not report page 1 as a left page.
    EXPECT_FALSE(isLeftPage(left, 0));
    EXPECT_TRUE(isLeftPage(left, 1));
    EXPECT_EQ(pageMargins(left, 0), (PageMargins{10, 20, 30, 40})); // inside on the left
    EXPECT_EQ(pageMargins(left, 1), (PageMargins{10, 20, 40, 30})); // outside on the left
    Publication right = facingPublication(4, BindingEdge::Right);
    EXPECT_TRUE(isLeftPage(right, 0));
    Publication single = newPublication({});
    EXPECT_FALSE(isLeftPage(single, 1));
}

TEST(PageNumbers, SectionsFormatsPrefixesAndSuppression) {
    NewPublicationOptions options;
    options.pageCount = 6;
    Publication publication = newPublication(options);
    // The first section starts at page 2, numbered from 1 in lower roman. The second starts at
    // page 5, numbered from 3 in upper alpha with the prefix "A-".
    publication.sections.push_back({"section_1", "Intro", publication.pages[2]->id, 1,
                                    NumberFormat::LowerRoman, "", Json::object()});
    publication.sections.push_back({"section_2", "Appendix", publication.pages[5]->id, 3,
                                    NumberFormat::UpperAlpha, "A-", Json::object()});
    auto suppressed = std::make_shared<Page>(*publication.pages[3]);
    suppressed->suppressFolio = true;
    publication.pages[3] = suppressed;

    // Page index 1 lies before any section and shows "2", its position counted from 1.
    EXPECT_EQ(folioText(publication, 1), "2");
    EXPECT_EQ(folioText(publication, 2), "i");
    // A suppressed folio shows as empty text, yet `Ignore` still gives "ii" and page 4 continues
    // with "iii". Suppression therefore hides the number without skipping it.
    EXPECT_EQ(folioText(publication, 3), "");
    EXPECT_EQ(folioText(publication, 3, FolioSuppression::Ignore), "ii");
    EXPECT_EQ(folioText(publication, 4), "iii");
    EXPECT_EQ(folioText(publication, 5), "A-C");

    struct Case {
        double n;
        NumberFormat format;
        const char* text;
    };
    // Roman numerals stop at 3999, and larger values fall back to decimal, as do 0 for alpha and
    // negative numbers. Alpha numbering is bijective base 26: 26 is z, 28 is ab and 53 = 2 × 26 +
    // 1 is BA. A huge value such as 1e300 prints in exponent form.
    const Case cases[] = {
        {4000, NumberFormat::LowerRoman, "4000"},    {3999, NumberFormat::UpperRoman, "MMMCMXCIX"},
        {0, NumberFormat::UpperAlpha, "0"},          {28, NumberFormat::LowerAlpha, "ab"},
        {26, NumberFormat::LowerAlpha, "z"},         {53, NumberFormat::UpperAlpha, "BA"},
        {-3, NumberFormat::LowerRoman, "-3"},        {14, NumberFormat::LowerRoman, "xiv"},
        {1e300, NumberFormat::LowerAlpha, "1e+300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPageNumber(c.n, c.format), c.text) << c.n;
}

TEST(ItemLookup, FindsItemsInNestedGroupsOnPagesAndMasters) {
    Publication publication = newPublication({});
    // The target shape sits two groups deep on page 0.
    Item inner = newShape({10, 10, 20, 20});
    Item innerGroup = newGroup({share(inner)}, {10, 10, 20, 20});
    Item outerGroup = newGroup({share(innerGroup)}, {10, 10, 20, 20});
    auto page = std::make_shared<Page>(*publication.pages[0]);
    page->items.push_back(share(newShape({0, 0, 5, 5})));
    page->items.push_back(share(outerGroup));
    publication.pages[0] = page;

    auto master = std::make_shared<MasterPage>(*publication.masters[0]);
    Item onLeft = newShape({1, 1, 1, 1});
    // Gives the first master a left side holding one shape.
    master->left = MasterLeftSide{{share(onLeft)}, {}, Json::object()};
    publication.masters[0] = master;

    // `ancestors` lists the groups outermost first. `containerId` is the page's id, and `index` is
    // the position inside the innermost group.
    auto found = findItem(publication, inner.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->containerId, page->id);
    ASSERT_EQ(found->ancestors.size(), 2u);
    EXPECT_EQ(found->ancestors[0]->id, outerGroup.id);
    EXPECT_EQ(found->ancestors[1]->id, innerGroup.id);
    EXPECT_EQ(found->index, 0);
    EXPECT_EQ(pageIndexOfItem(publication, inner.id), 0);

    // Items on a master side report a container id made of the master id and the side, here
    // "master_a#left". `pageIndexOfItem` gives −1 for them because they are not on any page.
    auto left = findItem(publication, onLeft.id);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->containerId, "master_a#left");
    EXPECT_EQ(pageIndexOfItem(publication, onLeft.id), -1);
    EXPECT_FALSE(findItem(publication, "nothing"));

    // Unknown ids are skipped rather than reported, so two of the three ids are found.
    auto some = findItems(publication, {onLeft.id, "nothing", inner.id});
    ASSERT_EQ(some.size(), 2u);
    EXPECT_EQ(some.begin()->first, inner.id); // search order, pages before masters

    // `allItems` flattens nested groups: two top-level items plus the inner group and its shape
    // make 4.
    EXPECT_EQ(allItems(page->items).size(), 4u);
    // With the left side added, the publication has three containers. Resetting that side removes
    // its container from the lookup.
    EXPECT_EQ(containers(publication).size(), 3u);
    ASSERT_TRUE(containerById(publication, "master_a#left"));
    EXPECT_TRUE(containerById(publication, "master_a#left")->leftSide);
    // `master` is the same object now stored in `publication.masters[0]`, so resetting its side
    // through this pointer changes the publication.
    master->left.reset();
    EXPECT_FALSE(containerById(publication, "master_a#left"));
}

TEST(ItemGeometry, RotationAndFlipsTurnAboutTheBoxCentre) {
    // The 40 × 20 box has its centre at (120, 60). A 90° turn gives a 20 × 40 box about the same
    // centre, so x = 110 and y = 40.
    Item item = newShape({100, 50, 40, 20});
    item.rotation = 90;
    Rect bounds = itemBounds(item);
    EXPECT_NEAR(bounds.x, 110, 1e-9);
    EXPECT_NEAR(bounds.y, 40, 1e-9);
    EXPECT_NEAR(bounds.width, 20, 1e-9);
    EXPECT_NEAR(bounds.height, 40, 1e-9);

    // The local top-left corner lands top-right after a clockwise quarter turn.
    Point corner = applyToPoint(itemMatrix(item), {0, 0});
    EXPECT_NEAR(corner.x, 130, 1e-9);
    EXPECT_NEAR(corner.y, 40, 1e-9);

    Item flipped = newShape({0, 0, 10, 10});
    // A horizontal flip mirrors about the box centre x = 5, so local x 0 maps to 10.
    flipped.flipH = true;
    Point mirrored = applyToPoint(itemMatrix(flipped), {0, 0});
    EXPECT_NEAR(mirrored.x, 10, 1e-9);

    Item emptyGroup = newGroup({}, {5, 6, 7, 8});
    // A group with no children keeps the box it was given.
    EXPECT_EQ(itemBounds(emptyGroup), (Rect{5, 6, 7, 8}));
    Item group = newGroup({share(newShape({0, 0, 10, 10})), share(newShape({20, 30, 5, 5}))}, {});
    // With children, the group's bounds are the union of the child boxes, 0..25 by 0..35, and the
    // passed box is ignored.
    EXPECT_EQ(itemBounds(group), (Rect{0, 0, 25, 35}));
}

TEST(NewRecords, DefaultsOfNewRecords) {
    // Even an empty story holds one paragraph with one empty run.
    Story empty = newStory();
    ASSERT_EQ(empty.paragraphs.size(), 1u);
    ASSERT_EQ(empty.paragraphs[0]->runs.size(), 1u);
    EXPECT_EQ(empty.paragraphs[0]->runs[0].text, u"");
    // The trailing newline produces a third, empty paragraph. `storyText` joins the paragraphs
    // back into the original text, and every paragraph gets the given style.
    Story lines = newStory(u"one\ntwo\n", "ps_body");
    ASSERT_EQ(lines.paragraphs.size(), 3u);
    EXPECT_EQ(storyText(lines), u"one\ntwo\n");
    EXPECT_EQ(lines.paragraphs[1]->styleId, "ps_body");
    // The id is "story_" followed by 12 more characters.
    EXPECT_EQ(lines.id.substr(0, 6), "story_");
    EXPECT_EQ(lines.id.size(), 6u + 12u);

    // A new image frame defaults to box wrap with an offset of 6, and its content rectangle equals
    // the frame.
    Item image = newImageFrame({0, 0, 30, 20}, std::nullopt);
    EXPECT_EQ(image.wrap.mode, WrapMode::Box);
    EXPECT_EQ(image.wrap.offset, 6);
    EXPECT_EQ(image.as<ImageData>()->content, (Rect{0, 0, 30, 20}));
    ShapeGeometry lineGeometry;
    lineGeometry.kind = ShapeKind::Line;
    // A line shape gets no fill and a black stroke.
    Item line = newShape({0, 0, 30, 0}, lineGeometry);
    EXPECT_EQ(line.as<ShapeData>()->fill.type, FillType::None);
    EXPECT_EQ(line.as<ShapeData>()->stroke.color, black());

    // The 300 × 90 table has 3 rows and 2 columns, so rows are 30 high and columns 150 wide. Cell
    // stories are stored row-major, so cell [2][1] is story 2 × 2 + 1 = 5. There are rows + 1 = 4
    // horizontal borders.
    NewTable table = newTable({0, 0, 300, 90}, 3, 2);
    const auto* data = table.table.as<TableData>();
    EXPECT_EQ(table.cellStories.size(), 6u);
    EXPECT_EQ(data->rows[0].height, 30);
    EXPECT_EQ(data->cols[1].width, 150);
    EXPECT_EQ(data->cells[2][1].storyId, table.cellStories[5].id);
    EXPECT_EQ(data->borders.horizontal.size(), 4u);
    EXPECT_EQ(data->borders.vertical[2].width, 0.75);
}
