#pragma once
// What the Export PDF dialog lists before exporting: one row per PDF page (a page, a reader
// spread or a printer sheet side) with the pages it shows, and the sheets a booklet may be
// printed on.

#include <optional>
#include <string>
#include <vector>

#include "model/PaperSize.h"
#include "model/Publication.h"
#include "output/Imposition.h"

namespace pagora::core {

struct ExportPreviewRow {
    std::optional<int> left, right; // page indices; none is blank
    std::string title;              // "Page 3", "Spread 2", "Sheet 1 · back"
    friend bool operator==(const ExportPreviewRow&, const ExportPreviewRow&) = default;
};

// The rows of one layout: pages give {none, page} titled "Page {n}"; reader spreads one row per
// spread (a one-page spread on the side its page stands), titled "Spread {n}"; printer spreads
// one row per sheet side of the imposition plan, titled "Sheet {n} · front" / "· back". Outside
// printer spreads, with a page list only the rows showing a listed page are kept.
std::vector<ExportPreviewRow> exportPreviewRows(const model::Publication& publication,
                                                output::ExportLayout layout,
                                                const std::optional<std::vector<int>>& pages,
                                                const output::SheetPlanOptions& plan = {});

// The papers a booklet can be printed on: the catalogue without envelopes and cards.
std::vector<const model::PaperSize*> bookletSheets();

// The sheet first offered: the booklet setup's sheet, else US Letter for the North American
// paper sizes and A4 otherwise.
const model::PaperSize& defaultBookletSheet(const model::Publication& publication);

} // namespace pagora::core
