// The panels' field rules, pickers and thumbnail cache as plain classes, and the real pages panel,
// format panel and pickers in the window offscreen under key and mouse events.

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "WindowTestSupport.h"
#include "canvas/CanvasView.h"
#include "core/TableInsertion.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/Structure.h"
#include "model/TextOperations.h"
#include "ui/ColorPicker.h"
#include "ui/FieldInput.h"
#include "ui/FontPicker.h"
#include "ui/FormatPanel.h"
#include "ui/GradientStops.h"
#include "ui/MeasurementBar.h"
#include "ui/NumberField.h"
#include "ui/PagesPanel.h"
#include "ui/Pickers.h"
#include "ui/Ribbon.h"
#include "ui/StylesPanel.h"
#include "ui/ThumbnailCache.h"

using namespace pagora;
using namespace pagora::uitest;

namespace {

// Points per millimetre: 72 points per inch over 25.4 mm per inch, about 2.835. Positions are
// stored in points, so 10 mm is 10 * kMm ≈ 28.35, and a stored x divided by kMm reads back in
// millimetres.
constexpr double kMm = 72 / 25.4;

// ---- Field rules

struct NumberCase {
    // One row of the parse table: the text typed and the number it should read as, or nullopt
    // where the field must refuse it.
    const char* text;
    std::optional<double> expected;
};

class FieldNumbers : public ::testing::TestWithParam<NumberCase> {};

// Each row runs as its own case, and the text is printed on failure so the failing row can be told
// apart.
TEST_P(FieldNumbers, ReadAsTheFieldsRead) {
    EXPECT_EQ(ui::parseFieldNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

// Accepted: a comma as the decimal separator, surrounding spaces and an explicit sign. Refused:
// infinity, NaN, "1e400", which overflows a double, a trailing unit, and empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldNumbers,
    ::testing::Values(NumberCase{"10,5", 10.5}, NumberCase{" 7 ", 7.0}, NumberCase{"-3", -3.0},
                      NumberCase{"+2.5", 2.5}, NumberCase{"inf", std::nullopt},
                      NumberCase{"nan", std::nullopt}, NumberCase{"1e400", std::nullopt},
                      NumberCase{"12pt", std::nullopt}, NumberCase{"", std::nullopt}));

// A number field reads its own suffix, as it shows it, as part of nothing: editing "12 pt" to
// "14 pt" gives 14; another unit is still not a number.
TEST(FieldInput, NumbersKeepTheirFieldsSuffix) {
    // commitNumber strips the field's own suffix with or without the space before it, so both "14
    // pt" and "14pt " give 14, and then clamps: 250 in the range 10 to 200 gives 200. A different
    // unit, the suffix with no number, or a suffix on a field that has none all give no value.
    const ui::NumberRange any{-1e6, 1e6};
    EXPECT_EQ(ui::commitNumber("14 pt", any, " pt"), 14);
    EXPECT_EQ(ui::commitNumber("14pt ", any, " pt"), 14);
    EXPECT_EQ(ui::commitNumber("1,5×", any, "×"), 1.5);
    EXPECT_EQ(ui::commitNumber("250 %", {10, 200}, " %"), 200);
    EXPECT_FALSE(ui::commitNumber("14 mm", any, " pt"));
    EXPECT_FALSE(ui::commitNumber("pt", any, " pt"));
    EXPECT_FALSE(ui::commitNumber("14 pt", any));
}

TEST(FieldInput, MeasurementsAreRelativeToTheCurrentValueAndClamped) {
    const ui::NumberRange any{-1e6, 1e6};
    // The current value is 10 mm, stored as 10 * kMm points; "+=1in" adds 25.4 mm, giving 35.4 mm.
    const auto moved = ui::commitMeasurement("+=1in", 10 * kMm, model::Unit::Mm, any);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(*moved / kMm, 35.4, 1e-9);
    EXPECT_NEAR(*ui::commitMeasurement("*2", 10, model::Unit::Pt, any), 20, 1e-9);
    // An absolute entry needs no current value: "5" in a millimetre field gives 5 * kMm points
    // even when the value is mixed.
    EXPECT_NEAR(*ui::commitMeasurement("5", std::nullopt, model::Unit::Mm, any), 5 * kMm, 1e-9);
    // A relative entry has nothing to be relative to while the value is mixed.
    EXPECT_FALSE(ui::commitMeasurement("+=2mm", std::nullopt, model::Unit::Mm, any));
    EXPECT_FALSE(ui::commitMeasurement("*2", std::nullopt, model::Unit::Mm, any));
    // "-5" is read as the absolute value −5, not as a subtraction, and is clamped to the range
    // floor 0; as a subtraction from 10 it would have given 5.
    EXPECT_EQ(ui::commitMeasurement("-5", 10, model::Unit::Pt, {0, 100}), 0);
    EXPECT_FALSE(ui::commitMeasurement("nan", 10, model::Unit::Pt, any));
    // Steps are in points: the fine millimetre step is one millimetre, kMm points; the fine inch
    // step is 9 points, an eighth of an inch; the coarse point step is 10.
    EXPECT_NEAR(ui::measurementStep(model::Unit::Mm, ui::Coarse::No), kMm, 1e-12);
    EXPECT_EQ(ui::measurementStep(model::Unit::In, ui::Coarse::No), 9);
    EXPECT_EQ(ui::measurementStep(model::Unit::Pt, ui::Coarse::Yes), 10);
}

TEST(FieldInput, SharedValuesAndPageInsertion) {
    using model::Json;
    // Items with line widths 1 and 3 share no value; two copies of the same item share 1; an item
    // that lacks the pointer entirely makes the value unshared.
    const std::vector<Json> items{{{"stroke", {{"width", 1}}}}, {{"stroke", {{"width", 3}}}}};
    EXPECT_FALSE(ui::sharedValue(items, Json::json_pointer("/stroke/width")));
    EXPECT_EQ(ui::sharedValue({items[0], items[0]}, Json::json_pointer("/stroke/width")), Json(1));
    EXPECT_FALSE(ui::sharedValue({items[0], Json::object()}, Json::json_pointer("/stroke")));

    // pagesPerInsertion gives 4, 2 and 1 for the three argument combinations shown.
    // insertPagesLabel spells 1 and 2 out in words but writes 4 as a numeral.
    EXPECT_EQ(ui::pagesPerInsertion({true, true}, true), 4);
    EXPECT_EQ(ui::pagesPerInsertion({true, true}, false), 2);
    EXPECT_EQ(ui::pagesPerInsertion({false, false}, true), 1);
    EXPECT_EQ(ui::insertPagesLabel(1), "Add page");
    EXPECT_EQ(ui::insertPagesLabel(2), "Insert Two Pages");
    EXPECT_EQ(ui::insertPagesLabel(4), "Insert 4 Pages");
}

// ---- Pickers

TEST(Pickers, FontSizesAndFamilies) {
    // Sizes take a comma as decimal separator. 1296 is the largest accepted and 1297 is refused,
    // as are zero and infinity.
    EXPECT_EQ(ui::parseFontSize("10,5"), 10.5);
    EXPECT_EQ(ui::parseFontSize("1296"), 1296);
    EXPECT_FALSE(ui::parseFontSize("1297"));
    EXPECT_FALSE(ui::parseFontSize("0"));
    EXPECT_FALSE(ui::parseFontSize("inf"));

    // The query "noto s" is matched without regard to case, and results stay in two groups,
    // shipped and installed, so Gelasio and Arial drop out. first() returns the first shipped
    // match.
    const auto groups = ui::filterFamilies({"Gelasio", "Noto Sans", "Noto Sans JP"},
                                           {"Arial", "Noto Sans Mono Local"}, "noto s");
    EXPECT_EQ(groups.shipped, (std::vector<std::string>{"Noto Sans", "Noto Sans JP"}));
    EXPECT_EQ(groups.installed, (std::vector<std::string>{"Noto Sans Mono Local"}));
    EXPECT_EQ(groups.first(), "Noto Sans");
    // With 500 installed families and an empty query, the installed group is cut to
    // kMaxInstalledFamilies.
    std::vector<std::string> many(500, "System Family");
    EXPECT_EQ(ui::filterFamilies({}, many, "").installed.size(), ui::kMaxInstalledFamilies);
    EXPECT_EQ(ui::scriptSample("Noto Sans JP"), "日本語");
}

TEST(Pickers, ChannelsStartFromTheCurrentColour) {
    // A CMYK swatch of 0, 0.5, 1, 0 is read through its swatch reference into the whole-number
    // percentages 0, 50, 100, 0, with the model taken from the swatch's colour.
    const std::vector<model::Swatch> swatches{
        {"sw_a", "A", model::cmyk(0, 0.5, 1, 0), model::Json::object()}};
    const ui::ColorChannels fromSwatch = ui::channelsFor(model::swatchRef("sw_a"), swatches);
    EXPECT_EQ(fromSwatch.model, ui::ColorModel::Cmyk);
    EXPECT_EQ(fromSwatch.values, (std::array<int, 4>{0, 50, 100, 0}));
    // With no colour RGB starts at black, and CMYK at K 100.
    const ui::ColorChannels none = ui::channelsFor(std::nullopt, {});
    EXPECT_EQ(none.values, (std::array<int, 4>{0, 0, 0, 0}));
    // All-zero channels mean black, which converted to CMYK is C 0 M 0 Y 0 K 100.
    EXPECT_EQ(ui::convertChannels(none, ui::ColorModel::Cmyk).values,
              (std::array<int, 4>{0, 0, 0, 100}));
    EXPECT_EQ(ui::swatchValueText(swatches[0], swatches), "C 0 M 50 Y 100 K 0");
}

TEST(GradientStops, EditsKeepTheStopsSortedAndAtLeastTwo) {
    const model::Color white = model::rgb(1, 1, 1), blue = model::rgb(0, 0, 1);
    // Two stops, white at 0 and blue at 1. The inputs are const, so two and three stay as they are
    // and are reused by the later edits.
    const std::vector<model::GradientStop> two = {{0, white, {}}, {1, blue, {}}};
    const auto offsets = [](const std::vector<model::GradientStop>& stops) {
        std::vector<double> out;
        for (const auto& stop : stops)
            out.push_back(stop.offset);
        return out;
    };
    // "Add stop" puts grey at the middle, between the two ends.
    const auto three = ui::withStopAdded(two);
    // The added grey sits at 0.5, halfway between the two ends.
    EXPECT_EQ(offsets(three), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(three[1].color, model::rgb(0.5, 0.5, 0.5));
    // Moving the blue end to 20 % re-sorts it before the grey stop; positions are clamped.
    const auto moved = ui::withStopMoved(three, 2, 0.2);
    // Blue moves from index 2 to offset 0.2 and ends up at index 1, so the offsets read 0, 0.2,
    // 0.5.
    EXPECT_EQ(offsets(moved), (std::vector<double>{0, 0.2, 0.5}));
    EXPECT_EQ(moved[1].color, blue);
    // Offset 7 is clamped to 1, leaving both stops at 1; a NaN offset leaves the stops unchanged.
    EXPECT_EQ(offsets(ui::withStopMoved(two, 0, 7)), (std::vector<double>{1, 1}));
    EXPECT_EQ(ui::withStopMoved(two, 0, std::nan("")), two);
    // A gradient keeps two stops; an index out of range changes nothing.
    EXPECT_EQ(ui::withStopRemoved(two, 0), two);
    // Removing the middle grey of three leaves exactly the original white and blue pair.
    EXPECT_EQ(ui::withStopRemoved(three, 1), two);
    EXPECT_EQ(ui::withStopRemoved(three, 9), three);
}

// ---- Thumbnail cache

// Pages each holding a text frame with its own story.
model::PublicationPtr pagesWithText(int count, bool facing) {
    // Page ids come from newPublication. Text frame frame_i is tied to story_i both ways: through
    // the story's frameIds and through the frame's story id.
    model::NewPublicationOptions options;
    options.pageCount = count;
    options.facingPages = facing;
    model::Publication p = model::newPublication(options);
    for (int i = 0; i < count; ++i) {
        const std::string storyId = "story_" + std::to_string(i);
        model::Story story = model::newStory(u"Page text", std::nullopt, storyId);
        const std::string frameId = "frame_" + std::to_string(i);
        story.frameIds = {frameId};
        p.stories.put(storyId, std::make_shared<const model::Story>(story));
        model::Item frame = model::newTextFrame({36, 36, 200, 100}, storyId);
        frame.id = frameId;
        // Pages are held as shared const pointers, so each page is copied, edited and stored back
        // as a new pointer.
        model::Page page = *p.pages[i];
        page.items = {std::make_shared<const model::Item>(frame)};
        p.pages[i] = std::make_shared<const model::Page>(page);
    }
    return std::make_shared<const model::Publication>(p);
}

// Returns a new publication in which only one story changed, with "Edited " inserted at its start.
// The input publication is left as it was and the other stories are carried over as the same
// pointers, so the cache can tell the edited page from the rest.
model::PublicationPtr withStoryText(const model::PublicationPtr& doc, const std::string& storyId) {
    model::Publication p = *doc;
    model::Story story = **p.stories.find(storyId);
    model::insertText(story, {0, 0}, u"Edited ");
    p.stories.put(storyId, std::make_shared<const model::Story>(story));
    return std::make_shared<const model::Publication>(p);
}

// Runs once with single pages and once with facing pages. The draw callback records each page
// index it is asked for and returns a small image, so the order and number of draws can be
// compared.
TEST(ThumbnailCache, EditingOnePageRedrawsThatPageAndItsSpreadPartnerOnly) {
    for (const bool facing : {false, true}) {
        std::vector<int> drawn;
        ui::ThumbnailCache cache([&](const model::Publication&, int index) {
            drawn.push_back(index);
            return QImage(4, 6, QImage::Format_ARGB32);
        });
        model::PublicationPtr doc = pagesWithText(4, facing);
        cache.refresh(doc, 1);
        // renderNext draws one queued page and reports whether more remain; the empty loop drains
        // the queue.
        while (cache.renderNext()) {
        }
        // The active page comes first, then the others in order.
        EXPECT_EQ(drawn, (std::vector<int>{1, 0, 2, 3}));
        drawn.clear();
        // Refreshing with the same publication pointer queues nothing.
        cache.refresh(doc, 1);
        EXPECT_FALSE(cache.busy()) << "nothing changed";

        doc = withStoryText(doc, "story_2");
        // Only story_2 changed, on index 2. With facing pages, index 0 stands alone and indices 1
        // and 2 form a spread, so index 1 is redrawn too and the order is 1 then 2. With single
        // pages only index 2 is drawn. Active page 0 did not change and is not redrawn.
        cache.refresh(doc, 0);
        while (cache.renderNext()) {
        }
        // Facing: page 1 stands alone, pages 2 and 3 share a spread.
        const std::vector<int> expected = facing ? std::vector<int>{1, 2} : std::vector<int>{2};
        EXPECT_EQ(drawn, expected) << facing;
        ASSERT_TRUE(cache.image(doc->pages[2]->id));
    }
}

TEST(ThumbnailCache, DropsVanishedPagesAndKeepsALabelWhenDrawingFails) {
    // Drawing index 1 throws. The renderNext loop below still finishes, and afterwards that page
    // has no image while the other pages do.
    ui::ThumbnailCache cache([](const model::Publication&, int index) -> QImage {
        if (index == 1) throw std::runtime_error("too large");
        return QImage(4, 6, QImage::Format_ARGB32);
    });
    model::PublicationPtr doc = pagesWithText(3, false);
    cache.refresh(doc, 0);
    while (cache.renderNext()) {
    }
    EXPECT_TRUE(cache.image(doc->pages[0]->id));
    EXPECT_FALSE(cache.image(doc->pages[1]->id));
    const std::string gone = doc->pages[2]->id;
    // Drops the last page from a copy, so the refreshed publication no longer has the page whose
    // id is kept in gone.
    model::Publication fewer = *doc;
    fewer.pages.pop_back();
    cache.refresh(std::make_shared<const model::Publication>(fewer), 0);
    EXPECT_FALSE(cache.image(gone));
    // The page count is drawn on every page (fields), so both remaining pages are queued again.
    EXPECT_EQ(cache.queue(), (std::deque<std::string>{doc->pages[0]->id, doc->pages[1]->id}));
}

// ---- The real panels

class PanelsTest : public CanvasWindowTest {
protected:
    // Every panel test starts with a shown, booted window and keeps a plain pointer to the editor
    // held by the context.
    void SetUp() override {
        window->show();
        finishBoot();
        editor = ctx().editor.get();
        ASSERT_TRUE(editor);
    }
    AppContext& ctx() { return boot->context(); }
    // Shows the publication, fitted, with panels refreshed.
    void show(model::PublicationPtr doc) {
        // Replaces the open document, then settles so the panels and the fit have caught up before
        // the test reads any field.
        editor->replaceDocument(std::move(doc), {}, std::nullopt);
        settle();
    }
    // Runs the scheduler and lets the panels' 30 ms refresh happen (sanitizer builds are slow).
    void settle() {
        clock.runAll();
        QTest::qWait(120);
        EXPECT_TRUE(waitUntilSettled());
    }
    ui::FormatPanel* format() { return window->formatPanel(); }
    // Looks a control up in the format panel by name. A missing control records a failure naming
    // it but still returns null, so callers assert before using it.
    template <class T> T* control(const QString& name) {
        T* widget = format()->control<T>(name);
        EXPECT_TRUE(widget) << name.toStdString();
        return widget;
    }
    // Ctrl+A selects the old text so the typed text replaces it, Return commits the entry, and
    // settle lets the resulting edit reach the panels.
    void typeInto(QWidget* field, const QString& text) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
    core::Editor* editor = nullptr;
};

// A one-page publication in millimetres with two 80 × 40 pt shapes at x = 10 mm: shape_0 at y 20
// pt with a 1 pt stroke, and shape_1 at y 120 pt with a 3 pt stroke.
model::PublicationPtr twoShapes() {
    model::Publication p = model::newPublication();
    p.units = "mm";
    model::Page page = *p.pages[0];
    for (int i = 0; i < 2; ++i) {
        model::Item shape = model::newShape({10 * kMm, 20.0 + 100 * i, 80, 40});
        shape.id = "shape_" + std::to_string(i);
        shape.as<model::ShapeData>()->stroke = model::solidStroke(model::black(), 1 + 2 * i);
        page.items.push_back(std::make_shared<const model::Item>(shape));
    }
    p.pages[0] = std::make_shared<const model::Page>(page);
    return std::make_shared<const model::Publication>(p);
}

// Widths 1 and 3 have no shared value, so the field is empty with a dash placeholder. Typing 2
// sets both shapes' stroke to 2, and the field then shows the value with its unit suffix, "2 pt".
TEST_F(PanelsTest, MixedWeightsShowADashAndTypingSetsBoth) {
    show(twoShapes());
    editor->select({"shape_0", "shape_1"});
    settle();
    EXPECT_EQ(format()->headerText(), "2 selected");
    auto* weight = control<ui::NumberField>("Line weight");
    ASSERT_TRUE(weight);
    EXPECT_TRUE(weight->text().isEmpty());
    EXPECT_EQ(weight->placeholderText(), "—");
    typeInto(weight, "2");
    for (const model::ItemPtr& item : editor->selectedItems())
        EXPECT_EQ(item->as<model::ShapeData>()->stroke.width, 2);
    EXPECT_EQ(weight->text(), "2 pt");
}

// The sections for a single shape come in a fixed order. X shows 10 mm in the publication's unit;
// "+=1in" moves the shape by 25.4 mm to 35.4 mm as one step labelled "Move".
TEST_F(PanelsTest, RelativeEntryMovesTheItemAndSectionsComeInOrder) {
    show(twoShapes());
    editor->select({"shape_0"});
    settle();
    EXPECT_EQ(format()->sectionTitles(),
              (QStringList{"Position & Size", "Fill", "Line", "Text Wrap"}));
    auto* x = control<ui::NumberField>("X");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->text(), "10 mm");
    typeInto(x, "+=1in");
    EXPECT_NEAR(editor->selectedItems()[0]->x / kMm, 35.4, 1e-6);
    EXPECT_EQ(editor->history().undoLabel(), "Move");
}

// With the zero point at (4 mm, 15 pt), the shape at x 10 mm shows as 6 mm. Typing 20 means 20 mm
// from the zero point, so the stored x is 24 mm from the page corner, which the field shows once
// the zero point is reset.
TEST_F(PanelsTest, PositionFieldsCountFromTheRulerZeroPoint) {
    show(twoShapes());
    editor->select({"shape_0"});
    settle();
    auto* canvas = window->findChild<canvas::CanvasView*>();
    ASSERT_TRUE(canvas);
    ASSERT_EQ(format()->headerText().toStdString(), "Shape");
    canvas->setZeroPoint({4 * kMm, 15});
    settle();
    auto* x = control<ui::NumberField>("X");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->text(), "6 mm");
    typeInto(x, "20");
    EXPECT_NEAR(editor->selectedItems()[0]->x / kMm, 24, 1e-6);
    // Back at the page's corner the fields show page positions again.
    canvas->resetZeroPoint();
    settle();
    EXPECT_EQ(x->text(), "24 mm");
}

// The drag starts at the right end, where full opacity sits, moves left in 12 px steps and
// releases at a third of the width. The many value changes during the drag still make a single
// undo step, and undo restores opacity 1.
TEST_F(PanelsTest, OneOpacityDragIsOneUndoStep) {
    show(twoShapes());
    editor->select({"shape_0"});
    settle();
    auto* slider = control<QSlider>("Opacity");
    ASSERT_TRUE(slider);
    const std::size_t steps = editor->history().undoCount();
    const QPoint handle(slider->width() - 4, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, handle);
    for (int x = slider->width() - 10; x > slider->width() / 3; x -= 12)
        QTest::mouseMove(slider, QPoint(x, slider->height() / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {},
                        QPoint(slider->width() / 3, slider->height() / 2));
    settle();
    EXPECT_LT(editor->selectedItems()[0]->opacity, 0.6);
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    editor->undo();
    EXPECT_EQ(editor->selectedItems()[0]->opacity, 1);
}

// A drop that carries the page type but started outside the panel has no source tile, so it
// changes nothing. dropPage refuses a target past the end and a negative source. A valid move of
// index 2 to 0 is one "Move page" step and makes the moved page active.
TEST_F(PanelsTest, MovingAPageIsOneStepAndForeignDropsAreRefused) {
    show(pagesWithText(3, false));
    ui::PagesPanel* pages = window->pagesPanel();
    const std::string third = editor->publication()->pages[2]->id;
    pages->refresh();
    ui::PageTile* first = pages->tile(0);
    ASSERT_TRUE(first);
    // A drop that did not start in this panel carries the type but no source tile.
    QMimeData foreign;
    foreign.setData(ui::kPageDragType, "2");
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(first, &drop);
    EXPECT_EQ(editor->publication()->pages[2]->id, third);
    EXPECT_FALSE(pages->dropPage(2, 7));
    EXPECT_FALSE(pages->dropPage(-1, 0));

    const std::size_t steps = editor->history().undoCount();
    ASSERT_TRUE(pages->dropPage(2, 0));
    EXPECT_EQ(editor->publication()->pages[0]->id, third);
    EXPECT_EQ(editor->view().activePage, 0);
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    EXPECT_EQ(editor->history().undoLabel(), "Move page");
}

// After the first render, every page has been drawn at least once. Typing one character into
// frame_2 changes only page index 2, which has no spread partner with single pages, so exactly one
// more draw happens.
TEST_F(PanelsTest, EditingPageThreeRedrawsOnlyItsThumbnail) {
    show(pagesWithText(4, false));
    ui::PagesPanel* pages = window->pagesPanel();
    pages->renderQueuedThumbnails();
    const int before = pages->thumbnails().renderCount();
    EXPECT_GE(before, 4);
    editor->beginTextEdit("frame_2");
    editor->typeText(u"x");
    settle();
    pages->renderQueuedThumbnails();
    EXPECT_EQ(pages->thumbnails().renderCount(), before + 1);
    EXPECT_TRUE(pages->thumbnails().image(editor->publication()->pages[2]->id));
}

// Keys act on the page list itself: End goes to the last page, Up one page back, Home to the
// first. A click on a tile also makes that page active.
TEST_F(PanelsTest, PageListKeysMoveThroughThePages) {
    show(pagesWithText(3, false));
    ui::PagesPanel* pages = window->pagesPanel();
    pages->refresh();
    ASSERT_TRUE(pages->tile(2));
    pages->setFocus();
    QTest::keyClick(pages, Qt::Key_End);
    EXPECT_EQ(editor->view().activePage, 2);
    QTest::keyClick(pages, Qt::Key_Up);
    EXPECT_EQ(editor->view().activePage, 1);
    QTest::keyClick(pages, Qt::Key_Home);
    EXPECT_EQ(editor->view().activePage, 0);
    QTest::mouseClick(pages->tile(2), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(editor->view().activePage, 2);
}

// A colour button built on its own, outside the window, whose change callback records each colour
// chosen. The hex field takes six digits with or without a leading #, and "nonsense" produces no
// callback, so two colours arrive: red, then green.
TEST_F(PanelsTest, HexFieldTakesColoursWithOrWithoutTheHash) {
    ui::ColorButton button;
    std::vector<model::Color> chosen;
    button.onChange = [&](std::optional<model::Color> color, bool) {
        if (color) chosen.push_back(*color);
    };
    button.setColor(std::optional<model::Color>(), {});
    button.openPicker();
    ASSERT_TRUE(button.picker());
    QLineEdit* hex = button.picker()->hexField();
    for (const QString& text :
         {QStringLiteral("ff0000"), QStringLiteral("#00ff00"), QStringLiteral("nonsense")}) {
        hex->setFocus();
        hex->selectAll();
        QTest::keyClicks(hex, text);
        QTest::keyClick(hex, Qt::Key_Return);
    }
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], model::rgb(1, 0, 0));
    EXPECT_EQ(chosen[1], model::rgb(0, 1, 0));
}

// One page carrying frame_0 and story_0, the same content as pagesWithText(1, false), copied into
// its own pointer.
model::PublicationPtr oneTextFrame() {
    model::Publication p = *pagesWithText(1, false);
    return std::make_shared<const model::Publication>(p);
}

// Enter in the font search applies the first match of "noto s", which is Noto Sans, the first
// shipped family matched. The size box takes "10,5" as 10.5. "1297" is above the 1296 limit, so
// the size stays and the box shows the current value again, written with a dot.
TEST_F(PanelsTest, FontPickerEnterAppliesTheFirstMatchAndTheSizeBoxChecksSizes) {
    show(oneTextFrame());
    editor->select({"frame_0"});
    settle();
    auto* picker = format()->findChild<ui::FontPicker*>();
    ASSERT_TRUE(picker);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_TRUE(picker->popup());
    QTest::keyClicks(picker->popup()->search(), "noto s");
    QTest::keyClick(picker->popup()->search(), Qt::Key_Return);
    settle();
    EXPECT_EQ(editor->getSelectionFormat().chars.value("fontFamily", ""), "Noto Sans");

    auto* size = format()->findChild<ui::FontSizeBox*>();
    ASSERT_TRUE(size);
    typeInto(size->lineEdit(), "10,5");
    EXPECT_EQ(editor->getSelectionFormat().chars.value("fontSize", 0.0), 10.5);
    typeInto(size->lineEdit(), "1297");
    EXPECT_EQ(editor->getSelectionFormat().chars.value("fontSize", 0.0), 10.5);
    EXPECT_EQ(size->lineEdit()->text(), "10.5");
}

// With no stored position the bar sits 16 px from the left and 16 px above the bottom: 600 − 32 −
// 16 = 552. A stored x of 900 would overhang the 1000 px area by 300, so it is clamped to 1000 −
// 400 = 600, and y −50 is clamped to 0. A position that fits is kept, and a non-numeric x falls
// back to the default.
TEST(MeasurementBarPlace, StoredPositionIsClampedIntoTheCanvasArea) {
    const QSize bar(400, 32), area(1000, 600);
    EXPECT_EQ(ui::measurementBarPosition(nullptr, bar, area), QPoint(16, 552));
    EXPECT_EQ(ui::measurementBarPosition({{"x", 900}, {"y", -50}}, bar, area), QPoint(600, 0));
    EXPECT_EQ(ui::measurementBarPosition({{"x", 100}, {"y", 200}}, bar, area), QPoint(100, 200));
    EXPECT_EQ(ui::measurementBarPosition({{"x", "a"}, {"y", 1}}, bar, area), QPoint(16, 552));
}

} // namespace

