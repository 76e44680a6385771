/*
 * Decodes PNG files into 8-bit sample planes and reads the frame header of JPEG files. decodePng
 * first collects the chunks and checks the colour type and bit depth. It then inflates exactly the
 * bytes its passes need, unfilters each row in place, and scatters the samples to their pixel
 * positions, using kAdam7 when the image is interlaced and kSinglePass otherwise. Alpha comes from
 * an alpha sample or the tRNS chunk and is kept only when some pixel is not fully opaque.
 * parseJpeg takes the first frame header the segment walker reports and notes an Adobe segment for
 * CMYK inversion.
 */
#include "output/ImageDecode.h"

#include "import/picture/JpegSegments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include <zlib.h>

namespace pagora::output {

namespace {

// Reads a big-endian value from four bytes at `at`; the caller must make sure those bytes exist,
// because span indexing is not checked.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Big-endian 16-bit value from the two bytes at `at`, which the caller must make sure exist.
std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// A pass covers pixels from (x0, y0) in steps of dx columns and dy rows.
struct Pass {
    int x0, y0, dx, dy;
};

// The seven Adam7 passes, and the single pass of a non-interlaced image.
constexpr std::array<Pass, 7> kAdam7{{{0, 0, 8, 8},
                                      {4, 0, 8, 8},
                                      {0, 4, 4, 8},
                                      {2, 0, 4, 4},
                                      {0, 2, 2, 4},
                                      {1, 0, 2, 2},
                                      {0, 1, 1, 2}}};
// Every pixel, one column and one row apart.
constexpr std::array<Pass, 1> kSinglePass{{{0, 0, 1, 1}}};

// Counts the positions start, start+step, … that fall below size, rounding up. Size 10, start 4,
// step 8 gives (10-4+7)/8 = 1, and a start at or past the size gives 0.
std::size_t passExtent(int size, int start, int step) {
    return size > start ? static_cast<std::size_t>((size - start + step - 1) / step) : 0;
}

// Inflates into exactly `expected` bytes. Missing data at the end stays zero, so a cut-off
// file still shows what arrived; damaged data is an error.
std::vector<std::uint8_t> inflateExactly(std::span<const std::uint8_t> data, std::size_t expected) {
    // Pre-zeroed, so any bytes the stream never produces read as zero.
    std::vector<std::uint8_t> out(expected, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) throw ImageError("PNG: cannot start decompression");
    // zlib's next_in is not const-qualified; inflate only reads from it.
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.next_out = out.data();
    // zlib counts in 32-bit units; feed and drain in chunks so sizes beyond 4 GB cannot wrap.
    constexpr std::size_t kChunk = 1u << 30;
    std::size_t inLeft = data.size(), outLeft = expected;
    int status = Z_OK;
    while (outLeft > 0) {
        // New input is handed over only once zlib has consumed the previous chunk, so inLeft stays
        // in step with what was given.
        if (zs.avail_in == 0 && inLeft > 0) {
            zs.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
            inLeft -= zs.avail_in;
        }
        if (zs.avail_out == 0) {
            zs.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
        }
        // The bytes produced are counted from the drop in avail_out, since a chunk can be partly
        // filled across several calls.
        const uInt before = zs.avail_out;
        status = inflate(&zs, Z_NO_FLUSH);
        outLeft -= before - zs.avail_out;
        if (status == Z_STREAM_END) break;
        // A buffer error with all input used means the stream was cut short, so the remaining
        // output is left as zeros.
        if (status == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) break; // input ran out
        if (status != Z_OK) {
            inflateEnd(&zs);
            throw ImageError("PNG: corrupt image data");
        }
    }
    inflateEnd(&zs);
    return out;
}

// Predicts the neighbour nearest to a + b - c, preferring a, then b, on ties. With a=10, b=20,
// c=15, p is 15 and pc is 0, so c is returned.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    if (pb <= pc) return static_cast<std::uint8_t>(b);
    return static_cast<std::uint8_t>(c);
}

} // namespace

