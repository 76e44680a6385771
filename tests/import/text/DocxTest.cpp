// DOCX conversion over the Word samples of ../shared/corpora/docx/apache-poi (Apache POI test
// data: heading123, Numbering, WithTabs, TestTableColumns, delins, FieldCodes, footnotes,
// drawing, the encrypted bug53475-password-is-pass and truncated62886) and small packages built
// here for the rules the samples do not show.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "import/text/Docx.h"
#include "import/text/TextFile.h"
#include "tests/core/ZipBuilder.h"
#include "tests/import/text/ParagraphDescription.h"

namespace {

using namespace pagora::import::text;

// Reads a sample from the docx/apache-poi folder under the corpora directory as raw bytes. The
// binary flag keeps line endings untouched. A missing file marks the test failed through
// EXPECT_TRUE but does not stop it, so the function returns an empty vector and the conversion
// under test then receives zero bytes.
std::vector<std::uint8_t> corpusFile(const std::string& name) {
    std::ifstream file(std::string(PAGORA_CORPORA_DIR) + "/docx/apache-poi/" + name,
                       std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Describes each paragraph on its own, in order, so a test can check one paragraph by index
// instead of comparing the whole joined description.
std::vector<std::string> lines(const Converted& converted) {
    std::vector<std::string> out;
    for (const auto& p : converted.paragraphs)
        out.push_back(describe(p));
    return out;
}

// Opening of a minimal document part: it declares the w and r namespaces and opens the body.
// docx() and the size-limit test append body content and the closing tags to it.
const char* kDocumentHead =
    "<?xml version=\"1.0\"?><w:document "
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";

// Builds a package in memory. word/document.xml is always present; the styles, numbering and
// relationships parts are added only when their argument is non-empty, each wrapped in its root
// element. Passing an empty string therefore leaves the part out rather than writing an empty one.
std::vector<std::uint8_t> docx(const std::string& body, const std::string& styles = {},
                               const std::string& numbering = {}, const std::string& rels = {}) {
    std::vector<ZipEntrySpec> entries{
        {"word/document.xml", kDocumentHead + body + "</w:body></w:document>", true}};
    if (!styles.empty())
        entries.push_back({"word/styles.xml", "<w:styles>" + styles + "</w:styles>", true});
    if (!numbering.empty())
        entries.push_back(
            {"word/numbering.xml", "<w:numbering>" + numbering + "</w:numbering>", true});
    if (!rels.empty())
        entries.push_back(
            {"word/_rels/document.xml.rels", "<Relationships>" + rels + "</Relationships>", true});
    return buildZip(entries);
}

// Paragraphs 0, 2 and 4 carry the three heading levels, while paragraph 1 between them must have
// no style id at all. Plain body text next to headings stays unstyled.
TEST(DocxCorpus, HeadingStylesMapToHeadings) {
    const Converted converted = docxToParagraphs(corpusFile("heading123.docx"));
    ASSERT_GE(converted.paragraphs.size(), 6u);
    EXPECT_EQ(describe(converted.paragraphs[0]), "ps_h1: First paragraph");
    EXPECT_EQ(describe(converted.paragraphs[2]), "ps_h2: Second paragraph");
    EXPECT_EQ(describe(converted.paragraphs[4]), "ps_h3: Third paragraph");
    EXPECT_FALSE(converted.paragraphs[1].styleId.has_value());
}

// Nested levels carry indentStart 14 times their level number: 28 at level 2, 42 at level 3, 56 at
// level 4. Level 1 has no indent. got[2] and paragraphs 7 to 13 are left unchecked. Each ASSERT_GE
// runs before the indices it guards, so a shorter result stops the test instead of reading out of
// range.
TEST(DocxCorpus, NumberingLevelsBecomeListParagraphs) {
    const Converted converted = docxToParagraphs(corpusFile("Numbering.docx"));
    const std::vector<std::string> got = lines(converted);
    ASSERT_GE(got.size(), 7u);
    // numId 1: bullets at four levels.
    EXPECT_EQ(got[0], "ps_bullet: Level 1");
    EXPECT_EQ(got[1], "ps_bullet {\"indentStart\":28}: Level 2");
    EXPECT_EQ(got[3], "ps_bullet {\"indentStart\":56}: Level 4");
    // numId 2: "%1." decimal is the plain numbered style; letters and roman numerals override.
    EXPECT_EQ(got[4], "ps_number: Level1");
    // Once the format is not plain decimal, the full list object is written out, with indent 18
    // and start 1, beside the level's indentStart.
    EXPECT_EQ(got[5],
              "ps_number {\"list\":{\"type\":\"number\",\"format\":\"lower-alpha\",\"prefix\":\"\","
              "\"suffix\":\".\",\"start\":1,\"indent\":18},\"indentStart\":28}: Level2");
    EXPECT_EQ(got[6],
              "ps_number {\"list\":{\"type\":\"number\",\"format\":\"lower-roman\",\"prefix\":\"\","
              "\"suffix\":\".\",\"start\":1,\"indent\":18},\"indentStart\":42}: Level3");
    // numId 4: a level text with words around the number keeps them as prefix and suffix.
    ASSERT_GE(got.size(), 16u);
    EXPECT_EQ(got[14],
              "ps_number {\"list\":{\"type\":\"number\",\"format\":\"decimal\",\"prefix\":\"NEW-\","
              "\"suffix\":\"-FORMAT\",\"start\":1,\"indent\":18}}: Level1");
    EXPECT_EQ(got[15],
              "ps_number {\"list\":{\"type\":\"number\",\"format\":\"lower-alpha\",\"prefix\":\"\","
              "\"suffix\":\")\",\"start\":1,\"indent\":18},\"indentStart\":28}: Level2");
}

// The w:tab inside the run must come through as a tab character. paragraphText compares text only,
// so formatting does not affect this check.
TEST(DocxCorpus, TabsStayTabs) {
    const Converted converted = docxToParagraphs(corpusFile("WithTabs.docx"));
    ASSERT_FALSE(converted.paragraphs.empty());
    EXPECT_EQ(pagora::model::paragraphText(converted.paragraphs[0]), u"a\tb");
}

// The flatten warning must be the only warning and must appear once. Empty paragraphs are dropped
// before comparing. Cells in a row are separated by tabs, so n cells give n−1 tabs, and the last
// row holds one cell fewer than the others.
TEST(DocxCorpus, TablesFlattenToTabbedRows) {
    const Converted converted = docxToParagraphs(corpusFile("TestTableColumns.docx"));
    EXPECT_EQ(converted.warnings,
              std::vector<std::string>{"Tables were flattened to tab-separated paragraphs."});
    // Rows of empty cells (one with a merged cell): one paragraph of tabs per row.
    std::vector<std::u16string> rows;
    for (const auto& p : converted.paragraphs)
        if (!pagora::model::paragraphText(p).empty())
            rows.push_back(pagora::model::paragraphText(p));
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"\t\t\t", u"\t\t\t", u"\t\t\t", u"\t\t"}));
}