namespace {

// The ribbon's font group is disabled with nothing selected. Once the frame is selected it shows
// the frame's family, and typing 14 into the ribbon's size box sets the selection's size just as
// the format panel does.
TEST_F(PanelsTest, RibbonFontGroupPickersFollowAndSetTheSelection) {
    show(oneTextFrame());
    auto* size = window->ribbon()->findChild<ui::FontSizeBox*>();
    auto* font = window->ribbon()->findChild<ui::FontPicker*>();
    ASSERT_TRUE(size && font);
    EXPECT_FALSE(size->isEnabled()) << "nothing selected";
    editor->select({"frame_0"});
    settle();
    ASSERT_TRUE(size->isEnabled());
    EXPECT_EQ(font->text(), "Noto Sans");
    typeInto(size->lineEdit(), "14");
    EXPECT_EQ(editor->getSelectionFormat().chars.value("fontSize", 0.0), 14);
}

} // namespace

namespace {

// With ribbonCollapsed set, the panel is hidden. Clicking a checkable button labelled Insert shows
// the Insert tab for a while, and a Leave event on the ribbon hides it again. Clearing the setting
// shows the panel for good.
TEST_F(PanelsTest, CollapsedRibbonShowsAClickedTabUntilThePointerLeaves) {
    ui::Ribbon* ribbon = window->ribbon();
    QWidget* panel = ribbon->findChild<QWidget*>("ribbonPanel");
    ASSERT_TRUE(panel);
    ctx().settings.update(model::Json{{"ribbonCollapsed", true}});
    ribbon->refresh();
    EXPECT_FALSE(panel->isVisible());
    // Other buttons may also read Insert; only a checkable one is taken as the tab.
    QToolButton* insert = nullptr;
    for (QToolButton* button : ribbon->findChildren<QToolButton*>())
        if (button->text() == "Insert" && button->isCheckable()) insert = button;
    ASSERT_TRUE(insert);
    QTest::mouseClick(insert, Qt::LeftButton);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(ribbon->currentTab(), "insert");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ribbon, &leave);
    EXPECT_FALSE(panel->isVisible());
    ctx().settings.update(model::Json{{"ribbonCollapsed", false}});
    ribbon->refresh();
    EXPECT_TRUE(panel->isVisible());
}

} // namespace

