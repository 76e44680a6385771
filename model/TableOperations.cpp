/*
 * Edits table items in a publication: inserting and deleting rows and columns, merging and
 * splitting cells, setting borders and header rows, and checking a table's invariants. Column
 * edits are written once as row edits and run by editTable on a transposed copy that is turned
 * back afterwards, so the extent they keep equal to the track sum is the item's width instead of
 * its height. Each editing operation first checks the item with tableOf and does nothing for a
 * missing, non-table or ragged table; row and column insertion clamp their index, while the others
 * ignore cells or indices outside the table. A span lives on its anchor cell, and the cells it
 * covers are flagged as merged.
 */
#include "model/TableOperations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/Structure.h"

namespace pagora::model {

namespace {

// Heights of inserted rows and widths of inserted columns when the table has none to copy.
constexpr double kDefaultRowHeight = 20;
constexpr double kDefaultColumnWidth = 60;

// The table with the id when its cells form a full rows × columns grid; tables read from damaged
// files that do not are left alone rather than indexed out of range.
const TableData* tableOf(const Publication& working, std::string_view id) {
    const ItemPtr item = itemById(working, id);
    const TableData* table = item ? item->as<TableData>() : nullptr;
    // Border lists are not checked here, so a table passing this test can still fail
    // tableInvariantViolation.
    if (!table || table->rows.empty() || table->cols.empty() ||
        table->cells.size() != table->rows.size())
        return nullptr;
    for (const auto& line : table->cells) {
        if (line.size() != table->cols.size()) return nullptr;
    }
    return table;
}

int rowCount(const TableData& table) {
    return static_cast<int>(table.rows.size());
}
int columnCount(const TableData& table) {
    return static_cast<int>(table.cols.size());
}

// Rows become columns and columns rows, so that every column operation is the row operation on
// the transposed table. Applying it twice gives the table back.
TableData transposed(const TableData& table) {
    TableData result;
    // Each column becomes a row whose height is the column's width, keeping its extra members;
    // rows become columns the same way.
    for (const auto& column : table.cols)
        result.rows.push_back({column.width, column.extra});
    for (const auto& row : table.rows)
        result.cols.push_back({row.height, row.extra});
    // One line per original column; cell (r, c) lands at (c, r) because each original line is
    // visited in order and its cell c is appended to line c.
    result.cells.assign(table.cols.size(), {});
    for (const auto& line : table.cells) {
        for (size_t c = 0; c < line.size() && c < result.cells.size(); ++c) {
            TableCell cell = line[c];
            // A 2-row by 3-column span becomes 3 rows by 2 columns, so the anchor still covers the
            // same cells after turning.
            std::swap(cell.rowSpan, cell.colSpan);
            result.cells[c].push_back(std::move(cell));
        }
    }
    result.borders.horizontal = table.borders.vertical;
    result.borders.vertical = table.borders.horizontal;
    result.borders.extra = table.borders.extra;
    // headerRows is copied rather than transposed, so the round trip in editTable returns it
    // unchanged.
    result.headerRows = table.headerRows;
    return result;
}

double sumOfRows(const TableData& table) {
    return std::accumulate(table.rows.begin(), table.rows.end(), 0.0,
                           [](double sum, const TableRow& row) { return sum + row.height; });
}
double sumOfColumns(const TableData& table) {
    return std::accumulate(
        table.cols.begin(), table.cols.end(), 0.0,
        [](double sum, const TableColumn& column) { return sum + column.width; });
}

// Each paragraph pointer is dereferenced, so stored paragraphs must be non-null.
bool storyHasAnyText(const Story& story) {
    for (const auto& paragraph : story.paragraphs) {
        for (const auto& run : paragraph->runs) {
            if (!run.text.empty()) return true;
        }
    }
    return false;
}

// Every cell becomes an uncovered 1 by 1 cell, which always satisfies the span rules of
// tableInvariantViolation.
void unmergeAll(TableData& table) {
    for (auto& line : table.cells) {
        for (auto& cell : line) {
            cell.rowSpan = 1;
            cell.colSpan = 1;
            cell.merged = false;
        }
    }
}

// 1. Copy the displaced (or last) row's height; 2. add one cell per column, with a new story,
// formatted like the template cell; 3. copy the border; 4. grow the box; 5. spans crossing the
// insertion point grow over the new row, whose cells under them become covered.
void insertRow(Publication& working, TableData& table, double& extent, int index,
               double defaultHeight) {
    const int rows = rowCount(table);
    // Any index is accepted: a negative one inserts at the top, and index 9 on a 4-row table gives
    // at = 4, an append.
    const int at = std::clamp(index, 0, rows);
    // The template is the row pushed down, or the last row when appending (4 rows, at = 4 copies
    // row 3); it is -1 only for a table with no rows.
    const int templateRow = std::min(at, rows - 1);
    const double height = templateRow >= 0 ? table.rows[size_t(templateRow)].height : defaultHeight;
    table.rows.insert(table.rows.begin() + at, TableRow{height, Json::object()});
    std::vector<TableCell> line;
    for (int c = 0; c < columnCount(table); ++c) {
        TableCell cell;
        // Only fill, insets and vertical alignment are copied; spans and the covered flag stay as
        // a new TableCell has them until the span step below.
        if (templateRow >= 0 && size_t(c) < table.cells[size_t(templateRow)].size()) {
            const TableCell& model = table.cells[size_t(templateRow)][size_t(c)];
            cell.fill = model.fill;
            cell.insets = model.insets;
            cell.verticalAlign = model.verticalAlign;
        }
        // Every new cell, covered or not, owns a new story added to the publication's stories.
        Story story = newStory();
        cell.storyId = story.id;
        putStory(working, std::move(story));
        line.push_back(std::move(cell));
    }
    table.cells.insert(table.cells.begin() + at, std::move(line));
    auto& borders = table.borders.horizontal;
    // The new line copies the border at the insertion index, else the first border, else a default
    // Border; inserting one keeps one more border than rows.
    const Border border = size_t(at) < borders.size() ? borders[size_t(at)]
                          : borders.empty()           ? Border{}
                                                      : borders.front();
    borders.insert(borders.begin() + std::min<std::ptrdiff_t>(at, std::ssize(borders)), border);
    extent = sumOfRows(table);
    // Appending after the last row cannot cut a span when no span reaches past the table's edge.
    if (at >= rows) return;
    for (int r = 0; r < at; ++r) {
        for (int c = 0; c < columnCount(table); ++c) {
            TableCell& cell = table.cells[size_t(r)][size_t(c)];
            // Only anchors above `at` whose span reaches it grow: a cell at row 1 with rowSpan 2
            // covers rows 1 and 2, and inserting at 2 gives 1 + 2 > 2, so it becomes rowSpan 3 and
            // covers the new row's cells in its columns.
            if (cell.merged || r + cell.rowSpan <= at) continue;
            cell.rowSpan += 1;
            for (int k = c; k < c + cell.colSpan && k < columnCount(table); ++k)
                table.cells[size_t(at)][size_t(k)].merged = true;
        }
    }
}

// Callers check the index and keep at least one row. The stories of every cell in the row, covered
// ones included, are erased, so text held by an anchor in this row is lost.
void deleteRow(Publication& working, TableData& table, double& extent, int index) {
    for (const auto& cell : table.cells[size_t(index)])
        working.stories.erase(cell.storyId);
    table.rows.erase(table.rows.begin() + index);
    table.cells.erase(table.cells.begin() + index);
    auto& borders = table.borders.horizontal;
    // Removing the border at the row's index keeps one more border than rows.
    if (size_t(index) < borders.size()) borders.erase(borders.begin() + index);
    extent = sumOfRows(table);
    // Every merge in the whole table is dissolved, not only those crossing the deleted row, so
    // after any row or column deletion no spans remain.
    unmergeAll(table);
}

// Runs the edit on the table item, its rows as given or transposed.
enum class Along { Rows, Columns };

// The item must be a table, since as<TableData>() is dereferenced unchecked, so each caller runs
// tableOf first.
void editTable(Publication& working, std::string_view id, Along along,
               const std::function<void(TableData&, double&)>& edit) {
    editItem(working, id, [&](Item& item) {
        TableData& table = *item.as<TableData>();
        if (along == Along::Rows) {
            edit(table, item.height);
            return;
        }
        // On the transposed copy the extent is the item's width, so the width is recomputed from
        // the column widths.
        TableData turned = transposed(table);
        edit(turned, item.width);
        table = transposed(turned);
    });
}

// The smallest rectangle holding the given one that no span crosses: every uncovered cell whose
// span meets it is taken in whole, until nothing changes.
void closeOverSpans(const TableData& table, int& r0, int& c0, int& r1, int& c1) {
    // Selecting (0,0) to (0,1) where (0,1) has rowSpan 2 grows r1 to 1; if (1,0) then spans two
    // columns, a later pass takes it in too. The rectangle only widens within the table, so the
    // loop ends.
    bool grown = true;
    while (grown) {
        grown = false;
        for (int r = 0; r < rowCount(table); ++r) {
            for (int c = 0; c < columnCount(table); ++c) {
                const TableCell& cell = table.cells[size_t(r)][size_t(c)];
                if (cell.merged) continue;
                // Spans are clamped to at least 1 and to the table, so damaged values cannot push
                // the rectangle past the edges.
                const int lastRow = std::min(rowCount(table), r + std::max(1, cell.rowSpan)) - 1;
                const int lastColumn =
                    std::min(columnCount(table), c + std::max(1, cell.colSpan)) - 1;
                if (lastRow < r0 || r > r1 || lastColumn < c0 || c > c1) continue;
                if (r < r0 || c < c0 || lastRow > r1 || lastColumn > c1) {
                    r0 = std::min(r0, r);
                    c0 = std::min(c0, c);
                    r1 = std::max(r1, lastRow);
                    c1 = std::max(c1, lastColumn);
                    grown = true;
                }
            }
        }
    }
}

// Corners are checked here before any cell is indexed.
bool validCell(const TableData& table, int row, int column) {
    return row >= 0 && column >= 0 && row < rowCount(table) && column < columnCount(table) &&
           size_t(column) < table.cells[size_t(row)].size();
}

} // namespace

void insertTableRow(Publication& working, std::string_view tableId, int index) {
    // tableOf guards editTable; insertRow clamps the index, so no range check is needed.
    if (!tableOf(working, tableId)) return;
    editTable(working, tableId, Along::Rows, [&](TableData& table, double& extent) {
        insertRow(working, table, extent, index, kDefaultRowHeight);
    });
}

void insertTableColumn(Publication& working, std::string_view tableId, int index) {
    if (!tableOf(working, tableId)) return;
    editTable(working, tableId, Along::Columns, [&](TableData& table, double& extent) {
        insertRow(working, table, extent, index, kDefaultColumnWidth);
    });
}

void deleteTableRow(Publication& working, std::string_view tableId, int index) {
    const TableData* table = tableOf(working, tableId);
    // A table keeps at least one row, and out-of-range indices are ignored.
    if (!table || rowCount(*table) <= 1 || index < 0 || index >= rowCount(*table)) return;
    editTable(working, tableId, Along::Rows,
              [&](TableData& data, double& extent) { deleteRow(working, data, extent, index); });
}

void deleteTableColumn(Publication& working, std::string_view tableId, int index) {
    const TableData* table = tableOf(working, tableId);
    if (!table || columnCount(*table) <= 1 || index < 0 || index >= columnCount(*table)) return;
    editTable(working, tableId, Along::Columns,
              [&](TableData& data, double& extent) { deleteRow(working, data, extent, index); });
}

void mergeCells(Publication& working, std::string_view tableId, int r0, int c0, int r1, int c1) {
    // 1. Order the corners and widen the rectangle over spans it cuts; 2. move the text of every
    // other cell, row by row, to the end of the anchor's story and empty it; 3. mark those cells
    // covered; 4. give the anchor the rectangle's span.
    const TableData* table = tableOf(working, tableId);
    // Both corners must be existing cells, given in any order.
    if (!table || !validCell(*table, r0, c0) || !validCell(*table, r1, c1)) return;
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    closeOverSpans(*table, r0, c0, r1, c1);
    const std::string anchorStoryId = table->cells[size_t(r0)][size_t(c0)].storyId;
    // Every cell in the rectangle but the anchor, in row order, including cells already covered by
    // earlier spans.
    std::vector<std::string> others;
    for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) {
            if (r != r0 || c != c0) others.push_back(table->cells[size_t(r)][size_t(c)].storyId);
        }
    }
    // The anchor's story is re-read on each pass, so text appended from earlier cells is kept and
    // texts end up in row order.
    for (const auto& storyId : others) {
        const StoryPtr* stored = working.stories.find(storyId);
        if (!stored || !*stored) continue;
        const StoryPtr source = *stored;
        // Stories without text add nothing; when the anchor's story is missing, the others are
        // still cleared without their text being copied.
        if (storyHasAnyText(*source) && working.stories.contains(anchorStoryId)) {
            std::vector<ParagraphPtr> copies;
            for (const auto& paragraph : source->paragraphs)
                copies.push_back(std::make_shared<const Paragraph>(*paragraph));
            Story anchor = **working.stories.find(anchorStoryId);
            anchor.paragraphs =
                withParagraphsInserted(anchor.paragraphs, anchor.paragraphs.size(), copies);
            putStory(working, std::move(anchor));
        }
        // This fresh story only supplies one empty paragraph; its other fields are not stored.
        const Story empty = newStory({}, std::nullopt, source->id);
        // A story already holding just that empty paragraph keeps its stored node.
        const bool alreadyEmpty =
            source->paragraphs.size() == 1 && *source->paragraphs[0] == *empty.paragraphs[0];
        if (!alreadyEmpty) {
            Story reset = *source;
            reset.paragraphs = empty.paragraphs;
            putStory(working, std::move(reset));
        }
    }
    // Every earlier span inside the widened rectangle is reset to 1 by 1 before the anchor takes
    // the whole rectangle, so no old anchor keeps covering cells.
    editTable(working, tableId, Along::Rows, [&](TableData& data, double&) {
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                TableCell& cell = data.cells[size_t(r)][size_t(c)];
                cell.rowSpan = 1;
                cell.colSpan = 1;
                cell.merged = !(r == r0 && c == c0);
            }
        }
        TableCell& anchor = data.cells[size_t(r0)][size_t(c0)];
        anchor.rowSpan = r1 - r0 + 1;
        anchor.colSpan = c1 - c0 + 1;
    });
}

