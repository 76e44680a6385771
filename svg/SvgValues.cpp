/*
 * Parses the value grammars of SVG attributes and CSS properties into numbers, colours and
 * geometry. readNumber is the shared scanner: number lists, lengths, colour arguments, transform
 * arguments and path data all move a position through it. They therefore accept the same sign,
 * fraction and exponent forms and the same separators. parsePathData turns path syntax into
 * absolute move, line, cubic and close commands, raising quadratics and passing arcs to
 * arcToCubics; transformPath and pathBounds then work on such paths. Lengths and path coordinates
 * are clamped to ±kMaxCoordinate.
 */
#include "svg/SvgValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "svg/CssColorNames.h"

namespace pagora::svg {

using model::Matrix;
using model::Path;
using model::PathCommand;

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

double clampCoordinate(double v) {
    return std::clamp(v, -kMaxCoordinate, kMaxCoordinate);
}

// Skips spaces, at most one comma, then spaces: "1 , 2" reads as two numbers, but in "1,,2" the
// second comma makes the next read fail.
void skipSeparators(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    if (pos < text.size() && text[pos] == ',') ++pos;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
}

} // namespace

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (isSpace(text[i]) || text[i] == ','))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != ',')
            ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::optional<double> readNumber(std::string_view text, std::size_t& pos) {
    // pos moves only on success, so a failed read leaves the caller where it was.
    std::size_t i = pos;
    skipSeparators(text, i);
    // The SVG number grammar: sign, digits, a fraction, an exponent. Scanned by hand so that
    // "1.5.5" reads as 1.5 then .5 and "2e" stops before the "e".
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // A sign or point without any digit, as in "-" or ".", is not a number.
    if (digits == 0) return std::nullopt;
    // An exponent is taken only when a digit follows its optional sign, so "2e" and "2e+" both end
    // after the "2".
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const char* first = text.data() + start;
    // std::from_chars does not accept a leading '+', so it is stepped over.
    if (*first == '+') ++first;
    double value = 0;
    const auto [end, ec] = std::from_chars(first, text.data() + i, value);
    // Overflow such as "1e999" gives an error code and fails the read instead of giving infinity.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    (void)end;
    pos = i;
    return value;
}

// Stops at the first token that is not a number and keeps what came before: "1 2 x 3" gives 1 and
// 2.
std::vector<double> parseNumberList(std::string_view text) {
    std::vector<double> out;
    std::size_t pos = 0;
    while (auto v = readNumber(text, pos))
        out.push_back(*v);
    return out;
}

// --- Colours ---------------------------------------------------------------------------------

namespace {

int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    c = asciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// With three or four digits, each digit is widened by the multiply by 17: "f" gives 255/255 = 1
// and "8" gives 136/255. Six or eight digits are read as pairs, and the fourth or eighth digit
// sets alpha. Any other length, or a non-hex character, fails.
std::optional<CssColor> fromHex(std::string_view h) {
    for (char c : h)
        if (hexDigit(c) < 0) return std::nullopt;
    auto pair = [&](std::size_t i) { return (hexDigit(h[i]) * 16 + hexDigit(h[i + 1])) / 255.0; };
    auto single = [&](std::size_t i) { return hexDigit(h[i]) * 17 / 255.0; };
    CssColor c;
    if (h.size() == 3 || h.size() == 4) {
        c.r = single(0), c.g = single(1), c.b = single(2);
        if (h.size() == 4) c.a = single(3);
        return c;
    }
    if (h.size() == 6 || h.size() == 8) {
        c.r = pair(0), c.g = pair(2), c.b = pair(4);
        if (h.size() == 8) c.a = pair(6);
        return c;
    }
    return std::nullopt;
}

// One component of rgb(): a number over 255 or a percentage.
std::optional<double> channel(std::string_view arg) {
    // A plain number counts out of 255 and a percentage out of 100, both clamped to 0..1: "128"
    // gives about 0.502 and "150%" gives 1.
    arg = trim(arg);
    std::size_t pos = 0;
    const auto v = readNumber(arg, pos);
    if (!v) return std::nullopt;
    if (pos < arg.size() && arg[pos] == '%') return std::clamp(*v / 100, 0.0, 1.0);
    return std::clamp(*v / 255, 0.0, 1.0);
}

// Alpha is a plain 0..1 number or a percentage, clamped: "0.5" and "50%" both give 0.5.
std::optional<double> alphaValue(std::string_view arg) {
    arg = trim(arg);
    std::size_t pos = 0;
    const auto v = readNumber(arg, pos);
    if (!v) return std::nullopt;
    if (pos < arg.size() && arg[pos] == '%') return std::clamp(*v / 100, 0.0, 1.0);
    return std::clamp(*v, 0.0, 1.0);
}

std::vector<std::string_view> functionArgs(std::string_view inside) {
    // Commas, white space and the slash of the modern syntax all separate arguments.
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < inside.size()) {
        while (i < inside.size() && (isSpace(inside[i]) || inside[i] == ',' || inside[i] == '/'))
            ++i;
        const std::size_t start = i;
        while (i < inside.size() && !isSpace(inside[i]) && inside[i] != ',' && inside[i] != '/')
            ++i;
        if (i > start) out.push_back(inside.substr(start, i - start));
    }
    return out;
}

