// Page Setup and Convert to Booklet: re-shaping the open publication, each in one step.

#include "core/Editor.h"
#include "core/ExportPreview.h"
#include "model/NewPublication.h"
#include "model/PageOperations.h"
#include "model/PublicationJson.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/SetupFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Sets the view to two-page spreads. Both sheets call this after an apply that leaves facing pages
// on.
void switchToSpreads(core::Editor& editor) {
    editor.setView([](core::ViewState& view) { view.spread = core::SpreadMode::TwoPage; });
}

// Index 0 is left-to-right and 1 is right-to-left. The callers read index 1 back as
// BindingEdge::Right and anything else as Left.
QComboBox* directionList(QWidget* parent, model::BindingEdge edge) {
    auto* list = new QComboBox(parent);
    list->addItem(QStringLiteral("Left-to-right"));
    list->addItem(QStringLiteral("Right-to-left (Arabic, Hebrew, Japanese)"));
    list->setCurrentIndex(edge == model::BindingEdge::Right ? 1 : 0);
    return list;
}

// Edits the open publication's setup. SetupFields holds the page fields with the page count
// hidden, and three radio buttons give the binding. OK applies everything in one editor apply
// named "Page setup". The convert button finishes this sheet and opens the Convert to Booklet
// sheet.
class PageSetupSheet : public Sheet {
public:
    explicit PageSetupSheet(core::AppContext& ctx)
        : Sheet(text(ctx, "dlg.setup.title", "Page Setup"), 940), ctx_(ctx) {
        // This is reached only through makePageSetupSheet, which has already checked that an
        // editor exists.
        const model::Publication& pub = *ctx.editor->publication();
        fields_ = new SetupFields(ctx, documentUnit(ctx), model::setupDraftOf(pub),
                                  PageCountField::Hidden, this);
        body()->addWidget(fields_);
        auto* binding = new QFormLayout;
        none_ = new QRadioButton(QStringLiteral("None"), this);
        saddle_ = new QRadioButton(QStringLiteral("Saddle stitch"), this);
        side_ = new QRadioButton(QStringLiteral("Side stitch"), this);
        auto* choices = new QHBoxLayout;
        for (QRadioButton* b : {none_, saddle_, side_})
            choices->addWidget(b);
        (pub.setup.binding == model::Binding::Saddle ? saddle_
         : pub.setup.binding == model::Binding::Side ? side_
                                                     : none_)
            ->setChecked(true);
        binding->addRow(QStringLiteral("Binding"), choices);
        direction_ = directionList(this, pub.setup.bindingEdge);
        binding->addRow(QStringLiteral("Reading direction"), direction_);
        body()->addLayout(binding);
        note_ = new QLabel(this);
        note_->setWordWrap(true);
        body()->addWidget(note_);
        auto* convert = new QPushButton(QStringLiteral("Convert to Booklet…"), this);
        convert->setAutoDefault(false);
        body()->addWidget(convert, 0, Qt::AlignLeft);
        // The context is copied into a local reference before finish, so the dialog request does
        // not go through this.
        connect(convert, &QPushButton::clicked, this, [this] {
            core::AppContext& c = ctx_;
            finish("convert");
            c.ui.showDialog("convertBooklet", model::Json::object(), {});
        });

        scale_ =
            new QCheckBox(text(ctx, "dlg.setup.scale", "Scale content to fit the new size"), this);
        addFooterWidget(scale_);
        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        ok_ = addButton(QStringLiteral("OK"), ButtonRole::Primary);
        connect(ok_, &QPushButton::clicked, this, [this] { apply(); });
        connect(fields_, &SetupFields::changed, this, [this] { refresh(); });
        // toggled fires for both the button turning off and the one turning on, so each change of
        // binding runs refresh twice.
        for (QRadioButton* b : {none_, saddle_, side_})
            connect(b, &QRadioButton::toggled, this, [this] { refresh(); });
        refresh();
    }

private:
    model::Binding binding() const {
        if (saddle_->isChecked()) return model::Binding::Saddle;
        if (side_->isChecked()) return model::Binding::Side;
        return model::Binding::None;
    }

