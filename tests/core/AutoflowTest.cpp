/*
 * Checks autoflow, which extends a story from a given frame by adding pages that each hold an
 * unnamed copy of that frame, threaded onto the story, until the text fits or a page limit is
 * reached. Most tests use LineCountServices, a fake layout that places whole paragraphs by frame
 * height, so page counts can be worked out by hand. makeFixture builds an Editor whose first page
 * holds "frame_a", threaded to "story_a". Each test calls autoflow and checks the returned counts,
 * the new pages and frames, and the undo history. The last test runs the same flow through
 * EngineServices and a real font.
 */
#include "core/Autoflow.h"
#include "core/EngineServices.h"

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "text/HbFontRegistry.h"

using namespace pagora;
using namespace pagora::core;
using model::Publication;
using model::PublicationPtr;

namespace {

// A layout in which every line is one paragraph 20 pt high: a frame holds floor(height / 20)
// paragraphs and the story's frames fill in chain order. It answers exactly the questions
// flowing asks (story and frame overflow, whether a frame got text), so the page and frame
// handling is checked apart from text composition.
class LineCountLayout : public Layout {
public:
    // Keyed by story id. std::less<> allows lookup by string_view without building a std::string.
    std::map<std::string, bool, std::less<>> storyOverflow;
    // Number of paragraphs placed in each frame, keyed by frame id. Zero means the frame received
    // nothing.
    std::map<std::string, int, std::less<>> frameLines;

