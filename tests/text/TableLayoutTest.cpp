// Table layout: rows growing to their cells' text, spans, vertical alignment inside cells, narrow
// and empty cells, cell keys, fields on masters and pages, and the pass over a whole publication.
// Text is set in the shipped monospaced face at 10 pt (6 pt per character) with exact 12 pt lines
// and no paragraph spacing, so every line break and height is known.
#include <gtest/gtest.h>

#include "TextTestSupport.h"

#include <chrono>

#include "model/NewRecords.h"
#include "model/Structure.h"
#include "model/Utf.h"
#include "text/TableLayout.h"
#include "text/TypesetEngine.h"

namespace pagora::text {
namespace {

using model::Json;

using test::monoRegistry;

// Holds a measured publication and adds stories and items to it. Pages are held as shared
// immutable objects, so place copies a page and swaps the copy in.
class Doc {
public:
    explicit Doc(int pages = 1) : pub(test::measuredPublication(pages)) {}

    // A story of one paragraph per entry.
    void story(const std::string& id, const std::vector<std::u16string>& paragraphs) {
        model::Story s;
        s.id = id;
        std::vector<model::ParagraphPtr> list;
        for (const std::u16string& text : paragraphs)
            list.push_back(std::make_shared<const model::Paragraph>(model::makeParagraph(text)));
        s.paragraphs = model::ParagraphList(list);
        pub.stories.put(id, std::make_shared<const model::Story>(s));
    }

    // A story holding "p. " and a page-number field.
    void folioStory(const std::string& id) {
        model::Paragraph p = model::makeParagraph(u"p. ");
        model::Run field;
        field.text = std::u16string(1, model::FIELD);
        field.field = model::FieldKind::PageNumber;
        // The field is one placeholder unit appended after the "p. " run.
        p.runs.push_back(field);
        model::Story s;
        s.id = id;
        s.paragraphs = model::ParagraphList({std::make_shared<const model::Paragraph>(p)});
        pub.stories.put(id, std::make_shared<const model::Story>(s));
    }

    // A table whose cell (r, c) shows the story id + "_" + r + c (created by the test as needed).
    static model::Item table(const std::string& id, const std::vector<double>& rowHeights,
                             const std::vector<double>& colWidths) {
        model::Item item;
        item.id = id;
        item.type = "table";
        model::TableData data;
        for (double h : rowHeights) {
            data.rows.push_back({h, Json::object()});
            // The item's size is the sum of the declared row heights and column widths, so
            // negative sizes reduce it.
            item.height += h;
        }
        for (double w : colWidths) {
            data.cols.push_back({w, Json::object()});
            item.width += w;
        }
        for (std::size_t r = 0; r < rowHeights.size(); ++r) {
            data.cells.emplace_back();
            for (std::size_t c = 0; c < colWidths.size(); ++c) {
                model::TableCell cell;
                // Every cell points at a story named by cellStory, whether or not that story
                // exists.
                cell.storyId = cellStory(id, static_cast<int>(r), static_cast<int>(c));
                data.cells.back().push_back(cell);
            }
        }
        item.data = std::move(data);
        return item;
    }

    static std::string cellStory(const std::string& tableId, int r, int c) {
        // "t", 1, 2 gives "t_12".
        return tableId + "_" + std::to_string(r) + std::to_string(c);
    }

    void place(int page, const model::Item& item) {
        // Copies the page before adding the item, since the shared page cannot change.
        auto copy = std::make_shared<model::Page>(*pub.pages[static_cast<std::size_t>(page)]);
        copy->items.push_back(std::make_shared<const model::Item>(item));
        pub.pages[static_cast<std::size_t>(page)] = copy;
    }

