/*
 * The application's main window. It shows a start-up splash first, then either the canvas or its
 * placeholder. Once boot finishes with an editor and commands, it builds the ribbon, the side
 * panels, the status bar, the command palette, the busy overlay and the backstage around them. It
 * follows the UI-state and appearance stores through subscriptions made in the constructor and
 * dropped in the destructor, and showUiState maps each UI state onto the shown page, the overlays,
 * the toasts, the menus and the dialog sheets. Editor changes refresh the title, ribbon and status
 * bar at once, and restart short single-shot timers for the panels and menus. Menu choices and
 * unused key presses mostly end in the command registry, with a 250 ms guard so that one press
 * arriving both ways runs once.
 */
#include "ui/MainWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/FrameLinking.h"
#include "canvas/KeyInput.h"
#include "core/Log.h"
#include "core/MenuModel.h"
#include "ui/Backstage.h"
#include "ui/CommandPalette.h"
#include "ui/FormatPanel.h"
#include "ui/MeasurementBar.h"
#include "ui/NativeMenu.h"
#include "ui/PagesPanel.h"
#include "ui/Ribbon.h"
#include "ui/Sheet.h"
#include "ui/SheetHost.h"
#include "ui/StatusBar.h"
#include "ui/StylesPanel.h"
#include "ui/Theme.h"
#include "ui/dialogs/Dialogs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// "dark" selects the dark colours; any other theme name gives the light ones.
const ThemeColors& colorsFor(const std::string& theme) {
    return theme == "dark" ? kDarkTheme : kLightTheme;
}

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// ---- Canvas placeholder
// ---------------------------------------------------------------------------

CanvasPlaceholder::CanvasPlaceholder(QWidget* parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Page canvas"));
    setMinimumSize(200, 200);
}

void CanvasPlaceholder::setTexts(const QString& title, const QString& hint) {
    title_ = title;
    hint_ = hint;
    update();
}

void CanvasPlaceholder::setDark(bool dark) {
    dark_ = dark;
    update();
}

// The placeholder's colours follow dark_, which applyAppearance sets from the theme.
void CanvasPlaceholder::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = dark_ ? kDarkTheme : kLightTheme;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(colors.canvasArea));

    // A page symbol: a sheet with a folded corner and three text lines.
    const QPointF centre = rect().center();
    // The sheet is 56 × 72 px and centred horizontally. Its top is 70 px above the centre, so its
    // bottom sits 2 px above the centre and the texts fall below the middle.
    const QRectF sheet(centre.x() - 28, centre.y() - 70, 56, 72);
    const qreal fold = 14;
    QPainterPath outline;
    outline.moveTo(sheet.topLeft());
    outline.lineTo(sheet.right() - fold, sheet.top());
    outline.lineTo(sheet.right(), sheet.top() + fold);
    outline.lineTo(sheet.bottomRight());
    outline.lineTo(sheet.bottomLeft());
    outline.closeSubpath();
    painter.setPen(QPen(QColor(colors.mutedText), 2));
    painter.setBrush(QColor(colors.chrome));
    painter.drawPath(outline);
    // These two lines draw the crease of the folded corner, a 14 px square cut from the top right.
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top()),
                     QPointF(sheet.right() - fold, sheet.top() + fold));
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold),
                     QPointF(sheet.right(), sheet.top() + fold));
    // The three text lines are 12 px apart, starting 30 px below the top. The last one stops 22 px
    // short of the right edge instead of 10 px, so it reads as a paragraph end.
    for (int line = 0; line < 3; ++line) {
        const qreal y = sheet.top() + 30 + line * 12;
        painter.drawLine(QPointF(sheet.left() + 10, y),
                         QPointF(sheet.right() - (line == 2 ? 22 : 10), y));
    }

    QFont font = painter.font();
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(colors.text));
    // The title sits 16 px below the sheet and the hint 42 px below it, each spanning the full
    // width and centred.
    painter.drawText(QRectF(0, sheet.bottom() + 16, width(), 24), Qt::AlignCenter, title_);
    font.setPixelSize(12);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(QColor(colors.mutedText));
    painter.drawText(QRectF(0, sheet.bottom() + 42, width(), 20), Qt::AlignCenter, hint_);
}

// ---- Main window
// ------------------------------------------------------------------------------------

