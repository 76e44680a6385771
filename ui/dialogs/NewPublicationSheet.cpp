// New Publication: blank sizes (paper picker and setup fields), booklets (sheet, binding, page
// count with the plan's summary) and templates.

#include "core/DocumentSession.h"
#include "core/Editor.h"
#include "core/ExportPreview.h"
#include "model/SetupDraft.h"
#include "model/Templates.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/LengthField.h"
#include "ui/dialogs/SetupFields.h"
#include "ui/dialogs/TemplateCards.h"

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
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// One sheet with three tabs in a single stack: index 0 is blank sizes, 1 is booklet, 2 is
// templates. The Create button acts on the first two tabs, and the template cards create through
// their own callback. refresh keeps the booklet summary and the Create button in step with every
// control.
class NewPublicationSheet : public Sheet {
public:
    // unit_ and locale_ are declared before booklet_, so booklet_ is initialised from an already
    // set locale_. The build functions below read all three.
    NewPublicationSheet(core::AppContext& ctx, const std::string& tab)
        : Sheet(text(ctx, "dlg.new.title", "New Publication"), 940), ctx_(ctx),
          unit_(newPublicationUnit(ctx)), locale_(publicationLocale(ctx)),
          booklet_(model::defaultBookletOptions(locale_)) {
        auto* tabs = new QHBoxLayout;
        auto* group = new QButtonGroup(this);
        const QString names[] = {text(ctx, "dlg.new.blank", "Blank sizes"),
                                 QStringLiteral("Booklet"),
                                 text(ctx, "dlg.new.templates", "Templates")};
        stack_ = new QStackedWidget(this);
        // Button ids 0 to 2 match the stack indexes only because the pages are added in the same
        // order below.
        for (int i = 0; i < 3; ++i) {
            auto* button = new QPushButton(names[i], this);
            button->setCheckable(true);
            button->setAutoDefault(false);
            button->setObjectName(QStringLiteral("tab%1").arg(i));
            group->addButton(button, i);
            tabs->addWidget(button);
        }
        tabs->addStretch(1);
        body()->addLayout(tabs);
        body()->addWidget(stack_, 1);
        stack_->addWidget(buildBlank());
        stack_->addWidget(buildBooklet());
        stack_->addWidget(new TemplateCards(
            ctx, [this](const std::string& id) { createTemplate(id); }, stack_));
        connect(group, &QButtonGroup::idClicked, this, [this](int i) {
            stack_->setCurrentIndex(i);
            refresh();
        });
        // "booklet" maps to 1 and "templates" to 2. Any other value, such as "blank" or an unknown
        // name, maps to 0.
        const int initial = tab == "booklet" ? 1 : tab == "templates" ? 2 : 0;
        // idClicked fires only on a user click, so the stack index is set here directly.
        group->button(initial)->setChecked(true);
        stack_->setCurrentIndex(initial);

        QPushButton* cancel = addButton(QStringLiteral("Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        create_ = addButton(text(ctx, "dlg.new.create", "Create"), ButtonRole::Primary);
        connect(create_, &QPushButton::clicked, this, [this] { create(); });
        // Earlier refresh calls return at once while create_ is null. This call fills the summary
        // and the button state once every widget exists.
        refresh();
    }

private:
    QWidget* buildBlank() {
        // The page count field is shown here. Each change re-runs refresh, so Create follows the
        // error state of the fields.
        blank_ = new SetupFields(ctx_, unit_, model::defaultSetupDraft(locale_),
                                 PageCountField::Shown, this);
        connect(blank_, &SetupFields::changed, this, [this] { refresh(); });
        return blank_;
    }

    QWidget* buildBooklet() {
        auto* page = new QWidget(this);
        auto* column = new QVBoxLayout(page);
        bookletSummary_ = new QLabel(page);
        bookletSummary_->setObjectName(QStringLiteral("bookletSummary"));
        bookletSummary_->setWordWrap(true);
        bookletSummary_->setTextFormat(Qt::PlainText);
        column->addWidget(bookletSummary_);
        roundedNote_ = new QLabel(page);
        roundedNote_->setObjectName(QStringLiteral("roundedNote"));
        roundedNote_->setWordWrap(true);
        column->addWidget(roundedNote_);
        auto* form = new QFormLayout;
        bookletSheet_ = new QComboBox(page);
        bookletSheet_->setObjectName(QStringLiteral("bookletSheet"));
        // Each item reads short side × long side, whatever the paper's orientation, and carries
        // the paper id as data. The default sheet's item is selected as it is added.
        for (const model::PaperSize* paper : core::bookletSheets()) {
            const double shortSide = std::min(paper->width, paper->height);
            const double longSide = std::max(paper->width, paper->height);
            bookletSheet_->addItem(q(paper->name) + QStringLiteral(" — ") +
                                       sizeText(shortSide, longSide, unit_),
                                   q(paper->id));
            if (paper->id == booklet_.sheetPaperId)
                bookletSheet_->setCurrentIndex(bookletSheet_->count() - 1);
        }
        form->addRow(QStringLiteral("Sheet size (the paper you print on)"), bookletSheet_);
        binding_ = new QComboBox(page);
        binding_->setObjectName(QStringLiteral("bookletBinding"));
        binding_->addItem(QStringLiteral("Saddle stitch"));
        binding_->addItem(QStringLiteral("Side stitch"));
        form->addRow(QStringLiteral("Binding"), binding_);
        direction_ = new QComboBox(page);
        direction_->addItem(QStringLiteral("Left-to-right"));
        direction_->addItem(QStringLiteral("Right-to-left (Arabic, Hebrew, Japanese)"));
        form->addRow(QStringLiteral("Reading direction"), direction_);
        bookletPages_ = new QSpinBox(page);
        bookletPages_->setObjectName(QStringLiteral("bookletPages"));
        // Page counts from 1 to 400 can be entered.
        bookletPages_->setRange(1, 400);
        bookletPages_->setValue(static_cast<int>(booklet_.pages));
        form->addRow(QStringLiteral("Pages"), bookletPages_);
        creep_ = new LengthField(unit_, booklet_.creep, page);
        form->addRow(QStringLiteral("Creep"), creep_);
        column->addLayout(form);
        column->addStretch(1);
        // Signals are connected only after every initial value is set, so setting those values
        // does not call refresh.
        connect(bookletSheet_, &QComboBox::currentIndexChanged, this, [this] {
            booklet_.sheetPaperId = bookletSheet_->currentData().toString().toStdString();
            refresh();
        });
        connect(binding_, &QComboBox::currentIndexChanged, this, [this](int i) {
            booklet_.binding = i == 1 ? model::Binding::Side : model::Binding::Saddle;
            refresh();
        });
        connect(direction_, &QComboBox::currentIndexChanged, this, [this](int i) {
            booklet_.edge = i == 1 ? model::BindingEdge::Right : model::BindingEdge::Left;
            refresh();
        });
        connect(bookletPages_, &QSpinBox::valueChanged, this, [this](int pages) {
            booklet_.pages = pages;
            refresh();
        });
        connect(creep_, &LengthField::valueEdited, this, [this](double points) {
            // Creep is held between 0 and 36 points: a typed 50 pt is stored as 36, and -2 pt as
            // 0.
            booklet_.creep = std::clamp(points, 0.0, 36.0);
            refresh();
        });
        return page;
    }

    // The plan depends only on the sheet, the binding and the page count; creep and reading
    // direction do not change it. An empty result clears the summary and disables Create on the
    // booklet tab.
    std::optional<model::BookletPlan> plan() const {
        return model::bookletPlan(booklet_.sheetPaperId, booklet_.binding, booklet_.pages);
    }

    void refresh() {
        if (!blank_ || !create_) return;
        // The blank tab's error is read whatever tab is showing; it is used only when tab 0 is
        // current.
        const std::string error = blank_->error().value_or("");
        // The booklet summary from the plan.
        const auto planned = plan();
        if (planned) {
            const model::PaperSize* pagePaper =
                planned->pagePaperId ? model::paperSize(*planned->pagePaperId) : nullptr;
            const model::PaperSize* sheet = model::paperSize(booklet_.sheetPaperId);
            const bool saddle = booklet_.binding == model::Binding::Saddle;
            // Half the planned page count is shown. For example, 12 pages with saddle stitch read
            // "Pages: 12 (6 spread printed and folded)".
            const QString pagesLine =
                QStringLiteral("Pages: %1 (%2 %3 printed %4)")
                    .arg(planned->pageCount)
                    .arg(planned->pageCount / 2)
                    .arg(saddle ? QStringLiteral("spread") : QStringLiteral("sides"))
                    .arg(saddle ? QStringLiteral("and folded") : QStringLiteral("and stacked"));
            // "Custom size" is shown when the plan names no page paper. The sheet name is left
            // empty when the id is not a known paper, and "sheet" or "sheets" follows the count.
            bookletSummary_->setText(
                QStringLiteral("Folded page: %1 · %2\nPress sheet: %3 landscape · %4 %5\n%6")
                    .arg(pagePaper ? q(pagePaper->name)
                                   : text(ctx_, "dlg.new.custom", "Custom size"),
                         sizeText(planned->page.width, planned->page.height, unit_),
                         sheet ? q(sheet->name) : QString())
                    .arg(planned->sheets)
                    .arg(planned->sheets == 1 ? QStringLiteral("sheet") : QStringLiteral("sheets"))
                    .arg(pagesLine));
            // The note appears only for saddle stitch when the plan rounded the count, and it
            // quotes the plan's page count.
            roundedNote_->setText(
                planned->rounded && saddle
                    ? QStringLiteral("Rounded up to %1 pages: a saddle-stitched booklet is made "
                                     "of folded sheets of 4 pages each.")
                          .arg(planned->pageCount)
                    : QString());
        } else {
            bookletSummary_->clear();
            roundedNote_->clear();
        }
        // The note is hidden when empty so that it leaves no gap.
        roundedNote_->setVisible(!roundedNote_->text().isEmpty());

        const int tab = stack_ ? stack_->currentIndex() : 0;
        // Create is hidden on the templates tab. It is enabled on the blank tab when the fields
        // have no error, and on the booklet tab when a plan exists.
        create_->setVisible(tab != 2);
        create_->setEnabled(tab == 0 ? error.empty() : planned.has_value());
    }

    void create() {
        core::AppContext& ctx = ctx_;
        std::optional<model::Publication> made;
        // On the blank tab an error keeps the sheet open. On the booklet tab so does a publication
        // that could not be made.
        if (stack_->currentIndex() == 0) {
            if (blank_->error()) return;
            made = model::publicationFromDraft(blank_->draft(), locale_);
        } else if (stack_->currentIndex() == 1) {
            // The "auto" units setting passes no unit; any other setting is passed through as
            // given.
            const std::string units = ctx.settings.current().units;
            made = model::newBookletPublication(
                booklet_, locale_,
                units == "auto" ? std::nullopt : std::optional<std::string>(units));
            if (!made) return;
        }
        // The context is taken into a local reference so that the deferred call captures only the
        // context and the publication, not this.
        finish("create");
        if (!made) return;
        // A zero-delay timer runs the new-publication flow on a later pass of the event loop,
        // after finish. The session is checked at that time.
        QTimer::singleShot(0, [&ctx, made = std::move(*made)] {
            if (ctx.session) ctx.session->newPublicationFlow(made, core::SkipConfirm::No);
        });
    }

    // The template is built inside the deferred call. If building fails or there is no session,
    // nothing is created, although the sheet has already finished with the id as its result.
    void createTemplate(const std::string& id) {
        core::AppContext& ctx = ctx_;
        const std::string locale = locale_;
        finish(id);
        QTimer::singleShot(0, [&ctx, id, locale] {
            if (auto made = model::buildTemplate(id, locale); made && ctx.session)
                ctx.session->newPublicationFlow(std::move(*made), core::SkipConfirm::No);
        });
    }

    core::AppContext& ctx_;
    model::Unit unit_;
    std::string locale_;
    // The booklet controls write into these options. They are read by plan, refresh and create.
    model::BookletOptions booklet_;
    QStackedWidget* stack_ = nullptr;
    SetupFields* blank_ = nullptr;
    QLabel* bookletSummary_ = nullptr;
    QLabel* roundedNote_ = nullptr;
    QComboBox* bookletSheet_ = nullptr;
    QComboBox* binding_ = nullptr;
    QComboBox* direction_ = nullptr;
    QSpinBox* bookletPages_ = nullptr;
    LengthField* creep_ = nullptr;
    QPushButton* create_ = nullptr;
};

} // namespace

Sheet* makeNewPublicationSheet(core::AppContext& ctx, const model::Json& props) {
    return new NewPublicationSheet(ctx, props.value("tab", "blank"));
}

} // namespace pagora::ui
