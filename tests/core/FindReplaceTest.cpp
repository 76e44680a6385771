#include "core/FindReplace.h"

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Structure.h"
#include "model/Utf.h"

using namespace pagora;
using namespace pagora::core;

namespace {

std::vector<std::pair<int, int>> find(const char* text, const char* needle,
                                      FindOptions options = {}) {
    return findInText(model::utf8ToUtf16(text), model::utf8ToUtf16(needle), options);
}

using Spans = std::vector<std::pair<int, int>>;

// Page 1: a frame showing "story_a" (threaded on to page 2) and a 1 × 2 table; page 2: the
// thread's second frame and a group holding a frame of "story_b"; the master: "story_m".
model::PublicationPtr searchFixture() {
    model::Publication p = model::newPublication();
    p.pages.push_back(std::make_shared<const model::Page>(model::newPage()));
    const auto addStory = [&](const char* id, const char16_t* text,
                              std::vector<std::string> frames) {
        model::Story story = model::newStory(text, std::nullopt, id);
        story.frameIds = std::move(frames);
        p.stories.put(story.id, std::make_shared<const model::Story>(story));
    };
    addStory("story_a", u"the cat sat\nCats and cat_1", {"text_a1", "text_a2"});
    addStory("story_b", u"a cat in a group", {"text_b"});
    addStory("story_m", u"master cat", {"text_m"});
    addStory("story_c0", u"cell cat", {});
    addStory("story_c1", u"no match", {});
    const auto frame = [](const char* id, const char* story) {
        model::Item item = model::newTextFrame({0, 0, 100, 100}, story);
        item.id = id;
        return std::make_shared<const model::Item>(item);
    };
    model::NewTable table = model::newTable({0, 200, 200, 40}, 1, 2);
    table.table.id = "table_1";
    auto& cells = table.table.as<model::TableData>()->cells;
    cells[0][0].storyId = "story_c0";
    cells[0][1].storyId = "story_c1";
    model::Page first = *p.pages[0];
    first.items = {frame("text_a1", "story_a"), std::make_shared<const model::Item>(table.table)};
    model::Page second = *p.pages[1];
    second.items = {frame("text_a2", "story_a"),
                    std::make_shared<const model::Item>(
                        model::newGroup({frame("text_b", "story_b")}, {0, 0, 100, 100}))};
    p.pages = {std::make_shared<const model::Page>(first),
               std::make_shared<const model::Page>(second)};
    model::MasterPage master = *p.masters[0];
    master.items = {frame("text_m", "story_m")};
    p.masters[0] = std::make_shared<const model::MasterPage>(master);
    return std::make_shared<const model::Publication>(std::move(p));
}

} // namespace

// The search text is literal: "." is a full stop, not any character.
TEST(FindReplace, MatchesLiterallyAndFoldsCase) {
    EXPECT_EQ(find("A.B axb a.b", "a.b"), (Spans{{0, 3}, {8, 11}}));
    EXPECT_EQ(find("A.B axb a.b", "a.b", {MatchCase::Yes, WholeWord::No}), (Spans{{8, 11}}));
    EXPECT_EQ(find("STRASSE Straße", "straße"), (Spans{{8, 14}}));
    EXPECT_EQ(find("ΣΊΣΥΦΟΣ", "σίσυφοσ"), (Spans{{0, 7}}));
    EXPECT_EQ(find("aaaa", "aa"), (Spans{{0, 2}, {2, 4}}));
    EXPECT_TRUE(find("anything", "").empty());
    // Offsets count UTF-16 units; a match never starts inside a surrogate pair.
    EXPECT_EQ(find("😀x😀", "x"), (Spans{{2, 3}}));
}

// Whole words: no letter, digit or underscore, by Unicode category, on either side.
TEST(FindReplace, WholeWordsByUnicodeCategory) {
    const FindOptions whole{MatchCase::No, WholeWord::Yes};
    EXPECT_EQ(find("the cat.", "cat", whole), (Spans{{4, 7}}));
    EXPECT_TRUE(find("cats", "cat", whole).empty());
    EXPECT_TRUE(find("cat_1", "cat", whole).empty());
    EXPECT_TRUE(find("tomcat", "cat", whole).empty());
    EXPECT_TRUE(find("écat", "cat", whole).empty());
    EXPECT_TRUE(find("cat٣", "cat", whole).empty()); // an Arabic-Indic digit
    EXPECT_EQ(find("(cat)—cat", "cat", whole), (Spans{{1, 4}, {6, 9}}));
}

// Pages in order (frames, unmerged cells, groups), then masters; each story once.
TEST(FindReplace, SearchOrderAndMatches) {
    const model::PublicationPtr publication = searchFixture();
    std::vector<std::string> order;
    for (const StoryPlace& place : searchOrder(*publication))
        order.push_back(place.storyId);
    EXPECT_EQ(order,
              (std::vector<std::string>{"story_a", "story_c0", "story_c1", "story_b", "story_m"}));
    const FindResult result = findMatches(*publication, u"cat", {MatchCase::No, WholeWord::Yes});
    // "Cats" and "cat_1" hold no whole word.
    ASSERT_EQ(result.matches.size(), 4u);
    EXPECT_EQ(result.matches[0], (FindMatch{0, 0, 4, 7}));
    EXPECT_EQ(result.matches[1], (FindMatch{1, 0, 5, 8}));
    EXPECT_EQ(result.places[result.matches[1].place].row, 0);
    EXPECT_EQ(result.places[result.matches[1].place].itemId, "table_1");
    EXPECT_EQ(result.places[result.matches[2].place].pageIndex, 1);
    EXPECT_EQ(result.places[result.matches[3].place].masterId, "master_a");
    EXPECT_EQ(result.places[result.matches[3].place].pageIndex, -1);
    EXPECT_EQ(matchStatus(1, 5), "2 / 5");
    EXPECT_EQ(matchStatus(std::nullopt, 1), "1 match");
    EXPECT_EQ(matchStatus(std::nullopt, 0), "0 matches");
}

// Replace All with an empty replacement deletes every match in one undo step.
TEST(FindReplace, ReplaceAllIsOneStep) {
    Editor editor(searchFixture());
    int replaced = 0;
    editor.apply("Replace All", [&](model::Publication& working) {
        replaced = replaceAll(working, u"cat", u"", {});
    });
    EXPECT_EQ(replaced, 6); // "cat" inside "Cats" and "cat_1" too
    EXPECT_EQ(editor.history().undoCount(), 1u);
    EXPECT_EQ(editor.history().undoLabel().value_or(""), "Replace All");
    const auto text = [&](const char* id) {
        return model::utf16ToUtf8(model::storyText(**editor.publication()->stories.find(id)));
    };
    EXPECT_EQ(text("story_a"), "the  sat\ns and _1");
    EXPECT_EQ(text("story_m"), "master ");
    editor.undo();
    EXPECT_EQ(text("story_a"), "the cat sat\nCats and cat_1");

    // A replacement that contains the search text is not searched again; a line feed in it stays
    // inside the paragraph.
    editor.apply("Replace All", [&](model::Publication& working) {
        replaced = replaceAll(working, u"cat", u"cat\ncat", {MatchCase::Yes, WholeWord::Yes});
    });
    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(text("story_a"), "the cat\u2028cat sat\nCats and cat_1");
}
