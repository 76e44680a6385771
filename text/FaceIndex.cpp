/*
 * Reads and writes a tab-separated index of font faces. describeFontFile sniffs each face in a
 * font file's bytes and gathers the code points that map to a real glyph. formatFaceIndex writes a
 * header line, a column line and one 23-field line per face, and parseFaceIndex reads that text
 * back, checking every field and refusing the whole text at its first bad line. Coverage is kept
 * as ascending, disjoint code-point ranges written in hex, which covers searches by binary search.
 * Caps on faces and ranges bound the work done on a large index.
 */
#include "text/FaceIndex.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <hb.h>

#include "model/Json.h"
#include "text/FontSniffer.h"

namespace pagora::text {

namespace {

constexpr std::string_view kHeader = "# pagora face index 1";
// This must equal the number of fields formatFaceIndex writes per line, because parseFaceIndex
// refuses any other count.
constexpr std::size_t kColumns = 23;
constexpr std::size_t kMaxFaces = 10'000;
// The cap counts ranges across the whole index, not per face: one budget is passed through
// readCoverage for every line.
constexpr std::size_t kMaxRanges = 1'000'000;

std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // An empty line or a trailing tab still yields a last, empty field, so "a\t" gives two
        // fields; parseFaceIndex depends on this count.
        fields.push_back(line.substr(start, tab == line.npos ? line.npos : tab - start));
        if (tab == line.npos) return fields;
        start = tab + 1;
    }
}

template <typename Int> Int readInt(std::string_view text, int base = 10) {
    Int value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be consumed, so "12x" fails because end stops at the x, and so does the
    // empty string.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw FontError("not a whole number: \"" + std::string(text.substr(0, 40)) + "\"");
    return value;
}

double readReal(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw FontError("not a number: \"" + std::string(text.substr(0, 40)) + "\"");
    return value;
}

// Names go into tab-separated lines; a font name holding a tab or line break would break the
// line apart, so such characters are written as blanks (no shipped font has any).
std::string field(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

std::string hex(char32_t value) {
    char buffer[16];
    // Writes lower-case hex with no prefix, which readCoverage reads back with base 16; for
    // example 0x1F600 becomes "1f600".
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(value));
    return buffer;
}

CodePointRanges readCoverage(std::string_view text, std::size_t& budget) {
    CodePointRanges ranges;
    if (text.empty()) return ranges;
    std::size_t start = 0;
    // Each comma-separated item is either one hex code point or a first-last pair. An empty item,
    // such as one left by a trailing comma, fails in readInt.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item =
            text.substr(start, comma == text.npos ? text.npos : comma - start);
        const std::size_t dash = item.find('-');
        const char32_t first = readInt<std::uint32_t>(item.substr(0, dash), 16);
        const char32_t last =
            dash == item.npos ? first : readInt<std::uint32_t>(item.substr(dash + 1), 16);
        // Ranges must rise and must not touch earlier ones. "41-5a,61" passes, while "61,41" or
        // "41-5a,5a" throws, which keeps covers' binary search valid.
        if (last < first || last > 0x10FFFF || (!ranges.empty() && first <= ranges.back().second))
            throw FontError("coverage ranges out of order");
        // The shared budget is spent only after an item validates, and the error is raised on the
        // first range past the cap.
        if (budget == 0) throw FontError("too many coverage ranges");
        --budget;
        ranges.emplace_back(first, last);
        if (comma == text.npos) break;
        start = comma + 1;
    }
    return ranges;
}

} // namespace

bool covers(const CodePointRanges& ranges, char32_t codePoint) {
    const auto it = std::upper_bound(
        ranges.begin(), ranges.end(), codePoint,
        [](char32_t value, const std::pair<char32_t, char32_t>& r) { return value < r.first; });
    // upper_bound finds the first range that starts above codePoint, so only the range before it
    // can hold it. With {41-5a, 61-7a}, 0x60 lands before 61-7a, and its predecessor ends at 5a,
    // so the answer is false.
    return it != ranges.begin() && codePoint <= std::prev(it)->second;
}

