/*
 * Builds a two-column editor for a SetupDraft: on the left, a searchable paper list under bold
 * group headers; on the right, a preview, the paper name and the setup fields. The draft is the
 * single source of truth, and each widget edit writes into it. Choosing a paper, turning the page
 * or typing a side can change other values, so those edits call showDraft, which pushes the whole
 * draft back into the widgets. The other edits call only refresh, which updates the side labels,
 * alert and preview, then emits changed(). The updating_ flag keeps the signals fired by
 * showDraft's own writes from choosing a paper or emitting changed() early.
 */
#include "ui/dialogs/SetupFields.h"

#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/LengthField.h"
#include "ui/dialogs/PagePreview.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace pagora::ui {

// The width is formatted without its unit and the height with it, so the unit appears once, at the
// end.
QString sizeText(double width, double height, model::Unit unit) {
    return q(model::formatLength(width, unit, 1, model::WithUnit::No) + " × " +
             model::formatLength(height, unit, 1));
}

SetupFields::SetupFields(core::AppContext& ctx, model::Unit unit, model::SetupDraft draft,
                         PageCountField pageCount, QWidget* parent)
    : QWidget(parent), ctx_(ctx), unit_(unit), draft_(std::move(draft)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* pickerColumn = new QVBoxLayout;
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(text(ctx_, "dlg.new.searchSizes", "Search sizes…"));
    search_->setAccessibleName(QStringLiteral("Search sizes"));
    papers_ = new QListWidget(this);
    papers_->setObjectName(QStringLiteral("paperList"));
    for (const model::PaperSizeGroup& g : model::paperSizeGroups()) {
        // Group headers have no flags, so they cannot be selected. They also carry no search text,
        // so the filter below never hides them.
        auto* header = new QListWidgetItem(q(g.group), papers_);
        header->setFlags(Qt::NoItemFlags);
        QFont bold = header->font();
        bold.setBold(true);
        header->setFont(bold);
        for (const model::PaperSize* paper : g.sizes) {
            auto* item = new QListWidgetItem(q(paper->name) + QStringLiteral("  ") +
                                                 sizeText(paper->width, paper->height, unit_),
                                             papers_);
            // UserRole holds the paper id used to look the paper up. UserRole + 1 holds the name,
            // group and id joined, which the search matches against.
            item->setData(Qt::UserRole, q(paper->id));
            item->setData(Qt::UserRole + 1, q(paper->name + " " + g.group + " " + paper->id));
        }
    }
    pickerColumn->addWidget(search_);
    pickerColumn->addWidget(papers_, 1);
    row->addLayout(pickerColumn, 1);

    auto* fieldsColumn = new QVBoxLayout;
    preview_ = new PagePreview(150, this);
    fieldsColumn->addWidget(preview_, 0, Qt::AlignHCenter);
    paperName_ = new QLabel(this);
    paperName_->setObjectName(QStringLiteral("paperName"));
    paperName_->setAlignment(Qt::AlignCenter);
    fieldsColumn->addWidget(paperName_);
    auto* form = new QFormLayout;
    auto* orientation = new QHBoxLayout;
    portrait_ = new QRadioButton(text(ctx_, "dlg.new.portrait", "Portrait"), this);
    landscape_ = new QRadioButton(text(ctx_, "dlg.new.landscape", "Landscape"), this);
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    form->addRow(text(ctx_, "dlg.new.orientation", "Orientation"), orientation);
    width_ = new LengthField(unit_, draft_.width, this);
    width_->setObjectName(QStringLiteral("widthField"));
    width_->setAccessibleName(QStringLiteral("W"));
    height_ = new LengthField(unit_, draft_.height, this);
    height_->setObjectName(QStringLiteral("heightField"));
    height_->setAccessibleName(QStringLiteral("H"));
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("W"), this));
    size->addWidget(width_);
    size->addWidget(new QLabel(QStringLiteral("H"), this));
    size->addWidget(height_);
    form->addRow(text(ctx_, "dlg.new.size", "Size"), size);
    top_ = new LengthField(unit_, draft_.margins.top, this);
    bottom_ = new LengthField(unit_, draft_.margins.bottom, this);
    inside_ = new LengthField(unit_, draft_.margins.inside, this);
    outside_ = new LengthField(unit_, draft_.margins.outside, this);
    // These two labels get their text in refresh(), because it depends on whether facing pages is
    // on.
    insideLabel_ = new QLabel(this);
    outsideLabel_ = new QLabel(this);
    auto* margins = new QFormLayout;
    margins->addRow(QStringLiteral("Top"), top_);
    margins->addRow(QStringLiteral("Bottom"), bottom_);
    margins->addRow(insideLabel_, inside_);
    margins->addRow(outsideLabel_, outside_);
    form->addRow(text(ctx_, "dlg.new.margins", "Margins"), margins);
    columns_ = new QSpinBox(this);
    columns_->setRange(1, model::kMaxSetupColumns);
    columns_->setObjectName(QStringLiteral("columnsField"));
    gutter_ = new LengthField(unit_, draft_.columns.gutter, this);
    gutter_->setObjectName(QStringLiteral("gutterField"));
    auto* columnRow = new QHBoxLayout;
    columnRow->addWidget(new QLabel(QStringLiteral("Columns"), this));
    columnRow->addWidget(columns_);
    columnRow->addWidget(new QLabel(QStringLiteral("Gutter"), this));
    columnRow->addWidget(gutter_);
    form->addRow(text(ctx_, "dlg.new.columns", "Column guides"), columnRow);
    bleed_ = new LengthField(unit_, draft_.bleed, this);
    form->addRow(text(ctx_, "dlg.setup.bleed", "Bleed"), bleed_);
    // pages_ exists only when the field is shown and stays nullptr otherwise, so every later use
    // checks it first.
    if (pageCount == PageCountField::Shown) {
        pages_ = new QSpinBox(this);
        pages_->setRange(1, model::kMaxNewPages);
        pages_->setObjectName(QStringLiteral("pagesField"));
        form->addRow(text(ctx_, "dlg.new.pages", "Pages"), pages_);
    }
    facing_ = new QCheckBox(text(ctx_, "dlg.new.facing", "Facing pages"), this);
    // The empty label keeps the checkbox in the field column, aligned with the inputs.
    form->addRow(QString(), facing_);
    fieldsColumn->addLayout(form);
    alert_ = makeAlert(this);
    fieldsColumn->addWidget(alert_);
    fieldsColumn->addStretch(1);
    row->addLayout(fieldsColumn, 1);

    connect(search_, &QLineEdit::textChanged, this, [this](const QString& filter) {
        for (int i = 0; i < papers_->count(); ++i) {
            QListWidgetItem* item = papers_->item(i);
            const QString haystack = item->data(Qt::UserRole + 1).toString();
            // An empty filter matches every item, because contains("") is true, so clearing the
            // search shows the whole list again.
            item->setHidden(!haystack.isEmpty() && !haystack.contains(filter, Qt::CaseInsensitive));
        }
    });
    connect(papers_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Null items are ignored, and so is any change made while showDraft is writing the
        // widgets, such as the setCurrentItem(nullptr) call for a custom size.
        if (!item || updating_) return;
        const model::PaperSize* paper =
            model::paperSize(item->data(Qt::UserRole).toString().toStdString());
        // An id that does not name a known paper leaves the draft untouched.
        if (!paper) return;
        model::choosePaper(draft_, *paper);
        showDraft();
    });
    connect(portrait_, &QRadioButton::clicked, this, [this] {
        model::setOrientation(draft_, model::Orientation::Portrait);
        showDraft();
    });
    connect(landscape_, &QRadioButton::clicked, this, [this] {
        model::setOrientation(draft_, model::Orientation::Landscape);
        showDraft();
    });
    // Typing a side makes the paper custom and turns the page to match its proportions.
    connect(width_, &LengthField::valueEdited, this, [this](double points) {
        model::setWidth(draft_, points);
        // The width field being typed in is left as typed; the height, orientation and paper name
        // are updated from the draft.
        showDraft(width_);
    });
    connect(height_, &LengthField::valueEdited, this, [this](double points) {
        model::setHeight(draft_, points);
        showDraft(height_);
    });
    // One helper serves all four margins through a pointer to member. For example, margin(top_,
    // &model::Margins::top) makes edits of top_ write draft_.margins.top.
    const auto margin = [this](LengthField* field, double model::Margins::*member) {
        connect(field, &LengthField::valueEdited, this, [this, member](double points) {
            draft_.margins.*member = points;
            // Margins affect no other field, so refresh() is enough and showDraft is not needed.
            refresh();
        });
    };
    margin(top_, &model::Margins::top);
    margin(bottom_, &model::Margins::bottom);
    margin(inside_, &model::Margins::inside);
    margin(outside_, &model::Margins::outside);
    connect(gutter_, &LengthField::valueEdited, this, [this](double points) {
        draft_.columns.gutter = points;
        refresh();
    });
    connect(bleed_, &LengthField::valueEdited, this, [this](double points) {
        draft_.bleed = points;
        refresh();
    });
    connect(columns_, &QSpinBox::valueChanged, this, [this](int count) {
        draft_.columns.count = count;
        refresh();
    });
    if (pages_)
        connect(pages_, &QSpinBox::valueChanged, this, [this](int count) {
            draft_.pageCount = count;
            refresh();
        });
    connect(facing_, &QCheckBox::toggled, this, [this](bool on) {
        draft_.facingPages = on;
        refresh();
    });
    // A field turning unreadable changes error() without changing the draft, so the alert and
    // changed() must follow validity too.
    for (LengthField* field : {width_, height_, top_, bottom_, inside_, outside_, gutter_, bleed_})
        connect(field, &LengthField::validityChanged, this, [this] { refresh(); });

    // The length fields were built with draft values, but orientation, columns, pages, facing and
    // the paper name are first set here.
    showDraft();
}

