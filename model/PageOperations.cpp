/*
 * Page, page-setup, master, section and guide edits on a working publication. Pages and masters
 * are held as shared pointers to const records, so each edit copies the record, changes the copy
 * and swaps the pointer in through editPage or editMaster. Other holders of the old record never
 * see the change. Scaling and mirroring walk group children the same way and refit each group
 * afterwards. Operations that drop items pass them to releaseStories only after the items have
 * left the publication, and every index or id is checked before anything is copied.
 */
#include "model/PageOperations.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "model/Ids.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"

namespace pagora::model {

namespace {

int pageCount(const Publication& publication) {
    return static_cast<int>(publication.pages.size());
}

bool validPage(const Publication& publication, int index) {
    return index >= 0 && index < pageCount(publication);
}

// The master a page inserted at `index` takes when none is named.
std::optional<std::string> inheritedMaster(const Publication& publication, int index) {
    // Inserting at 0 has no page before it, so the page currently at 0 is used. For example,
    // inserting at 3 looks at page 2.
    const int reference = index == 0 ? 0 : index - 1;
    if (validPage(publication, reference) && publication.pages[size_t(reference)]->masterId)
        return publication.pages[size_t(reference)]->masterId;
    if (!publication.masters.empty()) return publication.masters.front()->id;
    return std::nullopt;
}

// Copy-on-write step for pages. The caller must pass a valid index, because nothing here checks
// it.
void editPage(Publication& working, int index, const std::function<void(Page&)>& edit) {
    auto copy = std::make_shared<Page>(*working.pages[size_t(index)]);
    edit(*copy);
    working.pages[size_t(index)] = std::move(copy);
}

// Runs `edit` on a copy of the master with the id; false when there is none.
bool editMaster(Publication& working, std::string_view id,
                const std::function<void(MasterPage&)>& edit) {
    for (auto& master : working.masters) {
        if (master->id != id) continue;
        auto copy = std::make_shared<MasterPage>(*master);
        edit(*copy);
        master = std::move(copy);
        return true;
    }
    return false;
}

// Runs `edit` on the guide list of a container when `accept` approves the current list.
void editGuides(Publication& working, std::string_view containerId,
                const std::function<bool(const std::vector<Guide>&)>& accept,
                const std::function<void(std::vector<Guide>&)>& edit) {
    // The accept test runs on the current list before anything is copied, so a rejected edit
    // leaves the page or master pointer untouched.
    const auto container = containerById(working, containerId);
    if (!container || !accept(*container->guides)) return;
    if (container->kind == ContainerKind::Page) {
        editPage(working, container->index, [&](Page& page) { edit(page.guides); });
        return;
    }
    // For a master container the index only locates the master. The edit itself goes through
    // editMaster by id, and leftSide chooses between the left side's guides and the master's own
    // guides.
    const std::string masterId = working.masters[size_t(container->index)]->id;
    editMaster(working, masterId, [&](MasterPage& master) {
        edit(container->leftSide ? master.left->guides : master.guides);
    });
}

// Each group child is scaled as a copy and then stored again, because the children are shared
// const items. refitGroup then recomputes the group from the scaled children. Only leaves get
// scaleItemContent.
void scaleItem(Item& item, double sx, double sy) {
    item.x *= sx;
    item.y *= sy;
    item.width *= sx;
    item.height *= sy;
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            scaleItem(copy, sx, sy);
            child = std::make_shared<const Item>(std::move(copy));
        }
        refitGroup(item);
    } else {
        scaleItemContent(item, sx, sy);
    }
}

void scaleList(ItemList& items, double sx, double sy) {
    for (auto& pointer : items) {
        Item copy = *pointer;
        scaleItem(copy, sx, sy);
        pointer = std::make_shared<const Item>(std::move(copy));
    }
}

void scaleAllItems(Publication& working, double sx, double sy) {
    for (int i = 0; i < pageCount(working); ++i) {
        // Pages without items are skipped, so they keep their original pointers and are not
        // copied.
        if (!working.pages[size_t(i)]->items.empty())
            editPage(working, i, [&](Page& page) { scaleList(page.items, sx, sy); });
    }
    for (auto& master : working.masters) {
        // A master is copied only when it or its left side has items to scale.
        if (master->items.empty() && (!master->left || master->left->items.empty())) continue;
        auto copy = std::make_shared<MasterPage>(*master);
        scaleList(copy->items, sx, sy);
        if (copy->left) scaleList(copy->left->items, sx, sy);
        master = std::move(copy);
    }
}

