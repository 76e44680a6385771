// The ribbon's tab rules and zoom slider, its drawn icons, and the window's ribbon offscreen
// under real mouse and key events: the galleries, the Text Box tab's columns box and chain place,
// the Shape tab's colour buttons, and buttons that show their icon or their whole label.

#include "ui/RibbonModel.h"

#include <cmath>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "WindowTestSupport.h"
#include "core/Editor.h"
#include "core/ShapePresets.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PublicationJson.h"
#include "model/Structure.h"
#include "ui/ColorPicker.h"
#include "ui/NumberField.h"
#include "ui/Ribbon.h"
#include "ui/RibbonGalleries.h"
#include "ui/RibbonIcons.h"

using namespace pagora;

namespace {

// Keeps only the ids, in tab order, so the checks below compare the order of the tabs as well as
// which ones are shown.
std::vector<std::string> ids(const std::vector<ui::RibbonTab>& tabs) {
    std::vector<std::string> out;
    for (const auto& tab : tabs)
        out.push_back(tab.id);
    return out;
}

// Builds one page holding a text frame with its own one-frame story, a picture frame and a shape,
// then checks how the tab list grows and shrinks as the selection and text editing change.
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
    // Pages are held as shared pointers to const, so the page is copied, its items replaced, and
    // the pointer in the publication swapped for a new one.
    model::Page page = *p.pages[0];
    page.items = {std::make_shared<const model::Item>(text),
                  std::make_shared<const model::Item>(picture),
                  std::make_shared<const model::Item>(shape)};
    p.pages[0] = std::make_shared<const model::Page>(page);
    // With nothing selected, only the five fixed tabs show, in exactly this order.
    core::Editor editor(std::make_shared<const model::Publication>(p));
    const std::vector<std::string> fixed{"home", "insert", "pageDesign", "arrange", "view"};
    EXPECT_EQ(ids(ui::visibleTabs(editor)), fixed);

    editor.select({"text_one", "picture_one"});
    auto expected = fixed;
    // Contextual tabs are appended after the fixed ones, never mixed in among them.
    expected.insert(expected.end(), {"textBox", "picture"});
    EXPECT_EQ(ids(ui::visibleTabs(editor)), expected);
    // Editing the text hides Picture.
    editor.beginTextEdit("text_one");
    // Drops "picture", the last entry, so the text box tab is the one left after the fixed tabs.
    expected.pop_back();
    EXPECT_EQ(ids(ui::visibleTabs(editor)), expected);
    // A remembered contextual tab whose selection is gone falls back to Home.
    editor.select({"shape_one"});
    // The shape alone is selected now, so its tab ends the list and neither the text box nor the
    // picture tab is present.
    const auto tabs = ui::visibleTabs(editor);
    EXPECT_EQ(ids(tabs).back(), "shape");
    // shownTab returns the requested id only when that tab is in the list and Home otherwise:
    // "picture" is absent, so the result is "home", while "shape" is present and comes back
    // unchanged.
    EXPECT_EQ(ui::shownTab(tabs, "picture"), "home");
    EXPECT_EQ(ui::shownTab(tabs, "shape"), "shape");
}

TEST(RibbonTabs, ZoomSliderIsLogarithmic) {
    EXPECT_EQ(ui::sliderToZoom(0), 0.1);
    EXPECT_EQ(ui::sliderToZoom(100), 16);
    EXPECT_EQ(ui::sliderToZoom(50), 1.26);
    // The inverse reads s = 100 × ln(zoom / 0.1) / ln 160; for 0.01 that gives about −45.4, which
    // lands on 0, so zooms below the range stay on the slider's end.
    EXPECT_EQ(ui::zoomToSlider(0.1), 0);
    EXPECT_EQ(ui::zoomToSlider(16), 100);
    EXPECT_EQ(ui::zoomToSlider(1), 45); // 100 × ln 10 / ln 160 = 45.4
    EXPECT_EQ(ui::zoomToSlider(0.01), 0);
}