MainWindow::MainWindow(core::AppContext& context, QWidget* parent)
    : QMainWindow(parent), ctx_(context) {
    setObjectName(QStringLiteral("main"));
    resize(kWindowWidth, kWindowHeight);
    setMinimumSize(kMinimumWindowWidth, kMinimumWindowHeight);
    setWindowTitle(q(ctx_.messages.message("app.name")));

    // Top to bottom: the ribbon, the pages (splash, placeholder or canvas) and the status bar.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    // The stack order matters. The splash is index 0, which showUiState selects by index; the
    // placeholder and the canvas view are selected by widget.
    pages_ = new QStackedWidget(central);

    // The splash: name, stage text and progress, or the error of a failed start.
    auto* splash = new QWidget(pages_);
    auto* splashLayout = new QVBoxLayout(splash);
    splashLayout->addStretch(1);
    auto* name = new QLabel(q(ctx_.messages.message("app.name")), splash);
    name->setAlignment(Qt::AlignCenter);
    QFont nameFont = name->font();
    nameFont.setPixelSize(28);
    nameFont.setBold(true);
    name->setFont(nameFont);
    splashLayout->addWidget(name);
    stageLabel_ = new QLabel(splash);
    stageLabel_->setAlignment(Qt::AlignCenter);
    splashLayout->addWidget(stageLabel_);
    progress_ = new QProgressBar(splash);
    // The range 0…1000 takes the boot progress fraction times 1000. For example, a progress of
    // 0.375 shows as 375.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setFixedWidth(320);
    progress_->setAccessibleName(QStringLiteral("Start-up progress"));
    splashLayout->addWidget(progress_, 0, Qt::AlignHCenter);
    errorLabel_ = new QLabel(splash);
    errorLabel_->setAlignment(Qt::AlignCenter);
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kDanger));
    errorLabel_->hide();
    splashLayout->addWidget(errorLabel_);
    splashLayout->addStretch(2);
    pages_->addWidget(splash);

    // The workspace: the canvas, or its placeholder when the canvas subsystem is missing.
    canvas_ = new CanvasPlaceholder(pages_);
    canvas_->setTexts(q(ctx_.messages.message("placeholder.canvas")),
                      q(ctx_.messages.message("placeholder.canvasHint")));
    pages_->addWidget(canvas_);
    // Both the placeholder and the canvas view are always created, and showUiState chooses between
    // them by whether an editor and a canvas exist.
    canvasView_ = new canvas::CanvasView(pages_);
    pages_->addWidget(canvasView_);

    column->addWidget(pages_, 1);
    // This filter lets eventFilter turn pointer moves over the canvas into the status bar's page
    // coordinates.
    canvasView_->installEventFilter(this);

    // Notifications float over the bottom of the window.
    toastArea_ = new QWidget(this);
    // The toast area is not in any layout; showToasts sizes it and places it by hand.
    toastArea_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    toastLayout_ = new QVBoxLayout(toastArea_);
    toastLayout_->setContentsMargins(0, 0, 0, 0);
    toastLayout_->setSpacing(6);
    toastArea_->hide();

    // Dialogs are sheets over the window, one at a time.
    sheets_ = new SheetHost(this);

    statusBar()->hide();
    menuTimer_.setSingleShot(true);
    // The timer is single-shot and restarted on every change, so a burst of editor changes
    // rebuilds the menus once, 150 ms after the last change.
    menuTimer_.setInterval(150);
    connect(&menuTimer_, &QTimer::timeout, this, [this] { rebuildMenus(); });

    // Each unsubscribe function is kept so the destructor can detach the window from the stores.
    unsubscribe_.push_back(ctx_.ui.subscribe([this](const core::UiState& s) { showUiState(s); }));
    unsubscribe_.push_back(ctx_.appearance.subscribe(
        [this](const core::Appearance& appearance) { applyAppearance(appearance); }));
    // The current appearance and UI state are applied directly here as well, so the window shows
    // the present state from the start.
    applyAppearance(ctx_.appearance.get());
    showUiState(ctx_.ui.get());
    // An application-wide filter is needed to see ApplicationPaletteChange, which eventFilter uses
    // to re-apply the theme.
    QCoreApplication::instance()->installEventFilter(this);
}

MainWindow::~MainWindow() {
    // Detaching here means the stores hold no callbacks into a destroyed window.
    for (auto& unsubscribe : unsubscribe_)
        unsubscribe();
    if (editorListener_ && ctx_.editor) ctx_.editor->unsubscribe(editorListener_);
}

void MainWindow::bootFinished() {
    // The chrome needs both an editor and a command registry. The canvas hookup below needs an
    // editor and a canvas, so either part can be present without the other.
    if (ctx_.editor && ctx_.commands) {
        buildChrome();
        // The canvas gets its final size before it fits the first publication.
        if (QLayout* layout = centralWidget()->layout()) layout->activate();
    }
    if (ctx_.editor && ctx_.canvas) {
        canvasView_->setEditor(ctx_.editor, ctx_.fonts);
        canvasView_->setMac(ctx_.isMac);
        canvasView_->setWarn([this](const std::string& text) {
            ctx_.notifier.notify(text, core::ToastKind::Warning);
        });
        canvasView_->setPlaceFiles(
            [this](std::vector<core::OpenedFile> files, std::optional<model::Point> at) {
                dropFiles(std::move(files), at);
            });
        // The QPointer turns the settings callback into a no-op once the view is gone, because
        // that callback stays registered with the settings.
        const auto objectSettings = [view = QPointer<canvas::CanvasView>(canvasView_)](
                                        const core::Settings& s) {
            if (!view) return;
            // An unknown anchor id falls back to the top-left anchor.
            view->setObjectSettings({s.nudgeFine, s.nudgeNormal, s.nudgeCoarse}, s.snapTolerance,
                                    model::anchorFromId(s.anchor).value_or(model::Anchor::TopLeft));
        };
        // The settings are applied once now and then again on every change.
        objectSettings(ctx_.settings.current());
        ctx_.settings.onChange(objectSettings);
        canvasView_->setToolCursor([this](const std::string& id) {
            const core::Tool* tool = ctx_.commands ? ctx_.commands->tool(id) : nullptr;
            return tool ? tool->cursor : std::string();
        });
        canvasView_->setLinkRefused([this](const std::string& reason) {
            ctx_.notifier.notify(canvas::linkRefusedText(reason), core::ToastKind::Warning);
        });
        // The question is a sheet in the window; the canvas links when it is answered.
        canvasView_->setConfirmLink(
            [this](const std::string&, const std::string&, canvas::CanvasView::LinkAnswer answer) {
                // Only a result equal to "ok" counts as a yes; cancel or any other answer tells
                // the canvas not to link.
                ctx_.ui.showDialog("confirm",
                                   model::Json{{"title", canvas::kConfirmLinkTitle},
                                               {"body", canvas::kConfirmLinkText},
                                               {"detail", canvas::kConfirmLinkDetail},
                                               {"okLabel", canvas::kConfirmLinkButton},
                                               {"cancelLabel", "Cancel"}},
                                   [answer](const model::Json& result) { answer(result == "ok"); });
            });
        core::CommandHost& host = ctx_.commandHost;
        host.fit = [this](core::FitTarget target) {
            // Fitting works only while the canvas page is shown. Returning false tells the caller
            // that nothing was fitted.
            if (pages_->currentWidget() != canvasView_) return false;
            canvasView_->fit(target == core::FitTarget::Page ? canvas::FitMode::Page
                                                             : canvas::FitMode::Width);
            return true;
        };
        host.viewportSize = [this]() -> std::optional<core::ViewportSize> {
            // The size is the canvas widget's size in pixels.
            return core::ViewportSize{double(canvasView_->width()), double(canvasView_->height())};
        };
        host.systemClipboard = [this](const std::string& action) {
            return canvasView_->clipboardAction(action);
        };
        host.placeFiles = [this](std::vector<core::OpenedFile> files) { placeFiles(files); };
        host.showFrame = [this](const std::string& id) {
            // This is true only if the canvas page is shown and the view could show the frame with
            // that id.
            return pages_->currentWidget() == canvasView_ && canvasView_->showFrame(id);
        };
    }
    // showUiState runs again now that the chrome exists, so the ribbon, status bar and panels take
    // their visibility from the current state.
    showUiState(ctx_.ui.get());
    if (!ctx_.editor) return;
    if (ctx_.platform)
        unsubscribe_.push_back(
            ctx_.platform->onMenu([this](const std::string& id) { menuEvent(id); }));
    // The id of the shown publication is remembered, so the listener can tell an edit from a
    // switch to another publication.
    shownDocument_ = ctx_.editor->publication()->id;
    // On every editor change, the title, ribbon and status bar are updated at once. The panels and
    // menus follow after their timers.
    editorListener_ = ctx_.editor->subscribe([this] {
        refreshTitle();
        // 60 ms after another publication is shown, it is fitted into the view.
        if (ctx_.editor->publication()->id != shownDocument_) {
            if (ctx_.platform)
                unsubscribe_.push_back(
                    ctx_.platform->onMenu([this](const std::string& id) { menuEvent(id); }));
            shownDocument_ = ctx_.editor->publication()->id;
            fitLater();
        }
        if (ribbon_) ribbon_->refresh();
        if (status_) status_->refresh();
        panelTimer_.start();
        menuTimer_.start();
    });
    // The title and menus are built straight away rather than waiting for the first editor change
    // or the 150 ms timer.
    refreshTitle();
    rebuildMenus();
}

