#pragma once
// One entry to the decoders of the picture kinds that are converted to pixels here (GIF, BMP,
// TIFF, WebP), chosen by sniffing the bytes. Output and the screen draw such pictures through it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "import/picture/RgbaImage.h"

namespace pagora::picture {

struct DecodedPicture {
    std::optional<RgbaImage> image;
    std::string error; // why there is no image, for the user; empty when there is one
};

// Decodes a GIF, BMP, TIFF or WebP picture. Other kinds, and pictures that fail, give no image
// and a message ("TIFF data is truncated.", "The GIF picture could not be decoded.").
DecodedPicture decodeToRgba(std::span<const std::uint8_t> bytes);

} // namespace pagora::picture