// t is the hue, shifted by a third for red and blue, wrapped once into 0..1. The result ramps from
// p to q over the first sixth, holds q up to one half, ramps back over the next sixth and stays at
// p after two thirds.
double hueToRgb(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

} // namespace

std::optional<CssColor> parseCssColor(std::string_view text) {
    const std::string s = lowered(trim(text));
    // These keywords give no colour, the same result as text that cannot be read.
    if (s.empty() || s == "none" || s == "transparent" || s == "inherit" || s == "auto")
        return std::nullopt;
    if (s == "currentcolor") {
        CssColor c;
        c.currentColor = true;
        return c;
    }
    if (s[0] == '#') return fromHex(std::string_view(s).substr(1));
    const std::size_t open = s.find('(');
    if (open != std::string::npos) {
        const std::size_t close = s.find(')', open);
        const std::string name(trim(std::string_view(s).substr(0, open)));
        const auto args = functionArgs(std::string_view(s).substr(
            open + 1, (close == std::string::npos ? s.size() : close) - open - 1));
        // At least three arguments are needed; a fourth is alpha and any after it are ignored, so
        // "rgb(255 0 0 / 50%)" gives red with alpha 0.5.
        if (args.size() < 3) return std::nullopt;
        CssColor c;
        if (name == "rgb" || name == "rgba") {
            const auto r = channel(args[0]), g = channel(args[1]), b = channel(args[2]);
            if (!r || !g || !b) return std::nullopt;
            c.r = *r, c.g = *g, c.b = *b;
        } else if (name == "hsl" || name == "hsla") {
            std::size_t pos = 0;
            const auto h = readNumber(args[0], pos);
            if (!h) return std::nullopt;
            double hue = *h;
            const std::string_view unit = args[0].substr(pos);
            if (unit == "rad")
                hue = hue * 180 / std::numbers::pi;
            else if (unit == "turn")
                hue *= 360;
            else if (unit == "grad")
                hue *= 0.9;
            // Wraps negative hues too: -90 stays -90 under fmod, plus 360 is 270, and 270/360
            // gives 0.75. Units other than rad, turn and grad, "deg" among them, are read as
            // degrees.
            hue = std::fmod(std::fmod(hue, 360) + 360, 360) / 360;
            pos = 0;
            // Saturation and lightness count out of 100 and any '%' is left unread, so "50%" and
            // "50" both give 0.5.
            const auto sat = readNumber(args[1], pos);
            std::size_t pos2 = 0;
            const auto light = readNumber(args[2], pos2);
            if (!sat || !light) return std::nullopt;
            const double sv = std::clamp(*sat / 100, 0.0, 1.0);
            const double lv = std::clamp(*light / 100, 0.0, 1.0);
            // For hsl(120, 100%, 50%): q = 1, p = 0 and the hue is 1/3, so red reads t = 2/3 and
            // gets p = 0, green reads t = 1/3 and gets q = 1, and blue reads t = 0 and gets 0.
            const double q = lv < 0.5 ? lv * (1 + sv) : lv + sv - lv * sv;
            const double p = 2 * lv - q;
            c.r = hueToRgb(p, q, hue + 1.0 / 3);
            c.g = hueToRgb(p, q, hue);
            c.b = hueToRgb(p, q, hue - 1.0 / 3);
        } else {
            return std::nullopt;
        }
        if (args.size() >= 4) {
            const auto a = alphaValue(args[3]);
            if (!a) return std::nullopt;
            c.a = *a;
        }
        return c;
    }
    if (const auto named = namedCssColor(s)) {
        CssColor c;
        c.r = ((*named >> 16) & 0xFF) / 255.0;
        c.g = ((*named >> 8) & 0xFF) / 255.0;
        c.b = (*named & 0xFF) / 255.0;
        return c;
    }
    // Six hex digits without '#' are accepted as well, but only once no colour name has matched.
    if (s.size() == 6) return fromHex(s);
    return std::nullopt;
}

