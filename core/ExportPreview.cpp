/*
 * Computes what the export dialog previews and which booklet sheets it offers. exportPreviewRows
 * takes one of three paths by layout. Printer-spread rows come straight from the imposition plan's
 * sheet sides and return before the page filter. Page and reader-spread rows are built from the
 * publication's pages, then filtered through shows. The booklet helpers filter the paper catalogue
 * by group name and pick a default sheet.
 */
#include "core/ExportPreview.h"

#include <algorithm>

#include "model/Structure.h"

namespace pagora::core {

namespace {

// A row is kept when either side holds a listed page index; a blank side never matches.
bool shows(const ExportPreviewRow& row, const std::vector<int>& pages) {
    const auto listed = [&](std::optional<int> page) {
        return page && std::find(pages.begin(), pages.end(), *page) != pages.end();
    };
    return listed(row.left) || listed(row.right);
}

} // namespace

std::vector<ExportPreviewRow> exportPreviewRows(const model::Publication& publication,
                                                output::ExportLayout layout,
                                                const std::optional<std::vector<int>>& pages,
                                                const output::SheetPlanOptions& plan) {
    std::vector<ExportPreviewRow> rows;
    const int count = static_cast<int>(publication.pages.size());
    if (layout == output::ExportLayout::PrinterSpreads) {
        // The plan is copied with its layout forced to printer spreads, so the caller's options
        // cannot plan another layout.
        output::SheetPlanOptions options = plan;
        options.layout = layout;
        const auto sides = output::printerSpreadPlans(publication, options);
        for (std::size_t i = 0; i < sides.size(); ++i) {
            ExportPreviewRow row;
            // The first slot fills the left side and the second the right; a missing slot leaves
            // that side blank, and further slots are not shown.
            if (!sides[i].slots.empty()) row.left = sides[i].slots.front();
            if (sides[i].slots.size() > 1) row.right = sides[i].slots[1];
            // Sides alternate front and back, two per sheet: i=0 gives "Sheet 1 · front", i=1
            // "Sheet 1 · back", i=2 "Sheet 2 · front".
            row.title = "Sheet " + std::to_string(i / 2 + 1) + " · " + (i % 2 ? "back" : "front");
            rows.push_back(std::move(row));
        }
        return rows;
    }
    if (layout == output::ExportLayout::Pages) {
        for (int i = 0; i < count; ++i)
            rows.push_back({std::nullopt, i, "Page " + std::to_string(i + 1)});
    } else {
        int n = 0;
        for (int i = 0; i < count;) {
            const std::vector<int> spread = model::spreadOf(publication, i);
            ExportPreviewRow row;
            // A spread of two or more pages shows its first and last indices. A lone page goes
            // left or right by the side it stands on.
            if (spread.size() >= 2) {
                row.left = spread.front();
                row.right = spread.back();
            } else if (model::isLeftPage(publication, i)) {
                row.left = i;
            } else {
                row.right = i;
            }
            row.title = "Spread " + std::to_string(++n);
            rows.push_back(std::move(row));
            // Jumps past the spread's highest index so no page is listed twice: at i=1 with spread
            // {1, 2}, the next i is 3. The i+1 floor keeps the loop moving.
            i = std::max(i + 1, *std::max_element(spread.begin(), spread.end()) + 1);
        }
    }
    // With no page list, every row is kept.
    if (pages)
        std::erase_if(rows, [&](const ExportPreviewRow& row) { return !shows(row, *pages); });
    return rows;
}

std::vector<const model::PaperSize*> bookletSheets() {
    std::vector<const model::PaperSize*> out;
    for (const model::PaperSize& paper : model::paperSizes()) {
        // Group names are matched by case-sensitive substring, hence both spellings of envelope.
        if (paper.group.find("envelope") != std::string::npos ||
            paper.group.find("Envelope") != std::string::npos ||
            paper.group.find("Cards") != std::string::npos)
            continue;
        out.push_back(&paper);
    }
    return out;
}

const model::PaperSize& defaultBookletSheet(const model::Publication& publication) {
    // The booklet setup's sheet is used only when its id is found in the catalogue.
    if (publication.setup.booklet)
        if (const model::PaperSize* sheet =
                model::paperSize(publication.setup.booklet->sheetPaperId))
            return *sheet;
    // rfind at position 0 is a prefix test: "us-legal" picks Letter, while any other id picks A4.
    const bool us = publication.setup.paperId.rfind("us-", 0) == 0;
    return *model::paperSize(us ? "us-letter" : "iso-a4");
}

} // namespace pagora::core
