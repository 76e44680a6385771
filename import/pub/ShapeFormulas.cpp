/*
 * Parses compact formula strings into ShapeFormula records and evaluates them on demand.
 * parseFormulas splits the text on spaces and commas. FormulaEvaluator resolves formula n by
 * computing its three arguments, and through special those arguments can pull in adjust values,
 * the space size, the aspect value or other formulas, so evaluation recurses through the formula
 * graph. results_ and state_ remember each index's result and cut cycles.
 */
#include "import/pub/ShapeFormulas.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace pagora::import::pub {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

std::int64_t parseNumber(std::string_view text, int base) {
    std::int64_t value = 0;
    // A failed or empty parse leaves value at 0, because from_chars writes nothing on failure.
    // Base 16 takes no 0x prefix, and anything after the digits is ignored.
    std::from_chars(text.data(), text.data() + text.size(), value, base);
    return value;
}

} // namespace

std::vector<ShapeFormula> parseFormulas(std::string_view text) {
    std::vector<ShapeFormula> formulas;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ')
            ++at;
        if (at >= text.size()) break;
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string_view item = text.substr(at, end - at);
        at = end;
        std::int64_t parts[4] = {0, 0, 0, 0};
        // Takes up to four comma-separated parts; missing ones stay 0 and any extras are dropped,
        // so "4,10,20" gives op 4, a 10, b 20, c 0.
        for (int k = 0; k < 4 && !item.empty(); ++k) {
            const std::size_t comma = std::min(item.find(','), item.size());
            parts[k] = parseNumber(item.substr(0, comma), k == 0 ? 16 : 10);
            item = comma < item.size() ? item.substr(comma + 1) : std::string_view{};
        }
        formulas.push_back({static_cast<std::uint32_t>(parts[0]), parts[1], parts[2], parts[3]});
    }
    return formulas;
}

FormulaEvaluator::FormulaEvaluator(std::vector<ShapeFormula> formulas, std::vector<double> adjust,
                                   std::uint32_t shiftMask, double spaceWidth, double spaceHeight,
                                   double aspect)
    : formulas_(std::move(formulas)), adjust_(std::move(adjust)), shiftMask_(shiftMask),
      spaceWidth_(spaceWidth), spaceHeight_(spaceHeight), aspect_(aspect),
      results_(formulas_.size(), 0.0), state_(formulas_.size(), 0) {}

double FormulaEvaluator::special(std::int64_t value) {
    // Values 327 to 336 pick adjust slot value - 327, so 329 reads slot 2. A slot beyond adjust_
    // reads 0, and a set shiftMask_ bit for that slot divides the value by 65536.
    if (value >= 327 && value <= 336) {
        const auto index = static_cast<std::size_t>(value - 327);
        const double adjust = index < adjust_.size() ? adjust_[index] : 0.0;
        return (shiftMask_ >> index) & 1 ? adjust / 65536.0 : adjust;
    }
    // This is checked before the 0x400 test because 1536 has that bit set and would otherwise read
    // formula 0.
    if (value == 1536) return aspect_;
    // Any other value with bit 0x400 refers to formula value & 0xFF, so 0x405 is formula 5.
    if (value & 0x400) return formula(static_cast<std::size_t>(value & 0xFF));
    if (value == 322) return spaceWidth_;
    if (value == 323) return spaceHeight_;
    return 0.0;
}

double FormulaEvaluator::formula(std::size_t n) {
    // State 1 means this formula is already being evaluated further up the recursion, so a cycle
    // yields 0 instead of recursing forever.
    if (n >= formulas_.size() || state_[n] == 1) return 0.0;
    if (state_[n] == 2) return results_[n];
    state_[n] = 1;
    double result = compute(formulas_[n]);
    // Non-finite results, such as NaN from case 13 on a negative argument, are stored and returned
    // as 0.
    if (!std::isfinite(result)) result = 0.0;
    results_[n] = result;
    state_[n] = 2;
    return result;
}

double FormulaEvaluator::compute(const ShapeFormula& f) {
    const double a = f.op & 0x2000 ? special(f.a) : static_cast<double>(f.a);
    const double b = f.op & 0x4000 ? special(f.b) : static_cast<double>(f.b);
    const double c = f.op & 0x8000 ? special(f.c) : static_cast<double>(f.c);
    switch (f.op & 0xFF) {
    case 0:
    case 14:
        return a + b - c;
    case 1:
        // A zero divisor is treated as 1, so arguments 3, 4, 0 give 12.
        return a * b / (c == 0 ? 1 : c);
    case 2:
        return (a + b) / 2;
    case 3:
        return std::abs(a);
    case 4:
        return std::min(a, b);
    case 5:
        return std::max(a, b);
    case 6:
        return a > 0 ? b : c;
    case 7:
        return std::sqrt(a * a + b * b + c * c);
    case 8:
        // The angle of the vector (a, b), in degrees.
        return std::atan2(b, a) / kRadiansPerDegree;
    case 9:
        return a * std::sin(b * kRadiansPerDegree);
    case 10:
        return a * std::cos(b * kRadiansPerDegree);
    case 11:
        return a * std::cos(std::atan2(c, b));
    case 12:
        return a * std::sin(std::atan2(c, b));
    case 13:
        return std::sqrt(a);
    // Returns 0 when b is zero, or when |a| ≥ |b| leaves no positive radicand.
    case 15: {
        if (b == 0) return 0;
        const double radicand = 1 - (a / b) * (a / b);
        return radicand > 0 ? c * std::sqrt(radicand) : 0;
    }
    case 16:
        return a * std::tan(b * kRadiansPerDegree);
    case 128: {
        const double radicand = c * c - a * a;
        return radicand > 0 ? std::sqrt(radicand) : 0;
    }
    // Cases 129 and 130 give the x and y of point (a, b) rotated by c degrees about (10800,
    // 10800).
    case 129:
        return std::cos(c * kRadiansPerDegree) * (a - 10800) +
               std::sin(c * kRadiansPerDegree) * (b - 10800) + 10800;
    case 130:
        return -(std::sin(c * kRadiansPerDegree) * (a - 10800) -
                 std::cos(c * kRadiansPerDegree) * (b - 10800)) +
               10800;
    // Unknown operations yield 0.
    default:
        return 0;
    }
}

} // namespace pagora::import::pub
