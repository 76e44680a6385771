/*
 * Turns a tree of scene nodes into PDF content-stream operators, writing shared objects (graphics
 * states, shadings, form XObjects) through PdfWriter. paint starts with a Canvas made of the
 * content stream, a ResourceSet and the current matrix, and paintNode dispatches each node by
 * kind, with group opacity passed down as a multiplied alpha. Each painter keeps document-wide
 * counters and caches, so names such as GS1, Sh3 or Im2 and their objects are reused across pages,
 * while each canvas's ResourceSet lists only what that stream uses. Link rectangles and font
 * warnings build up in the painter until the caller takes them.
 */
#include "output/PdfPainter.h"

#include <algorithm>

namespace pagora::output {

// Categories keep the order they were first met in, but toDict reorders them.
void ResourceSet::add(const std::string& category, const std::string& name, PdfRef ref) {
    auto it = std::find_if(categories_.begin(), categories_.end(),
                           [&category](const auto& c) { return c.first == category; });
    if (it == categories_.end()) {
        categories_.emplace_back(category, PdfDict{});
        it = std::prev(categories_.end());
    }
    // A name already present keeps its first reference; a later add with another reference is
    // ignored.
    if (!it->second.has(name)) it->second.set(name, ref);
}

PdfDict ResourceSet::toDict() const {
    PdfDict dict;
    // A fixed category order keeps the bytes independent of which kind was met first.
    for (const char* category : {"Font", "ExtGState", "XObject", "Shading"}) {
        const auto it = std::find_if(categories_.begin(), categories_.end(),
                                     [category](const auto& c) { return c.first == category; });
        if (it != categories_.end()) dict.set(category, it->second);
    }
    return dict;
}

namespace {

// Operands follow the PDF line-cap codes: 0 butt, 1 round, 2 projecting square, with any other
// value treated as butt.
const char* capOperand(model::LineCap cap) {
    switch (cap) {
    case model::LineCap::Round:
        return "1";
    case model::LineCap::Square:
        return "2";
    default:
        return "0";
    }
}

// Operands follow the PDF line-join codes: 0 miter, 1 round, 2 bevel, with any other value treated
// as miter.
const char* joinOperand(model::LineJoin join) {
    switch (join) {
    case model::LineJoin::Round:
        return "1";
    case model::LineJoin::Bevel:
        return "2";
    default:
        return "0";
    }
}

// How many separate paint operations a subtree makes, stopping early past `limit`: when at
// most one, group opacity can be folded into that operation's alpha.
int paintCount(const SceneNode& node, int limit) {
    if (const auto* group = std::get_if<GroupNode>(&node.node)) {
        int count = 0;
        for (const SceneNode& child : group->children) {
            // Passing the remaining allowance lets nested groups stop early; for example, with
            // limit 1 and two filled paths, the count reaches 2 and the loop breaks.
            count += paintCount(child, limit - count);
            if (count > limit) break;
        }
        return count;
    }
    if (const auto* path = std::get_if<PathNode>(&node.node))
        return (path->fill ? 1 : 0) + (path->stroke ? 1 : 0);
    if (const auto* glyphs = std::get_if<GlyphsNode>(&node.node))
        return glyphs->run.glyphs.empty() ? 0 : (glyphs->run.syntheticBold ? 2 : 1);
    if (std::holds_alternative<ImageNode>(node.node)) return 1;
    return 0;
}

} // namespace

PdfPainter::PdfPainter(PdfWriter& writer, FontEmbedder& fonts, ImageEmbedder& images,
                       AssetLookup assets)
    : writer_(writer), fonts_(fonts), images_(images), assets_(std::move(assets)) {}

std::pair<std::string, PdfRef> PdfPainter::graphicsState(double fillAlpha, double strokeAlpha) {
    // The alphas are keyed by their 4-decimal text, so values that format the same, such as 0.5
    // and 0.50001, share one state object.
    const std::string fa = num(fillAlpha), sa = num(strokeAlpha);
    const auto key = std::make_pair(fa, sa);
    if (const auto it = states_.find(key); it != states_.end()) return it->second;
    const PdfRef ref =
        writer_.add(PdfDict{{"Type", name("ExtGState")}, {"ca", raw(fa)}, {"CA", raw(sa)}});
    // Names are numbered in creation order across the whole document, so each alpha pair keeps one
    // name on every page.
    const auto entry = std::make_pair("GS" + std::to_string(states_.size() + 1), ref);
    states_.emplace(key, entry);
    return entry;
}

// The state object is shared, but each canvas must still list it in its own resources before its
// content can refer to it.
std::string PdfPainter::useGraphicsState(Canvas& canvas, double fillAlpha, double strokeAlpha) {
    const auto [stateName, ref] = graphicsState(fillAlpha, strokeAlpha);
    canvas.resources.add("ExtGState", stateName, ref);
    return stateName;
}

std::vector<LinkArea> PdfPainter::takeLinks() {
    // Returns the links gathered so far and leaves the list empty, so each call yields only the
    // newer links.
    return std::exchange(links_, {});
}

void PdfPainter::paint(ContentStream& content, ResourceSet& resources,
                       const std::vector<SceneNode>& nodes, const model::Matrix& base) {
    // base is not written as a cm operator here; it only starts the matrix used to place link
    // corners and nested forms.
    Canvas canvas{content, resources, base};
    for (const SceneNode& node : nodes)
        paintNode(canvas, node, 1.0);
}

void PdfPainter::paintNode(Canvas& canvas, const SceneNode& node, double alpha) {
    std::visit(
        [&](const auto& n) {
            using T = std::decay_t<decltype(n)>;
            if constexpr (std::is_same_v<T, GroupNode>) {
                paintGroup(canvas, n, alpha);
            } else if constexpr (std::is_same_v<T, PathNode>) {
                paintPath(canvas, n, alpha);
            } else if constexpr (std::is_same_v<T, ImageNode>) {
                paintImage(canvas, n, alpha);
            } else if constexpr (std::is_same_v<T, GlyphsNode>) {
                paintGlyphs(canvas, n, alpha);
            } else if constexpr (std::is_same_v<T, LinkNode>) {
                // Maps all four corners through the current matrix, so a rotated or skewed link
                // keeps its true quadrilateral instead of an axis-aligned box.
                LinkArea area{n.url, {}};
                const model::Point corners[4] = {{n.x, n.y},
                                                 {n.x + n.width, n.y},
                                                 {n.x + n.width, n.y + n.height},
                                                 {n.x, n.y + n.height}};
                for (int i = 0; i < 4; ++i)
                    area.corners[static_cast<std::size_t>(i)] =
                        model::applyToPoint(canvas.matrix, corners[i]);
                links_.push_back(std::move(area));
            }
            // Placeholders draw nothing in print.
        },
        node.node);
}

void PdfPainter::paintGroup(Canvas& canvas, const GroupNode& group, double alpha) {
    // 1. Clamp the opacity; an invisible group paints nothing.
    // 2. Transform and clip inside q … Q.
    // 3. With full opacity, or a single paint operation below, fold the opacity into the alpha;
    //    otherwise paint the children at full alpha into a transparency group drawn once with
    //    the group's alpha, so overlapping children do not show through each other.
    const double opacity = std::clamp(group.opacity, 0.0, 1.0);
    if (opacity <= 0) return;
    // The transform and clip are applied after q, so the matching Q removes both.
    canvas.out.save();
    Canvas inner{canvas.out, canvas.resources, canvas.matrix};
    if (group.transform) {
        canvas.out.cm(*group.transform);
        inner.matrix = model::multiply(canvas.matrix, *group.transform);
    }
    if (group.clip) {
        canvas.out.path(group.clip->path);
        canvas.out.op(group.clip->fillRule == FillRule::Evenodd ? "W* n" : "W n");
    }
    // paintCount takes a SceneNode, so the group is wrapped; a limit of 1 stops counting once a
    // second operation is found.
    SceneNode wrapper{group};
    // With a single operation nothing can overlap, so multiplying alphas matches a group drawn as
    // one; for example, parent alpha 0.5 and opacity 0.5 give 0.25.
    if (opacity >= 1 || paintCount(wrapper, 1) <= 1) {
        for (const SceneNode& child : group.children)
            paintNode(inner, child, alpha * opacity);
    } else {
        // Children go into a separate stream with their own resources, at full alpha; the outer
        // alpha is applied once, when the form is drawn.
        ContentStream formContent;
        ResourceSet formResources;
        Canvas form{formContent, formResources, inner.matrix};
        for (const SceneNode& child : group.children)
            paintNode(form, child, 1.0);
        // The form is drawn in the current space, already transformed and clipped, so a fixed
        // large box and no Matrix entry are enough to keep it from being cut off.
        const double bbox[] = {-100000, -100000, 100000, 100000};
        const PdfRef ref = writer_.addStream(
            PdfDict{{"Type", name("XObject")},
                    {"Subtype", name("Form")},
                    {"BBox", numbers(bbox)},
                    {"Group", PdfDict{{"Type", name("Group")}, {"S", name("Transparency")}}},
                    {"Resources", formResources.toDict()}},
            formContent.toString());
        // A painter-wide counter, so form names stay unique even when several forms share a page's
        // resources.
        const std::string formName = "Fm" + std::to_string(++forms_);
        canvas.resources.add("XObject", formName, ref);
        const double a = alpha * opacity;
        canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.op("/" + formName + " Do");
    }
    canvas.out.restore();
}

void PdfPainter::paintPath(Canvas& canvas, const PathNode& node, double alpha) {
    // An empty path returns before both fill and stroke, so nothing is emitted for it.
    if (node.path.empty()) return;
    if (node.fill && node.fill->type == PaintType::Solid) {
        // The colour's own alpha multiplies the inherited one: 0.5 times a colour alpha of 0.6
        // gives a state of 0.3.
        const double a = alpha * node.fill->color.a.value_or(1.0);
        // The fill has its own q/Q, so its graphics state and colour do not carry over into the
        // stroke below.
        canvas.out.save();
        if (a < 1) canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.fillColor(node.fill->color);
        canvas.out.path(node.path);
        canvas.out.op(node.fillRule == FillRule::Evenodd ? "f*" : "f");
        canvas.out.restore();
    } else if (node.fill) {
        // Any fill that is not solid is treated as a gradient.
        paintGradient(canvas, node, alpha);
    }
    if (node.stroke) {
        const StrokeStyle& s = *node.stroke;
        const double a = alpha * s.color.a.value_or(1.0);
        canvas.out.save();
        if (a < 1) canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.strokeColor(s.color);
        // Width, cap and join are set on every stroke because the surrounding q/Q restores them
        // each time.
        canvas.out.op(num(s.width) + " w");
        canvas.out.op(std::string(capOperand(s.cap)) + " J");
        canvas.out.op(std::string(joinOperand(s.join)) + " j");
        if (!s.dash.empty()) {
            std::string dash = "[";
            for (std::size_t i = 0; i < s.dash.size(); ++i) {
                if (i > 0) dash += ' ';
                dash += num(s.dash[i]);
            }
            // The dash phase is always 0.
            canvas.out.op(dash + "] 0 d");
        }
        canvas.out.path(node.path);
        canvas.out.op("S");
        canvas.out.restore();
    }
}

namespace {

// Stops with a stop at 0 and at 1 (copying the nearest colour) and strictly increasing offsets,
// as the stitching function's bounds must be.
std::vector<PaintStop> normalisedStops(std::vector<PaintStop> stops) {
    // An empty stop list becomes a black-to-black ramp, so the function always has two or more
    // stops.
    if (stops.empty()) stops = {{0, model::black()}, {1, model::black()}};
    if (stops.front().offset > 0) stops.insert(stops.begin(), {0, stops.front().color});
    if (stops.back().offset < 1) stops.push_back({1, stops.back().color});
    // Repeated or backwards offsets are nudged just above the previous one: offsets 0.3, 0.3, 0.8
    // become 0, 0.3, 0.30001, 0.8, 1 after the end stops are added.
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (stops[i].offset <= stops[i - 1].offset)
            stops[i].offset = std::min(1.0, stops[i - 1].offset + 1e-5);
    return stops;
}

// With cmyk set, the caller has already checked that every stop is CMYK, so c, m, y and k are the
// actual components.
std::vector<double> components(const model::Color& color, bool cmyk) {
    if (cmyk) return {color.c, color.m, color.y, color.k};
    // In a mixed ramp, CMYK stops are converted to RGB: c=1, m=0, y=0, k=0 gives (0, 1, 1).
    if (color.space == model::ColorSpace::Cmyk)
        return {(1 - color.c) * (1 - color.k), (1 - color.m) * (1 - color.k),
                (1 - color.y) * (1 - color.k)};
    if (color.space == model::ColorSpace::Rgb) return {color.r, color.g, color.b};
    return {0, 0, 0};
}

} // namespace

PdfRef PdfPainter::shading(const Paint& paint, bool alphaMask) {
    const std::vector<PaintStop> stops = normalisedStops(paint.stops);
    // DeviceCMYK is used only when every stop is CMYK; any mix falls back to DeviceRGB.
    const bool cmyk = std::all_of(stops.begin(), stops.end(), [](const PaintStop& s) {
        return s.color.space == model::ColorSpace::Cmyk;
    });
    auto colourOf = [&](const PaintStop& stop) {
        // For the mask shading, each stop contributes its alpha as a grey level, with no alpha
        // meaning 1.
        const std::vector<double> c = alphaMask ? std::vector<double>{stop.color.a.value_or(1.0)}
                                                : components(stop.color, cmyk);
        return numbers(c);
    };
    auto segment = [&](const PaintStop& a, const PaintStop& b) {
        // A type 2 function with N 1 interpolates linearly from C0 to C1 over its domain.
        return PdfDict{{"FunctionType", 2},
                       {"Domain", array({0, 1})},
                       {"C0", colourOf(a)},
                       {"C1", colourOf(b)},
                       {"N", 1}};
    };
    PdfDict function;
    // Two stops need one segment; more stops use a type 3 stitching function.
    if (stops.size() == 2) {
        function = segment(stops[0], stops[1]);
    } else {
        PdfArray functions, bounds, encode;
        for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
            functions.items.emplace_back(segment(stops[i], stops[i + 1]));
            // Bounds hold only the inner offsets: stops at 0, 0.5 and 1 give two segments, Bounds
            // [0.5] and Encode [0 1 0 1].
            if (i > 0) bounds.items.emplace_back(stops[i].offset);
            encode.items.emplace_back(0);
            encode.items.emplace_back(1);
        }
        function = PdfDict{{"FunctionType", 3},
                           {"Domain", array({0, 1})},
                           {"Functions", functions},
                           {"Bounds", bounds},
                           {"Encode", encode}};
    }
    const char* space = alphaMask ? "DeviceGray" : cmyk ? "DeviceCMYK" : "DeviceRGB";
    PdfDict dict{{"ShadingType", paint.type == PaintType::Linear ? 2 : 3},
                 {"ColorSpace", name(space)}};
    if (paint.type == PaintType::Linear) {
        const double coords[] = {paint.x0, paint.y0, paint.x1, paint.y1};
        dict.set("Coords", numbers(coords));
    } else {
        // Radial shadings run from the focal point with radius 0 to the centre with radius r;
        // without a focal point both circles share the centre.
        const model::Point focal = paint.focal.value_or(model::Point{paint.cx, paint.cy});
        const double coords[] = {focal.x, focal.y, 0, paint.cx, paint.cy, paint.r};
        dict.set("Coords", numbers(coords));
    }
    dict.set("Function", function);
    // Both ends are extended, so the area beyond the first and last stop is filled with the end
    // colours instead of left blank.
    dict.set("Extend", array({true, true}));
    // Every call writes a new shading object; shadings are not cached.
    return writer_.add(dict);
}

