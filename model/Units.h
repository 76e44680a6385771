#pragma once
// Measurement units and typed lengths: converting between units and points, reading what people
// type into measurement fields (single lengths, pica notation and small arithmetic expressions)
// and showing lengths in a unit. All text is UTF-8; numbers are read and written locale-free.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pagora::model {

// The six measurement units. Every length in the publication is stored in points (1/72 inch).
enum class Unit { Pt, Mm, Cm, In, Pc, Px };

// All units in their conventional order, for lists in the interface.
inline constexpr std::array<Unit, 6> kAllUnits = {Unit::Pt, Unit::Mm, Unit::Cm,
                                                  Unit::In, Unit::Pc, Unit::Px};

enum class WithUnit { No, Yes };

// The short identifier stored in settings and files: "pt", "mm", "cm", "in", "pc", "px".
std::string_view unitId(Unit unit);
// The unit with that exact identifier, or nothing.
std::optional<Unit> unitFromId(std::string_view id);
// Points per unit (mm: 72/25.4, cm: 72/2.54, in: 72, pc: 12, px: 0.75).
double unitFactor(Unit unit);
// The label appended to displayed lengths; equal to the identifier.
std::string_view unitLabel(Unit unit);
// Decimals shown by default: 2 for pt, mm and px, 3 for cm, in and pc.
int unitDecimals(Unit unit);
// The unit a lower-case typed word stands for ("points", "millimetres", "inch", the double quote
// or U+2033, "picas", "pixels" and the other accepted spellings), or nothing.
std::optional<Unit> unitFromWord(std::string_view word);

// value × points per unit.
double toPoints(double value, Unit unit);
// points ÷ points per unit.
double fromPoints(double points, Unit unit);

// Reads one typed length: an optionally negative number with an optional unit word (the default
// unit when there is none), or pica notation such as "3p6" (3 picas 6 points; a minus sign
// belongs to the picas only). The first comma counts as a decimal point. Returns points, or
// nothing for empty text, an unknown unit word, anything else left over or a non-finite number.
std::optional<double> parseLength(std::string_view text, Unit defaultUnit = Unit::Pt);

// Shows a length in a unit: rounded half up to `decimals` places (the unit's display decimals
// when not given), without trailing zeros, followed by a blank and the unit label when asked
// ("12.7 mm", "0.5 in", "10 pt").
std::string formatLength(double points, Unit unit, std::optional<int> decimals = {},
                         WithUnit withUnit = WithUnit::Yes);

// Evaluates what was typed into a measurement field against its current value (points). Accepts
// sums, products and quotients of lengths and bare numbers with parentheses and unary signs,
// pica notation, and a leading relative operator ("+=", "-=", "*=", "/=", or "*" and "/" alone).
// Bare numbers count in the default unit; a length divided by a length is a bare ratio. Returns
// points, or nothing when the text is empty, malformed, mixes units in a way that has no length
// (such as a length times a length), divides by zero, nests deeper than a fixed limit, or gives a
// non-finite result. Never throws.
std::optional<double> evaluateLength(std::string_view text, double current,
                                     Unit defaultUnit = Unit::Pt);

// Writes a number rounded half up to `decimals` places (clamped to 0…17) without trailing zeros
// or a trailing point, and never as "-0". Locale-free.
std::string formatDecimal(double value, int decimals);

} // namespace pagora::model
