#pragma once
// The choices behind the shared pickers: the colour picker's fixed palette and its starting
// channel values, and the font picker's family lists filtered by what was typed. Plain C++.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Color.h"
#include "model/Style.h"

namespace pagora::ui {

// The 50 fixed colours in 5 rows of 10.
extern const std::array<const char*, 50> kPaletteColors;

enum class ColorModel { Rgb, Cmyk };

// The channel values the sliders start from: the current colour (a swatch reference resolved
// first) in its own model, R, G, B in 0…255 or C, M, Y, K in 0…100; with no colour RGB black or
// CMYK K 100.
struct ColorChannels {
    ColorModel model = ColorModel::Rgb;
    std::array<int, 4> values{0, 0, 0, 0};
};
ColorChannels channelsFor(const std::optional<model::Color>& color,
                          const std::vector<model::Swatch>& swatches);
// The same colour's channels in the other model.
ColorChannels convertChannels(const ColorChannels& channels, ColorModel to);
// The colour the sliders describe (channels clamped to their ranges).
model::Color colorFromChannels(const ColorChannels& channels);

// How a swatch is written beside its name: "C 0 M 50 Y 100 K 0" for CMYK, else "#rrggbb".
std::string swatchValueText(const model::Swatch& swatch, const std::vector<model::Swatch>& all);

// The font picker's two groups: the program's own families and the installed ones (at most
// 400), each keeping its order, filtered by case-insensitive substring.
struct FamilyGroups {
    std::vector<std::string> shipped;
    std::vector<std::string> installed;
    // The first match: the first of the shipped group, else of the installed one.
    std::optional<std::string> first() const;
};
inline constexpr std::size_t kMaxInstalledFamilies = 400;
FamilyGroups filterFamilies(const std::vector<std::string>& shipped,
                            const std::vector<std::string>& installed, std::string_view query);

// The sample shown beside a script family's name ("日本語" for Noto Sans JP), or empty.
std::string_view scriptSample(std::string_view family);

// The font size box: a number (comma as decimal point) above 0 and at most 1296.
std::optional<double> parseFontSize(std::string_view text);
extern const std::array<double, 23> kFontSizes;

} // namespace pagora::ui