    model::Publication pub;
};

model::TableCell& cellOf(model::Item& table, int r, int c) {
    // Valid only for items built by Doc::table, whose data is TableData.
    return table.as<model::TableData>()
        ->cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
}

// Lays out the tables of the publication with page fields of a fixed day.
LayoutResult layOut(const model::Publication& pub, LayoutResult result = {}) {
    // A fixed moment, so date fields come out the same on every run.
    const auto day = std::chrono::system_clock::time_point(std::chrono::seconds(1772625600));
    std::vector<FieldValues> pageFields;
    for (std::size_t i = 0; i < pub.pages.size(); ++i)
        pageFields.push_back(pageFieldValues(pub, static_cast<int>(i), day));
    FlowCaches caches;
    layoutPublicationTables(monoRegistry(), pub, pageFields, pageFieldValues(pub, -1, day), caches,
                            result);
    return result;
}

const CellLayout& cellAt(const TableLayout& table, int r, int c) {
    for (const CellLayout& cell : table.cells)
        if (cell.row == r && cell.col == c) return cell;
    // Records the failure but returns an empty static cell, so the test goes on without a dangling
    // reference.
    ADD_FAILURE() << "no cell " << r << "." << c;
    static const CellLayout none;
    return none;
}

// The characters of each line, without trailing spaces.
std::vector<std::string> lineTexts(const model::Publication& pub, const FrameLayout& text) {
    std::vector<std::string> texts;
    // The story must exist; find's result is dereferenced without a check.
    const model::Story& story = **pub.stories.find(text.storyId);
    for (const LineLayout& line : text.lines) {
        const std::u16string all =
            model::paragraphText(*story.paragraphs[static_cast<std::size_t>(line.para)]);
        // line.start and line.end are offsets within the paragraph line.para.
        std::u16string part = all.substr(static_cast<std::size_t>(line.start),
                                         static_cast<std::size_t>(line.end - line.start));
        // A space at a break stays on the line before it, so trailing spaces are dropped before
        // comparing.
        while (!part.empty() && part.back() == u' ')
            part.pop_back();
        texts.push_back(model::utf16ToUtf8(part));
    }
    return texts;
}

using test::runText;

TEST(TableLayout, RowGrowsToItsTallestCellAndNeighboursAlignInIt) {
    Doc doc;
    model::Item table = Doc::table("t", {20}, {60, 60, 60});
    cellOf(table, 0, 0).insets.bottom = 8; // two lines: 3 + 24 + 8 = 35
    cellOf(table, 0, 1).verticalAlign = model::VerticalAlign::Middle;
    cellOf(table, 0, 2).verticalAlign = model::VerticalAlign::Bottom;
    doc.place(0, table);
    doc.story("t_00", {u"w000 w001"}); // 54 pt: wider than the 52 pt text column
    doc.story("t_01", {u"x"});
    doc.story("t_02", {u"y"});
    const LayoutResult result = layOut(doc.pub);
    const TableLayout& layout = result.tables.at("t");

    // 3 top + two 12 pt lines + 8 bottom = 35, which exceeds the declared 20, so the row grows.
    EXPECT_EQ(layout.rowHeights, (std::vector<double>{35}));
    EXPECT_EQ(layout.colWidths, (std::vector<double>{60, 60, 60}));
    ASSERT_EQ(layout.cells.size(), 3u);
    const CellLayout& tall = layout.cells[0];
    EXPECT_EQ(lineTexts(doc.pub, tall.text), (std::vector<std::string>{"w000", "w001"}));
    // The first line starts at the 3 pt top inset, and the second follows 12 pt below.
    EXPECT_DOUBLE_EQ(tall.text.lines[0].top, 3);
    EXPECT_DOUBLE_EQ(tall.text.lines[1].top, 15);

    // Inner height 35 − 6 = 29 leaves 17 pt under one 12 pt line: middle moves it by 8.5, bottom
    // by 17. The whole line moves: glyphs, carets and grapheme boxes with it.
    struct Expect {
        int col;
        double top;
    };
    for (const Expect& e : {Expect{1, 3 + 8.5}, Expect{2, 3 + 17}}) {
        const CellLayout& cell = layout.cells[static_cast<std::size_t>(e.col)];
        SCOPED_TRACE(e.col);
        // The cells sit side by side at x 0, 60 and 120.
        EXPECT_DOUBLE_EQ(cell.x, 60.0 * e.col);
        EXPECT_DOUBLE_EQ(cell.height, 35);
        ASSERT_EQ(cell.text.lines.size(), 1u);
        const LineLayout& line = cell.text.lines[0];
        EXPECT_DOUBLE_EQ(line.top, e.top);
        EXPECT_DOUBLE_EQ(line.x, 4);
        ASSERT_FALSE(line.runs.empty());
        ASSERT_FALSE(line.runs[0].glyphs.empty());
        EXPECT_DOUBLE_EQ(line.runs[0].glyphs[0].y, line.baseline);
        EXPECT_DOUBLE_EQ(line.runs[0].glyphs[0].x, 4);
        ASSERT_FALSE(caretStops(line).empty());
        EXPECT_DOUBLE_EQ(caretStops(line).front().x, 4);
        ASSERT_FALSE(line.graphemes.empty());
        EXPECT_DOUBLE_EQ(line.graphemes.front().left, 4);
        EXPECT_EQ(cell.text.columns, (std::vector<ColumnRect>{{4, 3, 52, 29}}));
        // The content height runs from the top inset to the bottom of the moved line: for the
        // middle cell, 11.5 + 12 − 3 = 20.5.
        EXPECT_DOUBLE_EQ(cell.text.contentHeight, e.top + 12 - 3);
        // Each cell's frame key has the form "t#row.col".
        EXPECT_EQ(cell.text.frameId, cellFrameKey("t", 0, e.col));
        EXPECT_EQ(cell.text.pageId, "page_0");
    }
}

TEST(TableLayout, ACellSpanningRowsGrowsTheLastOfThem) {
    Doc doc;
    model::Item table = Doc::table("t", {20, 20}, {60, 60});
    cellOf(table, 0, 0).rowSpan = 2;
    cellOf(table, 0, 0).insets.top = 3.5;
    // Four lines need 4 × 12 + 3.5 + 3.5 = 55, but the two spanned rows give only 40.
    cellOf(table, 0, 0).insets.bottom = 3.5; // four lines: 48 + 7 = 55
    cellOf(table, 1, 0).merged = true;
    doc.place(0, table);
    doc.story("t_00", {u"w000 w001 w002 w003"});
    doc.story("t_01", {u"a"});
    doc.story("t_11", {u"b"});
    const TableLayout layout = layOut(doc.pub).tables.at("t");

    // Only the last spanned row grows, by 15, from 20 to 35.
    EXPECT_EQ(layout.rowHeights, (std::vector<double>{20, 35}));
    ASSERT_EQ(layout.cells.size(), 3u);
    const CellLayout& spanning = cellAt(layout, 0, 0);
    EXPECT_DOUBLE_EQ(spanning.height, 55);
    EXPECT_EQ(spanning.text.lines.size(), 4u);
    const CellLayout& below = cellAt(layout, 1, 1);
    // The cell below in column 1 starts after row 0 and takes the grown row's 35.
    EXPECT_DOUBLE_EQ(below.y, 20);
    EXPECT_DOUBLE_EQ(below.height, 35);
    EXPECT_DOUBLE_EQ(cellAt(layout, 0, 1).height, 20);
}

TEST(TableLayout, ACellNarrowerThanItsInsetsSetsOneGraphemePerLine) {
    Doc doc;
    model::Item table = Doc::table("t", {10}, {6});
    doc.place(0, table);
    // "e" plus a combining acute accent is one grapheme of two units.
    doc.story("t_00", {u"ab" + std::u16string(u"e\u0301")});
    const TableLayout layout = layOut(doc.pub).tables.at("t");
    const CellLayout& cell = cellAt(layout, 0, 0);
    // 6 pt less 8 pt of side insets would be −2; the text column is held at 1 pt.
    EXPECT_EQ(cell.text.columns.at(0).width, 1);
    EXPECT_EQ(lineTexts(doc.pub, cell.text), (std::vector<std::string>{"a", "b", "e\u0301"}));
    // Three lines of one grapheme each, plus 3 + 3 insets: 42.
    EXPECT_DOUBLE_EQ(layout.rowHeights[0], 3 * 12 + 6);
}

TEST(TableLayout, ACellWithoutItsStoryIsEmptyAndKeepsTheRowMinimum) {
    Doc doc;
    model::Item table = Doc::table("t", {20}, {60});
    // The cell names a story that the publication does not hold.
    cellOf(table, 0, 0).storyId = "deleted";
    doc.place(0, table);
    const LayoutResult result = layOut(doc.pub);
    const TableLayout& layout = result.tables.at("t");
    EXPECT_EQ(layout.rowHeights, (std::vector<double>{20}));
    const FrameLayout& text = cellAt(layout, 0, 0).text;
    EXPECT_EQ(text.frameId, "t#0.0");
    EXPECT_EQ(text.storyId, "deleted");
    EXPECT_TRUE(text.columns.empty());
    EXPECT_TRUE(text.lines.empty());
    EXPECT_EQ(text.start, (model::TextPosition{0, 0}));
    EXPECT_EQ(text.end, (model::TextPosition{0, 0}));
    EXPECT_FALSE(text.overflow);
    EXPECT_EQ(text.contentHeight, 0);
    EXPECT_EQ(text.fontScale, 1);
    // No story layout is added for a story that does not exist.
    EXPECT_FALSE(result.stories.contains("deleted"));
}

TEST(TableLayout, HeaderRowsSpansClippedSpansAndNegativeSizes) {
    // Row 0 is a header whose cell spans all columns. Row 1 starts with a cell spanning five rows
    // (clipped to two) and zero columns (taken as one), then a cell spanning nine columns
    // (clipped to two). Negative sizes count as 0.
    Doc doc;
    // Row 1's −5 and column 1's −10 become 0.
    model::Item table = Doc::table("t", {15, -5, 20}, {50, -10, 40});
    auto* data = table.as<model::TableData>();
    data->headerRows = 1;
    cellOf(table, 0, 0).colSpan = 3;
    cellOf(table, 0, 1).merged = cellOf(table, 0, 2).merged = true;
    cellOf(table, 1, 0).rowSpan = 5;
    cellOf(table, 1, 0).colSpan = 0;
    cellOf(table, 1, 1).colSpan = 9;
    cellOf(table, 1, 2).merged = cellOf(table, 2, 0).merged = true;
    doc.place(0, table);
    for (const char* id : {"t_00", "t_10", "t_11", "t_21", "t_22"})
        doc.story(id, {u"x"});
    const TableLayout layout = layOut(doc.pub).tables.at("t");

    // The column widths are 50, 0 and 40 after the negative one is clamped.
    EXPECT_EQ(layout.colWidths, (std::vector<double>{50, 0, 40}));
    // One 12 pt line and 3 + 3 insets need 18: rows 0 and 1 grow to it, row 2 keeps its 20.
    EXPECT_EQ(layout.rowHeights, (std::vector<double>{18, 18, 20}));
    std::vector<std::pair<int, int>> order;
    for (const CellLayout& cell : layout.cells)
        order.emplace_back(cell.row, cell.col);
    // Cells come out in row order and column order, skipping merged ones.
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}));

    struct Expect {
        int row, col;
        double x, y, width, height, textWidth;
    };
    // The header spans 50 + 0 + 40 = 90 columns wide, leaving 82 of text. Cell 1.0 spans rows 1–2
    // for 18 + 20 = 38. Cell 1.1 spans columns 1–2 for 0 + 40 = 40. Cell 2.1 has a zero width, so
    // its text is held at 1.
    for (const Expect& e : {Expect{0, 0, 0, 0, 90, 18, 82}, Expect{1, 0, 0, 18, 50, 38, 42},
                            Expect{1, 1, 50, 18, 40, 18, 32}, Expect{2, 1, 50, 36, 0, 20, 1},
                            Expect{2, 2, 50, 36, 40, 20, 32}}) {
        SCOPED_TRACE(testing::Message() << e.row << "." << e.col);
        const CellLayout& cell = cellAt(layout, e.row, e.col);
        EXPECT_DOUBLE_EQ(cell.x, e.x);
        EXPECT_DOUBLE_EQ(cell.y, e.y);
        EXPECT_DOUBLE_EQ(cell.width, e.width);
        EXPECT_DOUBLE_EQ(cell.height, e.height);
        ASSERT_EQ(cell.text.columns.size(), 1u);
        EXPECT_DOUBLE_EQ(cell.text.columns[0].width, e.textWidth);
        EXPECT_DOUBLE_EQ(cell.text.columns[0].height, e.height - 6);
    }
}

