// The questions: "Save changes?" before a publication is closed and the generic question with a
// title, a bold body, an optional detail and its buttons.

#include "core/DocumentSession.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// Builds one row, with the icon in a 28-pixel font aligned to the top, beside a column holding the
// body in bold and, when detail is not empty, a second wrapped label. The row goes into the
// sheet's body after anything added before it.
void addMessage(Sheet* sheet, const QString& icon, const std::string& body,
                const std::string& detail) {
    auto* row = new QHBoxLayout;
    auto* symbol = new QLabel(icon, sheet);
    QFont big = symbol->font();
    big.setPixelSize(28);
    symbol->setFont(big);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* bold = new QLabel(q(body), sheet);
    bold->setObjectName(QStringLiteral("questionBody"));
    bold->setWordWrap(true);
    QFont font = bold->font();
    font.setBold(true);
    bold->setFont(font);
    texts->addWidget(bold);
    if (!detail.empty()) {
        auto* second = new QLabel(q(detail), sheet);
        second->setObjectName(QStringLiteral("questionDetail"));
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    sheet->body()->addLayout(row);
}

} // namespace

Sheet* makeConfirmSheet(core::AppContext& ctx, const core::DialogState& dialog) {
    const model::Json& props = dialog.props;
    if (dialog.id == core::kConfirmUnsavedDialog) {
        // "Don't Save", "Cancel" and "Save" (primary, focused); Escape cancels.
        auto* sheet = new Sheet(q(props.value("title", "Save changes?")), 440);
        // The unsaved question always shows the warning icon, and its detail text comes from
        // "hint".
        addMessage(sheet, QStringLiteral("⚠"), props.value("body", ""), props.value("hint", ""));
        // Buttons come only from props, so with no "buttons" key the sheet has none. A button
        // without a label shows its id.
        for (const model::Json& button : props.value("buttons", model::Json::array())) {
            const std::string id = button.value("id", "");
            const ButtonRole role =
                id == core::kAnswerSave ? ButtonRole::Primary : ButtonRole::Secondary;
            QPushButton* push = sheet->addButton(q(button.value("label", id)), role);
            QObject::connect(push, &QPushButton::clicked, sheet, [sheet, id] {
                // Cancel answers null and every other button answers its id, so the caller tells
                // Don't Save from Save by the answer string.
                sheet->finish(id == core::kAnswerCancel ? model::Json(nullptr) : model::Json(id));
            });
            if (id == core::kAnswerSave) sheet->setInitialFocus(push);
        }
        (void)ctx;
        return sheet;
    }
    // The generic question: either a list of button labels (the last one cancels; the answer is
    // the label) or okLabel / altLabel / cancelLabel (answers "ok" and "alt").
    auto* sheet = new Sheet(q(props.value("title", "")), 440);
    // The icon is the warning sign only when "danger" is true, and the information sign otherwise.
    addMessage(sheet, props.value("danger", false) ? QStringLiteral("⚠") : QStringLiteral("ℹ"),
               props.value("body", ""), props.value("detail", ""));
    // This path runs only for a non-empty array; anything else falls through to the labelled
    // buttons below.
    if (props.contains("buttons") && props["buttons"].is_array() && !props["buttons"].empty()) {
        const model::Json& buttons = props["buttons"];
        std::vector<QPushButton*> made;
        // The footer lists the cancelling button first, the primary one last.
        const std::size_t n = buttons.size();
        for (std::size_t k = 0; k < n; ++k) {
            // k = 0 takes the last button, then k = 1..n-1 take buttons 0..n-2, so with three
            // labels the add order is 2, 0, 1.
            const std::size_t i = (k == 0) ? n - 1 : k - 1;
            // A label that is not a string is shown empty and answers the empty string.
            const std::string label = buttons[i].is_string() ? buttons[i].get<std::string>() : "";
            // The last button cancels only when there are two or more, so a single button is the
            // primary one and answers its label.
            const bool cancels = i + 1 == n && n > 1;
            QPushButton* push =
                sheet->addButton(q(label), i == 0 ? ButtonRole::Primary : ButtonRole::Secondary);
            QObject::connect(push, &QPushButton::clicked, sheet, [sheet, label, cancels] {
                sheet->finish(cancels ? model::Json(nullptr) : model::Json(label));
            });
            // The first label, being the primary button, gets the initial focus.
            if (i == 0) sheet->setInitialFocus(push);
        }
        return sheet;
    }
    QPushButton* cancel =
        sheet->addButton(q(props.value("cancelLabel", "Cancel")), ButtonRole::Secondary);
    // Cancel closes through sheet->cancel(), whereas the list path finishes with a null answer.
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->cancel(); });
    // The alternative button appears only when altLabel is a string.
    if (props.contains("altLabel") && props["altLabel"].is_string()) {
        QPushButton* alt =
            sheet->addButton(q(props["altLabel"].get<std::string>()), ButtonRole::Secondary);
        QObject::connect(alt, &QPushButton::clicked, sheet, [sheet] { sheet->finish("alt"); });
    }
    // OK is added last and focused, and it answers "ok" whatever its label.
    QPushButton* ok = sheet->addButton(q(props.value("okLabel", "OK")), ButtonRole::Primary);
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->finish("ok"); });
    sheet->setInitialFocus(ok);
    return sheet;
}

} // namespace pagora::ui
