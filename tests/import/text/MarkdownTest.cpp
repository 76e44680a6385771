// The Markdown dialect: block and inline rules, bounded nesting, and the CommonMark examples of
// ../shared/corpora/commonmark/spec.json (commonmark-spec 0.31.2) as hostile-enough input.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "import/text/Markdown.h"
#include "model/Json.h"
#include "model/Utf.h"
#include "tests/import/text/ParagraphDescription.h"

namespace {

using namespace pagora::import::text;

// One table row: the name becomes the test-name suffix through the lambda after each value list,
// the Markdown is written as UTF-8 and the expected text uses the describe() form from
// ParagraphDescription.h.
struct MarkdownCase {
    const char* name;
    const char* markdown;
    const char* expected;
};

class MarkdownTable : public testing::TestWithParam<MarkdownCase> {};

// markdownToParagraphs takes UTF-16, so the UTF-8 literal is converted first. Only the paragraphs
// are compared; warnings are checked in separate tests.
TEST_P(MarkdownTable, Converts) {
    const Converted converted =
        markdownToParagraphs(pagora::model::utf8ToUtf16(GetParam().markdown));
    EXPECT_EQ(describe(converted.paragraphs), GetParam().expected);
}

// Block cases. "##Not" has no space after the hashes, so it stays an unstyled paragraph. "####
// Four ###" comes out as ps_h3 with the closing hashes removed. Two trailing spaces or a backslash
// end a line with U+2028, and a plain line end becomes a space. In code, a tab becomes four spaces
// and each line is its own spaceAfter-0 paragraph; an empty code line keeps an empty run. Deeper
// list levels add 14 to indentStart (28, then 42), and a list starting at 3 or using ")" carries
// its own list object on the first item only.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownTable,
    testing::Values(
        MarkdownCase{"AtxHeadings", "# Title\n#### Four ###\n##Not",
                     "ps_h1: Title\nps_h3: Four\n-: ##Not"},
        MarkdownCase{"SetextHeadings", "Big\n===\nSmall\n---", "ps_h1: Big\nps_h2: Small"},
        MarkdownCase{"ParagraphLinesJoin", "one\n  two  \nthree\\\nfour  ",
                     "-: one two\u2028three\u2028four"},
        MarkdownCase{"FencedCodeKeepsEmptyLines", "```js\na\tb\n\n```\nafter",
                     "ps_normal {\"spaceAfter\":0}: a    b[cs_code]\n"
                     "ps_normal {\"spaceAfter\":0}: \n-: after"},
        MarkdownCase{"UnclosedFenceRunsToTheEnd", "~~~\nx",
                     "ps_normal {\"spaceAfter\":0}: x[cs_code]"},
        MarkdownCase{"IndentedCodeDropsTrailingBlanks", "    a\n\n    b\n\n\npara",
                     "ps_normal {\"spaceAfter\":0}: a[cs_code]\n"
                     "ps_normal {\"spaceAfter\":0}: \n"
                     "ps_normal {\"spaceAfter\":0}: b[cs_code]\n-: para"},
        MarkdownCase{"ThematicBreakSkipped", "a\n\n* * *\n\nb", "-: a\n-: b"},
        MarkdownCase{"QuotesBecomeQuoteStyle", "> # Head\n> text\nlazy",
                     "ps_h1: Head\nps_quote: text lazy"},
        MarkdownCase{"BulletList", "- one\n- two\n  more\n* three",
                     "ps_bullet: one\nps_bullet: two more\nps_bullet: three"},
        MarkdownCase{"NestedList", "- a\n  - b\n    - c\n- d",
                     "ps_bullet: a\nps_bullet {\"indentStart\":28}: b\n"
                     "ps_bullet {\"indentStart\":42}: c\nps_bullet: d"},
        MarkdownCase{"OrderedFromOneUsesTheStyle", "1. a\n2. b", "ps_number: a\nps_number: b"},
        MarkdownCase{
            "OrderedFromThreeOverrides", "3. a\n4. b",
            "ps_number {\"list\":{\"type\":\"number\",\"format\":\"decimal\",\"prefix\":\"\","
            "\"suffix\":\".\",\"start\":3,\"indent\":18}}: a\nps_number: b"},
        MarkdownCase{
            "ParenthesisDelimiterOverrides", "1) a",
            "ps_number {\"list\":{\"type\":\"number\",\"format\":\"decimal\",\"prefix\":\"\","
            "\"suffix\":\")\",\"start\":1,\"indent\":18}}: a"},
        MarkdownCase{"OrderedItemDoesNotInterruptAParagraph", "text\n2. not a list",
                     "-: text 2. not a list"},
        MarkdownCase{"BulletInterruptsAParagraph", "text\n- item", "-: text\nps_bullet: item"},
        MarkdownCase{"ContinuationParagraph", "- item\n\n  more",
                     "ps_bullet: item\n- {\"indentStart\":14}: more"},
        MarkdownCase{"PipeTable", "| A | B |\n|---|:-:|\n| 1 | x\\|y |\n\nafter",
                     "ps_normal: A\tB{\"fontWeight\":700}\n"
                     "ps_normal: 1\tx|y\n-: after"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inline cases. An underscore inside a word and unmatched delimiters stay text. A javascript link
// keeps only its label: its destination ends at the first ")", so the second ")" remains as text.
// Autolinks give mail addresses a mailto: link and leave ftp unlinked. "&#0;" becomes U+FFFD, and
// an unknown entity name is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Inline, MarkdownTable,
    testing::Values(
        MarkdownCase{
            "Emphasis", "**b** *i* __B__ _I_ ~~s~~",
            "-: b{\"fontWeight\":700}| |i{\"fontStyle\":\"italic\"}| |B{\"fontWeight\":700}| "
            "|I{\"fontStyle\":\"italic\"}| |s{\"strikethrough\":true}"},
        MarkdownCase{
            "NestedSpansCombine", "**bold *both***",
            "-: bold {\"fontWeight\":700}|both{\"fontWeight\":700,\"fontStyle\":\"italic\"}"},
        MarkdownCase{"UnderscoreInsideAWord", "snake_case_name", "-: snake_case_name"},
        MarkdownCase{"UnmatchedDelimiterIsText", "2 * 3 and **open", "-: 2 * 3 and **open"},
        MarkdownCase{"CodeSpan", "a `` x`y `` b", "-: a |x`y[cs_code]| b"},
        MarkdownCase{"Escapes", "\\*not\\* \\q", "-: *not* \\q"},
        MarkdownCase{"Link", "[site](https://example.org \"t\")", "-: site<https://example.org>"},
        MarkdownCase{"ScriptLinkDropped", "[x](javascript:alert(1))", "-: x)"},
        MarkdownCase{"ImageGivesAltText", "![a cat](cat.png)", "-: a cat"},
        MarkdownCase{"Autolinks", "<https://a.org> <me@b.org> <ftp://c.org>",
                     "-: https://a.org<https://a.org>| |me@b.org<mailto:me@b.org>| ftp://c.org"},
        MarkdownCase{"TagsDroppedBreakKept", "a<br/>b <span>c</span>", "-: a\u2028b c"},
        MarkdownCase{"Entities", "&amp; &copy; &#x41; &#0; &nosuch;",
                     "-: & \u00A9 A \uFFFD &nosuch;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two pipe tables in one input still give one warning, so the warning list carries no duplicates.
TEST(Markdown, TableWarningIsGivenOnce) {
    const Converted converted = markdownToParagraphs(u"a|b\n-|-\n\nc|d\n-|-\n");
    EXPECT_EQ(converted.warnings,
              std::vector<std::string>{"Tables were flattened to tab-separated paragraphs."});
}

TEST(Markdown, DeepQuoteAndListNestingStaysBounded) {
    // A line of 100,000 ">" is text beyond the nesting limit, not a recursion that deep.
    std::u16string quotes(100000, u'>');
    quotes += u" x";
    // The first kMaxMarkdownQuoteDepth ">" are taken as quote markers. The remaining ">" plus " x"
    // (two characters) form the text, which gives the length checked below.
    const Converted quoted = markdownToParagraphs(quotes);
    ASSERT_EQ(quoted.paragraphs.size(), 1u);
    EXPECT_EQ(quoted.paragraphs[0].styleId, "ps_quote");
    EXPECT_EQ(pagora::model::paragraphText(quoted.paragraphs[0]).size(),
              100000u - kMaxMarkdownQuoteDepth + 2);

    // Each item is indented two spaces more than the last, so 5000 items ask for 5000 list levels.
    std::u16string list;
    for (int level = 0; level < 5000; ++level) {
        list.append(static_cast<std::size_t>(2 * level), u' ');
        list += u"- x\n";
    }
    const Converted nested = markdownToParagraphs(list);
    ASSERT_EQ(nested.paragraphs.size(), 5000u);
    // Every item is still its own paragraph, but the indent stops growing at the depth limit, 14
    // points per level.
    EXPECT_EQ(nested.paragraphs.back().props["indentStart"], 14 * kMaxMarkdownListDepth);
}

TEST(Markdown, CommonMarkExamplesConvertWithoutFault) {
    std::ifstream file(std::string(PAGORA_CORPORA_DIR) + "/commonmark/spec.json");
    ASSERT_TRUE(file) << "commonmark/spec.json missing";
    std::stringstream content;
    content << file.rdbuf();
    const pagora::model::Json examples = pagora::model::Json::parse(content.str());
    // The count confirms the whole corpus was read and parsed, not just a part of it.
    ASSERT_EQ(examples.size(), 652u);
    // A generous bound on the whole set: a converter that backtracks or loops would exceed it by
    // orders of magnitude (the set converts in milliseconds).
    const auto started = std::chrono::steady_clock::now();
    std::size_t paragraphs = 0;
    for (const auto& example : examples) {
        const Converted converted = markdownToParagraphs(
            pagora::model::utf8ToUtf16(example["markdown"].get<std::string>()));
        // Even an empty paragraph must hold a run; the empty code lines above come out as one
        // empty run.
        for (const auto& p : converted.paragraphs)
            EXPECT_FALSE(p.runs.empty());
        paragraphs += converted.paragraphs.size();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Many examples yield several paragraphs, so the total must exceed one per example.
    EXPECT_GT(paragraphs, 652u);
}

} // namespace
