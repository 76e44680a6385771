/*
 * Converts a Qt key press into the shortcut registry's key event. The logical key comes from
 * Qt::Key: a named key, a function key, or else the lower-cased character. The physical key comes
 * from the native scan code, and four modifier flags are added. namedKey and physicalKeyOfScanCode
 * are plain lookups that toKeyEvent consults in turn, and nothing is kept between calls.
 */
#include "canvas/KeyInput.h"

#include <QKeyEvent>
#include <QString>

namespace pagora::canvas {

namespace {

// Gives names only to keys without a printable character, and returns null for every other key so
// the caller moves on to its next case. Return and keypad Enter both give "Enter", and Tab and
// Backtab both give "Tab". Space gives a single space character, not a word.
const char* namedKey(int key) {
    switch (key) {
    case Qt::Key_Left:
        return "ArrowLeft";
    case Qt::Key_Right:
        return "ArrowRight";
    case Qt::Key_Up:
        return "ArrowUp";
    case Qt::Key_Down:
        return "ArrowDown";
    case Qt::Key_Home:
        return "Home";
    case Qt::Key_End:
        return "End";
    case Qt::Key_PageUp:
        return "PageUp";
    case Qt::Key_PageDown:
        return "PageDown";
    case Qt::Key_Backspace:
        return "Backspace";
    case Qt::Key_Delete:
        return "Delete";
    case Qt::Key_Insert:
        return "Insert";
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "Enter";
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return "Tab";
    case Qt::Key_Escape:
        return "Escape";
    case Qt::Key_Space:
        return " ";
    default:
        return nullptr;
    }
}

} // namespace

// Each row table is indexed by the offset from the row's first code: code 26 gives kTop[26 - 24],
// which is "KeyE". A code outside the rows and the listed keys gives the empty string, never null,
// so the result can be assigned without a check.
const char* physicalKeyOfScanCode(unsigned scanCode) {
    // X11 key codes are the kernel's evdev codes plus 8; the rows of a PC keyboard.
    static const char* const kDigits[] = {"Digit1", "Digit2", "Digit3", "Digit4", "Digit5",
                                          "Digit6", "Digit7", "Digit8", "Digit9", "Digit0"};
    static const char* const kTop[] = {"KeyQ", "KeyW", "KeyE", "KeyR", "KeyT",
                                       "KeyY", "KeyU", "KeyI", "KeyO", "KeyP"};
    static const char* const kHome[] = {"KeyA", "KeyS", "KeyD", "KeyF", "KeyG",
                                        "KeyH", "KeyJ", "KeyK", "KeyL"};
    static const char* const kBottom[] = {"KeyZ", "KeyX", "KeyC", "KeyV", "KeyB", "KeyN", "KeyM"};
    // The inclusive ranges match the table sizes: ten digits, ten top-row keys, nine home-row keys
    // and seven bottom-row keys.
    if (scanCode >= 10 && scanCode <= 19) return kDigits[scanCode - 10];
    if (scanCode >= 24 && scanCode <= 33) return kTop[scanCode - 24];
    if (scanCode >= 38 && scanCode <= 46) return kHome[scanCode - 38];
    if (scanCode >= 52 && scanCode <= 58) return kBottom[scanCode - 52];
    switch (scanCode) {
    case 20:
        return "Minus";
    case 21:
        return "Equal";
    case 34:
        return "BracketLeft";
    case 35:
        return "BracketRight";
    case 36:
        return "Enter";
    case 23:
        return "Tab";
    case 47:
        return "Semicolon";
    case 48:
        return "Quote";
    case 49:
        return "Backquote";
    case 51:
        return "Backslash";
    case 59:
        return "Comma";
    case 60:
        return "Period";
    case 61:
        return "Slash";
    case 65:
        return "Space";
    default:
        return "";
    }
}

// Only the fields this function sets change on `out`; a key that matches none of the three cases
// keeps the KeyEvent default for `key`.
core::KeyEvent toKeyEvent(const QKeyEvent& event) {
    core::KeyEvent out;
    const int key = event.key();
    if (const char* name = namedKey(key)) {
        out.key = name;
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        out.key = "F" + std::to_string(key - Qt::Key_F1 + 1);
    } else if (key > 0x20 && key < 0x110000 && key != Qt::Key_unknown) {
        // Qt names printable keys by their (upper-case) character.
        const char32_t character = static_cast<char32_t>(key);
        out.key = QString::fromUcs4(&character, 1).toLower().toStdString();
    }
    // The scan code gives the same physical key whatever the keyboard layout is; an unrecognised
    // code leaves `code` empty.
    out.code = physicalKeyOfScanCode(event.nativeScanCode());
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Qt already swaps Control and Command on macOS: ControlModifier is Command there.
#ifdef Q_OS_MACOS
    out.metaKey = modifiers.testFlag(Qt::ControlModifier);
    out.ctrlKey = modifiers.testFlag(Qt::MetaModifier);
#else
    out.ctrlKey = modifiers.testFlag(Qt::ControlModifier);
    out.metaKey = modifiers.testFlag(Qt::MetaModifier);
#endif
    // Alt and Shift map directly on every platform.
    out.altKey = modifiers.testFlag(Qt::AltModifier);
    out.shiftKey = modifiers.testFlag(Qt::ShiftModifier);
    return out;
}

} // namespace pagora::canvas
