// PNG decoding and JPEG header reading against the PngSuite and Pillow samples in the shared
// corpora (../shared/corpora/png/pngsuite, ../shared/corpora/jpeg), plus small made-up PNGs for
// cases the suites lack.
#include <gtest/gtest.h>

#include <set>

#include <zlib.h>

#include "PdfTestSupport.h"
#include "output/ImageDecode.h"
#include "output/PdfWriter.h"

namespace pagora::output {
namespace {

// Loads a file from the shared corpus directory; an empty result is recorded as a failure naming
// the path, but the empty vector is still returned so the caller's own checks run and fail too.
std::vector<std::uint8_t> corpus(const std::string& path) {
    const auto bytes = testing::readFile(std::string(PAGORA_CORPORA_DIR) + "/" + path);
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes;
}

std::vector<std::uint8_t> pngSuite(const std::string& name) {
    return corpus("png/pngsuite/png/" + name + ".png");
}

// A PNG with one IHDR, optional PLTE/tRNS, and `raw` (filter bytes included) as one IDAT.
std::vector<std::uint8_t> makePng(std::uint32_t w, std::uint32_t h, int depth, int colorType,
                                  const std::vector<std::uint8_t>& raw,
                                  const std::vector<std::uint8_t>& plte = {},
                                  const std::vector<std::uint8_t>& trns = {}) {
    // The eight-byte PNG signature comes first, then each chunk as a big-endian length, the
    // four-letter type, the data and a zeroed CRC.
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& data) {
        // Writes the data length as four bytes, most significant first, by shifting 24, 16, 8 and
        // 0 bits.
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<std::uint8_t>(data.size() >> s));
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        out.insert(out.end(), 4, 0); // CRC (not checked)
    };
    std::vector<std::uint8_t> ihdr;
    // Width then height, each as a big-endian 32-bit value, as the first eight of the thirteen
    // IHDR bytes.
    for (std::uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8)
            ihdr.push_back(static_cast<std::uint8_t>(v >> s));
    // Bit depth and colour type follow; compression, filter and interlace are all 0, so every
    // made-up PNG is non-interlaced and each row of `raw` begins with its own filter byte.
    ihdr.insert(ihdr.end(),
                {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0, 0});
    chunk("IHDR", ihdr);
    if (!plte.empty()) chunk("PLTE", plte);
    if (!trns.empty()) chunk("tRNS", trns);
    chunk("IDAT", deflateBytes(raw));
    chunk("IEND", {});
    return out;
}

// Each basn file is compared with its basi twin, so after deinterlacing both must give
// byte-identical colour planes and identical alpha planes.
TEST(DecodePng, InterlacedTwinsDecodeToTheSamePixels) {
    for (const char* kind : {"0g01", "0g02", "0g04", "0g08", "0g16", "2c08", "2c16", "3p01", "3p02",
                             "3p04", "3p08", "4a08", "4a16", "6a08", "6a16"}) {
        SCOPED_TRACE(kind);
        const DecodedPng plain = decodePng(pngSuite(std::string("basn") + kind));
        const DecodedPng interlaced = decodePng(pngSuite(std::string("basi") + kind));
        EXPECT_EQ(plain.width, 32);
        EXPECT_EQ(plain.height, 32);
        // `channels` counts colour channels only, since alpha is kept in its own plane.
        EXPECT_EQ(plain.pixels.size(), 32u * 32u * static_cast<unsigned>(plain.channels));
        EXPECT_EQ(plain.pixels, interlaced.pixels);
        EXPECT_EQ(plain.alpha, interlaced.alpha);
    }
}

