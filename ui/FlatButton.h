#pragma once
// The small flat buttons of the panels and the status bar: text, an accessible name that is also
// the tooltip, raised only under the pointer, never taking the keyboard focus.

#include <QString>

class QToolButton;
class QWidget;

namespace pagora::ui {

QToolButton* flatButton(const QString& text, const QString& name, QWidget* parent);

} // namespace pagora::ui
