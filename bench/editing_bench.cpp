// Typing into long stories through the editor: the cost of one keystroke (apply, change lists
// and history) must not grow with the story, and coalesced typing must keep change lists only.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "core/Editor.h"
#include "model/ItemOperations.h"
#include "model/NewPublication.h"
#include "model/NewRecords.h"

using namespace pagora;

namespace {

// A publication with one text frame showing a story of `paragraphs` paragraphs.
std::unique_ptr<core::Editor> editorWithStory(int paragraphs) {
    std::u16string text;
    for (int i = 0; i < paragraphs; ++i) {
        text += u"The quick brown fox jumps over the lazy dog, paragraph ";
        text += static_cast<char16_t>(u'0' + i % 10);
        if (i + 1 < paragraphs) text += u'\n';
    }
    model::Publication publication = model::newPublication({});
    const std::string pageId = publication.pages[0]->id;
    model::Item frame = model::newTextFrame({36, 36, 300, 500}, "");
    const std::string frameId = frame.id;
    model::insertTextFrameWithStory(publication, pageId, frame, model::newStory(text));
    auto editor =
        std::make_unique<core::Editor>(std::make_shared<const model::Publication>(publication));
    editor->beginTextEdit(frameId, model::TextPosition{paragraphs / 2, 10});
    return editor;
}

// One keystroke in the middle of the story. Keystrokes follow each other within the coalescing
// window, as in real typing, so they merge into one history step.
void BM_Keystroke(benchmark::State& state) {
    auto editor = editorWithStory(static_cast<int>(state.range(0)));
    int typed = 0;
    for (auto _ : state) {
        editor->typeText(u"a");
        // Keep paragraphs short: start again from the unedited story every few thousand keys.
        if (++typed == 4000) {
            state.PauseTiming();
            editor = editorWithStory(static_cast<int>(state.range(0)));
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Keystroke)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Heap growth per coalesced keystroke over 10,000 keystrokes: change lists only, never copies
// of the publication.
void BM_CoalescedTypingMemory(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto editor = editorWithStory(static_cast<int>(state.range(0)));
        const size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i)
            editor->typeText(u"a");
        state.PauseTiming();
        const size_t after = mallinfo2().uordblks;
        state.counters["bytes_per_step"] = benchmark::Counter(double(after - before) / 10000.0);
        state.counters["history_steps"] = double(editor->history().undoCount());
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoalescedTypingMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
