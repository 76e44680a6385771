/*
 * Turns one page or master of a publication into a scene: a tree of group, path, glyph, image,
 * placeholder and link nodes. buildPageScene collects master items, the facing page's items that
 * reach into this page, and the page's own items. Each item goes through Builder::itemNode, which
 * wraps it in a GroupNode with its opacity and transform and dispatches on the item's data kind to
 * the shape, text frame, image, table or custom builder. Colours pass through the SceneContext
 * resolver, and text comes from the precomputed layout, looked up by frame id. walkScene flattens
 * the groups for visitors.
 */
#include "output/SceneBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "import/picture/ImageSniff.h"
#include "model/ColorResolution.h"
#include "model/ItemGeometry.h"
#include "model/ShapeGeometry.h"
#include "model/Structure.h"
#include "output/SvgScene.h"

namespace pagora::output {

using model::Item;
using model::Matrix;
using model::Path;
using model::PathCommand;
using model::Point;
using model::Rect;

namespace {

// Adjacent border segments whose ends lie this close are drawn as one line, so dashes and caps
// do not restart at every cell edge.
constexpr double kJoinTolerance = 1e-9;

// Partner items count as nearby when their bounds, grown by this margin plus three stroke widths,
// reach into the page: enough for miter joins and arrowheads that stick out of the item's box.
constexpr double kPartnerMarginBase = 4;
// With a widest stroke of 2, bounds grow by 4 + 3 × 2 = 10 on every side.
constexpr double kPartnerMarginPerStroke = 3;

// A link area continues the previous one of the same link when the gap is at most this wide
// (word spaces belong to neither run's glyph extent).
constexpr double kLinkMergeGap = 0.5;

// Corners in the order (x, y), (x + w, y), (x + w, y + h), (x, y + h), then closed.
Path rectPath(double x, double y, double w, double h) {
    return {PathCommand::move(x, y), PathCommand::line(x + w, y), PathCommand::line(x + w, y + h),
            PathCommand::line(x, y + h), PathCommand::close()};
}

// Only free-form paths honour even-odd; every other shape kind fills nonzero.
FillRule sceneFillRule(const model::ShapeGeometry& geometry) {
    if (geometry.kind == model::ShapeKind::Path && geometry.fillRule == model::FillRule::EvenOdd)
        return FillRule::Evenodd;
    return FillRule::Nonzero;
}

SceneNode filledPath(Path path, Paint paint, FillRule rule = FillRule::Nonzero) {
    PathNode node;
    node.path = std::move(path);
    node.fill = std::move(paint);
    node.fillRule = rule;
    return SceneNode{std::move(node)};
}

SceneNode strokedPath(Path path, StrokeStyle style) {
    PathNode node;
    node.path = std::move(path);
    node.stroke = std::move(style);
    return SceneNode{std::move(node)};
}

Paint solidPaint(const model::Color& color) {
    Paint paint;
    paint.type = PaintType::Solid;
    paint.color = color;
    return paint;
}

// Everything a scene's items need while they are turned into nodes.
struct Builder {
    const model::Publication& document;
    const text::LayoutResult& layout;
    const model::Page& page; // the page whose frames the text layouts are looked up for
    const SceneOptions& options;
    // Holds the resolver that every fill, stroke, border and text colour passes through.
    SceneContext context;

    // The box size lets gradients span the item's own width and height.
    std::optional<Paint> paint(const model::Fill& fill, double w, double h) const {
        return fillToPaint(fill, w, h, context.resolve);
    }
    std::optional<StrokeStyle> stroke(const model::Stroke& s) const {
        return strokeToStyle(s, context.resolve);
    }

    // The nodes of one item, wrapped in its group; nothing for hidden or empty items.
    std::optional<SceneNode> itemNode(const Item& item, ItemSource source) const {
        // A hidden item drops out together with any children it has.
        if (item.hidden) return std::nullopt;
        GroupNode group;
        // NaN or infinite opacity counts as 1; the rest is clamped, so 1.4 gives 1 and −0.2 gives
        // 0.
        group.opacity = std::clamp(std::isfinite(item.opacity) ? item.opacity : 1.0, 0.0, 1.0);
        group.itemId = item.id;
        group.fromMaster = source == ItemSource::Master;
        // Children inherit the group's source; hidden or empty children are left out.
        if (const auto* data = item.as<model::GroupData>()) {
            // Children carry their own page placement, so the group itself has no transform.
            for (const auto& child : data->children)
                if (child)
                    if (auto node = itemNode(*child, source)) group.children.push_back(*node);
        } else {
            // Only non-group items get a placement matrix; their content is built with coordinates
            // from (0, 0) to (width, height).
            group.transform = model::itemMatrix(item);
            contentNodes(item, source, group.children);
        }
        // A group whose children all dropped out vanishes too, so no empty groups remain.
        if (group.children.empty()) return std::nullopt;
        return SceneNode{std::move(group)};
    }

