/*
 * Tests the markup parser's tree building in XML and HTML modes, its entity decoding, its cap on
 * open elements and its merging of adjacent text. dump turns a parsed tree into a one-line string
 * so that each table row can state the expected structure. The parse cases run parseXml with
 * options.html switched per row. The entity cases call decodeEntities directly on attribute-free
 * text.
 */
#include "markup/MarkupParser.h"

#include <gtest/gtest.h>

#include <string>

using pagora::markup::decodeEntities;
using pagora::markup::Node;
using pagora::markup::ParseOptions;
using pagora::markup::parseXml;

namespace {

// A compact rendering of a tree: elements as name(attr=value;children), texts quoted.
std::string dump(const Node& n) {
    // Texts are quoted; an element is its name, then "k=v;" per attribute, then its children,
    // inside parentheses. The parentheses are left out when both are empty, so a bare "b" is an
    // empty element and a valueless attribute shows as "c=;".
    if (!n.isElement()) return "\"" + n.text + "\"";
    std::string out = n.name;
    std::string inner;
    for (const auto& [k, v] : n.attrs)
        inner += k + "=" + v + ";";
    for (const Node& c : n.children)
        inner += dump(c);
    if (!inner.empty()) out += "(" + inner + ")";
    return out;
}

// Skips the root node that parseXml returns, so the top-level nodes render side by side, as in
// "a(b(c))\"t\"".
std::string dumpChildren(const Node& root) {
    std::string out;
    for (const Node& c : root.children)
        out += dump(c);
    return out;
}

struct ParseCase {
    const char* name;
    const char* input;
    bool html;
    const char* expected;
};

class MarkupParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(MarkupParseTable, BuildsTheExpectedTree) {
    const ParseCase& c = GetParam();
    ParseOptions options;
    options.html = c.html;
    EXPECT_EQ(dumpChildren(parseXml(c.input, options)), c.expected) << c.input;
}

// Duplicate attributes keep the first value. A DOCTYPE subset is skipped, so its entity stays
// literal. A closing tag pops to the nearest matching open element, and stray closes are ignored.
// In HTML, a block closes an open p, but a cell keeps it open. An li closes the previous li, while
// a nested list stays inside its item.
INSTANTIATE_TEST_SUITE_P(
    Markup, MarkupParseTable,
    testing::Values(
        ParseCase{"nested", "<a x='1'><b/>t</a>", false, "a(x=1;b\"t\")"},
        ParseCase{"quotesAndBare", "<e a=\"q v\" b=u c>", false, "e(a=q v;b=u;c=;)"},
        ParseCase{"duplicateAttributeFirstWins", "<e a='1' a='2'/>", false, "e(a=1;)"},
        ParseCase{"attributeEntities", "<e a='&lt;&amp;&#x41;'/>", false, "e(a=<&A;)"},
        ParseCase{"commentDropped", "<a>x<!-- <b> -->y</a>", false, "a(\"xy\")"},
        ParseCase{"cdataIsText", "<a><![CDATA[<b>&amp;]]></a>", false, "a(\"<b>&amp;\")"},
        ParseCase{"processingInstruction", "<?xml version='1.0'?><a/>", false, "a"},
        ParseCase{"doctypeWithSubsetSkipped", "<!DOCTYPE svg [<!ENTITY e 'boom'> ]><a>&e;</a>",
                  false, "a(\"&e;\")"},
        ParseCase{"strayCloseIgnored", "<a></b>x</a>", false, "a(\"x\")"},
        ParseCase{"closePopsToNearest", "<a><b><c></a>t", false, "a(b(c))\"t\""},
        ParseCase{"lessThanAsText", "a < b <3", false, "\"a < b <3\""},
        ParseCase{"unterminatedComment", "<a>x<!-- never", false, "a(\"x\")"},
        ParseCase{"unterminatedAttribute", "<a b='x", false, "a(b=x;)"},
        ParseCase{"namespacedNames", "<svg:svg xlink:href='#a'/>", false,
                  "svg:svg(xlink:href=#a;)"},
        ParseCase{"xmlKeepsCase", "<linearGradient/>", false, "linearGradient"},
        ParseCase{"htmlLowerCases", "<DIV CLASS=x>t</DIV>", true, "div(class=x;\"t\")"},
        ParseCase{"htmlVoid", "<p>a<br>b</p>", true, "p(\"a\"br\"b\")"},
        ParseCase{"htmlRawText", "<script>if (a<b) x='&amp;'</script>", true,
                  "script(\"if (a<b) x='&amp;'\")"},
        ParseCase{"htmlTitleDecoded", "<title>a&amp;<b></title>", true, "title(\"a&<b>\")"},
        ParseCase{"htmlBlockClosesP", "<p>a<div>b</div>", true, "p(\"a\")div(\"b\")"},
        ParseCase{"htmlPOutsideCellKept", "<p>x<td>y<div>z", true, "p(\"x\"td(\"y\"div(\"z\")))"},
        ParseCase{"htmlLiClosesLi", "<ul><li>a<li>b</ul>", true, "ul(li(\"a\")li(\"b\"))"},
        ParseCase{"htmlNestedListKept", "<ul><li>a<ul><li>b</ul></ul>", true,
                  "ul(li(\"a\"ul(li(\"b\"))))"},
        ParseCase{"htmlCellsAndRows", "<table><tr><td>1<td>2<tr><th>3</table>", true,
                  "table(tr(td(\"1\")td(\"2\"))tr(th(\"3\")))"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct EntityCase {
    const char* input;
    const char* expected;
};

class EntityTable : public testing::TestWithParam<EntityCase> {};

TEST_P(EntityTable, Decodes) {
    EXPECT_EQ(decodeEntities(GetParam().input), GetParam().expected) << GetParam().input;
}

// A known name decodes without ";" but an unknown one stays as written. References 128–159 map
// through Windows-1252. Zero, a surrogate, values past U+10FFFF and an overflowing number each
// give U+FFFD. A reference without digits stays literal.
INSTANTIATE_TEST_SUITE_P(
    Markup, EntityTable,
    testing::Values(
        EntityCase{"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"}, EntityCase{"&nbsp;", "\u00a0"},
        EntityCase{"&yuml;", "\u00ff"}, EntityCase{"&eacute;&THORN;", "\u00e9\u00de"},
        EntityCase{"&mdash;&euro;&star;&Omega;", "\u2014\u20ac\u2606\u03a9"},
        EntityCase{"&amp x", "& x"}, // known name without ";"
        EntityCase{"&bogus; &bogus", "&bogus; &bogus"}, EntityCase{"&#65;&#x42;&#X43", "ABC"},
        EntityCase{"&#150;&#x80;", "\u2013\u20ac"}, // Windows-1252 range
        EntityCase{"&#0;&#xD800;&#1114112;&#99999999999999999999;", "\ufffd\ufffd\ufffd\ufffd"},
        EntityCase{"&#;&#x;", "&#;&#x;"}, EntityCase{"&", "&"}),
    [](const testing::TestParamInfo<EntityCase>& info) {
        // Cases are named by index because their inputs contain characters that test names cannot
        // hold.
        return "case" + std::to_string(info.index);
    });

// The open-element stack is capped, so a hostile nesting cannot make the tree (or any recursive
// walk or destructor over it) deeper than the limit.
TEST(MarkupParser, NestingBeyondTheLimitIsFlattened) {
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    deep += "end";
    const Node root = parseXml(deep);
    std::size_t depth = 0;
    const Node* n = &root;
    // Walks the first-child chain only, counting elements until a text or an empty element.
    while (!n->children.empty() && n->children.front().isElement()) {
        n = &n->children.front();
        ++depth;
    }
    // The elements up to the limit are open; the next one is added but never opened, so what
    // follows becomes its siblings.
    EXPECT_EQ(depth, pagora::markup::kMaxOpenElements + 1);
    EXPECT_TRUE(n->children.empty());
    // The text after the limit is still in the tree, so nothing is lost by the flattening.
    EXPECT_EQ(root.textContent(), "end");
}

TEST(MarkupParser, AdjacentTextMergesAndLocalNameDropsPrefix) {
    // Plain text, CDATA and a decoded entity merge into one text node "ab&c", and localName drops
    // the "svg:" prefix.
    const Node root = parseXml("<svg:text>a<![CDATA[b]]>&amp;c</svg:text>");
    ASSERT_EQ(root.children.size(), 1u);
    const Node& t = root.children[0];
    EXPECT_EQ(t.localName(), "text");
    ASSERT_EQ(t.children.size(), 1u);
    EXPECT_EQ(t.children[0].text, "ab&c");
}

} // namespace
