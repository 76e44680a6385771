#include "output/PdfPainter.h"

#include <algorithm>

namespace pagora::output {

void ResourceSet::add(const std::string& category, const std::string& name, PdfRef ref) {
    auto it = std::find_if(categories_.begin(), categories_.end(),
                           [&category](const auto& c) { return c.first == category; });
    if (it == categories_.end()) {
        categories_.emplace_back(category, PdfDict{});
        it = std::prev(categories_.end());
    }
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
    const std::string fa = num(fillAlpha), sa = num(strokeAlpha);
    const auto key = std::make_pair(fa, sa);
    if (const auto it = states_.find(key); it != states_.end()) return it->second;
    const PdfRef ref =
        writer_.add(PdfDict{{"Type", name("ExtGState")}, {"ca", raw(fa)}, {"CA", raw(sa)}});
    const auto entry = std::make_pair("GS" + std::to_string(states_.size() + 1), ref);
    states_.emplace(key, entry);
    return entry;
}

std::string PdfPainter::useGraphicsState(Canvas& canvas, double fillAlpha, double strokeAlpha) {
    const auto [stateName, ref] = graphicsState(fillAlpha, strokeAlpha);
    canvas.resources.add("ExtGState", stateName, ref);
    return stateName;
}

std::vector<LinkArea> PdfPainter::takeLinks() {
    return std::exchange(links_, {});
}

void PdfPainter::paint(ContentStream& content, ResourceSet& resources,
                       const std::vector<SceneNode>& nodes, const model::Matrix& base) {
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
    SceneNode wrapper{group};
    if (opacity >= 1 || paintCount(wrapper, 1) <= 1) {
        for (const SceneNode& child : group.children)
            paintNode(inner, child, alpha * opacity);
    } else {
        ContentStream formContent;
        ResourceSet formResources;
        Canvas form{formContent, formResources, inner.matrix};
        for (const SceneNode& child : group.children)
            paintNode(form, child, 1.0);
        const double bbox[] = {-100000, -100000, 100000, 100000};
        const PdfRef ref = writer_.addStream(
            PdfDict{{"Type", name("XObject")},
                    {"Subtype", name("Form")},
                    {"BBox", numbers(bbox)},
                    {"Group", PdfDict{{"Type", name("Group")}, {"S", name("Transparency")}}},
                    {"Resources", formResources.toDict()}},
            formContent.toString());
        const std::string formName = "Fm" + std::to_string(++forms_);
        canvas.resources.add("XObject", formName, ref);
        const double a = alpha * opacity;
        canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.op("/" + formName + " Do");
    }
    canvas.out.restore();
}

void PdfPainter::paintPath(Canvas& canvas, const PathNode& node, double alpha) {
    if (node.path.empty()) return;
    if (node.fill && node.fill->type == PaintType::Solid) {
        const double a = alpha * node.fill->color.a.value_or(1.0);
        canvas.out.save();
        if (a < 1) canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.fillColor(node.fill->color);
        canvas.out.path(node.path);
        canvas.out.op(node.fillRule == FillRule::Evenodd ? "f*" : "f");
        canvas.out.restore();
    } else if (node.fill) {
        // Gradient shadings belong to the export stage that builds shading objects; until then
        // a gradient is drawn in its first stop's colour so the shape stays visible.
        model::Color color =
            node.fill->stops.empty() ? model::black() : node.fill->stops.front().color;
        const double a = alpha * color.a.value_or(1.0);
        canvas.out.save();
        if (a < 1) canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.fillColor(color);
        canvas.out.path(node.path);
        canvas.out.op(node.fillRule == FillRule::Evenodd ? "f*" : "f");
        canvas.out.restore();
    }
    if (node.stroke) {
        const StrokeStyle& s = *node.stroke;
        const double a = alpha * s.color.a.value_or(1.0);
        canvas.out.save();
        if (a < 1) canvas.out.op("/" + useGraphicsState(canvas, a, a) + " gs");
        canvas.out.strokeColor(s.color);
        canvas.out.op(num(s.width) + " w");
        canvas.out.op(std::string(capOperand(s.cap)) + " J");
        canvas.out.op(std::string(joinOperand(s.join)) + " j");
        if (!s.dash.empty()) {
            std::string dash = "[";
            for (std::size_t i = 0; i < s.dash.size(); ++i) {
                if (i > 0) dash += ' ';
                dash += num(s.dash[i]);
            }
            canvas.out.op(dash + "] 0 d");
        }
        canvas.out.path(node.path);
        canvas.out.op("S");
        canvas.out.restore();
    }
}

void PdfPainter::paintImage(Canvas& canvas, const ImageNode& node, double alpha) {
    const auto bytes = assets_ ? assets_(node.assetId) : std::nullopt;
    if (!bytes) return;
    const auto entry = images_.get(node.assetId, *bytes);
    if (!entry) return;
    auto [it, inserted] =
        imageNames_.emplace(entry->ref, "Im" + std::to_string(imageNames_.size() + 1));
    canvas.resources.add("XObject", it->second, entry->ref);
    canvas.out.save();
    if (alpha < 1) canvas.out.op("/" + useGraphicsState(canvas, alpha, alpha) + " gs");
    canvas.out.cm(model::Matrix{node.width, 0, 0, -node.height, node.x, node.y + node.height});
    canvas.out.op("/" + it->second + " Do");
    canvas.out.restore();
}

void PdfPainter::paintGlyphs(Canvas& canvas, const GlyphsNode& node, double alpha) {
    if (node.run.glyphs.empty()) return;
    FontEntry* font = nullptr;
    try {
        font = &fonts_.get(node.run.fontId);
    } catch (const std::exception& e) {
        const std::string warning = "Font " + node.run.fontId + " cannot be embedded (" + e.what() +
                                    "); text may not render";
        if (std::find(warnings_.begin(), warnings_.end(), warning) == warnings_.end())
            warnings_.push_back(warning);
        return;
    }
    canvas.resources.add("Font", font->resourceName(), font->ref());
    showGlyphRun(
        canvas.out, *font, node.run, node.color, alpha,
        [this, &canvas](double fa, double sa) { return useGraphicsState(canvas, fa, sa); });
}

} // namespace pagora::output
