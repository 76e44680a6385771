/*
 * Turns text typed into panel fields into checked, clamped numbers, and holds small helpers that
 * the fields and the pages panel share. commitNumber strips a suffix and then goes through
 * parseFieldNumber. commitMeasurement instead hands the text to the model's length evaluator and
 * only clamps its result. sharedValue reduces a multi-selection to one JSON value, or to none for
 * mixed.
 */
#include "ui/FieldInput.h"

#include <charconv>
#include <cmath>

namespace pagora::ui {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<double> parseFieldNumber(std::string_view text) {
    std::string number(trimmed(text));
    // Only the first comma becomes a point: "1,5" reads as 1.5, while "1,000,5" keeps its second
    // comma and is refused by the character check below.
    if (const auto comma = number.find(','); comma != std::string::npos) number[comma] = '.';
    if (number.empty()) return std::nullopt;
    // from_chars reads "inf" and "nan" too; only plain decimal numbers are taken.
    for (char c : number)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E'))
            return std::nullopt;
    const char* begin = number.data();
    // std::from_chars takes no leading '+', so it is skipped here; the end check still measures
    // against the whole string.
    if (*begin == '+') ++begin;
    double value = 0;
    const auto [end, error] = std::from_chars(begin, number.data() + number.size(), value);
    // A partial read is refused: "1e" stops after "1" and "1.2.3" after "1.2". So is an
    // out-of-range result or anything not finite.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double clampToRange(double value, const NumberRange& range) {
    return std::min(range.max, std::max(range.min, value));
}

std::optional<double> commitNumber(std::string_view text, const NumberRange& range,
                                   std::string_view suffix) {
    text = trimmed(text);
    suffix = trimmed(suffix);
    // The suffix is stripped only when something precedes it. With suffix " pt" (trimmed to "pt"),
    // "12 pt" becomes "12 ", which parseFieldNumber trims to 12, while a lone "pt" is left in
    // place and refused.
    if (!suffix.empty() && text.size() > suffix.size() && text.ends_with(suffix))
        text.remove_suffix(suffix.size());
    const std::optional<double> value = parseFieldNumber(text);
    if (!value) return std::nullopt;
    return clampToRange(*value, range);
}

std::optional<double> commitMeasurement(std::string_view text, std::optional<double> current,
                                        model::Unit unit, const NumberRange& range) {
    const std::string_view typed = trimmed(text);
    if (!current && !typed.empty() &&
        (typed.front() == '*' || typed.front() == '/' || typed.starts_with("+=") ||
         typed.starts_with("-=")))
        return std::nullopt;
    const std::optional<double> value = model::evaluateLength(typed, current.value_or(0), unit);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return clampToRange(*value, range);
}

double measurementStep(model::Unit unit, Coarse coarse) {
    double step = 1;
    if (unit == model::Unit::Mm || unit == model::Unit::Cm)
        step = model::toPoints(1, model::Unit::Mm);
    // 9 pt is 1/8 inch at 72 points per inch; with Shift the step becomes 90 pt, or 1.25 inch.
    if (unit == model::Unit::In) step = 9;
    return coarse == Coarse::Yes ? step * 10 : step;
}

std::string formatFieldNumber(double value, int decimals, std::string_view suffix) {
    return model::formatDecimal(value, decimals) + std::string(suffix);
}

std::optional<model::Json> sharedValue(const std::vector<model::Json>& objects,
                                       const model::Json::json_pointer& pointer) {
    if (objects.empty()) return std::nullopt;
    std::optional<model::Json> shared;
    for (const model::Json& object : objects) {
        if (!object.contains(pointer)) return std::nullopt;
        const model::Json& value = object.at(pointer);
        if (!shared)
            shared = value;
        else if (*shared != value)
            return std::nullopt;
    }
    return shared;
}

int pagesPerInsertion(const PageSetupFacts& setup, bool keepMultipleOf4) {
    // Saddle stitching with the multiple-of-four rule wins over facing pages, so such a
    // publication inserts 4 even when it is facing.
    if (setup.saddle && keepMultipleOf4) return 4;
    return setup.facing ? 2 : 1;
}

std::string pageCountWord(int count) {
    if (count == 1) return "One Page";
    if (count == 2) return "Two Pages";
    return std::to_string(count) + " Pages";
}

std::string insertPagesLabel(int count) {
    return count <= 1 ? "Add page" : "Insert " + pageCountWord(count);
}

} // namespace pagora::ui
