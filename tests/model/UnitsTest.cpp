/*
 * Tests the length units: the unit table with its point factors, `parseLength` for a single
 * length, `formatLength`'s rounding and trimming, and `evaluateLength` for arithmetic with units,
 * relative operators, picas and typographic signs. Parameterized rows give the text, the default
 * unit, the current value where needed, and the expected points or `kNothing` for rejected input.
 * Results are compared in points.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "model/Units.h"

using namespace pagora::model;

namespace {

// Points per millimetre and per centimetre, from 72 points per inch over 25.4 mm or 2.54 cm per
// inch (about 2.8346 and 28.346).
constexpr double kMm = 72.0 / 25.4;
constexpr double kCm = 72.0 / 2.54;
// Expected result for input that must be rejected.
constexpr std::optional<double> kNothing = std::nullopt;

// Compares optional lengths to 1e-9 points.
void expectLength(std::optional<double> actual, std::optional<double> expected,
                  const std::string& text) {
    // `ASSERT` stops before `*actual` is read when only one side has a value. Matching values are
    // then compared within an absolute 1e-9 points.
    ASSERT_EQ(actual.has_value(), expected.has_value())
        << "\"" << text << "\" gave " << (actual ? std::to_string(*actual) : "nothing");
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-9) << "\"" << text << "\"";
    }
}

} // namespace

// `factor` is points per unit (in 72, pc 12, px 0.75) and `decimals` is the default precision
// `formatLength` uses. Each unit must also round-trip 3.25 through `toPoints` and `fromPoints`.
TEST(Units, TableOfUnits) {
    struct Case {
        Unit unit;
        const char* id;
        double factor;
        int decimals;
    };
    const Case cases[] = {
        {Unit::Pt, "pt", 1, 2},
        {Unit::Mm, "mm", 2.834645669291339, 2},
        {Unit::Cm, "cm", 28.346456692913385, 3},
        {Unit::In, "in", 72, 3},
        {Unit::Pc, "pc", 12, 3},
        {Unit::Px, "px", 0.75, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unitId(c.unit), c.id);
        EXPECT_EQ(unitLabel(c.unit), c.id);
        EXPECT_EQ(unitFromId(c.id), c.unit);
        EXPECT_DOUBLE_EQ(unitFactor(c.unit), c.factor) << c.id;
        EXPECT_EQ(unitDecimals(c.unit), c.decimals) << c.id;
        EXPECT_DOUBLE_EQ(toPoints(2, c.unit), 2 * c.factor);
        EXPECT_DOUBLE_EQ(fromPoints(toPoints(3.25, c.unit), c.unit), 3.25);
    }
    // `unitFromId` takes only the exact lowercase id, while `unitFromWord` also accepts
    // spelled-out words such as "inch".
    EXPECT_EQ(unitFromId("PT"), std::nullopt);
    EXPECT_EQ(unitFromId("inch"), std::nullopt);
    EXPECT_EQ(unitFromWord("inch"), Unit::In);
}

// One `parseLength` row: input text, unit for bare numbers, expected points or nothing.
struct ParseCase {
    const char* text;
    Unit defaultUnit;
    std::optional<double> points;
};

class ParseLengthTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLengthTest, ReadsOneLength) {
    const auto& c = GetParam();
    expectLength(parseLength(c.text, c.defaultUnit), c.points, c.text);
}

// A comma is a decimal separator, so "0,5" in inches is 36. Pica notation ignores the default
// unit: "3p6" = 3·12+6 = 42 and "1.5p.5" = 18+0.5 = 18.5. In "-1p6" the minus covers only the
// picas, giving -12+6 = -6. "12 p" with a space, exponents, a trailing "5." and leftover text are
// rejected.
INSTANTIATE_TEST_SUITE_P(
    Units, ParseLengthTest,
    testing::Values(
        // Default unit, signs, fractions, blanks and case.
        ParseCase{"12", Unit::Pt, 12}, ParseCase{"10", Unit::Mm, 10 * kMm},
        ParseCase{"  12 PT ", Unit::Mm, 12}, ParseCase{".5in", Unit::Pt, 36},
        ParseCase{"-.5 in", Unit::Pt, -36}, ParseCase{"2,5 cm", Unit::Pt, 2.5 * kCm},
        ParseCase{"0,5", Unit::In, 36}, ParseCase{"1.25\t\tin", Unit::Pt, 90},
        // Every unit word.
        ParseCase{"3point", Unit::Mm, 3}, ParseCase{"3 points", Unit::Mm, 3},
        ParseCase{"1mm", Unit::Pt, kMm}, ParseCase{"1 millimeter", Unit::Pt, kMm},
        ParseCase{"2 millimeters", Unit::Pt, 2 * kMm}, ParseCase{"1 Millimetre", Unit::Pt, kMm},
        ParseCase{"2 millimetres", Unit::Pt, 2 * kMm}, ParseCase{"1cm", Unit::Pt, kCm},
        ParseCase{"1 centimeter", Unit::Pt, kCm}, ParseCase{"2 centimeters", Unit::Pt, 2 * kCm},
        ParseCase{"1 centimetre", Unit::Pt, kCm}, ParseCase{"2 centimetres", Unit::Pt, 2 * kCm},
        ParseCase{"1in", Unit::Pt, 72}, ParseCase{"1 inch", Unit::Pt, 72},
        ParseCase{"2 inches", Unit::Pt, 144}, ParseCase{"2\"", Unit::Pt, 144},
        ParseCase{"2 \u2033", Unit::Pt, 144}, ParseCase{"1pc", Unit::Pt, 12},
        ParseCase{"1 pica", Unit::Pt, 12}, ParseCase{"2 picas", Unit::Pt, 24},
        ParseCase{"4px", Unit::Pt, 3}, ParseCase{"1 pixel", Unit::Pt, 0.75},
        ParseCase{"4 pixels", Unit::Pt, 3},
        // Pica notation; a minus sign applies to the picas only.
        ParseCase{"3p6", Unit::Mm, 42}, ParseCase{"12p", Unit::Mm, 144},
        ParseCase{"0p6", Unit::Mm, 6}, ParseCase{"1.5p.5", Unit::Pt, 18.5},
        ParseCase{"-1p6", Unit::Pt, -6}, ParseCase{"3P6", Unit::Pt, 42},
        // Nothing: empty, unknown words, leftovers, malformed and non-finite numbers.
        ParseCase{"", Unit::Pt, kNothing}, ParseCase{"   ", Unit::Pt, kNothing},
        ParseCase{"12 furlongs", Unit::Pt, kNothing}, ParseCase{"12 p", Unit::Pt, kNothing},
        ParseCase{"3p6mm", Unit::Pt, kNothing}, ParseCase{"3 p6", Unit::Pt, kNothing},
        ParseCase{"p6", Unit::Pt, kNothing}, ParseCase{"in", Unit::Pt, kNothing},
        ParseCase{"1 in 2", Unit::Pt, kNothing}, ParseCase{"1.2.3", Unit::Pt, kNothing},
        ParseCase{"--1", Unit::Pt, kNothing}, ParseCase{"1e3", Unit::Pt, kNothing},
        ParseCase{"5.", Unit::Pt, kNothing}, ParseCase{"1,000,5", Unit::Pt, kNothing},
        ParseCase{"1 + 1", Unit::Pt, kNothing}, ParseCase{"12\"\"", Unit::Pt, kNothing}));

// 400 nines overflow a double. 1e308 inches is finite as a number but becomes infinite once
// multiplied by 72, so it is rejected, while 1e308 in points is kept. An underflowing fraction
// reads as 0.
TEST(Units, ParseLengthRefusesNumbersBeyondDouble) {
    EXPECT_EQ(parseLength(std::string(400, '9')), std::nullopt);
    // Finite as a number, infinite once converted to points.
    EXPECT_EQ(parseLength("1" + std::string(308, '0') + " in"), std::nullopt);
    EXPECT_EQ(parseLength("1" + std::string(308, '0')), 1e308);
    // Too small to represent reads as zero rather than failing.
    EXPECT_EQ(parseLength("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(Units, FormatLengthRoundsHalfUpAndDropsZeros) {
    struct Case {
        double points;
        Unit unit;
        std::optional<int> decimals;
        WithUnit withUnit;
        const char* text;
    };
    const Case cases[] = {
        {72, Unit::In, {}, WithUnit::Yes, "1 in"},
        {10, Unit::Mm, {}, WithUnit::Yes, "3.53 mm"},
        {1, Unit::Pt, {}, WithUnit::No, "1"},
        {36, Unit::Mm, {}, WithUnit::Yes, "12.7 mm"},
        {36, Unit::In, {}, WithUnit::Yes, "0.5 in"},
        {10, Unit::Pt, {}, WithUnit::Yes, "10 pt"},
        {100, Unit::Cm, {}, WithUnit::Yes, "3.528 cm"},
        {18, Unit::Pc, {}, WithUnit::Yes, "1.5 pc"},
        {1, Unit::Px, {}, WithUnit::Yes, "1.33 px"},
        {0.125, Unit::Pt, {}, WithUnit::No, "0.13"},
        {-0.125, Unit::Pt, {}, WithUnit::No, "-0.12"},
        {-0.001, Unit::Pt, {}, WithUnit::No, "0"},
        {-0.0, Unit::Pt, {}, WithUnit::No, "0"},
        {12.5, Unit::Pt, 0, WithUnit::No, "13"},
        {1 / 3.0, Unit::Pt, 5, WithUnit::No, "0.33333"},
        {0.05, Unit::Pt, 1, WithUnit::No, "0.1"},
        {-1234.5, Unit::Pt, -3, WithUnit::No, "-1234"},
        {1e20, Unit::Pt, {}, WithUnit::Yes, "100000000000000000000 pt"},
        {-1e17, Unit::Pt, {}, WithUnit::No, "-100000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatLength(c.points, c.unit, c.decimals, c.withUnit), c.text) << c.points;
    }
}

// `current` is the value that relative inputs such as "*2" or "+=2" act on.
struct EvalCase {
    const char* text;
    double current;
    Unit defaultUnit;
    std::optional<double> points;
};

class EvaluateLengthTest : public testing::TestWithParam<EvalCase> {};

TEST_P(EvaluateLengthTest, EvaluatesExpression) {
    const auto& c = GetParam();
    expectLength(evaluateLength(c.text, c.current, c.defaultUnit), c.points, c.text);
}

// A bare number in a sum is a length in the default unit, but as a factor it is a plain scalar. In
// "(1in+2)*3" at pt this gives (72+2)·3 = 222; "1in*2 - 4" at pc gives 144 − 4·12 = 96. Operators
// are left-associative (10−2−3 = 5, 12/4/3 = 1) and * binds tighter than +. A leading "+5" or "-5"
// is a sign, not relative: with current 10 it gives 5 and -5.
INSTANTIATE_TEST_SUITE_P(
    Arithmetic, EvaluateLengthTest,
    testing::Values(
        EvalCase{"10 + 2", 0, Unit::Mm, 12 * kMm}, EvalCase{"1in + 5mm", 0, Unit::Mm, 72 + 5 * kMm},
        EvalCase{"1in/2", 0, Unit::Mm, 36}, EvalCase{"(1+2)*3", 0, Unit::Mm, 9 * kMm},
        EvalCase{"(1+2)*3", 0, Unit::Pt, 9}, EvalCase{"2 * 1in", 0, Unit::Pt, 144},
        EvalCase{"1in*2 - 4", 0, Unit::Pc, 144 - 48}, EvalCase{"(1in+2)*3", 0, Unit::Pt, 222},
        EvalCase{"10 - 2 - 3", 0, Unit::Pt, 5}, EvalCase{"2 + 3 * 4", 0, Unit::Pt, 14},
        EvalCase{"12 / 4 / 3", 0, Unit::Pt, 1}, EvalCase{"\t 7 pt \t", 0, Unit::Mm, 7},
        EvalCase{"1 inch + 1 PICA", 0, Unit::Mm, 84}, EvalCase{"2\" + 1\u2033", 0, Unit::Pt, 216},
        // Unary signs and parentheses.
        EvalCase{"-5", 10, Unit::Pt, -5}, EvalCase{"+5", 10, Unit::Pt, 5},
        EvalCase{"--5", 0, Unit::Pt, 5}, EvalCase{"+-5", 0, Unit::Pt, -5},
        EvalCase{"-(1in - 2)", 0, Unit::Pt, -70}, EvalCase{"((((1))))", 0, Unit::Pt, 1},
        EvalCase{"3 * -2mm", 0, Unit::Pt, -6 * kMm}));

// A length divided by a length gives a ratio, which is then counted in the default unit:
// "50mm/10mm" at mm is 5 mm. A length times a length, a number over a length, a ratio operand that
// mixes a unit length with a bare number, and division by a zero length or zero all give nothing.
// Yet "2 * (1in + 3)" scales such a sum: 2·(72+3) = 150.
INSTANTIATE_TEST_SUITE_P(UnitAlgebra, EvaluateLengthTest,
                         testing::Values(
                             // A length over a length is a bare ratio, counted in the default unit.
                             EvalCase{"50mm/10mm", 0, Unit::Mm, 5 * kMm},
                             EvalCase{"1in / 2in", 0, Unit::Pt, 0.5},
                             EvalCase{"1in * 1in", 0, Unit::Pt, kNothing},
                             EvalCase{"1 / 1in", 0, Unit::Pt, kNothing},
                             EvalCase{"(1in + 1) / 1in", 0, Unit::Pt, kNothing},
                             EvalCase{"1in / (1in + 1)", 0, Unit::Pt, kNothing},
                             EvalCase{"1in / 0mm", 0, Unit::Pt, kNothing},
                             EvalCase{"1in / (2 - 2)", 0, Unit::Pt, kNothing},
                             EvalCase{"2 furlongs", 0, Unit::Pt, kNothing},
                             EvalCase{"2 * (1in + 3)", 0, Unit::Pt, 150}));

// Picas work in expressions too: "2p3" at mm is 2·12+3 = 27 points. Unlike `parseLength`, the
// minus covers the whole measure ("-1p6" → -18), and "2 p" with a space is accepted. The
// typographic minus (U+2212), en dash, × and ÷ are operators. "1,5" is a decimal, but a spaced "1
// , 5" and a bare ",5" are not.
INSTANTIATE_TEST_SUITE_P(
    PicasAndSigns, EvaluateLengthTest,
    testing::Values(EvalCase{"2p3", 0, Unit::Mm, 27}, EvalCase{"1p", 0, Unit::Mm, 12},
                    EvalCase{"1p + 6", 0, Unit::Pt, 18}, EvalCase{"2p.5", 0, Unit::Pt, 24.5},
                    // In an expression the minus sign negates the whole pica measure.
                    EvalCase{"-1p6", 0, Unit::Pt, -18}, EvalCase{"2 p", 0, Unit::Pt, 24},
                    EvalCase{"2p 3", 0, Unit::Pt, kNothing},
                    EvalCase{"\u2212"
                             "5",
                             0, Unit::Pt, -5},
                    EvalCase{"10 \u2013 4", 0, Unit::Pt, 6}, EvalCase{"3 \u00D7 2", 0, Unit::Pt, 6},
                    EvalCase{"6 \u00F7 4", 0, Unit::Pt, 1.5},
                    EvalCase{"2,5cm", 0, Unit::Pt, 2.5 * kCm},
                    EvalCase{"1,5 + 1,5", 0, Unit::Pt, 3}, EvalCase{"1 , 5", 0, Unit::Pt, kNothing},
                    EvalCase{",5", 0, Unit::Pt, kNothing}));

// A leading operator applies to `current` (10): "*2" → 20, "-=1" → 9, "+= 2" at mm → 10 pt plus 2
// mm. Division by zero, multiplying or dividing by a length, an operator with no operand and a
// doubled "**" are rejected.
INSTANTIATE_TEST_SUITE_P(
    Relative, EvaluateLengthTest,
    testing::Values(
        EvalCase{"*2", 10, Unit::Pt, 20}, EvalCase{"*0", 10, Unit::Pt, 0},
        EvalCase{"/2", 10, Unit::Pt, 5}, EvalCase{"+=2mm", 10, Unit::Pt, 10 + 2 * kMm},
        EvalCase{"+= 2", 10, Unit::Mm, 10 + 2 * kMm}, EvalCase{"-=1", 10, Unit::Pt, 9},
        EvalCase{"*=1.5", 10, Unit::Pt, 15}, EvalCase{"/=4", 10, Unit::Pt, 2.5},
        EvalCase{"\u00D7"
                 "3",
                 10, Unit::Pt, 30},
        EvalCase{"\u2212=4", 10, Unit::Pt, 6}, EvalCase{"*(50mm/10mm)", 10, Unit::Pt, 50},
        EvalCase{"/0", 10, Unit::Pt, kNothing}, EvalCase{"/=0.0", 10, Unit::Pt, kNothing},
        EvalCase{"*2mm", 10, Unit::Pt, kNothing}, EvalCase{"/1in", 10, Unit::Pt, kNothing},
        EvalCase{"*", 10, Unit::Pt, kNothing}, EvalCase{"+=", 10, Unit::Pt, kNothing},
        EvalCase{"**2", 10, Unit::Pt, kNothing}));

// Empty or blank input, a trailing operator, unbalanced parentheses, two numbers side by side, a
// repeated unit, an unknown word and raw high bytes are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Malformed, EvaluateLengthTest,
    testing::Values(EvalCase{"", 10, Unit::Pt, kNothing}, EvalCase{" \t ", 10, Unit::Pt, kNothing},
                    EvalCase{"5-", 10, Unit::Pt, kNothing}, EvalCase{"5 *", 10, Unit::Pt, kNothing},
                    EvalCase{"()", 10, Unit::Pt, kNothing}, EvalCase{"(1", 10, Unit::Pt, kNothing},
                    EvalCase{"1)", 10, Unit::Pt, kNothing}, EvalCase{"1 2", 10, Unit::Pt, kNothing},
                    EvalCase{"1..2", 10, Unit::Pt, kNothing},
                    EvalCase{"1e3", 10, Unit::Pt, kNothing}, EvalCase{"x", 10, Unit::Pt, kNothing},
                    EvalCase{"1 in in", 10, Unit::Pt, kNothing},
                    EvalCase{"\xff\xfe", 10, Unit::Pt, kNothing}));

// Depth 20 evaluates and depth 64 is rejected, so the nesting limit lies between them. 100000
// parentheses and 100000 stacked unary minus signs are both rejected.
TEST(Units, EvaluateLengthBoundsNestingAndNonFiniteResults) {
    const auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '(') + "1" +
               std::string(static_cast<size_t>(depth), ')');
    };
    EXPECT_EQ(evaluateLength(nested(20), 0), 1.0);
    EXPECT_EQ(evaluateLength(nested(64), 0), std::nullopt);
    EXPECT_EQ(evaluateLength(nested(100000), 0), std::nullopt);
    EXPECT_EQ(evaluateLength(std::string(100000, '-') + "1", 0), std::nullopt);

    // Long flat sums are fine: only nesting is bounded.
    std::string sum = "1";
    for (int i = 0; i < 9999; ++i)
        sum += "+1";
    // 10000 ones joined by + are flat, not nested, so the sum is kept.
    EXPECT_EQ(evaluateLength(sum, 0), 10000.0);

    const std::string huge(300, '9');
    // A 300-digit number squared exceeds the double range, so it is rejected rather than returned
    // as infinity; an infinite `current` is rejected the same way.
    EXPECT_EQ(evaluateLength(huge + "*" + huge, 0), std::nullopt);
    EXPECT_EQ(evaluateLength(std::string(400, '9'), 0), std::nullopt);
    EXPECT_EQ(evaluateLength("*2", std::numeric_limits<double>::infinity()), std::nullopt);
}
