// The compound file reader on built files (round trips and one defect at a time) and on the
// Publisher corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "import/pub/CompoundFile.h"
#include "import/pub/SummaryInformation.h"
#include "tests/import/pub/CfbBuilder.h"

using namespace pagora::import::pub;
using namespace pagora::import::pub::testing;

namespace {

// Five streams chosen for their sizes and places. Contents at 5000 bytes spans several sectors at
// either sector size, 4095 and 4096 fall on either side of the mini stream cutoff, 10 bytes is a
// small stream inside a storage, and Empty checks a zero-length stream. The slash paths make the
// builder nest the Escher, Quill and Quill/QuillSub storages.
std::vector<CfbStream> publisherLikeStreams() {
    return {{"Contents", patternBytes(5000, 1)},
            {"Quill/QuillSub/CONTENTS", patternBytes(4095, 2)},
            {"Escher/EscherStm", patternBytes(4096, 3)},
            {"Escher/EscherDelayStm", patternBytes(10, 4)},
            {"Empty", {}}};
}

// Returns the CfbError message thrown while opening or while reading any listed stream, or an
// empty string when both succeed. One helper therefore covers defects found at open and defects
// found only on a stream read. Exceptions of any other type are not caught and fail the test.
std::string openError(const std::vector<std::uint8_t>& bytes) {
    try {
        CompoundFile file = openCompoundFile(bytes);
        for (const CompoundEntry& entry : file.entries()) {
            if (entry.type == EntryType::Stream) (void)file.stream(entry.path);
        }
    } catch (const CfbError& error) {
        return error.what();
    }
    // An empty result means the file was accepted, which no defect case expects.
    return "";
}

// The open sits outside the try, so a CfbError there escapes and fails the test instead of
// becoming the returned message. Only the read of one path is turned into a string.
std::string streamError(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    CompoundFile file = openCompoundFile(bytes);
    try {
        (void)file.stream(path);
    } catch (const CfbError& error) {
        return error.what();
    }
    return "";
}

} // namespace

// The parameter is the sector shift: 9 gives 2^9 = 512-byte sectors and 12 gives 4096-byte ones.
class CompoundFileSectorSizes : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(CompoundFileSectorSizes, ListsEntriesAndReadsStreamsFromBothSectorKinds) {
    const auto streams = publisherLikeStreams();
    CfbOptions options;
    options.sectorShift = GetParam();
    const BuiltCfb built = buildCompoundFile(streams, options);
    ASSERT_TRUE(isCompoundFile(built.bytes));
    const CompoundFile file = openCompoundFile(built.bytes);

