// Import Report: what the last import dropped, approximated or noted, with buttons that go to
// the pages named, and "Copy Report".

#include "core/Editor.h"
#include "core/ImportReportState.h"
#include "ui/Sheet.h"
#include "ui/dialogs/DialogSupport.h"
#include "ui/dialogs/Dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace pagora::ui {

namespace {

// One heading per severity. The order of kGroups is the order on screen: dropped first, then
// approximated, then notes. An entry whose severity matches none of these three is not listed.
struct Group {
    import::ReportSeverity severity;
    const char* title;
    const char* icon;
};
constexpr Group kGroups[] = {
    {import::ReportSeverity::Dropped, "Not imported", "⚠"},
    {import::ReportSeverity::Approx, "Approximated", "ℹ"},
    {import::ReportSeverity::Info, "Notes", "✓"},
};

} // namespace

// Returns nullptr when the stored import report cannot be read or no editor is open; the JSON
// argument is not used. The sheet has a headline, then one list per group with page buttons, then
// Copy Report and Close.
Sheet* makeImportReportSheet(core::AppContext& ctx, const model::Json&) {
    const auto shown = core::importReportFromJson(ctx.ui.get().importReport);
    if (!shown || !ctx.editor) return nullptr;
    const import::ImportReport& report = shown->report;
    auto* sheet = new Sheet(QStringLiteral("Import Report"), 600);
    auto* headline = new QLabel(
        QStringLiteral("<b>%1</b>")
            .arg(q(import::importSuccessSentence(shown->pageCount, report.source.fileName))
                     .toHtmlEscaped()),
        sheet);
    headline->setWordWrap(true);
    sheet->body()->addWidget(headline);
    // With no entries the scroll area below is still added, holding only its stretch.
    if (report.entries.empty())
        sheet->body()->addWidget(new QLabel(QStringLiteral("Everything was imported."), sheet));

    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    // Page buttons are checked against the publication as it is now, not against shown->pageCount.
    // A page index that no longer exists gets a disabled button.
    const int pageCount = static_cast<int>(ctx.editor->publication()->pages.size());
    bool anyPages = false;
    for (const Group& group : kGroups) {
        // These pointers point into report.entries and are used only within this pass of the loop.
        std::vector<const import::ReportEntry*> entries;
        for (const import::ReportEntry& entry : report.entries)
            if (entry.severity == group.severity) entries.push_back(&entry);
        if (entries.empty()) continue;
        // The number is how many entries the group has, not the sum of their counts. For example,
        // three entries give "⚠ Not imported (3)".
        column->addWidget(
            new QLabel(QStringLiteral("%1 <b>%2 (%3)</b>")
                           .arg(QString::fromUtf8(group.icon), QString::fromUtf8(group.title))
                           .arg(entries.size()),
                       content));
        for (const import::ReportEntry* entry : entries) {
            // The message is escaped because the label reads rich text. When count is 3, " ×3" is
            // appended.
            QString line = q(entry->message).toHtmlEscaped();
            if (entry->count > 1) line += QStringLiteral(" ×%1").arg(entry->count);
            auto* message = new QLabel(line, content);
            message->setWordWrap(true);
            column->addWidget(message);
            auto* pages = new QHBoxLayout;
            if (entry->pages.empty()) {
                pages->addWidget(new QLabel(QStringLiteral("Whole publication"), content));
            } else {
                anyPages = true;
                pages->addWidget(new QLabel(QStringLiteral("Pages"), content));
                for (const int page : entry->pages) {
                    // Pages are stored zero-based, so page 0 shows as button "1" with the tooltip
                    // "Go to page 1".
                    auto* go = new QPushButton(QString::number(page + 1), content);
                    go->setToolTip(QStringLiteral("Go to page %1").arg(page + 1));
                    go->setEnabled(page < pageCount);
                    // This keeps a page button from becoming the default button that Return
                    // presses.
                    go->setAutoDefault(false);
                    // The sheet is finished with the page as its result before the editor moves to
                    // that page. The page is captured by value for each button.
                    QObject::connect(go, &QPushButton::clicked, sheet, [&ctx, sheet, page] {
                        sheet->finish(page);
                        ctx.editor->setActivePage(page);
                    });
                    pages->addWidget(go);
                }
            }
            pages->addStretch(1);
            column->addLayout(pages);
        }
    }
    column->addStretch(1);
    scroll->setWidget(content);
    // The height follows the content up to 400. A hint of 300 gives 308; a hint of 600 is capped
    // at 400 and the list scrolls.
    scroll->setMinimumHeight(std::min(400, content->sizeHint().height() + 8));
    sheet->body()->addWidget(scroll, 1);
    if (anyPages)
        sheet->body()->addWidget(
            new QLabel(QStringLiteral("Click a page number to go to that page."), sheet));

    QPushButton* copy = sheet->addButton(QStringLiteral("Copy Report"), ButtonRole::Secondary);
    // The plain text is built once, when the sheet opens, and captured by value. Copy therefore
    // gives that text each time it is pressed.
    const std::string plain = import::reportText(report, shown->pageCount);
    QObject::connect(copy, &QPushButton::clicked, sheet, [&ctx, plain] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        // When no clipboard is available, an error toast is shown and nothing is copied.
        if (!clipboard) {
            ctx.notifier.notify("Could not copy to the clipboard.", core::ToastKind::Error);
            return;
        }
        clipboard->setText(q(plain));
        ctx.notifier.notify("Import report copied to the clipboard.", core::ToastKind::Success);
    });
    QPushButton* close = sheet->addButton(QStringLiteral("Close"), ButtonRole::Primary);
    // Close cancels the sheet instead of finishing it with a result.
    QObject::connect(close, &QPushButton::clicked, sheet, [sheet] { sheet->cancel(); });
    return sheet;
}

} // namespace pagora::ui
