#pragma once
// What the canvas tests share: one application object for the whole test program (offscreen).
#include <QGuiApplication>

namespace pagora::canvas::testing {

inline void ensureApplication() {
    static int argc = 1;
    static char name[] = "pagora_canvas_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
}

} // namespace pagora::canvas::testing
