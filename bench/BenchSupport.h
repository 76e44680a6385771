#pragma once
// Shared by the benchmark programs: every shipped font in one registry, loaded once per program
// outside any timed region.

#include "text/BundledFonts.h"
#include "text/HbFontRegistry.h"

namespace pagora::bench {

inline text::HbFontRegistry& bundledRegistry() {
    static text::HbFontRegistry* registry = [] {
        auto* fonts = new text::HbFontRegistry();
        text::loadBundledFonts(*fonts, text::readBundledFontFile);
        return fonts;
    }();
    return *registry;
}

} // namespace pagora::bench