QString MainWindow::expectedTitle() const {
    if (!ctx_.session || !ctx_.editor) return q(ctx_.messages.message("app.name"));
    // The title style is chosen with the Mac check last, so on a Mac it overrides the web
    // fallback.
    core::TitleStyle style = core::TitleStyle::Desktop;
    if (ctx_.platform && ctx_.platform->kind() == "web") style = core::TitleStyle::Fallback;
    if (ctx_.isMac) style = core::TitleStyle::DesktopMac;
    return q(core::windowTitle(style, ctx_.session->displayName(), ctx_.editor->dirty()));
}

void MainWindow::refreshTitle() {
    if (!ctx_.session || !ctx_.editor) return;
    if (backstage_ && backstage_->isVisible()) backstage_->refresh();
    const std::string name = ctx_.session->displayName();
    const bool dirty = ctx_.editor->dirty();
    try {
        // The host's title is set before the window's own title; any exception from the platform
        // is swallowed.
        ctx_.platform->setWindowTitle(name, dirty);
    } catch (const std::exception&) {
        // A title that cannot be set is not worth interrupting the user for.
    }
    setWindowTitle(expectedTitle());
    // setWindowModified records the unsaved state on the window as well as in its title.
    setWindowModified(dirty);
    if (status_) status_->refresh();
}

void MainWindow::exportPdf() {
    // Nothing is exported while booting, while a dialog sheet is up, or when the editor, session
    // or platform is missing.
    if (!ctx_.editor || !ctx_.session || !ctx_.platform || ctx_.ui.get().boot || dialogShowing_)
        return;
    core::PdfExportFlow flow(core::PdfExportFlow::Parts{
        .editor = *ctx_.editor,
        .platform = *ctx_.platform,
        .notifier = ctx_.notifier,
        .messages = ctx_.messages,
        .fonts = ctx_.fonts.get(),
        .displayName = [this] { return ctx_.session->displayName(); },
    });
    flow.run();
}

