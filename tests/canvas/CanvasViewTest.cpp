// The canvas widget offscreen under real input events: a publication appears fitted, Ctrl+wheel
// zooms about the pointer, Space with a drag pans, and pointer moves repaint only the overlays.
#include <gtest/gtest.h>

#include <memory>

#include "CanvasTestSupport.h"
#include "PdfTestSupport.h"
#include "canvas/CanvasView.h"
#include "core/EngineServices.h"
#include "model/NewPublication.h"
#include "model/PageOperations.h"

#include <QTest>
#include <QWheelEvent>

namespace pagora::canvas {
namespace {

// Each test starts from a fresh fixture: a three-page US Letter publication wrapped in an Editor,
// shown in an 800 × 600 CanvasView that the tests observe through view.viewport() and
// editor->view().
class CanvasViewTest : public ::testing::Test {
protected:
    // Runs once before any fixture object is built, so the QApplication exists by the time the
    // CanvasView member is constructed.
    static void SetUpTestSuite() { testing::ensureApplication(); }

    CanvasViewTest() {
        model::NewPublicationOptions options;
        options.pageCount = 3;
        options.paperId = "us-letter";
        options.locale = "en-US";
        // The shipped registry belongs to the output test support, so the no-op deleter lets the
        // shared_ptr point at it without ever deleting it.
        registry = std::shared_ptr<const text::HbFontRegistry>(&output::testing::shippedRegistry(),
                                                               [](const text::HbFontRegistry*) {});
        editor = std::make_shared<core::Editor>(
            std::make_shared<const model::Publication>(model::newPublication(options)),
            std::make_shared<core::EngineServices>(*registry));
        // APublicationAppearsFitted rebuilds its expected viewport from this same 800 × 600 size.
        view.resize(800, 600);
        view.setEditor(editor, registry);
        view.show();
        // Waiting for exposure and then forcing a paint gives the view its first content render,
        // which PointerMovesRepaintOverlaysOnly requires to be above zero.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.repaint();
    }

    // Sends a wheel event with only an angle delta (no pixel delta, no scroll phase, not
    // inverted), then repaints synchronously so that any page render it causes is already counted
    // when the call returns.
    void wheel(QPointF at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
        view.repaint();
    }

