/*
 * Holds a fixed table of colour schemes, each with an id, a display name and five hex colours, and
 * writes a chosen scheme into a publication's swatch list. `colorSchemes` exposes the table;
 * `applyColorScheme` turns each of the five colours into an accent swatch.
 */
#include "ui/ColorSchemes.h"

#include <algorithm>
#include <string>

#include "model/ColorResolution.h"

namespace pagora::ui {

namespace {

constexpr ColorScheme kSchemes[] = {
    {"harbour", "Harbour", {"#1c3361", "#0d7880", "#f2b134", "#dc4733", "#f7f1e3"}},
    {"meadow", "Meadow", {"#2b5d34", "#7fb069", "#e6aa68", "#ca3c25", "#fffbe6"}},
    {"berry", "Berry", {"#5b1865", "#c2255c", "#f783ac", "#ffd43b", "#fff0f6"}},
    {"sunset", "Sunset", {"#3d2c8d", "#c84b31", "#ec9b3b", "#f3d250", "#fdf6e3"}},
    {"slate", "Slate", {"#212529", "#495057", "#868e96", "#339af0", "#f1f3f5"}},
    {"citrus", "Citrus", {"#2f4858", "#33658a", "#86bbd8", "#f6ae2d", "#f26419"}},
};

} // namespace

std::span<const ColorScheme> colorSchemes() {
    return kSchemes;
}

void applyColorScheme(model::Publication& publication, const ColorScheme& scheme) {
    for (int i = 0; i < 5; ++i) {
        // The ids run from "sw_accent1" to "sw_accent5"; scheme colour i goes to swatch i+1, so in
        // Slate "#339af0" becomes "sw_accent4".
        const std::string swatchId = "sw_accent" + std::to_string(i + 1);
        model::Swatch swatch{swatchId, "Accent " + std::to_string(i + 1),
                             *model::parseHexColor(scheme.colours[i]), model::Json::object()};
        auto it = std::find_if(publication.swatches.begin(), publication.swatches.end(),
                               [&](const auto& s) { return s.id == swatchId; });
        // An existing swatch with that id is overwritten in its place, so the list keeps its
        // order. Its name and extra data are reset too. A missing one is appended at the end.
        if (it != publication.swatches.end())
            *it = swatch;
        else
            publication.swatches.push_back(swatch);
    }
}

} // namespace pagora::ui
