// The document import flow with real worker threads and a hand-driven clock: a result replaces
// the publication, a refusal and a crash become error toasts, a second import waits, a cancel
// and a time-out stop the worker through its token and leave the open publication alone.
#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>

#include "core/DocumentImport.h"
#include "core/ImportReportState.h"
#include "core/Log.h"
#include "model/NewPublication.h"

namespace pagora::core {
namespace {

using namespace std::chrono_literals;

// Members are built in declaration order, so flow comes last, after the editor, store, notifier
// and clock it uses. It is also destroyed first, so its destructor can wait for a worker while
// those still exist.
struct ImportFixture {
    // starter defaults to empty; a test passes one to replace how the worker thread is started.
    // The 1000 ms given here is what the time-out test runs past.
    explicit ImportFixture(WorkerStarter starter = {})
        : flow{{editor, ui, notifier, clock, nullptr, {}, 1000ms, 20ms, std::move(starter)}} {}

    ManualScheduler clock;
    UiStore ui;
    Notifier notifier{ui, clock};
    Editor editor{std::make_shared<const model::Publication>(model::newPublication({}))};
    DocumentImportFlow flow;

    // Advances the clock until the flow settles (the worker runs on its own thread).
    void settle() {
        // Each turn moves the manual clock 20 ms and sleeps 1 ms so the worker thread gets to run.
        // 5000 turns add up to 100 s of clock time, far past the 1000 ms the flow is given, so
        // even work that never finishes ends here.
        for (int i = 0; i < 5000 && flow.running(); ++i) {
            clock.advance(20ms);
            std::this_thread::sleep_for(1ms);
        }
        // Inside a void helper this ASSERT returns only from settle, not from the test.
        ASSERT_FALSE(flow.running());
    }
    std::string lastToast() const {
        // Gives an empty string when no toast has been shown; lastKind has no such check and needs
        // a toast to exist.
        return ui.get().toasts.empty() ? std::string() : ui.get().toasts.back().text;
    }
    ToastKind lastKind() const { return ui.get().toasts.back().kind; }
};

// Builds a three-page result titled "Imported"; entries become the losses in its import report.
ImportedDocument threePages(std::vector<import::ReportEntry> entries = {}) {
    model::NewPublicationOptions options;
    options.pageCount = 3;
    options.title = "Imported";
    return {model::newPublication(options), {}, {{"news.pub", "2002+"}, std::move(entries)}, {}};
}

TEST(DocumentImport, AResultReplacesThePublicationAndIsAnnounced) {
    ImportFixture f;
    ASSERT_TRUE(f.flow.start("news.pub", [](const import::CancelToken&) { return threePages(); }));
    // The busy text is set as soon as start returns, before the worker has finished.
    EXPECT_EQ(f.ui.get().busy, "Importing \u201Cnews.pub\u201D\u2026");
    f.settle();
    EXPECT_EQ(f.editor.publication()->meta.title, "Imported");
    EXPECT_EQ(f.editor.publication()->pages.size(), 3u);
    // The imported publication counts as unsaved, and its untitled name is the file name without
    // its extension.
    EXPECT_TRUE(f.editor.dirty());
    EXPECT_EQ(f.ui.get().untitledName, "news");
    EXPECT_FALSE(f.ui.get().busy);
    EXPECT_EQ(f.lastToast(), "Imported 3 pages from \u201Cnews.pub\u201D.");
    EXPECT_EQ(f.lastKind(), ToastKind::Success);
}

TEST(DocumentImport, LossesOpenTheReportWhichStaysWithTheImportedPublication) {
    ImportFixture f;
    f.flow.start("news.pub", [](const import::CancelToken&) {
        // One approximated entry is enough to open the report dialog once the import settles.
        return threePages({{import::ReportSeverity::Approx, "table.basic", "Tables.", {0}, 1}});
    });
    f.settle();
    ASSERT_TRUE(f.ui.get().dialog);
    EXPECT_EQ(f.ui.get().dialog->id, "importReport");
    ASSERT_TRUE(f.flow.lastReport());
    EXPECT_EQ(f.flow.lastReport()->entries.size(), 1u);
    // The report is kept as JSON in the interface store and tied to the publication it came with.
    const model::Json& stored = f.ui.get().importReport;
    const auto shown = importReportFromJson(stored);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pageCount, 3);
    EXPECT_EQ(shown->report.entries.size(), 1u);
    EXPECT_TRUE(importReportOffered(stored, f.editor.publication()->id));
    // Another publication takes the report's offer away.
    f.editor.newDocument();
    EXPECT_FALSE(importReportOffered(stored, f.editor.publication()->id));
}

TEST(DocumentImport, FailuresKeepTheOpenPublication) {
    struct Case {
        ImportWork work;
        std::string toast;
    } cases[] = {
        {[](const import::CancelToken&) -> ImportedDocument {
             throw ImportRefused("\u201Cold.pub\u201D isn't a Microsoft Publisher file.");
         },
         "\u201Cold.pub\u201D isn't a Microsoft Publisher file."},
        {[](const import::CancelToken&) -> ImportedDocument { throw std::bad_alloc(); },
         "Importing \u201Cold.pub\u201D stopped unexpectedly (the file may be too large or "
         "damaged)."},
    };
    for (Case& c : cases) {
        ImportFixture f;
        std::vector<std::string> log;
        // Log lines are captured for each case, and the previous sink is put back once the flow
        // has settled.
        const LogSink previous =
            setLogSink([&log](const std::string& line) { log.push_back(line); });
        const auto id = f.editor.publication()->id;
        f.flow.start("old.pub", c.work);
        f.settle();
        setLogSink(previous);
        // Either way the open publication keeps its id, and exactly one log line records the
        // failure.
        EXPECT_EQ(f.editor.publication()->id, id);
        EXPECT_EQ(f.lastToast(), c.toast);
        EXPECT_EQ(f.lastKind(), ToastKind::Error);
        EXPECT_EQ(log, std::vector<std::string>{"[pagora] import failed"});
        EXPECT_FALSE(f.ui.get().busy);
    }
}

TEST(DocumentImport, WithoutAWorkerTheImportRunsOnTheInterfaceThread) {
    // A starter that throws, as when no thread can be made, makes the flow run the work on the
    // calling thread instead.
    ImportFixture f([](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    std::vector<std::string> log;
    const LogSink previous = setLogSink([&log](const std::string& line) { log.push_back(line); });
    std::thread::id ranOn;
    ASSERT_TRUE(f.flow.start("news.pub", [&ranOn](const import::CancelToken&) {
        ranOn = std::this_thread::get_id();
        return threePages();
    }));
    // The busy state is shown before the work starts, one timer turn later.
    EXPECT_EQ(f.ui.get().busy, "Importing \u201Cnews.pub\u201D\u2026");
    // The work has not run yet: ranOn still holds a default-constructed id.
    EXPECT_EQ(ranOn, std::thread::id());
    // Advancing the clock by zero runs the pending timer turn, and the work runs then, on this
    // thread.
    f.clock.advance(0ms);
    setLogSink(previous);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(f.flow.running());
    EXPECT_EQ(f.editor.publication()->meta.title, "Imported");
    EXPECT_EQ(f.lastToast(), "Imported 3 pages from \u201Cnews.pub\u201D.");
    EXPECT_EQ(log, std::vector<std::string>{
                       "[pagora] import worker unavailable; importing on the main thread"});

    // A fault of the work on this thread settles the import too.
    ASSERT_TRUE(f.flow.start("bad.pub", [](const import::CancelToken&) -> ImportedDocument {
        throw std::runtime_error("index out of range");
    }));
    f.clock.advance(0ms);
    EXPECT_FALSE(f.flow.running());
    EXPECT_EQ(f.lastToast(), "Importing \u201Cbad.pub\u201D stopped unexpectedly (the file may "
                             "be too large or damaged).");
}

// A worker that runs until its token asks it to stop, as the importer's budget does.
ImportWork untilStopped(std::shared_ptr<std::atomic<bool>> stopped) {
    // The loop polls the token every millisecond. The flag is set before ImportStopped is thrown,
    // so a test can tell the worker has left its loop.
    return [stopped](const import::CancelToken& token) -> ImportedDocument {
        while (!token.stopRequested())
            std::this_thread::sleep_for(1ms);
        *stopped = true;
        throw import::ImportStopped();
    };
}

TEST(DocumentImport, ASecondImportWaitsAndACancelStopsTheWorker) {
    ImportFixture f;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    ASSERT_TRUE(f.flow.start("big.pub", untilStopped(stopped)));
    // While one import runs, a second start is refused with a toast, and its work never starts.
    EXPECT_FALSE(f.flow.start("other.pub", untilStopped(stopped)));
    EXPECT_EQ(f.lastToast(), "Please wait until the current import has finished.");
    // cancel settles the flow at once with an Info toast. The worker learns of it only through its
    // token, so the test waits up to about two seconds for the flag.
    f.flow.cancel();
    EXPECT_FALSE(f.flow.running());
    EXPECT_EQ(f.lastToast(), "Import of \u201Cbig.pub\u201D was cancelled.");
    EXPECT_EQ(f.lastKind(), ToastKind::Info);
    for (int i = 0; i < 2000 && !*stopped; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*stopped);
}

TEST(DocumentImport, ClosingTheWindowCancelsAndJoinsTheWorker) {
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    {
        // Leaving this scope destroys the fixture, and the flow goes first.
        ImportFixture f;
        ASSERT_TRUE(f.flow.start("big.pub", untilStopped(stopped)));
        // A short pause lets the worker enter its loop; it must not have stopped yet.
        std::this_thread::sleep_for(5ms);
        EXPECT_FALSE(*stopped);
    }
    // The flow's destructor waited for the worker: it has already returned.
    EXPECT_TRUE(*stopped);
}

TEST(DocumentImport, ATimeOutStopsTheWorker) {
    ImportFixture f;
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    const auto id = f.editor.publication()->id;
    f.flow.start("slow.pub", untilStopped(stopped));
    // settle drives the clock past the flow's 1000 ms, which stops the work and reports the
    // time-out.
    f.settle();
    EXPECT_EQ(f.lastToast(), "Importing \u201Cslow.pub\u201D took too long and was stopped.");
    EXPECT_EQ(f.editor.publication()->id, id);
    for (int i = 0; i < 2000 && !*stopped; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(*stopped);
}

} // namespace
} // namespace pagora::core
