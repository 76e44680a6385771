// Reading font files: the FaceInfo fields from each table, and the refusal of damaged files.
#include <gtest/gtest.h>

#include "tests/text/SyntheticFont.h"
#include "text/FontSniffer.h"

namespace pagora::text {
namespace {

using namespace fonttest;
using model::FontStyle;

FaceInfo sniffOne(const ByteVector& bytes) {
    const auto faces = sniffFont(bytes);
    EXPECT_EQ(faces.size(), 1u);
    return faces.at(0);
}

std::string errorOf(const ByteVector& bytes) {
    try {
        (void)sniffFont(bytes);
    } catch (const FontError& e) {
        return e.what();
    }
    return "no error";
}

ByteVector withByte(ByteVector bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

TEST(FontSniffer, RejectsFilesThatAreNotFontsOrAreDamaged) {
    const ByteVector face = buildFace(faceSpec("Test Sans"));
    ByteVector noHhea = buildSfnt({{"head", headTable(1000, 0)}, {"name", nameTable({})}});
    ByteVector shortHead = buildSfnt({{"head", ByteVector(20, 0)}, {"hhea", hheaTable(1, 1, 1)}});
    ByteVector hugeCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 12};
    ByteVector emptyCollection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
    ByteVector outsideFace = buildCollection({face});
    set32(outsideFace, 12, static_cast<std::uint32_t>(outsideFace.size() - 4));
    ByteVector farFace = buildCollection({face});
    set32(farFace, 12, 0xFFFFFFF0u);
    // numTables is at byte 4; 0x0FFF records need far more bytes than the file has.
    ByteVector manyTables = withByte(withByte(face, 4, 0x0F), 5, 0xFF);
    // The first record's offset (byte 12 + 8) points past the end of the file.
    ByteVector tableOutside = face;
    set32(tableOutside, 20, static_cast<std::uint32_t>(face.size()));
    ByteVector tableOverflow = face;
    set32(tableOverflow, 24, 0xFFFFFFFFu); // length that wraps a 32-bit sum

    const struct {
        const char* name;
        ByteVector bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, "Not an OpenType font (too short)"},
        {"eleven bytes", ByteVector(face.begin(), face.begin() + 11),
         "Not an OpenType font (too short)"},
        {"woff",
         {'w', 'O', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0},
         "WOFF/WOFF2 fonts must be decompressed before registering"},
        {"woff2",
         {'w', 'O', 'F', '2', 0, 0, 0, 0, 0, 0, 0, 0},
         "WOFF/WOFF2 fonts must be decompressed before registering"},
        {"png", {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0}, "Not an OpenType font"},
        {"no hhea", noHhea, "Font is missing head/hhea tables"},
        {"short head", shortHead, "Damaged font: the head or hhea table is too short"},
        {"face count beyond the file", hugeCollection,
         "Damaged font: the collection lists more faces than the file holds"},
        {"no faces", emptyCollection, "Damaged font: the collection holds no faces"},
        {"face offset near the end", outsideFace,
         "Damaged font: face 0 of the collection lies outside the file"},
        {"face offset far outside", farFace,
         "Damaged font: face 0 of the collection lies outside the file"},
        {"table count beyond the file", manyTables,
         "Damaged font: the table directory lists more tables than the file holds"},
        {"table offset outside", tableOutside, "Damaged font: table 'OS/2' lies outside the file"},
        {"table length overflows", tableOverflow,
         "Damaged font: table 'OS/2' lies outside the file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorOf(c.bytes), c.message) << c.name;
}

TEST(FontSniffer, ReadsNamesByPlatformPriority) {
    auto tables = faceTables({});
    // The typographic family (16) wins over the family (1); among records of one id Windows US
    // English beats other Windows languages, Unicode and Macintosh Roman.
    tables["name"] = nameTable({
        {1, 0, 0, 1, "Mac Family"},
        {3, 1, 1031, 1, "German Family"},
        {0, 3, 0, 4, "Unicode Full"},
        {1, 0, 0, 4, "Mac Full"},
        {1, 0, 0, 16, "Mac Typographic"},
        {3, 1, 1033, 16, "Typographic"},
        {3, 1, 1033, 16, "Second Typographic"},
    });
    FaceInfo info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.family, "Typographic");
    EXPECT_EQ(info.fullName, "Unicode Full");
    EXPECT_EQ(info.postscriptName, "Typographic"); // no id 6: family without white space

    tables["name"] = nameTable({{1, 0, 0, 1, "Mac Only Family"}, {3, 1, 1033, 6, "PS-Name"}});
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.family, "Mac Only Family");
    EXPECT_EQ(info.fullName, "Mac Only Family");
    EXPECT_EQ(info.postscriptName, "PS-Name");

