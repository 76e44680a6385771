#pragma once
// The formula evaluator of preset shapes: each formula is an operation on three arguments that
// may be literals, adjust values, the coordinate space size or other formulas' results.

#include <cstdint>
#include <string_view>
#include <vector>

namespace pagora::import::pub {

struct ShapeFormula {
    // Bits 0x2000, 0x4000, 0x8000 mark a, b, c as special values; the low 8 bits are the
    // operation.
    std::uint32_t op = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
};

// Parses "op,a,b,c op,a,b,c …" (op in hexadecimal, the others decimal).
std::vector<ShapeFormula> parseFormulas(std::string_view text);

class FormulaEvaluator {
public:
    // `adjust` holds the adjust values 0-9 as given (16.16 fixed where `shiftMask` says so).
    FormulaEvaluator(std::vector<ShapeFormula> formulas, std::vector<double> adjust,
                     std::uint32_t shiftMask, double spaceWidth, double spaceHeight, double aspect);

    // The result of formula n; 0 for a missing formula, a formula met again while it is being
    // computed, or a non-finite result. Results are memoised.
    double formula(std::size_t n);
    // The value a special argument stands for.
    double special(std::int64_t value);

private:
    double compute(const ShapeFormula& f);

    std::vector<ShapeFormula> formulas_;
    std::vector<double> adjust_;
    std::uint32_t shiftMask_;
    double spaceWidth_;
    double spaceHeight_;
    double aspect_;
    std::vector<double> results_;
    // 0 not computed, 1 being computed, 2 done.
    std::vector<std::uint8_t> state_;
};

} // namespace pagora::import::pub