// The colours of an icon's fully opaque pixels (anti-aliased edges blend with the background).
std::set<QRgb> inkOf(const QIcon& icon, QIcon::Mode mode) {
    // Renders at the 26 px size the ribbon uses, then gathers the colour of every pixel whose
    // alpha is exactly 255.
    const QImage image = icon.pixmap(QSize(26, 26), mode).toImage();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) colours.insert(image.pixel(x, y));
    return colours;
}

// Pixmaps need the application object; the window fixtures make the same one.
void ensureApplication() {
    // QApplication keeps the argc reference and argv pointer for its whole life, so both are
    // static and outlive this call.
    static int argc = 1;
    static char name[] = "pagora_ui_tests";
    static char* argv[] = {name, nullptr};
    // Makes the application at most once and never deletes it; later calls, and fixtures that made
    // one first, reuse the existing instance.
    if (!QApplication::instance()) new QApplication(argc, argv);
}

TEST(RibbonIcons, AreDrawnInTheThemesTextColourAndFaintWhenDisabled) {
    ensureApplication();
    // Checks both themes against five icons taken from different command families.
    for (const ui::ThemeColors* theme : {&ui::kLightTheme, &ui::kDarkTheme}) {
        for (const char* id : {"edit.paste", "format.bold", "arrange.align.bottom",
                               "table.colRight", "view.darkMode"}) {
            SCOPED_TRACE(id);
            const QIcon icon = ui::ribbonIcon(id, *theme);
            // A null icon would make the ink checks meaningless, so this stops the test at once.
            ASSERT_FALSE(icon.isNull());
            // Solid pixels carry exactly the token's colour; anti-aliased edges are lighter.
            EXPECT_EQ(inkOf(icon, QIcon::Normal),
                      std::set<QRgb>{QColor(QString::fromLatin1(theme->text)).rgb()});
            EXPECT_EQ(inkOf(icon, QIcon::Disabled),
                      std::set<QRgb>{QColor(QString::fromLatin1(theme->faintText)).rgb()});
        }
    }
    EXPECT_FALSE(ui::hasRibbonIcon("format.growFont"));
    EXPECT_TRUE(ui::ribbonIcon("no.such.command", ui::kLightTheme).isNull());
}

// Mirrored drawings are not their original: the transforms reach the painting.
TEST(RibbonIcons, MirroredCommandsDifferFromTheirOriginals) {
    ensureApplication();
    for (const auto& [a, b] :
         {std::pair{"arrange.align.left", "arrange.align.right"},
          std::pair{"arrange.align.top", "arrange.align.bottom"},
          std::pair{"table.rowAbove", "table.rowBelow"},
          std::pair{"table.colLeft", "table.colRight"}, std::pair{"edit.undo", "edit.redo"}}) {
        // Both icons are rendered at the same size in the same theme, so any pixel difference
        // comes from the mirroring alone.
        const QImage first = ui::ribbonIcon(a, ui::kLightTheme).pixmap(26, 26).toImage();
        const QImage second = ui::ribbonIcon(b, ui::kLightTheme).pixmap(26, 26).toImage();
        EXPECT_NE(first, second) << a << " " << b;
    }
}

} // namespace

