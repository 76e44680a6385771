/*
 * Links and unlinks chains of text frames that share one story, and answers questions about frame
 * chains. A story's frameIds order is the chain order, and each frame's storyId names its story.
 * canLink checks whether a link is allowed, and linkFrames relies on that check before it merges
 * the target's chain and, where needed, its text into the source story. The break functions split
 * a chain into two stories, and the neighbour queries read positions in frameIds.
 */
#include "model/ThreadOperations.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/Structure.h"

namespace pagora::model {

namespace {

// A null item or an item that is not a text frame gives nullptr, so callers need only one check.
const TextFrameData* frameData(const ItemPtr& item) {
    return item ? item->as<TextFrameData>() : nullptr;
}

// An unknown id gives a null pointer, the same as a stored null.
StoryPtr storyById(const Publication& publication, std::string_view id) {
    const StoryPtr* stored = publication.stories.find(id);
    return stored ? *stored : nullptr;
}

// The master a container id belongs to ("" for a page).
std::string masterOfContainer(const Publication& publication, const std::string& containerId) {
    for (const auto& page : publication.pages) {
        if (page->id == containerId) return {};
    }
    const std::string suffix = "#left";
    if (containerId.ends_with(suffix))
        return containerId.substr(0, containerId.size() - suffix.size());
    return containerId;
}

void setFrameStory(Publication& working, const std::string& frameId, const std::string& storyId) {
    // An item that is not a text frame is left unchanged.
    editItem(working, frameId, [&](Item& item) {
        if (auto* text = item.as<TextFrameData>()) text->storyId = storyId;
    });
}

} // namespace

bool storyHasText(const Story& story) {
    for (const auto& paragraph : story.paragraphs) {
        for (const auto& run : paragraph->runs) {
            if (!run.text.empty()) return true;
        }
    }
    return false;
}

// Searches the cells of every table in every container.
bool storyInTable(const Publication& publication, std::string_view storyId) {
    for (const auto& container : containers(publication)) {
        for (const auto& item : allItems(*container.items)) {
            const auto* table = item->as<TableData>();
            if (!table) continue;
            for (const auto& row : table->cells) {
                for (const auto& cell : row) {
                    if (cell.storyId == storyId) return true;
                }
            }
        }
    }
    return false;
}

LinkCheck canLink(const Publication& publication, std::string_view fromFrameId,
                  std::string_view toFrameId) {
    // 1. Two different text frames; 2. neither shows a table cell's story; 3. both on pages or on
    // one master; 4. not already in one chain; 5. note whether the target brings text along.
    const auto from = findItem(publication, fromFrameId);
    const auto to = findItem(publication, toFrameId);
    const TextFrameData* source = from ? frameData(from->item) : nullptr;
    const TextFrameData* target = to ? frameData(to->item) : nullptr;
    // A missing item, a frame that is not a text frame and linking a frame to itself all give
    // "not-text".
    if (!source || !target || fromFrameId == toFrameId) return {false, "not-text", false};
    if (storyInTable(publication, source->storyId) || storyInTable(publication, target->storyId))
        return {false, "in-table", false};
    if (masterOfContainer(publication, from->containerId) !=
        masterOfContainer(publication, to->containerId))
        return {false, "master-page", false};
    const StoryPtr targetStory = storyById(publication, target->storyId);
    if (source->storyId == target->storyId) {
        const StoryPtr story = targetStory;
        if (story) {
            const auto& ids = story->frameIds;
            const auto sourceAt = std::find(ids.begin(), ids.end(), fromFrameId);
            const auto targetAt = std::find(ids.begin(), ids.end(), toFrameId);
            // If the source frame is not listed, sourceAt is the end, so a listed target counts as
            // a cycle.
            if (targetAt < sourceAt) return {false, "cycle", false};
        }
        return {false, "same-story", false};
    }
    bool targetHasText = false;
    if (targetStory) {
        const auto& ids = targetStory->frameIds;
        const auto at = std::find(ids.begin(), ids.end(), toFrameId);
        // A frame that is missing from its story's list is treated as starting that story.
        const bool startsStory = at == ids.begin() || at == ids.end();
        targetHasText = startsStory && storyHasText(*targetStory);
    }
    return {true, "", targetHasText};
}

std::string_view linkResultId(LinkResult result) {
    switch (result) {
    case LinkResult::Invalid:
        return "invalid";
    case LinkResult::NeedsConfirm:
        return "needs-confirm";
    case LinkResult::Linked:
        return "linked";
    }
    // Reached only for a value outside the listed enumerators.
    return "invalid";
}

LinkResult linkFrames(Publication& working, std::string_view fromFrameId,
                      std::string_view toFrameId, LinkAllowNonEmpty allowNonEmpty) {
    // 1. Check; 2. make sure the source has a story; 3. detach the target (with the rest of its
    // chain, or its whole story and text); 4. thread the moving frames in after the source.
    const LinkCheck check = canLink(working, fromFrameId, toFrameId);
    if (!check.ok) return LinkResult::Invalid;
    if (check.targetHasText && allowNonEmpty == LinkAllowNonEmpty::No)
        return LinkResult::NeedsConfirm;
    const std::string fromId(fromFrameId);
    const std::string toId(toFrameId);
    // Both frames exist as text frames here because canLink has just checked them.
    const std::string sourceStoryId = frameData(itemById(working, fromId))->storyId;
    const std::string targetStoryId = frameData(itemById(working, toId))->storyId;

    Story source;
    if (const StoryPtr stored = storyById(working, sourceStoryId)) {
        source = *stored;
    } else {
        // A source frame whose story id is not stored gets a new empty story under that id, with
        // the source as its only frame.
        source = newStory({}, std::nullopt, sourceStoryId);
        source.frameIds = {fromId};
    }

    std::vector<std::string> moving;
    if (const StoryPtr target = storyById(working, targetStoryId)) {
        const auto& ids = target->frameIds;
        const auto at = std::find(ids.begin(), ids.end(), toId);
        // Target in mid-chain: it and the frames after it move, while the earlier frames keep the
        // story and all its text. For example, with a target chain [C,D], linking to D moves [D]
        // and leaves the story on [C].
        if (at != ids.end() && at != ids.begin()) {
            moving.assign(at, ids.end());
            Story rest = *target;
            rest.frameIds.assign(ids.begin(), at);
            putStory(working, std::move(rest));
        } else {
            // Target first in its chain or unlisted: its paragraph nodes are appended to the
            // source's text and its whole chain moves, after which its story is removed.
            if (storyHasText(*target)) {
                std::vector<ParagraphPtr> copies(target->paragraphs.begin(),
                                                 target->paragraphs.end());
                source.paragraphs =
                    withParagraphsInserted(source.paragraphs, source.paragraphs.size(), copies);
            }
            // An unlisted target goes first, ahead of the frames its story lists.
            if (at == ids.end()) moving.push_back(toId);
            moving.insert(moving.end(), ids.begin(), ids.end());
            working.stories.erase(targetStoryId);
        }
    } else {
        moving.push_back(toId);
    }

    auto after = std::find(source.frameIds.begin(), source.frameIds.end(), fromId);
    // The source is appended when it is missing from its own story's list, so that the moving
    // frames have a place to follow.
    if (after == source.frameIds.end()) {
        source.frameIds.push_back(fromId);
        after = std::prev(source.frameIds.end());
    }
    // For example, a source chain [A,B] linked from B to the head of a chain [C,D] becomes
    // [A,B,C,D].
    source.frameIds.insert(std::next(after), moving.begin(), moving.end());
    putStory(working, std::move(source));
    // Frame story ids are set after the stories are stored, so every moved frame points to a story
    // that exists.
    for (const auto& frameId : moving)
        setFrameStory(working, frameId, sourceStoryId);
    return LinkResult::Linked;
}

void breakForwardLink(Publication& working, std::string_view frameId) {
    const TextFrameData* frame = frameData(itemById(working, frameId));
    if (!frame) return;
    const StoryPtr stored = storyById(working, frame->storyId);
    if (!stored) return;
    const auto& ids = stored->frameIds;
    const auto at = std::find(ids.begin(), ids.end(), frameId);
    // Nothing happens for a frame that is not in its story's list or that is the last frame in it.
    if (at == ids.end() || std::next(at) == ids.end()) return;
    const std::optional<std::string> style =
        stored->paragraphs.empty() ? std::nullopt : stored->paragraphs[0]->styleId;
    // The new story has no text of its own and takes the paragraph style of the original's first
    // paragraph; all the text stays with the frames up to this one.
    Story fresh = newStory({}, style);
    // For example, breaking after A in [A,B,C] keeps [A] and gives [B,C] to the new story.
    fresh.frameIds.assign(std::next(at), ids.end());
    Story kept = *stored;
    kept.frameIds.assign(ids.begin(), std::next(at));
    const std::vector<std::string> moving = fresh.frameIds;
    // The list and id are copied before fresh is moved into the publication.
    const std::string freshId = fresh.id;
    putStory(working, std::move(kept));
    putStory(working, std::move(fresh));
    for (const auto& id : moving)
        setFrameStory(working, id, freshId);
}

void breakBackwardLink(Publication& working, std::string_view frameId) {
    // A first or unlisted frame has no previous frame, so nothing happens.
    if (const auto previous = previousFrameInChain(working, frameId))
        breakForwardLink(working, *previous);
}

namespace {

std::optional<std::string> neighbourInChain(const Publication& publication,
                                            std::string_view frameId, int step) {
    const TextFrameData* frame = frameData(itemById(publication, frameId));
    if (!frame) return std::nullopt;
    const StoryPtr story = storyById(publication, frame->storyId);
    if (!story) return std::nullopt;
    const auto& ids = story->frameIds;
    const auto at = std::find(ids.begin(), ids.end(), frameId);
    if (at == ids.end()) return std::nullopt;
    const auto index = std::distance(ids.begin(), at) + step;
    // Stepping outside the chain gives nothing; for example, index 0 with step -1 gives -1.
    if (index < 0 || index >= std::ssize(ids)) return std::nullopt;
    return ids[size_t(index)];
}

} // namespace

std::optional<std::string> nextFrameInChain(const Publication& publication,
                                            std::string_view frameId) {
    return neighbourInChain(publication, frameId, 1);
}

std::optional<std::string> previousFrameInChain(const Publication& publication,
                                                std::string_view frameId) {
    return neighbourInChain(publication, frameId, -1);
}

} // namespace pagora::model
