/*
 * Record players build SVG path data through moveTo, lineTo, cubicTo, arc, rectangle and ellipse,
 * which map logical coordinates through matrix() (the mapping mode and window/viewport state of
 * dc, with the world transform in front). Each mapped point is charged against the point limits
 * and widens the drawing's bounds. drawPath, fillWith, text and bitmap each turn the current pen,
 * brush, font and clip into one element and hand it to emit, which charges the element and byte
 * limits. clipAttribute writes each distinct clip path once into the defs. finish, called once at
 * the end, wraps everything in an svg element whose viewBox comes from the frame or from the
 * bounds.
 */
#include "import/metafile/MetafileDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include <unicode/ucnv.h>

#include "import/metafile/MetafileObjects.h"
#include "import/picture/BmpDecode.h"
#include "import/picture/PngEncode.h"
#include "model/Utf.h"

namespace pagora::metafile {

namespace {

// Coordinates beyond this magnitude are clamped so that no point written is absurd or infinite.
constexpr double kMaxCoordinate = 1e9;

// Replaces NaN or an infinity with the fallback.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Writes six lowercase hex digits, so Rgb{255, 0, 16} gives "#ff0010".
std::string hex(Rgb c) {
    static const char* digits = "0123456789abcdef";
    std::string out = "#";
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

// Accepts only the code points allowed as XML 1.0 characters.
bool xmlAllowed(char32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Escapes the five XML special characters and writes every other code point as UTF-8.
void appendEscaped(std::string& out, char32_t cp) {
    switch (cp) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\'':
        out += "&apos;";
        break;
    default:
        model::appendUtf8(out, cp);
    }
}

// Returns names passed to ICU's ucnv_open. Unknown charsets give nullptr, and decodeCharset then
// widens each byte to one code unit.
const char* charsetEncoding(int charset) {
    switch (charset) {
    case 0:
    case 1:
        return "windows-1252";
    case 77:
        return "macintosh";
    case 128:
        return "shift_jis";
    case 129:
    case 130:
        return "euc-kr";
    case 134:
        return "gbk";
    case 136:
        return "big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    default:
        return nullptr;
    }
}

} // namespace

// The low byte is red. Example: 0x00FF8000 gives r 0, g 0x80, b 0xFF.
Rgb colorRef(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>((v >> 8) & 0xFF),
            static_cast<std::uint8_t>((v >> 16) & 0xFF)};
}

// Points are row vectors mapped as (a·x + c·y + e, b·x + d·y + f), the same as map(). Example: a
// scale of 2 first, then a move of 10, gives a 2 and e 10.
Xform multiply(const Xform& p, const Xform& q) {
    // p first, then q.
    return {p.a * q.a + p.b * q.c, p.a * q.b + p.b * q.d,       p.c * q.a + p.d * q.c,
            p.c * q.b + p.d * q.d, p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f};
}

std::string fmt(double v) {
    if (!std::isfinite(v)) v = 0;
    double r = std::round(v * 100) / 100;
    if (r == 0) r = 0; // no "-0"
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", r);
    std::string s = buf;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Surrogate pairs are joined, so D83D DE00 becomes U+1F600. Lone surrogates and code points XML
// forbids are dropped, not replaced.
std::string xmlText(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                continue; // a lone high surrogate
            }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            continue; // a lone low surrogate
        }
        if (!xmlAllowed(cp)) continue;
        appendEscaped(out, cp);
    }
    return out;
}

// Works byte by byte. C0 controls other than tab, LF and CR are dropped, and bytes from 0x80 up
// pass through, so multibyte UTF-8 stays intact.
std::string xmlAttr(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) continue;
        if (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            appendEscaped(out, static_cast<char32_t>(c));
        else
            out += c;
    }
    return out;
}

