/*
 * Decodes WebP with libwebp. The header's size must fit the pixel budget before pixel memory is
 * taken. Pixels then decode straight into a blank image, rows width × 4 bytes apart, and any
 * failure gives none.
 */
#include "import/picture/WebpDecode.h"

#include <webp/decode.h>

namespace pagora::picture {

std::optional<RgbaImage> decodeWebp(std::span<const std::uint8_t> bytes) {
    int width = 0, height = 0;
    if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return std::nullopt;
    if (!withinPixelBudget(width, height)) return std::nullopt;
    RgbaImage image = blankImage(width, height);
    if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.data.data(), image.data.size(),
                            width * 4))
        return std::nullopt;
    return image;
}

} // namespace pagora::picture