    std::shared_ptr<const text::HbFontRegistry> registry;
    std::shared_ptr<core::Editor> editor;
    CanvasView view;
};

TEST_F(CanvasViewTest, APublicationAppearsFitted) {
    CanvasViewport expected;
    expected.setSize(800, 600);
    // Copies the view's own placements, so the expected viewport fits exactly the same pages at
    // the same size.
    expected.setPlacements(view.viewport().placements());
    expected.fit(FitMode::Page);
    EXPECT_DOUBLE_EQ(view.viewport().zoom(), expected.zoom());
    EXPECT_DOUBLE_EQ(view.viewport().scrollX(), expected.scrollX());
    EXPECT_DOUBLE_EQ(view.viewport().scrollY(), expected.scrollY());
    EXPECT_DOUBLE_EQ(editor->view().zoom, expected.zoom());
    // Another publication is fitted again after the user zoomed in.
    view.zoomTo(3);
    model::NewPublicationOptions options;
    options.paperId = "iso-a5";
    editor->newDocument(options);
    expected.setPlacements(view.viewport().placements());
    expected.fit(FitMode::Page);
    EXPECT_DOUBLE_EQ(view.viewport().zoom(), expected.zoom());
    // A5 is 148 mm wide, which is 148 × 72 / 25.4 ≈ 419.53 points.
    EXPECT_NEAR(view.viewport().placements().at(0).width, 419.53, 0.01);
}

TEST_F(CanvasViewTest, AnEditKeepsTheZoomAndTheScroll) {
    view.zoomTo(2.5);
    view.scrollBy(-120, 300);
    const double x = view.viewport().scrollX(), y = view.viewport().scrollY();
    // An edit through apply and a change of active page, unlike newDocument, must leave both the
    // zoom and the scroll exactly as they were.
    editor->apply("Guide", [](model::Publication& w) {
        model::addGuide(w, w.pages[0]->id,
                        model::Guide{model::GuideAxis::X, 100, model::Json::object()});
    });
    editor->setActivePage(0);
    EXPECT_DOUBLE_EQ(view.viewport().zoom(), 2.5);
    EXPECT_DOUBLE_EQ(view.viewport().scrollX(), x);
    EXPECT_DOUBLE_EQ(view.viewport().scrollY(), y);
}

TEST_F(CanvasViewTest, CtrlWheelZoomsAboutThePointer) {
    const PagePlacement page = view.viewport().placements().at(0);
    for (const QPointF at : {QPointF(400, 300), QPointF(250, 180), QPointF(600, 450)}) {
        const double before = view.viewport().zoom();
        // The page point under the pointer is taken before each zoom; after the zoom the same
        // pixel must map back to it.
        const model::Point under = view.viewport().viewToPage({at.x(), at.y()}, page);
        wheel(at, QPoint(0, 120), Qt::ControlModifier);
        EXPECT_GT(view.viewport().zoom(), before);
        const model::Point after = view.viewport().viewToPage({at.x(), at.y()}, page);
        EXPECT_NEAR(after.x, under.x, 1e-6);
        EXPECT_NEAR(after.y, under.y, 1e-6);
    }
    // The editor's stored view zoom is kept in step with the widget's viewport.
    EXPECT_DOUBLE_EQ(editor->view().zoom, view.viewport().zoom());
    // Without Ctrl the wheel scrolls.
    const double zoom = view.viewport().zoom(), y = view.viewport().scrollY();
    // One notch downward (-120 eighths of a degree) scrolls 48 px, the same amount as three 16 px
    // lines in CanvasViewportTest.
    wheel(QPointF(400, 300), QPoint(0, -120), Qt::NoModifier);
    EXPECT_EQ(view.viewport().zoom(), zoom);
    EXPECT_DOUBLE_EQ(view.viewport().scrollY(), y + 48);
}

TEST_F(CanvasViewTest, SpaceDragPans) {
    // At zoom 2 the 50 × 30 px pan below is not cut short by the scroll limits.
    view.zoomTo(2);
    view.repaint();
    // Key events reach only the focused widget, so Space would otherwise never arrive.
    view.setFocus();
    const double x = view.viewport().scrollX(), y = view.viewport().scrollY();
    // Pressing Space alone, before any button goes down, already shows the open hand.
    QTest::keyPress(&view, Qt::Key_Space);
    EXPECT_EQ(view.cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(&view, QPoint(350, 270));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(350, 270));
    QTest::keyRelease(&view, Qt::Key_Space);
    // The pointer moved by (-50, -30), so the scroll moves by (+50, +30) and the content follows
    // the hand.
    EXPECT_DOUBLE_EQ(view.viewport().scrollX(), x + 50);
    EXPECT_DOUBLE_EQ(view.viewport().scrollY(), y + 30);
    // A plain drag without Space does not pan.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QTest::mouseMove(&view, QPoint(300, 200));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 200));
    EXPECT_DOUBLE_EQ(view.viewport().scrollX(), x + 50);
}

TEST_F(CanvasViewTest, PointerMovesRepaintOverlaysOnly) {
    // contentRenders counts page renders; the fixture's initial paint makes it at least 1.
    const std::uint64_t renders = view.contentRenders();
    ASSERT_GT(renders, 0u);
    // Moves over the pages and near the rulers ((10, 300) and (5, 5)) still must not render the
    // pages again.
    for (const QPoint at : {QPoint(100, 100), QPoint(300, 200), QPoint(10, 300), QPoint(5, 5)}) {
        QTest::mouseMove(&view, at);
        view.repaint();
    }
    // The ruler marks follow the pointer: the overlay changed while the pages were not repainted.
    const QImage withPointer = view.grab().toImage();
    QTest::mouseMove(&view, QPoint(500, 400));
    view.repaint();
    // The ruler marks moved with the pointer, so the picture changes while the page render count
    // stays the same.
    EXPECT_NE(view.grab().toImage(), withPointer);
    EXPECT_EQ(view.contentRenders(), renders);
    // A zoom does repaint the pages.
    wheel(QPointF(400, 300), QPoint(0, 120), Qt::ControlModifier);
    // A single Ctrl+wheel notch causes exactly one new page render.
    EXPECT_EQ(view.contentRenders(), renders + 1);
    // The new render was made at the widget's current device pixel ratio.
    EXPECT_DOUBLE_EQ(view.lastDevicePixelRatio(), view.devicePixelRatioF());
}

} // namespace
} // namespace pagora::canvas
