#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

namespace {

constexpr std::uint8_t kRows = 102;
constexpr std::uint8_t kCols = 103;
constexpr std::uint8_t kCellsChunk = 107;
constexpr std::uint8_t kSizes = 109;
// Publisher itself makes no table larger than 128 × 128 cells.
constexpr std::uint32_t kMaxTableSide = 128;

} // namespace

std::optional<PubTable> readTable(const Chunk& chunk, const std::map<std::uint32_t, Chunk>& chunks,
                                  PubReport& report, ImportBudget& budget,
                                  bool& tableTooLargeReported) {
    // 1. Rows and columns: absent or 0 is no table, more than 128 a refused one.
    // 2. The cells must fit the import's cell budget as a whole.
    // 3. Column widths then row heights, from the size lists.
    // 4. Merged ranges from the cells chunk the table names.
    const BlockList& blocks = chunk.blocks;
    const std::uint32_t rows = blockValue(blocks, kRows).value_or(0);
    const std::uint32_t cols = blockValue(blocks, kCols).value_or(0);
    if (rows == 0 || cols == 0) return std::nullopt;
    if (rows > kMaxTableSide || cols > kMaxTableSide) {
        if (!tableTooLargeReported) {
            tableTooLargeReported = true;
            report.add(ReportSeverity::Dropped, "table.tooLarge",
                       "Tables larger than 128 \u00d7 128 cells are not valid Publisher tables and "
                       "were imported as plain text boxes.");
        }
        return std::nullopt;
    }
    if (!budget.takeAll(BudgetCounter::TableCells, std::uint64_t{rows} * cols)) return std::nullopt;

    PubTable table;
    table.rows = rows;
    table.cols = cols;
    std::vector<std::uint32_t> sizes;
    for (const PropertyBlock& list : blockChildren(blocks, kSizes)) {
        for (const PropertyBlock& block : list.children) {
            if (block.id == 2 && block.payload == BlockPayload::Number)
                sizes.push_back(block.value);
        }
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i < cols) {
            table.colWidthsEmu.push_back(sizes[i]);
        } else if (i < std::size_t{cols} + rows) {
            table.rowHeightsEmu.push_back(sizes[i]);
        }
    }
    if (const auto cellsSeq = blockValue(blocks, kCellsChunk)) {
        const auto found = chunks.find(*cellsSeq);
        if (found != chunks.end()) {
            for (const PropertyBlock& range : blockChildren(found->second.blocks, 2)) {
                const auto startRow = blockValue(range.children, 1);
                const auto endRow = blockValue(range.children, 2);
                const auto startCol = blockValue(range.children, 3);
                const auto endCol = blockValue(range.children, 4);
                if (startRow && endRow && startCol && endCol) {
                    table.cells.push_back({*startRow, *endRow, *startCol, *endCol});
                }
            }
        }
    }
    return table;
}

} // namespace pagora::import::pub