// Uses the standard alphabet with '=' padding: "Ma" gives "TWE=" and "M" gives "TQ==".
std::string base64(std::span<const std::uint8_t> bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += table[v >> 18], out += table[(v >> 12) & 63], out += table[(v >> 6) & 63],
            out += table[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= bytes[i + 1] << 8;
        out += table[v >> 18], out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// The stop callback makes any invalid byte fail the whole conversion. The text is then decoded
// instead by widening each byte to one code unit. The buffer holds two units per byte plus two.
std::u16string MetafileDevice::decodeCharset(std::span<const std::uint8_t> bytes, int charset) {
    std::u16string out;
    if (const char* name = charsetEncoding(charset)) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* conv = ucnv_open(name, &status);
        if (U_SUCCESS(status)) {
            ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
            out.resize(bytes.size() * 2 + 2);
            const std::int32_t n =
                ucnv_toUChars(conv, out.data(), static_cast<std::int32_t>(out.size()),
                              reinterpret_cast<const char*>(bytes.data()),
                              static_cast<std::int32_t>(bytes.size()), &status);
            ucnv_close(conv);
            if (U_SUCCESS(status)) {
                out.resize(static_cast<std::size_t>(n));
                return out;
            }
        }
    }
    out.clear();
    for (std::uint8_t b : bytes)
        out += static_cast<char16_t>(b);
    return out;
}

MetafileDevice::MetafileDevice(const MetafileOptions& options) : options_(options) {}

// The matrix is rebuilt on every call. Modes 2 to 6 convert fixed units to pixels through
// pixelsPerMm and negate y so y grows upward. Example: mode 2 at 3.78 px/mm gives sx 0.378 and sy
// −0.378.
Xform MetafileDevice::matrix() const {
    // The page matrix by mapping mode, then the world transform in front of it.
    double sx = 1, sy = 1;
    const int mode = dc.mapMode;
    if (mode >= 2 && mode <= 6) {
        static const double mmPerUnit[] = {0, 0, 0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        sx = pixelsPerMm * mmPerUnit[mode];
        sy = -sx;
    } else if (mode == 7 || mode == 8) {
        sx = dc.winExt.x != 0 ? dc.vpExt.x / dc.winExt.x : 1;
        sy = dc.winExt.y != 0 ? dc.vpExt.y / dc.winExt.y : 1;
        if (mode == 7) {
            const double s = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(s, sx), sy = std::copysign(s, sy);
        }
    }
    if (!std::isfinite(sx) || sx == 0) sx = 1;
    if (!std::isfinite(sy) || sy == 0) sy = 1;
    // A logical point maps to vpOrg + (point − winOrg) × scale. Example: winOrg 100, vpOrg 0 and
    // sx 2 map x = 150 to 100. The world transform is applied before this.
    const Xform page{sx, 0, 0, sy, dc.vpOrg.x - dc.winOrg.x * sx, dc.vpOrg.y - dc.winOrg.y * sy};
    return multiply(dc.world, page);
}

// Gives the length of the mapped unit x (or y) vector. It is used for pen widths and the text
// advance.
double MetafileDevice::scaleX() const {
    const Xform m = matrix();
    return std::hypot(m.a, m.b);
}
double MetafileDevice::scaleY() const {
    const Xform m = matrix();
    return std::hypot(m.c, m.d);
}

// Adds n to both this metafile's count and the shared budget before checking, then throws as soon
// as either goes over its limit.
void MetafileDevice::chargePoints(std::uint64_t n) {
    points_ += n;
    if (points_ > kMaxPoints) throw MetafileError("Metafile has too many points.");
    if (options_.budget) {
        options_.budget->points += n;
        if (options_.budget->points > MetafileBudget::kPoints)
            throw MetafileError("The pictures in this file have too many points.");
    }
}

// Results are clamped to ±1e9, with NaN set to 0. Every mapped point, including clip corners,
// image corners and text positions, widens the bounds that finish uses when there is no frame.
Point MetafileDevice::map(double x, double y) {
    const Xform m = matrix();
    Point p{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    p.x = std::clamp(finiteOr(p.x, 0), -kMaxCoordinate, kMaxCoordinate);
    p.y = std::clamp(finiteOr(p.y, 0), -kMaxCoordinate, kMaxCoordinate);
    chargePoints(1);
    if (!hasBounds_) {
        minX_ = maxX_ = p.x, minY_ = maxY_ = p.y;
        hasBounds_ = true;
    } else {
        minX_ = std::min(minX_, p.x), maxX_ = std::max(maxX_, p.x);
        minY_ = std::min(minY_, p.y), maxY_ = std::max(maxY_, p.y);
    }
    return p;
}

// Appends absolute commands with no separator before the letter, so two calls give "M10 20L30 40".
void MetafileDevice::moveTo(std::string& d, double x, double y) {
    const Point p = map(x, y);
    d += "M" + fmt(p.x) + " " + fmt(p.y);
}
void MetafileDevice::lineTo(std::string& d, double x, double y) {
    const Point p = map(x, y);
    d += "L" + fmt(p.x) + " " + fmt(p.y);
}
void MetafileDevice::cubicTo(std::string& d, Point c1, Point c2, Point end) {
    const Point a = map(c1.x, c1.y), b = map(c2.x, c2.y), e = map(end.x, end.y);
    d += "C" + fmt(a.x) + " " + fmt(a.y) + " " + fmt(b.x) + " " + fmt(b.y) + " " + fmt(e.x) + " " +
         fmt(e.y);
}

void MetafileDevice::arc(std::string& d, double cx, double cy, double rx, double ry, double a0,
                         double sweep, bool move) {
    // 1. Split the sweep into at most 64 pieces of at most 90 degrees.
    // 2. Each piece is a cubic with handles 4/3 × tan(piece / 4) along the tangents.
    const double quarter = std::numbers::pi / 2;
    // A sweep of π gives n = 2 with quarter steps and k = 4/3 × tan(π/8) ≈ 0.552. The −1e-9 keeps
    // an exact quarter turn as one piece. A zero sweep still writes one degenerate cubic.
    const int n = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / quarter - 1e-9)), 1, 64);
    const double step = sweep / n;
    const double k = 4.0 / 3 * std::tan(step / 4);
    auto at = [&](double t) { return Point{cx + rx * std::cos(t), cy + ry * std::sin(t)}; };
    const Point start = at(a0);
    if (move)
        moveTo(d, start.x, start.y);
    else
        lineTo(d, start.x, start.y);
    double t = a0;
    for (int i = 0; i < n; ++i) {
        const double t2 = t + step;
        const Point p0 = at(t), p3 = at(t2);
        // The tangent of (cos t, sin t) is (−sin t, cos t), scaled by rx and ry. The first handle
        // points forward from p0 and the second back from p3. A negative step makes k negative,
        // which flips both handles.
        const Point c1{p0.x - k * rx * std::sin(t), p0.y + k * ry * std::cos(t)};
        const Point c2{p3.x + k * rx * std::sin(t2), p3.y - k * ry * std::cos(t2)};
        cubicTo(d, c1, c2, p3);
        t = t2;
    }
}

