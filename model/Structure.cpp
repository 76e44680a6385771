/*
 * Answers read-only questions about a publication's item lists, pages, masters and page numbers.
 * walk is the one recursive traversal. findItems, pageIndexOfItem and allItems all go through
 * walkItems, and findItems visits the lists given by containers in order. isFacing and isLeftPage
 * decide whether inside and outside margins swap, how pages pair into spreads and which master
 * side shows behind a page. sectionForPage feeds folioText, which writes the number with
 * formatPageNumber.
 */
#include "model/Structure.h"

#include <cctype>
#include <cmath>
#include <unordered_set>

#include "model/Json.h"

namespace pagora::model {

namespace {

constexpr std::string_view kLeftSuffix = "#left";

// The ancestors vector is a stack: a group is pushed before its children are walked and popped
// afterwards, so the visitor sees the enclosing groups outermost first. A true result from any
// depth ends every level of the walk.
bool walk(const ItemList& items, const ItemVisitor& visitor, std::vector<ItemPtr>& ancestors) {
    for (size_t i = 0; i < items.size(); ++i) {
        const ItemPtr& item = items[i];
        if (visitor(item, items, static_cast<int>(i), ancestors)) return true;
        if (const auto* group = item->as<GroupData>()) {
            ancestors.push_back(item);
            bool stopped = walk(group->children, visitor, ancestors);
            ancestors.pop_back();
            if (stopped) return true;
        }
    }
    return false;
}

} // namespace

std::vector<ContainerRef> containers(const Publication& publication) {
    std::vector<ContainerRef> list;
    for (size_t i = 0; i < publication.pages.size(); ++i) {
        const Page& page = *publication.pages[i];
        list.push_back(
            {ContainerKind::Page, static_cast<int>(i), false, page.id, &page.items, &page.guides});
    }
    for (size_t i = 0; i < publication.masters.size(); ++i) {
        const MasterPage& master = *publication.masters[i];
        list.push_back({ContainerKind::Master, static_cast<int>(i), false, master.id, &master.items,
                        &master.guides});
        // A left side is listed only when the master has one, right after that master, under the
        // master id plus "#left".
        if (master.left) {
            list.push_back({ContainerKind::Master, static_cast<int>(i), true,
                            leftContainerId(master.id), &master.left->items, &master.left->guides});
        }
    }
    return list;
}

std::optional<ContainerRef> containerById(const Publication& publication, std::string_view id) {
    // The full container list is rebuilt on every call, so each lookup takes linear time.
    for (auto& container : containers(publication)) {
        if (container.id == id) return container;
    }
    return std::nullopt;
}

std::string leftContainerId(std::string_view masterId) {
    return std::string(masterId) + std::string(kLeftSuffix);
}

bool walkItems(const ItemList& items, const ItemVisitor& visitor) {
    std::vector<ItemPtr> ancestors;
    return walk(items, visitor, ancestors);
}

IdMap<ItemLocation> findItems(const Publication& publication, const std::vector<std::string>& ids) {
    IdMap<ItemLocation> found;
    // Duplicate ids collapse into one entry. The string_views point into ids, which outlives the
    // set.
    std::unordered_set<std::string_view> wanted(ids.begin(), ids.end());
    if (wanted.empty()) return found;
    for (const auto& container : containers(publication)) {
        bool done = walkItems(*container.items, [&](const ItemPtr& item, const ItemList& siblings,
                                                    int index,
                                                    const std::vector<ItemPtr>& ancestors) {
            // An id that occurs more than once keeps its first location in search order.
            if (wanted.count(item->id) && !found.contains(item->id)) {
                found.put(item->id, ItemLocation{item, container.id, &siblings, index, ancestors});
                // The walk ends early only once every distinct wanted id has been found; if any id
                // is absent, every container is walked in full.
                if (found.size() == wanted.size()) return true;
            }
            return false;
        });
        if (done) break;
    }
    return found;
}

std::optional<ItemLocation> findItem(const Publication& publication, std::string_view id) {
    auto found = findItems(publication, {std::string(id)});
    if (const ItemLocation* location = found.find(id)) return *location;
    return std::nullopt;
}

ItemPtr itemById(const Publication& publication, std::string_view id) {
    auto location = findItem(publication, id);
    return location ? location->item : nullptr;
}

int pageIndexOfItem(const Publication& publication, std::string_view id) {
    for (size_t i = 0; i < publication.pages.size(); ++i) {
        bool found = walkItems(publication.pages[i]->items,
                               [&](const ItemPtr& item, const ItemList&, int,
                                   const std::vector<ItemPtr>&) { return item->id == id; });
        if (found) return static_cast<int>(i);
    }
    return -1;
}

std::vector<ItemPtr> allItems(const ItemList& items) {
    std::vector<ItemPtr> list;
    walkItems(items, [&](const ItemPtr& item, const ItemList&, int, const std::vector<ItemPtr>&) {
        list.push_back(item);
        return false;
    });
    return list;
}

MasterPagePtr masterById(const Publication& publication, const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& master : publication.masters) {
        if (master->id == *id) return master;
    }
    return nullptr;
}

bool isFacing(const Publication& publication) {
    // Any binding other than None makes the pages facing, even when facingPages is false.
    return publication.setup.facingPages || publication.setup.binding != Binding::None;
}

