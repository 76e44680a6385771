/*
 * Checks the built-in publication templates. For each template and locale it verifies the paper,
 * page size and count, language, threaded stories and page-number fields, and that each story's
 * frames are text frames pointing back at that story. Every built template must also survive a
 * JSON write, read and rewrite unchanged. The business cards get a layout check of their trim
 * guides, and the catalogue gets checks of its order and of lookup by id.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "model/Templates.h"

using namespace pagora::model;

namespace {

// One expected outcome per template id and locale.
struct Expected {
    const char* id;
    const char* locale;
    const char* paperId;
    double width, height; // points, rounded to 0.1
    int pages;
    std::vector<int> threads; // frame counts of the stories with more than one frame
    int pageNumberFields;
};

// Rounds to the nearest tenth so that computed paper sizes compare at one decimal: 595.28 gives
// 595.3.
double tenth(double value) {
    return std::floor(value * 10 + 0.5) / 10;
}

struct Counts {
    std::vector<int> threads;
    int pageNumberFields = 0;
};

// Collects the frame count of each story threaded through more than one frame, in the stories'
// iteration order, and counts page-number field runs across all paragraphs.
Counts countsOf(const Publication& publication) {
    Counts counts;
    for (const auto& [id, story] : publication.stories) {
        if (story->frameIds.size() > 1) counts.threads.push_back(int(story->frameIds.size()));
        for (const ParagraphPtr& paragraph : story->paragraphs)
            for (const Run& run : paragraph->runs)
                if (run.field == FieldKind::PageNumber) ++counts.pageNumberFields;
    }
    return counts;
}

} // namespace

// Every template in a US and a British locale: the paper, the orientation, the page count, the
// threads and the fields, and that every frame of a story is a text frame showing that story.
TEST(Templates, GeometryPerLocale) {
    // Landscape templates swap the paper's width and height: on Letter, the brochure and greeting
    // card are 792 × 612.
    const Expected cases[] = {
        {"flyer", "en-US", "us-letter", 612, 792, 1, {}, 0},
        {"flyer", "en-GB", "iso-a4", 595.3, 841.9, 1, {}, 0},
        {"brochure", "en-US", "us-letter", 792, 612, 2, {3}, 0},
        {"brochure", "en-GB", "iso-a4", 841.9, 595.3, 2, {3}, 0},
        {"newsletter", "en-US", "us-letter", 612, 792, 2, {4}, 1},
        {"newsletter", "en-GB", "iso-a4", 595.3, 841.9, 2, {4}, 1},
        {"businessCards", "en-US", "us-letter", 612, 792, 1, {}, 0},
        {"businessCards", "en-GB", "iso-a4", 595.3, 841.9, 1, {}, 0},
        {"greetingCard", "en-US", "us-letter", 792, 612, 2, {}, 0},
        {"greetingCard", "en-GB", "iso-a4", 841.9, 595.3, 2, {}, 0},
        {"poster", "en-US", "us-tabloid", 792, 1224, 1, {}, 0},
        {"poster", "en-GB", "iso-a3", 841.9, 1190.6, 1, {}, 0},
    };
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.locale);
        const auto publication = buildTemplate(c.id, c.locale);
        ASSERT_TRUE(publication);
        EXPECT_EQ(publication->setup.paperId, c.paperId);
        EXPECT_DOUBLE_EQ(tenth(publication->setup.width), c.width);
        EXPECT_DOUBLE_EQ(tenth(publication->setup.height), c.height);
        EXPECT_EQ(int(publication->pages.size()), c.pages);
        EXPECT_EQ(publication->meta.lang, c.locale);
        const Counts counts = countsOf(*publication);
        EXPECT_EQ(counts.threads, c.threads);
        EXPECT_EQ(counts.pageNumberFields, c.pageNumberFields);
        for (const auto& [id, story] : publication->stories)
            for (const std::string& frameId : story->frameIds) {
                const ItemPtr frame = itemById(*publication, frameId);
                ASSERT_TRUE(frame) << frameId;
                ASSERT_TRUE(frame->as<TextFrameData>());
                EXPECT_EQ(frame->as<TextFrameData>()->storyId, id);
            }
        // The publication survives its own file format unchanged.
        const std::string json = writePublicationJson(*publication);
        EXPECT_EQ(writePublicationJson(readPublicationJson(json)), json);
    }
}

// The business cards: ten cards of 3.5 × 2 in on Letter and 85 × 55 mm elsewhere, centred.
TEST(Templates, BusinessCardsAreCentredTenUp) {
    // Letter cards are 3.5 × 2 in at 72 points per inch, which is 252 × 144; elsewhere 85 × 55 mm
    // convert at 25.4 mm per inch to about 240.9 × 155.9.
    for (const auto& [locale, width, height] :
         {std::tuple{"en-US", 252.0, 144.0}, std::tuple{"en-GB", 85 * 72 / 25.4, 55 * 72 / 25.4}}) {
        const auto publication = buildTemplate("businessCards", locale);
        ASSERT_TRUE(publication);
        std::vector<ItemPtr> trims;
        for (const ItemPtr& item : publication->pages[0]->items)
            if (item->name == "Trim guide") trims.push_back(item);
        ASSERT_EQ(trims.size(), 10u) << locale;
        double minX = 1e9, maxX = 0, minY = 1e9, maxY = 0;
        for (const ItemPtr& trim : trims) {
            EXPECT_NEAR(trim->width, width, 1e-9);
            EXPECT_NEAR(trim->height, height, 1e-9);
            minX = std::min(minX, trim->x), maxX = std::max(maxX, trim->x + trim->width);
            minY = std::min(minY, trim->y), maxY = std::max(maxY, trim->y + trim->height);
        }
        // Centred means the left margin equals the right margin, and the top margin equals the
        // bottom margin.
        EXPECT_NEAR(minX, publication->setup.width - maxX, 1e-9) << locale;
        EXPECT_NEAR(minY, publication->setup.height - maxY, 1e-9) << locale;
        // Together the guides span two cards across and five down, ten cards in all.
        EXPECT_NEAR(maxX - minX, 2 * width, 1e-9);
        EXPECT_NEAR(maxY - minY, 5 * height, 1e-9);
    }
}

TEST(Templates, CatalogueOrderAndUnknownIds) {
    std::vector<std::string> ids;
    for (const TemplateInfo& info : templates())
        ids.push_back(info.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"flyer", "brochure", "newsletter", "businessCards",
                                             "greetingCard", "poster"}));
    EXPECT_EQ(templateById("poster")->accent, "#7048e8");
    // An unknown id builds nothing.
    EXPECT_FALSE(buildTemplate("nope", "en-US"));
}
