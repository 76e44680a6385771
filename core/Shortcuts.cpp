/*
 * Converts shortcut texts and key events into one combo string: lowercase modifiers in the fixed
 * order mod, ctrl, alt, shift, then the lowercased key, so a binding and a pressed key can be
 * compared as strings. displayShortcut renders the same parse for people, with symbols on Mac and
 * words elsewhere.
 */
#include "core/Shortcuts.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace pagora::core {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

struct Modifiers {
    bool mod = false, ctrl = false, alt = false, shift = false;
};

// The fixed order makes "Shift+Mod+K" and "Mod+Shift+K" both give "mod+shift+k".
std::string join(const Modifiers& m, const std::string& key) {
    std::string out;
    if (m.mod) out += "mod+";
    if (m.ctrl) out += "ctrl+";
    if (m.alt) out += "alt+";
    if (m.shift) out += "shift+";
    return out + key;
}

// Splits at "+" into the trimmed parts. A trailing "+" that is the key itself ("Mod++") leaves an
// empty last part, which becomes "+".
std::vector<std::string_view> splitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Running i up to size() pushes the last part as well; "Mod++" splits into "Mod", "" and "".
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '+') {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// The modifiers of a shortcut text and its key as written (trimmed).
std::pair<Modifiers, std::string> parseShortcut(std::string_view shortcut) {
    std::vector<std::string_view> parts = splitParts(shortcut);
    std::string key(parts.back());
    // For "Mod++" the last two parts are empty, so one is dropped and the key becomes "+". A
    // single trailing plus, as in "Mod+", leaves the key empty.
    if (key.empty() && parts.size() >= 2 && parts[parts.size() - 2].empty()) {
        // "Mod++": the key is the plus sign.
        parts.pop_back();
        key = "+";
    }
    Modifiers m;
    // Every part except the key counts as a modifier, with case ignored; words that are not
    // modifiers are skipped.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string part = lower(parts[i]);
        if (part == "mod") m.mod = true;
        if (part == "ctrl") m.ctrl = true;
        if (part == "alt") m.alt = true;
        if (part == "shift") m.shift = true;
    }
    return {m, key};
}

} // namespace

std::string normalizeShortcut(std::string_view shortcut) {
    const auto [m, key] = parseShortcut(shortcut);
    return join(m, lower(key));
}

std::string eventCombo(const KeyEvent& event, bool isMac) {
    Modifiers m;
    // On Mac, Command is "mod" and Control is a separate "ctrl". Elsewhere, Ctrl is "mod", the
    // ctrl flag is never set and Meta is ignored, so Ctrl+S gives "mod+s".
    m.mod = isMac ? event.metaKey : event.ctrlKey;
    m.ctrl = isMac && event.ctrlKey;
    m.alt = event.altKey;
    m.shift = event.shiftKey;
    std::string key = lower(event.key);
    // These aliases match the names "space" and "delete" that normalized shortcut texts use.
    if (key == " ") key = "space";
    if (key == "del") key = "delete";
    return join(m, key);
}

std::optional<std::string> keyFromCode(std::string_view code) {
    // "KeyA" gives "a" and "Digit5" gives "5"; other codes come from the table below, and an
    // unlisted code gives nothing.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return std::string(1, code[5]);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTable{{
        {"Period", "."},
        {"Comma", ","},
        {"BracketLeft", "["},
        {"BracketRight", "]"},
        {"Equal", "="},
        {"Minus", "-"},
        {"Slash", "/"},
        {"Backslash", "\\"},
        {"Semicolon", ";"},
        {"Quote", "'"},
        {"Backquote", "`"},
        {"Space", " "},
        {"Enter", "enter"},
        {"Tab", "tab"},
        {"NumpadEnter", "enter"},
    }};
    for (const auto& [name, key] : kTable)
        if (code == name) return std::string(key);
    return std::nullopt;
}

std::string displayShortcut(std::string_view shortcut, bool isMac) {
    auto [m, key] = parseShortcut(shortcut);
    // A single lowercase letter is capitalized, so "mod+shift+k" shows as "⌘⇧K" on Mac and
    // "Ctrl+Shift+K" elsewhere.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        key[0] = static_cast<char>(key[0] - 'a' + 'A');
    std::string out;
    if (isMac) {
        if (m.mod) out += "⌘";
        if (m.ctrl) out += "⌃";
        if (m.alt) out += "⌥";
        if (m.shift) out += "⇧";
        return out + key;
    }
    // Off Mac, "mod" and "ctrl" both display as one "Ctrl+".
    if (m.mod || m.ctrl) out += "Ctrl+";
    if (m.alt) out += "Alt+";
    if (m.shift) out += "Shift+";
    return out + key;
}

} // namespace pagora::core