void MainWindow::showUiState(const core::UiState& state) {
    if (state.boot) {
        pages_->setCurrentIndex(0);
        stageLabel_->setText(q(state.boot->stage));
        // The progress fraction is scaled to the bar's range of 0…1000.
        progress_->setValue(static_cast<int>(state.boot->progress * 1000));
        errorLabel_->setVisible(state.boot->error.has_value());
        if (state.boot->error) errorLabel_->setText(q(*state.boot->error));
    } else if (ctx_.editor && ctx_.canvas) {
        pages_->setCurrentWidget(canvasView_);
    } else {
        pages_->setCurrentWidget(canvas_);
    }
    // A fit is queued only on the step from booting to not booting. wasBooting_ holds the previous
    // state, so later state changes do not refit.
    if (!state.boot && wasBooting_ && ctx_.commands) {
        // The first publication is fitted once the chrome around the canvas has its size.
        fitLater();
    }
    wasBooting_ = state.boot.has_value();
    if (ribbon_) ribbon_->setVisible(!state.boot);
    if (status_) status_->setVisible(!state.boot);
    showPanels();
    if (ribbon_ && !state.boot) ribbon_->refresh();
    if (status_ && !state.boot) status_->refresh();
    showPalette(state.palette);
    // busy_ exists only after buildChrome, so the overlay is handled only once the chrome is
    // built.
    if (busy_) {
        busy_->setVisible(state.busy.has_value());
        if (state.busy) {
            busyLabel_->setText(q(*state.busy));
            const bool cancellable = ctx_.session && ctx_.session->importCancellable();
            busyCancel_->setVisible(cancellable);
            // The overlay is resized to the whole window and raised each time it is shown, so it
            // covers everything, including later-built widgets.
            busy_->setGeometry(rect());
            busy_->raise();
            // The focus stays on the overlay (its button, when there is one), so keys reach no
            // other widget.
            if (cancellable)
                busyCancel_->setFocus();
            else
                busy_->setFocus();
        }
    }
    // A changed recent-files list rebuilds the menus through the debounce timer.
    if (state.recent != lastRecent_) {
        lastRecent_ = state.recent;
        menuTimer_.start();
    }
    showToasts(state.toasts);
    // The save target and untitled name feed the title.
    refreshTitle();
    if (backstage_) {
        // The backstage is never shown while booting. When it hides, focus goes back to the canvas
        // if the canvas is visible.
        const bool shown = state.backstage && !state.boot;
        if (shown) backstage_->refresh();
        if (shown != backstage_->isVisible()) {
            backstage_->setVisible(shown);
            if (shown) {
                backstage_->raise();
                backstage_->setFocus();
            } else if (canvasView_->isVisible()) {
                canvasView_->setFocus();
            }
        }
    }
    // Dialogs are handled last, after the rest of the state is on screen.
    syncSheet(state);
}

void MainWindow::showToasts(const std::vector<core::Toast>& toasts) {
    // Bottom right, 16 px in and 40 px above the bottom, 8 px apart: an icon, the text and a
    // close button each.
    while (QLayoutItem* item = toastLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeColors& colors = colorsFor(ctx_.appearance.get().theme);
    for (const core::Toast& toast : toasts) {
        const char* edge = colors.accent;
        QString icon = QStringLiteral("ℹ");
        // The comma operator sets both the edge colour and the icon. The three kind checks are
        // exclusive, and info keeps the accent colour and the "ℹ" icon.
        if (toast.kind == core::ToastKind::Error) edge = kDanger, icon = QStringLiteral("⚠");
        if (toast.kind == core::ToastKind::Warning) edge = kWarning, icon = QStringLiteral("⚠");
        if (toast.kind == core::ToastKind::Success) edge = kSuccess, icon = QStringLiteral("✓");
        auto* box = new QFrame(toastArea_);
        box->setAccessibleName(QString::fromLatin1(core::toastKindName(toast.kind)));
        box->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2;"
                                          " border-left: 4px solid %3; border-radius: 6px; }"
                                          "QLabel, QToolButton { color: %4; border: none; }")
                               .arg(colors.elevated, colors.border, edge, colors.text));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(10, 8, 6, 8);
        auto* symbol = new QLabel(icon, box);
        symbol->setStyleSheet(QStringLiteral("color: %1;").arg(edge));
        row->addWidget(symbol, 0, Qt::AlignTop);
        auto* label = new QLabel(q(toast.text), box);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        auto* close = new QToolButton(box);
        close->setText(QStringLiteral("✕"));
        close->setAccessibleName(QStringLiteral("Close"));
        close->setFocusPolicy(Qt::NoFocus);
        connect(close, &QToolButton::clicked, this,
                [this, id = toast.id] { ctx_.notifier.dismiss(id); });
        row->addWidget(close, 0, Qt::AlignTop);
        toastLayout_->addWidget(box);
    }
    toastArea_->setVisible(!toasts.empty());
    if (!toasts.empty()) {
        const int width = 380;
        toastArea_->setFixedWidth(width);
        toastArea_->adjustSize();
        // The area is placed from the window's size. In a 1200 × 800 window with 100 px of toasts,
        // it sits at x = 1200 − 380 − 16 = 804 and y = 800 − 40 − 100 = 660.
        toastArea_->move(this->width() - width - 16, this->height() - 40 - toastArea_->height());
        toastArea_->raise();
    }
}

void MainWindow::buildPanels(QVBoxLayout* column) {
    // The workspace row: the pages panel, the canvas area and the right-hand panel.
    auto* row = new QWidget(centralWidget());
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    // replaceWidget returns the layout item that held pages_, which is deleted here; pages_ itself
    // is then added to the row.
    delete column->replaceWidget(pages_, row);
    pagesPanel_ = new PagesPanel(ctx_, row);
    rowLayout->addWidget(pagesPanel_);
    rowLayout->addWidget(pages_, 1);
    sidePanel_ = new QTabWidget(row);
    sidePanel_->setObjectName(QStringLiteral("rightPanel"));
    // The right-hand panel has a fixed width of 292 px, so the canvas area takes all the remaining
    // space.
    sidePanel_->setFixedWidth(292);
    sidePanel_->setFocusPolicy(Qt::NoFocus);
    formatPanel_ = new FormatPanel(ctx_, sidePanel_);
    // The zero point is asked of the canvas view each time the format panel needs it, so it
    // follows changes made on the canvas.
    formatPanel_->setZeroPoint([this] { return canvasView_->zeroPoint(); });
    sidePanel_->addTab(formatPanel_, q(ctx_.messages.message("panel.format")));
    // The styles and swatches panels are wrapped in scroll areas, while the format panel is itself
    // a scroll area and is added as it is.
    const auto scrolled = [this](QWidget* panel) {
        auto* scroll = new QScrollArea(sidePanel_);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(panel);
        return scroll;
    };
    stylesPanel_ = new StylesPanel(ctx_);
    sidePanel_->addTab(scrolled(stylesPanel_), q(ctx_.messages.message("panel.styles")));
    swatchesPanel_ = new SwatchesPanel(ctx_);
    sidePanel_->addTab(scrolled(swatchesPanel_), q(ctx_.messages.message("panel.swatches")));
    // refreshPanels refreshes only the current tab, so switching tabs has to refresh the tab just
    // shown.
    connect(sidePanel_, &QTabWidget::currentChanged, this, [this] { refreshPanels(); });
    rowLayout->addWidget(sidePanel_);
    column->insertWidget(1, row, 1);
    // The measurement bar is a child of the page stack, so it sits over the canvas area rather
    // than in the column.
    measurementBar_ = new MeasurementBar(ctx_, pages_);
    measurementBar_->setZeroPoint([this] { return canvasView_->zeroPoint(); });
    panelTimer_.setSingleShot(true);
    // Panels follow the editor a moment after the canvas, so typing is drawn first.
    panelTimer_.setInterval(30);
    connect(&panelTimer_, &QTimer::timeout, this, [this] { refreshPanels(); });
    // The QPointer guards the callback, which stays registered with the settings.
    ctx_.settings.onChange([window = QPointer<MainWindow>(this)](const core::Settings&) {
        if (window) window->showPanels();
    });
}

