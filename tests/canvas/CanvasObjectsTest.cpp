// The select tool, drawing tools, ruler guides, frame linking, the rulers' zero point, scrolling
// during drags and master editing on the real canvas (offscreen), driven by real mouse and key
// events; each gesture must leave one undo step with its label.

#include <gtest/gtest.h>

#include <memory>

#include "CanvasTestSupport.h"
#include "PdfTestSupport.h"
#include "canvas/CanvasView.h"
#include "core/EngineServices.h"
#include "model/ItemGeometry.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"
#include "model/PageOperations.h"
#include "model/Structure.h"
#include "model/ThreadOperations.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QPainter>
#include <QTest>
#include <QUrl>

namespace pagora::canvas {
namespace {

// Two Letter pages. Page 1: "story_a" in frame_a (the story's only frame), a shape "box";
// page 2: an empty frame_b and frame_c holding its own text.
class CanvasObjectsSession : public ::testing::Test {
protected:
    // Every widget needs a QApplication, so one is ensured before any fixture builds the view.
    static void SetUpTestSuite() { testing::ensureApplication(); }

    // Each test gets its own publication, editor and shown view, so gestures made in one test
    // can't affect another.
    CanvasObjectsSession() {
        model::NewPublicationOptions options;
        options.pageCount = 2;
        options.paperId = "us-letter";
        options.locale = "en-US";
        model::Publication p = model::newPublication(options);
        p.units = "pt";
        // Puts a story into the publication that lists the new frame as its only frame, then
        // returns a text frame bound to that story whose id is overwritten so tests can find it by
        // name.
        const auto frame = [&](const std::string& id, const std::string& storyId,
                               const std::u16string& text, model::Rect box) {
            model::Story story = model::newStory(text, std::nullopt, storyId);
            story.frameIds = {id};
            p.stories.put(story.id, std::make_shared<const model::Story>(story));
            model::Item item = model::newTextFrame(box, storyId);
            item.id = id;
            return std::make_shared<const model::Item>(item);
        };
        model::Item box = model::newShape({300, 450, 100, 80});
        box.id = "box";
        // Pages are held as shared const values, so a copy is edited and then stored back as a new
        // pointer.
        model::Page first = *p.pages[0];
        first.items = {frame("frame_a", "story_a", u"First story", {72, 72, 200, 100}),
                       std::make_shared<const model::Item>(box)};
        p.pages[0] = std::make_shared<const model::Page>(std::move(first));
        model::Page second = *p.pages[1];
        second.items = {frame("frame_b", "story_b", u"", {72, 72, 200, 100}),
                        frame("frame_c", "story_c", u"Other text", {72, 300, 200, 100})};
        p.pages[1] = std::make_shared<const model::Page>(std::move(second));

        // The registry is owned elsewhere; the empty deleter lets it be shared with the editor and
        // view without being freed when the fixture goes.
        registry = std::shared_ptr<const text::HbFontRegistry>(&output::testing::shippedRegistry(),
                                                               [](const text::HbFontRegistry*) {});
        editor = std::make_shared<core::Editor>(std::make_shared<const model::Publication>(p),
                                                std::make_shared<core::EngineServices>(*registry));
        view.resize(900, 700);
        view.setEditor(editor, registry);
        // Reasons are kept in order so a test can check which refusal came, for example "cycle".
        view.setLinkRefused([this](const std::string& reason) { refusals.push_back(reason); });
        // Counts each question. It answers at once with confirmAnswer, which is false by default
        // so a box holding text is declined, or keeps the callback in pendingAnswer when
        // deferAnswer is set.
        view.setConfirmLink(
            [this](const std::string&, const std::string&, CanvasView::LinkAnswer answer) {
                ++confirmations;
                if (deferAnswer)
                    pendingAnswer = std::move(answer);
                else
                    answer(confirmAnswer);
            });
        view.show();
        // onPage reads the viewport's first placement, so the view is exposed and painted before
        // any test maps a page point.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.repaint();
    }

    QPoint onPage(double x, double y) {
        // at(0) throws if the viewport has no placement; the result is rounded to the nearest
        // whole pixel.
        const PagePlacement& p = view.viewport().placements().at(0);
        const model::Point v = view.viewport().pageToView({x, y}, p);
        return QPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }
    double zoom() const { return view.viewport().zoom(); }