// Corners are drawn in the given order and are not normalised, so a reversed box runs the other
// way round.
void MetafileDevice::rectangle(std::string& d, double l, double t, double r, double b) {
    moveTo(d, l, t);
    lineTo(d, r, t);
    lineTo(d, r, b);
    lineTo(d, l, b);
    close(d);
}

// A full turn from angle 0 becomes four quarter cubics, then the path is closed.
void MetafileDevice::ellipse(std::string& d, double l, double t, double r, double b) {
    arc(d, (l + r) / 2, (t + b) / 2, std::abs(r - l) / 2, std::abs(b - t) / 2, 0,
        2 * std::numbers::pi, true);
    close(d);
}

// The counts rise before they are checked, so the element that crosses a limit throws. The + 1 per
// element covers the newline finish adds after it.
void MetafileDevice::emit(std::string element) {
    ++result_.elements;
    if (result_.elements > kMaxElements)
        throw MetafileError("Metafile has too many drawing operations.");
    bytes_ += element.size() + 1;
    if (bytes_ > kMaxSvgBytes)
        throw MetafileError("Metafile converts to an SVG that is too large.");
    if (options_.budget) {
        options_.budget->elements += 1;
        options_.budget->svgBytes += element.size() + 1;
        if (options_.budget->elements > MetafileBudget::kElements)
            throw MetafileError("The pictures in this file have too many drawing operations.");
        if (options_.budget->svgBytes > MetafileBudget::kSvgBytes)
            throw MetafileError("Metafile converts to an SVG that is too large.");
    }
    elements_.push_back(std::move(element));
}

