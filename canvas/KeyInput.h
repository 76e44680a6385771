#pragma once
// Turns Qt key events into the registry's key events. The key comes from Qt::Key and the
// physical key from the scan code, never from the event's text, which holds control characters
// while Ctrl is held on X11.

#include "core/Shortcuts.h"

class QKeyEvent;

namespace pagora::canvas {

core::KeyEvent toKeyEvent(const QKeyEvent& event);

// The physical key ("KeyZ", "Digit1", "BracketLeft", …) of an X11 / xkb key code (evdev + 8);
// empty when the code is not one the shortcuts use.
const char* physicalKeyOfScanCode(unsigned scanCode);

} // namespace pagora::canvas
