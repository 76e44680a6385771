/*
 * Works out which publication pages fill the two slots of each printed sheet side. The booklet's
 * slot count is padded to a multiple of four. saddleStitchPlan and cutAndStackPlan give the slot
 * pairs side by side, front then back. printerSpreadPlans turns those pairs into SheetPlans, with
 * blanks for padding slots, per-sheet creep and optional back-side rotation. readerSpreadPlans
 * instead lists each distinct spread of the chosen pages, and planSheets picks one of the two by
 * layout.
 */
#include "output/Imposition.h"

#include <algorithm>

#include "model/Structure.h"

namespace pagora::output {

namespace {

SlotPair oriented(int left, int right, model::BindingEdge edge) {
    // A right binding edge swaps the two slots of a side.
    return edge == model::BindingEdge::Right ? SlotPair{right, left} : SlotPair{left, right};
}

std::optional<int> pageInSlot(int slot, int pageCount) {
    // Padding slots beyond the real pages print blank.
    if (slot < 0 || slot >= pageCount) return std::nullopt;
    return slot;
}

} // namespace

int impositionSlots(int pageCount) {
    // Rounds up to a multiple of four: 5 pages give 8, and zero or negative counts give the
    // minimum of 4.
    const int rounded = (std::max(pageCount, 0) + 3) / 4 * 4;
    return std::max(4, rounded);
}

int sheetCount(int pageCount) {
    return impositionSlots(pageCount) / 4;
}

std::vector<SlotPair> saddleStitchPlan(int pageCount, model::BindingEdge edge) {
    const int n = impositionSlots(pageCount);
    std::vector<SlotPair> sides;
    sides.reserve(static_cast<std::size_t>(n / 2));
    for (int k = 0; k < n / 4; ++k) {
        // With n = 8, sheet 0 is [7,0] front and [1,6] back, and sheet 1 is [5,2] and [3,4].
        sides.push_back(oriented(n - 1 - 2 * k, 2 * k, edge));
        sides.push_back(oriented(2 * k + 1, n - 2 - 2 * k, edge));
    }
    return sides;
}

std::vector<SlotPair> cutAndStackPlan(int pageCount, model::BindingEdge edge) {
    const int m = sheetCount(pageCount);
    std::vector<SlotPair> sides;
    sides.reserve(static_cast<std::size_t>(2 * m));
    for (int k = 0; k < m; ++k) {
        // With 6 pages (m = 2), sheet 0 is [0,4] front and [5,1] back, and sheet 1 is [2,6] and
        // [7,3].
        sides.push_back(oriented(2 * k, 2 * m + 2 * k, edge));
        sides.push_back(oriented(2 * m + 2 * k + 1, 2 * k + 1, edge));
    }
    return sides;
}

std::vector<double> creepPerSheet(double creep, int sheets) {
    std::vector<double> result(static_cast<std::size_t>(std::max(sheets, 0)), 0.0);
    if (sheets <= 1) return result;
    for (int k = 0; k < sheets; ++k)
        result[static_cast<std::size_t>(k)] = creep * k / (sheets - 1);
    return result;
}

std::vector<SheetPlan> readerSpreadPlans(const model::Publication& publication,
                                         const std::vector<int>& pageIndices) {
    const int pageCount = static_cast<int>(publication.pages.size());
    std::vector<SheetPlan> plans;
    std::vector<std::vector<int>> seen;
    for (int index : pageIndices) {
        if (index < 0 || index >= pageCount) continue;
        std::vector<int> spread = model::spreadOf(publication, index);
        // Two chosen pages of the same spread yield that spread once, in order of its first
        // appearance.
        if (std::find(seen.begin(), seen.end(), spread) != seen.end()) continue;
        SheetPlan plan;
        for (int page : spread)
            plan.slots.emplace_back(page);
        plans.push_back(std::move(plan));
        seen.push_back(std::move(spread));
    }
    return plans;
}

std::vector<SheetPlan> printerSpreadPlans(const model::Publication& publication,
                                          const SheetPlanOptions& options) {
    // 1. The imposition: the option, else side for a side binding, else saddle stitch.
    // 2. The slot pairs of that plan with the publication's binding edge.
    // 3. Creep (saddle stitch only) per sheet, shared by its front and back; back sides rotate
    //    when asked.
    const Imposition imposition = options.imposition.value_or(
        publication.setup.binding == model::Binding::Side ? Imposition::Side : Imposition::Saddle);
    const int pageCount = static_cast<int>(publication.pages.size());
    const model::BindingEdge edge = publication.setup.bindingEdge;
    const std::vector<SlotPair> sides = imposition == Imposition::Saddle
                                            ? saddleStitchPlan(pageCount, edge)
                                            : cutAndStackPlan(pageCount, edge);
    double creep = 0;
    if (imposition == Imposition::Saddle) {
        creep = options.creep.value_or(publication.setup.booklet ? publication.setup.booklet->creep
                                                                 : 0.0);
    }
    const std::vector<double> sheetCreep = creepPerSheet(creep, sheetCount(pageCount));
    std::vector<SheetPlan> plans;
    plans.reserve(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) {
        SheetPlan plan;
        plan.slots = {pageInSlot(sides[i].left, pageCount), pageInSlot(sides[i].right, pageCount)};
        // Sides come in front-then-back pairs per sheet, so i/2 is the sheet number.
        plan.creep = sheetCreep[i / 2];
        // Odd indices are back sides.
        plan.rotate180 = options.flipBackSides && i % 2 == 1;
        plan.middle = imposition == Imposition::Side ? SheetMiddle::Cut : SheetMiddle::Fold;
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::vector<SheetPlan> planSheets(const model::Publication& publication,
                                  const std::vector<int>& pageIndices,
                                  const SheetPlanOptions& options) {
    switch (options.layout) {
    case ExportLayout::ReaderSpreads:
        return readerSpreadPlans(publication, pageIndices);
    case ExportLayout::PrinterSpreads:
        return printerSpreadPlans(publication, options);
    case ExportLayout::Pages:
        break;
    }
    // The page layout has no sheets.
    return {};
}

} // namespace pagora::output
