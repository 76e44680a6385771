// Font and Paragraph: the character or paragraph fields on a copy of the selection's format, with
// a preview of the characters or a way on to the tab stops; OK applies only what was changed, as
// one step.

#include <algorithm>
#include <cmath>

#include "core/Commands.h"
#include "core/Editor.h"
#include "model/ColorResolution.h"
#include "model/PublicationJson.h"
#include "ui/FieldRows.h"
#include "ui/FormatDraft.h"
#include "ui/Sheet.h"
#include "ui/TextFormatFields.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

using model::Json;

// TextFormatSheet builds a scrollable two-column form of FieldRows whose getters and setters go
// through a FormatDraft based on the selection's character or paragraph format. Every field edit
// goes through change, which sets the draft, refreshes all rows and redraws the sample.
// applyChanges sends only the draft's changes to the editor and then makes the applied values the
// new base. Because of that, both Tabs… and OK can apply without applying anything twice. The
// character kind shows a live sample label, and the paragraph kind shows a Tabs… button instead.
enum class FormatKind { Character, Paragraph };

class TextFormatSheet : public Sheet {
public:
    TextFormatSheet(core::AppContext& ctx, FormatKind kind)
        : Sheet(kind == FormatKind::Character ? text(ctx, "dlg.font.title", "Font")
                                              : text(ctx, "dlg.paragraph.title", "Paragraph"),
                560),
          ctx_(ctx), kind_(kind), rows_(ctx) {
        const core::SelectionFormat format = ctx.editor->getSelectionFormat();
        // The draft's base is taken from the selection once, when the sheet is built; it is
        // replaced only after applyChanges.
        draft_.setBase(kind == FormatKind::Character ? format.chars : format.para);
        rows_.inDialog = true;
        // The unit is looked up on every call, so the fields follow the document's current unit.
        rows_.unit = [&ctx] { return documentUnit(ctx); };

        auto* scroll = new FittingScrollArea(this);
        auto* content = new QWidget(scroll);
        rows_.setOwner(content);
        auto* columns = new QHBoxLayout(content);
        columns->setContentsMargins(0, 0, 0, 0);
        QFormLayout* left = makeForm();
        QFormLayout* right = makeForm();
        columns->addLayout(left, 1);
        columns->addSpacing(16);
        columns->addLayout(right, 1);
        // The fields read values through the draft and write every edit through change, so the
        // rows and the sample always come from draft_.
        const FormatAccess access{[this](const std::string& key) { return draft_.get(key); },
                                  [this](const Json& props) { change(props); }};
        if (kind == FormatKind::Character)
            addCharacterFields(ctx, rows_, left, access, right);
        else
            addParagraphFields(rows_, left, access, right);
        scroll->setContent(content);
        body()->addWidget(scroll, 1);

        if (kind == FormatKind::Character) {
            preview_ = new QLabel(
                text(ctx, "dlg.font.sample", "The quick brown fox jumps over the lazy dog"), this);
            preview_->setObjectName(QStringLiteral("fontPreview"));
            preview_->setAlignment(Qt::AlignCenter);
            preview_->setFixedHeight(64);
            preview_->setFrameShape(QFrame::StyledPanel);
            body()->addWidget(preview_);
        } else {
            // Tabs… keeps what was changed so far and goes on to the tab stops.
            auto* tabs = new QPushButton(QStringLiteral("Tabs…"), this);
            tabs->setAutoDefault(false);
            connect(tabs, &QPushButton::clicked, this, [this] {
                // Changes are applied before the tab dialog opens, so it sees them, and the
                // rebased draft keeps OK from sending them a second time.
                applyChanges();
                ctx_.ui.showDialog("tabs", Json::object(), {});
            });
            addFooterWidget(tabs);
        }
        QPushButton* cancel = addButton(text(ctx, "ui.cancel", "Cancel"), ButtonRole::Secondary);
        connect(cancel, &QPushButton::clicked, this, [this] { this->cancel(); });
        QPushButton* ok = addButton(text(ctx, "ui.ok", "OK"), ButtonRole::Primary);
        connect(ok, &QPushButton::clicked, this, [this] {
            applyChanges();
            finish("ok");
        });
        // The rows are filled from the draft only after all fields exist.
        rows_.refresh();
        showPreview();
    }

private:
    void change(const Json& props) {
        draft_.set(props);
        rows_.refresh();
        showPreview();
    }

