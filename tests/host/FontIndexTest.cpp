// The installed-font index: scanning folders, reading faces, and serving only listed files.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "host/FontIndex.h"
#include "tests/host/HostTestSupport.h"
#include "tests/text/SyntheticFont.h"

namespace pagora::host {
namespace {

using test::HostFixture;
using test::jsonOf;
using test::utf8;
using text::fonttest::buildCollection;
using text::fonttest::buildFace;
using text::fonttest::faceSpec;

// The data-folder macro and "/fonts" are joined as adjacent string literals at compile time.
const std::filesystem::path kShippedFonts = PAGORA_DATA_DIR "/fonts";

// Writes the bytes unchanged in binary mode, replacing any existing file; the stream closes when
// `out` goes out of scope, so the file is complete before the caller reads it.
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Combines the gtest fixture with `HostFixture`, so each test gets a private root, dialogs and
// opener.
class FontIndexing : public ::testing::Test, protected HostFixture {};

TEST_F(FontIndexing, FindsTheShippedFonts) {
    HostOptions options = this->options();
    options.fontDirectories = std::vector<std::filesystem::path>{kShippedFonts};
    Host host(options);
    const model::Json fonts = jsonOf(host.invoke("list_system_fonts"));
    // The shipped folder holds more than 40 faces, so a scan that stops early or skips a format
    // fails here.
    ASSERT_GT(fonts.size(), 40U);
    // A linear search by PostScript name that returns a pointer into `fonts`, valid as long as
    // `fonts` lives, or `nullptr` if no record matches.
    const auto find = [&](const std::string& postscriptName) -> const model::Json* {
        for (const model::Json& font : fonts) {
            if (font["postscriptName"] == postscriptName) {
                return &font;
            }
        }
        return nullptr;
    };
    const model::Json* boldItalic = find("LiberationSans-BoldItalic");
    ASSERT_NE(boldItalic, nullptr);
    EXPECT_EQ((*boldItalic)["family"], "Liberation Sans");
    EXPECT_EQ((*boldItalic)["weight"], 700);
    EXPECT_EQ((*boldItalic)["style"], "italic");
    EXPECT_EQ((*boldItalic)["index"], 0);
    EXPECT_EQ((*boldItalic)["monospaced"], false);
    EXPECT_EQ((*boldItalic)["stretch"], 5);
    const model::Json* mono = find("LiberationMono"); // the regular face's PostScript name
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ((*mono)["monospaced"], true);
    EXPECT_EQ((*mono)["style"], "normal");
    // OpenType (CFF) files are listed too.
    EXPECT_NE(std::find_if(fonts.begin(), fonts.end(),
                           [](const model::Json& f) {
                               return f["path"].get<std::string>().ends_with(
                                   "NotoSansJP-Regular.otf");
                           }),
              fonts.end());

    // A path taken from the listing becomes readable, and `read_font` returns the whole file: its
    // size equals the file size on disk.
    const std::string path = (*boldItalic)["path"];
    const core::Bytes bytes = std::get<core::Bytes>(host.invoke("read_font", {{"path", path}}));
    EXPECT_EQ(bytes.size(), std::filesystem::file_size(path));
}

// Each file tests one rule: an upper-case extension inside a subfolder is found, a valid face
// named `.txt` is skipped, an unparseable `.ttf` is skipped, and a file outside the scanned folder
// is never served.
TEST_F(FontIndexing, ReadFontServesOnlyListedFiles) {
    const auto fonts = root / "home" / "fonts";
    std::filesystem::create_directories(fonts / "nested");
    writeBytes(fonts / "nested" / "Face.TTF", buildFace(faceSpec("Test Sans")));
    writeBytes(fonts / "notes.txt", buildFace(faceSpec("Hidden")));
    writeBytes(fonts / "broken.ttf", {0, 1, 0, 0, 9});
    const auto outside = home("Outside.ttf");
    writeBytes(outside, buildFace(faceSpec("Outside")));

    HostOptions options = this->options();
    options.fontDirectories = std::vector<std::filesystem::path>{fonts};
    Host host(options);
    const std::string listed = utf8(fonts / "nested" / "Face.TTF");
    // Returns the `HostError` text, or an empty string when the read succeeds.
    const auto message = [&](const std::string& path) {
        try {
            host.invoke("read_font", {{"path", path}});
        } catch (const HostError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    const std::string unknown = "not a known system font (call list_system_fonts first)";
    // Before `list_system_fonts` runs, even the one valid file is refused, so reads are checked
    // against the index that listing builds.
    EXPECT_EQ(message(listed), unknown);

    const model::Json records = jsonOf(host.invoke("list_system_fonts"));
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0]["family"], "Test Sans");
    EXPECT_EQ(message(listed), "");
    // A path that goes down, back up and down again reaches the same file and is accepted, so
    // paths are compared after normalising.
    EXPECT_EQ(message(utf8(fonts / "nested" / ".." / "nested" / "Face.TTF")), "");
    // The last path climbs out of the font folder through two "..", and it is refused with the
    // same message as the plain outside path.
    for (const auto& path : {outside, fonts / "notes.txt", fonts / "broken.ttf",
                             fonts / "nested" / ".." / ".." / "Outside.ttf"}) {
        EXPECT_EQ(message(utf8(path)), unknown) << path;
    }

    // A listed file that disappears reports the system's reason.
    std::filesystem::remove(fonts / "nested" / "Face.TTF");
    // `rfind(prefix, 0) == 0` is a starts-with check; the rest of the message is the system's own
    // text and is not compared.
    EXPECT_EQ(message(listed).rfind("Could not read font “" + listed + "”: ", 0), 0U);
}

// The three faces sit in one file, so each record shares the path and is told apart by `index`,
// which is 0, 1 and 2 in file order.
TEST(FontRecords, ACollectionGivesOneRecordPerFace) {
    const std::vector<std::uint8_t> collection =
        buildCollection({buildFace(faceSpec("Coll Sans")), buildFace(faceSpec("Coll Sans", 700)),
                         buildFace(faceSpec("Coll Sans", 400, true))});
    const std::vector<core::InstalledFont> faces = describeFontFile(collection, "/f/coll.ttc");
    ASSERT_EQ(faces.size(), 3U);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(faces[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(faces[static_cast<std::size_t>(i)].path, "/f/coll.ttc");
        EXPECT_EQ(faces[static_cast<std::size_t>(i)].family, "Coll Sans");
    }
    EXPECT_EQ(faces[1].weight, 700);
    EXPECT_EQ(faces[2].style, "italic");
}

TEST(FontRecords, WidthClassObliqueAndFixedPitchComeFromTheirTables) {
    auto tables = text::fonttest::faceTables(faceSpec("Slanted"));
    text::fonttest::Os2Fields os2;
    os2.fsSelection = 0x0200; // OBLIQUE
    tables["OS/2"] = text::fonttest::os2Table(os2);
    // Bytes 6 and 7 are written as 0 and 3, giving the width value 3 that comes back as `stretch`.
    tables["OS/2"][6] = 0;
    tables["OS/2"][7] = 3;  // condensed
    tables["post"][15] = 1; // isFixedPitch
    const std::vector<core::InstalledFont> faces =
        describeFontFile(text::fonttest::buildSfnt(tables), "/f/s.ttf");
    ASSERT_EQ(faces.size(), 1U);
    EXPECT_EQ(faces[0].style, "oblique");
    EXPECT_EQ(faces[0].stretch, 3);
    EXPECT_TRUE(faces[0].monospaced);
}

// The folder holds six faces: five at the top level and one three folders down.
TEST_F(FontIndexing, ScanStopsAtItsBounds) {
    const auto fonts = root / "home" / "many";
    std::filesystem::create_directories(fonts / "a" / "b" / "c");
    for (int i = 0; i < 5; ++i) {
        writeBytes(fonts / ("f" + std::to_string(i) + ".ttf"),
                   buildFace(faceSpec("Many " + std::to_string(i))));
    }
    writeBytes(fonts / "a" / "b" / "c" / "deep.ttf", buildFace(faceSpec("Deep")));
    FontIndex index;
    // `maxFiles = 3` stops the scan after 3 of the 6 faces.
    EXPECT_EQ(index.rebuild({fonts}, {.maxDepth = 12, .maxFiles = 3}).size(), 3U);
    const auto shallow = index.rebuild({fonts}, {.maxDepth = 1, .maxFiles = 100});
    // With `maxDepth = 1`, only the five top-level files are found.
    EXPECT_EQ(shallow.size(), 5U);
    // Each rebuild replaces the previous index, so after the shallow scan the deep file is absent;
    // lookups take a normalised path.
    EXPECT_FALSE(index.contains(*normalizePath(utf8(fonts / "a" / "b" / "c" / "deep.ttf"))));
    // With the default bounds, all six faces are found, and the folder given twice is scanned
    // once.
    EXPECT_EQ(index.rebuild({fonts, fonts}).size(), 6U) << "a folder given twice counts once";
}

} // namespace
} // namespace pagora::host
