/*
 * Builds a full-window Qt panel that covers its parent: a fixed navigation column on the left and
 * a stacked area with Info, New, Open and Export pages. The widget keeps little state of its own.
 * Navigation buttons and close() only write UiState through ctx_.ui, and refresh() reads that
 * state back, switching pages through showPage only when the wanted page differs from shownPage_.
 * Commands run after the backstage is closed, one event-loop turn later. The constructor builds
 * every page up front, so the members refresh() and showPage() use already exist when they are
 * called.
 */
#include "ui/Backstage.h"

#include "core/ImportReportState.h"

#include "core/DocumentSession.h"
#include "core/Editor.h"
#include "model/PaperSize.h"
#include "model/Templates.h"
#include "ui/Theme.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/TemplateCards.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// The longest side of a page preview in pixels; each pixmap adds 4 px so the 2 px shadow fits.
constexpr int kShapeBox = 64;

// The tag is taken by value so underscores can be turned into hyphens before the prefix test. For
// example, "en_CA.UTF-8" becomes "en-CA.UTF-8" and matches.
bool northAmericanEnglish(std::string tag) {
    for (char& c : tag)
        if (c == '_') c = '-';
    return tag.rfind("en-US", 0) == 0 || tag.rfind("en-CA", 0) == 0;
}

// A page shape scaled to at most 64 px.
QPixmap pageShape(double width, double height) {
    // Example: A4 (595 × 842 pt) gets a scale of 64/842. The page is then about 45 × 64 px,
    // centred in 68 × 68, and its shadow ends exactly at the bottom edge.
    QPixmap pixmap(kShapeBox + 4, kShapeBox + 4);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const double scale = kShapeBox / std::max(width, height);
    const QRectF page((pixmap.width() - width * scale) / 2, (pixmap.height() - height * scale) / 2,
                      width * scale, height * scale);
    painter.fillRect(page.translated(2, 2), QColor(0, 0, 0, 40));
    painter.fillRect(page, Qt::white);
    painter.setPen(QColor(120, 120, 120));
    painter.drawRect(page);
    return pixmap;
}

// A bold 18 px label; pixel size keeps headings the same height whatever the font's point size.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(18);
    label->setFont(font);
    return label;
}

} // namespace

// Both lists hold the same six sizes; only which size leads the grid differs.
std::vector<std::string> Backstage::blankSizeIds(const std::string& locale) {
    if (northAmericanEnglish(locale))
        return {"us-letter", "iso-a4", "iso-a5", "iso-a3", "us-legal", "us-tabloid"};
    return {"iso-a4", "us-letter", "iso-a5", "iso-a3", "us-legal", "us-tabloid"};
}

