#pragma once
// Colour values in use: hex parsing, resolution of swatch references with tints, conversion to
// RGBA, CMYK and text, and the operations that add, replace and delete swatches.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/Color.h"
#include "model/Publication.h"
#include "model/Style.h"

namespace pagora::model {

// An RGB colour from "#rgb", "#rrggbb" or "#rrggbbaa" (the "#" is optional, either case,
// surrounding white space ignored); the eight-digit form sets alpha. Nothing for any other text.
std::optional<Color> parseHexColor(std::string_view text);

// An RGB or CMYK colour. A colour that is not a swatch reference comes back unchanged. A reference
// takes the first swatch with its id, tinted: CMYK channels are multiplied by the tint, RGB
// channels move toward paper white (1 − (1 − channel) × tint) and keep their alpha. An unknown id,
// or a swatch whose own colour is a reference, gives opaque RGB black.
Color resolveColor(const Color& color, const std::vector<Swatch>& swatches);
Color resolveColor(const Color& color, const Publication& publication);

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// The resolved colour as RGB with alpha; CMYK converts without a colour profile and is opaque.
Rgba toRgba(const Color& color, const std::vector<Swatch>& swatches);

// The CMYK colour of an RGB colour without a colour profile; pure black has k = 1 only.
Color rgbToCmyk(double r, double g, double b);

// "rgb(R G B)" with channels 0…255, or "rgb(R G B / A)" for a translucent colour with alpha
// rounded to three decimals.
std::string cssColor(const Color& color, const std::vector<Swatch>& swatches);

// "#rrggbb" in lower case; alpha is ignored.
std::string hexColorString(const Color& color, const std::vector<Swatch>& swatches);

// Replaces the swatch with the same id in its place, or appends it. A swatch colour given as a
// reference is stored resolved, since swatches never refer to other swatches.
void putSwatch(Publication& publication, const Swatch& swatch);

// Replaces every reference to the swatch anywhere in the publication (items on pages and masters,
// table cells and borders, gradient stops, paragraph and run overrides, style attributes and
// unknown members) by its resolved colour with the reference's tint, then removes the swatch.
// Nodes without a reference keep their identity. Nothing happens for an unknown id.
void deleteSwatch(Publication& publication, std::string_view id);

} // namespace pagora::model