namespace {

using namespace pagora::core;
using namespace pagora::uitest;

// Fixture for a full window; SetUp shows it, finishes booting and handles pending events, so the
// ribbon is built before each test body runs. window and boot come from CanvasWindowTest.
class RibbonWindowTest : public CanvasWindowTest {
protected:
    void SetUp() override {
        window->show();
        finishBoot();
        QApplication::processEvents();
    }
    AppContext& ctx() { return boot->context(); }
    ui::Ribbon& ribbon() { return *window->ribbon(); }
    // Shows a tab; its new groups appear once the events are handled.
    void showTab(const std::string& id) {
        ribbon().showTab(id);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    // Puts one story through the frames, top to bottom on the first page.
    void chain(const std::vector<std::string>& frameIds) {
        ctx().editor->apply("Chain", [&](model::Publication& p) {
            model::Story story = model::newStory(u"One two three", std::nullopt, "story_chain");
            story.frameIds = frameIds;
            p.stories.put(story.id, std::make_shared<const model::Story>(story));
            model::Page page = *p.pages[0];
            double y = 36;
            for (const std::string& id : frameIds) {
                model::Item frame = model::newTextFrame({36, y, 200, 100}, story.id);
                frame.id = id;
                page.items.push_back(std::make_shared<const model::Item>(frame));
                y += 120;
            }
            p.pages[0] = std::make_shared<const model::Page>(page);
        });
    }
    // Reads the style of the first paragraph of the editor's current story, so callers need a
    // story with at least one paragraph.
    std::optional<std::string> firstParagraphStyle() {
        return ctx().editor->story()->paragraphs.front()->styleId;
    }
};

TEST_F(RibbonWindowTest, StyleChipAppliesItsStyleAsOneStepAndNeedsText) {
    ui::StylesGallery* gallery = ribbon().stylesGallery();
    ASSERT_TRUE(gallery);
    const auto& styles = ctx().editor->publication()->paragraphStyles;
    ASSERT_GE(styles.size(), 2u);
    // Nothing text-like is selected: every chip is disabled and a click changes nothing.
    const std::size_t before = ctx().editor->history().undoCount();
    for (ui::StyleChip* chip : gallery->chips())
        if (chip->isVisible()) {
            EXPECT_FALSE(chip->isEnabled()) << chip->styleId();
        }
    // Clicks the second chip while no text is selected; the count must stay where it was.
    QTest::mouseClick(gallery->chips()[1], Qt::LeftButton);
    EXPECT_EQ(ctx().editor->history().undoCount(), before);

    ASSERT_TRUE(ctx().commands->execute("insert.textBoxAtCenter"));
    ctx().editor->typeText(u"Title");
    // The ribbon keeps the same gallery widget across the selection change, so the chip pointers
    // gathered earlier stay valid.
    ASSERT_EQ(ribbon().stylesGallery(), gallery);
    ui::StyleChip* target = nullptr;
    for (ui::StyleChip* chip : gallery->chips()) {
        EXPECT_TRUE(chip->isEnabled());
        // Picks the first chip not already checked, so its style differs from the paragraph's
        // current one and applying it is a real change.
        if (!chip->isChecked() && !target) target = chip;
    }
    ASSERT_TRUE(target);
    const std::optional<std::string> was = firstParagraphStyle();
    const std::size_t steps = ctx().editor->history().undoCount();
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_EQ(firstParagraphStyle(), target->styleId());
    // One click is exactly one history step, whatever the style changes.
    EXPECT_EQ(ctx().editor->history().undoCount(), steps + 1);
    EXPECT_EQ(ctx().editor->history().undoLabel(), "Apply style");
    // The chip of the selection's style is the one marked.
    for (ui::StyleChip* chip : gallery->chips())
        EXPECT_EQ(chip->isChecked(), chip == target) << chip->styleId();
    ctx().editor->undo();
    EXPECT_EQ(firstParagraphStyle(), was);
    // The menu lists every style.
    QMenu* menu = gallery->menuButton()->menu();
    // Emitting aboutToShow without opening the popup lets the gallery fill its menu before the
    // actions are counted.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), int(styles.size()));
}

// For each shape that has a tile, a click must insert and select one shape whose geometry matches
// its preset, as a single "Insert shape" step.
TEST_F(RibbonWindowTest, ShapeTileInsertsItsShape) {
    ui::ShapesGallery* gallery = ribbon().shapesGallery();
    ASSERT_TRUE(gallery);
    for (const char* key : {"ellipse", "triangle", "line"}) {
        SCOPED_TRACE(key);
        QToolButton* tile = gallery->tileFor(std::string("insert.shape.") + key);
        ASSERT_TRUE(tile);
        EXPECT_FALSE(tile->icon().isNull());
        QTest::mouseClick(tile, Qt::LeftButton);
        const auto selected = ctx().editor->selectedItems();
        ASSERT_EQ(selected.size(), 1u);
        const auto* shape = selected[0]->as<model::ShapeData>();
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->geometry, core::shapePreset(key)->geometry);
        EXPECT_EQ(ctx().editor->history().undoLabel(), "Insert shape");
        // The shape selected shows the Shape tab; Home comes back for the next tile.
        showTab("home");
        gallery = ribbon().shapesGallery();
    }
    // Shapes without a tile are in the overflow menu, which lists them all.
    std::size_t shapeCommands = 0;
    // The comparison gives 0 or 1, so this counts the commands in the shapes category.
    for (const auto& command : ctx().commands->commands())
        shapeCommands += command->category == "insert/shapes";
    // The overflow menu lists every shape command, including those that also have a tile, and
    // there is one such command per preset.
    EXPECT_EQ(gallery->menuButton()->menu()->actions().size(), int(shapeCommands));
    EXPECT_EQ(shapeCommands, core::shapePresets().size());
    // A shape without a tile is chosen from that menu.
    EXPECT_FALSE(gallery->tileFor("insert.shape.hexagon"));
    QAction* hexagon = nullptr;
    for (QAction* action : gallery->menuButton()->menu()->actions())
        if (action->text() == "Hexagon") hexagon = action;
    ASSERT_TRUE(hexagon);
    // Triggering the action runs the same handler a menu click would.
    hexagon->trigger();
    ASSERT_EQ(ctx().editor->selectedItems().size(), 1u);
    EXPECT_EQ(ctx().editor->selectedItems()[0]->as<model::ShapeData>()->geometry,
              core::shapePreset("hexagon")->geometry);
}

// Drives the columns box with real key events and checks that each committed value becomes one
// "Columns" step, clamped to whole counts.
TEST_F(RibbonWindowTest, ColumnsBoxSetsTheColumnCountAsOneStep) {
    ASSERT_TRUE(ctx().commands->execute("insert.textBoxAtCenter"));
    // Ending text edit leaves the frame selected as an object, which is the state the frame
    // controls of the Text Box tab are for.
    ctx().editor->endTextEdit();
    showTab("textBox");
    auto* field = ribbon().findChild<ui::NumberField*>("columnsField");
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->value(), 1);
    const std::string frameId = ctx().editor->selection().itemIds.at(0);
    // Looks the frame up again on each call, since each edit replaces the publication and older
    // item pointers show the old state.
    const auto columns = [&] {
        return model::itemById(*ctx().editor->publication(), frameId)
            ->as<model::TextFrameData>()
            ->columns.count;
    };
    const std::size_t steps = ctx().editor->history().undoCount();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(columns(), 3);
    EXPECT_EQ(ctx().editor->history().undoCount(), steps + 1);
    EXPECT_EQ(ctx().editor->history().undoLabel(), "Columns");
    // Out of range and fractional counts land on whole numbers from 1 to 12.
    for (const auto& [typed, count] :
         {std::pair{"40", 12}, std::pair{"0", 1}, std::pair{"2.4", 2}}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(columns(), count) << typed;
    }
    // The three undos peel off 2, 1 and 12 in turn, leaving 3; one more undoes the first commit
    // and restores 1.
    ctx().editor->undo();
    ctx().editor->undo();
    ctx().editor->undo();
    EXPECT_EQ(columns(), 3);
    ctx().editor->undo();
    EXPECT_EQ(columns(), 1);
    // Two frames selected: the box is for one frame only.
    ASSERT_TRUE(ctx().commands->execute("insert.textBoxAtCenter"));
    ctx().editor->endTextEdit();
    // The new frame is the current selection; selecting it together with the first frame must hide
    // the box.
    ctx().editor->select({frameId, ctx().editor->selection().itemIds.at(0)});
    EXPECT_FALSE(field->isVisible());
}

