/*
 * Decodes HTML character references in UTF-8 markup text. decodeEntities copies the text between
 * ampersands and asks decodeOne to read each reference. decodeOne either appends the decoded
 * character through appendUtf8 or reports zero bytes used, and then the ampersand is kept
 * literally. Named references come from a Latin-1 name list indexed by code point plus a table of
 * others. Numeric ones are range-checked, and 0x80 to 0x9F are remapped through the Windows-1252
 * table.
 */
#include "markup/MarkupParser.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pagora::markup {

namespace {

struct NamedEntity {
    std::string_view name;
    char32_t cp;
};

// U+00A0 to U+00FF in order.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr NamedEntity kOtherNames[] = {
    {"amp", U'&'},     {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},
    {"apos", U'\''},   {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},
    {"bdquo", 0x201E}, {"hellip", 0x2026}, {"bull", 0x2022},   {"trade", 0x2122},
    {"euro", 0x20AC},  {"dagger", 0x2020}, {"Dagger", 0x2021}, {"permil", 0x2030},
    {"prime", 0x2032}, {"Prime", 0x2033},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"ensp", 0x2002},  {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},
    {"zwj", 0x200D},   {"lrm", 0x200E},    {"rlm", 0x200F},    {"OElig", 0x0152},
    {"oelig", 0x0153}, {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Yuml", 0x0178},
    {"fnof", 0x0192},  {"circ", 0x02C6},   {"tilde", 0x02DC},  {"larr", 0x2190},
    {"rarr", 0x2192},  {"uarr", 0x2191},   {"darr", 0x2193},   {"harr", 0x2194},
    {"minus", 0x2212}, {"le", 0x2264},     {"ge", 0x2265},     {"ne", 0x2260},
    {"infin", 0x221E}, {"alpha", 0x03B1},  {"beta", 0x03B2},   {"gamma", 0x03B3},
    {"delta", 0x03B4}, {"pi", 0x03C0},     {"mu", 0x03BC},     {"Omega", 0x03A9},
    {"check", 0x2713}, {"star", 0x2606}};

// Windows-1252 for 0x80–0x9F; the five undefined positions keep their code point.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t lookupName(std::string_view name) {
    // Linear scan, Latin-1 names first, where the index gives the code point: "copy" at index 9
    // yields U+00A9. Zero means not found, a value neither table holds.
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
        if (kLatin1Names[i] == name) return static_cast<char32_t>(0xA0 + i);
    for (const NamedEntity& e : kOtherNames)
        if (e.name == name) return e.cp;
    return 0;
}

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the reference starting at text[i] == '&'. Returns the number of bytes consumed, or 0
// when the text there is not a reference and stays as written.
std::size_t decodeOne(std::string_view text, std::size_t i, std::string& out) {
    std::size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const std::size_t digitsStart = j;
        std::uint64_t value = 0;
        bool overflow = false;
        while (j < text.size()) {
            const int d =
                hex ? hexValue(text[j]) : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
            if (d < 0) break;
            value = value * (hex ? 16 : 10) + static_cast<unsigned>(d);
            // Clamping at 0x110000 once past U+10FFFF keeps a long digit run from overflowing the
            // 64-bit accumulator, while the flag makes it decode as U+FFFD.
            if (value > 0x10FFFF) overflow = true, value = 0x110000;
            ++j;
        }
        // No digits, as in "&#;" or "&#x;", means no reference, so the text stays as written.
        if (j == digitsStart) return 0;
        // The semicolon is optional: "&#65" and "&#65;" both give "A", using 4 and 5 bytes.
        if (j < text.size() && text[j] == ';') ++j;
        char32_t cp = static_cast<char32_t>(value);
        // Zero, out-of-range values and surrogates become U+FFFD; values 0x80 to 0x9F are read as
        // Windows-1252.
        if (overflow || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        else if (cp >= 0x80 && cp <= 0x9F)
            cp = kWindows1252High[cp - 0x80];
        appendUtf8(out, cp);
        return j - i;
    }
    // A name is read as up to eight ASCII letters or digits and must match an entry exactly, with
    // no prefix match. "&ampx" reads "ampx", finds nothing and stays as written, while "&amp"
    // without a semicolon decodes.
    while (j < text.size() && isAsciiAlnum(text[j]) && j - i <= 8)
        ++j;
    if (j == i + 1) return 0;
    const char32_t cp = lookupName(text.substr(i + 1, j - i - 1));
    if (cp == 0) return 0;
    if (j < text.size() && text[j] == ';') ++j;
    appendUtf8(out, cp);
    return j - i;
}

} // namespace

void appendUtf8(std::string& out, char32_t cp) {
    // Out-of-range values and surrogates are replaced before encoding, so every branch below
    // writes well-formed UTF-8.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Example: U+00E9 takes this branch, giving 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        // decodeOne appends nothing when it returns 0. Only the ampersand is copied and the scan
        // resumes after it, so "a & b" and unknown names pass through unchanged.
        const std::size_t used = decodeOne(text, amp, out);
        if (used == 0) {
            out += '&';
            i = amp + 1;
        } else {
            i = amp + used;
        }
    }
    return out;
}

} // namespace pagora::markup
