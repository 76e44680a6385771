// Fuzzes the picture readers: sniffing, the GIF, BMP, TIFF and WebP decoders behind it, PNG
// encoding of what they decode, and the PNG decoder and JPEG header scan of PDF export. Each
// must describe the picture or refuse it, never read outside the input or allocate beyond the
// declared limits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"
#include "output/ImageDecode.h"

namespace {

// A picture whose data stops early still decodes to its full declared size, so a few hundred
// bytes can ask for up to 100 million pixels: work the pixel budget allows but that takes seconds
// under the sanitizers. Pictures between this bound and the budget are skipped (larger ones are
// still read, as the decoders refuse them before any work); the decoding loops are the same at
// every size.
constexpr std::uint64_t kMaxFuzzedPixels = 1'000'000;

bool worthDecoding(std::uint64_t pixels, std::uint64_t budget) {
    return pixels <= kMaxFuzzedPixels || pixels > budget;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pagora;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = picture::sniffImage(bytes);
    const std::uint64_t pixels = info ? static_cast<std::uint64_t>(info->pixelWidth) *
                                            static_cast<std::uint64_t>(info->pixelHeight)
                                      : 0;
    if (info && picture::isConvertibleMime(info->mime) &&
        worthDecoding(pixels, picture::kMaxPixels)) {
        const picture::DecodedPicture decoded = picture::decodeToRgba(bytes);
        if (decoded.image && pixels <= 4096) (void)picture::encodePng(*decoded.image, info->dpi);
    } else if (!info && size >= 8 && (data[0] == 'I' || data[0] == 'M')) {
        // TIFF files the sniffer does not recognise still reach the decoder's own checks.
        (void)picture::decodeToRgba(bytes);
    }
    try {
        if (output::isPng(bytes) && worthDecoding(pixels, output::MAX_PNG_PIXELS))
            (void)output::decodePng(bytes);
    } catch (const output::ImageError&) {
    }
    try {
        if (output::isJpeg(bytes)) (void)output::parseJpeg(bytes);
    } catch (const output::ImageError&) {
    }
    return 0;
}
