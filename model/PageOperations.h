#pragma once
// Operations on pages, the page setup, master pages, page-numbering sections and guides. They edit
// a working copy of the publication (see Patch.h), replacing only the nodes they change, and keep
// the publication's invariants: there is always a page, and the stories of removed items are
// released. Unknown ids and indices out of range change nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/PaperSize.h"
#include "model/Publication.h"

namespace pagora::model {

// Inserts a page at the index (clamped to 0 … page count; absent means the end). Without a master
// id the page takes the master of the page before the index (page 0 when inserting at 0), else
// the first master, else none. Returns the new page's id.
std::string insertPage(Publication& working, std::optional<int> index = std::nullopt,
                       std::optional<std::string> masterId = std::nullopt);

// Inserts `count` pages at consecutive positions from the clamped index; returns their ids.
std::vector<std::string> insertPages(Publication& working, int index, int count,
                                     std::optional<std::string> masterId = std::nullopt);

// Inserts after the page a copy with a new id, its master, folio setting and guides, and clones
// of its items (with copies of their stories). Returns the new page's id.
std::optional<std::string> duplicatePage(Publication& working, int index);

// Removes the pages and releases the stories of their items, unless that would remove them all.
void deletePages(Publication& working, const std::vector<int>& indices);

// Moves a page to `to`, clamped to the page count after it is taken out.
void movePage(Publication& working, int from, int to);

// Sets (or, with nothing, clears) the master of each existing page.
void applyMaster(Publication& working, const std::vector<int>& indices,
                 const std::optional<std::string>& masterId);

// Appends pages until the count is a multiple; returns how many were added.
int padPagesToMultiple(Publication& working, int multiple = 4);

// Whether inserting (count > 0) or deleting (count < 0) pages at the index would move later
// pages of a facing publication between the left and the right side.
bool oddChangeFlipsSides(const Publication& publication, int index, int count);

enum class ScaleItems { No, Yes };

// Replaces the members of the setup given in `partial` (JSON, as in the publication file). When
// scaling and the page size changes, every item of every page and master scales with it.
void setPageSetup(Publication& working, const Json& partial, ScaleItems scale = ScaleItems::No);

// Turns the page size to the orientation, keeping the paper id.
void setOrientation(Publication& working, Orientation orientation,
                    ScaleItems scale = ScaleItems::No);

// Sets the binding and its edge; "none" clears the booklet, any other binding makes the
// publication facing.
void setBinding(Publication& working, Binding binding,
                std::optional<BindingEdge> edge = std::nullopt);

struct BookletConversion {
    std::string sheetPaperId;
    Binding binding = Binding::Saddle;
    ScaleItems scaleItems = ScaleItems::No;
    std::optional<BindingEdge> edge;
};

// Makes the publication a booklet printed on the sheet: half-sheet portrait pages, margins kept
// within the page, and for saddle binding a page count that is a multiple of 4. Returns the pages
// added, or -1 (and changes nothing) for an unknown sheet.
int convertToBooklet(Publication& working, const BookletConversion& options);

void setSuppressFolio(Publication& working, const std::vector<int>& indices, bool value);

// Removes the other sections starting on the same page, then replaces the section with the same
// id or appends it.
void putSection(Publication& working, const Section& section);
void removeSection(Publication& working, std::string_view id);

// Appends an empty master named after its position ("B-Master" for the second) unless a name is
// given; returns its id.
std::string addMaster(Publication& working, std::optional<std::string> name = std::nullopt);

// Pages showing the master lose it; the master goes and the stories of its items are released.
void deleteMaster(Publication& working, std::string_view id);

void renameMaster(Publication& working, std::string_view id, const std::string& name);

// Null removes the left side; "empty" makes an empty one; any other mode copies the master's own
// items (with their stories) and guides, and "mirror-right" then mirrors the copy about the page's
// vertical centre line. The stories of a replaced left side are released.
void setMasterLeftSide(Publication& working, std::string_view id,
                       const std::optional<std::string>& mode);

// Guides of a page, a master or a master's left side ("<master id>#left").
void addGuide(Publication& working, std::string_view containerId, const Guide& guide);
// Replaces the container's guides (nothing when they are equal).
void setGuides(Publication& working, std::string_view containerId, std::vector<Guide> guides);
void moveGuide(Publication& working, std::string_view containerId, int index, double position);
void removeGuide(Publication& working, std::string_view containerId, int index);

} // namespace pagora::model
