#pragma once
// An SVG drawing rebuilt as the publication's own page items: painted paths become path shapes,
// embedded pictures become picture frames, text becomes text boxes with their stories, and
// grouping elements become groups. What the items cannot hold (clip paths, masks, filters,
// patterns, markers, gradients the model has no form for) is warned about and dropped or
// approximated.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Publication.h"
#include "svg/SvgDrawing.h"

namespace pagora::svgimport {

struct ItemsOptions {
    // The largest size in points the drawing may take; absent sides are free.
    std::optional<double> maxWidth, maxHeight;
    // Whether a drawing smaller than the maximum size is scaled up to it.
    bool upscale = false;
    // Where the drawing's top-left corner goes, in page points.
    double x = 0, y = 0;
    // The name of a single item, or of the group holding several.
    std::string name = "SVG";
};

// A picture the items show, with the bytes for the editor's asset store.
struct ItemsAsset {
    model::Asset asset;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

struct SvgItems {
    // One item, or none when the drawing has nothing the model can show.
    std::optional<model::Item> item;
    // The stories of the text boxes, each already naming its box.
    std::vector<model::Story> stories;
    std::vector<ItemsAsset> assets;
    // The drawing's warnings, then those of the rebuilding, without duplicates.
    std::vector<std::string> warnings;
};

struct PlacedSize {
    double scale = 0.75; // points per user unit
    double width = 0, height = 0;
};

// The drawing's size on the page: 0.75 pt per user unit, times the fit into the maximum size
// (never up unless the options ask).
PlacedSize placedSize(const svg::Drawing& drawing, const ItemsOptions& options);

// Rebuilds the drawing (best read with `keepGroups`) as items at 0.75 pt per user unit, scaled to
// fit the options' maximum size, with coordinates rounded to 0.001 pt.
SvgItems drawingToItems(const svg::Drawing& drawing, const ItemsOptions& options);

} // namespace pagora::svgimport