// Clip paths are shared by their path text, with ids c1, c2 and so on in order of first use. The
// id is built before emplace, so when the path is already known the new id string is discarded.
std::string MetafileDevice::clipAttribute() {
    if (dc.clip.path.empty()) return {};
    // This shortcut only applies to rectangular clips when a frame is known.
    if (dc.clip.isRect && frame) {
        // A clip covering the whole frame clips nothing.
        const auto& f = *frame;
        if (dc.clip.x0 <= f[0] && dc.clip.y0 <= f[1] && dc.clip.x1 >= f[0] + f[2] &&
            dc.clip.y1 >= f[1] + f[3])
            return {};
    }
    auto [it, inserted] = clipIds_.emplace(dc.clip.path, "c" + std::to_string(clipIds_.size() + 1));
    if (inserted)
        defs_ +=
            "<clipPath id=\"" + it->second + "\"><path d=\"" + dc.clip.path + "\"/></clipPath>";
    return " clip-path=\"url(#" + it->second + ")\"";
}

std::string MetafileDevice::strokeAttributes() {
    const Pen& pen = dc.pen;
    const int kind = pen.style & 0xF;
    double width = hairline;
    // Cosmetic and zero-width pens use the hairline. Geometric pens are scaled by scaleX, but
    // never go below the hairline. Example: width 10 at scale 0.378 gives 3.78.
    if (!pen.cosmetic && pen.width > 0) width = std::max(hairline, pen.width * scaleX());
    std::string out = " stroke=\"" + hex(pen.color) + "\" stroke-width=\"" + fmt(width) + "\"";
    // The dash unit is a third of the width for geometric pens wider than 1. Example: width 3.78
    // with kind 1 writes "22.68,7.56".
    const double unit = width / (pen.cosmetic || pen.width <= 1 ? 1 : 3);
    std::vector<double> dash;
    switch (kind) {
    case 1:
        dash = {18, 6};
        break;
    case 2:
        dash = {3, 3};
        break;
    case 3:
        dash = {9, 6, 3, 6};
        break;
    case 4:
        dash = {9, 3, 3, 3, 3, 3};
        break;
    default:
        break;
    }
    if (!dash.empty()) {
        out += " stroke-dasharray=\"";
        for (std::size_t i = 0; i < dash.size(); ++i)
            out += (i ? "," : "") + fmt(dash[i] * unit);
        out += "\"";
    }
    if (pen.cosmetic) {
        out += " stroke-linejoin=\"round\" stroke-linecap=\"round\"";
    } else {
        // Cap bits 0x100 give square and 0x200 give butt; join bits 0x1000 give bevel and 0x2000
        // give miter. Anything else is round, and the miter limit is never below 1.
        const int cap = pen.style & 0xF00, join = pen.style & 0xF000;
        out += std::string(" stroke-linecap=\"") +
               (cap == 0x100   ? "square"
                : cap == 0x200 ? "butt"
                               : "round") +
               "\"";
        if (join == 0x1000)
            out += " stroke-linejoin=\"bevel\"";
        else if (join == 0x2000)
            out += " stroke-linejoin=\"miter\" stroke-miterlimit=\"" +
                   fmt(std::max(1.0, dc.miterLimit)) + "\"";
        else
            out += " stroke-linejoin=\"round\"";
    }
    return out;
}

