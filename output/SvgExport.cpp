/*
 * Renders one page of a publication as a standalone SVG string. exportSvg builds the page scene,
 * then SvgWriter walks its nodes into a content string. While doing so, the writer appends
 * reusable definitions (clip paths, gradients, glyph outlines) to a separate defs string. The root
 * element is assembled only after that walk, so it can hold every definition. newId numbers clips,
 * gradients and the page clip from one counter, and glyph outlines use their own "g" counter.
 * Glyph definitions and converted images are cached per writer, so each is written or encoded at
 * most once.
 */
#include "output/SvgExport.h"

#include "model/Base64.h"

#include <cmath>
#include <map>
#include <utility>

#include "import/picture/ImageSniff.h"
#include "import/picture/PictureDecode.h"
#include "import/picture/PngEncode.h"
#include "model/Units.h"
#include "output/PdfFonts.h"
#include "output/SceneBuilder.h"
#include "output/ScenePdf.h"

namespace pagora::output {

namespace {

// Three decimals through formatDecimal; NaN and infinities print as "0" so the markup stays
// parseable.
std::string n(double v) {
    return std::isfinite(v) ? model::formatDecimal(v, 3) : "0";
}

std::string hexColor(const model::Color& color) {
    double r = color.r, g = color.g, b = color.b;
    // CMYK is converted with r = (1 − c)(1 − k) and the like, so pure cyan becomes #00ffff.
    if (color.space == model::ColorSpace::Cmyk) {
        r = (1 - color.c) * (1 - color.k);
        g = (1 - color.m) * (1 - color.k);
        b = (1 - color.y) * (1 - color.k);
    }
    static const char* digits = "0123456789abcdef";
    std::string out = "#";
    for (double v : {r, g, b}) {
        // Each channel is clamped to [0, 1] and rounded half up to a byte: 0.5 gives 128, written
        // "80".
        const double clamped = std::isfinite(v) ? std::min(1.0, std::max(0.0, v)) : 0.0;
        const int byte = static_cast<int>(std::floor(clamped * 255 + 0.5));
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

double alphaOf(const model::Color& color) {
    // A colour without alpha is opaque.
    return color.a.value_or(1.0);
}

// Each command's letter is followed by its coordinates, all separated by single spaces, e.g. "M 0
// 0 L 10 5".
std::string pathData(const model::Path& path) {
    std::string out;
    for (const model::PathCommand& command : path) {
        if (!out.empty()) out += ' ';
        out += command.op;
        for (int i = 0; i < command.coordinateCount(); ++i) {
            out += ' ';
            out += n(command.v[static_cast<std::size_t>(i)]);
        }
    }
    return out;
}

class SvgWriter {
public:
    // Keeps references to the registry, asset lookup and options, so all three must outlive the
    // writer.
    SvgWriter(const text::HbFontRegistry& registry, const AssetLookup& assets,
              const SvgOptions& options)
        : registry_(registry), assets_(assets), options_(options) {}

    void nodes(const std::vector<SceneNode>& list, std::string& out) {
        for (const SceneNode& node : list)
            this->node(node, out);
    }

    std::string newId(const char* prefix) { return prefix + std::to_string(++ids_); }
    std::string& defs() { return defs_; }

private:
    void node(const SceneNode& node, std::string& out) {
        if (const auto* group = std::get_if<GroupNode>(&node.node)) {
            out += "<g";
            if (group->transform) {
                const model::Matrix& m = *group->transform;
                out += " transform=\"matrix(" + n(m.a) + " " + n(m.b) + " " + n(m.c) + " " +
                       n(m.d) + " " + n(m.e) + " " + n(m.f) + ")\"";
            }
            if (group->opacity < 1) out += " opacity=\"" + n(group->opacity) + "\"";
            out += ">";
            // The clip goes into the definitions with a fresh id and is applied by an inner group,
            // inside the group's transform and opacity.
            if (group->clip) {
                const std::string id = newId("clip");
                defs_ += "<clipPath id=\"" + id + "\"><path d=\"" + pathData(group->clip->path) +
                         "\" clip-rule=\"" +
                         (group->clip->fillRule == FillRule::Evenodd ? "evenodd" : "nonzero") +
                         "\"/></clipPath>";
                out += "<g clip-path=\"url(#" + id + ")\">";
                nodes(group->children, out);
                out += "</g>";
            } else {
                nodes(group->children, out);
            }
            out += "</g>";
        } else if (const auto* path = std::get_if<PathNode>(&node.node)) {
            this->path(*path, out);
        } else if (const auto* glyphs = std::get_if<GlyphsNode>(&node.node)) {
            glyphRun(*glyphs, out);
        } else if (const auto* image = std::get_if<ImageNode>(&node.node)) {
            // Inline bytes come first. Otherwise the asset lookup is asked, when one is set.
            // Without bytes, or with an undecodable picture, the node draws nothing.
            const auto bytes = image->bytes
                                   ? std::optional<std::span<const std::uint8_t>>(*image->bytes)
                               : assets_ ? assets_(image->assetId)
                                         : std::nullopt;
            if (!bytes) return;
            const std::string href = imageHref(image->assetId, image->mime, *bytes);
            if (href.empty()) return;
            out += "<image x=\"" + n(image->x) + "\" y=\"" + n(image->y) + "\" width=\"" +
                   n(image->width) + "\" height=\"" + n(image->height) +
                   "\" preserveAspectRatio=\"none\" xlink:href=\"" + href + "\"/>";
        } else if (const auto* link = std::get_if<LinkNode>(&node.node)) {
            // A link becomes an invisible but clickable rectangle, and only for URLs that
            // isExportableLink accepts.
            if (!isExportableLink(link->url)) return;
            out += "<a xlink:href=\"" + xmlEscape(link->url) + "\"><rect x=\"" + n(link->x) +
                   "\" y=\"" + n(link->y) + "\" width=\"" + n(link->width) + "\" height=\"" +
                   n(link->height) + "\" fill=\"#000000\" fill-opacity=\"0\"/></a>";
        } else if (const auto* placeholder = std::get_if<PlaceholderNode>(&node.node)) {
            // A placeholder is drawn as a grey cross from corner to corner of its box, only when
            // the options ask for placeholders.
            if (!options_.placeholders) return;
            const std::string w = n(placeholder->width), h = n(placeholder->height);
            out += "<path d=\"M 0 0 L " + w + " " + h + " M " + w + " 0 L 0 " + h +
                   "\" stroke=\"#b0b0b0\" stroke-width=\"0.5\" fill=\"none\"/>";
        }
    }

    // A solid paint returns plain fill attributes. Every other paint appends a gradient definition
    // and returns a reference to it; any type other than Solid or Linear is written as radial.
    // Gradient coordinates are in user space, so they follow the enclosing transforms.
    std::string paint(const Paint& p) {
        if (p.type == PaintType::Solid) {
            std::string out = " fill=\"" + hexColor(p.color) + "\"";
            if (alphaOf(p.color) < 1) out += " fill-opacity=\"" + n(alphaOf(p.color)) + "\"";
            return out;
        }
        const std::string id = newId("grad");
        if (p.type == PaintType::Linear) {
            defs_ += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" +
                     n(p.x0) + "\" y1=\"" + n(p.y0) + "\" x2=\"" + n(p.x1) + "\" y2=\"" + n(p.y1) +
                     "\">";
        } else {
            defs_ += "<radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" +
                     n(p.cx) + "\" cy=\"" + n(p.cy) + "\" r=\"" + n(p.r) + "\"";
            if (p.focal) defs_ += " fx=\"" + n(p.focal->x) + "\" fy=\"" + n(p.focal->y) + "\"";
            defs_ += ">";
        }
        for (const PaintStop& stop : p.stops) {
            // Stop offsets are clamped to [0, 1].
            defs_ += "<stop offset=\"" + n(std::min(1.0, std::max(0.0, stop.offset))) +
                     "\" stop-color=\"" + hexColor(stop.color) + "\"";
            if (alphaOf(stop.color) < 1)
                defs_ += " stop-opacity=\"" + n(alphaOf(stop.color)) + "\"";
            defs_ += "/>";
        }
        defs_ += p.type == PaintType::Linear ? "</linearGradient>" : "</radialGradient>";
        return " fill=\"url(#" + id + ")\"";
    }

    void path(const PathNode& node, std::string& out) {
        if (node.path.empty()) return;
        const std::string d = pathData(node.path);
        // Fill and stroke are written as two elements sharing the same path data, with the fill
        // first so the stroke lies on top.
        if (node.fill) {
            out += "<path d=\"" + d + "\"" + paint(*node.fill);
            if (node.fillRule == FillRule::Evenodd) out += " fill-rule=\"evenodd\"";
            out += "/>";
        }
        if (node.stroke) {
            const StrokeStyle& s = *node.stroke;
            out += "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + hexColor(s.color) +
                   "\" stroke-width=\"" + n(s.width) + "\"";
            if (alphaOf(s.color) < 1) out += " stroke-opacity=\"" + n(alphaOf(s.color)) + "\"";
            // Butt caps and miter joins are SVG's defaults, so only the other styles are written.
            if (s.cap == model::LineCap::Round) out += " stroke-linecap=\"round\"";
            if (s.cap == model::LineCap::Square) out += " stroke-linecap=\"square\"";
            if (s.join == model::LineJoin::Round) out += " stroke-linejoin=\"round\"";
            if (s.join == model::LineJoin::Bevel) out += " stroke-linejoin=\"bevel\"";
            if (!s.dash.empty()) {
                out += " stroke-dasharray=\"";
                for (std::size_t i = 0; i < s.dash.size(); ++i) {
                    if (i > 0) out += ' ';
                    out += n(s.dash[i]);
                }
                out += "\"";
            }
            out += "/>";
        }
    }

    // The id of the glyph's outline definition, made on first use; empty for a glyph without
    // outline (or one the registry cannot draw).
    const std::string& glyphId(const std::string& face, std::uint32_t glyph) {
        // The cache also keeps empty ids for glyphs that failed or have no outline, so the
        // registry is asked about each face and glyph pair only once. The returned reference stays
        // valid because std::map never moves its entries.
        const auto key = std::make_pair(face, glyph);
        const auto found = glyphIds_.find(key);
        if (found != glyphIds_.end()) return found->second;
        std::string id;
        try {
            const std::string& outline = registry_.glyphPath(face, glyph);
            if (!outline.empty()) {
                id = "g" + std::to_string(++glyphCount_);
                defs_ += "<path id=\"" + id + "\" d=\"" + xmlEscape(outline) + "\"/>";
            }
        } catch (const std::exception&) {
            // A face the registry cannot read draws nothing.
        }
        return glyphIds_.emplace(key, std::move(id)).first->second;
    }

    void glyphRun(const GlyphsNode& node, std::string& out) {
        const GlyphRun& run = node.run;
        if (run.glyphs.empty() || run.fontSize <= 0) return;
        // A face the registry cannot describe skips the whole run.
        int unitsPerEm = 1000;
        try {
            unitsPerEm = registry_.info(run.fontId).unitsPerEm;
        } catch (const std::exception&) {
            return;
        }
        if (unitsPerEm <= 0) unitsPerEm = 1000;
        // One font unit maps to fontSize / unitsPerEm user units: 12 at 2048 units per em gives
        // about 0.00586.
        const double k = run.fontSize / unitsPerEm;
        const double sx = run.scaleX > 0 ? run.scaleX : 1.0;
        const double skew = run.syntheticItalic ? SYNTHETIC_ITALIC_SKEW : 0.0;
        std::string uses;
        for (const PositionedGlyph& g : run.glyphs) {
            const std::string& id = glyphId(run.fontId, g.glyphId);
            if (id.empty()) continue;
            // The matrix scales x by k times the horizontal scale and y by −k, flipping the y-up
            // font outlines into SVG's y-down space. Its third term carries the synthetic-italic
            // skew, and the last two place the glyph at its origin.
            uses += "<use xlink:href=\"#" + id + "\" transform=\"matrix(" + n(k * sx) + " 0 " +
                    n(skew * k) + " " + n(-k) + " " + n(g.x) + " " + n(g.y) + ")\"/>";
        }
        if (uses.empty()) return;
        out += "<g fill=\"" + hexColor(node.color) + "\"";
        if (alphaOf(node.color) < 1) out += " fill-opacity=\"" + n(alphaOf(node.color)) + "\"";
        // The stroke is inherited by each glyph and drawn inside its transform, so a width in font
        // units of SYNTHETIC_BOLD_STROKE × unitsPerEm comes out as SYNTHETIC_BOLD_STROKE ×
        // fontSize on the page.
        if (run.syntheticBold)
            out += " stroke=\"" + hexColor(node.color) + "\" stroke-width=\"" +
                   n(SYNTHETIC_BOLD_STROKE * unitsPerEm) + "\" stroke-linejoin=\"round\"";
        out += ">" + uses + "</g>";
    }

    // The picture as a data URI: PNG and JPEG as they are, the other kinds converted to PNG
    // (once per asset), since SVG viewers read only those. Empty when it cannot be decoded.
    std::string imageHref(const std::string& assetId, const std::string& mime,
                          std::span<const std::uint8_t> bytes) {
        // Non-convertible types are embedded byte for byte under their own MIME type.
        if (!picture::isConvertibleMime(mime))
            return "data:" + xmlEscape(mime) + ";base64," + model::base64Encode(bytes);
        if (const auto it = convertedImages_.find(assetId); it != convertedImages_.end())
            return it->second;
        std::string href;
        const picture::DecodedPicture decoded = picture::decodeToRgba(bytes);
        if (decoded.image)
            href =
                "data:image/png;base64," + model::base64Encode(picture::encodePng(*decoded.image));
        // Failures are cached as an empty href, so a picture that cannot be decoded is not tried
        // again.
        convertedImages_.emplace(assetId, href);
        return href;
    }

    const text::HbFontRegistry& registry_;
    const AssetLookup& assets_;
    const SvgOptions& options_;
    std::string defs_;
    int ids_ = 0;
    int glyphCount_ = 0;
    std::map<std::pair<std::string, std::uint32_t>, std::string> glyphIds_;
    std::map<std::string, std::string> convertedImages_;
};

// The code point of the UTF-8 sequence at `i` (advancing `i`), or −1 for a malformed one.
long nextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // The lead byte sets the length: below 0x80 gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. Other lead bytes, and sequences cut off by the end of the string, are
    // malformed.
    const unsigned char lead = byte(i);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    if (length == 0 || i + length > s.size()) {
        // A malformed lead skips only one byte, so decoding picks up again at the next byte.
        ++i;
        return -1;
    }
    // The mask keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes.
    // For example, C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9.
    long cp = length == 1 ? lead : lead & (0x7f >> length);
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) {
            ++i;
            return -1;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3f);
    }
    i += length;
    // Overlong forms and surrogates are malformed.
    static const long minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0, which is below 0x80 and so overlong.
    if (cp < minimum[length] || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return -1;
    return cp;
}

} // namespace

std::string xmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const std::size_t start = i;
        const long cp = nextCodePoint(utf8, i);
        // Malformed sequences (−1) and code points that XML does not allow are dropped. Allowed
        // ones are copied as their original bytes.
        const bool allowed = cp == 0x9 || cp == 0xa || cp == 0xd || (cp >= 0x20 && cp <= 0xd7ff) ||
                             (cp >= 0xe000 && cp <= 0xfffd) || (cp >= 0x10000 && cp <= 0x10ffff);
        if (!allowed) continue;
        // Apostrophes are left alone because every attribute written here uses double quotes.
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
        default:
            out.append(utf8.substr(start, i - start));
        }
    }
    return out;
}

