#pragma once
// GIF decoding of the first frame: its LZW codes are decoded straight into a picture of the
// logical screen's size, so a frame that claims a huge size takes no memory for it.

#include <cstdint>
#include <optional>
#include <span>

#include "import/picture/RgbaImage.h"

namespace pagora::picture {

// The first frame drawn on a transparent screen, or none when the bytes are not a GIF, the
// screen is empty or larger than kMaxPixels, or there is no colour table. Damaged LZW data ends
// the frame where it breaks.
std::optional<RgbaImage> decodeGif(std::span<const std::uint8_t> bytes);

} // namespace pagora::picture
