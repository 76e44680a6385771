// The decoders over the shared picture corpora (../shared/corpora; sources in each folder's
// SOURCES.md): BMP suite files against the suite's reference PNGs and Qt's BMP reader, GIFs
// against Qt's GIF reader, TIFF variants against the uncompressed original and the refusal
// texts, hostile files within their bounds; and PNG encoding.
#include <gtest/gtest.h>

#include <string>

#include "PictureTestSupport.h"
#include "import/picture/BmpDecode.h"
#include "import/picture/Embeddable.h"
#include "import/picture/GifDecode.h"
#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"
#include "import/picture/TiffDecode.h"
#include "import/picture/WebpDecode.h"
#include "output/ImageDecode.h"

#include <set>

#include <webp/encode.h>
#include <webp/types.h>

namespace pagora::picture {
namespace {

using testing::compare;
using testing::corpus;
using testing::qtDecode;

// ---- BMP -----------------------------------------------------------------------------------

// bmpsuite's html/ folder holds reference PNGs for some good files. Their 8-bit palettes are
// one level off in places (the palette files decode exactly like Qt's reader below), hence the
// tolerance of 1.
TEST(BmpSuite, GoodFilesEqualTheirReferencePngs) {
    for (const char* name : {"pal1", "pal1bg", "pal4", "pal8", "pal8w124", "pal8w125", "pal8w126",
                             "rgb16-565", "rgb16", "rgb24"}) {
        SCOPED_TRACE(name);
        const auto image = decodeBmp(corpus(std::string("bmp/bmpsuite/g/") + name + ".bmp"));
        ASSERT_TRUE(image);
        const QImage reference =
            qtDecode(corpus(std::string("bmp/bmpsuite/html/") + name + ".png"));
        ASSERT_FALSE(reference.isNull());
        const auto d = compare(*image, reference, 1);
        EXPECT_TRUE(d.sizeMatches);
        EXPECT_EQ(d.differing, 0) << d.first;
    }
}

// Every good file that is not run-length encoded decodes like Qt's BMP reader: palettes of every
// depth, OS/2 core headers, top-down rows, V4 and V5 headers, 32-bit bit fields. (Qt shifts
// 5- and 6-bit channels without scaling them to the full range, so the 16-bit files are checked
// against the suite's references above instead.)
TEST(BmpSuite, GoodFilesMatchQt) {
    for (const char* name :
         {"pal1", "pal1wb", "pal1bg", "pal4", "pal8", "pal8-0", "pal8nonsquare", "pal8os2",
          "pal8topdown", "pal8v4", "pal8v5", "rgb24", "rgb24pal", "rgb32", "rgb32bf"}) {
        SCOPED_TRACE(name);
        const auto bytes = corpus(std::string("bmp/bmpsuite/g/") + name + ".bmp");
        const auto image = decodeBmp(bytes);
        ASSERT_TRUE(image);
        const auto d = compare(*image, qtDecode(bytes), 1);
        EXPECT_TRUE(d.sizeMatches);
        EXPECT_EQ(d.differing, 0) << d.first;
    }
}

TEST(BmpSuite, NegativeHeightIsReadTopDown) {
    const auto bottomUp = decodeBmp(corpus("bmp/bmpsuite/g/pal8.bmp"));
    const auto topDown = decodeBmp(corpus("bmp/bmpsuite/g/pal8topdown.bmp"));
    ASSERT_TRUE(bottomUp && topDown);
    EXPECT_EQ(topDown->data, bottomUp->data);
}

// Compression other than none and bit fields, an unknown bit depth, a huge size and missing rows
// are refused; damaged but readable files decode (an oversized palette is capped by the bit
// depth, an index past the palette is black).
TEST(BmpSuite, RefusesWhatItCannotReadAndDecodesTheRest) {
    struct Case {
        const char* file;
        bool decodes;
    };
    for (const Case& c : {Case{"g/pal4rle.bmp", false}, Case{"g/pal8rle.bmp", false},
                          Case{"q/rgb24jpeg.bmp", false}, Case{"q/rgb24png.bmp", false},
                          Case{"b/badbitcount.bmp", false}, Case{"b/reallybig.bmp", false},
                          Case{"b/shortfile.bmp", false}, Case{"b/badwidth.bmp", false},
                          Case{"b/badrle.bmp", false}, Case{"q/pal8oversizepal.bmp", true},
                          Case{"b/pal8badindex.bmp", true}, Case{"b/badpalettesize.bmp", true},
                          Case{"q/rgba32.bmp", true}, Case{"q/rgb32fakealpha.bmp", true}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(decodeBmp(corpus(std::string("bmp/bmpsuite/") + c.file)).has_value(), c.decodes);
    }
}

// An alpha mask whose channel is zero everywhere means an opaque picture; a real alpha channel
// is kept.
TEST(BmpSuite, AlphaChannelIsKeptUnlessItIsAllZero) {
    const auto fake = decodeBmp(corpus("bmp/bmpsuite/q/rgb32fakealpha.bmp"));
    const auto real = decodeBmp(corpus("bmp/bmpsuite/q/rgba32.bmp"));
    ASSERT_TRUE(fake && real);
    auto alphas = [](const RgbaImage& image) {
        std::set<int> values;
        for (std::size_t i = 3; i < image.data.size(); i += 4)
            values.insert(image.data[i]);
        return values;
    };
    EXPECT_EQ(alphas(*fake), std::set<int>{255});
    EXPECT_GT(alphas(*real).size(), 2u);
}

// A palette claimed larger than the file is read only as far as the bytes go: a header saying
// 256 colours with four present decodes, with the missing colours black.
TEST(BmpPalette, IsCappedByTheBytesPresent) {
    std::vector<std::uint8_t> bmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(40);                          // header size
    put32(2);                           // width
    put32(1);                           // height
    testing::append(bmp, {1, 0, 8, 0}); // planes, bits
    put32(0);                           // compression
    put32(0);                           // image size
    put32(0);                           // resolution
    put32(0);
    put32(256); // colours used
    put32(0);
    testing::append(bmp, {0, 0, 255, 0}); // colour 0: red
    const std::uint32_t pixelsAt = static_cast<std::uint32_t>(bmp.size());
    testing::append(bmp, {0, 200, 0, 0}); // pixel row: colour 0, colour 200
    bmp[10] = static_cast<std::uint8_t>(pixelsAt);
    const auto image = decodeBmp(bmp);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->data, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 255}));
}