    // Records of other Macintosh encodings are ignored; a record pointing outside the table too.
    ByteVector name = nameTable({{1, 1, 0, 1, "Japanese Mac"}, {3, 1, 1033, 4, "Full"}});
    name[6 + 12 + 10] = 0x7F; // offset of the second record's string
    tables["name"] = name;
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.family, "Unknown");
    EXPECT_EQ(info.fullName, "Unknown");
    EXPECT_EQ(info.postscriptName, "Unknown");
}

TEST(FontSniffer, ReadsMetricsFromOs2HheaHeadAndPost) {
    FaceInfo info = sniffOne(buildFace(faceSpec("Metric Test", 600, true)));
    EXPECT_EQ(info.weight, 600);
    EXPECT_EQ(info.style, FontStyle::Italic);
    EXPECT_EQ(info.unitsPerEm, 1000);
    EXPECT_EQ(info.ascender, 800);
    EXPECT_EQ(info.descender, -200);
    EXPECT_EQ(info.lineGap, 90);
    EXPECT_EQ(info.capHeight, 680);
    EXPECT_EQ(info.xHeight, 480);
    EXPECT_EQ(info.underlinePosition, -100);
    EXPECT_EQ(info.underlineThickness, 50);
    EXPECT_EQ(info.strikeoutPosition, 250);
    EXPECT_EQ(info.strikeoutThickness, 50);
    EXPECT_DOUBLE_EQ(info.italicAngle, -12);
    EXPECT_FALSE(info.isCFF);
    // Height 800 + 200 + 90 = 1090; the win metrics take 1200 of it, so no gap is left.
    ASSERT_TRUE(info.winMetrics);
    EXPECT_EQ(*info.winMetrics, (WinMetrics{900, 300, 0}));
    EXPECT_EQ(info.faceIndex, 0);

    // USE_TYPO_METRICS replaces the hhea values; the win line gap still comes from hhea.
    auto tables = faceTables({});
    Os2Fields os2;
    os2.fsSelection = 0x80 | 0x200; // USE_TYPO_METRICS and OBLIQUE
    os2.winAscent = 700;
    os2.winDescent = 200;
    tables["OS/2"] = os2Table(os2);
    tables["hhea"] = hheaTable(800, 200, 90); // a positive descender is stored negated
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.ascender, 750);
    EXPECT_EQ(info.descender, -250);
    EXPECT_EQ(info.lineGap, 100);
    EXPECT_EQ(info.style, FontStyle::Italic);
    EXPECT_EQ(*info.winMetrics, (WinMetrics{700, 200, 190}));
}

