#include "model/Units.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace pagora::model {

namespace {

struct UnitInfo {
    std::string_view id;
    double factor;
    int decimals;
};

// Indexed by the enumerator's value.
constexpr UnitInfo kUnitInfo[] = {
    {"pt", 1.0, 2},  {"mm", 72.0 / 25.4, 2}, {"cm", 72.0 / 2.54, 3},
    {"in", 72.0, 3}, {"pc", 12.0, 3},        {"px", 0.75, 2},
};

const UnitInfo& info(Unit unit) {
    return kUnitInfo[static_cast<int>(unit)];
}

struct UnitWord {
    std::string_view word;
    Unit unit;
};

constexpr std::string_view kDoublePrime = "\u2033";

constexpr UnitWord kUnitWords[] = {
    {"pt", Unit::Pt},          {"point", Unit::Pt},       {"points", Unit::Pt},
    {"mm", Unit::Mm},          {"millimeter", Unit::Mm},  {"millimeters", Unit::Mm},
    {"millimetre", Unit::Mm},  {"millimetres", Unit::Mm}, {"cm", Unit::Cm},
    {"centimeter", Unit::Cm},  {"centimeters", Unit::Cm}, {"centimetre", Unit::Cm},
    {"centimetres", Unit::Cm}, {"in", Unit::In},          {"inch", Unit::In},
    {"inches", Unit::In},      {"\"", Unit::In},          {kDoublePrime, Unit::In},
    {"pc", Unit::Pc},          {"pica", Unit::Pc},        {"picas", Unit::Pc},
    {"px", Unit::Px},          {"pixel", Unit::Px},       {"pixels", Unit::Px},
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Trims ASCII white space and lower-cases ASCII letters; other bytes (UTF-8) are kept as they are.
std::string normalize(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    std::string out(text.substr(begin, end - begin));
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A cursor over normalized text.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void advance(size_t count = 1) { pos_ += count; }
    bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }
    void skipBlanks() {
        while (isBlank(peek()))
            ++pos_;
    }

    bool atNumber() const { return isDigit(peek()) || (peek() == '.' && isDigit(peek(1))); }

    // Reads digits with an optional fraction, or a point and digits. Fails (nothing) when there
    // is no number here or its value overflows; a value too small for a double reads as 0.
    std::optional<double> number() {
        if (!atNumber()) return std::nullopt;
        const size_t start = pos_;
        bool nonZeroInteger = false;
        while (isDigit(peek())) {
            nonZeroInteger = nonZeroInteger || peek() != '0';
            ++pos_;
        }
        if (peek() == '.' && isDigit(peek(1))) {
            ++pos_;
            while (isDigit(peek()))
                ++pos_;
        }
        double value = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
        if (ec == std::errc::result_out_of_range) {
            if (nonZeroInteger) return std::nullopt;
            return 0.0;
        }
        if (ec != std::errc() || end != last) return std::nullopt;
        return value;
    }

    // Reads a run of letters, or one double quote or double prime; empty when there is neither.
    std::string_view unitWord() {
        const size_t start = pos_;
        if (peek() == '"') {
            ++pos_;
        } else if (startsWith(kDoublePrime)) {
            pos_ += kDoublePrime.size();
        } else {
            while (isLetter(peek()))
                ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The value of a measurement expression: a length part in points, a unitless part, and whether
// any unit appeared.
struct Quantity {
    double pt = 0;
    double bare = 0;
    bool hasLength = false;
};

// Nested parentheses and unary signs deeper than this make an expression invalid; it keeps the
// recursion of typed text far from the stack's limits while allowing anything a person writes.
constexpr int kMaxNesting = 32;

// Recursive descent over the expression grammar:
//   expression := term (("+" | "-") term)*
//   term       := factor (("*" | "/") factor)*
//   factor     := "(" expression ")" | ("+" | "-") factor | number [unit | "p" [number]]
class ExpressionParser {
public:
    explicit ExpressionParser(std::string_view text) : scan_(text) {}

    std::optional<Quantity> parseAll() {
        auto value = expression();
        scan_.skipBlanks();
        if (!value || !scan_.atEnd()) return std::nullopt;
        return value;
    }

private:
    std::optional<Quantity> expression() {
        auto left = term();
        while (left) {
            scan_.skipBlanks();
            const char op = scan_.peek();
            if (op != '+' && op != '-') break;
            scan_.advance();
            const auto right = term();
            if (!right) return std::nullopt;
            const double sign = op == '+' ? 1.0 : -1.0;
            left->pt += sign * right->pt;
            left->bare += sign * right->bare;
            left->hasLength = left->hasLength || right->hasLength;
        }
        return left;
    }

    std::optional<Quantity> term() {
        auto left = factor();
        while (left) {
            scan_.skipBlanks();
            const char op = scan_.peek();
            if (op != '*' && op != '/') break;
            scan_.advance();
            const auto right = factor();
            if (!right) return std::nullopt;
            left = combine(*left, op, *right);
        }
        return left;
    }

    // Unit algebra of one product or quotient.
    static std::optional<Quantity> combine(const Quantity& left, char op, const Quantity& right) {
        if (right.hasLength) {
            if (op == '*') {
                // A number times a length is a length; a length times a length is not.
                if (left.hasLength) return std::nullopt;
                return Quantity{right.pt * left.bare, right.bare * left.bare, true};
            }
            // A length divided by a length is a bare ratio.
            if (!left.hasLength || left.bare != 0 || right.bare != 0 || right.pt == 0) {
                return std::nullopt;
            }
            return Quantity{0, left.pt / right.pt, false};
        }
        if (op == '*')
            return Quantity{left.pt * right.bare, left.bare * right.bare, left.hasLength};
        if (right.bare == 0) return std::nullopt;
        return Quantity{left.pt / right.bare, left.bare / right.bare, left.hasLength};
    }

    std::optional<Quantity> factor() {
        scan_.skipBlanks();
        const char c = scan_.peek();
        if (c == '(' || c == '-' || c == '+') {
            if (depth_ >= kMaxNesting) return std::nullopt;
            ++depth_;
            scan_.advance();
            std::optional<Quantity> value;
            if (c == '(') {
                value = expression();
                scan_.skipBlanks();
                if (value && scan_.peek() == ')') {
                    scan_.advance();
                } else {
                    value.reset();
                }
            } else {
                value = factor();
                if (value && c == '-') {
                    value->pt = -value->pt;
                    value->bare = -value->bare;
                }
            }
            --depth_;
            return value;
        }
        const auto number = scan_.number();
        if (!number) return std::nullopt;
        scan_.skipBlanks();
        const std::string_view word = scan_.unitWord();
        if (word.empty()) return Quantity{0, *number, false};
        if (word == "p") {
            // Pica notation: picas, "p", and optionally points written right after it.
            double points = 0;
            if (scan_.atNumber()) {
                const auto extra = scan_.number();
                if (!extra) return std::nullopt;
                points = *extra;
            }
            return Quantity{*number * 12 + points, 0, true};
        }
        const auto unit = unitFromWord(word);
        if (!unit) return std::nullopt;
        return Quantity{toPoints(*number, *unit), 0, true};
    }

    Scanner scan_;
    int depth_ = 0;
};

// Replaces typographic signs people paste into fields by their ASCII operators, and a comma
// between two digits (a decimal comma) by a point.
std::string replaceSigns(const std::string& text) {
    struct Replacement {
        std::string_view from;
        char to;
    };
    static constexpr Replacement kReplacements[] = {
        {"\u2212", '-'}, // minus sign
        {"\u2013", '-'}, // en dash
        {"\u00D7", '*'}, // multiplication sign
        {"\u00F7", '/'}, // division sign
    };
    std::string out;
    out.reserve(text.size());
    const std::string_view view = text;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ',' && i > 0 && i + 1 < text.size() && isDigit(text[i - 1]) &&
            isDigit(text[i + 1])) {
            out += '.';
            ++i;
            continue;
        }
        bool replaced = false;
        for (const auto& r : kReplacements) {
            if (view.substr(i).starts_with(r.from)) {
                out += r.to;
                i += r.from.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += c;
            ++i;
        }
    }
    return out;
}

std::optional<double> finite(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace

std::string_view unitId(Unit unit) {
    return info(unit).id;
}

std::optional<Unit> unitFromId(std::string_view id) {
    for (Unit unit : kAllUnits) {
        if (info(unit).id == id) return unit;
    }
    return std::nullopt;
}

double unitFactor(Unit unit) {
    return info(unit).factor;
}

std::string_view unitLabel(Unit unit) {
    return info(unit).id;
}

int unitDecimals(Unit unit) {
    return info(unit).decimals;
}

std::optional<Unit> unitFromWord(std::string_view word) {
    for (const auto& entry : kUnitWords) {
        if (entry.word == word) return entry.unit;
    }
    return std::nullopt;
}

double toPoints(double value, Unit unit) {
    return value * unitFactor(unit);
}

double fromPoints(double points, Unit unit) {
    return points / unitFactor(unit);
}

std::optional<double> parseLength(std::string_view text, Unit defaultUnit) {
    // 1. Trim, lower-case, and read the first comma as a decimal point.
    std::string normalized = normalize(text);
    if (const size_t comma = normalized.find(','); comma != std::string::npos) {
        normalized[comma] = '.';
    }
    if (normalized.empty()) return std::nullopt;

    Scanner scan(normalized);
    const bool negative = scan.peek() == '-';
    if (negative) scan.advance();
    const auto number = scan.number();
    if (!number) return std::nullopt;
    const double value = negative ? -*number : *number;

    // 2. Pica notation: picas, "p" and optional points, with nothing in between or after.
    if (scan.peek() == 'p' && !isLetter(scan.peek(1))) {
        scan.advance();
        double points = 0;
        if (!scan.atEnd()) {
            const auto extra = scan.number();
            if (!extra || !scan.atEnd()) return std::nullopt;
            points = *extra;
        }
        return finite(value * 12 + points);
    }

    // 3. A number, optional blanks and an optional unit word.
    scan.skipBlanks();
    const std::string_view word = scan.unitWord();
    if (!scan.atEnd()) return std::nullopt;
    if (word.empty()) return finite(toPoints(value, defaultUnit));
    const auto unit = unitFromWord(word);
    if (!unit) return std::nullopt;
    return finite(toPoints(value, *unit));
}

std::string formatDecimal(double value, int decimals) {
    decimals = decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals);
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const double scaled = value * scale;

    // Below 2^53 the rounded value is an exact integer: write its digits and place the point.
    constexpr double kExactIntegers = 9007199254740992.0;
    if (std::isfinite(scaled) && std::fabs(scaled) < kExactIntegers) {
        const auto rounded = static_cast<std::int64_t>(std::floor(scaled + 0.5));
        if (rounded == 0) return "0";
        std::string digits = std::to_string(rounded < 0 ? -rounded : rounded);
        if (digits.size() <= static_cast<size_t>(decimals)) {
            digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
        }
        std::string out = rounded < 0 ? "-" : "";
        out += digits.substr(0, digits.size() - static_cast<size_t>(decimals));
        std::string fraction = digits.substr(digits.size() - static_cast<size_t>(decimals));
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty()) out += '.' + fraction;
        return out;
    }

    // Huge or non-finite: the shortest exact form without exponent (at most 309 digits);
    // rounding to a few decimals cannot change such a value.
    char buffer[512];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

std::string formatLength(double points, Unit unit, std::optional<int> decimals, WithUnit withUnit) {
    std::string text =
        formatDecimal(fromPoints(points, unit), decimals.value_or(unitDecimals(unit)));
    if (withUnit == WithUnit::Yes) {
        text += ' ';
        text += unitLabel(unit);
    }
    return text;
}

std::optional<double> evaluateLength(std::string_view text, double current, Unit defaultUnit) {
    // 1. Trim, lower-case, and turn decimal commas and typographic signs into plain ASCII.
    const std::string normalized = replaceSigns(normalize(text));
    if (normalized.empty()) return std::nullopt;

    // 2. A leading relative operator applies the rest to the current value.
    std::string_view rest = normalized;
    char op = 0;
    if (rest.size() >= 2 && rest[1] == '=' &&
        (rest[0] == '+' || rest[0] == '-' || rest[0] == '*' || rest[0] == '/')) {
        op = rest[0];
        rest.remove_prefix(2);
    } else if (rest[0] == '*' || rest[0] == '/') {
        op = rest[0];
        rest.remove_prefix(1);
    }

    // 3. Parse the rest into its length and bare parts.
    const auto value = ExpressionParser(rest).parseAll();
    if (!value) return std::nullopt;

    // 4. Bare numbers count in the default unit.
    const double sum = value->pt + toPoints(value->bare, defaultUnit);

    // 5. Apply the relative operator; scaling takes only a bare factor.
    switch (op) {
    case '+':
        return finite(current + sum);
    case '-':
        return finite(current - sum);
    case '*':
        if (value->hasLength) return std::nullopt;
        return finite(current * value->bare);
    case '/':
        if (value->hasLength || value->bare == 0) return std::nullopt;
        return finite(current / value->bare);
    default:
        return finite(sum);
    }
}

} // namespace pagora::model