TEST(TableLayout, FrameLayoutLookupFindsCellKeysAndRejectsMalformedOnes) {
    Doc doc;
    doc.place(0, Doc::table("t", {20, 20}, {40, 40}));
    doc.story("t_11", {u"x"});
    LayoutResult result = layOut(doc.pub);
    // An ordinary frame sits beside the cells, so lookups of cell keys and of plain frame ids can
    // both be checked.
    result.frames["frame"] = FrameLayout{};

    EXPECT_EQ(getFrameLayout(result, "t#1.1"), &cellAt(result.tables.at("t"), 1, 1).text);
    // Cell 0.1 has no story but still has a cell layout to find.
    EXPECT_EQ(getFrameLayout(result, "t#0.1"), &cellAt(result.tables.at("t"), 0, 1).text);
    EXPECT_EQ(getFrameLayout(result, "frame"), &result.frames.at("frame"));
    // Rejected keys: missing or extra parts, signs, leading zeros, blanks, hex, letters, indexes
    // past the table, a number too large to fit, and an unknown or missing table id.
    for (const char* key : {"t#1", "t#1.", "t#.1", "t#1.1.1", "t#a.1", "t#-1.0", "t#+1.0", "t#01.1",
                            "t#1.1 ", "t# 1.1", "t#0x1.1", "t#2.0", "t#0.2",
                            "t#99999999999999999999.0", "u#0.0", "#0.0", "t", ""}) {
        EXPECT_EQ(getFrameLayout(result, key), nullptr) << key;
    }
}