void MetafileDevice::drawPath(const std::string& d, bool fill, bool stroke) {
    if (d.empty()) return;
    // A null brush removes the fill. Pen kind 5 or rop2 11 removes the stroke. With neither fill
    // nor stroke, no element is written.
    fill = fill && !dc.brush.null;
    stroke = stroke && (dc.pen.style & 0xF) != 5 && dc.rop2 != 11;
    if (!fill && !stroke) return;
    std::string e = "<path d=\"" + d + "\"";
    if (fill) {
        e += " fill=\"" + hex(dc.brush.color) + "\"";
        // Fill mode 1 gives evenodd; every other mode keeps SVG's default nonzero rule.
        if (dc.fillMode == 1) e += " fill-rule=\"evenodd\"";
    } else {
        e += " fill=\"none\"";
    }
    if (stroke) e += strokeAttributes();
    e += clipAttribute() + "/>";
    emit(std::move(e));
}

// Fills with the given colour only, ignoring the brush, the pen and the fill mode.
void MetafileDevice::fillWith(const std::string& d, Rgb color) {
    if (d.empty()) return;
    emit("<path d=\"" + d + "\" fill=\"" + hex(color) + "\"" + clipAttribute() + "/>");
}

void MetafileDevice::text(Point reference, const std::u16string& raw,
                          std::optional<std::array<double, 4>> opaqueRect) {
    // 1. Drop control characters; blank text draws only its opaque rectangle.
    // 2. Reference point, size and angle from the font and the matrix; alignment from the text
    //    alignment flags.
    std::u16string text;
    for (char16_t c : raw)
        if (c >= 0x20 && c != 0x7F) text += c;
    if (opaqueRect) {
        std::string d;
        rectangle(d, (*opaqueRect)[0], (*opaqueRect)[1], (*opaqueRect)[2], (*opaqueRect)[3]);
        fillWith(d, dc.bkColor);
    }
    // all_of is true for an empty range, so text made only of control characters draws just its
    // opaque rectangle.
    const bool blank = std::all_of(text.begin(), text.end(), [](char16_t c) { return c == ' '; });
    if (blank) return;
    // With align bit 1 set, drawing starts at the current position instead of the record's point,
    // and that position advances afterwards.
    const bool update = (dc.textAlign & 1) != 0;
    const Point logical = update ? dc.position : reference;
    const Point at = map(logical.x, logical.y);
    const Xform m = matrix();
    const double vscale = std::hypot(m.c, m.d);
    // A negative height is used as its magnitude and a positive height is scaled by 0.87. Zero
    // gives 12 device units, because it is divided by vscale and then multiplied back. Example:
    // height −20 at vscale 0.5 gives size 10.
    double size = dc.font.height < 0   ? -dc.font.height
                  : dc.font.height > 0 ? 0.87 * dc.font.height
                                       : 12 / std::max(1e-9, vscale);
    size *= vscale;
    if (!std::isfinite(size) || size <= 0) size = 12;
    // A mirrored matrix contributes no rotation, so only the font's escapement tilts the text.
    const bool mirrored = m.a * m.d - m.b * m.c < 0;
    double angle =
        (mirrored ? 0 : std::atan2(m.b, m.a) * 180 / std::numbers::pi) - dc.font.escapement / 10;
    if (!std::isfinite(angle)) angle = 0;
    double dy = 0;
    // Align value 0 puts the baseline 0.9 × size below the point, and value 8 moves it 0.21 × size
    // above. Other values leave the point on the baseline.
    const int vertical = dc.textAlign & 24;
    if (vertical == 0)
        dy = 0.9 * size;
    else if (vertical == 8)
        dy = -0.21 * size;
    const int horizontal = dc.textAlign & 6;
    const char* anchor = horizontal == 6 ? "middle" : horizontal == 2 ? "end" : "start";
    // The baseline shift is along the text's own vertical direction.
    const double rad = angle * std::numbers::pi / 180;
    const double x = at.x - std::sin(rad) * dy, y = at.y + std::cos(rad) * dy;
    std::string e = "<text x=\"" + fmt(x) + "\" y=\"" + fmt(y) + "\" font-family=\"" +
                    xmlAttr(dc.font.face.empty() ? "Arial" : dc.font.face) + "\" font-size=\"" +
                    fmt(size) + "\"";
    if (dc.font.weight >= 600) e += " font-weight=\"bold\"";
    if (dc.font.italic) e += " font-style=\"italic\"";
    if (dc.font.underline || dc.font.strike) {
        e += " text-decoration=\"";
        e += dc.font.underline ? "underline" : "";
        e += dc.font.underline && dc.font.strike ? " " : "";
        e += dc.font.strike ? "line-through" : "";
        e += "\"";
    }
    if (std::string(anchor) != "start") e += std::string(" text-anchor=\"") + anchor + "\"";
    e += " fill=\"" + hex(dc.textColor) + "\"";
    if (std::abs(angle) > 0.01)
        e += " transform=\"rotate(" + fmt(angle) + " " + fmt(x) + " " + fmt(y) + ")\"";
    // text is not empty here, because an empty string counts as blank and returned early.
    if (text.front() == u' ' || text.back() == u' ' || text.find(u"  ") != std::u16string::npos)
        e += " xml:space=\"preserve\"";
    e += clipAttribute() + ">" + xmlText(text) + "</text>";
    emit(std::move(e));
    // The advance is estimated at half the font size per character, converted back to logical
    // units. Example: 4 characters at size 10 with scaleX 2 advance 10 units.
    if (update)
        dc.position.x += static_cast<double>(text.size()) * size * 0.5 / std::max(1e-9, scaleX());
}