    void move(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // QTest::mouseMove can't carry held buttons, so the event is built by hand with the
        // buttons and modifiers a drag needs.
        QMouseEvent event(QEvent::MouseMove, QPointF(at), view.mapToGlobal(QPointF(at)),
                          Qt::NoButton, buttons, mods);
        QApplication::sendEvent(&view, &event);
    }
    // A press, moves in steps with the button held, and the release.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(&view, Qt::LeftButton, mods, from);
        // Four even steps. From (100, 100) to (180, 140) the moves go through (120, 110), (140,
        // 120), (160, 130) and (180, 140), and the release is at the end point.
        for (int i = 1; i <= 4; ++i)
            move(from + (to - from) * i / 4, Qt::LeftButton, mods);
        QTest::mouseRelease(&view, Qt::LeftButton, mods, to);
        // Later presses must not count as double presses.
        QTest::qWait(460);
    }
    void click(QPoint at) {
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
        // Waits for the same reason as drag, so two clicks in a row stay two single presses.
        QTest::qWait(460);
    }

    model::ItemPtr item(const std::string& id) {
        // Reads the editor's current publication, so the result reflects every edit and undo made
        // so far.
        return model::itemById(*editor->publication(), id);
    }
    // Gives an empty string when nothing can be undone.
    std::string undoLabel() { return editor->history().undoLabel().value_or(""); }

