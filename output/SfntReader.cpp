/*
 * Reads the font facts needed for PDF embedding from raw OpenType bytes. Every read goes through
 * Bytes, which throws FontError on any offset outside its span. readTables resolves one face,
 * reading through the collection header when there is one, and checks each table record against
 * the whole file. getTable and parseSfnt call readTables first, and tableSpan then cuts tables out
 * of the file by those checked offsets. parseSfnt fills an SfntSummary from head, maxp, hhea,
 * OS/2, post, name and hmtx. reverseCmap finds its cmap through getTable and inverts the best
 * Unicode subtable. cffGidToCid works alone on a CFF table span.
 */
#include "output/SfntReader.h"

#include <algorithm>
#include <cmath>

#include "text/FaceInfo.h"

namespace pagora::output {

namespace {

using text::FontError;

// Bounds-checked big-endian reads over a byte span.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t size() const { return data_.size(); }
    std::uint8_t u8(std::size_t at) const {
        check(at, 1);
        return data_[at];
    }
    // Big-endian: bytes 0x01 0x02 give 0x0102.
    std::uint16_t u16(std::size_t at) const {
        check(at, 2);
        return static_cast<std::uint16_t>(data_[at] << 8 | data_[at + 1]);
    }
    // Two's complement reinterpretation: 0xFFFF reads as -1.
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::uint32_t u32(std::size_t at) const {
        check(at, 4);
        return static_cast<std::uint32_t>(data_[at]) << 24 |
               static_cast<std::uint32_t>(data_[at + 1]) << 16 |
               static_cast<std::uint32_t>(data_[at + 2]) << 8 | data_[at + 3];
    }
    // An unsigned big-endian integer of 1 to 4 bytes.
    std::uint32_t uN(std::size_t at, int n) const {
        // Each byte is checked on its own through u8; bytes 01 02 03 with n = 3 give 0x010203, and
        // n = 0 gives 0.
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | u8(at + static_cast<std::size_t>(i));
        return v;
    }
    std::span<const std::uint8_t> sub(std::size_t at, std::size_t length) const {
        check(at, length);
        return data_.subspan(at, length);
    }

private:
    // Written as a subtraction so that at + n cannot overflow: with size 10, at 8 and n 4, 4 > 2
    // throws.
    void check(std::size_t at, std::size_t n) const {
        if (at > data_.size() || n > data_.size() - at) throw FontError("Font data is truncated");
    }
    std::span<const std::uint8_t> data_;
};

// Four raw bytes as characters, e.g. "head" or "OS/2"; throws when fewer than four remain.
std::string tagAt(const Bytes& b, std::size_t at) {
    std::string tag(4, ' ');
    for (std::size_t i = 0; i < 4; ++i)
        tag[i] = static_cast<char>(b.u8(at + i));
    return tag;
}

// A collection keeps its face count at byte 8 and one 32-bit face offset per face from byte 12. A
// plain font has only face 0, at offset 0. A file under 12 bytes counts as a plain font, so its
// version check in readTables rejects it.
std::size_t faceOffset(const Bytes& b, int faceIndex) {
    if (b.size() >= 12 && tagAt(b, 0) == "ttcf") {
        const std::uint32_t count = b.u32(8);
        if (faceIndex < 0 || static_cast<std::uint32_t>(faceIndex) >= count)
            throw FontError("Font collection has no face " + std::to_string(faceIndex));
        // Face 2 reads its offset at byte 20; a count larger than the offset array throws
        // "truncated" here.
        return b.u32(12 + 4 * static_cast<std::size_t>(faceIndex));
    }
    if (faceIndex != 0) throw FontError("Font file has no face " + std::to_string(faceIndex));
    return 0;
}

// Returns an empty span for an absent tag, and every Bytes read on an empty span throws. The
// subspan is not checked again because readTables has already placed the record inside this same
// byte span.
std::span<const std::uint8_t> tableSpan(std::span<const std::uint8_t> bytes,
                                        const std::map<std::string, TableRecord>& tables,
                                        const std::string& tag) {
    const auto it = tables.find(tag);
    if (it == tables.end()) return {};
    return bytes.subspan(it->second.offset, it->second.length);
}

// Printable ASCII without the PDF delimiters, as a PostScript name may hold.
std::string cleanPostscriptName(const std::u16string& raw) {
    // For example, u"My Font(Bold)" gives "MyFontBold".
    std::string out;
    for (char16_t ch : raw) {
        if (ch < 0x21 || ch > 0x7E) continue;
        if (std::u16string_view(u"()<>[]{}/%#").find(ch) != std::u16string_view::npos) continue;
        out += static_cast<char>(ch);
    }
    return out;
}

// The name table header holds the record count at byte 2 and the string storage offset at byte 4.
// Its 12-byte records start at byte 6, with the name id at +6, the length at +8 and the offset
// into storage at +10. The first name-id-6 record whose cleaned text is non-empty wins, and
// "PagoraFont" is the fallback.
std::string postscriptNameOf(std::span<const std::uint8_t> nameTable) {
    if (nameTable.size() < 6) return "PagoraFont";
    const Bytes b(nameTable);
    const std::uint16_t count = b.u16(2);
    const std::size_t storage = b.u16(4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 6 + 12 * i;
        // A record list that runs past the table ends the search instead of throwing.
        if (at + 12 > b.size()) break;
        if (b.u16(at + 6) != 6) continue;
        const std::uint16_t platform = b.u16(at);
        const std::size_t length = b.u16(at + 8);
        const std::size_t offset = storage + b.u16(at + 10);
        // A string outside the table is skipped, so a later record can still supply the name.
        if (offset > b.size() || length > b.size() - offset) continue;
        std::u16string raw;
        // Platforms 0 and 3 store UTF-16BE, read in pairs, and an odd trailing byte is dropped.
        // Other platforms are read one byte per character, and cleanPostscriptName then drops
        // anything outside printable ASCII.
        if (platform == 3 || platform == 0) {
            for (std::size_t k = 0; k + 1 < length; k += 2)
                raw += static_cast<char16_t>(b.u16(offset + k));
        } else {
            for (std::size_t k = 0; k < length; ++k)
                raw += static_cast<char16_t>(b.u8(offset + k));
        }
        std::string clean = cleanPostscriptName(raw);
        if (!clean.empty()) return clean;
    }
    return "PagoraFont";
}

} // namespace

