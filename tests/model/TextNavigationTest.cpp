#include <gtest/gtest.h>

#include <string>

#include "model/TextNavigation.h"

using namespace pagora::model;

namespace {

// A family emoji (four people joined by zero-width joiners: 11 UTF-16 units), a flag (two
// regional indicators: 4 units) and e with a combining acute accent (2 units).
const std::u16string kFamily = u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::u16string kFlag = u"\U0001F1EB\U0001F1F7";
const std::u16string kAccented = u"e\u0301";

TEST(Graphemes, MoveOverWholeClusters) {
    const std::u16string text = u"a" + kFamily + kFlag + kAccented + u"b";
    const int family = 1;
    const int flag = family + static_cast<int>(kFamily.size());
    const int accented = flag + static_cast<int>(kFlag.size());
    const int b = accented + 2;
    const int length = static_cast<int>(text.size());
    struct Case {
        int offset;
        int next;
        int previous;
    };
    for (const Case& c :
         {Case{0, family, 0}, Case{family, flag, 0}, Case{flag, accented, family},
          Case{accented, b, flag}, Case{b, length, accented}, Case{length, length, b},
          Case{length + 5, length, b}, Case{-2, family, 0}}) {
        EXPECT_EQ(nextGrapheme(text, c.offset), c.next) << "offset " << c.offset;
        EXPECT_EQ(previousGrapheme(text, c.offset), c.previous) << "offset " << c.offset;
    }
    // From inside a cluster, the previous boundary is the cluster's start.
    EXPECT_EQ(previousGrapheme(text, flag + 2), flag);
    EXPECT_EQ(nextGrapheme(u"", 0), 0);
}

TEST(Words, SegmentsAndWordEdges) {
    const std::u16string text = u"Hello, big world";
    //                            0    5 6   10    16
    EXPECT_EQ(wordAt(text, 2), (TextSpan{0, 5}));
    EXPECT_EQ(wordAt(text, 5), (TextSpan{5, 6}));
    EXPECT_EQ(wordAt(text, 6), (TextSpan{6, 7}));
    EXPECT_EQ(wordAt(text, 16), (TextSpan{16, 16}));

    struct Case {
        int offset;
        int nextEnd;
        int previousStart;
    };
    for (const Case& c :
         {Case{0, 5, 0}, Case{2, 5, 0}, Case{5, 10, 0}, Case{6, 10, 0}, Case{7, 10, 0},
          Case{8, 10, 7}, Case{10, 16, 7}, Case{11, 16, 7}, Case{16, 16, 11}}) {
        EXPECT_EQ(nextWordEnd(text, c.offset), c.nextEnd) << "offset " << c.offset;
        EXPECT_EQ(previousWordStart(text, c.offset), c.previousStart) << "offset " << c.offset;
    }
    EXPECT_EQ(nextWordEnd(u"  ", 0), 2);
    EXPECT_EQ(previousWordStart(u"  ", 2), 0);
}

TEST(Words, LanguageTagsSelectTheirSegmenter) {
    // Thai has no spaces between words; its dictionary segmenter still finds two words here.
    const std::u16string thai = u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"; // "Thai language"
    TextSpan first = wordAt(thai, 0, "th");
    EXPECT_GT(first.end, 0);
    EXPECT_LT(first.end, static_cast<int>(thai.size()));
    // An unusable tag falls back to the default rules instead of failing.
    EXPECT_EQ(wordAt(u"one two", 1, "not a tag!"), (TextSpan{0, 3}));
}

} // namespace
