#pragma once
// Paints page scene nodes with QPainter: paths with solid or gradient fills and strokes, glyph
// runs as outlines, pictures, placeholders, and groups with transforms, opacity and clips. The
// caller sets the painter's transform from scene units to device pixels.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QColor>
#include <QPainterPath>

#include "canvas/GlyphCache.h"
#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Path.h"
#include "output/PageScene.h"

class QImage;
class QPainter;

namespace pagora::canvas {

struct PaintContext {
    // Glyph runs are skipped without a glyph cache.
    GlyphCache* glyphs = nullptr;
    // The decoded picture of an image node, or null while it is not available.
    std::function<const QImage*(const output::ImageNode&)> image;
    // Draw placeholders and the boxes of pictures still decoding.
    bool placeholders = true;
    // Matrices applied before a group's own transform, by item id.
    const std::map<std::string, model::Matrix>* itemOverrides = nullptr;
    // Items whose groups are not drawn.
    const std::set<std::string>* skipItems = nullptr;
    // Device pixels per scene unit, for hairlines and the placeholder symbol.
    double pixelScale = 1;
};

// A resolved scene colour (RGB or CMYK, with alpha) as a QColor.
QColor toQColor(const model::Color& color);
// The path commands M, L, C, Q and Z as a QPainterPath.
QPainterPath toPainterPath(const model::Path& path,
                           output::FillRule rule = output::FillRule::Nonzero);
// The glyph's outline transform: font units (y up) to the run's coordinates at pen (x, y).
QTransform glyphMatrix(const output::GlyphRun& run, int unitsPerEm, double x, double y);
// Fills the run's glyph outlines in `color`; synthetic bold also strokes them 0.025 em wide.
void drawGlyphRun(QPainter& painter, const output::GlyphRun& run, const model::Color& color,
                  GlyphCache& glyphs);
// Paints the nodes in order (later ones on top).
void paintNodes(QPainter& painter, const std::vector<output::SceneNode>& nodes,
                const PaintContext& context);

} // namespace pagora::canvas
