#pragma once
// The update contract: a change function edits a working copy of the publication, and the update
// yields the new immutable publication together with a forward change list that replays the
// change and an inverse list that reverts it. Change lists hold shared nodes, never copies of the
// publication, and live in memory only.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "model/Publication.h"

namespace pagora::model {

enum class PatchOp { Replace, Add, Remove };

// One step of a path from the publication root: a member name or an id-map key, or a list index.
using PathKey = std::variant<std::string, std::size_t>;

// The value a patch stores: a member of the publication root, or one node of its tree.
using PatchValue =
    std::variant<std::monostate, std::string, int, Json, PublicationMeta, PageSetup,
                 std::vector<Section>, std::vector<Swatch>, PagePtr, MasterPagePtr, StoryPtr,
                 ParagraphPtr, ParagraphStylePtr, CharacterStylePtr, AssetPtr>;

// One primitive change. The paths in use:
//   {member}                            Replace a root member ("format", "version", "id", "meta",
//                                       "setup", "units", "sections", "defaultParagraphStyleId",
//                                       "swatches", "extra")
//   {"pages" | "masters", i}            Replace, Add (before index i) or Remove a page or master
//   {"stories" | "paragraphStyles" | "characterStyles" | "assets", id}
//                                       Replace, Add (at position `index` of the map) or Remove
//   {"stories", id, "paragraphs", i}    Replace, Add (before index i) or Remove one paragraph
struct Patch {
    PatchOp op = PatchOp::Replace;
    std::vector<PathKey> path;
    PatchValue value;      // for Replace and Add
    std::size_t index = 0; // insertion position of an Add into an id map
};

using PatchList = std::vector<Patch>;

// Raised when a patch does not fit the publication it is applied to (a wrong path or value type).
// Patches made by updateWithPatches always fit the value they were made for.
class PatchError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Edits a working copy in place. Nodes stay shared until the function replaces them; a function
// that throws leaves nothing changed.
using ChangeFunction = std::function<void(Publication&)>;

struct PatchedPublication {
    PublicationPtr publication;
    PatchList forward; // applied to the old publication, gives the new one
    PatchList inverse; // applied to the new publication, in its own order, gives the old one
};

// Runs the change on a working copy and lists what changed by comparing node identity (and the
// values of root members). No change, including assigning a value equal to the current one, gives
// empty lists and the very same publication; a freshly built node counts as a change even when
// its content is equal.
PatchedPublication updateWithPatches(const PublicationPtr& publication,
                                     const ChangeFunction& change);

// updateWithPatches without the lists.
PublicationPtr update(const PublicationPtr& publication, const ChangeFunction& change);

// Applies the patches in order. Nodes the patches do not reach stay shared. Throws PatchError
// when a patch does not fit; the given publication is never changed.
PublicationPtr applyPatches(const PublicationPtr& publication, const PatchList& patches);

// Sets meta.modified of a working copy to the current time.
void touchModified(Publication& working);

// The point where ParagraphList edits are built, so that the list type can change without
// touching the operations. Each returns a new list and leaves the given one unchanged.
ParagraphList withParagraphSet(const ParagraphList& list, std::size_t index,
                               ParagraphPtr paragraph);
ParagraphList withParagraphsInserted(const ParagraphList& list, std::size_t index,
                                     const std::vector<ParagraphPtr>& paragraphs);
ParagraphList withParagraphsErased(const ParagraphList& list, std::size_t first, std::size_t last);

} // namespace pagora::model