void PdfPainter::paintGradient(Canvas& canvas, const PathNode& node, double alpha) {
    // 1. The colour shading, clipped by the path.
    // 2. Stop alphas below one travel in a luminosity soft mask: a grey shading of the alphas
    //    painted through the same path in a transparency group.
    const Paint& paint = *node.fill;
    // The same clip operator is used for the visible shading and for the mask, so both cover the
    // same area.
    const char* clip = node.fillRule == FillRule::Evenodd ? "W* n" : "W n";
    const std::string shadingName = "Sh" + std::to_string(++shadings_);
    canvas.resources.add("Shading", shadingName, shading(paint, false));
    // The original stops are checked; the stops that normalisation adds copy existing colours, so
    // the answer is the same.
    const bool translucentStops =
        std::any_of(paint.stops.begin(), paint.stops.end(),
                    [](const PaintStop& s) { return s.color.a.value_or(1.0) < 1; });
    canvas.out.save();
    // The mask state also carries ca = alpha, so inherited opacity still applies on top of the
    // per-stop alphas.
    if (translucentStops) {
        const std::string maskShading = "Sh" + std::to_string(++shadings_);
        ContentStream maskContent;
        maskContent.path(node.path);
        maskContent.op(clip);
        maskContent.op("/" + maskShading + " sh");
        ResourceSet maskResources;
        maskResources.add("Shading", maskShading, shading(paint, true));
        const double bbox[] = {-100000, -100000, 100000, 100000};
        const PdfRef form =
            writer_.addStream(PdfDict{{"Type", name("XObject")},
                                      {"Subtype", name("Form")},
                                      {"BBox", numbers(bbox)},
                                      {"Group", PdfDict{{"Type", name("Group")},
                                                        {"S", name("Transparency")},
                                                        {"CS", name("DeviceGray")}}},
                                      {"Resources", maskResources.toDict()}},
                              maskContent.toString());
        // The soft mask uses the space current when gs runs; gs comes first after q, so the mask
        // path lines up with the painted path.
        const PdfRef state = writer_.add(PdfDict{
            {"Type", name("ExtGState")},
            {"SMask", PdfDict{{"Type", name("Mask")}, {"S", name("Luminosity")}, {"G", form}}},
            {"ca", raw(num(alpha))}});
        const std::string stateName = "GSm" + std::to_string(++maskStates_);
        canvas.resources.add("ExtGState", stateName, state);
        canvas.out.op("/" + stateName + " gs");
    } else if (alpha < 1) {
        canvas.out.op("/" + useGraphicsState(canvas, alpha, alpha) + " gs");
    }
    // sh paints everywhere, so the path clip set just before limits it to the shape.
    canvas.out.path(node.path);
    canvas.out.op(clip);
    canvas.out.op("/" + shadingName + " sh");
    canvas.out.restore();
}

