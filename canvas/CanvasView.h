#pragma once
// The canvas widget: the active page or spread on the pasteboard with rulers. The pages are
// painted into a cached content image that is repainted only when what it shows changed (the
// publication, its layout, zoom, scroll, size, pixel ratio, decoded pictures or the placed pages);
// guides, frame edges, rulers and the pointer marks are painted over it on every frame.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/AutoScroll.h"
#include "canvas/CanvasViewport.h"
#include "canvas/GlyphCache.h"
#include "canvas/ImageCache.h"
#include "canvas/ObjectGestures.h"
#include "canvas/PageRenderer.h"
#include "canvas/TextEditing.h"
#include "core/Clipboard.h"
#include "core/Editor.h"
#include "core/Platform.h"
#include "model/Structure.h"
#include "text/HbFontRegistry.h"

#include <QColor>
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

    // ---- Ruler zero point --------------------------------------------------------------------

    // Where the rulers count from, in page points of the active page (or master side); (0, 0) is
    // its top-left corner. It belongs to the view, not to the publication, and lasts while the
    // view does. Setting a different point notifies the editor's listeners (position fields
    // show values from it) and redraws.
    model::Point zeroPoint() const { return zeroPoint_; }
    void setZeroPoint(model::Point point);
    void resetZeroPoint() { setZeroPoint({0, 0}); }

    // ---- Showing items -----------------------------------------------------------------------

    // The item's axis-aligned bounds in view px, when its page (or master side) is shown.
    std::optional<QRectF> itemScreenRect(const std::string& id) const;
    // Scrolls the least that brings the item at least 40 px inside the view (its start when it
    // cannot fit).
    void scrollItemIntoView(const std::string& id);
    // Shows a text frame: its page becomes the active one (master editing ends), or while its
    // master is edited its side becomes the current one; it is selected and scrolled into view.
    // False for an unknown item.
    bool showFrame(const std::string& id);
    // Whether a drag near an edge is scrolling the view by itself.
    bool autoScrolling() const { return autoScrollTimer_.isActive(); }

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
    // Receives dropped files with the page point (of the active page) they were dropped at.
    using PlaceFiles =
        std::function<void(std::vector<core::OpenedFile>, std::optional<model::Point>)>;
    void setPlaceFiles(PlaceFiles place) { placeFiles_ = std::move(place); }
    // Shows a warning to the user (pasted content that was left out); may be empty.
    void setWarn(std::function<void(const std::string&)> warn) { warn_ = std::move(warn); }
    // The platform's kind of keyboard: macOS or another.
    void setMac(bool isMac) { isMac_ = isMac; }
    // The colour around the pages (the theme's canvas area).
    void setPasteboardColor(const QColor& color) {
        pasteboard_ = color;
        invalidateContent();
    }
    // The rulers' background, ticks and labels, and border line (the theme's chrome, muted text
    // and border).
    struct RulerColors {
        QColor background{0xf3, 0xf4, 0xf6};
        QColor ink{0x5f, 0x66, 0x72};
        QColor border{0xc9, 0xcc, 0xd2};
    };
    void setRulerColors(const RulerColors& colors) {
        rulerColors_ = colors;
        update();
    }
    const RulerColors& rulerColors() const { return rulerColors_; }

    // ---- Objects, guides and frame linking ----------------------------------------------------

    // The nudge steps, the snapping tolerance (screen px) and the reference point of the
    // measurement tip, from the user settings.
    void setObjectSettings(const NudgeSteps& nudge, double snapTolerance, model::Anchor anchor);
    // The registered pointer cursor of a tool ("crosshair" when none); may be empty.
    void setToolCursor(std::function<std::string(const std::string&)> cursor) {
        toolCursor_ = std::move(cursor);
    }
    // Asked before a box that holds text joins a story (source id, target id). The answer
    // (whether to go on) may come at once or later, from a dialog; until it comes, clicks on the
    // canvas are ignored. Only the first answer to the latest question counts. Without a callback
    // the link is made.
    using LinkAnswer = std::function<void(bool)>;
    using ConfirmLink =
        std::function<void(const std::string& from, const std::string& to, LinkAnswer answer)>;
    void setConfirmLink(ConfirmLink confirm) { confirmLink_ = std::move(confirm); }
    // Whether a link question is waiting for its answer.
    bool linkQuestionOpen() const { return linkBusy_; }
    // Told the reason code of a refused link ("master-page", "same-story", "cycle", "in-table",
    // "not-text" or another).
    void setLinkRefused(std::function<void(const std::string&)> refused) {
        linkRefused_ = std::move(refused);
    }
    // Runs on a context-menu request over the canvas with the global position and the item under
    // the pointer (empty when none), after that item became the selection; may be empty.
    void setContextMenu(std::function<void(QPoint, const std::string&)> menu) {
        contextMenu_ = std::move(menu);
    }
    // Link mode: the next click on a text box continues the frame's story there.
    void startLinking(const std::string& frameId);
    void cancelLinking();
    bool isLinking() const;
    // Selects the next (+1) or previous (-1) frame of the current frame's chain and shows it;
    // returns its id.
    std::optional<std::string> selectNextFrameInChain(int direction);
    // Ends the running pointer gesture, reverting its preview.
    void cancelGesture();
    // The pointer cursor the canvas shows now, by its CSS name.
    const std::string& cursorName() const { return cursorName_; }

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
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
        std::map<std::string, model::Matrix> overrides;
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
    // Starts editing the cell of the table under the page point; false when no cell is there.
    bool beginCellEditAt(const model::Item& table, model::Point page, int pageIndex);
    std::vector<StoryContainer> visibleContainers(const std::string& storyId);
    // The press handling of text editing; returns whether the press was used.
    bool textPress(QMouseEvent* event, int count);
    void textDragTo(QPointF view);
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
    // Pastes clipboard HTML as formatted text; false when it gave no text.
    bool pasteHtml(const QString& html);
    // The local files of dropped or pasted data, read whole (files beyond the size limit are
    // skipped with a warning).
    std::vector<core::OpenedFile> filesOf(const QMimeData* mime);

    // Objects, guides and links (CanvasObjects.cpp).
    struct ObjectHit {
        model::ItemPtr item;
        std::vector<model::ItemPtr> path;
        std::optional<PagePlacement> placement;
        model::Point point;
    };
    struct Port {
        std::string frameId;
        QRectF box;
        bool in = false;
    };
    enum class DragKind { None, Marquee, Move, Resize, Rotate, LineEnd, Create, Guide, ZeroPoint };
    struct ObjectDrag {
        DragKind kind = DragKind::None;
        PagePlacement placement;
        QPointF pressView, currentView;
        model::Point pressPage, currentPage;
        std::vector<SnapTarget> targets;
        std::vector<std::string> ids;
        core::SelectMode marqueeMode = core::SelectMode::Replace;
        std::optional<MoveGesture> move;
        std::string clickedId;
        bool shiftToggle = false, modifiers = false, alt = false, shift = false;
        HandleId handle = HandleId::NW;
        SelectionBox box;
        std::vector<model::ItemPtr> items;
        double rotationAtStart = 0, delta = 0;
        model::Point centre, fixedEnd;
        std::string tool;
        model::GuideAxis axis = model::GuideAxis::X;
        int guideIndex = -1;
        double position = 0;
        std::string container;
        bool overRuler = false;
        bool previewed = false;
        model::ChangeFunction change;
        std::vector<SnapLine> lines;
        std::vector<DistanceReadout> readouts;
    };
    void objectPress(QMouseEvent* event, int count);
    void objectDragTo(QPointF pos, Qt::KeyboardModifiers modifiers);
    void objectRelease(QMouseEvent* event);
    void hoverAt(QPointF view);
    bool objectKey(QKeyEvent* event);
    ObjectHit hitAt(QPointF view);
    model::Matrix placementMatrix(const PagePlacement& p) const { return viewport_.pageMatrix(p); }
    std::optional<model::ContainerRef> containerOf(const PagePlacement& p) const;
    const PagePlacement* placementOfPage(int pageIndex) const;
    // The shown placement whose page or master side holds the item; null when none does.
    const PagePlacement* placementOfItem(const std::string& id) const;
    // The placement a text container of `pageIndex` is shown on (-1: the current master side).
    const PagePlacement* placementForContainer(int pageIndex) const;
    // Starts, keeps or stops scrolling by itself for a drag whose pointer is at `view`.
    void trackAutoScroll(QPointF view, Qt::KeyboardModifiers modifiers);
    void stopAutoScroll();
    // One frame of scrolling by itself: scrolls, then re-applies the drag at the pointer.
    void autoScrollFrame();
    std::vector<SnapTarget> targetsFor(const PagePlacement& p, const std::set<std::string>& exclude,
                                       bool rulerGuides = true) const;
    double snapTolerancePx() const;
    std::vector<Handle> currentHandles();
    std::optional<int> guideAt(QPointF view, const PagePlacement& p) const;
    const Port* portAt(QPointF view) const;
    void linkTo(const std::string& targetId);
    void makeLink(const std::string& from, const std::string& targetId);
    void followSelection();
    void nudge(double dx, double dy);
    void paintObjects(QPainter& painter, double dpr);
    void updateCursor(QPointF view, Qt::KeyboardModifiers modifiers);
    void setCursorName(const std::string& name);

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
    QColor pasteboard_{0xe4, 0xe6, 0xea};
    RulerColors rulerColors_;
    std::uint64_t contentRenders_ = 0;
    double lastDpr_ = 1;

    TextSink* sink_ = nullptr;
    QTimer blink_;
    bool caretOn_ = true;
    Composition composition_;
    PressCounter presses_;
    std::optional<TextDrag> textDrag_;
    std::optional<core::ClipboardPayload> lastPayload_;
    PlaceFiles placeFiles_;
    std::function<void(const std::string&)> warn_;
    bool isMac_ = false;
    // The story and frame edited at the last editor change, to notice a change of either.
    std::string editedStory_, editedFrame_;

    NudgeSteps nudgeSteps_;
    double snapTolerance_ = 6;
    model::Anchor tipAnchor_ = model::Anchor::TopLeft;
    std::function<std::string(const std::string&)> toolCursor_;
    ConfirmLink confirmLink_;
    std::function<void(const std::string&)> linkRefused_;
    std::function<void(QPoint, const std::string&)> contextMenu_;
    ObjectDrag drag_;
    std::map<std::string, model::Matrix> moveOverrides_;
    std::string hoveredItem_;
    std::optional<int> hoveredGuide_;
    std::optional<std::pair<std::string, bool>> linkTarget_; // id, allowed
    bool linkBusy_ = false;
    std::uint64_t linkQuestion_ = 0; // counts the questions asked, so a stale answer is ignored
    std::vector<Port> ports_;
    std::string cursorName_ = "default";

    // The zero point, and the master side taken as the active placement while a master with a
    // left side is edited.
    model::Point zeroPoint_{0, 0};
    MasterSide masterSide_ = MasterSide::Right;
    std::optional<std::string> editedMaster_;
    AutoScroll autoScroll_;
    QTimer autoScrollTimer_;
    Qt::KeyboardModifiers dragModifiers_;

    std::optional<QPointF> pointer_;
    bool spaceHeld_ = false;
    bool panning_ = false;
    QPointF panStart_;
    double panScrollX_ = 0, panScrollY_ = 0;
};

} // namespace pagora::canvas
