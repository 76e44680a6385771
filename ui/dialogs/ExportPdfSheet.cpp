// Export PDF: the layout (pages, reader spreads, printer spreads), the page range with its live
// check, the booklet sheet and creep, the marks, a preview of the PDF's pages, and the export.

#include "core/PdfExportFlow.h"

#include "core/DocumentSession.h"
#include "core/ExportPreview.h"
#include "model/Structure.h"
#include "output/PageRanges.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/LengthField.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

using output::ExportLayout;

// Preview page numbers are zero-based, so page 0 shows as "1", and an empty slot in a spread shows
// as "blank".
QString pageLabel(std::optional<int> page) {
    return page ? QString::number(*page + 1) : QStringLiteral("blank");
}

class ExportPdfSheet : public Sheet {
public:
    // Takes the committed publication once, so the options, the range check and the preview all
    // work from the state at opening even if editing goes on. Any binding other than None makes
    // printer spreads the default layout.
    explicit ExportPdfSheet(core::AppContext& ctx)
        : Sheet(text(ctx, "dlg.export.title", "Export PDF"), 560), ctx_(ctx),
          publication_(ctx.editor->committedPublication()) {
        const model::Publication& pub = *publication_;
        const bool bound = pub.setup.binding != model::Binding::None;

        // Layout.
        body()->addWidget(new QLabel(QStringLiteral("<b>Layout</b>"), this));
        pagesLayout_ = new QRadioButton(QStringLiteral("Pages"), this);
        readerLayout_ = new QRadioButton(QStringLiteral("Reader spreads"), this);
        printerLayout_ = new QRadioButton(QStringLiteral("Booklet – printer spreads"), this);
        layoutNote_ = new QLabel(this);
        layoutNote_->setWordWrap(true);
        layoutNote_->setObjectName(QStringLiteral("layoutNote"));
        auto* layouts = new QButtonGroup(this);
        for (QRadioButton* b : {pagesLayout_, readerLayout_, printerLayout_}) {
            layouts->addButton(b);
            body()->addWidget(b);
        }
        body()->addWidget(layoutNote_);

        // Page range.
        rangeBox_ = new QWidget(this);
        auto* range = new QVBoxLayout(rangeBox_);
        range->setContentsMargins(0, 0, 0, 0);
        range->addWidget(
            new QLabel(QStringLiteral("<b>%1</b>").arg(text(ctx, "dlg.export.range", "Page range")),
                       rangeBox_));
        all_ = new QRadioButton(text(ctx, "dlg.export.all", "All pages"), rangeBox_);
        current_ = new QRadioButton(text(ctx, "dlg.export.current", "Current page"), rangeBox_);
        custom_ = new QRadioButton(text(ctx, "dlg.export.rangeCustom", "Range"), rangeBox_);
        rangeText_ = new QLineEdit(rangeBox_);
        rangeText_->setObjectName(QStringLiteral("rangeText"));
        rangeText_->setAccessibleName(QStringLiteral("Page range"));
        rangeText_->setPlaceholderText(text(ctx, "dlg.export.rangeHint", "e.g. 1-3, 5"));
        auto* ranges = new QButtonGroup(this);
        for (QRadioButton* b : {all_, current_, custom_})
            ranges->addButton(b);
        range->addWidget(all_);
        range->addWidget(current_);
        auto* customRow = new QHBoxLayout;
        customRow->addWidget(custom_);
        customRow->addWidget(rangeText_, 1);
        range->addLayout(customRow);
        rangeError_ = makeAlert(rangeBox_);
        range->addWidget(rangeError_);
        body()->addWidget(rangeBox_);
        // All pages is the starting range.
        all_->setChecked(true);

        // Booklet sheet and creep.
        sheetBox_ = new QWidget(this);
        auto* sheetForm = new QFormLayout(sheetBox_);
        sheetForm->setContentsMargins(0, 0, 0, 0);
        sheet_ = new QComboBox(sheetBox_);
        sheet_->setObjectName(QStringLiteral("sheetSize"));
        // The combo lists every booklet sheet, with its id as item data, and starts on the
        // publication's default sheet. exportOptions looks the paper up again by that id.
        const model::PaperSize& initial = core::defaultBookletSheet(pub);
        for (const model::PaperSize* paper : core::bookletSheets()) {
            sheet_->addItem(q(paper->name), q(paper->id));
            if (paper->id == initial.id) sheet_->setCurrentIndex(sheet_->count() - 1);
        }
        sheetForm->addRow(QStringLiteral("Sheet size"), sheet_);
        // Creep starts from the publication's booklet settings, or from 0 when there are none, and
        // is shown in the document's unit.
        creep_ = new LengthField(documentUnit(ctx),
                                 pub.setup.booklet ? pub.setup.booklet->creep : 0.0, sheetBox_);
        creep_->setObjectName(QStringLiteral("creep"));
        sheetForm->addRow(QStringLiteral("Creep"), creep_);
        body()->addWidget(sheetBox_);

        // Marks.
        bleed_ = new QCheckBox(text(ctx, "dlg.export.bleed", "Include bleed"), this);
        crop_ = new QCheckBox(text(ctx, "dlg.export.cropMarks", "Crop marks"), this);
        fold_ = new QCheckBox(QStringLiteral("Fold marks"), this);
        // Fold marks start checked.
        fold_->setChecked(true);
        registration_ = new QCheckBox(QStringLiteral("Registration marks"), this);
        scale_ = new QCheckBox(QStringLiteral("Scale to fit sheet"), this);
        flip_ = new QCheckBox(
            QStringLiteral("Rotate back sides 180° (printers that flip on the long edge)"), this);
        for (QCheckBox* box : {bleed_, crop_, fold_, registration_, scale_, flip_})
            body()->addWidget(box);

        // The preview of the PDF's pages.
        previewTitle_ = new QLabel(this);
        previewTitle_->setObjectName(QStringLiteral("previewTitle"));
        preview_ = new QListWidget(this);
        preview_->setObjectName(QStringLiteral("exportPreview"));
        preview_->setFocusPolicy(Qt::NoFocus);
        preview_->setMinimumHeight(140);
        body()->addWidget(previewTitle_);
        body()->addWidget(preview_);

        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        export_ = addButton(text(ctx, "dlg.export.export", "Export"), ButtonRole::Primary);
        connect(export_, &QPushButton::clicked, this, [this] { runExport(); });

        (bound ? printerLayout_ : pagesLayout_)->setChecked(true);
        // The default layout and range were checked before these connections were made, so no
        // refresh ran while widgets were still being built. The explicit refresh at the end sets
        // visibility, note, range check and preview once.
        for (QAbstractButton* b : layouts->buttons())
            connect(b, &QAbstractButton::toggled, this, [this] { refresh(); });
        for (QAbstractButton* b : ranges->buttons())
            connect(b, &QAbstractButton::toggled, this, [this] { refresh(); });
        // Typing in the range field selects Range, so the typed text takes effect without another
        // click.
        connect(rangeText_, &QLineEdit::textEdited, this, [this] {
            custom_->setChecked(true);
            refresh();
        });
        connect(sheet_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
        connect(creep_, &LengthField::textEdited, this, [this] { refresh(); });
        connect(flip_, &QCheckBox::toggled, this, [this] { refresh(); });
        refresh();
    }

    // The options the Export button runs the export with, or nothing while they are invalid.
    std::optional<output::PdfExportOptions> exportOptions() const {
        const model::Publication& pub = *publication_;
        output::PdfExportOptions options;
        options.layout = layout();
        const bool spreads = options.layout != ExportLayout::Pages;
        const bool printer = options.layout == ExportLayout::PrinterSpreads;
        // Printer spreads, and the All pages choice, leave options.pages untouched here.
        if (!printer) {
            if (current_->isChecked()) {
                const int active = ctx_.editor->view().activePage;
                // For reader spreads the current choice widens to the whole spread of the active
                // page.
                options.pages = options.layout == ExportLayout::ReaderSpreads
                                    ? model::spreadOf(pub, active)
                                    : std::vector<int>{active};
            } else if (custom_->isChecked()) {
                const output::PageRangeResult range = output::parsePageRanges(
                    rangeText_->text().toStdString(), static_cast<int>(pub.pages.size()));
                // An invalid range makes the whole result empty, which disables Export.
                if (!range.valid()) return std::nullopt;
                options.pages = range.pages;
            }
        }
        // Bleed applies only to single pages. For spreads, crop, fold and registration go into the
        // marks and the scale choice is taken.
        options.includeBleed = !spreads && bleed_->isChecked();
        options.cropMarks = crop_->isChecked();
        if (spreads) {
            options.marks.crop = crop_->isChecked();
            options.marks.fold = fold_->isChecked();
            options.marks.registration = registration_->isChecked();
            options.scaleToFit = scale_->isChecked();
        }
        if (printer) {
            const model::PaperSize* paper =
                model::paperSize(sheet_->currentData().toString().toStdString());
            if (!paper) return std::nullopt;
            // The sheet is always laid landscape, whatever the paper's stored width and height.
            const model::Size landscape =
                model::orient({paper->width, paper->height}, model::Orientation::Landscape);
            options.sheet = output::SheetSize{landscape.width, landscape.height};
            const auto creep = creep_->points();
            // Creep must parse and lie between 0 and 36 points inclusive, so 36.5 or a value that
            // is not a number disables Export.
            if (!creep || *creep < 0 || *creep > 36) return std::nullopt;
            options.creep = *creep;
            options.flipBackSides = flip_->isChecked();
            // Side binding imposes for side stitching. Every other binding, including none,
            // imposes as a saddle booklet, as the layout note also says.
            options.imposition = pub.setup.binding == model::Binding::Side
                                     ? output::Imposition::Side
                                     : output::Imposition::Saddle;
        }
        return options;
    }

private:
    ExportLayout layout() const {
        if (printerLayout_->isChecked()) return ExportLayout::PrinterSpreads;
        if (readerLayout_->isChecked()) return ExportLayout::ReaderSpreads;
        return ExportLayout::Pages;
    }

    void refresh() {
        const model::Publication& pub = *publication_;
        const ExportLayout mode = layout();
        const bool spreads = mode != ExportLayout::Pages;
        const bool printer = mode == ExportLayout::PrinterSpreads;
        // Spreads get a wider sheet, 760 pixels, so that the preview rows fit.
        setFixedWidth(spreads ? 760 : 560);
        rangeBox_->setVisible(!printer);
        sheetBox_->setVisible(printer);
        bleed_->setVisible(!spreads);
        fold_->setVisible(spreads);
        registration_->setVisible(spreads);
        scale_->setVisible(spreads);
        flip_->setVisible(printer);
        // In reader spreads the current choice exports a spread, and the button text says so.
        current_->setText(mode == ExportLayout::ReaderSpreads
                              ? QStringLiteral("Current spread")
                              : text(ctx_, "dlg.export.current", "Current page"));
        QString note;
        if (mode == ExportLayout::ReaderSpreads) {
            note = QStringLiteral(
                "Facing pages side by side in reading order, for proofing on screen.");
        } else if (printer) {
            note = QStringLiteral("Pages are imposed two per sheet side in printing order: print "
                                  "double-sided, ") +
                   (pub.setup.binding == model::Binding::Side
                        ? QStringLiteral("cut, stack and staple along the edge")
                        : QStringLiteral("fold and staple in the middle")) +
                   QStringLiteral(".");
            if (!pub.setup.facingPages)
                note += QStringLiteral(" This publication has no binding set — it is imposed as "
                                       "a saddle-stitched booklet.");
        }
        layoutNote_->setText(note);
        layoutNote_->setVisible(!note.isEmpty());

        // The range is checked as it is typed: an item that is neither a number nor a range, or
        // a range that selects no page, disables Export.
        std::string error;
        // In printer layout the range is not checked, so an error left over from another layout is
        // cleared when switching to it.
        if (!printer && custom_->isChecked()) {
            const output::PageRangeResult range = output::parsePageRanges(
                rangeText_->text().toStdString(), static_cast<int>(pub.pages.size()));
            error = range.error;
        }
        showAlert(rangeError_, error);
        // exportOptions parses the range again, and its result both enables Export and feeds the
        // preview.
        const auto options = exportOptions();
        export_->setEnabled(options.has_value());

        preview_->clear();
        previewTitle_->setVisible(spreads);
        preview_->setVisible(spreads);
        // The preview stays cleared and hidden for single pages and whenever the options are
        // invalid.
        if (!spreads || !options) return;
        output::SheetPlanOptions plan;
        plan.imposition = options->imposition;
        plan.creep = options->creep;
        plan.flipBackSides = options->flipBackSides;
        // Only the imposition, creep and flip go into the plan, and for reader spreads they keep
        // the default values of the options.
        const auto rows = core::exportPreviewRows(pub, mode, options->pages, plan);
        previewTitle_->setText(
            QStringLiteral("%1 %2 in the PDF")
                .arg(rows.size())
                .arg(printer ? QStringLiteral("sheet sides") : QStringLiteral("spreads")));
        for (const core::ExportPreviewRow& row : rows)
            preview_->addItem(QStringLiteral("%1    [ %2 | %3 ]")
                                  .arg(q(row.title), pageLabel(row.left), pageLabel(row.right)));
    }

    void runExport() {
        const auto options = exportOptions();
        if (!options) return;
        core::AppContext& ctx = ctx_;
        // The sheet finishes before the deferred work is queued. The timer lambda captures the
        // context and a copy of the options rather than this, because the sheet may be gone by the
        // time it runs.
        finish("export");
        // The save dialog and the export run after the sheet has closed.
        QTimer::singleShot(0, [&ctx, options = *options] {
            // Editor, platform and session are checked again at run time, since any of them may
            // have gone after the sheet closed.
            if (!ctx.editor || !ctx.platform || !ctx.session) return;
            // The display name is read from the session only when the flow asks for it, not when
            // the flow is built.
            core::PdfExportFlow flow(core::PdfExportFlow::Parts{
                .editor = *ctx.editor,
                .platform = *ctx.platform,
                .notifier = ctx.notifier,
                .messages = ctx.messages,
                .fonts = ctx.fonts.get(),
                .displayName = [&ctx] { return ctx.session->displayName(); },
            });
            flow.run(options);
        });
    }

    core::AppContext& ctx_;
    model::PublicationPtr publication_;
    QRadioButton* pagesLayout_ = nullptr;
    QRadioButton* readerLayout_ = nullptr;
    QRadioButton* printerLayout_ = nullptr;
    QLabel* layoutNote_ = nullptr;
    QWidget* rangeBox_ = nullptr;
    QRadioButton* all_ = nullptr;
    QRadioButton* current_ = nullptr;
    QRadioButton* custom_ = nullptr;
    QLineEdit* rangeText_ = nullptr;
    QLabel* rangeError_ = nullptr;
    QWidget* sheetBox_ = nullptr;
    QComboBox* sheet_ = nullptr;
    LengthField* creep_ = nullptr;
    QCheckBox* bleed_ = nullptr;
    QCheckBox* crop_ = nullptr;
    QCheckBox* fold_ = nullptr;
    QCheckBox* registration_ = nullptr;
    QCheckBox* scale_ = nullptr;
    QCheckBox* flip_ = nullptr;
    QLabel* previewTitle_ = nullptr;
    QListWidget* preview_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace

Sheet* makeExportPdfSheet(core::AppContext& ctx, const model::Json&) {
    // The constructor dereferences ctx.editor, so without an editor no sheet is made.
    if (!ctx.editor) return nullptr;
    return new ExportPdfSheet(ctx);
}

} // namespace pagora::ui