// Selects the middle of three chained frames; the label gives a one-based place and the chain's
// length, and it follows the selection without the tab being shown again.
TEST_F(RibbonWindowTest, LinkingGroupShowsTheFramesPlaceInItsChain) {
    chain({"text_a", "text_b", "text_c"});
    ctx().editor->select({"text_b"});
    showTab("textBox");
    auto* place = ribbon().findChild<QLabel*>("boxPosition");
    ASSERT_TRUE(place);
    EXPECT_TRUE(place->isVisible());
    EXPECT_EQ(place->text(), "Box 2 of 3");
    ctx().editor->select({"text_c"});
    EXPECT_EQ(place->text(), "Box 3 of 3");
    // A story in one frame has no place to show.
    ASSERT_TRUE(ctx().commands->execute("insert.textBoxAtCenter"));
    EXPECT_FALSE(place->isVisible());
}

// Inserts a rectangle and an ellipse, selects both as the page's first two items, and checks that
// each colour button colours every selected shape in one step.
TEST_F(RibbonWindowTest, FillAndLineButtonsColourTheSelectedShapes) {
    ASSERT_TRUE(ctx().commands->execute("insert.shape.rect"));
    ASSERT_TRUE(ctx().commands->execute("insert.shape.ellipse"));
    ctx().editor->select({ctx().editor->publication()->pages[0]->items[0]->id,
                          ctx().editor->publication()->pages[0]->items[1]->id});
    showTab("shape");
    const auto shapes = [&] {
        std::vector<const model::ShapeData*> out;
        for (const auto& item : ctx().editor->selectedItems())
            out.push_back(item->as<model::ShapeData>());
        return out;
    };
    for (const auto& [name, label] :
         {std::pair{"color:fill", "Fill"}, std::pair{"color:line", "Line"}}) {
        SCOPED_TRACE(name);
        auto* button = ribbon().findChild<ui::ColorButton*>(name);
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isEnabled());
        const std::size_t steps = ctx().editor->history().undoCount();
        // Clicking opens the picker; typing a hex value and pressing Return commits it as one step
        // named after the button.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(button->picker());
        QLineEdit* hex = button->picker()->hexField();
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, "ff0000");
        QTest::keyClick(hex, Qt::Key_Return);
        EXPECT_EQ(ctx().editor->history().undoCount(), steps + 1);
        EXPECT_EQ(ctx().editor->history().undoLabel(), label);
        for (const model::ShapeData* shape : shapes()) {
            if (std::string(name) == "color:fill") {
                // Colours take components from 0 to 1, so ff0000 is rgb(1, 0, 0); the fill becomes
                // a solid fill while the line changes only its stroke colour.
                EXPECT_EQ(shape->fill, model::solidFill(model::rgb(1, 0, 0)));
            } else {
                EXPECT_EQ(shape->stroke.color, model::rgb(1, 0, 0));
            }
        }
        // Closes the picker if it is still open, so the next button starts with no popup shown.
        if (button->picker()) button->picker()->close();
    }
    // The fill offers None; the line does not.
    auto* fill = ribbon().findChild<ui::ColorButton*>("color:fill");
    // Opens the picker directly instead of by a click, then looks for its None button among its
    // push buttons.
    fill->openPicker();
    QPushButton* none = nullptr;
    for (QPushButton* b : fill->picker()->findChildren<QPushButton*>())
        if (b->text() == "None") none = b;
    ASSERT_TRUE(none);
    QTest::mouseClick(none, Qt::LeftButton);
    // None must set the fill type of every selected shape, not just the first.
    for (const model::ShapeData* shape : shapes())
        EXPECT_EQ(shape->fill.type, model::FillType::None);
}

