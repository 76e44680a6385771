/*
 * Exercises the table editing operations on a small table placed in a new publication: inserting
 * and deleting rows and columns, merging and splitting cells, borders and header rows.
 * tableFixture builds the starting publication, and the helpers read cells, their story text and
 * the table's soundness by table id. Most edits go through applyAndCheckUndo, which runs the
 * change with updateWithPatches and checks that the inverse patches restore the old JSON and the
 * forward patches rebuild the new one. Refused edits must return the very same publication pointer
 * with empty patch lists, and a seeded random run of sixty edits is finally undone in reverse.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/TableOperations.h"
#include "model/Utf.h"

using namespace pagora::model;

namespace {

// A new publication with one rows × columns table of 300 × 200 points on its first page; each
// cell's story holds "r<row>c<column>".
struct TableFixture {
    // Shared and const, so a test can compare pointers to tell whether an edit produced a new
    // publication.
    PublicationPtr publication;
    // Id of the table item, which every operation and helper uses to find it.
    std::string tableId;
};

// Cell stories come back in row-major order, so index i is row i / columns and column i % columns;
// with three columns, i = 4 gives the text "r1c1".
TableFixture tableFixture(int rows, int columns) {
    Publication start = newPublication();
    NewTable made = newTable({10, 20, 300, 200}, rows, columns);
    for (size_t i = 0; i < made.cellStories.size(); ++i) {
        const int r = static_cast<int>(i) / columns;
        const int c = static_cast<int>(i) % columns;
        // Each story is created under the id the table already assigned to that cell, so the
        // cell's storyId resolves once the story is put into the publication.
        Story story = newStory(utf8ToUtf16("r" + std::to_string(r) + "c" + std::to_string(c)),
                               std::nullopt, made.cellStories[i].id);
        putStory(start, std::move(story));
    }
    const std::string pageId = start.pages.front()->id;
    // The table goes onto the first page of the new publication.
    insertItem(start, pageId, made.table);
    // The finished publication is frozen into a shared const pointer; later edits produce new
    // publications instead of changing this one.
    return {std::make_shared<const Publication>(std::move(start)), made.table.id};
}

// Expects id to name a table item: the results of itemById and as<TableData>() are dereferenced
// without a check.
const TableData& tableData(const Publication& publication, const std::string& id) {
    return *itemById(publication, id)->as<TableData>();
}

const TableCell& cell(const Publication& publication, const std::string& id, int r, int c) {
    // Indexes the stored grid directly, so a cell covered by a span is returned as stored, with
    // its merged flag, rather than redirected to the span's anchor.
    return tableData(publication, id).cells[size_t(r)][size_t(c)];
}

std::string cellText(const Publication& publication, const std::string& id, int r, int c) {
    const StoryPtr* story = publication.stories.find(cell(publication, id, r, c).storyId);
    // A cell whose story id is not in the publication reads as "<missing>", so a dangling
    // reference shows up as a text mismatch instead of a null dereference.
    return story ? utf16ToUtf8(storyText(**story)) : "<missing>";
}

// The table is sound and every cell owns a story of its own, with no story left over.
void expectSoundTable(const Publication& publication, const std::string& id) {
    const ItemPtr item = itemById(publication, id);
    ASSERT_TRUE(item);
    // tableInvariantViolation returns a message only when the table breaks a rule; gtest evaluates
    // the streamed *violation only when the expectation fails, which is exactly when a message is
    // present.
    const auto violation = tableInvariantViolation(*item);
    EXPECT_FALSE(violation) << *violation;
    std::set<std::string> owned;
    for (const auto& line : item->as<TableData>()->cells) {
        for (const auto& c : line) {
            EXPECT_TRUE(publication.stories.contains(c.storyId)) << c.storyId;
            // insert reports false for an id already in the set, which flags two cells sharing one
            // story.
            EXPECT_TRUE(owned.insert(c.storyId).second) << "shared story " << c.storyId;
        }
    }
    // Equal counts mean no story in the publication lies outside the table's cells, covered cells
    // included; a leftover story from a deleted row or column fails here.
    EXPECT_EQ(publication.stories.size(), owned.size());
}

// Runs the change, checks that undoing it through the inverse list restores the document, and
// returns the new publication.
PublicationPtr applyAndCheckUndo(const PublicationPtr& publication,
                                 const std::function<void(Publication&)>& change) {
    // The inverse list applied to the new publication must give back the old one, compared as
    // written JSON.
    const auto result = updateWithPatches(publication, change);
    EXPECT_EQ(writePublicationJson(*applyPatches(result.publication, result.inverse)),
              writePublicationJson(*publication));
    // The forward list replayed on the old publication must rebuild the new one exactly.
    EXPECT_EQ(writePublicationJson(*applyPatches(publication, result.forward)),
              writePublicationJson(*result.publication));
    return result.publication;
}

TEST(TableOperations, InsertingARowInsideAVerticalSpanGrowsItAndDeletingUnmergesAll) {
    TableFixture table = tableFixture(4, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // Merges column 0 over rows 0 to 2 into one anchor cell with rowSpan 3.
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { mergeCells(w, id, 0, 0, 2, 0); });
    // Row 1 lies inside that span, so the span grows to rowSpan 4 and the new row's column-0 cell
    // is covered, while its other two cells stand alone.
    publication = applyAndCheckUndo(publication, [&](Publication& w) { insertTableRow(w, id, 1); });
    expectSoundTable(*publication, id);
    EXPECT_EQ(cell(*publication, id, 0, 0).rowSpan, 4);
    EXPECT_TRUE(cell(*publication, id, 1, 0).merged);
    EXPECT_FALSE(cell(*publication, id, 1, 1).merged);
    EXPECT_FALSE(cell(*publication, id, 1, 2).merged);
    // The anchor holds the three merged cells' texts, joined by line breaks in row order.
    EXPECT_EQ(cellText(*publication, id, 0, 0), "r0c0\nr1c0\nr2c0");

    // Index 4 is the last of the five rows; afterwards the test expects every cell back to single
    // spans with nothing covered.
    publication = applyAndCheckUndo(publication, [&](Publication& w) { deleteTableRow(w, id, 4); });
    expectSoundTable(*publication, id);
    for (const auto& line : tableData(*publication, id).cells) {
        for (const auto& c : line) {
            EXPECT_EQ(c.rowSpan, 1);
            EXPECT_EQ(c.colSpan, 1);
            EXPECT_FALSE(c.merged);
        }
    }
}

// One parameter set for InsertRow: the index passed to insertTableRow, plus the expected template
// row and landing row.
struct InsertCase {
    int index;
    int templateRow; // the row the new one copies
    int newRowAt;    // where the new row ends up
};

class InsertRow : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertRow, CopiesTheTemplateRowAndGrowsTheBox) {
    const InsertCase& c = GetParam();
    TableFixture table = tableFixture(3, 2);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // Distinct rows, cells and borders so that the copied template is visible.
    publication = update(publication, [&](Publication& w) {
        editItem(w, id, [](Item& item) {
            auto& table = *item.as<TableData>();
            // The heights add up to the fixture's 200-point box, and each row gets its own fill,
            // top inset and alignment, so a copied row can be traced to its source.
            const double heights[] = {50, 60, 90};
            for (int r = 0; r < 3; ++r) {
                table.rows[size_t(r)].height = heights[r];
                table.borders.horizontal[size_t(r)].width = r + 1;
                for (auto& each : table.cells[size_t(r)]) {
                    each.fill = solidFill(rgb(0.1 * r, 0, 0));
                    each.insets = {double(r), 1, 1, 1, Json::object()};
                    each.verticalAlign = r == 1 ? VerticalAlign::Middle : VerticalAlign::Bottom;
                }
            }
            // Border index 3, one past the last row index, gets width 9 so that a copy of it is
            // easy to recognise.
            table.borders.horizontal[3].width = 9;
        });
    });
    // Copied by value so it outlives the publication being replaced.
    const TableData before = tableData(*publication, id);
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { insertTableRow(w, id, c.index); });
    expectSoundTable(*publication, id);
    const TableData& after = tableData(*publication, id);
    ASSERT_EQ(after.rows.size(), 4u);
    EXPECT_EQ(after.rows[size_t(c.newRowAt)].height, before.rows[size_t(c.templateRow)].height);
    // The item grows by the copied height: for index 3 the template is row 2 at 90 points, so 200
    // becomes 290.
    EXPECT_EQ(itemById(*publication, id)->height, 200 + before.rows[size_t(c.templateRow)].height);
    // The new row's horizontal border must match the old border at its landing index, capped at 3:
    // landing at 3 copies the width-9 border, and landing at 0 copies the width-1 border.
    const size_t borderSource = std::min<size_t>(size_t(c.newRowAt), 3);
    EXPECT_EQ(after.borders.horizontal[size_t(c.newRowAt)].width,
              before.borders.horizontal[borderSource].width);
    for (int col = 0; col < 2; ++col) {
        const TableCell& made = after.cells[size_t(c.newRowAt)][size_t(col)];
        const TableCell& model = before.cells[size_t(c.templateRow)][size_t(col)];
        EXPECT_EQ(made.fill, model.fill);
        EXPECT_EQ(made.insets, model.insets);
        EXPECT_EQ(made.verticalAlign, model.verticalAlign);
        // The new cells copy formatting only; their stories start empty.
        EXPECT_EQ(cellText(*publication, id, c.newRowAt, col), "");
    }
}

// Within range, the template is the row currently at the index, and appending at 3 copies the last
// row. Out-of-range indexes are clamped: 99 appends like 3, and -5 inserts at 0.
INSTANTIATE_TEST_SUITE_P(Cases, InsertRow,
                         testing::Values(InsertCase{0, 0, 0}, InsertCase{1, 1, 1},
                                         InsertCase{3, 2, 3}, InsertCase{99, 2, 3},
                                         InsertCase{-5, 0, 0}));

TEST(TableOperations, InsertingAColumnInsideAHorizontalSpanGrowsItAndTheWidth) {
    TableFixture table = tableFixture(2, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // Row 1's three cells merge into one anchor at column 0 with colSpan 3.
    publication = update(publication, [&](Publication& w) { mergeCells(w, id, 1, 0, 1, 2); });
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { insertTableColumn(w, id, 2); });
    expectSoundTable(*publication, id);
    EXPECT_EQ(tableData(*publication, id).cols.size(), 4u);
    EXPECT_DOUBLE_EQ(itemById(*publication, id)->width, 400);
    EXPECT_EQ(cell(*publication, id, 1, 0).colSpan, 4);
    EXPECT_TRUE(cell(*publication, id, 1, 2).merged);
    EXPECT_FALSE(cell(*publication, id, 0, 2).merged);
    // Row 0 has no span, so its old column 2 text moves right to column 3.
    EXPECT_EQ(cellText(*publication, id, 0, 3), "r0c2");
}

TEST(TableOperations, DeletingAColumnDeletesItsStoriesWidthAndBorder) {
    TableFixture table = tableFixture(2, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // Captured before the deletion so that its removal from the publication can be checked.
    const std::string goneStory = cell(*publication, id, 0, 1).storyId;
    publication = update(publication, [&](Publication& w) {
        // Vertical border 1 is thickened so its removal with the column shows: afterwards every
        // remaining vertical border is expected at 0.75, and none at 5.
        editItem(w, id, [](Item& item) { item.as<TableData>()->borders.vertical[1].width = 5; });
    });
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { deleteTableColumn(w, id, 1); });
    expectSoundTable(*publication, id);
    EXPECT_FALSE(publication->stories.contains(goneStory));
    EXPECT_DOUBLE_EQ(itemById(*publication, id)->width, 200);
    for (const auto& border : tableData(*publication, id).borders.vertical)
        EXPECT_EQ(border.width, 0.75);
    // The old column 2 shifts left, so row 1 column 1 now reads r1c2.
    EXPECT_EQ(cellText(*publication, id, 1, 1), "r1c2");
}

TEST(TableOperations, MergeMovesTextRowByRowIntoTheTopLeftCell) {
    TableFixture table = tableFixture(3, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // Corners given bottom-right first.
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { mergeCells(w, id, 2, 1, 1, 0); });
    expectSoundTable(*publication, id);
    // Text moves into the top-left cell row by row and left to right, one line per source cell.
    EXPECT_EQ(cellText(*publication, id, 1, 0), "r1c0\nr1c1\nr2c0\nr2c1");
    EXPECT_EQ(cell(*publication, id, 1, 0).rowSpan, 2);
    EXPECT_EQ(cell(*publication, id, 1, 0).colSpan, 2);
    for (auto [r, c] : {std::pair{1, 1}, {2, 0}, {2, 1}}) {
        EXPECT_TRUE(cell(*publication, id, r, c).merged);
        // Covered cells keep a story of their own, emptied down to one paragraph with one run, so
        // each cell still owns a story.
        const Story& emptied = **publication->stories.find(cell(*publication, id, r, c).storyId);
        ASSERT_EQ(emptied.paragraphs.size(), 1u);
        EXPECT_EQ(emptied.paragraphs[0]->runs.size(), 1u);
        EXPECT_EQ(cellText(*publication, id, r, c), "");
    }

    // Splitting keeps the text in the anchor and shows the covered cells again, empty.
    publication = applyAndCheckUndo(publication, [&](Publication& w) { splitCell(w, id, 1, 0); });
    expectSoundTable(*publication, id);
    EXPECT_EQ(cellText(*publication, id, 1, 0), "r1c0\nr1c1\nr2c0\nr2c1");
    EXPECT_FALSE(cell(*publication, id, 2, 1).merged);
}

TEST(TableOperations, MergeTakesInWholeAnySpanTheRectangleCuts) {
    TableFixture table = tableFixture(4, 4);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    publication = update(publication, [&](Publication& w) { mergeCells(w, id, 0, 0, 1, 1); });
    // (1, 1) is covered by the span at (0, 0); merging from it must not split that span.
    publication =
        applyAndCheckUndo(publication, [&](Publication& w) { mergeCells(w, id, 1, 1, 2, 2); });
    expectSoundTable(*publication, id);
    EXPECT_EQ(cell(*publication, id, 0, 0).rowSpan, 3);
    EXPECT_EQ(cell(*publication, id, 0, 0).colSpan, 3);
}

TEST(TableOperations, MergeWithRightCellAndCellBelowGoPastTheCurrentSpan) {
    TableFixture table = tableFixture(3, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    publication = update(publication, [&](Publication& w) {
        mergeWithRightCell(w, id, 0, 0);
        // The second call starts from an anchor whose span already covers column 1, so it merges
        // column 2 and reaches colSpan 3.
        mergeWithRightCell(w, id, 0, 0);
        // Merging below takes in the whole three-column width of row 1.
        mergeWithCellBelow(w, id, 0, 0);
    });
    expectSoundTable(*publication, id);
    EXPECT_EQ(cell(*publication, id, 0, 0).colSpan, 3);
    EXPECT_EQ(cell(*publication, id, 0, 0).rowSpan, 2);
    EXPECT_EQ(cellText(*publication, id, 0, 0), "r0c0\nr0c1\nr0c2\nr1c0\nr1c1\nr1c2");
}

TEST(TableOperations, BordersAndHeaderRows) {
    TableFixture table = tableFixture(3, 2);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    const Border thick{rgb(1, 0, 0), 4, Json::object()};
    publication = applyAndCheckUndo(publication, [&](Publication& w) {
        setTableBorder(w, id, BorderAxis::Vertical, 2, thick);
        // Seven header rows on a three-row table is expected to end as 3.
        setHeaderRows(w, id, 7);
    });
    EXPECT_EQ(tableData(*publication, id).borders.vertical[2], thick);
    EXPECT_EQ(tableData(*publication, id).headerRows, 3);
}

TEST(TableOperations, RefusedAndUnknownTargetsChangeNothing) {
    TableFixture table = tableFixture(1, 1);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // In a 1 × 1 table, deleting the only row or column is refused. The other cases name rows,
    // cells, borders or items outside the table, a header count that changes nothing, or a page
    // instead of a table.
    const std::vector<std::pair<const char*, std::function<void(Publication&)>>> cases = {
        {"last row", [&](Publication& w) { deleteTableRow(w, id, 0); }},
        {"last column", [&](Publication& w) { deleteTableColumn(w, id, 0); }},
        {"row out of range", [&](Publication& w) { deleteTableRow(w, id, 3); }},
        {"unknown table", [&](Publication& w) { insertTableRow(w, "table_nope", 0); }},
        {"unknown column table", [&](Publication& w) { insertTableColumn(w, "x", 0); }},
        {"merge outside", [&](Publication& w) { mergeCells(w, id, 0, 0, 1, 1); }},
        {"split unspanned", [&](Publication& w) { splitCell(w, id, 0, 0); }},
        {"split outside", [&](Publication& w) { splitCell(w, id, -1, 0); }},
        {"border outside",
         [&](Publication& w) { setTableBorder(w, id, BorderAxis::Horizontal, 2, {}); }},
        {"header unchanged", [&](Publication& w) { setHeaderRows(w, id, -3); }},
        {"not a table", [&](Publication& w) { insertTableRow(w, w.pages[0]->id, 0); }},
    };
    for (const auto& [name, change] : cases) {
        const auto result = updateWithPatches(publication, change);
        // Pointer equality: a refused change must return the input publication itself, not an
        // equal copy.
        EXPECT_EQ(result.publication, publication) << name;
        EXPECT_TRUE(result.forward.empty()) << name;
        EXPECT_TRUE(result.inverse.empty()) << name;
    }
}

TEST(TableOperations, DamagedTablesAreLeftAlone) {
    TableFixture table = tableFixture(2, 2);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    // One row of cells short, and a span reaching past the edge.
    publication = update(publication, [&](Publication& w) {
        editItem(w, id, [](Item& item) {
            // Dropping the last row of cells leaves rows and cells out of step, and a rowSpan of 9
            // reaches past a two-row table.
            item.as<TableData>()->cells.pop_back();
            item.as<TableData>()->cells[0][1].rowSpan = 9;
        });
    });
    const std::vector<std::function<void(Publication&)>> edits = {
        [&](Publication& w) { insertTableRow(w, id, 2); },
        [&](Publication& w) { insertTableColumn(w, id, 1); },
        [&](Publication& w) { deleteTableRow(w, id, 1); },
        [&](Publication& w) { mergeCells(w, id, 0, 0, 1, 1); },
        [&](Publication& w) { splitCell(w, id, 0, 1); },
    };
    for (const auto& edit : edits)
        EXPECT_EQ(update(publication, edit), publication);

    // A span past the edge of an otherwise whole grid is merged over without reading past it.
    auto [whole, wholeId] = tableFixture(2, 2);
    // Structured bindings cannot be captured by name before C++20, so wholeId is bound through an
    // init-capture.
    whole = update(whole, [&, &wholeId = wholeId](Publication& w) {
        editItem(w, wholeId, [](Item& item) { item.as<TableData>()->cells[0][1].rowSpan = 9; });
        // The merge takes in the span at (0,1), but only as far as the table's two rows, so the
        // anchor ends with rowSpan 2, not 9.
        mergeCells(w, wholeId, 0, 0, 0, 1);
    });
    EXPECT_EQ(cell(*whole, wholeId, 0, 0).colSpan, 2);
    EXPECT_EQ(cell(*whole, wholeId, 0, 0).rowSpan, 2);
}

TEST(TableOperations, CoveredCellCannotBeSplitOutOfItsSpan) {
    TableFixture table = tableFixture(2, 2);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    publication = update(publication, [&](Publication& w) { mergeCells(w, id, 0, 0, 1, 1); });
    const auto result =
        updateWithPatches(publication, [&](Publication& w) { splitCell(w, id, 1, 1); });
    EXPECT_EQ(result.publication, publication);
}

class RandomTableEdits : public testing::TestWithParam<unsigned> {};

TEST_P(RandomTableEdits, KeepTheInvariantsAndUndoExactly) {
    std::mt19937 random(GetParam());
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    TableFixture table = tableFixture(3, 3);
    PublicationPtr& publication = table.publication;
    const std::string& id = table.tableId;
    const std::string original = writePublicationJson(*publication);
    std::vector<PatchList> undo;
    for (int step = 0; step < 60; ++step) {
        // Reads the current size before each edit; this reference shadows the fixture and is not
        // used after publication is replaced.
        const TableData& table = tableData(*publication, id);
        const int rows = static_cast<int>(table.rows.size());
        const int columns = static_cast<int>(table.cols.size());
        const int kind = pick(0, 6);
        // r0 and c0 range from -1 to one past the last index, so some edits name rows or columns
        // outside the table; r1 and c1 always stay inside it.
        const int r0 = pick(-1, rows), c0 = pick(-1, columns);
        const int r1 = pick(0, rows - 1), c1 = pick(0, columns - 1);
        auto result = updateWithPatches(publication, [&](Publication& w) {
            // Kinds 4 and 5 both merge, so merges come twice as often as any other edit.
            switch (kind) {
            case 0:
                insertTableRow(w, id, r0);
                break;
            case 1:
                insertTableColumn(w, id, c0);
                break;
            case 2:
                deleteTableRow(w, id, r0);
                break;
            case 3:
                deleteTableColumn(w, id, c0);
                break;
            case 4:
            case 5:
                mergeCells(w, id, r0, c0, r1, c1);
                break;
            default:
                splitCell(w, id, r1, c1);
                break;
            }
        });
        publication = result.publication;
        // Every inverse list is kept, including the empty ones from refused edits, for the final
        // unwind.
        undo.push_back(result.inverse);
        SCOPED_TRACE("step " + std::to_string(step) + " kind " + std::to_string(kind));
        expectSoundTable(*publication, id);
        // Stops at the first failing step so that one broken table does not flood the log.
        if (testing::Test::HasFailure()) return;
    }
    // Inverse lists are applied newest first, which must lead back to the starting JSON.
    for (auto it = undo.rbegin(); it != undo.rend(); ++it)
        publication = applyPatches(publication, *it);
    EXPECT_EQ(writePublicationJson(*publication), original);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTableEdits, testing::Values(1u, 7u, 42u, 2026u, 31337u));

} // namespace
