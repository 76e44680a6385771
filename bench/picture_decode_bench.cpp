// Sniffing and decoding pictures: sniffing one file of each kind (a few microseconds at most),
// and decoding the largest corpus picture of each kind that is decoded here, beside the PDF
// exporter's PNG decoder on a PNG holding the same pixels as the TIFF (the baseline). Rates are
// in bytes of input and in pixels per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"
#include "output/ImageDecode.h"

namespace {

std::vector<std::uint8_t> corpus(const std::string& relative) {
    std::ifstream in(std::string(PAGORA_CORPORA_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const kSniffFiles[] = {"png/pngsuite/png/basn2c08.png", "jpeg/hopper.jpg",
                                   "gif/hopper.gif", "bmp/bmpsuite/g/rgb24.bmp", "tiff/hopper.tif"};

void BM_Sniff(benchmark::State& state) {
    const auto bytes = corpus(kSniffFiles[state.range(0)]);
    state.SetLabel(kSniffFiles[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(pagora::picture::sniffImage(bytes));
}
BENCHMARK(BM_Sniff)->DenseRange(0, 4);

// The largest picture of each kind in the corpora that decodes here.
const char* const kDecodeFiles[] = {"bmp/bmpsuite/g/rgb32bf.bmp", "gif/iss634.gif",
                                    "tiff/tiff_strip_raw.tif", "tiff/tiff_adobe_deflate.tif",
                                    "tiff/tiff_strip_planar_lzw.tiff"};

void BM_Decode(benchmark::State& state) {
    const auto bytes = corpus(kDecodeFiles[state.range(0)]);
    state.SetLabel(kDecodeFiles[state.range(0)]);
    std::int64_t pixels = 0;
    for (auto _ : state) {
        const auto decoded = pagora::picture::decodeToRgba(bytes);
        pixels = static_cast<std::int64_t>(decoded.image->width) * decoded.image->height;
        benchmark::DoNotOptimize(decoded.image->data.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    state.SetItemsProcessed(state.iterations() * pixels);
}
BENCHMARK(BM_Decode)->DenseRange(0, 4);

// Baseline: the PNG decoder of PDF export on the pixels of tiff_strip_raw.tif, PNG-encoded.
void BM_DecodePngBaseline(benchmark::State& state) {
    const auto decoded = pagora::picture::decodeToRgba(corpus("tiff/tiff_strip_raw.tif"));
    const auto png = pagora::picture::encodePng(*decoded.image);
    for (auto _ : state)
        benchmark::DoNotOptimize(pagora::output::decodePng(png).pixels.data());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(png.size()));
    state.SetItemsProcessed(state.iterations() * decoded.image->width * decoded.image->height);
}
BENCHMARK(BM_DecodePngBaseline);

} // namespace
