// The picture store over drawing streams built here: pictures inside the store and in the delay
// stream, DIBs, missing and corrupt data, metafile inflation, and the byte budget.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "import/picture/ImageSniff.h"
#include "import/pub/PictureStore.h"
#include "output/ImageDecode.h"

namespace pagora::import::pub {
namespace {

using ByteVector = std::vector<std::uint8_t>;

void put16(ByteVector& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(ByteVector& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void append(ByteVector& out, const ByteVector& more) {
    for (std::uint8_t b : more)
        out.push_back(b);
}

ByteVector record(std::uint16_t type, std::uint16_t instance, const ByteVector& body,
                  std::uint16_t version = 0) {
    ByteVector out;
    put16(out, static_cast<std::uint16_t>(version | instance << 4));
    put16(out, type);
    put32(out, static_cast<std::uint32_t>(body.size()));
    append(out, body);
    return out;
}

ByteVector concat(const std::vector<ByteVector>& parts) {
    ByteVector out;
    for (const ByteVector& part : parts)
        append(out, part);
    return out;
}

// The drawing stream: a drawing group container holding the store with these children.
ByteVector drawingWith(const std::vector<ByteVector>& storeChildren) {
    const ByteVector store = record(0xF001, static_cast<std::uint16_t>(storeChildren.size()),
                                    concat(storeChildren), 0xF);
    const ByteVector dgg = record(0xF006, 0, ByteVector(16, 0));
    return record(0xF000, 0, concat({dgg, store}), 0xF);
}

// A bitmap picture record: identifier, tag byte, file data.
ByteVector bitmapRecord(std::uint16_t type, std::uint16_t instance, const ByteVector& file) {
    ByteVector body(instance % 2 == 1 ? 32 : 16, 0xAB);
    body.push_back(0xFF);
    append(body, file);
    return record(type, instance, body);
}

// A metafile picture record: identifier, 34-byte header, data.
ByteVector metafileRecord(std::uint16_t type, std::uint32_t uncompressed, std::uint8_t compression,
                          const ByteVector& data, std::int32_t emuWidth = 127000,
                          std::int32_t emuHeight = 63500) {
    ByteVector body(16, 0xCD);
    put32(body, uncompressed);
    for (std::int32_t v : {0, 0, 100, 50})
        put32(body, static_cast<std::uint32_t>(v));
    put32(body, static_cast<std::uint32_t>(emuWidth));
    put32(body, static_cast<std::uint32_t>(emuHeight));
    put32(body, static_cast<std::uint32_t>(data.size()));
    body.push_back(compression);
    body.push_back(0xFE);
    append(body, data);
    return record(type, 0, body);
}

// An FBSE entry; `embedded` is a picture record kept inside it.
ByteVector fbse(std::uint8_t windowsType, std::uint32_t dataSize, std::uint32_t delayOffset,
                const std::u16string& name = {}, const ByteVector& embedded = {}) {
    ByteVector body(18, 0x11); // the two picture types, then the identifier
    body[0] = body[1] = windowsType;
    put16(body, 0);
    put32(body, dataSize);
    put32(body, 1);
    put32(body, delayOffset);
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(name.size() * 2 + (name.empty() ? 0 : 2)));
    put16(body, 0);
    for (char16_t c : name)
        put16(body, c);
    if (!name.empty()) put16(body, 0);
    append(body, embedded);
    return record(0xF007, windowsType, body, 2);
}

ByteVector corpus(const std::string& relative) {
    std::ifstream in(std::string(PAGORA_CORPORA_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A packed 2 × 2 bitmap of 32-bit pixels with a 40-byte header, blue, green, red and a fourth
// byte that is not alpha.
ByteVector dib32() {
    ByteVector dib;
    put32(dib, 40);
    put32(dib, 2);
    put32(dib, 2);
    put16(dib, 1);
    put16(dib, 32);
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    for (std::uint32_t pixel : {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0x00808080u})
        put32(dib, pixel);
    return dib;
}

// Every occurrence's code: the report keeps one entry per code and counts the occurrences.
std::vector<std::string> codes(const PubReport& report) {
    std::vector<std::string> out;
    for (const auto& entry : report.entries())
        for (int i = 0; i < entry.count; ++i)
            out.push_back(entry.code);
    return out;
}

struct Read {
    PubReport report;
    std::map<std::string, PubImage> pictures;
    std::uint64_t budgetUsed = 0;
};

Read readAll(const ByteVector& drawing, std::optional<ByteVector> delay,
             std::set<std::string> wanted, const MetafileConverter& convert = {},
             std::uint64_t budgetLeft = kPictureBytesCap) {
    Read r;
    ImportBudget budget(r.report);
    budget.take(BudgetCounter::DecodedBytes,
                budget.remaining(BudgetCounter::DecodedBytes) - budgetLeft);
    const std::uint64_t before = budget.remaining(BudgetCounter::DecodedBytes);
    std::optional<std::span<const std::uint8_t>> delaySpan;
    if (delay) delaySpan = std::span<const std::uint8_t>(*delay);
    r.pictures = readPictures(drawing, delaySpan, r.report, wanted, budget, convert);
    r.budgetUsed = before - budget.remaining(BudgetCounter::DecodedBytes);
    return r;
}

TEST(PictureStore, KeepsJpegAndPngAsTheyAre) {
    const ByteVector jpeg = corpus("jpeg/hopper.jpg");
    const ByteVector png = corpus("png/pngsuite/png/basn2c08.png");
    // The JPEG sits inside its FBSE with a name; the PNG lies in the delay stream after 5 bytes.
    const ByteVector delay = concat({ByteVector(5, 0), bitmapRecord(0xF01E, 0x6E0, png)});
    const ByteVector drawing = drawingWith({fbse(5, static_cast<std::uint32_t>(jpeg.size()), 0,
                                                 u"hopper.jpg", bitmapRecord(0xF01D, 0x46B, jpeg)),
                                            fbse(6, static_cast<std::uint32_t>(png.size()), 5)});
    const Read r = readAll(drawing, delay, {"1", "2"});
    ASSERT_EQ(r.pictures.size(), 2u);
    const PubImage& first = r.pictures.at("1");
    EXPECT_EQ(first.sourceType, "jpeg");
    EXPECT_EQ(first.name, "hopper.jpg");
    EXPECT_EQ(first.mime, "image/jpeg");
    EXPECT_EQ(first.bytes, jpeg);
    EXPECT_EQ(first.pixelWidth, 128);
    const PubImage& second = r.pictures.at("2");
    EXPECT_EQ(second.mime, "image/png");
    EXPECT_EQ(second.bytes, png);
    EXPECT_EQ(r.budgetUsed, jpeg.size() + png.size());
    EXPECT_TRUE(r.report.entries().empty());
}

// A 32-bit DIB with a 40-byte header becomes an opaque PNG (the fourth byte is not alpha).
TEST(PictureStore, RebuildsDibsAsBmpAndConvertsThemToPng) {
    const Read r = readAll(drawingWith({fbse(7, 100, 0, {}, bitmapRecord(0xF01F, 0x7A8, dib32()))}),
                           std::nullopt, {"1"});
    ASSERT_EQ(r.pictures.count("1"), 1u);
    const PubImage& image = r.pictures.at("1");
    EXPECT_EQ(image.sourceType, "dib");
    EXPECT_EQ(image.mime, "image/png");
    const auto png = output::decodePng(image.bytes);
    EXPECT_EQ(png.channels, 3);
    EXPECT_FALSE(png.alpha);
    // Bottom-up rows: the first row in the file is the bottom one.
    EXPECT_EQ(png.pixels, (ByteVector{0xFF, 0, 0, 0x80, 0x80, 0x80, 0, 0, 0xFF, 0, 0xFF, 0}));
    EXPECT_EQ(codes(r.report), std::vector<std::string>{"image.dib.converted"});
    EXPECT_EQ(r.budgetUsed, 2u * 2u * 4u);
}

// A DIB header claiming 30000 × 30000 pixels with a few bytes of bits is refused before anything
// is charged.
TEST(PictureStore, ForgedDibHeaderSpendsNoBudget) {
    ByteVector dib = dib32();
    dib[4] = 0x30, dib[5] = 0x75; // width 30000
    dib[8] = 0x30, dib[9] = 0x75; // height 30000
    const Read r = readAll(drawingWith({fbse(7, 100, 0, {}, bitmapRecord(0xF01F, 0x7A8, dib))}),
                           std::nullopt, {"1"});
    EXPECT_TRUE(r.pictures.empty());
    EXPECT_EQ(r.budgetUsed, 0u);
    ASSERT_EQ(r.report.entries().size(), 1u);
    EXPECT_EQ(r.report.entries()[0].code, "image.dib.decode");
    EXPECT_EQ(r.report.entries()[0].message,
              "A DIB picture could not be decoded (unsupported bitmap).");
}

// Missing data (no delay stream, or an offset outside it) is reported once per picture; a data
// size of 0 is no picture at all; unwanted pictures are not looked at.
TEST(PictureStore, ReportsMissingPicturesAndSkipsEmptyAndUnwantedOnes) {
    const ByteVector delay(64, 0);
    const ByteVector drawing = drawingWith(
        {fbse(5, 1000, 4096), fbse(6, 0, 0), fbse(5, 1000, 70000), fbse(5, 1000, 4096)});
    const Read r = readAll(drawing, delay, {"1", "2", "3"});
    EXPECT_TRUE(r.pictures.empty());
    EXPECT_EQ(codes(r.report), (std::vector<std::string>{"image.missing", "image.missing"}));
    EXPECT_EQ(r.report.entries()[0].message, "A picture\u2019s data is missing from the file.");
    const Read noDelay = readAll(drawing, std::nullopt, {"4"});
    EXPECT_EQ(codes(noDelay.report), std::vector<std::string>{"image.missing"});
}

TEST(PictureStore, ConvertsOtherKindsToPngAndReportsEachConversion) {
    const ByteVector tiff = corpus("tiff/hopper.tif");
    const ByteVector jpegTiff = corpus("tiff/hopper_jpg.tif");
    const ByteVector drawing = drawingWith(
        {bitmapRecord(0xF029, 0x6E4, tiff), bitmapRecord(0xF029, 0x6E4, tiff),
         bitmapRecord(0xF029, 0x6E4, jpegTiff), bitmapRecord(0xF01E, 0x6E0, ByteVector(40, 7))});
    const Read r = readAll(drawing, std::nullopt, {"1", "2", "3", "4"});
    ASSERT_EQ(r.pictures.size(), 2u);
    EXPECT_EQ(r.pictures.at("2").mime, "image/png");
    EXPECT_EQ(picture::sniffImage(r.pictures.at("2").bytes)->pixelWidth, 128);
    EXPECT_EQ(codes(r.report),
              (std::vector<std::string>{"image.tiff.converted", "image.tiff.converted",
                                        "image.tiff.decode", "image.png.decode"}));
    EXPECT_EQ(r.report.entries()[1].message,
              "A TIFF picture could not be converted: JPEG-compressed TIFF is not supported.");
    EXPECT_EQ(r.report.entries()[2].message,
              "A PNG picture could not be decoded (unrecognised image data).");
}

// When the pictures exceed the budget the later ones are skipped and the earlier kept.
TEST(PictureStore, SkipsPicturesBeyondTheBudget) {
    const ByteVector gif = corpus("gif/hopper.gif"); // 128 × 128: 65536 bytes decoded
    const ByteVector drawing =
        drawingWith({bitmapRecord(0xF01E, 0x6E0, gif), bitmapRecord(0xF01E, 0x6E0, gif),
                     bitmapRecord(0xF01E, 0x6E0, gif)});
    const Read r = readAll(drawing, std::nullopt, {"1", "2", "3"}, {}, 100000);
    EXPECT_EQ(r.pictures.size(), 1u);
    EXPECT_EQ(r.pictures.count("1"), 1u);
    EXPECT_EQ(codes(r.report),
              (std::vector<std::string>{"image.gif.converted", "image.budget", "image.budget"}));
    EXPECT_EQ(r.budgetUsed, 65536u);
}

ByteVector deflate(const ByteVector& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    ByteVector out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

// Metafile data is inflated up to its stated size and handed to the converter with the header's
// size in points; its report follows what the converter says.
TEST(PictureStore, InflatesMetafilesUpToTheirSizeForTheConverter) {
    ByteVector wmf(50000);
    for (std::size_t i = 0; i < wmf.size(); ++i)
        wmf[i] = static_cast<std::uint8_t>(i * 31 / 7);
    std::vector<std::size_t> seen;
    const MetafileConverter convert = [&](const MetafileInput& in) -> std::optional<MetafileSvg> {
        seen.push_back(in.data.size());
        EXPECT_TRUE(std::equal(in.data.begin(), in.data.end(), wmf.begin()));
        EXPECT_DOUBLE_EQ(in.widthPt, 10);
        EXPECT_DOUBLE_EQ(in.heightPt, 5);
        EXPECT_TRUE(in.bounds);
        return MetafileSvg{
            "<svg/>", 10, 5, false, {"META_A", "META_B", "META_C", "META_D", "META_E", "META_F"}};
    };
    const ByteVector drawing =
        drawingWith({metafileRecord(0xF01B, 50000, 0, deflate(wmf)),
                     metafileRecord(0xF01B, 20000, 0, deflate(wmf)), // cut at 20000 bytes
                     metafileRecord(0xF01B, 50000, 254, wmf)});
    const Read r = readAll(drawing, std::nullopt, {"1", "2", "3"}, convert);
    EXPECT_EQ(seen, (std::vector<std::size_t>{50000, 20000, 50000}));
    ASSERT_EQ(r.pictures.size(), 3u);
    EXPECT_EQ(r.pictures.at("1").mime, "image/svg+xml");
    EXPECT_EQ(r.pictures.at("1").pixelWidth, 13); // 10 pt at 4/3 pixels per point
    EXPECT_EQ(r.report.entries()[1].message,
              "Some WMF drawing operations are not supported and were skipped (META_A, META_B, "
              "META_C, META_D, META_E).");
    EXPECT_EQ(r.budgetUsed, 50000u + 20000u + 50000u + 3u * 6u);
}

TEST(PictureStore, ReportsCorruptAndUnsupportedMetafiles) {
    ByteVector corrupt = deflate(ByteVector(5000, 1));
    for (std::size_t i = 10; i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    const ByteVector drawing = drawingWith(
        {metafileRecord(0xF01B, 5000, 0, corrupt), metafileRecord(0xF01C, 10, 254, ByteVector(10)),
         metafileRecord(0xF01A, 100000000, 0, ByteVector(10)),
         metafileRecord(0xF01A, 10, 7, ByteVector(10)), record(0xF01B, 0, ByteVector(20, 0))});
    const MetafileConverter convert = [](const MetafileInput&) -> std::optional<MetafileSvg> {
        return MetafileSvg{"<svg/>", 1, 1, true, {}};
    };
    const Read r = readAll(drawing, std::nullopt, {"1", "2", "3", "4", "5"}, convert);
    EXPECT_TRUE(r.pictures.empty());
    // One entry per code keeps the message of its first occurrence and counts the rest.
    std::vector<std::string> messages;
    std::vector<int> counts;
    for (const auto& entry : r.report.entries()) {
        messages.push_back(entry.message);
        counts.push_back(entry.count);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "A WMF picture could not be decoded (compressed data is corrupt).",
                            "Macintosh PICT pictures are not supported.",
                            "A EMF picture could not be decoded (metafile is too large)."}));
    EXPECT_EQ(counts, (std::vector<int>{2, 1, 2}));
}

// A store whose entries run past their container is damaged as a whole; a drawing stream with
// no store has no pictures and nothing to report.
TEST(PictureStore, DamagedOrAbsentStore) {
    ByteVector drawing = drawingWith({fbse(5, 10, 0), fbse(5, 10, 0)});
    drawing[drawing.size() - 44 + 7] = 0x01; // the last FBSE's length now runs past the store
    const Read damaged = readAll(drawing, std::nullopt, {"1"});
    EXPECT_EQ(codes(damaged.report), std::vector<std::string>{"image.store.corrupt"});
    const Read none =
        readAll(record(0xF000, 0, record(0xF006, 0, ByteVector(16)), 0xF), std::nullopt, {"1"});
    EXPECT_TRUE(none.pictures.empty());
    EXPECT_TRUE(none.report.entries().empty());
}

} // namespace
} // namespace pagora::import::pub
