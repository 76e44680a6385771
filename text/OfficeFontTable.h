#pragma once
// What the program knows about font families it does not ship: the families of office programs,
// their generic class, the free families that stand in for them, and their line metrics.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/FaceInfo.h"

namespace pagora::text {

enum class GenericClass { Serif, SansSerif, Monospace, Cursive, Symbol };

// "serif", "sans-serif", "monospace", "cursive" or "symbol".
const char* genericClassName(GenericClass generic);

// The shipped family that draws a generic class (GENERIC_BUNDLED).
std::string_view genericBundledFamily(GenericClass generic);

// One row of the office font table.
struct OfficeFont {
    std::string_view key; // normalised family name
    GenericClass generic;
    std::vector<std::string_view> substitutes; // in order of preference
    std::optional<LineMetrics> lineMetrics;    // ratios of the em
};

// Every row of the office font table, in table order.
std::span<const OfficeFont> officeFontTable();

// The family name trimmed, runs of white space collapsed to one blank, lower-cased.
std::string normalizeFamily(std::string_view family);

// The table row for a family (any spelling that normalises to its key), or null.
const OfficeFont* findOfficeFont(std::string_view family);

// The generic class: the office table's for a family it lists, else the first matching name
// pattern (symbol, monospace, cursive, sans-serif, serif), else sans-serif.
GenericClass classifyFamily(std::string_view family);

// The families that may stand in for `family`: its table substitutes without itself, then the
// shipped family of its generic class; no duplicates.
std::vector<std::string> substituteFamilies(std::string_view family);

// The line metric ratios of an office family, when the table knows them.
std::optional<LineMetrics> knownLineMetrics(std::string_view family);

} // namespace pagora::text
