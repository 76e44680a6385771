/*
 * Implements the page canvas: it follows an editor through a subscription, lays out the pages or
 * master sides to show, and paints them. Each paint first builds a ContentKey from everything the
 * page image depends on and re-renders the cached content image only when that key differs.
 * Guides, spine, text editing, rulers and object handles are then drawn over the image on every
 * frame. Mouse, wheel and key events go to panning, text dragging or object gestures, which share
 * the viewport, drag_, textDrag_, panning_ and spaceHeld_ state. Layout, fitting and centring
 * start only once resizeEvent has marked the widget initialised.
 */
#include "canvas/CanvasView.h"

#include <cmath>
#include <iostream>

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "canvas/KeyInput.h"
#include "canvas/Overlays.h"
#include "canvas/ScenePainter.h"
#include "canvas/TextSink.h"
#include "core/EngineServices.h"
#include "model/ItemGeometry.h"
#include "model/Structure.h"

namespace pagora::canvas {

namespace {

// Page shadow: black at alpha 46, drawn offset by (2, 3) view px under each page.
const QColor kShadow(0, 0, 0, 46);
// Pointer marks on the rulers, and the corner symbol once the zero point has moved.
const QColor kPointerMark(0x1a, 0x73, 0xe8);
// Colour of the 1 px spine line drawn over the spine shading.
const QColor kSpine(95, 102, 114, 140);

// The matrix fields a..f map in order to QTransform's m11, m12, m21, m22, dx, dy.
QTransform toQt(const model::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

// Only SpreadMode::TwoPage gives a two-page spread; every other mode shows single pages.
SpreadView spreadViewOf(const core::ViewState& view) {
    return view.spread == core::SpreadMode::TwoPage ? SpreadView::TwoPage : SpreadView::Single;
}

// The bleed rectangle of a placement in page points: the bleed on every side but the spine's.
QRectF bleedRect(const model::Publication& document, const PagePlacement& p,
                 std::optional<double> spine) {
    // A negative bleed counts as none.
    const double b = document.setup.bleed > 0 ? document.setup.bleed : 0;
    double left = b, right = b;
    // An edge that lies on the spine within 1e-6 pt loses its bleed. For example, with the spine
    // at x = 595, a right page placed at x = 595 gets left = 0.
    if (spine && std::fabs(p.x - *spine) < 1e-6) left = 0;
    if (spine && std::fabs(p.x + p.width - *spine) < 1e-6) right = 0;
    // In facing publications the inner edge loses its bleed even with no spine, so a lone left
    // page has no right bleed.
    if (model::isFacing(document)) {
        // A one-sided master stands for pages of either hand and keeps its bleed all round.
        const bool isLeft =
            p.isMaster() ? p.side == MasterSide::Left : model::isLeftPage(document, p.pageIndex);
        // A master whose side is None is neither left nor right, so it keeps both side bleeds.
        const bool isRight = p.isMaster() ? p.side == MasterSide::Right : !isLeft;
        if (isLeft) right = 0;
        if (isRight) left = 0;
    }
    // For a 595 x 842 page with 9 pt bleed and left = 0 this gives (0, -9, 604, 860).
    return QRectF(-left, -b, p.width + left + right, p.height + 2 * b);
}

} // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Page canvas"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // renderContent fills the whole image with the pasteboard colour before anything else, so
    // every pixel is painted and Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The canvas takes no input-method text itself; typing reaches the hidden TextSink through the
    // handlers below.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setAcceptDrops(true);
    // Repaints when pictures finish decoding; the cache's version is part of the content key, so
    // the pages are re-rendered.
    images_.setListener([this] { update(); });
    // The sink is a child widget, owned and deleted through Qt's parent.
    sink_ = new TextSink(this);
    sink_->setHandlers({
        .key = [this](QKeyEvent* event) { return sinkKey(event); },
        .inputMethod = [this](QInputMethodEvent* event) { sinkInputMethod(event); },
        .query = [this](Qt::InputMethodQuery query) { return sinkQuery(query); },
    });
    // The sink stays hidden until text editing places it.
    sink_->hide();
    autoScrollTimer_.setInterval(kAutoScrollFrameMs);
    connect(&autoScrollTimer_, &QTimer::timeout, this, [this] { autoScrollFrame(); });
    blink_.setInterval(kCaretBlinkMs);
    // A blink tick changes no member of the content key, so it only redraws the overlays over the
    // cached image.
    connect(&blink_, &QTimer::timeout, this, [this] {
        caretOn_ = !caretOn_;
        update();
    });
}

CanvasView::~CanvasView() {
    // Unsubscribe so the editor no longer calls editorChanged on a destroyed view.
    if (editor_ && listener_) editor_->unsubscribe(listener_);
}

void CanvasView::setEditor(std::shared_ptr<core::Editor> editor,
                           std::shared_ptr<const text::HbFontRegistry> fonts) {
    // The old editor's listener is removed before the pointer is replaced; listener_ is zero while
    // no subscription exists.
    if (editor_ && listener_) editor_->unsubscribe(listener_);
    editor_ = std::move(editor);
    listener_ = 0;
    // The glyph cache is rebuilt only for a different registry; a null registry leaves no cache,
    // and pages are then drawn without text.
    if (fonts != fonts_) {
        fonts_ = std::move(fonts);
        glyphs_ = fonts_ ? std::make_unique<GlyphCache>(*fonts_) : nullptr;
    }
    // The caches hold scenes and pictures of the previous publication. Resetting configKey_ forces
    // a fit on the next sync, and resetting contentKey_ forces a repaint.
    scenes_.clear();
    images_.clear();
    configKey_.reset();
    contentKey_.reset();
    if (editor_) listener_ = editor_->subscribe([this] { editorChanged(); });
    // Also runs with no editor, so the view repaints as empty.
    editorChanged();
}

void CanvasView::fit(FitMode mode) {
    viewport_.fit(mode);
    writeZoom();
    update();
}

void CanvasView::zoomTo(double zoom) {
    viewport_.zoomTo(zoom);
    writeZoom();
    update();
}

void CanvasView::invalidateContent() {
    contentKey_.reset();
    update();
}

void CanvasView::scrollBy(double dx, double dy) {
    viewport_.scrollBy(dx, dy);
    update();
}

// The zoom is recorded before it is written, so editorChanged can tell this echo from a zoom set
// elsewhere. setView is called only when the value differs, to avoid a needless notification.
void CanvasView::writeZoom() {
    lastWrittenZoom_ = viewport_.zoom();
    if (editor_ && editor_->view().zoom != viewport_.zoom()) {
        const double zoom = viewport_.zoom();
        editor_->setView([zoom](core::ViewState& view) { view.zoom = zoom; });
    }
}

void CanvasView::editorChanged() {
    if (!editor_) {
        update();
        return;
    }
    // Pictures of assets the publication no longer has are released.
    std::set<std::string> ids;
    // Ids of every asset still in the store; pictures of any other id are pruned.
    for (const auto& [id, bytes] : editor_->assets())
        ids.insert(id);
    images_.prune(ids);
    syncPlacements();
    // A zoom set in the editor by someone other than this view is applied locally and recorded,
    // but not written back.
    if (initialised_ && editor_->view().zoom != lastWrittenZoom_) {
        viewport_.zoomTo(editor_->view().zoom);
        lastWrittenZoom_ = viewport_.zoom();
    }
    editingChanged();
    update();
}

void CanvasView::syncPlacements() {
    // Rulers are shown when there is no editor.
    viewport_.setRulers(editor_ ? editor_->view().showRulers : true);
    if (!editor_) return;
    const model::Publication& doc = *editor_->publication();
    const core::ViewState& view = editor_->view();
    // Entering master editing takes the side of the page the user was on; a master without a
    // left side has only the right one.
    const model::MasterPagePtr master = model::masterById(doc, view.editingMasterId);
    // The side is chosen only when a different master is entered; staying on the same master keeps
    // the side the user last had.
    if (master && editedMaster_ != master->id)
        masterSide_ =
            model::isLeftPage(doc, view.activePage) ? MasterSide::Left : MasterSide::Right;
    // Applied on every sync, so a master without a left side always shows its right one.
    if (!master || !master->left) masterSide_ = MasterSide::Right;
    editedMaster_ = master ? std::optional<std::string>(master->id) : std::nullopt;
    // Everything but the active page: a change re-centres the view.
    const std::string key =
        (master ? master->id + (master->left ? "#left" : "") : std::string()) + "|" +
        std::to_string(static_cast<int>(view.spread)) + "|" + std::to_string(doc.pages.size()) +
        "|" + std::to_string(doc.setup.width) + "|" + std::to_string(doc.setup.height) + "|" +
        std::to_string(model::isFacing(doc)) + "|" +
        std::to_string(static_cast<int>(doc.setup.bindingEdge)) + "|" +
        std::to_string(view.showRulers) + "|" + doc.id;
    std::vector<PagePlacement> placements =
        master ? layoutMaster(doc, master->id)
               : layoutSpread(doc, view.activePage, spreadViewOf(view));
    // Both comparisons are made before the placements are moved into the viewport.
    const bool changedPages = placements != viewport_.placements();
    const bool changedConfig = key != configKey_;
    viewport_.setPlacements(std::move(placements));
    // Before initialisation, placements are stored but the key is not, so the first sync after
    // init still counts as a config change and fits.
    if (!initialised_) return;
    if (changedConfig) {
        configKey_ = key;
        viewport_.fit(FitMode::Page);
        writeZoom();
    } else if (changedPages) {
        // Only the pages shown changed, e.g. the active page moved to another spread, so the view
        // re-centres without changing the zoom.
        viewport_.centerOn(viewport_.placementBounds(), true);
    }
}

std::shared_ptr<const text::LayoutResult> CanvasView::currentLayout() {
    // A shared empty result returned when there is no editor, no engine layout, or layout threw.
    static const auto empty = std::make_shared<const text::LayoutResult>();
    if (!editor_) return empty;
    try {
        const core::LayoutPtr layout = editor_->layout();
        // The aliasing constructor shares ownership of the layout, so the returned result stays
        // alive as long as the caller holds it.
        if (const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get()))
            return std::shared_ptr<const text::LayoutResult>(layout, &engine->result());
    } catch (const std::exception& e) {
        // The failure is logged and an empty layout returned, so painting goes on without text.
        std::cerr << "[canvas] layout failed: " << e.what() << "\n";
    }
    return empty;
}

