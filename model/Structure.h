#pragma once
// Read-only queries over the publication's structure: item containers, item look-up, left and
// right pages, margins, spreads, master content and page numbers.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/IdMap.h"
#include "model/Publication.h"

namespace pagora::model {

enum class ContainerKind { Page, Master };

// One list of items: a page, a master (its right or only side), or a master's left side. The
// pointers stay valid while the publication they came from is alive.
struct ContainerRef {
    ContainerKind kind = ContainerKind::Page;
    int index = 0;         // index of the page or master
    bool leftSide = false; // a master's left side
    std::string id;        // page id, master id, or master id + "#left"
    const ItemList* items = nullptr;
    const std::vector<Guide>* guides = nullptr;
};

// Every item list: pages in order, then each master followed by its left side when present.
std::vector<ContainerRef> containers(const Publication& publication);
std::optional<ContainerRef> containerById(const Publication& publication, std::string_view id);
std::string leftContainerId(std::string_view masterId);

// Called for each item, depth-first and pre-order (a group before its children), with its sibling
// list, its index there and the enclosing groups outermost first. Returning true stops the walk.
using ItemVisitor = std::function<bool(const ItemPtr& item, const ItemList& siblings, int index,
                                       const std::vector<ItemPtr>& ancestors)>;
// Returns whether the visitor stopped the walk.
bool walkItems(const ItemList& items, const ItemVisitor& visitor);

struct ItemLocation {
    ItemPtr item;
    std::string containerId;
    const ItemList* siblings = nullptr;
    int index = 0;
    std::vector<ItemPtr> ancestors; // enclosing groups, outermost first
};

// Searches pages in order, then each master and its left side.
std::optional<ItemLocation> findItem(const Publication& publication, std::string_view id);
// Locations of the known ids among `ids`, in search order; stops once all are found.
IdMap<ItemLocation> findItems(const Publication& publication, const std::vector<std::string>& ids);
ItemPtr itemById(const Publication& publication, std::string_view id);
// Index of the page holding the item, or -1 when it is on a master or absent.
int pageIndexOfItem(const Publication& publication, std::string_view id);
// Every item including group descendants, pre-order.
std::vector<ItemPtr> allItems(const ItemList& items);
MasterPagePtr masterById(const Publication& publication, const std::optional<std::string>& id);

bool isFacing(const Publication& publication);
bool isLeftPage(const Publication& publication, int pageIndex);

struct PageMargins {
    double top = 0, bottom = 0, left = 0, right = 0;
    friend bool operator==(const PageMargins&, const PageMargins&) = default;
};
PageMargins pageMargins(const Publication& publication, int pageIndex);

// Page indices of the spread holding the page, in display order (left to right).
std::vector<int> spreadOf(const Publication& publication, int pageIndex);

struct SpreadPartner {
    int partnerIndex = 0;
    double dx = 0; // horizontal offset of the partner relative to this page
};
std::optional<SpreadPartner> spreadPartner(const Publication& publication, int pageIndex);

struct MasterContent {
    const ItemList* items = nullptr;
    const std::vector<Guide>* guides = nullptr;
};
// The master items and guides shown behind the page, if any.
std::optional<MasterContent> masterContentFor(const Publication& publication, int pageIndex);

struct SectionStart {
    const Section* section = nullptr;
    int startIndex = 0;
};
std::optional<SectionStart> sectionForPage(const Publication& publication, int pageIndex);

enum class FolioSuppression { Honour, Ignore };
// The page-number text of a page; empty for a suppressed page unless suppression is ignored.
std::string folioText(const Publication& publication, int pageIndex,
                      FolioSuppression suppression = FolioSuppression::Honour);
// Decimal, roman (below 4000) or bijective base-26 letters; n < 1 is always written decimal.
std::string formatPageNumber(double n, NumberFormat format);

} // namespace pagora::model
