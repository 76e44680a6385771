// Encoding detection and plain-text paragraphs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import/text/PlainText.h"
#include "import/text/TextDecode.h"
#include "tests/import/text/ParagraphDescription.h"

namespace {

using namespace pagora::import::text;

// Copies each char into an unsigned byte. Inputs built with an explicit length keep their embedded
// zero bytes.
std::vector<std::uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

// The bytes are a std::string so that cases can hold zero bytes, using the pointer-and-length
// constructor.
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};

class DecodeTable : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, Decodes) {
    const auto bytes = bytesOf(GetParam().bytes);
    EXPECT_EQ(decodeText(bytes), GetParam().text);
}

// A BOM decides the encoding. Without one, zeros at every odd or every even position mean UTF-16
// LE or BE. An odd trailing byte becomes U+FFFD. Any invalid UTF-8, including overlong forms and
// encoded surrogates, makes the whole input Windows-1252, where 0x80 gives U+20AC and the five
// undefined bytes keep their own code points. Zeros at both positions rule out UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTable,
    testing::Values(DecodeCase{"Utf8Bom", "\xEF\xBB\xBFh\xC3\xA9", u"h\u00E9"},
                    DecodeCase{"Utf16LeBom", std::string("\xFF\xFEh\0i\0", 6), u"hi"},
                    DecodeCase{"Utf16BeBom", std::string("\xFE\xFF\0h\0i", 6), u"hi"},
                    DecodeCase{"Utf16LeWithoutBom", std::string("H\0e\0l\0l\0o\0", 10), u"Hello"},
                    DecodeCase{"Utf16BeWithoutBom", std::string("\0H\0e\0l\0l\0o", 10), u"Hello"},
                    DecodeCase{"Utf16OddTrailingByte", std::string("\xFF\xFEh\0i", 5), u"h\uFFFD"},
                    DecodeCase{"StrictUtf8", "caf\xC3\xA9 \xF0\x9F\x98\x80",
                               u"caf\u00E9 \U0001F600"},
                    DecodeCase{"InvalidUtf8IsWindows1252", "\x93quoted\x94", u"\u201Cquoted\u201D"},
                    DecodeCase{"UndefinedWindows1252Kept", "\x81\x8D\x8F\x90\x9D\xE9",
                               u"\u0081\u008D\u008F\u0090\u009D\u00E9"},
                    DecodeCase{"OverlongUtf8IsRefused", "\xC0\xAF", u"\u00C0\u00AF"},
                    DecodeCase{"EncodedSurrogateIsRefused", "\xED\xA0\x80", u"\u00ED\u00A0\u20AC"},
                    DecodeCase{"ZerosAtBothPositionsAreNotUtf16", std::string("a\0\0b", 4),
                               std::u16string(u"a\0\0b", 4)}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlainCase {
    const char* name;
    std::u16string text;
    std::string expected;
};

class PlainTextTable : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTextTable, SplitsIntoParagraphs) {
    EXPECT_EQ(describe(plainTextToParagraphs(std::u16string_view(GetParam().text))),
              GetParam().expected);
}

// CRLF, CR, LF, U+0085 and U+2029 each end a line. An empty line inside the text is kept, but the
// one after a final line end is not. Other controls are removed while tab, VT and FF stay, and
// empty input still gives one empty paragraph.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlainTextTable,
    testing::Values(PlainCase{"AllLineEnds", u"a\r\nb\rc\nd\u0085e\u2029f",
                              "-: a\n-: b\n-: c\n-: d\n-: e\n-: f"},
                    PlainCase{"FinalEmptyLineDropped", u"a\n\nb\n", "-: a\n-: \n-: b"},
                    PlainCase{"LeadingBomDropped", u"\uFEFFx", "-: x"},
                    PlainCase{"ControlsRemovedTabsAndBreaksKept",
                              std::u16string(u"a\0\x01\t\x0B\x0C\x1F\x7Fz", 10), "-: a\t\x0B\x0Cz"},
                    PlainCase{"NothingGivesOneEmptyParagraph", u"", "-: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlainText, BytesAreDecodedFirst) {
    // UTF-16 LE with a BOM: the byte overload decodes "on\ntwo" before splitting.
    const auto bytes = bytesOf(std::string("\xFF\xFEo\0n\0\n\0t\0w\0o\0", 14));
    EXPECT_EQ(describe(plainTextToParagraphs(std::span<const std::uint8_t>(bytes))),
              "-: on\n-: two");
}

} // namespace
