// Whole-publication layout: a 100-page book of about 51,000 words of justified, hyphenated serif
// prose in one story threaded through one two-column frame per page, set with the optimal
// composer. Four measurements:
//   1. BM_ColdLayout: a full layout from empty engine caches (goal: under 0.5 s);
//   2. BM_WarmRelayout: the unchanged publication laid out again (goal: under 20 ms);
//   3. BM_KeystrokeRelayout: one character typed into the middle paragraph, then the new
//      publication laid out (goal: under 8 ms);
//   4. BM_LayoutMemory: the heap held by the layout result and the caches after a cold layout,
//      and the peak during it, counted by the replaced operator new of HeapCounting.h, with
//      the word, page and line counts that show the story fills the book;
//   5. BM_CacheBreakdown: the same cached memory split by cache and kind of data (CacheMemory.h),
//      printed as a table in MiB with bytes per paragraph and per line.
// The font registry and the hyphenation patterns are loaded once, before any timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchBook.h"
#include "BenchSupport.h"
#include "CacheMemory.h"
#include "HeapCounting.h"
#include "model/Patch.h"
#include "model/TextOperations.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/Hyphenator.h"
#include "text/TypesetEngine.h"

namespace {

using namespace pagora;
using namespace pagora::text;

using bench::book;
using bench::kPages;
using bench::kStoryId;

HbFontRegistry& registry() {
    return pagora::bench::bundledRegistry();
}

// Loads the hyphenation patterns the book needs through the engine, once, and lays the book out
// so that the engine drops what it cached before the patterns were in.
void prepareHyphenation(TypesetEngine& engine, const model::Publication& publication) {
    const HyphenationLoadResult loaded = engine.prepare(publication).get();
    if (!loaded.ok()) {
        for (const std::string& error : loaded.errors)
            std::fprintf(stderr, "hyphenation: %s\n", error.c_str());
    }
    engine.layout(publication);
}

struct LayoutCounts {
    double pagesWithText = 0;
    double lines = 0;
    double hyphenatedLines = 0;
    double overflow = 0;
    double lastPageColumnsUsed = 0;
    double wordsPlaced = 0;
};

// The words of the story before `end`, counted as runs of characters between spaces.
double wordsBefore(const model::Story& story, model::TextPosition end) {
    double words = 0;
    for (int i = 0; i <= end.para && i < static_cast<int>(story.paragraphs.size()); ++i) {
        const std::u16string text =
            model::paragraphText(*story.paragraphs[static_cast<std::size_t>(i)]);
        const std::size_t stop = i == end.para
                                     ? std::min(text.size(), static_cast<std::size_t>(end.offset))
                                     : text.size();
        bool inWord = false;
        for (std::size_t k = 0; k < stop; ++k) {
            const bool letter = text[k] != u' ';
            if (letter && !inWord) ++words;
            inWord = letter;
        }
    }
    return words;
}

LayoutCounts countLayout(const LayoutResult& result) {
    LayoutCounts counts;
    for (int i = 0; i < kPages; ++i) {
        const FrameLayout* frame = getFrameLayout(result, "frame_" + std::to_string(i));
        if (!frame) continue;
        if (!frame->lines.empty()) ++counts.pagesWithText;
        counts.lines += static_cast<double>(frame->lines.size());
        for (const LineLayout& line : frame->lines)
            counts.hyphenatedLines += line.hyphenated ? 1 : 0;
        if (i + 1 == kPages) {
            if (!frame->lines.empty()) counts.lastPageColumnsUsed = frame->lines.back().column + 1;
            counts.wordsPlaced =
                wordsBefore(**book().publication->stories.find(kStoryId), frame->end);
        }
    }
    const auto story = result.stories.find(kStoryId);
    counts.overflow = story != result.stories.end() && story->second.overflow ? 1 : 0;
    return counts;
}

void reportCounts(benchmark::State& state, const LayoutResult& result) {
    const LayoutCounts counts = countLayout(result);
    state.counters["words"] = book().words;
    state.counters["paragraphs"] = book().paragraphs;
    state.counters["pages"] = counts.pagesWithText;
    state.counters["lines"] = counts.lines;
    state.counters["hyphenated"] = counts.hyphenatedLines;
    state.counters["overflow"] = counts.overflow;
    state.counters["wordsPlaced"] = counts.wordsPlaced;
    state.counters["lastPageCols"] = counts.lastPageColumnsUsed;
}

void reportStats(benchmark::State& state, const TypesetEngine& engine) {
    const LayoutStats& stats = engine.lastStats();
    state.counters["shaped"] = static_cast<double>(stats.paragraphsShaped);
    state.counters["paraHits"] = static_cast<double>(stats.paragraphCacheHits);
    state.counters["lineHits"] = static_cast<double>(stats.lineCacheHits);
    state.counters["lineMisses"] = static_cast<double>(stats.lineCacheMisses);
}

// 1. A full layout from empty caches: each iteration empties every engine cache (and, with
// argument 1, the process-wide hyphenation word cache too) before laying the book out. The font
// registry and its own lookup caches stay, as they do in the application.
void BM_ColdLayout(benchmark::State& state) {
    const model::Publication& pub = *book().publication;
    TypesetEngine engine(registry());
    prepareHyphenation(engine, pub);
    const bool clearWords = state.range(0) != 0;
    LayoutResult result;
    for (auto _ : state) {
        state.PauseTiming();
        engine.clearCache();
        if (clearWords) clearHyphenationCache();
        result = LayoutResult{};
        state.ResumeTiming();
        result = engine.layout(pub);
        benchmark::DoNotOptimize(result);
    }
    reportCounts(state, result);
    reportStats(state, engine);
    state.SetLabel(clearWords ? "engine and word caches cleared" : "engine caches cleared");
}
BENCHMARK(BM_ColdLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 2. The same publication value laid out again with warm caches.
void BM_WarmRelayout(benchmark::State& state) {
    const model::Publication& pub = *book().publication;
    TypesetEngine engine(registry());
    prepareHyphenation(engine, pub);
    engine.layout(pub);
    LayoutResult result;
    for (auto _ : state) {
        result = engine.layout(pub);
        benchmark::DoNotOptimize(result);
    }
    reportCounts(state, result);
    reportStats(state, engine);
}
BENCHMARK(BM_WarmRelayout)->Unit(benchmark::kMillisecond);

// 3. One keystroke in the middle of the book: each iteration types one letter into the middle of
// the middle paragraph through the story text operation (a new publication value sharing every
// other node with the previous one), then lays the new publication out with the warm engine.
// Successive keystrokes follow each other, as in typing. With argument 1 each step instead
// pastes a sentence, so the paragraph gains lines and all text after it moves.
void BM_KeystrokeRelayout(benchmark::State& state) {
    const std::u16string typed =
        state.range(0) == 0 ? u"e" : u"and a whole new sentence pushes every following line down. ";
    model::PublicationPtr pub = book().publication;
    TypesetEngine engine(registry());
    prepareHyphenation(engine, *pub);
    engine.layout(*pub);
    const int para = book().paragraphs / 2;
    model::TextPosition caret{
        para, model::paragraphLength(
                  *(*pub->stories.find(kStoryId))->paragraphs[static_cast<std::size_t>(para)]) /
                  2};
    LayoutResult result;
    for (auto _ : state) {
        pub = model::update(pub, [&caret, &typed](model::Publication& working) {
            model::editStory(working, kStoryId, [&caret, &typed](model::Story& story) {
                caret = model::insertText(story, caret, typed);
                return caret;
            });
        });
        result = engine.layout(*pub);
        benchmark::DoNotOptimize(result);
    }
    reportCounts(state, result);
    reportStats(state, engine);
}
BENCHMARK(BM_KeystrokeRelayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 4. Memory: the live heap growth (counted from zero) from before a cold layout (a new engine, the
// book built, the patterns loaded) to after it with the result still held, and the peak above the
// starting point during the layout. Also times that one cold layout through a brand-new engine.
void BM_LayoutMemory(benchmark::State& state) {
    const model::Publication& pub = *book().publication;
    {
        // Load the patterns through a throwaway engine so the measured one starts empty.
        TypesetEngine loader(registry());
        prepareHyphenation(loader, pub);
    }
    double held = 0;
    double peak = 0;
    double heldCaches = 0;
    for (auto _ : state) {
        clearHyphenationCache();
        auto engine = std::make_unique<TypesetEngine>(registry());
        gLiveBytes.store(0);
        gPeakBytes.store(0);
        gCounting.store(true);
        auto result = std::make_unique<LayoutResult>(engine->layout(pub));
        held = static_cast<double>(gLiveBytes.load());
        peak = static_cast<double>(gPeakBytes.load());
        state.PauseTiming();
        reportCounts(state, *result);
        result.reset();
        heldCaches = static_cast<double>(gLiveBytes.load());
        gCounting.store(false);
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["heldBytes"] =
        benchmark::Counter(held, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["peakBytes"] =
        benchmark::Counter(peak, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["cacheBytes"] =
        benchmark::Counter(heldCaches, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["resultBytes"] = benchmark::Counter(
        held - heldCaches, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}
BENCHMARK(BM_LayoutMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// 5. The cached memory after a cold layout split by kind: the walk of CacheMemory.h over the
// caches of a fresh engine, set against the heap growth HeapCounting.h counted for the same
// layout once its result is gone. The difference is what the walk does not reach (the placement
// memos, the hyphenation word cache and allocations inside ICU and HarfBuzz).
void BM_CacheBreakdown(benchmark::State& state) {
    const model::Publication& pub = *book().publication;
    {
        TypesetEngine loader(registry());
        prepareHyphenation(loader, pub);
    }
    bench::CacheMemory breakdown;
    double counted = 0;
    for (auto _ : state) {
        clearHyphenationCache();
        auto engine = std::make_unique<TypesetEngine>(registry());
        gLiveBytes.store(0);
        gCounting.store(true);
        auto result = std::make_unique<LayoutResult>(engine->layout(pub));
        state.PauseTiming();
        result.reset();
        counted = static_cast<double>(gLiveBytes.load());
        breakdown = bench::measureCaches(engine->caches());
        gCounting.store(false);
        engine.reset();
        state.ResumeTiming();
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    std::printf("\n%-44s %9s\n", "cached after a cold layout", "MiB");
    for (const auto& [kind, bytes] : breakdown.kinds)
        std::printf("%-44s %9.2f\n", kind.c_str(), bytes / kMiB);
    const double walked = breakdown.walked();
    std::printf("%-44s %9.2f\n", "not reached by the walk", (counted - walked) / kMiB);
    std::printf("%-44s %9.2f\n", "counted by the heap counter", counted / kMiB);
    std::printf("%.0f prepared paragraphs, %.0f line contents, %.0f lines, %.0f plans\n\n",
                breakdown.preparedParagraphs, breakdown.contents, breakdown.lines, breakdown.plans);
    const auto perKind = [&](std::string_view prefix) {
        double bytes = 0;
        for (const auto& [kind, b] : breakdown.kinds)
            if (kind.starts_with(prefix)) bytes += b;
        return bytes;
    };
    state.counters["cacheMiB"] = counted / kMiB;
    state.counters["preparedMiB"] = perKind("prepared") / kMiB;
    state.counters["contentMiB"] = perKind("content") / kMiB;
    state.counters["linesMiB"] = perKind("lines") / kMiB;
    state.counters["composeMiB"] = perKind("compose") / kMiB;
    state.counters["B/para"] = perKind("prepared") / std::max(1.0, breakdown.preparedParagraphs);
    state.counters["B/line"] =
        (perKind("lines") + perKind("content")) / std::max(1.0, breakdown.lines);
}
BENCHMARK(BM_CacheBreakdown)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
