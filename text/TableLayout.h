#pragma once
// Table layout: each cell's story flowed into the cell's width, rows grown until every cell's text
// fits, the cells' vertical alignment applied. Tables never break across frames or pages and their
// text never overflows, so each table is laid out once per pass, wherever it is shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/Item.h"
#include "model/Publication.h"
#include "text/FlowStory.h"
#include "text/HbFontRegistry.h"
#include "text/LayoutResult.h"
#include "text/PreparedParagraph.h"

namespace pagora::text {

// Flows the story `storyId` into one column `width` points wide and unbounded in height, with its
// lines at the column's top-left (0, 0); none when the story does not exist.
using CellTextFn =
    std::function<std::optional<FrameLayout>(const std::string& storyId, double width)>;

// Lays out a table item: column widths and minimum row heights from the model (negative as 0),
// spans clipped to the table, rows grown to their cells' text (single-row cells first, then each
// multi-row cell grows its last row), lines moved by the insets and the vertical alignment. Each
// cell's text is keyed `cellFrameKey(tableId, row, col)`; a cell whose story is missing has an
// empty text layout. An item that is not a table gives a layout with only its id.
TableLayout layoutTable(const model::Item& table, const CellTextFn& cellText);

// Lays out every table on the pages and masters (both sides; groups searched), each once: a page's
// table with that page's fields (`pageFields[page index]`), a master's with `masterFields`. Cell
// text flows through `caches` in one column at least 1 pt wide, top-aligned, without obstacles or
// baseline grid. Stores each table in `result.tables` and gives each existing cell story that has
// no story layout yet {story, [cell key], overflow}. Never throws on user text.
void layoutPublicationTables(const HbFontRegistry& registry, const model::Publication& publication,
                             const std::vector<FieldValues>& pageFields,
                             const FieldValues& masterFields, FlowCaches& caches,
                             LayoutResult& result);

} // namespace pagora::text