    // The listing must come in ascending byte order of path: "Escher" comes before
    // "Escher/EscherDelayStm", and 'D' comes before 'S'. Each storage is listed by itself at size
    // 0, and the root does not appear.
    const std::vector<CompoundEntry> expected = {
        {"Contents", EntryType::Stream, 5000},
        {"Empty", EntryType::Stream, 0},
        {"Escher", EntryType::Storage, 0},
        {"Escher/EscherDelayStm", EntryType::Stream, 10},
        {"Escher/EscherStm", EntryType::Stream, 4096},
        {"Quill", EntryType::Storage, 0},
        {"Quill/QuillSub", EntryType::Storage, 0},
        {"Quill/QuillSub/CONTENTS", EntryType::Stream, 4095},
    };
    EXPECT_EQ(file.entries(), expected);
    // Zero here because no storage is nested deep enough to be dropped.
    EXPECT_EQ(file.skipped(), 0u);
    // 4095 bytes come from the mini stream, 4096 from ordinary sectors (default cutoff): a read
    // from the wrong place would give other bytes.
    for (const CfbStream& s : streams)
        EXPECT_EQ(file.stream(s.path), s.data) << s.path;
    // Path lookup ignores letter case: the lowercase spelling returns the same bytes as
    // Quill/QuillSub/CONTENTS.
    EXPECT_EQ(file.stream("quill/quillsub/contents"), streams[1].data);
    // A storage and an absent name both give nullopt rather than a throw; only damaged data
    // throws.
    EXPECT_EQ(file.stream("Quill"), std::nullopt) << "a storage is not a stream";
    EXPECT_EQ(file.stream("Missing"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Shifts, CompoundFileSectorSizes, ::testing::Values(9, 12));

// Each case copies the intact base, breaks one thing and expects exactly that CfbError message, so
// the base itself must open and read cleanly for any case to test its own defect. The header
// offsets written here follow the compound file header: 26 major version, 28 byte-order mark, 30
// sector shift, 32 mini sector shift, 44 FAT sector count, 48 first directory sector, 68 first
// DIFAT sector, 72 DIFAT sector count, 76 first FAT sector number held in the header.
TEST(CompoundFile, RefusesEachDefectWithItsMessage) {
    const BuiltCfb base = buildCompoundFile(publisherLikeStreams());
    struct Case {
        const char* name;
        std::function<void(BuiltCfb&)> damage;
        std::string message;
    };
    // Looked up before the table so the lambdas can capture the numbers by value; at() throws if
    // the builder recorded no such name.
    const std::uint32_t contents = base.streamStart.at("Contents");
    const std::uint32_t quill = base.entryIndex.at("Quill");
    // Directory entry offsets used below: 66 object type, 68 and 72 the two sibling links, 116
    // start sector, 120 and 124 the low and high halves of the stream size.
    const std::vector<Case> cases = {
        {"empty file", [](BuiltCfb& f) { f.bytes.clear(); }, "Not a compound file (bad signature)"},
        {"truncated header", [](BuiltCfb& f) { f.bytes.resize(300); },
         "Not a compound file (bad signature)"},
        {"bad signature", [](BuiltCfb& f) { f.bytes[7] = 0; },
         "Not a compound file (bad signature)"},
        {"byte order", [](BuiltCfb& f) { f.put16(28, 0xFEFF); }, "Bad byte-order mark"},
        {"sector shift 10", [](BuiltCfb& f) { f.put16(30, 10); }, "Unsupported sector size 2^10"},
        {"mini sector shift", [](BuiltCfb& f) { f.put16(32, 7); },
         "Unsupported mini sector size 2^7"},
        {"absurd FAT count", [](BuiltCfb& f) { f.put32(44, 0x40000000); },
         "FAT sector count exceeds file size"},
        {"FAT count without DIFAT",
         [](BuiltCfb& f) {
             // With 120 more 512-byte sectors, a count of 110 FAT sectors passes the file-size
             // check. The header holds only 109 FAT sector numbers and names no DIFAT sector, so
             // the 110th number is missing.
             f.bytes.resize(f.bytes.size() + 120 * 512);
             f.put32(44, 110);
         },
         "Truncated DIFAT"},
        {"marker as FAT sector", [](BuiltCfb& f) { f.put32(76, 0xFFFFFFFE); },
         "Invalid FAT sector"},
        {"FAT sector outside the file", [](BuiltCfb& f) { f.put32(76, 5000); },
         "Sector 5000 out of range"},
        {"DIFAT chain loops",
         [](BuiltCfb& f) {
             // Ask for more FAT sectors than the header holds and let the DIFAT sector
             // name itself as its successor.
             f.bytes.resize(f.bytes.size() + 400 * 512);
             // 300 FAT sectors need 300 - 109 = 191 numbers from DIFAT sectors; sector 20 is named
             // as the first of 3 such sectors.
             f.put32(44, 300);
             f.put32(68, 20);
             f.put32(72, 3);
             // The last four bytes of a 512-byte DIFAT sector (offset 508) name the next DIFAT
             // sector, so sector 20 becomes its own successor.
             f.put32(f.sectorOffset(20) + 508, 20);
         },
         "Cycle in DIFAT chain"},
        {"directory chain loops",
         [](BuiltCfb& f) { f.setFatEntry(f.directorySector, f.directorySector); },
         "directory: cycle in sector chain"},
        {"no directory", [](BuiltCfb& f) { f.put32(48, 0xFFFFFFFE); }, "Empty directory"},
        {"root entry missing", [](BuiltCfb& f) { f.bytes[f.entryOffset(0) + 66] = 1; },
         "Missing root entry"},
        {"sibling loop", [quill](BuiltCfb& f) { f.setEntryField("Quill", 68, quill); },
         "Cycle in directory tree"},
        {"link to the root", [](BuiltCfb& f) { f.setEntryField("Quill", 68, 0); },
         "Directory link out of range"},
        {"link past the directory", [](BuiltCfb& f) { f.setEntryField("Quill", 68, 9999); },
         "Directory link out of range"},
        {"stream chain loops", [contents](BuiltCfb& f) { f.setFatEntry(contents + 1, contents); },
         "Contents: cycle in sector chain"},
        {"chain points outside the table",
         [contents](BuiltCfb& f) { f.setFatEntry(contents, 0x7FFFFFF0); },
         "Contents: sector 2147483632 out of range"},
        {"chain points outside the file",
         [contents](BuiltCfb& f) {
             // The Contents chain now runs to sector 100, past the end of the file. Unlike the
             // out-of-table case, the expected message carries no stream name.
             f.setFatEntry(contents, 100);
             f.setFatEntry(100, 0xFFFFFFFE);
         },
         "Sector 100 out of range"},
        {"absurd stream size", [](BuiltCfb& f) { f.setEntryField("Contents", 120, 0xFFFFFFF0); },
         "Stream 'Contents' is larger than the file"},
        {"64-bit size on version 4",
         [](BuiltCfb& f) {
             // On version 4 the high 32 bits at entry offset 124 count. A 1 there makes the size
             // 2^32 + 5000 = 4294972296 bytes, more than the file holds.
             f.put16(26, 4);
             f.setEntryField("Contents", 124, 1);
         },
         "Stream 'Contents' is larger than the file"},
        {"mini sector outside the mini stream",
         [](BuiltCfb& f) { f.setEntryField("Quill/QuillSub/CONTENTS", 116, 100); },
         "Quill/QuillSub/CONTENTS: mini sector 100 out of range"},
    };
    // Each case damages its own copy of base, so defects never accumulate from one case to the
    // next.
    for (const Case& c : cases) {
        BuiltCfb damaged = base;
        c.damage(damaged);
        EXPECT_EQ(openError(damaged.bytes), c.message) << c.name;
    }
}

// One stream whose chain points past the FAT does not stop the file from opening. Reading an
// intact stream still succeeds afterwards.
TEST(CompoundFile, StreamErrorsStayWithTheirStream) {
    BuiltCfb built = buildCompoundFile(publisherLikeStreams());
    built.setFatEntry(built.streamStart.at("Escher/EscherStm"), 0x7FFFFFF0);
    EXPECT_EQ(streamError(built.bytes, "Escher/EscherStm"),
              "Escher/EscherStm: sector 2147483632 out of range");
    // Empty means Contents was read without a throw.
    EXPECT_EQ(streamError(built.bytes, "Contents"), "");
}

// A stream whose last sector is cut short by the end of the file still reads at its declared size,
// with the missing tail given as zeros.
TEST(CompoundFile, TruncatedLastSectorReadsShortWithoutError) {
    const auto streams = publisherLikeStreams();
    BuiltCfb built = buildCompoundFile({{"Big", patternBytes(6000, 9)}});
    const std::size_t start = built.sectorOffset(built.streamStart.at("Big"));
    // At 512 bytes per sector, 6000 bytes take 12 sectors (6144 bytes). For a contiguous run,
    // cutting 5900 bytes after the first sector begins leaves the cut inside the 12th sector, so
    // 100 bytes are missing.
    built.bytes.resize(start + 5900);
    const CompoundFile file = openCompoundFile(built.bytes);
    const auto data = file.stream("Big");
    ASSERT_TRUE(data.has_value());
    ASSERT_EQ(data->size(), 6000u);
    const auto expected = patternBytes(6000, 9);
    EXPECT_TRUE(std::equal(data->begin(), data->begin() + 5900, expected.begin()));
    // Index 5950 lies past the cut at 5900, so it must read as 0.
    EXPECT_EQ((*data)[5950], 0);
}

// Builds s0/s1/.../s16/Hidden, a chain of 17 nested storages around one stream, next to a
// top-level Contents stream.
TEST(CompoundFile, SkipsStoragesNestedTooDeeply) {
    std::string deep;
    for (int i = 0; i < 17; ++i)
        deep += (i ? "/s" : "s") + std::to_string(i);
    const BuiltCfb built =
        buildCompoundFile({{deep + "/Hidden", patternBytes(10)}, {"Contents", patternBytes(100)}});
    const CompoundFile file = openCompoundFile(built.bytes);
    // Storages at depths 0-15 are listed; what the depth-15 storage holds is one skipped entry.
    EXPECT_EQ(file.skipped(), 1u);
    // The 16 listed storages s0 to s15 plus Contents; s16 and Hidden do not appear.
    EXPECT_EQ(file.entries().size(), 16u + 1u);
    EXPECT_EQ(file.stream("Contents"), patternBytes(100));
}

// Builds a one-section property set by hand and reads it twice with two code pages, so only the
// code page differs between the two title results.
TEST(SummaryInformation, DecodesStringsByCodePageAndFileTimes) {
    // A property set with one section: code page, title (8-bit), author (wide), created, saved.
    std::vector<std::uint8_t> s(48, 0);
    // Writes little-endian and grows the buffer when the write would pass its end.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        if (s.size() < at + 4) s.resize(at + 4);
        for (int i = 0; i < 4; ++i)
            s[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // Rebuilds from nothing on each call. Bytes 0-1 are the byte-order mark and byte 44 holds the
    // first section's offset. Inside the section, byte 4 holds the property count, followed by
    // (id, offset) pairs whose offsets count from the section start.
    auto build = [&](std::uint16_t codePage) {
        s.assign(48, 0);
        s[0] = 0xFE;
        s[1] = 0xFF;
        put32(44, 48);
        const std::uint32_t section = 48;
        put32(section + 4, 5);
        // IDs 1, 2, 4, 12 and 13 are the code page, title, author, created time and last-saved
        // time. Offsets 48, 56, 72, 88 and 100 are where each value's type word sits in the
        // section.
        const std::uint32_t ids[] = {1, 2, 4, 12, 13};
        const std::uint32_t offsets[] = {48, 56, 72, 88, 100};
        for (int k = 0; k < 5; ++k) {
            put32(section + 8 + 8 * k, ids[k]);
            put32(section + 12 + 8 * k, offsets[k]);
        }
        // Type 2 is a 16-bit integer that holds the code page.
        put32(section + 48, 2);
        put32(section + 52, codePage);
        // Type 30 is an 8-bit string with a byte count of 6, terminator included. The 'x' after
        // the zero byte must not reach the result.
        put32(section + 56, 30);
        put32(section + 60, 6);
        // 0xC3 0xA9 is é in UTF-8, so code page 65001 gives "Céa". Code page 1252 reads the same
        // two bytes as two characters and gives "CÃ©a".
        const std::uint8_t title[] = {'C', 0xC3, 0xA9, 'a', 0, 'x'};
        s.resize(section + 72);
        for (int i = 0; i < 6; ++i)
            s[section + 64 + i] = title[i];
        // Type 31 is a wide string counted in characters: 3 for "Bo" and its terminator. It is
        // written one byte per char16_t because both letters fit in the low byte.
        put32(section + 72, 31);
        put32(section + 76, 3);
        const char16_t author[] = u"Bo";
        s.resize(section + 88);
        for (int i = 0; i < 3; ++i)
            s[section + 80 + 2 * i] = static_cast<std::uint8_t>(author[i]);
        // Type 64 is a file time; it is all zero here, and the reader must leave the created date
        // out.
        put32(section + 88, 64);
        put32(section + 92, 0);
        put32(section + 96, 0);
        // 2001-01-01T00:00:00Z = 978307200000 ms after 1970.
        const std::uint64_t ticks = (978307200000ull + 11644473600000ull) * 10000ull;
        // File times count 100-nanosecond ticks from 1601, hence adding the 11644473600000 ms
        // between 1601 and 1970 and multiplying by 10000. The low half is written first, the high
        // half at 108.
        put32(section + 100, 64);
        put32(section + 104, static_cast<std::uint32_t>(ticks));
        put32(section + 108, static_cast<std::uint32_t>(ticks >> 32));
    };
    build(65001);
    auto props = readSummaryInformation(s);
    EXPECT_EQ(std::get<std::string>(props.at(kSummaryTitle)), "C\u00e9a");
    EXPECT_EQ(std::get<std::string>(props.at(kSummaryAuthor)), "Bo");
    EXPECT_FALSE(props.contains(kSummaryCreated)) << "a file time of 0 is no date";
    EXPECT_EQ(std::get<SummaryDate>(props.at(kSummaryLastSaved)).millisecondsSince1970,
              978307200000);
    build(1252);
    props = readSummaryInformation(s);
    EXPECT_EQ(std::get<std::string>(props.at(kSummaryTitle)), "C\u00c3\u00a9a");
    // 47 bytes, one short of reaching past the section offset field, gives an empty result rather
    // than a throw.
    EXPECT_TRUE(readSummaryInformation(std::vector<std::uint8_t>(47, 0)).empty());
}

// Every Publisher file of the shared corpus (see corpora/pub/SOURCES.md for where each comes
// from): whether it is a compound file and which of the Publisher streams it holds.
struct CorpusStreams {
    // compound says whether isCompoundFile accepts the file.
    const char* file;
    bool compound;
    // These three flags say whether each of the three Publisher streams must be present.
    bool quill;
    bool escher;
    bool delay;
    // The fuzz-found file has a broken mini stream: its small streams fail, but only with a
    // CfbError naming the defect.
    bool streamsReadable = true;
};

class PubCorpusStreams : public ::testing::TestWithParam<CorpusStreams> {};

// A missing or unreadable file gives an empty vector, which the test's first assertion reports
// along with the file name.
std::vector<std::uint8_t> readCorpusFile(const std::string& relative) {
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / relative,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST_P(PubCorpusStreams, OpensAndFindsThePublisherStreams) {
    const CorpusStreams& c = GetParam();
    const std::vector<std::uint8_t> bytes = readCorpusFile(c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    // A file that fails the signature check must also be refused by openCompoundFile, with a
    // CfbError.
    ASSERT_EQ(isCompoundFile(bytes), c.compound);
    if (!c.compound) {
        EXPECT_THROW(openCompoundFile(bytes), CfbError);
        return;
    }
    const CompoundFile file = openCompoundFile(bytes);
    EXPECT_TRUE(file.hasStream("Contents"));
    EXPECT_EQ(file.hasStream("Quill/QuillSub/CONTENTS"), c.quill);
    EXPECT_EQ(file.hasStream("Escher/EscherStm"), c.escher);
    EXPECT_EQ(file.hasStream("Escher/EscherDelayStm"), c.delay);
    EXPECT_NO_THROW(file.stream("Contents"));
    // Every listed stream reads back at its listed size.
    for (const CompoundEntry& entry : file.entries()) {
        if (entry.type != EntryType::Stream) continue;
        // For the broken file a read may either return or throw CfbError; any other exception
        // escapes and fails the test.
        if (!c.streamsReadable) {
            try {
                (void)file.stream(entry.path);
            } catch (const CfbError&) {
            }
            continue;
        }
        const auto data = file.stream(entry.path);
        ASSERT_TRUE(data.has_value()) << entry.path;
        // Each read must return exactly the size the directory lists.
        EXPECT_EQ(data->size(), entry.size) << entry.path;
    }
}

// The libmspub 1.0 files are not compound files. The 2.0, 3.0 and 8.0 files hold Contents only,
// the 8.5 and 9.0 files add the Quill text stream, and the later files hold all four streams.
INSTANTIATE_TEST_SUITE_P(
    Corpus, PubCorpusStreams,
    ::testing::Values(
        CorpusStreams{"apache-poi/51318.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt0And10.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt10.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt10And20And30.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt10And20And30And40.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt10Longer.pub", true, true, true, true},
        CorpusStreams{"apache-poi/LinkAt20.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample2.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample2000.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample3.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample3_2010.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample4.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample4_2010.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample98.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Sample_2010.pub", true, true, true, true},
        CorpusStreams{"apache-poi/Simple.pub", true, true, true, true},
        CorpusStreams{
            "apache-poi/clusterfuzz-testcase-minimized-POIHPBFFuzzer-4701121678278656.pub", true,
            false, true, true, false},
        CorpusStreams{"libmspub-test/1.0/CALEND1.PUB", false, false, false, false},
        CorpusStreams{"libmspub-test/1.0/EMPTY1.PUB", false, false, false, false},
        CorpusStreams{"libmspub-test/1.0/EMPTY1A.PUB", false, false, false, false},
        CorpusStreams{"libmspub-test/10.0/tables.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/11.0/metadata.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/11.0/tables.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/12.0/REG-TXT1-pub97-to-pub2007-with-pub2007.pub", true, true,
                      true, true},
        CorpusStreams{"libmspub-test/12.0/fonts.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/14.0/REG-TXT1-pub2010.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/14.0/metadata.pub", true, true, true, true},
        CorpusStreams{"libmspub-test/2.0/empty3.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/2.0/empty3A.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/2.0/essai3.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/2.0/origami.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/2.0/reg-txt1.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/2.0/wizard3.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/3.0/essai3A.PUB", true, false, false, false},
        CorpusStreams{"libmspub-test/3.0/essaiv3.PUB", true, false, false, false},
        CorpusStreams{"libmspub-test/3.0/tablev3.PUB", true, false, false, false},
        CorpusStreams{"libmspub-test/3.0/testv3.PUB", true, false, false, false},
        CorpusStreams{"libmspub-test/8.0/essai97.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/8.0/test97.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/8.0/wizard97.pub", true, false, false, false},
        CorpusStreams{"libmspub-test/8.5/essai98.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/8.5/pub98.t2.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/8.5/pub98t1.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/8.5/wizard98.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/9.0/langs.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/9.0/text-format.pub", true, true, false, false},
        CorpusStreams{"libmspub-test/9.0/text-style.pub", true, true, false, false}));