// The x mirror is about the vertical centre line: x becomes pageWidth − x − width. With a width of
// 600, an item at x = 50 and 100 wide moves to x = 450. A rotation of 30 becomes 330. A group
// mirrors its children, refits, and flips its own angle only when one is set and non-zero.
void mirrorItem(Item& item, double pageWidth) {
    if (auto* group = item.as<GroupData>()) {
        for (auto& child : group->children) {
            Item copy = *child;
            mirrorItem(copy, pageWidth);
            child = std::make_shared<const Item>(std::move(copy));
        }
        refitGroup(item);
        auto& angle = item.as<GroupData>()->angle;
        if (angle && *angle != 0) angle = normalizeAngle(360 - *angle);
        return;
    }
    item.x = pageWidth - item.x - item.width;
    if (item.rotation != 0) item.rotation = normalizeAngle(360 - item.rotation);
}

// Swaps "left" and "right" paragraph alignment overrides; style alignment is left alone.
void mirrorStoryAlignment(Publication& working, const std::string& storyId) {
    // A missing id and a null story pointer both return without any change.
    const StoryPtr* stored = working.stories.find(storyId);
    if (!stored || !*stored) return;
    Story story = **stored;
    bool changed = false;
    for (size_t i = 0; i < story.paragraphs.size(); ++i) {
        const ParagraphPtr& paragraph = story.paragraphs[i];
        const auto align = paragraph->props.find("align");
        if (align == paragraph->props.end() || !align->is_string()) continue;
        const std::string value = align->get<std::string>();
        if (value != "left" && value != "right") continue;
        Paragraph copy = *paragraph;
        copy.props["align"] = value == "left" ? "right" : "left";
        // withParagraphSet returns a new list with paragraph i replaced. The loop keeps indexing
        // the updated list, and its length does not change.
        story.paragraphs = withParagraphSet(story.paragraphs, i,
                                            std::make_shared<const Paragraph>(std::move(copy)));
        changed = true;
    }
    // The story is written back only when some alignment was swapped.
    if (changed) putStory(working, std::move(story));
}

} // namespace

std::string insertPage(Publication& working, std::optional<int> index,
                       std::optional<std::string> masterId) {
    // An absent index means the end. For example, with 5 pages an index of 9 clamps to 5 and −2
    // clamps to 0.
    const int at = std::clamp(index.value_or(pageCount(working)), 0, pageCount(working));
    Page page = newPage();
    page.masterId = masterId ? masterId : inheritedMaster(working, at);
    const std::string id = page.id;
    working.pages.insert(working.pages.begin() + at, std::make_shared<const Page>(std::move(page)));
    return id;
}

std::vector<std::string> insertPages(Publication& working, int index, int count,
                                     std::optional<std::string> masterId) {
    std::vector<std::string> ids;
    const int at = std::clamp(index, 0, pageCount(working));
    // Each page goes one slot after the previous one, so the ids come back in page order. A count
    // of zero or less inserts nothing.
    for (int i = 0; i < count; ++i)
        ids.push_back(insertPage(working, at + i, masterId));
    return ids;
}

std::optional<std::string> duplicatePage(Publication& working, int index) {
    if (!validPage(working, index)) return std::nullopt;
    const PagePtr source = working.pages[size_t(index)];
    Page page = newPage();
    page.masterId = source->masterId;
    page.suppressFolio = source->suppressFolio;
    page.guides = source->guides;
    // cloneItems is handed a copy of the story map taken before it runs, separate from
    // working.stories.
    const IdMap<StoryPtr> stories = working.stories;
    page.items = cloneItems(working, source->items, stories, 0, 0);
    const std::string id = page.id;
    // The copy goes directly after its source page.
    working.pages.insert(working.pages.begin() + index + 1,
                         std::make_shared<const Page>(std::move(page)));
    return id;
}

