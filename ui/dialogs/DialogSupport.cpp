/*
 * Shared helpers for the dialog sheets. They look up catalogue texts with an English fallback,
 * choose the unit and locale for the open publication and for new ones, and build alert labels,
 * forms, headings and a scroll area that sizes itself to its content.
 */
#include "ui/dialogs/DialogSupport.h"

#include "core/Editor.h"
#include "ui/Theme.h"

#include <QFormLayout>
#include <QLabel>
#include <QScrollBar>

namespace pagora::ui {

QString text(const core::AppContext& ctx, const char* key, const char* fallback) {
    // A key the catalogue lacks comes back unchanged, and that is what selects the fallback.
    const std::string found = ctx.messages.message(key);
    return q(found == key ? std::string(fallback) : found);
}

model::Unit documentUnit(const core::AppContext& ctx) {
    // Without an editor, or when the publication's unit id is not recognised, the unit falls back
    // to points.
    if (!ctx.editor) return model::Unit::Pt;
    return model::unitFromId(ctx.editor->publication()->units).value_or(model::Unit::Pt);
}

std::string publicationLocale(const core::AppContext& ctx) {
    // An empty system locale falls back to "en-GB".
    return ctx.systemLocale.empty() ? std::string("en-GB") : ctx.systemLocale;
}

model::Unit newPublicationUnit(const core::AppContext& ctx) {
    const std::string& setting = ctx.settings.current().units;
    // A recognised setting wins; any other value, such as "auto", derives the unit from the
    // locale.
    if (const auto unit = model::unitFromId(setting)) return *unit;
    std::string tag = publicationLocale(ctx);
    // Underscores become hyphens so that a tag such as en_US matches. rfind at position 0 is a
    // prefix test, so en-US.UTF-8 still gives inches and the en-GB fallback gives millimetres.
    for (char& c : tag)
        if (c == '_') c = '-';
    const bool inches = tag.rfind("en-US", 0) == 0 || tag.rfind("en-CA", 0) == 0;
    return inches ? model::Unit::In : model::Unit::Mm;
}

QLabel* makeAlert(QWidget* parent) {
    auto* alert = new QLabel(parent);
    alert->setObjectName(QStringLiteral("alert"));
    alert->setAccessibleName(QStringLiteral("Alert"));
    alert->setWordWrap(true);
    alert->setStyleSheet(QStringLiteral("color: %1;").arg(kDanger));
    alert->hide();
    return alert;
}

void showAlert(QLabel* alert, const std::string& message) {
    alert->setText(q(message));
    // An empty message hides the label, so clearing an error also removes its line.
    alert->setVisible(!message.empty());
}

FittingScrollArea::FittingScrollArea(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content sits on the sheet's own background.
    viewport()->setAutoFillBackground(false);
}

void FittingScrollArea::setContent(QWidget* content) {
    setWidget(content);
    content->setAutoFillBackground(false);
}

QSize FittingScrollArea::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    const QSize content = widget()->sizeHint();
    const int frame = 2 * frameWidth();
    // The vertical bar's width is added so that the content is not narrowed when the bar appears,
    // and the height is the content's full height. For a 400 by 300 content with no frame and a
    // 12-pixel bar, the hint is 412 by 300.
    return {content.width() + frame + verticalScrollBar()->sizeHint().width(),
            content.height() + frame};
}

QFormLayout* makeForm() {
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft);
    // A field wider than its column goes below its label rather than past the sheet's edge.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

QLabel* makeHeading(const QString& text, QWidget* parent) {
    auto* heading = new QLabel(text, parent);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

} // namespace pagora::ui