void MainWindow::showPanels() {
    if (!pagesPanel_) return;
    const bool booting = ctx_.ui.get().boot.has_value();
    const core::Settings& settings = ctx_.settings.current();
    pagesPanel_->setVisible(!booting && settings.leftPanelOpen);
    sidePanel_->setVisible(!booting && settings.rightPanelOpen);
    // The measurement bar is shown only on the canvas page, never over the placeholder or the
    // splash.
    measurementBar_->setVisible(!booting && settings.measurementBar &&
                                pages_->currentWidget() == canvasView_);
    refreshPanels();
}

void MainWindow::fitLater() {
    // fitsPending_ counts queued fits so that settled() is false until each one has run. For
    // example, two quick document switches make it 2 until both timers fire.
    ++fitsPending_;
    QTimer::singleShot(60, this, [this] {
        --fitsPending_;
        if (ctx_.commands) ctx_.commands->execute("view.fitPage");
    });
}

bool MainWindow::settled() const {
    const core::UiState& state = ctx_.ui.get();
    // The window counts as settled only when nothing is booting, busy, queued for a fit, waiting
    // on the panel timer, or importing.
    return !state.boot && !state.busy && fitsPending_ == 0 && !panelTimer_.isActive() &&
           !(ctx_.session && ctx_.session->importRunning());
}

void MainWindow::finishPendingWork() {
    // Panel refresh and thumbnail rendering run immediately instead of waiting for their timers.
    refreshPanels();
    if (pagesPanel_ && pagesPanel_->isVisible()) pagesPanel_->renderQueuedThumbnails();
}

void MainWindow::refreshPanels() {
    // Before buildPanels, and during boot, there are no panels to refresh.
    if (!pagesPanel_ || !ctx_.editor || ctx_.ui.get().boot) return;
    if (pagesPanel_->isVisible()) pagesPanel_->refresh();
    if (sidePanel_->isVisible()) {
        if (sidePanel_->currentWidget() == formatPanel_) formatPanel_->refresh();
        // The styles and swatches tabs are recognised by position, 1 and 2, because they sit
        // inside scroll areas and are not the tab widgets themselves.
        if (sidePanel_->currentIndex() == 1) stylesPanel_->refresh();
        if (sidePanel_->currentIndex() == 2) swatchesPanel_->refresh();
    }
    if (measurementBar_->isVisible()) measurementBar_->refresh();
}

void MainWindow::buildChrome() {
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    ribbon_ = new Ribbon(ctx_, centralWidget());
    // The ribbon goes in at index 0 above the pages. buildPanels then swaps the pages for the
    // workspace row, and the status bar is appended last.
    column->insertWidget(0, ribbon_);
    buildPanels(column);
    status_ = new StatusBar(ctx_, centralWidget());
    column->addWidget(status_);
    const core::LabelLookup labels = [this](const std::string& key) -> std::optional<std::string> {
        // The messages lookup treats text equal to its own key as missing. The lookup then yields
        // nothing, and the menu builders fall back to their own labels.
        const std::string text = ctx_.messages.message(key);
        if (text == key) return std::nullopt;
        return text;
    };
    palette_ = new CommandPalette(
        *ctx_.commands, ctx_.isMac, labels, [this](const std::string& id) { menuEvent(id); },
        [this] { ctx_.ui.set([](core::UiState& s) { s.palette = false; }); }, this);
    palette_->hide();
    busy_ = new QWidget(this);
    busy_->setObjectName(QStringLiteral("busyOverlay"));
    busy_->setAttribute(Qt::WA_StyledBackground);
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->addStretch(1);
    // An endless progress bar stands for the spinner.
    auto* spinner = new QProgressBar(busy_);
    // A range of 0…0 makes the bar run as an endless busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(160, 6);
    busyColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    busyLabel_ = new QLabel(busy_);
    busyLabel_->setAlignment(Qt::AlignCenter);
    busyColumn->addWidget(busyLabel_);
    // Shown while the running operation can be stopped (an import); Escape does the same.
    busyCancel_ = new QPushButton(q(ctx_.messages.message("busy.cancel")), busy_);
    busyCancel_->setObjectName(QStringLiteral("busyCancel"));
    busyCancel_->setAccessibleName(busyCancel_->text());
    connect(busyCancel_, &QPushButton::clicked, this, [this] {
        if (ctx_.session) ctx_.session->cancelImport();
    });
    busyColumn->addWidget(busyCancel_, 0, Qt::AlignHCenter);
    busyColumn->addStretch(1);
    busy_->hide();
    backstage_ = new Backstage(ctx_, centralWidget());
    backstage_->hide();
    // The ribbon is refreshed on each settings change.
    ctx_.settings.onChange([this](const core::Settings&) {
        if (ribbon_) ribbon_->refresh();
    });
    // The canvas first makes the item under the pointer the selection, then the menu for the
    // editor's state opens at the pointer.
    canvasView_->setContextMenu([this](QPoint at, const std::string&) {
        if (!ctx_.commands) return;
        QMenu menu(this);
        menu.setAccessibleName(QStringLiteral("Context menu"));
        // The menu is built from the command registry at the moment it opens; exec() blocks until
        // it closes.
        fillQtMenu(&menu, core::buildContextMenu(*ctx_.commands, ctx_.isMac));
        menu.exec(at);
    });
}

