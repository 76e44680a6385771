// Page scenes built from small publications made in code: stacking order with master and spread
// neighbour items, item transforms, pictures with their crop, paints, strokes and arrowheads,
// tables, text with links, and one scene written as PDF and read back with poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "PdfTestSupport.h"
#include "model/ItemGeometry.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/ShapeGeometry.h"
#include "model/Utf.h"
#include "output/SceneBuilder.h"
#include "output/ScenePdf.h"
#include "text/TypesetEngine.h"

namespace pagora::output {
namespace {

using model::Item;
using model::Matrix;
using model::PathCommand;
using model::Point;

// A publication made in code, with helpers to place items on pages and masters.
class Doc {
public:
    // Builds a US-letter publication through newPublication; `facing` turns on facing pages, which
    // the spread tests need for left and right pages and their spine sides.
    explicit Doc(int pages, bool facing = false) {
        model::NewPublicationOptions options;
        options.pageCount = pages;
        options.facingPages = facing;
        options.paperId = "us-letter";
        pub = model::newPublication(options);
    }

    void add(int page, Item item) {
        // Copies the page before changing it and then swaps the pointer in, so a copied Doc (as in
        // `Doc one = doc` below) keeps its own pages untouched. at() throws std::out_of_range for
        // an index with no page.
        auto copy = std::make_shared<model::Page>(*pub.pages.at(page));
        copy->items.push_back(std::make_shared<const Item>(std::move(item)));
        pub.pages[page] = copy;
    }

    // On the first master, on its left side when `left` is true (created when missing).
    void addToMaster(Item item, bool left = false) {
        // Uses the same copy-then-replace step on master 0; at() throws when the publication has
        // no master.
        auto copy = std::make_shared<model::MasterPage>(*pub.masters.at(0));
        if (left) {
            // Creates an empty left side on first use, so later calls add to it instead of
            // replacing it.
            if (!copy->left) copy->left = model::MasterLeftSide{};
            copy->left->items.push_back(std::make_shared<const Item>(std::move(item)));
        } else {
            copy->items.push_back(std::make_shared<const Item>(std::move(item)));
        }
        pub.masters[0] = copy;
    }

    void story(const std::string& id, std::vector<model::Run> runs,
               std::vector<std::string> frameIds) {
        // Wraps all runs in one paragraph. frameIds lists the frames the story flows through, and
        // it may be empty, as for the table cell story below.
        model::Paragraph paragraph;
        paragraph.runs = std::move(runs);
        model::Story story;
        story.id = id;
        story.frameIds = std::move(frameIds);
        story.paragraphs =
            model::ParagraphList({std::make_shared<const model::Paragraph>(paragraph)});
        // Keyed by id: the table-cell test stores a cell story first and then calls this with the
        // same id, and it expects the story holding text to be the one laid out.
        pub.stories.put(id, std::make_shared<const model::Story>(story));
    }

    void asset(const std::string& id, const std::string& mime,
               model::AssetKind kind = model::AssetKind::Image) {
        // Registers only the asset record; its bytes come from the AssetLookup passed in
        // SceneOptions.
        model::Asset asset;
        asset.id = id;
        asset.kind = kind;
        asset.mime = mime;
        pub.assets.put(id, std::make_shared<const model::Asset>(asset));
    }