    void contentNodes(const Item& item, ItemSource source, std::vector<SceneNode>& out) const {
        // Item kinds other than these five produce no content, and itemNode then drops the empty
        // group.
        if (const auto* shape = item.as<model::ShapeData>())
            shapeNodes(item, *shape, out);
        else if (const auto* frame = item.as<model::TextFrameData>())
            textFrameNodes(item, *frame, source, out);
        else if (const auto* image = item.as<model::ImageData>())
            imageNodes(item, *image, out);
        else if (const auto* table = item.as<model::TableData>())
            tableNodes(item, *table, out);
        else if (const auto* custom = item.as<model::CustomData>())
            customNodes(item, *custom, out);
    }

    void shapeNodes(const Item& item, const model::ShapeData& shape,
                    std::vector<SceneNode>& out) const {
        const double w = item.width, h = item.height;
        // A line has no area, so it never gets a fill, only a stroke and arrowheads.
        const bool line = shape.geometry.kind == model::ShapeKind::Line;
        PathNode node;
        node.path = model::shapePath(shape.geometry, w, h);
        if (!line) node.fill = paint(shape.fill, w, h);
        node.fillRule = sceneFillRule(shape.geometry);
        node.stroke = stroke(shape.stroke);
        // Without fill or stroke nothing is added, arrowheads included.
        if (!node.fill && !node.stroke) return;
        // Copied before the node is moved away, for the arrowheads below.
        const std::optional<StrokeStyle> style = node.stroke;
        out.push_back(SceneNode{std::move(node)});
        if (!line || !style) return;
        // The line runs from (0, 0) to (w, h); the start head is built looking back from (w, h),
        // so its tip sits at (0, 0), while the end head points at (w, h).
        for (auto& head : arrowHead(shape.arrowStart, {w, h}, {0, 0}, *style))
            out.push_back(std::move(head));
        for (auto& head : arrowHead(shape.arrowEnd, {0, 0}, {w, h}, *style))
            out.push_back(std::move(head));
    }

    void textFrameNodes(const Item& item, const model::TextFrameData& frame, ItemSource source,
                        std::vector<SceneNode>& out) const {
        // Fill, border, then text, so glyphs are painted over the frame's border.
        const Path box = rectPath(0, 0, item.width, item.height);
        if (auto fill = paint(frame.fill, item.width, item.height))
            out.push_back(filledPath(box, std::move(*fill)));
        if (auto style = stroke(frame.stroke)) out.push_back(strokedPath(box, std::move(*style)));
        // A frame without a layout still draws its fill and border.
        if (const auto* frameLayout = frameLayoutFor(layout, page, item.id, source))
            frameTextNodes(context, *frameLayout, out);
    }

    // Why a picture cannot be drawn, or nothing when its bytes are there to draw.
    std::optional<PlaceholderReason> pictureProblem(const model::ImageData& image,
                                                    std::string& mime) const {
        // Checks run in order: no asset id gives Empty; an absent, null or non-image asset gives
        // Missing; a type neither drawn directly nor convertible gives Unsupported; bytes the
        // lookup cannot supply give Missing.
        if (!image.assetId) return PlaceholderReason::Empty;
        const auto* asset = document.assets.find(*image.assetId);
        if (!asset || !*asset || (*asset)->kind != model::AssetKind::Image)
            return PlaceholderReason::Missing;
        // mime is set only once the asset is found, and stays set even when a later check fails.
        mime = (*asset)->mime;
        if (mime != "image/png" && mime != "image/svg+xml" && mime != "image/jpeg" &&
            !picture::isConvertibleMime(mime))
            return PlaceholderReason::Unsupported;
        if (!options.assets || !*options.assets || !(*options.assets)(*image.assetId))
            return PlaceholderReason::Missing;
        return std::nullopt;
    }

