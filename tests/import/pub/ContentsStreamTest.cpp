// The document structure stream reader: a built stream that uses every record kind, damage and
// limits, and the per-file results on the Publisher corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "import/pub/ContentsStream.h"
#include "import/pub/PubFile.h"
#include "tests/import/pub/CfbBuilder.h"
#include "tests/import/pub/ContentsBuilder.h"

using namespace pagora::import::pub;
using namespace pagora::import::pub::testing;

namespace {

// Wraps 32-bit numbers in a struct block (id 0, type 0x88). This is the element shape held by the
// 0xA0 lists in the chains, palette, layout and cell records below.
ByteVector entry(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& values) {
    std::vector<ByteVector> parts;
    for (const auto& [id, value] : values)
        parts.push_back(num(id, value));
    return block(0, 0x88, parts);
}

ByteVector sampleContents() {
    // -100 is stored as the unsigned 32-bit value 4294967196, and the reader must give it back as
    // originX -100.
    const auto negative = static_cast<std::uint32_t>(-100);
    return buildContents({
        /* 0 */ {kChunkDocument,
                 {block(18, 0x88, {num(1, 7772400), num(2, 10058400)}), seqList(2, {2, 3})}},
        /* 1 */ {kChunkPage, {text(14, u"A"), text(15, u"Master Page A"), num(16, 3)}},
        /* 2 */
        {kChunkPage,
         {seqList(2, {6, 7}), num(13, 1, 0x68), block(5, 0x88, {num(1, negative), num(2, 200)}),
          num(16, 5), num(3, 12, 0x70)}},
        /* 3 */ {kChunkPage, {seqList(2, {}), num(16, 5), num(13, 1, 0x68)}},
        /* 4 */ {kChunkPage, {seqList(2, {8}), num(16, 3)}},
        /* 5 */ {kChunkPage, {seqList(2, {}), num(16, 3)}},
        /* 6 */
        {kChunkShape,
         {num(39, 7), num(40, 1), num(170, 1000), num(171, 2000), num(53, 1), seqList(71, {7})}},
        /* 7 */ {kChunkShape, {num(39, 7), num(170, 1000), num(171, 2000)}},
        /* 8 */ {kChunkShape, {num(15, 42)}},
        /* 9 */
        {kChunkChains,
         {block(2, 0xA0, {entry({{1, 7}, {2, 2}, {3, 6}}), entry({{1, 7}, {2, 1}, {3, 7}})})}},
        /* 10 */
        {kChunkChains,
         {block(2, 0xA0, {entry({{1, 7}, {2, 0}, {3, 8}}), entry({{1, 9}, {3, 6}})})}},
        /* 11 */
        {kChunkPalette,
         {block(2, 0xA0, {entry({{1, 0x00332211}}), flag(0, 0x78), entry({}), num(0, 5)})}},
        /* 12 */
        {kChunkLayout,
         {block(2, 0xA0,
                {entry({{1, 36}}), entry({{1, 500}}), entry({{1, 36}}), entry({{1, 700}})}),
          num(4, 10), block(3, 0x88, {num(1, 7772400), num(2, 10058400)}), num(8, 100),
          num(9, 50)}},
        /* 13 */
        {kChunkFont,
         {block(2, 0xA0,
                {block(0, 0x88, {text(4, u"Arial"), block(12, 0x80, {ByteVector{1, 2, 3}})}),
                 block(0, 0x88, {text(4, u"Times")}), block(0, 0x88, {num(1, 1)})})}},
        /* 14 */
        {kChunkTable,
         {num(102, 2), num(103, 3),
          block(109, 0xA0,
                {block(0, 0x88, {num(2, 100), num(2, 200), num(2, 300)}),
                 block(0, 0x88, {num(2, 400), num(2, 500)})}),
          num(107, 15)}},
        /* 15 */
        {kChunkCells,
         {block(2, 0xA0,
                {entry({{1, 0}, {2, 1}, {3, 0}, {4, 1}}), entry({{1, 0}, {2, 0}, {3, 2}})})}},
        /* 16 */ {kChunkTable, {num(102, 129), num(103, 2)}},
        /* 17 */ {kChunkTable, {num(102, 2), num(103, 200)}},
        /* 18 */ {kChunkPage, {seqList(2, {6}), num(16, 3)}},
    });
}

// report is declared before budget, which is built from it. read() hands the whole object back
// through a unique_ptr, so it is never moved after budget has been built from the member report.
struct Read {
    PubReport report;
    ImportBudget budget{report};
    PubStructure structure;
};

// Parses with a fresh report and budget, so each call's report entries and remaining counters
// start from nothing.
std::unique_ptr<Read> read(const ByteVector& bytes) {
    auto r = std::make_unique<Read>();
    r->structure = readPubStructure(bytes, r->report, r->budget);
    return r;
}

// Returns the report codes in the order they were added, so tests compare both which codes appear
// and how many times.
std::vector<std::string> codes(const PubReport& report) {
    std::vector<std::string> out;
    for (const auto& e : report.entries())
        out.push_back(e.code);
    return out;
}

} // namespace