const PagePlacement* CanvasView::activePlacement() const {
    const auto& placements = viewport_.placements();
    if (placements.empty()) return nullptr;
    // For masters, the placement whose side (None counting as Right) equals masterSide_; otherwise
    // the last one.
    if (placements.front().isMaster()) {
        for (const PagePlacement& p : placements)
            if ((p.side == MasterSide::None ? MasterSide::Right : p.side) == masterSide_) return &p;
        return &placements.back();
    }
    // For pages, the placement of the active page, else the first placement.
    const int active = editor_ ? editor_->view().activePage : 0;
    for (const PagePlacement& p : placements)
        if (p.pageIndex == active) return &p;
    return &placements.front();
}

void CanvasView::resizeEvent(QResizeEvent*) {
    viewport_.setSize(width(), height());
    // Layout waits until both sides exceed 50 px, so the first fit uses a real size; it runs only
    // once.
    if (!initialised_ && width() > 50 && height() > 50) {
        initialised_ = true;
        configKey_.reset();
        syncPlacements();
    }
}

void CanvasView::renderContent(double dpr) {
    // 1. The pasteboard; 2. per visible page a shadow, the paper and the page's scene clipped to
    //    its bleed; 3. the shading along the spine.
    ++contentRenders_;
    // Image size in device pixels, at least 1. For example, 800 px width at dpr 1.5 gives 1200.
    const int w = std::max(1, static_cast<int>(std::lround(width() * dpr)));
    const int h = std::max(1, static_cast<int>(std::lround(height() * dpr)));
    // Reallocated only when the pixel size changes; otherwise the old buffer is refilled.
    if (content_.width() != w || content_.height() != h)
        content_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    content_.setDevicePixelRatio(dpr);
    // Filled before the editor check, so with no editor the view shows bare pasteboard.
    content_.fill(pasteboard_);
    if (!editor_) return;
    QPainter painter(&content_);
    painter.setRenderHint(QPainter::Antialiasing);
    const model::PublicationPtr& doc = editor_->publication();
    const auto layout = currentLayout();
    const core::AssetStore& store = editor_->assets();
    // Gives a span over the stored bytes, or nullopt for a missing or null entry. It captures the
    // store by reference, so it is valid only during this render.
    const output::AssetLookup assets =
        [&store](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
        const auto it = store.find(id);
        if (it == store.end() || !it->second) return std::nullopt;
        return std::span<const std::uint8_t>(*it->second);
    };
    const PageSources sources{glyphs_.get(), &images_, assets};
    const double zoom = viewport_.zoom();
    const auto spine = spineX(viewport_.placements());
    const QRectF view(0, 0, width(), height());
    for (const PagePlacement& p : viewport_.placements()) {
        const QTransform toView = toQt(viewport_.pageMatrix(p));
        const QRectF pageRect = toView.mapRect(QRectF(0, 0, p.width, p.height));
        // Pages within 2000 pt of the view (scaled by zoom, e.g. 1000 px at zoom 0.5) are still
        // rendered; farther ones are skipped.
        const double margin = 2000 * zoom;
        if (!pageRect.adjusted(-margin, -margin, margin, margin).intersects(view)) continue;
        painter.setTransform(QTransform());
        // Shadow and paper are painted in view coordinates with an identity transform.
        painter.fillRect(pageRect.translated(2, 3), kShadow);
        painter.fillRect(pageRect, Qt::white);
        try {
            const text::HbFontRegistry* registry = glyphs_ ? &glyphs_->registry() : nullptr;
            const output::PageScene* scene =
                p.isMaster()
                    ? scenes_.master(doc, layout, p.masterId, p.side == MasterSide::Left, assets,
                                     registry)
                    : scenes_.page(doc, layout, p.pageIndex, assets, true, false, registry);
            if (!scene) continue;
            painter.save();
            painter.setTransform(toView);
            // Items are clipped to the page's bleed in page points, so anything beyond the bleed
            // is cut off.
            painter.setClipRect(bleedRect(*doc, p, spine));
            RenderPageOptions options;
            // The paper is already painted here, and the bleed clip replaces the renderer's own
            // clip.
            options.paper = false;
            options.clip = false;
            // During a move, items are drawn at their previewed matrices; the same map is in the
            // content key, so each change re-renders.
            if (!moveOverrides_.empty()) options.itemOverrides = &moveOverrides_;
            renderPage(painter, *scene, sources, options);
            painter.restore();
        } catch (const std::exception& e) {
            std::cerr << "[canvas] render failed: " << e.what() << "\n";
        }
    }
    // Spine shading: a 20 px horizontal gradient centred on the spine, alpha 26 at the middle and
    // clear at both ends, as tall as the first page.
    if (spine) {
        painter.setTransform(QTransform());
        const PagePlacement& first = viewport_.placements().front();
        // The spine's page x is taken relative to the first placement and mapped to view px.
        const model::Point top = viewport_.pageToView({*spine - first.x, 0}, first);
        const double height = first.height * zoom;
        QLinearGradient band(top.x - 10, 0, top.x + 10, 0);
        band.setColorAt(0, QColor(0, 0, 0, 0));
        band.setColorAt(0.5, QColor(0, 0, 0, 26));
        band.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(QRectF(top.x - 10, top.y, 20, height), band);
    }
}