    void imageNodes(const Item& item, const model::ImageData& image,
                    std::vector<SceneNode>& out) const {
        const double w = item.width, h = item.height;
        // The clip outline serves three times: under the fill, as the picture's clip and for the
        // stroke.
        const Path outline = model::shapePath(image.clip, w, h);
        const FillRule rule = sceneFillRule(image.clip);
        // The fill lies beneath the picture or placeholder, and the stroke is drawn last, above
        // it.
        if (auto fill = paint(image.fill, w, h)) out.push_back(filledPath(outline, *fill, rule));
        std::string mime;
        if (const auto problem = pictureProblem(image, mime)) {
            out.push_back(SceneNode{PlaceholderNode{*problem, w, h}});
        } else if (mime == "image/svg+xml") {
            // An SVG is drawn as vector content; one that does not read stays a placeholder.
            const auto bytes = (*options.assets)(*image.assetId);
            const auto drawing = bytes ? readSvgAsset(*bytes) : std::nullopt;
            GroupNode clipped;
            clipped.clip = SceneClip{outline, rule};
            if (drawing)
                clipped.children =
                    svgSceneNodes(*drawing, *image.assetId, image.content.x, image.content.y,
                                  image.content.width, image.content.height, options.fonts);
            // An unreadable SVG becomes an Svg placeholder, while a readable one that yields no
            // nodes adds nothing.
            if (!drawing)
                out.push_back(SceneNode{PlaceholderNode{PlaceholderReason::Svg, w, h}});
            else if (!clipped.children.empty())
                out.push_back(SceneNode{std::move(clipped)});
        } else {
            GroupNode clipped;
            clipped.clip = SceneClip{outline, rule};
            // The picture is placed at the content rectangle and cut to the frame's outline by the
            // enclosing clip group.
            clipped.children.push_back(
                SceneNode{ImageNode{*image.assetId, mime, image.content.x, image.content.y,
                                    image.content.width, image.content.height, nullptr}});
            out.push_back(SceneNode{std::move(clipped)});
        }
        if (auto style = stroke(image.stroke)) out.push_back(strokedPath(outline, *style));
    }

    void customNodes(const Item& item, const model::CustomData& custom,
                     std::vector<SceneNode>& out) const {
        // No item kind registers drawables yet, so every custom item draws its box.
        PathNode node;
        node.path = rectPath(0, 0, item.width, item.height);
        // Fill and stroke are optional here; either one alone is enough to draw the box.
        if (custom.fill) node.fill = paint(*custom.fill, item.width, item.height);
        if (custom.stroke) node.stroke = stroke(*custom.stroke);
        if (node.fill || node.stroke) out.push_back(SceneNode{std::move(node)});
    }

    // Tables, in four steps:
    // 1. Every grid position gets the cell that covers it (spans clipped to the grid).
    // 2. Each cell that is not merged away gets its fill over its rectangle.
    // 3. Each laid-out cell gets its text, translated to the cell's position.
    // 4. Borders last: each grid line is drawn where it is the table's edge or where the cells on
    //    its two sides differ, with touching segments joined into one line.
    void tableNodes(const Item& item, const model::TableData& table,
                    std::vector<SceneNode>& out) const {
        const int rows = static_cast<int>(table.rows.size());
        const int cols = static_cast<int>(table.cols.size());
        // An empty grid draws nothing, not even borders.
        if (rows == 0 || cols == 0) return;
        const auto found = layout.tables.find(item.id);
        const text::TableLayout* tableLayout =
            found == layout.tables.end() ? nullptr : &found->second;

        std::vector<double> heights(rows), widths(cols);
        // A laid-out size wins where the layout has one; otherwise the model's size is used, with
        // negatives raised to 0.
        for (int r = 0; r < rows; ++r)
            heights[r] = tableLayout && r < static_cast<int>(tableLayout->rowHeights.size())
                             ? tableLayout->rowHeights[r]
                             : std::max(0.0, table.rows[r].height);
        for (int c = 0; c < cols; ++c)
            widths[c] = tableLayout && c < static_cast<int>(tableLayout->colWidths.size())
                            ? tableLayout->colWidths[c]
                            : std::max(0.0, table.cols[c].width);
        // Prefix sums of the sizes: widths 30 and 40 give xs = 0, 30, 70, the x of every vertical
        // grid line.
        std::vector<double> ys(rows + 1, 0), xs(cols + 1, 0);
        for (int r = 0; r < rows; ++r)
            ys[r + 1] = ys[r] + heights[r];
        for (int c = 0; c < cols; ++c)
            xs[c + 1] = xs[c] + widths[c];

        // The cell array may be shorter than the grid; a missing position gives null and counts as
        // having no cell.
        auto cellAt = [&](int r, int c) -> const model::TableCell* {
            if (r >= static_cast<int>(table.cells.size())) return nullptr;
            if (c >= static_cast<int>(table.cells[r].size())) return nullptr;
            return &table.cells[r][c];
        };

        // Step 1: owners as row-major cell numbers; the first span to claim a position keeps it,
        // and a position no span covers belongs to itself.
        std::vector<int> owner(static_cast<std::size_t>(rows) * cols, -1);
        // A span below 1 counts as 1 and is cut at the grid edge: start 2, span 3, limit 4 ends at
        // 4.
        auto spanEnd = [](int start, int span, int limit) {
            return std::min(limit, start + std::max(1, span));
        };
        // Row-major order means the earlier cell keeps a position that two spans overlap.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const model::TableCell* cell = cellAt(r, c);
                if (!cell || cell->merged) continue;
                for (int rr = r; rr < spanEnd(r, cell->rowSpan, rows); ++rr)
                    for (int cc = c; cc < spanEnd(c, cell->colSpan, cols); ++cc)
                        if (owner[rr * cols + cc] < 0) owner[rr * cols + cc] = r * cols + c;
            }
        // An unclaimed position, such as one with no cell, owns itself, so borders still separate
        // it from its neighbours.
        for (int i = 0; i < rows * cols; ++i)
            if (owner[i] < 0) owner[i] = i;