std::optional<std::string> SetupFields::error() const {
    for (LengthField* field : {width_, height_, top_, bottom_, inside_, outside_, gutter_, bleed_})
        if (!field->points()) return "Type a length such as 12 mm or 0.5 in.";
    return model::setupError(draft_);
}

void SetupFields::showDraft(LengthField* typing) {
    // While this is set, the valueChanged, toggled and currentItemChanged signals fired by the
    // writes below still update the draft, but they neither choose a paper nor emit changed().
    updating_ = true;
    if (typing != width_) width_->setPoints(draft_.width);
    if (typing != height_) height_->setPoints(draft_.height);
    portrait_->setChecked(draft_.orientation == model::Orientation::Portrait);
    landscape_->setChecked(draft_.orientation == model::Orientation::Landscape);
    columns_->setValue(draft_.columns.count);
    if (pages_) pages_->setValue(draft_.pageCount);
    facing_->setChecked(draft_.facingPages);
    const model::PaperSize* paper = model::paperSize(draft_.paperId);
    paperName_->setText(paper ? q(paper->name) : text(ctx_, "dlg.new.custom", "Custom size"));
    // For a custom size the list selection is cleared; for a known paper the list selection is
    // left as it is.
    if (!paper) papers_->setCurrentItem(nullptr);
    updating_ = false;
    // Called after updating_ is cleared, so a single showDraft emits changed() exactly once.
    refresh();
}

void SetupFields::refresh() {
    const bool facing = draft_.facingPages;
    insideLabel_->setText(facing ? QStringLiteral("Inside") : QStringLiteral("Left"));
    outsideLabel_->setText(facing ? QStringLiteral("Outside") : QStringLiteral("Right"));
    showAlert(alert_, error().value_or(""));
    const double inside = draft_.margins.inside, outside = draft_.margins.outside;
    // The content rectangle starts at the inside and top margins and measures the page less both
    // side margins wide and less top and bottom high. For example, a 612 × 792 pt page with 72 pt
    // margins gives a rectangle at (72, 72) that is 468 × 648.
    preview_->setContent(PagePreview::Content{
        draft_.width,
        draft_.height,
        model::Rect{inside, draft_.margins.top, draft_.width - inside - outside,
                    draft_.height - draft_.margins.top - draft_.margins.bottom},
        draft_.columns.count,
        draft_.columns.gutter,
        {}});
    // Suppressed during showDraft, whose closing refresh() emits changed() instead.
    if (!updating_) changed();
}

} // namespace pagora::ui