    std::shared_ptr<const text::HbFontRegistry> registry;
    std::shared_ptr<core::Editor> editor;
    // Members are destroyed in reverse order, so the view goes before the editor and registry that
    // it was given.
    CanvasView view;
    std::vector<std::string> refusals;
    int confirmations = 0;
    bool confirmAnswer = false;
    // When set, the question stays open until the test answers through pendingAnswer.
    bool deferAnswer = false;
    // Holds the callback of an open question until the test calls it.
    CanvasView::LinkAnswer pendingAnswer;
};

TEST_F(CanvasObjectsSession, AFrameAtRatioTwoIsTheSameFrameInFinerPixels) {
    // The page with its text, shape, guides and a selection painted at device pixel ratio 1 and
    // 2: scaled down to the first's size, the second must show the same picture (text drawn at
    // twice its size, or overlays drawn in the wrong units, differ by far more).
    view.zoomTo(1.5);
    // showFrame returns false for an unknown id, as the chain test below checks.
    ASSERT_TRUE(view.showFrame("frame_a"));
    editor->select({"frame_a", "box"});
    QImage frames[2];
    for (const int dpr : {1, 2}) {
        // The image is sized in device pixels; the ratio set next lets the painter work in the
        // view's logical pixels.
        QImage image(view.width() * dpr, view.height() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        QPainter painter(&image);
        view.paintFrame(painter, dpr);
        painter.end();
        // With the ratio back at 1, scaling and pixel reads work on raw pixels.
        image.setDevicePixelRatio(1);
        // The ratio 2 frame is scaled down smoothly to the view's size so both images can be
        // compared pixel for pixel.
        frames[dpr - 1] = dpr == 1 ? image
                                   : image.scaled(view.width(), view.height(),
                                                  Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The mean grey difference per pixel over the whole view and over the text box.
    const auto difference = [&frames](QRect area) {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += std::abs(qGray(frames[0].pixel(x, y)) - qGray(frames[1].pixel(x, y)));
        // Divides by the area's pixel count; over the 900 × 700 view that is 630000 pixels.
        return sum / (double(area.width()) * area.height());
    };
    const QRect textBox(onPage(72, 72), onPage(272, 172));
    EXPECT_LT(difference(QRect(0, 0, view.width(), view.height())), 0.4);
    // The text box allows a larger mean than the whole view because glyph edges antialias
    // differently at the two ratios.
    EXPECT_LT(difference(textBox), 2.0);
}

TEST_F(CanvasObjectsSession, TheTextToolDrawsABoxReadyForTyping) {
    const std::size_t steps = editor->history().undoCount();
    editor->setTool("text");
    drag(onPage(150, 250), onPage(260, 420));
    // After drawing one box the tool falls back to select, and the box is already in text editing.
    EXPECT_EQ(editor->tool(), "select");
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    EXPECT_EQ(undoLabel(), "Insert text box");
    ASSERT_TRUE(editor->isEditingText());
    const model::ItemPtr created = item(editor->selection().text->frameId);
    ASSERT_TRUE(created);
    // Tolerances of a few screen pixels are turned into page units by dividing by the zoom. The
    // drag spans 260 − 150 = 110 wide and 420 − 250 = 170 high.
    EXPECT_NEAR(created->x, 150, 2 / zoom());
    EXPECT_NEAR(created->width, 110, 3 / zoom());
    EXPECT_NEAR(created->height, 170, 3 / zoom());
    // Typing goes to whichever widget has focus, since text editing may move focus away from the
    // view.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
    const auto story =
        editor->publication()->stories.find(created->as<model::TextFrameData>()->storyId);
    EXPECT_EQ(model::storyText(**story), u"Hi");
}

TEST_F(CanvasObjectsSession, EachShapeToolCreatesByClickAndByDrag) {
    struct Case {
        const char* tool;
        model::ShapeKind kind;
    };
    const Case cases[] = {{"rect", model::ShapeKind::Rect},
                          {"ellipse", model::ShapeKind::Ellipse},
                          {"polygon", model::ShapeKind::Polygon},
                          {"star", model::ShapeKind::Star}};
    for (const Case& c : cases) {
        editor->setTool(c.tool);
        // A click without a drag inserts the tool's shape at a default size that is 72 wide.
        click(onPage(150, 600));
        const model::ItemPtr clicked = item(editor->selection().itemIds.at(0));
        EXPECT_EQ(clicked->as<model::ShapeData>()->geometry.kind, c.kind);
        EXPECT_NEAR(clicked->width, 72, 1e-9);
        EXPECT_EQ(undoLabel(), "Insert shape");
        EXPECT_EQ(editor->tool(), "select");
        // Shift makes a square, whichever way the drag goes.
        editor->setTool(c.tool);
        // The drag runs up and to the left by 40 × 80. Shift makes it square, and the box lies
        // left of the press point, so its x is below 500.
        drag(onPage(500, 700), onPage(460, 620), Qt::ShiftModifier);
        const model::ItemPtr dragged = item(editor->selection().itemIds.at(0));
        EXPECT_DOUBLE_EQ(dragged->width, dragged->height) << c.tool;
        EXPECT_LT(dragged->x, 500) << c.tool;
    }
    editor->setTool("line");
    // Dragged leftward, from x 150 to 120, the line is stored flipped horizontally.
    drag(onPage(150, 200), onPage(120, 260));
    const model::ItemPtr line = item(editor->selection().itemIds.at(0));
    EXPECT_TRUE(line->flipH);
    editor->setTool("table");
    click(onPage(150, 600));
    EXPECT_EQ(undoLabel(), "Insert table");
    EXPECT_EQ(item(editor->selection().itemIds.at(0))->as<model::TableData>()->rows.size(), 3u);
    editor->setTool("image");
    // With Alt the press point is the centre: the drag reaches 100 to the right, so the box spans
    // 0 to 200 and its x is near 0.
    drag(onPage(100, 600), onPage(200, 700), Qt::AltModifier);
    EXPECT_EQ(undoLabel(), "Insert picture frame");
    EXPECT_NEAR(item(editor->selection().itemIds.at(0))->x, 0, 2 / zoom());
}

TEST_F(CanvasObjectsSession, AShapeMovesAndResizesInOneStepEach) {
    const std::size_t steps = editor->history().undoCount();
    // A drag of 2 px selects but moves nothing.
    drag(onPage(350, 490), onPage(350, 490) + QPoint(2, 0));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"box"});
    EXPECT_EQ(item("box")->x, 300);
    EXPECT_EQ(editor->history().undoCount(), steps);
    // 3 px of vertical drift are dropped because Shift keeps the move horizontal.
    drag(onPage(350, 490), onPage(350, 490) + QPoint(60, 3), Qt::ShiftModifier);
    EXPECT_EQ(undoLabel(), "Move");
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    // 60 screen pixels are 60 / zoom page units; the bound of 50 / zoom leaves room for rounding
    // and snapping.
    EXPECT_GT(item("box")->x, 300 + 50 / zoom());
    EXPECT_EQ(item("box")->y, 450); // Shift keeps the move horizontal
    const double x = item("box")->x;
    // The se handle sits on the box's bottom-right corner.
    view.repaint();
    // The box spans x to x + 100 and 450 to 530, so this point is its bottom-right corner.
    move(onPage(x + 100, 530), Qt::NoButton);
    EXPECT_EQ(view.cursorName(), "nwse-resize");
    move(onPage(x + 50, 490), Qt::NoButton);
    EXPECT_EQ(view.cursorName(), "move");
    drag(onPage(x + 100, 530), onPage(x + 100, 530) + QPoint(40, 30));
    EXPECT_EQ(undoLabel(), "Resize");
    EXPECT_EQ(editor->history().undoCount(), steps + 2);
    // Only the right edge follows the handle, so the width grows by about 40 / zoom while x stays
    // put.
    EXPECT_NEAR(item("box")->width, 100 + 40 / zoom(), 7 / zoom());
    EXPECT_NEAR(item("box")->x, x, 1e-9);
    editor->undo();
    EXPECT_EQ(item("box")->width, 100);
    // Arrow keys nudge, and a run of nudges is one step.
    editor->select({"box"});
    view.setFocus();
    // A plain arrow nudges 1 and Shift with an arrow nudges 10, so x grows by 11 in all.
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_NEAR(item("box")->x, x + 11, 1e-9);
    EXPECT_EQ(undoLabel(), "Nudge");
    // One undo takes back both nudges, which shows they were merged into a single step.
    editor->undo();
    EXPECT_NEAR(item("box")->x, x, 1e-9);
    // Escape during a drag leaves everything as it was.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, onPage(x + 50, 490));
    move(onPage(x + 50, 490) + QPoint(50, 50), Qt::LeftButton);
    // Escape is pressed while the button is still down; the release that follows must not commit
    // the move.
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier,
                        onPage(x + 50, 490) + QPoint(50, 50));
    EXPECT_NEAR(item("box")->x, x, 1e-9);
}

TEST_F(CanvasObjectsSession, AGuidePulledFromTheRulerAndDroppedBackOnIt) {
    const std::size_t steps = editor->history().undoCount();
    // y 10 lies within the top ruler, above the page, at the column of page x 200.
    const QPoint ruler(onPage(200, 0).x(), 10);
    drag(ruler, onPage(200, 250));
    const auto guides = [&] { return editor->publication()->pages[0]->guides; };
    ASSERT_EQ(guides().size(), 1u);
    // Pulled from the top ruler, the guide is horizontal and so lies on the Y axis at the release
    // height.
    EXPECT_EQ(guides()[0].axis, model::GuideAxis::Y);
    EXPECT_NEAR(guides()[0].position, 250, 2 / zoom());
    EXPECT_EQ(undoLabel(), "Add guide");
    // Dragged back onto the top ruler it goes.
    drag(QPoint(ruler.x() + 150, onPage(0, guides()[0].position).y()), QPoint(ruler.x() + 150, 8));
    EXPECT_TRUE(guides().empty());
    EXPECT_EQ(undoLabel(), "Remove guide");
    EXPECT_EQ(editor->history().undoCount(), steps + 2);
    // A new guide released over its ruler is not created.
    drag(QPoint(10, 300), QPoint(12, 300));
    EXPECT_TRUE(guides().empty());
    EXPECT_EQ(editor->history().undoCount(), steps + 2);
}

TEST_F(CanvasObjectsSession, TheOutPortLinksAcrossPages) {
    // A click inside frame_a selects it, which paints the port this test clicks next.
    click(onPage(150, 120));
    ASSERT_EQ(editor->selection().itemIds, std::vector<std::string>{"frame_a"});
    view.repaint();
    // The out-port straddles the frame's bottom-right corner.
    click(onPage(272, 172) + QPoint(-3, 0));
    ASSERT_TRUE(view.isLinking());
    // Link mode lasts through a page change, so a box on page 2 can be picked.
    editor->setActivePage(1);
    view.repaint();
    move(onPage(150, 350), Qt::NoButton);
    // The alias cursor marks a box that can take the link.
    EXPECT_EQ(view.cursorName(), "alias");
    // frame_c holds text: declining the question leaves both stories alone, and link mode on.
    click(onPage(150, 350));
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(view.isLinking());
    EXPECT_EQ((*editor->publication()->stories.find("story_a"))->frameIds.size(), 1u);
    // At (150, 120) on page 2 lies frame_b, which is empty, so it is linked without a question.
    click(onPage(150, 120));
    EXPECT_FALSE(view.isLinking());
    EXPECT_EQ(undoLabel(), "Link text boxes");
    EXPECT_EQ((*editor->publication()->stories.find("story_a"))->frameIds,
              (std::vector<std::string>{"frame_a", "frame_b"}));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"frame_b"});
    // From frame_b, linking back to the story's earlier frame would make a loop: refused, and link
    // mode stays on.
    view.startLinking("frame_b");
    editor->setActivePage(0);
    view.repaint();
    // frame_a already comes earlier in story_a's chain, so a link from frame_b to it would close a
    // loop.
    click(onPage(150, 120));
    EXPECT_EQ(refusals, std::vector<std::string>{"cycle"});
    EXPECT_TRUE(view.isLinking());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(view.isLinking());
}