bool isLeftPage(const Publication& publication, int pageIndex) {
    if (!isFacing(publication)) return false;
    // With the binding edge on the left, odd indices are left pages (index 0 is a right page and
    // index 1 a left page); with any other edge, even indices are the left pages.
    bool odd = pageIndex % 2 != 0;
    return publication.setup.bindingEdge == BindingEdge::Left ? odd : !odd;
}

PageMargins pageMargins(const Publication& publication, int pageIndex) {
    const Margins& m = publication.setup.margins;
    // On a left page the inside margin is on the right and the outside margin on the left.
    if (isLeftPage(publication, pageIndex)) return {m.top, m.bottom, m.outside, m.inside};
    return {m.top, m.bottom, m.inside, m.outside};
}

std::vector<int> spreadOf(const Publication& publication, int pageIndex) {
    // The first page and every page of a non-facing publication stand alone.
    if (!isFacing(publication) || pageIndex <= 0) return {pageIndex};
    // Pairs start at an odd index: pages 3 and 4 both give [3, 4]. A last page with no partner
    // stays alone, and a right binding edge reverses the pair into display order.
    int start = pageIndex % 2 != 0 ? pageIndex : pageIndex - 1;
    std::vector<int> spread{start};
    if (start + 1 < static_cast<int>(publication.pages.size())) spread.push_back(start + 1);
    if (spread.size() == 2 && publication.setup.bindingEdge == BindingEdge::Right) {
        std::swap(spread[0], spread[1]);
    }
    return spread;
}

std::optional<SpreadPartner> spreadPartner(const Publication& publication, int pageIndex) {
    auto spread = spreadOf(publication, pageIndex);
    if (spread.size() != 2) return std::nullopt;
    double width = publication.setup.width;
    // The partner sits one page width to the right when this page shows first, and one page width
    // to the left otherwise.
    if (spread[0] == pageIndex) return SpreadPartner{spread[1], width};
    return SpreadPartner{spread[0], -width};
}

std::optional<MasterContent> masterContentFor(const Publication& publication, int pageIndex) {
    if (pageIndex < 0 || pageIndex >= static_cast<int>(publication.pages.size()))
        return std::nullopt;
    MasterPagePtr master = masterById(publication, publication.pages[size_t(pageIndex)]->masterId);
    if (!master) return std::nullopt;
    // The master's left side is used only on a left page of a master that has one; any other page
    // gets the master's main items and guides.
    if (isLeftPage(publication, pageIndex) && master->left) {
        return MasterContent{&master->left->items, &master->left->guides};
    }
    return MasterContent{&master->items, &master->guides};
}

std::optional<SectionStart> sectionForPage(const Publication& publication, int pageIndex) {
    std::optional<SectionStart> best;
    for (const auto& section : publication.sections) {
        // A section whose start page id matches no page keeps start at -1 and is skipped.
        int start = -1;
        for (size_t i = 0; i < publication.pages.size(); ++i) {
            if (publication.pages[i]->id == section.startPageId) {
                start = static_cast<int>(i);
                break;
            }
        }
        // A later section starting on the same page wins the tie.
        if (start >= 0 && start <= pageIndex && (!best || start >= best->startIndex)) {
            best = SectionStart{&section, start};
        }
    }
    return best;
}

std::string folioText(const Publication& publication, int pageIndex, FolioSuppression suppression) {
    // The suppression flag is only read for an index inside the page list; an index outside it is
    // still numbered.
    if (pageIndex >= 0 && pageIndex < static_cast<int>(publication.pages.size()) &&
        publication.pages[size_t(pageIndex)]->suppressFolio &&
        suppression == FolioSuppression::Honour) {
        return {};
    }
    if (auto start = sectionForPage(publication, pageIndex)) {
        const Section& section = *start->section;
        // Example: a section starting at index 4 with numberStart 1 numbers index 6 as 1 + 6 − 4 =
        // 3, after its prefix.
        return section.prefix +
               formatPageNumber(section.numberStart + pageIndex - start->startIndex,
                                section.format);
    }
    // With no section, numbering is one-based from the first page.
    return std::to_string(pageIndex + 1);
}

std::string formatPageNumber(double n, NumberFormat format) {
    // Beyond 1e15 no page number is meaningful and the integer conversion would overflow.
    if (format == NumberFormat::Decimal || !std::isfinite(n) || n < 1 || n >= 1e15) {
        return formatNumber(n);
    }
    // The conversion truncates, so 2.7 is written as 2 in roman numerals or letters.
    auto value = static_cast<long long>(n);
    std::string text;
    if (format == NumberFormat::LowerRoman || format == NumberFormat::UpperRoman) {
        // Values of 4000 and above fall back to decimal.
        if (value >= 4000) return formatNumber(n);
        static constexpr std::pair<int, const char*> kNumerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        // The numeral table is applied greedily, largest value first: 1994 becomes m, cm, xc, iv,
        // giving mcmxciv.
        for (const auto& [amount, letters] : kNumerals) {
            while (value >= amount) {
                text += letters;
                value -= amount;
            }
        }
        if (format == NumberFormat::UpperRoman) {
            for (auto& ch : text)
                ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        return text;
    }
    // Bijective base 26: 1 a, 26 z, 27 aa.
    while (value > 0) {
        // Subtracting one before each digit makes the numbering bijective. Example: 28 becomes 27,
        // giving the letter b and a remaining 1, which becomes 0 and gives a, so 28 is written ab.
        --value;
        text.insert(text.begin(), static_cast<char>('a' + value % 26));
        value /= 26;
    }
    if (format == NumberFormat::UpperAlpha) {
        for (auto& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    return text;
}

} // namespace pagora::model
