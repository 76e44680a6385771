// Whole-publication layout: a 100-page book of about 51,000 words of justified, hyphenated serif
// prose in one story threaded through one two-column frame per page, set with the optimal
// composer. Four measurements:
//   1. BM_ColdLayout: a full layout from empty engine caches (goal: under 0.5 s);
//   2. BM_WarmRelayout: the unchanged publication laid out again (goal: under 20 ms);
//   3. BM_KeystrokeRelayout: one character typed into the middle paragraph, then the new
//      publication laid out (goal: under 8 ms);
//   4. BM_LayoutMemory: the heap held by the layout result and the caches after a cold layout,
//      and the peak during it, counted by the replaced global operator new and delete below,
//      with the word, page and line counts that show the story fills the book.
// The font registry and the hyphenation patterns are loaded once, before any timing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/TextOperations.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/Hyphenator.h"
#include "text/TypesetEngine.h"

// Heap accounting: while counting is on, every allocation through the plain operator new is
// counted by its usable size, so that live bytes before and after a layout give what the layout
// keeps, and the running maximum gives its peak. Counting is off outside the memory benchmark so
// that the timed benchmarks do not pay for it; a block allocated before counting started and
// freed during it is subtracted, which can only understate what the layout keeps. Aligned
// allocations are left to the library and not counted.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<std::int64_t> gLiveBytes{0};
std::atomic<std::int64_t> gPeakBytes{0};

void* countedAlloc(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (!gCounting.load(std::memory_order_relaxed)) return p;
    const auto bytes = static_cast<std::int64_t>(malloc_usable_size(p));
    const auto live = gLiveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    auto peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed))
        ;
    return p;
}

void countedFree(void* p) noexcept {
    if (!p) return;
    if (gCounting.load(std::memory_order_relaxed))
        gLiveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                             std::memory_order_relaxed);
    std::free(p);
}
} // namespace

void* operator new(std::size_t size) {
    return countedAlloc(size);
}
void* operator new[](std::size_t size) {
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    countedFree(p);
}