// Only the four-byte tag is tested; the face count and offsets are not read.
bool isFontCollection(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 't' && bytes[1] == 't' && bytes[2] == 'c' &&
           bytes[3] == 'f';
}

// Accepts sfnt version 0x00010000, 'OTTO' or 'true' at the face start. The 16-byte table records
// begin 12 bytes in, each holding its tag, then a checksum that is not read, then the offset at +8
// and the length at +12.
std::map<std::string, TableRecord> readTables(std::span<const std::uint8_t> bytes, int faceIndex) {
    const Bytes b(bytes);
    const std::size_t base = faceOffset(b, faceIndex);
    const std::uint32_t version = b.u32(base);
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */ &&
        version != 0x74727565 /* true */)
        throw FontError("Not an OpenType font");
    const std::size_t numTables = b.u16(base + 4);
    // The directory itself must lie inside the file, which bounds the loop below.
    b.sub(base + 12, numTables * 16);
    std::map<std::string, TableRecord> tables;
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t at = base + 12 + 16 * i;
        const std::string tag = tagAt(b, at);
        const TableRecord record{b.u32(at + 8), b.u32(at + 12)};
        // Offsets are measured from the start of the file, even for a face inside a collection, so
        // every table is checked against the whole file.
        if (record.offset > bytes.size() || record.length > bytes.size() - record.offset)
            throw FontError("Font table '" + tag + "' lies outside the file");
        // For a duplicated tag, emplace keeps the first record.
        tables.emplace(tag, record);
    }
    return tables;
}

std::optional<std::span<const std::uint8_t>> getTable(std::span<const std::uint8_t> bytes,
                                                      const std::string& tag, int faceIndex) {
    // The whole directory is read again on every call.
    const auto tables = readTables(bytes, faceIndex);
    const auto it = tables.find(tag);
    if (it == tables.end()) return std::nullopt;
    return bytes.subspan(it->second.offset, it->second.length);
}

