/*
 * Parses SVG markup into a Drawing: a tree of groups holding shapes, images and text, each with
 * its full matrix and a resolved paint. readSvgDrawing parses the XML, finds the first svg element
 * in document order and runs a Reader on it. The reader indexes ids, collects style rules and
 * sizes the drawing, then walks elements recursively. At each element it computes the style from
 * the parent's style and multiplies the matrix, then hands the element to a handler for
 * containers, use, text, images or basic shapes. A viewport stack, the list of elements being
 * walked, and counters for visits, use nesting and clip nesting are shared across the walk.
 * Problems are recorded as warnings on the drawing, each distinct text once.
 */
#include "svg/SvgDrawing.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

#include "import/picture/ImageSniff.h"
#include "markup/MarkupParser.h"
#include "svg/SvgStyleSheet.h"
#include "svg/SvgValues.h"

namespace pagora::svg {

using markup::Node;
using model::Matrix;
using model::Path;
using model::PathCommand;

namespace {

// Bounds on the work one document can cause; the values are those the importer documents.
constexpr int kMaxVisits = 100000;
// Counts use expansions nested inside one another; a use beyond this depth is dropped with a
// warning.
constexpr int kMaxUseDepth = 16;

// Keeps an element on the list of elements being drawn while it is drawn.
class Walking {
public:
    // Pushes on construction and pops in the destructor, so every early return in the caller still
    // removes the element. Copying is deleted so that one push is never popped twice.
    Walking(std::vector<const Node*>& list, const Node& node) : list_(list) {
        list_.push_back(&node);
    }
    ~Walking() { list_.pop_back(); }
    Walking(const Walking&) = delete;
    Walking& operator=(const Walking&) = delete;

private:
    std::vector<const Node*>& list_;
};
// The initial font size, the em base for the root's width and height, and the size of the "medium"
// keyword.
constexpr double kDefaultFontSize = 16;

// Properties that children take from their parent unless they set their own.
const std::unordered_set<std::string_view> kInherited = {"fill",
                                                         "fill-opacity",
                                                         "fill-rule",
                                                         "stroke",
                                                         "stroke-width",
                                                         "stroke-opacity",
                                                         "stroke-dasharray",
                                                         "stroke-dashoffset",
                                                         "stroke-linecap",
                                                         "stroke-linejoin",
                                                         "stroke-miterlimit",
                                                         "color",
                                                         "visibility",
                                                         "font-family",
                                                         "font-size",
                                                         "font-weight",
                                                         "font-style",
                                                         "text-anchor",
                                                         "direction",
                                                         "letter-spacing",
                                                         "clip-rule",
                                                         "text-decoration",
                                                         "marker",
                                                         "marker-start",
                                                         "marker-mid",
                                                         "marker-end"};

// Attributes that count as style declarations at the lowest precedence. Some of them, such as
// opacity, display, clip-path, mask, filter and the stop properties, are accepted here but not
// inherited.
const std::unordered_set<std::string_view> kPresentationAttributes = {"fill",
                                                                      "fill-opacity",
                                                                      "fill-rule",
                                                                      "stroke",
                                                                      "stroke-width",
                                                                      "stroke-opacity",
                                                                      "stroke-dasharray",
                                                                      "stroke-dashoffset",
                                                                      "stroke-linecap",
                                                                      "stroke-linejoin",
                                                                      "stroke-miterlimit",
                                                                      "opacity",
                                                                      "color",
                                                                      "display",
                                                                      "visibility",
                                                                      "font-family",
                                                                      "font-size",
                                                                      "font-weight",
                                                                      "font-style",
                                                                      "text-anchor",
                                                                      "clip-path",
                                                                      "mask",
                                                                      "filter",
                                                                      "stop-color",
                                                                      "stop-opacity",
                                                                      "direction",
                                                                      "letter-spacing",
                                                                      "text-decoration",
                                                                      "clip-rule",
                                                                      "marker",
                                                                      "marker-start",
                                                                      "marker-mid",
                                                                      "marker-end"};

// Elements the walk never draws directly. Their content is reached only through references: use
// targets, url() paints, clip-path and gradient href chains.
const std::unordered_set<std::string_view> kSkipped = {
    "defs",           "symbol", "clipPath",  "mask",   "pattern",  "marker",  "linearGradient",
    "radialGradient", "style",  "title",     "desc",   "metadata", "filter",  "script",
    "foreignObject",  "font",   "font-face", "cursor", "view",     "animate", "animateTransform",
    "animateMotion",  "set"};

// The computed style of one element: specified values by property, plus the resolved font size.
struct Style {
    // Transparent comparison lets lookups by string_view run without building a string.
    std::map<std::string, std::string, std::less<>> values;
    double fontSize = kDefaultFontSize;

