#pragma once
// Objects that sat inline in imported text: once the text is laid out, each is moved from the
// top-left of its text box to where its text landed, and the import report learns the pages.

#include <functional>
#include <optional>
#include <vector>

#include "import/ImportReport.h"
#include "import/InlineObjectRequest.h"
#include "model/Publication.h"
#include "text/LayoutResult.h"

namespace pagora::core {

enum class InlinePlacementStatus {
    Placed,   // at its text position
    Overset,  // its text did not fit: at the bottom of the story's last box
    Unplaced, // left where the importer put it
};

struct InlinePlacement {
    InlinePlacementStatus status = InlinePlacementStatus::Unplaced;
    std::optional<int> page; // 0-based index of the page it landed on
};

struct InlinePlacementResult {
    model::Publication publication;
    std::vector<InlinePlacement> placements; // one per request, in request order
};

// Lays the publication out; may throw, which counts as no layout.
using PublicationLayout = std::function<text::LayoutResult(const model::Publication&)>;

// The layouts one placement may compute: a placed object that wraps changes the text after it,
// so the layout is redone, but not without end.
inline constexpr int kMaxInlineLayouts = 24;

// Moves every request's items to their text position. Never throws; a request it cannot place
// keeps its items where they were.
InlinePlacementResult placeInlineObjects(model::Publication publication,
                                         const std::vector<import::InlineObjectRequest>& requests,
                                         const PublicationLayout& layout);

// Gives the "text.inline" entry the pages the objects landed on, and adds "text.inline.overset"
// for the objects whose text is overset; sorts the entries again.
void addInlineEntries(import::ImportReport& report, const std::vector<InlinePlacement>& placements);

} // namespace pagora::core