void MainWindow::rebuildMenus() {
    if (!ctx_.commands) return;
    const core::LabelLookup labels = [this](const std::string& key) -> std::optional<std::string> {
        const std::string text = ctx_.messages.message(key);
        if (text == key) return std::nullopt;
        return text;
    };
    const std::vector<core::Menu> menus =
        core::buildAppMenu(*ctx_.commands, ctx_.ui.get().recent, ctx_.isMac, labels);
    const model::Json native = core::nativeMenuSpec(menus, *ctx_.commands);
    const std::string spec = native.dump();
    // The serialized spec is compared with the last one, so editor changes that leave every menu
    // entry the same cost only the build and the dump, not a menu rebuild.
    if (spec == lastMenuSpec_) return;
    lastMenuSpec_ = spec;
    // With a native menu bar the host shows the description (and reports choices as "menu"
    // events); otherwise the window draws the menus itself.
    if (ctx_.platform && ctx_.platform->hasNativeMenu()) {
        ctx_.platform->setAppMenu(native);
        return;
    }
    QMenuBar* bar = menuBar();
    bar->clear();
    bar->setAccessibleName(QStringLiteral("Application menu"));
    for (const core::Menu& menu : menus) {
        const std::string key = "menu." + menu.id;
        std::string title = ctx_.messages.message(key);
        // A menu title with no message of its own keeps the label given by the menu model.
        if (title == key) title = menu.label;
        fillQtMenu(bar->addMenu(q(title)), menu.items);
    }
}

void MainWindow::showNativeMenu(const model::Json& menus,
                                std::function<void(const std::string&)> choose) {
    menuBar()->setAccessibleName(QStringLiteral("Application menu"));
    fillMenuBar(menuBar(), menus, choose, [this](const std::string& which) {
        // Standard edit actions go to a focused line edit first. Cut, copy and paste otherwise go
        // to the canvas. Anything else runs as "edit." plus the action name, so "undo" runs
        // "edit.undo".
        if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
            if (which == "cut") field->cut();
            if (which == "copy") field->copy();
            if (which == "paste") field->paste();
            if (which == "undo") field->undo();
            if (which == "redo") field->redo();
            if (which == "selectAll") field->selectAll();
            return;
        }
        if (which == "cut" || which == "copy" || which == "paste") {
            canvasView_->clipboardAction(which);
            return;
        }
        if (ctx_.commands) ctx_.commands->execute("edit." + which);
    });
}

void MainWindow::fillQtMenu(QMenu* menu, const std::vector<core::MenuNode>& items) {
    for (const core::MenuNode& node : items) {
        switch (node.kind) {
        case core::MenuNode::Kind::Separator:
            menu->addSeparator();
            break;
        case core::MenuNode::Kind::Submenu:
            // Submenus are filled by recursion, to any depth.
            fillQtMenu(menu->addMenu(q(node.label)), node.items);
            break;
        case core::MenuNode::Kind::Command: {
            // The shortcut is shown, not registered: keys go through the dispatcher.
            QString text = q(node.label);
            // The tab makes Qt draw the shortcut text in the menu's right-hand column without
            // binding the key.
            if (!node.shortcut.empty()) text += QStringLiteral("\t") + q(node.shortcut);
            QAction* action = menu->addAction(text);
            action->setEnabled(node.enabled);
            // An item is checkable only when the node carries a checked value.
            if (node.checked) {
                action->setCheckable(true);
                action->setChecked(*node.checked);
            }
            // The id is copied into the lambda because the node does not outlive this loop.
            connect(action, &QAction::triggered, this, [this, id = node.id] { menuEvent(id); });
            break;
        }
        }
    }
}

void MainWindow::menuEvent(const std::string& id) {
    // While busy, every menu choice is dropped.
    if (ctx_.ui.get().busy || !ctx_.commands) return;
    if (id.rfind("file.openRecent:", 0) == 0) {
        // The prefix "file.openRecent:" is 16 characters, so substr(16) is the path that follows
        // it.
        if (ctx_.session) ctx_.session->openPath(id.substr(16), core::SkipConfirm::No);
        return;
    }
    if (id == "file.clearRecent") {
        if (ctx_.platform) ctx_.platform->clearRecentFiles();
        if (ctx_.session) ctx_.session->refreshRecent();
        return;
    }
    if (id == "file.noRecent") return;
    // Undo, redo and select all act on an interface text field that has the focus.
    if (auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget())) {
        if (id == "edit.undo") return field->undo();
        if (id == "edit.redo") return field->redo();
        if (id == "edit.selectAll") return field->selectAll();
    }
    // A native accelerator may report the same press as a key and as a menu event.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // If the same command ran from a key press less than 250 ms ago, this menu event is the echo
    // of that press and is dropped. The time is then recorded for the mirror check in
    // keyPressEvent.
    if (id == lastKeyCommand_ && now - lastKeyCommandAt_ < 250) return;
    lastMenuCommand_ = id;
    lastMenuCommandAt_ = now;
    if (id == "edit.cut" || id == "edit.copy" || id == "edit.paste") {
        // Dropping the "edit." prefix (5 characters) leaves "cut", "copy" or "paste" for the
        // canvas.
        canvasView_->clipboardAction(id.substr(5));
        return;
    }
    ctx_.commands->execute(id);
}