// --- Lengths ---------------------------------------------------------------------------------

std::optional<double> parseSvgLength(std::string_view text, double percentBase, double fontSize) {
    // Units are converted at 96 user units per inch: "10mm" gives 10 × 96 / 25.4 ≈ 37.8 and "12pt"
    // gives 16. em and rem both use fontSize, ex uses half of it and % uses percentBase. The unit
    // is trimmed and matched in any case; an unknown unit fails.
    text = trim(text);
    std::size_t pos = 0;
    const auto v = readNumber(text, pos);
    if (!v) return std::nullopt;
    const std::string unit = lowered(trim(text.substr(pos)));
    double factor = 1;
    if (unit.empty() || unit == "px")
        factor = 1;
    else if (unit == "pt")
        factor = 4.0 / 3;
    else if (unit == "pc")
        factor = 16;
    else if (unit == "mm")
        factor = 96 / 25.4;
    else if (unit == "cm")
        factor = 96 / 2.54;
    else if (unit == "q")
        factor = 96 / 101.6;
    else if (unit == "in")
        factor = 96;
    else if (unit == "em" || unit == "rem")
        factor = fontSize;
    else if (unit == "ex")
        factor = fontSize / 2;
    else if (unit == "%")
        factor = percentBase / 100;
    else
        return std::nullopt;
    // The finite check comes before the clamp, so "1e307in" overflows to infinity and fails
    // instead of being clamped.
    const double out = *v * factor;
    if (!std::isfinite(out)) return std::nullopt;
    return clampCoordinate(out);
}

// --- Transforms ------------------------------------------------------------------------------

