/*
 * Tests the frame-threading rules on a small fixture publication that has several text stories
 * across two pages and one master. The `CanLink` cases check only the `canLink` verdict. The
 * `TEST`s run `linkFrames`, `breakForwardLink` and `breakBackwardLink` inside `change`, `update`
 * or `updateWithPatches`, then read the new immutable publication for chain order, text and
 * removed stories. `expectSoundThreads` checks the two-way agreement between frames and stories
 * after each mutation, including after every step of a seeded random run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/TableOperations.h"
#include "model/ThreadOperations.h"
#include "model/Utf.h"

using namespace pagora::model;

namespace {

// Page 0 holds frames a1, a2 (story_a, "alpha"), b1, b2 (story_b, given text) and e (story_e,
// empty); page 1 holds p; master_a holds m1 and m2 with stories of their own.
PublicationPtr fixture(const std::u16string& textB = u"beta") {
    // Frames are later inserted into `pages[0]` and `pages[1]`, so the options must produce at
    // least two pages.
    Publication start = newPublication(options(2, false, "us-letter"));
    // Registers a story under a fixed id and sets its frame list; that list's order is the chain
    // order the tests later compare, e.g. `{"a1", "e", "a2"}`.
    auto addStory = [&](const std::string& id, const std::u16string& text,
                        std::vector<std::string> frames) {
        Story story = newStory(text, std::nullopt, id);
        story.frameIds = std::move(frames);
        start.stories.put(id, std::make_shared<const Story>(std::move(story)));
    };
    // Each frame is a 50x50 text frame at the origin with a fixed id; geometry plays no part in
    // these tests.
    auto frame = [](const std::string& id, const std::string& storyId) {
        Item item = newTextFrame({0, 0, 50, 50}, storyId);
        item.id = id;
        return item;
    };
    addStory("story_a", u"alpha", {"a1", "a2"});
    addStory("story_b", textB, {"b1", "b2"});
    addStory("story_e", u"", {"e"});
    addStory("story_p", u"", {"p"});
    addStory("story_m1", u"", {"m1"});
    addStory("story_m2", u"", {"m2"});
    // The story id comes from the frame id's first character: "a1" gives "story_a", "e" gives
    // "story_e".
    for (const char* id : {"a1", "a2", "b1", "b2", "e"})
        insertItem(start, start.pages[0]->id, frame(id, std::string("story_") + id[0]));
    insertItem(start, start.pages[1]->id, frame("p", "story_p"));
    // The two master frames exist so `canLink` can be checked for master-to-page and
    // master-to-master links.
    insertItem(start, "master_a", frame("m1", "story_m1"));
    insertItem(start, "master_a", frame("m2", "story_m2"));
    return std::make_shared<const Publication>(std::move(start));
}

// Assumes the frame exists and is a text frame; the pointers are dereferenced without a check.
std::string storyOf(const PublicationPtr& publication, const std::string& frameId) {
    return itemById(*publication, frameId)->as<TextFrameData>()->storyId;
}

// Dereferences the lookup directly, so the caller must pass an id that is in `stories`.
const Story& story(const PublicationPtr& publication, const std::string& id) {
    return **publication->stories.find(id);
}

// Every frame's story exists and lists it exactly once; every listed frame shows that story.
void expectSoundThreads(const Publication& publication) {
    // Maps each text frame id to the story it shows, across every container (pages and masters)
    // and every nested item from `allItems`.
    std::map<std::string, std::string> shownBy;
    for (const auto& container : containers(publication)) {
        for (const auto& item : allItems(*container.items)) {
            if (const auto* text = item->as<TextFrameData>()) shownBy[item->id] = text->storyId;
        }
    }
    // First direction: the shown story must exist and list this frame exactly once.
    for (const auto& [frameId, storyId] : shownBy) {
        const StoryPtr* s = publication.stories.find(storyId);
        ASSERT_TRUE(s) << frameId << " shows missing " << storyId;
        EXPECT_EQ(std::count((*s)->frameIds.begin(), (*s)->frameIds.end(), frameId), 1) << frameId;
    }
    // Reverse direction: every frame a story lists must be a text frame that shows that same
    // story.
    for (const auto& [id, s] : publication.stories) {
        for (const auto& frameId : s->frameIds)
            EXPECT_EQ(shownBy[frameId], id) << frameId;
    }
}

// One `canLink` row: source and target frame ids plus the expected verdict, reason string and
// target-has-text flag.
struct CheckCase {
    const char* name;
    const char* from;
    const char* to;
    bool ok;
    const char* reason;
    bool targetHasText;
};

class CanLink : public testing::TestWithParam<CheckCase> {};

// Each case gets a fresh fixture, so no case sees another's changes.
TEST_P(CanLink, Decides) {
    const auto publication = fixture();
    const LinkCheck check = canLink(*publication, GetParam().from, GetParam().to);
    EXPECT_EQ(check.ok, GetParam().ok);
    EXPECT_EQ(check.reason, GetParam().reason);
    EXPECT_EQ(check.targetHasText, GetParam().targetHasText);
}

// a2→a1 is "cycle" because a1 already precedes a2 in story_a, while a1→a2 is "same-story". A self
// link and an unknown target both give "not-text". Only b1 counts as having text: b2 sits
// mid-chain in story_b and reports false. The last argument names each generated test after its
// row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanLink,
    testing::Values(CheckCase{"self", "a1", "a1", false, "not-text", false},
                    CheckCase{"unknown", "a1", "zz", false, "not-text", false},
                    CheckCase{"masterToPage", "m1", "p", false, "master-page", false},
                    CheckCase{"sameMaster", "m1", "m2", true, "", false},
                    CheckCase{"cycle", "a2", "a1", false, "cycle", false},
                    CheckCase{"sameStory", "a1", "a2", false, "same-story", false},
                    CheckCase{"empty", "a2", "e", true, "", false},
                    CheckCase{"withText", "a2", "b1", true, "", true},
                    CheckCase{"midChain", "a2", "b2", true, "", false},
                    CheckCase{"otherPage", "a2", "p", true, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Frame t shows a table cell's story, which `canLink` refuses with "in-table"; `storyInTable`
// tells cell stories apart from ordinary ones.
TEST(ThreadOperations, FramesOfTableCellStoriesCannotLink) {
    auto publication = fixture();
    NewTable table = newTable({0, 0, 10, 10}, 1, 1);
    publication = update(publication, [&](Publication& w) {
        for (auto& s : table.cellStories)
            w.stories.put(s.id, std::make_shared<const Story>(s));
        insertItem(w, w.pages[0]->id, table.table);
        // A frame that (wrongly) shows the cell's story.
        Item frame = newTextFrame({0, 0, 5, 5}, table.cellStories[0].id);
        frame.id = "t";
        insertItem(w, w.pages[0]->id, frame);
    });
    EXPECT_EQ(canLink(*publication, "a2", "t").reason, "in-table");
    EXPECT_TRUE(storyInTable(*publication, table.cellStories[0].id));
    EXPECT_FALSE(storyInTable(*publication, "story_a"));
}

// Linking a1→e slots e in right after a1 and before a2, and story_e, now with no frames, is
// removed.
TEST(ThreadOperations, LinkingAnEmptyFrameMovesItIntoTheChain) {
    auto publication = fixture();
    LinkResult result{};
    publication = change(publication, [&](Publication& w) { result = linkFrames(w, "a1", "e"); });
    EXPECT_EQ(linkResultId(result), "linked");
    EXPECT_EQ(story(publication, "story_a").frameIds, (std::vector<std::string>{"a1", "e", "a2"}));
    EXPECT_FALSE(publication->stories.contains("story_e"));
    EXPECT_EQ(storyOf(publication, "e"), "story_a");
    expectSoundThreads(*publication);
}

// Without `LinkAllowNonEmpty::Yes` the call returns `NeedsConfirm` and leaves the publication
// pointer unchanged. With it, story_b's text is joined after a newline ("alpha" + "beta" →
// "alpha\nbeta"), and b1 and all frames after it follow a2.
TEST(ThreadOperations, LinkingAFrameWithTextNeedsConfirmationThenAppendsTheText) {
    auto publication = fixture();
    const auto asked = updateWithPatches(publication, [&](Publication& w) {
        EXPECT_EQ(linkFrames(w, "a2", "b1"), LinkResult::NeedsConfirm);
    });
    EXPECT_EQ(asked.publication, publication);
    publication = change(publication, [&](Publication& w) {
        EXPECT_EQ(linkFrames(w, "a2", "b1", LinkAllowNonEmpty::Yes), LinkResult::Linked);
    });
    EXPECT_EQ(utf16ToUtf8(storyText(story(publication, "story_a"))), "alpha\nbeta");
    EXPECT_EQ(story(publication, "story_a").frameIds,
              (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
    EXPECT_FALSE(publication->stories.contains("story_b"));
    expectSoundThreads(*publication);
}

// Targeting b2, the middle of story_b, moves b2 and the frames after it into story_a after a2;
// story_b keeps b1 and its text "beta".
TEST(ThreadOperations, LinkingIntoTheMiddleOfAChainTakesTheRestOfIt) {
    auto publication = fixture();
    publication = change(publication, [&](Publication& w) { linkFrames(w, "a2", "b2"); });
    EXPECT_EQ(story(publication, "story_b").frameIds, std::vector<std::string>{"b1"});
    EXPECT_EQ(utf16ToUtf8(storyText(story(publication, "story_b"))), "beta");
    EXPECT_EQ(story(publication, "story_a").frameIds, (std::vector<std::string>{"a1", "a2", "b2"}));
    expectSoundThreads(*publication);
}

// A master-to-page link, a cycle and an unknown source each return `Invalid`, leave the same
// publication pointer and produce no forward patch.
TEST(ThreadOperations, InvalidLinksChangeNothing) {
    const auto publication = fixture();
    for (const auto& link : {std::pair{"m1", "p"}, {"a2", "a1"}, {"zz", "a1"}}) {
        const auto result = updateWithPatches(publication, [&](Publication& w) {
            EXPECT_EQ(linkFrames(w, link.first, link.second), LinkResult::Invalid);
        });
        EXPECT_EQ(result.publication, publication);
        EXPECT_TRUE(result.forward.empty());
    }
}

// Builds the chain a1, a2, e, p across two pages. Breaking before e leaves a1, a2 with "alpha",
// and moves e and p into a new empty story whose id is read from e.
TEST(ThreadOperations, BreakingLinksSplitsTheChainIntoANewEmptyStory) {
    auto publication = fixture();
    publication = update(publication, [](Publication& w) {
        linkFrames(w, "a2", "e");
        linkFrames(w, "e", "p");
    });
    ASSERT_EQ(story(publication, "story_a").frameIds.size(), 4u);
    // a1 heads the chain, so it has no previous frame and `previousFrameInChain` returns
    // `nullopt`.
    EXPECT_EQ(nextFrameInChain(*publication, "a2"), "e");
    EXPECT_EQ(previousFrameInChain(*publication, "a1"), std::nullopt);
    publication = change(publication, [](Publication& w) { breakBackwardLink(w, "e"); });
    EXPECT_EQ(story(publication, "story_a").frameIds, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(utf16ToUtf8(storyText(story(publication, "story_a"))), "alpha");
    const std::string fresh = storyOf(publication, "e");
    EXPECT_EQ(story(publication, fresh).frameIds, (std::vector<std::string>{"e", "p"}));
    EXPECT_FALSE(storyHasText(story(publication, fresh)));
    expectSoundThreads(*publication);
    // The end of a chain has nothing to break.
    const auto none =
        updateWithPatches(publication, [](Publication& w) { breakForwardLink(w, "p"); });
    // Breaking forward from the last frame, p, changes nothing, so the returned publication is the
    // same pointer.
    EXPECT_EQ(none.publication, publication);
}

// Three fixed seeds of 40 steps each. A draw of 0–5 links (60%), 6–7 breaks forward, 8 breaks
// backward and 9 deletes. x and y may be equal, deleted or masters, so invalid calls are exercised
// too.
TEST(ThreadOperations, RandomLinkingDeletingAndBreakingKeepsThreadsSound) {
    for (unsigned seed : {3u, 11u, 99u}) {
        std::mt19937 random(seed);
        auto publication = fixture();
        const std::vector<std::string> frames = {"a1", "a2", "b1", "b2", "e", "p", "m1", "m2"};
        auto any = [&] {
            return frames[std::uniform_int_distribution<size_t>(0, frames.size() - 1)(random)];
        };
        for (int step = 0; step < 40; ++step) {
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            const std::string x = any(), y = any();
            publication = change(publication, [&](Publication& w) {
                if (kind < 6)
                    linkFrames(w, x, y, LinkAllowNonEmpty::Yes);
                else if (kind < 8)
                    breakForwardLink(w, x);
                else if (kind < 9)
                    breakBackwardLink(w, x);
                else
                    deleteItems(w, {x});
            });
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step));
            expectSoundThreads(*publication);
            // Stops at the first failing step so the trace points at it instead of at failures
            // that cascade from it.
            if (testing::Test::HasFailure()) return;
        }
    }
}

} // namespace