// The target is the column right after the cell's whole span, over all its rows: a cell at (2,1)
// spanning 2 rows by 1 column merges (2,1) to (3,2). Past the table's edge, mergeCells ignores the
// call.
void mergeWithRightCell(Publication& working, std::string_view tableId, int row, int column) {
    const TableData* table = tableOf(working, tableId);
    if (!table || !validCell(*table, row, column)) return;
    const TableCell& cell = table->cells[size_t(row)][size_t(column)];
    if (cell.merged) return;
    mergeCells(working, tableId, row, column, row + cell.rowSpan - 1, column + cell.colSpan);
}

// As mergeWithRightCell, with the row below the span instead.
void mergeWithCellBelow(Publication& working, std::string_view tableId, int row, int column) {
    const TableData* table = tableOf(working, tableId);
    if (!table || !validCell(*table, row, column)) return;
    const TableCell& cell = table->cells[size_t(row)][size_t(column)];
    if (cell.merged) return;
    mergeCells(working, tableId, row, column, row + cell.rowSpan, column + cell.colSpan - 1);
}

void splitCell(Publication& working, std::string_view tableId, int row, int column) {
    const TableData* table = tableOf(working, tableId);
    if (!table || !validCell(*table, row, column)) return;
    const TableCell& cell = table->cells[size_t(row)][size_t(column)];
    // A covered cell has no span of its own; splitting it would leave it inside its anchor's span.
    if (cell.merged || (cell.rowSpan == 1 && cell.colSpan == 1)) return;
    // Every cell under the span is uncovered, clamped to the table; the text mergeCells moved into
    // the anchor stays there.
    editTable(working, tableId, Along::Rows, [&](TableData& data, double&) {
        TableCell& anchor = data.cells[size_t(row)][size_t(column)];
        const int lastRow = std::min(rowCount(data), row + anchor.rowSpan);
        const int lastColumn = std::min(columnCount(data), column + anchor.colSpan);
        for (int r = row; r < lastRow; ++r) {
            for (int c = column; c < lastColumn; ++c)
                data.cells[size_t(r)][size_t(c)].merged = false;
        }
        anchor.rowSpan = 1;
        anchor.colSpan = 1;
    });
}

