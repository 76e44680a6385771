/*
 * Exercises the page-level edits of a publication through change, update and updateWithPatches,
 * each of which runs an edit on a mutable working Publication and yields a PublicationPtr. Covered
 * are inserting, deleting, moving and duplicating pages, padding to a multiple, side flips,
 * booklet conversion, resizing with optional item scaling, sections, master deletion, mirrored
 * left master sides and guides. Refused edits and edits on unknown targets must give back the very
 * same pointer and no forward patches, which is how the tests tell "nothing changed" apart from an
 * equal copy.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PageOperations.h"
#include "model/Patch.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/TextOperations.h"
#include "model/Utf.h"

using namespace pagora::model;

namespace {

// Wraps a fresh publication in the shared const pointer the edit helpers take and return.
PublicationPtr publicationOf(NewPublicationOptions options) {
    return std::make_shared<const Publication>(newPublication(options));
}

// Master id of each page in page order; nullopt marks a page without a master.
std::vector<std::optional<std::string>> masters(const PublicationPtr& publication) {
    std::vector<std::optional<std::string>> ids;
    for (const auto& page : publication->pages)
        ids.push_back(page->masterId);
    return ids;
}

// A text frame with its own one-frame story, added to the container.
std::string addFrame(Publication& working, const std::string& containerId, Rect box,
                     const std::u16string& text) {
    // The id is read from the local frame after insertion, so callers can find the placed frame
    // again with itemById.
    Item frame = newTextFrame(box, "");
    insertTextFrameWithStory(working, containerId, frame, newStory(text));
    return frame.id;
}

TEST(PageOperations, InsertedPagesTakeTheMasterOfThePageBefore) {
    auto publication = publicationOf(options(3, false, "us-letter"));
    std::string masterB;
    publication = change(publication, [&](Publication& w) {
        masterB = addMaster(w);
        // Page 1 moves to the new master and page 2 loses its master, so the three pages start as
        // master_a, B and none.
        applyMaster(w, {1}, masterB);
        applyMaster(w, {2}, std::nullopt);
    });
    EXPECT_EQ(publication->masters.back()->name, "B-Master");
    std::vector<std::string> added;
    publication = change(publication, [&](Publication& w) {
        insertPage(w, 0);             // from page 0: master_a
        added = insertPages(w, 3, 2); // after the page on master B
        insertPage(w);                // after a page without master: the first one
        // Index 99 lies past the end and still appends, and the explicit master overrides the
        // inherited one. Traced from master_a, B and none, the edits give the eight masters listed
        // below.
        insertPage(w, 99, std::string("master_x"));
    });
    EXPECT_EQ(added.size(), 2u);
    EXPECT_EQ(masters(publication), (std::vector<std::optional<std::string>>{
                                        "master_a", "master_a", masterB, masterB, masterB,
                                        std::nullopt, "master_a", "master_x"}));
}

TEST(PageOperations, DeletingPagesReleasesStoriesAndNeverDeletesThemAll) {
    auto publication = publicationOf(options(3, false, "us-letter"));
    std::string keptFrame, goneFrame;
    publication = update(publication, [&](Publication& w) {
        goneFrame = addFrame(w, w.pages[1]->id, {0, 0, 10, 10}, u"gone");
        keptFrame = addFrame(w, w.pages[2]->id, {0, 0, 10, 10}, u"kept");
    });
    // The list covers all three pages, with a duplicate 2 and an out-of-range 7, so the whole
    // deletion is refused and the pointer comes back unchanged.
    const auto refused = updateWithPatches(publication, [](Publication& w) {
        deletePages(w, {0, 1, 2, 2, 7});
    });
    EXPECT_EQ(refused.publication, publication);
    const std::string lastId = publication->pages[2]->id;
    // Duplicate and out-of-range indices are ignored, so pages 0 and 1 go. The story of the frame
    // on page 1 is released with its page, leaving only the kept frame's story.
    publication = change(publication, [](Publication& w) { deletePages(w, {1, 0, 1, -1}); });
    ASSERT_EQ(publication->pages.size(), 1u);
    EXPECT_EQ(publication->pages[0]->id, lastId);
    EXPECT_EQ(publication->stories.size(), 1u);
    EXPECT_TRUE(itemById(*publication, keptFrame));
}

TEST(PageOperations, MovingAPage) {
    auto publication = publicationOf(options(4, false, "us-letter"));
    const auto ids = [](const PublicationPtr& p) {
        std::vector<std::string> out;
        for (const auto& page : p->pages)
            out.push_back(page->id);
        return out;
    };
    const auto before = ids(publication);
    // Moving a page onto its own index, and moving from index 4 when the last page is 3, both
    // leave the pointer unchanged.
    const auto same = updateWithPatches(publication, [](Publication& w) {
        movePage(w, 1, 1);
        movePage(w, 4, 0);
    });
    EXPECT_EQ(same.publication, publication);
    // A destination past the end moves page 0 to the last position.
    publication = change(publication, [](Publication& w) { movePage(w, 0, 99); });
    EXPECT_EQ(ids(publication),
              (std::vector<std::string>{before[1], before[2], before[3], before[0]}));
}

TEST(PageOperations, DuplicatingAPageClonesItemsWithTheirStories) {
    auto publication = publicationOf(options(2, false, "us-letter"));
    std::string frameId;
    publication = update(publication, [&](Publication& w) {
        frameId = addFrame(w, w.pages[0]->id, {5, 6, 70, 80}, u"text");
        addGuide(w, w.pages[0]->id, {GuideAxis::Y, 100, Json::object()});
        setSuppressFolio(w, {0}, true);
    });
    // The copy lands right after its original, at index 1, with a new page id.
    publication = change(publication, [](Publication& w) { duplicatePage(w, 0); });
    ASSERT_EQ(publication->pages.size(), 3u);
    const Page& copy = *publication->pages[1];
    EXPECT_NE(copy.id, publication->pages[0]->id);
    EXPECT_TRUE(copy.suppressFolio);
    EXPECT_EQ(copy.guides, publication->pages[0]->guides);
    ASSERT_EQ(copy.items.size(), 1u);
    const Item& clone = *copy.items[0];
    EXPECT_NE(clone.id, frameId);
    EXPECT_EQ(clone.box(), (Rect{5, 6, 70, 80}));
    // The clone points at a story of its own whose text matches the original's, not at the
    // original story.
    const std::string storyId = clone.as<TextFrameData>()->storyId;
    EXPECT_NE(storyId, itemById(*publication, frameId)->as<TextFrameData>()->storyId);
    EXPECT_EQ(utf16ToUtf8(storyText(**publication->stories.find(storyId))), "text");
}

TEST(PageOperations, PaddingAndSideFlips) {
    auto publication = publicationOf(options(5, true, "us-letter"));
    int added = 0;
    // Called without a multiple, this pads five facing pages with three blanks to reach eight and
    // returns the number added.
    publication = change(publication, [&](Publication& w) { added = padPagesToMultiple(w); });
    EXPECT_EQ(added, 3);
    EXPECT_EQ(publication->pages.size(), 8u);
    // In these cases an odd change flips later pages only when pages follow it: one page at 3, or
    // removing page 6 of 8. A change at the end (8), an even one (2), removing the last page (7)
    // or a change in a non-facing publication flips nothing.
    EXPECT_TRUE(oddChangeFlipsSides(*publication, 3, 1));
    EXPECT_FALSE(oddChangeFlipsSides(*publication, 8, 1));
    EXPECT_FALSE(oddChangeFlipsSides(*publication, 3, 2));
    EXPECT_TRUE(oddChangeFlipsSides(*publication, 6, -1));
    EXPECT_FALSE(oddChangeFlipsSides(*publication, 7, -1));
    EXPECT_FALSE(oddChangeFlipsSides(*publicationOf(options(5, false, "us-letter")), 0, 1));
}

TEST(PageOperations, ConvertingAnA4PublicationToASaddleBooklet) {
    auto publication = publicationOf(options(3, false, "iso-a4"));
    publication = update(publication, [](Publication& w) {
        // Inside and outside margins of 200 points each would not fit across the roughly 421-point
        // A5 page. After conversion, the two together take 80 percent of the page width.
        setPageSetup(
            w, Json{{"margins", {{"top", 36}, {"bottom", 36}, {"inside", 200}, {"outside", 200}}}});
    });
    int added = 0;
    publication = change(publication, [&](Publication& w) {
        // Converting onto A4 sheets makes A5 pages, adds one page to bring three up to four, and
        // returns that count of added pages. The sheet is kept landscape, hence sheetWidth greater
        // than sheetHeight.
        added = convertToBooklet(w, {"iso-a4", Binding::Saddle, ScaleItems::No, std::nullopt});
    });
    const PageSetup& setup = publication->setup;
    EXPECT_EQ(setup.paperId, "iso-a5");
    EXPECT_NEAR(setup.margins.inside + setup.margins.outside, 0.8 * setup.width, 1e-9);
    EXPECT_NEAR(setup.margins.inside, 167.8, 0.05);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(publication->pages.size(), 4u);
    EXPECT_EQ(setup.binding, Binding::Saddle);
    EXPECT_TRUE(setup.facingPages);
    ASSERT_TRUE(setup.booklet);
    EXPECT_EQ(setup.booklet->sheetPaperId, "iso-a4");
    EXPECT_GT(setup.booklet->sheetWidth, setup.booklet->sheetHeight);

    const auto unknown = updateWithPatches(publication, [](Publication& w) {
        // An unknown sheet id returns -1 and leaves the publication untouched.
        EXPECT_EQ(
            convertToBooklet(w, {"no-such-sheet", Binding::Saddle, ScaleItems::No, std::nullopt}),
            -1);
    });
    EXPECT_EQ(unknown.publication, publication);

    // Removing the binding drops the booklet settings too.
    publication = change(publication, [](Publication& w) { setBinding(w, Binding::None); });
    EXPECT_FALSE(publication->setup.booklet);
}

TEST(PageOperations, ChangingThePageSizeScalesItemsWhenAsked) {
    auto publication = publicationOf(options(1, false, "us-letter"));
    std::string frameId;
    // newTable returns the table item and its cell stories separately. Each story is stored under
    // its id before the table is placed on master_a, and its two columns are 50 points wide each.
    NewTable table = newTable({0, 0, 100, 100}, 2, 2);
    publication = update(publication, [&](Publication& w) {
        frameId = addFrame(w, w.pages[0]->id, {61.2, 79.2, 122.4, 158.4}, u"");
        for (auto& s : table.cellStories)
            w.stories.put(s.id, std::make_shared<const Story>(s));
        insertItem(w, "master_a", table.table);
    });
    publication = change(publication, [](Publication& w) {
        // Landscape Letter is 792 by 612, so horizontal values scale by 792/612 and vertical ones
        // by 612/792. A 50-point column becomes about 64.7 points.
        setOrientation(w, Orientation::Landscape, ScaleItems::Yes);
    });
    EXPECT_EQ(publication->setup.width, 792);
    EXPECT_EQ(publication->setup.paperId, "us-letter");
    const Item& frame = *itemById(*publication, frameId);
    EXPECT_NEAR(frame.x, 61.2 * 792 / 612, 1e-9);
    EXPECT_NEAR(frame.height, 158.4 * 612 / 792, 1e-9);
    const auto& data = *itemById(*publication, table.table.id)->as<TableData>();
    EXPECT_NEAR(data.cols[0].width, 50 * 792 / 612.0, 1e-9);

    // Without scaling the items stay where they are.
    publication = change(publication, [](Publication& w) {
        // Back to portrait without scaling: the page size changes, but the frame keeps its
        // landscape-scaled x.
        setOrientation(w, Orientation::Portrait, ScaleItems::No);
    });
    EXPECT_NEAR(itemById(*publication, frameId)->x, 61.2 * 792 / 612, 1e-9);
}

TEST(PageOperations, SectionsStartOnePerPage) {
    auto publication = publicationOf(options(3, false, "us-letter"));
    const std::string page2 = publication->pages[2]->id;
    publication = change(publication, [&](Publication& w) {
        // A and C both start on page 2, and only one section may start on a page, so C replaces A.
        // B, on page 0, is listed first. Page 2's folio is C's prefix "p" followed by its start
        // number 5.
        putSection(w, {"section_a", "A", page2, 1, NumberFormat::LowerRoman, "", {}});
        putSection(w, {"section_b", "B", w.pages[0]->id, 1, NumberFormat::Decimal, "", {}});
        putSection(w, {"section_c", "C", page2, 5, NumberFormat::Decimal, "p", {}});
    });
    ASSERT_EQ(publication->sections.size(), 2u);
    EXPECT_EQ(publication->sections[0].id, "section_b");
    EXPECT_EQ(folioText(*publication, 2), "p5");
    publication = change(publication, [&](Publication& w) {
        // putSection with an existing id replaces that section's fields, and removing C leaves
        // only B.
        putSection(w, {"section_b", "B2", w.pages[0]->id, 3, NumberFormat::Decimal, "", {}});
        removeSection(w, "section_c");
    });
    ASSERT_EQ(publication->sections.size(), 1u);
    EXPECT_EQ(publication->sections[0].name, "B2");
}

TEST(PageOperations, DeletingAMasterClearsItsPagesAndReleasesItsStories) {
    auto publication = publicationOf(options(2, false, "us-letter"));
    publication = update(publication, [](Publication& w) {
        addFrame(w, "master_a", {0, 0, 10, 10}, u"folio");
    });
    // Deleting the only master leaves both pages masterless and releases the story of the frame
    // that sat on it.
    publication = change(publication, [](Publication& w) { deleteMaster(w, "master_a"); });
    EXPECT_TRUE(publication->masters.empty());
    EXPECT_EQ(masters(publication),
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(publication->stories.empty());
}

TEST(PageOperations, MirroredLeftSideOfAMaster) {
    auto publication = publicationOf(options(1, true, "us-letter"));
    std::string frameId;
    publication = update(publication, [&](Publication& w) {
        // The frame spans x 36 to 136 on the 612-point page, and its first paragraph is set to
        // left alignment.
        frameId = addFrame(w, "master_a", {36, 20, 100, 30}, u"Left\nRight");
        editStory(w, itemById(w, frameId)->as<TextFrameData>()->storyId, [](Story& s) {
            Paragraph first = *s.paragraphs[0];
            first.props["align"] = "left";
            s.paragraphs =
                withParagraphSet(s.paragraphs, 0, std::make_shared<const Paragraph>(first));
        });
        Item rotated = newShape({500, 700, 20, 10});
        rotated.rotation = 30;
        insertItem(w, "master_a", rotated);
        addGuide(w, "master_a", {GuideAxis::X, 100, Json::object()});
        addGuide(w, "master_a", {GuideAxis::Y, 100, Json::object()});
    });
    publication = change(publication,
                         [](Publication& w) { setMasterLeftSide(w, "master_a", "mirror-right"); });
    const MasterPage& master = *publication->masters.front();
    ASSERT_TRUE(master.left);
    ASSERT_EQ(master.left->items.size(), 2u);
    const Item& frame = *master.left->items[0];
    EXPECT_EQ(frame.x, 612 - 36 - 100);
    EXPECT_EQ(master.left->items[1]->rotation, 330);
    EXPECT_EQ(master.left->guides[0].position, 512);
    EXPECT_EQ(master.left->guides[1].position, 100);
    const Story& mirrored = **publication->stories.find(frame.as<TextFrameData>()->storyId);
    EXPECT_EQ(mirrored.paragraphs[0]->props["align"], "right");
    const Story& original =
        **publication->stories.find(itemById(*publication, frameId)->as<TextFrameData>()->storyId);
    EXPECT_EQ(original.paragraphs[0]->props["align"], "left");
    EXPECT_EQ(publication->stories.size(), 2u);

    // Replacing the left side releases the copied story; removing it leaves the master alone.
    publication =
        change(publication, [](Publication& w) { setMasterLeftSide(w, "master_a", "empty"); });
    // The "empty" option gives a left side with no items, and its copied story is released.
    EXPECT_TRUE(publication->masters.front()->left->items.empty());
    EXPECT_EQ(publication->stories.size(), 1u);
    publication =
        change(publication, [](Publication& w) { setMasterLeftSide(w, "master_a", std::nullopt); });
    EXPECT_FALSE(publication->masters.front()->left);
}

TEST(PageOperations, GuidesOnPagesAndMasterSides) {
    auto publication = publicationOf(options());
    publication = change(publication, [](Publication& w) {
        // "master_a#left" addresses master_a's left side, which has to exist for the guide to
        // land. UnknownTargets shows the same call doing nothing on a master without one.
        setMasterLeftSide(w, "master_a", "empty");
        addGuide(w, "master_a#left", {GuideAxis::X, 10, Json::object()});
        addGuide(w, w.pages[0]->id, {GuideAxis::Y, 20, Json::object()});
        addGuide(w, w.pages[0]->id, {GuideAxis::X, 30, Json::object()});
        // Guides are addressed by their index in the target's list: guide 1 (X at 30) moves to 35,
        // then removing guide 0 (Y at 20) leaves only it.
        moveGuide(w, w.pages[0]->id, 1, 35);
        removeGuide(w, w.pages[0]->id, 0);
    });
    EXPECT_EQ(publication->masters[0]->left->guides.size(), 1u);
    ASSERT_EQ(publication->pages[0]->guides.size(), 1u);
    EXPECT_EQ(publication->pages[0]->guides[0].position, 35);
}

TEST(PageOperations, UnknownTargetsChangeNothing) {
    const auto publication = publicationOf(options(2, false, "us-letter"));
    // Each edit names a page, master, guide or section that does not exist, or asks for what is
    // already so. Examples are master_a on a page already using it, two pages padded to a multiple
    // of 2, clearing an absent left side, and the current width.
    const std::vector<std::function<void(Publication&)>> edits = {
        [](Publication& w) { duplicatePage(w, 5); },
        [](Publication& w) { deletePages(w, {9}); },
        [](Publication& w) { movePage(w, -1, 0); },
        [](Publication& w) { applyMaster(w, {7}, std::nullopt); },
        [](Publication& w) { applyMaster(w, {0}, std::string("master_a")); },
        [](Publication& w) { setSuppressFolio(w, {3}, true); },
        [](Publication& w) { padPagesToMultiple(w, 2); },
        [](Publication& w) { deleteMaster(w, "master_zz"); },
        [](Publication& w) { renameMaster(w, "master_zz", "Z"); },
        [](Publication& w) { setMasterLeftSide(w, "master_a", std::nullopt); },
        [](Publication& w) { addGuide(w, "page_zz", {}); },
        [](Publication& w) { addGuide(w, "master_a#left", {}); },
        [](Publication& w) { moveGuide(w, w.pages[0]->id, 0, 5); },
        [](Publication& w) { removeGuide(w, "master_a", 2); },
        [](Publication& w) { removeSection(w, "section_zz"); },
        [](Publication& w) {
            setPageSetup(w, Json{{"width", w.setup.width}});
        },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        // Every edit starts from the same original, so one case cannot affect the next.
        const auto result = updateWithPatches(publication, edits[i]);
        EXPECT_EQ(result.publication, publication) << "edit " << i;
        EXPECT_TRUE(result.forward.empty()) << "edit " << i;
    }
}

} // namespace
