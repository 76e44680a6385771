/*
 * Computes and replays structural edits of a publication. updateWithPatches copies the publication
 * and lets a change function edit the copy. It then diffs old against new: root members by value,
 * the masters and pages lists and story paragraphs element by element, and the id maps key by key.
 * The result is paired forward and inverse patch lists. applyPatches copies the publication and
 * routes each patch by its first path key to a member, list, map or paragraph applier; each checks
 * the path and value and throws PatchError on a mismatch. The list helpers at the top keep
 * paragraph edits independent of whether ParagraphList is persistent or a plain vector.
 */
#include "model/Patch.h"

#include <algorithm>
#include <concepts>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>

#include "model/Ids.h"

namespace pagora::model {

// Both list types are served: a persistent vector builds edited copies that share nodes, a
// std::vector is copied and edited.
template <class List>
concept PersistentList = requires(const List& list, std::size_t i, typename List::value_type v) {
    { list.set(i, v) } -> std::same_as<List>;
};

namespace {

// Both branches leave the argument unchanged: a persistent list returns an edited copy that shares
// structure, while a plain vector is copied whole and then edited.
template <class List> List setElement(const List& list, std::size_t index, ParagraphPtr value) {
    if constexpr (PersistentList<List>) {
        return list.set(index, value);
    } else {
        List copy = list;
        copy[index] = std::move(value);
        return copy;
    }
}

template <class List>
List insertElements(const List& list, std::size_t index, const std::vector<ParagraphPtr>& values) {
    if constexpr (PersistentList<List>) {
        return list.insert(index, values);
    } else {
        List copy = list;
        // The index may equal the size, which appends; the cast is only for iterator arithmetic.
        copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(index), values.begin(),
                    values.end());
        return copy;
    }
}

template <class List> List eraseElements(const List& list, std::size_t first, std::size_t last) {
    if constexpr (PersistentList<List>) {
        return list.erase(first, last);
    } else {
        List copy = list;
        // Erases the half-open range [first, last).
        copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(first),
                   copy.begin() + static_cast<std::ptrdiff_t>(last));
        return copy;
    }
}

} // namespace

ParagraphList withParagraphSet(const ParagraphList& list, std::size_t index,
                               ParagraphPtr paragraph) {
    return setElement(list, index, std::move(paragraph));
}

ParagraphList withParagraphsInserted(const ParagraphList& list, std::size_t index,
                                     const std::vector<ParagraphPtr>& paragraphs) {
    return insertElements(list, index, paragraphs);
}

ParagraphList withParagraphsErased(const ParagraphList& list, std::size_t first, std::size_t last) {
    return eraseElements(list, first, last);
}