// In both delins and FieldCodes, no paragraph may contain MERGEFORMAT, which shows that field
// instruction text is dropped. The footnotes sample must give exactly one warning. The drawing
// sample is searched with find, so other warnings may appear beside the picture one.
TEST(DocxCorpus, RevisionsFieldsNotesAndDrawings) {
    const Converted delins = docxToParagraphs(corpusFile("delins.docx"));
    for (const auto& p : delins.paragraphs)
        EXPECT_EQ(pagora::model::paragraphText(p).find(u"MERGEFORMAT"), std::u16string::npos);
    const Converted fields = docxToParagraphs(corpusFile("FieldCodes.docx"));
    for (const auto& p : fields.paragraphs) {
        const std::u16string text = pagora::model::paragraphText(p);
        EXPECT_EQ(text.find(u"MERGEFORMAT"), std::u16string::npos) << describe(p);
    }
    EXPECT_EQ(docxToParagraphs(corpusFile("footnotes.docx")).warnings,
              std::vector<std::string>{"Footnotes/endnotes were not imported."});
    const Converted drawing = docxToParagraphs(corpusFile("drawing.docx"));
    EXPECT_NE(std::find(drawing.warnings.begin(), drawing.warnings.end(),
                        "Pictures and drawings inside the DOCX were not imported."),
              drawing.warnings.end());
}

// Pairs a sample file with the single warning it must produce.
struct RefusedCase {
    const char* file;
    const char* warning;
};

class DocxRefused : public testing::TestWithParam<RefusedCase> {};

// A refused file gives no paragraphs and exactly one warning. Both the encrypted sample and the
// truncated one are reported as an invalid zip.
TEST_P(DocxRefused, GivesOnlyTheWarning) {
    const Converted converted = docxToParagraphs(corpusFile(GetParam().file));
    EXPECT_TRUE(converted.paragraphs.empty());
    EXPECT_EQ(converted.warnings, std::vector<std::string>{GetParam().warning});
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, DocxRefused,
    testing::Values(RefusedCase{"bug53475-password-is-pass.docx", "Not a valid DOCX (zip) file."},
                    RefusedCase{"truncated62886.docx", "Not a valid DOCX (zip) file."}));

