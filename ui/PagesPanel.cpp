/*
 * Shows the editor's publication as rows of one or two PageTile widgets, with a list of master
 * pages below them, and sends every change back through the editor or through command ids.
 * refresh() builds a text key for the page list and another for the masters, and rebuilds widgets
 * only when a key has changed. A change of publication or active page restarts a 350 ms
 * single-shot timer. When it fires, the timer refreshes the thumbnail cache and starts
 * renderOne(), which draws one page per turn of the event loop. The cache's listener then updates
 * each tile whose page id matches. Tiles forward clicks, menus and drops to the panel, which has
 * them as a friend class.
 */
#include "ui/PagesPanel.h"
#include "ui/FlatButton.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "canvas/GlyphCache.h"
#include "canvas/ImageCache.h"
#include "canvas/PageRenderer.h"
#include "core/Commands.h"
#include "core/EngineServices.h"
#include "model/PageOperations.h"
#include "model/Structure.h"
#include "ui/FieldInput.h"

namespace pagora::ui {

namespace {

// The panel's width is fixed; thumbnails are always 64 px wide, and their height comes from the
// page aspect ratio.
constexpr int kPanelWidth = 172;
constexpr int kThumbWidth = 64;

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Uses the folio text with suppression ignored, so a hidden page number still labels the tile; an
// empty folio falls back to the 1-based index, e.g. index 0 gives "1".
std::string pageLabel(const model::Publication& doc, int index) {
    const std::string text = model::folioText(doc, index, model::FolioSuppression::Ignore);
    return text.empty() ? std::to_string(index + 1) : text;
}

// Keeps the part of the name before the first '-', e.g. "A-Master" gives "A"; with no '-', find
// returns npos and the whole name is kept. A null master gives an empty string.
std::string masterShortName(const model::MasterPagePtr& master) {
    if (!master) return {};
    const std::string& name = master->name;
    return name.substr(0, name.find('-'));
}

} // namespace

// ---- Page tile

PageTile::PageTile(PagesPanel& panel, int pageIndex, QWidget* parent)
    : QWidget(parent), panel_(panel), index_(pageIndex) {
    // Every tile is a drop target, so a page can be dropped onto any other page.
    setAcceptDrops(true);
    // A plain QWidget subclass paints a style-sheet background only with this attribute, which the
    // highlight in setActive relies on.
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(2);
    // The section label stays hidden until setTexts gives it non-empty text.
    section_ = new QLabel(this);
    section_->hide();
    QFont small = section_->font();
    // This 85% font is shared by the section label and the master label.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    section_->setFont(small);
    column->addWidget(section_);
    picture_ = new QLabel(this);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setStyleSheet(QStringLiteral("QLabel { background: white; color: #555;"
                                           " border: 1px solid rgba(128, 128, 128, 0.4); }"));
    column->addWidget(picture_, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    label_ = new QLabel(this);
    master_ = new QLabel(this);
    master_->setFont(small);
    master_->setStyleSheet(QStringLiteral("color: gray;"));
    auto* more = flatButton(QStringLiteral("⋯"), QStringLiteral("Page options"), this);
    connect(more, &QToolButton::clicked, this, [this] {
        // pageMenu also makes this page the active page before the menu pops up at the tile's
        // bottom-right corner.
        QMenu* menu = panel_.pageMenu(index_);
        menu->popup(mapToGlobal(rect().bottomRight()));
    });
    row->addWidget(label_);
    row->addWidget(master_);
    row->addStretch(1);
    row->addWidget(more);
    column->addLayout(row);
}

void PageTile::setActive(bool active) {
    // Qt style sheets write a namespaced class with "--" in place of "::", so this selector
    // matches PageTile only. An inactive tile gets an empty sheet.
    setStyleSheet(active
                      ? QStringLiteral("pagora--ui--PageTile { background: rgba(37, 99, 235, 0.18);"
                                       " border-radius: 4px; }")
                      : QString());
    setProperty("active", active);
}

void PageTile::setThumbnail(const QImage* image) {
    // The height is rounded from the aspect set by setTexts, e.g. an aspect of 1.5 gives 96 px, so
    // setTexts must run first, as rebuildList does.
    const int height = int(kThumbWidth * aspect_ + 0.5);
    picture_->setFixedSize(kThumbWidth, height);
    if (image) {
        // KeepAspectRatio fits the image inside the fixed box without distorting it.
        picture_->setPixmap(QPixmap::fromImage(
            image->scaled(kThumbWidth, height, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } else {
        // Until a thumbnail exists, the box shows the page label as text.
        picture_->setPixmap({});
        picture_->setText(label_->text());
    }
}

void PageTile::setTexts(const QString& label, const QString& master, const QString& section,
                        bool suppressed, double aspect) {
    label_->setText(label);
    label_->setToolTip(suppressed ? QStringLiteral("Page number hidden on this page") : QString());
    master_->setText(master);
    section_->setText(section);
    section_->setVisible(!section.isEmpty());
    aspect_ = aspect;
    setAccessibleName(QStringLiteral("Page ") + label);
}

void PageTile::mousePressEvent(QMouseEvent* event) {
    // The press point is kept for the drag threshold in mouseMoveEvent. Only the left button
    // activates the page; right clicks reach contextMenuEvent.
    pressAt_ = event->position().toPoint();
    if (event->button() == Qt::LeftButton) panel_.activate(index_);
}

void PageTile::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only with the left button held and after a move of at least the platform drag
    // distance, measured as a Manhattan length.
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressAt_).manhattanLength() <
            QApplication::startDragDistance())
        return;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    // The payload is the source index in decimal, which dropEvent parses back with toInt.
    data->setData(QString::fromLatin1(kPageDragType), QByteArray::number(index_));
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
}

void PageTile::contextMenuEvent(QContextMenuEvent* event) {
    // Opens the same menu as the "⋯" button, at the cursor.
    panel_.pageMenu(index_)->popup(event->globalPos());
}

void PageTile::dragEnterEvent(QDragEnterEvent* event) {
    // Only the panel's own page drags are taken.
    auto* source = qobject_cast<PageTile*>(event->source());
    if (source && &source->panel_ == &panel_ &&
        event->mimeData()->hasFormat(QString::fromLatin1(kPageDragType)))
        event->acceptProposedAction();
}

void PageTile::dropEvent(QDropEvent* event) {
    // Drops from other panels or other widgets are ignored, as in dragEnterEvent. If the payload
    // does not parse, ok stays false and nothing moves.
    auto* source = qobject_cast<PageTile*>(event->source());
    if (!source || &source->panel_ != &panel_) return;
    bool ok = false;
    const int from = event->mimeData()->data(QString::fromLatin1(kPageDragType)).toInt(&ok);
    // The drop is accepted only if dropPage accepted the range and the edit succeeded.
    if (ok && panel_.dropPage(from, index_)) event->acceptProposedAction();
}

// ---- Panel

PagesPanel::PagesPanel(core::AppContext& context, QWidget* parent)
    : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("pagesPanel"));
    setAccessibleName(q(ctx_.messages.message("panel.pages")));
    setFixedWidth(kPanelWidth);
    setFocusPolicy(Qt::StrongFocus);
    // The glyph cache exists only when fonts are available; otherwise a null pointer goes into the
    // page sources.
    if (ctx_.fonts) glyphs_ = std::make_unique<canvas::GlyphCache>(*ctx_.fonts);
    images_ = std::make_unique<canvas::ImageCache>(canvas::DecodeMode::Immediate);
    thumbnails_ = std::make_unique<ThumbnailCache>(
        [this](const model::Publication& doc, int index) -> QImage {
            core::Editor& editor = *ctx_.editor;
            const core::LayoutPtr layout =
                &doc == editor.publication().get() ? editor.layout() : editor.layoutOf(doc);
            // When the layout is not an EngineLayout, the dynamic_cast gives null and this shared
            // empty result is rendered instead.
            static const text::LayoutResult empty;
            const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get());
            const core::AssetStore& store = editor.assets();
            const output::AssetLookup assets =
                [&store](const std::string& id) -> std::optional<std::span<const std::uint8_t>> {
                const auto it = store.find(id);
                if (it == store.end() || !it->second) return std::nullopt;
                return std::span<const std::uint8_t>(*it->second);
            };
            const canvas::PageSources sources{glyphs_.get(), images_.get(), assets};
            return canvas::renderThumbnail(doc, engine ? engine->result() : empty, index, sources,
                                           canvas::ThumbnailSize{0, 0, 264, 396});
        });
    thumbnails_->setListener([this](const std::string& pageId) {
        // Before any refresh, shown_ is null and finished thumbnails are ignored. The index bound
        // check keeps a tile from reading past the shown page list.
        if (!shown_) return;
        for (PageTile* tile : tiles_) {
            const int index = tile->pageIndex();
            if (index < int(shown_->pages.size()) && shown_->pages[index]->id == pageId)
                tile->setThumbnail(thumbnails_->image(pageId));
        }
    });
    // Being single-shot and restarted by each scheduleThumbnails call, a burst of changes renders
    // once, 350 ms after the last one.
    debounce_.setSingleShot(true);
    debounce_.setInterval(350);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (!ctx_.editor) return;
        // The cache is refreshed against the current publication and active page before the chain
        // of one-page renders begins.
        thumbnails_->refresh(ctx_.editor->publication(), ctx_.editor->view().activePage);
        renderOne();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(q(ctx_.messages.message("panel.pages")), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    // The text of this button is set on each refresh from the insertion count.
    insert_ = flatButton(QStringLiteral("+"), {}, this);
    connect(insert_, &QToolButton::clicked, this, [this] { run("page.add"); });
    header->addWidget(insert_);
    options_ = flatButton(QStringLiteral("⋯"), QStringLiteral("Pages panel options"), this);
    options_->setPopupMode(QToolButton::InstantPopup);
    auto* optionsMenu = new QMenu(options_);
    connect(optionsMenu, &QMenu::aboutToShow, this, [this, optionsMenu] {
        // The menu is rebuilt each time it is about to show, so the insertion count and the
        // checked states are current.
        optionsMenu->clear();
        optionsMenu->addAction(q("Insert " + pageCountWord(insertCount())),
                               [this] { run("page.add"); });
        const model::Publication& doc = *ctx_.editor->publication();
        QAction* keep = optionsMenu->addAction(QStringLiteral("Keep Page Count a Multiple of 4"));
        keep->setCheckable(true);
        keep->setChecked(ctx_.settings.current().keepMultipleOf4);
        // The multiple-of-4 option only applies to saddle binding, so it is disabled for any other
        // binding.
        keep->setEnabled(doc.setup.binding == model::Binding::Saddle);
        connect(keep, &QAction::toggled, this, [this](bool on) {
            // The setting is stored first, then refresh() runs so the insert button shows the new
            // count.
            ctx_.settings.update(model::Json{{"keepMultipleOf4", on}});
            refresh();
        });
        QAction* spread = optionsMenu->addAction(QStringLiteral("Two-Page Spread View"));
        spread->setCheckable(true);
        spread->setChecked(ctx_.editor->view().spread == core::SpreadMode::TwoPage);
        connect(spread, &QAction::triggered, this, [this] { run("view.twoPage"); });
    });
    options_->setMenu(optionsMenu);
    header->addWidget(options_);
    column->addLayout(header);
    badge_ = new QLabel(this);
    badge_->hide();
    column->addWidget(badge_);

    scroll_ = new QScrollArea(this);
    // With a resizable widget, the list follows the scroll area's width.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus, so keyboard focus stays on the panel and its arrow-key
    // handling.
    scroll_->setFocusPolicy(Qt::NoFocus);
    list_ = new QWidget(scroll_);
    list_->setAccessibleName(q(ctx_.messages.message("panel.pages")));
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(4);
    scroll_->setWidget(list_);
    // The list takes the spare height, at stretch 3, while the masters area keeps stretch 0.
    column->addWidget(scroll_, 3);

    auto* mastersHeader = new QHBoxLayout();
    auto* mastersTitle = new QLabel(q(ctx_.messages.message("panel.masters")), this);
    mastersTitle->setFont(bold);
    mastersHeader->addWidget(mastersTitle);
    mastersHeader->addStretch(1);
    auto* newMaster = flatButton(QStringLiteral("+"), QStringLiteral("New master page"), this);
    connect(newMaster, &QToolButton::clicked, this, [this] { run("page.newMaster"); });
    mastersHeader->addWidget(newMaster);
    column->addLayout(mastersHeader);
    masters_ = new QWidget(this);
    mastersLayout_ = new QVBoxLayout(masters_);
    mastersLayout_->setContentsMargins(0, 0, 0, 0);
    mastersLayout_->setSpacing(2);
    column->addWidget(masters_, 0);
    // The first refresh fills the list, the masters and the badge.
    refresh();
}