    void applyChanges() {
        const Json changes = draft_.changes();
        // With nothing changed, the editor is not called at all.
        if (changes.empty()) return;
        if (kind_ == FormatKind::Character)
            ctx_.editor->setCharProps(changes);
        else
            ctx_.editor->setParagraphProps(changes);
        // What was applied is the new base, so a later OK does not apply it again.
        Json base = draft_.base();
        // If fontSize was 10 in the base and is set to 12, the new base holds 12 and the fresh
        // draft reports no changes.
        for (const auto& [key, value] : changes.items())
            base[key] = value;
        draft_ = FormatDraft(std::move(base));
    }

    // The sample in the chosen family, weight, style, colour, highlight, lines, caps, tracking
    // and size (at most 36 px); mixed values show as the built-in defaults.
    void showPreview() {
        // Only the character sheet has a preview label; on the paragraph sheet this returns at
        // once.
        if (!preview_) return;
        const auto value = [this](const char* key) { return draft_.get(key); };
        QFont font = this->font();
        if (const auto family = value("fontFamily"); family && family->is_string())
            font.setFamily(q(family->get<std::string>()));
        // A missing or mixed weight shows as 400, and the value is clamped to 100..900, so 950
        // shows as 900.
        const int weight = int(asNumber(value("fontWeight")).value_or(400));
        font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
        font.setItalic(value("fontStyle") == Json("italic"));
        // A missing size shows as 11, and anything above 36 is capped. After rounding it is at
        // least 1 px, so 0.3 becomes 1.
        const double size = std::min(asNumber(value("fontSize")).value_or(11), 36.0);
        const int pixels = std::max(1, int(std::lround(size)));
        font.setPixelSize(pixels);
        // Tracking is in thousandths of the size: a tracking of 50 at 12 px gives 0.6 px of extra
        // spacing.
        font.setLetterSpacing(QFont::AbsoluteSpacing,
                              asNumber(value("tracking")).value_or(0) / 1000 * pixels);
        font.setUnderline(asBool(value("underline")).value_or(false));
        font.setStrikeOut(asBool(value("strikethrough")).value_or(false));
        const auto caps = value("caps");
        font.setCapitalization(caps == Json("allCaps")     ? QFont::AllUppercase
                               : caps == Json("smallCaps") ? QFont::SmallCaps
                                                           : QFont::MixedCase);
        preview_->setFont(font);
        const auto& swatches = ctx_.editor->publication()->swatches;
        const auto colour = asColor(value("color"));
        const auto highlight = asColor(value("highlight"));
        QString style;
        // Both the outer and the inner value must be present before a colour is set; swatch
        // references are resolved through the publication's swatches.
        if (colour && *colour)
            style += QStringLiteral("color: %1;").arg(q(model::hexColorString(**colour, swatches)));
        if (highlight && *highlight)
            style += QStringLiteral("background: %1;")
                         .arg(q(model::hexColorString(**highlight, swatches)));
        preview_->setStyleSheet(style);
    }

    core::AppContext& ctx_;
    FormatKind kind_;
    FieldRows rows_;
    FormatDraft draft_;
    QLabel* preview_ = nullptr;
};

} // namespace

Sheet* makeFontSheet(core::AppContext& ctx, const model::Json&) {
    // Both sheets need an editor with text targeted; otherwise none is made.
    if (!ctx.editor || !core::textTargeted(*ctx.editor)) return nullptr;
    return new TextFormatSheet(ctx, FormatKind::Character);
}

Sheet* makeParagraphSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor || !core::textTargeted(*ctx.editor)) return nullptr;
    return new TextFormatSheet(ctx, FormatKind::Paragraph);
}

} // namespace pagora::ui