bool isPng(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// The start-of-image marker FF D8 followed by the FF that opens the next marker.
bool isJpeg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

DecodedPng decodePng(std::span<const std::uint8_t> bytes) {
    // 1. Chunks: IHDR, PLTE, tRNS and the concatenated IDAT data, up to IEND.
    if (!isPng(bytes)) throw ImageError("Not a PNG file");
    std::uint32_t width = 0, height = 0;
    int depth = 0, colorType = -1, interlace = 0;
    bool haveHeader = false;
    std::span<const std::uint8_t> palette, transparency;
    bool haveTransparency = false;
    std::vector<std::uint8_t> idat;
    std::size_t pos = 8;
    // Each chunk is a 4-byte length, a 4-byte type, its data and 4 CRC bytes; a chunk needs at
    // least its first eight bytes to be read.
    while (pos + 8 <= bytes.size()) {
        const std::size_t length = be32(bytes, pos);
        const std::string type(reinterpret_cast<const char*>(bytes.data() + pos + 4), 4);
        const std::size_t dataAt = pos + 8;
        // Compared by subtraction, because dataAt + length could wrap; dataAt never exceeds the
        // size here.
        if (length > bytes.size() - dataAt) break; // a cut-off chunk ends the file
        const auto data = bytes.subspan(dataAt, length);
        // A header shorter than 13 bytes is skipped, which leaves haveHeader false.
        if (type == "IHDR" && length >= 13) {
            // A second header would describe other pixels than the first promised.
            if (haveHeader) throw ImageError("PNG: more than one IHDR");
            width = be32(data, 0);
            height = be32(data, 4);
            depth = data[8];
            colorType = data[9];
            interlace = data[12];
            haveHeader = true;
        } else if (type == "PLTE") {
            // A later PLTE or tRNS replaces an earlier one.
            palette = data;
        } else if (type == "tRNS") {
            transparency = data;
            haveTransparency = true;
        } else if (type == "IDAT") {
            idat.insert(idat.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            break;
        }
        // Steps over the four CRC bytes that follow the data.
        pos = dataAt + length + 4;
    }
    if (!haveHeader || width == 0 || height == 0) throw ImageError("PNG: missing IHDR");
    // Multiplied in 64 bits, so two 32-bit dimensions cannot wrap before the limit check.
    if (static_cast<std::uint64_t>(width) * height > MAX_PNG_PIXELS)
        throw ImageError("PNG: image too large (" + std::to_string(width) + "\u00d7" +
                         std::to_string(height) + ")");

    // 2. Colour type and bit depth (only the combinations the PNG standard allows).
    int samples = 0;
    // Samples per pixel: grey 1, RGB 3, palette index 1, grey with alpha 2, RGBA 4.
    switch (colorType) {
    case 0:
        samples = 1;
        break;
    case 2:
        samples = 3;
        break;
    case 3:
        samples = 1;
        break;
    case 4:
        samples = 2;
        break;
    case 6:
        samples = 4;
        break;
    default:
        throw ImageError("PNG: unsupported colour type " + std::to_string(colorType));
    }
    const bool depthKnown = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    // Depths below 8 are allowed only for grey and palette images, and 16 is allowed for every
    // type except palette. For example, RGB at depth 4 and palette at depth 16 are both refused.
    const bool depthAllowed =
        depthKnown && (colorType == 0 || (colorType == 3 && depth <= 8) || depth >= 8);
    if (!depthAllowed) throw ImageError("PNG: unsupported bit depth " + std::to_string(depth));
    if (colorType == 3 && palette.size() < 3) throw ImageError("PNG: palette image without PLTE");

    // 3. Inflate exactly the bytes the passes need.
    const int W = static_cast<int>(width), H = static_cast<int>(height);
    const std::size_t bitsPerPixel = static_cast<std::size_t>(samples * depth);
    // The byte distance to the left neighbour used by the filters, at least 1 for sub-byte pixels.
    // RGBA at depth 16 gives 8, and 2-bit grey gives 1.
    const std::size_t bpp = std::max<std::size_t>(1, bitsPerPixel / 8);
    // Rounds packed bits up to whole bytes: 5 pixels at 2 bits are 10 bits, so 2 bytes.
    auto rowBytes = [&](std::size_t w) { return (w * bitsPerPixel + 7) / 8; };
    const std::span<const Pass> passes =
        interlace == 1 ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kSinglePass);
    std::size_t expected = 0;
    for (const Pass& p : passes) {
        const std::size_t pw = passExtent(W, p.x0, p.dx), ph = passExtent(H, p.y0, p.dy);
        // Each row of a pass has one filter-type byte before its pixel bytes; passes that hold no
        // pixel have no rows at all.
        if (pw > 0) expected += ph * (1 + rowBytes(pw));
    }
    std::vector<std::uint8_t> raw = inflateExactly(idat, expected);
    // The compressed data is released before unfiltering, which lowers peak memory.
    idat.clear();
    idat.shrink_to_fit();

    // 4 and 5. Unfilter each pass and spread its samples into 8-bit output planes.
    DecodedPng out;
    out.width = W;
    out.height = H;
    // Palette images are expanded to RGB, so only the grey types keep one channel.
    out.channels = colorType == 0 || colorType == 4 ? 1 : 3;
    const std::size_t pixelCount = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    out.pixels.assign(pixelCount * static_cast<std::size_t>(out.channels), 0);
    const bool hasAlpha = colorType == 4 || colorType == 6 || haveTransparency;
    // Starts fully opaque; only pixels with alpha or a tRNS match change it.
    std::vector<std::uint8_t> alpha(hasAlpha ? pixelCount : 0, 255);
    // The largest sample value at this depth, for example 15 at depth 4; scaling uses it only
    // below depth 8.
    const int maxValue = (1 << depth) - 1;

    // Runs through raw across all passes, in the same order used to compute `expected`.
    std::size_t offset = 0;
    std::vector<std::uint8_t> previous;
    for (const Pass& p : passes) {
        const std::size_t pw = passExtent(W, p.x0, p.dx), ph = passExtent(H, p.y0, p.dy);
        if (pw == 0 || ph == 0) continue;
        const std::size_t stride = rowBytes(pw);
        // The first row of each pass has no row above it, so the filters see zeros there.
        previous.assign(stride, 0);
        for (std::size_t row = 0; row < ph; ++row) {
            const int filter = raw[offset];
            std::uint8_t* line = raw.data() + offset + 1;
            offset += 1 + stride;
            for (std::size_t i = 0; i < stride; ++i) {
                // a is the left byte, b the byte above and c the byte above-left, each taken from
                // rows already unfiltered and zero past the left edge.
                const int a = i >= bpp ? line[i - bpp] : 0;
                const int b = previous[i];
                const int c = i >= bpp ? previous[i - bpp] : 0;
                switch (filter) {
                case 0:
                    break;
                case 1:
                    line[i] = static_cast<std::uint8_t>(line[i] + a);
                    break;
                case 2:
                    line[i] = static_cast<std::uint8_t>(line[i] + b);
                    break;
                case 3:
                    // The average is taken in int before wrapping, so a + b can exceed 255 without
                    // loss.
                    line[i] = static_cast<std::uint8_t>(line[i] + (a + b) / 2);
                    break;
                case 4:
                    line[i] = static_cast<std::uint8_t>(line[i] + paeth(a, b, c));
                    break;
                default:
                    throw ImageError("PNG: bad filter type " + std::to_string(filter));
                }
            }
            // Saves the unfiltered row as the "above" row for the next row of this pass.
            std::copy(line, line + stride, previous.begin());

            // A pass row maps to image row y0 + row·dy, and a pass column to x0 + col·dx.
            const std::size_t y =
                static_cast<std::size_t>(p.y0) + row * static_cast<std::size_t>(p.dy);
            for (std::size_t col = 0; col < pw; ++col) {
                const std::size_t x =
                    static_cast<std::size_t>(p.x0) + col * static_cast<std::size_t>(p.dx);
                const std::size_t pixel = y * static_cast<std::size_t>(W) + x;
                // Raw sample values (for the tRNS key) and their 8-bit forms.
                std::array<int, 4> rawSample{}, sample{};
                for (int s = 0; s < samples; ++s) {
                    const std::size_t index =
                        col * static_cast<std::size_t>(samples) + static_cast<std::size_t>(s);
                    if (depth == 16) {
                        rawSample[s] = line[index * 2] << 8 | line[index * 2 + 1];
                        // At depth 16 the high byte serves as the 8-bit sample, while the full
                        // value is kept for the tRNS comparison.
                        sample[s] = line[index * 2];
                    } else if (depth == 8) {
                        rawSample[s] = sample[s] = line[index];
                    } else {
                        // Sub-byte samples are packed from the high bit down. At depth 2, index 5
                        // starts at bit 10, so it is in byte 1 with shift 8-2-2 = 4.
                        const std::size_t bit = index * static_cast<std::size_t>(depth);
                        const int shift = 8 - depth - static_cast<int>(bit % 8);
                        rawSample[s] = (line[bit / 8] >> shift) & maxValue;
                        // Palette indices stay raw; grey is scaled to 0–255 and rounded, so 7 at
                        // depth 4 becomes 119.
                        sample[s] = colorType == 3 ? rawSample[s]
                                                   : static_cast<int>(std::floor(
                                                         rawSample[s] * 255.0 / maxValue + 0.5));
                    }
                }
                std::uint8_t* dst =
                    out.pixels.data() + pixel * static_cast<std::size_t>(out.channels);
                switch (colorType) {
                case 0:
                case 4:
                    dst[0] = static_cast<std::uint8_t>(sample[0]);
                    if (colorType == 4)
                        alpha[pixel] = static_cast<std::uint8_t>(sample[1]);
                    else if (haveTransparency && transparency.size() >= 2 &&
                             rawSample[0] == be16(transparency, 0))
                        alpha[pixel] = 0;
                    break;
                case 2:
                case 6:
                    for (int s = 0; s < 3; ++s)
                        dst[s] = static_cast<std::uint8_t>(sample[s]);
                    if (colorType == 6)
                        alpha[pixel] = static_cast<std::uint8_t>(sample[3]);
                    else if (haveTransparency && transparency.size() >= 6 &&
                             rawSample[0] == be16(transparency, 0) &&
                             rawSample[1] == be16(transparency, 2) &&
                             rawSample[2] == be16(transparency, 4))
                        alpha[pixel] = 0;
                    break;
                case 3: {
                    const std::size_t entry = static_cast<std::size_t>(rawSample[0]);
                    // An index past the end of the palette leaves the pixel black.
                    if (entry * 3 + 2 < palette.size())
                        for (int s = 0; s < 3; ++s)
                            dst[s] = palette[entry * 3 + static_cast<std::size_t>(s)];
                    // tRNS gives one alpha per palette entry; entries beyond its length stay
                    // opaque.
                    if (haveTransparency && entry < transparency.size())
                        alpha[pixel] = transparency[entry];
                    break;
                }
                default:
                    break;
                }
            }
        }
    }
    // An alpha plane that is opaque everywhere is dropped, leaving `alpha` empty.
    if (hasAlpha &&
        std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t v) { return v != 255; }))
        out.alpha = std::move(alpha);
    return out;
}