        // Laid-out cells indexed row-major; entries outside the grid are ignored, and a later
        // duplicate replaces an earlier one.
        std::vector<const text::CellLayout*> cellLayouts(static_cast<std::size_t>(rows) * cols);
        if (tableLayout)
            for (const auto& cell : tableLayout->cells)
                if (cell.row >= 0 && cell.row < rows && cell.col >= 0 && cell.col < cols)
                    cellLayouts[cell.row * cols + cell.col] = &cell;

        // Step 2.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const model::TableCell* cell = cellAt(r, c);
                if (!cell || cell->merged) continue;
                Rect rect;
                // A laid-out cell supplies its rectangle; otherwise the span's grid lines do, so a
                // cell at (0, 0) with colSpan 2 over xs = 0, 30, 70 is 70 wide.
                if (const auto* cl = cellLayouts[r * cols + c]) {
                    rect = {cl->x, cl->y, cl->width, cl->height};
                } else {
                    const int r1 = spanEnd(r, cell->rowSpan, rows);
                    const int c1 = spanEnd(c, cell->colSpan, cols);
                    rect = {xs[c], ys[r], xs[c1] - xs[c], ys[r1] - ys[r]};
                }
                if (auto fill = paint(cell->fill, rect.width, rect.height)) {
                    GroupNode group;
                    // Drawn from the origin and translated, so a gradient is sized to the cell
                    // alone.
                    group.transform = model::translate(rect.x, rect.y);
                    group.children.push_back(
                        filledPath(rectPath(0, 0, rect.width, rect.height), std::move(*fill)));
                    out.push_back(SceneNode{std::move(group)});
                }
            }

        // Step 3.
        for (const auto* cl : cellLayouts) {
            if (!cl) continue;
            GroupNode group;
            group.transform = model::translate(cl->x, cl->y);
            frameTextNodes(context, cl->text, group.children);
            if (!group.children.empty()) out.push_back(SceneNode{std::move(group)});
        }

        // Step 4.
        auto borderLine = [&](const std::vector<model::Border>& borders, int i,
                              const std::vector<std::pair<double, double>>& segments,
                              bool horizontal, double at) {
            // Border lists are indexed by grid line; a line without an entry, or with no segments,
            // draws nothing.
            if (i >= static_cast<int>(borders.size()) || segments.empty()) return;
            const model::Border& border = borders[i];
            // A border needs a colour and a positive width, and NaN fails the comparison too.
            if (!border.color || !(border.width > 0)) return;
            StrokeStyle style;
            style.color = context.resolve(*border.color);
            style.width = border.width;
            style.join = model::LineJoin::Miter;
            // Square caps extend each segment by half the width past its ends, filling the corner
            // where a horizontal and a vertical border meet.
            style.cap = model::LineCap::Square;
            Path path;
            std::vector<std::pair<double, double>> joined;
            for (const auto& segment : segments) {
                // Segments (0, 30) and (30, 70) join into (0, 70); a gap starts a new subpath in
                // the same stroked path.
                if (!joined.empty() &&
                    std::abs(joined.back().second - segment.first) <= kJoinTolerance)
                    joined.back().second = segment.second;
                else
                    joined.push_back(segment);
            }
            for (const auto& [from, to] : joined) {
                if (horizontal) {
                    path.push_back(PathCommand::move(from, at));
                    path.push_back(PathCommand::line(to, at));
                } else {
                    path.push_back(PathCommand::move(at, from));
                    path.push_back(PathCommand::line(at, to));
                }
            }
            out.push_back(strokedPath(std::move(path), std::move(style)));
        };
        for (int i = 0; i <= rows; ++i) {
            std::vector<std::pair<double, double>> segments;
            for (int c = 0; c < cols; ++c)
                if (i == 0 || i == rows || owner[(i - 1) * cols + c] != owner[i * cols + c])
                    segments.emplace_back(xs[c], xs[c + 1]);
            borderLine(table.borders.horizontal, i, segments, true, ys[i]);
        }
        for (int i = 0; i <= cols; ++i) {
            std::vector<std::pair<double, double>> segments;
            for (int r = 0; r < rows; ++r)
                if (i == 0 || i == cols || owner[r * cols + i - 1] != owner[r * cols + i])
                    segments.emplace_back(ys[r], ys[r + 1]);
            borderLine(table.borders.vertical, i, segments, false, xs[i]);
        }
    }
};

