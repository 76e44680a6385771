#pragma once
// The font files that ship with the program, in registration order.

#include <span>
#include <string_view>

#include "model/Attributes.h"

namespace pagora::text {

// One shipped file and the family, weight and style it holds.
struct BundledFont {
    std::string_view file;
    std::string_view family;
    int weight = 400;
    model::FontStyle style = model::FontStyle::Normal;
};

// BUNDLED_FONTS: every shipped file; the order is the registration order and therefore the order
// of the registry's family list.
std::span<const BundledFont> bundledFonts();

} // namespace pagora::text