void MainWindow::showPalette(bool shown) {
    if (!palette_) return;
    if (shown && !palette_->isVisible()) {
        palette_->reset();
        // The palette is centred horizontally, 80 px below the window's top, and reset before each
        // opening.
        palette_->move((width() - palette_->width()) / 2, 80);
        palette_->show();
        palette_->raise();
        palette_->field()->setFocus();
    } else if (!shown && palette_->isVisible()) {
        palette_->hide();
        // When the palette hides, focus returns to the canvas.
        canvasView_->setFocus();
    }
}

void MainWindow::placeFiles(const std::vector<core::OpenedFile>& files,
                            std::optional<model::Point> at) {
    // Files go to the importer registered for their name (pictures to the picture importer).
    for (std::size_t n = 0; n < files.size(); ++n) {
        const core::OpenedFile& file = files[n];
        const core::Importer* importer =
            ctx_.commands ? ctx_.commands->importerFor(file.name) : nullptr;
        if (!importer || !importer->import) {
            // A file with no importer is logged and reported, and the remaining files are still
            // placed.
            core::logLine("[canvas] no importer for " + file.name);
            ctx_.notifier.notify("No importer for “" + file.name + "”.", core::ToastKind::Warning);
            continue;
        }
        std::optional<model::Point> point;
        // With a drop point, each file is offset 12 units further down and right than the one
        // before, so the third file (n = 2) lands at the point plus (24, 24) rather than on top of
        // the others.
        if (at) point = model::Point{at->x + 12.0 * double(n), at->y + 12.0 * double(n)};
        try {
            const core::ContentImportResult result =
                importer->import(*ctx_.editor, file.bytes, file.name, point);
            if (!result.warnings.empty()) {
                std::string text = file.name + ": ";
                for (std::size_t i = 0; i < result.warnings.size(); ++i)
                    text += (i ? " · " : "") + result.warnings[i];
                ctx_.notifier.notify(text, core::ToastKind::Warning);
            }
        } catch (const std::exception& error) {
            core::logLine("[canvas] import of " + file.name + " failed");
            ctx_.notifier.notify("Could not import “" + file.name + "”: " + error.what(),
                                 core::ToastKind::Error);
        }
    }
}

void MainWindow::dropFiles(std::vector<core::OpenedFile> files, std::optional<model::Point> at) {
    if (!ctx_.editor || files.empty()) return;
    // If every dropped file has an importer, all of them are placed on the page as content.
    const bool allImport =
        ctx_.commands && std::all_of(files.begin(), files.end(), [this](const auto& file) {
            return ctx_.commands->importerFor(file.name) != nullptr;
        });
    if (allImport) return placeFiles(files, at);
    // The window's part of the drop.
    if (ctx_.ui.get().busy || (ctx_.session && ctx_.session->importRunning())) {
        ctx_.notifier.notify(ctx_.messages.message("toast.busy"), core::ToastKind::Warning);
        return;
    }
    // Only the first file that opens as a publication is opened. The other files are only counted
    // for the notice below.
    const auto document = std::find_if(files.begin(), files.end(), [this](const auto& file) {
        return ctx_.session && ctx_.session->opensAsPublication(file.name);
    });
    // With no publication among the files, they all go to placeFiles, which warns about the ones
    // it cannot import.
    if (document == files.end()) return placeFiles(files, at);
    const std::size_t others = files.size() - 1;
    // Confirmation is asynchronous. The file is moved into the mutable lambda so that it can be
    // moved again into openFile.
    ctx_.session->confirmUnsaved([this, file = std::move(*document), others](bool proceed) mutable {
        if (!proceed) return;
        const std::string name = file.name;
        // The notice about ignored files appears only if the open succeeded and other files were
        // dropped, with n set to their count.
        if (ctx_.session->openFile(std::move(file)) && others > 0)
            ctx_.notifier.notify(
                ctx_.messages.message("toast.dropOneDocument",
                                      {{"name", name}, {"n", std::to_string(others)}}),
                core::ToastKind::Info);
    });
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Keys no widget used run the command they stand for: first as the keyboard layout names
    // them, then by the physical key. Cut, copy and paste stay with the focused widget.
    const core::UiState& ui = ctx_.ui.get();
    // While busy only Escape gets through: it stops an import that can be stopped. Nothing else
    // runs.
    if (ui.busy) {
        if (event->key() == Qt::Key_Escape && ctx_.session) ctx_.session->cancelImport();
        event->accept();
        return;
    }
    // Without commands, during boot, or while a dialog sheet is up, keys get Qt's default
    // handling.
    if (!ctx_.commands || ui.boot || dialogShowing_) return QMainWindow::keyPressEvent(event);
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Alt counts as a command modifier along with Control and Meta.
    const bool commandModifier = mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    QWidget* focused = QApplication::focusWidget();
    const bool inField = qobject_cast<QLineEdit*>(focused) || qobject_cast<QTextEdit*>(focused) ||
                         qobject_cast<QAbstractSpinBox*>(focused);
    const int k = event->key();
    const bool special = (k >= Qt::Key_F1 && k <= Qt::Key_F35) || k == Qt::Key_Escape ||
                         k == Qt::Key_PageUp || k == Qt::Key_PageDown;
    // Text fields keep every key. The backstage and canvas text editing keep unmodified keys, but
    // while editing text, function keys, Escape, Page Up and Page Down still reach commands.
    if (inField || (ui.backstage && !commandModifier) ||
        (ctx_.editor && ctx_.editor->isEditingText() && !commandModifier && !special))
        return QMainWindow::keyPressEvent(event);
    const core::KeyEvent key = canvas::toKeyEvent(*event);
    core::KeyEvent layoutOnly = key;
    // With the physical code cleared, the first lookup matches only the key the layout produces.
    // The second lookup, with the code kept, finds the rest.
    layoutOnly.code.clear();
    const core::MatchOptions options{.skipDisabled = true};
    const core::Command* command = ctx_.commands->commandForKey(layoutOnly, ctx_.isMac, options);
    if (!command) command = ctx_.commands->commandForKey(key, ctx_.isMac, options);
    if (!command || command->id == "edit.cut" || command->id == "edit.copy" ||
        command->id == "edit.paste")
        return QMainWindow::keyPressEvent(event);
    // The event is accepted before the echo check, so a press that is dropped as a menu echo is
    // not passed on either.
    event->accept();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // This mirrors the check in menuEvent: a key press arriving within 250 ms of the same menu
    // command is dropped.
    if (command->id == lastMenuCommand_ && now - lastMenuCommandAt_ < 250) return;
    lastKeyCommand_ = command->id;
    lastKeyCommandAt_ = now;
    ctx_.commands->execute(command->id);
}