TEST(FontSniffer, FallsBackToDefaultsAndHeadFlags) {
    // Without OS/2 and post: macStyle gives bold and italic, the em gives the other metrics.
    FaceInfo info = sniffOne(buildSfnt({{"head", headTable(2048, 3)},
                                        {"hhea", hheaTable(1900, -500, 0)},
                                        {"name", nameTable({{3, 1, 1033, 1, "Bare"}})}}));
    EXPECT_EQ(info.weight, 700);
    EXPECT_EQ(info.style, FontStyle::Italic);
    EXPECT_EQ(info.capHeight, 1434); // round(2048 * 0.7)
    EXPECT_EQ(info.xHeight, 1024);
    EXPECT_EQ(info.underlinePosition, -205);
    EXPECT_EQ(info.underlineThickness, 102); // round(102.4)
    EXPECT_EQ(info.strikeoutPosition, 614);
    EXPECT_EQ(info.strikeoutThickness, 102);
    EXPECT_FALSE(info.winMetrics);

    // An OS/2 table shorter than 78 bytes is not read; a version 1 table has no cap height; a
    // zero weight class falls back to macStyle; a zero underline thickness to the default.
    auto tables = faceTables({});
    tables["head"] = headTable(1000, 1);
    tables["post"] = postTable(0, -80, 0);
    Os2Fields os2;
    os2.length = 77;
    tables["OS/2"] = os2Table(os2);
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.weight, 700);
    EXPECT_EQ(info.strikeoutPosition, 300);
    EXPECT_FALSE(info.winMetrics);
    EXPECT_EQ(info.underlinePosition, -80);
    EXPECT_EQ(info.underlineThickness, 50);

    os2 = {};
    os2.version = 1;
    os2.weightClass = 0;
    os2.winAscent = 0;
    os2.winDescent = 0;
    tables["OS/2"] = os2Table(os2);
    tables["head"] = headTable(1000, 0);
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.weight, 400);
    EXPECT_EQ(info.capHeight, 700);
    EXPECT_EQ(info.xHeight, 500);
    EXPECT_FALSE(info.winMetrics);

    os2.version = 4;
    os2.weightClass = 2000;
    os2.length = 88; // version 2 or more, but too short for sxHeight and sCapHeight
    tables["OS/2"] = os2Table(os2);
    info = sniffOne(buildSfnt(tables));
    EXPECT_EQ(info.weight, 1000);
    EXPECT_EQ(info.capHeight, 700);

    // A units-per-em of zero would make every ratio infinite; HarfBuzz's 1000 is used instead.
    tables["head"] = headTable(0, 0);
    EXPECT_EQ(sniffOne(buildSfnt(tables)).unitsPerEm, 1000);
}

TEST(FontSniffer, DetectsCffFlavourAndTables) {
    auto tables = faceTables({});
    EXPECT_TRUE(sniffOne(buildSfnt(tables, 0x4F54544F)).isCFF); // 'OTTO'
    tables["CFF2"] = ByteVector(8, 0);
    EXPECT_TRUE(sniffOne(buildSfnt(tables)).isCFF);
    EXPECT_TRUE(sniffOne(buildSfnt(tables, 0x74727565)).isCFF); // 'true'
}

TEST(FontSniffer, ReadsEveryFaceOfACollection) {
    const ByteVector bytes =
        buildCollection({buildFace(faceSpec("First")), buildFace(faceSpec("Second", 700))});
    const auto faces = sniffFont(bytes);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].family, "First");
    EXPECT_EQ(faces[0].faceIndex, 0);
    EXPECT_EQ(faces[1].family, "Second");
    EXPECT_EQ(faces[1].weight, 700);
    EXPECT_EQ(faces[1].faceIndex, 1);
}

TEST(FontSniffer, ReadsShippedFiles) {
    FaceInfo sans = sniffOne(readFile(FONT_DIR + "LiberationSans-Regular.ttf"));
    EXPECT_EQ(sans.family, "Liberation Sans");
    EXPECT_EQ(sans.postscriptName, "LiberationSans");
    EXPECT_EQ(sans.weight, 400);
    EXPECT_EQ(sans.unitsPerEm, 2048);
    EXPECT_FALSE(sans.isCFF);
    FaceInfo pagella = sniffOne(readFile(FONT_DIR + "texgyrepagella-bolditalic.otf"));
    EXPECT_EQ(pagella.family, "TeX Gyre Pagella");
    EXPECT_EQ(pagella.weight, 700);
    EXPECT_EQ(pagella.style, FontStyle::Italic);
    EXPECT_TRUE(pagella.isCFF);
}

} // namespace
} // namespace pagora::text
