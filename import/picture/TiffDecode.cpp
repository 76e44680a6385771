#include "import/picture/TiffDecode.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <tiffio.h>

namespace pagora::picture {

namespace {

using namespace tiff_tag;

constexpr std::uint64_t kMaxStripBytes = 268435456;
constexpr std::uint64_t kStripSlack = 16777216;

std::string str(std::uint64_t v) {
    return std::to_string(v);
}

// The largest tile side allowed for an image side: the side rounded up to a multiple of 16, but
// at least 256, since common writers use 256 × 256 tiles for small pictures too. The strip and
// total checks bound what a tile may decode to either way.
std::uint64_t maxTileSide(std::uint64_t v) {
    return std::max<std::uint64_t>((v + 15) / 16 * 16, 256);
}

// The checks of the pre-scan, in the order a user is best told about them: what the file is,
// its size, its samples, its layout in strips or tiles, its compression and its colours.
void check(const TiffDirectory& dir, std::span<const std::uint8_t> bytes) {
    const auto width = dir.value(ImageWidth), height = dir.value(ImageLength);
    if (!width || !height || *width == 0 || *height == 0)
        throw TiffError("TIFF has no image size.");
    const std::uint64_t w = *width, h = *height;
    if (w > kMaxPixels || h > kMaxPixels || w * h > kMaxPixels)
        throw TiffError("TIFF is too large (" + str(w) + "\u00d7" + str(h) + ").");
    const std::uint64_t samples = dir.value(SamplesPerPixel).value_or(1);
    if (samples < 1 || samples > 16)
        throw TiffError("TIFF has " + str(samples) + " samples per pixel.");
    const std::uint64_t bits = dir.value(BitsPerSample).value_or(1);
    for (std::uint64_t i = 1; i < std::min<std::uint64_t>(samples, dir.count(BitsPerSample)); ++i)
        if (dir.value(BitsPerSample, i) != bits)
            throw TiffError("TIFF with differing bits per sample is not supported.");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        throw TiffError("TIFF with " + str(bits) + " bits per sample is not supported.");
    if (dir.value(SampleFormat).value_or(1) == 3)
        throw TiffError("Floating-point TIFF is not supported.");
    const std::uint64_t predictor = dir.value(Predictor).value_or(1);
    if (predictor == 3) throw TiffError("TIFF floating-point predictor is not supported.");

    // Strips or tiles: the decoded size of one, their count and the total.
    const bool planar = dir.value(PlanarConfig).value_or(1) == 2;
    const std::uint64_t samplesPerBlock = planar ? 1 : samples;
    const std::uint64_t planes = planar ? samples : 1;
    std::uint64_t blockWidth = w, blockHeight = 0, blocks = 0, offsets = 0;
    const bool tiled = dir.has(TileWidth) || dir.has(TileLength) || dir.has(TileOffsets);
    if (tiled) {
        blockWidth = dir.value(TileWidth).value_or(0);
        blockHeight = dir.value(TileLength).value_or(0);
        if (blockWidth == 0 || blockHeight == 0 || blockWidth > maxTileSide(w) ||
            blockHeight > maxTileSide(h))
            throw TiffError("TIFF tile size is invalid.");
        blocks = (w + blockWidth - 1) / blockWidth * ((h + blockHeight - 1) / blockHeight) * planes;
        offsets = dir.count(TileOffsets);
        if (offsets > blocks) throw TiffError("TIFF has more tiles than its image size allows.");
    } else {
        // Rows per strip above the height (often 2^32 − 1) mean one strip.
        blockHeight = std::min(dir.value(RowsPerStrip).value_or(h), h);
        if (blockHeight == 0) throw TiffError("TIFF tile size is invalid.");
        blocks = (h + blockHeight - 1) / blockHeight * planes;
        offsets = dir.count(StripOffsets);
    }
    const std::uint64_t blockBytes = (blockWidth * samplesPerBlock * bits + 7) / 8 * blockHeight;
    if (blockBytes > kMaxStripBytes) throw TiffError("TIFF strip or tile is too large.");
    const std::uint64_t bytesPerSample = bits == 16 ? 2 : 1;
    if (w * h * samples * bytesPerSample > 2 * kMaxStripBytes)
        throw TiffError("TIFF is too large (" + str(w) + "\u00d7" + str(h) + "\u00d7" +
                        str(samples) + ").");
    const std::uint64_t packed = (w * samplesPerBlock * bits + 7) / 8 * h * planes;
    if (std::min(offsets, blocks) * blockBytes > 2 * packed + kStripSlack)
        throw TiffError("TIFF strips or tiles are too large for the image.");

    const std::uint64_t compression = dir.value(Compression).value_or(1);
    switch (compression) {
    case 1:
    case 32773:
    case 8:
    case 32946:
        break;
    case 5: {
        // Pre-6.0 LZW wrote its codes least significant bit first; libtiff's guess at such
        // data is not reliable, so it is refused.
        const auto first = dir.value(tiled ? TileOffsets : StripOffsets);
        if (first && *first + 1 < bytes.size() && bytes[*first] == 0 && (bytes[*first + 1] & 1))
            throw TiffError("Old-style (pre-6.0) LZW compression is not supported.");
        break;
    }
    case 6:
    case 7:
        throw TiffError("JPEG-compressed TIFF is not supported.");
    case 2:
    case 3:
    case 4:
        throw TiffError("CCITT fax-compressed TIFF is not supported.");
    default:
        throw TiffError("TIFF compression " + str(compression) + " is not supported.");
    }
    if (predictor == 2 && bits != 8 && bits != 16)
        throw TiffError("TIFF predictor with " + str(bits) + " bits per sample is not supported.");

    const std::uint64_t photometric = dir.value(Photometric).value_or(1);
    std::uint64_t needed = 1;
    switch (photometric) {
    case 0:
    case 1:
        break;
    case 3:
        if (bits > 8 || dir.count(ColorMap) < 3 * (std::uint64_t{1} << bits))
            throw TiffError("Palette TIFF has no colour map.");
        break;
    case 2:
        needed = 3;
        break;
    case 6:
        needed = 3;
        if (dir.value(YCbCrSubSampling, 0).value_or(2) != 1 ||
            dir.value(YCbCrSubSampling, 1).value_or(2) != 1)
            throw TiffError("Subsampled YCbCr TIFF is not supported.");
        break;
    case 5:
        needed = 4;
        if (dir.value(InkSet).value_or(1) != 1 && samples != 4)
            throw TiffError("Separated TIFF with non-CMYK inks is not supported.");
        break;
    default:
        throw TiffError("TIFF photometric interpretation " + str(photometric) +
                        " is not supported.");
    }
    if (samples < needed) throw TiffError("TIFF has too few samples for its colour space.");
}

// libtiff reads the file through these procedures, from the caller's bytes.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    toff_t pos = 0;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (size <= 0 || file->pos >= file->bytes.size()) return 0;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->pos);
    std::memcpy(buffer, file->bytes.data() + file->pos, n);
    file->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->pos;
    else if (whence == SEEK_END)
        base = file->bytes.size();
    const toff_t target = base + offset;
    if (target < base && offset > 0) return static_cast<toff_t>(-1);
    file->pos = target;
    return file->pos;
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->bytes.size();
}

// libtiff's messages go to the handle that caused them, never to the process-wide handlers
// (which print to the terminal and are shared by all threads).
int errorHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* message = static_cast<std::string*>(user);
    if (message->empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        *message = text;
    }
    return 1;
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

} // namespace