TEST(TableLayout, PageNumberFieldShowsHashOnMastersAndTheFolioOnPages) {
    Doc doc(2);
    model::MasterPage master = model::newMaster("A", "master_a");
    master.items.push_back(std::make_shared<const model::Item>(Doc::table("m", {20}, {80})));
    doc.pub.masters.push_back(std::make_shared<const model::MasterPage>(master));
    doc.place(1, Doc::table("p", {20}, {80}));
    doc.folioStory("m_00");
    doc.folioStory("p_00");
    const LayoutResult result = layOut(doc.pub);
    // On a master there is no page number, so the field shows "#" and the cell has no page id.
    EXPECT_EQ(runText(cellAt(result.tables.at("m"), 0, 0).text), "p. #");
    EXPECT_EQ(cellAt(result.tables.at("m"), 0, 0).text.pageId, std::nullopt);
    // The second page, page_1, shows the folio 2.
    EXPECT_EQ(runText(cellAt(result.tables.at("p"), 0, 0).text), "p. 2");
    EXPECT_EQ(cellAt(result.tables.at("p"), 0, 0).text.pageId, "page_1");
}

TEST(TableLayout, PublicationPassFindsEveryTableAndRegistersCellStories) {
    // Tables inside a group on a page, on a master's right and left sides; one cell story already
    // has a story layout, which stays.
    Doc doc;
    model::Item grouped = Doc::table("g", {20}, {40, 40});
    model::Item group =
        model::newGroup({std::make_shared<const model::Item>(grouped)}, {0, 0, 80, 20});
    doc.place(0, group);
    model::MasterPage master = model::newMaster("A", "master_a");
    master.items.push_back(std::make_shared<const model::Item>(Doc::table("r", {20}, {40})));
    master.left = model::MasterLeftSide{};
    master.left->items.push_back(std::make_shared<const model::Item>(Doc::table("l", {20}, {40})));
    doc.pub.masters.push_back(std::make_shared<const model::MasterPage>(master));
    for (const char* id : {"g_00", "g_01", "r_00", "l_00"})
        doc.story(id, {u"w000 w001"});

    LayoutResult before;
    // A story layout that already exists is kept, with its frame ids and its overflow flag as they
    // were.
    before.stories["g_01"] = StoryLayout{"g_01", {"elsewhere"}, true};
    const LayoutResult result = layOut(doc.pub, before);

    EXPECT_EQ(result.tables.size(), 3u);
    for (const char* id : {"g", "r", "l"})
        EXPECT_TRUE(result.tables.contains(id)) << id;
    struct Expect {
        const char* story;
        std::vector<std::string> frameIds;
        bool overflow;
    };
    for (const Expect& e : {Expect{"g_00", {"g#0.0"}, false}, Expect{"g_01", {"elsewhere"}, true},
                            Expect{"r_00", {"r#0.0"}, false}, Expect{"l_00", {"l#0.0"}, false}}) {
        SCOPED_TRACE(e.story);
        ASSERT_TRUE(result.stories.contains(e.story));
        const StoryLayout& story = result.stories.at(e.story);
        EXPECT_EQ(story.storyId, e.story);
        EXPECT_EQ(story.frameIds, e.frameIds);
        EXPECT_EQ(story.overflow, e.overflow);
    }
    // Each cell's text is complete: both words, one per 32 pt line.
    const FrameLayout* left = getFrameLayout(result, "l#0.0");
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(lineTexts(doc.pub, *left), (std::vector<std::string>{"w000", "w001"}));
    // The end lies after all nine units of the paragraph.
    EXPECT_EQ(left->end, (model::TextPosition{0, 9}));
    // 3 + 2 × 12 + 3 = 30.
    EXPECT_DOUBLE_EQ(result.tables.at("l").rowHeights[0], 30);
}