void MainWindow::syncSheet(const core::UiState& state) {
    // 1. No dialog: the sheet shown (if any) goes. 2. The dialog shown already: nothing to do.
    // 3. Another dialog: its sheet replaces the one shown, from the event loop rather than from
    //    inside the store's notification; a dialog without a sheet is answered with null so the
    //    caller does not wait forever.
    if (!state.dialog) {
        sheets_->closeSheet();
        dialogShowing_ = false;
        return;
    }
    // The key joins the id with the serialized props, so the same dialog with changed props counts
    // as another dialog.
    const std::string key = state.dialog->id + state.dialog->props.dump();
    if (sheets_->sheet() && sheets_->key() == key) return;
    // dialogShowing_ is set at once, so keys and PDF export stop before the deferred sheet
    // appears.
    dialogShowing_ = true;
    QTimer::singleShot(0, this, [this, key] {
        const auto& dialog = ctx_.ui.get().dialog;
        // The state is checked again when the timer fires, because the dialog may have closed or
        // changed in the meantime.
        if (!dialog || dialog->id + dialog->props.dump() != key) return;
        if (sheets_->sheet() && sheets_->key() == key) return;
        showDialog(*dialog);
    });
}

void MainWindow::showDialog(const core::DialogState& dialog) {
    Sheet* sheet = makeSheet(ctx_, dialog);
    if (!sheet) {
        sheets_->closeSheet();
        dialogShowing_ = false;
        ctx_.ui.closeDialog(nullptr);
        return;
    }
    // The sheet's result, whatever it is, is handed to the UI store as the dialog's answer.
    sheet->finished = [this](const model::Json& result) { ctx_.ui.closeDialog(result); };
    sheets_->showSheet(sheet, dialog.id + dialog.props.dump());
}

void MainWindow::applyAppearance(const core::Appearance& appearance) {
    // The whole application takes the palette, so popups and dialogs follow the theme too.
    QApplication::setPalette(themePalette(colorsFor(appearance.theme)));
    setStyleSheet(windowStyleSheet(colorsFor(appearance.theme)));
    canvas_->setDark(appearance.theme == "dark");
    const ThemeColors& colors = colorsFor(appearance.theme);
    canvasView_->setPasteboardColor(QColor(colors.canvasArea));
    canvasView_->setRulerColors(
        {QColor(colors.chrome), QColor(colors.mutedText), QColor(colors.border)});
    // The text direction of the appearance sets the whole window's layout direction.
    setLayoutDirection(appearance.direction == core::TextDirection::Rtl ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
    // The ribbon's icons are drawn in the theme's colours.
    if (ribbon_) ribbon_->refresh();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == canvasView_ && status_) {
        if (event->type() == QEvent::MouseMove) {
            const QPointF at = static_cast<QMouseEvent*>(event)->position();
            const auto& placements = canvasView_->viewport().placements();
            std::optional<model::Point> page;
            // The first placement is taken, then replaced by the active page's placement if there
            // is one. The pointer is therefore read in the active page's coordinates, or in the
            // first page's.
            for (const canvas::PagePlacement& p : placements)
                if (!page || (ctx_.editor && p.pageIndex == ctx_.editor->view().activePage))
                    page = canvasView_->viewport().viewToPage({at.x(), at.y()}, p);
            status_->setPointer(page);
        } else if (event->type() == QEvent::Leave) {
            // When the pointer leaves the canvas, the status bar's position readout is cleared.
            status_->setPointer(std::nullopt);
        }
    }
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        // A system palette change re-applies the theme and language through the context.
        ctx_.applyThemeAndLanguage();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a session, the window closes at once. A confirmed close passes through here on its
    // second round.
    if (closeConfirmed_ || !ctx_.session) {
        event->accept();
        return;
    }
    // The first close is refused while unsaved changes are checked. On a yes, the flag is set and
    // close() runs again from the event loop, where it is accepted.
    event->ignore();
    ctx_.session->confirmUnsaved([this](bool passes) {
        if (!passes) return;
        closeConfirmed_ = true;
        QTimer::singleShot(0, this, &QWidget::close);
    });
}

} // namespace pagora::ui
