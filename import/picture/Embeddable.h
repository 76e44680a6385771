#pragma once
// Makes picture bytes embeddable: PNG and JPEG stay as they are, the other kinds become PNG.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pagora::picture {

struct Embeddable {
    std::vector<std::uint8_t> bytes;
    std::string mime;
    std::optional<std::string> warning; // set when the bytes could not be converted
};

// PNG and JPEG unchanged; GIF, BMP, TIFF and WebP decoded and encoded as PNG with `dpi`. A
// picture that cannot be converted keeps its bytes and mime, with a warning that names the
// reason and says PDF export may not be able to embed it. Never throws for bad input.
Embeddable toEmbeddable(std::span<const std::uint8_t> bytes, const std::string& mime,
                        std::optional<double> dpi);

// Whether a platform image decoder is available as the last resort: not in this build, whose
// own decoders cover every picture kind the program accepts.
bool canvasAvailable();

} // namespace pagora::picture
