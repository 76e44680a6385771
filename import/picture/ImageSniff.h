#pragma once
// Recognises picture files by their bytes and reads their pixel size, resolution and
// orientation without decoding them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pagora::picture {

struct ImageInfo {
    std::string mime;    // image/png, image/jpeg, image/gif, image/webp, image/bmp or image/tiff
    int pixelWidth = 0;  // positive
    int pixelHeight = 0; // positive
    std::optional<double> dpi;      // rounded to 0.01
    std::optional<int> orientation; // EXIF orientation, only when not 1
};

// The picture's kind and size, or none for bytes that are not a picture of a known kind or do
// not state a positive size.
std::optional<ImageInfo> sniffImage(std::span<const std::uint8_t> bytes);

// The MIME types whose pictures are decoded here to pixels (GIF, BMP, TIFF, WebP); PNG and JPEG
// are embedded as they are.
bool isConvertibleMime(const std::string& mime);

} // namespace pagora::picture
