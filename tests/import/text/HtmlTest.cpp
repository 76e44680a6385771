// HTML documents and clipboard fragments: the element, CSS and entity rules.
#include <gtest/gtest.h>

#include "import/text/Html.h"
#include "model/Utf.h"
#include "tests/import/text/ParagraphDescription.h"

namespace {

using namespace pagora::import::text;

// name becomes the test-name suffix through the lambda of each instantiation, so names must be
// unique within the Blocks and Inline sets.
struct HtmlCase {
    const char* name;
    const char* html;
    const char* expected;
};

class HtmlTable : public testing::TestWithParam<HtmlCase> {};

// The UTF-8 source is widened first because parseHtml takes UTF-16. describe joins the paragraphs
// with newlines, one line per paragraph.
TEST_P(HtmlTable, Converts) {
    const Converted converted = parseHtml(pagora::model::utf8ToUtf16(GetParam().html));
    EXPECT_EQ(describe(converted.paragraphs), GetParam().expected);
}

// From these cases: h4 comes out as ps_h3. Class tokens match among others and without quotes. A
// nested ol gets indentStart 28. In pre, the newline right after the tag is dropped, and a blank
// line stays as an empty paragraph. Word's mso-list paragraphs drop their Ignore marker span and
// map "1." to numbered and "·" to bullet.
INSTANTIATE_TEST_SUITE_P(
    Blocks, HtmlTable,
    testing::Values(
        HtmlCase{"HeadingsQuoteCaption",
                 "<h1>A</h1><h4>B</h4><blockquote>C</blockquote><figure><figcaption>D</"
                 "figcaption></figure>",
                 "ps_h1: A\nps_h3: B\nps_quote: C\nps_caption: D"},
        HtmlCase{"TitleClasses", "<p class=\"x title\">T</p><div class=subtitle>S</div>",
                 "ps_title: T\nps_subtitle: S"},
        HtmlCase{"NestedLists", "<ul><li>a<ol><li>b</li></ol></li><li>c</ul>",
                 "ps_bullet: a\nps_number {\"indentStart\":28}: b\nps_bullet: c"},
        HtmlCase{"WhiteSpaceCollapses", "<p>  one \n\t two  <b> three </b> </p>",
                 "-: one two |three{\"fontWeight\":700}"},
        HtmlCase{"PreKeepsLines", "<pre>\na  b\n\nc</pre>", "-: a  b[cs_code]\n-: \n-: c[cs_code]"},
        HtmlCase{"BreakKeepsAnEmptyParagraph", "<p><br></p><p>x<br>y</p>",
                 "-: \u2028\n-: x\u2028y"},
        HtmlCase{"TablesFlatten",
                 "<table><tr><th>H1</th><th>H2</th></tr><tr><td>a</td><td>b</td></tr></table>",
                 "-: H1\tH2{\"fontWeight\":700}\n-: a\tb"},
        HtmlCase{"AlignmentAndDirection",
                 "<div dir=rtl><p align=center>x</p><p style=\"text-align:justify\">y</p></div>",
                 "- {\"direction\":\"rtl\",\"align\":\"center\"}: x\n- "
                 "{\"direction\":\"rtl\",\"align\":\"justify\"}: y"},
        HtmlCase{"SkippedElements",
                 "<head><title>no</title></head><body><script>x()</script>"
                 "<p style=\"display:none\">hidden</p><p>shown</p></body>",
                 "-: shown"},
        HtmlCase{"ImagesGiveAltText", "<p>see <img src=a.png alt=\"a cat\"></p>", "-: see a cat"},
        HtmlCase{"WordLists",
                 "<p style=\"mso-list:l0 level1 lfo1\"><span "
                 "style=\"mso-list:Ignore\">1.<span>&nbsp; </span></span>one</p>"
                 "<p style=\"mso-list:l0 level2 lfo1\"><span "
                 "style=\"mso-list:Ignore\">&#183;</span>dot</p>",
                 "ps_number: one\nps_bullet {\"indentStart\":28}: dot"}),
    [](const auto& info) { return std::string(info.param.name); });

// Sizes are relative to 12: small gives 9.96 (12 × 0.83), 2em gives 24, and 16px gives 12 (16 ×
// 0.75). In the specificity case, #k's blue beats p.note and p. The print media rule and "div p"
// do not apply, while bold from the p rule still does. Links survive a leading space and an
// uppercase scheme, but "#top" and javascript in any letter case are dropped. &#150; becomes an en
// dash, a lone surrogate becomes U+FFFD, &copy decodes without a semicolon, and &bogus; stays as
// text.
INSTANTIATE_TEST_SUITE_P(
    Inline, HtmlTable,
    testing::Values(
        HtmlCase{"Elements", "<p><i>i</i><u>u</u><s>s</s><sup>p</sup><code>c</code></p>",
                 "-: i{\"fontStyle\":\"italic\"}|u{\"underline\":true}|s{\"strikethrough\":true}|"
                 "p{\"position\":\"superscript\"}|c[cs_code]"},
        HtmlCase{
            "SizesRelativeAndAbsolute",
            "<p><small>s</small><span style=\"font-size:2em\">e</span><font size=\"+2\">f</font>"
            "<span style=\"font-size:16px\">x</span></p>",
            "-: s{\"fontSize\":9.96}|e{\"fontSize\":24}|f{\"fontSize\":18}|x{\"fontSize\":12}"},
        HtmlCase{"StyleRulesBySpecificity",
                 "<style>p.note{color:#f00} #k{color:blue} p{color:green;font-weight:bold}"
                 " @media print{p{color:black}} div p{color:red}</style>"
                 "<p class=note id=k>x</p>",
                 "-: x{\"color\":{\"space\":\"rgb\",\"r\":0,\"g\":0,\"b\":1},\"fontWeight\":700}"},
        HtmlCase{
            "FamiliesAndHighlight",
            "<p><span style=\"font-family:'Open Sans', serif\">a</span>"
            "<span style=\"font-family:monospace;background:#ffff00\">b</span>"
            "<span style=\"background-color:white\">c</span></p>",
            "-: a{\"fontFamily\":\"Open Sans\"}|b{\"highlight\":{\"space\":\"rgb\",\"r\":1,\"g\":1,"
            "\"b\":0},\"fontFamily\":\"Noto Sans Mono\"}|c"},
        HtmlCase{"LinksKeepOnlyWebAddresses",
                 "<p><a href=\" HTTPS://a.org\">a</a><a href=\"#top\">b</a>"
                 "<a href=\"javascript:x()\">c</a><a href=\"  jAvAsCrIpT:x()\">d</a></p>",
                 "-: a<HTTPS://a.org>|bcd"},
        HtmlCase{"Entities", "<p>&amp;&nbsp;&#150;&#x1F600;&#xD800;&copy &bogus;</p>",
                 "-: &\u00A0\u2013\U0001F600\uFFFD\u00A9 &bogus;"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the paragraph between the StartFragment and EndFragment comments is kept. The style block
// outside the markers still applies, so class r turns it red.
TEST(Html, OnlyTheClipboardFragmentIsConverted) {
    const Converted converted = parseHtml(pagora::model::utf8ToUtf16(
        "<html><head><style>.r{color:red}</style></head><body><p>before</p>"
        "<!--StartFragment--><p class=r>inside</p><!--EndFragment--><p>after</p></body></html>"));
    EXPECT_EQ(describe(converted.paragraphs),
              "-: inside{\"color\":{\"space\":\"rgb\",\"r\":1,\"g\":0,\"b\":0}}");
}

// Two tables and two images give each warning once, in the order first met.
TEST(Html, WarningsAreListedOnce) {
    const Converted converted =
        parseHtml(u"<table><tr><td><img alt=a></td></tr></table><table><tr><td><img "
                  u"alt=b></td></tr></table>");
    EXPECT_EQ(converted.warnings,
              (std::vector<std::string>{"Tables were flattened to tab-separated paragraphs.",
                                        "Images inside HTML were not imported."}));
}

// The root element's dir becomes the paragraph direction, and its lang becomes a run attribute.
TEST(Html, DocumentLanguageAndDirectionStartTheText) {
    const Converted converted = parseHtml(u"<html lang=de dir=rtl><body><p>x</p></body></html>");
    EXPECT_EQ(describe(converted.paragraphs), "- {\"direction\":\"rtl\"}: x{\"lang\":\"de\"}");
}

} // namespace