// ---- GIF -----------------------------------------------------------------------------------

// The first frame of each corpus GIF that Qt reads equals Qt's first frame.
TEST(GifCorpus, FirstFramesMatchQt) {
    for (const char* name :
         {"hopper", "hopper_zero_comment_subblocks", "transparent", "chi", "iss634", "dispose_bgnd",
          "first_frame_transparency", "text_mono", "test_extents"}) {
        SCOPED_TRACE(name);
        const auto bytes = corpus(std::string("gif/") + name + ".gif");
        const auto image = decodeGif(bytes);
        ASSERT_TRUE(image);
        const QImage reference = qtDecode(bytes);
        ASSERT_FALSE(reference.isNull());
        const auto d = compare(*image, reference, 0);
        EXPECT_TRUE(d.sizeMatches);
        EXPECT_EQ(d.differing, 0) << d.first;
    }
}

// hopper_zero_comment_subblocks.gif is the interlaced twin of hopper.gif.
TEST(GifCorpus, InterlacedFrameEqualsItsPlainTwin) {
    const auto plain = decodeGif(corpus("gif/hopper.gif"));
    const auto interlaced = decodeGif(corpus("gif/hopper_zero_comment_subblocks.gif"));
    ASSERT_TRUE(plain && interlaced);
    const auto d = compare(*interlaced, *plain, 0);
    EXPECT_TRUE(d.sizeMatches);
    EXPECT_EQ(d.differing, 0) << d.first;
}

