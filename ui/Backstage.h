#pragma once
// The backstage: the full-window File view with its navigation column and the pages Info, New,
// Open and Export. Shown while the interface state's `backstage` is set; actions close it before
// they run.

#include "core/AppContext.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace pagora::ui {

class Backstage : public QWidget {
    Q_OBJECT
public:
    Backstage(core::AppContext& ctx, QWidget* parent = nullptr);

    // Re-reads the interface state and the publication: the page shown, the dirty marker, the
    // import report entry, the recent list and the info page.
    void refresh();

    // The blank sizes offered first for a locale: US Letter first for English (US, Canada),
    // else A4; each in portrait and landscape.
    static std::vector<std::string> blankSizeIds(const std::string& locale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Forgets the page shown, so that the next visit shows it afresh (the recent list is read
    // again on every visit to the Open page).
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildNew();
    QWidget* buildOpen();
    QWidget* buildExport();
    QWidget* buildInfo();
    void showPage(const std::string& page);
    // Closes the backstage, then runs the command.
    void runClosed(const std::string& commandId);
    void close();

    core::AppContext& ctx_;
    QStackedWidget* pages_ = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> navigation_;
    QPushButton* importReport_ = nullptr;
    QLabel* name_ = nullptr;
    QListWidget* recent_ = nullptr;
    QLabel* noRecent_ = nullptr;
    QLabel* info_ = nullptr;
    std::string shownPage_;
};

} // namespace pagora::ui
