#pragma once
// Building the page scene of one page from the publication, its layout and the picture bytes:
// stacking order, master items, the spread neighbour's nearby items, frame backgrounds, pictures
// with their crop, table grids, gradients, arrowheads and the page clip. Back ends only translate
// the nodes it produces.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Item.h"
#include "model/Publication.h"
#include "output/PageScene.h"
#include "output/PdfPainter.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::output {

struct SceneOptions {
    // The bytes of image assets by id; without it every picture is drawn as a missing one.
    const AssetLookup* assets = nullptr;
    // Whether pages form spreads; by default they do when the publication has facing pages or a
    // binding.
    std::optional<bool> spreads;
    // False leaves the master items out.
    bool includeMaster = true;
    // True takes every item of the facing page, not only those reaching into this page.
    bool allPartnerItems = false;
    // The faces text inside SVG pictures is set in; without them that text is left out.
    const text::HbFontRegistry* fonts = nullptr;
};

// The scene of the page at `pageIndex`. Throws std::out_of_range("No page at index {i}") for an
// index outside the publication's pages.
PageScene buildPageScene(const model::Publication& document, const text::LayoutResult& layout,
                         int pageIndex, const SceneOptions& options = {});

// The scene of a master on its own, as it is edited: the items of its right side (or of its left
// side with `leftSide`, when it has one) with the text its frames hold as laid out for the master
// itself, no master underneath and no spread partner; the clip is the page grown by the bleed.
// Throws std::out_of_range("No master {id}") for an unknown master.
PageScene buildMasterScene(const model::Publication& document, const text::LayoutResult& layout,
                           const std::string& masterId, bool leftSide,
                           const SceneOptions& options = {});

// Called with every non-group node and the product of the group transforms above it.
using SceneVisitor = std::function<void(const SceneNode& node, const model::Matrix& matrix)>;

// Visits the nodes depth-first in painting order, starting from `matrix`.
void walkScene(const std::vector<SceneNode>& nodes, const SceneVisitor& visitor,
               const model::Matrix& matrix = {});

enum class SpreadMode { Single, Spreads };

// The page rectangle grown by `bleed` on every side, except the spine side of a page in spreads,
// which keeps its trim edge.
model::Rect pageClipRect(const model::Publication& document, int pageIndex, double bleed,
                         SpreadMode spreads);

// None for a publication without facing pages or binding; otherwise Right on a left page and
// Left on a right page.
SpineSide spineSide(const model::Publication& document, int pageIndex);

// Where an item of a scene comes from; master frames read the layout made for the page.
enum class ItemSource { Page, Master };

// The layout of a frame as shown on `page`: for a master frame the layout keyed
// page id + "/" + frame id, falling back to the frame id; null when there is none.
const text::FrameLayout* frameLayoutFor(const text::LayoutResult& layout, const model::Page& page,
                                        std::string_view frameId, ItemSource source);

// Turns colours as the publication stores them (possibly swatch references) into RGB or CMYK.
using ColorResolver = std::function<model::Color(const model::Color&)>;

// What text nodes need from the publication: how to resolve colours.
struct SceneContext {
    ColorResolver resolve;
};

// Appends the nodes of a frame's lines to `out`, in frame-local coordinates: per line its
// highlights, its glyph runs, its underlines and strike-throughs, then its link areas.
void frameTextNodes(const SceneContext& context, const text::FrameLayout& frame,
                    std::vector<SceneNode>& out);

// The paint of `fill` over a w × h box, or nothing for no fill.
std::optional<Paint> fillToPaint(const model::Fill& fill, double width, double height,
                                 const ColorResolver& resolve);

// The stroke style, or nothing when the stroke has no colour or no positive width.
std::optional<StrokeStyle> strokeToStyle(const model::Stroke& stroke, const ColorResolver& resolve);

// The nodes of an arrowhead at `to`, pointing away from `from`, sized by the stroke width;
// empty for Arrowhead::None.
std::vector<SceneNode> arrowHead(model::Arrowhead kind, model::Point from, model::Point to,
                                 const StrokeStyle& style);

} // namespace pagora::output