// These samples go through textFileToParagraphs with their file name, so the entry point chooses
// the format, including the .docm sample. The only requirement is some non-empty output.
TEST(DocxCorpus, EverySampleConverts) {
    for (const char* name :
         {"45690.docm", "ComplexNumberedLists.docx", "FldSimple.docx", "HeaderFooterUnicode.docx",
          "IllustrativeCases.docx", "SampleDoc.docx", "Styles.docx", "bookmarks.docx",
          "capitalized.docx", "sample.docx", "smarttag-snippet.docx", "zero-length.docx"}) {
        const Converted converted = textFileToParagraphs(corpusFile(name), name);
        EXPECT_FALSE(converted.paragraphs.empty()) << name;
    }
    // A body with only section properties has nothing to say, and nothing to warn about.
    const Converted empty = docxToParagraphs(corpusFile("Bug60341.docx"));
    EXPECT_TRUE(empty.paragraphs.empty());
    EXPECT_TRUE(empty.warnings.empty());
}

// The entry declares 10 bytes (less than the body) or body.size()+1000 (more), stored both ways,
// giving four packages. Each must be refused as an invalid zip with no paragraphs.
TEST(DocxPackageLimits, EntriesThatMisstateTheirSizeAreDamage) {
    const std::string body =
        std::string(kDocumentHead) + "<w:p><w:r><w:t>hello</w:t></w:r></w:p></w:body></w:document>";
    for (const std::int64_t declared : {std::int64_t(10), std::int64_t(body.size() + 1000)}) {
        for (const bool deflate : {false, true}) {
            const auto bytes = buildZip({{"word/document.xml", body, deflate, declared}});
            const Converted converted = docxToParagraphs(bytes);
            EXPECT_TRUE(converted.paragraphs.empty()) << declared << " " << deflate;
            EXPECT_EQ(converted.warnings, std::vector<std::string>{"Not a valid DOCX (zip) file."});
        }
    }
    // 209715201 is one byte over 200 × 1024 × 1024. The body is actually small, yet the declared
    // size alone must give the too-large warning rather than the invalid-zip one.
    const auto huge = buildZip({{"word/document.xml", body, true, std::int64_t(209715201)}});
    EXPECT_EQ(docxToParagraphs(huge).warnings,
              std::vector<std::string>{"DOCX is too large to import (over 200 MB of XML)."});
}

// A package without the document part and a document part without a body each get their own
// warning.
TEST(DocxPackageLimits, MissingPartsAreNamed) {
    EXPECT_EQ(docxToParagraphs(buildZip({{"word/other.xml", "<x/>"}})).warnings,
              std::vector<std::string>{"DOCX has no word/document.xml."});
    EXPECT_EQ(docxToParagraphs(buildZip({{"word/document.xml", "<w:document/>"}})).warnings,
              std::vector<std::string>{"DOCX document has no body."});
}

// name becomes the test-name suffix through the lambda at the end of the instantiation, so each
// name must be unique and usable as an identifier.
struct DocxCase {
    const char* name;
    std::string body;
    const char* expected;
};

class DocxRules : public testing::TestWithParam<DocxCase> {};

// Normal sets sz 24, which shows up as fontSize 12 in the expectations, just as sz 20 gives
// fontSize 10. Berschrift2 maps through its name Heading 2, not its id. Mine and Loop are based on
// each other. Conversion must still finish, with Mine's centering and Loop's bold, but without
// Normal's size.
const char* kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:rPr><w:sz w:val=\"24\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Berschrift2\"><w:name w:val=\"Heading 2\"/>"
    "<w:basedOn w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Mine\"><w:name w:val=\"Mine\"/>"
    "<w:basedOn w:val=\"Loop\"/><w:pPr><w:jc w:val=\"center\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Loop\"><w:name w:val=\"Loop\"/>"
    "<w:basedOn w:val=\"Mine\"/><w:rPr><w:b/></w:rPr></w:style>";
// numId 7 points at abstract 0. Its level 0 starts at 4, uses lowerRoman and has the text "(%1)",
// which yields prefix "(", suffix ")" and start 4.
const char* kNumbering =
    "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"4\"/>"
    "<w:numFmt w:val=\"lowerRoman\"/><w:lvlText w:val=\"(%1)\"/></w:lvl></w:abstractNum>"
    "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"0\"/></w:num>";
// rId1 points at a web address. rId2's target is a javascript scheme behind a leading space, and
// the LinksKeepOnlyWebAddresses case expects it to lose its link.
const char* kRels =
    "<Relationship Id=\"rId1\" Type=\"http://x/hyperlink\" Target=\"https://example.org\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://x/hyperlink\" Target=\" JavaScript:alert(1)\"/>";

// Every rule case gets the same styles, numbering and relationships parts, so cases that never
// reference them still carry Normal's fontSize 12.
TEST_P(DocxRules, Converts) {
    const Converted converted = docxToParagraphs(docx(GetParam().body, kStyles, kNumbering, kRels));
    EXPECT_EQ(describe(converted.paragraphs), GetParam().expected);
}