// The engine's layout pass lays out tables too: cell text is found by its key next to the frames.
TEST(TableLayout, TheEngineLaysOutTablesWithTheFrames) {
    Doc doc;
    doc.place(0, Doc::table("t", {20, 20}, {40, 80}));
    doc.story("t_00", {u"w000 w001"});
    doc.story("t_11", {u"w002"});
    TypesetEngine engine(monoRegistry());
    const LayoutResult result = engine.layout(doc.pub);
    ASSERT_TRUE(result.tables.contains("t"));
    EXPECT_EQ(result.tables.at("t").cells.size(), 4u);
    // Cell text is found by the same key form the frames use.
    const FrameLayout* cell = getFrameLayout(result, cellFrameKey("t", 0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(lineTexts(doc.pub, *cell), (std::vector<std::string>{"w000", "w001"}));
    EXPECT_EQ(result.stories.at("t_11").frameIds, std::vector<std::string>{"t#1.1"});
    // A second pass over the unchanged publication gives the same cell text from the caches.
    const LayoutResult again = engine.layout(doc.pub);
    // The second pass shapes no paragraph again; every preparation comes from the engine's caches.
    EXPECT_EQ(engine.lastStats().paragraphsShaped, 0u);
    EXPECT_TRUE(getFrameLayout(again, "t#0.0")->lines == cell->lines);
}

} // namespace
} // namespace pagora::text
