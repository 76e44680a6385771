// List numbering: number formats and how numbering runs on and restarts over a story.
#include <gtest/gtest.h>

#include "model/Utf.h"
#include "text/ListMarkers.h"

namespace pagora::text {
namespace {

using model::NumberFormat;

// One parameter set: the number, the format, and the exact UTF-8 text expected back.
struct FormatCase {
    std::int64_t n;
    NumberFormat format;
    const char* expected;
};

// Parameterised fixture; each FormatCase in the instantiation below runs WritesTheNumber once.
class FormatListNumber : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatListNumber, WritesTheNumber) {
    EXPECT_EQ(formatListNumber(GetParam().n, GetParam().format), GetParam().expected);
}

// Alphabetic formats count in base 26 with no zero digit: 28 = 1×26 + 2 gives "ab", and 703 =
// 26×26 + 26 + 1 gives "aaa". Zero and negative numbers fall back to "0" for letters and Roman
// numerals. 4000 is written as four m's rather than rejected, and decimal keeps the minus sign.
INSTANTIATE_TEST_SUITE_P(Formats, FormatListNumber,
                         testing::Values(FormatCase{1, NumberFormat::LowerAlpha, "a"},
                                         FormatCase{26, NumberFormat::LowerAlpha, "z"},
                                         FormatCase{27, NumberFormat::LowerAlpha, "aa"},
                                         FormatCase{28, NumberFormat::LowerAlpha, "ab"},
                                         FormatCase{52, NumberFormat::LowerAlpha, "az"},
                                         FormatCase{703, NumberFormat::LowerAlpha, "aaa"},
                                         FormatCase{0, NumberFormat::LowerAlpha, "0"},
                                         FormatCase{-3, NumberFormat::UpperAlpha, "0"},
                                         FormatCase{702, NumberFormat::UpperAlpha, "ZZ"},
                                         FormatCase{1994, NumberFormat::UpperRoman, "MCMXCIV"},
                                         FormatCase{4000, NumberFormat::LowerRoman, "mmmm"},
                                         FormatCase{3999, NumberFormat::LowerRoman, "mmmcmxcix"},
                                         FormatCase{444, NumberFormat::LowerRoman, "cdxliv"},
                                         FormatCase{0, NumberFormat::UpperRoman, "0"},
                                         FormatCase{-7, NumberFormat::Decimal, "-7"},
                                         FormatCase{0, NumberFormat::Decimal, "0"},
                                         FormatCase{1000000, NumberFormat::Decimal, "1000000"}));

// Builds a numbered list style. The defaults (decimal from 1 at indent 18) are the plain setting
// the numbering tests compare against. Indent is one of the settings that tells list levels apart.
model::ListStyle numbered(NumberFormat format = NumberFormat::Decimal, int start = 1,
                          double indent = 18) {
    model::ListStyle list;
    list.type = model::ListType::Number;
    list.format = format;
    list.start = start;
    list.indent = indent;
    return list;
}

// A bullet style with the given character as UTF-8; an empty string is expected to show U+2022.
model::ListStyle bullet(const char* c) {
    model::ListStyle list;
    list.type = model::ListType::Bullet;
    list.bulletChar = c;
    return list;
}

std::vector<std::string> markersOf(const std::vector<std::optional<model::ListStyle>>& lists) {
    std::vector<std::string> out;
    for (const auto& marker : listMarkers(lists))
        out.push_back(marker ? model::utf16ToUtf8(*marker) : "<none>");
    return out;
}

TEST(ListMarkers, NumberingRunsOnOnlyAcrossIdenticalSettings) {
    model::ListStyle bracketed = numbered();
    bracketed.prefix = "(";
    bracketed.suffix = ")";
    const std::vector<std::optional<model::ListStyle>> lists{
        numbered(),                             // 1.
        numbered(),                             // 2.
        bullet(""),                             // an empty bullet character shows •
        numbered(),                             // restarts after the bullet
        numbered(),                             //
        numbered(NumberFormat::Decimal, 5, 36), // a nested level restarts at its own start
        numbered(),                             // back out: restarts again
        bracketed,                              // other affixes restart
        bracketed,                              //
        std::nullopt,                           // plain paragraph
        numbered(NumberFormat::LowerAlpha, 27), // lower-alpha from 27
        numbered(NumberFormat::LowerAlpha, 27), // continues to 28 → ab
        numbered(NumberFormat::UpperRoman, 1994),
        bullet("\u2013"),
    };
    // With no prefix or suffix set, numbers get a trailing period and bullets get none. The
    // lower-alpha list begins at its own start of 27, so its first marker is "aa" and the next
    // continues to "ab".
    EXPECT_EQ(markersOf(lists),
              (std::vector<std::string>{"1.", "2.", "\u2022", "1.", "2.", "5.", "1.", "(1)", "(2)",
                                        "<none>", "aa.", "ab.", "MCMXCIV.", "\u2013"}));
}

TEST(ListMarkers, AStartChangeAloneDoesNotRestartTheCount) {
    // The start value is not part of what makes two paragraphs one list: the second continues.
    const std::vector<std::optional<model::ListStyle>> lists{numbered(NumberFormat::Decimal, 3),
                                                             numbered(NumberFormat::Decimal, 9)};
    // The count begins at 3 from the first paragraph and continues to 4; the second paragraph's
    // start of 9 has no effect.
    EXPECT_EQ(markersOf(lists), (std::vector<std::string>{"3.", "4."}));
}

} // namespace
} // namespace pagora::text
