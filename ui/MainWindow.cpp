#include "ui/MainWindow.h"

#include "canvas/CanvasView.h"
#include "canvas/FrameLinking.h"
#include "canvas/KeyInput.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Theme colours (light, dark) of the window's chrome.
struct ThemeColors {
    const char* background;
    const char* chrome;
    const char* canvasArea;
    const char* text;
    const char* mutedText;
    const char* border;
    const char* accent;
};

constexpr ThemeColors kLight{"#f3f4f7", "#fbfbfc", "#dfe2e8", "#1d2330",
                             "#646c7c", "#dde0e6", "#3b5bdb"};
constexpr ThemeColors kDark{"#1b1e24", "#23262d", "#141619", "#e6e8ec",
                            "#a0a6b2", "#353a44", "#6d8bff"};
constexpr const char* kDanger = "#e03131";
constexpr const char* kWarning = "#e8590c";
constexpr const char* kSuccess = "#2f9e44";

const ThemeColors& colorsFor(const std::string& theme) {
    return theme == "dark" ? kDark : kLight;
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

void CanvasPlaceholder::paintEvent(QPaintEvent*) {
    const ThemeColors& colors = dark_ ? kDark : kLight;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(colors.canvasArea));

    // A page symbol: a sheet with a folded corner and three text lines.
    const QPointF centre = rect().center();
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
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top()),
                     QPointF(sheet.right() - fold, sheet.top() + fold));
    painter.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold),
                     QPointF(sheet.right(), sheet.top() + fold));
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

    pages_ = new QStackedWidget(this);
    setCentralWidget(pages_);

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
    canvasView_ = new canvas::CanvasView(pages_);
    pages_->addWidget(canvasView_);

    // Notifications float over the bottom of the window.
    toastArea_ = new QWidget(this);
    toastArea_->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    toastLayout_ = new QVBoxLayout(toastArea_);
    toastLayout_->setContentsMargins(0, 0, 0, 0);
    toastLayout_->setSpacing(6);
    toastArea_->hide();

    statusBar()->setSizeGripEnabled(false);

    unsubscribe_.push_back(ctx_.ui.subscribe([this](const core::UiState& s) { showUiState(s); }));
    unsubscribe_.push_back(ctx_.appearance.subscribe(
        [this](const core::Appearance& appearance) { applyAppearance(appearance); }));
    applyAppearance(ctx_.appearance.get());
    showUiState(ctx_.ui.get());
    QCoreApplication::instance()->installEventFilter(this);
}

MainWindow::~MainWindow() {
    for (auto& unsubscribe : unsubscribe_)
        unsubscribe();
    if (editorListener_ && ctx_.editor) ctx_.editor->unsubscribe(editorListener_);
}

void MainWindow::bootFinished() {
    if (ctx_.editor && ctx_.canvas) {
        canvasView_->setEditor(ctx_.editor, ctx_.fonts);
        canvasView_->setMac(ctx_.isMac);
        canvasView_->setWarn([this](const std::string& text) {
            ctx_.notifier.notify(text, core::ToastKind::Warning);
        });
        canvasView_->setPlaceFiles(
            [this](std::vector<core::OpenedFile> files) { placeFiles(files); });
        const auto objectSettings = [view = QPointer<canvas::CanvasView>(canvasView_)](
                                        const core::Settings& s) {
            if (!view) return;
            view->setObjectSettings({s.nudgeFine, s.nudgeNormal, s.nudgeCoarse}, s.snapTolerance,
                                    model::anchorFromId(s.anchor).value_or(model::Anchor::TopLeft));
        };
        objectSettings(ctx_.settings.current());
        ctx_.settings.onChange(objectSettings);
        canvasView_->setToolCursor([this](const std::string& id) {
            const core::Tool* tool = ctx_.commands ? ctx_.commands->tool(id) : nullptr;
            return tool ? tool->cursor : std::string();
        });
        canvasView_->setLinkRefused([this](const std::string& reason) {
            ctx_.notifier.notify(canvas::linkRefusedText(reason), core::ToastKind::Warning);
        });
        canvasView_->setConfirmLink([this](const std::string&, const std::string&) {
            return QMessageBox::question(this, q(ctx_.messages.message("app.name")),
                                         QString::fromUtf8(canvas::kConfirmLinkText)) ==
                   QMessageBox::Yes;
        });
        core::CommandHost& host = ctx_.commandHost;
        host.fit = [this](core::FitTarget target) {
            if (pages_->currentWidget() != canvasView_) return false;
            canvasView_->fit(target == core::FitTarget::Page ? canvas::FitMode::Page
                                                             : canvas::FitMode::Width);
            return true;
        };
        host.viewportSize = [this]() -> std::optional<core::ViewportSize> {
            return core::ViewportSize{double(canvasView_->width()), double(canvasView_->height())};
        };
        host.systemClipboard = [this](const std::string& action) {
            return canvasView_->clipboardAction(action);
        };
        host.placeFiles = [this](std::vector<core::OpenedFile> files) { placeFiles(files); };
    }
    showUiState(ctx_.ui.get());
    if (!ctx_.editor) return;
    editorListener_ = ctx_.editor->subscribe([this] { refreshTitle(); });
    refreshTitle();
}

