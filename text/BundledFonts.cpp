/*
 * Keeps the list of shipped font files as one compile-time table of file name, family, weight and
 * style, and hands it out as a read-only span in table order. Rows are grouped by family, and
 * every row uses weight 400 or 700 with Normal or Italic style, so a family's variants sit next to
 * each other. Some families have only a regular or a regular and bold face.
 */
#include "text/BundledFonts.h"

#include <array>

namespace pagora::text {

namespace {

// One-letter aliases keep each table row short enough to stay on one line.
constexpr auto N = model::FontStyle::Normal;
constexpr auto I = model::FontStyle::Italic;

// Four-file families are Regular, Bold, Italic, BoldItalic in that order. The Liberation,
// Carlito, Caladea, Gelasio and TeX Gyre Pagella families have the advance widths of common
// office families, so imported text breaks lines as it did in the source program.
constexpr std::array<BundledFont, 52> BUNDLED_FONTS{{
    {"NotoSans-Regular.ttf", "Noto Sans", 400, N},
    {"NotoSans-Bold.ttf", "Noto Sans", 700, N},
    {"NotoSans-Italic.ttf", "Noto Sans", 400, I},
    {"NotoSans-BoldItalic.ttf", "Noto Sans", 700, I},
    {"NotoSerif-Regular.ttf", "Noto Serif", 400, N},
    {"NotoSerif-Bold.ttf", "Noto Serif", 700, N},
    {"NotoSerif-Italic.ttf", "Noto Serif", 400, I},
    {"NotoSerif-BoldItalic.ttf", "Noto Serif", 700, I},
    {"NotoSansMono-Regular.ttf", "Noto Sans Mono", 400, N},
    {"NotoSansMono-Bold.ttf", "Noto Sans Mono", 700, N},
    {"NotoSansArabic-Regular.ttf", "Noto Sans Arabic", 400, N},
    {"NotoSansArabic-Bold.ttf", "Noto Sans Arabic", 700, N},
    {"NotoSansHebrew-Regular.ttf", "Noto Sans Hebrew", 400, N},
    {"NotoSansHebrew-Bold.ttf", "Noto Sans Hebrew", 700, N},
    {"NotoSansDevanagari-Regular.ttf", "Noto Sans Devanagari", 400, N},
    {"NotoSansDevanagari-Bold.ttf", "Noto Sans Devanagari", 700, N},
    {"NotoSansThai-Regular.ttf", "Noto Sans Thai", 400, N},
    {"NotoSansThai-Bold.ttf", "Noto Sans Thai", 700, N},
    {"NotoEmoji-Regular.ttf", "Noto Emoji", 400, N},
    {"NotoSansSymbols-Regular.ttf", "Noto Sans Symbols", 400, N},
    {"NotoSansSymbols2-Regular.ttf", "Noto Sans Symbols 2", 400, N},
    {"LiberationSans-Regular.ttf", "Liberation Sans", 400, N},
    {"LiberationSans-Bold.ttf", "Liberation Sans", 700, N},
    {"LiberationSans-Italic.ttf", "Liberation Sans", 400, I},
    {"LiberationSans-BoldItalic.ttf", "Liberation Sans", 700, I},
    {"LiberationSerif-Regular.ttf", "Liberation Serif", 400, N},
    {"LiberationSerif-Bold.ttf", "Liberation Serif", 700, N},
    {"LiberationSerif-Italic.ttf", "Liberation Serif", 400, I},
    {"LiberationSerif-BoldItalic.ttf", "Liberation Serif", 700, I},
    {"LiberationMono-Regular.ttf", "Liberation Mono", 400, N},
    {"LiberationMono-Bold.ttf", "Liberation Mono", 700, N},
    {"LiberationMono-Italic.ttf", "Liberation Mono", 400, I},
    {"LiberationMono-BoldItalic.ttf", "Liberation Mono", 700, I},
    {"Carlito-Regular.ttf", "Carlito", 400, N},
    {"Carlito-Bold.ttf", "Carlito", 700, N},
    {"Carlito-Italic.ttf", "Carlito", 400, I},
    {"Carlito-BoldItalic.ttf", "Carlito", 700, I},
    {"Caladea-Regular.ttf", "Caladea", 400, N},
    {"Caladea-Bold.ttf", "Caladea", 700, N},
    {"Caladea-Italic.ttf", "Caladea", 400, I},
    {"Caladea-BoldItalic.ttf", "Caladea", 700, I},
    {"Gelasio-Regular.ttf", "Gelasio", 400, N},
    {"Gelasio-Bold.ttf", "Gelasio", 700, N},
    {"Gelasio-Italic.ttf", "Gelasio", 400, I},
    {"Gelasio-BoldItalic.ttf", "Gelasio", 700, I},
    {"texgyrepagella-regular.otf", "TeX Gyre Pagella", 400, N},
    {"texgyrepagella-bold.otf", "TeX Gyre Pagella", 700, N},
    {"texgyrepagella-italic.otf", "TeX Gyre Pagella", 400, I},
    {"texgyrepagella-bolditalic.otf", "TeX Gyre Pagella", 700, I},
    {"NotoSansJP-Regular.otf", "Noto Sans JP", 400, N},
    {"NotoSansSC-Regular.otf", "Noto Sans SC", 400, N},
    {"NotoSansKR-Regular.otf", "Noto Sans KR", 400, N},
}};

} // namespace

// The span views the namespace-scope constexpr array directly, so nothing is copied and the span
// stays valid for the whole run of the program. The array's declared size, 52, must equal the
// number of rows: an extra row fails to compile, while a missing one leaves a default-constructed
// trailing entry that callers would still receive.
std::span<const BundledFont> bundledFonts() {
    return BUNDLED_FONTS;
}

} // namespace pagora::text