// The question about a box holding text may be answered later: clicks meanwhile are ignored,
// a yes links as one step, and a second answer to the same question changes nothing.
TEST_F(CanvasObjectsSession, ALinkWaitsForItsAnswer) {
    deferAnswer = true;
    view.startLinking("frame_a");
    editor->setActivePage(1);
    view.repaint();
    const std::size_t steps = editor->history().undoCount();
    click(onPage(150, 350)); // frame_c holds "Other text"
    ASSERT_EQ(confirmations, 1);
    ASSERT_TRUE(pendingAnswer);
    EXPECT_TRUE(view.linkQuestionOpen());
    // At (150, 120) on page 2 lies frame_b; the click is ignored while the question is open, so no
    // new question and no step.
    click(onPage(150, 120)); // frame_b, while the question is open
    EXPECT_TRUE(view.isLinking());
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(editor->history().undoCount(), steps);

    // A copy of the callback is kept so the same answer can be given twice.
    const CanvasView::LinkAnswer answer = pendingAnswer;
    answer(true);
    EXPECT_FALSE(view.linkQuestionOpen());
    EXPECT_FALSE(view.isLinking());
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
    EXPECT_EQ(undoLabel(), "Link text boxes");
    const model::StoryPtr story = *editor->publication()->stories.find("story_a");
    EXPECT_EQ(story->frameIds, (std::vector<std::string>{"frame_a", "frame_c"}));
    // frame_c's text joins the story after a paragraph break, following the text that was already
    // there.
    EXPECT_EQ(model::storyText(*story), u"First story\nOther text");
    // The question is closed, so a second yes adds no step.
    answer(true);
    EXPECT_EQ(editor->history().undoCount(), steps + 1);

    // No: nothing changes and link mode stays.
    view.startLinking("frame_b");
    editor->setActivePage(0);
    view.repaint();
    click(onPage(150, 120)); // frame_a, the head of a story with text
    ASSERT_EQ(confirmations, 2);
    // With the answer no, link mode stays on for another pick.
    pendingAnswer(false);
    EXPECT_TRUE(view.isLinking());
    EXPECT_FALSE(view.linkQuestionOpen());
    EXPECT_EQ(editor->history().undoCount(), steps + 1);
}