void CanvasView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Read at every paint: the window may have moved to a screen with another ratio.
    paintFrame(painter, devicePixelRatioF());
}

void CanvasView::paintFrame(QPainter& painter, double dpr) {
    // Recorded for lastDevicePixelRatio().
    lastDpr_ = dpr;
    // Document, layout and fonts are compared by object address, so a new publication or layout
    // object repaints the pages even when its content is equal.
    ContentKey key;
    if (editor_) {
        key.document = editor_->publication().get();
        key.layout = currentLayout().get();
    }
    key.zoom = viewport_.zoom();
    key.scrollX = viewport_.scrollX();
    key.scrollY = viewport_.scrollY();
    key.width = width();
    key.height = height();
    key.dpr = dpr;
    key.pictures = images_.version();
    key.fonts = fonts_.get();
    key.placements = viewport_.placements();
    key.overrides = moveOverrides_;
    // The pages are re-rendered only when some key member differs; the key is stored after the
    // render.
    if (!contentKey_ || !(*contentKey_ == key)) {
        renderContent(dpr);
        contentKey_ = std::move(key);
    }
    painter.save();
    // The image carries the device pixel ratio, so it is drawn at widget size.
    painter.drawImage(QPointF(0, 0), content_);
    paintOverlays(painter, dpr);
    painter.restore();
}

