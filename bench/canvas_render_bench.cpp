// The canvas's frames on a 1440 × 920 viewport (QT_QPA_PLATFORM=offscreen): each figure is also
// reported as a ratio to a full-viewport image blit timed in the same run (counter "blits").
//   1. BM_FullViewportBlit: the baseline, one 1440 × 920 image drawn over another;
//   2. BM_OverlayFrame: a frame whose pages are cached — the content image blitted, then guides,
//      margins, frame edges, ports and rulers (goal: 2 ms at device pixel ratio 1, 5 ms at 2);
//   3. BM_ContentFrame: a frame that repaints the pages of a dense text page of the 100-page book
//      (scenes and glyph outlines already cached, as after the first frame): zoom 1 (goal 12 ms), a
//      two-page spread at 0.25 (20 ms), zoom 8 (10 ms); twice the time is allowed at ratio 2;
//   4. BM_KeystrokeToFrame: one letter typed in the middle of the book as a key event to the
//      canvas's text input, then a painted frame (layout, scene and paint; goal: median 16 ms,
//      95th percentile 33 ms);
//   5. BM_PasteToFrame: 1,000 copied paragraphs pasted at the caret in the middle of the book,
//      then a painted frame (goal: 200 ms);
//   6. BM_DragPictureFrame: a picture frame with text wrap dragged across a dense page of the
//      book, each pointer move followed by a painted frame (goal: median 16 ms per move).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchBook.h"
#include "BenchSupport.h"
#include "canvas/CanvasView.h"
#include "canvas/TextSink.h"
#include "core/Clipboard.h"
#include "core/EngineServices.h"
#include "model/ItemOperations.h"
#include "model/NewRecords.h"
#include "model/Structure.h"
#include "text/TypesetEngine.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace pagora;

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 920;

QApplication& application() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "canvas_render_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

QImage viewportImage(double dpr) {
    QImage image(static_cast<int>(kWidth * dpr), static_cast<int>(kHeight * dpr),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    return image;
}

// Milliseconds of one full-viewport blit, timed over 200 blits.
double blitMilliseconds(double dpr) {
    const QImage source = viewportImage(dpr);
    QImage target = viewportImage(dpr);
    QPainter painter(&target);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i)
        painter.drawImage(QPointF(0, 0), source);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count() / 200;
}

// Reports the mean frame time in ms and as a multiple of the blit.
void reportRatio(benchmark::State& state, double totalMs, double dpr) {
    const double frame = totalMs / static_cast<double>(state.iterations());
    state.counters["ms"] = frame;
    state.counters["blits"] = frame / blitMilliseconds(dpr);
}

// The book shown in a canvas of the viewport's size, laid out with the shipped fonts and its
// hyphenation patterns, at the page in the middle of the book.
struct Canvas {
    std::shared_ptr<core::Editor> editor;
    std::unique_ptr<canvas::CanvasView> view;

    Canvas() {
        application();
        text::HbFontRegistry& registry = bench::bundledRegistry();
        auto services = std::make_shared<core::EngineServices>(registry);
        editor = std::make_shared<core::Editor>(bench::book().publication, services);
        view = std::make_unique<canvas::CanvasView>();
        view->resize(kWidth, kHeight);
        view->setEditor(editor, std::shared_ptr<const text::HbFontRegistry>(
                                    &registry, [](const text::HbFontRegistry*) {}));
        view->show();
        QApplication::processEvents();
        editor->setActivePage(bench::kPages / 2);
    }

    // Paints one frame into `target`; its time in ms.
    double paintFrame(QImage& target, double dpr) const {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&target);
        view->paintFrame(painter, dpr);
        painter.end();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }
};