CodePointRanges faceCoverage(hb_face_t* face) {
    hb_set_t* unicodes = hb_set_create();
    hb_face_collect_unicodes(face, unicodes);
    hb_font_t* font = hb_font_create(face);
    CodePointRanges ranges;
    hb_codepoint_t cp = HB_SET_VALUE_INVALID;
    while (hb_set_next(unicodes, &cp)) {
        // The registry answers with the nominal glyph; a cmap entry that maps to glyph 0 draws
        // nothing and so is not covered.
        hb_codepoint_t glyph = 0;
        if (!hb_font_get_nominal_glyph(font, cp, &glyph) || glyph == 0) continue;
        // hb_set_next yields code points in ascending order, so one just past the last range's end
        // extends that range. Any gap, including a skipped glyph-0 entry, starts a new range.
        if (!ranges.empty() && ranges.back().second + 1 == cp)
            ranges.back().second = cp;
        else
            ranges.emplace_back(cp, cp);
    }
    hb_font_destroy(font);
    hb_set_destroy(unicodes);
    return ranges;
}

std::vector<IndexedFace> describeFontFile(std::span<const std::uint8_t> bytes, std::string file) {
    const std::vector<FaceInfo> infos = sniffFont(bytes);
    // In read-only mode the blob borrows the bytes without copying. The bytes must therefore
    // outlive every face made from it here, and each face is destroyed before the blob.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    std::vector<IndexedFace> faces;
    for (const FaceInfo& info : infos) {
        hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(info.faceIndex));
        faces.push_back({file, bytes.size(), info, faceCoverage(face)});
        hb_face_destroy(face);
    }
    hb_blob_destroy(blob);
    return faces;
}

std::string formatFaceIndex(const std::vector<IndexedFace>& faces) {
    std::string out(kHeader);
    out += "\n# file\tsize\tface\tfamily\tlegacyFamily\tfullName\tpostscriptName\tweight\tstyle"
           "\tunitsPerEm\tascender\tdescender\tlineGap\tcapHeight\txHeight\tunderlinePosition"
           "\tunderlineThickness\tstrikeoutPosition\tstrikeoutThickness\titalicAngle\tisCFF"
           "\twinMetrics\tcoverage\n";
    for (const IndexedFace& face : faces) {
        const FaceInfo& i = face.info;
        // The order here defines the columns that parseFaceIndex reads by position. Names pass
        // through field, so a tab in a family name becomes a blank and cannot shift the columns.
        const std::vector<std::string> fields = {
            field(face.file),
            std::to_string(face.size),
            std::to_string(i.faceIndex),
            field(i.family),
            field(i.legacyFamily),
            field(i.fullName),
            field(i.postscriptName),
            std::to_string(i.weight),
            styleName(i.style),
            std::to_string(i.unitsPerEm),
            std::to_string(i.ascender),
            std::to_string(i.descender),
            std::to_string(i.lineGap),
            std::to_string(i.capHeight),
            std::to_string(i.xHeight),
            std::to_string(i.underlinePosition),
            std::to_string(i.underlineThickness),
            std::to_string(i.strikeoutPosition),
            std::to_string(i.strikeoutThickness),
            model::formatNumber(i.italicAngle),
            i.isCFF ? "1" : "0",
            i.winMetrics ? std::to_string(i.winMetrics->ascent) + "," +
                               std::to_string(i.winMetrics->descent) + "," +
                               std::to_string(i.winMetrics->lineGap)
                         : "-",
            [&] {
                std::string ranges;
                for (const auto& [first, last] : face.coverage) {
                    if (!ranges.empty()) ranges += ',';
                    ranges += hex(first);
                    // A single code point is written without a dash: 41-41 becomes "41", while
                    // 41-5a stays "41-5a".
                    if (last != first) ranges += '-' + hex(last);
                }
                return ranges;
            }(),
        };
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f) out += '\t';
            out += fields[f];
        }
        out += '\n';
    }
    return out;
}

