#pragma once
// The window fixtures of the interface tests: the desktop window over a booted context, and the
// same with the canvas and the typesetting engine.

#include <string>

#include "WindowFixture.h"

namespace pagora::uitest {

using namespace pagora::core;

class MainWindowTest : public WindowFixture {
protected:
    explicit MainWindowTest(std::string kind = "desktop", bool canvas = false)
        : WindowFixture(std::move(kind), canvas) {}
};

class CanvasWindowTest : public MainWindowTest {
protected:
    CanvasWindowTest() : MainWindowTest("desktop", true) {}
};

} // namespace pagora::uitest