SfntSummary parseSfnt(std::span<const std::uint8_t> bytes, int faceIndex) {
    SfntSummary s;
    s.tables = readTables(bytes, faceIndex);
    const Bytes file(bytes);
    // Only 'OTTO' means CFF outlines; 0x00010000 and 'true' both count as TrueType. faceOffset
    // cannot throw here because readTables has already accepted the same face.
    s.outlines =
        file.u32(faceOffset(file, faceIndex)) == 0x4F54544F ? Outlines::CFF : Outlines::TrueType;
    for (const char* tag : {"head", "maxp", "hhea", "hmtx"})
        if (!s.tables.count(tag))
            throw FontError(std::string("Font is missing required '") + tag + "' table");

    const Bytes head(tableSpan(bytes, s.tables, "head"));
    // The head table keeps unitsPerEm at byte 18 and the signed bbox xMin, yMin, xMax and yMax at
    // bytes 36 to 42.
    s.unitsPerEm = head.u16(18);
    // Throwing instead of storing means a returned summary always has a nonzero unitsPerEm.
    if (s.unitsPerEm == 0) throw FontError("Font has zero units per em");
    s.bbox = {head.i16(36), head.i16(38), head.i16(40), head.i16(42)};

    const Bytes maxp(tableSpan(bytes, s.tables, "maxp"));
    // numGlyphs sits at byte 4 in both maxp versions.
    s.numGlyphs = maxp.u16(4);

    const Bytes hhea(tableSpan(bytes, s.tables, "hhea"));
    s.ascender = hhea.i16(4);
    s.descender = hhea.i16(6);
    // The count of full advance-and-side-bearing records in hmtx.
    const std::size_t numberOfHMetrics = hhea.u16(34);

    const auto os2Span = tableSpan(bytes, s.tables, "OS/2");
    const Bytes os2(os2Span);
    // OS/2 bytes 68 and 70 are sTypoAscender and sTypoDescender. They only replace hhea values
    // that are zero.
    if (os2Span.size() >= 72) {
        if (s.ascender == 0) s.ascender = os2.i16(68);
        if (s.descender == 0) s.descender = os2.i16(70);
    }
    // sCapHeight, at byte 88, exists from OS/2 version 2. Otherwise the cap height falls back to
    // 0.7 × ascender rounded half up: an ascender of 715 gives floor(500.5 + 0.5) = 501. The size
    // test comes first, so an absent OS/2 table is never read.
    if (os2Span.size() >= 90 && os2.u16(0) >= 2)
        s.capHeight = os2.i16(88);
    else
        s.capHeight = static_cast<int>(std::floor(s.ascender * 0.7 + 0.5));
    // usWeightClass; without OS/2, the default 400 stays.
    if (os2Span.size() >= 6) s.weight = os2.u16(4);

    const auto postSpan = tableSpan(bytes, s.tables, "post");
    if (postSpan.size() >= 16) {
        const Bytes post(postSpan);
        // italicAngle is 16.16 fixed point: 0xFFF40000 gives -12.0.
        s.italicAngle = static_cast<std::int32_t>(post.u32(4)) / 65536.0;
        s.isFixedPitch = post.u32(12) != 0;
    }
    s.postscriptName = postscriptNameOf(tableSpan(bytes, s.tables, "name"));

    const auto hmtxSpan = tableSpan(bytes, s.tables, "hmtx");
    const Bytes hmtx(hmtxSpan);
    // Caps the walk at the records the header claims, the records that actually fit (4 bytes each)
    // and the glyph count.
    const std::size_t metrics =
        std::min({numberOfHMetrics, hmtxSpan.size() / 4, static_cast<std::size_t>(s.numGlyphs)});
    s.advances.resize(static_cast<std::size_t>(s.numGlyphs), 0);
    int last = 0;
    // Glyphs past the last full record repeat its advance. With 3 metrics and 5 glyphs, the
    // advances are a0, a1, a2, a2, a2. With no metrics, every advance is 0. The read at 4 × g
    // takes the advance and skips the side bearing.
    for (std::size_t g = 0; g < s.advances.size(); ++g) {
        if (g < metrics) last = hmtx.u16(4 * g);
        s.advances[g] = last;
    }
    return s;
}

