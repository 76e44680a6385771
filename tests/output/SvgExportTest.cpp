// SVG export: glyph outlines defined once and placed with `use`, no `use` for glyphs without an
// outline, only http, https and mailto links, characters XML forbids dropped, and a file xmllint
// accepts.
#include <gtest/gtest.h>

#include <string>

#include "PdfTestSupport.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Utf.h"
#include "output/SvgExport.h"
#include "text/TypesetEngine.h"

namespace pagora::output {
namespace {

// Counts occurrences by restarting each search one character past the last hit, so overlapping
// matches all count: "aa" occurs 3 times in "aaaa".
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A letter page with one wide text frame holding the runs, one paragraph.
model::Publication pageWithText(std::vector<model::Run> runs) {
    model::NewPublicationOptions options;
    options.paperId = "us-letter";
    options.locale = "en-US";
    model::Publication pub = model::newPublication(options);
    model::Item frame = model::newTextFrame({36, 36, 540, 200}, "story_text");
    frame.id = "text_frame";
    // Copies the first page, appends the frame and swaps the copy in, rather than editing the page
    // object the new publication already holds.
    auto page = std::make_shared<model::Page>(*pub.pages[0]);
    page->items.push_back(std::make_shared<const model::Item>(frame));
    pub.pages[0] = page;
    model::Paragraph paragraph;
    paragraph.runs = std::move(runs);
    model::Story story;
    story.id = "story_text";
    // The story and frame refer to each other by id: "story_text" from the frame and "text_frame"
    // here must agree for the runs to be laid out in the frame.
    story.frameIds = {"text_frame"};
    story.paragraphs =
        model::ParagraphList({std::make_shared<const model::Paragraph>(std::move(paragraph))});
    pub.stories.put(story.id, std::make_shared<const model::Story>(std::move(story)));
    return pub;
}

model::Run textRun(const std::string& utf8, std::optional<std::string> link = std::nullopt) {
    model::Run run;
    run.text = model::utf8ToUtf16(utf8);
    run.props = {{"fontFamily", "Noto Sans"}, {"fontSize", 10}, {"lang", "zxx"}};
    run.link = std::move(link);
    return run;
}

// Lays the publication out with the shipped registry, then exports that layout with an empty asset
// lookup, since these pages hold only text.
std::string svgOf(const model::Publication& pub) {
    const text::LayoutResult layout = text::layoutDocument(pub, testing::shippedRegistry());
    return exportSvg(pub, layout, testing::shippedRegistry(), {}, 0);
}

// Writes the SVG to a scratch file and runs xmllint with --noout, which prints nothing on success
// and exits non-zero on XML that is not well-formed; its messages are shown when the check fails.
void expectWellFormed(const std::string& svg) {
    testing::ScratchDir dir;
    const std::string path = dir.file("page.svg");
    testing::writeFile(path, std::vector<std::uint8_t>(svg.begin(), svg.end()));
    const auto lint = testing::run("xmllint --noout " + path);
    EXPECT_EQ(lint.status, 0) << lint.output;
}

TEST(SvgExport, OneDefinitionPerGlyphAndNoUseForBlanks) {
    // A hundred x in ten words: one outline, a hundred uses, none for the spaces between.
    std::string text;
    // Ten words of ten x joined by single spaces: 100 x and 9 spaces, with no space after the last
    // word.
    for (int word = 0; word < 10; ++word)
        text += std::string(10, 'x') + (word < 9 ? " " : "");
    const std::string svg = svgOf(pageWithText({textRun(text)}));
    // One path whose id starts with g proves the x outline is defined once; the next check shows
    // that every use points at it as g1.
    EXPECT_EQ(count(svg, "<path id=\"g"), 1u);
    EXPECT_EQ(count(svg, "<use "), 100u);
    EXPECT_EQ(count(svg, "xlink:href=\"#g1\""), 100u);
    expectWellFormed(svg);
}

TEST(SvgExport, OnlyWebAndMailLinksAreWritten) {
    const std::string svg = svgOf(pageWithText({
        textRun("web ", "https://example.org/?a=1&b=2"),
        textRun("mail ", "mailto:someone@example.org"),
        textRun("script ", "javascript:alert(1)"),
        textRun("hidden ", " JavaScript:alert(2)"),
        textRun("file", "file:///etc/passwd"),
    }));
    // The & in the query must come out as &amp; inside the attribute.
    EXPECT_NE(svg.find("xlink:href=\"https://example.org/?a=1&amp;b=2\""), std::string::npos);
    EXPECT_NE(svg.find("xlink:href=\"mailto:someone@example.org\""), std::string::npos);
    EXPECT_EQ(count(svg, "<a "), 2u);
    EXPECT_EQ(svg.find("alert"), std::string::npos);
    EXPECT_EQ(svg.find("file:"), std::string::npos);
    expectWellFormed(svg);
}

TEST(SvgExport, TitleDropsWhatXmlForbids) {
    model::Publication pub = pageWithText({textRun("x")});
    pub.meta.title = "A\x01 <b>&\"c\" \xef\xbf\xbe\xed\xa0\x80\xff end";
    const std::string svg = svgOf(pub);
    // Trace: \x01 is dropped, markup and quotes are escaped, and the three bad sequences vanish,
    // leaving the spaces on both sides: "c&quot;" then two spaces, then "end".
    EXPECT_NE(svg.find("<title>A &lt;b&gt;&amp;&quot;c&quot;  end</title>"), std::string::npos)
        << svg.substr(0, 400);
    expectWellFormed(svg);
}

TEST(SvgExport, XmlEscapeKeepsAllowedCharacters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"tab\tnewline\ncr\r", "tab\tnewline\ncr\r"},
        {std::string("a\x00\x08\x0b\x0c\x1f", 6), "a"},
        {"é ש ไทย 😀", "é ש ไทย 😀"},
        {"\xef\xbf\xbe\xef\xbf\xbf", ""}, // U+FFFE, U+FFFF
        {"\xc0\xaf", ""},                 // overlong "/"
        {"\xed\xa0\x80", ""},             // a surrogate
        {"cut \xe2\x82", "cut "},         // truncated sequence
        {"<&>\"'", "&lt;&amp;&gt;&quot;'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlEscape(c.in), c.out) << c.in;
}

TEST(SvgExport, PageSizeAndBackground) {
    const std::string svg = svgOf(pageWithText({textRun("x")}));
    // A letter page is 8.5 × 11 inches, 612 × 792 pt at 72 pt per inch, and the view box uses the
    // same units.
    EXPECT_NE(svg.find("width=\"612\" height=\"792\" viewBox=\"0 0 612 792\""), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"612\" height=\"792\" fill=\"#ffffff\"/>"),
              std::string::npos);
}

} // namespace
} // namespace pagora::output