    // The note appears only with a binding, and the reading direction is enabled only then. OK is
    // enabled only while the fields have no error.
    void refresh() {
        QString note;
        if (binding() != model::Binding::None) {
            note = QStringLiteral("Binding turns on facing pages. ");
            if (binding() == model::Binding::Saddle)
                note += QStringLiteral("Saddle stitch needs a page count that is a multiple of 4.");
        }
        note_->setText(note);
        note_->setVisible(!note.isEmpty());
        direction_->setEnabled(binding() != model::Binding::None);
        ok_->setEnabled(!fields_->error());
    }

    void apply() {
        if (fields_->error()) return;
        const model::SetupDraft& d = fields_->draft();
        const bool wasFacing = ctx_.editor->publication()->setup.facingPages;
        // Any binding forces facing pages on, even when the facing checkbox is off. For example,
        // facing off with Saddle gives true.
        const bool facing = d.facingPages || binding() != model::Binding::None;
        // The draft's values go to setPageSetup as JSON, with facingPages already adjusted for the
        // binding.
        const model::Json partial = {
            {"paperId", d.paperId},
            {"width", d.width},
            {"height", d.height},
            {"margins",
             {{"top", d.margins.top},
              {"bottom", d.margins.bottom},
              {"inside", d.margins.inside},
              {"outside", d.margins.outside}}},
            {"columns", {{"count", d.columns.count}, {"gutter", d.columns.gutter}}},
            {"facingPages", facing},
            {"bleed", d.bleed}};
        const model::ScaleItems scale =
            scale_->isChecked() ? model::ScaleItems::Yes : model::ScaleItems::No;
        const model::Binding chosen = binding();
        const model::BindingEdge edge =
            direction_->currentIndex() == 1 ? model::BindingEdge::Right : model::BindingEdge::Left;
        // The lambda captures by reference and runs within this apply call. The setup change and
        // the binding change are made together, in that order.
        ctx_.editor->apply("Page setup", [&](model::Publication& working) {
            model::setPageSetup(working, partial, scale);
            model::setBinding(working, chosen, edge);
        });
        // The view switches to spreads only when this apply turned facing pages on. A publication
        // that was already facing keeps its view.
        if (!wasFacing && ctx_.editor->publication()->setup.facingPages)
            switchToSpreads(*ctx_.editor);
        finish("ok");
    }