TEST_F(CanvasObjectsSession, GuidesOnTheLeftSideOfAMasterStayThere) {
    editor->apply("Facing", [](model::Publication& w) {
        // Facing pages with a left side for master_a, so that master has a left page of its own.
        model::setPageSetup(w, model::Json{{"facingPages", true}});
        model::setMasterLeftSide(w, "master_a", std::string("empty"));
    });
    editor->setView([](core::ViewState& v) {
        // Index 1 is the second page, which the assertions expect to edit on the master's left
        // side.
        v.activePage = 1;
        v.editingMasterId = "master_a";
    });
    view.repaint();
    // Pulled from the left ruler to page x 150, the guide is vertical and is stored on master_a's
    // left side, not on master_a itself.
    drag(QPoint(10, 300), QPoint(onPage(150, 0).x(), 300));
    const model::MasterPagePtr master = model::masterById(*editor->publication(), "master_a");
    ASSERT_TRUE(master && master->left);
    ASSERT_EQ(master->left->guides.size(), 1u);
    EXPECT_NEAR(master->left->guides[0].position, 150, 2 / zoom());
    EXPECT_TRUE(master->guides.empty());
    EXPECT_EQ(undoLabel(), "Add guide");
}

TEST_F(CanvasObjectsSession, AMarqueeSelectsWhatItTouches) {
    // The marquee from (290, 440) to (320, 470) covers only the box's top-left corner at (300,
    // 450), and touching is enough to select it.
    drag(onPage(290, 440), onPage(320, 470));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"box"});
    // A press on empty space clears the selection; a marquee of 1 px selects nothing.
    drag(onPage(500, 700), onPage(500, 700) + QPoint(1, 1));
    EXPECT_TRUE(editor->selection().itemIds.empty());
}