void setTableBorder(Publication& working, std::string_view tableId, BorderAxis axis, int index,
                    const Border& border) {
    const TableData* table = tableOf(working, tableId);
    if (!table) return;
    const auto& lines =
        axis == BorderAxis::Horizontal ? table->borders.horizontal : table->borders.vertical;
    // The index must name an existing border line; a border equal to the stored one leaves the
    // item untouched.
    if (index < 0 || size_t(index) >= lines.size() || lines[size_t(index)] == border) return;
    // Borders are edited without transposing, so a vertical index names a column line directly.
    editTable(working, tableId, Along::Rows, [&](TableData& data, double&) {
        auto& target =
            axis == BorderAxis::Horizontal ? data.borders.horizontal : data.borders.vertical;
        target[size_t(index)] = border;
    });
}

void setHeaderRows(Publication& working, std::string_view tableId, int count) {
    const TableData* table = tableOf(working, tableId);
    if (!table) return;
    // Counts outside 0 to the row count are clamped, e.g. 7 on a 5-row table gives 5; an unchanged
    // count leaves the item untouched.
    const int clamped = std::clamp(count, 0, rowCount(*table));
    if (clamped == table->headerRows) return;
    editTable(working, tableId, Along::Rows,
              [&](TableData& data, double&) { data.headerRows = clamped; });
}

