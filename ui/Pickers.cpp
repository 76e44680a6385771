/*
 * Works out what the shared pickers show. channelsFor resolves a colour, following swatch
 * references, into whole-number channels: RGB in 0…255 or CMYK in 0…100. convertChannels and
 * colorFromChannels move between those channels and model colours, and swatchValueText writes a
 * swatch's value for its label. filterFamilies narrows the shipped and installed font family lists
 * by a lowercased substring match and caps the installed group. parseFontSize checks a typed size.
 * None of these functions keeps state; each works only from its arguments and the fixed tables.
 */
#include "ui/Pickers.h"

#include <algorithm>
#include <cmath>

#include "model/ColorResolution.h"
#include "ui/FieldInput.h"

namespace pagora::ui {

const std::array<const char*, 50> kPaletteColors = {
    "#000000", "#434343", "#666666", "#999999", "#b7b7b7", "#cccccc", "#d9d9d9", "#efefef",
    "#f3f3f3", "#ffffff", "#980000", "#ff0000", "#ff9900", "#ffff00", "#00ff00", "#00ffff",
    "#4a86e8", "#0000ff", "#9900ff", "#ff00ff", "#e6b8af", "#f4cccc", "#fce5cd", "#fff2cc",
    "#d9ead3", "#d0e0e3", "#c9daf8", "#cfe2f3", "#d9d2e9", "#ead1dc", "#cc4125", "#e06666",
    "#f6b26b", "#ffd966", "#93c47d", "#76a5af", "#6d9eeb", "#6fa8dc", "#8e7cc3", "#c27ba0",
    "#85200c", "#990000", "#b45f06", "#bf9000", "#38761d", "#134f5c", "#1155cc", "#0b5394",
    "#351c75", "#741b47"};

// Kept in ascending order from 6 to 144, so every preset lies inside the range parseFontSize
// accepts.
const std::array<double, 23> kFontSizes = {6,  7,  8,  9,  10, 10.5, 11, 12, 14, 16,  18, 20,
                                           24, 28, 32, 36, 40, 48,   60, 72, 96, 120, 144};

namespace {

// Clamps to 0…1, then rounds half up on the 0…255 scale. For example, 0.5 gives 127.5 + 0.5 = 128,
// and 1.2 clamps to 1 and gives 255.
int round255(double channel) {
    return static_cast<int>(std::floor(std::clamp(channel, 0.0, 1.0) * 255 + 0.5));
}
// Works like round255 on a 0…100 scale. For example, 0.125 gives 12.5 + 0.5 = 13, and -0.3 clamps
// to 0.
int round100(double channel) {
    return static_cast<int>(std::floor(std::clamp(channel, 0.0, 1.0) * 100 + 0.5));
}

// Lowercases ASCII letters only. Bytes of multi-byte UTF-8 characters pass through unchanged, so
// non-ASCII letters still match case-sensitively.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

// With no colour, the default-constructed channels come back: the RGB model with all four values
// 0. A colour is resolved against the swatches before its space is checked, so a swatch reference
// shows its target's channels.
ColorChannels channelsFor(const std::optional<model::Color>& color,
                          const std::vector<model::Swatch>& swatches) {
    if (!color) return {};
    const model::Color resolved = model::resolveColor(*color, swatches);
    if (resolved.space == model::ColorSpace::Cmyk)
        return {ColorModel::Cmyk,
                {round100(resolved.c), round100(resolved.m), round100(resolved.y),
                 round100(resolved.k)}};
    // In the RGB model the fourth slot is unused and always 0.
    return {ColorModel::Rgb, {round255(resolved.r), round255(resolved.g), round255(resolved.b), 0}};
}

// When the model already matches, the channels come back untouched. Otherwise they are first
// turned into a model colour with each value clamped, so out-of-range slider values cannot leak
// into the conversion.
ColorChannels convertChannels(const ColorChannels& channels, ColorModel to) {
    if (channels.model == to) return channels;
    const model::Color color = colorFromChannels(channels);
    if (to == ColorModel::Cmyk) {
        const model::Color cmyk = model::rgbToCmyk(color.r, color.g, color.b);
        return {ColorModel::Cmyk,
                {round100(cmyk.c), round100(cmyk.m), round100(cmyk.y), round100(cmyk.k)}};
    }
    // The channel colour is converted to RGBA with an empty swatch list, and the result is rounded
    // back onto the 0…255 scale.
    const model::Rgba rgba = model::toRgba(color, {});
    return {ColorModel::Rgb, {round255(rgba.r), round255(rgba.g), round255(rgba.b), 0}};
}

// Each value is clamped to its model's range before scaling. For example, RGB {300, -5, 128}
// becomes 1.0, 0.0 and about 0.502. The fourth value is read only for CMYK.
model::Color colorFromChannels(const ColorChannels& channels) {
    const auto& v = channels.values;
    if (channels.model == ColorModel::Cmyk)
        return model::cmyk(std::clamp(v[0], 0, 100) / 100.0, std::clamp(v[1], 0, 100) / 100.0,
                           std::clamp(v[2], 0, 100) / 100.0, std::clamp(v[3], 0, 100) / 100.0);
    return model::rgb(std::clamp(v[0], 0, 255) / 255.0, std::clamp(v[1], 0, 255) / 255.0,
                      std::clamp(v[2], 0, 255) / 255.0);
}

// CMYK colours are written as rounded percentages, such as "C 0 M 50 Y 100 K 0". Every other space
// goes through hexColorString with the full swatch list.
std::string swatchValueText(const model::Swatch& swatch, const std::vector<model::Swatch>& all) {
    const model::Color resolved = model::resolveColor(swatch.color, all);
    if (resolved.space == model::ColorSpace::Cmyk)
        return "C " + std::to_string(round100(resolved.c)) + " M " +
               std::to_string(round100(resolved.m)) + " Y " + std::to_string(round100(resolved.y)) +
               " K " + std::to_string(round100(resolved.k));
    return model::hexColorString(resolved, all);
}

// Shipped families always take priority; when both groups are empty there is no first match.
std::optional<std::string> FamilyGroups::first() const {
    if (!shipped.empty()) return shipped.front();
    if (!installed.empty()) return installed.front();
    return std::nullopt;
}

// An empty query matches every family. The shipped group is never capped and each group keeps its
// input order.
FamilyGroups filterFamilies(const std::vector<std::string>& shipped,
                            const std::vector<std::string>& installed, std::string_view query) {
    const std::string needle = lower(query);
    const auto matches = [&](const std::string& family) {
        return needle.empty() || lower(family).find(needle) != std::string::npos;
    };
    FamilyGroups groups;
    for (const std::string& family : shipped)
        if (matches(family)) groups.shipped.push_back(family);
    for (const std::string& family : installed) {
        // The cap is checked before matching, so exactly kMaxInstalledFamilies matches are kept
        // and the rest of the list is not scanned.
        if (groups.installed.size() == kMaxInstalledFamilies) break;
        if (matches(family)) groups.installed.push_back(family);
    }
    return groups;
}

// Looks up an exact, case-sensitive family name; any other name gets an empty view. The table has
// static storage, so the returned views stay valid.
std::string_view scriptSample(std::string_view family) {
    static constexpr std::pair<std::string_view, std::string_view> kSamples[] = {
        {"Noto Sans Arabic", "عربي"},        {"Noto Sans Hebrew", "עברית"},
        {"Noto Sans Devanagari", "देवनागरी"}, {"Noto Sans Thai", "ภาษาไทย"},
        {"Noto Sans JP", "日本語"},          {"Noto Sans SC", "中文"},
        {"Noto Sans KR", "한국어"}};
    for (const auto& [name, sample] : kSamples)
        if (name == family) return sample;
    return {};
}

// parseFieldNumber reads the text. Zero, negative sizes and sizes above 1296 are refused, so "0"
// and "1296.5" give nullopt while "1296" is accepted.
std::optional<double> parseFontSize(std::string_view text) {
    const std::optional<double> size = parseFieldNumber(text);
    if (!size || *size <= 0 || *size > 1296) return std::nullopt;
    return size;
}

} // namespace pagora::ui
