// Itemization: scripts, bidi levels and visual order, grapheme boundaries and font runs with
// fallback, against the shipped fonts.
#include <gtest/gtest.h>

#include "TextTestSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/Itemize.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {
namespace {

using model::TextDirection;

using test::shippedRegistry;
using test::u;

// One paragraph of runs in the given families, prepared against the shipped fonts.
struct Para {
    model::Paragraph paragraph;
    ParagraphInput input;

    explicit Para(const std::vector<std::pair<std::u16string, std::string>>& runs,
                  TextDirection direction = TextDirection::Auto, const std::string& lang = "en") {
        input.props.direction = direction;
        input.baseChar.lang = lang;
        for (const auto& [text, family] : runs) {
            model::Run run;
            run.text = text;
            paragraph.runs.push_back(run);
            model::CharacterAttributes chars = input.baseChar;
            chars.fontFamily = family;
            input.runChars.push_back(chars);
        }
    }
    PreparedParagraph prepare() {
        input.paragraph = &paragraph;
        return prepareParagraph(shippedRegistry(), input);
    }
};

TEST(ScriptOf, TableThenPropertyThenCommon) {
    const struct {
        char32_t cp;
        const char* script;
    } cases[] = {
        {U'A', "Latn"},    {U'z', "Latn"},   {0x0301, "Zinh"}, {0x0640, "Zyyy"},  {0x061F, "Zyyy"},
        {0x0628, "Arab"},  {0x05D0, "Hebr"}, {0x0915, "Deva"}, {0x0964, "Zyyy"},  {0x0E01, "Thai"},
        {0x3042, "Hira"},  {0x30A2, "Kana"}, {0x4E00, "Hani"}, {0xAC00, "Hang"},  {U'1', "Zyyy"},
        {U' ', "Zyyy"},    {0x16A0, "Zyyy"}, // Runic, but below U+2000 and not in the table
        {0x2D30, "Tfng"},  {0xA000, "Yiii"}, {0x2C80, "Copt"}, {0x1F600, "Zyyy"}, {0x20000, "Hani"},
        {0xE0100, "Zinh"}, {0x200D, "Zinh"}, {0x2654, "Zyyy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scriptOf(c.cp), c.script) << std::hex << static_cast<std::uint32_t>(c.cp);
    EXPECT_EQ(hanFolded("Kana"), "Hani");
    EXPECT_EQ(hanFolded("Hang"), "Hang");
}

TEST(BidiLevels, BaseLevelFromTextDirectionAndLanguage) {
    const struct {
        const char* text;
        TextDirection direction;
        const char* lang;
        int baseLevel;
    } cases[] = {
        {"مرحبا بالعالم", TextDirection::Auto, "en", 1},
        {"123", TextDirection::Auto, "he", 1},
        {"123", TextDirection::Auto, "he-IL", 1},
        {"123", TextDirection::Auto, "en", 0},
        {"Hello שלום", TextDirection::Auto, "he", 0},
        {"Hello", TextDirection::Rtl, "en", 1},
        {"", TextDirection::Rtl, "en", 1},
        {"", TextDirection::Auto, "ar", 1},
        {"", TextDirection::Auto, "en", 0},
    };
    for (const auto& c : cases) {
        const auto text = u(c.text);
        const BidiLevels bidi = bidiLevels(text, c.direction, c.lang);
        EXPECT_EQ(bidi.baseLevel, c.baseLevel) << c.text << " " << c.lang;
        EXPECT_EQ(bidi.levels.size(), text.size()) << c.text;
    }
}

TEST(BidiLevels, MixedTextGetsResolvedLevels) {
    // "abc אבג 12": Hebrew at 1, digits after Hebrew at 2 in an RTL paragraph.
    const auto text = u("abc \u05D0\u05D1\u05D2 12");
    const BidiLevels bidi = bidiLevels(text, TextDirection::Rtl, "he");
    EXPECT_EQ(bidi.baseLevel, 1);
    const std::vector<std::uint8_t> expected{2, 2, 2, 1, 1, 1, 1, 1, 2, 2};
    EXPECT_EQ(bidi.levels, expected);
}

TEST(VisualOrder, ReversesFromHighestLevelToLowestOdd) {
    const struct {
        std::vector<std::uint8_t> levels;
        std::vector<int> order;
    } cases[] = {
        {{}, {}},
        {{1}, {0}},
        {{0, 0, 1, 1, 1, 0}, {0, 1, 4, 3, 2, 5}},
        {{1, 1, 2, 2, 1}, {4, 2, 3, 1, 0}},
        {{2, 2, 1, 2}, {3, 2, 0, 1}},
        {{0, 2, 2, 0}, {0, 1, 2, 3}}, // reversed at level 2 and again at level 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(visualOrder(c.levels), c.order);
}

TEST(GraphemeStarts, CombiningMarksSurrogatesAndEmojiSequences) {
    // e + combining acute, a surrogate pair, a family emoji joined with ZWJ.
    const auto text = u("e\u0301\U0001F600\U0001F468\u200D\U0001F469x");
    const std::vector<bool> starts = graphemeStarts(text);
    ASSERT_EQ(starts.size(), text.size() + 1);
    std::vector<int> at;
    for (std::size_t i = 0; i < starts.size(); ++i)
        if (starts[i]) at.push_back(static_cast<int>(i));
    EXPECT_EQ(at, (std::vector<int>{0, 2, 4, 9, 10}));
}

std::string familyAt(const PreparedParagraph& p, int offset) {
    for (const auto& s : p.segments)
        if (offset >= s.start && offset < s.end)
            return shippedRegistry().record(s.fontId).info.family;
    return "(none)";
}

TEST(Itemize, ArabicFallsBackAndCommonCharactersStayInTheFallbackFace) {
    Para para({{u("Say مرحبا، يا عالم! Then"), "Noto Sans"}});
    const PreparedParagraph p = para.prepare();
    EXPECT_EQ(familyAt(p, 0), "Noto Sans");
    EXPECT_EQ(familyAt(p, 4), "Noto Sans Arabic");
    // The Arabic comma, the spaces and the exclamation mark between the Arabic words.
    const std::u16string& text = p.text;
    const int comma = static_cast<int>(text.find(u'\u060C'));
    const int bang = static_cast<int>(text.find(u'!'));
    EXPECT_EQ(familyAt(p, comma), "Noto Sans Arabic");
    EXPECT_EQ(familyAt(p, comma + 1), "Noto Sans Arabic");
    EXPECT_EQ(familyAt(p, bang), "Noto Sans Arabic");
    EXPECT_EQ(familyAt(p, static_cast<int>(text.find(u'T'))), "Noto Sans");
    // The Arabic words run right to left; the "!" before Latin text resolves to the paragraph's
    // left-to-right level but keeps the Arabic face.
    for (const auto& s : p.segments) {
        if (s.start == 4) {
            EXPECT_EQ(s.script, "Arab");
            EXPECT_EQ(s.level, 1);
        }
        if (s.start == bang) {
            EXPECT_EQ(s.level, 0);
        }
    }
}

TEST(Itemize, ScriptsFindTheirFallbackFaces) {
    const struct {
        const char* text;
        const char* family;
    } cases[] = {
        {"สวัสดี", "Noto Sans Thai"},        {"नमस्ते", "Noto Sans Devanagari"},
        {"שלום", "Noto Sans Hebrew"},      {"ひらがな", "Noto Sans JP"},
        {"한국어", "Noto Sans KR"},        {"\U0001F600", "Noto Emoji"},
        {"\u2654", "Noto Sans Symbols 2"}, {"\U0001F701", "Noto Sans Symbols"},
    };
    for (const auto& c : cases) {
        Para para({{u(c.text), "Gelasio"}});
        const PreparedParagraph p = para.prepare();
        ASSERT_FALSE(p.segments.empty()) << c.text;
        EXPECT_EQ(familyAt(p, 0), c.family) << c.text;
        for (const auto& glyph : p.segments.front().glyphs)
            EXPECT_NE(glyph.gid, 0u) << c.text;
    }
}

TEST(Itemize, HanWithoutKanaUsesALanguageOrderedCjkFace) {
    Para para({{u("漢字"), "Noto Sans"}}, TextDirection::Auto, "zh-CN");
    const PreparedParagraph p = para.prepare();
    ASSERT_FALSE(p.segments.empty());
    EXPECT_EQ(familyAt(p, 0).rfind("Noto Sans ", 0), 0u) << familyAt(p, 0);
    EXPECT_NE(familyAt(p, 0), "Noto Sans");
    EXPECT_NE(p.segments.front().glyphs.front().gid, 0u);
}

TEST(Itemize, ACodePointNoFaceHasKeepsTheRunFaceAndShowsTheMissingGlyph) {
    // U+10FFFD is a private-use code point that no shipped face draws.
    Para para({{u("a\U0010FFFDb"), "Noto Serif"}});
    const PreparedParagraph p = para.prepare();
    ASSERT_EQ(p.segments.size(), 1u);
    EXPECT_EQ(familyAt(p, 1), "Noto Serif");
    ASSERT_EQ(p.segments.front().glyphs.size(), 3u);
    EXPECT_EQ(p.segments.front().glyphs[1].gid, 0u);
    EXPECT_GT(p.prefix[static_cast<std::size_t>(p.len)], 0.0);
}

TEST(Itemize, TabsBreaksAndRunsMakeTheirOwnSegments) {
    Para para({{u("ab\tc\u2028d"), "Noto Sans"}, {u("ef"), "Noto Serif"}});
    const PreparedParagraph p = para.prepare();
    std::vector<std::pair<int, int>> ranges;
    std::vector<ClusterKind> kinds;
    for (const auto& s : p.segments) {
        ranges.emplace_back(s.start, s.end);
        kinds.push_back(s.kind);
    }
    EXPECT_EQ(ranges,
              (std::vector<std::pair<int, int>>{{0, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 8}}));
    EXPECT_EQ(kinds,
              (std::vector<ClusterKind>{ClusterKind::Text, ClusterKind::Tab, ClusterKind::Text,
                                        ClusterKind::Break, ClusterKind::Text, ClusterKind::Text}));
    EXPECT_TRUE(p.hasTabs);
    EXPECT_TRUE(p.segments[1].glyphs.empty());
    EXPECT_EQ(p.advance(2), 0.0);
}

TEST(Itemize, MixedLtrAndRtlGiveTheVisualRunOrder) {
    // An RTL paragraph "abc אבגד def": shown right to left, so the last Latin word comes first
    // on the left, then the Hebrew word, then the first Latin word.
    Para para({{u("abc \u05D0\u05D1\u05D2\u05D3 def"), "Noto Sans"}}, TextDirection::Rtl, "he");
    const PreparedParagraph p = para.prepare();
    EXPECT_EQ(p.baseLevel, 1);
    std::vector<std::uint8_t> levels;
    for (const auto& s : p.segments)
        levels.push_back(static_cast<std::uint8_t>(s.level));
    const std::vector<int> order = visualOrder(levels);
    std::vector<std::string> visual;
    for (int index : order) {
        const auto& s = p.segments[static_cast<std::size_t>(index)];
        visual.push_back(model::utf16ToUtf8(p.text.substr(s.start, s.end - s.start)));
    }
    // The space after the Hebrew word is common script and stays with the Hebrew face and run.
    EXPECT_EQ(visual, (std::vector<std::string>{"def", "\u05D0\u05D1\u05D2\u05D3 ", " ", "abc"}));
    // Inside the Hebrew segment the glyphs run right to left: first glyph, last letter.
    for (const auto& s : p.segments) {
        if (s.level % 2 == 1 && s.glyphs.size() > 1) {
            EXPECT_GT(s.glyphs.front().cluster, s.glyphs.back().cluster);
        }
    }
}

} // namespace
} // namespace pagora::text
