#pragma once
// WebP decoding through libwebp, within the pixel budget.

#include <cstdint>
#include <optional>
#include <span>

#include "import/picture/RgbaImage.h"

namespace pagora::picture {

// The pixels of a WebP picture (the first frame of an animation), or none when libwebp cannot
// read it or it has more than kMaxPixels.
std::optional<RgbaImage> decodeWebp(std::span<const std::uint8_t> bytes);

} // namespace pagora::picture
