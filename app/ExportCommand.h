#pragma once
// `pagora export IN OUT`: lays out a publication (.pdtp or a bare document.json) with the
// shipped fonts and writes it as a print-ready PDF with the export dialog's options as flags, one
// page as SVG, or pages as PNG images.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

#include "model/Publication.h"
#include "output/PdfPainter.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::app {

// How pages become PNG images. Rasterising needs the interface libraries, which the command-line
// program does not load; the program that does supplies this.
struct PngRenderer {
    // Throws when the page would exceed the pixel budget at `dpi`.
    std::function<void(const model::Publication&, int pageIndex, double dpi)> check;
    std::function<std::vector<std::uint8_t>(const model::Publication&, const text::LayoutResult&,
                                            const text::HbFontRegistry&, const output::AssetLookup&,
                                            int pageIndex, double dpi)>
        render;
};

// Runs the subcommand. `args` are the arguments after "export". Export warnings, progress and
// errors go to `err`; returns 0 on success, 1 when the input cannot be read or the output cannot
// be made or written, 2 for a usage error. When the environment variable SOURCE_DATE_EPOCH is set,
// every date in the PDF comes from it, so the same publication always gives the same bytes.
// Without a PNG renderer a PNG export fails with a message.
int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err);
int runExport(int argc, const char* const* args, std::ostream& out, std::ostream& err,
              const PngRenderer& png);

// Whether the arguments ask for PNG output (so the program that can rasterise must run them).
bool exportWritesPng(int argc, const char* const* args);

} // namespace pagora::app
