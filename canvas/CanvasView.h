#pragma once
// The canvas widget: the active page or spread on the pasteboard with rulers. The pages are
// painted into a cached content image that is repainted only when what it shows changed (the
// publication, its layout, zoom, scroll, size, pixel ratio, decoded pictures or the placed pages);
// guides, frame edges, rulers and the pointer marks are painted over it on every frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "canvas/CanvasViewport.h"
#include "canvas/GlyphCache.h"
#include "canvas/ImageCache.h"
#include "canvas/PageRenderer.h"
#include "core/Editor.h"
#include "text/HbFontRegistry.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

namespace pagora::canvas {

class CanvasView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    // Shows the editor's publication, drawing text with the registry's faces (text is left out
    // without one). Either may be null.
    void setEditor(std::shared_ptr<core::Editor> editor,
                   std::shared_ptr<const text::HbFontRegistry> fonts);
    const CanvasViewport& viewport() const { return viewport_; }
    // Fits the spread in the view (as after opening a publication).
    void fit(FitMode mode);
    // Zooms about the centre of the usable area.
    void zoomTo(double zoom);
    // Has the next frame repaint the pages even when nothing they show changed.
    void invalidateContent();
    // Scrolls by view px, within the scroll limits.
    void scrollBy(double dx, double dy);

    // Paints one frame as the widget does: the content image (repainted only when what it shows
    // changed) and the overlays over it, at the device pixel ratio given.
    void paintFrame(QPainter& painter, double dpr);

    // How often the pages were painted into the content image, for checking that overlay-only
    // changes leave the pages alone.
    std::uint64_t contentRenders() const { return contentRenders_; }
    // The device pixel ratio read at the last paint.
    double lastDevicePixelRatio() const { return lastDpr_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // What the content image shows; a difference in any member repaints it.
    struct ContentKey {
        const void* document = nullptr;
        const void* layout = nullptr;
        double zoom = 0, scrollX = 0, scrollY = 0;
        int width = 0, height = 0;
        double dpr = 0;
        std::uint64_t pictures = 0;
        const void* fonts = nullptr;
        std::vector<PagePlacement> placements;
        friend bool operator==(const ContentKey&, const ContentKey&) = default;
    };

    void editorChanged();
    // Rebuilds the placements when the pages shown changed; re-centres when more than the active
    // page changed.
    void syncPlacements();
    void renderContent(double dpr);
    void paintOverlays(QPainter& painter, double dpr);
    void paintRulers(QPainter& painter);
    std::shared_ptr<const text::LayoutResult> currentLayout();
    const PagePlacement* activePlacement() const;
    void writeZoom();

    std::shared_ptr<core::Editor> editor_;
    core::Editor::ListenerId listener_ = 0;
    std::shared_ptr<const text::HbFontRegistry> fonts_;
    std::unique_ptr<GlyphCache> glyphs_;
    ImageCache images_{DecodeMode::Background};
    SceneCache scenes_;
    CanvasViewport viewport_;
    bool initialised_ = false;
    std::optional<std::string> configKey_;
    double lastWrittenZoom_ = 0;

    QImage content_;
    std::optional<ContentKey> contentKey_;
    std::uint64_t contentRenders_ = 0;
    double lastDpr_ = 1;

    std::optional<QPointF> pointer_;
    bool spaceHeld_ = false;
    bool panning_ = false;
    QPointF panStart_;
    double panScrollX_ = 0, panScrollY_ = 0;
};

} // namespace pagora::canvas
