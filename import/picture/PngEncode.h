#pragma once
// PNG encoding of decoded pixels, for pictures that PDF and the publication file keep as PNG.

#include <cstdint>
#include <optional>
#include <vector>

#include "import/picture/RgbaImage.h"

namespace pagora::picture {

// An 8-bit PNG: RGB when every pixel is opaque, else RGBA; with a pHYs chunk when `dpi` is
// given. Rows are deflated one at a time, so no second copy of the pixels is made.
std::vector<std::uint8_t> encodePng(const RgbaImage& image, std::optional<double> dpi = {});

} // namespace pagora::picture
