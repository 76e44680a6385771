#include "core/InlinePlacement.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "model/Geometry.h"
#include "model/ItemOperations.h"
#include "model/Structure.h"
#include "model/Styles.h"
#include "text/Compose.h"

namespace pagora::core {

namespace {

using import::InlineObjectRequest;

using model::Point;

// Where the request's text stands: the frame, its laid-out frame and the line.
struct TextSpot {
    std::string frameId;
    const text::FrameLayout* frame = nullptr;
    const text::LineLayout* line = nullptr;
};

// The line of the paragraph that shows `offset` in the first frame of the story holding any line
// of that paragraph: the line containing the offset, else the last line of the paragraph starting
// at or before it, else the paragraph's first line there.
std::optional<TextSpot> locate(const text::LayoutResult& layout,
                               const InlineObjectRequest& request) {
    const auto story = layout.stories.find(request.storyId);
    if (story == layout.stories.end()) return std::nullopt;
    for (const std::string& frameId : story->second.frameIds) {
        const text::FrameLayout* frame = text::getFrameLayout(layout, frameId);
        if (!frame) continue;
        const text::LineLayout* first = nullptr;
        const text::LineLayout* before = nullptr;
        const text::LineLayout* containing = nullptr;
        for (const text::LineLayout& line : frame->lines) {
            if (line.para != request.para) continue;
            if (!first) first = &line;
            if (line.start <= request.offset) before = &line;
            if (!containing && line.start <= request.offset && request.offset < line.end)
                containing = &line;
        }
        if (!first) continue;
        return TextSpot{frameId, frame, containing ? containing : before ? before : first};
    }
    return std::nullopt;
}

// The caret's x at `offset` on the line, else the line's x.
double caretX(const text::LineLayout& line, int offset) {
    for (const text::CaretStop& stop : text::caretStops(line))
        if (stop.offset == offset) return stop.x;
    return line.x;
}

// Whether objects set side by side on a line of this paragraph start from the right: right- and
// end-aligned left-to-right paragraphs, start- and justified right-to-left ones.
bool fromRight(model::ParagraphAlign align, text::TextFlow flow) {
    const bool rtl = flow == text::TextFlow::RightToLeft;
    switch (align) {
    case model::ParagraphAlign::Right:
        return true;
    case model::ParagraphAlign::End:
        return !rtl;
    case model::ParagraphAlign::Start:
    case model::ParagraphAlign::Justify:
    case model::ParagraphAlign::JustifyAll:
        return rtl;
    default:
        return false;
    }
}

// The page position of an object's top-left, given its top-left `local` inside the frame: its
// centre is carried through the frame's rotation about the frame's centre (flips are left out).
Point toPage(const model::Item& frame, Point local, double width, double height) {
    const model::Matrix m = model::multiply(
        model::multiply(model::translate(frame.x + frame.width / 2, frame.y + frame.height / 2),
                        model::rotate(frame.rotation)),
        model::translate(-frame.width / 2, -frame.height / 2));
    const Point centre = model::applyToPoint(m, {local.x + width / 2, local.y + height / 2});
    return {centre.x - width / 2, centre.y - height / 2};
}

// The story's last frame that stands on a page.
std::optional<model::ItemLocation> lastPageFrame(const model::Publication& publication,
                                                 const std::string& storyId) {
    const model::StoryPtr* story = publication.stories.find(storyId);
    if (!story) return std::nullopt;
    const std::vector<std::string>& frames = (*story)->frameIds;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (model::pageIndexOfItem(publication, *it) < 0) continue;
        if (auto found = model::findItem(publication, *it)) return found;
    }
    return std::nullopt;
}

// Takes the request's items off the pages, top level only, in the order they stood.
std::vector<model::Item> takeItems(model::Publication& publication,
                                   const InlineObjectRequest& request) {
    std::vector<model::Item> taken;
    for (model::PagePtr& page : publication.pages) {
        bool touched = false;
        model::Page copy = *page;
        for (auto it = copy.items.begin(); it != copy.items.end();) {
            if (std::find(request.itemIds.begin(), request.itemIds.end(), (*it)->id) !=
                request.itemIds.end()) {
                taken.push_back(**it);
                it = copy.items.erase(it);
                touched = true;
            } else {
                ++it;
            }
        }
        if (touched) page = std::make_shared<const model::Page>(std::move(copy));
    }
    return taken;
}

model::Rect unionBox(const std::vector<model::Item>& items) {
    std::vector<model::Rect> boxes;
    for (const model::Item& item : items)
        boxes.push_back(item.box());
    return model::unionBounds(boxes);
}

// Moves the items so that their union box starts at `at`, turns them with a rotated frame, and
// appends them to the page.
void putItems(model::Publication& publication, std::vector<model::Item> items, Point at,
              double frameRotation, bool jumpWrap, int pageIndex) {
    const model::Rect box = unionBox(items);
    model::Page page = *publication.pages[static_cast<std::size_t>(pageIndex)];
    for (model::Item& item : items) {
        model::offsetItem(item, at.x - box.x, at.y - box.y);
        if (frameRotation != 0 && item.type != "group")
            item.rotation = std::fmod(item.rotation + frameRotation, 360.0);
        if (jumpWrap) item.wrap = {model::WrapMode::Jump, 0, model::Json::object()};
        page.items.push_back(std::make_shared<const model::Item>(std::move(item)));
    }
    publication.pages[static_cast<std::size_t>(pageIndex)] =
        std::make_shared<const model::Page>(std::move(page));
}

} // namespace