Backstage::Backstage(core::AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    setObjectName(QStringLiteral("backstage"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The backstage covers its parent, the window's whole content.
    if (parent) {
        // The filter lets eventFilter follow the parent's resizes after this first geometry.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The navigation column.
    auto* nav = new QWidget(this);
    nav->setObjectName(QStringLiteral("backstageNav"));
    nav->setFixedWidth(220);
    nav->setAttribute(Qt::WA_StyledBackground);
    nav->setStyleSheet(QStringLiteral("#backstageNav { background: %1; }"
                                      "#backstageNav QPushButton { color: white; text-align: left;"
                                      " padding: 8px 16px; border: none; background: transparent; }"
                                      "#backstageNav QPushButton:checked { background: rgba(255,"
                                      "255,255,0.18); }"
                                      "#backstageNav QLabel { color: white; padding: 8px 16px; }")
                           .arg(kLightTheme.accent));
    auto* column = new QVBoxLayout(nav);
    column->setContentsMargins(0, 12, 0, 12);
    column->setSpacing(2);
    // Buttons take focus only by Tab, so a mouse click leaves the keyboard focus where it was.
    const auto navButton = [&](const QString& label, const char* object) {
        auto* button = new QPushButton(label, nav);
        button->setObjectName(QString::fromLatin1(object));
        button->setFocusPolicy(Qt::TabFocus);
        column->addWidget(button);
        return button;
    };
    QPushButton* back =
        navButton(QStringLiteral("←  ") + text(ctx, "backstage.back", "Back"), "backstageBack");
    back->setAccessibleName(text(ctx, "backstage.back", "Back"));
    connect(back, &QPushButton::clicked, this, [this] { close(); });
    column->addSpacing(12);
    const std::pair<const char*, const char*> pages[] = {
        {"info", "Info"}, {"new", "New"}, {"open", "Open"}};
    // These buttons only record the wanted page in UiState; the stack switches when refresh()
    // reads it. navigation_ keeps them so showPage can check the active one.
    for (const auto& [id, label] : pages) {
        QPushButton* button = navButton(text(ctx, (std::string("backstage.") + id).c_str(), label),
                                        (std::string("backstage_") + id).c_str());
        button->setCheckable(true);
        navigation_.emplace_back(id, button);
        connect(button, &QPushButton::clicked, this, [this, page = std::string(id)] {
            ctx_.ui.set([&](core::UiState& s) { s.backstagePage = page; });
        });
    }
    // Save, Save As, Print and the rest are not checkable: they close the backstage and run a
    // command instead of showing a page.
    connect(navButton(text(ctx, "backstage.save", "Save"), "backstage_save"), &QPushButton::clicked,
            this, [this] { runClosed("file.save"); });
    connect(navButton(text(ctx, "backstage.saveAs", "Save As"), "backstage_saveAs"),
            &QPushButton::clicked, this, [this] { runClosed("file.saveAs"); });
    // Export is built outside the loop so it can sit among the command buttons, yet it selects a
    // page like the first three.
    QPushButton* exportPage =
        navButton(text(ctx, "backstage.export", "Export"), "backstage_export");
    exportPage->setCheckable(true);
    navigation_.emplace_back("export", exportPage);
    connect(exportPage, &QPushButton::clicked, this,
            [this] { ctx_.ui.set([](core::UiState& s) { s.backstagePage = "export"; }); });
    connect(navButton(text(ctx, "backstage.print", "Print"), "backstage_print"),
            &QPushButton::clicked, this, [this] { runClosed("file.print"); });
    // Kept as a member so refresh() can show it only when an import report is offered.
    importReport_ =
        navButton(text(ctx, "backstage.importReport", "Import Report…"), "backstage_importReport");
    connect(importReport_, &QPushButton::clicked, this, [this] { runClosed("file.importReport"); });
    // The stretch pushes Preferences, About and the document name to the bottom of the column.
    column->addStretch(1);
    connect(navButton(text(ctx, "dlg.prefs.title", "Preferences"), "backstage_prefs"),
            &QPushButton::clicked, this, [this] { runClosed("app.preferences"); });
    connect(navButton(text(ctx, "dlg.about.title", "About Pagora DTP"), "backstage_about"),
            &QPushButton::clicked, this, [this] { runClosed("help.about"); });
    // Filled by refresh() with the display name, prefixed by a dot while the document has unsaved
    // changes.
    name_ = new QLabel(nav);
    name_->setObjectName(QStringLiteral("backstageName"));
    name_->setWordWrap(true);
    column->addWidget(name_);
    row->addWidget(nav);

    // The insertion order gives indexes 0–3 and must match the `order` list in showPage.
    pages_ = new QStackedWidget(this);
    pages_->addWidget(buildInfo());
    pages_->addWidget(buildNew());
    pages_->addWidget(buildOpen());
    pages_->addWidget(buildExport());
    row->addWidget(pages_, 1);
}

QWidget* Backstage::buildNew() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(heading(text(ctx_, "backstage.new", "New"), page));
    column->addWidget(heading(text(ctx_, "backstage.featured", "Featured templates"), page));
    // If the template cannot be built or there is no session, the backstage stays open and nothing
    // happens.
    auto* cards = new TemplateCards(
        ctx_,
        [this](const std::string& id) {
            core::AppContext& ctx = ctx_;
            auto made = model::buildTemplate(id, publicationLocale(ctx));
            if (!made || !ctx.session) return;
            close();
            ctx.session->newPublicationFlow(std::move(*made), core::SkipConfirm::No);
        },
        page);
    column->addWidget(cards);
    column->addWidget(heading(text(ctx_, "backstage.blankSizes", "Blank page sizes"), page));
    auto* grid = new QGridLayout;
    const std::string locale = publicationLocale(ctx_);
    const model::Unit unit = newPublicationUnit(ctx_);
    int i = 0;
    // Each size yields a portrait and a landscape button, and i counts buttons four to a row, so
    // each row holds two sizes. Six sizes make three rows. Sizes missing from the paper table
    // leave no gap.
    for (const std::string& id : blankSizeIds(locale)) {
        const model::PaperSize* paper = model::paperSize(id);
        if (!paper) continue;
        for (const model::Orientation orientation :
             {model::Orientation::Portrait, model::Orientation::Landscape}) {
            const model::Size size = model::orient({paper->width, paper->height}, orientation);
            const bool portrait = orientation == model::Orientation::Portrait;
            auto* button = new QPushButton(page);
            button->setObjectName(q("blank_" + id + (portrait ? "_portrait" : "_landscape")));
            button->setIcon(QIcon(pageShape(size.width, size.height)));
            button->setIconSize(QSize(kShapeBox + 4, kShapeBox + 4));
            // Three lines of text: paper name, orientation, and dimensions. The width omits the
            // unit so it appears once, after the height.
            button->setText(q(paper->name) + QStringLiteral("\n") +
                            (portrait ? QStringLiteral("Portrait") : QStringLiteral("Landscape")) +
                            QStringLiteral("\n") +
                            q(model::formatLength(size.width, unit, 1, model::WithUnit::No) +
                              " × " + model::formatLength(size.height, unit, 1)));
            button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;"));
            // Ignored horizontal sizing lets the grid share the width evenly however long the
            // labels are.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            button->setMinimumHeight(kShapeBox + 16);
            // The locale is read again at click time rather than taken from the `locale` used to
            // order the grid.
            connect(button, &QPushButton::clicked, this, [this, id, orientation] {
                core::AppContext& ctx = ctx_;
                model::NewPublicationOptions options;
                options.locale = publicationLocale(ctx);
                options.paperId = id;
                options.orientation = std::string(model::orientationId(orientation));
                close();
                if (ctx.session) ctx.session->newPublicationFlow(options, core::SkipConfirm::No);
            });
            grid->addWidget(button, i / 4, i % 4);
            ++i;
        }
    }
    column->addLayout(grid);
    auto* more = new QPushButton(text(ctx_, "backstage.moreSizes", "More blank sizes…"), page);
    more->setObjectName(QStringLiteral("moreSizes"));
    // Hands over to the "new" dialog opened on its blank tab.
    connect(more, &QPushButton::clicked, this, [this] {
        close();
        ctx_.ui.showDialog("new", {{"tab", "blank"}}, {});
    });
    column->addWidget(more, 0, Qt::AlignLeft);
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* Backstage::buildOpen() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(heading(text(ctx_, "backstage.open", "Open"), page));
    auto* browse = new QPushButton(text(ctx_, "backstage.browse", "Browse…"), page);
    connect(browse, &QPushButton::clicked, this, [this] { runClosed("file.open"); });
    column->addWidget(browse, 0, Qt::AlignLeft);
    column->addWidget(heading(text(ctx_, "backstage.recent", "Recent publications"), page));
    // Both widgets exist from the start; showPage shows exactly one of them depending on whether
    // the list has entries.
    noRecent_ = new QLabel(QStringLiteral("No recent files"), page);
    column->addWidget(noRecent_);
    recent_ = new QListWidget(page);
    recent_->setObjectName(QStringLiteral("recentList"));
    // The full path comes from UserRole data, not from the two-line display text.
    connect(recent_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const std::string path = item->data(Qt::UserRole).toString().toStdString();
        core::AppContext& ctx = ctx_;
        close();
        if (ctx.session) ctx.session->openPath(path, core::SkipConfirm::No);
    });
    // A signal-to-signal connection: a single click re-emits itemActivated, so one click opens the
    // file as well.
    connect(recent_, &QListWidget::itemClicked, recent_, &QListWidget::itemActivated);
    column->addWidget(recent_, 1);
    return page;
}

QWidget* Backstage::buildExport() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(heading(text(ctx_, "backstage.export", "Export"), page));
    const struct {
        const char* key;
        const char* title;
        const char* hintKey;
        const char* hint;
        const char* command;
    } cards[] = {
        {"backstage.exportPdf", "PDF document", "backstage.exportPdfHint",
         "Print-ready, fonts embedded, exact layout.", "file.exportPdf"},
        {"backstage.exportSvg", "SVG image", "backstage.exportSvgHint",
         "Current page as scalable vector graphics.", "file.exportSvg"},
        {"backstage.exportPng", "PNG image", "backstage.exportPngHint",
         "Current page as a high-resolution bitmap.", "file.exportPng"},
    };
    // Each card's object name joins "export_" and the command id, such as "export_file.exportPdf".
    for (const auto& card : cards) {
        auto* button = new QPushButton(text(ctx_, card.key, card.title) + QStringLiteral("\n") +
                                           text(ctx_, card.hintKey, card.hint),
                                       page);
        button->setObjectName(q(std::string("export_") + card.command));
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 12px;"));
        connect(button, &QPushButton::clicked, this,
                [this, command = std::string(card.command)] { runClosed(command); });
        column->addWidget(button);
    }
    column->addStretch(1);
    return page;
}