    model::Publication pub;
};

model::Run run(const std::string& utf8) {
    model::Run r;
    // Run text is held as UTF-16, so it is converted here; placedRuns converts it back for
    // comparison.
    r.text = model::utf8ToUtf16(utf8);
    return r;
}

Item shape(const std::string& id, double x, double y, double w, double h) {
    // The box is placed at (x, y) with size w × h. Tests rely on newShape's default fill and
    // stroke unless they override them.
    Item item = model::newShape({x, y, w, h});
    item.id = id;
    return item;
}

model::Path rect(double x, double y, double w, double h) {
    // Four corners clockwise from (x, y) on a y-down page, then a close, five commands in all.
    // This matches the outlines the builder emits for boxes in item coordinates, e.g. rect(0, 0,
    // 40, 20) for a 40 × 20 item.
    return {PathCommand::move(x, y), PathCommand::line(x + w, y), PathCommand::line(x + w, y + h),
            PathCommand::line(x, y + h), PathCommand::close()};
}

const GroupNode& group(const SceneNode& node) {
    // get_if yields null when the node holds another alternative. EXPECT_NE records the failure
    // without stopping the test, and the static empty group lets callers keep reading fields
    // instead of dereferencing null.
    const auto* g = std::get_if<GroupNode>(&node.node);
    EXPECT_NE(g, nullptr);
    static const GroupNode empty;
    return g ? *g : empty;
}

// The item ids of the root nodes; a spread neighbour's group reads "partner(id, …)".
std::vector<std::string> rootIds(const PageScene& scene) {
    std::vector<std::string> ids;
    for (const auto& node : scene.nodes) {
        const GroupNode& g = group(node);
        // Item groups carry an itemId. The group a spread neighbour adds has none; it has only
        // children, each flagged as coming from the partner page.
        if (g.itemId) {
            ids.push_back(*g.itemId + (g.fromMaster ? " (master)" : ""));
            continue;
        }
        std::string text = "partner(";
        for (std::size_t i = 0; i < g.children.size(); ++i) {
            const GroupNode& child = group(g.children[i]);
            // value_or("?") keeps the text readable if a partner child lacks an id, while the
            // check below still tests its origin flag.
            text += (i ? ", " : "") + child.itemId.value_or("?");
            EXPECT_TRUE(child.fromPartner);
        }
        ids.push_back(text + ")");
        EXPECT_TRUE(g.fromPartner);
    }
    return ids;
}

const GroupNode* findItemGroup(const std::vector<SceneNode>& nodes, const std::string& id) {
    // Searches depth-first and checks a group before its children. It returns the first group with
    // the id, or null when none matches.
    for (const auto& node : nodes)
        if (const auto* g = std::get_if<GroupNode>(&node.node)) {
            if (g->itemId == id) return g;
            if (const auto* inner = findItemGroup(g->children, id)) return inner;
        }
    return nullptr;
}

void expectPoint(Point actual, Point expected) {
    // The 1e-9 tolerance absorbs rounding in transforms built from rotations.
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

// An empty layout result, passed where no text is involved. The table test shows the builder then
// falls back to the model's grid.
text::LayoutResult noLayout;

Paint solidPaint(const model::Color& color) {
    // Only the colour is set, and the other Paint fields keep their defaults; the builder's solid
    // fills compare equal to this.
    Paint paint;
    paint.color = color;
    return paint;
}

// A facing, left-bound publication: page 0 alone, pages 1 (left) and 2 (right) form a spread.
// The master has a right side and a left variant.
class SpreadScene : public ::testing::Test {
protected:
    // Three facing pages. Shapes are placed around the spine between pages 1 and 2, which lies at
    // x 612 on page 1 (the letter width) and at x 0 on page 2.
    SpreadScene() : doc(3, true) {
        doc.addToMaster(shape("m_right", 20, 20, 10, 10));
        doc.addToMaster(shape("m_left", 20, 20, 10, 10), true);
        // Lies wholly inside page 1 (x 36–86), so page 2 shows it only when all partner items are
        // asked for.
        doc.add(1, shape("p1_far", 36, 36, 50, 50));
        // Spans x 580–640 and so crosses the spine at 612; page 2 shows it by default.
        doc.add(1, shape("p1_cross", 580, 100, 60, 60));
        // Crosses the spine like p1_cross but is hidden, and no scene below shows it, not even
        // with allPartnerItems.
        Item hidden = shape("p1_hidden", 580, 200, 60, 60);
        hidden.hidden = true;
        doc.add(1, hidden);
        // Its box ends 5 pt before the spine: only the stroke's allowance (4 + 3 × 1) reaches it.
        doc.add(1, shape("p1_near", 547, 300, 60, 60));
        // Has the same box as p1_near but no stroke, so no allowance reaches the spine and it
        // stays off page 2 by default.
        Item bare = shape("p1_near_bare", 547, 400, 60, 60);
        bare.as<model::ShapeData>()->stroke = model::noStroke();
        doc.add(1, bare);
        // Stays within page 2 and never reaches the spine, so page 1 does not show it.
        doc.add(2, shape("p2_own", 100, 100, 50, 50));
        // Spans x −30 to 30 across page 2's left edge, the spine, so page 1 draws it as a partner
        // item.
        doc.add(2, shape("p2_cross", -30, 100, 60, 60));
    }
    Doc doc;
};

TEST_F(SpreadScene, MasterThenLeftPartnerThenOwnItems) {
    // Page 2 is the right page, so it takes the master's right side. The left partner's group
    // comes after the master but before the page's own items, so it is drawn beneath them.
    const PageScene scene = buildPageScene(doc.pub, noLayout, 2);
    EXPECT_EQ(rootIds(scene),
              (std::vector<std::string>{"m_right (master)", "partner(p1_cross, p1_near)", "p2_own",
                                        "p2_cross"}));
    EXPECT_EQ(scene.partnerIndex, 1);
    // Page 1 lies one letter width (612 pt) left of page 2, hence the negative offset and the
    // translate(-612, 0) on the partner group.
    EXPECT_EQ(scene.partnerOffset, -612);
    EXPECT_EQ(group(scene.nodes[1]).transform, model::translate(-612, 0));
    EXPECT_EQ(scene.spine, SpineSide::Left);
    // The clip is x, y, w, h. It reaches 9 pt past the top, bottom and outer edge but starts at 0
    // on the spine side: 612 + 9 = 621 wide and 792 + 18 = 810 high.
    EXPECT_EQ(scene.clip, (model::Rect{0, -9, 621, 810}));
    EXPECT_EQ(scene.pageId, doc.pub.pages[2]->id);
}

TEST_F(SpreadScene, LeftPageUsesLeftMasterAndPutsRightPartnerOnTop) {
    // Page 1 is a left page, so it takes the master's left side. The right partner's group comes
    // after its own items and is therefore drawn on top.
    const PageScene scene = buildPageScene(doc.pub, noLayout, 1);
    EXPECT_EQ(rootIds(scene),
              (std::vector<std::string>{"m_left (master)", "p1_far", "p1_cross", "p1_near",
                                        "p1_near_bare", "partner(p2_cross)"}));
    EXPECT_EQ(scene.partnerOffset, 612);
    EXPECT_EQ(scene.spine, SpineSide::Right);
    // With the spine on the right, the clip starts 9 pt left of the page and ends at the spine: −9
    // + 621 = 612.
    EXPECT_EQ(scene.clip, (model::Rect{-9, -9, 621, 810}));
}

TEST_F(SpreadScene, OptionsChangeMasterAndPartnerItems) {
    SceneOptions everything;
    // Takes every visible item of the partner page, whether or not it reaches the spine; p1_hidden
    // still stays out.
    everything.allPartnerItems = true;
    EXPECT_EQ(rootIds(buildPageScene(doc.pub, noLayout, 2, everything)),
              (std::vector<std::string>{"m_right (master)",
                                        "partner(p1_far, p1_cross, p1_near, p1_near_bare)",
                                        "p2_own", "p2_cross"}));

    SceneOptions single;
    // Without spreads there is no partner, and the clip gets the 9 pt margin on all four sides:
    // 612 + 18 = 630 wide.
    single.spreads = false;
    single.includeMaster = false;
    const PageScene alone = buildPageScene(doc.pub, noLayout, 2, single);
    EXPECT_EQ(rootIds(alone), (std::vector<std::string>{"p2_own", "p2_cross"}));
    EXPECT_EQ(alone.partnerIndex, -1);
    EXPECT_EQ(alone.partnerOffset, 0);
    EXPECT_EQ(alone.clip, (model::Rect{-9, -9, 630, 810}));

    // Page 0 is alone in its spread.
    EXPECT_EQ(buildPageScene(doc.pub, noLayout, 0).partnerIndex, -1);
}

TEST(SceneBuilder, BadPageIndexFails) {
    Doc doc(2);
    // −1 and 2 lie just outside the valid range 0–1 of a two-page publication. Both must throw
    // std::out_of_range with the index in its message.
    for (int index : {-1, 2}) {
        try {
            buildPageScene(doc.pub, noLayout, index);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error for " << index;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(std::string(error.what()), "No page at index " + std::to_string(index));
        }
    }
}

TEST(SceneBuilder, ItemTransformTurnsAndMirrorsAboutTheBoxCentre) {
    Doc doc(1);
    Item turned = shape("turned", 100, 100, 40, 20);
    // Rotation in degrees and the horizontal flip both act about the box centre (120, 110);
    // opacity goes on the group, not the path.
    turned.rotation = 90;
    turned.flipH = true;
    turned.opacity = 0.25;
    doc.add(0, turned);
    const PageScene scene = buildPageScene(doc.pub, noLayout, 0);
    ASSERT_EQ(scene.nodes.size(), 1u);
    const GroupNode& g = group(scene.nodes[0]);
    ASSERT_TRUE(g.transform);
    // Mirrored first, then turned clockwise about the centre (120, 110).
    expectPoint(model::applyToPoint(*g.transform, {0, 0}), {130, 130});
    expectPoint(model::applyToPoint(*g.transform, {40, 0}), {130, 90});
    expectPoint(model::applyToPoint(*g.transform, {40, 20}), {110, 90});
    EXPECT_EQ(g.opacity, 0.25);
    EXPECT_EQ(g.itemId, "turned");
    ASSERT_EQ(g.children.size(), 1u);
    // The path stays in item coordinates as the 40 × 20 box from the origin; placement lives only
    // in the group's transform.
    const auto& path = std::get<PathNode>(g.children[0].node);
    EXPECT_EQ(path.path, rect(0, 0, 40, 20));
    ASSERT_TRUE(path.fill && path.stroke);
    // This is newShape's default fill, since the test never sets one.
    EXPECT_EQ(path.fill->color, model::rgb(0.27, 0.45, 0.77));
}

TEST(SceneBuilder, GroupsKeepOpacityWithoutTransformAndEmptyOnesVanish) {
    Doc doc(1);
    Item inner = shape("inner", 10, 10, 20, 20);
    // A group holding only a hidden shape draws nothing, so the builder drops the whole group.
    Item hiddenOnly = model::newGroup({std::make_shared<const Item>([] {
                                          Item hidden = shape("hidden", 0, 0, 5, 5);
                                          hidden.hidden = true;
                                          return hidden;
                                      }())},
                                      {0, 0, 5, 5});
    hiddenOnly.id = "hidden_group";
    Item outer = model::newGroup({std::make_shared<const Item>(inner),
                                  std::make_shared<const Item>(shape("second", 20, 20, 20, 20)),
                                  std::make_shared<const Item>(hiddenOnly)},
                                 {10, 10, 30, 30});
    outer.id = "outer";
    // Opacity is set without rotation or flip, so the outer group gets no transform but still
    // carries its opacity.
    outer.opacity = 0.5;
    doc.add(0, outer);
    const PageScene scene = buildPageScene(doc.pub, noLayout, 0);
    ASSERT_EQ(scene.nodes.size(), 1u);
    const GroupNode& g = group(scene.nodes[0]);
    EXPECT_EQ(g.itemId, "outer");
    EXPECT_EQ(g.opacity, 0.5);
    EXPECT_FALSE(g.transform);
    // The hidden-only group has vanished, leaving inner and second.
    ASSERT_EQ(g.children.size(), 2u);
    // Children are placed by their own page positions: inner sits at (10, 10), so its group is
    // translated by exactly that, even though the outer group has no transform.
    EXPECT_EQ(group(g.children[0]).transform, model::translate(10, 10));
    EXPECT_EQ(group(g.children[1]).itemId, "second");
}

TEST(SceneBuilder, PathOutlinesKeepTheirFillRuleAndCustomItemsDrawTheirBox) {
    Doc doc(1);
    model::ShapeGeometry ring;
    ring.kind = model::ShapeKind::Path;
    ring.fillRule = model::FillRule::EvenOdd;
    // The outline is drawn from a 10 × 10 view box into a 20 × 20 item box; only the fill rule is
    // checked here.
    ring.viewBox = {10, 10};
    ring.commands = rect(0, 0, 10, 10);
    Item shapeItem = model::newShape({0, 0, 20, 20}, ring);
    shapeItem.id = "ring";
    doc.add(0, shapeItem);
    Item custom = shape("custom", 30, 30, 40, 10);
    // With the type set to custom and its data replaced, the item draws just its box with the
    // CustomData fill. The shape's own stroke goes away with the old data.
    custom.type = "custom";
    custom.data = model::CustomData{"sticker", model::solidFill(model::rgb(0, 1, 0)), std::nullopt};
    doc.add(0, custom);
    Item bare = custom;
    bare.id = "bare";
    // Has neither fill nor stroke, so this item yields no node at all.
    bare.data = model::CustomData{"sticker", std::nullopt, std::nullopt};
    doc.add(0, bare);

    const PageScene scene = buildPageScene(doc.pub, noLayout, 0);
    ASSERT_EQ(scene.nodes.size(), 2u); // a custom item without fill or stroke draws nothing
    // EvenOdd in the model becomes Evenodd in the scene's FillRule.
    EXPECT_EQ(std::get<PathNode>(group(scene.nodes[0]).children.at(0).node).fillRule,
              FillRule::Evenodd);
    const auto& box = std::get<PathNode>(group(scene.nodes[1]).children.at(0).node);
    EXPECT_EQ(box.path, rect(0, 0, 40, 10));
    EXPECT_EQ(box.fill, solidPaint(model::rgb(0, 1, 0)));
    EXPECT_FALSE(box.stroke);
}

// The bytes of every asset the test lists, whatever they hold.
AssetLookup lookupOf(std::vector<std::string> ids) {
    // The lambda captures ids by value, so it stays usable after this function returns. The byte
    // array is static, so the returned span does not dangle. Listed ids all get the same four
    // bytes, and unlisted ids get nullopt, which the placeholder test reads as Missing.
    return [ids](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        static const std::uint8_t bytes[] = {0x89, 'P', 'N', 'G'};
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::nullopt;
        return std::span<const std::uint8_t>(bytes);
    };
}

TEST(SceneBuilder, PictureIsClippedByTheFrameAndPlacedByItsContentRectangle) {
    Doc doc(1);
    doc.asset("img_photo", "image/png");
    Item frame = model::newImageFrame({50, 60, 100, 80}, "img_photo");
    frame.id = "frame";
    auto* image = frame.as<model::ImageData>();
    // The content rectangle is in frame coordinates: a 200 × 150 picture shifted 20 pt left and 10
    // pt up inside the 100 × 80 frame.
    image->content = {-20, -10, 200, 150};
    // The ellipse shapes the fill, the picture's clip and the outline alike, as the three children
    // below show.
    image->clip.kind = model::ShapeKind::Ellipse;
    image->fill = model::solidFill(model::rgb(0, 1, 0));
    image->stroke = model::solidStroke(model::rgb(0, 0, 1), 2);
    doc.add(0, frame);
    const AssetLookup assets = lookupOf({"img_photo"});
    SceneOptions options;
    // The options hold a pointer to the lookup, so `assets` must stay alive while the scene is
    // built.
    options.assets = &assets;
    const PageScene scene = buildPageScene(doc.pub, noLayout, 0, options);

    ASSERT_EQ(scene.nodes.size(), 1u);
    const GroupNode& g = group(scene.nodes[0]);
    EXPECT_EQ(g.transform, model::translate(50, 60));
    const model::Path ellipse = model::shapePath(image->clip, 100, 80);
    // Paint order is fill first, then the clipped picture, then the stroke on top.
    ASSERT_EQ(g.children.size(), 3u);
    const auto& background = std::get<PathNode>(g.children[0].node);
    EXPECT_EQ(background.path, ellipse);
    // The background carries only the fill. The 2 pt stroke comes last so that the picture cannot
    // cover it.
    EXPECT_FALSE(background.stroke);
    const GroupNode& clipped = group(g.children[1]);
    ASSERT_TRUE(clipped.clip);
    EXPECT_EQ(clipped.clip->path, ellipse);
    ASSERT_EQ(clipped.children.size(), 1u);
    EXPECT_EQ(std::get<ImageNode>(clipped.children[0].node),
              (ImageNode{"img_photo", "image/png", -20, -10, 200, 150, nullptr}));
    const auto& outline = std::get<PathNode>(g.children[2].node);
    EXPECT_FALSE(outline.fill);
    EXPECT_EQ(outline.stroke->width, 2);

    // On the page the picture starts 20 pt left of and 10 pt above the frame.
    int images = 0;
    // walkScene passes each node the matrix built up from its ancestors. Here that is
    // translate(50, 60), so the picture's (−20, −10) lands at (30, 50).
    walkScene(scene.nodes, [&](const SceneNode& node, const Matrix& matrix) {
        if (const auto* picture = std::get_if<ImageNode>(&node.node)) {
            ++images;
            expectPoint(model::applyToPoint(matrix, {picture->x, picture->y}), {30, 50});
        }
    });
    EXPECT_EQ(images, 1);
}

TEST(SceneBuilder, PicturesThatCannotBeDrawnBecomePlaceholders) {
    struct Case {
        std::optional<std::string> assetId;
        PlaceholderReason reason;
    };
    // Each case adds one frame to a fresh copy of doc and checks the single placeholder standing
    // in for the picture.
    const Case cases[] = {
        {std::nullopt, PlaceholderReason::Empty},
        {"img_gone", PlaceholderReason::Missing},     // not in the publication
        {"img_nobytes", PlaceholderReason::Missing},  // bytes not available
        {"font_face", PlaceholderReason::Missing},    // not an image
        {"img_vector", PlaceholderReason::Svg},       //
        {"img_icon", PlaceholderReason::Unsupported}, // a kind no output decodes
    };
    Doc doc(1);
    // Listed in the publication but left out of the lookup below, so it has no bytes.
    doc.asset("img_nobytes", "image/jpeg");
    doc.asset("font_face", "font/ttf", model::AssetKind::Font);
    doc.asset("img_vector", "image/svg+xml");
    doc.asset("img_icon", "image/x-icon");
    // The font and the two image kinds do have bytes, so their reasons come from the asset kind
    // and MIME type, not from missing data.
    const AssetLookup assets = lookupOf({"font_face", "img_vector", "img_icon"});
    SceneOptions options;
    options.assets = &assets;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assetId.value_or("no asset"));
        // The copy shares pages with doc, and add replaces page 0 only in the copy, so each scene
        // holds exactly one frame.
        Doc one = doc;
        one.add(0, model::newImageFrame({10, 10, 70, 40}, c.assetId));
        const PageScene scene = buildPageScene(one.pub, noLayout, 0, options);
        ASSERT_EQ(scene.nodes.size(), 1u);
        const GroupNode& g = group(scene.nodes[0]);
        ASSERT_EQ(g.children.size(), 1u); // no fill and no stroke on a new frame
        EXPECT_EQ(std::get<PlaceholderNode>(g.children[0].node),
                  (PlaceholderNode{c.reason, 70, 40}));
    }
}

// GIF, BMP, TIFF and WebP pictures are decoded by the outputs themselves, so they are drawn.
TEST(SceneBuilder, DecodedPictureKindsAreDrawn) {
    // Each of these MIME types reaches the scene as an ImageNode, unlike image/x-icon above.
    for (const char* mime : {"image/gif", "image/bmp", "image/tiff", "image/webp"}) {
        SCOPED_TRACE(mime);
        Doc doc(1);
        doc.asset("img_picture", mime);
        doc.add(0, model::newImageFrame({10, 10, 70, 40}, std::string("img_picture")));
        const AssetLookup assets = lookupOf({"img_picture"});
        SceneOptions options;
        options.assets = &assets;
        const PageScene scene = buildPageScene(doc.pub, noLayout, 0, options);
        int images = 0;
        walkScene(scene.nodes, [&](const SceneNode& node, const Matrix&) {
            if (const auto* picture = std::get_if<ImageNode>(&node.node)) {
                ++images;
                // The asset's MIME type is passed to the node unchanged.
                EXPECT_EQ(picture->mime, mime);
            }
        });
        EXPECT_EQ(images, 1);
    }
}

// Returns each colour as it is, so the paints keep the model colour the test put in.
const ColorResolver identity = [](const model::Color& color) { return color; };

TEST(SceneBuilder, FillsBecomePaintsOverTheBox) {
    model::Fill linear;
    linear.type = model::FillType::Linear;
    // Each expected axis runs through the box centre along the angle, with y pointing down. At 45°
    // on 100 × 50 the centre is (50, 25) and the ends lie 37.5 away on both axes: (12.5, −12.5)
    // and (87.5, 62.5). At 90° the axis runs top to bottom; at 180° it runs right to left.
    struct Case {
        double angle, w, h;
        std::array<double, 4> axis;
    } cases[] = {
        {45, 100, 50, {12.5, -12.5, 87.5, 62.5}},
        {0, 100, 50, {0, 25, 100, 25}},
        {90, 100, 50, {50, 0, 50, 50}},
        {180, 40, 10, {40, 5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        linear.angle = c.angle;
        const auto paint = fillToPaint(linear, c.w, c.h, identity);
        ASSERT_TRUE(paint);
        EXPECT_EQ(paint->type, PaintType::Linear);
        EXPECT_NEAR(paint->x0, c.axis[0], 1e-9);
        EXPECT_NEAR(paint->y0, c.axis[1], 1e-9);
        EXPECT_NEAR(paint->x1, c.axis[2], 1e-9);
        EXPECT_NEAR(paint->y1, c.axis[3], 1e-9);
    }

    model::Fill radial;
    radial.type = model::FillType::Radial;
    const auto red = model::rgb(1, 0, 0), blue = model::rgb(0, 0, 1);
    // The stops are out of order and out of range. The paint clamps them to 0–1 and sorts them, so
    // −0.5 blue becomes 0 and comes first, and 1.5 red becomes 1.
    radial.stops = {{0.8, red, {}}, {-0.5, blue, {}}, {1.5, red, {}}};
    auto paint = fillToPaint(radial, 30, 40, identity);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->type, PaintType::Radial);
    // The centre is the middle of the 30 × 40 box, and the radius is half its diagonal of 50, so r
    // = 25.
    EXPECT_EQ(std::tie(paint->cx, paint->cy, paint->r), std::make_tuple(15.0, 20.0, 25.0));
    EXPECT_EQ(paint->stops, (std::vector<PaintStop>{{0, blue}, {0.8, red}, {1, red}}));

    // A single stop keeps its offset and is repeated at 1 in the same colour; nothing is added at
    // 0.
    radial.stops = {{0.3, blue, {}}};
    EXPECT_EQ(fillToPaint(radial, 1, 1, identity)->stops,
              (std::vector<PaintStop>{{0.3, blue}, {1, blue}}));
    // With no stops at all, the paint runs black from 0 to 1.
    radial.stops.clear();
    EXPECT_EQ(fillToPaint(radial, 1, 1, identity)->stops,
              (std::vector<PaintStop>{{0, model::black()}, {1, model::black()}}));

    // No fill gives no paint.
    EXPECT_FALSE(fillToPaint(model::noFill(), 10, 10, identity));
    // The resolver decides what a swatch reference becomes; here every colour resolves to cmyk(0,
    // 1, 0, 0).
    const auto solid = fillToPaint(model::solidFill(model::swatchRef("sw_x")), 10, 10,
                                   [](const model::Color&) { return model::cmyk(0, 1, 0, 0); });
    EXPECT_EQ(solid, solidPaint(model::cmyk(0, 1, 0, 0)));
}

TEST(SceneBuilder, StrokesNeedColourAndWidth) {
    // A zero width gives no style, even with a colour.
    model::Stroke stroke = model::solidStroke(model::rgb(0, 0, 1), 0);
    EXPECT_FALSE(strokeToStyle(stroke, identity));
    stroke.width = 1.5;
    stroke.dash = {3, 1};
    stroke.cap = model::LineCap::Round;
    stroke.join = model::LineJoin::Bevel;
    // The StrokeStyle fields are colour, width, dash, join and cap. Dash, cap and join pass
    // through unchanged.
    EXPECT_EQ(
        strokeToStyle(stroke, identity),
        (StrokeStyle{
            model::rgb(0, 0, 1), 1.5, {3, 1}, model::LineJoin::Bevel, model::LineCap::Round}));
    // Without a colour the stroke again gives no style.
    stroke.color.reset();
    EXPECT_FALSE(strokeToStyle(stroke, identity));
}

TEST(SceneBuilder, DashedLineGetsArrowheadsAtBothEnds) {
    Doc doc(1);
    model::ShapeGeometry lineGeometry;
    lineGeometry.kind = model::ShapeKind::Line;
    Item line = model::newShape({10, 20, 100, 0}, lineGeometry);
    auto* data = line.as<model::ShapeData>();
    data->fill = model::solidFill(model::rgb(1, 0, 0)); // never drawn on a line
    // sw_deleted is not defined in the publication.
    data->stroke = model::solidStroke(model::swatchRef("sw_deleted"), 2);
    data->stroke.dash = {4, 2};
    data->stroke.cap = model::LineCap::Square;
    data->arrowStart = model::Arrowhead::Triangle;
    data->arrowEnd = model::Arrowhead::Arrow;
    doc.add(0, line);
    const PageScene scene = buildPageScene(doc.pub, noLayout, 0);
    ASSERT_EQ(scene.nodes.size(), 1u);
    const GroupNode& g = group(scene.nodes[0]);
    // The children are the body, then the start head, then the end head.
    ASSERT_EQ(g.children.size(), 3u);

    const auto& body = std::get<PathNode>(g.children[0].node);
    EXPECT_FALSE(body.fill);
    ASSERT_TRUE(body.stroke);
    // The swatch no longer exists, so the stroke is black.
    EXPECT_EQ(
        *body.stroke,
        (StrokeStyle{model::black(), 2, {4, 2}, model::LineJoin::Miter, model::LineCap::Square}));

    // Head length 3 × 2 + 3 = 9, half width 4.5. The start triangle points left from (0, 0),
    // its tip half a stroke width beyond the line's end.
    const auto& start = std::get<PathNode>(g.children[1].node);
    // The line runs from (0, 0) to (100, 0). The base lies 9 pt in at x 9 with corners at ±4.5,
    // and the tip at x −1 sits half the width of 2 past the start.
    EXPECT_EQ(start.path, (model::Path{PathCommand::move(-1, 0), PathCommand::line(9, -4.5),
                                       PathCommand::line(9, 4.5), PathCommand::close()}));
    // Triangle heads are filled with the stroke colour and get no stroke.
    EXPECT_EQ(start.fill, solidPaint(model::black()));
    EXPECT_FALSE(start.stroke);

    const auto& end = std::get<PathNode>(g.children[2].node);
    // Arrow heads are open: three points and no close, drawn as a stroke. The tip lies on the
    // line's end at (100, 0), and the arms reach 9 pt back and 4.5 pt out on each side.
    EXPECT_EQ(end.path, (model::Path{PathCommand::move(91, 4.5), PathCommand::line(100, 0),
                                     PathCommand::line(91, -4.5)}));
    EXPECT_FALSE(end.fill);
    // The head's stroke drops the line's dash and uses a round cap, so the chevron is drawn solid.
    EXPECT_EQ(*end.stroke,
              (StrokeStyle{model::black(), 2, {}, model::LineJoin::Miter, model::LineCap::Round}));
}

TEST(SceneBuilder, ArrowheadKinds) {
    // Width 1 gives d = 3 × 1 + 3 = 6, the same rule that gives 9 for width 2 above.
    const StrokeStyle style{
        model::rgb(1, 0, 0), 1, {5, 5}, model::LineJoin::Round, model::LineCap::Square};
    // Pointing down to (0, 10): the normal points to −x. d = 6, f = 3, 0.8·f = 2.4.
    const Point from{0, 0}, to{0, 10};
    // A bar is a single stroked segment across the end, f = 3 on either side of (0, 10).
    const auto bar = arrowHead(model::Arrowhead::Bar, from, to, style);
    ASSERT_EQ(bar.size(), 1u);
    const auto& barPath = std::get<PathNode>(bar[0].node);
    EXPECT_EQ(barPath.path, (model::Path{PathCommand::move(-3, 10), PathCommand::line(3, 10)}));
    // The bar has a butt cap and no dash, whatever the line's cap and dash are.
    EXPECT_EQ(barPath.stroke->cap, model::LineCap::Butt);
    EXPECT_TRUE(barPath.stroke->dash.empty());

    // The square's corners lie 2.4 = 0.8 × f from (0, 10) on each axis, and the fifth command
    // closes it.
    const auto square = arrowHead(model::Arrowhead::Square, from, to, style);
    ASSERT_EQ(square.size(), 1u);
    const auto& squarePath = std::get<PathNode>(square[0].node).path;
    ASSERT_EQ(squarePath.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::abs(squarePath[i].v[0]), 2.4, 1e-9);
        EXPECT_NEAR(std::abs(squarePath[i].v[1] - 10), 2.4, 1e-9);
    }

    // The circle is centred on the end point (0, 10) with radius 2.4. It starts at (2.4, 10), is
    // made of four cubic curves and is filled with the stroke colour.
    const auto circle = arrowHead(model::Arrowhead::Circle, to, to, style);
    ASSERT_EQ(circle.size(), 1u);
    const auto& circlePath = std::get<PathNode>(circle[0].node);
    EXPECT_EQ(circlePath.path.front().op, 'M');
    EXPECT_NEAR(circlePath.path.front().v[0], 2.4, 1e-9);
    EXPECT_NEAR(circlePath.path.front().v[1], 10, 1e-9);
    EXPECT_EQ(std::count_if(circlePath.path.begin(), circlePath.path.end(),
                            [](const PathCommand& c) { return c.op == 'C'; }),
              4);
    EXPECT_EQ(circlePath.fill->color, model::rgb(1, 0, 0));

    // Coincident points point along +x.
    const auto arrow = arrowHead(model::Arrowhead::Arrow, to, to, style);
    // With direction +x and the tip at (0, 10), the first point lies d = 6 back and f = 3 along
    // the normal: (−6, 13).
    EXPECT_EQ(std::get<PathNode>(arrow[0].node).path.front(), PathCommand::move(-6, 13));
    // None gives no nodes.
    EXPECT_TRUE(arrowHead(model::Arrowhead::None, from, to, style).empty());
}

// A line with one glyph run per entry: (x of its first glyph, glyph count, link).
text::LineLayout lineWithRuns(const std::vector<std::tuple<double, int, const char*>>& runs) {
    // Glyphs are 5 pt apart with advance 5, so a run of n glyphs covers 5n pt. With baseline 20,
    // ascent 9 and descent 3, the line box spans y 11 to 23, a height of 12.
    text::LineLayout line;
    line.baseline = 20;
    line.ascent = 9;
    line.descent = 3;
    for (const auto& [x, count, link] : runs) {
        text::GlyphRun r;
        r.fontId = "face";
        // No test publication defines this swatch, so the resolver given to the builder decides
        // the glyph colour.
        r.color = model::swatchRef("sw_missing");
        for (int i = 0; i < count; ++i)
            r.glyphs.push_back(
                {.glyphId = 1, .cluster = i, .x = x + 5.0 * i, .y = 20, .advance = 5});
        // A null link leaves the run unlinked.
        if (link) r.link = link;
        line.runs.push_back(r);
    }
    return line;
}

TEST(SceneBuilder, FrameTextPutsHighlightsUnderAndLinesOverTheGlyphs) {
    text::FrameLayout frame;
    // There are seven runs, and the third has no glyphs.
    text::LineLayout line = lineWithRuns({{0, 2, "https://a.example/"},
                                          {10.3, 2, "https://a.example/"},
                                          {20.3, 0, nullptr},
                                          {30, 1, "https://a.example/"},
                                          {35, 1, nullptr},
                                          {40, 2, "https://b.example/"},
                                          {50, 1, "https://a.example/"}});
    line.decorations = {{text::DecorationKind::Underline, 0, 22, 60, 1, model::rgb(0, 0, 1)},
                        {text::DecorationKind::Highlight, 0, 11, 60, 12, model::rgb(1, 1, 0)}};
    frame.lines.push_back(line);
    std::vector<SceneNode> out;
    // The resolver maps swatch references to green and leaves other colours alone, so the glyphs
    // turn green while the decorations keep their own colours.
    frameTextNodes(SceneContext{[](const model::Color& c) {
                       return c.space == model::ColorSpace::Swatch ? model::rgb(0, 1, 0) : c;
                   }},
                   frame, out);

    // The output is the highlight first, then the six runs that have glyphs (the empty run draws
    // nothing), then the underline, then four links.
    ASSERT_EQ(out.size(), 1u + 6 + 1 + 4);
    const auto& highlight = std::get<PathNode>(out[0].node);
    EXPECT_EQ(highlight.path, rect(0, 11, 60, 12));
    EXPECT_EQ(highlight.fill->color, model::rgb(1, 1, 0));
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(std::get<GlyphsNode>(out[i].node).color, model::rgb(0, 1, 0));
    // The underline is centred on its y of 22 and is 1 pt thick, so it starts at 22 − 0.5 = 21.5.
    EXPECT_EQ(std::get<PathNode>(out[7].node).path, rect(0, 21.5, 60, 1));
    // The first two runs touch (0.3 pt apart) and share a link; the empty run ends merging.
    const std::vector<LinkNode> links = {
        {"https://a.example/", 0, 11, 20.3, 12},
        {"https://a.example/", 30, 11, 5, 12},
        {"https://b.example/", 40, 11, 10, 12},
        {"https://a.example/", 50, 11, 5, 12},
    };
    // The run at 30 stays alone at width 5 because an unlinked run follows it. b.example covers
    // 40–50. The last a.example run at 50 is not joined to the one at 30 because other runs lie
    // between them. All link boxes span the line box: y 11, height 12.
    for (std::size_t i = 0; i < links.size(); ++i)
        EXPECT_EQ(std::get<LinkNode>(out[8 + i].node), links[i]) << i;
}

TEST(SceneBuilder, TableDrawsCellFillsTextAndBordersBetweenDifferentCells) {
    Doc doc(1);
    // A 200 × 100 table with 2 rows and 2 columns, which the model splits into 100 pt columns and
    // 50 pt rows.
    model::NewTable made = model::newTable({20, 30, 200, 100}, 2, 2);
    Item table = made.table;
    table.id = "table";
    auto* data = table.as<model::TableData>();
    data->cells[0][0].fill = model::solidFill(model::rgb(1, 0, 0));
    // Cell (1, 0) spans both columns and cell (1, 1) is marked merged, so the second row is a
    // single cell.
    data->cells[1][0].colSpan = 2;
    data->cells[1][1].merged = true;
    data->cells[1][1].fill = model::solidFill(model::rgb(0, 0, 1)); // merged away: not drawn
    doc.add(0, table);

    // Returns the table group's children, which are in table coordinates.
    auto build = [&](const text::LayoutResult& layout) {
        const PageScene scene = buildPageScene(doc.pub, layout, 0);
        EXPECT_EQ(scene.nodes.size(), 1u);
        const GroupNode& g = group(scene.nodes.at(0));
        EXPECT_EQ(g.transform, model::translate(20, 30));
        return g.children;
    };
    // The strokes of the border paths, in order.
    auto borders = [](const std::vector<SceneNode>& nodes) {
        std::vector<std::string> paths;
        for (const auto& node : nodes)
            if (const auto* path = std::get_if<PathNode>(&node.node); path && path->stroke) {
                // Every border is a black 0.75 pt line with a square cap and no dash.
                EXPECT_EQ(
                    *path->stroke,
                    (StrokeStyle{
                        model::black(), 0.75, {}, model::LineJoin::Miter, model::LineCap::Square}));
                paths.push_back(model::pathToString(path->path));
            }
        return paths;
    };

    // Without a layout the grid comes from the model: rows of 50 pt.
    const auto plain = build(noLayout);
    // One group holds the fill of cell (0, 0), followed by six border lines; cells without a fill
    // add nothing.
    ASSERT_EQ(plain.size(), 1u + 6);
    EXPECT_EQ(group(plain[0]).transform, model::translate(0, 0));
    EXPECT_EQ(std::get<PathNode>(group(plain[0]).children.at(0).node).path, rect(0, 0, 100, 50));
    // Three horizontal lines sit at y 0, 50 and 100. Of the verticals, the middle one at x 100
    // stops at 50: the second row is one merged cell, and no border is drawn inside it.
    EXPECT_EQ(borders(plain),
              (std::vector<std::string>{"M 0 0 L 200 0", "M 0 50 L 200 50", "M 0 100 L 200 100",
                                        "M 0 0 L 0 100", "M 100 0 L 100 50", "M 200 0 L 200 100"}));

    // With a layout whose first row grew to 60 pt and whose cell (0, 1) holds a linked run.
    text::LayoutResult layout;
    text::TableLayout& laid = layout.tables["table"];
    laid.tableId = "table";
    // These heights replace the model's grid, giving 60 + 50 = 110 in total. The merged cell c10
    // starts at y 60 and is 200 wide.
    laid.rowHeights = {60, 50};
    laid.colWidths = {100, 100};
    text::CellLayout c00{0, 0, 0, 0, 100, 60, {}}, c01{0, 1, 100, 0, 100, 60, {}},
        c10{1, 0, 0, 60, 200, 50, {}};
    // Three glyphs from x 4, so the link is 15 wide, sitting on the line box at y 11 with height
    // 12.
    c01.text.lines.push_back(lineWithRuns({{4, 3, "https://cell.example/"}}));
    laid.cells = {c00, c01, c10};
    const auto grown = build(layout);
    // The children are the fill group, one text group for the only cell with lines, then six
    // borders.
    ASSERT_EQ(grown.size(), 1u + 1 + 6);
    EXPECT_EQ(std::get<PathNode>(group(grown[0]).children.at(0).node).path, rect(0, 0, 100, 60));
    const GroupNode& text = group(grown[1]);
    // The text group is translated to the cell's origin (100, 0).
    EXPECT_EQ(text.transform, model::translate(100, 0));
    ASSERT_EQ(text.children.size(), 2u);
    EXPECT_EQ(std::get<LinkNode>(text.children[1].node),
              (LinkNode{"https://cell.example/", 4, 11, 15, 12}));
    // The borders follow the laid-out heights, 60 and 110 instead of 50 and 100.
    EXPECT_EQ(borders(grown),
              (std::vector<std::string>{"M 0 0 L 200 0", "M 0 60 L 200 60", "M 0 110 L 200 110",
                                        "M 0 0 L 0 110", "M 100 0 L 100 60", "M 200 0 L 200 110"}));

    // On the page the cell's first glyph sits at table + cell + glyph position.
    std::vector<Point> glyphs;
    // build returns nodes inside the table group, so the walk starts from the table's
    // translate(20, 30): (20, 30) + (100, 0) + glyph (4, 20) = (124, 50).
    walkScene(
        build(layout),
        [&](const SceneNode& node, const Matrix& matrix) {
            if (const auto* g = std::get_if<GlyphsNode>(&node.node))
                glyphs.push_back(
                    model::applyToPoint(matrix, {g->run.glyphs[0].x, g->run.glyphs[0].y}));
        },
        model::translate(20, 30));
    ASSERT_EQ(glyphs.size(), 1u);
    expectPoint(glyphs[0], {124, 50});
}

// Where each glyph run of the scene starts on the page, with its text and whether it belongs to
// a master item.
struct PlacedRun {
    std::string text;
    Point at;
};
std::vector<PlacedRun> placedRuns(const std::vector<SceneNode>& nodes) {
    // Records each glyph run's text and the page position of its first glyph, using the matrix
    // walkScene builds up; every run must have at least one glyph.
    std::vector<PlacedRun> runs;
    walkScene(nodes, [&](const SceneNode& node, const Matrix& matrix) {
        if (const auto* g = std::get_if<GlyphsNode>(&node.node))
            runs.push_back({model::utf16ToUtf8(g->run.text),
                            model::applyToPoint(matrix, {g->run.glyphs[0].x, g->run.glyphs[0].y})});
    });
    return runs;
}

TEST(SceneBuilder, TextFramesShowTheirRunsAndMasterFramesThePagesFolio) {
    Doc doc(3);
    Item folio = model::newTextFrame({36, 700, 200, 40}, "story_folio");
    folio.id = "text_folio";
    doc.addToMaster(folio);
    model::Run number = run("\xef\xbf\xbc");
    // The page-number field makes layout show the number of the page being drawn in this run's
    // place.
    number.field = model::FieldKind::PageNumber;
    doc.story("story_folio", {run("Page "), number}, {"text_folio"});
    Item body = model::newTextFrame({100, 100, 300, 100}, "story_body");
    body.id = "text_body";
    body.as<model::TextFrameData>()->fill = model::solidFill(model::rgb(1, 1, 0.8));
    doc.add(1, body);
    doc.story("story_body", {run("Hello scene")}, {"text_body"});
    // The layout is computed once for the whole publication and reused for every page scene below.
    const text::LayoutResult layout = text::layoutDocument(doc.pub, testing::shippedRegistry());

    // Pages 1 and 2 both use the master, and each shows its own number, the index + 1: "Page 2"
    // and "Page 3".
    for (int page : {1, 2}) {
        SCOPED_TRACE(page);
        const PageScene scene = buildPageScene(doc.pub, layout, page);
        const GroupNode* master = findItemGroup(scene.nodes, "text_folio");
        ASSERT_NE(master, nullptr);
        EXPECT_TRUE(master->fromMaster);
        std::string shown;
        // Wrapping the master group in a node means only its runs are walked.
        for (const auto& placed : placedRuns({SceneNode{*master}})) {
            shown += placed.text;
            // The first line's glyphs start at the frame's left inset, below its top inset.
            EXPECT_GT(placed.at.y, 704);
            EXPECT_LT(placed.at.y, 740);
        }
        EXPECT_EQ(shown, "Page " + std::to_string(page + 1));
    }

    const PageScene scene = buildPageScene(doc.pub, layout, 1);
    const GroupNode* frame = findItemGroup(scene.nodes, "text_body");
    ASSERT_NE(frame, nullptr);
    // The frame's fill is drawn first, as its 300 × 100 box.
    EXPECT_EQ(std::get<PathNode>(frame->children.at(0).node).path, rect(0, 0, 300, 100));
    const auto runs = placedRuns({SceneNode{*frame}});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "Hello scene");
    // The frame's x of 100 plus the left inset of 4.
    EXPECT_NEAR(runs[0].at.x, 104, 1e-6);
    EXPECT_GT(runs[0].at.y, 104);
    EXPECT_LT(runs[0].at.y, 130);
}

