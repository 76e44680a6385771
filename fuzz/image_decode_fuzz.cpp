// Fuzzes the picture readers used by PDF export: PNG decoding (chunks, zlib data, filters,
// interlacing) and the JPEG header scan must either describe the picture or fail with an
// ImageError, never read outside the input or allocate beyond the declared limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/ImageDecode.h"

namespace {

// A PNG whose data stops early still decodes to its full declared size, so a few hundred bytes
// can ask for up to MAX_PNG_PIXELS pixels: work the pixel budget allows but that takes seconds
// under the sanitizers. Pictures between this bound and the budget are skipped (larger ones are
// still read, as the decoder refuses them before any work); the decoding loops are the same at
// every size.
constexpr std::uint64_t kMaxFuzzedPixels = 1'000'000;

std::uint64_t declaredPixels(std::span<const std::uint8_t> png) {
    if (png.size() < 24) return 0;
    auto be32 = [&](std::size_t at) {
        return std::uint64_t(png[at]) << 24 | std::uint64_t(png[at + 1]) << 16 |
               std::uint64_t(png[at + 2]) << 8 | png[at + 3];
    };
    return be32(16) * be32(20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::output;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const std::uint64_t pixels = declaredPixels(bytes);
        if (isPng(bytes) && (pixels <= kMaxFuzzedPixels || pixels > MAX_PNG_PIXELS))
            (void)decodePng(bytes);
    } catch (const ImageError&) {
    }
    try {
        if (isJpeg(bytes)) (void)parseJpeg(bytes);
    } catch (const ImageError&) {
    }
    return 0;
}
