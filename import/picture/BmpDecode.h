#pragma once
// Windows bitmap decoding: uncompressed and bit-field pixels of 1–32 bits, palettes capped by
// the bit depth and by the bytes present, rows read straight from the file into the picture.

#include <cstdint>
#include <optional>
#include <span>

#include "import/picture/RgbaImage.h"

namespace pagora::picture {

// The pixels of a BMP file, or none when it is not one or cannot be decoded (RLE and embedded
// JPEG or PNG compression, unknown bit depths, rows missing from the file, more than kMaxPixels).
std::optional<RgbaImage> decodeBmp(std::span<const std::uint8_t> bytes);

} // namespace pagora::picture