TEST(SceneBuilder, LaidOutTableCellTextSitsInsideItsCell) {
    Doc doc(1);
    model::NewTable made = model::newTable({50, 80, 200, 60}, 2, 2);
    made.table.id = "table";
    // Gives every cell its story; the next call then replaces the story of cell (1, 1), under the
    // same id, with one holding "Cell".
    for (auto& story : made.cellStories)
        doc.pub.stories.put(story.id, std::make_shared<const model::Story>(story));
    // 200 × 60 split 2 × 2 gives 100 × 30 cells, so cell (1, 1) starts at (50 + 100, 80 + 30).
    const std::string cellStory = made.table.as<model::TableData>()->cells[1][1].storyId;
    doc.story(cellStory, {run("Cell")}, {});
    doc.add(0, made.table);
    const text::LayoutResult layout = text::layoutDocument(doc.pub, testing::shippedRegistry());

    const auto runs = placedRuns(buildPageScene(doc.pub, layout, 0).nodes);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text, "Cell");
    // Cell (1, 1) starts at (150, 110) on the page; its text starts at the left inset of 4.
    EXPECT_NEAR(runs[0].at.x, 154, 1e-6);
    EXPECT_GT(runs[0].at.y, 113);
    EXPECT_LT(runs[0].at.y, 140);
}