// The widest stroke an item draws, looking through groups; it decides how far the item's ink
// may reach beyond its box.
double widestStroke(const Item& item) {
    auto width = [](const model::Stroke& stroke) {
        // A stroke counts only with a colour and a positive width.
        return stroke.color && stroke.width > 0 ? stroke.width : 0.0;
    };
    if (const auto* group = item.as<model::GroupData>()) {
        double widest = 0;
        for (const auto& child : group->children)
            if (child) widest = std::max(widest, widestStroke(*child));
        return widest;
    }
    if (const auto* shape = item.as<model::ShapeData>()) return width(shape->stroke);
    if (const auto* frame = item.as<model::TextFrameData>()) return width(frame->stroke);
    if (const auto* image = item.as<model::ImageData>()) return width(image->stroke);
    if (const auto* custom = item.as<model::CustomData>())
        return custom->stroke ? width(*custom->stroke) : 0.0;
    // A table reports its widest border in either direction.
    if (const auto* table = item.as<model::TableData>()) {
        double widest = 0;
        for (const auto* list : {&table->borders.horizontal, &table->borders.vertical})
            for (const auto& border : *list)
                if (border.color && border.width > 0) widest = std::max(widest, border.width);
        return widest;
    }
    // Other kinds draw no stroke.
    return 0;
}

Rect grow(const Rect& r, double by) {
    // Every side moves out by `by`: {0, 0, 10, 10} grown by 2 is {−2, −2, 14, 14}.
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

void markFromPartner(SceneNode& node) {
    // Only groups carry the flag; leaf nodes stay as they are, but groups nested under them are
    // still reached.
    if (auto* group = std::get_if<GroupNode>(&node.node)) {
        group->fromPartner = true;
        for (auto& child : group->children)
            markFromPartner(child);
    }
}

} // namespace

PageScene buildPageScene(const model::Publication& document, const text::LayoutResult& layout,
                         int pageIndex, const SceneOptions& options) {
    // 1. Master items (the left variant on a left page), marked as coming from the master.
    // 2. The facing page's items that reach into this page, in one group shifted by the partner
    //    offset: before the own items when the partner lies to the left, after them otherwise.
    // 3. The page's own items in stacking order.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(document.pages.size()) ||
        !document.pages[pageIndex])
        throw std::out_of_range("No page at index " + std::to_string(pageIndex));
    const model::Page& page = *document.pages[pageIndex];
    // The spreads option, when given, overrides whether the document uses facing pages.
    const bool spreads = options.spreads.value_or(model::isFacing(document));
    const SceneContext context{
        [&document](const model::Color& color) { return model::resolveColor(color, document); }};

    PageScene scene;
    scene.pageIndex = pageIndex;
    scene.pageId = page.id;
    scene.width = document.setup.width;
    scene.height = document.setup.height;
    scene.bleed = document.setup.bleed;
    // In spread mode the side at the spine gets no bleed.
    scene.clip = pageClipRect(document, pageIndex, scene.bleed,
                              spreads ? SpreadMode::Spreads : SpreadMode::Single);
    scene.spine = spineSide(document, pageIndex);

    const Builder builder{document, layout, page, options, context};
    auto addItems = [](const Builder& from, const model::ItemList& items, ItemSource source,
                       std::vector<SceneNode>& out) {
        for (const auto& item : items)
            if (item)
                if (auto node = from.itemNode(*item, source)) out.push_back(std::move(*node));
    };

    // Master items come only when requested and when the page's master content has items.
    if (options.includeMaster)
        if (const auto master = model::masterContentFor(document, pageIndex);
            master && master->items)
            addItems(builder, *master->items, ItemSource::Master, scene.nodes);

    std::optional<SceneNode> partnerGroup;
    if (spreads)
        if (const auto partner = model::spreadPartner(document, pageIndex)) {
            scene.partnerIndex = partner->partnerIndex;
            scene.partnerOffset = partner->dx;
            // at() throws when the partner index lies outside the page list.
            const model::Page& partnerPage = *document.pages.at(partner->partnerIndex);
            // The same rectangle as scene.clip here, since this runs only in spread mode.
            const Rect reach = pageClipRect(document, pageIndex, scene.bleed, SpreadMode::Spreads);
            // A builder for the partner page, so its frames' text is looked up for that page.
            const Builder partnerBuilder{document, layout, partnerPage, options, context};
            GroupNode group;
            // Shifts partner items by dx into this page's coordinates.
            group.transform = model::translate(partner->dx, 0);
            group.fromPartner = true;
            for (const auto& item : partnerPage.items) {
                if (!item || item->hidden) continue;
                if (!options.allPartnerItems) {
                    Rect bounds = model::itemBounds(*item);
                    // Bounds move by the same offset before the test, then grow by the margin for
                    // strokes and arrowheads.
                    bounds.x += partner->dx;
                    bounds = grow(bounds, kPartnerMarginBase +
                                              kPartnerMarginPerStroke * widestStroke(*item));
                    if (!model::rectsIntersect(bounds, reach)) continue;
                }
                if (auto node = partnerBuilder.itemNode(*item, ItemSource::Page)) {
                    // Flags the item's nested groups too; the enclosing group is already flagged.
                    markFromPartner(*node);
                    group.children.push_back(std::move(*node));
                }
            }
            if (!group.children.empty()) partnerGroup = SceneNode{std::move(group)};
        }

    // A partner on the left (negative offset) lies beneath the own items; one at zero or to the
    // right lies above them.
    if (partnerGroup && scene.partnerOffset < 0) scene.nodes.push_back(*partnerGroup);
    addItems(builder, page.items, ItemSource::Page, scene.nodes);
    if (partnerGroup && scene.partnerOffset >= 0) scene.nodes.push_back(std::move(*partnerGroup));
    return scene;
}

