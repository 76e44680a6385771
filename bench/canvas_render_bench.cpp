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
//      then a painted frame (goal: 200 ms).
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
#include "text/TypesetEngine.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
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

void BM_KeystrokeToFrame(benchmark::State& state) {
    Canvas canvas;
    canvas.view->zoomTo(1);
    QImage target = viewportImage(1);
    {
        QPainter painter(&target);
        canvas.view->paintFrame(painter, 1);
    }
    // The caret in the middle of the page shown.
    const std::string frame = "frame_" + std::to_string(bench::kPages / 2);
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
    canvas.view->zoomTo(1);
    QImage target = viewportImage(1);
    {
        QPainter painter(&target);
        canvas.view->paintFrame(painter, 1);
    }
    const std::string frame = "frame_" + std::to_string(bench::kPages / 2);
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

} // namespace
