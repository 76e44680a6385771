#pragma once
// The first image directory of a TIFF file, read with the limits that make it safe to hand the
// file to a full decoder afterwards: entry counts, value counts and the total of all values are
// bounded by the file's length.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace pagora::picture {

// A TIFF problem, with a message for the user ("TIFF data is truncated.").
class TiffError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TiffDirectory {
public:
    // Reads the header and the first directory. Throws TiffError.
    explicit TiffDirectory(std::span<const std::uint8_t> bytes);

    bool has(std::uint16_t tag) const { return entries_.count(tag) > 0; }
    std::uint64_t count(std::uint16_t tag) const;
    // The index-th value of an integer entry (64-bit values above 32 bits read as 2^53 − 1);
    // none when the entry is absent, holds fewer values or is not an integer type.
    std::optional<std::uint64_t> value(std::uint16_t tag, std::uint64_t index = 0) const;
    // The first value of a RATIONAL entry (or an integer one), when its denominator is not zero.
    std::optional<double> rational(std::uint16_t tag) const;
    bool bigEndian() const { return bigEndian_; }

private:
    struct Entry {
        std::uint16_t type = 0;
        std::uint64_t count = 0;
        std::size_t at = 0; // where the values lie in the file
    };
    std::span<const std::uint8_t> bytes_;
    bool bigEndian_ = false;
    std::map<std::uint16_t, Entry> entries_;
};

// Tags read from the directory.
namespace tiff_tag {
inline constexpr std::uint16_t ImageWidth = 256, ImageLength = 257, BitsPerSample = 258,
                               Compression = 259, Photometric = 262, FillOrder = 266,
                               StripOffsets = 273, SamplesPerPixel = 277, RowsPerStrip = 278,
                               StripByteCounts = 279, XResolution = 282, PlanarConfig = 284,
                               ResolutionUnit = 296, Predictor = 317, ColorMap = 320,
                               TileWidth = 322, TileLength = 323, TileOffsets = 324,
                               TileByteCounts = 325, InkSet = 332, ExtraSamples = 338,
                               SampleFormat = 339, YCbCrSubSampling = 530;
} // namespace tiff_tag

} // namespace pagora::picture