PageScene buildMasterScene(const model::Publication& document, const text::LayoutResult& layout,
                           const std::string& masterId, bool leftSide,
                           const SceneOptions& options) {
    const model::MasterPagePtr master = model::masterById(document, masterId);
    if (!master) throw std::out_of_range("No master " + masterId);
    // The left variant is used only when asked for and when the master has one.
    const bool left = leftSide && master->left;
    // The master's items stand in as a page's own items, so a frame's text comes from the layout
    // made for the master itself (its frame id), not from any page showing it.
    model::Page page;
    // A temporary page holding copies of the master's items and guides, so Builder can treat them
    // as page content.
    page.items = left ? master->left->items : master->items;
    page.guides = left ? master->left->guides : master->guides;
    const SceneContext context{
        [&document](const model::Color& color) { return model::resolveColor(color, document); }};
    PageScene scene;
    // −1 marks a scene that belongs to no page.
    scene.pageIndex = -1;
    scene.width = document.setup.width;
    scene.height = document.setup.height;
    scene.bleed = document.setup.bleed;
    // Full bleed on every side, since a master scene has no spine.
    scene.clip = {-scene.bleed, -scene.bleed, scene.width + 2 * scene.bleed,
                  scene.height + 2 * scene.bleed};
    const Builder builder{document, layout, page, options, context};
    for (const auto& item : page.items)
        if (item)
            if (auto node = builder.itemNode(*item, ItemSource::Page))
                scene.nodes.push_back(std::move(*node));
    return scene;
}

// Only leaf nodes reach the visitor, each with the matrix accumulated from its enclosing groups;
// groups themselves, with their clips and opacity, are not passed on.
void walkScene(const std::vector<SceneNode>& nodes, const SceneVisitor& visitor,
               const Matrix& matrix) {
    for (const auto& node : nodes) {
        if (const auto* group = std::get_if<GroupNode>(&node.node)) {
            const Matrix inner =
                group->transform ? model::multiply(matrix, *group->transform) : matrix;
            walkScene(group->children, visitor, inner);
        } else {
            visitor(node, matrix);
        }
    }
}

// With width 600 and bleed 9: spine on the left gives {0, −9, 609, 618}, spine on the right {−9,
// −9, 609, 618}, and single mode {−9, −9, 618, 618}.
Rect pageClipRect(const model::Publication& document, int pageIndex, double bleed,
                  SpreadMode spreads) {
    const double width = document.setup.width, height = document.setup.height;
    const SpineSide spine =
        spreads == SpreadMode::Spreads ? spineSide(document, pageIndex) : SpineSide::None;
    const double left = spine == SpineSide::Left ? 0 : -bleed;
    const double right = spine == SpineSide::Right ? width : width + bleed;
    return {left, -bleed, right - left, height + 2 * bleed};
}