namespace {

using namespace pagora;
using namespace pagora::text;

constexpr int kPages = 100;
// Tuned so that the story ends on the last page without overflowing: a letter page with two
// 260 pt columns of 10.5 pt Noto Serif at the default line spacing holds about 510 words.
constexpr int kWords = 51200;
constexpr const char* kStoryId = "story_book";
constexpr const char* kStyleId = "ps_book_body";

HbFontRegistry& registry() {
    return pagora::bench::bundledRegistry();
}

// A deterministic source of English-looking prose: real words of mixed length (so that
// hyphenation has work to do), sentences of 6 to 24 words with an occasional comma.
class Prose {
public:
    std::string paragraph(int wordCount) {
        static const char* const vocabulary[] = {
            "the",
            "of",
            "and",
            "to",
            "in",
            "a",
            "is",
            "that",
            "for",
            "it",
            "as",
            "was",
            "with",
            "be",
            "by",
            "on",
            "not",
            "he",
            "this",
            "are",
            "or",
            "his",
            "from",
            "at",
            "which",
            "but",
            "have",
            "an",
            "had",
            "they",
            "you",
            "were",
            "their",
            "one",
            "all",
            "we",
            "can",
            "her",
            "has",
            "there",
            "been",
            "if",
            "more",
            "when",
            "will",
            "would",
            "who",
            "so",
            "no",
            "page",
            "type",
            "column",
            "letter",
            "paragraph",
            "printer",
            "composition",
            "typography",
            "arrangement",
            "justification",
            "hyphenation",
            "readability",
            "proportion",
            "manuscript",
            "publication",
            "illustration",
            "considerable",
            "particularly",
            "understanding",
            "consequently",
            "extraordinary",
            "independent",
            "development",
            "government",
            "information",
            "international",
            "experience",
            "environment",
            "relationship",
            "responsibility",
            "communication",
            "organization",
            "significant",
            "performance",
            "interesting",
            "traditional",
            "houses",
            "morning",
            "evening",
            "window",
            "garden",
            "river",
            "mountain",
            "village",
            "harbour",
            "library",
            "between",
            "through",
            "without",
            "against",
            "because",
            "however",
            "although",
            "perhaps",
            "nevertheless",
            "furthermore",
            "beautiful",
            "remarkable",
            "comfortable",
            "necessary",
            "possible",
            "quickly",
            "carefully",
            "gradually",
            "immediately",
            "apparently",
            "reader",
            "writer",
            "editor",
            "designer",
            "craftsman",
            "spacing",
            "margin",
            "gutter",
            "baseline",
            "ligature",
            "measure",
            "leading",
            "kerning",
            "serif",
            "ornament",
            "walked",
            "discovered",
            "remembered",
            "considered",
            "established",
            "little",
            "great",
            "small",
            "large",
            "ancient",
            "modern",
            "several",
            "certain",
            "different",
            "important",
            "water",
            "light",
            "paper",
            "ink",
            "press",
            "under",
            "over",
            "after",
            "before",
            "around",
        };
        constexpr std::size_t count = sizeof vocabulary / sizeof vocabulary[0];
        std::string text;
        for (int i = 0; i < wordCount; ++i) {
            std::string word = vocabulary[next() % count];
            if (sentenceLeft_ == 0) {
                sentenceLeft_ = 6 + static_cast<int>(next() % 19);
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            if (!text.empty()) text += ' ';
            text += word;
            --sentenceLeft_;
            if (sentenceLeft_ == 0 || i + 1 == wordCount) {
                text += '.';
                sentenceLeft_ = 0;
            } else if (next() % 11 == 0) {
                text += ',';
            }
        }
        return text;
    }

    // Paragraph lengths: mostly 30 to 120 words, some short (5 to 20) and some long (150 to 300).
    int paragraphLength() {
        const std::uint32_t kind = next() % 10;
        if (kind < 2) return 5 + static_cast<int>(next() % 16);
        if (kind < 9) return 30 + static_cast<int>(next() % 91);
        return 150 + static_cast<int>(next() % 151);
    }

private:
    // A 32-bit linear congruential generator (Numerical Recipes constants) with a fixed seed.
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    std::uint32_t state_ = 20261213u;
    int sentenceLeft_ = 0;
};

struct Book {
    model::PublicationPtr publication;
    int words = 0;
    int paragraphs = 0;
};

// Builds the book: letter pages with 36 pt margins, one two-column frame filling the margins of
// each page, all frames threaded by one story in a justified, hyphenated 10.5 pt Noto Serif style
// with the optimal composer.
const Book& book() {
    static const Book built = [] {
        model::NewPublicationOptions options;
        options.locale = "en-US";
        options.width = 612;
        options.height = 792;
        options.pageCount = kPages;
        model::Publication pub = model::newPublication(options);

        model::ParagraphStyle style;
        style.id = kStyleId;
        style.name = "Book Body";
        style.basedOn = "ps_normal";
        style.para = model::Json{{"align", "justify"},
                                 {"spaceAfter", 4},
                                 {"firstLineIndent", 0},
                                 {"hyphenate", true},
                                 {"composer", "optimal"}};
        style.chars =
            model::Json{{"fontFamily", "Noto Serif"}, {"fontSize", 10.5}, {"lang", "en-US"}};
        pub.paragraphStyles.put(kStyleId, std::make_shared<const model::ParagraphStyle>(style));

        Prose prose;
        std::vector<model::ParagraphPtr> paragraphs;
        int words = 0;
        while (words < kWords) {
            const int length = std::min(prose.paragraphLength(), kWords - words);
            paragraphs.push_back(std::make_shared<const model::Paragraph>(
                model::makeParagraph(model::utf8ToUtf16(prose.paragraph(length)), kStyleId)));
            words += length;
        }

        model::Story story;
        story.id = kStoryId;
        story.paragraphs = model::ParagraphList(paragraphs);
        for (std::size_t i = 0; i < pub.pages.size(); ++i) {
            model::Item frame = model::newTextFrame({36, 36, 540, 720}, kStoryId);
            frame.id = "frame_" + std::to_string(i);
            auto* data = frame.as<model::TextFrameData>();
            data->columns = {2, 12, model::Json::object()};
            story.frameIds.push_back(frame.id);
            auto page = std::make_shared<model::Page>(*pub.pages[i]);
            page->items.push_back(std::make_shared<const model::Item>(frame));
            pub.pages[i] = page;
        }
        pub.stories.put(kStoryId, std::make_shared<const model::Story>(std::move(story)));

        Book b;
        b.publication = std::make_shared<const model::Publication>(std::move(pub));
        b.words = words;
        b.paragraphs = static_cast<int>(paragraphs.size());
        return b;
    }();
    return built;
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

} // namespace