std::unordered_map<std::uint32_t, char32_t> reverseCmap(std::span<const std::uint8_t> bytes,
                                                        int faceIndex) {
    std::unordered_map<std::uint32_t, char32_t> result;
    const auto cmapSpan = getTable(bytes, "cmap", faceIndex);
    // No cmap, or one too short for its header, gives an empty map.
    if (!cmapSpan || cmapSpan->size() < 4) return result;
    const Bytes cmap(*cmapSpan);
    const std::size_t count = cmap.u16(2);

    // 1. Rank the subtables and keep the first of the best rank.
    std::size_t best = 0;
    int bestRank = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Encoding records are 8 bytes each: platform, encoding, and a 32-bit subtable offset
        // measured from the start of cmap.
        const std::size_t at = 4 + 8 * i;
        if (at + 8 > cmap.size()) break;
        const std::uint16_t platform = cmap.u16(at);
        const std::uint16_t encoding = cmap.u16(at + 2);
        const std::size_t offset = cmap.u32(at + 4);
        if (offset + 2 > cmap.size()) continue;
        const std::uint16_t format = cmap.u16(offset);
        int rank = 0;
        // Format 12 on any platform ranks 3. Format 4 under platform 0 or 3 with a nonzero
        // encoding ranks 2. Any other format 4, such as Windows encoding 0, ranks 1. The strict
        // comparison keeps the first subtable of the top rank.
        if (format == 12)
            rank = 3;
        else if (format == 4 && (platform == 3 || platform == 0) && encoding != 0)
            rank = 2;
        else if (format == 4)
            rank = 1;
        if (rank > bestRank) {
            bestRank = rank;
            best = offset;
        }
    }
    // No format 4 or 12 subtable was found, so the map stays empty.
    if (bestRank == 0) return result;

    // 2. Walk its mappings, keeping the first code point of every glyph. A valid table maps
    //    each Unicode code point at most once, so more steps than there are code points mean
    //    overlapping or damaged ranges and the walk stops there. Glyph ids have 16 bits: a
    //    group running past 65535 names no glyph there, and recording those would let a few
    //    bytes fill the map with a million entries.
    constexpr std::size_t kMaxSteps = 0x110000;
    std::size_t steps = 0;
    auto record = [&result](std::uint32_t glyph, char32_t cp) {
        // try_emplace keeps the first code point reached for each glyph in walk order.
        if (glyph != 0 && glyph <= 0xFFFF) result.try_emplace(glyph, cp);
    };
    if (cmap.u16(best) == 12) {
        // The format 12 header holds numGroups at +12. Its groups are 12 bytes from +16: start
        // code, end code and start glyph.
        const std::size_t groups = cmap.u32(best + 12);
        for (std::size_t g = 0; g < groups && steps < kMaxSteps; ++g) {
            const std::size_t at = best + 16 + 12 * g;
            if (at + 12 > cmap.size()) break;
            const std::uint32_t start = cmap.u32(at);
            std::uint32_t end = cmap.u32(at + 4);
            const std::uint32_t startGlyph = cmap.u32(at + 8);
            if (start > 0x10FFFF || end < start) continue;
            // A group covers at most 65536 code points and none past 0x10FFFF. Start 0x10000 with
            // end 0xFFFFFFFF becomes end 0x1FFFF. Because start ≤ 0x10FFFF here, start + 65535
            // cannot overflow.
            end = std::min({end, start + 65535u, 0x10FFFFu});
            for (std::uint32_t cp = start; cp <= end && steps < kMaxSteps; ++cp, ++steps)
                record(startGlyph + (cp - start), static_cast<char32_t>(cp));
        }
        return result;
    }
    // In format 4, the header gives twice the segment count at +6. The endCode array starts at
    // +14, and a 2-byte pad separates it from the startCode, idDelta and idRangeOffset arrays.
    // With 4 segments, these arrays start at +14, +24, +32 and +40.
    const std::size_t segCount = cmap.u16(best + 6) / 2;
    const std::size_t endCodes = best + 14;
    const std::size_t startCodes = endCodes + 2 * segCount + 2;
    const std::size_t deltas = startCodes + 2 * segCount;
    const std::size_t rangeOffsets = deltas + 2 * segCount;
    for (std::size_t i = 0; i < segCount && steps < kMaxSteps; ++i) {
        const std::uint32_t end = cmap.u16(endCodes + 2 * i);
        const std::uint32_t start = cmap.u16(startCodes + 2 * i);
        const std::uint16_t delta = cmap.u16(deltas + 2 * i);
        const std::size_t rangeAt = rangeOffsets + 2 * i;
        const std::uint16_t rangeOffset = cmap.u16(rangeAt);
        // Skips the final 0xFFFF segment and inverted segments.
        if (start == 0xFFFF || end < start) continue;
        for (std::uint32_t cp = start; cp <= end && steps < kMaxSteps; ++cp, ++steps) {
            std::uint32_t glyph = 0;
            if (rangeOffset == 0) {
                // The delta is added modulo 65536: cp 0x41 with delta 0xFFE3 (−29) gives glyph
                // 0x24.
                glyph = (cp + delta) & 0xFFFF;
            } else {
                // idRangeOffset counts from its own slot in the table, so its slot address plus
                // the offset plus 2 × (cp − start) lands in the glyph id array. A slot past the
                // table ends this segment.
                const std::size_t at = rangeAt + rangeOffset + 2 * (cp - start);
                if (at + 2 > cmap.size()) break;
                glyph = cmap.u16(at);
                // A zero in the array means no glyph, so the delta is applied only to nonzero
                // entries.
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            record(glyph, static_cast<char32_t>(cp));
        }
    }
    return result;
}