void CanvasView::paintOverlays(QPainter& painter, double dpr) {
    if (editor_) {
        const model::Publication& doc = *editor_->publication();
        const core::ViewState& view = editor_->view();
        const auto layout = currentLayout();
        for (const PagePlacement& p : viewport_.placements()) {
            // A page's own items and guides, or those of the master side shown.
            const auto shown = containerOf(p);
            if (!shown || !shown->items) continue;
            // Master sides pass an empty page id to the overflow markers.
            const std::string pageId = p.isMaster() ? std::string() : shown->id;
            const int marginsPage = marginsPageOf(doc, p);
            const OverlayContext overlay{painter, toQt(viewport_.pageMatrix(p)), viewport_.zoom(),
                                         dpr};
            if (view.showMargins) {
                drawMargins(overlay, doc, marginsPage);
                drawColumnGuides(overlay, doc, marginsPage);
            }
            if (view.showBaselines) drawBaselineGrid(overlay, doc, marginsPage);
            if (view.showFrameEdges) drawFrameEdges(overlay, *shown->items);
            drawOverflowMarkers(overlay, *shown->items, *layout, pageId);
            if (view.showGuides) {
                // On a page, the master's guides are drawn first in a muted cyan, then the page's
                // own guides over them.
                if (!p.isMaster())
                    if (const auto master = model::masterContentFor(doc, p.pageIndex);
                        master && master->guides)
                        drawRulerGuides(overlay, *master->guides, size(), -1,
                                        QColor(0, 170, 200, 140));
                if (shown->guides) drawRulerGuides(overlay, *shown->guides, size());
            }
        }
        // A crisp, pixel-snapped 1 px spine line over the shaded band, drawn with antialiasing
        // off.
        if (const auto spine = spineX(viewport_.placements())) {
            const PagePlacement& first = viewport_.placements().front();
            const model::Point top = viewport_.pageToView({*spine - first.x, 0}, first);
            painter.setTransform(QTransform());
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(QPen(kSpine, 1));
            const double x = pixelSnap(top.x);
            painter.drawLine(QPointF(x, top.y),
                             QPointF(x, top.y + first.height * viewport_.zoom()));
        }
    }
    // Order of layers: text editing, rulers, then object handles on top. The transform is reset
    // before each because earlier painting may leave one set.
    paintTextEditing(painter);
    painter.setTransform(QTransform());
    // Rulers are drawn when there is no editor, matching syncPlacements.
    if (!editor_ || editor_->view().showRulers) paintRulers(painter);
    painter.setTransform(QTransform());
    paintObjects(painter, dpr);
}

