/*
 * Reads the descriptions of the faces in a font file without a shaper. locateFaces finds the table
 * directory offset of each face, either one for a single font or one per entry of a collection
 * header. readFace checks that directory and every table record against the file size, then reads
 * names, weight, style, vertical metrics and decoration metrics from the tables it keeps.
 * sniffFont runs readFace for each located offset in turn. The big-endian readers do no checks of
 * their own, so each read comes after a length check, and damaged input throws FontError.
 */
#include "text/FontSniffer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "model/Utf.h"
#include "text/OfficeFontTable.h"

namespace pagora::text {

namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads a big-endian unsigned 16-bit value at byte `at`; the caller must already know two bytes
// are there, e.g. bytes 0x01 0x02 give 258.
std::uint16_t u16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
std::int16_t s16(Bytes b, std::size_t at) {
    // The same two bytes as two's complement, so 0xFFFF reads as -1.
    return static_cast<std::int16_t>(u16(b, at));
}
std::uint32_t u32(Bytes b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// Packs four tag characters into the big-endian number they form in the file, first character in
// the top byte; the fifth array element is the terminator and is ignored.
constexpr std::uint32_t tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// Rebuilds the four characters for error messages, replacing any byte outside printable ASCII with
// '?'.
std::string tagText(std::uint32_t t) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((t >> shift) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

// True when [offset, offset + length) lies inside a file of `size` bytes, without overflow.
bool fits(std::size_t size, std::uint64_t offset, std::uint64_t length) {
    // Testing offset first keeps size - offset from wrapping; e.g. size 100, offset 90, length 20
    // fails because 20 > 10.
    return offset <= size && length <= size - offset;
}

int roundHalfUp(double x) {
    // floor(x + 0.5) rounds halves upward: 2.5 gives 3, -2.5 gives -2.
    return static_cast<int>(std::floor(x + 0.5));
}

// UTF-16 big-endian to UTF-8; unpaired surrogates become U+FFFD.
std::string decodeUtf16Be(Bytes s) {
    std::string out;
    // An odd trailing byte is dropped.
    const std::size_t units = s.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = u16(s, 2 * i);
        // A high surrogate followed by a low one joins it, e.g. 0xD83D 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, consuming both units.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = u16(s, 2 * i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            } else {
                // Only the high surrogate is replaced; the unit after it is read again as its own
                // character on the next pass.
                c = 0xFFFD;
            }
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        model::appendUtf8(out, c);
    }
    return out;
}

// Single-byte strings (Macintosh platform) are read one byte per character.
std::string decodeSingleByte(Bytes s) {
    std::string out;
    // Each byte becomes the code point of the same value, so 0x80..0xFF map to U+0080..U+00FF.
    for (std::uint8_t byte : s)
        model::appendUtf8(out, byte);
    return out;
}

// A table's bytes within the file; `present` tells a missing table from an empty one.
struct Table {
    Bytes bytes;
    bool present = false;
};

// The name ids the face description needs, in the order of `NAME_IDS`.
constexpr std::array<std::uint16_t, 4> NAME_IDS{1, 4, 6, 16};

// Picks, for each wanted name id, the record of highest priority (the first one on a tie):
// Windows US English, any other Windows record, Unicode, then Macintosh Roman English.
std::array<std::optional<std::string>, NAME_IDS.size()> readNames(Bytes name) {
    std::array<std::optional<std::string>, NAME_IDS.size()> result;
    // A name table shorter than its 6-byte header yields no names.
    if (name.size() < 6) return result;
    const std::size_t count = u16(name, 2);
    const std::size_t storage = u16(name, 4);
    // Priority 0 means nothing chosen; records of other platforms also get 0 and can never be
    // picked because of the <= test below.
    std::array<int, NAME_IDS.size()> bestPriority{};
    std::array<Bytes, NAME_IDS.size()> best;
    // The record array is bounded by the table length.
    const std::size_t records = std::min(count, (name.size() - 6) / 12);
    for (std::size_t r = 0; r < records; ++r) {
        const std::size_t at = 6 + 12 * r;
        const std::uint16_t platform = u16(name, at);
        const std::uint16_t encoding = u16(name, at + 2);
        const std::uint16_t language = u16(name, at + 4);
        const std::uint16_t nameId = u16(name, at + 6);
        const std::size_t length = u16(name, at + 8);
        // Both parts are 16-bit, so the sum cannot overflow; fits() checks it against the table
        // below.
        const std::size_t offset = storage + u16(name, at + 10);
        const auto slot = std::find(NAME_IDS.begin(), NAME_IDS.end(), nameId);
        if (slot == NAME_IDS.end()) continue;
        int priority = 0;
        if (platform == 3)
            priority = language == 1033 ? 4 : 3;
        else if (platform == 0)
            priority = 2;
        else if (platform == 1 && encoding == 0 && language == 0)
            priority = 1;
        const std::size_t index = static_cast<std::size_t>(slot - NAME_IDS.begin());
        // Only a strictly higher priority replaces the pick, and the range test comes after, so a
        // damaged better record leaves the earlier pick in place.
        if (priority <= bestPriority[index]) continue;
        if (!fits(name.size(), offset, length)) continue; // a damaged record is ignored
        bestPriority[index] = priority;
        best[index] = name.subspan(offset, length);
    }
    for (std::size_t i = 0; i < NAME_IDS.size(); ++i) {
        if (bestPriority[i] == 0) continue;
        // Only priority 1 (Macintosh Roman English) is single-byte; Windows and Unicode records
        // are UTF-16BE.
        std::string text =
            bestPriority[i] == 1 ? decodeSingleByte(best[i]) : decodeUtf16Be(best[i]);
        // An empty decoded string counts as no name, so readFace's fallbacks apply.
        if (!text.empty()) result[i] = std::move(text);
    }
    return result;
}

std::string withoutWhiteSpace(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') out += c;
    return out;
}

} // namespace

