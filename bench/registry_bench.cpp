// The font registry's start: every shipped face registered from the face index (no font file
// read), the first use of a face (its file read and its HarfBuzz face made), and, as the
// baseline, every shipped file read and registered as the registry did before the index.
#include <benchmark/benchmark.h>

#include "text/HbFontRegistry.h"

namespace {

using namespace pagora;

void BM_RegistryStartFromIndex(benchmark::State& state) {
    for (auto _ : state) {
        text::HbFontRegistry registry;
        const auto result = text::loadShippedFaces(registry);
        benchmark::DoNotOptimize(result.faces.size());
    }
}
BENCHMARK(BM_RegistryStartFromIndex)->Unit(benchmark::kMillisecond);

// Start, then the first glyph of the default face: what a one-page export pays for fonts.
void BM_RegistryStartAndFirstFaceUsed(benchmark::State& state) {
    for (auto _ : state) {
        text::HbFontRegistry registry;
        text::loadShippedFaces(registry);
        const text::FaceInfo& face = registry.match("Noto Sans", 400, model::FontStyle::Normal);
        benchmark::DoNotOptimize(registry.glyphFor(face.id, U'A'));
    }
}
BENCHMARK(BM_RegistryStartAndFirstFaceUsed)->Unit(benchmark::kMillisecond);

void BM_RegistryStartReadingEveryFile(benchmark::State& state) {
    for (auto _ : state) {
        text::HbFontRegistry registry;
        const auto result = text::loadBundledFonts(registry, text::readBundledFontFile);
        benchmark::DoNotOptimize(result.faces.size());
    }
}
BENCHMARK(BM_RegistryStartReadingEveryFile)->Unit(benchmark::kMillisecond);

} // namespace