// A left page has its spine on its right edge and a right page on its left; non-facing documents
// have none.
SpineSide spineSide(const model::Publication& document, int pageIndex) {
    if (!model::isFacing(document)) return SpineSide::None;
    return model::isLeftPage(document, pageIndex) ? SpineSide::Right : SpineSide::Left;
}

const text::FrameLayout* frameLayoutFor(const text::LayoutResult& layout, const model::Page& page,
                                        std::string_view frameId, ItemSource source) {
    // Master items first try a layout keyed by frame and page, then fall back to the frame's own
    // layout.
    if (source == ItemSource::Master)
        if (const auto* perPage =
                text::getFrameLayout(layout, text::frameLayoutKey(frameId, page.id)))
            return perPage;
    return text::getFrameLayout(layout, frameId);
}

void frameTextNodes(const SceneContext& context, const text::FrameLayout& frame,
                    std::vector<SceneNode>& out) {
    auto decorationRect = [&](const text::Decoration& decoration, double top) {
        return filledPath(rectPath(decoration.x, top, decoration.width, decoration.thickness),
                          solidPaint(context.resolve(decoration.color)));
    };
    // Per line: highlights, glyph runs, other decorations, then link areas, so highlights lie
    // beneath the text and the other decorations over it.
    for (const auto& line : frame.lines) {
        for (const auto& decoration : line.decorations)
            if (decoration.kind == text::DecorationKind::Highlight)
                out.push_back(decorationRect(decoration, decoration.y));
        for (const auto& run : line.runs)
            if (!run.glyphs.empty())
                out.push_back(SceneNode{GlyphsNode{run, context.resolve(run.color)}});
        for (const auto& decoration : line.decorations)
            if (decoration.kind != text::DecorationKind::Highlight)
                out.push_back(decorationRect(decoration, decoration.y - decoration.thickness / 2));

        // Link areas: one per run with a link, merged with the previous area when the link is
        // the same and the runs touch.
        std::vector<LinkNode> links;
        // A run without a link or without glyphs ends merging, so the areas on either side of it
        // stay separate.
        bool merging = false;
        for (const auto& run : line.runs) {
            if (!run.link || run.glyphs.empty()) {
                merging = false;
                continue;
            }
            // The extent reaches from the leftmost glyph origin to the furthest advance end,
            // whatever the glyph order.
            double left = run.glyphs.front().x, right = left;
            for (const auto& glyph : run.glyphs) {
                left = std::min(left, glyph.x);
                right = std::max(right, glyph.x + glyph.advance);
            }
            // If the previous area starts at 10 with width 40, ending at 50, a run with the same
            // URL starting at 50.3 extends it to the run's right edge.
            if (merging && links.back().url == *run.link &&
                std::abs(left - (links.back().x + links.back().width)) <= kLinkMergeGap) {
                links.back().width = std::max(links.back().width, right - links.back().x);
            } else {
                // An area covers the line's ascent above and descent below the baseline.
                links.push_back(LinkNode{*run.link, left, line.baseline - line.ascent, right - left,
                                         line.ascent + line.descent});
            }
            merging = true;
        }
        for (auto& link : links)
            out.push_back(SceneNode{std::move(link)});
    }
}

std::optional<Paint> fillToPaint(const model::Fill& fill, double width, double height,
                                 const ColorResolver& resolve) {
    Paint paint;
    // None and Solid return at once; the gradient cases set geometry in the box from (0, 0) to
    // (width, height) and go on to the stops below.
    switch (fill.type) {
    case model::FillType::None:
        return std::nullopt;
    case model::FillType::Solid:
        return solidPaint(resolve(fill.color));
    case model::FillType::Linear: {
        const double radians = fill.angle * std::numbers::pi / 180;
        const double a = std::cos(radians), o = std::sin(radians);
        // s is half the box's extent along the gradient direction, so the axis crosses the box
        // through its centre: width 100, height 50, angle 0 gives s = 50 and an axis from (0, 25)
        // to (100, 25); angle 90 gives s = 25, from (50, 0) to (50, 50).
        const double s = (std::abs(width * a) + std::abs(height * o)) / 2;
        paint.type = PaintType::Linear;
        paint.x0 = width / 2 - a * s;
        paint.y0 = height / 2 - o * s;
        paint.x1 = width / 2 + a * s;
        paint.y1 = height / 2 + o * s;
        break;
    }
    case model::FillType::Radial:
        paint.type = PaintType::Radial;
        paint.cx = width / 2;
        paint.cy = height / 2;
        // Half the diagonal reaches the corners: a 30 by 40 box gives radius 25.
        paint.r = std::hypot(width, height) / 2;
        break;
    }
    for (const auto& stop : fill.stops) {
        // Non-finite offsets become 0, and the rest are clamped to 0–1.
        const double offset = std::isfinite(stop.offset) ? std::clamp(stop.offset, 0.0, 1.0) : 0;
        paint.stops.push_back({offset, resolve(stop.color)});
    }
    // The stable sort keeps stops with equal offsets in their given order, so a hard colour change
    // survives.
    std::stable_sort(paint.stops.begin(), paint.stops.end(),
                     [](const PaintStop& x, const PaintStop& y) { return x.offset < y.offset; });
    // At least two stops result: none gives black to black, and one is extended to offset 1 in its
    // own colour.
    if (paint.stops.empty())
        paint.stops = {{0, model::black()}, {1, model::black()}};
    else if (paint.stops.size() == 1)
        paint.stops.push_back({1, paint.stops.front().color});
    return paint;
}