PagesPanel::~PagesPanel() = default;

void PagesPanel::run(const std::string& commandId) {
    // Without a command registry, the call does nothing.
    if (ctx_.commands) ctx_.commands->execute(commandId);
}

int PagesPanel::insertCount() const {
    // Without an editor, one page is inserted at a time.
    if (!ctx_.editor) return 1;
    const model::Publication& doc = *ctx_.editor->publication();
    return pagesPerInsertion({model::isFacing(doc), doc.setup.binding == model::Binding::Saddle},
                             ctx_.settings.current().keepMultipleOf4);
}

void PagesPanel::refresh() {
    if (!ctx_.editor) return;
    const model::PublicationPtr& doc = ctx_.editor->publication();
    const int active = ctx_.editor->view().activePage;
    const int count = insertCount();
    // The button shows "+" for a single page and "+N" otherwise, e.g. "+4".
    insert_->setText(count == 1 ? QStringLiteral("+") : QStringLiteral("+%1").arg(count));
    insert_->setAccessibleName(q(insertPagesLabel(count)));
    insert_->setToolTip(q(insertPagesLabel(count)));

    const bool facing = model::isFacing(*doc);
    // The badge shows only for facing publications that have a binding other than None.
    badge_->setVisible(facing && doc->setup.binding != model::Binding::None);
    if (badge_->isVisible()) {
        const bool saddle = doc->setup.binding == model::Binding::Saddle;
        const int pages = int(doc->pages.size());
        // For example: "Saddle stitch · LTR · 12p". A binding edge other than Left shows "RTL".
        badge_->setText(
            QStringLiteral("%1 · %2 · %3p")
                .arg(saddle ? QStringLiteral("Saddle stitch") : QStringLiteral("Side stitch"),
                     doc->setup.bindingEdge == model::BindingEdge::Left ? QStringLiteral("LTR")
                                                                        : QStringLiteral("RTL"))
                .arg(pages));
        // Warns when saddle binding has a page count that is not a multiple of 4, e.g. 10 pages.
        badge_->setToolTip(saddle && pages % 4 != 0
                               ? QStringLiteral("Saddle stitch needs a multiple of 4 pages")
                               : QString());
    }
    // The list and the masters are rebuilt before highlighting, so tiles_ refers to the current
    // tiles.
    rebuildList();
    rebuildMasters();
    // While a master is being edited, no page tile is highlighted and the list is not scrolled.
    const bool editingMaster = ctx_.editor->view().editingMasterId.has_value();
    for (PageTile* tile : tiles_)
        tile->setActive(!editingMaster && tile->pageIndex() == active);
    if (PageTile* current = tile(active); current && !editingMaster)
        scroll_->ensureWidgetVisible(current);
    // Thumbnails are scheduled only when the publication pointer or the active page differs from
    // what was last shown. Pointer comparison means a new publication object counts as a change.
    if (doc != shown_ || active != shownActive_) {
        shown_ = doc;
        shownActive_ = active;
        scheduleThumbnails();
    }
}

