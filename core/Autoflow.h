#pragma once
// Flowing a story's overflow into new pages: copies of its last text frame on following pages,
// linked into the story, until the text fits or a page limit is reached.

#include <string_view>

#include "core/Editor.h"

namespace pagora::core {

struct AutoflowOptions {
    int maxPages = 200;
    // Use the page after the last frame when it exists and holds no items.
    bool reuseEmptyPages = false;
};

struct AutoflowResult {
    int pagesAdded = 0;
    int framesAdded = 0;
    bool overflow = false;
    // Blank pages inserted to keep later pages on their sides, and padding for saddle binding.
    int blankPagesAdded = 0;
};

// Flows the story of the text frame `frameId` into new pages as one undo step labelled
// "Autoflow". A frame that is not a text frame gives all counts 0 and no overflow; a story that
// does not overflow changes nothing.
AutoflowResult autoflow(Editor& editor, std::string_view frameId, AutoflowOptions options = {});

// Whether a story's text does not fit: its layout says so, or else its last frame overflows.
bool storyOverflows(const Layout& layout, const model::Publication& publication,
                    std::string_view storyId);

} // namespace pagora::core
