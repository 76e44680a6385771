/*
 * Checks the colour model: hex parsing, resolving swatch references with tints against a swatch
 * list or a publication, conversion between CMYK and RGBA, CSS and hex text, and the swatch edits
 * putSwatch and deleteSwatch. Most tests share one five-entry swatch table, kSwatches, and one
 * entry holds a reference to another swatch so the tests can show that such chains are not
 * followed. The deletion tests build a publication with swatchFixture that places references in
 * shapes, tables, custom items, unknown item extras, a master group, text runs and styles. They
 * then compare node pointers to show which subtrees were rebuilt and which are still shared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/ColorResolution.h"
#include "model/PublicationJson.h"

using namespace pagora::model;

namespace {

// Builds a swatch whose name equals its id; the id is copied into both fields rather than moved,
// because it is read twice.
Swatch swatch(std::string id, Color color) {
    Swatch s;
    s.id = id;
    s.name = id;
    s.color = std::move(color);
    return s;
}

// Swatch list read by most tests below. sw_glass carries alpha 0.4 so tints can be shown to keep
// alpha. sw_loop points at sw_rgb so a swatch holding a reference can be shown to resolve to
// black.
const std::vector<Swatch> kSwatches = {
    swatch("sw_black", cmyk(0, 0, 0, 1)),   swatch("sw_rgb", rgb(0.2, 0.4, 0.6)),
    swatch("sw_cmyk", cmyk(0, 1, 1, 0)),    swatch("sw_glass", rgb(0, 0.5, 1, 0.4)),
    swatch("sw_loop", swatchRef("sw_rgb")),
};

// Compares colour space, all seven channels within 1e-9, and whether alpha is present. Channels
// outside the colour's own space are compared too, so a resolved colour must leave them at the
// values the rgb() or cmyk() builder sets.
void expectColor(const Color& actual, const Color& expected, const std::string& label) {
    ASSERT_EQ(actual.space, expected.space) << label;
    const double channels[][2] = {{actual.r, expected.r}, {actual.g, expected.g},
                                  {actual.b, expected.b}, {actual.c, expected.c},
                                  {actual.m, expected.m}, {actual.y, expected.y},
                                  {actual.k, expected.k}};
    for (const auto& [a, e] : channels)
        EXPECT_NEAR(a, e, 1e-9) << label;
    // Asserting on presence first stops the test before dereferencing alpha when only one side has
    // it.
    ASSERT_EQ(actual.a.has_value(), expected.a.has_value()) << label;
    if (actual.a) {
        EXPECT_NEAR(*actual.a, *expected.a, 1e-9) << label;
    }
}

} // namespace

// The three-digit form doubles each digit, so #ABC gives 0xaa/255 ≈ 0.667, and the eight-digit
// form adds alpha, 0x80/255 ≈ 0.502. The leading # is optional, surrounding whitespace is trimmed
// and case is ignored. Lengths 4, 5 and 7, a doubled #, non-hex digits, inner spaces, empty input
// and a bare # all give nullopt.
TEST(HexColors, ParsesThreeSixAndEightDigitForms) {
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    const Case cases[] = {
        {"#ABC", rgb(0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0)},
        {"abc", rgb(0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0)},
        {" \t#aAbBcC\n", rgb(0xaa / 255.0, 0xbb / 255.0, 0xcc / 255.0)},
        {"#11223380", rgb(0x11 / 255.0, 0x22 / 255.0, 0x33 / 255.0, 0x80 / 255.0)},
        {"#000000", rgb(0, 0, 0)},
        {"ffffff", rgb(1, 1, 1)},
        {"#abcde", std::nullopt},
        {"#abcd", std::nullopt},
        {"#aabbccd", std::nullopt},
        {"##abc", std::nullopt},
        {"#ggg", std::nullopt},
        {"#12 456", std::nullopt},
        {"", std::nullopt},
        {"#", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Color> parsed = parseHexColor(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) expectColor(*parsed, *c.expected, c.text);
    }
    // Spot checks against plain decimals, independent of the division by 255 used in the table
    // above.
    EXPECT_NEAR(parseHexColor("#ABC")->r, 0.667, 5e-4);
    EXPECT_NEAR(*parseHexColor("#11223380")->a, 0.502, 5e-4);
}

// A tint t mixes an RGB swatch toward white, channel → 1 − t(1 − channel), so sw_rgb's 0.2 at t
// 0.5 gives 1 − 0.5·0.8 = 0.6. CMYK channels are instead multiplied by t. No tint equals tint 1,
// and alpha passes through untouched. Unknown ids and a swatch that itself holds a reference both
// resolve to opaque RGB black, and non-reference colours come back unchanged.
TEST(ColorResolution, ResolvesSwatchReferencesWithTints) {
    struct Case {
        const char* name;
        Color color;
        Color expected;
    };
    const Case cases[] = {
        {"rgb tinted toward paper", swatchRef("sw_rgb", 0.5), rgb(0.6, 0.7, 0.8)},
        {"cmyk channels scaled", swatchRef("sw_cmyk", 0.5), cmyk(0, 0.5, 0.5, 0)},
        {"no tint is the swatch", swatchRef("sw_cmyk"), cmyk(0, 1, 1, 0)},
        {"tint 1 is the swatch", swatchRef("sw_rgb", 1), rgb(0.2, 0.4, 0.6)},
        {"tint 0 of rgb is white", swatchRef("sw_rgb", 0), rgb(1, 1, 1)},
        {"tint keeps alpha", swatchRef("sw_glass", 0.5), rgb(0.5, 0.75, 1, 0.4)},
        {"unknown swatch is black", swatchRef("sw_missing", 0.5), rgb(0, 0, 0)},
        {"swatch holding a reference is black", swatchRef("sw_loop"), rgb(0, 0, 0)},
        {"plain rgb unchanged", rgb(0.1, 0.2, 0.3, 0.5), rgb(0.1, 0.2, 0.3, 0.5)},
        {"plain cmyk unchanged", cmyk(0.1, 0.2, 0.3, 0.4), cmyk(0.1, 0.2, 0.3, 0.4)},
    };
    for (const auto& c : cases)
        expectColor(resolveColor(c.color, kSwatches), c.expected, c.name);

    // The Publication overload must give the same result when the same list is stored in
    // publication.swatches.
    Publication publication;
    publication.swatches = kSwatches;
    expectColor(resolveColor(swatchRef("sw_cmyk", 0.5), publication), cmyk(0, 0.5, 0.5, 0),
                "publication overload");
}

// CMYK converts as channel = (1 − ink)(1 − k): cyan 0.2 with k 0.5 gives r = 0.8·0.5 = 0.4. CMYK
// and RGB without alpha come out with alpha 1. A tinted CMYK reference is resolved first and then
// converted: cmyk(0, 0.5, 0.5, 0) becomes (1, 0.5, 0.5).
TEST(ColorConversion, ToRgbaAndBackToCmyk) {
    struct Case {
        const char* name;
        Color color;
        Rgba expected;
    };
    const Case cases[] = {
        {"cmyk black", cmyk(0, 0, 0, 1), {0, 0, 0, 1}},
        {"cmyk mixed", cmyk(0.2, 0.4, 0.6, 0.5), {0.4, 0.3, 0.2, 1}},
        {"rgb opaque", rgb(0.1, 0.2, 0.3), {0.1, 0.2, 0.3, 1}},
        {"rgb alpha", rgb(0.1, 0.2, 0.3, 0.25), {0.1, 0.2, 0.3, 0.25}},
        {"tinted cmyk swatch", swatchRef("sw_cmyk", 0.5), {1, 0.5, 0.5, 1}},
    };
    for (const auto& c : cases) {
        Rgba rgba = toRgba(c.color, kSwatches);
        EXPECT_NEAR(rgba.r, c.expected.r, 1e-9) << c.name;
        EXPECT_NEAR(rgba.g, c.expected.g, 1e-9) << c.name;
        EXPECT_NEAR(rgba.b, c.expected.b, 1e-9) << c.name;
        EXPECT_NEAR(rgba.a, c.expected.a, 1e-9) << c.name;
    }

    // rgbToCmyk sets k to 1 minus the largest channel and scales each ink by 1/(1 − k). For (0.5,
    // 0.25, 0), k = 0.5 and m = (1 − 0.25 − 0.5)/0.5 = 0.5, while y = 1. Pure black gives k 1 with
    // all inks 0.
    expectColor(rgbToCmyk(0, 0, 0), cmyk(0, 0, 0, 1), "black");
    expectColor(rgbToCmyk(1, 1, 1), cmyk(0, 0, 0, 0), "white");
    expectColor(rgbToCmyk(1, 0, 0), cmyk(0, 1, 1, 0), "red");
    expectColor(rgbToCmyk(0.5, 0.25, 0), cmyk(0, 0.5, 1, 0.5), "brown");
    // A round trip through CMYK with an empty swatch list must restore the RGB values within 1e-9.
    Rgba back = toRgba(rgbToCmyk(0.3, 0.6, 0.9), {});
    EXPECT_NEAR(back.r, 0.3, 1e-9);
    EXPECT_NEAR(back.g, 0.6, 1e-9);
    EXPECT_NEAR(back.b, 0.9, 1e-9);
}

// Channels are scaled by 255, clamped to 0..255 and rounded half up, so 0.5 → 127.5 → 128. CSS
// text appends " / alpha" whenever alpha is present and not 1, printed to three decimals without
// trailing zeros, so 0.0004 prints as 0. Hex text never carries alpha. For the tinted sw_rgb,
// 0.7·255 = 178.5 rounds to 179.
TEST(ColorText, CssAndHexForms) {
    struct Case {
        Color color;
        const char* css;
        const char* hex;
    };
    const Case cases[] = {
        {cmyk(0, 0, 0, 1), "rgb(0 0 0)", "#000000"},
        {rgb(1, 0, 0, 0.25), "rgb(255 0 0 / 0.25)", "#ff0000"},
        {rgb(0.5, 0.5, 0.5), "rgb(128 128 128)", "#808080"}, // 127.5 rounds up
        {rgb(1.5, -0.2, 1), "rgb(255 0 255)", "#ff00ff"},    // channels clamped
        {rgb(0, 0, 0, 1.0 / 3), "rgb(0 0 0 / 0.333)", "#000000"},
        {rgb(0, 0, 0, 0.0004), "rgb(0 0 0 / 0)", "#000000"},
        {rgb(0, 0, 0, 1), "rgb(0 0 0)", "#000000"},
        {swatchRef("sw_rgb", 0.5), "rgb(153 179 204)", "#99b3cc"},
        {swatchRef("sw_glass"), "rgb(0 128 255 / 0.4)", "#0080ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cssColor(c.color, kSwatches), c.css);
        EXPECT_EQ(hexColorString(c.color, kSwatches), c.hex);
    }
}

// putSwatch replaces a swatch with the same id at its existing index and otherwise appends. A
// colour that is a swatch reference is stored already resolved, so sw_c holds sw_b tinted by half:
// rgb(0.5, 1, 0.5).
TEST(SwatchOperations, PutReplacesInPlaceOrAppends) {
    Publication publication;
    publication.swatches = {swatch("sw_a", rgb(1, 0, 0)), swatch("sw_b", rgb(0, 1, 0))};
    putSwatch(publication, swatch("sw_a", cmyk(0, 0, 0, 0.5)));
    putSwatch(publication, swatch("sw_c", swatchRef("sw_b", 0.5))); // stored resolved
    ASSERT_EQ(publication.swatches.size(), 3u);
    EXPECT_EQ(publication.swatches[0].id, "sw_a");
    expectColor(publication.swatches[0].color, cmyk(0, 0, 0, 0.5), "replaced");
    EXPECT_EQ(publication.swatches[2].id, "sw_c");
    expectColor(publication.swatches[2].color, rgb(0.5, 1, 0.5), "appended");
}

namespace {

// Every item gets a 10 × 10 size. The type string and the data variant are set independently, so a
// test can pair an unrecognised type with empty data.
Item baseItem(std::string id, std::string type, ItemData data) {
    Item item;
    item.id = std::move(id);
    item.type = std::move(type);
    item.width = 10;
    item.height = 10;
    item.data = std::move(data);
    return item;
}

// Wraps the shape in a shared const Item, the form that page item lists hold.
ItemPtr shape(std::string id, Fill fill, Stroke stroke) {
    ShapeData data;
    data.fill = std::move(fill);
    data.stroke = std::move(stroke);
    return std::make_shared<const Item>(baseItem(std::move(id), "shape", data));
}

// Places stop i at position i, so a two-colour gradient has stops at 0 and 1.
Fill linear(std::vector<Color> colors) {
    Fill fill;
    fill.type = FillType::Linear;
    for (size_t i = 0; i < colors.size(); ++i) {
        fill.stops.push_back({double(i), colors[i], Json::object()});
    }
    return fill;
}

PagePtr page(std::string id, ItemList items) {
    auto p = std::make_shared<Page>();
    p->id = std::move(id);
    p->items = std::move(items);
    return p;
}

// Makes one run per props object, with one-letter texts "a", "b", … in order, so runs that merge
// show up as joined text such as "ab".
ParagraphPtr paragraph(std::vector<Json> runProps) {
    Paragraph p;
    for (size_t i = 0; i < runProps.size(); ++i) {
        pagora::model::Run run;
        run.text = std::u16string(1, char16_t(u'a' + i));
        run.props = runProps[i];
        p.runs.push_back(run);
    }
    return std::make_shared<const Paragraph>(std::move(p));
}

StoryPtr story(std::string id, std::vector<ParagraphPtr> paragraphs) {
    auto s = std::make_shared<Story>();
    s->id = std::move(id);
    s->paragraphs = ParagraphList(std::move(paragraphs));
    return s;
}

// A swatch reference written as JSON, the form references take in run props, style attributes and
// item extras.
Json ref(const char* id, std::optional<double> tint = std::nullopt) {
    return toJson(swatchRef(id, tint));
}

// A publication in which the swatch "sw_red" is used in every kind of place, and "sw_blue" in a
// few, so a deletion shows both what changes and what must stay shared.
Publication swatchFixture() {
    Publication publication;
    publication.swatches = {swatch("sw_red", rgb(0.85, 0.12, 0.15)),
                            swatch("sw_blue", rgb(0.1, 0.3, 0.75)),
                            swatch("sw_key", cmyk(0, 0, 0, 1))};

    // A 1 × 1 table whose cell fill is sw_red at tint 0.5 and whose first horizontal border uses
    // sw_red; every other border is plain black.
    TableData table;
    table.rows = {{10, Json::object()}};
    table.cols = {{10, Json::object()}};
    TableCell cell;
    cell.storyId = "story_cell";
    cell.fill = solidFill(swatchRef("sw_red", 0.5));
    table.cells = {{cell}};
    table.borders.horizontal = {{swatchRef("sw_red"), 1, Json::object()},
                                {black(), 1, Json::object()}};
    table.borders.vertical = {{black(), 1, Json::object()}, {black(), 1, Json::object()}};

    CustomData custom;
    custom.kind = "star";
    custom.fill = solidFill(swatchRef("sw_red"));

    // An item with an unrecognised type and no data; its only reference sits in the nested JSON
    // under extra.
    Item unknown = baseItem("thing_1", "hologram", std::monostate{});
    unknown.extra = {{"glow", {{"colors", Json::array({ref("sw_red", 0.5)})}}}};

    // Uses only sw_blue, so deleting sw_red must leave this node shared.
    ItemPtr blueShape = shape("shape_blue", solidFill(swatchRef("sw_blue")), noStroke());
    publication.pages = {
        page("page_1",
             {shape("shape_red", solidFill(swatchRef("sw_red", 0.5)),
                    solidStroke(swatchRef("sw_red"), 2)),
              blueShape, std::make_shared<const Item>(baseItem("table_1", "table", table)),
              std::make_shared<const Item>(baseItem("custom_1", "custom", custom)),
              std::make_shared<const Item>(unknown)}),
        page("page_2", {shape("shape_plain", solidFill(rgb(0, 1, 0)), noStroke())}),
    };

    GroupData group;
    group.children = {
        shape("shape_gradient", linear({swatchRef("sw_blue"), swatchRef("sw_red")}), noStroke())};
    // The reference on this master sits two levels down, in a gradient stop of a shape inside a
    // group on the left side. plainMaster has none.
    auto master = std::make_shared<MasterPage>();
    master->id = "master_a";
    master->left = MasterLeftSide{};
    master->left->items = {std::make_shared<const Item>(baseItem("group_1", "group", group))};
    auto plainMaster = std::make_shared<MasterPage>();
    plainMaster->id = "master_b";
    publication.masters = {master, plainMaster};

    // Run 0 refers to sw_red and run 1 already holds sw_red's colour, so once the reference is
    // replaced the two runs are equal and merge. The third run uses sw_blue, and the second
    // paragraph has no reference at all.
    Json red = toJson(rgb(0.85, 0.12, 0.15));
    publication.stories.put("story_a",
                            story("story_a", {paragraph({{{"color", ref("sw_red")}},
                                                         {{"color", red}},
                                                         {{"highlight", ref("sw_blue")}}}),
                                              paragraph({{{"underline", true}}})}));
    publication.stories.put("story_b",
                            story("story_b", {paragraph({{{"color", ref("sw_blue")}}})}));

    // ps_title uses sw_red at tint 0.25; ps_normal has no character attributes and must stay
    // shared.
    ParagraphStyle title;
    title.id = "ps_title";
    title.chars = {{"color", ref("sw_red", 0.25)}};
    publication.paragraphStyles.put(title.id, std::make_shared<const ParagraphStyle>(title));
    ParagraphStyle normal;
    normal.id = "ps_normal";
    publication.paragraphStyles.put(normal.id, std::make_shared<const ParagraphStyle>(normal));
    CharacterStyle mark;
    mark.id = "cs_mark";
    mark.chars = {{"highlight", ref("sw_red")}};
    publication.characterStyles.put(mark.id, std::make_shared<const CharacterStyle>(mark));
    return publication;
}

} // namespace

TEST(SwatchOperations, DeletingASwatchReplacesEveryReferenceByItsColour) {
    Publication publication = swatchFixture();
    // Copying the publication copies the page and master pointer vectors, so both publications
    // start out sharing their nodes; the identity checks below rely on this.
    const Publication original = publication;
    const std::string originalJson = writePublicationJson(original);

    deleteSwatch(publication, "sw_red");

    ASSERT_EQ(publication.swatches.size(), 2u);
    EXPECT_EQ(publication.swatches[0].id, "sw_blue");
    const Color red = rgb(0.85, 0.12, 0.15);
    const Color halfRed = rgb(0.925, 0.56, 0.575);

    const ItemList& items = publication.pages[0]->items;
    const auto& redShape = *items[0]->as<ShapeData>();
    expectColor(redShape.fill.color, halfRed, "tinted solid fill");
    expectColor(*redShape.stroke.color, red, "stroke");
    EXPECT_EQ(items[1], original.pages[0]->items[1]) << "a shape with another swatch is shared";
    const auto& table = *items[2]->as<TableData>();
    expectColor(table.cells[0][0].fill.color, halfRed, "cell fill");
    expectColor(*table.borders.horizontal[0].color, red, "border");
    expectColor(items[3]->as<CustomData>()->fill->color, red, "custom fill");
    // Extras are compared as written JSON, so the reference inside the nested array must have
    // become the resolved colour object.
    EXPECT_EQ(writeJson(items[4]->extra),
              writeJson(Json{{"glow", {{"colors", Json::array({toJson(halfRed)})}}}}));

    // A gradient stop inside a group on a master's left side.
    const auto& gradient =
        publication.masters[0]->left->items[0]->as<GroupData>()->children[0]->as<ShapeData>()->fill;
    expectColor(gradient.stops[1].color, red, "gradient stop");
    EXPECT_EQ(gradient.stops[0].color, swatchRef("sw_blue"));

    // Text: run overrides (which then merge with an equal neighbour) and style attributes.
    const Story& a = **publication.stories.find("story_a");
    // Run "a", now plain red, merges with run "b", already red, leaving "ab" and the highlight run
    // "c".
    ASSERT_EQ(a.paragraphs[0]->runs.size(), 2u);
    EXPECT_EQ(a.paragraphs[0]->runs[0].text, u"ab");
    EXPECT_EQ(writeJson(a.paragraphs[0]->runs[0].props), writeJson(Json{{"color", toJson(red)}}));
    EXPECT_EQ(a.paragraphs[1], (*original.stories.find("story_a"))->paragraphs[1]);
    EXPECT_EQ(writeJson((*publication.paragraphStyles.find("ps_title"))->chars),
              writeJson(Json{{"color", toJson(rgb(0.9625, 0.78, 0.7875))}}));
    EXPECT_EQ(writeJson((*publication.characterStyles.find("cs_mark"))->chars),
              writeJson(Json{{"highlight", toJson(red)}}));

    // Nodes without a reference keep their identity.
    EXPECT_EQ(publication.pages[1], original.pages[1]);
    EXPECT_EQ(publication.masters[1], original.masters[1]);
    EXPECT_EQ(*publication.stories.find("story_b"), *original.stories.find("story_b"));
    EXPECT_EQ(*publication.paragraphStyles.find("ps_normal"),
              *original.paragraphStyles.find("ps_normal"));

    // The older version still reads as it did.
    EXPECT_EQ(writePublicationJson(original), originalJson);
    // No serialised field may still name the deleted swatch.
    EXPECT_EQ(writePublicationJson(publication).find("\"sw_red\""), std::string::npos);
}

// An id with no swatch leaves the swatch list equal, the page and master pointers unchanged and
// the JSON identical.
TEST(SwatchOperations, DeletingAnUnknownSwatchDoesNothing) {
    Publication publication = swatchFixture();
    const Publication original = publication;
    deleteSwatch(publication, "sw_missing");
    EXPECT_EQ(publication.swatches, original.swatches);
    EXPECT_EQ(publication.pages, original.pages);
    EXPECT_EQ(publication.masters, original.masters);
    EXPECT_EQ(writePublicationJson(publication), writePublicationJson(original));
}

// A CMYK swatch is replaced in CMYK and tinted by scaling, so key 1 at tint 0.4 gives k 0.4 rather
// than an RGB mix toward white.
TEST(SwatchOperations, DeletingACmykSwatchKeepsTintedCmykValues) {
    Publication publication = swatchFixture();
    publication.pages = {
        page("page_1", {shape("shape_key", solidFill(swatchRef("sw_key", 0.4)), noStroke())})};
    deleteSwatch(publication, "sw_key");
    expectColor(publication.pages[0]->items[0]->as<ShapeData>()->fill.color, cmyk(0, 0, 0, 0.4),
                "tinted key");
}
