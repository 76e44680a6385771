#pragma once
// TIFF decoding: a pre-scan of the first directory refuses, with a message for the user, every
// file that is not supported or claims more than its size allows; the rest is decoded by libtiff
// opened on the bytes in memory, with an allocation limit and its own error handler.

#include <cstdint>
#include <span>

#include "import/picture/RgbaImage.h"
#include "import/picture/TiffDirectory.h"

namespace pagora::picture {

// Checks the first directory and throws TiffError with the reason when the picture cannot or
// may not be decoded; returns nothing otherwise.
void checkTiff(std::span<const std::uint8_t> bytes);

// The pixels of the first image. Throws TiffError. Strips that are damaged leave their rows
// transparent, so a damaged file shows what could be read.
RgbaImage decodeTiff(std::span<const std::uint8_t> bytes);

} // namespace pagora::picture