void checkTiff(std::span<const std::uint8_t> bytes) {
    const TiffDirectory dir(bytes);
    check(dir, bytes);
}

RgbaImage decodeTiff(std::span<const std::uint8_t> bytes) {
    // 1. The pre-scan refuses what is unsupported or oversized, with its message.
    // 2. libtiff opens the bytes with an allocation limit just above the largest strip allowed.
    // 3. Its RGBA reader converts every supported colour space, top row first; reading goes on
    //    past damaged strips.
    // 4. Its output is premultiplied: colours under alpha are divided back.
    const TiffDirectory dir(bytes);
    check(dir, bytes);
    std::string error;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                        static_cast<tmsize_t>(kMaxStripBytes + kStripSlack));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), errorHandler, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), warningHandler, nullptr);
    MemoryFile file{bytes, 0};
    std::unique_ptr<TIFF, TiffCloser> tif(
        TIFFClientOpenExt("picture", "rm", &file, readProc, writeProc, seekProc, closeProc,
                          sizeProc, nullptr, nullptr, options.get()));
    if (!tif) throw TiffError("TIFF data is truncated.");
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    // libtiff read the same directory; its size must be the one the pre-scan checked.
    if (width != dir.value(ImageWidth) || height != dir.value(ImageLength))
        throw TiffError("TIFF directory is invalid.");
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), reason)) throw TiffError("TIFF data is truncated.");
    RgbaImage image = blankImage(static_cast<int>(width), static_cast<int>(height));
    auto* raster = reinterpret_cast<std::uint32_t*>(image.data.data());
    if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster, ORIENTATION_TOPLEFT, 0)) {
        const bool deflate =
            error.find("Zip") != std::string::npos || error.find("Deflate") != std::string::npos;
        throw TiffError(deflate ? "Deflate data in TIFF is corrupt." : "TIFF data is truncated.");
    }
    // libtiff packs each pixel as A << 24 | B << 16 | G << 8 | R; on a big-endian machine the
    // bytes are turned into R, G, B, A order.
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i < image.data.size(); i += 4)
            std::reverse(image.data.begin() + static_cast<std::ptrdiff_t>(i),
                         image.data.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }
    const std::uint64_t extra = dir.value(ExtraSamples).value_or(0);
    if (dir.has(ExtraSamples) && (extra == 1 || extra == 2)) {
        for (std::size_t i = 0; i < image.data.size(); i += 4) {
            const unsigned a = image.data[i + 3];
            if (a == 0 || a == 255) continue;
            for (std::size_t c = 0; c < 3; ++c)
                image.data[i + c] = static_cast<std::uint8_t>(
                    std::min(255u, (image.data[i + c] * 255u + a / 2) / a));
        }
    } else {
        for (std::size_t i = 3; i < image.data.size(); i += 4)
            image.data[i] = 255;
    }
    return image;
}

} // namespace pagora::picture
