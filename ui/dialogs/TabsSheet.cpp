// Tabs: the tab stops of the selected paragraphs, set by position, alignment and leader, and the
// default tab width; OK applies both to the paragraphs.

#include "core/Editor.h"
#include "model/TabStops.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/LengthField.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// The order here must match the alignment combo's indices, because setStop indexes this array by
// currentIndex.
constexpr std::pair<model::TabAlign, const char*> kAligns[] = {
    {model::TabAlign::Start, "Left"},
    {model::TabAlign::Center, "Center"},
    {model::TabAlign::End, "Right"},
    {model::TabAlign::Decimal, "Decimal"},
};
// Index 0 is the empty leader, shown as "None". The others are shown as seven copies of their
// character.
constexpr const char* kLeaders[] = {"", ".", "-", "_"};

class TabsSheet : public Sheet {
public:
    // Stops and default width come from applying the selection's paragraph props onto default
    // attributes.
    explicit TabsSheet(core::AppContext& ctx)
        : Sheet(text(ctx, "dlg.tabs.title", "Tabs"), 480), ctx_(ctx), unit_(documentUnit(ctx)) {
        model::ParagraphAttributes format;
        model::applyParagraphProps(format, ctx.editor->getSelectionFormat().para);
        stops_ = format.tabStops;
        list_ = new QVBoxLayout;
        body()->addLayout(list_);
        auto* form = new QFormLayout;
        position_ = new QLineEdit(this);
        position_->setObjectName(QStringLiteral("tabPosition"));
        position_->setPlaceholderText(q(model::formatLength(72, unit_)));
        // The filter lets Enter in this field set a stop; see eventFilter.
        position_->installEventFilter(this);
        auto* set = new QPushButton(text(ctx, "dlg.tabs.set", "Set"), this);
        // Not auto-default, so Enter does not route to this button.
        set->setAutoDefault(false);
        auto* positionRow = new QHBoxLayout;
        positionRow->addWidget(position_, 1);
        positionRow->addWidget(set);
        form->addRow(text(ctx, "dlg.tabs.position", "Tab stop position"), positionRow);
        align_ = new QComboBox(this);
        for (const auto& [value, label] : kAligns)
            align_->addItem(QString::fromLatin1(label));
        form->addRow(text(ctx, "dlg.tabs.alignment", "Alignment"), align_);
        leader_ = new QComboBox(this);
        leader_->addItem(QStringLiteral("None"));
        for (std::size_t i = 1; i < std::size(kLeaders); ++i)
            leader_->addItem(QString(7, QChar(kLeaders[i][0])));
        form->addRow(text(ctx, "dlg.tabs.leader", "Leader"), leader_);
        defaultWidth_ = new LengthField(unit_, format.defaultTabWidth, this);
        form->addRow(text(ctx, "dlg.tabs.default", "Default tab stops"), defaultWidth_);
        body()->addLayout(form);
        auto* clearAll = new QPushButton(text(ctx, "dlg.tabs.clearAll", "Clear All"), this);
        clearAll->setAutoDefault(false);
        body()->addWidget(clearAll, 0, Qt::AlignLeft);
        connect(set, &QPushButton::clicked, this, [this] { setStop(); });
        connect(clearAll, &QPushButton::clicked, this, [this] {
            stops_.clear();
            showStops();
        });
        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        ok_ = addButton(QStringLiteral("OK"), ButtonRole::Primary);
        connect(ok_, &QPushButton::clicked, this, [this] { apply(); });
        // OK is disabled while the default width does not parse or is below 1; apply checks the
        // same rule again.
        connect(defaultWidth_, &LengthField::textEdited, this, [this] {
            const auto width = defaultWidth_->points();
            ok_->setEnabled(width && *width >= 1);
        });
        setInitialFocus(position_);
        showStops();
    }

    const std::vector<model::TabStop>& stops() const { return stops_; }

protected:
    // Enter in the position field sets the stop instead of closing the dialog.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == position_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                setStop();
                return true;
            }
        }
        return Sheet::eventFilter(watched, event);
    }

private:
    void setStop() {
        const auto position = model::evaluateLength(position_->text().toStdString(), 0, unit_);
        // Text that does not evaluate to a length leaves the stops unchanged.
        if (!position) return;
        // The std::max guards against index -1 when a combo has no current item.
        const auto align = kAligns[std::max(0, align_->currentIndex())].first;
        const std::string leader = kLeaders[std::max(0, leader_->currentIndex())];
        // The field is cleared only when setTabStop reports success; the list is redrawn in both
        // cases.
        if (model::setTabStop(stops_, {*position, align, leader})) position_->clear();
        showStops();
    }

    void showStops() {
        // The old rows are torn down completely. Row widgets are parented to the sheet, so
        // removing the layout items alone would leave them alive; they are deleted explicitly.
        while (QLayoutItem* item = list_->takeAt(0)) {
            if (QLayout* row = item->layout())
                while (QLayoutItem* inner = row->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            delete item->widget();
            delete item;
        }
        if (stops_.empty()) list_->addWidget(new QLabel(QStringLiteral("—"), this));
        // Each rebuild captures fresh indices for the Clear buttons, so index i always matches the
        // current vector. Erasing a stop triggers another rebuild.
        for (std::size_t i = 0; i < stops_.size(); ++i) {
            const model::TabStop& stop = stops_[i];
            QString label;
            for (const auto& [value, name] : kAligns)
                if (value == stop.align) label = QString::fromLatin1(name);
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(q(model::formatLength(stop.position, unit_)), this), 1);
            row->addWidget(new QLabel(label, this));
            // The leader shows as three copies of its first character; an empty leader shows as
            // blank.
            row->addWidget(new QLabel(
                stop.leader.empty() ? QString() : QString(3, QChar(stop.leader[0])), this));
            auto* clear = new QPushButton(text(ctx_, "dlg.tabs.clear", "Clear"), this);
            clear->setAutoDefault(false);
            connect(clear, &QPushButton::clicked, this, [this, i] {
                stops_.erase(stops_.begin() + static_cast<std::ptrdiff_t>(i));
                showStops();
            });
            row->addWidget(clear);
            list_->addLayout(row);
        }
    }

    // A width below 1 point, e.g. 0.5, returns with the dialog still open.
    void apply() {
        const auto width = defaultWidth_->points();
        if (!width || *width < 1) return;
        model::ParagraphAttributes a;
        a.tabStops = stops_;
        // The stops go through toJson of an attributes object holding only them, to get their JSON
        // form. Both props are then set in one call.
        ctx_.editor->setParagraphProps(
            {{"tabStops", model::toJson(a)["tabStops"]}, {"defaultTabWidth", *width}});
        finish("ok");
    }

    core::AppContext& ctx_;
    model::Unit unit_;
    std::vector<model::TabStop> stops_;
    QVBoxLayout* list_ = nullptr;
    QLineEdit* position_ = nullptr;
    QComboBox* align_ = nullptr;
    QComboBox* leader_ = nullptr;
    LengthField* defaultWidth_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace

Sheet* makeTabsSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor) return nullptr;
    return new TabsSheet(ctx);
}

} // namespace pagora::ui