namespace {

// Finds a push button under root whose text starts with the given text, so a row whose label adds
// more after the name still matches; returns null if none does.
QPushButton* buttonWithText(QWidget* root, const QString& text) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text().startsWith(text)) return button;
    return nullptr;
}

// On the styles tab (index 1), the delete button of the default paragraph style, the last tool
// button of its row, is disabled. New from selection appends "Style N+1" based on the default and
// applies it to the selection. On the swatches tab (index 2), Add appends "Swatch N+1", and
// clicking its row gives the selected shape a solid fill referring to it.
TEST_F(PanelsTest, StylesAndSwatchesTabsCreateApplyAndProtectTheDefault) {
    show(oneTextFrame());
    editor->select({"frame_0"});
    window->sidePanel()->setCurrentIndex(1);
    settle();
    ui::StylesPanel* styles = window->stylesPanel();
    const model::Publication& doc = *editor->publication();
    const std::string defaultName = (*doc.paragraphStyles.find(doc.defaultParagraphStyleId))->name;
    QPushButton* defaultRow = buttonWithText(styles, QString::fromStdString(defaultName));
    ASSERT_TRUE(defaultRow);
    // The default style's delete button is the last button of its row, and disabled.
    const auto rowButtons = defaultRow->parentWidget()->findChildren<QToolButton*>();
    ASSERT_FALSE(rowButtons.isEmpty());
    EXPECT_FALSE(rowButtons.back()->isEnabled());

    const std::size_t count = doc.paragraphStyles.size();
    QTest::mouseClick(buttonWithText(styles, "New from selection"), Qt::LeftButton);
    settle();
    // Closes any dialog left open before the publication is read.
    ctx().ui.closeDialog(nullptr);
    const model::Publication& after = *editor->publication();
    ASSERT_EQ(after.paragraphStyles.size(), count + 1);
    // The new style is read at position count, after all the old ones.
    const auto& created = (after.paragraphStyles.begin() + count)->second;
    EXPECT_EQ(created->name, "Style " + std::to_string(count + 1));
    EXPECT_EQ(created->basedOn, after.defaultParagraphStyleId);
    // paragraphStyleId is an optional of an optional, so the expected id is wrapped twice to
    // match.
    EXPECT_EQ(editor->getSelectionFormat().paragraphStyleId,
              std::optional(std::optional(created->id)));

    show(twoShapes());
    editor->select({"shape_0"});
    window->sidePanel()->setCurrentIndex(2);
    settle();
    ui::SwatchesPanel* swatches = window->swatchesPanel();
    const std::size_t swatchCount = editor->publication()->swatches.size();
    QTest::mouseClick(buttonWithText(swatches, "Add"), Qt::LeftButton);
    settle();
    ASSERT_EQ(editor->publication()->swatches.size(), swatchCount + 1);
    const model::Swatch added = editor->publication()->swatches.back();
    EXPECT_EQ(added.name, "Swatch " + std::to_string(swatchCount + 1));
    // The row's text starts with the swatch name, so buttonWithText finds it by prefix.
    QTest::mouseClick(buttonWithText(swatches, QString::fromStdString(added.name)), Qt::LeftButton);
    settle();
    EXPECT_EQ(editor->selectedItems()[0]->as<model::ShapeData>()->fill,
              model::solidFill(model::swatchRef(added.id)));
}

