// Telling document pages from the pages Publisher keeps after them when no page sits at the
// scratch origin: what was created together with the publication (up to the page after the
// type-127 chunk) and holds nothing is left out; blank pages a person added stay.
#include <gtest/gtest.h>

#include "import/pub/ContentsStream.h"
#include "tests/import/pub/ContentsBuilder.h"

using namespace pagora::import::pub;
using namespace pagora::import::pub::testing;

namespace {

constexpr std::uint32_t kPagesCreated = 127;

std::vector<PageKind> kinds(const ByteVector& bytes) {
    PubReport report;
    ImportBudget budget(report);
    const PubStructure structure = readPubStructure(bytes, report, budget);
    std::vector<PageKind> out;
    for (const PubPageRecord& page : structure.pages)
        out.push_back(page.kind);
    return out;
}

// Chunk seqs: 0 document, 1 master, 2 first page (one object), 3–4 pages made with the
// publication, 5 the type-127 chunk, 6 the last page made with it, 7 a page added later, 8 its
// object. The page order lists the added page before the ones made with the publication, as
// Publisher does.
ByteVector publication(bool addedPageHasObject) {
    const ByteVector page = num(16, 5);
    return buildContents({
        /* 0 */ {
            kChunkDocument,
            {block(18, 0x88, {num(1, 7560000), num(2, 10692000)}), seqList(2, {1, 2, 7, 3, 4, 6})}},
        /* 1 */ {kChunkPage, {text(14, u"A"), num(16, 3)}},
        /* 2 */ {kChunkPage, {seqList(2, {8}), page, num(13, 1, 0x68)}},
        /* 3 */ {kChunkPage, {page, num(13, 1, 0x68)}},
        /* 4 */ {kChunkPage, {page, num(13, 1, 0x68)}},
        /* 5 */ {kPagesCreated, {}},
        /* 6 */ {kChunkPage, {page, num(13, 1, 0x68)}},
        /* 7 */
        {kChunkPage,
         {addedPageHasObject ? seqList(2, {8}) : seqList(2, {}), page, num(13, 1, 0x68)}},
        /* 8 */ {kChunkShape, {num(170, 1000), num(171, 1000)}},
    });
}

TEST(StructurePages, PagesMadeWithThePublicationAreNotDocumentPages) {
    using enum PageKind;
    EXPECT_EQ(kinds(publication(false)),
              (std::vector<PageKind>{Master, Page, Page, Empty, Empty, Empty}));
    EXPECT_EQ(kinds(publication(true)),
              (std::vector<PageKind>{Master, Page, Page, Empty, Empty, Empty}));
}

TEST(StructurePages, WithoutTheCreationMarkEveryKindFivePageStays) {
    using enum PageKind;
    ByteVector bytes = buildContents({
        {kChunkDocument, {seqList(2, {1, 2, 3})}},
        {kChunkPage, {text(14, u"A"), num(16, 3)}},
        {kChunkPage, {num(16, 5)}},
        {kChunkPage, {num(16, 5)}},
    });
    EXPECT_EQ(kinds(bytes), (std::vector<PageKind>{Master, Page, Page}));
}

} // namespace
