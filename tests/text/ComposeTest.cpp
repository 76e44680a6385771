// Line breaking: break opportunities, the greedy and optimal composers (a table of compositions
// in data/compose_cases.txt), plans reused line by line and cached per column width, line
// geometry, tab layout, line height and resolved alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "TextTestSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/Compose.h"
#include "text/Hyphenator.h"
#include "text/LineBreaks.h"

namespace pagora::text {
namespace {

using test::shippedRegistry;
using test::u;

// Every character of Noto Sans Mono is 600 units of a 1000-unit em: 6 pt at 10 pt.
constexpr double kMonoAdvance = 6;

struct Para {
    model::Paragraph paragraph;
    ParagraphInput input;

    explicit Para(const std::u16string& text, const std::string& family = "Noto Sans Mono",
                  double size = 10) {
        model::Run run;
        run.text = text;
        paragraph.runs.push_back(run);
        input.baseChar.lang = "en-US";
        input.baseChar.fontFamily = family;
        input.baseChar.fontSize = size;
        input.runChars.push_back(input.baseChar);
        input.paragraph = &paragraph;
        input.props.hyphenate = false;
        input.props.indentStart = 0;
        input.props.spaceAfter = 0;
    }
    PreparedParagraph prepare() {
        input.key = paragraphKey(input);
        return prepareParagraph(shippedRegistry(), input);
    }
};

// Composes the whole paragraph in one column as frame flow does, line after line.
ComposerResult composeAll(const PreparedParagraph& p, double columnWidth,
                          ComposePlanCache* cache = nullptr) {
    ParagraphComposer composer(shippedRegistry(), p, cache);
    ComposerResult lines;
    int start = 0;
    // Every line advances by at least one cluster, so len + 1 lines is a safe bound.
    for (int line = 0; line <= p.len; ++line) {
        const ComposedLine next = composer.nextLine(
            start, line, columnWidth, availableWidth(p, line, columnWidth), SlotLayout::Single);
        EXPECT_GT(next.end, start) << "line " << line;
        if (next.end <= start) break;
        lines.push_back(next);
        start = next.end;
        if (start >= p.len) break;
    }
    return lines;
}

std::string describe(const ComposerResult& lines) {
    std::string out;
    for (const ComposedLine& line : lines) {
        if (!out.empty()) out += ' ';
        out += std::to_string(line.end) + (line.hyphenated ? "-" : "");
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The table of compositions.

struct ComposeCase {
    int line = 0;
    model::Composer composer = model::Composer::Greedy;
    model::ParagraphAlign align = model::ParagraphAlign::Start;
    bool hyphenate = false;
    double width = 0; // characters
    std::u16string text;
    std::string expected;
};

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Reads \uXXXX escapes into code units.
std::u16string unescape(const std::string& s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "\\u") == 0 && i + 6 <= s.size()) {
            out += static_cast<char16_t>(std::stoi(s.substr(i + 2, 4), nullptr, 16));
            i += 6;
            continue;
        }
        std::size_t j = s.find("\\u", i);
        if (j == std::string::npos) j = s.size();
        out += u(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::vector<ComposeCase> readCases() {
    std::vector<ComposeCase> cases;
    std::ifstream file(std::string(PAGORA_TEST_DIR) + "/text/data/compose_cases.txt");
    std::string row;
    for (int n = 1; std::getline(file, row); ++n) {
        if (trim(row).empty() || trim(row)[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream in(row);
        for (std::string field; std::getline(in, field, '|');)
            fields.push_back(trim(field));
        if (fields.size() != 6) {
            ADD_FAILURE() << "compose_cases.txt line " << n << ": expected 6 fields";
            continue;
        }
        ComposeCase c;
        c.line = n;
        c.composer = fields[0] == "optimal" ? model::Composer::Optimal : model::Composer::Greedy;
        c.align =
            fields[1] == "justify" ? model::ParagraphAlign::Justify : model::ParagraphAlign::Start;
        c.hyphenate = fields[2] == "on";
        c.width = std::stod(fields[3]);
        c.text = unescape(fields[4]);
        c.expected = fields[5];
        cases.push_back(std::move(c));
    }
    return cases;
}

class ComposeCases : public testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeCases, LineEnds) {
    const ComposeCase& c = GetParam();
    Para para(c.text);
    para.input.props.composer = c.composer;
    para.input.props.align = c.align;
    para.input.props.hyphenate = c.hyphenate;
    const PreparedParagraph p = para.prepare();
    ASSERT_NEAR(p.width(0, 1), kMonoAdvance, 1e-9);
    EXPECT_EQ(describe(composeAll(p, c.width * kMonoAdvance)), c.expected)
        << "compose_cases.txt line " << c.line;
}

INSTANTIATE_TEST_SUITE_P(Table, ComposeCases, testing::ValuesIn(readCases()),
                         [](const testing::TestParamInfo<ComposeCase>& info) {
                             return "line" + std::to_string(info.param.line);
                         });

// ---------------------------------------------------------------------------------------------
// Break opportunities.

std::vector<int> positions(const std::vector<BreakOpportunity>& breaks) {
    std::vector<int> out;
    for (const auto& o : breaks)
        out.push_back(o.pos);
    return out;
}

TEST(BreakOpportunities, ForcedSoftHyphenAndFieldBreaks) {
    const std::u16string text = u"ab cd\u2028ef\u000Bgh\u000Cij\u00ADkl\uFFFCmn";
    const int hyphens[] = {1, 15};
    const auto breaks = breakOpportunities(text, "en", hyphens);
    // Sorted, unique, ending with the required end of the text.
    EXPECT_TRUE(std::is_sorted(breaks.begin(), breaks.end(),
                               [](auto& a, auto& b) { return a.pos < b.pos; }));
    ASSERT_FALSE(breaks.empty());
    EXPECT_EQ(breaks.back(), (BreakOpportunity{static_cast<int>(text.size()), true, false}));
    auto at = [&](int pos) {
        const auto it = std::find_if(breaks.begin(), breaks.end(),
                                     [&](const BreakOpportunity& o) { return o.pos == pos; });
        return it == breaks.end() ? std::optional<BreakOpportunity>() : *it;
    };
    EXPECT_EQ(at(1), (BreakOpportunity{1, false, true}));   // a hyphenation position
    EXPECT_EQ(at(3), (BreakOpportunity{3, false, false}));  // after the space
    EXPECT_EQ(at(6), (BreakOpportunity{6, true, false}));   // LINE_BREAK
    EXPECT_EQ(at(9), (BreakOpportunity{9, true, false}));   // COLUMN_BREAK
    EXPECT_EQ(at(12), (BreakOpportunity{12, true, false})); // FRAME_BREAK
    EXPECT_EQ(at(15), (BreakOpportunity{15, false, true})); // the soft hyphen (and a position)
    // The field placeholder reads as a letter: no break around it.
    EXPECT_FALSE(at(17));
    EXPECT_FALSE(at(18));
    EXPECT_EQ(std::count_if(breaks.begin(), breaks.end(), [](auto& o) { return o.required; }), 4);

    EXPECT_EQ(breakOpportunities(u"", "en", {}),
              (std::vector<BreakOpportunity>{{0, false, false}}));
    // A paragraph separator inside the text is a forced break as well.
    EXPECT_TRUE(breakOpportunities(u"ab\u2029cd", "en", {})[0].required);
}

TEST(BreakOpportunities, ThaiBreaksOnlyBetweenDictionaryWords) {
    // ภาษา|ไทย|ง่าย|นิด|เดียว ("the Thai language is very easy"), written without spaces.
    const std::u16string thai = u("ภาษาไทยง่ายนิดเดียว");
    EXPECT_EQ(positions(breakOpportunities(thai, "th", {})), (std::vector<int>{4, 7, 11, 14, 19}));
    // The dictionary scripts are segmented whatever the paragraph language, and spaces still
    // break: สวัสดี|ครับ ขอบคุณ|มาก.
    const std::u16string mixed = u("Hi สวัสดีครับ ขอบคุณมาก");
    EXPECT_EQ(positions(breakOpportunities(mixed, "en", {})), (std::vector<int>{3, 9, 14, 20, 23}));

    // Composed in a narrow column, every line of Thai ends at a word boundary.
    Para para(thai, "Noto Sans Thai", 12);
    para.input.baseChar.lang = "th";
    para.input.runChars.front().lang = "th";
    para.input.props.composer = model::Composer::Greedy;
    const PreparedParagraph p = para.prepare();
    const double column = p.width(0, 8); // a little more than the first two words
    const ComposerResult lines = composeAll(p, column);
    ASSERT_GE(lines.size(), 3u);
    for (const ComposedLine& line : lines)
        EXPECT_TRUE(line.end == 4 || line.end == 7 || line.end == 11 || line.end == 14 ||
                    line.end == 19)
            << line.end;
    EXPECT_EQ(lines.front().end, 7);
}

TEST(BreakOpportunities, PreparationAddsHyphenationAndDropsBreaksInsideTheDropCap) {
    Para para(u"Ah hyphenation");
    para.input.props.hyphenate = true;
    ASSERT_TRUE(hasHyphenation("en-US"));
    const PreparedParagraph p = para.prepare();
    const auto hy = std::find_if(p.breaks.begin(), p.breaks.end(),
                                 [](const BreakOpportunity& o) { return o.pos == 5; });
    ASSERT_NE(hy, p.breaks.end()); // hy-phen-ation
    EXPECT_TRUE(hy->hyphen);
    EXPECT_EQ(p.breaks.back(), (BreakOpportunity{p.len, true, false}));

    // With a two-letter drop cap "Ah", the break after "Ah " stays (3 > 2) but none before.
    Para capped(u"A hyphenation");
    capped.input.props.dropCap = model::DropCap{2, 2};
    capped.input.props.hyphenate = true;
    const PreparedParagraph c = capped.prepare();
    ASSERT_TRUE(c.dropCap);
    EXPECT_EQ(c.dropCap->end, 2);
    for (const BreakOpportunity& o : c.breaks)
        EXPECT_GT(o.pos, 2);

    // Words in a run without patterns are not hyphenated.
    Para other(u"Ah hyphenation");
    other.input.props.hyphenate = true;
    other.input.runChars.front().lang = "zh";
    const PreparedParagraph q = other.prepare();
    EXPECT_TRUE(std::none_of(q.breaks.begin(), q.breaks.end(),
                             [](const BreakOpportunity& o) { return o.hyphen; }));
}

// ---------------------------------------------------------------------------------------------
// The composers.

// A long paragraph of ordinary English, repeated to the requested number of words.
std::u16string prose(int words) {
    static const char* const source =
        "The optimal composer looks at every possible break in a paragraph at once and chooses "
        "the set that keeps the spacing of all lines as even as possible, while the single line "
        "composer fills each line as far as it goes and never looks back, so that a short word "
        "followed by an extraordinarily long one can leave a line with wide gaps between its "
        "words. Typographers have long preferred the first approach for books, because readers "
        "notice rivers of white space running down a page far more than they notice an extra "
        "hyphen or two. ";
    std::string out;
    std::stringstream in(source);
    std::string word;
    for (int n = 0; n < words;) {
        if (!(in >> word)) {
            in.clear();
            in.seekg(0);
            continue;
        }
        if (n++) out += ' ';
        out += word;
    }
    return u(out);
}

double worstRatio(const PreparedParagraph& p, const ComposerResult& lines, double width,
                  bool justify) {
    double worst = 0;
    int start = 0;
    const auto hyphen = [&](int pos) { return hyphenWidth(shippedRegistry(), p, pos); };
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) { // the last line is free
        const double r =
            adjustmentRatio(p, start, lines[i].end, lines[i].hyphenated, width, justify, hyphen);
        worst = std::max(worst, std::abs(r));
        start = lines[i].end;
    }
    return worst;
}

TEST(Composers, OptimalKeepsTheWorstLineTighterThanGreedy) {
    for (const auto align : {model::ParagraphAlign::Justify, model::ParagraphAlign::Start}) {
        Para para(prose(120), "Noto Serif", 10);
        para.input.props.align = align;
        para.input.props.hyphenate = true;
        const PreparedParagraph p = para.prepare();
        const double width = 200;
        const bool justify = align == model::ParagraphAlign::Justify;
        para.input.props.composer = model::Composer::Greedy;
        const ComposerResult greedy = composeAll(para.prepare(), width);
        const ComposerResult optimal = composeAll(p, width);
        ASSERT_GT(optimal.size(), 5u);
        EXPECT_EQ(optimal.back().end, p.len);
        EXPECT_LT(worstRatio(p, optimal, width, justify), worstRatio(p, greedy, width, justify));
        // The optimal lines stay within the composer's tolerance.
        EXPECT_LE(worstRatio(p, optimal, width, justify), 4 + 1e-9);
    }
}

TEST(Composers, OptimalGivesUpOnlyWhenNothingFits) {
    const auto hyphen = [](int) { return kMonoAdvance; };
    Para longWord(u"aaaaaaaaaaaaaaa bb");
    const PreparedParagraph p = longWord.prepare();
    OptimalOptions options;
    options.hyphenWidth = hyphen;
    EXPECT_FALSE(optimalBreaks(
        p, 0, [](int) { return 60.0; }, options));
    // From after the long word everything fits on one line.
    EXPECT_EQ(optimalBreaks(
                  p, 10, [](int) { return 60.0; }, options),
              (ComposerResult{{18, false}}));
    // Nothing after the start: one line to the end.
    EXPECT_EQ(optimalBreaks(
                  p, p.len, [](int) { return 60.0; }, options),
              (ComposerResult{{18, false}}));
    // Only the passes given are tried: "aa" alone is loose by ratio 1.6 and needs the last pass.
    Para loose(u"aa bbbbbbbbbb");
    const PreparedParagraph q = loose.prepare();
    options.passes = {{1, false}, {1.5, true}};
    EXPECT_FALSE(optimalBreaks(
        q, 0, [](int) { return 10 * kMonoAdvance; }, options));
    options.passes = {{1, false}, {1.5, true}, {4, true}};
    EXPECT_EQ(optimalBreaks(
                  q, 0, [](int) { return 10 * kMonoAdvance; }, options),
              (ComposerResult{{3, false}, {13, false}}));
}

TEST(Composers, SurchargesAndTheHyphenFreePassBreakLadders) {
    // Ragged text of words with soft hyphens, 14 characters wide.
    Para para(u"aa\u00ADaaaa bb\u00ADbbbb cccc ddd\u00ADdddddd eeeee\u00ADeee ff\u00ADffffffff "
              u"ggggg\u00ADggggg hhh\u00ADhhhh iii\u00ADii jjj kk ll\u00ADllll mmmmmm\u00ADmm");
    const PreparedParagraph p = para.prepare();
    const auto width = [](int) { return 14 * kMonoAdvance; };
    const auto longestRun = [](const ComposerResult& lines) {
        int longest = 0;
        int run = 0;
        for (const ComposedLine& line : lines) {
            run = line.hyphenated ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    };
    OptimalOptions options;
    options.hyphenWidth = [](int) { return kMonoAdvance; };
    const auto now = optimalBreaks(p, 0, width, options);
    ASSERT_TRUE(now);
    EXPECT_EQ(longestRun(*now), 2);
    // Hyphens from the first pass, 3000 for two in a row and 100 for distant fitness classes,
    // as the composer once had them, set a ladder of three.
    options.passes = {{1.5, true}, {4, true}};
    options.doubleHyphenDemerits = 3000;
    options.fitnessDemerits = 100;
    options.finalHyphenDemerits = 0;
    options.explicitHyphens = false;
    const auto before = optimalBreaks(p, 0, width, options);
    ASSERT_TRUE(before);
    EXPECT_EQ(longestRun(*before), 3);
    EXPECT_EQ(before->size(), now->size());
}

TEST(Composers, VariableLineWidthsAreHonoured) {
    // Three words of five letters; the first line has room for one word, the others for two.
    Para para(u"aaaaa bbbbb ccccc ddddd eeeee");
    const PreparedParagraph p = para.prepare();
    OptimalOptions options;
    const auto widths = [](int n) { return (n == 0 ? 6 : 12) * kMonoAdvance; };
    EXPECT_EQ(optimalBreaks(p, 0, widths, options),
              (ComposerResult{{6, false}, {18, false}, {29, false}}));
    // With three widths (a first-line indent beside a two-line drop cap), a break reached as the
    // end of line 0 and as the end of line 1 leads to different lines after it: both are kept.
    // "aaaaa b" on the first line and "b" alone on the second are equally loose, but only the
    // latter leaves "cccc dd" a line wide enough.
    Para capped(u"aaaaa b cccc dd");
    const PreparedParagraph c = capped.prepare();
    const auto capWidths = [](int n) { return (n == 0 ? 9 : n == 1 ? 3 : 10) * kMonoAdvance; };
    EXPECT_EQ(optimalBreaks(c, 0, capWidths, options),
              (ComposerResult{{6, false}, {8, false}, {15, false}}));
    const ComposedLine first = greedyBreak(
        p, 0, 6 * kMonoAdvance, [&](int a, int b) { return plainWidth(p, a, b); }, nullptr);
    EXPECT_EQ(first, (ComposedLine{6, false}));
}

TEST(Composers, TheDropCapIsMeasuredInTheIndentNotInTheLine) {
    // The drop cap X is set beside the first lines; after it, "aaaa bbbbb" fills the ten
    // characters left on the first line exactly.
    for (const auto composer : {model::Composer::Greedy, model::Composer::Optimal}) {
        Para para(u"Xaaaa bbbbb ccccc");
        para.input.props.dropCap = model::DropCap{2, 1};
        para.input.props.composer = composer;
        const PreparedParagraph p = para.prepare();
        ASSERT_TRUE(p.dropCap);
        ASSERT_GT(p.dropCap->glyphWidth, kMonoAdvance); // the cap is drawn large
        const double column = p.dropCap->width + 10 * kMonoAdvance;
        EXPECT_EQ(describe(composeAll(p, column)), "12 17");
        // A first word too long for the line is cut after the drop cap, never inside it.
        const ComposedLine cut = greedyBreak(
            p, 0, 1, [&](int a, int b) { return plainWidth(p, a, b); }, nullptr);
        EXPECT_EQ(cut.end, 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Plans and their cache.

TEST(ComposePlans, OnePlanServesEveryLineAndIsCachedPerColumnWidth) {
    Para para(prose(80), "Noto Serif", 10);
    const PreparedParagraph p = para.prepare();
    ComposePlanCache cache;
    const ComposerResult first = composeAll(p, 180, &cache);
    EXPECT_GT(first.size(), 3u);
    EXPECT_EQ(cache.misses(), 1u); // one plan for all lines
    EXPECT_EQ(cache.hits(), 0u);
    // A second layout at the same width takes the plan from the cache.
    EXPECT_EQ(composeAll(p, 180, &cache), first);
    EXPECT_EQ(cache.misses(), 1u);
    EXPECT_EQ(cache.hits(), 1u);
    // Another width is another plan.
    const ComposerResult narrow = composeAll(p, 120, &cache);
    EXPECT_GT(narrow.size(), first.size());
    EXPECT_EQ(cache.misses(), 2u);
    EXPECT_EQ(cache.size(), 2u);
    // Plans unused for two sweeps are dropped.
    cache.sweep();
    composeAll(p, 180, &cache);
    cache.sweep();
    cache.sweep();
    EXPECT_EQ(cache.size(), 1u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
}

TEST(ComposePlans, APlanIsRemadeWhenTheLineDoesNotStartWhereItExpects) {
    Para para(prose(60), "Noto Serif", 10);
    const PreparedParagraph p = para.prepare();
    ComposePlanCache cache;
    ParagraphComposer composer(shippedRegistry(), p, &cache);
    const ComposedLine a = composer.nextLine(0, 0, 180, 180, SlotLayout::Single);
    // An obstructed row breaks greedily in its narrower slot.
    const ComposedLine b = composer.nextLine(a.end, 1, 180, 90, SlotLayout::Obstructed);
    const ComposedLine greedy = greedyBreak(
        p, a.end, 90, [&](int x, int y) { return plainWidth(p, x, y); },
        [&](int pos) { return composer.hyphenWidthAt(pos); });
    EXPECT_EQ(b, greedy);
    // The next single-slot line starts where the old plan did not expect: a new plan.
    composer.nextLine(b.end, 2, 180, 180, SlotLayout::Single);
    EXPECT_EQ(cache.misses(), 2u);
    // A paragraph with a tab always breaks greedily, without plans.
    Para tabbed(u"a\tb c d e f g");
    const PreparedParagraph t = tabbed.prepare();
    ParagraphComposer tabComposer(shippedRegistry(), t, &cache);
    tabComposer.nextLine(0, 0, 60, 60, SlotLayout::Single);
    EXPECT_EQ(cache.misses(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Geometry, tabs, line height and alignment.

TEST(LineGeometry, IndentsListMarkersAndDropCaps) {
    Para para(u"Hello world and more words here");
    para.input.props.indentStart = 10;
    para.input.props.indentEnd = 5;
    para.input.props.firstLineIndent = 20;
    PreparedParagraph p = para.prepare();
    LineGeometry first = lineGeometry(p, 0);
    EXPECT_DOUBLE_EQ(first.start, 30);
    EXPECT_DOUBLE_EQ(first.end, 5);
    EXPECT_DOUBLE_EQ(first.pen0, 20);
    EXPECT_DOUBLE_EQ(lineGeometry(p, 1).start, 10);
    EXPECT_DOUBLE_EQ(availableWidth(p, 1, 100), 85);

    // A list with a marker: the marker sits at the first-line indent, the text after it.
    para.input.props.list = model::ListStyle{};
    para.input.props.list->indent = 18;
    para.input.props.firstLineIndent = -10;
    para.input.marker = u"\u2022";
    p = para.prepare();
    ASSERT_TRUE(p.marker);
    first = lineGeometry(p, 0);
    EXPECT_DOUBLE_EQ(first.markerOffset, 0);
    EXPECT_DOUBLE_EQ(first.start, std::max(28.0, p.marker->width + 2.5));
    EXPECT_DOUBLE_EQ(lineGeometry(p, 1).start, 28);

    // A drop cap widens the start indent of its lines only.
    Para capped(u"Hello world and more words here");
    capped.input.props.dropCap = model::DropCap{2, 1};
    const PreparedParagraph c = capped.prepare();
    ASSERT_TRUE(c.dropCap);
    EXPECT_DOUBLE_EQ(lineGeometry(c, 0).start, c.dropCap->width);
    EXPECT_DOUBLE_EQ(lineGeometry(c, 0).dropStart, 0);
    EXPECT_DOUBLE_EQ(lineGeometry(c, 1).start, c.dropCap->width);
    EXPECT_DOUBLE_EQ(lineGeometry(c, 2).start, 0);
}

TEST(TabLayout, DefaultStopsAndAlignedStops) {
    const double none[] = {0, 0};
    // Without stops: from 100 to 108; from exactly 108 to 144.
    const double at100[] = {100, 5};
    EXPECT_DOUBLE_EQ(layoutTabs(at100, none, 0, {}, 36).starts[1], 108);
    const double at108[] = {108, 5};
    EXPECT_DOUBLE_EQ(layoutTabs(at108, none, 0, {}, 36).starts[1], 144);
    EXPECT_DOUBLE_EQ(layoutTabs(at100, none, 0, {}, 0).starts[1], 108); // 36 when not positive

    const std::vector<model::TabStop> stops = {{50, model::TabAlign::End, "."},
                                               {100, model::TabAlign::Center, ""},
                                               {150, model::TabAlign::Decimal, "_"},
                                               {200, model::TabAlign::Start, "-"}};
    const double widths[] = {10, 20, 30, 40, 5};
    const double decimals[] = {10, 20, 30, 12, 5};
    const TabLayout layout = layoutTabs(widths, decimals, 0, stops, 36);
    ASSERT_EQ(layout.starts.size(), 5u);
    EXPECT_DOUBLE_EQ(layout.starts[1], 30);  // end-aligned at 50
    EXPECT_DOUBLE_EQ(layout.starts[2], 85);  // centred on 100
    EXPECT_DOUBLE_EQ(layout.starts[3], 138); // decimal separator at 150
    EXPECT_DOUBLE_EQ(layout.starts[4], 200);
    ASSERT_EQ(layout.gaps.size(), 4u);
    EXPECT_DOUBLE_EQ(layout.gaps[0].from, 10);
    EXPECT_DOUBLE_EQ(layout.gaps[0].to, 30);
    EXPECT_EQ(layout.gaps[0].leader, ".");
    EXPECT_EQ(layout.gaps[3].leader, "-");
    // A chunk never starts before the end of the previous one.
    const double wide[] = {45, 10};
    const std::vector<model::TabStop> endStop = {{50, model::TabAlign::End, ""}};
    EXPECT_DOUBLE_EQ(layoutTabs(wide, none, 0, endStop, 36).starts[1], 45);
}

TEST(TabLayout, TabAwareWidthsDriveGreedyBreaks) {
    Para para(u"ab\tcd ef");
    const PreparedParagraph p = para.prepare();
    // "ab" ends at 12, the tab goes to 36, "cd" ends at 48.
    EXPECT_DOUBLE_EQ(tabAwareWidth(p, 0, 6, 0), 48);
    EXPECT_DOUBLE_EQ(tabAwareWidth(p, 0, 8, 0), 66);
    // Measured from a pen already at 30, the tab goes to 72.
    EXPECT_DOUBLE_EQ(tabAwareWidth(p, 0, 6, 30), 54);
    // The composer uses them: 50 pt holds "ab<tab>cd " but not "ef".
    ParagraphComposer composer(shippedRegistry(), p);
    EXPECT_EQ(composer.nextLine(0, 0, 50, 50, SlotLayout::Single), (ComposedLine{6, false}));
}

TEST(LineHeight, SpacingModes) {
    EXPECT_DOUBLE_EQ(lineHeight(9, 3, 1, {model::LineSpacingMode::Multiple, 1.15}), 13 * 1.15);
    EXPECT_DOUBLE_EQ(lineHeight(9, 3, 1, {model::LineSpacingMode::Exact, 14}), 14);
    EXPECT_DOUBLE_EQ(lineHeight(9, 3, 1, {model::LineSpacingMode::AtLeast, 14}), 14);
    EXPECT_DOUBLE_EQ(lineHeight(12, 4, 1, {model::LineSpacingMode::AtLeast, 14}), 17);
}

TEST(ResolvedAlignment, FollowsDirectionAndLastLine) {
    using A = model::ParagraphAlign;
    using R = ResolvedAlign;
    const struct {
        A align;
        R ltr, rtl, ltrLast, rtlLast;
    } cases[] = {
        {A::Start, R::Left, R::Right, R::Left, R::Right},
        {A::End, R::Right, R::Left, R::Right, R::Left},
        {A::Left, R::Left, R::Left, R::Left, R::Left},
        {A::Right, R::Right, R::Right, R::Right, R::Right},
        {A::Center, R::Center, R::Center, R::Center, R::Center},
        {A::Justify, R::Justify, R::Justify, R::Left, R::Right},
        {A::JustifyAll, R::Justify, R::Justify, R::Justify, R::Justify},
    };
    for (const auto& c : cases) {
        model::ParagraphAttributes props;
        props.align = c.align;
        EXPECT_EQ(resolvedAlignment(props, TextFlow::LeftToRight, LastLine::No), c.ltr);
        EXPECT_EQ(resolvedAlignment(props, TextFlow::RightToLeft, LastLine::No), c.rtl);
        EXPECT_EQ(resolvedAlignment(props, TextFlow::LeftToRight, LastLine::Yes), c.ltrLast);
        EXPECT_EQ(resolvedAlignment(props, TextFlow::RightToLeft, LastLine::Yes), c.rtlLast);
    }
}

} // namespace
} // namespace pagora::text