// Switching to linear gives two stops, hides the fill colour row and shows the stops and the angle
// field. With two stops the remove buttons are disabled. Adding a stop, dragging one and removing
// one each add exactly one undo step, 1, 2 and 3 in turn, and undo brings the third stop back.
TEST_F(PanelsTest, GradientStopRowsAddRemoveAndMoveStopsAsSingleSteps) {
    show(twoShapes());
    editor->select({"shape_0"});
    settle();
    // Switching to linear gives white and blue stops; the colour row gives way to the stops.
    QToolButton* linear = control<QToolButton>("Fill type: Linear");
    ASSERT_TRUE(linear);
    QTest::mouseClick(linear, Qt::LeftButton);
    settle();
    const auto fill = [&] { return editor->selectedItems()[0]->as<model::ShapeData>()->fill; };
    ASSERT_EQ(fill().type, model::FillType::Linear);
    ASSERT_EQ(fill().stops.size(), 2u);
    auto* stops = control<ui::GradientStopsEditor>("Gradient stops");
    ASSERT_TRUE(stops);
    EXPECT_TRUE(stops->isVisible());
    EXPECT_FALSE(control<ui::ColorButton>("Fill colour")->isVisible());
    EXPECT_TRUE(control<ui::NumberField>("Gradient angle")->isVisible());
    // The rows shown for the new type are laid out afresh: the type buttons keep their height.
    EXPECT_GT(control<QToolButton>("Fill type: Linear")->height(), 0);
    for (QToolButton* button : stops->findChildren<QToolButton*>())
        if (button->accessibleName().startsWith("Remove stop")) {
            EXPECT_FALSE(button->isEnabled());
        }

    const std::size_t steps = editor->history().undoCount();
    // The first push button inside the stops editor is taken as Add stop.
    QTest::mouseClick(stops->findChild<QPushButton*>(), Qt::LeftButton); // "Add stop"
    settle();
    ASSERT_EQ(fill().stops.size(), 3u);
    EXPECT_EQ(fill().stops[1].offset, 0.5);
    EXPECT_EQ(fill().stops[1].color, model::rgb(0.5, 0.5, 0.5));
    EXPECT_EQ(editor->history().undoCount(), steps + 1);

    // Dragging the last stop's handle to the left is one step, and the stops are re-sorted.
    QSlider* last = nullptr;
    for (QSlider* slider : stops->findChildren<QSlider*>())
        if (slider->accessibleName() == "Stop 3 position") last = slider;
    ASSERT_TRUE(last);
    // The end stop's colour, blue, is kept so it can be found again after the re-sort.
    const model::Color endColour = fill().stops[2].color;
    const int y = last->height() / 2;
    QTest::mousePress(last, Qt::LeftButton, {}, QPoint(last->width() - 3, y));
    for (int x = last->width() - 8; x > last->width() / 5; x -= 10)
        QTest::mouseMove(last, QPoint(x, y));
    QTest::mouseRelease(last, Qt::LeftButton, {}, QPoint(last->width() / 5, y));
    settle();
    ASSERT_EQ(fill().stops.size(), 3u);
    // The dragged end now lies below 0.5, so it sorts to index 1, and the grey added earlier moves
    // to index 2, still at 0.5.
    EXPECT_LT(fill().stops[1].offset, 0.5);
    EXPECT_EQ(fill().stops[1].color, endColour);
    EXPECT_EQ(fill().stops[2].offset, 0.5);
    EXPECT_EQ(editor->history().undoCount(), steps + 2);

    // With three stops each can be removed; removing one is a step of its own.
    QToolButton* removeSecond = nullptr;
    for (QToolButton* button : stops->findChildren<QToolButton*>())
        if (button->accessibleName() == "Remove stop 2") removeSecond = button;
    ASSERT_TRUE(removeSecond);
    EXPECT_TRUE(removeSecond->isEnabled());
    QTest::mouseClick(removeSecond, Qt::LeftButton);
    settle();
    EXPECT_EQ(fill().stops.size(), 2u);
    EXPECT_EQ(editor->history().undoCount(), steps + 3);
    editor->undo();
    EXPECT_EQ(fill().stops.size(), 3u);
}