TEST(DecodePng, ChannelsAndAlphaPerColourType) {
    struct Case {
        const char* file;
        int channels;
        bool alpha;
    };
    const Case cases[] = {
        {"basn0g02", 1, false}, {"basn2c16", 3, false}, {"basn3p04", 3, false},
        {"basn4a16", 1, true},  {"basn6a16", 3, true},  {"tbbn3p08", 3, true},
        {"tbrn2c08", 3, true},  {"tbbn0g04", 1, true},  {"tp0n3p08", 3, false},
        {"s01n3p01", 3, false}, {"s39i3p04", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DecodedPng png = decodePng(pngSuite(c.file));
        EXPECT_EQ(png.channels, c.channels);
        EXPECT_EQ(png.alpha.has_value(), c.alpha);
        if (png.alpha) {
            // The alpha plane holds one byte per pixel, so its size is the colour plane's size
            // divided by the colour channel count.
            EXPECT_EQ(png.alpha->size(), png.pixels.size() / static_cast<std::size_t>(c.channels));
        }
    }
    // A 2-bit grey ramp scales 0..3 to 0, 85, 170, 255.
    const DecodedPng grey = decodePng(pngSuite("basn0g02"));
    // Collecting the distinct grey values checks the scaling of 2-bit samples, with no dependence
    // on where they sit in the image.
    std::set<int> levels(grey.pixels.begin(), grey.pixels.end());
    EXPECT_EQ(levels, (std::set<int>{0, 85, 170, 255}));
}

// For the 16-bit RGBA row, after filter byte 0 each pixel takes eight bytes; keeping the high byte
// of each sample gives 0x12, 0xAB, 0xFF with alpha 0xFF, then 0x01, 0x03, 0x05 with alpha 0x80.
TEST(DecodePng, SixteenBitKeepsHighBytesAndTransparencyKeys) {
    // 2×1 RGBA 16-bit: high bytes kept; the second pixel half transparent.
    const DecodedPng rgba = decodePng(makePng(2, 1, 16, 6,
                                              {0, 0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x00, 0xFF, 0xFF,
                                               0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x80, 0x00}));
    EXPECT_EQ(rgba.channels, 3);
    EXPECT_EQ(rgba.pixels, (std::vector<std::uint8_t>{0x12, 0xAB, 0xFF, 0x01, 0x03, 0x05}));
    EXPECT_EQ(rgba.alpha, (std::vector<std::uint8_t>{0xFF, 0x80}));
    // An RGBA image that is opaque everywhere loses its alpha.
    const DecodedPng opaque = decodePng(makePng(1, 1, 8, 6, {0, 10, 20, 30, 255}));
    EXPECT_EQ(opaque.pixels, (std::vector<std::uint8_t>{10, 20, 30}));
    EXPECT_FALSE(opaque.alpha);
    // Grey with a tRNS key: only the exact raw value becomes transparent.
    const DecodedPng keyed = decodePng(makePng(3, 1, 8, 0, {0, 7, 8, 7}, {}, {0, 7}));
    EXPECT_EQ(keyed.alpha, (std::vector<std::uint8_t>{0, 255, 0}));
    // Palette with a short tRNS: indices beyond it are opaque.
    const DecodedPng palette = decodePng(makePng(2, 1, 8, 3, {0, 0, 1}, {1, 2, 3, 4, 5, 6}, {100}));
    EXPECT_EQ(palette.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(palette.alpha, (std::vector<std::uint8_t>{100, 255}));
    // Paeth and the other filters on a 2×2 grey image.
    const DecodedPng filtered = decodePng(makePng(2, 2, 8, 0, {1, 10, 5, 4, 3, 250}));
    // Row 0 uses Sub, so 5 becomes 10 + 5 = 15. Row 1 uses Paeth: for 3 the above value 10 is
    // nearest the prediction, giving 13; for 250 the left is 13, above 15 and upper-left 10, so
    // the prediction is 18, above is nearest, and 250 + 15 wraps to 9.
    EXPECT_EQ(filtered.pixels, (std::vector<std::uint8_t>{10, 15, 13, 9}));
}

// A 1 × 1 grey picture with a second header, declaring 5000 × 5000 pixels, after its own.
std::vector<std::uint8_t> pngWithSecondHeader() {
    // An IHDR chunk takes 4 length bytes, 4 type bytes, 13 data bytes and 4 CRC bytes, which is 25
    // bytes.
    constexpr std::size_t kHeaderEnd = 8 + 25; // signature, then the IHDR chunk
    const std::vector<std::uint8_t> small = makePng(1, 1, 8, 0, {0, 0});
    // Only the IHDR of the large image is used, so its empty pixel data never matters.
    const std::vector<std::uint8_t> large = makePng(5000, 5000, 8, 0, {});
    // The small image's signature and header come first, then the large one's header without its
    // signature, then the rest of the small image.
    std::vector<std::uint8_t> out(small.begin(), small.begin() + kHeaderEnd);
    out.insert(out.end(), large.begin() + 8, large.begin() + kHeaderEnd);
    out.insert(out.end(), small.begin() + kHeaderEnd, small.end());
    return out;
}

TEST(DecodePng, BadInputGivesTheUsersMessage) {
    // Each input is paired with the exact text its ImageError must carry.
    const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
        {pngSuite("xs1n0g01"), "Not a PNG file"},
        {pngSuite("xc1n0g08"), "PNG: unsupported colour type 1"},
        {pngSuite("xd0n2c08"), "PNG: unsupported bit depth 0"},
        {pngSuite("xd3n2c08"), "PNG: unsupported bit depth 3"},
        {makePng(0, 5, 8, 0, {}), "PNG: missing IHDR"},
        {makePng(20000, 20000, 8, 0, {}), "PNG: image too large (20000\u00d720000)"},
        {makePng(1, 1, 8, 3, {0, 0}), "PNG: palette image without PLTE"},
        {makePng(1, 1, 8, 0, {9, 0}), "PNG: bad filter type 9"},
        {makePng(1, 1, 4, 2, {0, 0}), "PNG: unsupported bit depth 4"},
        {pngWithSecondHeader(), "PNG: more than one IHDR"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        // A decode that returns instead of throwing is recorded by ADD_FAILURE, and the loop goes
        // on with the next case.
        try {
            decodePng(bytes);
            ADD_FAILURE() << "decoded";
        } catch (const ImageError& e) {
            // One operand is a std::string, so the message text is compared, not the pointer.
            EXPECT_EQ(e.what(), message);
        }
    }
    // Damaged compressed data is an error; data that merely ends early decodes as far as it
    // goes.
    std::vector<std::uint8_t> damaged = makePng(4, 4, 8, 0, std::vector<std::uint8_t>(20, 1));
    // Offset 8 + 25 + 8 passes the signature, the IHDR chunk and the IDAT length and type, and
    // lands on the first byte of the zlib stream.
    damaged[8 + 25 + 8] = 0; // the zlib header of the IDAT data
    EXPECT_THROW(decodePng(damaged), ImageError);
    EXPECT_NO_THROW(decodePng(pngSuite("xdtn0g01")));
}

// Only header fields are checked, so a truncated or junk-prefixed file must still yield its size,
// component count and flags.
TEST(ParseJpeg, HeadersOfTheSamplePictures) {
    struct Case {
        const char* file;
        int width, height, components;
        bool adobeInverted, progressive;
    };
    const Case cases[] = {
        {"hopper.jpg", 128, 128, 3, false, false},
        {"hopper_gray.jpg", 128, 128, 1, false, false},
        {"pil_sample_cmyk.jpg", 100, 100, 4, true, false},
        {"pil_sample_rgb.jpg", 100, 100, 3, false, false},
        {"exif-72dpi-int.jpg", 500, 450, 3, false, false},
        {"icc-after-SOF.jpg", 10, 10, 1, false, false},
        {"truncated_jpeg.jpg", 100, 100, 3, false, true},
        {"junk_jpeg_header.jpg", 1024, 768, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = corpus(std::string("jpeg/") + c.file);
        // ASSERT_TRUE returns from the whole test, so a file not taken for a JPEG stops the
        // remaining cases as well.
        ASSERT_TRUE(isJpeg(bytes));
        const JpegInfo info = parseJpeg(bytes);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.components, c.components);
        EXPECT_EQ(info.bitsPerComponent, 8);
        EXPECT_EQ(info.adobeInverted, c.adobeInverted);
        EXPECT_EQ(info.progressive, c.progressive);
    }
    EXPECT_FALSE(isJpeg(pngSuite("basn0g01")));
    try {
        // Start of image followed directly by end of image, so the scan ends with no frame header.
        parseJpeg(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9});
        ADD_FAILURE();
    } catch (const ImageError& e) {
        EXPECT_STREQ(e.what(), "JPEG: no SOF marker found");
    }
    // Bytes without the JPEG start marker must also be rejected with an ImageError.
    EXPECT_THROW(parseJpeg(pngSuite("basn0g01")), ImageError);
}

} // namespace
} // namespace pagora::output