// The font colour and highlight buttons are disabled until text is selected, then set the colour
// of the selected characters.
TEST_F(RibbonWindowTest, FontGroupHasTheColourPickersAndTheyFollowTheText) {
    auto* colour = ribbon().findChild<ui::ColorButton*>("color:fontColor");
    auto* highlight = ribbon().findChild<ui::ColorButton*>("color:highlight");
    ASSERT_TRUE(colour && highlight);
    EXPECT_FALSE(colour->isEnabled());
    EXPECT_FALSE(highlight->isEnabled());
    ASSERT_TRUE(ctx().commands->execute("insert.textBoxAtCenter"));
    ctx().editor->typeText(u"Word");
    ASSERT_TRUE(ctx().commands->execute("edit.selectAll"));
    EXPECT_TRUE(colour->isEnabled());
    QTest::mouseClick(highlight, Qt::LeftButton);
    ASSERT_TRUE(highlight->picker());
    QLineEdit* hex = highlight->picker()->hexField();
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "ffff00");
    QTest::keyClick(hex, Qt::Key_Return);
    // The format of the selection reports the highlight under the "highlight" key of its character
    // JSON; ffff00 reads back as rgb(1, 1, 0).
    const model::Json chars = ctx().editor->getSelectionFormat().chars;
    ASSERT_TRUE(chars.contains("highlight"));
    EXPECT_EQ(model::colorFromJson(chars["highlight"]), model::rgb(1, 1, 0));
}