// The hostile files: no colour table, a zero width, and the bombs, whose frames claim 65535 ×
// 1321 and more pixels than their screen: only the screen is allocated.
TEST(GifCorpus, HostileFilesStayWithinTheScreen) {
    EXPECT_FALSE(decodeGif(corpus("gif/no_palette.gif")));
    EXPECT_FALSE(decodeGif(corpus("gif/zero_width.gif")));
    EXPECT_FALSE(decodeGif(corpus("gif/decompression_bomb.gif"))); // invalid LZW code size
    const auto extents = decodeGif(corpus("gif/decompression_bomb_extents.gif"));
    ASSERT_TRUE(extents);
    EXPECT_EQ(extents->width, 100);
    EXPECT_EQ(extents->data.size(), 100u * 100u * 4u);
    const auto outside = decodeGif(corpus("gif/background_outside_palette.gif"));
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->data.size(), 4u);
}

// ---- TIFF ----------------------------------------------------------------------------------

struct TiffRefusal {
    const char* file;
    const char* message;
};

class TiffRefusals : public ::testing::TestWithParam<TiffRefusal> {};

TEST_P(TiffRefusals, GiveTheirMessage) {
    const TiffRefusal& c = GetParam();
    try {
        (void)decodeTiff(corpus(std::string("tiff/") + c.file));
        FAIL() << "decoded";
    } catch (const TiffError& e) {
        EXPECT_STREQ(e.what(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, TiffRefusals,
    ::testing::Values(
        TiffRefusal{"hopper_jpg.tif", "JPEG-compressed TIFF is not supported."},
        TiffRefusal{"pil168.tif", "JPEG-compressed TIFF is not supported."},
        TiffRefusal{"tiff_strip_cmyk_jpeg.tif", "JPEG-compressed TIFF is not supported."},
        TiffRefusal{"tiff_strip_ycbcr_jpeg_2x2_sampling.tif",
                    "JPEG-compressed TIFF is not supported."},
        TiffRefusal{"crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif",
                    "JPEG-compressed TIFF is not supported."},
        TiffRefusal{"hopper_g4.tif", "CCITT fax-compressed TIFF is not supported."},
        TiffRefusal{"compression.tif", "CCITT fax-compressed TIFF is not supported."},
        TiffRefusal{"hopper_bigtiff.tif", "BigTIFF files are not supported."},
        TiffRefusal{"seek_too_large.tif", "BigTIFF files are not supported."},
        TiffRefusal{"hopper.Lab.tif", "TIFF photometric interpretation 8 is not supported."},
        TiffRefusal{"10ct_32bit_128.tiff", "TIFF with 32 bits per sample is not supported."},
        TiffRefusal{"libtiff_segfault.tif", "TIFF has 65535 samples per pixel."},
        TiffRefusal{"oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif",
                    "TIFF data is truncated."}));

// Compressed, planar, tiled and predicted variants of one picture decode to the pixels of the
// uncompressed strip file (tiff_strip_raw.tif); hopper_lzw.tif (LZW with predictor) to those
// of hopper.tif.
TEST(TiffCorpus, VariantsDecodeToTheUncompressedPixels) {
    const RgbaImage raw = decodeTiff(corpus("tiff/tiff_strip_raw.tif"));
    for (const char* name : {"tiff_tiled_raw.tif", "tiff_strip_planar_lzw.tiff",
                             "tiff_tiled_planar_lzw.tiff", "tiff_adobe_deflate.tif"}) {
        SCOPED_TRACE(name);
        const auto d = compare(decodeTiff(corpus(std::string("tiff/") + name)), raw, 0);
        EXPECT_TRUE(d.sizeMatches);
        EXPECT_EQ(d.differing, 0) << d.first;
    }
    const auto d = compare(decodeTiff(corpus("tiff/hopper_lzw.tif")),
                           decodeTiff(corpus("tiff/hopper.tif")), 0);
    EXPECT_TRUE(d.sizeMatches);
    EXPECT_EQ(d.differing, 0) << d.first;
}

// Grey at 2, 4 and 16 bits, palette, PackBits, 16-bit RGB(A) and planar extra samples decode
// to their full size.
TEST(TiffCorpus, OtherLayoutsDecode) {
    struct Case {
        const char* file;
        int width, height;
    };
    for (const Case& c :
         {Case{"tiff_gray_2_4_bpp_hopper2.tif", 128, 128}, Case{"hopper_gray_4bpp.tif", 128, 128},
          Case{"16bit.MM.deflate.tif", 64, 64}, Case{"12in16bit.tif", 100, 100},
          Case{"multipage.tiff", 10, 10}, Case{"copyleft.tiff", 220, 220},
          Case{"tiff_16bit_RGB.tiff", 100, 40}, Case{"tiff_16bit_RGBa.tiff", 100, 40},
          Case{"pil136.tiff", 55, 43}, Case{"separate_planar_extra_samples.tiff", 50, 50}}) {
        SCOPED_TRACE(c.file);
        const RgbaImage image = decodeTiff(corpus(std::string("tiff/") + c.file));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
}

// A 2-bit grey picture scales its four levels to 0, 85, 170 and 255.
TEST(TiffCorpus, LowBitGreyIsScaledToFullRange) {
    const RgbaImage image = decodeTiff(corpus("tiff/tiff_gray_2_4_bpp_hopper2.tif"));
    std::set<int> levels;
    for (std::size_t i = 0; i < image.data.size(); i += 4)
        levels.insert(image.data[i]);
    EXPECT_EQ(levels, (std::set<int>{0, 85, 170, 255}));
}

// Directory limits: a file that ends inside its directory, and a directory whose entries claim
// more values than the file could hold (each entry's values lie in the file, but together they
// are a hundred times its size).
TEST(TiffDirectoryLimits, RefuseForgedDirectories) {
    auto directory = [](std::uint16_t declared, std::uint16_t present, std::uint32_t count) {
        std::vector<std::uint8_t> tiff = {'I',
                                          'I',
                                          42,
                                          0,
                                          8,
                                          0,
                                          0,
                                          0,
                                          static_cast<std::uint8_t>(declared),
                                          static_cast<std::uint8_t>(declared >> 8)};
        for (std::uint16_t i = 0; i < present; ++i) {
            const std::uint16_t tag = static_cast<std::uint16_t>(1000 + i);
            testing::append(tiff, {static_cast<std::uint8_t>(tag),
                                   static_cast<std::uint8_t>(tag >> 8), 1, 0}); // type BYTE
            for (std::uint32_t v : {count, std::uint32_t{8}})
                for (int b = 0; b < 4; ++b)
                    tiff.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        }
        testing::append(tiff, {0, 0, 0, 0}); // no next directory
        return tiff;
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    for (const Case& c : {Case{directory(3, 1, 4), "TIFF data is truncated."},
                          Case{directory(0, 0, 4), "TIFF directory is invalid."},
                          Case{directory(4097, 0, 4), "TIFF directory is invalid."},
                          Case{directory(100, 100, 1200), "TIFF directory is invalid."},
                          Case{directory(2, 2, 4), "TIFF has no image size."}}) {
        try {
            checkTiff(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const TiffError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// ---- PNG encoding and conversion -------------------------------------------------------------

TEST(EncodePng, OpaqueIsRgbTransparentIsRgbaAndRoundTrips) {
    RgbaImage image = blankImage(3, 2);
    for (std::size_t i = 0; i < image.data.size(); ++i)
        image.data[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 10);
    const auto opaque = encodePng(image, 300.0);
    EXPECT_EQ(opaque[25], 2); // colour type in IHDR
    const auto decoded = output::decodePng(opaque);
    EXPECT_EQ(decoded.channels, 3);
    EXPECT_FALSE(decoded.alpha);
    for (std::size_t p = 0; p < 6; ++p)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_EQ(decoded.pixels[p * 3 + c], image.data[p * 4 + c]);
    // 300 dpi is written as 11811 pixels per metre and sniffed back as 300.
    EXPECT_EQ(sniffImage(opaque)->dpi, 300.0);

    image.data[7] = 128;
    const auto translucent = encodePng(image);
    EXPECT_EQ(translucent[25], 6);
    const auto withAlpha = output::decodePng(translucent);
    ASSERT_TRUE(withAlpha.alpha);
    EXPECT_EQ((*withAlpha.alpha)[1], 128);
}

TEST(ToEmbeddable, ConvertsDecodableKindsAndKeepsTheRestWithAWarning) {
    const auto png = corpus("png/pngsuite/png/basn2c08.png");
    const auto kept = toEmbeddable(png, "image/png", std::nullopt);
    EXPECT_EQ(kept.bytes, png);
    EXPECT_FALSE(kept.warning);

    const auto gif = toEmbeddable(corpus("gif/hopper.gif"), "image/gif", 72.0);
    EXPECT_EQ(gif.mime, "image/png");
    EXPECT_FALSE(gif.warning);
    EXPECT_EQ(sniffImage(gif.bytes)->pixelWidth, 128);

    const auto jpegTiff = corpus("tiff/hopper_jpg.tif");
    const auto refused = toEmbeddable(jpegTiff, "image/tiff", std::nullopt);
    EXPECT_EQ(refused.bytes, jpegTiff);
    EXPECT_EQ(refused.mime, "image/tiff");
    EXPECT_EQ(refused.warning, "JPEG-compressed TIFF is not supported. PDF export may not be "
                               "able to embed this image.");

    // A lossless WebP header without its image data.
    const std::vector<std::uint8_t> webpHeaderOnly = {'R', 'I', 'F',  'F',  17,   0,    0,   0, 'W',
                                                      'E', 'B', 'P',  'V',  'P',  '8',  'L', 5, 0,
                                                      0,   0,   0x2F, 0x7F, 0x62, 0x77, 0x00};
    const auto webp = toEmbeddable(webpHeaderOnly, "image/webp", std::nullopt);
    EXPECT_EQ(webp.bytes, webpHeaderOnly);
    EXPECT_EQ(webp.warning, "image/webp images could not be converted to PNG here; PDF export "
                            "may not be able to embed this image.");

    const auto other = toEmbeddable(png, "image/x-icon", std::nullopt);
    EXPECT_EQ(other.warning, "image/x-icon images could not be converted to PNG here; PDF export "
                             "may not be able to embed this image.");
}

// Lossless WebP, written by libwebp's encoder, decodes to the exact pixels; the lossy form to
// the size its header states; both are converted to PNG.
TEST(DecodeWebp, DecodesWhatLibwebpWrites) {
    RgbaImage image = blankImage(5, 3);
    for (std::size_t i = 0; i < image.data.size(); ++i)
        image.data[i] = static_cast<std::uint8_t>(i % 4 == 3 ? (i < 20 ? 128 : 255) : i * 7);
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeLosslessRGBA(image.data.data(), image.width, image.height,
                                                    image.width * 4, &encoded);
    ASSERT_GT(size, 0u);
    const std::vector<std::uint8_t> lossless(encoded, encoded + size);
    WebPFree(encoded);
    const auto decoded = decodeWebp(lossless);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->data, image.data);
    EXPECT_EQ(sniffImage(lossless)->pixelWidth, 5);

    const std::size_t lossySize =
        WebPEncodeRGBA(image.data.data(), image.width, image.height, image.width * 4, 90, &encoded);
    ASSERT_GT(lossySize, 0u);
    const std::vector<std::uint8_t> lossy(encoded, encoded + lossySize);
    WebPFree(encoded);
    const auto converted = toEmbeddable(lossy, "image/webp", std::nullopt);
    EXPECT_FALSE(converted.warning);
    EXPECT_EQ(converted.mime, "image/png");
    EXPECT_EQ(sniffImage(converted.bytes)->pixelHeight, 3);
}

} // namespace
} // namespace pagora::picture
