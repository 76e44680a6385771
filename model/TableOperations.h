#pragma once
// Operations on tables: rows, columns, merged cells, borders and header rows. They edit a working
// copy of the publication (see Patch.h) and keep the table invariants: exactly one cell per row
// and column, every cell covered by a span is marked merged and only those are, there is one
// border more than rows (columns), and the box is as large as the rows and columns together. Each
// cell owns a story, created and deleted with its row or column. Unknown tables and indices out of
// range change nothing.

#include <optional>
#include <string_view>

#include "model/Publication.h"

namespace pagora::model {

// Inserts a row before `index` (clamped to 0 … rows) shaped like the row it displaces (or the
// last row); spans crossing the insertion point grow over the new row.
void insertTableRow(Publication& working, std::string_view tableId, int index);

// Inserts a column before `index` (clamped to 0 … columns); otherwise as insertTableRow.
void insertTableColumn(Publication& working, std::string_view tableId, int index);

// Deletes a row and its cell stories when the table has more than one row, then unmerges every
// cell of the table.
void deleteTableRow(Publication& working, std::string_view tableId, int index);

// Deletes a column and its cell stories when the table has more than one column, then unmerges
// every cell of the table.
void deleteTableColumn(Publication& working, std::string_view tableId, int index);

// Merges the rectangle between two corner cells (in any order) into its top-left cell, whose story
// receives the text of the others. The rectangle grows to take in whole any span it cuts through.
void mergeCells(Publication& working, std::string_view tableId, int r0, int c0, int r1, int c1);

// Merges the cell with the cell just right of (below) its current span.
void mergeWithRightCell(Publication& working, std::string_view tableId, int row, int column);
void mergeWithCellBelow(Publication& working, std::string_view tableId, int row, int column);

// Undoes the span of a cell that is not itself covered: the cells it covered show again (empty)
// and its text stays in it.
void splitCell(Publication& working, std::string_view tableId, int row, int column);

enum class BorderAxis { Horizontal, Vertical };

// Replaces the border line at the index (0 … rows for horizontal, 0 … columns for vertical).
void setTableBorder(Publication& working, std::string_view tableId, BorderAxis axis, int index,
                    const Border& border);

// Sets how many leading rows repeat as header, clamped to 0 … rows.
void setHeaderRows(Publication& working, std::string_view tableId, int count);

// The first broken table invariant of the item, or nothing when the table is sound. Checks the
// grid shape, spans, merged flags, border counts and the box size (to 1e-6 points).
std::optional<std::string> tableInvariantViolation(const Item& table);

} // namespace pagora::model