std::optional<StrokeStyle> strokeToStyle(const model::Stroke& stroke,
                                         const ColorResolver& resolve) {
    // No colour, or a width that is not positive (NaN included), means no stroke.
    if (!stroke.color || !(stroke.width > 0)) return std::nullopt;
    return StrokeStyle{resolve(*stroke.color), stroke.width, stroke.dash, stroke.join, stroke.cap};
}

std::vector<SceneNode> arrowHead(model::Arrowhead kind, Point from, Point to,
                                 const StrokeStyle& style) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    // s and c are the x and y parts of the unit direction; a zero-length line points along +x.
    const double s = length > 0 ? dx / length : 1, c = length > 0 ? dy / length : 0;
    // The head grows with the stroke: width 2 gives d = 9 and f = 4.5.
    const double d = 3 * style.width + 3, f = d / 2;
    // P(e, t): e along the direction of the line, t along its normal (−c, s).
    auto P = [&](double e, double t) { return Point{to.x + e * s - t * c, to.y + e * c + t * s}; };
    auto moveTo = [](Point p) { return PathCommand::move(p.x, p.y); };
    auto lineTo = [](Point p) { return PathCommand::line(p.x, p.y); };
    StrokeStyle solid = style;
    // Heads are drawn solid even on dashed lines.
    solid.dash.clear();
    std::vector<SceneNode> out;
    switch (kind) {
    case model::Arrowhead::None:
        break;
    case model::Arrowhead::Arrow:
        solid.join = model::LineJoin::Miter;
        solid.cap = model::LineCap::Round;
        // An open V whose legs reach back d from the tip and f to each side.
        out.push_back(strokedPath({moveTo(P(-d, f)), lineTo(to), lineTo(P(-d, -f))}, solid));
        break;
    case model::Arrowhead::Triangle:
        // The tip sits half a stroke width beyond the line end, so it covers the stroke's end.
        out.push_back(filledPath({moveTo(P(style.width / 2, 0)), lineTo(P(-d, f)),
                                  lineTo(P(-d, -f)), PathCommand::close()},
                                 solidPaint(style.color)));
        break;
    case model::Arrowhead::Circle: {
        // Four cubic quarter arcs centred on the line end; width 2 gives r = 3.6.
        const double r = 0.8 * f, k = r * model::kKappa;
        const double x = to.x, y = to.y;
        out.push_back(filledPath(
            {PathCommand::move(x + r, y), PathCommand::cubic(x + r, y + k, x + k, y + r, x, y + r),
             PathCommand::cubic(x - k, y + r, x - r, y + k, x - r, y),
             PathCommand::cubic(x - r, y - k, x - k, y - r, x, y - r),
             PathCommand::cubic(x + k, y - r, x + r, y - k, x + r, y), PathCommand::close()},
            solidPaint(style.color)));
        break;
    }
    case model::Arrowhead::Square: {
        // A square of side 1.6 f, centred on the line end and turned with the line.
        const double h = 0.8 * f;
        out.push_back(filledPath({moveTo(P(-h, -h)), lineTo(P(h, -h)), lineTo(P(h, h)),
                                  lineTo(P(-h, h)), PathCommand::close()},
                                 solidPaint(style.color)));
        break;
    }
    case model::Arrowhead::Bar:
        solid.cap = model::LineCap::Butt;
        // A butt-capped bar across the line end, 2 f = d long.
        out.push_back(strokedPath({moveTo(P(0, f)), lineTo(P(0, -f))}, solid));
        break;
    }
    return out;
}

} // namespace pagora::output
