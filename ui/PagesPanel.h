#pragma once
// The pages panel on the left of the window: the page list with thumbnails (grouped in spreads
// for facing publications, the first page alone), page insertion and the page menu, moving pages
// by dragging, the binding badge, and the master pages with their own menu. Thumbnails come from
// the screen renderer through the thumbnail cache, 350 ms after the publication or the active
// page last changed, one page at a time between other work.

#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "core/AppContext.h"
#include "ui/ThumbnailCache.h"

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace pagora::canvas {
class GlyphCache;
class ImageCache;
} // namespace pagora::canvas

namespace pagora::ui {

class PageTile;

// The drag type of a page moved within the panel; the data is the page index in decimal.
inline constexpr const char* kPageDragType = "text/x-pagora-page";

class PagesPanel : public QWidget {
    Q_OBJECT
public:
    explicit PagesPanel(core::AppContext& context, QWidget* parent = nullptr);
    ~PagesPanel() override;

    // Re-reads the publication: list, labels, selection and masters; schedules thumbnails.
    void refresh();
    ThumbnailCache& thumbnails() { return *thumbnails_; }
    // Draws every queued thumbnail now (for tests and screenshots).
    void renderQueuedThumbnails();
    // The tile of the page at the index, or null.
    PageTile* tile(int pageIndex) const;
    QToolButton* insertButton() const { return insert_; }
    // Opens the page menu of the page (as the "⋯" button does) and returns it.
    QMenu* pageMenu(int pageIndex);
    // Moves a page dropped on another page's tile; false for an index out of range.
    bool dropPage(int from, int to);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PageTile;
    void rebuildList();
    void rebuildMasters();
    void activate(int pageIndex);
    void scheduleThumbnails();
    void renderOne();
    int insertCount() const;
    void run(const std::string& commandId);

    core::AppContext& ctx_;
    std::unique_ptr<canvas::GlyphCache> glyphs_;
    std::unique_ptr<canvas::ImageCache> images_;
    std::unique_ptr<ThumbnailCache> thumbnails_;
    QTimer debounce_;
    QToolButton* insert_ = nullptr;
    QToolButton* options_ = nullptr;
    QLabel* badge_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* masters_ = nullptr;
    QVBoxLayout* mastersLayout_ = nullptr;
    std::vector<PageTile*> tiles_;
    std::string listKey_;
    std::string mastersKey_;
    model::PublicationPtr shown_;
    int shownActive_ = -1;
};

// One page in the list: section flag, thumbnail (or its label until drawn), page label, master
// name and the "⋯" button. Clicking activates the page; dragging moves it.
class PageTile : public QWidget {
    Q_OBJECT
public:
    PageTile(PagesPanel& panel, int pageIndex, QWidget* parent);
    int pageIndex() const { return index_; }
    void setActive(bool active);
    void setThumbnail(const QImage* image);
    void setTexts(const QString& label, const QString& master, const QString& section,
                  bool suppressed, double aspect);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    PagesPanel& panel_;
    int index_;
    QPoint pressAt_;
    QLabel* section_ = nullptr;
    QLabel* picture_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* master_ = nullptr;
    double aspect_ = 1.3;
};

} // namespace pagora::ui