void deletePages(Publication& working, const std::vector<int>& indices) {
    std::set<int> chosen;
    for (int index : indices) {
        if (validPage(working, index)) chosen.insert(index);
    }
    // The set removes duplicate indices and sorts them. The call is refused when every page would
    // go, which keeps at least one page.
    if (chosen.empty() || static_cast<int>(chosen.size()) >= pageCount(working)) return;
    ItemList removed;
    // Pages are erased from the highest index down, so the lower indices still to be erased do not
    // shift.
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) {
        const PagePtr& page = working.pages[size_t(*it)];
        removed.insert(removed.end(), page->items.begin(), page->items.end());
        working.pages.erase(working.pages.begin() + *it);
    }
    // Stories are released only after their pages are gone from the publication.
    releaseStories(working, removed);
}

void movePage(Publication& working, int from, int to) {
    if (from == to || !validPage(working, from)) return;
    PagePtr page = working.pages[size_t(from)];
    working.pages.erase(working.pages.begin() + from);
    // The target is clamped against the shortened list. For example, with 5 pages, moving page 1
    // to 10 leaves 4 pages after the erase and inserts at 4, which is the end.
    const int at = std::clamp(to, 0, pageCount(working));
    working.pages.insert(working.pages.begin() + at, std::move(page));
}

void applyMaster(Publication& working, const std::vector<int>& indices,
                 const std::optional<std::string>& masterId) {
    for (int index : indices) {
        // Pages that already show the master are not copied.
        if (!validPage(working, index) || working.pages[size_t(index)]->masterId == masterId)
            continue;
        editPage(working, index, [&](Page& page) { page.masterId = masterId; });
    }
}

int padPagesToMultiple(Publication& working, int multiple) {
    if (multiple <= 0) return 0;
    // With 6 pages and a multiple of 4 the result is (4 − 2) % 4 = 2. With 8 pages it is (4 − 0) %
    // 4 = 0, so nothing is added.
    const int add = (multiple - pageCount(working) % multiple) % multiple;
    for (int i = 0; i < add; ++i)
        insertPage(working);
    return add;
}

bool oddChangeFlipsSides(const Publication& publication, int index, int count) {
    if (!isFacing(publication) || count % 2 == 0) return false;
    // After an insertion the pages from the index on move; after a deletion those that followed
    // the deleted run.
    const int firstMoving = count > 0 ? index : index - count;
    // For example, deleting one page at 3 gives a first moving index of 4, so sides flip only when
    // the publication has more than 4 pages.
    return pageCount(publication) > std::max(0, firstMoving);
}

void setPageSetup(Publication& working, const Json& partial, ScaleItems scale) {
    if (!partial.is_object()) return;
    // The partial JSON is merged onto the JSON form of the current setup and parsed back, so
    // members it omits keep their values. If the merged setup equals the current one, nothing
    // changes.
    Json json = toJson(working.setup);
    for (const auto& [key, value] : partial.items())
        json[key] = value;
    const PageSetup updated = pageSetupFromJson(json);
    if (updated == working.setup) return;
    // A zero old dimension gives a factor of 1 instead of a division by zero. For example, a width
    // going from 595 to 420 gives sx ≈ 0.706.
    const double sx = working.setup.width == 0 ? 1 : updated.width / working.setup.width;
    const double sy = working.setup.height == 0 ? 1 : updated.height / working.setup.height;
    working.setup = updated;
    if (scale == ScaleItems::Yes && (sx != 1 || sy != 1)) scaleAllItems(working, sx, sy);
}

void setOrientation(Publication& working, Orientation orientation, ScaleItems scale) {
    const Size size = orient({working.setup.width, working.setup.height}, orientation);
    // Only width and height are passed in the partial, so the paper id and every other setup
    // member stay as they are.
    setPageSetup(working, Json{{"width", size.width}, {"height", size.height}}, scale);
}

void setBinding(Publication& working, Binding binding, std::optional<BindingEdge> edge) {
    working.setup.binding = binding;
    // Without an edge the current binding edge is kept.
    working.setup.bindingEdge = edge.value_or(working.setup.bindingEdge);
    if (binding == Binding::None)
        working.setup.booklet.reset();
    else
        working.setup.facingPages = true;
}