// While text is being edited, the List box drives the others: Bullet shows only for bullets and
// Format only for numbering. Bullets start with • and a 14 pt indent, and changing the bullet
// keeps the indent. The roman format sets an 18 pt indent and a "." suffix. A 3-line drop cap
// covers 1 character, and None sets it to null.
TEST_F(PanelsTest, ListBulletNumberFormatAndDropCapChoices) {
    show(oneTextFrame());
    editor->beginTextEdit("frame_0");
    settle();
    const auto para = [&] { return editor->getSelectionFormat().para; };
    // setCurrentIndex does not emit activated, Qt's user-choice signal, so the helper emits it
    // itself to run the panel's handler as a click would.
    const auto choose = [&](const QString& name, const QString& text) {
        auto* box = control<QComboBox>(name);
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible()) << name.toStdString();
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setFocus();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        settle();
    };
    EXPECT_FALSE(control<QComboBox>("Bullet")->isVisible());
    EXPECT_FALSE(control<QComboBox>("Format")->isVisible());
    choose("List", "Bullets");
    EXPECT_EQ(para().at("list"), (model::Json{{"type", "bullet"}, {"char", "•"}, {"indent", 14}}));
    EXPECT_FALSE(control<QComboBox>("Format")->isVisible());
    choose("Bullet", "★");
    EXPECT_EQ(para().at("list"), (model::Json{{"type", "bullet"}, {"char", "★"}, {"indent", 14}}));

    choose("List", "Numbering");
    EXPECT_FALSE(control<QComboBox>("Bullet")->isVisible());
    choose("Format", "i, ii, iii");
    EXPECT_EQ(para().at("list")["format"], "lower-roman");
    EXPECT_EQ(para().at("list")["indent"], 18);
    EXPECT_EQ(para().at("list")["suffix"], ".");

    choose("Drop cap", "3 lines");
    EXPECT_EQ(para().at("dropCap"), (model::Json{{"lines", 3}, {"chars", 1}}));
    choose("Drop cap", "None");
    EXPECT_TRUE(para().at("dropCap").is_null());
}

