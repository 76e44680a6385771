// Ruler Guides / Grid Guides: edit the guides of a page or a master side one by one, or make a
// grid of columns and rows within the margins; stored in one step.

#include "core/Editor.h"
#include "model/GridGuides.h"
#include "model/PageOperations.h"
#include "model/Structure.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/LengthField.h"
#include "ui/dialogs/PagePreview.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Where the guides go: a page or one side of a master, with the margins the grid uses.
struct Target {
    // Builds the list of targets once, when the sheet is made, loads the chosen target's guides
    // into working_, and edits only that copy. Ruler rows are rebuilt from working_, and grid
    // fields feed the model's grid functions. result() alone decides what OK stores: the sorted
    // working_ on the ruler tab, or generated grid guides, optionally with working_ added, or an
    // error. refresh computes it again after every edit to update the alert, the OK button, the
    // cell size, the count and the preview. store writes to the chosen container in one named
    // step. Switching target reloads working_ and drops unsaved edits.
    QString label;
    // A page id, a master id, or the left-side id derived from the master id.
    std::string containerId;
    model::PageMargins margins;
};

class GuidesSheet : public Sheet {
public:
    GuidesSheet(core::AppContext& ctx, const std::string& tab)
        : Sheet(QString(), 600), ctx_(ctx), unit_(documentUnit(ctx)) {
        const model::Publication& pub = *ctx.editor->publication();
        const core::ViewState& view = ctx.editor->view();
        // 1. The targets: this page (unless a master is edited), then the page's or the edited
        //    master, by side when it has two.
        std::optional<std::string> masterId = view.editingMasterId;
        // While a master is being edited there is no page target, and masterId stays the edited
        // master.
        if (!view.editingMasterId) {
            const int page = view.activePage;
            // Precondition: activePage must be a valid index into pub.pages. The label counts
            // pages from 1.
            targets_.push_back({QStringLiteral("This page (%1)").arg(page + 1),
                                pub.pages[std::size_t(page)]->id, model::pageMargins(pub, page)});
            masterId = pub.pages[std::size_t(page)]->masterId;
        }
        if (const model::MasterPagePtr master = model::masterById(pub, masterId)) {
            const QString name = QStringLiteral("Master ") + q(master->name);
            // A two-sided master gives two targets, right side first. The right side uses the
            // master's own id and the left side uses the derived id, so master A lists "Master A —
            // right page" and then "Master A — left page".
            if (master->left) {
                targets_.push_back({name + QStringLiteral(" — right page"), master->id,
                                    model::masterMargins(pub.setup, model::MasterSide::Right)});
                targets_.push_back({name + QStringLiteral(" — left page"),
                                    model::leftContainerId(master->id),
                                    model::masterMargins(pub.setup, model::MasterSide::Left)});
            } else {
                targets_.push_back(
                    {name, master->id, model::masterMargins(pub.setup, model::MasterSide::Right)});
            }
        }

        auto* tabs = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        ruler_ = new QPushButton(QStringLiteral("Ruler guides"), this);
        grid_ = new QPushButton(QStringLiteral("Grid guides"), this);
        for (QPushButton* b : {ruler_, grid_}) {
            b->setCheckable(true);
            b->setAutoDefault(false);
            group->addButton(b);
            tabs->addWidget(b);
        }
        tabs->addStretch(1);
        body()->addLayout(tabs);
        auto* applyRow = new QHBoxLayout;
        applyRow->addWidget(new QLabel(QStringLiteral("Apply to"), this));
        target_ = new QComboBox(this);
        target_->setObjectName(QStringLiteral("guideTarget"));
        // Items are added in the same order as targets_, so the combo's current index indexes
        // targets_ directly.
        for (const Target& t : targets_)
            target_->addItem(t.label);
        applyRow->addWidget(target_, 1);
        body()->addLayout(applyRow);

        auto* row = new QHBoxLayout;
        stack_ = new QStackedWidget(this);
        // Stack index 0 is the ruler page and 1 is the grid page; showTab relies on this order.
        stack_->addWidget(buildRuler());
        stack_->addWidget(buildGrid());
        row->addWidget(stack_, 1);
        auto* side = new QVBoxLayout;
        preview_ = new PagePreview(150, this);
        side->addWidget(preview_);
        count_ = new QLabel(this);
        count_->setObjectName(QStringLiteral("guideCount"));
        side->addWidget(count_);
        side->addStretch(1);
        row->addLayout(side);
        body()->addLayout(row);
        alert_ = makeAlert(this);
        body()->addWidget(alert_);

        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        ok_ = addButton(QStringLiteral("OK"), ButtonRole::Primary);
        connect(ok_, &QPushButton::clicked, this, [this] { store(); });
        connect(ruler_, &QPushButton::toggled, this, [this] { showTab(); });
        // Choosing another target reloads working_ from the publication and discards edits not yet
        // stored.
        connect(target_, &QComboBox::currentIndexChanged, this, [this] { loadTarget(); });
        (tab == "grid" ? grid_ : ruler_)->setChecked(true);
        // working_ is loaded before showTab, so the first refresh already sees the target's
        // guides.
        loadTarget();
        showTab();
    }

private:
    QWidget* buildRuler() {
        auto* page = new QWidget(this);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        rows_ = new QVBoxLayout;
        column->addLayout(rows_);
        hint_ = new QLabel(QStringLiteral("No guides yet. Add one below, then type its exact "
                                          "position (arithmetic like 20mm+5 works)."),
                           page);
        hint_->setWordWrap(true);
        column->addWidget(hint_);
        auto* buttons = new QHBoxLayout;
        auto* vertical = new QPushButton(QStringLiteral("Add Vertical"), page);
        auto* horizontal = new QPushButton(QStringLiteral("Add Horizontal"), page);
        auto* clear = new QPushButton(QStringLiteral("Clear All"), page);
        for (QPushButton* b : {vertical, horizontal, clear}) {
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        column->addLayout(buttons);
        column->addStretch(1);
        const model::PageSetup& setup = ctx_.editor->publication()->setup;
        // setup is copied into the lambdas when the ruler page is built. A new guide starts at the
        // middle of the page, so a width of 612 gives 306.
        connect(vertical, &QPushButton::clicked, this, [this, setup] {
            working_.push_back({model::GuideAxis::X, setup.width / 2, model::Json::object()});
            showRows();
        });
        connect(horizontal, &QPushButton::clicked, this, [this, setup] {
            working_.push_back({model::GuideAxis::Y, setup.height / 2, model::Json::object()});
            showRows();
        });
        connect(clear, &QPushButton::clicked, this, [this] {
            working_.clear();
            showRows();
        });
        return page;
    }

    QWidget* buildGrid() {
        auto* page = new QWidget(this);
        auto* form = new QFormLayout(page);
        form->setContentsMargins(0, 0, 0, 0);
        columns_ = new QSpinBox(page);
        columns_->setObjectName(QStringLiteral("gridColumns"));
        // Both counts are limited to 1..kMaxGridDivisions.
        columns_->setRange(1, model::kMaxGridDivisions);
        columns_->setValue(3);
        // Gutters start at 18 in points, the same units LengthField reports for guide positions.
        columnGutter_ = new LengthField(unit_, 18, page);
        columnGutter_->setObjectName(QStringLiteral("gridColumnGutter"));
        rowCount_ = new QSpinBox(page);
        rowCount_->setObjectName(QStringLiteral("gridRows"));
        rowCount_->setRange(1, model::kMaxGridDivisions);
        rowCount_->setValue(2);
        rowGutter_ = new LengthField(unit_, 18, page);
        rowGutter_->setObjectName(QStringLiteral("gridRowGutter"));
        fit_ = new QCheckBox(QStringLiteral("Fit within margins"), page);
        fit_->setChecked(true);
        replace_ = new QCheckBox(QStringLiteral("Replace existing guides"), page);
        replace_->setChecked(true);
        cell_ = new QLabel(page);
        cell_->setObjectName(QStringLiteral("cellSize"));
        form->addRow(QStringLiteral("Columns"), columns_);
        form->addRow(QStringLiteral("Column gutter"), columnGutter_);
        form->addRow(QStringLiteral("Rows"), rowCount_);
        form->addRow(QStringLiteral("Row gutter"), rowGutter_);
        form->addRow(QString(), fit_);
        form->addRow(QString(), replace_);
        form->addRow(QStringLiteral("Cell size"), cell_);
        connect(columns_, &QSpinBox::valueChanged, this, [this] { refresh(); });
        connect(rowCount_, &QSpinBox::valueChanged, this, [this] { refresh(); });
        // textChanged fires on every keystroke, so the grid and the alert update while the user
        // types.
        connect(columnGutter_, &QLineEdit::textChanged, this, [this] { refresh(); });
        connect(rowGutter_, &QLineEdit::textChanged, this, [this] { refresh(); });
        connect(fit_, &QCheckBox::toggled, this, [this] { refresh(); });
        connect(replace_, &QCheckBox::toggled, this, [this] { refresh(); });
        return page;
    }

    const Target& target() const {
        // An index of -1, as for an empty combo, is clamped to 0.
        return targets_[std::size_t(std::max(0, target_->currentIndex()))];
    }

    void loadTarget() {
        const auto container =
            model::containerById(*ctx_.editor->publication(), target().containerId);
        // A missing container, or one without guides, starts with no guides.
        working_ =
            container && container->guides ? *container->guides : std::vector<model::Guide>{};
        showRows();
    }

    void showTab() {
        const bool ruler = ruler_->isChecked();
        stack_->setCurrentIndex(ruler ? 0 : 1);
        setTitle(ruler ? QStringLiteral("Ruler Guides") : QStringLiteral("Grid Guides"));
        refresh();
    }

    void showRows() {
        // The row widgets are parented to the sheet, so taking their layout out would leave them
        // on screen; each widget of every inner layout is deleted, and then each layout item.
        while (QLayoutItem* item = rows_->takeAt(0)) {
            if (QLayout* layout = item->layout()) {
                while (QLayoutItem* inner = layout->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            }
            delete item->widget();
            delete item;
        }
        // Every row's lambdas capture the index i. This stays valid because rows are rebuilt each
        // time working_ gains or loses entries, while axis and position edits change entries in
        // place.
        for (std::size_t i = 0; i < working_.size(); ++i) {
            auto* row = new QHBoxLayout;
            auto* axis = new QComboBox(this);
            axis->addItem(QStringLiteral("Vertical (X)"));
            axis->addItem(QStringLiteral("Horizontal (Y)"));
            axis->setCurrentIndex(working_[i].axis == model::GuideAxis::X ? 0 : 1);
            auto* position = new LengthField(unit_, working_[i].position, this);
            auto* remove = new QPushButton(QStringLiteral("✕"), this);
            remove->setAccessibleName(QStringLiteral("Delete guide"));
            remove->setAutoDefault(false);
            row->addWidget(axis);
            row->addWidget(position, 1);
            row->addWidget(remove);
            rows_->addLayout(row);
            connect(axis, &QComboBox::currentIndexChanged, this, [this, i](int k) {
                working_[i].axis = k == 0 ? model::GuideAxis::X : model::GuideAxis::Y;
                refresh();
            });
            connect(position, &LengthField::valueEdited, this, [this, i](double points) {
                working_[i].position = points;
                refresh();
            });
            connect(remove, &QPushButton::clicked, this, [this, i] {
                // After erasing, the rows are rebuilt so the captured indices match working_
                // again.
                working_.erase(working_.begin() + static_cast<std::ptrdiff_t>(i));
                showRows();
            });
        }
        hint_->setVisible(working_.empty());
        refresh();
    }

    model::GridOptions gridOptions() const {
        // A gutter that cannot be read as a length is passed on as -1.
        return model::GridOptions{columns_->value(), columnGutter_->points().value_or(-1),
                                  rowCount_->value(), rowGutter_->points().value_or(-1),
                                  fit_->isChecked()};
    }

    // The guides OK would store, or the reason there are none.
    std::pair<std::vector<model::Guide>, std::string> result() const {
        // The ruler tab never reports an error; its guides are just sorted.
        if (ruler_->isChecked()) {
            std::vector<model::Guide> guides = working_;
            model::sortGuides(guides);
            return {guides, ""};
        }
        const model::PageSetup& setup = ctx_.editor->publication()->setup;
        const model::GridOptions options = gridOptions();
        const model::Rect region = model::gridRegion(setup, target().margins, options);
        // An error yields no guides, so refresh disables OK and store does nothing.
        if (const auto error = model::gridError(region, options)) return {{}, *error};
        std::vector<model::Guide> guides = model::gridGuides(region, options);
        // With Replace unchecked, the guides already in working_ are kept alongside the generated
        // ones before sorting.
        if (!replace_->isChecked()) guides.insert(guides.begin(), working_.begin(), working_.end());
        model::sortGuides(guides);
        return {guides, ""};
    }

    void refresh() {
        const model::PageSetup& setup = ctx_.editor->publication()->setup;
        const auto [guides, error] = result();
        showAlert(alert_, error);
        ok_->setEnabled(error.empty());
        // The cell size is worked out only on the grid tab; on the ruler tab the label keeps its
        // last text.
        if (!ruler_->isChecked()) {
            const model::GridOptions options = gridOptions();
            const model::Rect region = model::gridRegion(setup, target().margins, options);
            const model::GridCell cell = model::gridCell(region, options);
            cell_->setText(error.empty()
                               ? q(model::formatLength(cell.width, unit_, 2, model::WithUnit::No) +
                                   " × " + model::formatLength(cell.height, unit_, 2))
                               : QStringLiteral("—"));
        }
        // For example "1 guide", "0 guides" or "4 guides".
        count_->setText(
            QStringLiteral("%1 %2")
                .arg(guides.size())
                .arg(guides.size() == 1 ? QStringLiteral("guide") : QStringLiteral("guides")));
        const model::PageMargins& m = target().margins;
        // The margin box is the page less its margins: a width of 612 with left and right margins
        // of 36 gives a box 540 wide starting at x 36.
        preview_->setContent(
            PagePreview::Content{setup.width, setup.height,
                                 model::Rect{m.left, m.top, setup.width - m.left - m.right,
                                             setup.height - m.top - m.bottom},
                                 1, 0, guides});
    }

    void store() {
        const auto [guides, error] = result();
        // The error is checked again here because the guides are recomputed at the moment of
        // storing.
        if (!error.empty()) return;
        // The list stored already holds any kept guides, because working_ started as the
        // container's own guides.
        const std::string container = target().containerId;
        ctx_.editor->apply(
            ruler_->isChecked() ? "Ruler guides" : "Grid guides",
            [&](model::Publication& working) { model::setGuides(working, container, guides); });
        // Guide display is switched on so the stored guides can be seen.
        ctx_.editor->setView([](core::ViewState& view) { view.showGuides = true; });
        finish("ok");
    }

    core::AppContext& ctx_;
    model::Unit unit_;
    std::vector<Target> targets_;
    // The editable copy of the current target's guides; the publication changes only in store.
    std::vector<model::Guide> working_;
    QPushButton* ruler_ = nullptr;
    QPushButton* grid_ = nullptr;
    QComboBox* target_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* hint_ = nullptr;
    QSpinBox* columns_ = nullptr;
    LengthField* columnGutter_ = nullptr;
    QSpinBox* rowCount_ = nullptr;
    LengthField* rowGutter_ = nullptr;
    QCheckBox* fit_ = nullptr;
    QCheckBox* replace_ = nullptr;
    QLabel* cell_ = nullptr;
    PagePreview* preview_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* alert_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace

Sheet* makeGuidesSheet(core::AppContext& ctx, const model::Json& props) {
    if (!ctx.editor) return nullptr;
    // Only tab "grid" opens the grid tab; anything else opens the ruler tab.
    return new GuidesSheet(ctx, props.value("tab", "ruler"));
}

} // namespace pagora::ui
