// Sniffing over the shared picture corpora (../shared/corpora; sources in each folder's
// SOURCES.md): kind, pixel size, resolution and orientation, and the files that are not
// pictures of a known kind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PictureTestSupport.h"
#include "import/picture/ImageSniff.h"

namespace pagora::picture {
namespace {

using testing::corpus;

struct SniffCase {
    const char* file;
    const char* mime; // nullptr: not recognised
    int width = 0, height = 0;
    std::optional<double> dpi;
    std::optional<int> orientation;
};

SniffCase row(const char* file, const char* mime, int width = 0, int height = 0,
              std::optional<double> dpi = std::nullopt,
              std::optional<int> orientation = std::nullopt) {
    return SniffCase{file, mime, width, height, dpi, orientation};
}

void PrintTo(const SniffCase& c, std::ostream* os) {
    *os << c.file;
}

class SniffTable : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffTable, ReportsKindSizeResolutionAndOrientation) {
    const SniffCase& c = GetParam();
    const auto bytes = corpus(c.file);
    ASSERT_FALSE(bytes.empty()) << "missing corpus file " << c.file;
    const auto info = sniffImage(bytes);
    if (!c.mime) {
        EXPECT_FALSE(info) << info->mime;
        return;
    }
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mime, c.mime);
    EXPECT_EQ(info->pixelWidth, c.width);
    EXPECT_EQ(info->pixelHeight, c.height);
    EXPECT_EQ(info->dpi, c.dpi);
    EXPECT_EQ(info->orientation, c.orientation);
}

INSTANTIATE_TEST_SUITE_P(
    Corpora, SniffTable,
    ::testing::Values(
        // PNG: pHYs in pixels per metre (1000 → 25.4 dpi); a pHYs in an unknown unit gives none.
        row("png/pngsuite/png/cdun2c08.png", "image/png", 32, 32, 25.4),
        row("png/pngsuite/png/cdfn2c08.png", "image/png", 8, 32),
        row("png/pngsuite/png/basi0g01.png", "image/png", 32, 32),
        row("png/pngsuite/png/xs1n0g01.png", nullptr),
        // JPEG: JFIF in inches and centimetres, EXIF rational and integer resolutions in both
        // units, EXIF orientations, and files without a resolution.
        row("jpeg/hopper.jpg", "image/jpeg", 128, 128, 96.0),
        row("jpeg/jfif_unit_cm.jpg", "image/jpeg", 1, 1, 2.54),
        row("jpeg/exif-200dpcm.jpg", "image/jpeg", 200, 200, 508.0),
        row("jpeg/exif-72dpi-int.jpg", "image/jpeg", 500, 450, 72.0),
        row("jpeg/photoshop-200dpi.jpg", "image/jpeg", 200, 200, 200.0),
        row("jpeg/no-dpi-in-exif.jpg", "image/jpeg", 200, 200),
        row("jpeg/hopper_orientation_3.jpg", "image/jpeg", 128, 128, std::nullopt, 3),
        row("jpeg/hopper_orientation_6.jpg", "image/jpeg", 128, 128, std::nullopt, 6),
        row("jpeg/pil_sample_cmyk.jpg", "image/jpeg", 100, 100, 72.0),
        row("jpeg/junk_jpeg_header.jpg", "image/jpeg", 1024, 768),
        row("jpeg/truncated_jpeg.jpg", "image/jpeg", 100, 100),
        // GIF: the logical screen; a zero width is not a picture.
        row("gif/hopper.gif", "image/gif", 128, 128),
        row("gif/transparent.gif", "image/gif", 200, 150),
        row("gif/decompression_bomb.gif", "image/gif", 32, 32), row("gif/zero_width.gif", nullptr),
        // BMP: info headers with their resolution, core headers without one, negative heights,
        // a huge declared size (sniffing does not decode), a 16-byte OS/2 header (not sniffed).
        row("bmp/bmpsuite/g/pal8.bmp", "image/bmp", 127, 64, 72.01),
        row("bmp/bmpsuite/g/pal8os2.bmp", "image/bmp", 127, 64),
        row("bmp/bmpsuite/g/pal8topdown.bmp", "image/bmp", 127, 64, 72.01),
        row("bmp/bmpsuite/g/pal8w124.bmp", "image/bmp", 124, 61, 72.01),
        row("bmp/bmpsuite/b/reallybig.bmp", "image/bmp", 3000000, 2000000, 72.01),
        row("bmp/bmpsuite/b/baddens2.bmp", "image/bmp", 127, 64, 0.08),
        row("bmp/bmpsuite/q/pal8os2v2-16.bmp", nullptr),
        // TIFF: both byte orders, inch and centimetre units, no resolution; BigTIFF and a
        // truncated directory are not recognised.
        row("tiff/hopper.tif", "image/tiff", 128, 128, 96.0),
        row("tiff/copyleft.tiff", "image/tiff", 220, 220, 72.0),
        row("tiff/tiff_strip_raw.tif", "image/tiff", 278, 374, 71.98),
        row("tiff/16bit.cropped.tif", "image/tiff", 64, 64),
        row("tiff/libtiff_segfault.tif", "image/tiff", 65535, 900),
        row("tiff/hopper_bigtiff.tif", nullptr),
        row("tiff/oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif", nullptr)));

// WebP has no corpus folder: the three bitstream headers are built here (sizes 1–16384).
TEST(SniffWebp, ReadsTheSizeOfEachBitstreamKind) {
    auto riff = [](const char* chunk, std::vector<std::uint8_t> body) {
        std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(chunk[i]));
        testing::append(b, {0, 0, 0, 0});
        for (std::uint8_t v : body)
            b.push_back(v);
        return b;
    };
    // VP8: frame tag (3 bytes), start code 9D 01 2A at 23, 14-bit sizes at 26 and 28.
    const auto lossy = riff("VP8 ", {0, 0, 0, 0x9D, 0x01, 0x2A, 0x40, 0x01, 0xF0, 0x40});
    // VP8L: signature 2F at 20, then width − 1 and height − 1 in 14 bits each.
    const std::uint32_t packed = (640u - 1) | (480u - 1) << 14;
    const auto lossless = riff(
        "VP8L", {0x2F, static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                 static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 24)});
    // VP8X: flags and reserved (4 bytes), then 24-bit width − 1 and height − 1.
    const auto extended = riff("VP8X", {0, 0, 0, 0, 0xFF, 0x3F, 0, 0x00, 0x40, 0});
    struct Case {
        std::vector<std::uint8_t> bytes;
        int width, height;
    };
    for (const Case& c :
         {Case{lossy, 320, 240}, Case{lossless, 640, 480}, Case{extended, 16384, 16385}}) {
        const auto info = sniffImage(c.bytes);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->mime, "image/webp");
        EXPECT_EQ(info->pixelWidth, c.width);
        EXPECT_EQ(info->pixelHeight, c.height);
    }
}

// Fewer than 12 bytes, or a signature alone, are never a picture.
TEST(SniffShortInput, GivesNothing) {
    for (const std::vector<std::uint8_t>& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{'G', 'I', 'F', '8', '9', 'a'},
          std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
          std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}})
        EXPECT_FALSE(sniffImage(bytes));
}

} // namespace
} // namespace pagora::picture
