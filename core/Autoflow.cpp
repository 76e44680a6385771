#include "core/Autoflow.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "model/Ids.h"
#include "model/ItemOperations.h"
#include "model/PageOperations.h"
#include "model/Patch.h"
#include "model/Structure.h"

namespace pagora::core {

namespace {

const model::TextFrameData* textFrameData(const model::ItemPtr& item) {
    return item ? std::get_if<model::TextFrameData>(&item->data) : nullptr;
}

model::StoryPtr storyById(const model::Publication& publication, std::string_view storyId) {
    const model::StoryPtr* found = publication.stories.find(storyId);
    return found ? *found : nullptr;
}

// One kept step of the flow: the scratch publication after it and where it put the frame.
struct FlowStep {
    model::PublicationPtr publication;
    std::string frameId;
    int targetIndex = 0;
    bool reusedPage = false;
};

// Adds one frame after the story's last frame: on the following page when it is empty and may be
// reused, else on a new page with the same master inserted after it. Nothing when the last frame
// is not a text frame on a page.
std::optional<FlowStep> addFrame(const model::PublicationPtr& scratch, const std::string& storyId,
                                 bool reuseEmptyPages) {
    const model::StoryPtr story = storyById(*scratch, storyId);
    if (!story || story->frameIds.empty()) return std::nullopt;
    const std::string& lastId = story->frameIds.back();
    const model::ItemPtr last = model::itemById(*scratch, lastId);
    if (!textFrameData(last)) return std::nullopt;
    const int pageIndex = model::pageIndexOfItem(*scratch, lastId);
    if (pageIndex < 0) return std::nullopt;

    FlowStep step;
    step.targetIndex = pageIndex + 1;
    step.publication = model::update(scratch, [&](model::Publication& working) {
        const auto& pages = working.pages;
        const int target = step.targetIndex;
        step.reusedPage = reuseEmptyPages && target < int(pages.size()) &&
                          pages[std::size_t(target)]->items.empty();
        if (!step.reusedPage)
            model::insertPage(working, target, pages[std::size_t(pageIndex)]->masterId);
        const std::string targetId = working.pages[std::size_t(target)]->id;

        model::Item frame = *last;
        frame.id = model::makeId(frame.type.empty() ? "text" : frame.type);
        frame.name.clear();
        if (model::isFacing(working) &&
            model::isLeftPage(working, pageIndex) != model::isLeftPage(working, target)) {
            frame.x = working.setup.width - frame.x - frame.width;
            if (frame.rotation != 0) frame.rotation = std::fmod(360 - frame.rotation, 360.0);
        }
        step.frameId = frame.id;
        model::insertItem(working, targetId, frame);
        model::Story linked = *storyById(working, storyId);
        linked.frameIds.push_back(frame.id);
        working.stories.put(storyId, std::make_shared<const model::Story>(std::move(linked)));
    });
    return step;
}

} // namespace

bool storyOverflows(const Layout& layout, const model::Publication& publication,
                    std::string_view storyId) {
    if (layout.storyOverflows(storyId)) return true;
    const model::StoryPtr story = storyById(publication, storyId);
    return story && !story->frameIds.empty() && layout.frameOverflows(story->frameIds.back());
}

AutoflowResult autoflow(Editor& editor, std::string_view frameId, AutoflowOptions options) {
    // 1. Only text frames flow; a running preview is dropped first.
    editor.cancelPreview();
    AutoflowResult result;
    const model::PublicationPtr start = editor.publication();
    const model::TextFrameData* data = textFrameData(model::itemById(*start, frameId));
    if (!data || !storyById(*start, data->storyId)) return result;
    const std::string storyId = data->storyId;

    // 2. Nothing to do when the text fits.
    result.overflow = storyOverflows(*editor.layout(), *start, storyId);
    if (!result.overflow) return result;

    // 3. Add frames on a scratch copy while the text overflows. Reused pages do not count
    //    against the limit, so the loop is also bounded by the pages that could be reused.
    model::PublicationPtr scratch = start;
    int lastTarget = -1;
    const int bound = std::max(0, options.maxPages) + int(start->pages.size());
    for (int round = 0; round < bound && result.overflow && result.pagesAdded < options.maxPages;
         ++round) {
        auto step = addFrame(scratch, storyId, options.reuseEmptyPages);
        if (!step) break;
        const LayoutPtr layout = editor.layoutOf(*step->publication);
        const bool overflows = storyOverflows(*layout, *step->publication, storyId);
        if (overflows && !layout->frameHasText(step->frameId)) break;
        scratch = step->publication;
        result.overflow = overflows;
        ++result.framesAdded;
        if (!step->reusedPage) ++result.pagesAdded;
        lastTarget = step->targetIndex;
    }
    if (result.framesAdded == 0) return result;

    // 4. One step: the kept frames, a blank page that keeps later pages on their sides, and
    //    padding for saddle binding.
    editor.apply("Autoflow", [&](model::Publication& working) {
        working = *scratch;
        const int pageCount = int(working.pages.size());
        if (model::isFacing(working) && result.pagesAdded % 2 == 1 && lastTarget < pageCount - 1) {
            model::insertPage(working, lastTarget + 1,
                              working.pages[std::size_t(lastTarget)]->masterId);
            ++result.blankPagesAdded;
        }
        if (working.setup.binding == model::Binding::Saddle)
            result.blankPagesAdded += model::padPagesToMultiple(working, 4);
    });
    // 5. Whether text still overflows.
    result.overflow = storyOverflows(*editor.layout(), *editor.publication(), storyId);
    return result;
}

} // namespace pagora::core
