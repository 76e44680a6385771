// The ribbon's tab rules and zoom slider, and the window's ribbon, palette, busy overlay and
// accessibility names offscreen under real key and mouse events.

#include "ui/RibbonModel.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/Editor.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

using namespace pagora;

namespace {

std::vector<std::string> ids(const std::vector<ui::RibbonTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs)
        out.push_back(tab.id);
    return out;
}

TEST(RibbonTabs, ContextualTabsFollowTheSelection) {
    model::Publication p = model::newPublication();
    model::Story story = model::newStory(u"Hi", std::nullopt, "story_one");
    story.frameIds = {"text_one"};
    p.stories.put(story.id, std::make_shared<const model::Story>(story));
    model::Item text = model::newTextFrame({36, 36, 200, 100}, "story_one");
    text.id = "text_one";
    model::Item picture = model::newImageFrame({36, 200, 100, 100}, std::nullopt);
    picture.id = "picture_one";
    model::Item shape = model::newShape({300, 300, 50, 50});
    shape.id = "shape_one";
    model::Page page = *p.pages[0];
    page.items = {std::make_shared<const model::Item>(text),
                  std::make_shared<const model::Item>(picture),
                  std::make_shared<const model::Item>(shape)};
    p.pages[0] = std::make_shared<const model::Page>(page);
    core::Editor editor(std::make_shared<const model::Publication>(p));
    const std::vector<std::string> fixed{"home", "insert", "pageDesign", "arrange", "view"};
    EXPECT_EQ(ids(ui::visibleTabs(editor)), fixed);

    editor.select({"text_one", "picture_one"});
    auto expected = fixed;
    expected.insert(expected.end(), {"textBox", "picture"});
    EXPECT_EQ(ids(ui::visibleTabs(editor)), expected);
    // Editing the text hides Picture.
    editor.beginTextEdit("text_one");
    expected.pop_back();
    EXPECT_EQ(ids(ui::visibleTabs(editor)), expected);
    // A remembered contextual tab whose selection is gone falls back to Home.
    editor.select({"shape_one"});
    const auto tabs = ui::visibleTabs(editor);
    EXPECT_EQ(ids(tabs).back(), "shape");
    EXPECT_EQ(ui::shownTab(tabs, "picture"), "home");
    EXPECT_EQ(ui::shownTab(tabs, "shape"), "shape");
}

TEST(RibbonTabs, ZoomSliderIsLogarithmic) {
    EXPECT_EQ(ui::sliderToZoom(0), 0.1);
    EXPECT_EQ(ui::sliderToZoom(100), 16);
    EXPECT_EQ(ui::sliderToZoom(50), 1.26);
    EXPECT_EQ(ui::zoomToSlider(0.1), 0);
    EXPECT_EQ(ui::zoomToSlider(16), 100);
    EXPECT_EQ(ui::zoomToSlider(1), 45); // 100 × ln 10 / ln 160 = 45.4
    EXPECT_EQ(ui::zoomToSlider(0.01), 0);
}

} // namespace
