// PDF export of the 100-page book of BenchBook.h (51,200 words in two columns per page, Noto
// Serif), laid out once before any timing. Three measurements:
//   1. BM_ExportPdf: the whole exportPdf call, page scenes, content streams, font subsetting and
//      the file's bytes (goal: under 1 s), with the output size as a counter. With argument 1 the
//      fonts are embedded whole, the baseline that shows what subsetting costs.
//   2. BM_LayoutBaseline: a cold layout of the same book, for the ratio of export to layout
//      time measured in the same run.
//   3. BM_ExportMemory: the heap peak during one export above what was live before it, and how
//      much the live heap grows per page while pages are painted (sampled after every page). A
//      page must add about its share of the compressed output, never a copy of the document or
//      of its layout; the layout result's own size is given for comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "BenchBook.h"
#include "BenchSupport.h"
#include "HeapCounting.h"
#include "output/ExportPdf.h"
#include "text/TypesetEngine.h"

namespace {

using namespace pagora;

text::HbFontRegistry& registry() {
    return bench::bundledRegistry();
}

// The book laid out with its hyphenation patterns loaded, once per program.
const text::LayoutResult& bookLayout() {
    static const text::LayoutResult* laid = [] {
        text::TypesetEngine engine(registry());
        const model::Publication& pub = *bench::book().publication;
        const text::HyphenationLoadResult loaded = engine.prepare(pub).get();
        for (const std::string& error : loaded.errors)
            std::fprintf(stderr, "hyphenation: %s\n", error.c_str());
        return new text::LayoutResult(engine.layout(pub));
    }();
    return *laid;
}

// The book has no pictures.
const output::AssetLookup kNoAssets = [](const std::string&) {
    return std::optional<std::span<const std::uint8_t>>{};
};

output::PdfExportOptions exportOptions(output::FontSubsetting subsetting) {
    output::PdfExportOptions options;
    options.subsetting = subsetting;
    options.deterministic = true;
    return options;
}

benchmark::Counter bytesCounter(double bytes) {
    return benchmark::Counter(bytes, benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

// 1. The whole export, fonts subset (argument 0) or embedded whole (argument 1).
void BM_ExportPdf(benchmark::State& state) {
    const model::Publication& pub = *bench::book().publication;
    const text::LayoutResult& layout = bookLayout();
    const auto subsetting =
        state.range(0) == 0 ? output::FontSubsetting::Enabled : output::FontSubsetting::Disabled;
    const output::PdfExportOptions options = exportOptions(subsetting);
    std::size_t size = 0;
    std::size_t warnings = 0;
    for (auto _ : state) {
        output::PdfExportResult result =
            output::exportPdf(pub, layout, registry(), kNoAssets, options);
        size = result.bytes.size();
        warnings = result.warnings.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["outputBytes"] = bytesCounter(static_cast<double>(size));
    state.counters["pages"] = static_cast<double>(pub.pages.size());
    state.counters["warnings"] = static_cast<double>(warnings);
    state.SetLabel(subsetting == output::FontSubsetting::Enabled ? "fonts subset" : "whole fonts");
}
BENCHMARK(BM_ExportPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 2. A cold layout of the same book through a new engine (hyphenation patterns already loaded).
void BM_LayoutBaseline(benchmark::State& state) {
    const model::Publication& pub = *bench::book().publication;
    bookLayout(); // loads the patterns
    for (auto _ : state) {
        text::TypesetEngine engine(registry());
        text::LayoutResult result = engine.layout(pub);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_LayoutBaseline)->Unit(benchmark::kMillisecond);

// 3. Memory of one export: the peak above the live heap before it, the bytes the export still
// holds when it returns (its result), and the mean growth of the live heap per painted page.
void BM_ExportMemory(benchmark::State& state) {
    const model::Publication& pub = *bench::book().publication;
    // The layout result's own size, counted while it is made by a new engine.
    double layoutBytes = 0;
    {
        bookLayout();
        text::TypesetEngine engine(registry());
        gLiveBytes.store(0);
        gCounting.store(true);
        auto result = std::make_unique<text::LayoutResult>(engine.layout(pub));
        const double withCaches = static_cast<double>(gLiveBytes.load());
        result.reset();
        layoutBytes = withCaches - static_cast<double>(gLiveBytes.load());
        gCounting.store(false);
    }
    const text::LayoutResult& layout = bookLayout();
    output::PdfExportOptions options = exportOptions(output::FontSubsetting::Enabled);
    std::vector<double> liveAfterPage;
    options.onProgress = [&liveAfterPage](int, int) {
        liveAfterPage.push_back(static_cast<double>(gLiveBytes.load()));
    };
    double peak = 0;
    double held = 0;
    double size = 0;
    double perPage = 0;
    for (auto _ : state) {
        liveAfterPage.clear();
        liveAfterPage.reserve(pub.pages.size());
        gLiveBytes.store(0);
        gPeakBytes.store(0);
        gCounting.store(true);
        auto result = std::make_unique<output::PdfExportResult>(
            output::exportPdf(pub, layout, registry(), kNoAssets, options));
        held = static_cast<double>(gLiveBytes.load());
        peak = static_cast<double>(gPeakBytes.load());
        gCounting.store(false);
        state.PauseTiming();
        size = static_cast<double>(result->bytes.size());
        if (liveAfterPage.size() > 1)
            perPage = (liveAfterPage.back() - liveAfterPage.front()) /
                      static_cast<double>(liveAfterPage.size() - 1);
        result.reset();
        state.ResumeTiming();
    }
    state.counters["peakBytes"] = bytesCounter(peak);
    state.counters["heldBytes"] = bytesCounter(held);
    state.counters["outputBytes"] = bytesCounter(size);
    state.counters["growthPerPage"] = bytesCounter(perPage);
    state.counters["layoutBytes"] = bytesCounter(layoutBytes);
    state.counters["peakPerOutput"] = size > 0 ? peak / size : 0;
}
BENCHMARK(BM_ExportMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
