#pragma once
// The canvas widget: the active page or spread on the pasteboard with rulers. The pages are
// painted into a cached content image that is repainted only when what it shows changed (the
// publication, its layout, zoom, scroll, size, pixel ratio, decoded pictures or the placed pages);
// guides, frame edges, rulers and the pointer marks are painted over it on every frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/CanvasViewport.h"
#include "canvas/GlyphCache.h"
#include "canvas/ImageCache.h"
#include "canvas/PageRenderer.h"
#include "canvas/TextEditing.h"
#include "core/Clipboard.h"
#include "core/Editor.h"
#include "core/Platform.h"
#include "text/HbFontRegistry.h"

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

class QMimeData;

namespace pagora::canvas {

class TextSink;

// Period of the caret's blink.
inline constexpr int kCaretBlinkMs = 530;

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

    // ---- Text editing and the clipboard ------------------------------------------------------

    // The caret's rectangle in view px while text is edited and the caret lies on screen.
    std::optional<QRectF> caretRect();
    bool caretVisible() const { return caretOn_; }
    // The widget that holds the focus while text is edited ("Text editing").
    TextSink* textSink() const { return sink_; }
    // Scrolls so the caret lies at least 30 px inside the view.
    void scrollCaretIntoView();
    // Copy, cut or paste through the system clipboard: "copy", "cut" or "paste". Returns false
    // when there is nothing to do.
    bool clipboardAction(const std::string& action);
    // Where pasted and dropped files go (the window's file placing); may be empty.
    void setPlaceFiles(std::function<void(std::vector<core::OpenedFile>)> place) {
        placeFiles_ = std::move(place);
    }
    // Shows a warning to the user (pasted content that was left out); may be empty.
    void setWarn(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }
    // The platform's kind of keyboard: macOS or another.
    void setMac(bool isMac) { isMac_ = isMac; }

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
    // Presses are counted from press events, which Qt also sends for the second press of a
    // double click; the double-click event itself adds nothing.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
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

    // Text editing (CanvasTextEditing.cpp).
    enum class Granularity { Char, Word, Para };
    struct TextDrag {
        model::TextPosition anchor;
        std::string storyId;
        Granularity granularity = Granularity::Char;
    };
    // The page point under a view point, on the placement it falls in (else the active one).
    std::optional<std::pair<model::Point, const PagePlacement*>> pagePointAt(QPointF view);
    std::vector<StoryContainer> visibleContainers(const std::string& storyId);
    // The press handling of text editing; returns whether the press was used.
    bool textPress(QMouseEvent* event, int count);
    void textDragTo(QPointF view);
    // Selects the topmost unlocked item under the point; a text frame pressed twice, or with the
    // text tool, starts editing at the point.
    void itemPress(QMouseEvent* event, int count);
    bool beginEditingAt(const std::string& frameId, model::Point pagePoint, int pageIndex);
    bool sinkKey(QKeyEvent* event);
    void sinkInputMethod(QInputMethodEvent* event);
    QVariant sinkQuery(Qt::InputMethodQuery query);
    void typed(const QString& text);
    void restartBlink();
    void editingChanged();
    void followCaret();
    void placeSink();
    void paintTextEditing(QPainter& painter);
    void copyOrCut(bool cut);
    void paste(const QMimeData* mime);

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

    TextSink* sink_ = nullptr;
    QTimer blink_;
    bool caretOn_ = true;
    Composition composition_;
    PressCounter presses_;
    std::optional<TextDrag> textDrag_;
    std::optional<core::ClipboardPayload> lastPayload_;
    std::function<void(std::vector<core::OpenedFile>)> placeFiles_;
    std::function<void(const std::string&)> warn_;
    bool isMac_ = false;
    // The story and frame edited at the last editor change, to notice a change of either.
    std::string editedStory_, editedFrame_;

    std::optional<QPointF> pointer_;
    bool spaceHeld_ = false;
    bool panning_ = false;
    QPointF panStart_;
    double panScrollX_ = 0, panScrollY_ = 0;
};

} // namespace pagora::canvas