bool MetafileDevice::bitmap(const DibSource& dib, double x, double y, double w, double h,
                            const BlitEffects& effects) {
    // 1. JPEG and PNG inside the bitmap pass as they are; other bitmaps decode to pixels.
    // 2. Crop to the source rectangle, apply the raster operation, transparency and alpha.
    // 3. Write an image element with a data URI over the mapped destination.
    if (dib.info.size() < 12) return false;
    const std::uint32_t headerSize = dib.info[0] | dib.info[1] << 8 | dib.info[2] << 16 |
                                     static_cast<std::uint32_t>(dib.info[3]) << 24;
    std::uint32_t compression = 0;
    std::int32_t heightField = 0;
    // Height and compression are read only from headers of 40 bytes or more; otherwise both stay
    // 0.
    if (headerSize >= 40 && dib.info.size() >= 20) {
        std::memcpy(&heightField, dib.info.data() + 8, 4);
        std::memcpy(&compression, dib.info.data() + 16, 4);
    }
    std::string mime = "image/png";
    std::vector<std::uint8_t> encoded;
    if (compression == 4 || compression == 5) {
        mime = compression == 4 ? "image/jpeg" : "image/png";
        encoded.assign(dib.bits.begin(), dib.bits.end());
        if (encoded.empty()) return false;
    } else {
        // A BMP file around the record's bitmap, so the picture decoder (with its limits) reads it.
        const std::size_t total = 14 + dib.info.size() + dib.bits.size();
        if (total > 0xFFFFFFFFu) return false;
        std::vector<std::uint8_t> file(14);
        file[0] = 'B', file[1] = 'M';
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put32(2, static_cast<std::uint32_t>(total));
        put32(10, static_cast<std::uint32_t>(14 + dib.info.size()));
        file.insert(file.end(), dib.info.begin(), dib.info.end());
        file.insert(file.end(), dib.bits.begin(), dib.bits.end());
        std::optional<picture::RgbaImage> image;
        try {
            image = picture::decodeBmp(file);
        } catch (const std::exception&) {
            return false;
        }
        if (!image || image->width <= 0 || image->height <= 0) return false;
        if (effects.source) {
            auto [sx, sy, sw, sh] = *effects.source;
            // Rows in a bitmap with positive height run bottom-up, so the source y is counted from
            // the bottom. Example: height 100, sy 10 and sh 20 give a top row of 70.
            if (heightField > 0)
                sy = image->height - sy - sh; // bottom-up rows count from the bottom
            // The source rectangle is clamped to the image. A crop happens only for a proper,
            // non-empty sub-rectangle; otherwise the whole image is kept.
            sx = std::clamp(sx, 0, image->width), sy = std::clamp(sy, 0, image->height);
            sw = std::clamp(sw, 0, image->width - sx), sh = std::clamp(sh, 0, image->height - sy);
            if (sw > 0 && sh > 0 && (sw != image->width || sh != image->height)) {
                picture::RgbaImage crop;
                crop.width = sw, crop.height = sh;
                crop.data.resize(static_cast<std::size_t>(sw) * sh * 4);
                for (int row = 0; row < sh; ++row)
                    std::memcpy(crop.data.data() + static_cast<std::size_t>(row) * sw * 4,
                                image->data.data() +
                                    (static_cast<std::size_t>(sy + row) * image->width + sx) * 4,
                                static_cast<std::size_t>(sw) * 4);
                image = std::move(crop);
            }
        }
        // Raster value 0x88 makes white pixels transparent, 0xEE and 0x66 make black pixels
        // transparent, and 0x33 inverts the colours. After that, the transparent colour is keyed
        // out and constant alpha scales each pixel's alpha: 128 on an opaque pixel gives 128. JPEG
        // and PNG passed through are not changed.
        const std::uint32_t rop = effects.rop >> 16;
        for (std::size_t i = 0; i + 3 < image->data.size(); i += 4) {
            std::uint8_t* p = image->data.data() + i;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            if (rop == 0x88 && white)
                p[3] = 0;
            else if ((rop == 0xEE || rop == 0x66) && black)
                p[3] = 0;
            else if (rop == 0x33)
                p[0] = 255 - p[0], p[1] = 255 - p[1], p[2] = 255 - p[2];
            if (effects.transparent && p[0] == effects.transparent->r &&
                p[1] == effects.transparent->g && p[2] == effects.transparent->b)
                p[3] = 0;
            if (effects.constantAlpha)
                p[3] = static_cast<std::uint8_t>(p[3] * std::clamp(*effects.constantAlpha, 0, 255) /
                                                 255);
        }
        encoded = picture::encodePng(*image);
    }
    const Xform m = matrix();
    const Point p0 = map(x, y), p1 = map(x + w, y + h);
    std::string e;
    // An axis-aligned box with positive extent is written directly. Otherwise a unit square is
    // placed through the w, h, x, y box and then the matrix. The linear part uses to_string's six
    // decimals, so small scale factors keep precision fmt would round away.
    if (m.b == 0 && m.c == 0 && p1.x > p0.x && p1.y > p0.y) {
        e = "<image x=\"" + fmt(p0.x) + "\" y=\"" + fmt(p0.y) + "\" width=\"" + fmt(p1.x - p0.x) +
            "\" height=\"" + fmt(p1.y - p0.y) + "\"";
    } else {
        const Xform unit = multiply(Xform{w, 0, 0, h, x, y}, m);
        e = "<image x=\"0\" y=\"0\" width=\"1\" height=\"1\" transform=\"matrix(" +
            std::to_string(unit.a) + " " + std::to_string(unit.b) + " " + std::to_string(unit.c) +
            " " + std::to_string(unit.d) + " " + fmt(unit.e) + " " + fmt(unit.f) + ")\"";
    }
    e += " preserveAspectRatio=\"none\"" + clipAttribute() + " xlink:href=\"data:" + mime +
         ";base64," + base64(encoded) + "\"/>";
    emit(std::move(e));
    return true;
}

