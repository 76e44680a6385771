// Publication Properties: title, author and language, applied together as one step, and the
// publication's statistics.

#include "core/Editor.h"
#include "ui/PublicationStatistics.h"
#include "ui/Sheet.h"
#include "ui/TextFormatFields.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// A meta timestamp in the local date and time format; text that is not a timestamp as it is.
QString localTime(const std::string& timestamp) {
    // The millisecond ISO form is tried first and the plain ISO form second; text that neither
    // parses, such as an empty or hand-written value, is returned unchanged.
    QDateTime time = QDateTime::fromString(q(timestamp), Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(q(timestamp), Qt::ISODate);
    if (!time.isValid()) return q(timestamp);
    // Converted to local time before formatting, so a stored UTC moment is shown in the user's
    // time zone and the locale's short style.
    return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

// Returns nullptr when no editor is open, since there is then no publication to read.
Sheet* makePropertiesSheet(core::AppContext& ctx, const model::Json&) {
    if (!ctx.editor) return nullptr;
    // The fields below start from the publication as it stands when the sheet is built; later
    // edits made elsewhere do not reach them.
    const model::Publication& doc = *ctx.editor->publication();
    auto* sheet = new Sheet(text(ctx, "dlg.props.title", "Publication Properties"), 460);
    auto* form = makeForm();
    auto* title = new QLineEdit(q(doc.meta.title), sheet);
    title->setObjectName(QStringLiteral("propsTitle"));
    form->addRow(text(ctx, "dlg.props.docTitle", "Title"), title);
    auto* author = new QLineEdit(q(doc.meta.author), sheet);
    author->setObjectName(QStringLiteral("propsAuthor"));
    form->addRow(text(ctx, "dlg.props.author", "Author"), author);
    // The text languages without the document default; a language the list lacks comes first.
    auto* language = new QComboBox(sheet);
    language->setObjectName(QStringLiteral("propsLanguage"));
    // Index 0 of kTextLanguages is skipped here and in the next loop. If the publication's tag
    // matches none of the remaining entries, it is added as the first item with the tag as both
    // label and data. QComboBox makes its first item current, so OK writes that tag back unchanged
    // rather than switching to another language.
    bool listed = false;
    for (std::size_t i = 1; i < kTextLanguages.size(); ++i)
        listed = listed || doc.meta.lang == kTextLanguages[i].first;
    if (!listed) language->addItem(q(doc.meta.lang), q(doc.meta.lang));
    for (std::size_t i = 1; i < kTextLanguages.size(); ++i) {
        const auto& [tag, name] = kTextLanguages[i];
        language->addItem(QString::fromUtf8(name), QString::fromUtf8(tag));
        // A listed language becomes current here. The item data is the tag, which OK reads back
        // through currentData().
        if (doc.meta.lang == tag) language->setCurrentIndex(language->count() - 1);
    }
    form->addRow(text(ctx, "dlg.props.lang", "Language"), language);
    sheet->body()->addLayout(form);

    sheet->body()->addWidget(makeHeading(text(ctx, "dlg.props.stats", "Statistics"), sheet));
    const PublicationStatistics stats = publicationStatistics(doc);
    auto* figures = makeForm();
    // Adds one read-only row. The value label gets an object name so it can be found by that name;
    // the caption is a separate plain-text label.
    const auto figure = [&](const QString& label, const QString& value, const char* name) {
        auto* shown = new QLabel(value, sheet);
        shown->setObjectName(QString::fromLatin1(name));
        // A label of its own, so that "&" is not taken for a shortcut marker.
        auto* title = new QLabel(label, sheet);
        title->setTextFormat(Qt::PlainText);
        figures->addRow(title, shown);
    };
    figure(text(ctx, "dlg.props.created", "Created"), localTime(doc.meta.created), "statCreated");
    figure(text(ctx, "dlg.props.modified", "Modified"), localTime(doc.meta.modified),
           "statModified");
    // These four captions are fixed English text rather than looked up through text().
    figure(QStringLiteral("Pages"), QString::number(stats.pages), "statPages");
    figure(QStringLiteral("Words"), QString::number(stats.words), "statWords");
    figure(QStringLiteral("Characters"), QString::number(stats.characters), "statCharacters");
    figure(QStringLiteral("Pictures & fonts"), QString::number(stats.assets), "statAssets");
    sheet->body()->addLayout(figures);

    QPushButton* cancel = sheet->addButton(text(ctx, "ui.cancel", "Cancel"), ButtonRole::Secondary);
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->cancel(); });
    QPushButton* ok = sheet->addButton(text(ctx, "ui.ok", "OK"), ButtonRole::Primary);
    // The field values are read into locals before apply, so the edit function works on plain
    // strings rather than widgets. All three fields are written in one apply call even when
    // unchanged.
    QObject::connect(ok, &QPushButton::clicked, sheet, [&ctx, sheet, title, author, language] {
        const std::string newTitle = title->text().toStdString();
        const std::string newAuthor = author->text().toStdString();
        const std::string newLang = language->currentData().toString().toStdString();
        ctx.editor->apply("Publication properties", [&](model::Publication& p) {
            p.meta.title = newTitle;
            p.meta.author = newAuthor;
            p.meta.lang = newLang;
        });
        // The sheet finishes only after apply has returned.
        sheet->finish("ok");
    });
    sheet->setInitialFocus(title);
    return sheet;
}

} // namespace pagora::ui