    core::AppContext& ctx_;
    SetupFields* fields_ = nullptr;
    QRadioButton* none_ = nullptr;
    QRadioButton* saddle_ = nullptr;
    QRadioButton* side_ = nullptr;
    QComboBox* direction_ = nullptr;
    QLabel* note_ = nullptr;
    QCheckBox* scale_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Converts the open publication into a booklet from a chosen sheet size, binding and reading
// direction. The summary shows the new page size and, for saddle stitch, how many blank pages will
// be added.
class ConvertBookletSheet : public Sheet {
public:
    explicit ConvertBookletSheet(core::AppContext& ctx)
        : Sheet(QStringLiteral("Convert to Booklet"), 520), ctx_(ctx) {
        const model::Publication& pub = *ctx.editor->publication();
        auto* note = new QLabel(QStringLiteral("Pages become half the press sheet, facing pages "
                                               "switch on and margins are mirrored."),
                                this);
        note->setWordWrap(true);
        body()->addWidget(note);
        auto* form = new QFormLayout;
        sheet_ = new QComboBox(this);
        sheet_->setObjectName(QStringLiteral("convertSheet"));
        // The sheet that starts selected is the one core::defaultBookletSheet picks for this
        // publication.
        const model::PaperSize& initial = core::defaultBookletSheet(pub);
        for (const model::PaperSize* paper : core::bookletSheets()) {
            sheet_->addItem(q(paper->name), q(paper->id));
            if (paper->id == initial.id) sheet_->setCurrentIndex(sheet_->count() - 1);
        }
        form->addRow(QStringLiteral("Sheet size"), sheet_);
        binding_ = new QComboBox(this);
        binding_->setObjectName(QStringLiteral("convertBinding"));
        binding_->addItem(QStringLiteral("Saddle stitch"));
        binding_->addItem(QStringLiteral("Side stitch"));
        // Side starts selected only when the publication is side-stitched; None and Saddle both
        // start on Saddle stitch.
        binding_->setCurrentIndex(pub.setup.binding == model::Binding::Side ? 1 : 0);
        form->addRow(QStringLiteral("Binding"), binding_);
        direction_ = directionList(this, pub.setup.bindingEdge);
        form->addRow(QStringLiteral("Reading direction"), direction_);
        body()->addLayout(form);
        summary_ = new QLabel(this);
        summary_->setObjectName(QStringLiteral("convertSummary"));
        summary_->setWordWrap(true);
        body()->addWidget(summary_);
        scale_ =
            new QCheckBox(text(ctx, "dlg.setup.scale", "Scale content to fit the new size"), this);
        // Scaling starts checked here, while Page Setup's scale checkbox starts unchecked.
        scale_->setChecked(true);
        body()->addWidget(scale_);
        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        QPushButton* convert = addButton(QStringLiteral("Convert"), ButtonRole::Primary);
        connect(convert, &QPushButton::clicked, this, [this] { apply(); });
        // Reading direction is not connected because the summary does not depend on it.
        connect(sheet_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
        connect(binding_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
        refresh();
    }

private:
    model::Binding binding() const {
        return binding_->currentIndex() == 1 ? model::Binding::Side : model::Binding::Saddle;
    }

    void refresh() {
        const model::Publication& pub = *ctx_.editor->publication();
        const int pages = static_cast<int>(pub.pages.size());
        // The plan uses the publication's current page count. When no plan can be made, the
        // summary is cleared.
        const auto plan =
            model::bookletPlan(sheet_->currentData().toString().toStdString(), binding(), pages);
        if (!plan) {
            summary_->clear();
            return;
        }
        QString line = QStringLiteral("New page size ") +
                       sizeText(plan->page.width, plan->page.height, documentUnit(ctx_));
        // These are the pages needed to reach the next multiple of 4. 10 pages give (4 − 2) % 4 =
        // 2 blanks, 9 give 3, and 12 give 0.
        const int blanks = (4 - pages % 4) % 4;
        if (binding() == model::Binding::Saddle && blanks > 0)
            line += QStringLiteral(" · %1 blank %2 will be added to make a multiple of 4")
                        .arg(blanks)
                        .arg(blanks == 1 ? QStringLiteral("page") : QStringLiteral("pages"));
        summary_->setText(line + QStringLiteral("."));
    }

    // The conversion is built from the controls as they stand and run in one editor apply named
    // "Convert to booklet". The view then switches to spreads whatever the result.
    void apply() {
        model::BookletConversion conversion;
        conversion.sheetPaperId = sheet_->currentData().toString().toStdString();
        conversion.binding = binding();
        conversion.scaleItems =
            scale_->isChecked() ? model::ScaleItems::Yes : model::ScaleItems::No;
        conversion.edge =
            direction_->currentIndex() == 1 ? model::BindingEdge::Right : model::BindingEdge::Left;
        ctx_.editor->apply("Convert to booklet", [&](model::Publication& working) {
            model::convertToBooklet(working, conversion);
        });
        switchToSpreads(*ctx_.editor);
        finish("ok");
    }

    core::AppContext& ctx_;
    QComboBox* sheet_ = nullptr;
    QComboBox* binding_ = nullptr;
    QComboBox* direction_ = nullptr;
    QLabel* summary_ = nullptr;
    QCheckBox* scale_ = nullptr;
};

} // namespace

// Returns nullptr when no editor is open; the JSON argument is not used.
Sheet* makePageSetupSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor) return nullptr;
    return new PageSetupSheet(ctx);
}

// Returns nullptr when no editor is open, because the sheet reads the open publication as it is
// built.
Sheet* makeConvertBookletSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor) return nullptr;
    return new ConvertBookletSheet(ctx);
}

} // namespace pagora::ui