// From these cases: w:i val 0 adds no italic; color FF0000 becomes r 1, g 0, b 0; spacing 40
// becomes tracking 200. A plain break and w:cr give U+2028, a page break gives a form feed, and a
// column break gives a vertical tab. Table cell paragraphs join with a space, cells with a tab,
// and a nested table's text is inlined. A leading empty paragraph stays, while the two trailing
// ones are dropped.
INSTANTIATE_TEST_SUITE_P(
    Rules, DocxRules,
    testing::Values(
        DocxCase{
            "StyleNameMapsThroughAnyLanguageId",
            "<w:p><w:pPr><w:pStyle w:val=\"Berschrift2\"/></w:pPr><w:r><w:t>H</w:t></w:r></w:p>",
            "ps_h2: H"},
        DocxCase{"UnmappedChainGivesRunDefaultsAndStopsAtALoop",
                 "<w:p><w:pPr><w:pStyle w:val=\"Mine\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>",
                 "- {\"align\":\"center\"}: x{\"fontWeight\":700}"},
        DocxCase{
            "RomanLevelInParentheses",
            "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"7\"/></w:numPr></w:pPr>"
            "<w:r><w:t>item</w:t></w:r></w:p>",
            "ps_number {\"list\":{\"type\":\"number\",\"format\":\"lower-roman\",\"prefix\":\"(\","
            "\"suffix\":\")\",\"start\":4,\"indent\":18}}: item{\"fontSize\":12}"},
        DocxCase{
            "RunFormatting",
            "<w:p><w:r><w:rPr><w:b/><w:i w:val=\"0\"/><w:u w:val=\"single\"/><w:color "
            "w:val=\"FF0000\"/>"
            "<w:vertAlign w:val=\"superscript\"/><w:caps/><w:spacing w:val=\"40\"/><w:sz "
            "w:val=\"20\"/>"
            "</w:rPr><w:t>f</w:t></w:r></w:p>",
            "-: "
            "f{\"fontSize\":10,\"fontWeight\":700,\"underline\":true,\"color\":{\"space\":\"rgb\","
            "\"r\":1,\"g\":0,\"b\":0},\"position\":\"superscript\",\"caps\":\"allCaps\","
            "\"tracking\":200}"},
        DocxCase{"ControlContent",
                 "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:br w:type=\"page\"/><w:br "
                 "w:type=\"column\"/>"
                 "<w:noBreakHyphen/><w:softHyphen/><w:sym w:char=\"F041\"/><w:cr/></w:r></w:p>",
                 "-: a\u2028b\f\v\u2011\u00ADA\u2028{\"fontSize\":12}"},
        DocxCase{"LinksKeepOnlyWebAddresses",
                 "<w:p><w:hyperlink r:id=\"rId1\"><w:r><w:t>ok</w:t></w:r></w:hyperlink>"
                 "<w:hyperlink r:id=\"rId2\"><w:r><w:t>bad</w:t></w:r></w:hyperlink></w:p>",
                 "-: ok{\"fontSize\":12}<https://example.org>|bad{\"fontSize\":12}"},
        DocxCase{
            "DeletedTextAndFieldInstructionsSkipped",
            "<w:p><w:del><w:r><w:delText>gone</w:delText></w:r></w:del><w:ins><w:r><w:t>new</w:t>"
            "</w:r></w:ins><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>PAGE"
            "</w:instrText></w:r><w:r><w:t>hidden</w:t></w:r><w:r><w:fldChar "
            "w:fldCharType=\"separate\"/>"
            "</w:r><w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>",
            "-: new3{\"fontSize\":12}"},
        DocxCase{"TypedMarkersBecomeLists",
                 "<w:p><w:r><w:t>\xE2\x80\xA2</w:t><w:tab/><w:t>dot</w:t></w:r></w:p>"
                 "<w:p><w:r><w:t>2.</w:t><w:tab/><w:t>two</w:t></w:r></w:p>"
                 "<w:p><w:r><w:tab/><w:t>3</w:t><w:tab/><w:t>three</w:t></w:r></w:p>",
                 "ps_bullet: dot{\"fontSize\":12}\nps_number: two{\"fontSize\":12}\n"
                 "ps_number: three{\"fontSize\":12}"},
        DocxCase{"TableCellsJoinWithSpacesAndTabs",
                 "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p><w:p><w:r><w:t>b</w:t></"
                 "w:r></w:p>"
                 "</w:tc><w:tc><w:tbl><w:tr><w:tc><w:p><w:r><w:t>n</w:t></w:r></w:p></w:tc></"
                 "w:tr></w:tbl>"
                 "</w:tc></w:tr></w:tbl>",
                 "-: a b\tn{\"fontSize\":12}"},
        DocxCase{"TrailingEmptyParagraphsGoButOneStays",
                 "<w:p/><w:p><w:r><w:t>x</w:t></w:r></w:p><w:p/><w:p/>",
                 "-: \n-: x{\"fontSize\":12}"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
