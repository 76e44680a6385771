#pragma once
// The six colour schemes: choosing one sets the swatches "sw_accent1" … "sw_accent5" to its five
// colours, named "Accent 1" … "Accent 5". Shared by the ribbon's chooser and the swatches panel.

#include <span>

#include "model/Publication.h"

namespace pagora::ui {

struct ColorScheme {
    const char* id;
    const char* name;
    const char* colours[5];
};

std::span<const ColorScheme> colorSchemes();
// Puts the scheme's five accent swatches into the publication, replacing those in place.
void applyColorScheme(model::Publication& publication, const ColorScheme& scheme);

} // namespace pagora::ui
