#pragma once
// Turning an SVG picture into page scene nodes, so that the screen, PDF, SVG and PNG back ends
// draw SVG assets with the same vector paths, gradients and images as the rest of the page.

#include <span>
#include <string>
#include <vector>

#include "output/PageScene.h"
#include "svg/SvgDrawing.h"
#include "text/HbFontRegistry.h"

namespace pagora::output {

// The nodes of a drawing stretched over the rectangle (x, y, width, height). Embedded images get
// the ids "{assetId}#image{n}" and carry their bytes. Text is shaped with `fonts` into glyph runs
// (one per line, in the face that best matches its family, weight and style); without fonts it
// is left out.
std::vector<SceneNode> svgSceneNodes(const svg::Drawing& drawing, const std::string& assetId,
                                     double x, double y, double width, double height,
                                     const text::HbFontRegistry* fonts = nullptr);

// Reads the SVG bytes of an asset; none when they hold no drawable SVG.
std::optional<svg::Drawing> readSvgAsset(std::span<const std::uint8_t> bytes);

} // namespace pagora::output
