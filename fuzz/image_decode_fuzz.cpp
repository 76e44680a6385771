// Fuzzes the picture readers used by PDF export: PNG decoding (chunks, zlib data, filters,
// interlacing) and the JPEG header scan must either describe the picture or fail with an
// ImageError, never read outside the input or allocate beyond the declared limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "output/ImageDecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora::output;
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        if (isPng(bytes)) (void)decodePng(bytes);
    } catch (const ImageError&) {
    }
    try {
        if (isJpeg(bytes)) (void)parseJpeg(bytes);
    } catch (const ImageError&) {
    }
    return 0;
}