std::optional<Matrix> parseTransform(std::string_view text) {
    Matrix m;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (isSpace(text[i]) || text[i] == ','))
            ++i;
        if (i >= text.size()) break;
        const std::size_t nameStart = i;
        while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view name = text.substr(nameStart, i - nameStart);
        while (i < text.size() && isSpace(text[i]))
            ++i;
        // A name that is not followed by '(', or a list with no ')', rejects the whole transform;
        // an empty text gives the identity.
        if (i >= text.size() || text[i] != '(') return std::nullopt;
        const std::size_t close = text.find(')', i);
        if (close == std::string_view::npos) return std::nullopt;
        // parseNumberList stops at the first bad token, so the count checks below see only the
        // numbers before it.
        const std::vector<double> a = parseNumberList(text.substr(i + 1, close - i - 1));
        i = close + 1;
        Matrix t;
        const std::size_t n = a.size();
        // Each function needs an exact argument count, and names compare case-sensitively; a wrong
        // count or an unknown name rejects the whole list.
        if (name == "matrix" && n == 6) {
            t = Matrix{a[0], a[1], a[2], a[3], a[4], a[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            t = model::translate(a[0], n == 2 ? a[1] : 0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            t = model::scale(a[0], n == 2 ? a[1] : a[0]);
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            // Degrees to radians. With a centre, rotate(a, x, y) is built as translate(x, y) ·
            // rotate(a) · translate(-x, -y).
            const double r = a[0] * std::numbers::pi / 180;
            t = Matrix{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
            if (n == 3)
                t = model::multiply(model::translate(a[1], a[2]),
                                    model::multiply(t, model::translate(-a[1], -a[2])));
        } else if (name == "skewX" && n == 1) {
            t = Matrix{1, 0, std::tan(a[0] * std::numbers::pi / 180), 1, 0, 0};
        } else if (name == "skewY" && n == 1) {
            t = Matrix{1, std::tan(a[0] * std::numbers::pi / 180), 0, 1, 0, 0};
        } else {
            return std::nullopt;
        }
        // Functions are combined in written order, each folded in with multiply(m, t); any
        // non-finite entry afterwards rejects the result.
        m = model::multiply(m, t);
    }
    for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
        if (!std::isfinite(v)) return std::nullopt;
    return m;
}

// --- Path data -------------------------------------------------------------------------------

void arcToCubics(double x1, double y1, double rx, double ry, double angleDegrees, bool largeArc,
                 bool sweep, double x2, double y2, Path& out) {
    // 1. Equal end points draw nothing; a zero radius draws a straight line.
    // 2. Move to the arc's own frame (rotated by the angle, centred between the end points) and
    //    scale the radii up when they cannot reach (lambda > 1).
    // 3. Find the centre and the start and sweep angles (SVG implementation notes F.6.5).
    // 4. Split the sweep into pieces of at most 90 degrees, each one cubic.
    if (x1 == x2 && y1 == y2) return;
    rx = std::abs(rx), ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        out.push_back(PathCommand::line(x2, y2));
        return;
    }
    const double phi = angleDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    // (x1p, y1p) is half the chord, rotated by -phi into the ellipse's own frame.
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;
    // lambda > 1 means the ellipse cannot span the chord. Scaling both radii by sqrt(lambda) makes
    // it just fit, which leaves num near zero and puts the centre on the chord's midpoint; the max
    // with 0 below absorbs rounding.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s, ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Each flag pair selects one of the two possible centres; equal flags select the one on the
    // opposite side.
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 gives delta in (-pi, pi]; the sweep flag forces its sign, so a large arc is reached by
    // going the long way round.
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        out.push_back(PathCommand::line(x2, y2));
        return;
    }
    // One cubic per started quarter turn, with the 1e-9 keeping an exact quarter from rounding up
    // to two pieces. A half circle, delta = pi, gives n = 2.
    const int n =
        std::max(1, static_cast<int>(std::ceil(std::abs(delta) / (std::numbers::pi / 2) - 1e-9)));
    const double step = delta / n;
    // For a 90-degree piece k = 4/3 × tan(pi/8) ≈ 0.552 of the radius along the tangent.
    const double k = 4.0 / 3 * std::tan(step / 4);
    auto point = [&](double t, double ox, double oy) {
        // The ellipse point at angle t plus an offset along its tangent, in page coordinates.
        const double ex = rx * std::cos(t) + ox, ey = ry * std::sin(t) + oy;
        return std::pair{cosPhi * ex - sinPhi * ey + cx, sinPhi * ex + cosPhi * ey + cy};
    };
    double t = theta1;
    for (int i = 0; i < n; ++i) {
        const double t2 = t + step;
        // The first control point steps forward from the start along the tangent (-sin t, cos t);
        // the second steps back from the end.
        const auto [ax, ay] = point(t, -k * rx * std::sin(t), k * ry * std::cos(t));
        const auto [bx, by] = point(t2, k * rx * std::sin(t2), -k * ry * std::cos(t2));
        auto [ex, ey] = point(t2, 0, 0);
        // The last piece ends exactly on the given end point, so rounding leaves no gap before the
        // next command.
        if (i == n - 1) ex = x2, ey = y2;
        out.push_back(PathCommand::cubic(ax, ay, bx, by, ex, ey));
        t = t2;
    }
}

namespace {

// Reads an arc flag, which may be written without a separator ("a1 1 0 00 1 1").
std::optional<bool> readFlag(std::string_view text, std::size_t& pos) {
    // Takes exactly one character, so "00" gives two flags.
    std::size_t i = pos;
    skipSeparators(text, i);
    if (i < text.size() && (text[i] == '0' || text[i] == '1')) {
        pos = i + 1;
        return text[i] == '1';
    }
    return std::nullopt;
}

int argumentCount(char op) {
    switch (asciiLower(op)) {
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 'h':
    case 'v':
        return 1;
    case 'c':
        return 6;
    case 's':
    case 'q':
        return 4;
    case 'a':
        return 7;
    default:
        return 0;
    }
}

} // namespace

