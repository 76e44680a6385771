#pragma once
// Shortcut texts and key events. A shortcut is written as modifiers and a key joined by "+"
// ("Mod+Shift+Z"); "Mod" is Cmd on macOS and Ctrl elsewhere, "Ctrl" the Control key on macOS.
// Both shortcuts and key events reduce to a normalised combination: the modifiers present, in
// the order mod, ctrl, alt, shift, then the lower-cased key, joined by "+" ("mod+shift+z").

#include <optional>
#include <string>
#include <string_view>

namespace pagora::core {

// A key press as the interface reports it: `key` is the key's name ("Enter", "ArrowUp", "F1")
// or the character it produced without modifiers' control codes; `code` the physical key
// ("KeyZ", "Digit1", "BracketLeft"), empty when unknown.
struct KeyEvent {
    std::string key;
    std::string code;
    bool metaKey = false;
    bool ctrlKey = false;
    bool altKey = false;
    bool shiftKey = false;
};

// The combination a shortcut text stands for; comparison is case-insensitive.
std::string normalizeShortcut(std::string_view shortcut);

// The combination of a key event. On macOS Cmd is mod and Control is ctrl; elsewhere Control is
// mod and ctrl is never set, so shortcuts written with "Ctrl" fire only on macOS.
std::string eventCombo(const KeyEvent& event, bool isMac);

// The same event with its key replaced by the one the physical key stands for, so shortcuts
// work on layouts whose characters differ ("KeyZ" is "z" on a Cyrillic layout too).
std::optional<std::string> keyFromCode(std::string_view code);

// The shortcut as menus and tooltips show it: "⌘⇧Z" on macOS, "Ctrl+Shift+Z" elsewhere.
std::string displayShortcut(std::string_view shortcut, bool isMac);

} // namespace pagora::core
