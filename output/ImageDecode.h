#pragma once
// The picture decoders PDF embedding needs: a PNG decoder giving 8-bit samples and a separate
// alpha channel, and a JPEG header reader (JPEG data is embedded as it is). Both bound their
// work by the declared sizes and throw ImageError with a message for the user on bad input.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace pagora::output {

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A decoded PNG: grey (1 channel) or RGB (3) samples, row by row, and an optional alpha plane.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> pixels;
    std::optional<std::vector<std::uint8_t>> alpha; // absent when fully opaque
};

struct JpegInfo {
    int width = 0;
    int height = 0;
    int components = 0;
    int bitsPerComponent = 8;
    bool adobeInverted = false; // CMYK written with the Adobe inverted convention
    bool progressive = false;
};

// Images larger than this many pixels are refused.
inline constexpr std::uint64_t MAX_PNG_PIXELS = 100'000'000;

bool isPng(std::span<const std::uint8_t> bytes);
bool isJpeg(std::span<const std::uint8_t> bytes);
DecodedPng decodePng(std::span<const std::uint8_t> bytes);
JpegInfo parseJpeg(std::span<const std::uint8_t> bytes);

} // namespace pagora::output
