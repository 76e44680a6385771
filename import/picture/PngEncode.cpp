/*
 * Builds a PNG file from decoded RGBA pixels. chunk frames each section as length, type, data and
 * a CRC. encodePng writes the signature, then IHDR and an optional pHYs. It then writes one IDAT
 * holding a single deflate stream fed row by row through drain, and ends with IEND.
 */
#include "import/picture/PngEncode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include <zlib.h>

namespace pagora::picture {

namespace {

// Writes big-endian, the byte order PNG uses for every multi-byte integer.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void chunk(std::vector<std::uint8_t>& out, std::string_view type,
           const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC covers the type and data but not the length, which is why typeAt is taken after
    // put32.
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    put32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::vector<std::uint8_t> encodePng(const RgbaImage& image, std::optional<double> dpi) {
    // 1. Colour type 2 when every alpha is 255, else 6.
    // 2. IHDR, pHYs (pixels per metre, unit metre) when a dpi is given.
    // 3. Each row prefixed with filter 0, deflated at level 6 as one zlib stream into IDAT.
    // 4. IEND.
    bool opaque = true;
    // Byte 3 of each pixel is alpha, and the scan stops at the first one below 255. An image with
    // no pixels stays opaque.
    for (std::size_t i = 3; i < image.data.size() && opaque; i += 4)
        opaque = image.data[i] == 255;
    const int channels = opaque ? 3 : 4;

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(image.width));
    put32(header, static_cast<std::uint32_t>(image.height));
    header.insert(header.end(), {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0});
    chunk(out, "IHDR", header);
    if (dpi && *dpi > 0 && std::isfinite(*dpi)) {
        // Rounded to the nearest whole pixel per metre: 96 dpi gives 96 / 0.0254 ≈ 3779.5, so
        // 3780.
        const double ppm = std::floor(*dpi / 0.0254 + 0.5);
        const auto v = static_cast<std::uint32_t>(std::clamp(ppm, 0.0, 4294967295.0));
        std::vector<std::uint8_t> phys;
        put32(phys, v);
        put32(phys, v);
        phys.push_back(1);
        chunk(out, "pHYs", phys);
    }

    z_stream zs{};
    if (deflateInit(&zs, 6) != Z_OK) throw std::runtime_error("PNG encoding failed to start");
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> row(1 + static_cast<std::size_t>(image.width) * channels);
    std::uint8_t buffer[65536];
    // Repeats while deflate filled the whole buffer, since it may hold more output. With Z_FINISH
    // this also collects every pending byte.
    auto drain = [&](int flush) {
        do {
            zs.next_out = buffer;
            zs.avail_out = sizeof buffer;
            deflate(&zs, flush);
            compressed.insert(compressed.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
        } while (zs.avail_out == 0);
    };
    const std::size_t width = static_cast<std::size_t>(image.width);
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* in = image.data.data() + static_cast<std::size_t>(y) * width * 4;
        row[0] = 0;
        if (opaque) {
            for (std::size_t x = 0; x < width; ++x)
                std::copy_n(in + x * 4, 3, row.begin() + 1 + static_cast<std::ptrdiff_t>(x * 3));
        } else {
            std::copy_n(in, width * 4, row.begin() + 1);
        }
        zs.next_in = row.data();
        zs.avail_in = static_cast<uInt>(row.size());
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&zs);
    chunk(out, "IDAT", compressed);
    chunk(out, "IEND", {});
    return out;
}

} // namespace pagora::picture
