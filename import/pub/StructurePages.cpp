#include <algorithm>
#include <cstdlib>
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
// A chunk type Publisher writes once, while it creates the pages that come with every
// publication (after the first document page, before any page a person adds).
constexpr std::uint32_t kChunkPagesCreated = 127;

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

// The scratch area's origin lies half a page width left of and half a page height above the
// origin the document pages share; every Publisher file seen (A4 and US Letter, 2002 to 2010
// writers) places it exactly there. One EMU of slack absorbs the rounding of odd page sizes.
bool isScratchOrigin(const PubPageRecord& page, const PubPageRecord& firstPage,
                     const PageSizeEmu& size) {
    if (!page.originX || !page.originY || !firstPage.originX || !firstPage.originY) return false;
    const std::int64_t dx =
        2 * (std::int64_t{*firstPage.originX} - std::int64_t{*page.originX}) - size.width;
    const std::int64_t dy =
        2 * (std::int64_t{*firstPage.originY} - std::int64_t{*page.originY}) - size.height;
    return std::abs(dx) <= 2 && std::abs(dy) <= 2;
}

// The kind of an unnamed page that is not a document page.
PageKind otherPageKind(const PubPageRecord& page,
                       const std::map<std::uint32_t, PubShapeRecord>& shapes) {
    if (page.shapes.empty()) return PageKind::Empty;
    if (holdsInlineObjects(page, shapes)) return PageKind::Inline;
    return PageKind::Scratch;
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
                                     const std::optional<PageSizeEmu>& pageSize,
                                     PubReport& report) {
    // 1. Pages in the document's page order, then the other page chunks in chunk order; a seq
    //    listed twice counts once.
    // 2. Named pages are masters. With kind values present, kind value 5 marks the candidate
    //    document pages; without them every unnamed page is a candidate.
    // 3. The page order ends with the scratch area and the empty pages Publisher creates with
    //    every publication, several of which carry kind value 5 as well. The scratch area is
    //    the first unnamed page after the first document page that sits at the scratch origin;
    //    it and every later page without objects are not document pages. Pages with objects
    //    after it stay document pages, so nothing that holds objects is lost.
    // 4. Unnamed pages that are not document pages become empty, inline or scratch pages.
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
    const auto isCandidate = [&](const PubPageRecord& page) {
        return page.name.empty() && (!kindsKnown || page.kindValue == kKindDocumentPage);
    };

    std::size_t scratchIndex = pages.size();
    const auto first = std::find_if(pages.begin(), pages.end(), isCandidate);
    if (pageSize && first != pages.end()) {
        for (auto it = std::next(first); it != pages.end(); ++it) {
            if (it->name.empty() && isScratchOrigin(*it, *first, *pageSize)) {
                scratchIndex = static_cast<std::size_t>(it - pages.begin());
                break;
            }
        }
    }

    // 5. Without a page at the scratch origin, the pages Publisher creates with every
    //    publication are told by when they were made: their chunks follow the first document
    //    page's and end with the first page chunk after the type-127 chunk, while every page a
    //    person adds later has a higher seq. The trailing run of the page order that holds no
    //    objects and was made in that span is not part of the document; a blank page a person
    //    added stays.
    if (scratchIndex == pages.size() && first != pages.end()) {
        const auto marker = std::find_if(chunks.begin(), chunks.end(), [](const auto& entry) {
            return entry.second.type == kChunkPagesCreated;
        });
        if (marker != chunks.end()) {
            std::uint32_t limit = marker->first;
            for (auto it = std::next(marker); it != chunks.end(); ++it) {
                if (it->second.type == kChunkPage) {
                    limit = it->first;
                    break;
                }
            }
            const std::uint32_t firstSeq = first->seq;
            const auto firstIndex = static_cast<std::size_t>(first - pages.begin());
            std::size_t end = pages.size();
            while (end > firstIndex + 1) {
                const PubPageRecord& page = pages[end - 1];
                if (!page.shapes.empty() || !page.name.empty() || page.seq <= firstSeq ||
                    page.seq > limit)
                    break;
                --end;
            }
            scratchIndex = end < pages.size() ? end : scratchIndex;
        }
    }

    for (std::size_t index = 0; index < pages.size(); ++index) {
        PubPageRecord& page = pages[index];
        if (!page.name.empty()) {
            page.kind = PageKind::Master;
        } else if (index == scratchIndex) {
            page.kind = otherPageKind(page, shapes);
        } else if (index > scratchIndex && page.shapes.empty()) {
            page.kind = PageKind::Empty;
        } else if (isCandidate(page)) {
            page.kind = PageKind::Page;
        } else {
            page.kind = otherPageKind(page, shapes);
        }
    }
    if (!kindsKnown && !pages.empty()) {
        report.add(ReportSeverity::Approx, "page.kind.heuristic",
                   scratchIndex < pages.size()
                       ? "Page types could not be identified exactly; every non-master page "
                         "before the scratch area, and every later one with objects, was "
                         "imported."
                       : "Page types could not be identified exactly; every non-master page was "
                         "imported.");
    }
    return pages;
}

} // namespace pagora::import::pub