void PdfPainter::paintImage(Canvas& canvas, const ImageNode& node, double alpha) {
    // A rectangle without area would need a singular matrix and shows nothing anyway.
    if (node.width == 0 || node.height == 0) return;
    // Bytes stored on the node take priority; otherwise the asset lookup is used if one was given.
    const auto bytes = node.bytes ? std::optional<std::span<const std::uint8_t>>(*node.bytes)
                       : assets_  ? assets_(node.assetId)
                                  : std::nullopt;
    if (!bytes) return;
    // When the image cannot be embedded, the result is empty and nothing is drawn; the embedder
    // records the warning.
    const auto entry = images_.get(node.assetId, *bytes);
    if (!entry) return;
    // Names are keyed by image object, so content shared between assets keeps one name; emplace
    // leaves an existing name unchanged.
    auto [it, inserted] =
        imageNames_.emplace(entry->ref, "Im" + std::to_string(imageNames_.size() + 1));
    canvas.resources.add("XObject", it->second, entry->ref);
    canvas.out.save();
    if (alpha < 1) canvas.out.op("/" + useGraphicsState(canvas, alpha, alpha) + " gs");
    // Maps the unit square onto the rectangle with y flipped: with width 100, height 50 at (10,
    // 20), corner (0,0) goes to (10, 70) and (1,1) to (110, 20), so the image's top row lands on
    // node.y.
    canvas.out.cm(model::Matrix{node.width, 0, 0, -node.height, node.x, node.y + node.height});
    canvas.out.op("/" + it->second + " Do");
    canvas.out.restore();
}

void PdfPainter::paintGlyphs(Canvas& canvas, const GlyphsNode& node, double alpha) {
    if (node.run.glyphs.empty()) return;
    FontEntry* font = nullptr;
    try {
        // A font that fails to load skips only this run; painting continues with the next node.
        font = &fonts_.get(node.run.fontId);
    } catch (const std::exception& e) {
        const std::string warning = "Font " + node.run.fontId + " cannot be embedded (" + e.what() +
                                    "); text may not render";
        // The warning text includes the font id and message, so each failing font is reported once
        // however many runs use it.
        if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end())
            warnings_.push_back(warning);
        return;
    }
    canvas.resources.add("Font", font->resourceName(), font->ref());
    // The callback registers graphics states on this canvas only when the run needs them, for
    // example for the alpha or the synthetic-bold stroke.
    showGlyphRun(
        canvas.out, *font, node.run, node.color, alpha,
        [this, &canvas](double fa, double sa) { return useGraphicsState(canvas, fa, sa); });
}

} // namespace pagora::output