QString MainWindow::expectedTitle() const {
    if (!ctx_.session || !ctx_.editor) return q(ctx_.messages.message("app.name"));
    core::TitleStyle style = core::TitleStyle::Desktop;
    if (ctx_.platform && ctx_.platform->kind() == "web") style = core::TitleStyle::Fallback;
    if (ctx_.isMac) style = core::TitleStyle::DesktopMac;
    return q(core::windowTitle(style, ctx_.session->displayName(), ctx_.editor->dirty()));
}

void MainWindow::refreshTitle() {
    if (!ctx_.session || !ctx_.editor) return;
    const std::string name = ctx_.session->displayName();
    const bool dirty = ctx_.editor->dirty();
    try {
        ctx_.platform->setWindowTitle(name, dirty);
    } catch (const std::exception&) {
        // A title that cannot be set is not worth interrupting the user for.
    }
    setWindowTitle(expectedTitle());
    setWindowModified(dirty);
    statusBar()->showMessage(q(ctx_.messages.message(dirty ? "status.unsaved" : "status.saved")));
}

void MainWindow::exportPdf() {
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
        progress_->setValue(static_cast<int>(state.boot->progress * 1000));
        errorLabel_->setVisible(state.boot->error.has_value());
        if (state.boot->error) errorLabel_->setText(q(*state.boot->error));
    } else if (ctx_.editor && ctx_.canvas) {
        pages_->setCurrentWidget(canvasView_);
    } else {
        pages_->setCurrentWidget(canvas_);
    }
    showToasts(state.toasts);
    // The save target and untitled name feed the title.
    refreshTitle();
    if (state.dialog && !dialogShowing_) {
        dialogShowing_ = true;
        // Shown from the event loop, not from inside the store's notification.
        QTimer::singleShot(0, this, [this] {
            if (ctx_.ui.get().dialog) {
                showDialog(*ctx_.ui.get().dialog);
            } else {
                dialogShowing_ = false;
            }
        });
    }
}