int convertToBooklet(Publication& working, const BookletConversion& options) {
    // 1. Half the sheet, portrait; 2. take that page size (and scale margins with the items);
    // 3. keep the margins within 80% of the page; 4. bind and record the sheet; 5. pad a
    // saddle-stitched booklet to whole sheets.
    const auto plan = bookletPlan(options.sheetPaperId, options.binding, pageCount(working));
    // An unknown sheet returns here, before any member of the publication is touched.
    if (!plan) return -1;
    // The old size is read before setPageSetup replaces it, because it is needed later to scale
    // the margins.
    const double oldWidth = working.setup.width;
    const double oldHeight = working.setup.height;
    // Half a catalogue sheet is not always exactly a catalogue page (half of A4 is 1.4 points
    // wider than A5), so a page the plan recognises takes that paper's exact size.
    Size page = plan->page;
    const PaperSize* paper = plan->pagePaperId ? paperSize(*plan->pagePaperId) : nullptr;
    if (paper)
        page = orient({paper->width, paper->height}, Orientation::Portrait);
    else
        paper = matchPaperSize(page.width, page.height, 0.5);
    setPageSetup(working,
                 Json{{"paperId", paper ? paper->id : std::string("custom")},
                      {"width", page.width},
                      {"height", page.height}},
                 options.scaleItems);
    Margins& margins = working.setup.margins;
    // setPageSetup scales the items but not the margins, so the margins are scaled here by the
    // same page ratios. Top and bottom follow the height, inside and outside follow the width.
    if (options.scaleItems == ScaleItems::Yes && oldWidth > 0 && oldHeight > 0) {
        const double sx = page.width / oldWidth;
        const double sy = page.height / oldHeight;
        margins.top *= sy;
        margins.bottom *= sy;
        margins.inside *= sx;
        margins.outside *= sx;
    }
    // The 0.8 keeps at least a fifth of the page free for content between the margins.
    const double maxAcross = 0.8 * working.setup.width;
    if (margins.inside + margins.outside > maxAcross) {
        // Both margins shrink in proportion. On a 420-point page the limit is 336, so margins of
        // 200 and 200 (total 400) scale by 0.84 to 168 each.
        const double factor = maxAcross / (margins.inside + margins.outside);
        margins.inside *= factor;
        margins.outside *= factor;
    }
    const double maxDown = 0.8 * working.setup.height;
    if (margins.top + margins.bottom > maxDown) {
        const double factor = maxDown / (margins.top + margins.bottom);
        margins.top *= factor;
        margins.bottom *= factor;
    }
    // Creep is read before setBinding, which resets the booklet for Binding::None. Whatever creep
    // was set before survives the conversion.
    const double creep = working.setup.booklet ? working.setup.booklet->creep : 0;
    setBinding(working, options.binding, options.edge);
    working.setup.booklet =
        BookletSetup{options.sheetPaperId, plan->sheet.width, plan->sheet.height, creep, {}};
    // Only saddle binding pads the pages, to whole sheets of 4 pages. The return value counts the
    // pages added.
    return options.binding == Binding::Saddle ? padPagesToMultiple(working, 4) : 0;
}

void setSuppressFolio(Publication& working, const std::vector<int>& indices, bool value) {
    for (int index : indices) {
        if (!validPage(working, index) || working.pages[size_t(index)]->suppressFolio == value)
            continue;
        editPage(working, index, [&](Page& page) { page.suppressFolio = value; });
    }
}

void putSection(Publication& working, const Section& section) {
    auto& sections = working.sections;
    // Any other section that starts on the same page is dropped first, so no page ever starts two
    // sections.
    std::erase_if(sections, [&](const Section& other) {
        return other.id != section.id && other.startPageId == section.startPageId;
    });
    const auto it = std::find_if(sections.begin(), sections.end(),
                                 [&](const Section& other) { return other.id == section.id; });
    if (it != sections.end())
        *it = section;
    else
        sections.push_back(section);
}

void removeSection(Publication& working, std::string_view id) {
    std::erase_if(working.sections, [&](const Section& section) { return section.id == id; });
}

std::string addMaster(Publication& working, std::optional<std::string> name) {
    // Beyond Z the letters continue as AA, AB, … rather than running into punctuation.
    const int count = static_cast<int>(working.masters.size()) + 1;
    MasterPage master =
        newMaster(name.value_or(formatPageNumber(count, NumberFormat::UpperAlpha) + "-Master"));
    const std::string id = master.id;
    working.masters.push_back(std::make_shared<const MasterPage>(std::move(master)));
    return id;
}

