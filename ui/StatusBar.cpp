/*
 * Builds the status bar's widgets once and sends every user action back either as a command id or
 * as an editor call. refresh pulls all shown values from the editor, the publication and the font
 * store. updating_ is set while refresh writes into the zoom slider and the units box, so their
 * change signals do not echo back as edits. The overflow button uses overflowFrames for its list
 * and nextOverflow to step through it from the current selection.
 */
#include "ui/StatusBar.h"
#include "ui/FlatButton.h"

#include <cmath>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>

#include "core/EngineServices.h"
#include "model/Structure.h"
#include "model/Units.h"
#include "ui/RibbonModel.h"

namespace pagora::ui {

StatusBar::StatusBar(core::AppContext& context, QWidget* parent) : QWidget(parent), ctx_(context) {
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(28);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(6);
    prev_ = flatButton(QStringLiteral("‹"), text("status.prevPage"), this);
    page_ = flatButton({}, QStringLiteral("Go to page"), this);
    next_ = flatButton(QStringLiteral("›"), text("status.nextPage"), this);
    pointer_ = new QLabel(QStringLiteral("—"), this);
    pointer_->setAccessibleName(text("status.cursor"));
    selection_ = new QLabel(this);
    overflow_ = flatButton({}, QStringLiteral("Overflowing text"), this);
    overflow_->setObjectName(QStringLiteral("overflowButton"));
    fonts_ = new QLabel(this);
    saved_ = new QLabel(this);
    units_ = new QComboBox(this);
    units_->setAccessibleName(text("status.units"));
    // Without focus, these controls leave keyboard focus with the canvas.
    units_->setFocusPolicy(Qt::NoFocus);
    for (const char* unit : {"pt", "mm", "cm", "in", "pc", "px"})
        units_->addItem(QString::fromLatin1(unit));
    auto* fitPage = flatButton(QStringLiteral("⤢"), text("status.fitPage"), this);
    auto* fitWidth = flatButton(QStringLiteral("↔"), text("status.fitWidth"), this);
    auto* zoomOut = flatButton(QStringLiteral("−"), QStringLiteral("Zoom Out"), this);
    zoom_ = new QSlider(Qt::Horizontal, this);
    zoom_->setRange(0, 100);
    zoom_->setFixedWidth(120);
    zoom_->setFocusPolicy(Qt::NoFocus);
    zoom_->setAccessibleName(text("status.zoom"));
    zoom_->setObjectName(QStringLiteral("zoomSlider"));
    auto* zoomIn = flatButton(QStringLiteral("+"), QStringLiteral("Zoom In"), this);
    percent_ = flatButton({}, text("status.zoom"), this);

    // These widgets sit left of the stretch and the next group sits right of it, in list order.
    for (QWidget* w : std::initializer_list<QWidget*>{prev_, page_, next_, pointer_, selection_,
                                                      overflow_, fonts_})
        layout->addWidget(w);
    layout->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{saved_, units_, fitPage, fitWidth, zoomOut,
                                                      zoom_, zoomIn, percent_})
        layout->addWidget(w);

    // With no command registry, every button below does nothing when clicked.
    const auto run = [this](const char* id) {
        if (ctx_.commands) ctx_.commands->execute(id);
    };
    connect(prev_, &QToolButton::clicked, this, [run] { run("page.prev"); });
    connect(next_, &QToolButton::clicked, this, [run] { run("page.next"); });
    connect(page_, &QToolButton::clicked, this, [run] { run("edit.goto"); });
    connect(fitPage, &QToolButton::clicked, this, [run] { run("view.fitPage"); });
    connect(fitWidth, &QToolButton::clicked, this, [run] { run("view.fitWidth"); });
    connect(zoomOut, &QToolButton::clicked, this, [run] { run("view.zoomOut"); });
    connect(zoomIn, &QToolButton::clicked, this, [run] { run("view.zoomIn"); });
    connect(percent_, &QToolButton::clicked, this, [run] { run("view.actualSize"); });
    connect(overflow_, &QToolButton::clicked, this, [this] { nextOverflow(); });
    connect(zoom_, &QSlider::valueChanged, this, [this](int position) {
        // Skipped while refresh sets the slider, or a refresh would turn into a zoom edit.
        if (updating_ || !ctx_.editor) return;
        const double zoom = sliderToZoom(position);
        ctx_.editor->setView([zoom](core::ViewState& v) { v.zoom = zoom; });
    });
    connect(units_, &QComboBox::currentTextChanged, this, [this](const QString& unit) {
        if (updating_ || !ctx_.editor) return;
        const std::string id = unit.toStdString();
        // The unit's text from the box is stored as the publication's unit id through the editor's
        // apply.
        ctx_.editor->apply("Units", [&](model::Publication& p) { p.units = id; });
    });
    refresh();
}

QString StatusBar::text(const std::string& key, const core::MessageParams& params) const {
    return QString::fromStdString(ctx_.messages.message(key, params));
}

