/*
 * Exercises the undo history: History::apply runs a change against an immutable shared
 * Publication, and the history records it. Keyed changes inside a time window coalesce into one
 * step. The tests also cover undo and redo with caller states, sharing of untouched nodes, the
 * dirty flag around save points and the size cap. The HistoryTest fixture drives a fake clock
 * through setClock, so coalescing windows are under test control, and each helper replaces the
 * fixture's publication pointer with apply's result. The Patches tests check updateWithPatches and
 * applyPatches directly: forward and inverse patch lists must replay and revert each change.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/History.h"
#include "model/Ids.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/TextOperations.h"

using namespace pagora::model;

namespace {

class HistoryTest : public ::testing::Test {
protected:
    // Installs a clock that returns the fixture's now, so every apply reads a time the test
    // advances by hand. TearDown clears it with an empty function because the lambda captures this
    // fixture.
    void SetUp() override {
        setClock([this] { return now; });
        Publication start = newPublication();
        start.stories.put("story_a", std::make_shared<const Story>(
                                         newStory(u"first\nsecond\nthird", {}, "story_a")));
        start.stories.put("story_b",
                          std::make_shared<const Story>(newStory(u"other", {}, "story_b")));
        publication = std::make_shared<const Publication>(std::move(start));
        // JSON of the starting document, compared after undoing back to the start.
        original = writePublicationJson(*publication);
    }
    void TearDown() override { setClock({}); }

    // Types text at the end of the first paragraph of story_a, `ms` after the previous change.
    void type(const std::u16string& text, int64_t ms = 100) {
        // Advancing now before apply sets the gap the coalescing check sees; the default of 100 ms
        // keeps successive calls in one step.
        now += ms;
        // The options hold the label, the coalescing key, and the before and after states that
        // undo and redo hand back; the shared key "typing" is what lets calls merge.
        publication = history.apply(
            publication,
            [&](Publication& working) {
                editStory(working, "story_a", [&](Story& s) {
                    return insertText(s, {0, paragraphLength(*s.paragraphs[0])}, text);
                });
            },
            {"Typing", "typing", {}, {}});
    }

    // A change without coalescing: sets the publication title.
    void retitle(const std::string& title) {
        // No key is passed, so each rename is its own step.
        now += 10;
        publication =
            history.apply(publication, [&](Publication& working) { working.meta.title = title; },
                          {"Rename", std::nullopt, {}, {}});
    }

    std::string json() const { return writePublicationJson(*publication); }

    void undoAll() {
        // undo returns an empty optional once nothing is left, which ends the loop.
        while (auto undone = history.undo(publication))
            publication = undone->publication;
    }

    // Fake clock in milliseconds, read through setClock.
    int64_t now = 5'000'000;
    History history;
    PublicationPtr publication;
    std::string original;
};

// Three keyed changes 100 ms apart merge into one entry labelled "Typing". Undoing it returns the
// start document, and the entry moves to redo under the same label.
TEST_F(HistoryTest, TypingWithinTheWindowIsOneStep) {
    type(u"a");
    type(u"b");
    type(u"c");
    EXPECT_EQ(history.undoCount(), 1u);
    EXPECT_EQ(history.undoLabel(), "Typing");
    auto undone = history.undo(publication);
    ASSERT_TRUE(undone);
    EXPECT_EQ(writePublicationJson(*undone->publication), original);
    EXPECT_EQ(history.redoLabel(), "Typing");
}

TEST_F(HistoryTest, CoalescedTypingKeepsOnlyTheFirstAndLatestParagraphVersions) {
    // Weak pointers observe each paragraph version without keeping it alive. Of the 100 versions
    // made by merged edits only the latest survives, so merging keeps no snapshot per keystroke.
    std::vector<std::weak_ptr<const Paragraph>> versions;
    for (int i = 0; i < 100; ++i) {
        type(u"x");
        versions.push_back((*publication->stories.find("story_a"))->paragraphs[0]);
    }
    EXPECT_EQ(history.undoCount(), 1u);
    // Every intermediate version is gone; the latest lives in the publication.
    int alive = 0;
    for (const auto& version : versions)
        alive += version.expired() ? 0 : 1;
    EXPECT_EQ(alive, 1);
    EXPECT_FALSE(versions.back().expired());

    const std::string typed = json();
    auto undone = history.undo(publication);
    ASSERT_TRUE(undone);
    EXPECT_EQ(writePublicationJson(*undone->publication), original);
    auto redone = history.redo(undone->publication);
    ASSERT_TRUE(redone);
    EXPECT_EQ(writePublicationJson(*redone->publication), typed);
}

// gap is the time in ms between the two changes; steps is the expected undo count.
struct CoalesceCase {
    const char* name;
    int64_t gap;
    const char* secondKey; // null: no key
    bool sealBetween;
    size_t steps;
};

class Coalescing : public HistoryTest, public ::testing::WithParamInterface<CoalesceCase> {};

// A second change merges into the first only when it has the same key, comes less than 1200 ms
// later and no seal() call lies between them: a gap of 1199 merges and 1200 does not. A merged
// entry keeps the first change's label.
TEST_P(Coalescing, MergesOnlySameKeyWithinTheWindow) {
    const CoalesceCase& c = GetParam();
    type(u"a");
    if (c.sealBetween) history.seal();
    now += c.gap;
    std::optional<std::string> key;
    if (c.secondKey) key = c.secondKey;
    publication = history.apply(
        publication,
        [&](Publication& working) {
            // This edit is at a different place from type(), yet the "within" case still merges,
            // so only key, time and sealing decide.
            editStory(working, "story_a", [&](Story& s) { insertText(s, {1, 0}, u"z"); });
        },
        {"Second", key, {}, {}});
    EXPECT_EQ(history.undoCount(), c.steps);
    EXPECT_EQ(history.undoLabel(), c.steps == 1 ? "Typing" : "Second");
}

INSTANTIATE_TEST_SUITE_P(Cases, Coalescing,
                         ::testing::Values(CoalesceCase{"within", 1199, "typing", false, 1},
                                           CoalesceCase{"pause", 1200, "typing", false, 2},
                                           CoalesceCase{"otherKey", 10, "delete", false, 2},
                                           CoalesceCase{"noKey", 10, nullptr, false, 2},
                                           CoalesceCase{"sealed", 10, "typing", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each entry carries a before state, returned by undo, and an after state, returned by redo. The
// typing step has a different key and comes 5000 ms later, so it is a separate entry.
TEST_F(HistoryTest, UndoAndRedoRestoreEqualDocumentsAndStates) {
    now += 10;
    publication = history.apply(
        publication,
        [&](Publication& working) {
            editStory(working, "story_a", [&](Story& s) { deleteRange(s, {0, 2}, {2, 1}); });
        },
        {"Delete", "delete", std::string("before"), std::string("after")});
    const std::string afterDelete = json();
    type(u"xy", 5000);
    const std::string afterTyping = json();

    auto undone = history.undo(publication);
    ASSERT_TRUE(undone);
    publication = undone->publication;
    EXPECT_EQ(json(), afterDelete);
    undone = history.undo(publication);
    ASSERT_TRUE(undone);
    publication = undone->publication;
    EXPECT_EQ(json(), original);
    EXPECT_EQ(std::any_cast<std::string>(undone->state), "before");
    // With both steps undone, a further undo returns nothing.
    EXPECT_FALSE(history.undo(publication));

    auto redone = history.redo(publication);
    ASSERT_TRUE(redone);
    EXPECT_EQ(std::any_cast<std::string>(redone->state), "after");
    publication = redone->publication;
    publication = history.redo(publication)->publication;
    EXPECT_EQ(json(), afterTyping);
    EXPECT_FALSE(history.redo(publication));
}

// Only the edited paragraph gets a new node; the other paragraphs, story_b, the pages and the
// styles keep their pointers.
TEST_F(HistoryTest, ChangesShareUntouchedNodes) {
    PublicationPtr before = publication;
    type(u"x");
    const Story& oldStory = **before->stories.find("story_a");
    const Story& newStory = **publication->stories.find("story_a");
    EXPECT_NE(oldStory.paragraphs[0], newStory.paragraphs[0]);
    EXPECT_EQ(oldStory.paragraphs[1], newStory.paragraphs[1]);
    EXPECT_EQ(*before->stories.find("story_b"), *publication->stories.find("story_b"));
    EXPECT_EQ(before->pages, publication->pages);
    EXPECT_EQ(*before->paragraphStyles.find("ps_normal"),
              *publication->paragraphStyles.find("ps_normal"));
    // Undo puts the old nodes back, so caches keyed by node identity hit again.
    publication = history.undo(publication)->publication;
    EXPECT_EQ((**publication->stories.find("story_a")).paragraphs[0], oldStory.paragraphs[0]);
    EXPECT_EQ(*publication->stories.find("story_b"), *before->stories.find("story_b"));
}

// A change that writes values equal to the old ones makes apply return the same pointer, add no
// undo step and leave redo intact. Equality of the result, not the fact that a write happened,
// decides.
TEST_F(HistoryTest, NoChangeMakesNoStepAndKeepsRedo) {
    retitle("A");
    publication = history.undo(publication)->publication;
    // Redo stack holds the rename; a change that assigns equal values must not clear it.
    PublicationPtr before = publication;
    const std::string title = publication->meta.title;
    publication = history.apply(publication,
                                [&](Publication& working) {
                                    working.meta.title = title;
                                    working.setup.width = working.setup.width;
                                },
                                {"Nothing", std::nullopt, {}, {}});
    EXPECT_EQ(publication, before);
    EXPECT_TRUE(history.canRedo());
    EXPECT_FALSE(history.canUndo());
}

// editStory returns false for an unknown id; nothing changes and no step is recorded.
TEST_F(HistoryTest, UnknownIdsChangeNothing) {
    PublicationPtr before = publication;
    bool found = true;
    publication = history.apply(publication,
                                [&](Publication& working) {
                                    found = editStory(working, "story_missing", [&](Story& s) {
                                        insertText(s, {0, 0}, u"lost");
                                    });
                                },
                                {"Typing", "typing", {}, {}});
    EXPECT_FALSE(found);
    EXPECT_EQ(publication, before);
    EXPECT_FALSE(history.canUndo());
}

// An exception thrown by the change passes out of apply, and the prior publication pointer and its
// one step remain.
TEST_F(HistoryTest, FailingChangeLeavesEverythingUntouched) {
    type(u"a");
    PublicationPtr before = publication;
    EXPECT_THROW(history.apply(publication,
                               [&](Publication& working) {
                                   working.meta.title = "changed";
                                   throw std::runtime_error("failed");
                               },
                               {"Fail", std::nullopt, {}, {}}),
                 std::runtime_error);
    EXPECT_EQ(publication, before);
    EXPECT_EQ(history.undoCount(), 1u);
}

// Undo restores story order as well as content, so story_a is first again after being erased and
// replaced by story_c.
TEST_F(HistoryTest, StoriesAddedAndRemovedReturnToTheirPlace) {
    publication = history.apply(publication,
                                [&](Publication& working) {
                                    working.stories.erase("story_a");
                                    working.stories.put(
                                        "story_c", std::make_shared<const Story>(newStory(u"new")));
                                },
                                {"Replace story", std::nullopt, {}, {}});
    publication = history.undo(publication)->publication;
    EXPECT_EQ(json(), original);
    EXPECT_EQ(publication->stories.begin()->first, "story_a");
}

// markSaved ends coalescing, so the next keyed change 100 ms later still starts a new step. The
// dirty flag follows whether the current position is the saved one, in both directions.
TEST_F(HistoryTest, TypingAfterSaveStartsANewStepThatUndoesToClean) {
    type(u"a");
    history.markSaved();
    EXPECT_FALSE(history.isDirty());
    type(u"b", 100);
    EXPECT_EQ(history.undoCount(), 2u);
    EXPECT_TRUE(history.isDirty());
    publication = history.undo(publication)->publication;
    EXPECT_FALSE(history.isDirty());
    publication = history.undo(publication)->publication;
    EXPECT_TRUE(history.isDirty());
    publication = history.redo(publication)->publication;
    EXPECT_FALSE(history.isDirty());
}

// markUnsaved keeps every position dirty until the next markSaved; clear empties both stacks and
// leaves the history clean.
TEST_F(HistoryTest, MarkUnsavedStaysDirtyUntilSaved) {
    history.markUnsaved();
    EXPECT_TRUE(history.isDirty());
    retitle("A");
    publication = history.undo(publication)->publication;
    EXPECT_TRUE(history.isDirty());
    publication = history.redo(publication)->publication;
    EXPECT_TRUE(history.isDirty());
    history.markSaved();
    EXPECT_FALSE(history.isDirty());
    history.clear();
    EXPECT_FALSE(history.isDirty());
    EXPECT_FALSE(history.canUndo());
}

// Undoing everything after 501 renames lands on "title 0", so exactly one entry was dropped and
// kLimit entries remain. The fresh history shows that a saved start point is still clean after one
// undo when nothing was dropped.
TEST_F(HistoryTest, TheCapDropsTheOldestStep) {
    history.markSaved();
    for (int i = 0; i <= 500; ++i)
        retitle("title " + std::to_string(i));
    EXPECT_EQ(history.undoCount(), History::kLimit);
    undoAll();
    // The first rename could not be kept, so its result stays.
    EXPECT_EQ(publication->meta.title, "title 0");

    History fresh;
    fresh.markSaved();
    now += 10;
    publication = fresh.apply(publication, [](Publication& working) { working.meta.title = "x"; },
                              {"Rename", std::nullopt, {}, {}});
    publication = fresh.undo(publication)->publication;
    EXPECT_FALSE(fresh.isDirty());
}

// When the saved point falls off the bottom of the stack, no undo reaches the saved document, so
// the publication must stay dirty; a saved point still on the stack stays reachable.
TEST_F(HistoryTest, SavedPointDroppedByTheCapStaysDirty) {
    struct Case {
        const char* name;
        int savedAfter; // renames made before markSaved
        bool reachable; // some undo makes the publication clean again
    };
    // The cases save before any rename, after the first, or after the second. Only the last keeps
    // a saved point that some undo reaches, and reaching it must give the saved JSON.
    for (const Case& c : {Case{"empty stack", 0, false}, Case{"oldest entry", 1, false},
                          Case{"second entry", 2, true}}) {
        History capped;
        PublicationPtr current = publication;
        auto rename = [&](int i) {
            now += 10;
            current = capped.apply(
                current,
                [&](Publication& working) { working.meta.title = "title " + std::to_string(i); },
                {"Rename", std::nullopt, {}, {}});
        };
        int i = 0;
        for (; i < c.savedAfter; ++i)
            rename(i);
        capped.markSaved();
        const std::string saved = writePublicationJson(*current);
        // Renames continue to 501 in total whatever savedAfter is, so every case overflows the cap
        // by the same amount.
        for (; i < 501; ++i)
            rename(i);
        EXPECT_TRUE(capped.isDirty()) << c.name;
        bool sawClean = false;
        while (capped.canUndo()) {
            current = capped.undo(current)->publication;
            if (!capped.isDirty()) {
                sawClean = true;
                EXPECT_EQ(writePublicationJson(*current), saved) << c.name;
            }
        }
        EXPECT_EQ(sawClean, c.reachable) << c.name;
        EXPECT_TRUE(capped.isDirty()) << c.name;
    }
}

// setAfterState replaces the state that redoing the top entry returns.
TEST_F(HistoryTest, SetAfterStateReplacesTheTopEntrysState) {
    type(u"a");
    history.setAfterState(std::string("caret 6"));
    publication = history.undo(publication)->publication;
    auto redone = history.redo(publication);
    ASSERT_TRUE(redone);
    EXPECT_EQ(std::any_cast<std::string>(redone->state), "caret 6");
}

// Each change yields the fewest patches that describe it, and the lists replay and revert it.
TEST(Patches, ListEditsReplayAndRevert) {
    Publication start = newPublication();
    start.pages.push_back(std::make_shared<const Page>(newPage()));
    start.pages.push_back(std::make_shared<const Page>(newPage()));
    start.stories.put("story_a",
                      std::make_shared<const Story>(newStory(u"a\nb\nc\nd\ne", {}, "story_a")));
    start.stories.put("story_b", std::make_shared<const Story>(newStory(u"b", {}, "story_b")));
    const auto base = std::make_shared<const Publication>(std::move(start));
    auto fresh = [](const char16_t* text) {
        return std::make_shared<const Paragraph>(makeParagraph(text));
    };
    // Rebuilds story_a from an edited copy of its paragraph list, so unedited paragraphs keep
    // their pointers. The expected counts rely on this: inserting at the front is one patch, not
    // one per shifted paragraph.
    auto editParagraphs = [](Publication& working, auto edit) {
        Story story = **working.stories.find("story_a");
        std::vector<ParagraphPtr> list(story.paragraphs.begin(), story.paragraphs.end());
        edit(list);
        story.paragraphs = ParagraphList(list.begin(), list.end());
        working.stories.put("story_a", std::make_shared<const Story>(std::move(story)));
    };
    struct Case {
        const char* name;
        std::function<void(Publication&)> change;
        size_t patches;
    };
    const std::vector<Case> cases = {
        {"insert first paragraph",
         [&](Publication& w) {
             editParagraphs(w, [&](auto& l) { l.insert(l.begin(), fresh(u"new")); });
         },
         1},
        {"remove middle paragraph",
         [&](Publication& w) { editParagraphs(w, [&](auto& l) { l.erase(l.begin() + 2); }); }, 1},
        {"join two paragraphs",
         [&](Publication& w) {
             editParagraphs(w, [&](auto& l) {
                 l[1] = fresh(u"bc");
                 l.erase(l.begin() + 2);
             });
         },
         2},
        {"split the last paragraph",
         [&](Publication& w) {
             editParagraphs(w, [&](auto& l) {
                 l[4] = fresh(u"e1");
                 l.push_back(fresh(u"e2"));
             });
         },
         2},
        {"append a page",
         [](Publication& w) { w.pages.push_back(std::make_shared<const Page>(newPage())); }, 1},
        {"remove the first page and a story",
         [](Publication& w) {
             w.pages.erase(w.pages.begin());
             w.stories.erase("story_a");
         },
         2},
        {"rename and restyle",
         [](Publication& w) {
             w.meta.title = "New";
             w.units = "pt";
         },
         2},
    };
    // The forward and inverse lists have the same length, and each replays from its own starting
    // point to the other's JSON.
    for (const Case& c : cases) {
        PatchedPublication result = updateWithPatches(base, c.change);
        EXPECT_EQ(result.forward.size(), c.patches) << c.name;
        EXPECT_EQ(result.inverse.size(), c.patches) << c.name;
        EXPECT_EQ(writePublicationJson(*applyPatches(base, result.forward)),
                  writePublicationJson(*result.publication))
            << c.name;
        EXPECT_EQ(writePublicationJson(*applyPatches(result.publication, result.inverse)),
                  writePublicationJson(*base))
            << c.name;
    }
}

// Removing a story that does not exist and replacing units, which takes a string above, with the
// number 5 both throw PatchError.
TEST(Patches, ApplyingAPatchThatDoesNotFitThrowsAndChangesNothing) {
    auto publication = std::make_shared<const Publication>(newPublication());
    PatchList patches = {
        {PatchOp::Remove, {std::string("stories"), std::string("story_x")}, {}, 0}};
    EXPECT_THROW(applyPatches(publication, patches), PatchError);
    PatchList wrongType = {{PatchOp::Replace, {std::string("units")}, 5, 0}};
    EXPECT_THROW(applyPatches(publication, wrongType), PatchError);
}

} // namespace
