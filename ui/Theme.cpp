/*
 * Turns a ThemeColors set into what Qt needs for theming: a stylesheet string and a QPalette.
 * windowStyleSheet holds one style template with brace tokens and replaces each token with the
 * colour string from the theme. themePalette maps the same theme fields onto palette roles, and
 * the stylesheet then overrides them for the widgets it names. Both functions read only the given
 * theme and fixed constants, so they can be called again for the other theme.
 */
#include "ui/Theme.h"

#include <string>
#include <string_view>
#include <utility>

namespace pagora::ui {

QString windowStyleSheet(const ThemeColors& c) {
    // 12.5 px interface text, 11.5 px for small text; 6 px corners (4 px small). Tokens in
    // braces are replaced by the theme's colours.
    std::string css =
        "QMainWindow, QStackedWidget > QWidget { background: {background}; }"
        "QWidget { font-size: 12.5px; }"
        "QLabel { color: {text}; }"
        "#ribbon { background: {chrome}; border-bottom: 1px solid {border}; }"
        "#ribbonTabs QToolButton { color: {text}; padding: 4px 10px; border: none;"
        " border-radius: 4px; }"
        "#ribbonTabs QToolButton:checked { color: {accent}; border-bottom: 2px solid {accent}; }"
        "#ribbonTabs QToolButton[contextual=\"true\"] { color: {contextual}; }"
        "#fileButton { background: {accent}; color: {onAccent}; border-radius: 4px; }"
        "#ribbonPanel { background: {chrome}; }"
        "#ribbonGroup { border-right: 1px solid {border}; }"
        "#ribbonPanel QToolButton { color: {text}; border-radius: 4px; padding: 2px 2px; }"
        "#ribbonPanel QToolButton:hover { background: {sunken}; }"
        "#ribbonPanel QToolButton:checked { background: {sunken};"
        " border: 1px solid {strongBorder}; }"
        "#ribbonPanel QToolButton:disabled { color: {faintText}; }"
        // A colour button showing no colour still shows where it is.
        "#ribbonPanel pagora--ui--ColorButton { border: 1px solid {strongBorder}; }"
        "#groupLabel { color: {mutedText}; font-size: 11.5px; }"
        "#statusBar { background: {chrome}; border-top: 1px solid {border}; }"
        "#statusBar QLabel, #statusBar QToolButton { color: {mutedText}; font-size: 11.5px; }"
        "#overflowButton { color: {warning}; }"
        "QMenuBar { background: {chrome}; color: {text}; }"
        "QMenu { background: {elevated}; color: {text}; border: 1px solid {strongBorder}; }"
        "QMenu::item:selected { background: {accent}; color: {onAccent}; }"
        "QMenu::item:disabled { color: {faintText}; }"
        "#commandPalette { background: {elevated}; border: 1px solid {strongBorder};"
        " border-radius: 6px; }"
        "#commandPalette QLineEdit, #commandPalette QListWidget { background: {elevated};"
        " color: {text}; border: 1px solid {border}; border-radius: 4px; }"
        "#pagesPanel, #rightPanel, #rightPanel QTabWidget::pane, #measurementBar,"
        " #pagesPanel QWidget#qt_scrollarea_viewport, #rightPanel QWidget#qt_scrollarea_viewport"
        " { background: {chrome}; }"
        "#pagesPanel { border-right: 1px solid {border}; }"
        "#rightPanel { border-left: 1px solid {border}; }"
        "#measurementBar { border: 1px solid {strongBorder}; border-radius: 6px; }"
        "#pagesPanel QLabel, #rightPanel QLabel, #rightPanel QCheckBox, #rightPanel QRadioButton,"
        " #rightPanel QPushButton, #pagesPanel QToolButton, #rightPanel QToolButton,"
        " #measurementBar QLabel, #measurementBar QToolButton { color: {text}; }"
        "#pagesPanel QLineEdit, #rightPanel QLineEdit, #rightPanel QPlainTextEdit,"
        " #rightPanel QComboBox, #measurementBar QLineEdit, #measurementBar QComboBox,"
        " #ribbonPanel QComboBox { background: {elevated}; color: {text};"
        " border: 1px solid {border}; border-radius: 4px; }"
        "#rightPanel QToolButton:checked { background: {sunken}; border: 1px solid {strongBorder}; "
        "}"
        "QTabBar::tab { background: {chrome}; color: {mutedText}; padding: 4px 10px; }"
        "QTabBar::tab:selected { color: {text}; border-bottom: 2px solid {accent}; }"
        "#busyOverlay { background: rgba(0, 0, 0, 90); }"
        "#busyOverlay QLabel { color: white; font-size: 14px; }"
        "#sheet { background: {elevated}; border: 1px solid {strongBorder}; border-radius: 8px; }"
        "#sheetTitleBar { border-bottom: 1px solid {border}; }"
        "#sheetFooter { border-top: 1px solid {border}; }"
        "#sheet QCheckBox, #sheet QRadioButton { color: {text}; }"
        "#sheet QPushButton { color: {text}; background: {chrome}; border: 1px solid"
        " {strongBorder}; border-radius: 4px; padding: 5px 12px; }"
        "#sheet QPushButton:checked { background: {sunken}; border-color: {accent}; }"
        "#sheet QPushButton:disabled { color: {faintText}; }"
        "#sheet #primaryButton { background: {accent}; color: {onAccent}; border-color: {accent}; }"
        "#sheet #primaryButton:disabled { background: {sunken}; color: {faintText};"
        " border-color: {border}; }"
        "#sheet #dangerButton { color: #e03131; }"
        "#backstage { background: {background}; }"
        "#backstage QPushButton { color: {text}; }";
    // Pairs each token with its colour. {warning} comes from kWarning rather than from the theme,
    // so it is the same in both themes. The #dangerButton rule above carries the literal #e03131,
    // equal to kDanger, instead of a token.
    const std::pair<const char*, const char*> tokens[] = {
        {"{background}", c.background},
        {"{chrome}", c.chrome},
        {"{elevated}", c.elevated},
        {"{sunken}", c.sunken},
        {"{text}", c.text},
        {"{mutedText}", c.mutedText},
        {"{faintText}", c.faintText},
        {"{border}", c.border},
        {"{strongBorder}", c.strongBorder},
        {"{accent}", c.accent},
        {"{onAccent}", c.onAccent},
        {"{contextual}", c.contextual},
        {"{warning}", kWarning},
    };
    // Each search restarts at the beginning of the string and replaces one occurrence, until find
    // returns npos; then the next token is handled. For example, with kLightTheme every "{accent}"
    // (8 characters) becomes "#3b5bdb" (7 characters).
    for (const auto& [token, colour] : tokens)
        for (std::size_t at = css.find(token); at != std::string::npos; at = css.find(token))
            css.replace(at, std::string_view(token).size(), colour);
    // The built string is read as UTF-8 into the QString.
    return QString::fromStdString(css);
}

QPalette themePalette(const ThemeColors& c) {
    // Starts from a default palette, so any role not set here keeps Qt's default colour.
    QPalette palette;
    // Windows and buttons take chrome, and bases and tooltips the elevated colour. All text roles
    // take text, and selection takes the accent with onAccent drawn on it.
    const auto set = [&palette](QPalette::ColorRole role, const char* colour) {
        // Each colour is parsed by QColor from its hex string; short forms such as "#fff" are
        // accepted as well.
        palette.setColor(role, QColor(QString::fromLatin1(colour)));
    };
    set(QPalette::Window, c.chrome);
    set(QPalette::WindowText, c.text);
    set(QPalette::Base, c.elevated);
    set(QPalette::AlternateBase, c.sunken);
    set(QPalette::Text, c.text);
    set(QPalette::Button, c.chrome);
    set(QPalette::ButtonText, c.text);
    set(QPalette::ToolTipBase, c.elevated);
    set(QPalette::ToolTipText, c.text);
    set(QPalette::PlaceholderText, c.faintText);
    set(QPalette::Highlight, c.accent);
    set(QPalette::HighlightedText, c.onAccent);
    set(QPalette::Link, c.accent);
    set(QPalette::Light, c.elevated);
    set(QPalette::Midlight, c.border);
    set(QPalette::Mid, c.strongBorder);
    set(QPalette::Dark, c.strongBorder);
    set(QPalette::Shadow, c.sunken);
    // The disabled state of the three text roles takes faintText, the same colour the stylesheet
    // gives disabled buttons and menu items.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(QString::fromLatin1(c.faintText)));
    return palette;
}

} // namespace pagora::ui