std::vector<IndexedFace> parseFaceIndex(std::string_view text) {
    std::vector<IndexedFace> faces;
    std::size_t rangeBudget = kMaxRanges;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    bool sawHeader = false;
    while (start < text.size()) {
        // A last line without a newline ends at the text's end; start then moves past text.size()
        // and the loop stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) throw FontError("FACES.tsv: not a face index of this version");
            sawHeader = true;
            continue;
        }
        // Blank lines and lines starting with '#' are skipped, including the column line that
        // formatFaceIndex writes.
        if (line.empty() || line.front() == '#') continue;
        try {
            const std::vector<std::string_view> f = splitTabs(line);
            if (f.size() != kColumns)
                throw FontError("expected " + std::to_string(kColumns) + " fields, found " +
                                std::to_string(f.size()));
            if (faces.size() == kMaxFaces) throw FontError("too many faces");
            IndexedFace face;
            face.file = std::string(f[0]);
            // Names must be bare file names, so any slash or ".." is refused; both "a/b.ttf" and
            // "x..ttf" fail.
            if (face.file.empty() || face.file.find('/') != face.file.npos ||
                face.file.find("..") != face.file.npos)
                throw FontError("bad file name");
            face.size = readInt<std::uint64_t>(f[1]);
            FaceInfo& i = face.info;
            i.faceIndex = readInt<int>(f[2]);
            i.family = std::string(f[3]);
            i.legacyFamily = std::string(f[4]);
            i.fullName = std::string(f[5]);
            i.postscriptName = std::string(f[6]);
            i.weight = readInt<int>(f[7]);
            if (f[8] != "normal" && f[8] != "italic") throw FontError("bad style");
            i.style = f[8] == "italic" ? model::FontStyle::Italic : model::FontStyle::Normal;
            i.unitsPerEm = readInt<int>(f[9]);
            i.ascender = readInt<int>(f[10]);
            i.descender = readInt<int>(f[11]);
            i.lineGap = readInt<int>(f[12]);
            i.capHeight = readInt<int>(f[13]);
            i.xHeight = readInt<int>(f[14]);
            i.underlinePosition = readInt<int>(f[15]);
            i.underlineThickness = readInt<int>(f[16]);
            i.strikeoutPosition = readInt<int>(f[17]);
            i.strikeoutThickness = readInt<int>(f[18]);
            i.italicAngle = readReal(f[19]);
            if (f[20] != "0" && f[20] != "1") throw FontError("bad isCFF");
            i.isCFF = f[20] == "1";
            if (f[21] != "-") {
                const std::vector<std::string_view> w = [&] {
                    std::vector<std::string_view> parts;
                    std::size_t at = 0;
                    // The text is split into at most three comma parts; fewer than three, as in
                    // "1,2", fails the size check below.
                    for (int k = 0; k < 3; ++k) {
                        const std::size_t comma = f[21].find(',', at);
                        parts.push_back(
                            f[21].substr(at, comma == f[21].npos ? f[21].npos : comma - at));
                        if (comma == f[21].npos) break;
                        at = comma + 1;
                    }
                    return parts;
                }();
                if (w.size() != 3) throw FontError("bad winMetrics");
                i.winMetrics =
                    WinMetrics{readInt<int>(w[0]), readInt<int>(w[1]), readInt<int>(w[2])};
            }
            // The same sanity bounds the sniffer guarantees for faces read from files.
            if (i.family.empty() || i.weight < 1 || i.weight > 1000 || i.unitsPerEm < 16 ||
                i.unitsPerEm > 16384 || i.faceIndex < 0 || i.descender > 0)
                throw FontError("values out of range");
            // Coverage is read last, after the range checks, and spends the budget shared with
            // earlier lines.
            face.coverage = readCoverage(f[22], rangeBudget);
            faces.push_back(std::move(face));
        } catch (const FontError& e) {
            throw FontError("FACES.tsv line " + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    // Empty text never enters the loop, so the missing header is reported here instead of by the
    // line-1 check.
    if (!sawHeader) throw FontError("FACES.tsv: empty");
    return faces;
}

} // namespace pagora::text
