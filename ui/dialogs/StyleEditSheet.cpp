// Edit Style: the name, parent and next style of a paragraph or character style and its character
// (and paragraph) fields; OK stores the style in one "Edit style" step with only its own values.

#include "core/Editor.h"
#include "model/Styles.h"
#include "ui/FieldRows.h"
#include "ui/FormatDraft.h"
#include "ui/Sheet.h"
#include "ui/StyleDraft.h"
#include "ui/TextFormatFields.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

using model::Json;

// Holds the style's own stored values apart from two drafts, one for characters and one for
// paragraphs, which the field rows read and write. Each draft gets a base to show under its edits,
// and OK stores only what the drafts report as changes.
class StyleEditSheet : public Sheet {
public:
    // The find results are dereferenced twice without a check, so the id must name an existing
    // style of the given kind; makeStyleEditSheet ensures this before constructing.
    StyleEditSheet(core::AppContext& ctx, StyleKind kind, std::string id)
        : Sheet(text(ctx, "dlg.styleEdit.title", "Edit Style"), 600), ctx_(ctx), kind_(kind),
          id_(std::move(id)), rows_(ctx) {
        const model::Publication& doc = *ctx.editor->publication();
        std::string name;
        // These stay optional so that a style with no parent or next style matches no choice, and
        // the first entry ("None" or "(same style)") stays selected.
        std::optional<std::string> basedOn, next;
        if (kind == StyleKind::Paragraph) {
            const model::ParagraphStyle& style = **doc.paragraphStyles.find(id_);
            name = style.name;
            basedOn = style.basedOn;
            next = style.nextStyleId;
            // Only the style's own values are kept here; showInherited lays the chosen parent's
            // values beneath them for display.
            ownChars_ = style.chars;
            ownPara_ = style.para;
        } else {
            const model::CharacterStyle& style = **doc.characterStyles.find(id_);
            name = style.name;
            basedOn = style.basedOn;
            ownChars_ = style.chars;
        }

        auto* top = makeForm();
        name_ = new QLineEdit(q(name), this);
        name_->setObjectName(QStringLiteral("styleName"));
        top->addRow(QStringLiteral("Name"), name_);
        basedOn_ = new QComboBox(this);
        basedOn_->setObjectName(QStringLiteral("styleBasedOn"));
        // The None entry carries empty data, which chosen() turns into nullopt.
        basedOn_->addItem(text(ctx, "ui.none", "None"), QString());
        for (const StyleChoice& choice : basedOnChoices(doc, kind, id_)) {
            basedOn_->addItem(q(choice.name), q(choice.id));
            // If the stored parent is not among the offered choices, None stays selected.
            if (basedOn == choice.id) basedOn_->setCurrentIndex(basedOn_->count() - 1);
        }
        top->addRow(q(ctx.messages.message("prop.basedOn")), basedOn_);
        if (kind == StyleKind::Paragraph) {
            next_ = new QComboBox(this);
            next_->setObjectName(QStringLiteral("styleNext"));
            next_->addItem(QStringLiteral("(same style)"), QString());
            // Every paragraph style is listed, including the one being edited.
            for (const auto& [styleId, style] : doc.paragraphStyles) {
                next_->addItem(q(style->name), q(styleId));
                if (next == styleId) next_->setCurrentIndex(next_->count() - 1);
            }
            top->addRow(QStringLiteral("Next style"), next_);
        }
        body()->addLayout(top);

        rows_.inDialog = true;
        // The unit is looked up again each time the rows ask for it, instead of being fixed when
        // the sheet opens.
        rows_.unit = [&ctx] { return documentUnit(ctx); };
        auto* scroll = new FittingScrollArea(this);
        auto* content = new QWidget(scroll);
        rows_.setOwner(content);
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        QFormLayout* left = makeForm();
        QFormLayout* right = makeForm();
        // The setter writes the draft and then refreshes every row, so all shown values stay
        // current after any single edit.
        const FormatAccess chars{[this](const std::string& key) { return chars_.get(key); },
                                 [this](const Json& props) {
                                     chars_.set(props);
                                     rows_.refresh();
                                 }};
        if (kind == StyleKind::Paragraph) {
            // Characters on the left, paragraphs on the right, as in the format panel.
            grid->addWidget(makeHeading(q(ctx.messages.message("panel.character")), content), 0, 0);
            grid->addWidget(makeHeading(q(ctx.messages.message("panel.paragraph")), content), 0, 1);
            addCharacterFields(ctx, rows_, left, chars);
            addParagraphFields(rows_, right,
                               {[this](const std::string& key) { return para_.get(key); },
                                [this](const Json& props) {
                                    para_.set(props);
                                    rows_.refresh();
                                }});
        } else {
            // A character style has no paragraph fields, so its character fields also fill the
            // right column.
            addCharacterFields(ctx, rows_, left, chars, right);
        }
        grid->addLayout(left, 1, 0, Qt::AlignTop);
        grid->addLayout(right, 1, 1, Qt::AlignTop);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        scroll->setContent(content);
        body()->addWidget(scroll, 1);
        // Switching the parent re-bases the drafts at once, so inherited values follow the combo
        // before OK.
        connect(basedOn_, &QComboBox::currentIndexChanged, this, [this] { showInherited(); });

        QPushButton* cancel = addButton(text(ctx, "ui.cancel", "Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        QPushButton* ok = addButton(text(ctx, "ui.ok", "OK"), ButtonRole::Primary);
        connect(ok, &QPushButton::clicked, this, [this] { store(); });
        setInitialFocus(name_);
        // This sets the first base and must run only after the drafts, rows and combos exist.
        showInherited();
    }

private:
    // Returns nullopt both for a null box (next_ is never created for character styles) and for
    // the empty-data first entry.
    std::optional<std::string> chosen(const QComboBox* box) const {
        const std::string id = box ? box->currentData().toString().toStdString() : std::string();
        return id.empty() ? std::nullopt : std::optional(id);
    }

    // A paragraph style shows what it inherits from the chosen parent under its own values; a
    // character style shows its own values only.
    void showInherited() {
        const model::Publication& doc = *ctx_.editor->publication();
        if (kind_ == StyleKind::Paragraph) {
            // The combo's current parent is used, not the stored one, so the display reflects an
            // unsaved choice.
            chars_.setBase(shownParagraphStyleChars(doc, chosen(basedOn_), ownChars_));
            para_.setBase(shownParagraphStylePara(doc, chosen(basedOn_), ownPara_));
        } else {
            chars_.setBase(ownChars_);
        }
        rows_.refresh();
    }

    void store() {
        StyleEdits edits;
        edits.name = name_->text().trimmed().toStdString();
        // An empty string stands for no parent and for no next style.
        edits.basedOn = chosen(basedOn_).value_or("");
        edits.nextStyleId = chosen(next_).value_or("");
        edits.chars = chars_.changes();
        edits.para = para_.changes();
        // The style is looked up again inside the step, against the publication being changed; if
        // it no longer exists, nothing is put. The sheet closes with "ok" either way.
        ctx_.editor->apply("Edit style", [&](model::Publication& p) {
            if (kind_ == StyleKind::Paragraph) {
                if (const model::ParagraphStylePtr* style = p.paragraphStyles.find(id_))
                    model::putParagraphStyle(p, editedStyle(**style, edits));
            } else if (const model::CharacterStylePtr* style = p.characterStyles.find(id_)) {
                model::putCharacterStyle(p, editedStyle(**style, edits));
            }
        });
        finish("ok");
    }

    core::AppContext& ctx_;
    StyleKind kind_;
    std::string id_;
    FieldRows rows_;
    Json ownChars_ = Json::object();
    Json ownPara_ = Json::object();
    FormatDraft chars_;
    FormatDraft para_;
    QLineEdit* name_ = nullptr;
    QComboBox* basedOn_ = nullptr;
    QComboBox* next_ = nullptr;
};

} // namespace

// Returns null, so no sheet opens, when there is no editor, props is not an object, the id is not
// a string, or the kind is anything but "paragraph" or "character". It also returns null when that
// kind has no non-null style under the id. Example: kind "paragraph" with an id found only among
// character styles fails the first test, then fails the kind test for character styles, and yields
// null.
Sheet* makeStyleEditSheet(core::AppContext& ctx, const model::Json& props) {
    if (!ctx.editor || !props.is_object()) return nullptr;
    const std::string kind = props.value("kind", "");
    const Json id = props.value("id", Json());
    if (!id.is_string()) return nullptr;
    const model::Publication& doc = *ctx.editor->publication();
    const std::string styleId = id.get<std::string>();
    const auto* paragraph = doc.paragraphStyles.find(styleId);
    if (kind == "paragraph" && paragraph && *paragraph)
        return new StyleEditSheet(ctx, StyleKind::Paragraph, styleId);
    const auto* character = doc.characterStyles.find(styleId);
    if (kind == "character" && character && *character)
        return new StyleEditSheet(ctx, StyleKind::Character, styleId);
    return nullptr;
}

} // namespace pagora::ui