Path parsePathData(std::string_view text) {
    Path out;
    double cx = 0, cy = 0;   // current point
    double sx = 0, sy = 0;   // start of the subpath
    double lcx = 0, lcy = 0; // last control point, for S and T
    char lastOp = 0;         // previous command (lower case)
    char op = 0;
    std::size_t pos = 0;
    while (true) {
        // Each pass reads one command. A letter sets op, and bare numbers repeat the previous op,
        // so "L1 2 3 4" gives two lines. An unknown letter ends the path and keeps what was read.
        std::size_t i = pos;
        while (i < text.size() && (isSpace(text[i]) || text[i] == ','))
            ++i;
        if (i >= text.size()) break;
        if (std::isalpha(static_cast<unsigned char>(text[i]))) {
            op = text[i];
            pos = i + 1;
            if (argumentCount(op) == 0 && asciiLower(op) != 'z') break;
        } else if (op == 0 || asciiLower(op) == 'z') {
            // Numbers with no command, or right after Z, end the path.
            break;
        }
        const char lower = asciiLower(op);
        const bool rel = op != std::toupper(static_cast<unsigned char>(op));
        if (lower == 'z') {
            // Several Z in a row give a single close, and the current point goes back to the start
            // of the subpath.
            if (!out.empty() && out.back().op != 'Z') out.push_back(PathCommand::close());
            cx = sx, cy = sy;
            lastOp = 'z';
            continue;
        }
        double a[7];
        bool ok = true;
        // Arguments 3 and 4 of an arc are its flags. Any missing or bad argument ends the path and
        // keeps the commands already made.
        for (int k = 0; k < argumentCount(op) && ok; ++k) {
            if (lower == 'a' && (k == 3 || k == 4)) {
                const auto f = readFlag(text, pos);
                ok = f.has_value();
                a[k] = f.value_or(false) ? 1 : 0;
            } else {
                const auto v = readNumber(text, pos);
                ok = v.has_value();
                a[k] = clampCoordinate(v.value_or(0));
            }
        }
        if (!ok) break;
        // Relative commands are offset from the current point. For an arc only its end point is
        // offset, never its radii, angle or flags.
        const double ox = rel ? cx : 0, oy = rel ? cy : 0;
        if (out.empty() && lower != 'm') break; // a path must begin with a move
        switch (lower) {
        case 'm':
            cx = a[0] + ox, cy = a[1] + oy;
            sx = cx, sy = cy;
            out.push_back(PathCommand::move(cx, cy));
            // Further pairs after a move are lines.
            op = rel ? 'l' : 'L';
            break;
        case 'l':
            cx = a[0] + ox, cy = a[1] + oy;
            out.push_back(PathCommand::line(cx, cy));
            break;
        case 'h':
            cx = a[0] + ox;
            out.push_back(PathCommand::line(cx, cy));
            break;
        case 'v':
            cy = a[0] + oy;
            out.push_back(PathCommand::line(cx, cy));
            break;
        case 'c':
            out.push_back(PathCommand::cubic(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy, a[4] + ox,
                                             a[5] + oy));
            lcx = a[2] + ox, lcy = a[3] + oy;
            cx = a[4] + ox, cy = a[5] + oy;
            break;
        case 's': {
            // The first control point is the previous second control point reflected about the
            // current point, but only after C or S; otherwise it is the current point. T follows
            // the same rule after Q or T.
            const bool reflect = lastOp == 'c' || lastOp == 's';
            const double x1 = reflect ? 2 * cx - lcx : cx, y1 = reflect ? 2 * cy - lcy : cy;
            out.push_back(PathCommand::cubic(x1, y1, a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy));
            lcx = a[0] + ox, lcy = a[1] + oy;
            cx = a[2] + ox, cy = a[3] + oy;
            break;
        }
        case 'q':
        case 't': {
            double qx, qy;
            if (lower == 'q') {
                qx = a[0] + ox, qy = a[1] + oy;
            } else {
                const bool reflect = lastOp == 'q' || lastOp == 't';
                qx = reflect ? 2 * cx - lcx : cx, qy = reflect ? 2 * cy - lcy : cy;
            }
            const double ex = (lower == 'q' ? a[2] : a[0]) + ox;
            const double ey = (lower == 'q' ? a[3] : a[1]) + oy;
            // The quadratic becomes a cubic whose controls lie two thirds of the way toward its
            // control point: from (0, 0), Q 3 3 6 0 gives controls (2, 2) and (4, 2).
            out.push_back(PathCommand::cubic(cx + 2.0 / 3 * (qx - cx), cy + 2.0 / 3 * (qy - cy),
                                             ex + 2.0 / 3 * (qx - ex), ey + 2.0 / 3 * (qy - ey), ex,
                                             ey));
            lcx = qx, lcy = qy;
            cx = ex, cy = ey;
            break;
        }
        case 'a': {
            const double ex = a[5] + ox, ey = a[6] + oy;
            arcToCubics(cx, cy, a[0], a[1], a[2], a[3] != 0, a[4] != 0, ex, ey, out);
            cx = ex, cy = ey;
            break;
        }
        default:
            break;
        }
        lastOp = lower == 'm' ? 'm' : lower;
    }
    return out;
}

