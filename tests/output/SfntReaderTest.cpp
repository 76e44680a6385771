// Font file reading for embedding: summaries of the shipped TrueType and CFF faces, the reverse
// character map against HarfBuzz, CID maps of synthetic CID-keyed CFF tables and damaged input.
#include <gtest/gtest.h>

#include <hb.h>

#include "PdfTestSupport.h"
#include "output/SfntReader.h"

namespace pagora::output {
namespace {

using testing::shippedRegistry;

std::vector<std::uint8_t> fontFile(const std::string& name) {
    return text::readBundledFontFile(name);
}

TEST(SfntReader, SummaryOfTrueTypeAndCffFacesAgreesWithHarfBuzz) {
    struct Case {
        const char* file;
        const char* family;
        Outlines outlines;
        const char* postscriptName;
    };
    const Case cases[] = {
        {"LiberationSerif-Regular.ttf", "Liberation Serif", Outlines::TrueType, "LiberationSerif"},
        {"texgyrepagella-regular.otf", "TeX Gyre Pagella", Outlines::CFF, "TeXGyrePagella-Regular"},
        {"NotoSansArabic-Regular.ttf", "Noto Sans Arabic", Outlines::TrueType,
         "NotoSansArabic-Regular"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto bytes = fontFile(c.file);
        const SfntSummary s = parseSfnt(bytes);
        EXPECT_EQ(s.outlines, c.outlines);
        EXPECT_EQ(s.postscriptName, c.postscriptName);
        const text::FaceRecord& record = shippedRegistry().record(testing::faceId(c.family));
        EXPECT_EQ(s.unitsPerEm, static_cast<int>(hb_face_get_upem(record.face)));
        EXPECT_EQ(s.numGlyphs, static_cast<int>(hb_face_get_glyph_count(record.face)));
        ASSERT_EQ(s.advances.size(), static_cast<std::size_t>(s.numGlyphs));
        for (std::uint32_t g : {1u, 5u, 40u, static_cast<std::uint32_t>(s.numGlyphs - 1)})
            EXPECT_EQ(s.advances[g], hb_font_get_glyph_h_advance(record.font, g)) << g;
        EXPECT_GT(s.ascender, 0);
        EXPECT_LT(s.descender, 0);
        EXPECT_GT(s.capHeight, 0);
        EXPECT_LT(s.bbox[0], s.bbox[2]);
        EXPECT_EQ(s.weight, 400);
    }
    EXPECT_TRUE(parseSfnt(fontFile("LiberationMono-Regular.ttf")).isFixedPitch);
    EXPECT_LT(parseSfnt(fontFile("LiberationSerif-Italic.ttf")).italicAngle, -5);
}

TEST(SfntReader, ReverseCmapInvertsTheCharacterMap) {
    const struct {
        const char* family;
        std::u32string text;
    } cases[] = {{"Liberation Serif", U"AZaz09\u00e9\u20ac"},
                 {"TeX Gyre Pagella", U"Pagella\u00df"},
                 {"Noto Sans Arabic", U"\u0628\u0644\u0627"},
                 {"Noto Sans Thai", U"\u0e01\u0e32\u0e23"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const std::string id = testing::faceId(c.family);
        const auto& record = shippedRegistry().record(id);
        const auto reverse = reverseCmap(*record.bytes, record.faceIndex);
        EXPECT_FALSE(reverse.count(0));
        for (char32_t cp : c.text) {
            const std::uint32_t glyph = shippedRegistry().glyphFor(id, cp);
            ASSERT_NE(glyph, 0u);
            ASSERT_TRUE(reverse.count(glyph));
            // The glyph maps back to a code point that maps to it again.
            EXPECT_EQ(shippedRegistry().glyphFor(id, reverse.at(glyph)), glyph);
        }
    }
}

// A font file holding only a cmap table with one format 12 group (start, end, first glyph).
std::vector<std::uint8_t> fontWithCmapGroup(std::uint32_t start, std::uint32_t end,
                                            std::uint32_t glyph) {
    std::vector<std::uint8_t> out;
    auto u16 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    };
    const std::uint32_t cmapLength = 4 + 8 + 16 + 12;
    u32(0x00010000); // TrueType outlines, one table
    u16(1);
    u16(16);
    u16(0);
    u16(0);
    out.insert(out.end(), {'c', 'm', 'a', 'p'});
    u32(0);  // checksum
    u32(28); // offset
    u32(cmapLength);
    u16(0); // cmap version, one subtable: Windows, Unicode full repertoire, at 12
    u16(1);
    u16(3);
    u16(10);
    u32(12);
    u16(12); // format 12: reserved, length, language, one group
    u16(0);
    u32(16 + 12);
    u32(0);
    u32(1);
    u32(start);
    u32(end);
    u32(glyph);
    return out;
}

TEST(SfntReader, ReverseCmapKeepsOnlySixteenBitGlyphIds) {
    // Code points 0 to 0xFFFF mapped from glyph 60000 on: only glyphs 60000 to 65535 exist.
    const auto reverse = reverseCmap(fontWithCmapGroup(0, 0xFFFF, 60000));
    EXPECT_EQ(reverse.size(), 65536u - 60000u);
    EXPECT_EQ(reverse.at(60000), U'\0');
    EXPECT_EQ(reverse.at(65535), static_cast<char32_t>(65535 - 60000));
    EXPECT_FALSE(reverse.count(65536));
}

TEST(SfntReader, DamagedFilesRaiseFontErrors) {
    const auto good = fontFile("LiberationSerif-Regular.ttf");
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 100);
    EXPECT_THROW(parseSfnt(truncated), text::FontError);
    EXPECT_THROW(parseSfnt(std::vector<std::uint8_t>(64, 0x41)), text::FontError);
    EXPECT_THROW(parseSfnt({}), text::FontError);
    // A collection header promising two faces, asked for the sixth.
    std::vector<std::uint8_t> collection{'t', 't', 'c', 'f', 0, 1,  0, 0, 0, 0,
                                         0,   2,   0,   0,   0, 20, 0, 0, 0, 20};
    EXPECT_THROW(readTables(collection, 5), text::FontError);
    EXPECT_TRUE(isFontCollection(collection));
    // A table record pointing past the end of the file.
    std::vector<std::uint8_t> outside = good;
    outside.resize(12 + 16 * (outside[4] << 8 | outside[5]));
    try {
        readTables(outside);
        FAIL() << "expected a FontError";
    } catch (const text::FontError& e) {
        EXPECT_NE(std::string(e.what()).find("lies outside the file"), std::string::npos);
    }
    // Without hmtx the summary is refused by name.
    std::vector<std::uint8_t> noHmtx = good;
    const std::size_t tables = noHmtx[4] << 8 | noHmtx[5];
    for (std::size_t i = 0; i < tables; ++i)
        if (std::equal(noHmtx.begin() + 12 + 16 * i, noHmtx.begin() + 16 + 16 * i, "hmtx"))
            noHmtx[12 + 16 * i] = 'x';
    try {
        parseSfnt(noHmtx);
        FAIL() << "expected a FontError";
    } catch (const text::FontError& e) {
        EXPECT_EQ(std::string(e.what()), "Font is missing required 'hmtx' table");
    }
}

// A minimal CFF table: header, Name INDEX, Top DICT INDEX (optionally with ROS), empty String
// INDEX, CharStrings INDEX of `glyphs` one-byte programs and the given charset bytes.
std::vector<std::uint8_t> index(const std::vector<std::vector<std::uint8_t>>& items) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(items.size() >> 8),
                                  static_cast<std::uint8_t>(items.size() & 0xFF)};
    if (items.empty()) return out;
    out.push_back(1);
    std::size_t offset = 1;
    out.push_back(static_cast<std::uint8_t>(offset));
    for (const auto& item : items) {
        offset += item.size();
        out.push_back(static_cast<std::uint8_t>(offset));
    }
    for (const auto& item : items)
        out.insert(out.end(), item.begin(), item.end());
    return out;
}

