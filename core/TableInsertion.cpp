/*
 * Sizes a centred box from the row and column counts, builds the table with one story per cell,
 * and puts both into the active container as one named editor step before selecting the table.
 */
#include "core/TableInsertion.h"

#include <algorithm>

#include "core/Editor.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"

namespace pagora::core {

model::Rect insertedTableBox(const model::PageSetup& setup, int rows, int columns) {
    // Example: 5 columns on a 612-point page gives min(540, 450) = 450 wide, placed at x = (612 −
    // 450) / 2 = 81.
    const double width = std::max(kMinTableSide, std::min(setup.width - 72, columns * 90.0));
    const double height = std::max(kMinTableSide, std::min(setup.height - 72, rows * 24.0));
    return {(setup.width - width) / 2, (setup.height - height) / 2, width, height};
}

std::string insertTable(Editor& editor, int rows, int columns) {
    // Clamping comes before sizing, so zero or negative counts still make a 1 × 1 table.
    rows = std::clamp(rows, 1, kMaxInsertedRows);
    columns = std::clamp(columns, 1, kMaxInsertedColumns);
    model::NewTable made = model::newTable(
        insertedTableBox(editor.publication()->setup, rows, columns), rows, columns);
    const std::string id = made.table.id;
    const std::string container = editor.activeContainerId();
    editor.apply("Insert table", [&](model::Publication& working) {
        for (model::Story& story : made.cellStories)
            model::putStory(working, story);
        model::insertItem(working, container, made.table);
    });
    editor.selectChangeResult({id});
    return id;
}

} // namespace pagora::core
