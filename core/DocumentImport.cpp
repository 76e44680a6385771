#include "core/DocumentImport.h"

#include <exception>
#include <mutex>
#include <thread>

#include "core/ImportReportState.h"
#include "core/Log.h"
#include "core/PostImport.h"

namespace pagora::core {

namespace {

std::string quoted(const std::string& name) {
    return "\u201C" + name + "\u201D";
}

} // namespace

// What the worker thread and the interface thread share: the worker writes its outcome once
// under the lock; the interface thread reads it when `finished` says so.
struct DocumentImportFlow::Job {
    std::string name;
    import::CancelToken token;
    std::chrono::steady_clock::time_point deadline;
    std::mutex lock;
    bool finished = false;
    std::optional<ImportedDocument> result;
    std::optional<std::string> refused;
    // The work saw its token stop it (it reached the deadline before the poll did).
    bool stopped = false;
    bool crashed = false;

    // Runs the work and stores its outcome; nothing it throws leaves this function, so a fault
    // inside an importer settles the import instead of ending the program.
    void run(const ImportWork& work) {
        std::optional<ImportedDocument> outcome;
        std::optional<std::string> refusal;
        bool stop = false, crash = false;
        try {
            outcome = work(token);
        } catch (const ImportRefused& e) {
            refusal = e.what();
        } catch (const import::ImportStopped&) {
            stop = true;
        } catch (const std::bad_alloc&) {
            crash = true;
        } catch (...) {
            crash = true;
        }
        const std::lock_guard guard(lock);
        result = std::move(outcome);
        refused = std::move(refusal);
        stopped = stop;
        crashed = crash;
        finished = true;
    }

    bool isFinished() {
        const std::lock_guard guard(lock);
        return finished;
    }
};

DocumentImportFlow::~DocumentImportFlow() {
    // A worker still running sees the stop request at its next unit of work and ends; the window
    // waits for it, so that no thread runs on after the program's state is gone.
    if (job_) job_->token.cancel();
    if (timer_) p_.scheduler.cancel(*timer_);
    for (Worker& worker : workers_) {
        worker.job->token.cancel();
        if (worker.thread.joinable()) worker.thread.join();
    }
}

void DocumentImportFlow::reapWorkers() {
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.job->isFinished()) return false;
        if (worker.thread.joinable()) worker.thread.join();
        return true;
    });
}

bool DocumentImportFlow::start(const std::string& name, ImportWork work) {
    // 1. One import at a time.
    // 2. The busy text, then the worker: its outcome (result, refusal or crash) is stored in the
    //    shared job. When no thread can be made, the work runs here after a zero-delay timer.
    // 3. The interface thread polls the job until it finished, timed out or was cancelled.
    if (job_) {
        p_.notifier.notify("Please wait until the current import has finished.",
                           ToastKind::Warning);
        return false;
    }
    reapWorkers();
    auto job = std::make_shared<Job>();
    job->name = name;
    job->deadline = std::chrono::steady_clock::now() + p_.timeout;
    job->token.setDeadline(job->deadline);
    job_ = job;
    p_.ui.set([&name](UiState& s) { s.busy = "Importing " + quoted(name) + "\u2026"; });
    auto task = [job, work]() { job->run(work); };
    try {
        std::thread thread = p_.startWorker ? p_.startWorker(task) : std::thread(task);
        workers_.push_back({job, std::move(thread)});
    } catch (const std::exception&) {
        logLine("[pagora] import worker unavailable; importing on the main thread");
        pendingWork_ = std::move(work);
        timer_ = p_.scheduler.schedule(std::chrono::milliseconds(0), [this] { runOnThisThread(); });
        return true;
    }
    timer_ = p_.scheduler.schedule(p_.pollInterval, [this] { poll(); });
    return true;
}

void DocumentImportFlow::runOnThisThread() {
    timer_.reset();
    ImportWork work = std::move(pendingWork_);
    pendingWork_ = nullptr;
    if (!job_ || !work) return;
    job_->run(work);
    poll();
}

void DocumentImportFlow::cancel() {
    if (!job_) return;
    job_->token.cancel();
    const std::string name = job_->name;
    job_.reset();
    pendingWork_ = nullptr;
    if (timer_) p_.scheduler.cancel(*timer_);
    timer_.reset();
    reapWorkers();
    p_.ui.set([](UiState& s) { s.busy.reset(); });
    p_.notifier.notify("Import of " + quoted(name) + " was cancelled.", ToastKind::Info);
}

void DocumentImportFlow::poll() {
    timer_.reset();
    if (!job_) return;
    bool finished = false;
    {
        const std::lock_guard guard(job_->lock);
        finished = job_->finished;
    }
    bool stopped = false;
    if (finished) {
        const std::lock_guard guard(job_->lock);
        stopped = job_->stopped;
    }
    if (finished && !stopped) {
        settle();
        return;
    }
    // A worker stops itself at the deadline; either way the time-out is what the user learns.
    if (stopped || std::chrono::steady_clock::now() >= job_->deadline) {
        job_->token.cancel();
        const std::string name = job_->name;
        job_.reset();
        reapWorkers();
        logLine("[pagora] import failed");
        p_.ui.set([](UiState& s) { s.busy.reset(); });
        p_.notifier.notify("Importing " + quoted(name) + " took too long and was stopped.",
                           ToastKind::Error);
        return;
    }
    timer_ = p_.scheduler.schedule(p_.pollInterval, [this] { poll(); });
}

void DocumentImportFlow::settle() {
    std::shared_ptr<Job> job = std::move(job_);
    reapWorkers();
    const std::string& name = job->name;
    p_.ui.set([](UiState& s) { s.busy.reset(); });
    if (!job->result) {
        logLine("[pagora] import failed");
        p_.notifier.notify(job->refused ? *job->refused
                                        : "Importing " + quoted(name) +
                                              " stopped unexpectedly (the file may be too large or "
                                              "damaged).",
                           ToastKind::Error);
        return;
    }
    ImportedDocument& imported = *job->result;
    if (p_.fonts) addFontEntries(imported.report, imported.publication, *p_.fonts);
    if (!imported.inlineObjects.empty() && p_.layout) {
        InlinePlacementResult placed =
            placeInlineObjects(std::move(imported.publication), imported.inlineObjects, p_.layout);
        imported.publication = std::move(placed.publication);
        addInlineEntries(imported.report, placed.placements);
    }
    const int pages = static_cast<int>(imported.publication.pages.size());
    p_.editor.replaceDocument(std::make_shared<const model::Publication>(imported.publication),
                              std::move(imported.assets), std::nullopt);
    // The publication has no file yet: it is unsaved, and is named after the imported file.
    p_.editor.markUnsaved();
    const std::size_t dot = name.find_last_of('.');
    const std::string untitled = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    p_.ui.set([&untitled](UiState& s) {
        s.saveTarget.reset();
        s.untitledName = untitled;
    });
    const bool losses = std::any_of(
        imported.report.entries.begin(), imported.report.entries.end(),
        [](const import::ReportEntry& e) { return e.severity != import::ReportSeverity::Info; });
    lastReport_ = imported.report;
    // The report stays offered while the imported publication is the open one.
    model::Json shown = importReportJson(imported.report, pages);
    shown["docId"] = p_.editor.publication()->id;
    p_.ui.set([&shown](UiState& s) { s.importReport = std::move(shown); });
    if (!losses) {
        p_.notifier.notify(import::importSuccessSentence(pages, name), ToastKind::Success);
        return;
    }
    p_.ui.showDialog("importReport", model::Json::object(), {});
}

} // namespace pagora::core
