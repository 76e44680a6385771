#include "import/picture/BmpDecode.h"

#include <algorithm>
#include <array>
#include <bit>

#include "import/picture/ByteReader.h"

namespace pagora::picture {

namespace {

// A bit-field channel: the mask, its shift and the largest value it holds.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;

    explicit Channel(std::uint32_t m = 0) : mask(m) {
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    std::uint8_t read(std::uint32_t pixel) const {
        if (max == 0) return 0;
        const std::uint64_t v = (pixel & mask) >> shift;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

// What a row may lack at the end of the file: some writers leave off the last row's padding.
constexpr std::size_t kRowSlack = 4;

} // namespace

std::optional<RgbaImage> decodeBmp(std::span<const std::uint8_t> bytes) {
    // 1. File and info header: pixel offset, size, bit depth, compression, colours used.
    // 2. Bit-field masks, from the file or the defaults of the bit depth.
    // 3. The palette, capped by 2^bits and by the bytes present (missing entries are black).
    // 4. Every row must be in the file (with a little slack) before pixel memory is taken.
    // 5. Rows are converted into the picture bottom-up, or top-down for a negative height.
    const ByteReader in(bytes);
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M') return std::nullopt;
    const std::uint64_t dataOffset = *in.le32(10);
    const std::uint32_t headerSize = *in.le32(14);
    std::int64_t width = 0, height = 0;
    int bits = 0;
    std::uint32_t compression = 0, colorsUsed = 0;
    const bool core = headerSize == 12;
    if (core) {
        width = *in.le16(18);
        height = static_cast<std::int16_t>(*in.le16(20));
        bits = *in.le16(24);
    } else {
        if (headerSize < 16 || !in.has(14, headerSize)) return std::nullopt;
        width = static_cast<std::int32_t>(*in.le32(18));
        height = static_cast<std::int32_t>(*in.le32(22));
        bits = *in.le16(28);
        // Short OS/2 headers end before these fields; absent fields keep their defaults.
        if (headerSize >= 20) compression = *in.le32(30);
        if (headerSize >= 36) colorsUsed = *in.le32(46);
    }
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (!withinPixelBudget(width, height)) return std::nullopt;
    if (compression != 0 && compression != 3 && compression != 6) return std::nullopt;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;

    Channel red, green, blue, alpha;
    if (bits == 16 || bits == 32) {
        if (compression == 3 || compression == 6) {
            // The masks sit at byte 54 either way: inside a header of 52 bytes or more, right
            // after a 40-byte one.
            const auto r = in.le32(54), g = in.le32(58), b = in.le32(62);
            if (!r || !g || !b) return std::nullopt;
            red = Channel(*r), green = Channel(*g), blue = Channel(*b);
        } else if (bits == 16) {
            red = Channel(0x7C00), green = Channel(0x3E0), blue = Channel(0x1F);
        } else {
            red = Channel(0xFF0000), green = Channel(0xFF00), blue = Channel(0xFF);
        }
        if (headerSize >= 56 || compression == 6) alpha = Channel(in.le32(66).value_or(0));
    }

    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    if (bits <= 8) {
        const std::size_t entrySize = core ? 3 : 4;
        const std::size_t paletteAt = 14 + static_cast<std::size_t>(headerSize);
        const std::size_t byBits = std::size_t{1} << bits;
        std::size_t entries = colorsUsed != 0 ? std::min<std::size_t>(colorsUsed, byBits) : byBits;
        const std::size_t present =
            paletteAt < bytes.size() ? (bytes.size() - paletteAt) / entrySize : 0;
        entries = std::min(entries, present);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::size_t at = paletteAt + i * entrySize;
            palette[i] = {bytes[at + 2], bytes[at + 1], bytes[at]};
        }
    }

    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    const std::size_t stride = (w * static_cast<std::size_t>(bits) + 31) / 32 * 4;
    if (dataOffset > bytes.size() || stride * h > bytes.size() - dataOffset + kRowSlack)
        return std::nullopt;

    RgbaImage image = blankImage(static_cast<int>(width), static_cast<int>(height));
    std::vector<std::uint8_t> row(stride, 0);
    bool anyAlpha = false;
    for (std::size_t r = 0; r < h; ++r) {
        const std::size_t at = dataOffset + r * stride;
        const std::size_t available = at < bytes.size() ? std::min(stride, bytes.size() - at) : 0;
        std::fill(row.begin(), row.end(), 0);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at, bytes.size())),
                    available, row.begin());
        const std::size_t y = topDown ? r : h - 1 - r;
        std::uint8_t* out = image.data.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (bits <= 8) {
                const std::size_t bit = x * static_cast<std::size_t>(bits);
                const int shift = 8 - bits - static_cast<int>(bit % 8);
                const std::size_t index = (row[bit / 8] >> shift) & ((1u << bits) - 1);
                out[0] = palette[index][0];
                out[1] = palette[index][1];
                out[2] = palette[index][2];
                out[3] = 255;
            } else if (bits == 24) {
                out[0] = row[x * 3 + 2];
                out[1] = row[x * 3 + 1];
                out[2] = row[x * 3];
                out[3] = 255;
            } else {
                const std::uint32_t pixel =
                    bits == 16 ? static_cast<std::uint32_t>(row[x * 2] | row[x * 2 + 1] << 8)
                               : static_cast<std::uint32_t>(row[x * 4]) |
                                     static_cast<std::uint32_t>(row[x * 4 + 1]) << 8 |
                                     static_cast<std::uint32_t>(row[x * 4 + 2]) << 16 |
                                     static_cast<std::uint32_t>(row[x * 4 + 3]) << 24;
                out[0] = red.read(pixel);
                out[1] = green.read(pixel);
                out[2] = blue.read(pixel);
                out[3] = alpha.mask ? alpha.read(pixel) : 255;
                anyAlpha = anyAlpha || (alpha.mask && out[3] != 0);
            }
        }
    }
    // Many writers set an alpha mask but leave the channel zero: such a picture is opaque.
    if (alpha.mask && !anyAlpha)
        for (std::size_t i = 3; i < image.data.size(); i += 4)
            image.data[i] = 255;
    return image;
}

} // namespace pagora::picture
