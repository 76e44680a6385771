/*
 * Unit tests for the story text operations: run helpers, inserting text and field runs, splitting
 * paragraphs, deleting ranges, character and paragraph formatting, copying and pasting, node
 * sharing, and random edits through History. Small builders make runs, paragraphs and stories, and
 * expectNormalised checks the run shape that every operation must leave behind. Positions give the
 * paragraph index first, then an offset in UTF-16 units, where a field run counts as one unit. The
 * random test gives History a controlled clock, then undoes and redoes every step and compares the
 * written JSON.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/History.h"
#include "model/Ids.h"
#include "model/NewPublication.h"
#include "model/PublicationJson.h"
#include "model/TextOperations.h"
#include "model/Utf.h"

using namespace pagora::model;

namespace {

Run run(std::u16string text, Json props = Json::object(), std::optional<std::string> styleId = {}) {
    Run r;
    r.text = std::move(text);
    r.props = std::move(props);
    r.styleId = std::move(styleId);
    return r;
}

Run field(FieldKind kind, Json props = Json::object()) {
    // A field run holds a single FIELD placeholder unit as its text, so it adds one unit to the
    // paragraph length.
    Run r = run(std::u16string(1, FIELD), std::move(props));
    r.field = kind;
    return r;
}

Paragraph paragraph(std::vector<Run> runs, std::optional<std::string> styleId = {},
                    Json props = Json::object()) {
    Paragraph p;
    p.styleId = std::move(styleId);
    p.props = std::move(props);
    p.runs = std::move(runs);
    return p;
}

// Wraps each paragraph in a shared const node; every story built here has the id story_test.
Story story(std::vector<Paragraph> paragraphs) {
    Story s;
    s.id = "story_test";
    std::vector<ParagraphPtr> nodes;
    for (auto& p : paragraphs)
        nodes.push_back(std::make_shared<const Paragraph>(std::move(p)));
    s.paragraphs = ParagraphList(nodes.begin(), nodes.end());
    return s;
}

// One plain paragraph per text.
Story plainStory(std::vector<std::u16string> texts) {
    std::vector<Paragraph> paragraphs;
    for (auto& text : texts)
        paragraphs.push_back(paragraph({run(text)}));
    return story(std::move(paragraphs));
}

// Returns the plain text of each paragraph, converted to UTF-8 for readable comparisons.
std::vector<std::string> texts(const Story& s) {
    std::vector<std::string> out;
    for (const auto& p : s.paragraphs)
        out.push_back(utf16ToUtf8(paragraphText(*p)));
    return out;
}

const Paragraph& para(const Story& s, int i) {
    return *s.paragraphs[static_cast<size_t>(i)];
}

Json bold() {
    return {{"fontWeight", 700}};
}
Json italic() {
    return {{"fontStyle", "italic"}};
}

// Runs never hold empty text unless a paragraph's only run, and no two neighbours are mergeable.
void expectNormalised(const Story& s) {
    ASSERT_FALSE(s.paragraphs.empty());
    for (const auto& p : s.paragraphs) {
        ASSERT_FALSE(p->runs.empty());
        for (size_t i = 0; i < p->runs.size(); ++i) {
            const Run& r = p->runs[i];
            if (p->runs.size() > 1) {
                // A paragraph with a single run may leave it empty, since an empty paragraph must
                // still carry formatting.
                EXPECT_TRUE(!r.text.empty() || r.field) << "empty run in " << writeJson(toJson(*p));
            }
            if (i > 0) {
                const Run& before = p->runs[i - 1];
                // Runs count as mergeable only when neither is a field and their style, link,
                // extra data and serialised props all match; comparing the written JSON makes
                // member order matter.
                bool mergeable = !r.field && !before.field && r.styleId == before.styleId &&
                                 r.link == before.link && r.extra == before.extra &&
                                 writeJson(r.props) == writeJson(before.props);
                EXPECT_FALSE(mergeable) << "unmerged runs in " << writeJson(toJson(*p));
            }
        }
    }
}

TEST(RunHelpers, RunForFormattingTakesTheCharacterBeforeTheOffset) {
    Paragraph p =
        paragraph({field(FieldKind::PageNumber, bold()), run(u"ab", italic()), run(u"cd", bold())});
    struct Case {
        int offset;
        Json props;
    };
    // The chosen run holds the character before the offset, passing over the field: offsets 0 and
    // 1 both give the italic "ab" run, 3 gives its "b", and 4 gives the "c" of the bold run.
    for (const Case& c : {Case{0, italic()}, Case{1, italic()}, Case{3, italic()}, Case{4, bold()},
                          Case{5, bold()}}) {
        EXPECT_EQ(runForFormatting(p, c.offset).props, c.props) << "offset " << c.offset;
    }
    Paragraph onlyField = paragraph({field(FieldKind::Date, bold())});
    // A paragraph that holds only a field still returns that field run.
    EXPECT_TRUE(runForFormatting(onlyField, 1).field);
}

TEST(RunHelpers, SplitRunsAt) {
    struct Case {
        int offset;
        int index;
        std::vector<std::u16string> runs;
    };
    // The returned index is that of the run starting at the offset. A boundary splits nothing and
    // an offset inside a run splits it. Past the end gives the run count 2, and a negative offset
    // gives 0.
    for (const Case& c :
         {Case{0, 0, {u"ab", u"cd"}}, Case{1, 1, {u"a", u"b", u"cd"}}, Case{2, 1, {u"ab", u"cd"}},
          Case{3, 2, {u"ab", u"c", u"d"}}, Case{4, 2, {u"ab", u"cd"}}, Case{9, 2, {u"ab", u"cd"}},
          Case{-1, 0, {u"ab", u"cd"}}}) {
        Paragraph p = paragraph({run(u"ab", bold()), run(u"cd")});
        p.runs[0].link = "https://example.com/";
        EXPECT_EQ(splitRunsAt(p, c.offset), c.index) << "offset " << c.offset;
        std::vector<std::u16string> got;
        for (const pagora::model::Run& r : p.runs)
            got.push_back(r.text);
        EXPECT_EQ(got, c.runs) << "offset " << c.offset;
        // Both halves of a split run keep its props and its link.
        if (c.offset == 1) {
            EXPECT_EQ(p.runs[1].props, bold());
            EXPECT_EQ(p.runs[1].link, "https://example.com/");
        }
    }
}

TEST(RunHelpers, NormalizeRuns) {
    Paragraph p = paragraph({run(u"", italic()), run(u"a", bold()), run(u"b", bold()),
                             field(FieldKind::PageNumber, bold()), run(u"c", bold())});
    // The leading empty run is dropped, the bold "a" and "b" merge, and the field keeps the last
    // "c" from joining them.
    normalizeRuns(p);
    ASSERT_EQ(p.runs.size(), 3u);
    EXPECT_EQ(p.runs[0].text, u"ab");
    EXPECT_TRUE(p.runs[1].field);
    EXPECT_EQ(p.runs[2].text, u"c");

    // Equal props written in another member order serialise differently and stay apart.
    Paragraph order = paragraph({run(u"a", {{"fontWeight", 700}, {"fontSize", 12}}),
                                 run(u"b", {{"fontSize", 12}, {"fontWeight", 700}})});
    normalizeRuns(order);
    EXPECT_EQ(order.runs.size(), 2u);

    Paragraph links = paragraph({run(u"a"), run(u"b")});
    links.runs[1].link = "https://example.com/";
    normalizeRuns(links);
    EXPECT_EQ(links.runs.size(), 2u);

    // When every run is empty, one is kept: the first, with its props and character style.
    Paragraph empty = paragraph({run(u"", italic(), "cs_emphasis"), run(u"", bold())});
    normalizeRuns(empty);
    ASSERT_EQ(empty.runs.size(), 1u);
    EXPECT_EQ(empty.runs[0].props, italic());
    EXPECT_EQ(empty.runs[0].styleId, "cs_emphasis");
}

TEST(InsertText, LineEndsBecomeParagraphsWithTheStartParagraphsStyle) {
    Story s = story({paragraph({run(u"XY")}, "ps_quote", {{"spaceAfter", 3}})});
    // "\r\n" and a lone "\r" each count as one break, so the three pieces become the paragraphs
    // "Xa", "b" and "cY", and the caret ends after "c" at {2, 1}.
    TextPosition caret = insertText(s, {0, 1}, u"a\r\nb\rc");
    EXPECT_EQ(texts(s), (std::vector<std::string>{"Xa", "b", "cY"}));
    EXPECT_EQ(caret, (TextPosition{2, 1}));
    // Every paragraph made by the insertion copies the starting paragraph's style and props.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(para(s, i).styleId, "ps_quote");
        EXPECT_EQ(para(s, i).props, (Json{{"spaceAfter", 3}}));
    }
    expectNormalised(s);
}

TEST(InsertText, TakesFormattingOfTheTextBeforeOrTheGivenFormat) {
    Story s = story({paragraph({run(u"ab", bold()), run(u"cd", italic())})});
    // Inserted at offset 2, "x" takes the bold of the "b" before it and joins that run.
    insertText(s, {0, 2}, u"x");
    EXPECT_EQ(para(s, 0).runs[0].text, u"abx");
    // At offset 0 there is no character before, and the text joins the first run.
    insertText(s, {0, 0}, u"y");
    EXPECT_EQ(para(s, 0).runs[0].text, u"yabx");
    // An explicit format makes a run of its own between "yabx" and "cd", with exactly the given
    // style and no overrides.
    TextPosition caret = insertText(s, {0, 4}, u"z", RunFormat{"cs_strong", Json::object()});
    EXPECT_EQ(caret, (TextPosition{0, 5}));
    ASSERT_EQ(para(s, 0).runs.size(), 3u);
    EXPECT_EQ(para(s, 0).runs[1].text, u"z");
    EXPECT_EQ(para(s, 0).runs[1].styleId, "cs_strong");
    EXPECT_EQ(para(s, 0).runs[1].props, Json::object());
    // Out-of-range positions are clamped into the story.
    caret = insertText(s, {7, 99}, u"!");
    EXPECT_EQ(caret, (TextPosition{0, 8}));
    EXPECT_EQ(texts(s), (std::vector<std::string>{"yabxzcd!"}));
}

TEST(InsertText, FieldRunTakesTheFormattingAndCountsOneUnit) {
    Story s = story({paragraph({run(u"ab", bold())})});
    // The field takes the bold of the "a" before it, splits "ab" into three runs, and moves the
    // caret forward by one unit.
    TextPosition caret = insertFieldRun(s, {0, 1}, FieldKind::PageCount);
    EXPECT_EQ(caret, (TextPosition{0, 2}));
    ASSERT_EQ(para(s, 0).runs.size(), 3u);
    EXPECT_EQ(para(s, 0).runs[1].field, FieldKind::PageCount);
    EXPECT_EQ(para(s, 0).runs[1].props, bold());
}

TEST(SplitParagraph, NextStyleAtTheEndAndNeverADropCap) {
    const Json props = {{"align", "center"}, {"dropCap", {{"lines", 3}, {"chars", 1}}}};
    Story s = story({paragraph({run(u"Title", bold())}, "ps_title", props)});
    // Splitting at the end starts the new paragraph with the next style and no overrides, but its
    // empty run keeps the bold of the text before it.
    TextPosition start = splitParagraph(s, {0, 5}, std::string("ps_normal"));
    EXPECT_EQ(start, (TextPosition{1, 0}));
    EXPECT_EQ(para(s, 1).styleId, "ps_normal");
    EXPECT_EQ(para(s, 1).props, Json::object());
    EXPECT_EQ(para(s, 1).runs[0].props, bold()); // what is typed next stays bold

    Story middle = story({paragraph({run(u"Title", bold())}, "ps_title", props)});
    // Splitting in the middle keeps the style and props on both halves, except that the drop cap
    // stays only with the first.
    splitParagraph(middle, {0, 2}, std::string("ps_normal"));
    EXPECT_EQ(texts(middle), (std::vector<std::string>{"Ti", "tle"}));
    EXPECT_EQ(para(middle, 1).styleId, "ps_title");
    EXPECT_EQ(para(middle, 1).props, (Json{{"align", "center"}}));
    EXPECT_EQ(para(middle, 0).props, props);

    Story same = story({paragraph({run(u"A")}, "ps_title", props)});
    // Even when the next style equals the current one, the drop cap is not carried into the new
    // paragraph.
    splitParagraph(same, {0, 1}, std::string("ps_title"));
    EXPECT_EQ(para(same, 1).props, (Json{{"align", "center"}}));
}

TEST(SplitParagraph, AtTheStartKeepsTheFormattingOfTheEmptyParagraph) {
    Story s = story({paragraph({run(u"ab", bold())})});
    // Splitting at offset 0 leaves an empty first paragraph whose run still carries bold.
    splitParagraph(s, {0, 0});
    EXPECT_EQ(texts(s), (std::vector<std::string>{"", "ab"}));
    EXPECT_EQ(para(s, 0).runs[0].props, bold());
}

TEST(DeleteRange, AcrossParagraphsKeepsTheFirstParagraphsStyle) {
    Story s = story({paragraph({run(u"one")}, "ps_h1"), paragraph({run(u"two")}, "ps_h2"),
                     paragraph({run(u"three", bold())}, "ps_h3"), paragraph({run(u"four")})});
    // The ends may come in either order, and the caret returns at the earlier one. The "o" of the
    // first paragraph joins the "ree" of the third, which keeps its bold run, while "four" stays a
    // paragraph of its own.
    TextPosition at = deleteRange(s, {2, 2}, {0, 1});
    EXPECT_EQ(at, (TextPosition{0, 1}));
    EXPECT_EQ(texts(s), (std::vector<std::string>{"oree", "four"}));
    EXPECT_EQ(para(s, 0).styleId, "ps_h1");
    ASSERT_EQ(para(s, 0).runs.size(), 2u);
    EXPECT_EQ(para(s, 0).runs[1].props, bold());
    expectNormalised(s);
}

TEST(DeleteRange, EverythingLeavesOneEmptyRunWithTheFirstCharactersFormatting) {
    Story s = story({paragraph({run(u"ab", bold()), run(u"cd")}), paragraph({run(u"ef")})});
    // Deleting everything leaves one paragraph with one empty run, formatted like the first
    // deleted character, which is bold here.
    deleteRange(s, {0, 0}, {1, 2});
    ASSERT_EQ(s.paragraphs.size(), 1u);
    ASSERT_EQ(para(s, 0).runs.size(), 1u);
    EXPECT_EQ(para(s, 0).runs[0].text, u"");
    EXPECT_EQ(para(s, 0).runs[0].props, bold());

    Story one = story({paragraph({run(u"ab", italic()), run(u"cd")})});
    deleteRange(one, {0, 0}, {0, 4});
    ASSERT_EQ(para(one, 0).runs.size(), 1u);
    EXPECT_EQ(para(one, 0).runs[0].props, italic());
}

TEST(DeleteRange, CollapsedRangeKeepsEveryNode) {
    Story s = plainStory({u"ab", u"cd"});
    Story before = s;
    // A collapsed range returns its position and leaves both paragraph nodes as the same pointers.
    EXPECT_EQ(deleteRange(s, {1, 1}, {1, 1}), (TextPosition{1, 1}));
    EXPECT_EQ(s.paragraphs[0], before.paragraphs[0]);
    EXPECT_EQ(s.paragraphs[1], before.paragraphs[1]);
}

TEST(SetRunProps, RangesCaretsAndEmptyParagraphs) {
    Story s = story({paragraph({run(u"abcd")}), paragraph({run(u"")}), paragraph({run(u"ef")})});
    Story before = s;
    // A caret inside text changes nothing (the editor keeps pending formatting instead).
    setRunProps(s, {0, 2}, {0, 2}, bold());
    EXPECT_EQ(s.paragraphs[0], before.paragraphs[0]);
    // A caret in an empty paragraph formats what will be typed there.
    setRunProps(s, {1, 0}, {1, 0}, bold());
    EXPECT_EQ(para(s, 1).runs[0].props, bold());

    // The range from {0,1} to {2,1} splits "abcd" after "a" and "ef" after "e"; the new props
    // merge into the existing overrides, so the empty paragraph ends both bold and italic.
    setRunProps(s, {0, 1}, {2, 1}, italic(), std::optional<std::string>("cs_emphasis"));
    ASSERT_EQ(para(s, 0).runs.size(), 2u);
    EXPECT_EQ(para(s, 0).runs[1].text, u"bcd");
    EXPECT_EQ(para(s, 0).runs[1].props, italic());
    EXPECT_EQ(para(s, 0).runs[1].styleId, "cs_emphasis");
    EXPECT_EQ(para(s, 1).runs[0].props, (Json{{"fontWeight", 700}, {"fontStyle", "italic"}}));
    EXPECT_EQ(para(s, 2).runs[0].text, u"e");

    // A null member removes the override; an empty style change clears the character style.
    setRunProps(s, {0, 0}, {2, 2}, {{"fontStyle", nullptr}}, std::optional<std::string>());
    EXPECT_EQ(texts(s), (std::vector<std::string>{"abcd", "", "ef"}));
    // With the italic override and the style gone, "a" and "bcd" become mergeable again and join
    // into one run.
    EXPECT_EQ(para(s, 0).runs.size(), 1u);
    EXPECT_EQ(para(s, 0).runs[0].styleId, std::nullopt);
    // Removing fontStyle leaves the empty paragraph's bold in place.
    EXPECT_EQ(para(s, 1).runs[0].props, bold());
    EXPECT_EQ(para(s, 2).runs.size(), 1u);
    expectNormalised(s);
}

TEST(ClearRunFormatting, ClearsPropsAndOptionallyStyles) {
    Story s = story({paragraph({run(u"ab", bold(), "cs_strong"), run(u"cd", italic())})});
    // A caret clears nothing, so the runs stay as they were.
    clearRunFormatting(s, {0, 1}, {0, 1});
    EXPECT_EQ(para(s, 0).runs.size(), 2u);
    // Clearing "b" and "c" splits both runs into "a", "b", "c" and "d"; ClearStyle::No keeps
    // cs_strong on "b" while emptying its props.
    clearRunFormatting(s, {0, 1}, {0, 3}, ClearStyle::No);
    ASSERT_EQ(para(s, 0).runs.size(), 4u);
    EXPECT_EQ(para(s, 0).runs[1].styleId, "cs_strong");
    EXPECT_EQ(para(s, 0).runs[1].props, Json::object());
    // A full clear, styles included, leaves runs that merge into one.
    clearRunFormatting(s, {0, 0}, {0, 4});
    ASSERT_EQ(para(s, 0).runs.size(), 1u);
    EXPECT_EQ(para(s, 0).runs[0].styleId, std::nullopt);
}

TEST(ParagraphRanges, OrderedClampedAndNullRemoves) {
    Story s = story({paragraph({run(u"a")}, "ps_h1", {{"align", "center"}}), paragraph({run(u"b")}),
                     paragraph({run(u"c")})});
    // Paragraph indexes are ordered and clamped, so 9 to 1 becomes 1 to 2 and paragraph 0 is left
    // untouched.
    setParagraphPropsRange(s, 9, 1, {{"spaceBefore", 6}});
    EXPECT_EQ(para(s, 0).props, (Json{{"align", "center"}}));
    EXPECT_EQ(para(s, 2).props, (Json{{"spaceBefore", 6}}));
    // A null member removes that override, leaving the props empty.
    setParagraphPropsRange(s, 2, 2, {{"spaceBefore", nullptr}});
    EXPECT_EQ(para(s, 2).props, Json::object());

    // -3 clamps to 0, and setting a style clears the paragraph's props by default.
    setParagraphStyleRange(s, -3, 0, std::string("ps_quote"));
    EXPECT_EQ(para(s, 0).styleId, "ps_quote");
    EXPECT_EQ(para(s, 0).props, Json::object());
    setParagraphPropsRange(s, 1, 1, {{"align", "end"}});
    // ClearProps::No keeps the overrides set earlier: spaceBefore from the first call and align
    // from the last.
    setParagraphStyleRange(s, 1, 1, std::nullopt, ClearProps::No);
    EXPECT_EQ(para(s, 1).styleId, std::nullopt);
    EXPECT_EQ(para(s, 1).props, (Json{{"spaceBefore", 6}, {"align", "end"}}));
}

TEST(CopyAndPaste, CopyRangeCutsToTheRange) {
    Story s = story({paragraph({run(u"abc", bold())}, "ps_h1"), paragraph({run(u"def")}),
                     paragraph({run(u"ghi")}, "ps_quote")});
    // The ends may come in either order; the first and last paragraphs are cut to the range but
    // keep their style and run formatting.
    std::vector<Paragraph> copied = copyRange(s, {2, 1}, {0, 1});
    ASSERT_EQ(copied.size(), 3u);
    EXPECT_EQ(paragraphText(copied[0]), u"bc");
    EXPECT_EQ(copied[0].styleId, "ps_h1");
    EXPECT_EQ(copied[0].runs[0].props, bold());
    EXPECT_EQ(paragraphText(copied[1]), u"def");
    EXPECT_EQ(paragraphText(copied[2]), u"g");
    EXPECT_EQ(copied[2].styleId, "ps_quote");

    // A collapsed range still yields one empty paragraph.
    std::vector<Paragraph> collapsed = copyRange(s, {1, 1}, {1, 1});
    ASSERT_EQ(collapsed.size(), 1u);
    EXPECT_EQ(paragraphText(collapsed[0]), u"");
}

TEST(CopyAndPaste, PastingSeveralParagraphsInTheMiddle) {
    Story source = story({paragraph({run(u"one")}, "ps_h1"), paragraph({run(u"two")}, "ps_h2"),
                          paragraph({run(u"three")}, "ps_h3")});
    std::vector<Paragraph> copied = copyRange(source, {0, 0}, storyEnd(source));
    Story s = story({paragraph({run(u"XY")}, "ps_quote", {{"spaceAfter", 2}})});
    // The first pasted paragraph joins "X" and keeps the target's style and props, the last joins
    // "Y" and takes the pasted ps_h3, and the one between keeps ps_h2. The returned end sits after
    // "three", at {2, 5}.
    TextPosition end = insertParagraphs(s, {0, 1}, copied);
    EXPECT_EQ(texts(s), (std::vector<std::string>{"Xone", "two", "threeY"}));
    EXPECT_EQ(end, (TextPosition{2, 5}));
    EXPECT_EQ(para(s, 0).styleId, "ps_quote");
    EXPECT_EQ(para(s, 0).props, (Json{{"spaceAfter", 2}}));
    EXPECT_EQ(para(s, 1).styleId, "ps_h2");
    EXPECT_EQ(para(s, 2).styleId, "ps_h3");
    expectNormalised(s);

    Story single = plainStory({u"XY"});
    // A single paragraph is pasted inline, and the returned end is after "ab", at offset 3.
    EXPECT_EQ(insertParagraphs(single, {0, 1}, {paragraph({run(u"ab", bold())})}),
              (TextPosition{0, 3}));
    EXPECT_EQ(texts(single), (std::vector<std::string>{"XabY"}));
    Story unchanged = plainStory({u"XY"});
    // Pasting nothing leaves the story as it is and returns the given position.
    EXPECT_EQ(insertParagraphs(unchanged, {0, 1}, {}), (TextPosition{0, 1}));
}

// The paragraphs an operation does not touch keep their nodes.
TEST(Sharing, UntouchedParagraphsAndStoriesKeepTheirNodes) {
    // Pointer comparisons of the paragraph nodes show which ones an operation rebuilt.
    Story s = plainStory({u"a", u"b", u"c", u"d"});
    Story before = s;
    insertText(s, {1, 1}, u"x");
    EXPECT_EQ(s.paragraphs[0], before.paragraphs[0]);
    EXPECT_NE(s.paragraphs[1], before.paragraphs[1]);
    EXPECT_EQ(s.paragraphs[2], before.paragraphs[2]);
    EXPECT_EQ(s.paragraphs[3], before.paragraphs[3]);

    // Formatting with a value the text already has builds no new node.
    Story formatted = story({paragraph({run(u"ab", bold())})});
    ParagraphPtr node = formatted.paragraphs[0];
    setRunProps(formatted, {0, 0}, {0, 2}, bold());
    EXPECT_EQ(formatted.paragraphs[0], node);
}

// Random edits through the history: undoing everything gives the original document, redoing
// everything the final one, and every intermediate story stays normalised.
class RandomEdits : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomEdits, UndoAllAndRedoAllRestoreTheDocument) {
    int64_t now = 1'000'000;
    // History reads time through setClock; the test advances now itself so the timing is
    // reproducible.
    setClock([&] { return now; });
    std::mt19937 random(GetParam());
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    Publication start = newPublication();
    // The empty third paragraph lets edits start in a paragraph that has no text.
    Story initial = story({paragraph({run(u"Hello ", bold()), run(u"world")}, "ps_h1"),
                           paragraph({run(u"second line")}), paragraph({run(u"")})});
    initial.id = "story_r";
    start.stories.put(initial.id, std::make_shared<const Story>(initial));
    PublicationPtr publication = std::make_shared<const Publication>(std::move(start));
    const std::string original = writePublicationJson(*publication);

    // The pieces cover plain text, both kinds of line break, a combining mark, a surrogate pair
    // and nothing at all.
    const std::vector<std::u16string> pieces = {
        u"a", u"xyz", u"\n", u"b\r\nc", u"\u00e9\u0301", u"\U0001F600", u""};
    // The formats include a null member, which removes an override, and two overrides at once.
    const std::vector<Json> formats = {
        bold(), italic(), {{"fontWeight", nullptr}}, {{"fontSize", 14}, {"underline", true}}};
    History history;
    std::vector<Paragraph> clipboard;
    auto randomPosition = [&](const Story& s) {
        int p = pick(0, static_cast<int>(s.paragraphs.size()) - 1);
        return TextPosition{p, pick(0, paragraphLength(para(s, p)))};
    };
    for (int step = 0; step < 150; ++step) {
        // Gaps of 50 or 2000 vary the time History sees between edits that share a key.
        now += pick(0, 1) ? 50 : 2000;
        const int kind = pick(0, 9);
        // Positions are drawn from the story as it is before this edit, so each one lies inside
        // it.
        const Story& current = **publication->stories.find("story_r");
        TextPosition a = randomPosition(current);
        TextPosition b = randomPosition(current);
        const std::u16string piece = pieces[static_cast<size_t>(pick(0, 6))];
        const Json props = formats[static_cast<size_t>(pick(0, 3))];
        // The copy is taken before the edit runs; case 7 then pastes it at b.
        if (kind == 7) clipboard = copyRange(current, a, b);
        std::optional<std::string> key;
        // Insertions and splits share the key "typing" and deletions use "delete"; the other edits
        // go in without a key.
        if (kind <= 1) key = "typing";
        if (kind == 2) key = "delete";
        publication = history.apply(
            publication,
            [&](Publication& working) {
                editStory(working, "story_r", [&](Story& s) {
                    switch (kind) {
                    case 0:
                        insertText(s, a, piece);
                        break;
                    case 1:
                        splitParagraph(s, a, std::string("ps_normal"));
                        break;
                    case 2:
                        deleteRange(s, a, b);
                        break;
                    case 3:
                        setRunProps(s, a, b, props);
                        break;
                    case 4:
                        clearRunFormatting(s, a, b);
                        break;
                    case 5:
                        setParagraphPropsRange(s, a.para, b.para, {{"align", "center"}});
                        break;
                    case 6:
                        setParagraphStyleRange(s, a.para, b.para, std::string("ps_quote"));
                        break;
                    case 7:
                        insertParagraphs(s, b, clipboard);
                        break;
                    case 8:
                        insertFieldRun(s, a, FieldKind::PageNumber);
                        break;
                    default:
                        insertText(s, a, piece, RunFormat{"cs_strong", props});
                        break;
                    }
                });
            },
            {"Edit", key, {}, {}});
        expectNormalised(**publication->stories.find("story_r"));
        if (::testing::Test::HasFailure()) return;
    }
    const std::string final = writePublicationJson(*publication);

    // Counted after all the steps, so it reflects however History grouped them.
    const size_t steps = history.undoCount();
    // Undoes until History has nothing left; the document must then equal the starting JSON, with
    // every step available to redo.
    while (auto undone = history.undo(publication))
        publication = undone->publication;
    EXPECT_EQ(writePublicationJson(*publication), original);
    EXPECT_EQ(history.redoCount(), steps);
    while (auto redone = history.redo(publication))
        publication = redone->publication;
    EXPECT_EQ(writePublicationJson(*publication), final);
    // Clears the test clock set at the start.
    setClock({});
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, ::testing::Values(1u, 7u, 42u, 2026u, 90210u));

} // namespace