TEST(SceneBuilder, SceneWrittenAsPdfShowsItsTextAndShapes) {
    Doc doc(1);
    // A 100 × 50 box centred on (150, 125); a quarter turn about that centre makes it 50 wide and
    // 100 high.
    Item red = shape("red", 100, 100, 100, 50);
    red.as<model::ShapeData>()->fill = model::solidFill(model::rgb(1, 0, 0));
    red.as<model::ShapeData>()->stroke = model::noStroke();
    red.rotation = 90; // now covers x 125–175, y 75–175
    doc.add(0, red);
    Item body = model::newTextFrame({100, 300, 300, 60}, "story_body");
    body.id = "text_body";
    doc.add(0, body);
    doc.story("story_body", {run("Scene to paper")}, {"text_body"});
    const text::LayoutResult layout = text::layoutDocument(doc.pub, testing::shippedRegistry());
    // An empty lookup is enough here, since the page has no pictures.
    const AssetLookup assets = lookupOf({});

    const auto result =
        writeScenePdf({buildPageScene(doc.pub, layout, 0)}, testing::shippedRegistry(), assets);
    // A scene made only of shapes and text is expected to convert without warnings.
    EXPECT_TRUE(result.warnings.empty());
    testing::ScratchDir dir;
    const std::string path = dir.file("scene.pdf");
    testing::writeFile(path, result.bytes);

    // pdftotext is a poppler tool. Status 0 means it read the file, and the frame's text must be
    // extractable from it.
    const auto text = testing::run("pdftotext -enc UTF-8 " + path + " -");
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Scene to paper"), std::string::npos) << text.output;
    // Two points lie inside the turned rectangle near its top and bottom. The third, (110, 125),
    // lies inside the unturned box but outside the turned one, so it must stay white.
    for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, std::array<int, 3>>>{
             {150, 80, {255, 0, 0}}, {150, 170, {255, 0, 0}}, {110, 125, {255, 255, 255}}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        const auto pixel = testing::renderedPixel(path, 1, x, y);
        // Each channel of the rendered pixel must be within 3 of the expected value.
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(pixel[i], colour[i], 3) << "channel " << i;
    }
}

} // namespace
} // namespace pagora::output
