/*
 * Keeps one thumbnail per page id and decides which pages need drawing again. thumbnailDeps
 * gathers everything a page's picture is drawn from. refresh compares that list with the one
 * stored beside each picture and queues the ids whose lists differ. renderNext pops one id, draws
 * it through the renderer and stores the picture with the list taken at drawing time. renderNext
 * reads pages from the publication set by the last refresh, so it has nothing to work on before
 * refresh has run.
 */
#include "ui/ThumbnailCache.h"

#include <algorithm>
#include <exception>
#include <set>

#include "core/Log.h"
#include "model/Structure.h"

namespace pagora::ui {

namespace {

// The stories shown by the text frames and table cells of the items, groups included.
void collectStories(const model::Publication& publication, const model::ItemList& items,
                    std::vector<model::StoryPtr>& stories) {
    // Each text frame adds its story id and each table adds the ids of its unmerged cells, so only
    // cells that show their own story count.
    for (const model::ItemPtr& item : model::allItems(items)) {
        std::vector<std::string> ids;
        if (const auto* text = item->as<model::TextFrameData>()) ids.push_back(text->storyId);
        if (const auto* table = item->as<model::TableData>())
            for (const auto& row : table->cells)
                for (const model::TableCell& cell : row)
                    if (!cell.merged) ids.push_back(cell.storyId);
        for (const std::string& id : ids) {
            const model::StoryPtr* story = publication.stories.find(id);
            // An id with no story still takes a slot, as null, so the list keeps one entry per
            // referenced id and changes as soon as that story appears or is replaced.
            stories.push_back(story ? *story : nullptr);
        }
    }
}

void collectPage(const model::Publication& publication, int pageIndex,
                 std::vector<model::StoryPtr>& stories) {
    // The master side's stories follow the page's own, and only when the page has master content
    // that carries an item list.
    collectStories(publication, publication.pages[pageIndex]->items, stories);
    if (const auto master = model::masterContentFor(publication, pageIndex);
        master && master->items)
        collectStories(publication, *master->items, stories);
}

} // namespace

bool ThumbnailDeps::operator==(const ThumbnailDeps& other) const {
    // The vectors compare element by element, so a change in order also makes two lists unequal,
    // as does a pointer member that now refers to another record.
    return page == other.page && setup == other.setup && paragraphStyles == other.paragraphStyles &&
           characterStyles == other.characterStyles && swatches == other.swatches &&
           stories == other.stories && master == other.master && index == other.index &&
           pageCount == other.pageCount && sections == other.sections && partner == other.partner &&
           partnerMaster == other.partnerMaster;
}

ThumbnailDeps thumbnailDeps(const model::Publication& publication, int pageIndex) {
    ThumbnailDeps deps;
    // pageIndex must be a valid index into pages; it is not checked here.
    deps.page = publication.pages[pageIndex];
    deps.setup = publication.setup;
    // Only the style values are kept, in the map's iteration order, so adding, removing or
    // replacing any style makes every page's list unequal.
    for (const auto& [id, style] : publication.paragraphStyles)
        deps.paragraphStyles.push_back(style);
    for (const auto& [id, style] : publication.characterStyles)
        deps.characterStyles.push_back(style);
    deps.swatches = publication.swatches;
    deps.master = model::masterById(publication, deps.page->masterId);
    // Keeping the index and the count means that a page which moves, or a change in the number of
    // pages, re-queues the page even when the page itself is untouched.
    deps.index = pageIndex;
    deps.pageCount = static_cast<int>(publication.pages.size());
    deps.sections = publication.sections;
    collectPage(publication, pageIndex, deps.stories);
    // For a page in a two-page spread the partner page, its master and its stories are added, so
    // an edit on either side re-queues both pages.
    if (const auto partner = model::spreadPartner(publication, pageIndex)) {
        deps.partner = publication.pages[partner->partnerIndex];
        deps.partnerMaster = model::masterById(publication, deps.partner->masterId);
        collectPage(publication, partner->partnerIndex, deps.stories);
    }
    return deps;
}

void ThumbnailCache::refresh(const model::PublicationPtr& publication, int activePage) {
    publication_ = publication;
    // With no publication nothing is dropped or queued, and renderNext then returns false because
    // publication_ is null.
    if (!publication) return;
    const model::Publication& doc = *publication;
    std::set<std::string> ids;
    for (const model::PagePtr& page : doc.pages)
        ids.insert(page->id);
    // Entries and queued ids of pages that are no longer in the publication are dropped before
    // anything new is queued.
    std::erase_if(entries_, [&](const auto& entry) { return !ids.contains(entry.first); });
    std::erase_if(queue_, [&](const std::string& id) { return !ids.contains(id); });

    const int count = static_cast<int>(doc.pages.size());
    std::vector<int> order;
    // Example: five pages with activePage 3 give the order 3, 0, 1, 2, 4, and an out-of-range
    // value such as -1 leaves the plain order 0 to 4.
    if (activePage >= 0 && activePage < count) order.push_back(activePage);
    for (int index = 0; index < count; ++index)
        if (index != activePage) order.push_back(index);
    for (int index : order) {
        const std::string& id = doc.pages[index]->id;
        // An id that is already queued is skipped without comparing, since renderNext takes the
        // deps at drawing time; ids queued by an earlier refresh stay ahead of the active page.
        if (std::find(queue_.begin(), queue_.end(), id) != queue_.end()) continue;
        const auto entry = entries_.find(id);
        if (entry == entries_.end() || !(entry->second.deps == thumbnailDeps(doc, index)))
            queue_.push_back(id);
    }
}

bool ThumbnailCache::renderNext() {
    if (queue_.empty() || !publication_) return false;
    // The id is copied before pop_front, which destroys the string in the queue.
    const std::string id = queue_.front();
    queue_.pop_front();
    const model::Publication& doc = *publication_;
    const auto page = std::find_if(doc.pages.begin(), doc.pages.end(),
                                   [&](const model::PagePtr& p) { return p->id == id; });
    // An id whose page has gone since it was queued is consumed without drawing, and returning
    // true tells the caller to keep calling.
    if (page == doc.pages.end()) return true;
    const int index = static_cast<int>(page - doc.pages.begin());
    // The page is drawn with its state now, so a page changed again while queued is drawn once.
    Entry entry{thumbnailDeps(doc, index), {}};
    // On an exception the entry is still stored, with current deps and a null image, so image()
    // returns null and refresh does not queue the page again until one of its deps changes.
    try {
        entry.image = render_(doc, index);
        // Counts only the drawings that returned.
        ++renders_;
    } catch (const std::exception& error) {
        core::logLine(std::string("[pagora] thumbnail failed: ") + error.what());
    }
    entries_[id] = std::move(entry);
    // The listener is told after a failed drawing as well.
    if (listener_) listener_(id);
    return true;
}

const QImage* ThumbnailCache::image(const std::string& pageId) const {
    const auto entry = entries_.find(pageId);
    // A page with no entry and a page whose drawing failed both give null. The pointer refers to
    // the stored image, whose content is replaced when the page is drawn again.
    if (entry == entries_.end() || entry->second.image.isNull()) return nullptr;
    return &entry->second.image;
}

} // namespace pagora::ui
