#pragma once
// The main window: the start-up splash with boot progress, then the workspace with the canvas
// (a placeholder when the canvas subsystem is missing), the notifications and the unsaved-changes
// confirmation. Its title follows the publication's display name and modified state; keys that no
// widget uses run the command registered for them.

#include <functional>
#include <memory>
#include <vector>

#include "core/AppContext.h"
#include "core/PdfExportFlow.h"

#include <QMainWindow>
#include <QTimer>

#include <string>

namespace pagora::canvas {
class CanvasView;
}

namespace pagora::core {
struct MenuNode;
}

class QLabel;
class QPushButton;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace pagora::ui {

class Backstage;
class CommandPalette;
class FormatPanel;
class MeasurementBar;
class PagesPanel;
class Ribbon;
class SheetHost;
class StatusBar;
class StylesPanel;
class SwatchesPanel;

// Initial and smallest window size in logical pixels.
inline constexpr int kWindowWidth = 1440;
inline constexpr int kWindowHeight = 920;
inline constexpr int kMinimumWindowWidth = 960;
inline constexpr int kMinimumWindowHeight = 600;

// Where the canvas goes: while the canvas module is unavailable, a page symbol with the text
// "Canvas engine loading…" and a hint.
class CanvasPlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPlaceholder(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& hint);
    void setDark(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString hint_;
    bool dark_ = false;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The context may still be booting: the window shows its boot progress until it is ready.
    explicit MainWindow(core::AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Called once the boot finished: shows the workspace (or the boot error) and starts following
    // the editor.
    void bootFinished();
    // Whether nothing the window shows is still on its way: start-up done, no import or busy
    // state, no fit or panel refresh waiting. The screenshot option waits for this.
    bool settled() const;
    // Refreshes the panels and draws their queued thumbnails now rather than when idle.
    void finishPendingWork();
    // Re-reads the display name and modified flag into the window title.
    void refreshTitle();

    // The title for the platform in use (desktop, macOS or fallback style).
    QString expectedTitle() const;

    // "Export PDF…": exports the publication with the export dialog's defaults (all pages, no
    // bleed or marks, fonts subset) through the save dialog, with notifications for the outcome
    // and the export's warnings. Does nothing before the boot finished or while a dialog is up.
    void exportPdf();

    // Places files through the importer registered for each name, the n-th (from 0) at the
    // point moved by 12·n points right and down when a point is given.
    void placeFiles(const std::vector<core::OpenedFile>& files,
                    std::optional<model::Point> at = std::nullopt);
    // Files dropped on the canvas: imported at the drop point when every file has an importer;
    // otherwise, unless an import is running, a publication among them is opened (after the
    // unsaved-changes question) and the others are ignored, or else all are imported.
    void dropFiles(std::vector<core::OpenedFile> files, std::optional<model::Point> at);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Follows the desktop's light or dark appearance while the theme setting is "system": the
    // application object hears of the desktop's palette changes.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showUiState(const core::UiState& state);
    void showToasts(const std::vector<core::Toast>& toasts);
    // Shows, replaces or closes the dialog sheet to match the interface state.
    void syncSheet(const core::UiState& state);
    void showDialog(const core::DialogState& dialog);
    // The ribbon, status bar, palette and busy overlay, once the editor exists.
    void buildChrome();
    // The pages panel, the right-hand panel and the measurement bar around the canvas area.
    void buildPanels(QVBoxLayout* column);
    // Shows the panels the settings ask for and refreshes the visible ones.
    void showPanels();
    void refreshPanels();
    // Fits the page into the view 60 ms from now, once the chrome around the canvas has its size.
    void fitLater();
    // The menu bar from the registry; rebuilt only when its description changed.
    void rebuildMenus();
    void fillQtMenu(QMenu* menu, const std::vector<core::MenuNode>& items);
    void showPalette(bool shown);

public:
    // Draws a native menu description as the window's menu bar; `choose` reports an item's id
    // (to the host, which sends it back as a "menu" event).
    void showNativeMenu(const model::Json& menus, std::function<void(const std::string&)> choose);
    // A command chosen in a menu or the palette, or a recent file.
    void menuEvent(const std::string& id);
    Ribbon* ribbon() const { return ribbon_; }
    StatusBar* statusPanel() const { return status_; }
    CommandPalette* palette() const { return palette_; }
    PagesPanel* pagesPanel() const { return pagesPanel_; }
    FormatPanel* formatPanel() const { return formatPanel_; }
    QTabWidget* sidePanel() const { return sidePanel_; }
    StylesPanel* stylesPanel() const { return stylesPanel_; }
    SwatchesPanel* swatchesPanel() const { return swatchesPanel_; }
    MeasurementBar* measurementBar() const { return measurementBar_; }
    SheetHost* sheets() const { return sheets_; }
    Backstage* backstage() const { return backstage_; }

private:
    void applyAppearance(const core::Appearance& appearance);

    core::AppContext& ctx_;
    QStackedWidget* pages_ = nullptr;
    QLabel* stageLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    CanvasPlaceholder* canvas_ = nullptr;
    canvas::CanvasView* canvasView_ = nullptr;
    QWidget* toastArea_ = nullptr;
    QVBoxLayout* toastLayout_ = nullptr;
    std::vector<std::function<void()>> unsubscribe_;
    core::Editor::ListenerId editorListener_ = 0;
    bool dialogShowing_ = false;
    bool closeConfirmed_ = false;
    Ribbon* ribbon_ = nullptr;
    StatusBar* status_ = nullptr;
    CommandPalette* palette_ = nullptr;
    PagesPanel* pagesPanel_ = nullptr;
    QTabWidget* sidePanel_ = nullptr;
    FormatPanel* formatPanel_ = nullptr;
    StylesPanel* stylesPanel_ = nullptr;
    SwatchesPanel* swatchesPanel_ = nullptr;
    MeasurementBar* measurementBar_ = nullptr;
    QTimer panelTimer_;
    int fitsPending_ = 0;
    QWidget* busy_ = nullptr;
    SheetHost* sheets_ = nullptr;
    Backstage* backstage_ = nullptr;
    QLabel* busyLabel_ = nullptr;
    QPushButton* busyCancel_ = nullptr;
    QTimer menuTimer_;
    std::string lastMenuSpec_;
    std::string shownDocument_;
    bool wasBooting_ = true;
    std::vector<std::string> lastRecent_;
    std::string lastKeyCommand_, lastMenuCommand_;
    qint64 lastKeyCommandAt_ = 0, lastMenuCommandAt_ = 0;
};

} // namespace pagora::ui