// The new rectangle is intersected only with an existing rectangular clip; any other clip is
// replaced. An empty intersection collapses to zero size at x0, y0. Example: an existing clip of
// 0..100 with a new one of 50..200 gives 50..100.
void MetafileDevice::intersectClipRect(double l, double t, double r, double b) {
    Point a = map(l, t), c = map(r, b);
    double x0 = std::min(a.x, c.x), x1 = std::max(a.x, c.x);
    double y0 = std::min(a.y, c.y), y1 = std::max(a.y, c.y);
    if (!dc.clip.path.empty() && dc.clip.isRect) {
        x0 = std::max(x0, dc.clip.x0), y0 = std::max(y0, dc.clip.y0);
        x1 = std::min(x1, dc.clip.x1), y1 = std::min(y1, dc.clip.y1);
        x1 = std::max(x0, x1), y1 = std::max(y0, y1);
    }
    const std::string d =
        "M" + fmt(x0) + " " + fmt(y0) + "H" + fmt(x1) + "V" + fmt(y1) + "H" + fmt(x0) + "Z";
    setClipPath(d, true, x0, y0, x1, y1);
}

void MetafileDevice::setClipPath(const std::string& d, bool rect, double x0, double y0, double x1,
                                 double y1) {
    // The bounds are meaningful only when rect is true; clipAttribute and intersectClipRect read
    // them only in that case.
    dc.clip = ClipState{d, rect, x0, y0, x1, y1};
}

