#include <algorithm>
#include <set>

#include "import/pub/StructureRecords.h"

namespace pagora::import::pub {

namespace {

constexpr std::uint8_t kShapes = 2;
constexpr std::uint8_t kLayout = 3;
constexpr std::uint8_t kOrigin = 5;
constexpr std::uint8_t kMaster = 13;
constexpr std::uint8_t kName = 14;
constexpr std::uint8_t kDescription = 15;
constexpr std::uint8_t kKind = 16;
constexpr std::uint32_t kKindDocumentPage = 5;

PubPageRecord readPage(const Chunk& chunk) {
    const BlockList& blocks = chunk.blocks;
    PubPageRecord page;
    page.seq = chunk.seq;
    page.shapes = seqValues(blockChildren(blocks, kShapes));
    page.masterSeq = blockValue(blocks, kMaster);
    page.name = blockText(blocks, kName).value_or("");
    page.description = blockText(blocks, kDescription).value_or("");
    const BlockList& origin = blockChildren(blocks, kOrigin);
    page.originX = blockSigned(origin, 1);
    page.originY = blockSigned(origin, 2);
    page.layoutSeq = blockValue(blocks, kLayout);
    page.kindValue = blockValue(blocks, kKind);
    return page;
}

// A page whose every object exists, has no width and is an inline object holds the objects
// that sit inline in text.
bool holdsInlineObjects(const PubPageRecord& page,
                        const std::map<std::uint32_t, PubShapeRecord>& shapes) {
    return std::all_of(page.shapes.begin(), page.shapes.end(), [&](std::uint32_t seq) {
        const auto found = shapes.find(seq);
        return found != shapes.end() && !found->second.widthEmu &&
               found->second.inlineObjectId.has_value();
    });
}

} // namespace

const char* pageKindName(PageKind kind) {
    switch (kind) {
    case PageKind::Page:
        return "page";
    case PageKind::Master:
        return "master";
    case PageKind::Inline:
        return "inline";
    case PageKind::Scratch:
        return "scratch";
    case PageKind::Empty:
        return "empty";
    }
    return "page";
}

std::vector<PubPageRecord> readPages(const std::map<std::uint32_t, Chunk>& chunks,
                                     const std::vector<std::uint32_t>& pageOrder,
                                     const std::map<std::uint32_t, PubShapeRecord>& shapes,
                                     PubReport& report) {
    // 1. Pages in the document's page order, then the other page chunks in chunk order; a seq
    //    listed twice counts once.
    // 2. Named pages are masters; with kind values present, unnamed pages that are not document
    //    pages become empty, inline or scratch pages.
    std::vector<PubPageRecord> pages;
    std::set<std::uint32_t> taken;
    for (std::uint32_t seq : pageOrder) {
        const auto found = chunks.find(seq);
        if (found == chunks.end() || found->second.type != kChunkPage) continue;
        if (!taken.insert(seq).second) continue;
        pages.push_back(readPage(found->second));
    }
    for (const auto& [seq, chunk] : chunks) {
        if (chunk.type != kChunkPage || taken.contains(seq)) continue;
        pages.push_back(readPage(chunk));
    }

    const bool kindsKnown = std::any_of(pages.begin(), pages.end(), [](const PubPageRecord& p) {
        return p.kindValue == kKindDocumentPage;
    });
    for (PubPageRecord& page : pages) {
        if (!page.name.empty()) {
            page.kind = PageKind::Master;
        } else if (!kindsKnown || page.kindValue == kKindDocumentPage) {
            page.kind = PageKind::Page;
        } else if (page.shapes.empty()) {
            page.kind = PageKind::Empty;
        } else if (holdsInlineObjects(page, shapes)) {
            page.kind = PageKind::Inline;
        } else {
            page.kind = PageKind::Scratch;
        }
    }
    if (!kindsKnown && !pages.empty()) {
        report.add(ReportSeverity::Approx, "page.kind.heuristic",
                   "Page types could not be identified exactly; every non-master page was "
                   "imported.");
    }
    return pages;
}

} // namespace pagora::import::pub
