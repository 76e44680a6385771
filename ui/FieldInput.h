#pragma once
// What the panels' number and measurement fields accept: reading typed text (a comma counts as the
// decimal point, non-finite numbers are refused), clamping, stepping with the arrow keys, showing
// values, and the value several selected objects share. Plain C++, driven by the field widgets.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Json.h"
#include "model/Units.h"

namespace pagora::ui {

struct NumberRange {
    double min = -1e9;
    double max = 1e9;
};

// The number typed, with the first comma read as a decimal point and blanks around it ignored;
// nothing for empty text, text that is not a number, and "inf", "nan" or overflowing values.
std::optional<double> parseFieldNumber(std::string_view text);

double clampToRange(double value, const NumberRange& range);

// A committed number field: the typed number clamped, or nothing when the text is ignored. The
// field's own suffix after the number (as shown, "12 pt", or without its blank) is not part of it.
std::optional<double> commitNumber(std::string_view text, const NumberRange& range,
                                   std::string_view suffix = {});

// A committed measurement field: the text evaluated against the current value in the unit (so
// "+=2mm" and "*2" work), clamped. With a mixed current value (none) a text that begins with a
// relative operator gives nothing, since there is no single value to be relative to.
std::optional<double> commitMeasurement(std::string_view text, std::optional<double> current,
                                        model::Unit unit, const NumberRange& range);

enum class Coarse { No, Yes };

// The arrow-key step of a measurement field in points: 1 pt for pt, pc and px, 1 mm for mm and
// cm, 1/8 inch for in; ten times that with Shift.
double measurementStep(model::Unit unit, Coarse coarse);

// A value rounded to `decimals` without trailing zeros, followed by the suffix.
std::string formatFieldNumber(double value, int decimals, std::string_view suffix = {});

// The value at `pointer` when it is structurally equal in every object (and present in all);
// nothing when the objects disagree or there are none.
std::optional<model::Json> sharedValue(const std::vector<model::Json>& objects,
                                       const model::Json::json_pointer& pointer);

// The number of pages one insertion adds: 4 for saddle-stitched publications while pages are kept
// at a multiple of four, 2 for facing publications, else 1.
struct PageSetupFacts {
    bool facing = false;
    bool saddle = false;
};
int pagesPerInsertion(const PageSetupFacts& setup, bool keepMultipleOf4);

// The count word of page insertion: "One Page", "Two Pages", else the number and " Pages".
std::string pageCountWord(int count);
// The pages panel's insert button: "Add page" for one page at a time, else "Insert " and the
// count word.
std::string insertPagesLabel(int count);

} // namespace pagora::ui