// The cell fill row appears only while a cell is being edited. Setting red through the hex field
// fills row 1, column 2 only, leaves cell 0,0 without fill, and is one step labelled "Cell fill".
TEST_F(PanelsTest, CellFillShowsOnlyWhileACellIsEdited) {
    show(pagesWithText(1, false));
    // insertTable returns the new table's id, which is needed to start editing a cell and to read
    // the table back.
    const std::string tableId = core::insertTable(*editor, 2, 3);
    settle();
    EXPECT_FALSE(control<ui::ColorButton>("Cell fill")->isVisible());
    editor->beginCellEdit(tableId, 1, 2);
    settle();
    auto* cellFill = control<ui::ColorButton>("Cell fill");
    ASSERT_TRUE(cellFill);
    EXPECT_TRUE(cellFill->isVisible());
    const std::size_t steps = editor->history().undoCount();
    cellFill->openPicker();
    ASSERT_TRUE(cellFill->picker());
    QLineEdit* hex = cellFill->picker()->hexField();
    hex->setFocus();
    hex->selectAll();
    QTest::keyClicks(hex, "ff0000");
    QTest::keyClick(hex, Qt::Key_Return);
    settle();
    const model::ItemPtr table = model::itemById(*editor->publication(), tableId);
    const auto& cells = table->as<model::TableData>()->cells;
    EXPECT_EQ(cells[1][2].fill, model::solidFill(model::rgb(1, 0, 0)));
    EXPECT_EQ(cells[0][0].fill.type, model::FillType::None);
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    EXPECT_EQ(editor->history().undoLabel(), "Cell fill");
}
} // namespace

