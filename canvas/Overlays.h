#pragma once
// The editing overlays drawn over the pages: margins, column and ruler guides, the baseline grid,
// frame edges, overflow ports and chain connectors. They are drawn in logical pixels, apart from
// the page content, so that moving the pointer or blinking the caret never repaints the pages.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QRectF>
#include <QTransform>

#include "model/Publication.h"
#include "text/LayoutResult.h"

class QPainter;

namespace pagora::canvas {

// The overlay palette.
struct OverlayColors {
    QColor margin{222, 60, 160, 191};
    QColor column{222, 60, 160, 115};
    QColor guide{0, 170, 200, 242};
    QColor guideActive{0, 120, 255, 255};
    QColor baseline{80, 160, 230, 89};
    QColor frameEdge{120, 130, 145, 191};
    QColor selection{0x1a, 0x73, 0xe8};
    QColor hover{26, 115, 232, 179};
    QColor overflow{0xd9, 0x30, 0x25};
    QColor textSelection{26, 115, 232, 71};
    QColor caret{0x11, 0x11, 0x11};
    QColor special{40, 110, 220, 217};
    QColor smartGuide{0xe8, 0x17, 0x8a};
    QColor chain{26, 115, 232, 204};
};
inline const OverlayColors OVERLAY_COLORS;

// Side of the square port that marks a frame whose text does not fit (logical px).
inline constexpr double OVERFLOW_MARKER_SIZE = 12;

// Where overlays draw: the painter (on a widget or an image whose device pixel ratio Qt applies),
// the page-to-screen matrix in logical px, the zoom and the device pixel ratio. Each drawing
// function sets the painter to logical px first.
struct OverlayContext {
    QPainter& painter;
    QTransform toScreen;
    double zoom = 1;
    double dpr = 1;
};

// round(c) + 0.5: the centre of a device pixel at 1:1, so 1 px lines stay crisp.
double pixelSnap(double c);

void drawMargins(const OverlayContext& overlay, const model::Publication& document, int pageIndex);
// Both edges of every gutter between the page's columns (x in points); empty for one column.
std::vector<double> columnGuidePositions(const model::Publication& document, int pageIndex);
void drawColumnGuides(const OverlayContext& overlay, const model::Publication& document,
                      int pageIndex);
// Each guide as a 1 px line across the whole viewport; the highlighted one in the active colour.
void drawRulerGuides(const OverlayContext& overlay, const std::vector<model::Guide>& guides,
                     QSizeF viewport, int highlighted = -1,
                     const QColor& color = OVERLAY_COLORS.guide);
// Lines between the side margins every increment from the grid's start; nothing when the
// increment is not positive or below 3 px on screen.
void drawBaselineGrid(const OverlayContext& overlay, const model::Publication& document,
                      int pageIndex);
// Dashed outlines of text frames, picture frames and tables (groups searched), and the gutters
// of text frames with several columns. Hidden items and those in `skip` are left out.
void drawFrameEdges(const OverlayContext& overlay, const model::ItemList& items,
                    const std::vector<std::string>& skip = {});
// The 12 × 12 px port at a frame's bottom-right corner (screen px).
QRectF overflowMarkerRect(const OverlayContext& overlay, const model::Item& frame);
// The frame's overflow flag, looked up as "page id/frame id" first, then by frame id.
bool frameOverflows(const text::LayoutResult& layout, const model::Item& frame,
                    const std::string& pageId);
// A port for every visible overflowing text frame; returns the boxes by frame id.
std::map<std::string, QRectF> drawOverflowMarkers(const OverlayContext& overlay,
                                                  const model::ItemList& items,
                                                  const text::LayoutResult& layout,
                                                  const std::string& pageId);
enum class PortKind { Overflow, Linked, Out };
void drawPortBox(QPainter& painter, const QRectF& box, PortKind kind);
// Dashed curves from each frame of a story to the next one, with an arrowhead; a labelled box
// when only one of the two frames is shown. `matrixFor` gives a frame's item-to-screen matrix,
// or nothing when it is not shown; `labelFor` a frame's label.
void drawChainConnectors(
    const OverlayContext& overlay, const model::Publication& document, const std::string& storyId,
    const std::function<std::optional<QTransform>(const std::string&)>& matrixFor,
    const std::function<std::string(const std::string&)>& labelFor);

} // namespace pagora::canvas