namespace {

// items is filled only when readIndex is asked for them; count and end are always set.
struct CffIndex {
    std::size_t count = 0;
    std::size_t end = 0;                                    // first byte after the INDEX
    std::vector<std::pair<std::size_t, std::size_t>> items; // [start, end) of each element
};

// An INDEX: 16-bit count, offset size, count + 1 offsets relative to the byte before the data.
CffIndex readIndex(const Bytes& b, std::size_t at, bool wantItems) {
    CffIndex index;
    index.count = b.u16(at);
    // An empty INDEX is only its 2-byte count, with no offset size or offsets.
    if (index.count == 0) {
        index.end = at + 2;
        return index;
    }
    const int offSize = b.u8(at + 2);
    if (offSize < 1 || offSize > 4) throw FontError("CFF: bad offset size");
    const std::size_t offsets = at + 3;
    // Offsets start at 1, so the data base is the byte before the data. With count 2 and offSize 1
    // at byte 0, the offsets fill bytes 3–5, the base is byte 5, and offset 1 names byte 6.
    const std::size_t dataBase =
        offsets + (index.count + 1) * static_cast<std::size_t>(offSize) - 1;
    auto offsetAt = [&](std::size_t i) {
        return b.uN(offsets + i * static_cast<std::size_t>(offSize), offSize);
    };
    // The final offset marks the end of the data and so of the INDEX.
    const std::size_t last = offsetAt(index.count);
    index.end = dataBase + last;
    if (index.end > b.size()) throw FontError("CFF: INDEX lies outside the table");
    if (wantItems) {
        for (std::size_t i = 0; i < index.count; ++i) {
            const std::size_t s = dataBase + offsetAt(i), e = dataBase + offsetAt(i + 1);
            // Each element must start no later than it ends and finish within the INDEX.
            if (s > e || e > index.end) throw FontError("CFF: bad INDEX offsets");
            index.items.emplace_back(s, e);
        }
    }
    return index;
}

} // namespace

