/*
 * Resolves layout keys to laid-out frames and table cells. Cell keys are built by `cellFrameKey`
 * and split back by `parseCellKey`. `getFrameLayout` looks in the frames map first, then treats
 * the key as a cell key and binary-searches that table's cells.
 */
#include "text/LayoutResult.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace pagora::text {
namespace {

// The non-negative decimal number that is all of `digits`, without sign or leading zeros (as
// `cellFrameKey` writes it), or none.
std::optional<int> parseIndex(std::string_view digits) {
    // Leading zeros are rejected so only `cellFrameKey`'s spelling matches: "t#07.1" yields none
    // rather than row 7.
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    // `from_chars` would accept a leading '-', so digits are checked first; a value past int's
    // range still fails in `from_chars`.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<CellKey> parseCellKey(std::string_view key) {
    // The last '#' splits, so a table id may itself contain '#': "a#b#2.3" gives table "a#b", row
    // 2, col 3. A '#' at 0 would leave an empty id.
    const std::size_t hash = key.rfind('#');
    if (hash == std::string_view::npos || hash == 0) return std::nullopt;
    const std::string_view position = key.substr(hash + 1);
    // The first '.' splits, so "1.2.3" leaves "2.3" as the column, which `parseIndex` rejects.
    const std::size_t dot = position.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto row = parseIndex(position.substr(0, dot));
    const auto col = parseIndex(position.substr(dot + 1));
    if (!row || !col) return std::nullopt;
    return CellKey{key.substr(0, hash), *row, *col};
}

std::string frameLayoutKey(std::string_view frameId, std::string_view pageId) {
    return std::string(pageId) + "/" + std::string(frameId);
}

std::string cellFrameKey(std::string_view tableId, int row, int col) {
    return std::string(tableId) + "#" + std::to_string(row) + "." + std::to_string(col);
}

const CellLayout* getCellLayout(const LayoutResult& layout, std::string_view key) {
    const auto cellKey = parseCellKey(key);
    if (!cellKey) return nullptr;
    const auto table = layout.tables.find(cellKey->tableId);
    if (table == layout.tables.end()) return nullptr;
    // Cells are kept in row-major order.
    const std::vector<CellLayout>& cells = table->second.cells;
    // Finds the first cell not before (row, col). Merged cells are absent, so the match must be
    // checked.
    const auto cell = std::lower_bound(
        cells.begin(), cells.end(), *cellKey, [](const CellLayout& c, const CellKey& k) {
            return c.row < k.row || (c.row == k.row && c.col < k.col);
        });
    if (cell == cells.end() || cell->row != cellKey->row || cell->col != cellKey->col)
        return nullptr;
    return &*cell;
}

const FrameLayout* getFrameLayout(const LayoutResult& layout, std::string_view key) {
    // A frame stored under a key shaped like a cell key wins over the cell.
    if (auto found = layout.frames.find(key); found != layout.frames.end()) return &found->second;
    const CellLayout* cell = getCellLayout(layout, key);
    return cell ? &cell->text : nullptr;
}

} // namespace pagora::text