void PagesPanel::rebuildList() {
    const model::Publication& doc = *ctx_.editor->publication();
    // The list is rebuilt only when what it shows changed, not on every keystroke.
    std::string key = model::isFacing(doc) ? "F" : "S";
    for (std::size_t i = 0; i < doc.pages.size(); ++i) {
        const model::Page& page = *doc.pages[i];
        const model::MasterPagePtr master = model::masterById(doc, page.masterId);
        const auto section = model::sectionForPage(doc, int(i));
        key += page.id + "|" + (master ? master->name : "") + "|" + pageLabel(doc, int(i)) +
               (page.suppressFolio ? "|s" : "|") +
               (section && section->startIndex == int(i) ? section->section->name + "!" : "") + ";";
    }
    key += std::to_string(doc.setup.width) + "x" + std::to_string(doc.setup.height);
    if (key == listKey_) return;
    listKey_ = key;
    // Deletes each row widget, which owns its tiles, then any nested layout and the trailing
    // stretch item.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    // The deleted rows owned these tiles, so the pointers are dropped.
    tiles_.clear();
    // Height over width, e.g. 595 by 842 gives about 1.415. A width of zero or less falls back to
    // 1.3.
    const double aspect = doc.setup.width > 0 ? doc.setup.height / doc.setup.width : 1.3;
    const int count = int(doc.pages.size());
    // Each row is one spread, starting at index. If spreadOf gives nothing, or a spread that does
    // not start here, the page stands alone so it is not shown twice. The index then moves past
    // the spread, e.g. {1, 2} moves it to 3.
    for (int index = 0; index < count;) {
        std::vector<int> spread{index};
        if (model::isFacing(doc)) spread = model::spreadOf(doc, index);
        if (spread.empty() || spread.front() != index) spread = {index};
        auto* row = new QWidget(list_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        QStringList labels;
        // A lone right-hand page sits right of the spine.
        if (model::isFacing(doc) && spread.size() == 1 && !model::isLeftPage(doc, index))
            rowLayout->addStretch(1);
        for (int page : spread) {
            auto* tile = new PageTile(*this, page, row);
            const model::Page& record = *doc.pages[page];
            const auto section = model::sectionForPage(doc, page);
            QString sectionText;
            if (section && section->startIndex == page)
                sectionText = QStringLiteral("Section %1 starts here")
                                  .arg(section->section->name.empty() ? QStringLiteral("Section")
                                                                      : q(section->section->name));
            const std::string label = pageLabel(doc, page);
            labels << q(label);
            tile->setTexts(q(label), q(masterShortName(model::masterById(doc, record.masterId))),
                           sectionText, record.suppressFolio, aspect);
            tile->setThumbnail(thumbnails_->image(record.id));
            rowLayout->addWidget(tile);
            tiles_.push_back(tile);
        }
        // A lone left-hand page gets the stretch after it, which keeps it left of the spine.
        if (model::isFacing(doc) && spread.size() == 1 && model::isLeftPage(doc, index))
            rowLayout->addStretch(1);
        // Screen readers hear, for example, "Spread 2–3" for a facing row or "Page 5" otherwise.
        row->setAccessibleName(model::isFacing(doc)
                                   ? QStringLiteral("Spread ") + labels.join(QStringLiteral("–"))
                                   : QStringLiteral("Page ") + labels.join(QString()));
        listLayout_->addWidget(row);
        index = spread.back() + 1;
    }
    // The trailing stretch keeps the rows packed at the top.
    listLayout_->addStretch(1);
}

void PagesPanel::rebuildMasters() {
    const model::Publication& doc = *ctx_.editor->publication();
    const std::optional<std::string>& editing = ctx_.editor->view().editingMasterId;
    // The key covers the facing mode, the master being edited, and for each master its id, name,
    // left-side flag and use count.
    std::string key = (model::isFacing(doc) ? "F" : "S") + editing.value_or("");
    // Counts pages per master id; pages without a master are not counted.
    std::map<std::string, int> uses;
    for (const model::PagePtr& page : doc.pages)
        if (page->masterId) ++uses[*page->masterId];
    for (const model::MasterPagePtr& master : doc.masters)
        key += master->id + "|" + master->name + (master->left ? "|L" : "|") +
               std::to_string(uses[master->id]) + ";";
    if (key == mastersKey_) return;
    mastersKey_ = key;
    while (QLayoutItem* item = mastersLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With no masters, a single Add button is shown, and it calls addMaster directly through the
    // editor.
    if (doc.masters.empty()) {
        auto* add = new QToolButton(masters_);
        add->setText(q(ctx_.messages.message("ui.add")));
        add->setFocusPolicy(Qt::NoFocus);
        connect(add, &QToolButton::clicked, this, [this] {
            ctx_.editor->apply("New master", [](model::Publication& p) { model::addMaster(p); });
        });
        mastersLayout_->addWidget(add);
        return;
    }
    for (const model::MasterPagePtr& master : doc.masters) {
        auto* row = new QWidget(masters_);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        // The read-only line edit works as a label until a double click in eventFilter makes it
        // editable.
        auto* name = new QLineEdit(q(master->name), row);
        name->setReadOnly(true);
        name->setFrame(false);
        name->setToolTip(QStringLiteral("Click to edit, double-click to rename"));
        name->setAccessibleName(q(master->name));
        if (editing == master->id) name->setStyleSheet(QStringLiteral("font-weight: bold;"));
        // A click edits the master (or stops editing it); a double click renames it in place.
        name->installEventFilter(this);
        // This property is how eventFilter recognises a master name and finds its id.
        name->setProperty("masterId", q(master->id));
        connect(name, &QLineEdit::editingFinished, this, [this, name, id = master->id] {
            // This handler runs only after a double click made the field editable. Empty or
            // unchanged text, or a master that no longer exists, restores the shown name without
            // an edit.
            if (name->isReadOnly()) return;
            name->setReadOnly(true);
            const std::string text = name->text().trimmed().toStdString();
            const model::MasterPagePtr current = model::masterById(*ctx_.editor->publication(), id);
            if (!current || text.empty() || text == current->name) {
                if (current) name->setText(q(current->name));
                return;
            }
            ctx_.editor->apply("Rename master",
                               [&](model::Publication& p) { model::renameMaster(p, id, text); });
        });
        layout->addWidget(name, 1);
        if (model::isFacing(doc)) {
            // The sides button appears only for facing publications. It shows "L R" when the
            // master has a left side.
            auto* sides =
                flatButton(master->left ? QStringLiteral("L R") : QStringLiteral("R"),
                           master->left ? QStringLiteral("Two-page master — click to change")
                                        : QStringLiteral("Make a two-page master"),
                           row);
            sides->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(sides);
            const auto mode = [this, id = master->id](const char* label,
                                                      std::optional<std::string> value) {
                ctx_.editor->apply(
                    label, [&](model::Publication& p) { model::setMasterLeftSide(p, id, value); });
            };
            menu->addAction(QStringLiteral("Two-Page Master: Copy Right Page"),
                            [mode] { mode("Two-page master", "copy-right"); });
            menu->addAction(QStringLiteral("Two-Page Master: Mirror Right Page"),
                            [mode] { mode("Two-page master", "mirror-right"); });
            menu->addAction(QStringLiteral("Two-Page Master: Empty Left Page"),
                            [mode] { mode("Two-page master", "empty"); });
            QAction* single = menu->addAction(QStringLiteral("Single-Sided Master"), [mode] {
                mode("Single-sided master", std::nullopt);
            });
            single->setCheckable(true);
            // "Single-Sided Master" is checked when the master has no left side.
            single->setChecked(!master->left);
            sides->setMenu(menu);
            layout->addWidget(sides);
        }
        // The number of pages that use this master.
        layout->addWidget(new QLabel(QString::number(uses[master->id]), row));
        auto* remove = flatButton(QStringLiteral("✕"), q(ctx_.messages.message("ui.delete")), row);
        // The last remaining master cannot be deleted.
        remove->setEnabled(doc.masters.size() > 1);
        connect(remove, &QToolButton::clicked, this, [this, id = master->id] {
            // Deleting the master being edited first leaves master editing.
            if (ctx_.editor->view().editingMasterId == id)
                ctx_.editor->setView([](core::ViewState& v) { v.editingMasterId.reset(); });
            ctx_.editor->apply("Delete master",
                               [&](model::Publication& p) { model::deleteMaster(p, id); });
        });
        layout->addWidget(remove);
        mastersLayout_->addWidget(row);
    }
}

bool PagesPanel::eventFilter(QObject* watched, QEvent* event) {
    auto* name = qobject_cast<QLineEdit*>(watched);
    // Only master name fields carry the masterId property; every other event goes to the base
    // filter.
    if (!name || !name->property("masterId").isValid()) return QWidget::eventFilter(watched, event);
    const std::string id = name->property("masterId").toString().toStdString();
    // The double click is consumed so the line edit does not handle it, and the field becomes
    // editable with all of its text selected.
    if (event->type() == QEvent::MouseButtonDblClick) {
        name->setReadOnly(false);
        name->setFocus();
        name->selectAll();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && name->isReadOnly()) {
        // A release on a read-only name toggles editing of that master, using the state read at
        // the time of release. The zero-delay timer runs the view change after this event's
        // delivery. Returning false lets the line edit still handle the release.
        const bool editing = ctx_.editor->view().editingMasterId == id;
        QTimer::singleShot(0, this, [this, id, editing] {
            ctx_.editor->clearSelection();
            ctx_.editor->setView([&](core::ViewState& v) {
                v.editingMasterId = editing ? std::nullopt : std::optional<std::string>(id);
            });
        });
        return false;
    }
    // Escape during a rename restores the name. Making the field read-only again means a later
    // editingFinished returns early instead of committing.
    if (event->type() == QEvent::KeyPress && !name->isReadOnly() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        if (const auto master = model::masterById(*ctx_.editor->publication(), id))
            name->setText(q(master->name));
        name->setReadOnly(true);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

PageTile* PagesPanel::tile(int pageIndex) const {
    // Linear search by page index; returns null when no tile shows that page.
    for (PageTile* tile : tiles_)
        if (tile->pageIndex() == pageIndex) return tile;
    return nullptr;
}

void PagesPanel::activate(int pageIndex) {
    // The panel takes focus so that arrow keys then go to its keyPressEvent. setActivePage is
    // skipped only when the page is already active and no master is being edited.
    setFocus(Qt::OtherFocusReason);
    if (ctx_.editor->view().activePage == pageIndex && !ctx_.editor->view().editingMasterId) return;
    ctx_.editor->setActivePage(pageIndex);
}

QMenu* PagesPanel::pageMenu(int pageIndex) {
    // The command actions below pass no page index, so the page is made active first.
    activate(pageIndex);
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed, so callers need not free it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const model::Publication& doc = *ctx_.editor->publication();
    const int count = insertCount();
    menu->addAction(q("Insert " + pageCountWord(count) + " After"), [this] { run("page.add"); });
    // With multi-page insertion, a one-page insert is offered as well, through insertPagesFlow.
    if (count > 1)
        menu->addAction(QStringLiteral("Insert One Page After"),
                        [this] { core::insertPagesFlow(*ctx_.editor, ctx_.commandHost, 1); });
    menu->addAction(QStringLiteral("Duplicate Page"), [this] { run("page.duplicate"); });
    // For facing publications, deletion covers the page's spread. The action is disabled unless a
    // page would remain, e.g. two pages in one spread of two.
    const std::vector<int> spread =
        model::isFacing(doc) ? model::spreadOf(doc, pageIndex) : std::vector<int>{pageIndex};
    QAction* remove = menu->addAction(
        spread.size() == 2 ? QStringLiteral("Delete Spread") : QStringLiteral("Delete Page"),
        [this, spread] { core::deletePagesFlow(*ctx_.editor, ctx_.commandHost, spread); });
    remove->setEnabled(doc.pages.size() > spread.size());
    if (spread.size() == 2)
        menu->addAction(QStringLiteral("Delete This Page Only"), [this, pageIndex] {
            core::deletePagesFlow(*ctx_.editor, ctx_.commandHost, {pageIndex});
        });
    menu->addSeparator();
    const auto section = model::sectionForPage(doc, pageIndex);
    // The label depends on whether a section starts on this page.
    menu->addAction(section && section->startIndex == pageIndex
                        ? QStringLiteral("Edit Section…")
                        : QStringLiteral("Start Section Here…"),
                    [this] { run("page.section"); });
    QAction* suppress = menu->addAction(QStringLiteral("Suppress Page Number"),
                                        [this] { run("page.suppressFolio"); });
    suppress->setCheckable(true);
    suppress->setChecked(doc.pages[pageIndex]->suppressFolio);
    menu->addSeparator();
    // The chosen master is applied to this page only; nullopt removes its master.
    const auto applyMaster = [this, pageIndex](std::optional<std::string> id) {
        ctx_.editor->apply("Apply master",
                           [&](model::Publication& p) { model::applyMaster(p, {pageIndex}, id); });
    };
    for (const model::MasterPagePtr& master : doc.masters) {
        QAction* action = menu->addAction(q("Master: " + master->name),
                                          [applyMaster, id = master->id] { applyMaster(id); });
        action->setCheckable(true);
        action->setChecked(doc.pages[pageIndex]->masterId == master->id);
    }
    QAction* none = menu->addAction(QStringLiteral("Master: (none)"),
                                    [applyMaster] { applyMaster(std::nullopt); });
    none->setCheckable(true);
    none->setChecked(!doc.pages[pageIndex]->masterId);
    return menu;
}

bool PagesPanel::dropPage(int from, int to) {
    const int count = int(ctx_.editor->publication()->pages.size());
    // Rejects indexes out of range and a drop onto the same page, e.g. from 3 to 3.
    if (from < 0 || from >= count || to < 0 || to >= count || from == to) return false;
    // If the editor rejects the move, the active page is left unchanged. On success, the moved
    // page becomes active at its new index.
    if (!ctx_.editor->apply("Move page",
                            [&](model::Publication& p) { model::movePage(p, from, to); }))
        return false;
    ctx_.editor->setActivePage(to);
    return true;
}

void PagesPanel::keyPressEvent(QKeyEvent* event) {
    if (!ctx_.editor) return QWidget::keyPressEvent(event);
    const int count = int(ctx_.editor->publication()->pages.size());
    const int active = ctx_.editor->view().activePage;
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Right:
        // Down and Right go to the next page, Up and Left to the previous one, clamped at the
        // ends, e.g. Up on page 0 stays on 0.
        target = std::min(count - 1, active + 1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
        target = std::max(0, active - 1);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // Deleting needs more than one page; the key is consumed either way.
        if (count > 1) run("page.delete");
        return;
    default:
        return QWidget::keyPressEvent(event);
    }
    ctx_.editor->setActivePage(target);
}

void PagesPanel::scheduleThumbnails() {
    // Restarting the running timer pushes the render back another 350 ms.
    debounce_.start();
}

void PagesPanel::renderOne() {
    // renderNext returns false when the queue is empty. Otherwise the next page is queued behind a
    // zero-delay timer.
    if (!thumbnails_->renderNext()) return;
    // Control returns to the event loop between pages.
    QTimer::singleShot(0, this, [this] { renderOne(); });
}

void PagesPanel::renderQueuedThumbnails() {
    // Stopping the timer keeps a pending timeout from starting a second round. The loop renders
    // every queued page synchronously.
    debounce_.stop();
    thumbnails_->refresh(ctx_.editor->publication(), ctx_.editor->view().activePage);
    while (thumbnails_->renderNext()) {
    }
}

} // namespace pagora::ui