    // A story absent from the map counts as fitting, not as overflowing.
    bool storyOverflows(std::string_view storyId) const override {
        auto found = storyOverflow.find(storyId);
        return found != storyOverflow.end() && found->second;
    }
    // A frame that is not listed, or that took zero paragraphs, reports no text.
    bool frameHasText(std::string_view frameId) const override {
        auto found = frameLines.find(frameId);
        return found != frameLines.end() && found->second > 0;
    }
};

class LineCountServices : public PlaceholderServices {
public:
    // Counts how many times a layout was requested from these services.
    int layouts = 0;
    LayoutPtr layout(const Publication& publication) override {
        ++layouts;
        auto result = std::make_shared<LineCountLayout>();
        for (const auto& [id, story] : publication.stories) {
            // Paragraphs still to place. Example: 10 paragraphs in 60 pt frames take 3, 3, 3 and
            // 1, leaving 0, so the story does not overflow.
            int remaining = int(story->paragraphs.size());
            for (const std::string& frameId : story->frameIds) {
                const model::ItemPtr frame = model::itemById(publication, frameId);
                // A frame id that resolves to no item gets capacity 0. So does a frame under 20
                // pt, since int(10 / 20) is 0.
                const int capacity = frame ? int(frame->height / 20) : 0;
                // Once the story runs out, later frames in the chain are recorded with 0 and
                // report no text.
                const int taken = std::min(remaining, capacity);
                result->frameLines[frameId] = taken;
                remaining -= taken;
            }
            // The story overflows exactly when paragraphs are left after its last frame.
            result->storyOverflow[id] = remaining > 0;
        }
        return result;
    }
};

struct Fixture {
    // Defaults to the line-counting fake. makeFixture replaces it when a test passes its own
    // services.
    std::shared_ptr<Services> services = std::make_shared<LineCountServices>();
    std::unique_ptr<Editor> editor;
};

// A publication whose first page holds text frame "frame_a" (x 36, 60 pt high: three paragraphs)
// with a story of `paragraphs` paragraphs.
Fixture makeFixture(int paragraphs, model::NewPublicationOptions options = {},
                    double frameHeight = 60, std::shared_ptr<Services> services = nullptr) {
    Publication p = model::newPublication(options);
    std::u16string text;
    // One "paragraph" per requested count, joined by newlines. The paragraph counts worked out in
    // the tests rely on each newline starting a new paragraph.
    for (int k = 0; k < paragraphs; ++k)
        text += (k ? u"\n" : u"") + std::u16string(u"paragraph");
    model::Story story = model::newStory(text, std::nullopt, "story_a");
    // Threads the story into frame_a, the first and only frame in its chain.
    story.frameIds = {"frame_a"};
    p.stories.put(story.id, std::make_shared<const model::Story>(story));
    // The rectangle is x 36, y 50, width 200 and the given height. The facing-pages test derives
    // the mirrored x from these values.
    model::Item frame = model::newTextFrame({36, 50, 200, frameHeight}, "story_a");
    frame.id = "frame_a";
    // A name is given so the tests can check that copies do not inherit it.
    frame.name = "Lead";
    // Pages are shared and const, so the first page is copied, edited and put back as a new
    // pointer.
    model::Page first = *p.pages[0];
    first.items = {std::make_shared<const model::Item>(frame)};
    p.pages[0] = std::make_shared<const model::Page>(std::move(first));
    Fixture fixture;
    if (services) fixture.services = std::move(services);
    // The editor uses the same services object the fixture holds.
    fixture.editor = std::make_unique<Editor>(std::make_shared<const Publication>(std::move(p)),
                                              fixture.services);
    return fixture;
}

// The publication's JSON without the modification time, which every change and undo stamps.
std::string contentJson(const Editor& editor) {
    model::Json json = model::toJson(*editor.publication());
    // Without this, undo would compare unequal because of the timestamp alone.
    json["meta"].erase("modified");
    return json.dump();
}

const model::Story& storyOf(const Editor& editor) {
    // Assumes "story_a" exists; every fixture here creates it.
    return **editor.publication()->stories.find("story_a");
}

TEST(Autoflow, AddsPagesWithLinkedCopiesUntilTheTextFitsAsOneUndoStep) {
    // Ten paragraphs at three per 60 pt frame need four frames, so three pages are added, each
    // with one copy.
    Fixture f = makeFixture(10);
    const std::string before = contentJson(*f.editor);

    const AutoflowResult result = autoflow(*f.editor, "frame_a");
    EXPECT_EQ(result.pagesAdded, 3);
    EXPECT_EQ(result.framesAdded, 3);
    EXPECT_FALSE(result.overflow);
    EXPECT_EQ(result.blankPagesAdded, 0);

    const Publication& after = *f.editor->publication();
    ASSERT_EQ(after.pages.size(), 4u);
    ASSERT_EQ(storyOf(*f.editor).frameIds.size(), 4u);
    for (int page = 1; page < 4; ++page) {
        const std::string& id = storyOf(*f.editor).frameIds[std::size_t(page)];
        // Copy k of the chain lands on page k, in chain order.
        EXPECT_EQ(model::pageIndexOfItem(after, id), page);
        const model::ItemPtr copy = model::itemById(after, id);
        EXPECT_NE(copy->id, "frame_a");
        EXPECT_EQ(copy->name, "");
        EXPECT_EQ(copy->x, 36);
        EXPECT_EQ(copy->height, 60);
        // Added pages take the master of the page they follow.
        EXPECT_EQ(after.pages[std::size_t(page)]->masterId, after.pages[0]->masterId);
    }
    // All page and frame additions form one undo step, so a single undo restores the original
    // content.
    EXPECT_EQ(f.editor->history().undoLabel(), "Autoflow");
    f.editor->undo();
    EXPECT_EQ(contentJson(*f.editor), before);
}

TEST(Autoflow, StopsAtThePageLimitAndReportsOverflow) {
    // 500 paragraphs would need far more than five pages. maxPages caps the additions at 5, giving
    // 6 pages and leaving overflow reported.
    Fixture f = makeFixture(500);
    const AutoflowResult result = autoflow(*f.editor, "frame_a", {.maxPages = 5});
    EXPECT_EQ(result.pagesAdded, 5);
    EXPECT_EQ(result.framesAdded, 5);
    EXPECT_TRUE(result.overflow);
    EXPECT_EQ(f.editor->publication()->pages.size(), 6u);
}

TEST(Autoflow, DoesNothingWhenNothingCanFlow) {
    struct Case {
        const char* name;
        int paragraphs;
        double frameHeight;
        const char* frameId;
        bool overflow;
    };
    const Case cases[] = {
        {"text fits", 2, 60, "frame_a", false},
        {"unknown frame", 10, 60, "frame_missing", false},
        // A copy of a frame too small for one line receives no text: the step is not kept.
        {"copies receive no text", 10, 10, "frame_a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f = makeFixture(c.paragraphs, {}, c.frameHeight);
        // Compared as a pointer: the same object means no edit was committed, not merely equal
        // content.
        const PublicationPtr before = f.editor->publication();
        const AutoflowResult result = autoflow(*f.editor, c.frameId);
        EXPECT_EQ(result.pagesAdded, 0);
        EXPECT_EQ(result.framesAdded, 0);
        EXPECT_EQ(result.overflow, c.overflow);
        EXPECT_EQ(f.editor->publication(), before);
        // Nothing was added to the history, so there is nothing to undo.
        EXPECT_FALSE(f.editor->history().canUndo());
    }
}

TEST(Autoflow, ReusesAnEmptyFollowingPageWhenAsked) {
    model::NewPublicationOptions options;
    options.pageCount = 2;
    // Five paragraphs: frame_a takes three and the copy takes two. With reuseEmptyPages the copy
    // goes onto the existing empty page 1 instead of a new page.
    Fixture f = makeFixture(5, options);
    const AutoflowResult result = autoflow(*f.editor, "frame_a", {.reuseEmptyPages = true});
    EXPECT_EQ(result.framesAdded, 1);
    EXPECT_EQ(result.pagesAdded, 0);
    EXPECT_FALSE(result.overflow);
    EXPECT_EQ(f.editor->publication()->pages.size(), 2u);
    EXPECT_EQ(model::pageIndexOfItem(*f.editor->publication(), storyOf(*f.editor).frameIds[1]), 1);
}

TEST(Autoflow, FacingPagesMirrorCopiesAndKeepLaterPagesOnTheirSides) {
    // Page 0 is a right-hand page, page 1 a left-hand one. One page is added after page 0 while
    // two pages follow, so a blank page keeps them on their sides.
    model::NewPublicationOptions options;
    options.facingPages = true;
    options.pageCount = 3;
    Fixture f = makeFixture(5, options);
    const double pageWidth = f.editor->publication()->setup.width;
    const AutoflowResult result = autoflow(*f.editor, "frame_a");
    EXPECT_EQ(result.pagesAdded, 1);
    EXPECT_EQ(result.blankPagesAdded, 1);
    const Publication& after = *f.editor->publication();
    ASSERT_EQ(after.pages.size(), 5u);
    const model::ItemPtr copy = model::itemById(after, storyOf(*f.editor).frameIds[1]);
    EXPECT_EQ(model::pageIndexOfItem(after, copy->id), 1);
    // On the left-hand page the copy is mirrored: its x is pageWidth minus 36 minus the 200 pt
    // width.
    EXPECT_DOUBLE_EQ(copy->x, pageWidth - 36 - 200);
    // Page 2 is the inserted blank page. The two original following pages now sit at 3 and 4.
    EXPECT_TRUE(after.pages[2]->items.empty());
}

TEST(Autoflow, SaddleBindingPadsToAMultipleOfFour) {
    model::NewPublicationOptions options;
    options.binding = model::Binding::Saddle;
    options.pageCount = 4;
    Fixture f = makeFixture(5, options);
    const AutoflowResult result = autoflow(*f.editor, "frame_a");
    EXPECT_EQ(result.pagesAdded, 1);
    EXPECT_EQ(f.editor->publication()->pages.size() % 4, 0u);
    // Example: 4 pages plus 1 added gives 5. Padding to 8 needs 3 blank pages, so 4 + 1 + 3 = 8.
    EXPECT_EQ(int(f.editor->publication()->pages.size()), 4 + 1 + result.blankPagesAdded);
}

// The real typesetting engine: forty paragraphs of text overflow the first frame; flowing adds
// pages until the engine lays every line out, and each new frame holds text.
TEST(Autoflow, FlowsWithTheTypesettingEngine) {
    // Static so the font is registered only once, even if the test body runs more than once in one
    // process.
    static text::HbFontRegistry registry;
    if (registry.faces().empty())
        registry.registerFont(text::readBundledFontFile("NotoSansMono-Regular.ttf"));
    Fixture f = makeFixture(40, {}, 60, std::make_shared<EngineServices>(registry));
    const Publication& before = *f.editor->publication();
    // Precondition: with the real engine, 40 paragraphs do not fit the 60 pt frame.
    ASSERT_TRUE(storyOverflows(*f.editor->layoutOf(before), before, "story_a"));

    const AutoflowResult result = autoflow(*f.editor, "frame_a");
    EXPECT_GT(result.pagesAdded, 2);
    // Each added page carries exactly one new frame.
    EXPECT_EQ(result.framesAdded, result.pagesAdded);
    EXPECT_FALSE(result.overflow);
    const LayoutPtr layout = f.editor->layout();
    // Every frame in the chain, the original included, must receive text, so no copy is left
    // empty.
    for (const std::string& id : storyOf(*f.editor).frameIds)
        EXPECT_TRUE(layout->frameHasText(id)) << id;
    EXPECT_FALSE(storyOverflows(*layout, *f.editor->publication(), "story_a"));
}

} // namespace