// Every call raises the count, but each name is listed only once, in first-seen order.
void MetafileDevice::skipped(const std::string& name) {
    ++result_.unsupported;
    if (std::find(result_.unsupportedTypes.begin(), result_.unsupportedTypes.end(), name) ==
        result_.unsupportedTypes.end())
        result_.unsupportedTypes.push_back(name);
}

void MetafileDevice::countRecord(std::uint64_t limit, const char* message) {
    // The limit itself is still allowed; the record after it throws.
    if (++result_.records > limit) throw MetafileError(message);
}

MetafileResult MetafileDevice::finish() {
    // The viewBox comes from the frame, or failing that from the mapped points' bounds, or else 0
    // 0 1 1. Width and height are at least 0.001.
    std::array<double, 4> box{0, 0, 1, 1};
    if (frame)
        box = *frame;
    else if (hasBounds_)
        box = {minX_, minY_, maxX_ - minX_, maxY_ - minY_};
    box[2] = std::max(box[2], 0.001), box[3] = std::max(box[3], 0.001);
    // result_ is moved out here, so finish belongs at the very end and is called once.
    MetafileResult out = std::move(result_);
    // Without a stated size, units count as pixels at 96 per inch, so 0.75 pt each. An 800-wide
    // box gives 600 pt.
    out.widthPt = widthPt > 0 ? widthPt : box[2] * 0.75;
    out.heightPt = heightPt > 0 ? heightPt : box[3] * 0.75;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"" +
                      fmt(out.widthPt) + "pt\" height=\"" + fmt(out.heightPt) + "pt\" viewBox=\"" +
                      fmt(box[0]) + " " + fmt(box[1]) + " " + fmt(box[2]) + " " + fmt(box[3]) +
                      "\">\n";
    if (!defs_.empty()) svg += "<defs>" + defs_ + "</defs>\n";
    // The final length is summed first so the SVG string is allocated once before the elements are
    // appended.
    std::size_t size = svg.size();
    for (const std::string& e : elements_)
        size += e.size() + 1;
    svg.reserve(size + 8);
    for (const std::string& e : elements_)
        svg += e + "\n";
    svg += "</svg>\n";
    out.svg = std::move(svg);
    return out;
}

} // namespace pagora::metafile