void deleteMaster(Publication& working, std::string_view id) {
    // The master pointer is held so its items can still be read after it has been erased from the
    // list.
    const MasterPagePtr master = masterById(working, std::string(id));
    if (!master) return;
    for (int i = 0; i < pageCount(working); ++i) {
        // Pages lose the reference before the master goes, so no page is left naming a missing
        // master.
        if (working.pages[size_t(i)]->masterId == id)
            editPage(working, i, [](Page& page) { page.masterId.reset(); });
    }
    std::erase_if(working.masters, [&](const MasterPagePtr& other) { return other->id == id; });
    ItemList removed = master->items;
    if (master->left)
        removed.insert(removed.end(), master->left->items.begin(), master->left->items.end());
    releaseStories(working, removed);
}

void renameMaster(Publication& working, std::string_view id, const std::string& name) {
    const MasterPagePtr master = masterById(working, std::string(id));
    if (!master || master->name == name) return;
    editMaster(working, id, [&](MasterPage& copy) { copy.name = name; });
}

void setMasterLeftSide(Publication& working, std::string_view id,
                       const std::optional<std::string>& mode) {
    const MasterPagePtr master = masterById(working, std::string(id));
    // Clearing a left side that does not exist is a no-op.
    if (!master || (!mode && !master->left)) return;
    std::optional<MasterLeftSide> left;
    if (mode) {
        left.emplace();
        if (*mode != "empty") {
            const IdMap<StoryPtr> stories = working.stories;
            // Every mode except "empty" clones the master's own items with copies of their
            // stories, plus its guides.
            left->items = cloneItems(working, master->items, stories, 0, 0);
            left->guides = master->guides;
            if (*mode == "mirror-right") {
                const double width = working.setup.width;
                std::set<std::string> mirroredStories;
                // Only top-level items are mirrored here, and mirrorItem recurses into groups
                // itself.
                for (auto& pointer : left->items) {
                    Item copy = *pointer;
                    mirrorItem(copy, width);
                    pointer = std::make_shared<const Item>(std::move(copy));
                }
                // The set makes sure each story's alignment is swapped once, even when several
                // frames show the same story.
                for (const auto& item : allItems(left->items)) {
                    if (const auto* text = item->as<TextFrameData>();
                        text && mirroredStories.insert(text->storyId).second)
                        mirrorStoryAlignment(working, text->storyId);
                }
                for (auto& guide : left->guides) {
                    // Only vertical guides, on the X axis, mirror. With a width of 600, a guide at
                    // 100 moves to 500.
                    if (guide.axis == GuideAxis::X) guide.position = width - guide.position;
                }
            }
        }
    }
    // The stories of the old left side are released before it is replaced, including when the new
    // mode produces an equivalent side.
    if (master->left) releaseStories(working, master->left->items);
    editMaster(working, id, [&](MasterPage& copy) { copy.left = std::move(left); });
}

void addGuide(Publication& working, std::string_view containerId, const Guide& guide) {
    editGuides(
        working, containerId, [](const auto&) { return true; },
        [&](std::vector<Guide>& guides) { guides.push_back(guide); });
}

void setGuides(Publication& working, std::string_view containerId, std::vector<Guide> guides) {
    editGuides(
        working, containerId, [&](const std::vector<Guide>& current) { return current != guides; },
        [&](std::vector<Guide>& current) { current = guides; });
}

void moveGuide(Publication& working, std::string_view containerId, int index, double position) {
    editGuides(
        working, containerId,
        [&](const std::vector<Guide>& guides) {
            // The range check runs inside accept, so the edit lambda only ever sees a valid index.
            // A move to the same position changes nothing.
            return index >= 0 && size_t(index) < guides.size() &&
                   guides[size_t(index)].position != position;
        },
        [&](std::vector<Guide>& guides) { guides[size_t(index)].position = position; });
}

void removeGuide(Publication& working, std::string_view containerId, int index) {
    editGuides(
        working, containerId,
        [&](const std::vector<Guide>& guides) {
            return index >= 0 && size_t(index) < guides.size();
        },
        [&](std::vector<Guide>& guides) { guides.erase(guides.begin() + index); });
}

} // namespace pagora::model
