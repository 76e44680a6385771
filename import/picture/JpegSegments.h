#pragma once
// The marker segments at the head of a JPEG file, up to the start of the scan.

#include <cstdint>
#include <functional>
#include <span>

namespace pagora::picture {

// Calls `visit` with each marker and its segment (the bytes after the length field), in file
// order, until the scan starts (SOS), the image ends (EOI), a length runs past the data, or
// `visit` returns false. Stray bytes between segments, fill bytes and standalone markers are
// skipped, as JPEG decoders do. The first two bytes (SOI) are not looked at.
void forEachJpegSegment(
    std::span<const std::uint8_t> bytes,
    const std::function<bool(std::uint8_t marker, std::span<const std::uint8_t> segment)>& visit);

// Whether a marker starts a frame (SOF0–SOF15 but DHT, JPG and DAC).
inline bool isJpegFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

} // namespace pagora::picture