void push32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(29);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::vector<std::uint8_t> syntheticCff(bool cidKeyed, int glyphs,
                                       const std::vector<std::uint8_t>& charset,
                                       std::optional<std::uint32_t> charsetOffset = {}) {
    const std::vector<std::uint8_t> header{1, 0, 4, 1};
    const auto names = index({{'A'}});
    const std::size_t dictSize = (cidKeyed ? 5 : 0) + 6 + 6 + 6; // ROS, real, CharStrings, charset
    const std::size_t topIndexSize = 2 + 1 + 2 + dictSize;
    const auto strings = index({});
    const std::size_t charStringsAt = header.size() + names.size() + topIndexSize + strings.size();
    const auto charStrings =
        index(std::vector<std::vector<std::uint8_t>>(static_cast<std::size_t>(glyphs), {14}));
    std::vector<std::uint8_t> dict;
    if (cidKeyed) dict = {139, 140, 139, 12, 30};
    dict.insert(dict.end(), {30, 0x1a, 0x5f, 139, 12, 8}); // a real operand (1.5), StrokeWidth
    push32(dict, static_cast<std::uint32_t>(charStringsAt));
    dict.push_back(17);
    push32(dict,
           charsetOffset.value_or(static_cast<std::uint32_t>(charStringsAt + charStrings.size())));
    dict.push_back(15);
    std::vector<std::uint8_t> out = header;
    for (const auto& part : {names, index({dict}), strings, charStrings, charset})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(SfntReader, CidMapsFromEveryCharsetFormat) {
    using Cids = std::vector<std::uint32_t>;
    // Format 0: one CID per glyph after .notdef.
    EXPECT_EQ(cffGidToCid(syntheticCff(true, 4, {0, 0, 5, 0, 9, 0x03, 0xE8})),
              (Cids{0, 5, 9, 1000}));
    // Format 1: ranges with an 8-bit count of the glyphs left.
    EXPECT_EQ(cffGidToCid(syntheticCff(true, 5, {1, 0, 100, 2, 0, 7, 0})),
              (Cids{0, 100, 101, 102, 7}));
    // Format 2: the count is 16 bits.
    EXPECT_EQ(cffGidToCid(syntheticCff(true, 5, {2, 1, 44, 0, 3})), (Cids{0, 300, 301, 302, 303}));
    // Predefined charsets are the identity.
    EXPECT_EQ(cffGidToCid(syntheticCff(true, 3, {}, 0)), (Cids{0, 1, 2}));
    // Without ROS the font is not CID-keyed.
    EXPECT_EQ(cffGidToCid(syntheticCff(false, 3, {0, 0, 1, 0, 2})), std::nullopt);
    // The shipped CFF face is name-keyed.
    const auto pagella = fontFile("texgyrepagella-regular.otf");
    const auto cff = getTable(pagella, "CFF ");
    ASSERT_TRUE(cff);
    EXPECT_EQ(cffGidToCid(*cff), std::nullopt);
}

TEST(SfntReader, DamagedCffRaisesFontErrors) {
    const auto good = syntheticCff(true, 4, {0, 0, 5, 0, 9, 0x03, 0xE8});
    for (std::size_t cut : {std::size_t{3}, std::size_t{12}, good.size() - 1}) {
        const std::vector<std::uint8_t> truncated(good.begin(),
                                                  good.begin() + static_cast<long>(cut));
        EXPECT_THROW(cffGidToCid(truncated), text::FontError) << cut;
    }
    EXPECT_THROW(cffGidToCid(syntheticCff(true, 3, {7})), text::FontError);
}

} // namespace
} // namespace pagora::output
