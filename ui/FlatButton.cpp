/*
 * Makes an auto-raised tool button whose accessible name doubles as its tooltip, and which never
 * takes the keyboard focus.
 */
#include "ui/FlatButton.h"

#include <QToolButton>

namespace pagora::ui {

QToolButton* flatButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace pagora::ui
