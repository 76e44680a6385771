#include "text/TableLayout.h"

#include <algorithm>
#include <memory>

#include "model/Structure.h"

namespace pagora::text {
namespace {

// A cell's text flows in a column far taller than any page, so it never overflows; finite so that
// sums stay exact. The same height frame flow uses for an unbounded column.
constexpr double kCellColumnHeight = 10'000'000;
// The narrowest text column a cell gets, so that text in a cell narrower than its insets still
// lays out (one grapheme per line) instead of vanishing.
constexpr double kMinTextWidth = 1;

// Negative (and undefined) model lengths count as 0.
double nonNegative(double value) {
    return std::max(0.0, value);
}

// Moves a line by (dx, dy) with everything drawn and measured on it.
void translateLine(LineLayout& line, double dx, double dy) {
    line.x += dx;
    line.top += dy;
    line.baseline += dy;
    for (GlyphRun& run : line.runs)
        for (PositionedGlyph& glyph : run.glyphs) {
            glyph.x += dx;
            glyph.y += dy;
        }
    for (Decoration& decoration : line.decorations) {
        decoration.x += dx;
        decoration.y += dy;
    }
    if (line.startCaretX) *line.startCaretX += dx;
    for (GraphemeBox& box : line.graphemes) {
        box.left += dx;
        box.right += dx;
    }
}

// A cell that is not merged, with its clipped spans and flowed text.
struct CellWork {
    int row = 0;
    int col = 0;
    int rowSpan = 1;
    int colSpan = 1;
    const model::TableCell* cell = nullptr;
    double textWidth = 0;
    std::optional<FrameLayout> text; // none when the story is missing
    double needed = 0;               // content height plus the vertical insets
};

// The text layout of a cell whose story does not exist.
FrameLayout emptyCellText(const std::string& key, const std::string& storyId) {
    FrameLayout text;
    text.frameId = key;
    text.storyId = storyId;
    return text;
}

} // namespace

TableLayout layoutTable(const model::Item& table, const CellTextFn& cellText) {
    // 1. Column widths and minimum row heights from the model, negative ones as 0; column x
    //    positions are the running sums of the widths.
    // 2. For each cell that is not merged, row-major: clip its spans to the table, flow its story
    //    at max(1, spanned width − horizontal insets) and note the height it needs.
    // 3. Rows grow: each single-row cell's row to its needed height; then each multi-row cell
    //    grows its last row by what the spanned rows lack.
    // 4. Row y positions are the running sums of the final heights.
    // 5. Each cell's text moves by its insets and, for middle or bottom alignment, down into the
    //    free space of its spanned height; its column becomes the cell's inner box.
    TableLayout layout;
    layout.tableId = table.id;
    const auto* data = table.as<model::TableData>();
    if (!data) return layout;
    const int rows = static_cast<int>(data->rows.size());
    const int cols = static_cast<int>(data->cols.size());

    layout.colWidths.reserve(data->cols.size());
    std::vector<double> colX{0};
    for (const model::TableColumn& column : data->cols) {
        layout.colWidths.push_back(nonNegative(column.width));
        colX.push_back(colX.back() + layout.colWidths.back());
    }
    layout.rowHeights.reserve(data->rows.size());
    for (const model::TableRow& row : data->rows)
        layout.rowHeights.push_back(nonNegative(row.height));

    std::vector<CellWork> work;
    for (int r = 0; r < rows && r < static_cast<int>(data->cells.size()); ++r) {
        const auto& cellRow = data->cells[static_cast<std::size_t>(r)];
        for (int c = 0; c < cols && c < static_cast<int>(cellRow.size()); ++c) {
            const model::TableCell& cell = cellRow[static_cast<std::size_t>(c)];
            if (cell.merged) continue;
            CellWork w;
            w.row = r;
            w.col = c;
            w.rowSpan = std::clamp(cell.rowSpan, 1, rows - r);
            w.colSpan = std::clamp(cell.colSpan, 1, cols - c);
            w.cell = &cell;
            const double width =
                colX[static_cast<std::size_t>(c + w.colSpan)] - colX[static_cast<std::size_t>(c)];
            w.textWidth = std::max(kMinTextWidth, width - cell.insets.left - cell.insets.right);
            if (cellText) w.text = cellText(cell.storyId, w.textWidth);
            w.needed = (w.text ? w.text->contentHeight : 0) + cell.insets.top + cell.insets.bottom;
            work.push_back(std::move(w));
        }
    }

    for (const CellWork& w : work)
        if (w.rowSpan == 1) {
            double& height = layout.rowHeights[static_cast<std::size_t>(w.row)];
            height = std::max(height, w.needed);
        }
    for (const CellWork& w : work) {
        if (w.rowSpan == 1) continue;
        double spanned = 0;
        for (int r = w.row; r < w.row + w.rowSpan; ++r)
            spanned += layout.rowHeights[static_cast<std::size_t>(r)];
        if (w.needed > spanned)
            layout.rowHeights[static_cast<std::size_t>(w.row + w.rowSpan - 1)] +=
                w.needed - spanned;
    }

    std::vector<double> rowY{0};
    for (double height : layout.rowHeights)
        rowY.push_back(rowY.back() + height);

    layout.cells.reserve(work.size());
    for (CellWork& w : work) {
        const model::TableCell& cell = *w.cell;
        const model::Insets& in = cell.insets;
        CellLayout out;
        out.row = w.row;
        out.col = w.col;
        out.x = colX[static_cast<std::size_t>(w.col)];
        out.y = rowY[static_cast<std::size_t>(w.row)];
        out.width = colX[static_cast<std::size_t>(w.col + w.colSpan)] - out.x;
        out.height = rowY[static_cast<std::size_t>(w.row + w.rowSpan)] - out.y;
        const std::string key = cellFrameKey(table.id, w.row, w.col);
        if (!w.text) {
            out.text = emptyCellText(key, cell.storyId);
            layout.cells.push_back(std::move(out));
            continue;
        }
        FrameLayout& text = *w.text;
        const double inner = std::max(0.0, out.height - in.top - in.bottom);
        const double free = inner - text.contentHeight;
        double shift = 0;
        if (free > 0 && cell.verticalAlign == model::VerticalAlign::Middle) shift = free / 2;
        if (free > 0 && cell.verticalAlign == model::VerticalAlign::Bottom) shift = free;
        const double dx = in.left;
        const double dy = in.top + shift;
        if (dx != 0 || dy != 0) {
            for (std::size_t i = 0; i < text.lines.size(); ++i) {
                LineLayout moved = text.lines[i];
                translateLine(moved, dx, dy);
                text.lines.replace(i, std::make_shared<const LineLayout>(std::move(moved)));
            }
        }
        text.frameId = key;
        text.storyId = cell.storyId;
        text.columns = {ColumnRect{in.left, in.top, w.textWidth, inner}};
        text.contentHeight = 0;
        for (const LineLayout& line : text.lines)
            text.contentHeight = std::max(text.contentHeight, line.top + line.height - in.top);
        out.text = std::move(text);
        layout.cells.push_back(std::move(out));
    }
    return layout;
}

void layoutPublicationTables(const HbFontRegistry& registry, const model::Publication& publication,
                             const std::vector<FieldValues>& pageFields,
                             const FieldValues& masterFields, FlowCaches& caches,
                             LayoutResult& result) {
    // 1. Walk the items of every page, then of every master and its left side, groups included.
    // 2. Lay out each table found (once per id) with the fields of its page, or the master's.
    // 3. Store the table; give its existing cell stories a story layout unless they have one.
    const auto layoutOne = [&](const model::Item& item, const FieldValues& fields,
                               const std::optional<std::string>& pageId) {
        if (result.tables.contains(item.id)) return;
        const CellTextFn cellText = [&](const std::string& storyId,
                                        double width) -> std::optional<FrameLayout> {
            const model::StoryPtr* story = publication.stories.find(storyId);
            if (!story || !*story) return std::nullopt;
            FrameInput input;
            input.storyId = storyId;
            input.fields = fields;
            input.pageId = pageId;
            input.columns.push_back({0, 0, std::max(kMinTextWidth, width), kCellColumnHeight, {}});
            StoryFlow flow = flowStory(registry, publication, **story, {input}, 1, caches);
            if (flow.frames.empty()) return std::nullopt;
            return std::move(flow.frames.front());
        };
        TableLayout table = layoutTable(item, cellText);
        for (const CellLayout& cell : table.cells) {
            const std::string& storyId = cell.text.storyId;
            if (!publication.stories.contains(storyId) || result.stories.contains(storyId))
                continue;
            result.stories.emplace(storyId,
                                   StoryLayout{storyId, {cell.text.frameId}, cell.text.overflow});
        }
        result.tables.emplace(item.id, std::move(table));
    };
    const auto walk = [&](const model::ItemList& items, const FieldValues& fields,
                          const std::optional<std::string>& pageId) {
        model::walkItems(items, [&](const model::ItemPtr& item, const model::ItemList&, int,
                                    const std::vector<model::ItemPtr>&) {
            if (item && item->as<model::TableData>()) layoutOne(*item, fields, pageId);
            return false;
        });
    };

    const FieldValues noFields;
    for (std::size_t i = 0; i < publication.pages.size(); ++i) {
        if (!publication.pages[i]) continue;
        const model::Page& page = *publication.pages[i];
        walk(page.items, i < pageFields.size() ? pageFields[i] : noFields, page.id);
    }
    for (const model::MasterPagePtr& master : publication.masters) {
        if (!master) continue;
        walk(master->items, masterFields, std::nullopt);
        if (master->left) walk(master->left->items, masterFields, std::nullopt);
    }
}

} // namespace pagora::text
