#pragma once
// What the canvas tests share: one application object for the whole test program (offscreen).
#include <QApplication>

namespace pagora::canvas::testing {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "pagora_canvas_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}

} // namespace pagora::canvas::testing
