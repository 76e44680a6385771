#pragma once
// Threads of text frames: a story flows through the frames listed in its `frameIds`, in order.
// The operations link and unlink frames on a working copy of the publication (see Patch.h) and
// keep the thread invariants: every frame's story lists it exactly once, frames of a story sit on
// pages or on one master only, and a story left without frames is deleted.

#include <optional>
#include <string>
#include <string_view>

#include "model/Publication.h"

namespace pagora::model {

enum class LinkAllowNonEmpty { No, Yes };

// Whether `from` may pass its text on to `to`. `reason` is "" when ok, else "not-text",
// "in-table", "master-page", "cycle" or "same-story".
struct LinkCheck {
    bool ok = false;
    std::string reason;
    bool targetHasText = false; // linking would append the target's text to the source story
};

LinkCheck canLink(const Publication& publication, std::string_view fromFrameId,
                  std::string_view toFrameId);

enum class LinkResult { Invalid, NeedsConfirm, Linked };

// "invalid", "needs-confirm" or "linked".
std::string_view linkResultId(LinkResult result);

// Threads `to` (and, when it starts a story, that story's frames and text) into the source
// frame's story right after the source. A target with text needs LinkAllowNonEmpty::Yes.
LinkResult linkFrames(Publication& working, std::string_view fromFrameId,
                      std::string_view toFrameId,
                      LinkAllowNonEmpty allowNonEmpty = LinkAllowNonEmpty::No);

// Frames after this one leave its story and form a new empty story, in the same order; the text
// stays with this frame's story.
void breakForwardLink(Publication& working, std::string_view frameId);

// breakForwardLink on the frame before this one, if any.
void breakBackwardLink(Publication& working, std::string_view frameId);

std::optional<std::string> nextFrameInChain(const Publication& publication,
                                            std::string_view frameId);
std::optional<std::string> previousFrameInChain(const Publication& publication,
                                                std::string_view frameId);

// Whether some run of the story holds text.
bool storyHasText(const Story& story);

// Whether some table cell anywhere shows the story.
bool storyInTable(const Publication& publication, std::string_view storyId);

} // namespace pagora::model