TEST(ContentsStream, ReadsEveryRecordKind) {
    const ByteVector bytes = sampleContents();
    const auto r = read(bytes);
    const PubStructure& s = r->structure;
    EXPECT_EQ(s.version, "2002+");
    // 19 chunks, one per spec in sampleContents.
    EXPECT_EQ(s.chunks.size(), 19u);
    EXPECT_EQ(s.pageWidthEmu, 7772400u);
    EXPECT_EQ(s.pageHeightEmu, 10058400u);

    // Pages: the page order first, then the rest in chunk order; kinds from names, kind values
    // and what the pages hold.
    std::vector<std::pair<std::uint32_t, PageKind>> pages;
    for (const auto& p : s.pages)
        pages.emplace_back(p.seq, p.kind);
    // Chunks 1, 4, 5 and 18 all carry kind value 3 and end up as four different kinds. The named
    // chunk 1 is Master, chunk 4 (holding shape 8, which has an inline object id) is Inline, the
    // shapeless chunk 5 is Empty, and chunk 18 (holding shape 6, also on page 2) is Scratch.
    const std::vector<std::pair<std::uint32_t, PageKind>> expectedPages = {
        {2, PageKind::Page},   {3, PageKind::Page},  {1, PageKind::Master},
        {4, PageKind::Inline}, {5, PageKind::Empty}, {18, PageKind::Scratch}};
    EXPECT_EQ(pages, expectedPages);
    const PubPageRecord& first = s.pages[0];
    // Page 2 gets its shape list {6, 7}, its master from field 13, its origin from block 5 and its
    // layout from the type 0x70 field 3.
    EXPECT_EQ(first.shapes, (std::vector<std::uint32_t>{6, 7}));
    EXPECT_EQ(first.masterSeq, 1u);
    EXPECT_EQ(first.originX, -100);
    EXPECT_EQ(first.originY, 200);
    EXPECT_EQ(first.layoutSeq, 12u);
    EXPECT_EQ(s.pages[2].name, "A");
    EXPECT_EQ(s.pages[2].description, "Master Page A");

    const PubShapeRecord& box = s.shapes.at(6);
    EXPECT_EQ(box.textId, 7u);
    // Shape 6 sets chain index 1 in field 40; shape 7 shares text id 7 but has no index field.
    EXPECT_EQ(box.chainIndex, 1u);
    EXPECT_EQ(box.widthEmu, 1000u);
    EXPECT_EQ(box.verticalAlign, 1u);
    EXPECT_EQ(box.wrapAround, (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(s.shapes.at(7).chainIndex, 0u) << "text without an index is first in its chain";
    EXPECT_EQ(s.shapes.at(8).chainIndex, std::nullopt);
    EXPECT_EQ(s.shapes.at(8).inlineObjectId, 42u);

    // Chains sorted by order; the second chains chunk cannot redefine story 7.
    const std::map<std::uint32_t, std::vector<std::uint32_t>> chains = {{7, {7, 6}}, {9, {6}}};
    // Story 7's entries give order 2 to shape 6 and order 1 to shape 7, so sorted by order the
    // chain is {7, 6}. Chunk 10's entry for story 7 (shape 8) is ignored. Story 9's entry has no
    // order field and still yields {6}.
    EXPECT_EQ(s.chains, chains);

    // An empty slot keeps its place; a struct without a value is an empty slot too.
    ASSERT_EQ(s.palette.size(), 3u);
    // 0x00332211 is read low byte first: red 0x11, green 0x22, blue 0x33. The bare num(0, 5) at
    // the end of the list is not a slot, which is why there are 3 slots and not 4.
    EXPECT_EQ(s.palette[0], (PubColor{0x11, 0x22, 0x33}));
    EXPECT_EQ(s.palette[1], std::nullopt);
    EXPECT_EQ(s.palette[2], std::nullopt);

    // The third struct in the font list has no name block and yields no font.
    ASSERT_EQ(s.fonts.size(), 2u);
    EXPECT_EQ(s.fonts[0].name, "Arial");
    // Arial's block 12 carries a 3-byte payload; Times has none.
    ASSERT_TRUE(s.fonts[0].eot.has_value());
    EXPECT_EQ(s.fonts[0].eot->size(), 3u);
    EXPECT_TRUE(s.fonts[0].eot->data() > bytes.data() &&
                s.fonts[0].eot->data() < bytes.data() + bytes.size())
        << "payloads are views into the stream";
    EXPECT_FALSE(s.fonts[1].eot.has_value());

    const PubLayout& layout = s.layouts.at(12);
    // With no guide count fields, the four positions split in half: the first two go to xs and the
    // last two to ys (compare the next test).
    EXPECT_EQ(layout.xs, (std::vector<std::int32_t>{36, 500}));
    EXPECT_EQ(layout.ys, (std::vector<std::int32_t>{36, 700}));
    // Field 4 held 10 and the test expects 20 here; the row gutter had no field and stays 0.
    EXPECT_EQ(layout.colGutterEmu, 20);
    EXPECT_EQ(layout.rowGutterEmu, 0);
    EXPECT_EQ(layout.pageWidthEmu, 7772400u);
    // Fields 8 and 9 give the baseline values in field order.
    EXPECT_EQ(layout.baseline, (std::vector<std::uint32_t>{100, 50}));

    // Shape 14 has 2 in field 102 and 3 in field 103, matching the 2 row heights and 3 column
    // widths taken from the two structs of list 109. Field 107 names chunk 15 as its cells.
    const auto& table = s.shapes.at(14).table;
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->colWidthsEmu, (std::vector<std::uint32_t>{100, 200, 300}));
    EXPECT_EQ(table->rowHeightsEmu, (std::vector<std::uint32_t>{400, 500}));
    // Of chunk 15's two entries, only the one with all four fields becomes a range; the one
    // without field 4 is dropped.
    EXPECT_EQ(table->cells, (std::vector<PubCellRange>{{0, 1, 0, 1}}));
    // Tables 16 (129 and 2) and 17 (2 and 200) are both refused.
    EXPECT_FALSE(s.shapes.at(16).table.has_value());
    EXPECT_FALSE(s.shapes.at(17).table.has_value());
    EXPECT_EQ(codes(r->report), std::vector<std::string>{"table.tooLarge"})
        << "two refused tables, one entry";
    // Only the accepted table's 2 × 3 = 6 cells come out of the 20000-cell budget; the refused
    // tables take none.
    EXPECT_EQ(r->budget.remaining(BudgetCounter::TableCells), 20000u - 6u);
}

// Fields 6 = 1 and 7 = 3 add up to the four positions, so the first position goes to xs and the
// remaining three to ys.
TEST(ContentsStream, LayoutGuideCountsSplitPositionsWhenTheyAddUp) {
    const ByteVector bytes = buildContents(
        {{kChunkLayout,
          {block(2, 0xA0,
                 {entry({{1, 36}}), entry({{1, 500}}), entry({{1, 36}}), entry({{1, 700}})}),
           num(6, 1), num(7, 3)}}});
    const auto r = read(bytes);
    EXPECT_EQ(r->structure.layouts.at(0).xs, (std::vector<std::int32_t>{36}));
    EXPECT_EQ(r->structure.layouts.at(0).ys, (std::vector<std::int32_t>{500, 36, 700}));
}

// With no document chunk there is no page order, so pages come in chunk order. Unnamed pages with
// kind values 0 and 2 both become Page, and this fallback is reported once as page.kind.heuristic.
TEST(ContentsStream, WithoutDocumentPageKindsEveryUnnamedPageIsAPage) {
    const ByteVector bytes = buildContents({{kChunkPage, {seqList(2, {}), num(16, 0)}},
                                            {kChunkPage, {text(14, u"A"), num(16, 3)}},
                                            {kChunkPage, {seqList(2, {}), num(16, 2)}}});
    const auto r = read(bytes);
    ASSERT_EQ(r->structure.pages.size(), 3u);
    EXPECT_EQ(r->structure.pages[0].kind, PageKind::Page);
    EXPECT_EQ(r->structure.pages[1].kind, PageKind::Master);
    EXPECT_EQ(r->structure.pages[2].kind, PageKind::Page);
    EXPECT_EQ(codes(r->report), std::vector<std::string>{"page.kind.heuristic"});
}

// Publisher lists the scratch area and a few empty pages after the document pages in the page
// order, several with the document page kind value. The scratch area sits half a page left of
// and above the document pages; it and the empty pages after it are not document pages.
TEST(ContentsStream, ScratchAreaAndTheEmptyPagesAfterItAreNotDocumentPages) {
    // A4 page size; kOriginX and kOriginY are the origin every document page shares.
    constexpr std::uint32_t kWidth = 7560000;
    constexpr std::uint32_t kHeight = 10692000;
    constexpr std::uint32_t kOriginX = 22858575;
    constexpr std::uint32_t kOriginY = 22852950;
    const auto origin = [](std::uint32_t x, std::uint32_t y) {
        return block(5, 0x88, {num(1, x), num(2, y)});
    };
    // Builds a page chunk with the case's kind value, a master reference in field 13 and the given
    // origin block.
    const auto page = [&](std::uint32_t kind, std::vector<std::uint32_t> shapes,
                          ByteVector at) -> ChunkSpec {
        return {kChunkPage, {seqList(2, shapes), at, num(16, kind), num(13, 1, 0x68)}};
    };
    struct Case {
        const char* name;
        std::uint32_t kind;
        ByteVector scratchOrigin;
        std::vector<std::uint32_t> scratchShapes;
        std::vector<PageKind> kinds; // of seqs 1..7 in page order
        std::vector<std::string> codes;
    };
    const ByteVector home = origin(kOriginX, kOriginY);
    // Half a page left and up: 22858575 - 3780000 = 19078575 and 22852950 - 5346000 = 17506950.
    const ByteVector scratch = origin(kOriginX - kWidth / 2, kOriginY - kHeight / 2);
    // One page width to the right, so in this case no page sits at the scratch position.
    const ByteVector nextSpread = origin(kOriginX + kWidth, kOriginY);
    using enum PageKind;
    // Seq 4 is the page at the case's scratch origin; 3, 5 and 6 are empty pages, and 7 holds
    // shape 10. Page 3 comes before the scratch area and stays Page. Seq 4 becomes Scratch only
    // when it holds a shape. Pages 5 and 6 become Empty, and 7 stays Page because it holds an
    // object.
    const std::vector<Case> cases = {
        {"document kind values",
         5,
         scratch,
         {},
         {Master, Page, Page, Empty, Empty, Empty, Page},
         {}},
        {"objects on the scratch area",
         5,
         scratch,
         {9},
         {Master, Page, Page, Scratch, Empty, Empty, Page},
         {}},
        {"no kind values",
         0,
         scratch,
         {},
         {Master, Page, Page, Empty, Empty, Empty, Page},
         {"page.kind.heuristic"}},
        {"no scratch origin: every page is kept",
         5,
         nextSpread,
         {},
         {Master, Page, Page, Page, Page, Page, Page},
         {}},
    };
    for (const Case& c : cases) {
        // Chunks 8-10 are plain shapes, so pages 2, 4 and 7 can hold objects.
        const ByteVector bytes = buildContents({
            /* 0 */ {kChunkDocument,
                     {block(18, 0x88, {num(1, kWidth), num(2, kHeight)}),
                      seqList(2, {1, 2, 3, 4, 5, 6, 7})}},
            /* 1 */ {kChunkPage, {text(14, u"A"), home, num(16, 3)}},
            /* 2 */ page(c.kind, {8}, home),
            /* 3 */ page(c.kind, {}, home),
            /* 4 */ page(c.kind, c.scratchShapes, c.scratchOrigin),
            /* 5 */ page(c.kind, {}, home),
            /* 6 */ page(c.kind, {}, home),
            /* 7 */ page(c.kind, {10}, home),
            /* 8 */ {kChunkShape, {num(170, 1000), num(171, 1000)}},
            /* 9 */ {kChunkShape, {num(170, 1000), num(171, 1000)}},
            /* 10 */ {kChunkShape, {num(170, 1000), num(171, 1000)}},
        });
        const auto r = read(bytes);
        std::vector<PageKind> kinds;
        for (const PubPageRecord& p : r->structure.pages)
            kinds.push_back(p.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        EXPECT_EQ(codes(r->report), c.codes) << c.name;
    }
    // Without kind values the report says which pages were left out.
    const auto r = read(buildContents({
        {kChunkDocument, {block(18, 0x88, {num(1, kWidth), num(2, kHeight)}), seqList(2, {1, 2})}},
        page(0, {}, home),
        page(0, {}, scratch),
    }));
    // Both pages have kind value 0; the single report entry must name the scratch area.
    ASSERT_EQ(r->report.entries().size(), 1u);
    EXPECT_NE(r->report.entries()[0].message.find("scratch area"), std::string::npos);
}

// Each damaged stream gives a contents.damaged entry instead of a throw, keeps as many chunks as
// could be read, and reports a version only where the case expects one.
TEST(ContentsStream, DamageIsReportedAndTheReadablePartKept) {
    struct Case {
        const char* name;
        ByteVector bytes;
        std::vector<std::string> codes;
        std::size_t chunks;
        bool version;
    };
    ByteVector tooShort = {0xE8, 0xAC, 0x2C, 0x00};
    // The signature padded to 29 bytes. The trailer offset at bytes 26-29 needs 30 bytes, so the
    // reader gets neither chunks nor a version.
    tooShort.resize(29, 0);
    ByteVector badTrailer = sampleContents();
    // Setting the lowest and highest bytes of the trailer offset makes it at least 0x7F000000 =
    // 2130706432, far past the end of the stream.
    badTrailer[26] = 0xF0;
    badTrailer[29] = 0x7F;
    // The last chunk's length claims more than the stream holds: it is cut at the trailer, and
    // its blocks run into the trailer's bytes.
    ByteVector overrun =
        buildContents({{kChunkShape, {num(39, 1)}}, {kChunkShape, {block(1, 0x88, {num(1, 1)})}}});
    // Chunk 1 starts right after chunk 0 (4-byte length + one 6-byte block); make its only
    // block's length run past the chunk.
    overrun[32 + 10 + 4 + 2] = 0x40;
    // A stream whose trailer lists no chunks is also reported as damaged, although its version is
    // read.
    ByteVector noChunks = buildContents({});
    // In the overrun case the byte written is at 32 + 10 + 4 + 2 = 48, the low byte of the block's
    // length. It goes from 10 (a four-byte length plus the six-byte num) to 64, while chunk 1 is
    // only 16 bytes long.
    const std::vector<Case> cases = {
        {"29 bytes", tooShort, {"contents.damaged"}, 0, false},
        {"trailer past the end", badTrailer, {"contents.damaged"}, 0, true},
        {"block past its chunk", overrun, {"contents.damaged"}, 2, true},
        {"no chunks", noChunks, {"contents.damaged"}, 0, true},
    };
    for (const Case& c : cases) {
        const auto r = read(c.bytes);
        EXPECT_EQ(codes(r->report), c.codes) << c.name;
        EXPECT_EQ(r->structure.chunks.size(), c.chunks) << c.name;
        EXPECT_EQ(r->structure.version.has_value(), c.version) << c.name;
    }
    // Reads overrun again to inspect the partial result: chunk 0 still gives shape 0 its text id,
    // and the damage entry has Approx severity.
    const auto r = read(overrun);
    EXPECT_EQ(r->structure.shapes.at(0).textId, 1u) << "the chunk before the damage is whole";
    EXPECT_EQ(r->report.entries()[0].severity, ReportSeverity::Approx);
}

TEST(ContentsStream, BoundsNestingAndBlockCount) {
    // 40 nested structs: the reader stops descending at 24 levels without failing.
    ByteVector nested = num(1, 1);
    // Each pass wraps the previous block in another struct, giving 40 levels around num(1, 1).
    for (int i = 0; i < 40; ++i)
        nested = block(2, 0x88, {nested});
    // num(39, 5) follows the nested block, so reading its text id shows that reading continues
    // after the depth cut.
    const auto deep = read(buildContents({{kChunkShape, {nested, num(39, 5)}}}));
    EXPECT_EQ(deep->structure.shapes.at(0).textId, 5u);
    int depth = 0;
    // Follows the first child until it reaches a block with no children; the number of steps must
    // equal kMaxBlockNesting.
    for (const PropertyBlock* b = &deep->structure.chunks.at(0).blocks[0]; !b->children.empty();
         b = &b->children[0]) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxBlockNesting);

    // More blocks than the limit: the rest is skipped and reported once.
    std::vector<ByteVector> flags(kMaxBlocks + 10, flag(0, 0x00));
    // kMaxBlocks + 10 bare flags in one chunk exceed the limit by 10, and the excess is reported
    // once.
    const auto many = read(buildContents({{kChunkShape, flags}}));
    EXPECT_EQ(codes(many->report), std::vector<std::string>{"contents.tooMany"});
}

// Per corpus file (see corpora/pub/SOURCES.md): document pages, page size and the text chains,
// as the files' document structure gives them.
struct CorpusStructure {
    const char* file;
    // The count of pages whose kind is Page, as opposed to Master, Empty or Scratch.
    std::size_t documentPages;
    std::uint32_t widthEmu;
    std::uint32_t heightEmu;
    std::size_t masters;
    // The number of stories in the chains map, not the number of boxes.
    std::size_t chains;
    std::size_t fonts;
};

class PubCorpusStructure : public ::testing::TestWithParam<CorpusStructure> {};

// Goes through openPubFile, so the compound file and required-stream checks run before the
// structure is read.
TEST_P(PubCorpusStructure, GivesPagesPageSizeAndChains) {
    const CorpusStructure& c = GetParam();
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / c.file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    PubReport report;
    ImportBudget budget(report);
    const PubFile file = openPubFile(bytes, report, budget);
    const PubStructure& s = file.structure;
    std::size_t pages = 0, masters = 0;
    for (const auto& p : s.pages) {
        // The comparison's bool adds 1 or 0.
        pages += p.kind == PageKind::Page;
        masters += p.kind == PageKind::Master;
        // Only pages without objects are ever left out.
        if (!p.shapes.empty()) {
            EXPECT_NE(p.kind, PageKind::Empty) << p.seq;
        }
    }
    EXPECT_EQ(pages, c.documentPages);
    EXPECT_EQ(masters, c.masters);
    EXPECT_EQ(s.pageWidthEmu, c.widthEmu);
    EXPECT_EQ(s.pageHeightEmu, c.heightEmu);
    EXPECT_EQ(s.chains.size(), c.chains);
    EXPECT_EQ(s.fonts.size(), c.fonts);
    // Every box of a chain is a shape of the structure.
    for (const auto& [story, seqs] : s.chains) {
        for (std::uint32_t seq : seqs)
            EXPECT_TRUE(s.shapes.contains(seq)) << story << " " << seq;
    }
    // No corpus file may produce a damage entry.
    EXPECT_FALSE(report.has("contents.damaged"));
}

// A4 is 7560000 × 10692000 EMU, US Letter 7772400 × 10058400. Every file's page order ends with
// the scratch area and three or four empty pages; the document pages are the ones before them
// (Sample*.pub: two, as the extracted text beside them shows; metadata.pub: one blank page).
INSTANTIATE_TEST_SUITE_P(
    Corpus, PubCorpusStructure,
    ::testing::Values(
        CorpusStructure{"apache-poi/51318.pub", 1, 7772400, 10058400, 1, 2, 1},
        CorpusStructure{"apache-poi/LinkAt0And10.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/LinkAt10.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/LinkAt10And20And30.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/LinkAt10And20And30And40.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/LinkAt10Longer.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/LinkAt20.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"apache-poi/Sample.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample2.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample3.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample3_2010.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample4.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample4_2010.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Sample_2010.pub", 2, 7560000, 10692000, 1, 5, 2},
        CorpusStructure{"apache-poi/Simple.pub", 1, 7560000, 10692000, 1, 2, 1},
        CorpusStructure{"libmspub-test/10.0/tables.pub", 1, 7772400, 10058400, 1, 0, 1},
        CorpusStructure{"libmspub-test/11.0/metadata.pub", 1, 7772400, 10058400, 1, 0, 0},
        CorpusStructure{"libmspub-test/11.0/tables.pub", 1, 7772400, 10058400, 1, 0, 1},
        CorpusStructure{"libmspub-test/12.0/REG-TXT1-pub97-to-pub2007-with-pub2007.pub", 1, 7772400,
                        10058400, 1, 1, 3},
        CorpusStructure{"libmspub-test/12.0/fonts.pub", 1, 7560000, 10692000, 1, 1, 1},
        CorpusStructure{"libmspub-test/14.0/REG-TXT1-pub2010.pub", 1, 7772400, 10058400, 1, 1, 3},
        CorpusStructure{"libmspub-test/14.0/metadata.pub", 1, 7772400, 10058400, 1, 0, 0}));

// Files the importer must refuse, each with its message and kind.
struct CorpusRefusal {
    const char* file;
    PubFormatErrorKind kind;
    const char* message;
};

class PubCorpusRefusals : public ::testing::TestWithParam<CorpusRefusal> {};

TEST_P(PubCorpusRefusals, RefusesWithTheMessageOfItsKind) {
    const CorpusRefusal& c = GetParam();
    std::ifstream in(std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / c.file, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    PubReport report;
    ImportBudget budget(report);
    try {
        (void)openPubFile(bytes, report, budget);
        FAIL() << c.file << " was not refused";
    } catch (const PubFormatError& error) {
        EXPECT_EQ(error.kind(), c.kind) << c.file;
        EXPECT_STREQ(error.what(), c.message) << c.file;
        // The kind must also be recoverable from the message text alone, and must match.
        EXPECT_EQ(pubFormatErrorKind(error.what()), c.kind);
    }
}

// The one message shared by every too-old file in the table below.
constexpr const char* kTooOld = "This file was saved by Publisher 2000 or earlier, which is not "
                                "supported. Open it in a newer Publisher and save it again.";
constexpr const char* kNotCompound = "Not a Microsoft Publisher file (not a compound document).";

INSTANTIATE_TEST_SUITE_P(
    Corpus, PubCorpusRefusals,
    ::testing::Values(
        CorpusRefusal{"apache-poi/Sample98.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"apache-poi/Sample2000.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/2.0/empty3.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/3.0/tablev3.PUB", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/8.0/test97.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/8.5/wizard98.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/9.0/langs.pub", PubFormatErrorKind::TooOld, kTooOld},
        CorpusRefusal{"libmspub-test/1.0/CALEND1.PUB", PubFormatErrorKind::NotPub, kNotCompound},
        CorpusRefusal{"libmspub-test/1.0/EMPTY1.PUB", PubFormatErrorKind::NotPub, kNotCompound},
        CorpusRefusal{
            "apache-poi/clusterfuzz-testcase-minimized-POIHPBFFuzzer-4701121678278656.pub",
            PubFormatErrorKind::NotPub,
            "Not a Publisher 2003+ file (no 'Quill/QuillSub/CONTENTS' stream)."}));

TEST(PubFile, RefusesBuiltFilesWithTheMessageOfTheirDefect) {
    // One page chunk with kind value 5; the well-formed file at the end opens with exactly this
    // one page.
    const ByteVector structure = buildContents({{kChunkPage, {num(16, 5)}}});
    // 29 bytes, too short to hold the trailer offset, as in the damage test.
    ByteVector tooShort = {0xE8, 0xAC, 0x2C, 0x00};
    tooShort.resize(29, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
        PubFormatErrorKind kind;
    };
    BuiltCfb brokenContents = buildCompoundFile(
        {{"Contents", patternBytes(5000)}, {"Quill/QuillSub/CONTENTS", patternBytes(10)}});
    // Breaks the Contents chain, so the refusal is Damaged, with the stream name placed before the
    // CfbError text.
    brokenContents.setFatEntry(brokenContents.streamStart.at("Contents"), 0x7FFFFFF0);
    BuiltCfb brokenDirectory = buildCompoundFile({{"Contents", structure}});
    // Entry offset 72 is a sibling link; pointing Contents at itself gives a cycle in the
    // directory tree.
    brokenDirectory.setEntryField("Contents", 72, brokenDirectory.entryIndex.at("Contents"));
    const std::vector<Case> cases = {
        {"zip named .pub",
         {'P', 'K', 3, 4, 0, 0},
         "Not a Microsoft Publisher file (not a compound document).",
         PubFormatErrorKind::NotPub},
        {"word document", buildCompoundFile({{"WordDocument", patternBytes(100)}}).bytes,
         "Not a Publisher 2003+ file (no 'Contents' stream).", PubFormatErrorKind::NotPub},
        {"publisher 98", buildCompoundFile({{"Contents", {0xE8, 0xAC, 0x22, 0x00, 1, 2}}}).bytes,
         "This file was saved by Publisher 2000 or earlier, which is not supported. Open it in a "
         "newer Publisher and save it again.",
         PubFormatErrorKind::TooOld},
        {"structure too short", buildCompoundFile({{"Contents", tooShort}}).bytes,
         "Not a Publisher 2003+ file (unrecognised document structure).",
         PubFormatErrorKind::NotPub},
        {"no text stream", buildCompoundFile({{"Contents", structure}}).bytes,
         "Not a Publisher 2003+ file (no 'Quill/QuillSub/CONTENTS' stream).",
         PubFormatErrorKind::NotPub},
        {"broken Contents chain", brokenContents.bytes,
         "The file is damaged (Contents): Contents: sector 2147483632 out of range",
         PubFormatErrorKind::Damaged},
        {"broken directory", brokenDirectory.bytes, "The file is damaged: Cycle in directory tree",
         PubFormatErrorKind::Damaged},
    };
    for (const Case& c : cases) {
        PubReport report;
        ImportBudget budget(report);
        try {
            (void)openPubFile(c.bytes, report, budget);
            ADD_FAILURE() << c.name << " was not refused";
        } catch (const PubFormatError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.name;
            EXPECT_EQ(error.kind(), c.kind) << c.name;
        }
    }
    // A well-formed file opens and charges its two required streams to the byte budget.
    PubReport report;
    ImportBudget budget(report);
    const BuiltCfb good =
        buildCompoundFile({{"Contents", structure}, {"Quill/QuillSub/CONTENTS", patternBytes(10)}});
    const PubFile file = openPubFile(good.bytes, report, budget);
    EXPECT_EQ(file.structure.pages.size(), 1u);
    // 536870912 is 2^29 bytes. The budget shrinks by exactly the Contents structure's size plus
    // the 10-byte text stream.
    EXPECT_EQ(budget.remaining(BudgetCounter::DecodedBytes), 536870912u - structure.size() - 10u);
}

// Shapes starts at 49990 + 10 = 50000. take grants what is left: 10 of the 20 asked, then 0 of 5.
// takeAll is all or nothing: 20001 fails and takes nothing, since 20000 still succeeds afterwards.
// Shapes ran short twice but is reported once.
TEST(ImportBudget, GrantsWhatIsLeftAndReportsEachCounterOnce) {
    PubReport report;
    ImportBudget budget(report);
    EXPECT_EQ(budget.take(BudgetCounter::Shapes, 49990), 49990u);
    EXPECT_EQ(budget.take(BudgetCounter::Shapes, 20), 10u);
    EXPECT_EQ(budget.take(BudgetCounter::Shapes, 5), 0u);
    EXPECT_FALSE(budget.takeAll(BudgetCounter::TableCells, 20001));
    EXPECT_TRUE(budget.takeAll(BudgetCounter::TableCells, 20000));
    EXPECT_EQ(budget.remaining(BudgetCounter::TableCells), 0u);
    EXPECT_EQ(codes(report), (std::vector<std::string>{"limits.shapes", "limits.tableCells"}));
}