JpegInfo parseJpeg(std::span<const std::uint8_t> bytes) {
    if (!isJpeg(bytes)) throw ImageError("Not a JPEG file");
    JpegInfo info;
    bool adobe = false, found = false;
    picture::forEachJpegSegment(
        bytes, [&](std::uint8_t marker, std::span<const std::uint8_t> segment) {
            // An APP14 segment starting with the five characters "Adobe" marks the Adobe colour
            // convention.
            if (marker == 0xEE && segment.size() >= 5 &&
                std::equal(segment.begin(), segment.begin() + 5, "Adobe"))
                adobe = true;
            // Only the first frame header counts. It holds the precision, a 16-bit height, a
            // 16-bit width and the component count.
            if (picture::isJpegFrameMarker(marker) && !found && segment.size() >= 6) {
                info.bitsPerComponent = segment[0];
                info.height = be16(segment, 1);
                info.width = be16(segment, 3);
                info.components = segment[5];
                // Marker C2 is the progressive DCT frame.
                info.progressive = marker == 0xC2;
                found = true;
            }
            return true;
        });
    if (!found) throw ImageError("JPEG: no SOF marker found");
    // A height of zero (declared later in a DNL segment) or no components cannot be described
    // to a PDF reader.
    if (info.width == 0 || info.height == 0 || info.components == 0)
        throw ImageError("JPEG: image has no size");
    // The inversion applies only to four-component (CMYK) data.
    info.adobeInverted = adobe && info.components == 4;
    return info;
}

} // namespace pagora::output