InlinePlacementResult placeInlineObjects(model::Publication publication,
                                         const std::vector<InlineObjectRequest>& requests,
                                         const PublicationLayout& layout) {
    // 1. Requests without items or story stay unplaced.
    // 2. Reserved requests first, then by story, paragraph and offset.
    // 3. A layout before the first request and after each object placed in running text (it
    //    wraps, so the text after it moves), at most kMaxInlineLayouts.
    // 4.–6. Locate the text; side by side on a reserved paragraph's line, at the caret otherwise,
    //    at the bottom of the story's last box when the text is overset.
    // 7.–8. Carry the position through the frame's rotation, move the items there.
    InlinePlacementResult result;
    result.placements.resize(requests.size());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const InlineObjectRequest& r = requests[i];
        if (!r.itemIds.empty() && publication.stories.contains(r.storyId)) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const InlineObjectRequest& x = requests[a];
        const InlineObjectRequest& y = requests[b];
        if (x.reserved != y.reserved) return x.reserved;
        if (x.storyId != y.storyId) return x.storyId < y.storyId;
        if (x.para != y.para) return x.para < y.para;
        return x.offset < y.offset;
    });

    std::optional<text::LayoutResult> current;
    int layouts = 0;
    bool stale = true;
    for (const std::size_t index : order) {
        const InlineObjectRequest& request = requests[index];
        if (stale && layouts < kMaxInlineLayouts && layout) {
            ++layouts;
            try {
                current = layout(publication);
            } catch (...) {
                current.reset();
            }
            stale = false;
        }
        InlinePlacement& placement = result.placements[index];
        const std::optional<TextSpot> spot = current ? locate(*current, request) : std::nullopt;
        std::optional<model::ItemLocation> frame;
        Point local;
        if (spot) {
            frame = model::findItem(publication, spot->frameId);
            if (!frame || model::pageIndexOfItem(publication, spot->frameId) < 0) continue;
            const text::LineLayout& line = *spot->line;
            if (request.reserved) {
                // Side by side with the other reserved objects of the paragraph, in offset order.
                double total = 0;
                double before = 0;
                std::vector<std::size_t> row;
                for (std::size_t k = 0; k < requests.size(); ++k) {
                    const InlineObjectRequest& o = requests[k];
                    if (o.reserved && o.storyId == request.storyId && o.para == request.para)
                        row.push_back(k);
                }
                std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
                    return requests[a].offset < requests[b].offset;
                });
                bool passed = false;
                for (const std::size_t k : row) {
                    if (k == index) passed = true;
                    if (!passed) before += requests[k].width;
                    total += requests[k].width;
                }
                const model::ParagraphList& paragraphs =
                    (*publication.stories.find(request.storyId))->paragraphs;
                model::ParagraphAlign align = model::ParagraphAlign::Start;
                if (request.para >= 0 && static_cast<std::size_t>(request.para) < paragraphs.size())
                    align = model::resolveParagraph(
                                publication, *paragraphs[static_cast<std::size_t>(request.para)])
                                .align;
                local.x = line.x + before;
                if (align == model::ParagraphAlign::Center)
                    local.x += (line.width - total) / 2;
                else if (fromRight(align, line.direction))
                    local.x = line.x + line.width - total + before;
            } else {
                local.x = caretX(line, request.offset);
            }
            local.y = line.top;
            placement.status = InlinePlacementStatus::Placed;
        } else {
            frame = lastPageFrame(publication, request.storyId);
            if (!frame) continue;
            const model::TextFrameData* data = frame->item->as<model::TextFrameData>();
            const model::Insets insets = data ? data->insets : model::Insets{0, 0, 0, 0};
            local.x = insets.left;
            local.y = std::max(insets.top, frame->item->height - insets.bottom - request.height);
            placement.status = InlinePlacementStatus::Overset;
        }
        const model::Item& frameItem = *frame->item;
        const int pageIndex = model::pageIndexOfItem(publication, frameItem.id);
        std::vector<model::Item> items = takeItems(publication, request);
        if (items.empty()) {
            placement.status = InlinePlacementStatus::Unplaced;
            continue;
        }
        const model::Rect box = unionBox(items);
        const Point at = toPage(frameItem, local, box.width, box.height);
        const bool running = placement.status == InlinePlacementStatus::Placed && !request.reserved;
        putItems(publication, std::move(items), at, frameItem.rotation, running, pageIndex);
        placement.page = pageIndex;
        // An object in running text wraps: the text after it moves, so lay out again.
        if (running) stale = true;
    }
    result.publication = std::move(publication);
    return result;
}

void addInlineEntries(import::ImportReport& report,
                      const std::vector<InlinePlacement>& placements) {
    std::set<int> pages;
    std::set<int> oversetPages;
    int overset = 0;
    for (const InlinePlacement& p : placements) {
        if (p.page) pages.insert(*p.page);
        if (p.status != InlinePlacementStatus::Overset) continue;
        ++overset;
        if (p.page) oversetPages.insert(*p.page);
    }
    bool changed = false;
    for (import::ReportEntry& entry : report.entries) {
        if (entry.code != "text.inline") continue;
        entry.pages.assign(pages.begin(), pages.end());
        changed = true;
    }
    if (overset > 0) {
        report.entries.push_back(
            {import::ReportSeverity::Approx, "text.inline.overset",
             "A picture that sits in overset text was put at the bottom of the last text box of "
             "its story.",
             std::vector<int>(oversetPages.begin(), oversetPages.end()), overset});
        changed = true;
    }
    if (changed) import::sortReportEntries(report.entries);
}

} // namespace pagora::core