QWidget* Backstage::buildInfo() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->addWidget(heading(text(ctx_, "backstage.info", "Info"), page));
    // Rich text, filled by refresh(); every value put into it is HTML-escaped there.
    info_ = new QLabel(page);
    info_->setObjectName(QStringLiteral("backstageInfo"));
    info_->setTextFormat(Qt::RichText);
    column->addWidget(info_);
    auto* properties = new QPushButton(QStringLiteral("Publication Properties…"), page);
    connect(properties, &QPushButton::clicked, this, [this] { runClosed("file.properties"); });
    column->addWidget(properties, 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

void Backstage::refresh() {
    const core::UiState& state = ctx_.ui.get();
    // An empty page id means New.
    const std::string page = state.backstagePage.empty() ? "new" : state.backstagePage;
    // The comparison avoids calling showPage on every refresh, since showPage rebuilds the recent
    // list.
    if (page != shownPage_) showPage(page);
    // Hidden whenever there is no editor, even though the code below returns early in that case.
    importReport_->setVisible(
        ctx_.editor &&
        core::importReportOffered(state.importReport, ctx_.editor->publication()->id));
    // Without an editor the name label and the info page keep whatever they showed before.
    if (!ctx_.editor) return;
    const std::string display = ctx_.session ? ctx_.session->displayName() : "Untitled";
    name_->setText((ctx_.editor->dirty() ? QStringLiteral("● ") : QString()) + q(display));

    // The info page.
    const model::Publication& pub = *ctx_.editor->publication();
    const model::Unit unit = documentUnit(ctx_);
    const model::PaperSize* paper = model::paperSize(pub.setup.paperId);
    // Empty metadata shows a dash; other values are escaped because info_ renders rich text.
    const auto orDash = [](const std::string& value) {
        return value.empty() ? QStringLiteral("—") : q(value).toHtmlEscaped();
    };
    std::string where = "Unsaved changes";
    // A save target shows its path, or its name when it has no path.
    if (state.saveTarget) where = state.saveTarget->path.value_or(state.saveTarget->name);
    // The first arg call fills %1 to %6 and the second fills %7 with the page count. The width is
    // formatted without a unit and the height with one; an unknown paper id reads "Custom size".
    info_->setText(
        QStringLiteral("<p><b>%1</b><br>%2</p><table cellspacing=6>"
                       "<tr><td>Title</td><td>%3</td></tr><tr><td>Author</td><td>%4</td></tr>"
                       "<tr><td>Language</td><td>%5</td></tr><tr><td>Page size</td><td>%6</td></tr>"
                       "<tr><td>Pages</td><td>%7</td></tr></table>")
            .arg(q(display).toHtmlEscaped(), q(where).toHtmlEscaped(), orDash(pub.meta.title),
                 orDash(pub.meta.author), orDash(pub.meta.lang),
                 (paper ? q(paper->name) : QStringLiteral("Custom size")) + QStringLiteral(" · ") +
                     q(model::formatLength(pub.setup.width, unit, std::nullopt,
                                           model::WithUnit::No) +
                       " × " + model::formatLength(pub.setup.height, unit)))
            .arg(pub.pages.size()));
}

void Backstage::showPage(const std::string& page) {
    shownPage_ = page;
    const std::vector<std::string> order = {"info", "new", "open", "export"};
    const auto it = std::find(order.begin(), order.end(), page);
    // An unknown id shows the New page (index 1), yet no navigation button is checked, because
    // none matches.
    pages_->setCurrentIndex(it == order.end() ? 1 : int(it - order.begin()));
    for (const auto& [id, button] : navigation_)
        button->setChecked(id == page);
    if (page == "open") {
        // The recent list is read again whenever the page shows.
        if (ctx_.session) ctx_.session->refreshRecent();
        recent_->clear();
        for (const std::string& path : ctx_.ui.get().recent) {
            auto* item = new QListWidgetItem(
                QFileInfo(q(path)).fileName() + QStringLiteral("\n") + q(path), recent_);
            item->setData(Qt::UserRole, q(path));
        }
        noRecent_->setVisible(recent_->count() == 0);
        recent_->setVisible(recent_->count() > 0);
    }
}

// Only clears UiState::backstage; this method does not hide the widget itself.
void Backstage::close() {
    ctx_.ui.set([](core::UiState& s) { s.backstage = false; });
}

void Backstage::runClosed(const std::string& commandId) {
    close();
    core::AppContext& ctx = ctx_;
    // The command runs on the next event-loop turn, after the close has been recorded. The lambda
    // captures the context by reference and the id by value, never `this`, and checks for a
    // command registry when it runs.
    QTimer::singleShot(0, [&ctx, commandId] {
        if (ctx.commands) ctx.commands->execute(commandId);
    });
}

void Backstage::keyPressEvent(QKeyEvent* event) {
    // Escape closes the backstage unless a dialog is open over it (the dialog takes the key).
    if (event->key() == Qt::Key_Escape && !ctx_.ui.get().dialog) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Backstage::eventFilter(QObject* watched, QEvent* event) {
    // Keeps covering the parent's whole rect after every resize. Returning the base result means
    // the event is never consumed.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Backstage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Clearing the shown page makes the next refresh after reopening call showPage again, so the
    // recent list is rebuilt even when the page is the same.
    shownPage_.clear();
}

void Backstage::paintEvent(QPaintEvent*) {
    // Fills the whole widget with the palette's window brush on every paint.
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
}

} // namespace pagora::ui