void StatusBar::setPointer(std::optional<model::Point> page) {
    if (!page || !ctx_.editor) {
        pointer_->setText(QStringLiteral("—"));
        return;
    }
    const std::string unitId = ctx_.editor->publication()->units;
    // An unknown unit id falls back to points for the numbers, but the id itself is still printed
    // after them.
    const model::Unit unit = model::unitFromId(unitId).value_or(model::Unit::Pt);
    const auto format = [&](double points) {
        // One decimal place, for example 12.345 becomes "12.3".
        return QString::number(model::fromPoints(points, unit), 'f', 1);
    };
    pointer_->setText(format(page->x) + QStringLiteral(", ") + format(page->y) +
                      QStringLiteral(" ") + QString::fromStdString(unitId));
}

std::vector<std::string> StatusBar::overflowFrames() const {
    std::vector<std::string> onPages, all;
    // `all` gathers every candidate frame; `onPages` keeps only those that pageIndexOfItem places
    // on a page.
    if (!ctx_.editor) return all;
    const core::LayoutPtr layout = ctx_.editor->layout();
    const auto* engine = dynamic_cast<const core::EngineLayout*>(layout.get());
    // Only the engine layout exposes per-story results, so any other layout yields an empty list.
    if (!engine) return all;
    const model::Publication& doc = *ctx_.editor->publication();
    for (const auto& [storyId, story] : engine->result().stories) {
        // A story counts only if the layout marks it overflowing and gave it frames. The frame
        // taken, though, is the last one in the publication's own story record.
        if (!story.overflow || story.frameIds.empty()) continue;
        const model::StoryPtr* record = doc.stories.find(storyId);
        if (!record || !*record || (*record)->frameIds.empty()) continue;
        const std::string frame = (*record)->frameIds.back();
        all.push_back(frame);
        if (model::pageIndexOfItem(doc, frame) >= 0) onPages.push_back(frame);
    }
    // Frames off the pages are offered only when none are on them. For example, with one last
    // frame on a page and one at -1, only the first is returned.
    return onPages.empty() ? all : onPages;
}

void StatusBar::nextOverflow() {
    const std::vector<std::string> frames = overflowFrames();
    if (frames.empty() || !ctx_.editor) return;
    // The search starts at 0. If the first selected item is not in the list, the first frame is
    // chosen. If a frame occurs twice, the last match decides.
    std::size_t next = 0;
    const auto& selected = ctx_.editor->selection().itemIds;
    if (!selected.empty())
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i] == selected.front()) next = (i + 1) % frames.size();
    const std::string frame = frames[next];
    const int page = model::pageIndexOfItem(*ctx_.editor->publication(), frame);
    // The page switch comes before the selection so the frame is on screen. A frame with no page
    // is selected without changing the page.
    if (page >= 0) ctx_.editor->setActivePage(page);
    ctx_.editor->select({frame});
}

void StatusBar::refresh() {
    // With no editor, every widget keeps whatever it showed last.
    if (!ctx_.editor) return;
    updating_ = true;
    const core::Editor& editor = *ctx_.editor;
    const model::Publication& doc = *editor.publication();
    const core::ViewState& view = editor.view();
    const int pages = static_cast<int>(doc.pages.size());
    // While a master is edited, the button shows the master's name, or an empty name if the id
    // matches no master. Both arrows are then disabled.
    if (view.editingMasterId) {
        const model::MasterPagePtr master = model::masterById(doc, view.editingMasterId);
        page_->setText(text("status.master", {{"name", master ? master->name : ""}}));
    } else {
        // activePage counts from 0. With activePage 0 and 3 pages, the text gets n 1 and m 3, prev
        // is disabled and next is enabled because 1 < 3.
        page_->setText(text("status.page", {{"n", view.activePage + 1}, {"m", pages}}));
    }
    prev_->setEnabled(!view.editingMasterId && view.activePage > 0);
    next_->setEnabled(!view.editingMasterId && view.activePage + 1 < pages);
    const std::size_t selected = editor.selection().itemIds.size();
    selection_->setVisible(selected > 0);
    selection_->setText(text("status.selection", {{"n", static_cast<int>(selected)}}));
    const std::size_t overflowing = overflowFrames().size();
    overflow_->setVisible(overflowing > 0);
    overflow_->setText(QStringLiteral("⚠ ") +
                       text("status.overflow", {{"n", static_cast<int>(overflowing)}}));
    int substituted = 0;
    QString tip = text("status.fontsSubstitutedTitle");
    if (ctx_.installedFonts)
        for (const auto& s : ctx_.installedFonts->substitutions().get().substitutions) {
            // Only substitutions that actually replaced characters are counted and listed in the
            // tooltip.
            if (s.chars <= 0) continue;
            ++substituted;
            tip += QStringLiteral("\n") + QString::fromStdString(s.requested + " → " + s.family);
        }
    fonts_->setVisible(substituted > 0);
    fonts_->setText(text("status.fontsSubstituted", {{"n", substituted}}));
    fonts_->setToolTip(tip);
    saved_->setText(text(editor.dirty() ? "status.unsaved" : "status.saved"));
    // If the unit id is not one of the six listed units, the box keeps its current choice.
    units_->setCurrentText(QString::fromStdString(doc.units));
    zoom_->setValue(zoomToSlider(view.zoom));
    // The zoom factor is shown as a whole percent; for example, 1.255 rounds to 126%.
    percent_->setText(QString::number(std::lround(view.zoom * 100)) + QStringLiteral("%"));
    updating_ = false;
}

} // namespace pagora::ui