// Returns a description of the first broken rule, or nullopt for a full grid with rows + 1
// horizontal and columns + 1 vertical borders, consistent spans, and a box matching the track
// sums.
std::optional<std::string> tableInvariantViolation(const Item& item) {
    const auto* table = item.as<TableData>();
    if (!table) return "not a table";
    const int rows = rowCount(*table);
    const int columns = columnCount(*table);
    if (rows < 1 || columns < 1) return "no rows or no columns";
    if (std::ssize(table->cells) != rows) return "cell rows differ from rows";
    for (const auto& line : table->cells) {
        if (std::ssize(line) != columns) return "cell columns differ from columns";
    }
    if (std::ssize(table->borders.horizontal) != rows + 1) return "horizontal border count";
    if (std::ssize(table->borders.vertical) != columns + 1) return "vertical border count";
    std::vector<std::vector<int>> coverage(size_t(rows), std::vector<int>(size_t(columns), 0));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const TableCell& cell = table->cells[size_t(r)][size_t(c)];
            // Covered cells must keep 1 by 1 spans; only anchors carry a span, and it must fit
            // inside the table.
            if (cell.rowSpan < 1 || cell.colSpan < 1) return "span below 1";
            if (cell.merged) {
                if (cell.rowSpan != 1 || cell.colSpan != 1) return "covered cell with a span";
                continue;
            }
            if (r + cell.rowSpan > rows || c + cell.colSpan > columns) return "span past the edge";
            // Each anchor counts the cells its span covers; a cell counted twice, or a covered
            // cell no span reaches, fails the next check.
            for (int rr = r; rr < r + cell.rowSpan; ++rr) {
                for (int cc = c; cc < c + cell.colSpan; ++cc) {
                    if (rr == r && cc == c) continue;
                    if (!table->cells[size_t(rr)][size_t(cc)].merged)
                        return "span covers an uncovered cell";
                    ++coverage[size_t(rr)][size_t(cc)];
                }
            }
        }
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const bool merged = table->cells[size_t(r)][size_t(c)].merged;
            if (merged && coverage[size_t(r)][size_t(c)] != 1)
                return "covered cell not covered by exactly one span";
        }
    }
    // The 1e-6 tolerance allows for rounding between the stored height and width and the
    // recomputed sums.
    if (std::abs(sumOfRows(*table) - item.height) > 1e-6) return "height differs from the rows";
    if (std::abs(sumOfColumns(*table) - item.width) > 1e-6) return "width differs from columns";
    return std::nullopt;
}

} // namespace pagora::model
