// Conversion throughput of the largest corpus metafiles (EMF and WMF to SVG) and reading the
// largest resvg sample into a drawing, beside the markup parser alone on the same SVG text (the
// baseline: what the reading adds on top of parsing). Rates are bytes of input per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/metafile/MetafileConvert.h"
#include "markup/MarkupParser.h"
#include "output/SvgScene.h"
#include "svg/SvgDrawing.h"

namespace {

std::vector<std::uint8_t> corpus(const std::string& relative) {
    std::ifstream in(std::string(PAGORA_CORPORA_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The largest EMF of the corpora (a damaged file that still converts to 19465 elements), the
// largest undamaged one, and the largest WMF.
const char* const kMetafiles[] = {"emf/libemf2svg-corrupted/bad_corrupted_2014-12-09-002112.emf",
                                  "emf/apache-poi/spreadsheet_SimpleEMF_mac.emf",
                                  "wmf/apache-tika/testWMF.wmf"};

void BM_ConvertMetafile(benchmark::State& state) {
    const std::string file = kMetafiles[state.range(0)];
    const auto bytes = corpus(file);
    const bool emf = file.ends_with(".emf");
    std::uint64_t elements = 0;
    for (auto _ : state) {
        const auto result = emf ? pagora::metafile::convertEmf(bytes)
                                : pagora::metafile::convertWmf(bytes);
        elements = result.elements;
        benchmark::DoNotOptimize(result.svg.data());
    }
    state.SetLabel(file + " (" + std::to_string(elements) + " elements)");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ConvertMetafile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The largest sample of the resvg suite: a drawing with an embedded 16-bit PNG.
const char* const kLargestSvg = "svg/resvg-test-suite/tests/structure/image/embedded-16bit-png.svg";

void BM_ParseMarkup(benchmark::State& state) {
    const auto bytes = corpus(kLargestSvg);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (auto _ : state) benchmark::DoNotOptimize(pagora::markup::parseXml(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseMarkup)->Unit(benchmark::kMicrosecond);

void BM_ImportSvg(benchmark::State& state) {
    const auto bytes = corpus(kLargestSvg);
    for (auto _ : state) {
        const auto drawing = pagora::output::readSvgAsset(bytes);
        benchmark::DoNotOptimize(
            pagora::output::svgSceneNodes(*drawing, "asset", 0, 0, 100, 100).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ImportSvg)->Unit(benchmark::kMicrosecond);

} // namespace
