#pragma once
// The interface's colour tokens in the light and dark theme, and the one stylesheet built from
// them for the window's chrome (ribbon, bars, menus, palette, toasts).

#include <QPalette>
#include <QString>

namespace pagora::ui {

struct ThemeColors {
    const char* background;
    const char* chrome;
    const char* elevated;
    const char* sunken;
    const char* canvasArea;
    const char* text;
    const char* mutedText;
    const char* faintText;
    const char* border;
    const char* strongBorder;
    const char* accent;
    const char* accentHover;
    const char* onAccent;
    const char* contextual;
};

inline constexpr ThemeColors kLightTheme{"#f3f4f7", "#fbfbfc", "#fff",    "#e9ebf0", "#dfe2e8",
                                         "#1d2330", "#646c7c", "#9aa1ae", "#dde0e6", "#c3c8d2",
                                         "#3b5bdb", "#3451c4", "#fff",    "#c2255c"};
inline constexpr ThemeColors kDarkTheme{"#1b1e24", "#23262d", "#2a2e36", "#17191e", "#141619",
                                        "#e6e8ec", "#a0a6b2", "#6c7381", "#353a44", "#4a505c",
                                        "#6d8bff", "#8299ff", "#0f1530", "#f06595"};
inline constexpr const char* kDanger = "#e03131";
inline constexpr const char* kWarning = "#e8590c";
inline constexpr const char* kSuccess = "#2f9e44";

// The window's stylesheet for a theme.
QString windowStyleSheet(const ThemeColors& c);
// The palette of the theme for the Fusion style: every widget the style sheet does not reach
// (panels, fields, popups) takes its colours from here.
QPalette themePalette(const ThemeColors& c);

} // namespace pagora::ui
