#pragma once
// The ribbon's icons: simple line drawings on a 16-unit grid, painted with QPainter at whatever
// size a button asks for, in the theme's text colour (its faint text colour when disabled), so
// they need no image files and follow the dark theme.

#include <string_view>

#include <QIcon>

#include "ui/Theme.h"

namespace pagora::ui {

// Icon sizes in logical pixels: large buttons, and small and icon-only buttons.
inline constexpr int kLargeIconSize = 26;
inline constexpr int kSmallIconSize = 17;

// Whether an icon is drawn for the name: a command id ("format.bold"), a ribbon-only control
// ("ui.indentMore") or a ribbon menu ("menu:align").
bool hasRibbonIcon(std::string_view name);
// The drawn icon for the name in the theme's colours; a null icon when none is drawn.
QIcon ribbonIcon(std::string_view name, const ThemeColors& colors);

} // namespace pagora::ui
