// The page range text of the export dialog and `pagora export --pages`, one case per row.
#include <gtest/gtest.h>

#include "output/PageRanges.h"

namespace pagora::output {
namespace {

struct RangeCase {
    const char* text;
    int pageCount;
    std::vector<int> pages; // 1-based; empty when the text is invalid
    const char* errorPart;  // part of the message when invalid
};

class PageRangesTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PageRangesTest, ReadsPagesOrExplainsTheError) {
    const RangeCase& c = GetParam();
    const PageRangeResult result = parsePageRanges(c.text, c.pageCount);
    if (c.pages.empty()) {
        EXPECT_FALSE(result.valid()) << c.text;
        EXPECT_TRUE(result.pages.empty());
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos)
            << c.text << " gave: " << result.error;
    } else {
        EXPECT_TRUE(result.valid()) << c.text << " gave: " << result.error;
        std::vector<int> oneBased;
        for (int index : result.pages)
            oneBased.push_back(index + 1);
        EXPECT_EQ(oneBased, c.pages) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageRangesTest,
    ::testing::Values(
        RangeCase{"1-3, 5", 10, {1, 2, 3, 5}, ""}, RangeCase{"5", 10, {5}, ""},
        // Commas, semicolons and blanks separate; repeats collapse; the result is ascending.
        RangeCase{"7;2 4,,2", 10, {2, 4, 7}, ""},
        // An en dash, a reversed range, blanks around the dash.
        RangeCase{"3\xE2\x80\x93"
                  "1",
                  10,
                  {1, 2, 3},
                  ""},
        RangeCase{"6 - 4", 10, {4, 5, 6}, ""},
        // Numbers outside 1…N are ignored; a range is clipped to the pages that exist.
        RangeCase{"0, 2, 11", 10, {2}, ""}, RangeCase{"8-15", 10, {8, 9, 10}, ""},
        RangeCase{"  \t9\n", 10, {9}, ""}, RangeCase{"99999999999999999999-1", 3, {1, 2, 3}, ""},
        // Invalid items.
        RangeCase{"1-3, x", 10, {}, "“x” is not a page number"},
        RangeCase{"2-", 10, {}, "“2-” is not a page number"},
        RangeCase{"-4", 10, {}, "“-4” is not a page number"},
        RangeCase{"1-2-3", 10, {}, "“1-2-3” is not a page number"}, RangeCase{"3a", 10, {}, "“3a”"},
        RangeCase{"1.5", 10, {}, "“1.5”"},
        // A range without any existing page, or nothing chosen at all.
        RangeCase{"20-30, 2", 10, {}, "holds no page"},
        RangeCase{"0", 10, {}, "No page of the range exists"},
        RangeCase{"", 10, {}, "Enter the pages"}, RangeCase{" , ;", 10, {}, "Enter the pages"}));

TEST(PageRanges, QuotesOnlyTheStartOfALongBadItem) {
    const std::string text(5000, 'z');
    const PageRangeResult result = parsePageRanges(text, 4);
    EXPECT_FALSE(result.valid());
    EXPECT_LT(result.error.size(), 120u);
}

} // namespace
} // namespace pagora::output