TEST_F(CanvasObjectsSession, TheRotateHandleTurnsInFifteenDegreeSteps) {
    click(onPage(350, 490));
    view.repaint();
    // The rotate handle sits 22 px above the middle of the box's top edge.
    const QPoint top = onPage(350, 450) - QPoint(0, 22);
    // The end point is 100 px right of the centre and 8 px below it, a turn of about 94.6° from
    // straight up; Shift snaps it to the nearest 15° step, 90.
    drag(top, onPage(350, 490) + QPoint(100, 8), Qt::ShiftModifier);
    EXPECT_EQ(undoLabel(), "Rotate");
    EXPECT_NEAR(item("box")->rotation, 90, 1e-9);
}

TEST_F(CanvasObjectsSession, EnterEditsTheSelectedFrameAtTheEndOfItsStory) {
    editor->select({"frame_a"});
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(editor->isEditingText());
    // "First story" has 11 characters, so the caret is in paragraph 0 at offset 11.
    EXPECT_EQ(editor->selection().text->focus, (model::TextPosition{0, 11}));
}

TEST_F(CanvasObjectsSession, DroppedFilesGoToThePlacingAndTheContextMenuSelectsFirst) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();
    std::vector<core::OpenedFile> placed;
    std::optional<model::Point> droppedAt;
    view.setPlaceFiles([&](std::vector<core::OpenedFile> files, std::optional<model::Point> at) {
        placed = std::move(files);
        droppedAt = at;
    });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl(QStringLiteral("https://x.test/a"))});
    // The drop is delivered only after the enter event has been accepted.
    QDragEnterEvent enter(onPage(300, 300), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(onPage(300, 300)), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Of the two dropped URLs only the local file is read.
    ASSERT_EQ(placed.size(), 1u); // remote addresses are not fetched
    EXPECT_EQ(placed[0].name, "notes.txt");
    EXPECT_EQ(placed[0].bytes, (core::Bytes{'a', 'b', 'c'}));
    // The drop point arrives in page coordinates.
    ASSERT_TRUE(droppedAt);
    EXPECT_NEAR(droppedAt->x, 300, 1);
    EXPECT_NEAR(droppedAt->y, 300, 1);

    std::string menuItem;
    view.setContextMenu([&](QPoint, const std::string& id) { menuItem = id; });
    // The right click on the box selects it before the menu callback receives its id.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onPage(350, 490),
                           view.mapToGlobal(onPage(350, 490)));
    QApplication::sendEvent(&view, &menu);
    EXPECT_EQ(menuItem, "box");
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"box"});
}

TEST_F(CanvasObjectsSession, ADoublePressOnAGroupMemberSelectsIt) {
    editor->apply("Group", [](model::Publication& w) {
        model::Item a = model::newShape({100, 400, 50, 50});
        a.id = "ga";
        model::Item b = model::newShape({200, 400, 50, 50});
        b.id = "gb";
        model::Item g = model::newGroup(
            {std::make_shared<const model::Item>(a), std::make_shared<const model::Item>(b)},
            {100, 400, 150, 50});
        g.id = "g";
        model::Page page = *w.pages[0];
        page.items.push_back(std::make_shared<const model::Item>(g));
        w.pages[0] = std::make_shared<const model::Page>(std::move(page));
    });
    // The first click on a member selects its whole group.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onPage(120, 420));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"g"});
    // This click comes within the double press interval, so it goes into the group and selects the
    // member under the pointer.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, onPage(120, 420));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"ga"});
    // The wait keeps the next click from being a double press; a single click on a sibling still
    // selects that member.
    QTest::qWait(460);
    click(onPage(220, 420));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"gb"});
}