namespace {

// Encodes a 40 × 20 red image as PNG in memory and wraps the bytes as an opened file with the
// given name, so a drop can be made without touching the disk.
core::OpenedFile pngFile(const std::string& name) {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {name, std::nullopt, core::Bytes(bytes.begin(), bytes.end()), nullptr};
}

// The registered importer centres a 40 × 20 frame on the point it is given, or on (100, 100)
// without one. Two files dropped at (200, 200) land centred at (200, 200) and (212, 212), so each
// later file is shifted 12 pt on both axes; items[0] is the page's text frame.
TEST_F(PanelsTest, DroppedFilesLandStaggeredOrOpenOnePublication) {
    show(pagesWithText(1, false));
    // A stand-in picture importer: a 40 × 20 frame centred on the point it is given.
    ctx().commands->registerImporter(
        {"test.png",
         "PNG",
         {"png"},
         {},
         [](core::Editor& e, std::span<const std::uint8_t>, const std::string&,
            std::optional<model::Point> at) {
             const model::Point c = at.value_or(model::Point{100, 100});
             model::Item frame = model::newShape({c.x - 20, c.y - 10, 40, 20});
             e.apply("Insert picture",
                     [&](model::Publication& p) { model::insertItem(p, p.pages[0]->id, frame); });
             return core::ContentImportResult{frame.id, {}};
         }});
    window->dropFiles({pngFile("a.png"), pngFile("b.png")}, model::Point{200, 200});
    settle();
    const model::ItemList& items = editor->publication()->pages[0]->items;
    ASSERT_EQ(items.size(), 3u);
    for (int n = 0; n < 2; ++n) {
        const model::Item& frame = *items[1 + n];
        EXPECT_NEAR(frame.x + frame.width / 2, 200 + 12 * n, 0.01);
        EXPECT_NEAR(frame.y + frame.height / 2, 200 + 12 * n, 0.01);
    }

    // A publication among files the canvas cannot take is opened; the others are ignored.
    core::Editor other(pagesWithText(2, false));
    const core::Bytes saved = other.save();
    // Marks the editor saved, so the drop's edits are no longer pending when a publication is
    // opened over them.
    editor->markSaved();
    // Of the two files, only brochure.pdtp is a publication, and notes.xyz matches no importer.
    // The publication is opened, its 2 pages replace the current 1, and the toast counts the 1
    // ignored file.
    window->dropFiles({{"notes.xyz", std::nullopt, {'x'}, nullptr},
                       {"brochure.pdtp", std::nullopt, saved, nullptr}},
                      model::Point{10, 10});
    EXPECT_EQ(editor->publication()->pages.size(), 2u);
    bool told = false;
    std::string shown;
    for (const core::Toast& toast : ctx().ui.get().toasts) {
        told |= toast.text == "Opened “brochure.pdtp”. Only one publication can be opened at a "
                              "time, so the other 1 dropped file(s) were ignored.";
        shown += toast.text + "\n";
    }
    // (Before the scheduler runs: it would let the toast expire.)
    EXPECT_TRUE(told) << shown;
}

} // namespace