namespace {

using Path = std::vector<PathKey>;

// Each patch owns its whole path, so the prefix is copied into every patch rather than shared.
Path extend(const Path& prefix, PathKey key) {
    Path path = prefix;
    path.push_back(std::move(key));
    return path;
}

// The shared ends of two plain vectors, element by element. Persistent vectors have their own
// commonPrefix/commonSuffix that skip shared subtrees, found by argument-dependent lookup.
template <class T> std::size_t commonPrefix(const std::vector<T>& a, const std::vector<T>& b) {
    // Stops at the first differing element or at the end of the shorter list; two empty lists give
    // 0.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t k = 0;
    while (k < shorter && a[k] == b[k])
        ++k;
    return k;
}
template <class T> std::size_t commonSuffix(const std::vector<T>& a, const std::vector<T>& b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t k = 0;
    // Counts inward from both ends; a list that is wholly a suffix of the other gives its full
    // size, which diffList then clamps.
    while (k < shorter && a[a.size() - 1 - k] == b[b.size() - 1 - k])
        ++k;
    return k;
}

// Lists the changes between two lists of shared nodes by identity. The changed middle (between
// the common prefix and suffix) becomes replacements where both lists have an element, then
// removals from the back or additions from the front for the difference in length.
//
// The shared ends are found without visiting them one by one where the lists share subtrees, so
// one keystroke in a long story costs the same as in a short one.
template <class List>
void diffList(const List& before, const List& after, const Path& prefix, PatchList& forward,
              PatchList& inverse) {
    // 1. The common prefix and suffix; the suffix never reaches into the prefix.
    const std::size_t oldSize = before.size();
    const std::size_t newSize = after.size();
    const std::size_t shorter = std::min(oldSize, newSize);
    const std::size_t head = commonPrefix(before, after);
    // Only identical lists reach both ends with the prefix, so nothing is emitted.
    if (head == oldSize && head == newSize) return;
    // Example: before [a, a] and after [a, a, a] give head 2 and a raw suffix of 2. The suffix is
    // clamped to shorter - head = 0, so the middle is just the added a at index 2.
    const std::size_t tail = std::min(commonSuffix(before, after), shorter - head);
    // 2. The middles, as patches.
    const std::size_t oldMiddle = oldSize - head - tail;
    const std::size_t newMiddle = newSize - head - tail;
    const std::size_t common = std::min(oldMiddle, newMiddle);
    // Example: before [a, b, c, d] and after [a, x, d] give head 1, tail 1, oldMiddle 2, newMiddle
    // 1 and common 1. Forward is Replace 1 with x, then Remove 2; inverse is Replace 1 with b,
    // then Add c at 2.
    for (std::size_t k = 0; k < common; ++k) {
        const auto& older = before[head + k];
        const auto& newer = after[head + k];
        // Equal elements inside the overlapping middle produce no patch even though they sit
        // between changes.
        if (older == newer) continue;
        forward.push_back({PatchOp::Replace, extend(prefix, head + k), newer});
        inverse.push_back({PatchOp::Replace, extend(prefix, head + k), older});
    }
    // Removals run from the highest index down so each recorded index is still valid when applied.
    // Because common is the shorter middle, at most one of the removal and addition loops has work
    // in each direction.
    for (std::size_t k = oldMiddle; k > common; --k) {
        forward.push_back({PatchOp::Remove, extend(prefix, head + k - 1), {}});
    }
    // Inverse additions run in ascending order, so each old element is put back exactly where it
    // sat.
    for (std::size_t k = common; k < oldMiddle; ++k) {
        inverse.push_back({PatchOp::Add, extend(prefix, head + k), before[head + k]});
    }
    for (std::size_t k = common; k < newMiddle; ++k) {
        forward.push_back({PatchOp::Add, extend(prefix, head + k), after[head + k]});
    }
    for (std::size_t k = newMiddle; k > common; --k) {
        inverse.push_back({PatchOp::Remove, extend(prefix, head + k - 1), {}});
    }
}

// Keys in the map's iteration order, which diffMap treats as the entry order.
template <class V> std::vector<std::string> keysOf(const IdMap<V>& map) {
    std::vector<std::string> keys;
    keys.reserve(map.size());
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

// A story whose own members are unchanged is diffed paragraph by paragraph; otherwise the story
// node is replaced whole.
bool diffStoryParagraphs(const std::string& key, const StoryPtr& before, const StoryPtr& after,
                         PatchList& forward, PatchList& inverse) {
    // A missing story on either side cannot be diffed by paragraphs.
    if (!before || !after) return false;
    if (before->id != after->id || before->frameIds != after->frameIds ||
        before->extra != after->extra)
        return false;
    // Paragraph patches collect in local lists first so that nothing is appended when the function
    // falls back to a whole replacement.
    PatchList storyForward;
    PatchList storyInverse;
    diffList(before->paragraphs, after->paragraphs, Path{std::string("stories"), key, "paragraphs"},
             storyForward, storyInverse);
    // A different story node whose paragraphs all match gives no paragraph patches. Returning
    // false makes the caller replace the node whole, so the change is still recorded.
    if (storyForward.empty()) return false;
    std::move(storyForward.begin(), storyForward.end(), std::back_inserter(forward));
    std::move(storyInverse.begin(), storyInverse.end(), std::back_inserter(inverse));
    return true;
}

// Lists the changes between two id maps: removals, then replacements, then additions in the order
// of their final positions, so that each addition lands at its recorded index. When the entries
// both maps hold changed their relative order, every entry is removed and added again.
template <class V>
void diffMap(const IdMap<V>& before, const IdMap<V>& after, const std::string& member,
             PatchList& forward, PatchList& inverse) {
    std::vector<std::string> oldKeys = keysOf(before);
    std::vector<std::string> newKeys = keysOf(after);
    std::vector<std::string> oldCommon;
    std::vector<std::string> newCommon;
    std::copy_if(oldKeys.begin(), oldKeys.end(), std::back_inserter(oldCommon),
                 [&](const std::string& key) { return after.contains(key); });
    std::copy_if(newKeys.begin(), newKeys.end(), std::back_inserter(newCommon),
                 [&](const std::string& key) { return before.contains(key); });
    // The shared keys in each map's own order. Any difference sets reordered; for example, [a, b]
    // against [b, a].
    const bool reordered = oldCommon != newCommon;

    PatchList removals;
    PatchList replacements;
    PatchList additions;
    PatchList inverseRemovals;
    PatchList inverseReplacements;
    PatchList inverseAdditions;
    for (std::size_t i = 0; i < oldKeys.size(); ++i) {
        const std::string& key = oldKeys[i];
        const V* kept = after.find(key);
        // Kept keys are skipped unless the map was reordered, in which case every old key is
        // removed here and added again below at its new position.
        if (kept && !reordered) continue;
        removals.push_back({PatchOp::Remove, {member, key}, {}});
        // The inverse addition carries the old position i so undoing restores the old order.
        inverseAdditions.push_back({PatchOp::Add, {member, key}, *before.find(key), i});
    }
    for (std::size_t i = 0; i < newKeys.size(); ++i) {
        const std::string& key = newKeys[i];
        const V& value = *after.find(key);
        const V* old = before.find(key);
        if (old && !reordered) {
            if (*old == value) continue;
            // Stories changed only in their paragraphs get paragraph-level patches instead of a
            // whole-node replacement.
            if constexpr (std::is_same_v<V, StoryPtr>) {
                if (diffStoryParagraphs(key, *old, value, replacements, inverseReplacements))
                    continue;
            }
            replacements.push_back({PatchOp::Replace, {member, key}, value});
            inverseReplacements.push_back({PatchOp::Replace, {member, key}, *old});
            continue;
        }
        // Additions come out in ascending final position i. Once removals have run and earlier
        // additions are in, every entry before i is present, so inserting at i rebuilds the new
        // order.
        additions.push_back({PatchOp::Add, {member, key}, value, i});
        inverseRemovals.push_back({PatchOp::Remove, {member, key}, {}});
    }
    // Removals run first, leaving only kept entries; replacements touch only those; additions come
    // last so their positions refer to the final map. The inverse list keeps the same three-phase
    // order.
    for (PatchList* part : {&removals, &replacements, &additions})
        std::move(part->begin(), part->end(), std::back_inserter(forward));
    for (PatchList* part : {&inverseRemovals, &inverseReplacements, &inverseAdditions})
        std::move(part->begin(), part->end(), std::back_inserter(inverse));
}

template <class T>
void diffMember(const T& before, const T& after, const char* member, PatchList& forward,
                PatchList& inverse) {
    // Root members compare by value, so assigning an equal value yields no patch.
    if (before == after) return;
    forward.push_back({PatchOp::Replace, {std::string(member)}, after});
    inverse.push_back({PatchOp::Replace, {std::string(member)}, before});
}

void diffPublication(const Publication& before, const Publication& after, PatchList& forward,
                     PatchList& inverse) {
    // Each member has its own path root, so patches for different members never interact; this
    // order only fixes their order within the lists.
    diffMember(before.format, after.format, "format", forward, inverse);
    diffMember(before.version, after.version, "version", forward, inverse);
    diffMember(before.id, after.id, "id", forward, inverse);
    diffMember(before.meta, after.meta, "meta", forward, inverse);
    diffMember(before.setup, after.setup, "setup", forward, inverse);
    diffMember(before.units, after.units, "units", forward, inverse);
    diffList(before.masters, after.masters, {std::string("masters")}, forward, inverse);
    diffList(before.pages, after.pages, {std::string("pages")}, forward, inverse);
    diffMember(before.sections, after.sections, "sections", forward, inverse);
    diffMap(before.stories, after.stories, "stories", forward, inverse);
    diffMap(before.paragraphStyles, after.paragraphStyles, "paragraphStyles", forward, inverse);
    diffMap(before.characterStyles, after.characterStyles, "characterStyles", forward, inverse);
    diffMember(before.defaultParagraphStyleId, after.defaultParagraphStyleId,
               "defaultParagraphStyleId", forward, inverse);
    diffMember(before.swatches, after.swatches, "swatches", forward, inverse);
    diffMap(before.assets, after.assets, "assets", forward, inverse);
    diffMember(before.extra, after.extra, "extra", forward, inverse);
}

// --- Applying -----------------------------------------------------------------------------------

const std::string& keyAt(const Patch& patch, std::size_t position) {
    if (position >= patch.path.size())
        throw PatchError("patch path too short at position " + std::to_string(position));
    // A name step must hold the string alternative of the path key; an index at that step is
    // rejected.
    const auto* key = std::get_if<std::string>(&patch.path[position]);
    if (!key) throw PatchError("patch path expects a name at position " + std::to_string(position));
    return *key;
}

std::size_t indexAt(const Patch& patch, std::size_t position) {
    if (position >= patch.path.size())
        throw PatchError("patch path too short at position " + std::to_string(position));
    const auto* index = std::get_if<std::size_t>(&patch.path[position]);
    if (!index)
        throw PatchError("patch path expects an index at position " + std::to_string(position));
    return *index;
}

template <class T> const T& valueOf(const Patch& patch) {
    const auto* value = std::get_if<T>(&patch.value);
    // The stored alternative must match the target's type exactly. A wrong alternative means the
    // patch does not fit this path.
    if (!value) throw PatchError("patch value has the wrong type for its path");
    return *value;
}

void requireLength(const Patch& patch, std::size_t length) {
    if (patch.path.size() != length) throw PatchError("patch path has the wrong length");
}

template <class T> void applyMember(T& member, const Patch& patch) {
    requireLength(patch, 1);
    // Root members have no elements, so adding or removing one has no meaning here.
    if (patch.op != PatchOp::Replace) throw PatchError("a root member can only be replaced");
    member = valueOf<T>(patch);
}

template <class T> void applyList(std::vector<T>& list, const Patch& patch) {
    requireLength(patch, 2);
    const std::size_t index = indexAt(patch, 1);
    switch (patch.op) {
    case PatchOp::Replace:
        // Replace and Remove need an existing index; Add also accepts the size, which appends.
        if (index >= list.size()) throw PatchError("patch replaces past the end of a list");
        list[index] = valueOf<T>(patch);
        return;
    case PatchOp::Add:
        if (index > list.size()) throw PatchError("patch adds past the end of a list");
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), valueOf<T>(patch));
        return;
    case PatchOp::Remove:
        if (index >= list.size()) throw PatchError("patch removes past the end of a list");
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
}

// Inserts an entry at a position; later entries move back by one.
template <class V>
void insertAt(IdMap<V>& map, const std::string& key, const V& value, std::size_t position) {
    // A duplicate id is rejected rather than overwritten.
    if (map.contains(key)) throw PatchError("patch adds an id that exists: " + key);
    // Any position at or past the end appends.
    if (position >= map.size()) {
        map.put(key, value);
        return;
    }
    // Otherwise the map is rebuilt in order, with the new entry placed just before the entry now
    // at position. Adding x at 1 to [a, b, c] gives [a, x, b, c].
    IdMap<V> rebuilt;
    std::size_t i = 0;
    for (const auto& [existingKey, existingValue] : map) {
        if (i++ == position) rebuilt.put(key, value);
        rebuilt.put(existingKey, existingValue);
    }
    map = std::move(rebuilt);
}

template <class V> void applyMap(IdMap<V>& map, const Patch& patch) {
    requireLength(patch, 2);
    const std::string& key = keyAt(patch, 1);
    switch (patch.op) {
    case PatchOp::Replace:
        // Replace never creates an id; that is Add's job.
        if (!map.contains(key)) throw PatchError("patch replaces a missing id: " + key);
        map.put(key, valueOf<V>(patch));
        return;
    case PatchOp::Add:
        insertAt(map, key, valueOf<V>(patch), patch.index);
        return;
    case PatchOp::Remove:
        // Removing an absent id throws instead of being ignored; the check relies on erase
        // reporting whether anything was removed.
        if (!map.erase(key)) throw PatchError("patch removes a missing id: " + key);
        return;
    }
}

void applyParagraphPatch(IdMap<StoryPtr>& stories, const Patch& patch) {
    // Only the shape {"stories", id, "paragraphs", i} is accepted.
    requireLength(patch, 4);
    const std::string& key = keyAt(patch, 1);
    if (keyAt(patch, 2) != "paragraphs") throw PatchError("unknown story member in patch path");
    const StoryPtr* stored = stories.find(key);
    if (!stored || !*stored) throw PatchError("patch changes a missing story: " + key);
    const std::size_t index = indexAt(patch, 3);
    // The stored story may be shared with other publications, so it is copied, edited and stored
    // as a new node, and the old node stays untouched.
    Story story = **stored;
    const std::size_t size = story.paragraphs.size();
    switch (patch.op) {
    case PatchOp::Replace:
        if (index >= size) throw PatchError("patch replaces past the last paragraph");
        story.paragraphs = withParagraphSet(story.paragraphs, index, valueOf<ParagraphPtr>(patch));
        break;
    case PatchOp::Add:
        // As for lists, an Add index equal to the size appends a paragraph.
        if (index > size) throw PatchError("patch adds past the last paragraph");
        story.paragraphs =
            withParagraphsInserted(story.paragraphs, index, {valueOf<ParagraphPtr>(patch)});
        break;
    case PatchOp::Remove:
        if (index >= size) throw PatchError("patch removes past the last paragraph");
        story.paragraphs = withParagraphsErased(story.paragraphs, index, index + 1);
        break;
    }
    stories.put(key, std::make_shared<const Story>(std::move(story)));
}

void applyPatch(Publication& working, const Patch& patch) {
    // The first path step chooses the member; an unknown name throws below.
    const std::string& member = keyAt(patch, 0);
    if (member == "format") return applyMember(working.format, patch);
    if (member == "version") return applyMember(working.version, patch);
    if (member == "id") return applyMember(working.id, patch);
    if (member == "meta") return applyMember(working.meta, patch);
    if (member == "setup") return applyMember(working.setup, patch);
    if (member == "units") return applyMember(working.units, patch);
    if (member == "sections") return applyMember(working.sections, patch);
    if (member == "defaultParagraphStyleId")
        return applyMember(working.defaultParagraphStyleId, patch);
    if (member == "swatches") return applyMember(working.swatches, patch);
    if (member == "extra") return applyMember(working.extra, patch);
    if (member == "pages") return applyList(working.pages, patch);
    if (member == "masters") return applyList(working.masters, patch);
    if (member == "stories") {
        // Paths longer than two steps under stories address a paragraph; two-step paths address
        // the story node itself.
        if (patch.path.size() > 2) return applyParagraphPatch(working.stories, patch);
        return applyMap(working.stories, patch);
    }
    if (member == "paragraphStyles") return applyMap(working.paragraphStyles, patch);
    if (member == "characterStyles") return applyMap(working.characterStyles, patch);
    if (member == "assets") return applyMap(working.assets, patch);
    throw PatchError("unknown publication member in patch path: " + member);
}

} // namespace

PatchedPublication updateWithPatches(const PublicationPtr& publication,
                                     const ChangeFunction& change) {
    // The copy's nodes are still shared with the original, so the diff can tell replaced nodes
    // apart from untouched ones.
    Publication working = *publication;
    change(working);
    PatchedPublication result;
    diffPublication(*publication, working, result.forward, result.inverse);
    // With no patches, the original pointer is returned, so callers can detect a no-op by
    // identity.
    if (result.forward.empty()) {
        result.publication = publication;
        return result;
    }
    result.publication = std::make_shared<const Publication>(std::move(working));
    return result;
}

PublicationPtr update(const PublicationPtr& publication, const ChangeFunction& change) {
    return updateWithPatches(publication, change).publication;
}

PublicationPtr applyPatches(const PublicationPtr& publication, const PatchList& patches) {
    // No patches gives back the same publication pointer.
    if (patches.empty()) return publication;
    // Patches edit a copy; if one throws, the copy is dropped and the given publication is
    // unchanged.
    Publication working = *publication;
    for (const Patch& patch : patches)
        applyPatch(working, patch);
    return std::make_shared<const Publication>(std::move(working));
}

void touchModified(Publication& working) {
    working.meta.modified = nowTimestamp();
}

} // namespace pagora::model