TEST_F(CanvasObjectsSession, AMoveHeldAtTheEdgeScrollsTheViewAndTheItemFollowsThePointer) {
    // At zoom 3 the page is larger than the view, so there is room to scroll.
    view.zoomTo(3);
    view.scrollItemIntoView("box");
    view.repaint();
    const QPoint from = onPage(350, 490);
    // The press point must lie well clear of the edge bands, or scrolling would start at once.
    ASSERT_TRUE(view.rect().adjusted(60, 60, -60, -60).contains(from));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
    // A 20 px move keeps the pointer out of every band.
    move(from + QPoint(20, 0), Qt::LeftButton);
    EXPECT_FALSE(view.autoScrolling());
    // 6 px from the right edge is inside the right band, so scrolling starts to the right.
    const QPoint edge(view.width() - 6, from.y());
    move(edge, Qt::LeftButton);
    EXPECT_TRUE(view.autoScrolling());
    const double scrollX = view.viewport().scrollX(), scrollY = view.viewport().scrollY();
    // Scrolling runs on its own while the pointer stays still.
    QTest::qWait(250);
    EXPECT_GT(view.viewport().scrollX(), scrollX + 20);
    EXPECT_EQ(view.viewport().scrollY(), scrollY); // the pointer is in no vertical band
    // The item follows the page point under the pointer, not the pointer's travel on screen.
    const PagePlacement& page = view.viewport().placements().at(0);
    const model::Point under =
        view.viewport().viewToPage({double(edge.x()), double(edge.y())}, page);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, edge);
    EXPECT_FALSE(view.autoScrolling());
    const double released = view.viewport().scrollX();
    QTest::qWait(100);
    // The release stops scrolling, so the scroll position stays the same afterwards.
    EXPECT_EQ(view.viewport().scrollX(), released);
    EXPECT_EQ(undoLabel(), "Move");
    EXPECT_NEAR(item("box")->x, 300 + under.x - 350, 7 / zoom());
    // Scrolling adds travel, so the box moves further than the pointer's travel on screen alone.
    EXPECT_GT(item("box")->x, 300 + (edge.x() - from.x()) / zoom() + 10)
        << "zoom " << zoom() << " from " << from.x() << " edge " << edge.x() << " under " << under.x
        << " scroll " << scrollX << " -> " << released;
}

TEST_F(CanvasObjectsSession, TheZeroPointIsDraggedFromTheRulerCornerAndResetByADoublePress) {
    const std::size_t steps = editor->history().undoCount();
    const std::uint64_t version = editor->version();
    // marked is the colour the test expects for the zero point's lines and for the ruler corner
    // once it is moved.
    const QColor ink = view.rulerColors().ink, marked(0x1a, 0x73, 0xe8);
    // Pixel (6, 10) lies in the ruler corner at the view's top-left.
    const auto corner = [&] { return view.grab().toImage().pixelColor(6, 10); };
    const auto topRuler = [&] { return view.grab().toImage().copy(20, 0, view.width() - 20, 20); };
    EXPECT_EQ(corner(), ink);
    const QImage rulerBefore = topRuler();
    // While dragging, dashed lines cross the whole view through the pointer.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    move(onPage(50, 20), Qt::LeftButton);
    move(onPage(100, 60), Qt::LeftButton);
    view.repaint();
    const QImage dragging = view.grab().toImage();
    int marks = 0;
    // Counts marked pixels down one column below the ruler; more than a third of the view's height
    // shows a line across the view.
    for (int y = 30; y < view.height(); ++y)
        marks += dragging.pixelColor(onPage(100, 60).x(), y) == marked;
    EXPECT_GT(marks, view.height() / 3);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, onPage(100, 60));
    QTest::qWait(460);
    // Away from the margins (36) and frame_a's edges (72) nothing snaps.
    EXPECT_NEAR(view.zeroPoint().x, 100, 2 / zoom());
    EXPECT_NEAR(view.zeroPoint().y, 60, 2 / zoom());
    // The editor's listeners hear of it; the publication does not change.
    EXPECT_GT(editor->version(), version);
    EXPECT_EQ(editor->history().undoCount(), steps);
    view.repaint();
    EXPECT_EQ(corner(), marked);
    EXPECT_NE(topRuler(), rulerBefore);
    // It stays through a page change and a plain click on the corner.
    const model::Point zero = view.zeroPoint();
    editor->setActivePage(1);
    // A single click on the corner leaves the zero point where it is.
    click(QPoint(10, 10));
    EXPECT_EQ(view.zeroPoint().x, zero.x);
    EXPECT_EQ(view.zeroPoint().y, zero.y);
    // A double press puts it back on the page's corner.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(view.zeroPoint().x, 0);
    EXPECT_EQ(view.zeroPoint().y, 0);
    view.repaint();
    EXPECT_EQ(corner(), ink);
}

