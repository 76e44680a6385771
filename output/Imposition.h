#pragma once
// Imposition: which publication pages go on which side of which printed sheet. Reader spreads
// show the pages that face each other; printer spreads put two pages on each sheet side in the
// order that makes a saddle-stitched or cut-and-stack booklet once printed double-sided.

#include <optional>
#include <vector>

#include "model/Publication.h"

namespace pagora::output {

// How exported pages are arranged: one PDF page per publication page, or sheets of spreads.
enum class ExportLayout { Pages, ReaderSpreads, PrinterSpreads };

// Saddle: folded sheets nested inside each other and stapled in the middle. Side: sheets cut in
// half and the halves stacked, stapled along the edge.
enum class Imposition { Saddle, Side };

// What lies between the two slots of a sheet side: a fold line or a cut line.
enum class SheetMiddle { Fold, Cut };

// One printed sheet side.
struct SheetPlan {
    std::vector<std::optional<int>> slots; // page index or blank, left to right
    double creep = 0;                      // points, towards the spine
    bool rotate180 = false;
    SheetMiddle middle = SheetMiddle::Fold;
    bool operator==(const SheetPlan&) const = default;
};

// One sheet side of an imposition plan as slot numbers (0-based page numbers of the padded
// booklet; a slot at or beyond the page count is blank).
struct SlotPair {
    int left = 0;
    int right = 0;
    bool operator==(const SlotPair&) const = default;
};

// Slots of a booklet of `pageCount` pages: the page count rounded up to a multiple of four, at
// least four.
int impositionSlots(int pageCount);

// Sheets of a booklet: a quarter of its slots.
int sheetCount(int pageCount);

// Saddle stitch: sheet k holds [n-1-2k, 2k] on the front and [2k+1, n-2-2k] on the back. Sides
// are listed sheet by sheet, front then back; a right binding edge reverses each pair.
std::vector<SlotPair> saddleStitchPlan(int pageCount,
                                       model::BindingEdge edge = model::BindingEdge::Left);

// Cut and stack with m sheets: sheet k holds [2k, 2m+2k] on the front and [2m+2k+1, 2k+1] on
// the back, so the stacked halves read in order. Same side order and edge rule as above.
std::vector<SlotPair> cutAndStackPlan(int pageCount,
                                      model::BindingEdge edge = model::BindingEdge::Left);

// The creep of each sheet: the total creep spread linearly from 0 on the outer sheet to the whole
// amount on the innermost one (0 for a single sheet).
std::vector<double> creepPerSheet(double creep, int sheets);

// The options that shape a sheet plan.
struct SheetPlanOptions {
    ExportLayout layout = ExportLayout::Pages;
    // Printer spreads: the publication's binding decides when absent (side binding cuts and
    // stacks, anything else is saddle-stitched).
    std::optional<Imposition> imposition;
    // Saddle stitch: the booklet setup's creep when absent.
    std::optional<double> creep;
    bool flipBackSides = false;
};

// Reader spreads: the spread of each page of `pageIndices` in order (invalid indices skipped),
// each distinct spread once, with no creep or rotation and a fold in the middle.
std::vector<SheetPlan> readerSpreadPlans(const model::Publication& publication,
                                         const std::vector<int>& pageIndices);

// Printer spreads over every page of the publication, one plan per sheet side.
std::vector<SheetPlan> printerSpreadPlans(const model::Publication& publication,
                                          const SheetPlanOptions& options);

// The sheet sides of a spreads export: reader or printer spreads as above (printer spreads
// ignore `pageIndices`); empty for the page layout, which has no sheets.
std::vector<SheetPlan> planSheets(const model::Publication& publication,
                                  const std::vector<int>& pageIndices,
                                  const SheetPlanOptions& options);

} // namespace pagora::output