const char* styleName(model::FontStyle style) {
    return style == model::FontStyle::Italic ? "italic" : "normal";
}

std::vector<std::uint32_t> locateFaces(Bytes file) {
    // Twelve bytes cover both the collection header up to its face count at offset 8 and a single
    // font's directory header.
    if (file.size() < 12) throw FontError("Not an OpenType font (too short)");
    const std::uint32_t signature = u32(file, 0);
    if (signature == tag("ttcf")) {
        // The offsets array must fit the file before any face is looked at.
        const std::uint64_t count = u32(file, 8);
        if (count == 0) throw FontError("Damaged font: the collection holds no faces");
        // The count is 64-bit, so count * 4 cannot overflow for any 32-bit count.
        if (!fits(file.size(), 12, count * 4))
            throw FontError("Damaged font: the collection lists more faces than the file holds");
        std::vector<std::uint32_t> offsets;
        offsets.reserve(static_cast<std::size_t>(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint32_t offset = u32(file, static_cast<std::size_t>(12 + 4 * i));
            // Only each face's 12-byte directory header is checked here; readFace checks its table
            // records.
            if (!fits(file.size(), offset, 12))
                throw FontError("Damaged font: face " + std::to_string(i) +
                                " of the collection lies outside the file");
            offsets.push_back(offset);
        }
        return offsets;
    }
    // A single font has its directory at offset 0, for CFF, 'true' and TrueType 1.0 signatures.
    if (signature == tag("OTTO") || signature == tag("true") || signature == 0x00010000) return {0};
    if (signature == tag("wOFF") || signature == tag("wOF2"))
        throw FontError("WOFF/WOFF2 fonts must be decompressed before registering");
    throw FontError("Not an OpenType font");
}

FaceInfo readFace(Bytes file, std::uint32_t directoryOffset, int faceIndex) {
    // 1. Validate the table directory and every table record against the file size.
    if (!fits(file.size(), directoryOffset, 12))
        throw FontError("Damaged font: the table directory lies outside the file");
    const std::uint32_t flavour = u32(file, directoryOffset);
    const std::size_t numTables = u16(file, directoryOffset + 4);
    if (!fits(file.size(), std::uint64_t{directoryOffset} + 12, std::uint64_t{numTables} * 16))
        throw FontError("Damaged font: the table directory lists more tables than the file holds");
    Table head, hhea, os2, post, name;
    // CFF outlines are flagged by the OTTO flavour or by a CFF or CFF2 table.
    bool cff = flavour == tag("OTTO");
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t at = directoryOffset + 12 + 16 * i;
        const std::uint32_t t = u32(file, at);
        const std::uint32_t offset = u32(file, at + 8);
        const std::uint32_t length = u32(file, at + 12);
        if (!fits(file.size(), offset, length))
            throw FontError("Damaged font: table '" + tagText(t) + "' lies outside the file");
        // A repeated tag overwrites the earlier record, so the last one wins.
        const Table table{file.subspan(offset, length), true};
        if (t == tag("head"))
            head = table;
        else if (t == tag("hhea"))
            hhea = table;
        else if (t == tag("OS/2"))
            os2 = table;
        else if (t == tag("post"))
            post = table;
        else if (t == tag("name"))
            name = table;
        else if (t == tag("CFF ") || t == tag("CFF2"))
            cff = true;
    }
    if (!head.present || !hhea.present) throw FontError("Font is missing head/hhea tables");
    // head.macStyle is at 44 and hhea.lineGap at 8; shorter tables cannot describe the face.
    if (head.bytes.size() < 54 || hhea.bytes.size() < 36)
        throw FontError("Damaged font: the head or hhea table is too short");

    // 2. From here on every read is inside a table whose length was checked.
    FaceInfo info;
    info.faceIndex = faceIndex;
    info.isCFF = cff;
    const auto names = readNames(name.bytes);
    // The typographic family (name 16) is preferred over the family (name 1); with neither the
    // family is "Unknown".
    info.family = names[3] ? *names[3] : names[0] ? *names[0] : "Unknown";
    // The legacy family is kept only when both names exist and differ after normalizeFamily, e.g.
    // "My Serif Bold" beside "My Serif".
    if (names[3] && names[0] && normalizeFamily(*names[0]) != normalizeFamily(*names[3]))
        info.legacyFamily = *names[0];
    info.fullName = names[1] ? *names[1] : info.family;
    // Without name 6 the PostScript name is the family with white space removed, e.g. "My Serif"
    // becomes "MySerif".
    info.postscriptName = names[2] ? *names[2] : withoutWhiteSpace(info.family);

    // HarfBuzz treats a units-per-em outside 16..16384 as 1000; the same value keeps every ratio
    // finite and in step with the shaper's positions.
    const int upem = u16(head.bytes, 18);
    info.unitsPerEm = (upem >= 16 && upem <= 16384) ? upem : 1000;
    const std::uint16_t macStyle = u16(head.bytes, 44);

    const int hheaAscender = s16(hhea.bytes, 4);
    const int hheaDescender = s16(hhea.bytes, 6);
    const int hheaLineGap = s16(hhea.bytes, 8);
    info.ascender = hheaAscender;
    info.descender = hheaDescender;
    info.lineGap = hheaLineGap;

    const double em = info.unitsPerEm;
    // Defaults proportional to the em, which OS/2 and post may replace: at 2048 units cap height
    // is 1433.6, rounded to 1434.
    info.capHeight = roundHalfUp(em * 0.7);
    info.xHeight = roundHalfUp(em * 0.5);
    info.underlinePosition = -roundHalfUp(em * 0.1);
    info.underlineThickness = roundHalfUp(em * 0.05);
    info.strikeoutPosition = roundHalfUp(em * 0.3);
    info.strikeoutThickness = roundHalfUp(em * 0.05);

    // The OS/2 fields below all lie in its first 78 bytes (version 0 with the Windows metrics).
    const Bytes o = os2.bytes;
    if (os2.present && o.size() >= 78) {
        const int weightClass = u16(o, 4);
        // A weight class of 0 falls back to macStyle bit 0 (bold): 700, else 400.
        info.weight = weightClass != 0 ? weightClass : ((macStyle & 1) ? 700 : 400);
        const std::uint16_t fsSelection = u16(o, 62);
        // fsSelection bit 0 (italic) or bit 9 (oblique) counts as italic.
        info.style = (fsSelection & 0x0201) ? model::FontStyle::Italic : model::FontStyle::Normal;
        // The OS/2 strikeout values replace the defaults even when they are zero.
        info.strikeoutThickness = s16(o, 26);
        info.strikeoutPosition = s16(o, 28);
        if (fsSelection & 0x0080) { // USE_TYPO_METRICS
            info.ascender = s16(o, 68);
            info.descender = s16(o, 70);
            info.lineGap = s16(o, 72);
        }
        const int winAscent = u16(o, 74);
        const int winDescent = u16(o, 76);
        // The extra gap is the hhea line height beyond the Windows height, never negative:
        // ascender 800, descender -200, gap 90 give 1090; win 800 + 200 gives 90.
        if (winAscent + winDescent > 0) {
            const int height = hheaAscender + std::abs(hheaDescender) + std::max(0, hheaLineGap);
            info.winMetrics =
                WinMetrics{winAscent, winDescent, std::max(0, height - (winAscent + winDescent))};
        }
        // Version 2 and later, with 90 bytes, carry x-height and cap height at 86 and 88; a zero
        // keeps the default.
        if (u16(o, 0) >= 2 && o.size() >= 90) {
            if (const int x = s16(o, 86); x != 0) info.xHeight = x;
            if (const int cap = s16(o, 88); cap != 0) info.capHeight = cap;
        }
    } else {
        // Without a usable OS/2 table (missing or under 78 bytes), weight and style come from
        // macStyle bits 0 and 1.
        info.weight = (macStyle & 1) ? 700 : 400;
        info.style = (macStyle & 2) ? model::FontStyle::Italic : model::FontStyle::Normal;
    }
    info.weight = std::clamp(info.weight, 1, 1000);
    // A descender stored as positive is flipped, so 200 becomes -200, matching the usual negative
    // sign.
    if (info.descender > 0) info.descender = -info.descender;

    if (post.present && post.bytes.size() >= 12) {
        // The angle is 16.16 fixed point: 0xFFF40000 as signed is -786432, giving -12.0 degrees.
        info.italicAngle = static_cast<std::int32_t>(u32(post.bytes, 4)) / 65536.0;
        // The post underline position always replaces the default, even at zero; its thickness
        // only when nonzero.
        info.underlinePosition = s16(post.bytes, 8);
        if (const int thickness = s16(post.bytes, 10); thickness != 0)
            info.underlineThickness = thickness;
    }
    return info;
}

std::vector<FaceInfo> sniffFont(Bytes file) {
    const std::vector<std::uint32_t> offsets = locateFaces(file);
    std::vector<FaceInfo> faces;
    faces.reserve(offsets.size());
    // Faces are numbered by their position in the collection; a damaged face throws, so no partial
    // list is returned.
    for (std::size_t i = 0; i < offsets.size(); ++i)
        faces.push_back(readFace(file, offsets[i], static_cast<int>(i)));
    return faces;
}

} // namespace pagora::text