// Every command button of the Home tab shows its icon or its label, and no button that shows a
// label is narrower than the label needs, on any fixed tab (the Paragraph group once showed
// "ncrease Indent", the Arrange tab "Bring…Front").
TEST_F(RibbonWindowTest, ButtonsShowAnIconOrTheirWholeLabel) {
    // Runs every check in both themes; the setting is changed first and then applied, which
    // restyles the window and redraws the icons.
    for (const char* theme : {"light", "dark"}) {
        SCOPED_TRACE(theme);
        ctx().settings.update({{"theme", theme}});
        ctx().applyThemeAndLanguage();
        for (const char* tab : {"home", "insert", "pageDesign", "arrange", "view"}) {
            SCOPED_TRACE(tab);
            showTab(tab);
            int checked = 0, withIcon = 0;
            for (QToolButton* button :
                 ribbon().findChild<QWidget*>("ribbonPanel")->findChildren<QToolButton*>()) {
                // Only buttons named after a command, or starting with "ui." or "menu:", are
                // checked; rfind with position 0 tests for a prefix.
                const std::string id = button->objectName().toStdString();
                if (!ctx().commands->command(id) && id.rfind("ui.", 0) != 0 &&
                    id.rfind("menu:", 0) != 0)
                    continue;
                SCOPED_TRACE(id);
                ++checked;
                const bool iconOnly = button->toolButtonStyle() == Qt::ToolButtonIconOnly;
                // A button passes if it has an icon, or if it shows text and that text is not
                // empty.
                EXPECT_TRUE(!button->icon().isNull() || (!iconOnly && !button->text().isEmpty()));
                withIcon += !button->icon().isNull();
                if (!iconOnly) {
                    // A button that shows its label must be at least as wide as its size hint
                    // asks, or the label is clipped; an icon-only button needs an accessible name
                    // instead.
                    EXPECT_GE(button->width(), button->sizeHint().width());
                } else {
                    EXPECT_FALSE(button->accessibleName().isEmpty());
                }
            }
            // The groups fit the window's 1440 px without scrolling.
            EXPECT_FALSE(ribbon().findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
            if (std::string(tab) == "home") {
                // Requiring more than 30 checked buttons and more than 30 icons keeps the loop
                // from passing with little or nothing found.
                EXPECT_GT(checked, 30);
                EXPECT_GT(withIcon, 30);
            }
        }
        // The icons follow the theme.
        showTab("home");
        // Bold's icon must carry the current theme's text colour, which shows the icons are
        // redrawn when the theme changes.
        const QIcon bold = ribbon().buttonFor("format.bold")->icon();
        const ui::ThemeColors& colors =
            std::string(theme) == "dark" ? ui::kDarkTheme : ui::kLightTheme;
        EXPECT_EQ(inkOf(bold, QIcon::Normal),
                  std::set<QRgb>{QColor(QString::fromLatin1(colors.text)).rgb()});
    }
}

} // namespace
