#pragma once
// Paints page scene nodes as PDF content: paths with solid or gradient fills and strokes, clips,
// group opacity through graphics states and transparency groups, images and glyph runs. Graphics
// states, images and fonts are shared by every page painted with one painter.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "output/ContentStream.h"
#include "output/PageScene.h"
#include "output/PdfFonts.h"
#include "output/PdfImages.h"
#include "output/PdfWriter.h"

namespace pagora::output {

// The resources one content stream uses, by category and name, in order of first use.
class ResourceSet {
public:
    void add(const std::string& category, const std::string& name, PdfRef ref);
    // << /Font << … >> /ExtGState << … >> /XObject << … >> >> with empty categories left out.
    PdfDict toDict() const;

private:
    std::vector<std::pair<std::string, PdfDict>> categories_;
};

// A link area in default user space (after the base transform), corners in drawing order.
struct LinkArea {
    std::string url;
    std::array<model::Point, 4> corners;
};

// The image bytes of an asset, or none when they are not available.
using AssetLookup =
    std::function<std::optional<std::span<const std::uint8_t>>(const std::string& assetId)>;

class PdfPainter {
public:
    PdfPainter(PdfWriter& writer, FontEmbedder& fonts, ImageEmbedder& images, AssetLookup assets);

    // Appends the operators of `nodes` to `content` and records the resources they use.
    // `base` is the transform already in effect (used to place link areas).
    void paint(ContentStream& content, ResourceSet& resources, const std::vector<SceneNode>& nodes,
               const model::Matrix& base = {});
    // Link areas met since the last call, emptied by the call.
    std::vector<LinkArea> takeLinks();
    // The name of the graphics state with these alphas (written with 4 decimals), created on
    // first use; the caller adds it to its resources.
    std::pair<std::string, PdfRef> graphicsState(double fillAlpha, double strokeAlpha);
    const std::vector<std::string>& warnings() const { return warnings_; }

private:
    struct Canvas {
        ContentStream& out;
        ResourceSet& resources;
        model::Matrix matrix; // current transform, for link areas
    };
    void paintNode(Canvas& canvas, const SceneNode& node, double alpha);
    void paintGroup(Canvas& canvas, const GroupNode& group, double alpha);
    void paintPath(Canvas& canvas, const PathNode& path, double alpha);
    void paintGradient(Canvas& canvas, const PathNode& path, double alpha);
    PdfRef shading(const Paint& paint, bool alphaMask);
    void paintImage(Canvas& canvas, const ImageNode& image, double alpha);
    void paintGlyphs(Canvas& canvas, const GlyphsNode& glyphs, double alpha);
    std::string useGraphicsState(Canvas& canvas, double fillAlpha, double strokeAlpha);

    PdfWriter& writer_;
    FontEmbedder& fonts_;
    ImageEmbedder& images_;
    AssetLookup assets_;
    std::map<std::pair<std::string, std::string>, std::pair<std::string, PdfRef>> states_;
    std::map<PdfRef, std::string> imageNames_;
    int forms_ = 0;
    int shadings_ = 0;
    int maskStates_ = 0;
    std::vector<LinkArea> links_;
    std::vector<std::string> warnings_;
};

} // namespace pagora::output