std::optional<std::vector<std::uint32_t>> cffGidToCid(std::span<const std::uint8_t> cff) {
    const Bytes b(cff);
    // 1. Skip the header and the Name INDEX; read the first Top DICT.
    const std::size_t nameIndex = b.u8(2);
    const CffIndex names = readIndex(b, nameIndex, false);
    const CffIndex topDicts = readIndex(b, names.end, true);
    if (topDicts.items.empty()) throw FontError("CFF: no Top DICT");
    const auto [dictStart, dictEnd] = topDicts.items.front();

    // 2. Collect the operators we need: ROS (12 30), CharStrings (17), charset (15).
    bool ros = false;
    long charStrings = -1, charset = 0;
    std::vector<long> operands;
    for (std::size_t p = dictStart; p < dictEnd;) {
        const std::uint8_t v = b.u8(p);
        // Bytes 0–21 are operators that consume the gathered operands. Escape byte 12 folds its
        // next byte in as 1200 + b, so ROS, which is 12 30, becomes 1230. Operand bytes: 28 is a
        // 2-byte signed number, 29 a 4-byte one, and 30 a real. Bytes 32–246 stand for v − 139,
        // giving −107 to 107. Bytes 247–250 with one more byte give 108 to 1131 (0xF7 0x00 gives
        // 108), and 251–254 give the matching negatives. Bytes 22–27, 31 and 255 are rejected.
        if (v <= 21) {
            int op = v;
            ++p;
            if (v == 12) op = 1200 + b.u8(p++);
            if (op == 1230) ros = true;
            // CharStrings and charset each take the last operand before the operator as their
            // offset within the CFF table.
            if (op == 17 && !operands.empty()) charStrings = operands.back();
            if (op == 15 && !operands.empty()) charset = operands.back();
            operands.clear();
        } else if (v == 28) {
            operands.push_back(b.i16(p + 1));
            p += 3;
        } else if (v == 29) {
            operands.push_back(static_cast<std::int32_t>(b.u32(p + 1)));
            p += 5;
        } else if (v == 30) {
            // A real number: nibbles up to the end nibble 0xF; its value is not needed here.
            ++p;
            while (true) {
                const std::uint8_t n = b.u8(p++);
                // The real ends at the first nibble 0xF in either half of a byte.
                if ((n & 0x0F) == 0x0F || (n >> 4) == 0x0F) break;
            }
            operands.push_back(0);
        } else if (v >= 32 && v <= 246) {
            operands.push_back(v - 139);
            ++p;
        } else if (v >= 247 && v <= 250) {
            operands.push_back((v - 247) * 256 + b.u8(p + 1) + 108);
            p += 2;
        } else if (v >= 251 && v <= 254) {
            operands.push_back(-(v - 251) * 256 - b.u8(p + 1) - 108);
            p += 2;
        } else {
            throw FontError("CFF: bad DICT data");
        }
    }
    // Without an ROS operator the font is not CID-keyed, so there is no map.
    if (!ros) return std::nullopt;
    if (charStrings <= 0) throw FontError("CFF: no CharStrings");

    // 3. The glyph count and the charset.
    const std::size_t glyphs = readIndex(b, static_cast<std::size_t>(charStrings), false).count;
    std::vector<std::uint32_t> cids(glyphs, 0);
    // Charset values 0, 1 and 2 name predefined charsets rather than offsets; here each glyph's
    // CID is its own glyph id.
    if (charset >= 0 && charset <= 2) {
        for (std::size_t g = 0; g < glyphs; ++g)
            cids[g] = static_cast<std::uint32_t>(g);
        return cids;
    }
    std::size_t p = static_cast<std::size_t>(charset);
    const std::uint8_t format = b.u8(p++);
    // Glyph 0 keeps CID 0 and is not listed in a custom charset, so the walk starts at glyph 1.
    std::size_t gid = 1;
    if (format == 0) {
        for (; gid < glyphs; ++gid, p += 2)
            cids[gid] = b.u16(p);
    } else if (format == 1 || format == 2) {
        while (gid < glyphs) {
            const std::uint32_t first = b.u16(p);
            const std::size_t left = format == 1 ? b.u8(p + 2) : b.u16(p + 2);
            p += format == 1 ? 3 : 4;
            for (std::size_t k = 0; k <= left && gid < glyphs; ++k, ++gid)
                cids[gid] = first + static_cast<std::uint32_t>(k);
        }
    } else {
        throw FontError("CFF: unknown charset format " + std::to_string(format));
    }
    return cids;
}

} // namespace pagora::output
