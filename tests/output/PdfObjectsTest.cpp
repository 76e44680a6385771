// PDF object syntax and the file writer: numbers, names, strings, dates, dictionaries, stream
// compression, cross-reference offsets and byte-identical output.
#include <gtest/gtest.h>

#include <regex>

#include <zlib.h>

#include "PdfTestSupport.h"
#include "output/ContentStream.h"
#include "output/PdfObjects.h"
#include "output/PdfWriter.h"

namespace pagora::output {
namespace {

struct NumCase {
    double value;
    int decimals;
    const char* expected;
};

class NumTest : public ::testing::TestWithParam<NumCase> {};

// num rounds to the given decimals and drops a leading zero and trailing zeros. It prints zero,
// negative zero and non-finite values as 0 with no sign, and never uses an exponent:
// 3.14159265358979 at 4 gives 3.1416, and 1e20 shows all its digits.
TEST_P(NumTest, WritesShortestRoundedForm) {
    EXPECT_EQ(num(GetParam().value, GetParam().decimals), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, NumTest,
    ::testing::Values(NumCase{0.5, 4, ".5"}, NumCase{-0.25, 4, "-.25"}, NumCase{12.5, 4, "12.5"},
                      NumCase{3.14159265358979, 4, "3.1416"}, NumCase{4e-5, 4, "0"},
                      NumCase{-4e-5, 4, "0"}, NumCase{2.5 + 1e-5, 4, "2.5"}, NumCase{1e-7, 6, "0"},
                      NumCase{-0.0, 4, "0"}, NumCase{100, 4, "100"}, NumCase{-7, 4, "-7"},
                      NumCase{0.00005, 4, ".0001"}, NumCase{-0.00005, 4, "0"},
                      NumCase{1.23456789, 6, "1.234568"}, NumCase{-1234.000049, 4, "-1234"},
                      NumCase{0.1, 3, ".1"},
                      NumCase{std::numeric_limits<double>::infinity(), 4, "0"},
                      NumCase{std::numeric_limits<double>::quiet_NaN(), 4, "0"},
                      NumCase{1e20, 4, "100000000000000000000"}));

// Space, the delimiters / ( ) %, the # itself and every byte above ASCII become # and two
// lowercase hex digits. é is escaped as its two UTF-8 bytes.
TEST(PdfObjects, NamesEscapeDelimitersAndNonPrintableBytes) {
    EXPECT_EQ(serialize(name("Noto Sans")), "/Noto#20Sans");
    EXPECT_EQ(serialize(name("A/B")), "/A#2fB");
    EXPECT_EQ(serialize(name("a#(b)%")), "/a#23#28b#29#25");
    EXPECT_EQ(serialize(name("Caf\u00e9")), "/Caf#c3#a9");
    EXPECT_EQ(serialize(name("FontFile2")), "/FontFile2");
}

// Printable ASCII stays a literal string, with backslashes added before parentheses and
// backslashes. Any other text, a newline included, becomes UTF-16BE hex after the FEFF mark, with
// supplementary characters as surrogate pairs. bytesString writes the raw bytes as hex.
TEST(PdfObjects, StringsAreLiteralForAsciiAndUtf16HexOtherwise) {
    EXPECT_EQ(serialize(str("a(b)")), "(a\\(b\\))");
    EXPECT_EQ(serialize(str("back\\slash")), "(back\\\\slash)");
    EXPECT_EQ(serialize(str("Caf\u00e9")), "<feff00430061006600e9>");
    EXPECT_EQ(serialize(str("line\nbreak")), "<feff006c0069006e0065000a0062007200650061006b>");
    EXPECT_EQ(serialize(str("\U0001F600")), "<feffd83dde00>");
    EXPECT_EQ(serialize(bytesString({0x00, 0xAB, 0xFF})), "<00abff>");
    EXPECT_EQ(serialize(str("")), "()");
}

// Keys keep insertion order, and setting an existing key changes its value in place. setIf with no
// value adds nothing. 1/3 shows six decimals, the default precision inside arrays.
TEST(PdfObjects, DictionariesAndArraysUseTheCompactSyntax) {
    PdfDict dict{{"Type", name("Font")}, {"Size", 3}, {"Kids", array({PdfRef{4}, PdfRef{12}})}};
    dict.set("Flag", true);
    dict.set("Size", 2.5); // replaced in place, order kept
    dict.setIf("Missing", std::nullopt);
    EXPECT_EQ(serialize(dict), "<</Type /Font/Size 2.5/Kids [4 0 R 12 0 R]/Flag true>>");
    EXPECT_EQ(serialize(PdfValue()), "null");
    EXPECT_EQ(serialize(array({})), "[]");
    EXPECT_EQ(serialize(array({raw("<ab>"), 1.0 / 3, -0.5})), "[<ab> .333333 -.5]");
}

// Offsets are converted to UTC, so 01:20:30 at +02:00 becomes 23:20:30 of the day before.
// Fractions of a second are dropped. An impossible date, other text and an empty string all give
// the 2000-01-01 fallback.
TEST(PdfObjects, DatesAreUtcWithFallbackForInvalidText) {
    const std::pair<const char*, const char*> cases[] = {
        {"2024-05-01", "D:20240501000000Z"},
        {"2024-05-01T10:20:30Z", "D:20240501102030Z"},
        {"2024-05-01T10:20:30.123Z", "D:20240501102030Z"},
        {"2024-05-01T01:20:30+02:00", "D:20240430232030Z"},
        {"2024-02-30", "D:20000101000000Z"},
        {"yesterday", "D:20000101000000Z"},
        {"", "D:20000101000000Z"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(pdfDate(std::string_view(text)), expected) << text;
    // 86400 + 3661 seconds is one day plus 1 h 1 min 1 s after the epoch.
    EXPECT_EQ(pdfDate(std::chrono::sys_seconds{std::chrono::seconds{86400 + 3661}}),
              "D:19700102010101Z");
}

// Equal input gives equal hashes. Changing the last byte of abc must change at least 12 of the 16
// bytes, and empty input must differ from one zero byte.
TEST(PdfObjects, HashSpreadsSmallChanges) {
    const std::vector<std::uint8_t> a{'a', 'b', 'c'}, b{'a', 'b', 'd'};
    EXPECT_EQ(hash128(a), hash128(std::vector<std::uint8_t>{'a', 'b', 'c'}));
    const auto ha = hash128(a), hb = hash128(b);
    int differing = 0;
    for (std::size_t i = 0; i < 16; ++i)
        differing += ha[i] != hb[i];
    EXPECT_GE(differing, 12);
    EXPECT_NE(hash128({}), hash128(std::vector<std::uint8_t>{0}));
}

// The identity matrix emits no cm, and the translation rounds to 10.1235. The quadratic from (0,0)
// through (30,30) to (60,0) becomes a cubic whose controls lie two thirds of the way to (30,30):
// (20,20) and (40,20).
TEST(ContentStream, OperatorsAndQuadraticToCubic) {
    ContentStream c;
    c.cm(model::Matrix{});
    c.cm(model::Matrix{1, 0, 0, -1, 10.123456, 792});
    c.path({model::PathCommand::move(0, 0), model::PathCommand::quad(30, 30, 60, 0),
            model::PathCommand::line(60, 10), model::PathCommand::close()});
    c.rect(1, 2, 3.5, 4);
    c.fillColor(model::cmyk(0, 0.5, 1, 0));
    c.strokeColor(model::rgb(1, 0, 0.25));
    EXPECT_EQ(c.toString(), "1 0 0 -1 10.1235 792 cm\n"
                            "0 0 m\n"
                            "20 20 40 20 60 0 c\n"
                            "60 10 l\n"
                            "h\n"
                            "1 2 3.5 4 re\n"
                            "0 .5 1 0 k\n"
                            "1 0 .25 RG\n");
    EXPECT_EQ(ContentStream().toString(), "");
}

// Inflates into a 1 MiB buffer, enough for these bodies. On failure it returns a marker text that
// never equals an expected body, so the comparison fails visibly.
std::string inflateText(const std::string& compressed) {
    std::vector<std::uint8_t> out(1 << 20);
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(out.data(), &length, reinterpret_cast<const Bytef*>(compressed.data()),
                   static_cast<uLong>(compressed.size())) != Z_OK)
        return "<inflate failed>";
    return std::string(out.begin(), out.begin() + static_cast<long>(length));
}

// Objects are numbered in add order, 1 to 4. The 32-byte stream stays raw and the 33-byte one is
// deflated; a stream with its own Filter and one with StreamCompression::None are both stored raw.
// For the deflated stream the /Length is read back, and endstream must follow exactly that many
// bytes later.
TEST(PdfWriter, StreamsAboveThirtyTwoBytesAreCompressedUnlessFiltered) {
    PdfWriter writer;
    const std::string short32(32, 'a'), long33(33, 'b');
    writer.addStream(PdfDict{}, short32);
    writer.addStream(PdfDict{}, long33);
    writer.addStream(PdfDict{{"Filter", name("DCTDecode")}}, long33);
    writer.addStream(PdfDict{}, long33, StreamCompression::None);
    const std::string file = testing::asText(writer.finish(PdfRef{1}));
    EXPECT_NE(file.find("1 0 obj\n<</Length 32>>\nstream\n" + short32 + "\nendstream\nendobj\n"),
              std::string::npos);
    EXPECT_NE(file.find("3 0 obj\n<</Filter /DCTDecode/Length 33>>\nstream\n" + long33),
              std::string::npos);
    EXPECT_NE(file.find("4 0 obj\n<</Length 33>>\nstream\n" + long33), std::string::npos);
    const std::regex compressed("2 0 obj\n<</Filter /FlateDecode/Length (\\d+)>>\nstream\n");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(file, match, compressed));
    const std::size_t length = std::stoul(match[1]);
    const std::size_t start = static_cast<std::size_t>(match.position(0) + match.length(0));
    EXPECT_EQ(file.substr(start + length, 11), "\nendstream\n");
    EXPECT_EQ(inflateText(file.substr(start, length)), long33);
}

TEST(PdfWriter, StreamsCompressedInTheBackgroundKeepTheirOrderAndLengths) {
    // Many streams queued for compression, one of them replaced while it may still be queued:
    // each object holds its own data, with /Length the stored length.
    PdfWriter writer;
    // Body i is 100 + 37 i copies of one letter followed by i, so each body differs from its
    // neighbours and object n holds body n - 1.
    std::vector<std::string> bodies;
    for (int i = 0; i < 200; ++i) {
        bodies.push_back(std::string(100 + i * 37, static_cast<char>('a' + i % 26)) +
                         std::to_string(i));
        writer.addStream(PdfDict{}, bodies.back());
    }
    writer.set(PdfRef{7}, PdfDict{{"Type", name("Replaced")}});
    const std::string file = testing::asText(writer.finish(PdfRef{1}));
    const std::regex stream("(\\d+) 0 obj\n<</Filter /FlateDecode/Length (\\d+)>>\nstream\n");
    int seen = 0;
    for (auto it = std::sregex_iterator(file.begin(), file.end(), stream);
         it != std::sregex_iterator(); ++it) {
        const int number = std::stoi((*it)[1]);
        const std::size_t length = std::stoul((*it)[2]);
        const std::size_t start = static_cast<std::size_t>(it->position(0) + it->length(0));
        EXPECT_EQ(inflateText(file.substr(start, length)),
                  bodies[static_cast<std::size_t>(number - 1)]);
        EXPECT_EQ(file.substr(start + length, 11), "\nendstream\n");
        ++seen;
    }
    // Object 7 was replaced by a plain dictionary, so 199 of the 200 streams remain.
    EXPECT_EQ(seen, 199);
    EXPECT_NE(file.find("7 0 obj\n<</Type /Replaced>>\nendobj\n"), std::string::npos);
}

TEST(PdfWriter, CrossReferenceOffsetsPointAtTheirObjects) {
    PdfWriter writer;
    // Numbers are handed out from 1: catalog 1, pages 2 and the unset object 3; the info
    // dictionary added later becomes 4.
    const PdfRef catalog = writer.alloc();
    const PdfRef pages = writer.alloc();
    writer.alloc(); // never set: written as null
    writer.set(pages, PdfDict{{"Type", name("Pages")}, {"Kids", PdfArray{}}, {"Count", 0}});
    writer.set(catalog, PdfDict{{"Type", name("Catalog")}, {"Pages", pages}});
    DocumentInfo documentInfo;
    documentInfo.title = "T\u00e9st";
    documentInfo.producer = "P";
    const PdfRef info = writer.add(infoDictionary(documentInfo));
    const std::vector<std::uint8_t> bytes = writer.finish(catalog, info);
    const std::string file = testing::asText(bytes);

    // The header line is followed by a comment whose first byte, 0xE2, is above ASCII.
    ASSERT_EQ(file.substr(0, 10), "%PDF-1.7\n%");
    EXPECT_EQ(bytes[10], 0xE2);
    EXPECT_NE(file.find("3 0 obj\nnull\nendobj\n"), std::string::npos);
    const std::size_t startxref = file.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    const std::size_t xref = std::stoul(file.substr(startxref + 10));
    // The table header xref\n0 5\n is 9 bytes and each entry is 20, so entry n starts at 9 + 20 n.
    // Its ten-digit offset must land on n 0 obj.
    ASSERT_EQ(file.substr(xref, 27), "xref\n0 5\n0000000000 65535 f");
    for (int n = 1; n <= 4; ++n) {
        const std::string entry = file.substr(xref + 9 + 20 * static_cast<std::size_t>(n), 20);
        EXPECT_EQ(entry.substr(10), " 00000 n \n");
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(file.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj");
    }
    const std::regex trailer("trailer\n<</Size 5/Root 1 0 R/Info 4 0 R/ID \\[<([0-9a-f]{32})> "
                             "<([0-9a-f]{32})>\\]>>\nstartxref\n\\d+\n%%EOF\n$");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(file, match, trailer));
    // Both /ID halves are equal and are the hash of every byte before the cross-reference table.
    EXPECT_EQ(match[1], match[2]);
    EXPECT_EQ(match[1].str(), hexLower(hash128(std::span(bytes).first(xref))));
    EXPECT_NE(file.find("<</Title <feff005400e900730074>/Producer (P)>>"), std::string::npos);

    testing::ScratchDir dir;
    testing::writeFile(dir.file("minimal.pdf"), bytes);
    // qpdf must accept the written file with exit status 0.
    const auto check = testing::run("qpdf --check " + dir.file("minimal.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
}

// Two builds of the same objects must be byte for byte equal, and one extra byte of stream content
// must change the /ID.
TEST(PdfWriter, SameObjectsGiveIdenticalBytesAndContentChangesTheId) {
    auto build = [](const std::string& text) {
        PdfWriter writer;
        const PdfRef root = writer.alloc();
        writer.addStream(PdfDict{}, text);
        writer.set(root, PdfDict{{"Type", name("Catalog")}});
        return writer.finish(root);
    };
    const std::string body(500, 'x');
    EXPECT_EQ(build(body), build(body));
    const std::string a = testing::asText(build(body)), b = testing::asText(build(body + "y"));
    EXPECT_NE(a.substr(a.find("/ID")), b.substr(b.find("/ID")));
}

} // namespace
} // namespace pagora::output
