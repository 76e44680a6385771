#pragma once
// Print-ready PDF export: one PDF page per publication page or imposed sheets of reader or
// printer spreads, with optional bleed, crop, fold and registration marks, page boxes, link
// annotations and subset fonts, painted from the page scenes.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Publication.h"
#include "output/Imposition.h"
#include "output/PageScene.h"
#include "output/PdfFonts.h"
#include "output/PdfPainter.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"

namespace pagora::output {

// Gap between the bleed edge and a crop mark, the mark's length, and the paper left beyond the
// marks (points).
inline constexpr double CROP_MARK_OFFSET = 3;
inline constexpr double CROP_MARK_LENGTH = 18;
inline constexpr double MARK_PAPER_MARGIN = 6;
// Printer's marks are hairlines of this width (points).
inline constexpr double MARK_LINE_WIDTH = 0.25;

struct SheetMarks {
    std::optional<bool> crop; // the `cropMarks` option when absent
    bool fold = false;
    bool registration = false;
};

struct SheetSize {
    double width = 0;
    double height = 0;
};

struct PdfExportOptions {
    // Page indices to export, in order; invalid ones are dropped. All pages when absent. Not
    // used by printer spreads, which always impose the whole publication.
    std::optional<std::vector<int>> pages;
    ExportLayout layout = ExportLayout::Pages;
    // Show the bleed area around each page.
    bool includeBleed = false;
    // Crop marks around each page; for sheets the default of `marks.crop`.
    bool cropMarks = false;
    SheetMarks marks;
    // Shrink sheet content that does not fit the paper.
    bool scaleToFit = false;
    // The paper of sheets; printer spreads fall back to the booklet setup's sheet, anything
    // else to the content's size plus the margins. Turned to the content's orientation.
    std::optional<SheetSize> sheet;
    // Creep in points for saddle-stitched sheets; the booklet setup's creep when absent.
    std::optional<double> creep;
    // Rotate the back sides of printer sheets by 180°.
    bool flipBackSides = false;
    std::optional<Imposition> imposition;
    FontSubsetting subsetting = FontSubsetting::Enabled;
    // Take the modification date from the publication instead of the clock, so exporting an
    // unchanged publication twice gives the same bytes.
    bool deterministic = false;
    // When set, every date the file records is this one (reproducible builds).
    std::optional<std::chrono::sys_seconds> fixedDate;
    // The clock for dates taken "now"; the system clock when empty.
    std::function<std::chrono::system_clock::time_point()> now;
    // Receives each warning text (fonts, then images, then painting).
    std::function<void(const std::string&)> onWarning;
    // Called after each PDF page (a publication page or a sheet side) with the pages done and
    // the total.
    std::function<void(int done, int total)> onProgress;
};

struct PdfExportResult {
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> warnings;
};

// Raised when there is nothing to export: every selected page index was invalid.
class PdfExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Supplies the scene of one page. Scenes are asked for one at a time and dropped once painted,
// so a long publication never holds more than one scene.
using PageSceneSource = std::function<PageScene(int pageIndex)>;

// The PDF of a publication whose page scenes come from `scenes`. Throws PdfExportError when no
// valid page is selected; an exception from `scenes` fails the export.
PdfExportResult exportPdfScenes(const model::Publication& document, const PageSceneSource& scenes,
                                const text::HbFontRegistry& registry, const AssetLookup& assets,
                                const PdfExportOptions& options = {});

// The PDF of a publication and its current layout: page scenes built with the asset bytes.
PdfExportResult exportPdf(const model::Publication& document, const text::LayoutResult& layout,
                          const text::HbFontRegistry& registry, const AssetLookup& assets,
                          const PdfExportOptions& options = {});

} // namespace pagora::output