void CanvasView::paintRulers(QPainter& painter) {
    // 1. Backgrounds and borders; 2. ticks and labels from the active page's corner; 3. the
    //    pointer's marks; 4. the corner's zero-point symbol.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double w = width(), h = height();
    painter.fillRect(QRectF(0, 0, w, kRulerSize), rulerColors_.background);
    painter.fillRect(QRectF(0, 0, kRulerSize, h), rulerColors_.background);
    painter.setPen(QPen(rulerColors_.border, 1));
    // Border lines at a half pixel so a 1 px pen fills a single pixel row and column.
    painter.drawLine(QPointF(kRulerSize, 19.5), QPointF(w, 19.5));
    painter.drawLine(QPointF(19.5, kRulerSize), QPointF(19.5, h));
    const PagePlacement* active = activePlacement();
    // The publication's unit id; an unknown id falls back to millimetres.
    const model::Unit unit =
        editor_ ? model::unitFromId(editor_->publication()->units).value_or(model::Unit::Mm)
                : model::Unit::Mm;
    if (active) {
        // Tick positions count from the active placement's corner shifted by the zero point.
        const model::Point origin = viewport_.rulerOrigin(*active, zeroPoint_);
        QFont font = painter.font();
        font.setPixelSize(9);
        painter.setFont(font);
        painter.setPen(QPen(rulerColors_.ink, 1));
        painter.save();
        // Horizontal ticks are clipped to the top ruler, leaving the corner square free.
        painter.setClipRect(QRectF(kRulerSize, 0, w - kRulerSize, kRulerSize));
        for (const RulerTick& tick : viewport_.rulerTicks(unit, origin.x, true)) {
            const double x = pixelSnap(tick.position);
            painter.drawLine(QPointF(x, kRulerSize - tick.length), QPointF(x, kRulerSize));
            // Labels sit 2 px right of their tick with the baseline at 11 px (2 px inset plus the
            // 9 px font).
            if (!tick.label.empty())
                painter.drawText(QPointF(x + 2, 2 + 9), QString::fromStdString(tick.label));
        }
        painter.restore();
        painter.save();
        painter.setClipRect(QRectF(0, kRulerSize, kRulerSize, h - kRulerSize));
        for (const RulerTick& tick : viewport_.rulerTicks(unit, origin.y, false)) {
            const double y = pixelSnap(tick.position);
            painter.drawLine(QPointF(kRulerSize - tick.length, y), QPointF(kRulerSize, y));
            if (!tick.label.empty()) {
                painter.save();
                // Vertical labels are rotated 90 degrees to read downward beside their tick.
                painter.translate(2 + 9, y + 2);
                painter.rotate(90);
                painter.drawText(QPointF(0, 0), QString::fromStdString(tick.label));
                painter.restore();
            }
        }
        painter.restore();
    }
    // Pointer marks are drawn only when the pointer is past the ruler band on that axis.
    if (pointer_) {
        painter.setPen(QPen(kPointerMark, 1));
        const double x = pixelSnap(pointer_->x()), y = pixelSnap(pointer_->y());
        if (x > kRulerSize) painter.drawLine(QPointF(x, 0), QPointF(x, kRulerSize - 1));
        if (y > kRulerSize) painter.drawLine(QPointF(0, y), QPointF(kRulerSize - 1, y));
    }
    // The corner is repainted last, covering any tick or pointer mark that reached it.
    painter.fillRect(QRectF(0, 0, kRulerSize, kRulerSize), rulerColors_.background);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The symbol turns blue while the zero point differs from the page corner.
    const bool moved = zeroPoint_.x != 0 || zeroPoint_.y != 0;
    painter.setPen(QPen(moved ? kPointerMark : rulerColors_.ink, 1));
    painter.drawLine(QPointF(4, 10.5), QPointF(16, 10.5));
    painter.drawLine(QPointF(10.5, 4), QPointF(10.5, 16));
    painter.drawEllipse(QPointF(10.5, 10.5), 3.5, 3.5);
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    WheelInput input;
    const QPoint pixels = event->pixelDelta();
    // Pixel deltas are used as they come, negated; otherwise one 120-unit notch divided by 40
    // gives 3 lines.
    if (!pixels.isNull()) {
        input.dx = -pixels.x();
        input.dy = -pixels.y();
    } else {
        // Qt's angle deltas come in eighths of a degree, 120 to a notch of three lines.
        input.dx = -event->angleDelta().x() / 40.0;
        input.dy = -event->angleDelta().y() / 40.0;
        input.unit = WheelUnit::Lines;
    }
    input.zoomModifier = event->modifiers().testFlag(Qt::ControlModifier);
    input.shift = event->modifiers().testFlag(Qt::ShiftModifier);
    input.x = event->position().x();
    input.y = event->position().y();
    viewport_.wheel(input);
    // Only a Ctrl zoom changes the zoom, so only then is it written to the editor.
    if (input.zoomModifier) writeZoom();
    event->accept();
    update();
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    // Panning starts on the middle button, or the left button while space is held; it takes
    // precedence over object gestures.
    const bool pan =
        event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && spaceHeld_);
    if (pan) {
        panning_ = true;
        panStart_ = event->position();
        // The scroll at the press is kept, so each move sets an absolute scroll from the total
        // travel and no error builds up.
        panScrollX_ = viewport_.scrollX();
        panScrollY_ = viewport_.scrollY();
        setCursorName("grabbing");
        event->accept();
        return;
    }
    // Other buttons, or any press without an editor, go to the base class.
    if (event->button() != Qt::LeftButton || !editor_) return QWidget::mousePressEvent(event);
    // The press counter gives the click count from position and time; mouseDoubleClickEvent adds
    // nothing.
    const int count =
        presses_.press({event->position().x(), event->position().y()}, PressCounter::Clock::now());
    event->accept();
    objectPress(event, count);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    // Kept for the ruler pointer marks; cleared in leaveEvent.
    pointer_ = event->position();
    if (panning_) {
        const QPointF travel = event->position() - panStart_;
        // Dragging 30 px right lowers scrollX by 30, so the pages follow the pointer.
        viewport_.scrollTo(panScrollX_ - travel.x(), panScrollY_ - travel.y());
    } else if (textDrag_ && event->buttons().testFlag(Qt::LeftButton)) {
        textDragTo(event->position());
        trackAutoScroll(event->position(), event->modifiers());
    } else if (drag_.kind != DragKind::None) {
        // A move without the button is taken as the release the widget never saw.
        if (event->buttons().testFlag(Qt::LeftButton)) {
            objectDragTo(event->position(), event->modifiers());
            trackAutoScroll(event->position(), event->modifiers());
        } else {
            stopAutoScroll();
            objectRelease(event);
        }
    } else {
        hoverAt(event->position());
    }
    // Cursor and overlays are refreshed after every move.
    updateCursor(event->position(), event->modifiers());
    update();
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    // Any release stops auto-scrolling; an ended text drag brings the caret into view.
    stopAutoScroll();
    if (textDrag_) {
        textDrag_.reset();
        scrollCaretIntoView();
    }
    // An object drag ends only on a left-button release.
    if (drag_.kind != DragKind::None && event->button() == Qt::LeftButton) {
        objectRelease(event);
        updateCursor(event->position(), event->modifiers());
        event->accept();
        update();
        return;
    }
    // Other releases matter only when panning; otherwise they go to the base class.
    if (!panning_) return QWidget::mouseReleaseEvent(event);
    panning_ = false;
    // The cursor goes back to the grab hand if space is still held.
    setCursorName(spaceHeld_ ? "grab" : "default");
    event->accept();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    // Object keys are tried first; clipboard and Enter handling apply only while no text is being
    // edited.
    if (objectKey(event)) {
        event->accept();
        return;
    }
    if (editor_ && !editor_->isEditingText()) {
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
            copyOrCut(event->matches(QKeySequence::Cut));
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            paste(QGuiApplication::clipboard()->mimeData());
            event->accept();
            return;
        }
        // Enter on one selected text frame starts editing it.
        const auto items = editor_->selectedItems();
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier && items.size() == 1 &&
            items.front()->as<model::TextFrameData>() && !items.front()->locked) {
            editor_->beginTextEdit(items.front()->id);
            // The caret goes to the end of the last paragraph: index size - 1, offset equal to its
            // length.
            if (const model::StoryPtr story = editor_->story(); story && !story->paragraphs.empty())
                editor_->setTextSelection({int(story->paragraphs.size()) - 1,
                                           model::paragraphLength(*story->paragraphs.back())});
            event->accept();
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier && items.size() == 1 &&
            items.front()->as<model::TableData>() && !items.front()->locked) {
            // Editing a table starts in its first cell, row 0 column 0.
            editor_->beginCellEdit(items.front()->id, 0, 0);
            event->accept();
            return;
        }
    }
    // Only an unmodified, non-repeated space arms panning; auto-repeats go to the base class.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() &&
        event->modifiers() == Qt::NoModifier) {
        spaceHeld_ = true;
        setCursorName("grab");
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = false;
        if (!panning_) setCursorName("default");
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void CanvasView::setZeroPoint(model::Point point) {
    // Non-finite points are ignored, and an equal point sends no notification.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return;
    if (point.x == zeroPoint_.x && point.y == zeroPoint_.y) return;
    zeroPoint_ = point;
    // Notifies the editor's listeners, including this view's own subscription.
    if (editor_) editor_->emit();
    update();
}

std::optional<QRectF> CanvasView::itemScreenRect(const std::string& id) const {
    if (!editor_) return std::nullopt;
    const model::ItemPtr item = model::itemById(*editor_->publication(), id);
    // An unknown item, or one on no shown placement, gives no rectangle.
    const PagePlacement* p = item ? placementOfItem(id) : nullptr;
    if (!p) return std::nullopt;
    const model::Rect b = model::itemBounds(*item);
    // mapRect returns the axis-aligned bounds of the transformed item box.
    return toQt(viewport_.pageMatrix(*p)).mapRect(QRectF(b.x, b.y, b.width, b.height));
}

void CanvasView::scrollItemIntoView(const std::string& id) {
    const auto rect = itemScreenRect(id);
    if (!rect) return;
    viewport_.scrollIntoView({rect->x(), rect->y(), rect->width(), rect->height()});
    update();
}

bool CanvasView::showFrame(const std::string& id) {
    // 1. Reveal: a frame on a page makes that page active (ending master editing); a frame of
    //    the master being edited makes its side current. 2. Select it. 3. Scroll it into view.
    if (!editor_) return false;
    const model::Publication& doc = *editor_->publication();
    if (!model::itemById(doc, id)) return false;
    // A page index of 0 or more means a page item; setActivePage runs even for the same page when
    // a master is being edited, which ends master editing.
    const int index = model::pageIndexOfItem(doc, id);
    if (index >= 0) {
        if (index != editor_->view().activePage || editor_->view().editingMasterId)
            editor_->setActivePage(index);
    } else if (const PagePlacement* p = placementOfItem(id)) {
        masterSide_ = p->side == MasterSide::None ? MasterSide::Right : p->side;
    }
    editor_->select({id});
    scrollItemIntoView(id);
    return true;
}

void CanvasView::trackAutoScroll(QPointF view, Qt::KeyboardModifiers modifiers) {
    dragModifiers_ = modifiers;
    // The timer runs frames while the pointer is within the edge band; moving out stops it.
    if (autoScroll_.track({view.x(), view.y()}, width(), height(), viewport_.inset())) {
        if (!autoScrollTimer_.isActive()) autoScrollTimer_.start();
    } else {
        autoScrollTimer_.stop();
    }
}

void CanvasView::stopAutoScroll() {
    autoScroll_.stop();
    autoScrollTimer_.stop();
}

void CanvasView::autoScrollFrame() {
    // Any frame with no text drag, no object drag, or a pan in progress stops the timer.
    const bool dragging = textDrag_ || (drag_.kind != DragKind::None && !panning_);
    if (!dragging || !autoScroll_.active()) return stopAutoScroll();
    const double x = viewport_.scrollX(), y = viewport_.scrollY();
    const model::Point step = autoScroll_.step();
    viewport_.scrollBy(step.x, step.y);
    // At the end of the pasteboard nothing moved, and the drag already shows this pointer.
    if (viewport_.scrollX() == x && viewport_.scrollY() == y) return;
    // The drag is re-applied at the last pointer so the dragged item or selection follows the
    // scrolled pages.
    const QPointF at(autoScroll_.pointer().x, autoScroll_.pointer().y);
    if (textDrag_)
        textDragTo(at);
    else
        objectDragTo(at, dragModifiers_);
    update();
}

const PagePlacement* CanvasView::placementForContainer(int pageIndex) const {
    // A negative index means the current master side, i.e. the active placement.
    if (pageIndex < 0) return activePlacement();
    return placementOfPage(pageIndex);
}

void CanvasView::focusOutEvent(QFocusEvent* event) {
    // Losing focus clears the space state, since its release may never arrive here.
    spaceHeld_ = false;
    if (!panning_) setCursorName("default");
    QWidget::focusOutEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    // Clearing the pointer removes the ruler marks on the next repaint.
    pointer_.reset();
    update();
    QWidget::leaveEvent(event);
}

} // namespace pagora::canvas
