// Paragraph composition: the optimal composer on a 300-word hyphenated paragraph (goal: under
// 0.5 ms), the same composition again through the plan cache, and 1,000 paragraphs of mixed
// length with the optimal and the single-line composer. BM_ComposerComparison reports, for a
// few long paragraphs, the line count, hyphenated lines and worst adjustment ratio of both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/Compose.h"

namespace {

using namespace pagora;
using namespace pagora::text;

// Each prepared paragraph and hyphen width in this file goes through this one shared registry, so
// the fonts are loaded once per program and never inside a timed loop.
HbFontRegistry& registry() {
    return pagora::bench::bundledRegistry();
}

// Running English prose from which paragraphs of any length are cut, starting at any word.
const std::vector<std::string>& words() {
    // Built on the first call and reused afterwards; the split is on whitespace only, so each word
    // keeps its trailing comma or full stop.
    static const std::vector<std::string> list = [] {
        const char* text =
            "Typography is the craft of arranging type to make written language legible, "
            "readable and appealing when displayed. The arrangement of type involves selecting "
            "typefaces, point sizes, line lengths, line spacing and letter spacing, and adjusting "
            "the space between pairs of letters. In a justified column the spaces between words "
            "must absorb the difference between the natural length of the words on a line and "
            "the width of the column, and a composer that looks only at one line at a time will "
            "sometimes leave a line with conspicuously wide gaps because the following word was "
            "too long to fit. Considering the paragraph as a whole allows the composer to move a "
            "short word back to an earlier line, to hyphenate a word that would otherwise cause "
            "trouble, or to accept a slightly tight line so that its neighbours are not loose. "
            "Readers rarely notice good spacing, but uneven spacing, rivers of white running "
            "down the page and stacks of hyphens at the ends of consecutive lines distract the "
            "eye and slow reading considerably, particularly in narrow newspaper columns.";
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string w; in >> w;)
            out.push_back(w);
        return out;
    }();
    return list;
}

// `input.paragraph` is set to the address of `source`, which stays fixed because each pair is
// heap-allocated and handed out through a unique_ptr.
struct Paragraph {
    model::Paragraph source;
    PreparedParagraph prepared;
};

// Joins wordCount words with single spaces, starting at firstWord and wrapping round the list by
// modulo, so a paragraph longer than the prose simply repeats it; the text is one run of 10 pt,
// hyphenated, justified or start-aligned.
std::unique_ptr<Paragraph> makeParagraph(int wordCount, int firstWord, bool justify,
                                         const std::string& family = "Noto Serif") {
    auto para = std::make_unique<Paragraph>();
    std::string text;
    const auto& list = words();
    for (int i = 0; i < wordCount; ++i) {
        if (i) text += ' ';
        text += list[static_cast<std::size_t>(firstWord + i) % list.size()];
    }
    model::Run run;
    run.text = model::utf8ToUtf16(text);
    para->source.runs.push_back(run);
    ParagraphInput input;
    input.paragraph = &para->source;
    input.baseChar.fontFamily = family;
    input.baseChar.fontSize = 10;
    input.baseChar.lang = "en-US";
    // One character-attribute entry per run, and the paragraph has exactly one run, which takes
    // the base attributes.
    input.runChars.push_back(input.baseChar);
    input.props.hyphenate = true;
    input.props.align = justify ? model::ParagraphAlign::Justify : model::ParagraphAlign::Start;
    // The key is derived from the filled-in input, so it has to be computed after every field
    // above is set.
    input.key = paragraphKey(input);
    para->prepared = prepareParagraph(registry(), input);
    return para;
}

// A typical single column: about 45 characters of 10 pt serif text.
constexpr double kColumn = 220;

// The hyphen-width callback captures `p` by reference, so the options must not outlive the
// prepared paragraph they were made for.
OptimalOptions optionsFor(const PreparedParagraph& p) {
    OptimalOptions options;
    options.justify = p.props.align == model::ParagraphAlign::Justify;
    options.hyphenWidth = [&p](int pos) { return hyphenWidth(registry(), p, pos); };
    return options;
}

