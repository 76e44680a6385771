// Shaping throughput of long Latin and Arabic paragraphs (glyphs per second), and the cost of a
// second preparation of an unchanged paragraph, which the cache answers.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "model/Utf.h"
#include "text/BundledFonts.h"
#include "text/PreparedParagraph.h"

namespace {

using namespace pagora;

text::HbFontRegistry& registry() {
    return pagora::bench::bundledRegistry();
}

// A paragraph of about 4000 characters: a sentence repeated, as a long body paragraph.
struct LongParagraph {
    model::Paragraph paragraph;
    text::ParagraphInput input;

    LongParagraph(const char* sentence, const char* family, const char* lang) {
        model::Run run;
        const std::u16string once = model::utf8ToUtf16(sentence);
        while (run.text.size() < 4000)
            run.text += once;
        paragraph.runs.push_back(run);
        input.baseChar.fontFamily = family;
        input.baseChar.lang = lang;
        input.runChars.push_back(input.baseChar);
        input.paragraph = &paragraph;
    }
};

const char* const kLatin = "The quick brown fox jumps over the lazy dog, and office staff "
                           "fill their coffee cups before the afternoon meeting. ";
const char* const kArabic =
    "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645 "
    "\u0648\u0631\u062D\u0645\u0629 \u0627\u0644\u0644\u0647 "
    "\u0648\u0628\u0631\u0643\u0627\u062A\u0647\u060C "
    "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645. ";

void shapeParagraph(benchmark::State& state, const char* sentence, const char* family,
                    const char* lang) {
    LongParagraph para(sentence, family, lang);
    std::size_t glyphs = 0;
    for (auto _ : state) {
        const text::PreparedParagraph p = text::prepareParagraph(registry(), para.input);
        for (const auto& segment : p.segments)
            glyphs += segment.glyphs.size();
        benchmark::DoNotOptimize(p.prefix.back());
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}

void BM_ShapeLatinParagraph(benchmark::State& state) {
    shapeParagraph(state, kLatin, "Noto Serif", "en");
}
BENCHMARK(BM_ShapeLatinParagraph)->Unit(benchmark::kMicrosecond);

void BM_ShapeArabicParagraph(benchmark::State& state) {
    shapeParagraph(state, kArabic, "Noto Sans Arabic", "ar");
}
BENCHMARK(BM_ShapeArabicParagraph)->Unit(benchmark::kMicrosecond);

// Cold: every preparation misses (the cache is cleared). Warm: the same paragraph again, a hit
// that still builds the key from the input. The ratio cold/warm is the cache's gain.
void BM_PrepareCold(benchmark::State& state) {
    LongParagraph para(kLatin, "Noto Serif", "en");
    text::PreparedParagraphCache cache;
    for (auto _ : state) {
        cache.clear();
        benchmark::DoNotOptimize(cache.get(registry(), para.input));
    }
}
BENCHMARK(BM_PrepareCold)->Unit(benchmark::kMicrosecond);

void BM_PrepareWarm(benchmark::State& state) {
    LongParagraph para(kLatin, "Noto Serif", "en");
    text::PreparedParagraphCache cache;
    cache.get(registry(), para.input);
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.get(registry(), para.input));
    if (cache.misses() != 1) state.SkipWithError("the second preparation missed the cache");
}
BENCHMARK(BM_PrepareWarm)->Unit(benchmark::kMicrosecond);

} // namespace
