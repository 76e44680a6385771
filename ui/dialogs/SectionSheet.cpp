// Start Section / Edit Section: where page numbering restarts, its start, format and prefix, with
// the rules of the section checked as they are typed.

#include "core/Editor.h"
#include "model/PageOperations.h"
#include "model/SectionRules.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// A combo-box caption paired with the number format it selects.
struct FormatChoice {
    const char* label;
    model::NumberFormat format;
};
// The order of these entries is the combo's row order, and readFields turns the current row back
// into a format by indexing this array. Reordering either one changes which format is stored.
constexpr FormatChoice kFormats[] = {
    {"1, 2, 3", model::NumberFormat::Decimal},
    {"i, ii, iii", model::NumberFormat::LowerRoman},
    {"I, II, III", model::NumberFormat::UpperRoman},
    {"a, b, c", model::NumberFormat::LowerAlpha},
    {"A, B, C", model::NumberFormat::UpperAlpha},
};

// A dialog that holds a SectionDraft mirroring its fields. Every edit re-reads all fields into the
// draft and re-checks it against the current publication, so the preview, alert and OK state
// always follow what is typed.
class SectionSheet : public Sheet {
public:
    SectionSheet(core::AppContext& ctx, int pageIndex)
        : Sheet(QString(), 440), ctx_(ctx),
          draft_(model::sectionDraftFor(*ctx.editor->publication(), pageIndex)) {
        const model::Publication& pub = *ctx.editor->publication();
        // Clamps the index to a real page for the note and the existing-section check. For
        // example, index 12 in a 5-page publication becomes 4 and is shown as page 5.
        const int page = std::clamp(pageIndex, 0, static_cast<int>(pub.pages.size()) - 1);
        // existing_ decides the title, whether Remove is offered, and the undo label used in
        // store().
        existing_ = model::sectionStartingAt(pub, page) != nullptr;
        setTitle(existing_ ? QStringLiteral("Edit Section") : QStringLiteral("Start Section"));
        auto* note = new QLabel(
            QStringLiteral("Numbering restarts on page %1 and continues until the next section.")
                .arg(page + 1),
            this);
        note->setWordWrap(true);
        body()->addWidget(note);
        auto* form = new QFormLayout;
        name_ = new QLineEdit(q(draft_.name), this);
        name_->setPlaceholderText(QStringLiteral("e.g. Front matter"));
        form->addRow(QStringLiteral("Section name"), name_);
        start_ = new QLineEdit(q(draft_.startText), this);
        start_->setObjectName(QStringLiteral("sectionStart"));
        start_->setAccessibleName(QStringLiteral("Start numbering at"));
        form->addRow(QStringLiteral("Start numbering at"), start_);
        format_ = new QComboBox(this);
        format_->setObjectName(QStringLiteral("sectionFormat"));
        for (const FormatChoice& choice : kFormats) {
            format_->addItem(QString::fromUtf8(choice.label));
            // If the draft's format is not among kFormats, row 0 (Decimal) stays current, and the
            // next readFields stores Decimal.
            if (choice.format == draft_.format) format_->setCurrentIndex(format_->count() - 1);
        }
        form->addRow(QStringLiteral("Format"), format_);
        prefix_ = new QLineEdit(q(draft_.prefix), this);
        prefix_->setPlaceholderText(QStringLiteral("e.g. A-"));
        form->addRow(QStringLiteral("Prefix"), prefix_);
        body()->addLayout(form);
        preview_ = new QLabel(this);
        preview_->setObjectName(QStringLiteral("sectionPreview"));
        body()->addWidget(preview_);
        alert_ = makeAlert(this);
        body()->addWidget(alert_);

        // Remove is offered only when a section already starts on this page.
        if (existing_) {
            QPushButton* remove = addButton(QStringLiteral("Remove Section"), ButtonRole::Danger);
            connect(remove, &QPushButton::clicked, this, [this] {
                // The id is copied out of the draft so the edit function owns its own string.
                const std::string id = draft_.id;
                ctx_.editor->apply("Remove section", [id](model::Publication& working) {
                    model::removeSection(working, id);
                });
                finish("removed");
            });
        }
        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        ok_ = addButton(QStringLiteral("OK"), ButtonRole::Primary);
        connect(ok_, &QPushButton::clicked, this, [this] { store(); });
        // Any edit, including clearing a field, re-runs refresh().
        for (QLineEdit* field : {name_, start_, prefix_})
            connect(field, &QLineEdit::textChanged, this, [this] { refresh(); });
        connect(format_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
        setInitialFocus(name_);
        // Run once before the sheet is shown, so the preview, alert and OK state already reflect
        // the starting draft.
        refresh();
    }

private:
    void readFields() {
        draft_.name = name_->text().toStdString();
        draft_.startText = start_->text().toStdString();
        // std::max guards the -1 that QComboBox reports when no row is current.
        draft_.format = kFormats[std::max(0, format_->currentIndex())].format;
        draft_.prefix = prefix_->text().toStdString();
    }

    // Reads the fields and validates the draft. The alert gets the error text, or empty text when
    // there is none, and OK is enabled only when sectionError returns nothing.
    void refresh() {
        readFields();
        const model::Publication& pub = *ctx_.editor->publication();
        const auto error = model::sectionError(pub, draft_);
        showAlert(alert_, error.value_or(""));
        preview_->setText(QStringLiteral("Pages will be numbered ") +
                          q(model::sectionPreview(pub, draft_)));
        ok_->setEnabled(!error);
    }

    void store() {
        readFields();
        const model::Publication& pub = *ctx_.editor->publication();
        // Validated again against the publication as it is at click time. When the draft is
        // invalid, the sheet stays open and nothing is applied.
        if (model::sectionError(pub, draft_)) return;
        // The Section is built before apply and captured by value. putSection serves both the
        // start and edit cases; only the undo label differs.
        const model::Section section = model::sectionFromDraft(pub, draft_);
        ctx_.editor->apply(
            existing_ ? "Edit section" : "Start section",
            [section](model::Publication& working) { model::putSection(working, section); });
        finish("ok");
    }

    core::AppContext& ctx_;
    model::SectionDraft draft_;
    bool existing_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* start_ = nullptr;
    QComboBox* format_ = nullptr;
    QLineEdit* prefix_ = nullptr;
    QLabel* preview_ = nullptr;
    QLabel* alert_ = nullptr;
    QPushButton* ok_ = nullptr;
};

} // namespace

Sheet* makeSectionSheet(core::AppContext& ctx, const model::Json& props) {
    if (!ctx.editor) return nullptr;
    // Uses pageIndex from the props when present, otherwise the editor's active page.
    const int page = props.value("pageIndex", ctx.editor->view().activePage);
    return new SectionSheet(ctx, page);
}

} // namespace pagora::ui