std::string exportSvg(const model::Publication& document, const text::LayoutResult& layout,
                      const text::HbFontRegistry& registry, const AssetLookup& assets,
                      int pageIndex, const SvgOptions& options) {
    // 1. The page scene and the canvas: the page, grown by the bleed when it is shown.
    // 2. The content, collecting definitions (glyph outlines, gradients, clips) as it goes.
    // 3. The root element with the title, the definitions, the background and the content.
    SceneOptions sceneOptions;
    sceneOptions.assets = &assets;
    sceneOptions.fonts = &registry;
    const PageScene scene = buildPageScene(document, layout, pageIndex, sceneOptions);
    // With the bleed shown, the canvas grows by the bleed on every side while page coordinates
    // keep their origin. A 595 × 842 page with a bleed of 9 gets the viewBox "-9 -9 613 860".
    const double s = options.includeBleed ? scene.bleed : 0;
    const double w = scene.width, h = scene.height;

    SvgWriter writer(registry, assets, options);
    std::string content;
    writer.nodes(scene.nodes, content);
    // A page with a spine side gets its content clipped. Horizontally, the clip is the overlap of
    // the scene's clip with the bleed box; vertically, it covers the full bleed height.
    if (options.includeBleed && scene.spine != SpineSide::None) {
        const std::string id = writer.newId("page");
        const double x0 = std::max(scene.clip.x, -s);
        const double x1 = std::min(scene.clip.x + scene.clip.width, w + s);
        writer.defs() += "<clipPath id=\"" + id + "\"><rect x=\"" + n(x0) + "\" y=\"" + n(-s) +
                         "\" width=\"" + n(x1 - x0) + "\" height=\"" + n(h + 2 * s) +
                         "\"/></clipPath>";
        content = "<g clip-path=\"url(#" + id + ")\">" + content + "</g>";
    }

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // A width or height from the options only changes the displayed size; the viewBox stays the
    // same, so the drawing scales to fit.
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "version=\"1.1\" width=\"" +
           n(options.width.value_or(w + 2 * s)) + "\" height=\"" +
           n(options.height.value_or(h + 2 * s)) + "\" viewBox=\"" + n(-s) + " " + n(-s) + " " +
           n(w + 2 * s) + " " + n(h + 2 * s) + "\">\n";
    if (!document.meta.title.empty())
        svg += "<title>" + xmlEscape(document.meta.title) + "</title>\n";
    // The definitions are written only now because the walk over the nodes is what fills them.
    if (!writer.defs().empty()) svg += "<defs>" + writer.defs() + "</defs>\n";
    // The white background covers the whole canvas, bleed included, and is drawn before any
    // content.
    if (options.background)
        svg += "<rect x=\"" + n(-s) + "\" y=\"" + n(-s) + "\" width=\"" + n(w + 2 * s) +
               "\" height=\"" + n(h + 2 * s) + "\" fill=\"#ffffff\"/>\n";
    svg += content + "\n</svg>\n";
    return svg;
}

} // namespace pagora::output