TEST_F(CanvasObjectsSession, FollowingTheChainShowsAndSelectsTheOtherBox) {
    // After linking, frame_b follows frame_a in story_a.
    editor->apply("Link",
                  [](model::Publication& w) { model::linkFrames(w, "frame_a", "frame_b"); });
    view.zoomTo(2);
    editor->select({"frame_a"});
    view.scrollItemIntoView("frame_a");
    view.repaint();
    const auto inView = [&](const std::string& id) {
        // A box is in view when it stays 60 px from the top-left and 40 px from the bottom-right,
        // allowing for the rulers.
        const auto r = view.itemScreenRect(id);
        return r && r->left() >= 60 - 1e-6 && r->top() >= 60 - 1e-6 &&
               r->right() <= view.width() - 40 + 1e-6 && r->bottom() <= view.height() - 40 + 1e-6;
    };
    ASSERT_TRUE(inView("frame_a"));
    // The out-port of a linked box leads to the next box, on the next page.
    click(onPage(272, 172) + QPoint(-3, 0));
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"frame_b"});
    EXPECT_EQ(editor->view().activePage, 1);
    EXPECT_TRUE(inView("frame_b"));
    // -1 steps back along the chain to the previous box.
    EXPECT_EQ(view.selectNextFrameInChain(-1), std::optional<std::string>("frame_a"));
    EXPECT_EQ(editor->view().activePage, 0);
    EXPECT_EQ(editor->selection().itemIds, std::vector<std::string>{"frame_a"});
    EXPECT_TRUE(inView("frame_a"));
    EXPECT_FALSE(view.showFrame("no_such_frame"));
}

TEST_F(CanvasObjectsSession, EditingAMasterShowsAndEditsItsItemsInsteadOfThePage) {
    model::Item shape = model::newShape({100, 600, 150, 100});
    shape.id = "master_box";
    editor->apply("Master shape",
                  [&](model::Publication& w) { model::insertItem(w, "master_a", shape); });
    // A colour counts as blue when its blue part exceeds red by more than 60.
    const auto blue = [](QColor c) { return c.blue() > c.red() + 60; };
    editor->setView([](core::ViewState& v) { v.editingMasterId = "master_a"; });
    view.repaint();
    // While a master is edited, the view shows one placement, the master itself.
    ASSERT_EQ(view.viewport().placements().size(), 1u);
    EXPECT_TRUE(view.viewport().placements()[0].isMaster());
    QImage shot = view.grab().toImage();
    EXPECT_TRUE(blue(shot.pixelColor(onPage(175, 650))));
    // The page's own box isn't painted while the master is edited.
    EXPECT_EQ(shot.pixelColor(onPage(350, 490)), QColor(Qt::white)); // the page's own box
    // The master's box is selected and moved like any item; the page's stays.
    drag(onPage(175, 650), onPage(175, 650) + QPoint(40, 0));
    EXPECT_EQ(undoLabel(), "Move");
    const model::MasterPagePtr master = model::masterById(*editor->publication(), "master_a");
    ASSERT_TRUE(master && master->items.size() == 1);
    EXPECT_GT(master->items[0]->x, 100 + 30 / zoom());
    // Dragging the master's box leaves the page's box where it was.
    EXPECT_EQ(item("box")->x, 300);
    // Back on the page, the page's box shows over the master's.
    editor->setView([](core::ViewState& v) { v.editingMasterId.reset(); });
    view.repaint();
    EXPECT_FALSE(view.viewport().placements()[0].isMaster());
    shot = view.grab().toImage();
    EXPECT_TRUE(blue(shot.pixelColor(onPage(350, 490))));
}

} // namespace
} // namespace pagora::canvas