    std::string_view get(std::string_view key, std::string_view fallback = {}) const {
        const auto it = values.find(key);
        return it == values.end() ? fallback : std::string_view(it->second);
    }
};

struct Viewport {
    double width = 300, height = 150;
    // Sizes that are neither horizontal nor vertical, such as radii and stroke widths, resolve
    // percentages against this. For 300 × 150 it is sqrt((90000 + 22500) / 2) ≈ 237.2.
    double diagonal() const { return std::sqrt((width * width + height * height) / 2); }
};

double fontSizeKeyword(std::string_view v) {
    static const std::map<std::string_view, double> sizes = {
        {"xx-small", 9}, {"x-small", 10}, {"small", 13},   {"medium", 16},
        {"large", 18},   {"x-large", 24}, {"xx-large", 32}};
    const auto it = sizes.find(v);
    // Zero means "not a keyword"; the caller then tries larger, smaller and lengths.
    return it == sizes.end() ? 0 : it->second;
}

double clampScalar(double v, double lo, double hi) {
    // NaN and both infinities become lo.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

Rgba withAlpha(const CssColor& c, double alpha) {
    return {c.r, c.g, c.b, c.a * alpha};
}

// The matrix mapping a viewBox onto a viewport by preserveAspectRatio.
Matrix viewBoxMatrix(const std::vector<double>& box, double width, double height,
                     std::string_view aspect) {
    // The box's width and height must be positive, which parseViewBox ensures.
    const double sx = width / box[2], sy = height / box[3];
    const std::vector<std::string_view> parts = splitList(aspect);
    std::string_view align = parts.empty() ? "xMidYMid" : parts[0];
    // "defer" is skipped in favour of the alignment that follows it.
    if (align == "defer" && parts.size() > 1) align = parts[1];
    const bool slice = std::find(parts.begin(), parts.end(), "slice") != parts.end();
    if (align == "none") return Matrix{sx, 0, 0, sy, -box[0] * sx, -box[1] * sy};
    // Box 0 0 100 50 into 200 × 200: sx = 2 and sy = 4. meet takes s = 2, with 100 spare
    // vertically, so xMidYMid gives ty = 50; slice takes s = 4 and tx = -100.
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    double tx = -box[0] * s, ty = -box[1] * s;
    const double extraX = width - box[2] * s, extraY = height - box[3] * s;
    // Substring tests let one token such as "xMinYMax" set both axes; xMin and YMin add nothing.
    if (align.find("xMid") != std::string_view::npos)
        tx += extraX / 2;
    else if (align.find("xMax") != std::string_view::npos)
        tx += extraX;
    if (align.find("YMid") != std::string_view::npos)
        ty += extraY / 2;
    else if (align.find("YMax") != std::string_view::npos)
        ty += extraY;
    return Matrix{s, 0, 0, s, tx, ty};
}

std::optional<std::vector<double>> parseViewBox(const std::string* text) {
    if (!text) return std::nullopt;
    const std::vector<double> v = parseNumberList(*text);
    // Exactly four numbers with positive width and height, else none; a null attribute also gives
    // none.
    if (v.size() != 4 || v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return v;
}

Path rectPath(double x, double y, double w, double h) {
    return {PathCommand::move(x, y), PathCommand::line(x + w, y), PathCommand::line(x + w, y + h),
            PathCommand::line(x, y + h), PathCommand::close()};
}

Path ellipsePath(double cx, double cy, double rx, double ry) {
    Path p{PathCommand::move(cx + rx, cy)};
    // Four quarter arcs from the rightmost point through the bottom, left and top in the positive
    // sweep direction, then closed.
    arcToCubics(cx + rx, cy, rx, ry, 0, false, true, cx, cy + ry, p);
    arcToCubics(cx, cy + ry, rx, ry, 0, false, true, cx - rx, cy, p);
    arcToCubics(cx - rx, cy, rx, ry, 0, false, true, cx, cy - ry, p);
    arcToCubics(cx, cy - ry, rx, ry, 0, false, true, cx + rx, cy, p);
    p.push_back(PathCommand::close());
    return p;
}

// Each run of spaces, tabs and line ends becomes one space, and leading space is dropped. A
// trailing space is kept so that adjacent text nodes stay separated: "  a \n b " becomes "a b ".
std::string collapseWhiteSpace(std::string_view s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    if (space && !out.empty()) out += ' ';
    return out;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    // Both the standard and the URL-safe alphabets are accepted.
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

std::vector<std::uint8_t> decodeBase64(std::string_view s) {
    std::vector<std::uint8_t> out;
    out.reserve(s.size() * 3 / 4);
    unsigned buffer = 0;
    int bits = 0;
    for (char c : s) {
        const int v = base64Value(c);
        if (v < 0) continue; // white space and padding
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Each character adds 6 bits, and a byte is emitted once 8 are held. Four characters give
        // 3 bytes, and three give 2 bytes with 2 bits left over and dropped. Only the low bits of
        // buffer are read, so its older high bits do not matter.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::vector<std::uint8_t> percentDecode(std::string_view s) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto hex = [](char c) {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // A % without two hex digits after it is kept as a literal byte.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<std::uint8_t>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(static_cast<std::uint8_t>(s[i]));
        }
    }
    return out;
}

// The id a "url(#id)" or "#id" reference names, or empty.
std::string referenceId(std::string_view ref) {
    ref = trim(ref);
    if (ref.starts_with("url(")) {
        const std::size_t close = ref.find(')');
        ref = trim(ref.substr(4, (close == std::string_view::npos ? ref.size() : close) - 4));
        // One quote is removed at each end, independently.
        if (!ref.empty() && (ref.front() == '"' || ref.front() == '\'')) ref = ref.substr(1);
        if (!ref.empty() && (ref.back() == '"' || ref.back() == '\'')) ref.remove_suffix(1);
    }
    if (!ref.starts_with("#")) return {};
    return std::string(ref.substr(1));
}

class Reader {
public:
    Reader(Drawing& drawing, const ReadOptions& options) : drawing_(drawing), options_(options) {}

    // Must run on the outermost svg element. The ids and style rules it collects are looked up for
    // the rest of the walk.
    void read(const Node& svg) {
        index(svg);
        sheet_ = StyleSheet::collect(svg);
        if (!sheet_.unsupported.empty()) {
            std::string list;
            for (std::size_t i = 0; i < sheet_.unsupported.size() && i < 5; ++i)
                list += (i ? ", " : "") + sheet_.unsupported[i];
            warn("Unsupported CSS selectors ignored: " + list);
        }

        // The drawing's size: width and height, else the viewBox's aspect, else 300 × 150.
        const auto viewBox = parseViewBox(svg.attr("viewBox"));
        auto absoluteLength = [](const std::string* v) -> std::optional<double> {
            // Percentages and non-positive values are rejected, because there is no outer size to
            // resolve them against.
            if (!v || v->find('%') != std::string::npos) return std::nullopt;
            const auto l = parseSvgLength(*v, 0, kDefaultFontSize);
            if (!l || *l <= 0) return std::nullopt;
            return l;
        };
        std::optional<double> w = absoluteLength(svg.attr("width"));
        std::optional<double> h = absoluteLength(svg.attr("height"));
        if (viewBox) {
            // With width 200 and viewBox 0 0 100 50, the aspect is 2, so the height becomes 100.
            const double aspect = (*viewBox)[2] / (*viewBox)[3];
            if (w && !h)
                h = *w / aspect;
            else if (h && !w)
                w = *h * aspect;
            else if (!w && !h)
                w = (*viewBox)[2], h = (*viewBox)[3];
        }
        drawing_.width = w.value_or(300);
        drawing_.height = h.value_or(150);
        Matrix root;
        Viewport viewport{drawing_.width, drawing_.height};
        if (viewBox) {
            const std::string* aspect = svg.attr("preserveAspectRatio");
            root = viewBoxMatrix(*viewBox, drawing_.width, drawing_.height,
                                 aspect ? std::string_view(*aspect) : "xMidYMid meet");
            // Percentages inside the root resolve against viewBox units, not the output size.
            viewport = {(*viewBox)[2], (*viewBox)[3]};
        }
        Style style;
        style.values["fill"] = "black";
        // This bottom entry is never popped, so viewport() always has an entry during the walk.
        viewports_.push_back(viewport);
        element(svg, root, style, drawing_.root, /*isRoot=*/true);
    }

private:
    void warn(std::string message) {
        // A linear search keeps each warning text only once.
        if (std::find(drawing_.warnings.begin(), drawing_.warnings.end(), message) ==
            drawing_.warnings.end())
            drawing_.warnings.push_back(std::move(message));
    }

    void index(const Node& root) {
        std::vector<const Node*> stack{&root};
        while (!stack.empty()) {
            const Node* n = stack.back();
            stack.pop_back();
            if (!n->isElement()) continue;
            // emplace keeps the first element with a given id, and children are pushed in reverse,
            // so the first one in document order wins.
            if (const std::string* id = n->attr("id")) ids_.emplace(*id, n);
            for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
                stack.push_back(&*it);
        }
    }

    const Node* byId(const std::string& id) const {
        const auto it = ids_.find(id);
        return it == ids_.end() ? nullptr : it->second;
    }

    const Viewport& viewport() const { return viewports_.back(); }

    // Percentages resolve against the current viewport's width; a missing or unparsable value
    // gives the fallback.
    double lengthX(const Node& n, std::string_view key, const Style& s, double fallback = 0) {
        const std::string* v = n.attr(key);
        return v ? parseSvgLength(*v, viewport().width, s.fontSize).value_or(fallback) : fallback;
    }
    double lengthY(const Node& n, std::string_view key, const Style& s, double fallback = 0) {
        const std::string* v = n.attr(key);
        return v ? parseSvgLength(*v, viewport().height, s.fontSize).value_or(fallback) : fallback;
    }
    double lengthOther(std::string_view v, const Style& s, double fallback) {
        return parseSvgLength(v, viewport().diagonal(), s.fontSize).value_or(fallback);
    }

    // Steps of the cascade: inherited values, presentation attributes, style rules, then the
    // style attribute; "inherit" takes the parent's value.
    Style computeStyle(const Node& n, const Style& parent) {
        Style s;
        // Only inherited properties are copied from the parent; others, such as opacity and
        // display, start unset.
        for (const auto& [k, v] : parent.values)
            if (kInherited.contains(k)) s.values.emplace(k, v);
        s.fontSize = parent.fontSize;
        // Declarations are applied in order of presentation attributes, then style rules, then the
        // style attribute, so later sources overwrite earlier ones.
        std::vector<std::pair<std::string, std::string>> declared;
        for (const auto& [k, v] : n.attrs)
            if (kPresentationAttributes.contains(k)) declared.emplace_back(k, std::string(trim(v)));
        for (auto& d : sheet_.matching(n))
            declared.push_back(std::move(d));
        if (const std::string* attr = n.attr("style"))
            for (auto& d : parseDeclarations(*attr))
                declared.push_back(std::move(d));
        for (auto& [k, v] : declared) {
            // An invalid paint or colour is ignored, leaving the inherited or initial value.
            if ((k == "fill" || k == "stroke" || k == "color" || k == "stop-color") &&
                !validPaint(v, k == "fill" || k == "stroke"))
                continue;
            if (v == "inherit") {
                // Works for any property, including ones not inherited; if the parent has no
                // value, the property is removed.
                const auto it = parent.values.find(k);
                if (it != parent.values.end())
                    s.values[k] = it->second;
                else
                    s.values.erase(k);
                continue;
            }
            s.values[k] = v;
        }
        // Percentages and ems are relative to the parent's size. With a parent at 20, "150%" gives
        // 30, "larger" gives 24 and "smaller" gives about 16.7; negative lengths are ignored.
        const std::string_view size = s.get("font-size");
        if (!size.empty()) {
            if (const double k = fontSizeKeyword(size); k > 0)
                s.fontSize = k;
            else if (size == "larger")
                s.fontSize = parent.fontSize * 1.2;
            else if (size == "smaller")
                s.fontSize = parent.fontSize / 1.2;
            else if (auto l = parseSvgLength(size, parent.fontSize, parent.fontSize); l && *l >= 0)
                s.fontSize = *l;
        }
        s.fontSize = clampScalar(s.fontSize, 0, 1e6);
        return s;
    }

    static bool validPaint(std::string_view v, bool allowReference) {
        v = trim(v);
        // The context paints of SVG 2 are not supported; they paint nothing rather than black.
        if (v == "none" || v == "inherit" || v == "transparent" || v == "context-fill" ||
            v == "context-stroke")
            return true;
        // References are accepted only for fill and stroke.
        if (allowReference && v.starts_with("url(")) return true;
        return parseCssColor(v).has_value();
    }

    // Reads the leading number, with % meaning hundredths, clamped to [0, 1]. "50%" gives 0.5 and
    // "1.5" gives 1; empty or unparsable text gives 1. It also reads stop offsets.
    double opacityOf(std::string_view v) {
        if (v.empty()) return 1;
        std::size_t pos = 0;
        const auto n = readNumber(v, pos);
        if (!n) return 1;
        const bool percent = pos < v.size() && v[pos] == '%';
        return std::clamp(percent ? *n / 100 : *n, 0.0, 1.0);
    }

    // Walks one element and appends what it draws to `out`.
    void element(const Node& n, const Matrix& parentMatrix, const Style& parentStyle, Group& out,
                 bool isRoot = false) {
        // Once the visit limit is hit, every later element is ignored.
        if (stopped_) return;
        // Counts every element reached, including those reached again through use.
        if (++visits_ > kMaxVisits) {
            warn("The SVG has too many elements (or <use> expansions); the rest was not "
                 "imported.");
            stopped_ = true;
            return;
        }
        const std::string_view name = n.localName();
        // Skipped before the Walking entry, so skipped elements never appear on the cycle list.
        if (kSkipped.contains(name)) return;
        const Walking walking(walking_, n);
        const Style style = computeStyle(n, parentStyle);
        // display: none drops the element and its whole subtree.
        if (style.get("display") == "none") return;

        Matrix m = parentMatrix;
        // The element's own transform is applied after the parent matrix; an unparsable transform
        // is ignored.
        if (const std::string* t = n.attr("transform"))
            if (auto parsed = parseTransform(*t)) m = model::multiply(m, *parsed);

        // Opacity and clipping need a group of their own.
        Group* target = &out;
        Group wrapper;
        const double opacity = opacityOf(style.get("opacity"));
        std::optional<Clip> clip;
        if (const std::string_view cp = style.get("clip-path"); !cp.empty() && cp != "none") {
            clip = clipFor(referenceId(cp), m);
            // A clip-path that does not resolve to a clipPath leaves the element unclipped.
            if (clip && clip->path.empty()) return; // an empty clip shows nothing
            if (clip) clip->fromClipPath = true;
        }
        if (!style.get("mask").empty() && style.get("mask") != "none") warn("Masks are ignored.");
        if (!style.get("filter").empty() && style.get("filter") != "none")
            warn("Filter effects are ignored.");
        const bool grouping = name == "g" || name == "a" || name == "switch" || name == "use";
        const bool wrapped =
            opacity < 1 || clip.has_value() || (options_.keepGroups && grouping && !isRoot);
        if (wrapped) {
            // Marks whether the wrapper stands for a grouping element rather than only carrying
            // opacity or a clip.
            wrapper.element = grouping;
            wrapper.opacity = opacity;
            wrapper.clip = std::move(clip);
            target = &wrapper;
        }

        if (name == "svg" && !isRoot) {
            nestedSvg(n, m, style, *target);
        } else if (name == "svg" || name == "g" || name == "a") {
            for (const Node& c : n.children)
                if (c.isElement()) element(c, m, style, *target);
        } else if (name == "switch") {
            // Only the first element child other than foreignObject is drawn; no conditional
            // attributes are read.
            for (const Node& c : n.children)
                if (c.isElement() && c.localName() != "foreignObject") {
                    element(c, m, style, *target);
                    break;
                }
        } else if (name == "use") {
            use(n, m, style, *target);
        } else if (name == "text") {
            text(n, m, style, *target);
        } else if (name == "image") {
            image(n, m, style, *target);
        } else if (auto path = shapePath(n, style)) {
            shape(n, std::move(*path), m, style, name == "line", *target);
        } else if (!isShapeName(name) && name != "tspan" && name != "textPath") {
            // warn deduplicates by text, so each unsupported element name is reported once.
            warn("Unsupported element <" + std::string(name) + "> ignored.");
        }
        // The wrapper is attached only if its content produced something.
        if (wrapped && !wrapper.children.empty())
            out.children.push_back(Drawable{std::move(wrapper)});
    }

    static bool isShapeName(std::string_view name) {
        return name == "path" || name == "rect" || name == "circle" || name == "ellipse" ||
               name == "line" || name == "polyline" || name == "polygon";
    }

    void nestedSvg(const Node& n, const Matrix& m, const Style& style, Group& out) {
        // x and y default to 0, and width and height default to the full current viewport; a
        // non-positive size draws nothing.
        const double x = lengthX(n, "x", style), y = lengthY(n, "y", style);
        const double w = lengthX(n, "width", style, viewport().width);
        const double h = lengthY(n, "height", style, viewport().height);
        if (w <= 0 || h <= 0) return;
        viewportContent(n, model::multiply(m, model::translate(x, y)), w, h, style, out,
                        /*clipToViewport=*/true);
    }

    // Children of an svg or symbol placed in a w × h viewport at the matrix's origin.
    void viewportContent(const Node& n, const Matrix& m, double w, double h, const Style& style,
                         Group& out, bool clipToViewport) {
        // The outer size clips in the coordinates of m. A viewBox then maps its content into w × h
        // and becomes the viewport for percentages inside.
        Matrix inner = m;
        Viewport vp{w, h};
        if (const auto box = parseViewBox(n.attr("viewBox"))) {
            const std::string* aspect = n.attr("preserveAspectRatio");
            inner = model::multiply(
                m, viewBoxMatrix(*box, w, h, aspect ? std::string_view(*aspect) : "xMidYMid meet"));
            vp = {(*box)[2], (*box)[3]};
        }
        Group content;
        // The clip is the w × h rectangle under m, not under the viewBox mapping, so it is in
        // outer coordinates.
        if (clipToViewport && style.get("overflow") != "visible")
            content.clip = Clip{transformPath(rectPath(0, 0, w, h), m), FillRule::Nonzero};
        // Pushed only around the children, so lengths on the element itself use the outer
        // viewport.
        viewports_.push_back(vp);
        for (const Node& c : n.children)
            if (c.isElement()) element(c, inner, style, content);
        viewports_.pop_back();
        if (!content.children.empty()) out.children.push_back(Drawable{std::move(content)});
    }

    void use(const Node& n, const Matrix& m, const Style& style, Group& out) {
        // href takes precedence over xlink:href.
        const std::string* href = n.attr("href");
        if (!href) href = n.attr("xlink:href");
        const std::string id = href ? referenceId(*href) : std::string();
        const Node* target = id.empty() ? nullptr : byId(id);
        if (!target) {
            warn("<use> reference " + (href && !href->empty() ? *href : std::string("(empty)")) +
                 " not found.");
            return;
        }
        // A reference to an element that is being drawn (the use's own ancestor, or an element
        // whose drawing led here through other uses) would repeat itself without end: skipped,
        // as viewers do. Without this check two such uses in one group double the work at each
        // level until the nesting limit.
        if (std::find(walking_.begin(), walking_.end(), target) != walking_.end()) {
            warn("<use> reference " + *href + " refers to an element that contains it; ignored.");
            return;
        }
        if (useDepth_ >= kMaxUseDepth) {
            warn("<use> nesting too deep (cycle?).");
            return;
        }
        // Restored at the end of the function. The Walking entry below keeps the target on the
        // cycle list while its content is drawn.
        ++useDepth_;
        const Walking walkingTarget(walking_, *target);
        const Matrix moved =
            model::multiply(m, model::translate(lengthX(n, "x", style), lengthY(n, "y", style)));
        const std::string_view name = target->localName();
        if (name == "symbol" || name == "svg") {
            // The target's style is computed with the use's style as parent, so properties set on
            // the use reach the symbol's content.
            const Style inner = computeStyle(*target, style);
            Matrix tm = moved;
            if (const std::string* t = target->attr("transform"))
                if (auto parsed = parseTransform(*t)) tm = model::multiply(tm, *parsed);
            const auto box = parseViewBox(target->attr("viewBox"));
            // Sizes come from the use first, then the target, then the viewBox, then the current
            // viewport. A symbol with viewBox 0 0 24 24 and no width or height anywhere is 24 ×
            // 24.
            auto size = [&](std::string_view key, double fromBox, double fromViewport, bool x) {
                if (n.attr(key)) return x ? lengthX(n, key, style) : lengthY(n, key, style);
                if (target->attr(key))
                    return x ? lengthX(*target, key, style) : lengthY(*target, key, style);
                return box ? fromBox : fromViewport;
            };
            const double w = size("width", box ? (*box)[2] : 0, viewport().width, true);
            const double h = size("height", box ? (*box)[3] : 0, viewport().height, false);
            if (w > 0 && h > 0) {
                Group g;
                // In this branch element() is not run for the target, so the target's opacity is
                // applied here. Only svg targets are clipped to their viewport; symbols are not.
                g.opacity = opacityOf(inner.get("opacity"));
                viewportContent(*target, tm, w, h, inner, g, name == "svg");
                if (!g.children.empty()) out.children.push_back(Drawable{std::move(g)});
            }
        } else {
            // Other targets are walked as if they were children of the use, inheriting its style,
            // with their own transform applied inside element().
            element(*target, moved, style, out);
        }
        --useDepth_;
    }

    std::optional<Path> shapePath(const Node& n, const Style& s) {
        const std::string_view name = n.localName();
        if (name == "path") {
            const std::string* d = n.attr("d");
            // A path without d gives an empty path, which shape() then drops.
            return d ? parsePathData(*d) : Path{};
        }
        if (name == "rect") {
            const double x = lengthX(n, "x", s), y = lengthY(n, "y", s);
            const double w = lengthX(n, "width", s), h = lengthY(n, "height", s);
            if (w <= 0 || h <= 0) return Path{};
            const std::string* rxa = n.attr("rx");
            const std::string* rya = n.attr("ry");
            // A missing or invalid radius is -1. One radius then copies the other, and both are
            // capped at half the size: width 100, height 20 and rx 15 give rx 15, ry 10.
            double rx = rxa ? parseSvgLength(*rxa, viewport().width, s.fontSize).value_or(-1) : -1;
            double ry = rya ? parseSvgLength(*rya, viewport().height, s.fontSize).value_or(-1) : -1;
            if (rx < 0 && ry < 0)
                rx = ry = 0;
            else if (rx < 0)
                rx = ry;
            else if (ry < 0)
                ry = rx;
            rx = std::min(rx, w / 2), ry = std::min(ry, h / 2);
            if (rx <= 0 || ry <= 0) return rectPath(x, y, w, h);
            Path p{PathCommand::move(x + rx, y), PathCommand::line(x + w - rx, y)};
            arcToCubics(x + w - rx, y, rx, ry, 0, false, true, x + w, y + ry, p);
            p.push_back(PathCommand::line(x + w, y + h - ry));
            arcToCubics(x + w, y + h - ry, rx, ry, 0, false, true, x + w - rx, y + h, p);
            p.push_back(PathCommand::line(x + rx, y + h));
            arcToCubics(x + rx, y + h, rx, ry, 0, false, true, x, y + h - ry, p);
            p.push_back(PathCommand::line(x, y + ry));
            arcToCubics(x, y + ry, rx, ry, 0, false, true, x + rx, y, p);
            p.push_back(PathCommand::close());
            return p;
        }
        if (name == "circle" || name == "ellipse") {
            const double cx = lengthX(n, "cx", s), cy = lengthY(n, "cy", s);
            double rx, ry;
            if (name == "circle") {
                const std::string* r = n.attr("r");
                // A circle's r resolves percentages against the viewport diagonal.
                rx = ry = r ? lengthOther(*r, s, 0) : 0;
            } else {
                // For ellipses, a missing radius takes the other one.
                rx = lengthX(n, "rx", s, -1), ry = lengthY(n, "ry", s, -1);
                if (rx < 0) rx = ry;
                if (ry < 0) ry = rx;
            }
            if (rx <= 0 || ry <= 0) return Path{};
            return ellipsePath(cx, cy, rx, ry);
        }
        if (name == "line") {
            return Path{PathCommand::move(lengthX(n, "x1", s), lengthY(n, "y1", s)),
                        PathCommand::line(lengthX(n, "x2", s), lengthY(n, "y2", s))};
        }
        if (name == "polyline" || name == "polygon") {
            const std::string* pts = n.attr("points");
            std::vector<double> v = pts ? parseNumberList(*pts) : std::vector<double>{};
            if (v.size() < 4) return Path{};
            Path p;
            // Numbers are taken in pairs, and an odd trailing number is dropped; fewer than two
            // points give an empty path.
            for (std::size_t i = 0; i + 1 < v.size(); i += 2)
                p.push_back(i == 0 ? PathCommand::move(v[i], v[i + 1])
                                   : PathCommand::line(v[i], v[i + 1]));
            if (name == "polygon") p.push_back(PathCommand::close());
            return p;
        }
        return std::nullopt;
    }

    bool hidden(const Style& s) const {
        const std::string_view v = s.get("visibility");
        return v == "hidden" || v == "collapse";
    }

    void shape(const Node& n, Path path, const Matrix& m, const Style& s, bool isLine, Group& out) {
        // Paths of fewer than two commands, such as an empty path or a lone move, draw nothing.
        if (path.size() < 2 || hidden(s)) return;
        Shape shape;
        if (const std::string* id = n.attr("id")) shape.id = *id;
        shape.transform = m;
        const std::optional<model::Rect> box = pathBounds(path);
        shape.fillRule = s.get("fill-rule") == "evenodd" ? FillRule::Evenodd : FillRule::Nonzero;
        // Lines are never filled, whatever the fill property says.
        if (!isLine)
            shape.fill = paint(s.get("fill", "black"), opacityOf(s.get("fill-opacity")), s, box,
                               /*isFill=*/true);
        const Paint strokePaint = paint(s.get("stroke", "none"), opacityOf(s.get("stroke-opacity")),
                                        s, box, /*isFill=*/false);
        if (strokePaint.kind != PaintKind::None) {
            Stroke st;
            st.paint = strokePaint;
            st.width = lengthOther(s.get("stroke-width", "1"), s, 1);
            std::vector<double> dash;
            bool anyPositive = false, valid = true;
            // Any negative or unparsable entry discards the whole list, and a list of only zeros
            // draws a solid line. An odd list is repeated to even length: 5 3 2 becomes 5 3 2 5 3
            // 2.
            for (std::string_view part : splitList(s.get("stroke-dasharray"))) {
                const auto v = parseSvgLength(part, viewport().diagonal(), s.fontSize);
                if (!v || *v < 0)
                    valid = false;
                else if (*v > 0)
                    anyPositive = true;
                dash.push_back(v.value_or(0));
            }
            if (valid && anyPositive) {
                if (dash.size() % 2 == 1) dash.insert(dash.end(), dash.begin(), dash.end());
                st.dash = std::move(dash);
                // The offset is read only when a dash list was accepted.
                st.dashOffset = lengthOther(s.get("stroke-dashoffset", "0"), s, 0);
            }
            const std::string_view cap = s.get("stroke-linecap");
            st.cap = cap == "round"    ? LineCap::Round
                     : cap == "square" ? LineCap::Square
                                       : LineCap::Butt;
            const std::string_view join = s.get("stroke-linejoin");
            st.join = join == "round"   ? LineJoin::Round
                      : join == "bevel" ? LineJoin::Bevel
                                        : LineJoin::Miter;
            std::size_t pos = 0;
            const std::string_view ml = s.get("stroke-miterlimit", "4");
            // The miter limit defaults to 4 and is never below 1.
            st.miterLimit = std::max(1.0, readNumber(ml, pos).value_or(4));
            // A stroke of zero or negative width is dropped.
            if (st.width > 0) shape.stroke = std::move(st);
        }
        if (shape.fill.kind == PaintKind::None && !shape.stroke) return;
        for (const char* property : {"marker", "marker-start", "marker-mid", "marker-end"}) {
            const std::string_view v = s.get(property);
            // Only records that markers were asked for; no marker is drawn here.
            if (!v.empty() && v != "none") shape.markers = true;
        }
        shape.path = std::move(path);
        out.children.push_back(Drawable{std::move(shape)});
    }

    // Resolves a fill or stroke value: none, a colour, currentColor or a paint server reference
    // with an optional fallback colour.
    Paint paint(std::string_view value, double alpha, const Style& s,
                const std::optional<model::Rect>& box, bool isFill) {
        Paint p;
        value = trim(value);
        if (value.empty() || value == "none") return p;
        auto solid = [&](std::string_view text) {
            Paint out;
            auto c = parseCssColor(text);
            // currentColor resolves through the color property, defaulting to black. If that also
            // says currentColor, the paint stays none.
            if (c && c->currentColor) c = parseCssColor(s.get("color", "black"));
            if (c && !c->currentColor) {
                out.kind = PaintKind::Solid;
                out.color = withAlpha(*c, alpha);
            }
            return out;
        };
        if (value.starts_with("url(")) {
            const std::size_t close = value.find(')');
            // The fallback is the text after the closing parenthesis, as in "url(#g) red".
            const std::string_view fallback = close == std::string_view::npos
                                                  ? std::string_view()
                                                  : trim(value.substr(close + 1));
            const std::string id = referenceId(value);
            const Node* server = id.empty() ? nullptr : byId(id);
            const std::string_view kind = server ? server->localName() : std::string_view();
            if (kind == "linearGradient" || kind == "radialGradient") {
                Paint g = gradient(*server, alpha, s, box);
                // A gradient that yields no paint, such as one without stops, uses the fallback
                // colour when there is one.
                if (g.kind == PaintKind::None && !fallback.empty()) return solid(fallback);
                return g;
            }
            if (kind == "pattern") {
                warn("Pattern fills are not supported; using a fallback colour.");
            } else {
                warn("Paint server #" + id + " not found.");
            }
            if (!fallback.empty()) return solid(fallback);
            // A fill that names an existing element other than a gradient, with no fallback,
            // becomes mid grey. Strokes and missing servers paint nothing.
            if (server && isFill) {
                Paint grey;
                grey.kind = PaintKind::Solid;
                grey.color = {0.5, 0.5, 0.5, alpha};
                return grey;
            }
            return p;
        }
        return solid(value);
    }

    // A gradient's attributes and stops gathered along its href chain: the nearest definition
    // wins, the first element with stops gives the stops, and a repeated id ends the chain.
    Paint gradient(const Node& first, double alpha, const Style& s,
                   const std::optional<model::Rect>& box) {
        std::map<std::string, std::string, std::less<>> attrs;
        const Node* stopsFrom = nullptr;
        std::unordered_set<const Node*> seen;
        const Node* g = &first;
        // The seen set ends the chain at the first repeated element, so a cycle of hrefs
        // terminates.
        while (g && seen.insert(g).second) {
            // A gradient of the other kind lends only the attributes both kinds have.
            const bool sameKind = g->localName() == first.localName();
            for (const auto& [k, v] : g->attrs)
                if (sameKind || k == "gradientUnits" || k == "gradientTransform" ||
                    k == "spreadMethod")
                    attrs.emplace(k, v);
            if (!stopsFrom)
                for (const Node& c : g->children)
                    if (c.isElement() && c.localName() == "stop") {
                        stopsFrom = g;
                        break;
                    }
            const std::string* href = g->attr("href");
            if (!href) href = g->attr("xlink:href");
            const std::string id = href ? referenceId(*href) : std::string();
            g = id.empty() ? nullptr : byId(id);
            // The chain stops at a target that is not a gradient.
            if (g && g->localName() != "linearGradient" && g->localName() != "radialGradient")
                g = nullptr;
        }
        auto attr = [&](std::string_view k) -> const std::string* {
            const auto it = attrs.find(k);
            return it == attrs.end() ? nullptr : &it->second;
        };
        Paint p;
        std::vector<Stop> stops;
        if (stopsFrom) {
            // The stops' styles use the gradient element's style as parent, so stop-color can take
            // currentColor from a color set on the gradient.
            const Style gs = computeStyle(*stopsFrom, s);
            for (const Node& c : stopsFrom->children) {
                if (!c.isElement() || c.localName() != "stop") continue;
                const Style ss = computeStyle(c, gs);
                Stop stop;
                const std::string* off = c.attr("offset");
                // Offsets read like opacities: "25%" and "0.25" both give 0.25.
                if (off) stop.offset = std::clamp(opacityOf(*off), 0.0, 1.0);
                // Offsets never decrease: 0.5 followed by 0.3 becomes 0.5, 0.5.
                if (!stops.empty()) stop.offset = std::max(stop.offset, stops.back().offset);
                auto color = parseCssColor(ss.get("stop-color", "black"));
                if (color && color->currentColor) color = parseCssColor(ss.get("color", "black"));
                // A stop colour that cannot be parsed becomes transparent black.
                const CssColor cc = color && !color->currentColor ? *color : CssColor{0, 0, 0, 0};
                stop.color = withAlpha(cc, alpha * opacityOf(ss.get("stop-opacity")));
                stops.push_back(stop);
                // The stop that crosses the limit is kept, so at most 4097 stops are read.
                if (stops.size() > 4096) break;
            }
        }
        if (stops.empty()) return p;
        // The middle stop: index 1 of 3 stops, index 2 of 4. The scene draws gradient strokes in
        // this colour, and text fills reduce to it.
        p.color = stops[stops.size() / 2].color;
        if (stops.size() == 1) {
            p.kind = PaintKind::Solid;
            p.color = stops[0].color;
            return p;
        }
        const bool userSpace = attr("gradientUnits") && *attr("gradientUnits") == "userSpaceOnUse";
        Matrix gm;
        if (!userSpace) {
            // In bounding-box units the unit square maps onto the shape's bounds. With no bounds
            // or an empty side, the paint keeps kind None and only the middle colour set.
            if (!box || box->width <= 0 || box->height <= 0) return p;
            gm = Matrix{box->width, 0, 0, box->height, box->x, box->y};
        }
        // gradientTransform applies inside the bounding-box mapping.
        if (const std::string* t = attr("gradientTransform"))
            if (auto parsed = parseTransform(*t)) gm = model::multiply(gm, *parsed);
        p.gradientMatrix = gm;
        if (const std::string* spread = attr("spreadMethod")) {
            if (*spread == "reflect")
                p.spread = Spread::Reflect;
            else if (*spread == "repeat")
                p.spread = Spread::Repeat;
        }
        // Bounding-box coordinates are plain fractions, with % read as hundredths. User-space ones
        // are lengths whose percentages resolve against W, H or D.
        auto coord = [&](std::string_view k, double base, double fallback) {
            const std::string* v = attr(k);
            if (!v) return fallback;
            if (!userSpace) {
                std::size_t pos = 0;
                const auto n = readNumber(*v, pos);
                if (!n) return fallback;
                return pos < v->size() && (*v)[pos] == '%' ? *n / 100 : *n;
            }
            return parseSvgLength(*v, base, s.fontSize).value_or(fallback);
        };
        const double W = userSpace ? viewport().width : 1, H = userSpace ? viewport().height : 1;
        const double D = userSpace ? viewport().diagonal() : 1;
        // Defaults: a linear gradient runs from (0, 0) to (100%, 0); a radial one has its centre
        // and focus at 50% and a radius of 50%.
        if (first.localName() == "linearGradient") {
            p.kind = PaintKind::Linear;
            p.x1 = coord("x1", W, 0), p.y1 = coord("y1", H, 0);
            p.x2 = coord("x2", W, W), p.y2 = coord("y2", H, 0);
        } else {
            p.kind = PaintKind::Radial;
            p.cx = coord("cx", W, W / 2), p.cy = coord("cy", H, H / 2);
            p.r = coord("r", D, D / 2);
            p.fx = coord("fx", W, p.cx), p.fy = coord("fy", H, p.cy);
            // A radius of zero or less paints the last stop's colour.
            if (p.r <= 0) {
                p.kind = PaintKind::Solid;
                p.color = stops.back().color;
                return p;
            }
        }
        p.stops = std::move(stops);
        return p;
    }

    // The clip of a clipPath element in outer coordinates: the union of its shapes.
    std::optional<Clip> clipFor(const std::string& id, const Matrix& m) {
        const Node* cp = id.empty() ? nullptr : byId(id);
        if (!cp || cp->localName() != "clipPath") return std::nullopt;
        // While one clip is being built, a further request returns none.
        if (++clipDepth_ > 1) { // a clip path's own clip-path is not followed
            --clipDepth_;
            return std::nullopt;
        }
        Matrix cm = m;
        if (const std::string* t = cp->attr("transform"))
            if (auto parsed = parseTransform(*t)) cm = model::multiply(cm, *parsed);
        Clip clip;
        // Clip children start from a fresh style with black fill, not from the referencing
        // element's style.
        Style base;
        base.values["fill"] = "black";
        const bool bbox =
            cp->attr("clipPathUnits") && *cp->attr("clipPathUnits") == "objectBoundingBox";
        for (const Node& c : cp->children) {
            if (!c.isElement()) continue;
            const Style s = computeStyle(c, base);
            if (s.get("display") == "none" || hidden(s)) continue;
            Matrix childM = cm;
            if (const std::string* t = c.attr("transform"))
                if (auto parsed = parseTransform(*t)) childM = model::multiply(childM, *parsed);
            const Node* shapeNode = &c;
            // A use inside the clip contributes the referenced element's shape, moved by the use's
            // x and y.
            if (c.localName() == "use") {
                const std::string* href = c.attr("href");
                if (!href) href = c.attr("xlink:href");
                shapeNode = href ? byId(referenceId(*href)) : nullptr;
                if (!shapeNode) continue;
                childM = model::multiply(childM,
                                         model::translate(lengthX(c, "x", s), lengthY(c, "y", s)));
            }
            auto path = shapePath(*shapeNode, s);
            if (!path || path->empty()) continue;
            // One evenodd child makes the whole clip evenodd.
            if (s.get("clip-rule") == "evenodd") clip.fillRule = FillRule::Evenodd;
            (void)bbox;
            const Path outer = transformPath(*path, childM);
            // Every child's outline is appended as subpaths of one path, already in outer
            // coordinates.
            clip.path.insert(clip.path.end(), outer.begin(), outer.end());
        }
        --clipDepth_;
        return clip;
    }

    void text(const Node& n, const Matrix& m, const Style& s, Group& out) {
        if (hidden(s)) return;
        Text t;
        if (const std::string* id = n.attr("id")) t.id = *id;
        t.transform = m;
        t.fontSize = s.fontSize;
        const std::string_view family = s.get("font-family");
        if (!family.empty()) {
            // Only the first family of the list is kept, with one surrounding quote pair removed.
            std::string_view first = family.substr(0, family.find(','));
            first = trim(first);
            if (!first.empty() && (first.front() == '\'' || first.front() == '"'))
                first = first.substr(1, first.size() >= 2 ? first.size() - 2 : 0);
            t.family = std::string(first);
        }
        const std::string_view weight = s.get("font-weight");
        // bold and bolder give 700. Numbers are clamped to 1–1000, and other keywords such as
        // normal leave the weight unchanged.
        if (weight == "bold" || weight == "bolder")
            t.weight = 700;
        else if (!weight.empty()) {
            std::size_t pos = 0;
            if (auto w = readNumber(weight, pos))
                t.weight = static_cast<int>(std::clamp(*w, 1.0, 1000.0));
        }
        // Oblique counts as italic.
        t.italic = s.get("font-style") == "italic" || s.get("font-style") == "oblique";
        t.underline = s.get("text-decoration").find("underline") != std::string_view::npos;
        const std::string_view anchor = s.get("text-anchor");
        t.anchor = anchor == "middle" ? TextAnchor::Middle
                   : anchor == "end"  ? TextAnchor::End
                                      : TextAnchor::Start;
        t.rtl = s.get("direction") == "rtl";
        if (const std::string* lang = n.attr("xml:lang"))
            t.language = *lang;
        else if (const std::string* lang2 = n.attr("lang"))
            t.language = *lang2;
        // There are no bounds for text, so bounding-box gradients yield no paint. Remaining
        // gradients become solid in their middle-stop colour.
        t.fill =
            paint(s.get("fill", "black"), opacityOf(s.get("fill-opacity")), s, std::nullopt, true);
        if (t.fill.kind == PaintKind::Linear || t.fill.kind == PaintKind::Radial)
            t.fill.kind = PaintKind::Solid;

        // Only the first value of a list is used. It is resolved with a base of 0 and a font size
        // of 16.
        auto first = [](const Node& e, std::string_view key) -> std::optional<double> {
            const std::string* v = e.attr(key);
            if (!v) return std::nullopt;
            const auto list = splitList(*v);
            if (list.empty()) return std::nullopt;
            return parseSvgLength(list[0], 0, 16);
        };
        TextLine line;
        line.x = first(n, "x").value_or(0);
        line.y = first(n, "y").value_or(0);
        line.y += first(n, "dy").value_or(0);
        line.x += first(n, "dx").value_or(0);
        // Lines split where a tspan sets y or dy after some text; a tspan's x starts its line
        // there too.
        std::vector<TextLine> lines;
        // Text is appended after whitespace collapsing, so spaces between nodes survive as single
        // spaces.
        auto appendText = [&](std::string_view raw) { line.text += collapseWhiteSpace(raw); };
        for (const Node& c : n.children) {
            if (!c.isElement()) {
                appendText(c.text);
                continue;
            }
            if (c.localName() != "tspan") {
                // The content of textPath and a elements is added as flat text on the current
                // line.
                if (c.localName() == "textPath" || c.localName() == "a")
                    appendText(c.textContent());
                continue;
            }
            const auto y = first(c, "y"), dy = first(c, "dy"), x = first(c, "x");
            const bool hasText = !trim(line.text).empty();
            if ((y || dy) && hasText) {
                lines.push_back(line);
                line.text.clear();
            }
            // A tspan's position applies when the line has no text yet, or when it moves
            // vertically; an x alone in mid-line is ignored. For y=10 "A" then a tspan with x=0
            // dy=12 "B", the lines are "A" at y 10 and "B" at (0, 22).
            if (!hasText || y || dy) {
                if (x) line.x = *x;
                if (y) line.y = *y;
                if (dy) line.y += *dy;
            }
            appendText(c.textContent());
        }
        lines.push_back(line);
        for (TextLine& l : lines) {
            // Lines are trimmed, and lines left empty are dropped.
            l.text = std::string(trim(l.text));
            if (!l.text.empty()) t.lines.push_back(std::move(l));
        }
        // Text is dropped when no line has text, the fill paints nothing or the size is not
        // positive.
        if (t.lines.empty() || t.fill.kind == PaintKind::None || t.fontSize <= 0) return;
        out.children.push_back(Drawable{std::move(t)});
    }

    void image(const Node& n, const Matrix& m, const Style& s, Group& out) {
        if (hidden(s)) return;
        const std::string* href = n.attr("href");
        if (!href) href = n.attr("xlink:href");
        if (!href || trim(*href).empty()) {
            warn("<image> without href ignored.");
            return;
        }
        const std::string_view ref = trim(*href);
        // Only data URLs are read; linked files are never fetched.
        if (!ref.starts_with("data:")) {
            warn("Linked (non-embedded) images are not imported.");
            return;
        }
        const std::size_t comma = ref.find(',');
        if (comma == std::string_view::npos) return;
        const std::string_view header = ref.substr(5, comma - 5);
        const std::string_view payload = ref.substr(comma + 1);
        // The payload is base64 when the header contains ";base64", else percent-encoded.
        std::vector<std::uint8_t> bytes = header.find(";base64") != std::string_view::npos
                                              ? decodeBase64(payload)
                                              : percentDecode(payload);
        // The format is taken from the decoded bytes, not from the declared MIME type, which
        // appears only in the warning.
        const auto info = picture::sniffImage(bytes);
        if (!info) {
            const std::string mime(header.substr(0, header.find(';')));
            warn("Embedded image of type " + (mime.empty() ? std::string("unknown") : mime) +
                 " is not supported.");
            return;
        }
        Image img;
        if (const std::string* id = n.attr("id")) img.id = *id;
        img.transform = m;
        img.mime = info->mime;
        img.pixelWidth = info->pixelWidth;
        img.pixelHeight = info->pixelHeight;
        const double x = lengthX(n, "x", s), y = lengthY(n, "y", s);
        double w = lengthX(n, "width", s, -1), h = lengthY(n, "height", s, -1);
        // A missing size comes from the pixel size, and one missing side keeps the aspect: 200 ×
        // 100 pixels with width 50 gives a height of 25.
        if (w < 0 && h < 0)
            w = img.pixelWidth, h = img.pixelHeight;
        else if (w < 0)
            w = h * img.pixelWidth / img.pixelHeight;
        else if (h < 0)
            h = w * img.pixelHeight / img.pixelWidth;
        if (w <= 0 || h <= 0) return;
        const std::string* aspect = n.attr("preserveAspectRatio");
        const std::string_view aspectText = aspect ? std::string_view(*aspect) : "xMidYMid meet";
        // The pixel size is fitted into the w × h box by preserveAspectRatio, then stored as an
        // origin offset and a scaled size.
        const Matrix fit = viewBoxMatrix({0, 0, double(img.pixelWidth), double(img.pixelHeight)}, w,
                                         h, aspectText);
        img.x = x + fit.e, img.y = y + fit.f;
        img.width = img.pixelWidth * fit.a, img.height = img.pixelHeight * fit.d;
        img.bytes = std::move(bytes);
        // With slice the image overflows its box, so it is wrapped in a clip to the box in outer
        // coordinates.
        if (aspectText.find("slice") != std::string_view::npos) {
            Group g;
            g.clip = Clip{transformPath(rectPath(x, y, w, h), m), FillRule::Nonzero};
            g.children.push_back(Drawable{std::move(img)});
            out.children.push_back(Drawable{std::move(g)});
        } else {
            out.children.push_back(Drawable{std::move(img)});
        }
    }

    Drawing& drawing_;
    // A copy, so the options need not outlive the call.
    ReadOptions options_;
    std::unordered_map<std::string, const Node*> ids_;
    StyleSheet sheet_;
    std::vector<Viewport> viewports_;
    // The elements being drawn, outermost first, for finding <use> cycles.
    std::vector<const Node*> walking_;
    // Visits and use depth bound the walk; clipDepth_ blocks nested clip building; stopped_ ends
    // the walk once the visit limit is reached.
    int visits_ = 0;
    int useDepth_ = 0;
    int clipDepth_ = 0;
    bool stopped_ = false;
};

// Depth-first in document order, so the first svg element wins even when it is nested inside other
// XML.
const Node* findSvg(const Node& root) {
    std::vector<const Node*> stack{&root};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (n->isElement() && n->localName() == "svg") return n;
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it)
            if (it->isElement()) stack.push_back(&*it);
    }
    return nullptr;
}

} // namespace

// Groups count only through their contents, so a tree of empty groups has nothing drawable.
bool hasDrawables(const Group& group) {
    for (const Drawable& n : group.children) {
        if (const auto* g = std::get_if<Group>(&n.value)) {
            if (hasDrawables(*g)) return true;
        } else {
            return true;
        }
    }
    return false;
}

Drawing readSvgDrawing(std::string_view text, const ReadOptions& options) {
    Drawing drawing;
    const markup::Node tree = markup::parseXml(text);
    const markup::Node* svg = findSvg(tree);
    if (!svg) {
        drawing.warnings.push_back("No <svg> element found.");
        return drawing;
    }
    // A drawing is valid as soon as an svg element is found, even if nothing in it is drawable;
    // that case only adds a warning.
    drawing.valid = true;
    Reader(drawing, options).read(*svg);
    if (!hasDrawables(drawing.root))
        drawing.warnings.push_back("The SVG contains nothing drawable.");
    return drawing;
}

} // namespace pagora::svg