void MainWindow::showToasts(const std::vector<core::Toast>& toasts) {
    while (QLayoutItem* item = toastLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ThemeColors& colors = colorsFor(ctx_.appearance.get().theme);
    for (const core::Toast& toast : toasts) {
        const char* edge = colors.accent;
        if (toast.kind == core::ToastKind::Error) edge = kDanger;
        if (toast.kind == core::ToastKind::Warning) edge = kWarning;
        if (toast.kind == core::ToastKind::Success) edge = kSuccess;
        auto* label = new QLabel(q(toast.text), toastArea_);
        label->setWordWrap(true);
        label->setAccessibleName(QString::fromLatin1(core::toastKindName(toast.kind)));
        label->setStyleSheet(QStringLiteral("background: %1; color: %2; border: 1px solid %3;"
                                            "border-left: 4px solid %4; border-radius: 6px;"
                                            "padding: 8px 12px;")
                                 .arg(colors.chrome, colors.text, colors.border, edge));
        toastLayout_->addWidget(label);
    }
    toastArea_->setVisible(!toasts.empty());
    if (!toasts.empty()) {
        const int width = 420;
        toastArea_->setFixedWidth(width);
        toastArea_->adjustSize();
        toastArea_->move((this->width() - width) / 2,
                         this->height() - statusBar()->height() - toastArea_->height() - 16);
        toastArea_->raise();
    }
}

void MainWindow::placeFiles(const std::vector<core::OpenedFile>& files) {
    // Files go to the importer registered for their name; pictures are placed once the picture
    // importers exist.
    for (const core::OpenedFile& file : files) {
        const core::Importer* importer =
            ctx_.commands ? ctx_.commands->importerFor(file.name) : nullptr;
        if (!importer || !importer->import) {
            ctx_.notifier.notify("No importer for “" + file.name + "”.", core::ToastKind::Warning);
            continue;
        }
        try {
            const core::ContentImportResult result =
                importer->import(*ctx_.editor, file.bytes, file.name, std::nullopt);
            if (!result.warnings.empty()) {
                std::string text = file.name + ": ";
                for (std::size_t i = 0; i < result.warnings.size(); ++i)
                    text += (i ? " · " : "") + result.warnings[i];
                ctx_.notifier.notify(text, core::ToastKind::Warning);
            }
        } catch (const std::exception& error) {
            ctx_.notifier.notify("Could not import “" + file.name + "”: " + error.what(),
                                 core::ToastKind::Error);
        }
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Keys no widget used run the command they stand for: first as the keyboard layout names
    // them, then by the physical key. Cut, copy and paste stay with the focused widget.
    if (!ctx_.commands || ctx_.ui.get().boot || dialogShowing_)
        return QMainWindow::keyPressEvent(event);
    const core::KeyEvent key = canvas::toKeyEvent(*event);
    core::KeyEvent layoutOnly = key;
    layoutOnly.code.clear();
    const core::MatchOptions options{.skipDisabled = true};
    const core::Command* command = ctx_.commands->commandForKey(layoutOnly, ctx_.isMac, options);
    if (!command) command = ctx_.commands->commandForKey(key, ctx_.isMac, options);
    if (!command || command->id == "edit.cut" || command->id == "edit.copy" ||
        command->id == "edit.paste")
        return QMainWindow::keyPressEvent(event);
    event->accept();
    ctx_.commands->execute(command->id);
}

void MainWindow::showDialog(const core::DialogState& dialog) {
    if (dialog.id == "exportPdf") {
        // Until the export dialog exists, the export runs with its defaults.
        dialogShowing_ = false;
        ctx_.ui.closeDialog(nullptr);
        exportPdf();
        return;
    }
    if (dialog.id == "confirm") {
        showConfirm(dialog.props);
        return;
    }
    if (dialog.id != core::kConfirmUnsavedDialog) {
        // Dialogs of other parts are not built yet; answer so the caller does not wait forever.
        dialogShowing_ = false;
        ctx_.ui.closeDialog(nullptr);
        return;
    }
    const model::Json& props = dialog.props;
    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(q(props.value("title", "")));
    box.setText(q(props.value("body", "")));
    box.setInformativeText(q(props.value("hint", "")));
    std::vector<std::pair<QAbstractButton*, std::string>> answers;
    for (const model::Json& button : props.value("buttons", model::Json::array())) {
        const std::string id = button.value("id", "");
        QMessageBox::ButtonRole role = QMessageBox::RejectRole;
        if (id == core::kAnswerSave) role = QMessageBox::AcceptRole;
        if (id == core::kAnswerDontSave) role = QMessageBox::DestructiveRole;
        answers.emplace_back(box.addButton(q(button.value("label", id)), role), id);
        if (id == core::kAnswerSave)
            box.setDefaultButton(static_cast<QPushButton*>(answers.back().first));
        if (id == core::kAnswerCancel) box.setEscapeButton(answers.back().first);
    }
    box.exec();
    model::Json answer = nullptr;
    for (const auto& [button, id] : answers) {
        if (box.clickedButton() == button) answer = id;
    }
    dialogShowing_ = false;
    ctx_.ui.closeDialog(answer);
}

void MainWindow::showConfirm(const model::Json& props) {
    QMessageBox box(this);
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(q(props.value("title", "")));
    box.setText(q(props.value("body", "")));
    box.setInformativeText(q(props.value("detail", "")));
    std::vector<std::pair<QAbstractButton*, std::string>> answers;
    const model::Json buttons = props.value("buttons", model::Json::array());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const std::string label = buttons[i].is_string() ? buttons[i].get<std::string>() : "";
        const bool last = i + 1 == buttons.size();
        QAbstractButton* button =
            box.addButton(q(label), last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        answers.emplace_back(button, label);
        if (i == 0) box.setDefaultButton(static_cast<QPushButton*>(button));
        if (last) box.setEscapeButton(button);
    }
    box.exec();
    model::Json answer = nullptr;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (box.clickedButton() == answers[i].first && i + 1 < answers.size())
            answer = answers[i].second;
    dialogShowing_ = false;
    ctx_.ui.closeDialog(answer);
}

void MainWindow::applyAppearance(const core::Appearance& appearance) {
    const ThemeColors& colors = colorsFor(appearance.theme);
    setStyleSheet(
        QStringLiteral("QMainWindow, QStackedWidget > QWidget { background: %1; }"
                       "QLabel { color: %2; }"
                       "QStatusBar { background: %3; color: %4; border-top: 1px solid %5; }")
            .arg(colors.background, colors.text, colors.chrome, colors.mutedText, colors.border));
    canvas_->setDark(appearance.theme == "dark");
    setLayoutDirection(appearance.direction == core::TextDirection::Rtl ? Qt::RightToLeft
                                                                        : Qt::LeftToRight);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() &&
        event->type() == QEvent::ApplicationPaletteChange) {
        ctx_.applyThemeAndLanguage();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closeConfirmed_ || !ctx_.session) {
        event->accept();
        return;
    }
    event->ignore();
    ctx_.session->confirmUnsaved([this](bool passes) {
        if (!passes) return;
        closeConfirmed_ = true;
        QTimer::singleShot(0, this, &QWidget::close);
    });
}

} // namespace pagora::ui
