/*
 * Checks paragraph and character styles. It covers walking `basedOn` chains, resolving attributes
 * by layering built-in defaults, the style chain and local props, and intersecting records with
 * `commonAttributes`. It also covers how putting, deleting and re-basing styles rewrite the
 * publication. Each test starts from `newPublication`'s built-in styles and builds styles, runs,
 * shared paragraphs and stories with the local helpers. The delete tests keep a copy of the
 * publication from before the change. They compare shared pointers to show that unaffected
 * stories, paragraphs and styles keep the very same objects, while the copy keeps the old values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/NewPublication.h"
#include "model/PublicationJson.h"
#include "model/Styles.h"

using namespace pagora::model;

namespace {

// The style's display name is set equal to its id.
ParagraphStyle paragraphStyle(std::string id, std::optional<std::string> basedOn,
                              std::optional<std::string> next, Json para, Json chars) {
    ParagraphStyle style;
    style.id = id;
    style.name = id;
    style.basedOn = std::move(basedOn);
    style.nextStyleId = std::move(next);
    style.para = std::move(para);
    style.chars = std::move(chars);
    return style;
}

CharacterStyle characterStyle(std::string id, std::optional<std::string> basedOn, Json chars) {
    CharacterStyle style;
    style.id = id;
    style.name = id;
    style.basedOn = std::move(basedOn);
    style.chars = std::move(chars);
    return style;
}

Run run(std::u16string text, std::optional<std::string> styleId = {}, Json props = Json::object()) {
    Run r;
    r.text = std::move(text);
    r.styleId = std::move(styleId);
    r.props = std::move(props);
    return r;
}

// Paragraphs are returned as shared const pointers, so the tests can compare identity after an
// edit.
ParagraphPtr paragraph(std::optional<std::string> styleId, std::vector<Run> runs,
                       Json props = Json::object()) {
    Paragraph p;
    p.styleId = std::move(styleId);
    p.runs = std::move(runs);
    p.props = std::move(props);
    return std::make_shared<const Paragraph>(std::move(p));
}

// Stories are stored keyed by their id, and a second call with the same id replaces the entry.
void addStory(Publication& publication, const std::string& id, std::vector<ParagraphPtr> paras) {
    auto story = std::make_shared<Story>();
    story->id = id;
    story->paragraphs = ParagraphList(std::move(paras));
    publication.stories.put(id, story);
}

// A new publication: the built-in styles and swatches, language en-GB.
Publication stylesFixture() {
    return newPublication();
}

// Reduces a chain of style pointers to their ids so whole chains compare in one expectation.
template <class Ptr> std::vector<std::string> ids(const std::vector<Ptr>& chain) {
    std::vector<std::string> result;
    for (const auto& style : chain)
        result.push_back(style->id);
    return result;
}

} // namespace

TEST(StyleChains, RootFirstEndingAtCyclesAndMissingParents) {
    Publication publication = stylesFixture();
    putParagraphStyle(publication, paragraphStyle("ps_big", "ps_title", {}, {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_orphan", "ps_missing", {}, {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_a", "ps_b", {}, {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_b", "ps_a", {}, {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_self", "ps_self", {}, {}, {}));
    struct Case {
        std::optional<std::string> id;
        std::vector<std::string> chain;
    };
    // Chains are listed root first. A null id resolves to the default `ps_normal`. A missing
    // parent ends the chain at the orphan itself. A cycle stops before any style repeats, so
    // `ps_a` yields `ps_b` then `ps_a`, and a self-based style appears once. An unknown id yields
    // an empty chain.
    const Case cases[] = {
        {std::nullopt, {"ps_normal"}},
        {"ps_title", {"ps_normal", "ps_title"}},
        {"ps_big", {"ps_normal", "ps_title", "ps_big"}},
        {"ps_orphan", {"ps_orphan"}},
        {"ps_a", {"ps_b", "ps_a"}},
        {"ps_b", {"ps_a", "ps_b"}},
        {"ps_self", {"ps_self"}},
        {"ps_unknown", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ids(paragraphStyleChain(publication, c.id)), c.chain) << c.id.value_or("null");
    }

    putCharacterStyle(publication, characterStyle("cs_loud", "cs_strong", {}));
    putCharacterStyle(publication, characterStyle("cs_x", "cs_y", {}));
    putCharacterStyle(publication, characterStyle("cs_y", "cs_x", {}));
    // Unlike paragraph chains, a null character style id gives an empty chain rather than a
    // default style.
    EXPECT_TRUE(characterStyleChain(publication, std::nullopt).empty());
    EXPECT_EQ(ids(characterStyleChain(publication, "cs_loud")),
              (std::vector<std::string>{"cs_strong", "cs_loud"}));
    // The character cycle is cut the same way, so each style appears only once.
    EXPECT_EQ(ids(characterStyleChain(publication, "cs_x")),
              (std::vector<std::string>{"cs_y", "cs_x"}));
}

TEST(StyleResolution, LayersDefaultsStylesAndOverrides) {
    Publication publication = stylesFixture();
    // This title paragraph has one run styled `cs_emphasis` with a local `fontSize` of 40, plus a
    // paragraph-level `spaceAfter` of 3.
    ParagraphPtr title = paragraph("ps_title", {run(u"Big", "cs_emphasis", {{"fontSize", 40}})},
                                   {{"spaceAfter", 3}});

    ParagraphAttributes para = resolveParagraph(publication, *title);
    EXPECT_EQ(para.spaceAfter, 3); // the paragraph's own props win over the style
    EXPECT_FALSE(para.hyphenate);
    EXPECT_EQ(para.lineSpacing, (LineSpacing{LineSpacingMode::Multiple, 1}));
    EXPECT_EQ(para.align, ParagraphAlign::Start); // built-in default below the chain

    // `resolveParagraphChar` gives the paragraph's character attributes with no run applied, so
    // the title style's size of 32 shows.
    CharacterAttributes base = resolveParagraphChar(publication, *title);
    EXPECT_EQ(base.fontSize, 32);
    EXPECT_EQ(base.fontStyle, FontStyle::Normal);

    // The run's own `fontSize` of 40 beats the 32 from the paragraph style, and the remaining
    // values come from the layers beneath the run's props.
    CharacterAttributes chars = resolveRun(publication, *title, title->runs[0]);
    EXPECT_EQ(chars.fontFamily, "Noto Sans");
    EXPECT_EQ(chars.fontWeight, 700);
    EXPECT_EQ(chars.fontStyle, FontStyle::Italic);
    EXPECT_EQ(chars.fontSize, 40);

    // A null style id resolves through the default style.
    putParagraphStyle(publication,
                      paragraphStyle("ps_normal", {}, {}, {{"align", "center"}}, Json::object()));
    // A replacement `ps_normal` with centre alignment shows through for a paragraph that has no
    // style id.
    EXPECT_EQ(resolveParagraph(publication, *paragraph(std::nullopt, {run(u"")})).align,
              ParagraphAlign::Center);
}

TEST(StyleResolution, DerivedCharacterStyleOverridesItsParent) {
    Publication publication = stylesFixture();
    // The derived style overrides the inherited weight with 300 and adds underline on top of
    // `cs_strong`.
    putCharacterStyle(publication, characterStyle("cs_light", "cs_strong",
                                                  {{"fontWeight", 300}, {"underline", true}}));
    ParagraphPtr body = paragraph("ps_body", {run(u"x", "cs_light")});
    CharacterAttributes chars = resolveRun(publication, *body, body->runs[0]);
    EXPECT_EQ(chars.fontWeight, 300);
    EXPECT_TRUE(chars.underline);
    EXPECT_EQ(chars.fontFamily, "Noto Serif"); // from the paragraph style's character part
}

TEST(StyleResolution, ChangeToBaseStyleShowsThroughDerivedStyles) {
    Publication publication = stylesFixture();
    ParagraphPtr title = paragraph("ps_title", {run(u"T")});
    // Before the change, the title run's font family comes from the built-in styles.
    EXPECT_EQ(resolveRun(publication, *title, title->runs[0]).fontFamily, "Noto Sans");

    // Replacing `ps_normal` changes the base of every style derived from it without editing any of
    // them.
    putParagraphStyle(publication, paragraphStyle("ps_normal", {}, {}, {{"spaceBefore", 5}},
                                                  {{"fontFamily", "Noto Serif"}, {"fontSize", 9}}));
    CharacterAttributes chars = resolveRun(publication, *title, title->runs[0]);
    EXPECT_EQ(chars.fontFamily, "Noto Serif"); // inherited from the changed base
    EXPECT_EQ(chars.fontSize, 32);             // still overridden by the title
    EXPECT_EQ(resolveParagraph(publication, *title).spaceBefore, 5);
}

TEST(StyleResolution, CyclicAndDanglingChainsResolveWhatExists) {
    Publication publication = stylesFixture();
    // In a cycle, every style that exists in the walked chain still contributes, so the size comes
    // from `ps_a` and the underline from `ps_b`.
    putParagraphStyle(publication, paragraphStyle("ps_a", "ps_b", {}, {}, {{"fontSize", 14}}));
    putParagraphStyle(publication, paragraphStyle("ps_b", "ps_a", {}, {}, {{"underline", true}}));
    putParagraphStyle(publication,
                      paragraphStyle("ps_orphan", "ps_missing", {}, {{"spaceBefore", 7}}, {}));
    ParagraphPtr cyclic = paragraph("ps_a", {run(u"")});
    CharacterAttributes chars = resolveRun(publication, *cyclic, cyclic->runs[0]);
    EXPECT_EQ(chars.fontSize, 14);
    EXPECT_TRUE(chars.underline);
    // A style whose parent is missing still applies its own props.
    EXPECT_EQ(resolveParagraph(publication, *paragraph("ps_orphan", {run(u"")})).spaceBefore, 7);
}

TEST(StyleResolution, EmptyLanguageTakesThePublicationLanguage) {
    Publication publication = stylesFixture();
    publication.meta.lang = "de-DE";
    // Of the three runs, the first has no lang, the second sets fr-FR and the third sets an empty
    // lang.
    ParagraphPtr p = paragraph(std::nullopt, {run(u"a"), run(u"b", {}, {{"lang", "fr-FR"}}),
                                              run(u"c", {}, {{"lang", ""}})});
    // Both a missing lang and an empty one fall back to the publication's lang. An explicit lang
    // on the run wins.
    EXPECT_EQ(resolveParagraphChar(publication, *p).lang, "de-DE");
    EXPECT_EQ(resolveRun(publication, *p, p->runs[0]).lang, "de-DE");
    EXPECT_EQ(resolveRun(publication, *p, p->runs[1]).lang, "fr-FR");
    EXPECT_EQ(resolveRun(publication, *p, p->runs[2]).lang, "de-DE");
}

TEST(CommonAttributes, KeepsOnlyMembersEveryRecordAgreesOn) {
    struct Case {
        const char* name;
        std::vector<Json> records;
        Json expected;
    };
    // Only keys of the first record survive, and only while every later record holds an equal
    // value. An integral double equals the same integer. Nested objects compare with member order
    // counted. A first record that is not an object gives an empty object, and so does empty
    // input.
    const Case cases[] = {
        {"empty input", {}, Json::object()},
        {"one record",
         {{{"fontSize", 12}, {"underline", true}}},
         {{"fontSize", 12}, {"underline", true}}},
        {"differing value dropped",
         {{{"fontSize", 12}, {"underline", true}}, {{"fontSize", 14}, {"underline", true}}},
         {{"underline", true}}},
        {"missing in a later record dropped",
         {{{"fontSize", 12}, {"underline", true}}, {{"underline", true}}},
         {{"underline", true}}},
        {"missing from the first never appears",
         {{{"underline", true}}, {{"underline", true}, {"fontSize", 12}}},
         {{"underline", true}}},
        {"integral double equals integer",
         {{{"fontSize", 12}}, {{"fontSize", 12.0}}},
         {{"fontSize", 12}}},
        {"nested member order matters",
         {{{"color", {{"space", "rgb"}, {"r", 1}, {"g", 0}, {"b", 0}}}},
          {{"color", {{"space", "rgb"}, {"g", 0}, {"r", 1}, {"b", 0}}}}},
         Json::object()},
        {"a disagreeing third record",
         {{{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}}},
         {{"a", 1}}},
        {"first record not an object", {Json(), {{"a", 1}}}, Json::object()},
    };
    for (const auto& c : cases) {
        // Comparing the written text means the kept value must also serialise exactly like the
        // expected one.
        EXPECT_EQ(writeJson(commonAttributes(c.records)), writeJson(c.expected)) << c.name;
    }
}

TEST(StyleOperations, PutAddsOrReplacesInPlace) {
    Publication publication = stylesFixture();
    // This pointer is kept to check later that storing an equal style leaves the stored node as it
    // was.
    ParagraphStylePtr bodyBefore = *publication.paragraphStyles.find("ps_body");

    // Replacing `ps_title` keeps its place in the ordered map, while the new style is appended at
    // the end.
    putParagraphStyle(publication, paragraphStyle("ps_title", "ps_normal", "ps_body", {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_new", {}, {}, {}, {}));
    putParagraphStyle(publication, *bodyBefore); // equal: the stored node stays

    std::vector<std::string> order;
    for (const auto& [id, style] : publication.paragraphStyles)
        order.push_back(id);
    // Twelve entries are the eleven built-in styles plus `ps_new`, because the two other puts only
    // replaced existing entries.
    ASSERT_EQ(order.size(), 12u);
    EXPECT_EQ(order[2], "ps_title");
    EXPECT_EQ(order.back(), "ps_new");
    EXPECT_EQ((*publication.paragraphStyles.find("ps_title"))->nextStyleId, "ps_body");
    EXPECT_EQ(*publication.paragraphStyles.find("ps_body"), bodyBefore);

    // Replacing `cs_emphasis` keeps it first in order and takes the new character props wholesale.
    putCharacterStyle(publication, characterStyle("cs_emphasis", {}, {{"underline", true}}));
    EXPECT_EQ(publication.characterStyles.begin()->first, "cs_emphasis");
    EXPECT_EQ(writeJson(publication.characterStyles.begin()->second->chars),
              R"({"underline":true})");
}

TEST(StyleOperations, DeletingTheDefaultOrAnUnknownParagraphStyleDoesNothing) {
    Publication publication = stylesFixture();
    addStory(publication, "story_a", {paragraph("ps_normal", {run(u"a")})});
    // Comparing the whole written publication before and after proves both calls changed nothing,
    // including the story that uses `ps_normal`.
    const std::string before = writePublicationJson(publication);
    deleteParagraphStyle(publication, "ps_normal");
    deleteParagraphStyle(publication, "ps_unknown");
    EXPECT_EQ(writePublicationJson(publication), before);
}

TEST(StyleOperations, DeletingAParagraphStyleMovesItsParagraphsAndDependants) {
    Publication publication = stylesFixture();
    // `ps_big` is based on the title and names it as its next style; `ps_h2` names the title as
    // next.
    putParagraphStyle(publication, paragraphStyle("ps_big", "ps_title", "ps_title", {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_h2", "ps_normal", "ps_title", {}, {}));
    ParagraphPtr untouched = paragraph("ps_body", {run(u"body")});
    addStory(publication, "story_a",
             {paragraph("ps_title", {run(u"Title")}), untouched, paragraph("ps_big", {run(u"x")})});
    addStory(publication, "story_b", {paragraph(std::nullopt, {run(u"plain")})});
    const Publication original = publication;

    // Deleting the title re-bases its children on the title's parent and clears every next-style
    // reference to it. Paragraphs that used the title move to the parent. Paragraphs and styles
    // that did not refer to it keep their shared objects.
    deleteParagraphStyle(publication, "ps_title");

    EXPECT_FALSE(publication.paragraphStyles.contains("ps_title"));
    const ParagraphStyle& big = **publication.paragraphStyles.find("ps_big");
    EXPECT_EQ(big.basedOn, "ps_normal");
    EXPECT_EQ(big.nextStyleId, std::nullopt);
    EXPECT_EQ((*publication.paragraphStyles.find("ps_h2"))->nextStyleId, std::nullopt);

    const Story& a = **publication.stories.find("story_a");
    EXPECT_EQ(a.paragraphs[0]->styleId, "ps_normal");
    EXPECT_EQ(a.paragraphs[1], untouched);
    EXPECT_EQ(a.paragraphs[2]->styleId, "ps_big");
    EXPECT_EQ(*publication.stories.find("story_b"), *original.stories.find("story_b"));
    EXPECT_EQ(*publication.paragraphStyles.find("ps_body"),
              *original.paragraphStyles.find("ps_body"));

    // The older version is untouched.
    EXPECT_EQ((*original.stories.find("story_a"))->paragraphs[0]->styleId, "ps_title");
    EXPECT_EQ((*original.paragraphStyles.find("ps_big"))->basedOn, "ps_title");
}

TEST(StyleOperations, ParagraphsOfADeletedStyleWithoutUsableParentGoToTheDefault) {
    struct Case {
        const char* name;
        std::optional<std::string> basedOn;
    };
    // For a root style, paragraphs go to `ps_normal` and the child becomes a root. For a dangling
    // parent, the child takes over that parent id. For a self-based style, the child would end up
    // pointing at the deleted style, so it becomes a root.
    const Case cases[] = {{"root style", std::nullopt},
                          {"dangling parent", "ps_missing"},
                          {"based on itself", "ps_gone"}};
    for (const auto& c : cases) {
        Publication publication = stylesFixture();
        putParagraphStyle(publication, paragraphStyle("ps_gone", c.basedOn, {}, {}, {}));
        putParagraphStyle(publication, paragraphStyle("ps_child", "ps_gone", {}, {}, {}));
        addStory(publication, "story_a", {paragraph("ps_gone", {run(u"a")})});
        deleteParagraphStyle(publication, "ps_gone");
        EXPECT_EQ((*publication.stories.find("story_a"))->paragraphs[0]->styleId, "ps_normal")
            << c.name;
        std::optional<std::string> expectedParent =
            c.basedOn == "ps_gone" ? std::nullopt : c.basedOn;
        EXPECT_EQ((*publication.paragraphStyles.find("ps_child"))->basedOn, expectedParent)
            << c.name;
    }
}

TEST(StyleOperations, DeletingOneOfTwoMutuallyBasedStylesLeavesNoSelfReference) {
    Publication publication = stylesFixture();
    putParagraphStyle(publication, paragraphStyle("ps_a", "ps_b", {}, {}, {}));
    putParagraphStyle(publication, paragraphStyle("ps_b", "ps_a", {}, {}, {}));
    addStory(publication, "story_a", {paragraph("ps_a", {run(u"a")})});
    // `ps_a`'s parent is `ps_b`, so its paragraphs move to `ps_b`. Re-basing `ps_b` on that same
    // parent would make it self-based, so its `basedOn` is cleared.
    deleteParagraphStyle(publication, "ps_a");
    EXPECT_EQ((*publication.paragraphStyles.find("ps_b"))->basedOn, std::nullopt);
    EXPECT_EQ((*publication.stories.find("story_a"))->paragraphs[0]->styleId, "ps_b");
}

TEST(StyleOperations, DeletingACharacterStyleMovesRunsToItsParentAndMergesThem) {
    Publication publication = stylesFixture();
    // The chain is `cs_louder` based on `cs_loud`, which is based on `cs_strong`.
    putCharacterStyle(publication, characterStyle("cs_loud", "cs_strong", {{"underline", true}}));
    putCharacterStyle(publication, characterStyle("cs_louder", "cs_loud", {}));
    ParagraphPtr untouched = paragraph(std::nullopt, {run(u"no style")});
    addStory(publication, "story_a",
             {paragraph(std::nullopt, {run(u"a", "cs_strong"), run(u"b", "cs_loud"),
                                       run(u"c", "cs_loud", {{"fontSize", 9}})}),
              untouched});
    addStory(publication, "story_b", {paragraph(std::nullopt, {run(u"x", "cs_emphasis")})});
    const Publication original = publication;

    // Runs "b" and "c" move to `cs_strong`. Run "b" then equals run "a" and merges with it into
    // "ab", while run "c" keeps its size prop and stays a separate run.
    deleteCharacterStyle(publication, "cs_loud");

    EXPECT_FALSE(publication.characterStyles.contains("cs_loud"));
    EXPECT_EQ((*publication.characterStyles.find("cs_louder"))->basedOn, "cs_strong");
    const Story& a = **publication.stories.find("story_a");
    ASSERT_EQ(a.paragraphs[0]->runs.size(), 2u);
    EXPECT_EQ(a.paragraphs[0]->runs[0].text, u"ab");
    EXPECT_EQ(a.paragraphs[0]->runs[0].styleId, "cs_strong");
    EXPECT_EQ(a.paragraphs[0]->runs[1].styleId, "cs_strong");
    EXPECT_EQ(a.paragraphs[1], untouched);
    EXPECT_EQ(*publication.stories.find("story_b"), *original.stories.find("story_b"));
    EXPECT_EQ((*original.stories.find("story_a"))->paragraphs[0]->runs.size(), 3u);

    // A root style's runs lose their style.
    deleteCharacterStyle(publication, "cs_emphasis");
    EXPECT_EQ((*publication.stories.find("story_b"))->paragraphs[0]->runs[0].styleId, std::nullopt);

    const std::string before = writePublicationJson(publication);
    // An unknown id leaves the written publication identical.
    deleteCharacterStyle(publication, "cs_unknown");
    EXPECT_EQ(writePublicationJson(publication), before);
}

TEST(RunMerging, MergesOnlyEqualNonFieldNeighbours) {
    // U+FFFC is the object replacement character, used here as the text of a page-number field
    // run.
    pagora::model::Run field = run(u"\uFFFC");
    field.field = FieldKind::PageNumber;
    pagora::model::Run linked = run(u"L");
    linked.link = "https://example.org";
    std::vector<pagora::model::Run> runs = {run(u"a"),
                                            run(u"b"),
                                            field,
                                            run(u"c"),
                                            linked,
                                            run(u"d", {}, {{"underline", true}}),
                                            run(u"e", {}, {{"underline", true}})};
    // The call returns true because something merged. "a" and "b" join, and "d" and "e" join
    // because their props are equal. The field run never merges, and the run with a link differs
    // from its plain neighbours.
    EXPECT_TRUE(mergeEqualRuns(runs));
    std::vector<std::u16string> texts;
    for (const auto& r : runs)
        texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"ab", u"\uFFFC", u"c", u"L", u"de"}));
    // A second pass finds no equal neighbours left and reports false.
    EXPECT_FALSE(mergeEqualRuns(runs));
}

namespace {

// A style may not be based on itself or on any of its descendants. A missing parent is allowed.
// Basing `base` on a cycle member is allowed because `base` is not in that cycle, while `loop_a`
// cannot be based on `loop_b`, which descends from it.
TEST(StyleOperations, AStyleCanBeBasedOnlyOnStylesThatDoNotDescendFromIt) {
    Publication p = stylesFixture();
    // base <- child <- grandchild; other stands alone; loop_a and loop_b form a cycle.
    putParagraphStyle(p, paragraphStyle("base", std::nullopt, {}, Json::object(), Json::object()));
    putParagraphStyle(p, paragraphStyle("child", "base", {}, Json::object(), Json::object()));
    putParagraphStyle(p, paragraphStyle("grandchild", "child", {}, Json::object(), Json::object()));
    putParagraphStyle(p, paragraphStyle("other", std::nullopt, {}, Json::object(), Json::object()));
    putParagraphStyle(p, paragraphStyle("loop_a", "loop_b", {}, Json::object(), Json::object()));
    putParagraphStyle(p, paragraphStyle("loop_b", "loop_a", {}, Json::object(), Json::object()));
    struct Case {
        const char* style;
        const char* parent;
        bool allowed;
    };
    for (const Case& c : {Case{"base", "base", false}, Case{"base", "child", false},
                          Case{"base", "grandchild", false}, Case{"base", "other", true},
                          Case{"grandchild", "base", true}, Case{"child", "missing", true},
                          Case{"base", "loop_a", true}, Case{"loop_a", "loop_b", false}})
        EXPECT_EQ(paragraphStyleCanBeBasedOn(p, c.style, c.parent), c.allowed)
            << c.style << " on " << c.parent;
    putCharacterStyle(p, characterStyle("strong", std::nullopt, Json::object()));
    putCharacterStyle(p, characterStyle("stronger", "strong", Json::object()));
    // Character styles follow the same rule, so `strong` cannot be based on its own child
    // `stronger`.
    EXPECT_FALSE(characterStyleCanBeBasedOn(p, "strong", "stronger"));
    EXPECT_TRUE(characterStyleCanBeBasedOn(p, "stronger", "strong"));
}

} // namespace
