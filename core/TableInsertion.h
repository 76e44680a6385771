#pragma once
// Inserting a new table from the Insert Table dialog.

#include <string>

#include "model/Geometry.h"
#include "model/Publication.h"

namespace pagora::core {

class Editor;

inline constexpr int kMaxInsertedRows = 200;
inline constexpr int kMaxInsertedColumns = 60;
// The least side of an inserted table's box, so a page smaller than the 36-point margins on
// each side still gets a usable table instead of a box of zero or negative size.
inline constexpr double kMinTableSide = 18;

// The box of a new table: min(page width − 72, columns × 90) wide and min(page height − 72,
// rows × 24) tall (never below kMinTableSide), centred on the page.
model::Rect insertedTableBox(const model::PageSetup& setup, int rows, int columns);

// Inserts a table of rows × columns (clamped to 1…200 and 1…60) into the active container as
// one step "Insert table" and selects it. Returns the table's id.
std::string insertTable(Editor& editor, int rows, int columns);

} // namespace pagora::core
