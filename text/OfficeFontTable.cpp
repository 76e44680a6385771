/*
 * Holds a fixed table of office font families and answers lookups on it by normalised name. Each
 * lookup first runs normalizeFamily, which collapses white space and lower-cases through ICU, then
 * scans the table in order for an equal key. When no row matches, classifyFamily falls back to
 * regular expressions over the normalised name. substituteFamilies merges a row's substitutes with
 * the shipped family of the resulting class. The table and the compiled patterns are
 * function-local statics built on first use.
 */
#include "text/OfficeFontTable.h"

#include <algorithm>
#include <regex>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace pagora::text {

namespace {

using G = GenericClass;
using List = std::vector<std::string_view>;

// head is taken by value and extended, so a row can put one more preferred name in front of a
// shared list without changing that list.
List concat(List head, const List& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Shared substitute lists in order of preference, spelled as the families are named.
// substituteFamilies normalises them only to detect duplicates and returns them in this spelling.
const List PALATINO{"Palatino Linotype", "Book Antiqua", "Palatino",
                    "TeX Gyre Pagella",  "P052",         "URW Palladio L"};
const List TIMES{"Liberation Serif",   "Tinos",          "Times New Roman", "Times", "Nimbus Roman",
                 "Nimbus Roman No9 L", "TeX Gyre Termes"};
const List ARIAL{"Liberation Sans", "Arimo",         "Arial",         "Helvetica",
                 "Nimbus Sans",     "Nimbus Sans L", "TeX Gyre Heros"};
const List COURIER{"Liberation Mono", "Cousine",        "Courier New",
                   "Courier",         "Nimbus Mono PS", "Nimbus Mono L"};

// Positional shorthand for a row's metrics: ascent, descent, gap, as ratios of the em. Rows
// written {} have no known metrics.
LineMetrics m(double ascent, double descent, double gap) {
    return {ascent, descent, gap};
}

// Keys must already be in normalised form (lower case, single blanks), because findOfficeFont
// compares them with normalizeFamily's output by plain equality. A key written with a capital or a
// double blank could never match.
const std::vector<OfficeFont>& table() {
    static const std::vector<OfficeFont> rows{
        {"times new roman", G::Serif, TIMES, m(0.8911, 0.2163, 0.0425)},
        {"times", G::Serif, concat({"Times New Roman"}, TIMES), {}},
        {"book antiqua", G::Serif, PALATINO, m(0.9604, 0.2822, 0)},
        {"palatino linotype", G::Serif, PALATINO, m(1.0498, 0.2993, 0)},
        {"palatino", G::Serif, PALATINO, {}},
        {"cambria", G::Serif, {"Caladea"}, m(0.9502, 0.2222, 0)},
        {"georgia", G::Serif, {"Gelasio"}, m(0.917, 0.2192, 0)},
        {"garamond",
         G::Serif,
         {"EB Garamond", "Adobe Garamond Pro", "Garamond Premier Pro"},
         m(0.8618, 0.2632, 0)},
        {"century schoolbook",
         G::Serif,
         {"C059", "TeX Gyre Schola", "Century Schoolbook L", "New Century Schoolbook"},
         m(0.9858, 0.2158, 0.0005)},
        {"century",
         G::Serif,
         {"Century Schoolbook", "C059", "TeX Gyre Schola", "Century Schoolbook L"},
         m(0.9858, 0.2158, 0.0005)},
        {"bookman old style",
         G::Serif,
         {"URW Bookman", "TeX Gyre Bonum", "Bookman", "URW Bookman L"},
         m(0.894, 0.231, 0.0488)},
        {"constantia", G::Serif, {}, m(0.9521, 0.2686, 0)},
        {"goudy old style", G::Serif, {"Sorts Mill Goudy"}, m(0.875, 0.2373, 0.0879)},
        {"perpetua", G::Serif, {}, m(0.8198, 0.3262, 0)},
        {"rockwell", G::Serif, {}, m(0.9458, 0.2285, 0)},
        {"baskerville old face",
         G::Serif,
         {"Baskerville", "Libre Baskerville"},
         m(0.8813, 0.2593, 0)},
        {"calisto mt", G::Serif, {}, m(0.9248, 0.2295, 0)},
        {"ms serif", G::Serif, concat({"Times New Roman"}, TIMES), {}},
        {"arial", G::SansSerif, ARIAL, m(0.9053, 0.2119, 0.0327)},
        {"helvetica", G::SansSerif, concat({"Arial"}, ARIAL), {}},
        {"helvetica neue", G::SansSerif, concat({"Helvetica"}, ARIAL), {}},
        {"arial narrow",
         G::SansSerif,
         {"Liberation Sans Narrow", "Nimbus Sans Narrow"},
         m(0.9219, 0.2104, 0.0151)},
        {"calibri", G::SansSerif, {"Carlito"}, m(0.9521, 0.2686, 0)},
        {"candara", G::SansSerif, {}, m(0.9521, 0.2686, 0)},
        {"corbel", G::SansSerif, {}, m(0.9521, 0.2686, 0)},
        {"century gothic",
         G::SansSerif,
         {"URW Gothic", "TeX Gyre Adventor", "URW Gothic L"},
         m(0.9712, 0.2202, 0.0347)},
        {"verdana", G::SansSerif, {"DejaVu Sans", "Bitstream Vera Sans"}, m(1.0054, 0.21, 0)},
        {"tahoma", G::SansSerif, {"Verdana", "DejaVu Sans"}, m(1.0005, 0.2065, 0)},
        {"trebuchet ms", G::SansSerif, {}, m(0.939, 0.2222, 0)},
        {"franklin gothic book", G::SansSerif, {"Libre Franklin"}, m(0.9165, 0.2173, 0)},
        {"gill sans mt", G::SansSerif, {"Gill Sans"}, m(0.9292, 0.2305, 0)},
        {"lucida sans unicode",
         G::SansSerif,
         {"Lucida Grande", "Lucida Sans"},
         m(1.0967, 0.4399, 0)},
        {"comic sans ms", G::SansSerif, {"Comic Neue", "Chalkboard SE"}, m(1.1021, 0.2915, 0)},
        {"impact", G::SansSerif, {}, m(1.0088, 0.2109, 0)},
        {"segoe ui", G::SansSerif, {"Selawik", "Open Sans"}, {}},
        {"ms sans serif", G::SansSerif, concat({"Microsoft Sans Serif"}, ARIAL), {}},
        {"microsoft sans serif", G::SansSerif, ARIAL, {}},
        {"leelawadee ui", G::SansSerif, {"Leelawadee", "Thonburi", "Tahoma"}, m(1.0791, 0.251, 0)},
        {"leelawadee", G::SansSerif, {"Leelawadee UI", "Thonburi", "Tahoma"}, {}},
        {"courier new", G::Monospace, COURIER, m(0.8325, 0.3003, 0)},
        {"courier", G::Monospace, concat({"Courier New"}, COURIER), {}},
        {"consolas",
         G::Monospace,
         {"Inconsolata", "Menlo", "DejaVu Sans Mono"},
         m(0.9199, 0.251, 0)},
        {"lucida console", G::Monospace, {"Menlo", "DejaVu Sans Mono"}, m(0.7891, 0.2109, 0)},
        {"monotype corsiva",
         G::Cursive,
         {"Apple Chancery", "URW Chancery L", "Z003"},
         m(0.79, 0.3027, 0.0293)},
        {"brush script mt", G::Cursive, {"Brush Script MT", "Brush Script Std"}, {}},
        {"symbol", G::Symbol, {}, {}},
        {"wingdings", G::Symbol, {}, {}},
        {"wingdings 2", G::Symbol, {}, {}},
        {"wingdings 3", G::Symbol, {}, {}},
        {"webdings", G::Symbol, {}, {}},
        {"zapf dingbats", G::Symbol, {}, {}},
    };
    return rows;
}

// The same six characters as std::isspace in the C locale, without a locale lookup. Bytes of UTF-8
// multibyte sequences are at least 0x80 and never match, so non-ASCII white space is not
// collapsed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

const char* genericClassName(GenericClass generic) {
    switch (generic) {
    case G::Serif:
        return "serif";
    case G::SansSerif:
        return "sans-serif";
    case G::Monospace:
        return "monospace";
    case G::Cursive:
        return "cursive";
    case G::Symbol:
        return "symbol";
    }
    // Reached only for a value outside the enumerators.
    return "sans-serif";
}

// Cursive and symbol have no shipped family of their own here and fall to the serif and sans
// families.
std::string_view genericBundledFamily(GenericClass generic) {
    switch (generic) {
    case G::Serif:
        return "Noto Serif";
    case G::SansSerif:
        return "Noto Sans";
    case G::Monospace:
        return "Noto Sans Mono";
    case G::Cursive:
        return "Noto Serif";
    case G::Symbol:
        return "Noto Sans";
    }
    return "Noto Sans";
}

std::span<const OfficeFont> officeFontTable() {
    return table();
}

// pendingBlank is set only after something was collected, so leading white space is dropped.
// Trailing white space sets it with nothing following, so it is dropped too. Example: "  Times
// New Roman " gives "times new roman".
std::string normalizeFamily(std::string_view family) {
    std::string collapsed;
    bool pendingBlank = false;
    for (char c : family) {
        if (isSpace(c)) {
            pendingBlank = !collapsed.empty();
            continue;
        }
        if (pendingBlank) collapsed += ' ';
        pendingBlank = false;
        collapsed += c;
    }
    // Family names are not only ASCII; ICU lower-cases the rest with root-locale rules.
    std::string lowered;
    icu::UnicodeString::fromUTF8(collapsed).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

// A linear scan with the first equal key winning. The pointer refers to the static table and stays
// valid for the life of the program.
const OfficeFont* findOfficeFont(std::string_view family) {
    const std::string key = normalizeFamily(family);
    for (const OfficeFont& row : table())
        if (row.key == key) return &row;
    return nullptr;
}

// A listed family keeps its table class whatever the patterns would say. Otherwise the patterns
// are tried in list order, and the first match wins: an unlisted "Some Sans Mono" is monospace,
// because the monospace pattern comes before sans-serif. The patterns are lower-case because they
// run on the normalised name.
GenericClass classifyFamily(std::string_view family) {
    if (const OfficeFont* row = findOfficeFont(family)) return row->generic;
    static const std::vector<std::pair<std::regex, GenericClass>> patterns{
        {std::regex(R"(dingbat|wingding|webding|\bsymbols?\b|ornament|\bsorts\b|marlett|\bpi\b)"),
         G::Symbol},
        {std::regex(R"(mono|courier|consol|\bcode\b|typewriter|fixed|terminal)"), G::Monospace},
        {std::regex(R"(script|hand(writing)?\b|brush|calligraph|chancery|cursive|corsiva|zapfino|)"
                    R"(kunstler|vivaldi|signature|mistral)"),
         G::Cursive},
        {std::regex(R"(\bsans\b|gothic|grotesk|grotesque|helvetica|arial|verdana|tahoma|segoe|)"
                    R"(futura|frutiger|univers|myriad|gill|franklin|avenir|optima|\bdin\b|gotham|)"
                    R"(\bui\b)"),
         G::SansSerif},
        {std::regex(R"(serif|roman|times|garamond|antiqua|\bbook\b|georgia|minion|caslon|)"
                    R"(baskerville|bodoni|palatino|century|cambria|old ?style|didot|goudy|)"
                    R"(perpetua|bembo|sabon|jenson|cochin|charter|clarendon|slab|mincho|\bming|)"
                    R"(\bsong\b|batang|myungjo)"),
         G::Serif},
    };
    const std::string key = normalizeFamily(family);
    for (const auto& [pattern, generic] : patterns)
        if (std::regex_search(key, pattern)) return generic;
    return G::SansSerif;
}

std::vector<std::string> substituteFamilies(std::string_view family) {
    const std::string key = normalizeFamily(family);
    std::vector<std::string> result;
    // Seeding seen with the requested key keeps the family from offering itself, for example when
    // a shared list contains its own name. Duplicates are compared in normalised form, but the
    // table's spelling is returned.
    std::vector<std::string> seen{key};
    auto add = [&](std::string_view name) {
        std::string normalised = normalizeFamily(name);
        if (std::find(seen.begin(), seen.end(), normalised) != seen.end()) return;
        seen.push_back(std::move(normalised));
        result.emplace_back(name);
    };
    if (const OfficeFont* row = findOfficeFont(family))
        for (std::string_view substitute : row->substitutes)
            add(substitute);
    // The built-in family of the class is always offered, even for a family named like it.
    const std::string_view builtIn = genericBundledFamily(classifyFamily(family));
    // This check compares spellings against result rather than seen, so the shipped family can
    // follow even when it is the requested family. An unlisted family gets only this entry.
    if (std::find(result.begin(), result.end(), builtIn) == result.end())
        result.emplace_back(builtIn);
    return result;
}

// A family missing from the table and a row written without metrics both give nullopt; the caller
// cannot tell them apart.
std::optional<LineMetrics> knownLineMetrics(std::string_view family) {
    const OfficeFont* row = findOfficeFont(family);
    return row ? row->lineMetrics : std::nullopt;
}

} // namespace pagora::text
