/*
 * Builds minimal sfnt font files in memory, holding only head, hhea, OS/2, post and name tables
 * and no glyphs. put16, put32 and set32 write big-endian integers, and each table builder lays its
 * fields at fixed byte offsets. buildSfnt wraps a tag-to-bytes map into a file with a table
 * directory. faceTables and buildFace derive a typical face from a FaceSpec. buildCollection packs
 * finished single-face files into a 'ttcf' collection and moves each member's table offsets, so
 * every member must already be a complete buildSfnt result.
 */
#pragma once
// Small font files built in memory, so each test shows exactly the table fields it is about.
// The tables hold only what the registry reads; there are no glyphs.

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pagora::text::fonttest {

using ByteVector = std::vector<std::uint8_t>;

// Only the low 16 bits are written: -200 becomes 0xFF38, the two's complement an sfnt reader
// expects for signed fields.
inline void put16(ByteVector& b, int v) {
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
// Writes the high half, then the low half, through put16.
inline void put32(ByteVector& b, std::uint32_t v) {
    put16(b, static_cast<int>(v >> 16));
    put16(b, static_cast<int>(v & 0xFFFF));
}
// Overwrites four bytes in place, so b must already hold at least at + 4 bytes.
inline void set32(ByteVector& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 24);
    b[at + 1] = static_cast<std::uint8_t>(v >> 16);
    b[at + 2] = static_cast<std::uint8_t>(v >> 8);
    b[at + 3] = static_cast<std::uint8_t>(v);
}

// One name record: platform, encoding, language, name id and the string (UTF-16BE is written for
// every platform but 1, whose strings are one byte per character).
struct NameRecord {
    // The defaults follow the OpenType name table: Windows platform (3), Unicode BMP encoding (1)
    // and language 1033 (US English).
    int platform = 3;
    int encoding = 1;
    int language = 1033;
    int nameId = 1;
    std::string text;
};

inline ByteVector nameTable(const std::vector<NameRecord>& records) {
    ByteVector strings;
    ByteVector t;
    put16(t, 0);
    put16(t, static_cast<int>(records.size()));
    // The string storage starts after the 6-byte header and the 12-byte records: 30 for two
    // records. Each record's offset is counted from there.
    put16(t, static_cast<int>(6 + 12 * records.size()));
    for (const NameRecord& r : records) {
        ByteVector s;
        for (unsigned char c : r.text) {
            if (r.platform == 1)
                s.push_back(c);
            else
                put16(s, c); // the tests use ASCII names
        }
        put16(t, r.platform);
        put16(t, r.encoding);
        put16(t, r.language);
        put16(t, r.nameId);
        put16(t, static_cast<int>(s.size()));
        put16(t, static_cast<int>(strings.size()));
        strings.insert(strings.end(), s.begin(), s.end());
    }
    t.insert(t.end(), strings.begin(), strings.end());
    return t;
}

inline ByteVector headTable(int unitsPerEm, int macStyle) {
    // A zeroed 54-byte head table; unitsPerEm sits at bytes 18–19 and macStyle at bytes 44–45.
    ByteVector t(54, 0);
    t[1] = 1; // version 1.0
    t[18] = static_cast<std::uint8_t>(unitsPerEm >> 8);
    t[19] = static_cast<std::uint8_t>(unitsPerEm);
    t[44] = static_cast<std::uint8_t>(macStyle >> 8);
    t[45] = static_cast<std::uint8_t>(macStyle);
    return t;
}

inline ByteVector hheaTable(int ascender, int descender, int lineGap) {
    ByteVector t;
    put32(t, 0x00010000);
    put16(t, ascender);
    put16(t, descender);
    put16(t, lineGap);
    // Version, ascender, descender and line gap come first; the rest is zero up to the table's 36
    // bytes.
    t.resize(36, 0);
    return t;
}

struct Os2Fields {
    int version = 4;
    int weightClass = 400;
    int fsSelection = 0x40; // REGULAR
    int strikeoutSize = 50;
    int strikeoutPosition = 250;
    int typoAscender = 750;
    int typoDescender = -250;
    int typoLineGap = 100;
    int winAscent = 900;
    int winDescent = 300;
    int xHeight = 480;
    int capHeight = 680;
    // 96 bytes is the version-4 table size; a smaller length truncates the fields past it.
    std::size_t length = 96;
};

inline ByteVector os2Table(const Os2Fields& f) {
    // The buffer is at least 96 bytes long, so every field offset up to byte 89 can be written
    // before the table is cut to f.length; with a length of 78, for example, winDescent at 76
    // remains but xHeight and capHeight at 86 and 88 are dropped.
    ByteVector t(std::max<std::size_t>(f.length, 96), 0);
    auto set16 = [&](std::size_t at, int v) {
        t[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        t[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
    };
    set16(0, f.version);
    set16(4, f.weightClass);
    set16(26, f.strikeoutSize);
    set16(28, f.strikeoutPosition);
    set16(62, f.fsSelection);
    set16(68, f.typoAscender);
    set16(70, f.typoDescender);
    set16(72, f.typoLineGap);
    set16(74, f.winAscent);
    set16(76, f.winDescent);
    set16(86, f.xHeight);
    set16(88, f.capHeight);
    t.resize(f.length);
    return t;
}

inline ByteVector postTable(double italicAngle, int underlinePosition, int underlineThickness) {
    ByteVector t;
    // Version 3.0 carries no glyph names.
    put32(t, 0x00030000);
    // The angle becomes 16.16 fixed point, so -12 gives -786432. The signed cast lets a negative
    // angle wrap into the unsigned word.
    put32(t, static_cast<std::uint32_t>(static_cast<std::int32_t>(italicAngle * 65536)));
    put16(t, underlinePosition);
    put16(t, underlineThickness);
    t.resize(32, 0);
    return t;
}

// An sfnt file from tables (tag → bytes; the directory is written in tag order).
inline ByteVector buildSfnt(const std::map<std::string, ByteVector>& tables,
                            std::uint32_t flavour = 0x00010000) {
    ByteVector f;
    put32(f, flavour);
    put16(f, static_cast<int>(tables.size()));
    // searchRange, entrySelector and rangeShift are left at zero.
    put16(f, 0);
    put16(f, 0);
    put16(f, 0);
    // The first table begins after the 12-byte header and 16 bytes per directory entry: 92 for
    // five tables.
    std::size_t offset = 12 + 16 * tables.size();
    for (const auto& [tag, bytes] : tables) {
        for (char c : tag)
            f.push_back(static_cast<std::uint8_t>(c));
        // The checksum is left at zero.
        put32(f, 0);
        put32(f, static_cast<std::uint32_t>(offset));
        put32(f, static_cast<std::uint32_t>(bytes.size()));
        // Each table starts on a 4-byte boundary, so a 54-byte head takes 56 bytes.
        offset += (bytes.size() + 3) & ~std::size_t{3};
    }
    // The map is walked again in the same tag order, so each table lands at the offset recorded
    // for it above.
    for (const auto& [tag, bytes] : tables) {
        f.insert(f.end(), bytes.begin(), bytes.end());
        f.resize((f.size() + 3) & ~std::size_t{3}, 0);
    }
    return f;
}

// The description of a typical synthetic face.
struct FaceSpec {
    std::string family = "Test Sans";
    std::string postscriptName; // empty: family without blanks plus the weight
    int weight = 400;
    bool italic = false;
    int unitsPerEm = 1000;
};

// Positional shorthand for a FaceSpec; an empty postscriptName keeps the derived default.
inline FaceSpec faceSpec(std::string family, int weight = 400, bool italic = false,
                         int unitsPerEm = 1000, std::string postscriptName = {}) {
    FaceSpec spec;
    spec.family = std::move(family);
    spec.weight = weight;
    spec.italic = italic;
    spec.unitsPerEm = unitsPerEm;
    spec.postscriptName = std::move(postscriptName);
    return spec;
}

inline std::map<std::string, ByteVector> faceTables(const FaceSpec& spec) {
    Os2Fields os2;
    os2.weightClass = spec.weight;
    // 0x01 is the italic bit of fsSelection and 0x40 the regular bit.
    os2.fsSelection = spec.italic ? 0x01 : 0x40;
    std::string ps = spec.postscriptName;
    if (ps.empty()) {
        for (char c : spec.family)
            if (c != ' ') ps += c;
        // "Test Sans" at weight 400 gives "TestSans-400"; italic at 700 gives
        // "TestSans-700Italic".
        ps += "-" + std::to_string(spec.weight) + (spec.italic ? "Italic" : "");
    }
    return {
        {"head", headTable(spec.unitsPerEm, 0)},
        {"hhea", hheaTable(800, -200, 90)},
        {"OS/2", os2Table(os2)},
        {"post", postTable(spec.italic ? -12 : 0, -100, 50)},
        {"name", nameTable({{3, 1, 1033, 1, spec.family}, {3, 1, 1033, 6, ps}})},
    };
}

inline ByteVector buildFace(const FaceSpec& spec) {
    return buildSfnt(faceTables(spec));
}

// A TrueType collection holding the given single-face files; each member's table offsets are
// moved by the member's place in the collection.
inline ByteVector buildCollection(const std::vector<ByteVector>& members) {
    ByteVector f;
    // Offsets for the members follow the header and are filled in once each member's place is
    // known.
    put32(f, 0x74746366); // 'ttcf'
    put32(f, 0x00010000);
    put32(f, static_cast<std::uint32_t>(members.size()));
    const std::size_t offsetsAt = f.size();
    f.resize(f.size() + 4 * members.size(), 0);
    for (std::size_t m = 0; m < members.size(); ++m) {
        // Each member starts on a 4-byte boundary.
        f.resize((f.size() + 3) & ~std::size_t{3}, 0);
        const std::size_t base = f.size();
        set32(f, offsetsAt + 4 * m, static_cast<std::uint32_t>(base));
        f.insert(f.end(), members[m].begin(), members[m].end());
        // numTables is read from bytes 4–5 of the member's own header.
        const std::size_t numTables = (f[base + 4] << 8) | f[base + 5];
        for (std::size_t t = 0; t < numTables; ++t) {
            // A table's offset field lies 8 bytes into its 16-byte directory entry.
            const std::size_t at = base + 12 + 16 * t + 8;
            const std::uint32_t old = (std::uint32_t{f[at]} << 24) |
                                      (std::uint32_t{f[at + 1]} << 16) |
                                      (std::uint32_t{f[at + 2]} << 8) | f[at + 3];
            // Offsets in a collection count from the start of the whole file, so each offset moves
            // by the member's base.
            set32(f, at, static_cast<std::uint32_t>(old + base));
        }
    }
    return f;
}

inline ByteVector readFile(const std::string& path) {
    // A path that cannot be opened yields an empty vector.
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shipped fonts, put in place by tools/fetch-fonts.sh.
inline const std::string FONT_DIR = PAGORA_DATA_DIR "/fonts/";

} // namespace pagora::text::fonttest