// Lays out every line of a paragraph in one column, as frame flow does, with the paragraph's
// composer.
int composeParagraph(const PreparedParagraph& p, double column, ComposePlanCache* cache) {
    // Each call resumes where the previous line ended and gets the line index, so availableWidth
    // can differ from line to line; the loop ends once `start` reaches the paragraph length.
    ParagraphComposer lines(registry(), p, cache);
    int start = 0;
    int count = 0;
    while (start < p.len) {
        const ComposedLine line = lines.nextLine(
            start, count, column, availableWidth(p, count, column), SlotLayout::Single);
        start = line.end;
        ++count;
    }
    return count;
}

void BM_Optimal300Words(benchmark::State& state) {
    const auto para = makeParagraph(300, 0, true);
    const PreparedParagraph& p = para->prepared;
    const OptimalOptions options = optionsFor(p);
    std::size_t lines = 0;
    for (auto _ : state) {
        // Breaks the whole paragraph from position 0 into a column of the same width on every
        // line; an empty result is counted as zero lines.
        const auto result = optimalBreaks(
            p, 0, [](int) { return kColumn; }, options);
        lines = result ? result->size() : 0;
        // Keeps the result observable so the break computation is not optimised out of the loop.
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    // The number of break opportunities the composer had to weigh, for reading the time against
    // the paragraph's size.
    state.counters["breaks"] = static_cast<double>(p.breaks.size());
}
BENCHMARK(BM_Optimal300Words)->Unit(benchmark::kMicrosecond);

void BM_Optimal300WordsCachedPlan(benchmark::State& state) {
    const auto para = makeParagraph(300, 0, true);
    const PreparedParagraph& p = para->prepared;
    ComposePlanCache cache;
    // This untimed layout fills the cache, so the timed loop measures lookups of stored plans; the
    // hit and miss counters show whether that held.
    composeParagraph(p, kColumn, &cache); // the first layout
    for (auto _ : state)
        benchmark::DoNotOptimize(composeParagraph(p, kColumn, &cache));
    state.counters["planHits"] = static_cast<double>(cache.hits());
    state.counters["planMisses"] = static_cast<double>(cache.misses());
}
BENCHMARK(BM_Optimal300WordsCachedPlan)->Unit(benchmark::kMicrosecond);

// 1,000 paragraphs from 5 to 250 words, half justified, prepared once.
const std::vector<std::unique_ptr<Paragraph>>& mixedParagraphs(model::Composer composer) {
    // One list per composer, each built on its first request and kept for the rest of the program,
    // so later benchmark runs reuse the prepared paragraphs.
    static std::vector<std::unique_ptr<Paragraph>> optimal;
    static std::vector<std::unique_ptr<Paragraph>> greedy;
    auto& list = composer == model::Composer::Optimal ? optimal : greedy;
    if (list.empty()) {
        // A fixed seed makes both lists draw the same sequence, so the optimal and greedy runs set
        // paragraphs of identical lengths.
        unsigned seed = 12345;
        for (int i = 0; i < 1000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // (seed >> 8) % 246 lies in 0..245, so counts run from 5 to 250 words.
            const int count = 5 + static_cast<int>((seed >> 8) % 246);
            // Starting at word i × 7 varies the text between paragraphs; even indices are
            // justified, odd ones start-aligned.
            auto para = makeParagraph(count, i * 7, i % 2 == 0);
            // The composer is switched on the prepared properties after preparation, and
            // ParagraphComposer reads it from there.
            para->prepared.props.composer = composer;
            list.push_back(std::move(para));
        }
    }
    return list;
}

void BM_Mixed1000(benchmark::State& state) {
    const auto composer = static_cast<model::Composer>(state.range(0));
    const auto& list = mixedParagraphs(composer);
    long lines = 0;
    for (auto _ : state) {
        // Reset on every iteration, so the counter reports the lines of a single pass over the
        // 1,000 paragraphs.
        lines = 0;
        for (const auto& para : list)
            lines += composeParagraph(para->prepared, kColumn, nullptr);
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetLabel(composer == model::Composer::Optimal ? "optimal" : "single-line");
}
BENCHMARK(BM_Mixed1000)
    ->Arg(static_cast<int>(model::Composer::Optimal))
    ->Arg(static_cast<int>(model::Composer::Greedy))
    ->Unit(benchmark::kMillisecond);

// Lines set, how many of them end in a hyphen, and the largest absolute adjustment ratio among all
// lines but the last.
struct Stats {
    int lines = 0;
    int hyphenated = 0;
    double worst = 0;
};

Stats statsOf(const PreparedParagraph& p, double column) {
    Stats stats;
    ParagraphComposer composer(registry(), p, nullptr);
    const bool justify = p.props.align == model::ParagraphAlign::Justify;
    const auto hyphen = [&](int pos) { return hyphenWidth(registry(), p, pos); };
    int start = 0;
    while (start < p.len) {
        const ComposedLine line = composer.nextLine(
            start, stats.lines, column, availableWidth(p, stats.lines, column), SlotLayout::Single);
        if (line.end < p.len) { // the last line is set loose by design
            // The ratio is taken against the same width the line was set in, and its absolute
            // value is kept, so tight and loose lines compete on magnitude.
            const double r =
                adjustmentRatio(p, start, line.end, line.hyphenated,
                                availableWidth(p, stats.lines, column), justify, hyphen);
            stats.worst = std::max(stats.worst, std::abs(r));
        }
        stats.hyphenated += line.hyphenated ? 1 : 0;
        ++stats.lines;
        start = line.end;
    }
    return stats;
}

// Three justified paragraphs of 300, 400 and 500 words in the same column and font, set by
// both composers: lines, hyphenated lines and the worst line's adjustment ratio.
void BM_ComposerComparison(benchmark::State& state) {
    const int wordsCount = static_cast<int>(state.range(0));
    // Starting a third of the way in, for example at word 100 of a 300-word paragraph, shifts
    // where the repeated prose falls against the line breaks.
    auto para = makeParagraph(wordsCount, wordsCount / 3, true);
    Stats optimal;
    Stats greedy;
    // With one iteration the timing is incidental; both composers set the same prepared paragraph,
    // changed only in its composer field.
    for (auto _ : state) {
        para->prepared.props.composer = model::Composer::Optimal;
        optimal = statsOf(para->prepared, kColumn);
        para->prepared.props.composer = model::Composer::Greedy;
        greedy = statsOf(para->prepared, kColumn);
    }
    state.counters["opt_lines"] = optimal.lines;
    state.counters["opt_hyph"] = optimal.hyphenated;
    state.counters["opt_worst"] = optimal.worst;
    // TeX's default \tolerance of 200 allows badness 200, an adjustment ratio of cbrt(2): does a
    // solution exist within it, and how many lines does it take?
    OptimalOptions texLike = optionsFor(para->prepared);
    // A single pass capped at ratio cbrt(2), about 1.26, replacing whatever passes the default
    // options hold.
    texLike.passes = {{std::cbrt(2.0), true}};
    const auto tex = optimalBreaks(
        para->prepared, 0, [](int) { return kColumn; }, texLike);
    // No solution within the cap is reported as zero lines.
    state.counters["tex200_lines"] = tex ? static_cast<double>(tex->size()) : 0;
    state.counters["sl_lines"] = greedy.lines;
    state.counters["sl_hyph"] = greedy.hyphenated;
    state.counters["sl_worst"] = greedy.worst;
}
BENCHMARK(BM_ComposerComparison)
    ->Arg(300)
    ->Arg(400)
    ->Arg(500)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