void BM_FullViewportBlit(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    const QImage source = viewportImage(dpr);
    QImage target = viewportImage(dpr);
    QPainter painter(&target);
    for (auto _ : state)
        painter.drawImage(QPointF(0, 0), source);
}
BENCHMARK(BM_FullViewportBlit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_OverlayFrame(benchmark::State& state) {
    const double dpr = static_cast<double>(state.range(0));
    Canvas canvas;
    canvas.view->zoomTo(1);
    QImage target = viewportImage(dpr);
    {
        QPainter painter(&target);
        canvas.view->paintFrame(painter, dpr);
    }
    const auto renders = canvas.view->contentRenders();
    double total = 0;
    for (auto _ : state) {
        total += canvas.paintFrame(target, dpr);
    }
    if (canvas.view->contentRenders() != renders) state.SkipWithError("the pages were repainted");
    reportRatio(state, total, dpr);
}
BENCHMARK(BM_OverlayFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Arguments: zoom × 100, two-page view (0 or 1), device pixel ratio.
void BM_ContentFrame(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0)) / 100;
    const bool spread = state.range(1) != 0;
    const double dpr = static_cast<double>(state.range(2));
    Canvas canvas;
    canvas.editor->setView([spread](core::ViewState& view) {
        view.spread = spread ? core::SpreadMode::TwoPage : core::SpreadMode::Single;
    });
    canvas.view->zoomTo(zoom);
    QImage target = viewportImage(dpr);
    {
        QPainter painter(&target);
        canvas.view->paintFrame(painter, dpr); // layout, scenes and glyph outlines made once
    }
    const auto before = canvas.view->contentRenders();
    double total = 0;
    for (auto _ : state) {
        canvas.view->invalidateContent();
        total += canvas.paintFrame(target, dpr);
    }
    if (canvas.view->contentRenders() - before != static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("a frame did not repaint the pages");
    reportRatio(state, total, dpr);
}
BENCHMARK(BM_ContentFrame)
    ->Args({100, 0, 1})
    ->Args({25, 1, 1})
    ->Args({800, 0, 1})
    ->Args({100, 0, 2})
    ->Args({25, 1, 2})
    ->Args({800, 0, 2})
    ->Unit(benchmark::kMillisecond);

// The canvas at zoom 1 with its first frame painted into `target`; the frame on the middle page.
std::string paintedAtMiddle(Canvas& canvas, QImage& target) {
    canvas.view->zoomTo(1);
    QPainter painter(&target);
    canvas.view->paintFrame(painter, 1);
    return "frame_" + std::to_string(bench::kPages / 2);
}

void BM_KeystrokeToFrame(benchmark::State& state) {
    Canvas canvas;
    QImage target = viewportImage(1);
    // The caret in the middle of the page shown.
    const std::string frame = paintedAtMiddle(canvas, target);
    canvas.editor->beginTextEdit(frame, model::TextPosition{bench::book().paragraphs / 2, 3});
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
        QApplication::sendEvent(canvas.view->textSink(), &key);
        canvas.paintFrame(target, 1);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    const double blit = blitMilliseconds(1);
    state.counters["median_blits"] = times[times.size() / 2] / blit;
    state.counters["p95_blits"] = times[std::min(times.size() - 1, times.size() * 95 / 100)] / blit;
}
BENCHMARK(BM_KeystrokeToFrame)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PasteToFrame(benchmark::State& state) {
    Canvas canvas;
    QImage target = viewportImage(1);
    const std::string frame = paintedAtMiddle(canvas, target);
    const int middle = bench::book().paragraphs / 2;
    // 1,000 paragraphs copied from the book itself (its paragraphs repeated as needed).
    canvas.editor->beginTextEdit(frame, model::TextPosition{middle, 0});
    canvas.editor->selectAllText();
    auto payload = core::copySelection(*canvas.editor);
    if (!payload || payload->paragraphs.empty()) {
        state.SkipWithError("nothing to copy");
        return;
    }
    const std::vector<model::Paragraph> book = payload->paragraphs;
    payload->paragraphs.clear();
    while (payload->paragraphs.size() < 1000)
        payload->paragraphs.push_back(book[payload->paragraphs.size() % book.size()]);
    double total = 0;
    for (auto _ : state) {
        canvas.editor->setTextSelection(model::TextPosition{middle, 3});
        const auto start = std::chrono::steady_clock::now();
        core::pastePayload(*canvas.editor, *payload);
        canvas.paintFrame(target, 1);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        state.PauseTiming();
        canvas.editor->undo();
        canvas.paintFrame(target, 1);
        state.ResumeTiming();
    }
    state.counters["ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PasteToFrame)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_DragPictureFrame(benchmark::State& state) {
    Canvas canvas;
    QImage target = viewportImage(1);
    paintedAtMiddle(canvas, target);
    // A picture frame with square wrap over the middle of the page's text, selected.
    const int page = bench::kPages / 2;
    model::Item picture = model::newImageFrame({150, 250, 160, 120}, std::nullopt);
    picture.wrap.mode = model::WrapMode::Box;
    picture.wrap.offset = 6;
    const std::string id = picture.id;
    const std::string pageId = canvas.editor->publication()->pages[page]->id;
    canvas.editor->apply("Insert",
                         [&](model::Publication& p) { model::insertItem(p, pageId, picture); });
    canvas.editor->select({id});
    {
        QPainter painter(&target);
        canvas.view->paintFrame(painter, 1);
    }
    const canvas::PagePlacement& placement = canvas.view->viewport().placements().at(0);
    const model::Point centre = canvas.view->viewport().pageToView({230, 310}, placement);
    const QPointF start(centre.x, centre.y);
    QMouseEvent press(QEvent::MouseButtonPress, start, canvas.view->mapToGlobal(start),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view.get(), &press);
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        ++step;
        const QPointF at = start + QPointF(4 + (step % 60) * 3, (step % 40) * 2);
        const auto begin = std::chrono::steady_clock::now();
        QMouseEvent move(QEvent::MouseMove, at, canvas.view->mapToGlobal(at), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.view.get(), &move);
        canvas.paintFrame(target, 1);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
                .count());
    }
    const QPointF end = start + QPointF(40, 20);
    QMouseEvent release(QEvent::MouseButtonRelease, end, canvas.view->mapToGlobal(end),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas.view.get(), &release);
    // The drag was a real move: the release committed it.
    const model::ItemPtr moved = model::itemById(*canvas.editor->publication(), id);
    if (!moved || moved->x == 150) state.SkipWithError("the frame was not dragged");
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p95_ms"] = times[std::min(times.size() - 1, times.size() * 95 / 100)];
}
BENCHMARK(BM_DragPictureFrame)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace
