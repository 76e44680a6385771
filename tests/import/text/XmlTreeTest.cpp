#include "import/text/XmlTree.h"

#include "import/text/DocxStyles.h"

#include <string>

#include <gtest/gtest.h>

namespace pagora::import::text {
namespace {

// The text of the element's text children, each in brackets.
std::string texts(const XmlNode& element) {
    std::string out;
    for (const XmlNode* c : element.children())
        if (c->isText()) {
            out += '[';
            out += c->text;
            out += ']';
        }
    return out;
}

TEST(XmlTree, TextReportedInPiecesIsOneNode) {
    // Expat reports character data in pieces around entities and at chunk ends; each text between
    // two elements must come out whole, even when another text was stored in between.
    const std::string xml =
        "<w:body xmlns:w=\"u\"><w:t a=\"x&amp;y\">one &amp; two &#x263A; three</w:t>"
        "<w:t>" + std::string(300000, 'a') + "&lt;b</w:t><w:t>tail</w:t></w:body>";
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, xml.size()}) {
        XmlTreeBuilder builder;
        for (std::size_t at = 0; at < xml.size(); at += chunk) {
            const std::size_t n = std::min(chunk, xml.size() - at);
            ASSERT_TRUE(builder.feed(std::string_view(xml).substr(at, n), at + n == xml.size()));
        }
        const auto doc = builder.take();
        ASSERT_TRUE(doc->root);
        EXPECT_EQ(doc->root->name, "w:body");
        std::vector<const XmlNode*> ts;
        for (const XmlNode* c : doc->root->children()) ts.push_back(c);
        ASSERT_EQ(ts.size(), 3u) << chunk;
        EXPECT_EQ(texts(*ts[0]), "[one & two \u263A three]") << chunk;
        EXPECT_EQ(texts(*ts[1]), "[" + std::string(300000, 'a') + "<b]") << chunk;
        EXPECT_EQ(texts(*ts[2]), "[tail]") << chunk;
        ASSERT_TRUE(ts[0]->attribute("a"));
        EXPECT_EQ(*ts[0]->attribute("a"), "x&y");
        EXPECT_FALSE(ts[0]->attribute("b"));
        // Names are interned: equal names share their characters.
        EXPECT_EQ(ts[0]->name.data(), ts[2]->name.data());
    }
}

TEST(XmlTree, MalformedXmlKeepsWhatWasReadAndDeepNestingIsCut) {
    auto doc = parseXml("<a><b>kept</b><c>cut <d></a>");
    ASSERT_TRUE(doc->root);
    const XmlNode* b = doc->root->child("b");
    ASSERT_TRUE(b);
    EXPECT_EQ(texts(*b), "[kept]");

    std::string deep;
    for (int i = 0; i < kMaxXmlDepth + 50; ++i) deep += "<e>";
    deep += "x";
    for (int i = 0; i < kMaxXmlDepth + 50; ++i) deep += "</e>";
    doc = parseXml(deep);
    int depth = 0;
    for (const XmlNode* n = doc->root; n; n = n->child("e")) ++depth;
    EXPECT_EQ(depth, kMaxXmlDepth);
}

} // namespace
} // namespace pagora::import::text

namespace pagora::import::text {
namespace {

TEST(DocxStyles, LongBasedOnLoopsEndAtTheFirstRepeat) {
    // s0 based on s1 … based on s4999 based on s0: the walk visits each style once.
    constexpr int kStyles = 5000;
    std::string xml = "<w:styles>";
    for (int i = 0; i < kStyles; ++i)
        xml += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" +
               std::to_string((i + 1) % kStyles) + "\"/></w:style>";
    xml += "</w:styles>";
    const auto doc = parseXml(xml);
    const DocxStyles styles(doc->root, nullptr, nullptr);
    const auto chain = styles.chain("s10");
    ASSERT_EQ(chain.size(), std::size_t{kStyles});
    EXPECT_EQ(chain.front()->id, "s10");
    EXPECT_EQ(chain.back()->id, "s9");
    EXPECT_EQ(styles.chain("s3").size(), std::size_t{kStyles});
}

} // namespace
} // namespace pagora::import::text