// Maps each x, y pair a command holds through m, with coordinateCount giving how many values there
// are.
Path transformPath(const Path& path, const Matrix& m) {
    Path out = path;
    for (PathCommand& c : out) {
        const int n = c.coordinateCount();
        for (int i = 0; i + 1 < n; i += 2) {
            const model::Point p = model::applyToPoint(m, {c.v[i], c.v[i + 1]});
            c.v[i] = p.x, c.v[i + 1] = p.y;
        }
    }
    return out;
}

std::optional<model::Rect> pathBounds(const Path& path) {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    auto add = [&](double x, double y) {
        if (!any) {
            minX = maxX = x, minY = maxY = y;
            any = true;
            return;
        }
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    // The roots of the derivative of one cubic coordinate in (0, 1).
    auto extrema = [](double p0, double p1, double p2, double p3, double(&t)[2]) {
        // For the cubic B, B'(t)/3 = a t² + b t + c. When a is near 0 only the linear root
        // remains, and a negative discriminant means there is no turning point.
        const double a = -p0 + 3 * p1 - 3 * p2 + p3;
        const double b = 2 * (p0 - 2 * p1 + p2);
        const double c = p1 - p0;
        int n = 0;
        if (std::abs(a) < 1e-12) {
            if (std::abs(b) > 1e-12) t[n++] = -c / b;
        } else {
            const double disc = b * b - 4 * a * c;
            if (disc >= 0) {
                const double s = std::sqrt(disc);
                t[n++] = (-b + s) / (2 * a);
                t[n++] = (-b - s) / (2 * a);
            }
        }
        return n;
    };
    double x = 0, y = 0;
    for (const PathCommand& c : path) {
        switch (c.op) {
        case 'M':
        case 'L':
            add(c.v[0], c.v[1]);
            x = c.v[0], y = c.v[1];
            break;
        case 'Q':
        case 'C': {
            // A quadratic is first raised to a cubic the same way parsePathData does it, so both
            // kinds share one extrema search.
            const double x1 = c.op == 'Q' ? x + 2.0 / 3 * (c.v[0] - x) : c.v[0];
            const double y1 = c.op == 'Q' ? y + 2.0 / 3 * (c.v[1] - y) : c.v[1];
            const double ex = c.op == 'Q' ? c.v[2] : c.v[4], ey = c.op == 'Q' ? c.v[3] : c.v[5];
            const double x2 = c.op == 'Q' ? ex + 2.0 / 3 * (c.v[0] - ex) : c.v[2];
            const double y2 = c.op == 'Q' ? ey + 2.0 / 3 * (c.v[1] - ey) : c.v[3];
            // The start point was added by the previous command and the end point here, so roots
            // outside (0, 1) are skipped. For the cubic (0,0) (0,10) (10,10) (10,0), y has a = 0,
            // b = -20 and c = 10, so t = 0.5 and y reaches 7.5, not the control point's 10.
            add(ex, ey);
            double ts[2];
            auto at = [](double p0, double p1, double p2, double p3, double t) {
                const double u = 1 - t;
                return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
            };
            for (int k = 0, n = extrema(x, x1, x2, ex, ts); k < n; ++k)
                if (ts[k] > 0 && ts[k] < 1) add(at(x, x1, x2, ex, ts[k]), at(y, y1, y2, ey, ts[k]));
            for (int k = 0, n = extrema(y, y1, y2, ey, ts); k < n; ++k)
                if (ts[k] > 0 && ts[k] < 1) add(at(x, x1, x2, ex, ts[k]), at(y, y1, y2, ey, ts[k]));
            x = ex, y = ey;
            break;
        }
        default:
            break;
        }
    }
    // A path with no move, line or curve has no bounds; a close adds no point.
    if (!any) return std::nullopt;
    return model::Rect{minX, minY, maxX - minX, maxY - minY};
}

// An empty name and the generic family keywords map to bundled faces: the sans-like keywords share
// one, while serif and monospace get their own. Matching is case-sensitive, and any other name
// passes through unchanged.
std::string shippedFamily(const std::string& family) {
    if (family.empty() || family == "sans-serif" || family == "cursive" || family == "fantasy" ||
        family == "system-ui")
        return "Noto Sans";
    if (family == "serif") return "Noto Serif";
    if (family == "monospace") return "Noto Sans Mono";
    return family;
}

} // namespace pagora::svg
