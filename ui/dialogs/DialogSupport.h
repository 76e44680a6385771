#pragma once
// Small helpers the dialog sheets share: message texts, units and form rows.

#include <string>

#include "core/AppContext.h"
#include "model/Units.h"

#include <QScrollArea>
#include <QString>

class QFormLayout;
class QLabel;
class QWidget;

namespace pagora::ui {

inline QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The catalogue's text for the key, else the English fallback.
QString text(const core::AppContext& ctx, const char* key, const char* fallback);

// The unit of the open publication's fields.
model::Unit documentUnit(const core::AppContext& ctx);
// The unit of new publications: the default-units setting, where "auto" means inches for
// English (US, Canada) and millimetres otherwise.
model::Unit newPublicationUnit(const core::AppContext& ctx);
// The locale new publications are made for.
std::string publicationLocale(const core::AppContext& ctx);

// A red message line for refused input, hidden while empty.
QLabel* makeAlert(QWidget* parent);
void showAlert(QLabel* alert, const std::string& message);

// A scroll area that asks for the whole height of its content, so that a sheet grows to show
// all of it and scrolls only when the window is too small.
class FittingScrollArea : public QScrollArea {
public:
    explicit FittingScrollArea(QWidget* parent = nullptr);
    // Shows the content, without the background QScrollArea gives it.
    void setContent(QWidget* content);
    QSize sizeHint() const override;
};

// A form in the house style of the dialogs: labels on the left, fields growing to the right.
QFormLayout* makeForm();
// A bold heading above a group of fields.
QLabel* makeHeading(const QString& text, QWidget* parent);

} // namespace pagora::ui
