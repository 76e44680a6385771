#pragma once
// Decoded pixels as every picture decoder hands them on: 8-bit red, green, blue and alpha, rows
// top-down, and the limits that bound every decoder before it takes pixel memory.

#include <cstdint>
#include <vector>

namespace pagora::picture {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data; // width × height × 4 bytes
};

// The most pixels a decoded picture may have (the PDF decoder's limit): a picture over it is
// refused before its pixel memory is allocated.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;

// The resolution assumed when a picture states none.
inline constexpr double kDefaultDpi = 96;

// Whether width × height pixels are positive and within kMaxPixels.
inline bool withinPixelBudget(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 &&
           static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxPixels;
}

// A transparent black image of the given size; the caller has checked the pixel budget.
inline RgbaImage blankImage(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.data.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return image;
}

} // namespace pagora::picture