// The facts label is found by its "Top margin" line. Each count is checked between line breaks, so
// "1 page" cannot match inside "1 pages" or a longer number.
TEST_F(PanelsTest, PublicationFactsCountInWordsThatAgreeWithTheNumber) {
    // A new publication has one page and one column; "1 pages" and "1 columns" read wrongly.
    show(std::make_shared<const model::Publication>(model::newPublication()));
    const auto facts = [this] {
        for (QLabel* label : format()->findChildren<QLabel*>())
            if (label->text().contains(QStringLiteral("Top margin"))) return label->text();
        return QString();
    };
    EXPECT_TRUE(facts().contains(QStringLiteral("\n1 page\n"))) << facts().toStdString();
    EXPECT_TRUE(facts().contains(QStringLiteral("\n1 column\n"))) << facts().toStdString();
    model::Publication two = model::newPublication();
    model::Page second = *two.pages[0];
    // The copied page gets its own id, so the publication holds two distinct pages.
    second.id = "page_second";
    two.pages.push_back(std::make_shared<const model::Page>(second));
    // Three columns, so the plural is checked for columns as well as pages.
    two.setup.columns.count = 3;
    show(std::make_shared<const model::Publication>(two));
    EXPECT_TRUE(facts().contains(QStringLiteral("\n2 pages\n"))) << facts().toStdString();
    EXPECT_TRUE(facts().contains(QStringLiteral("\n3 columns\n"))) << facts().toStdString();
}
