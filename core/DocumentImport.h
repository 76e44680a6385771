#pragma once
// Importing a foreign document (a Publisher file) as the new publication: the importer runs on
// its own thread under a time limit and can be cancelled; its result comes back on the interface
// thread, replaces the open publication and is announced by a toast, or by the import report
// when something was dropped or approximated.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/AssetStore.h"
#include "core/Editor.h"
#include "core/InlinePlacement.h"
#include "core/Notifications.h"
#include "core/Scheduler.h"
#include "core/UiState.h"
#include "import/CancelToken.h"
#include "import/ImportReport.h"
#include "model/Publication.h"
#include "text/HbFontRegistry.h"

namespace pagora::core {

struct ImportedDocument {
    model::Publication publication;
    AssetStore assets;
    import::ImportReport report;
    // Objects that sat inline in text, moved to their text once it is laid out.
    std::vector<import::InlineObjectRequest> inlineObjects;
};

// A failure whose message is shown to the user as it is (a file of the wrong kind or version).
class ImportRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The importer: reads the bytes it was given, polling the token; throws ImportRefused for a file
// it does not take, anything else for a failure.
using ImportWork = std::function<ImportedDocument(const import::CancelToken&)>;

// The import time limit.
inline constexpr std::chrono::milliseconds kImportTimeout{60000};

// Starts a thread running the task; throws (std::system_error, std::bad_alloc) when no thread
// can be made.
using WorkerStarter = std::function<std::thread(std::function<void()>)>;

class DocumentImportFlow {
public:
    struct Parts {
        Editor& editor;
        UiStore& ui;
        Notifier& notifier;
        Scheduler& scheduler;
        // Adds the substituted fonts to the report; may be null.
        text::HbFontRegistry* fonts = nullptr;
        // Lays out the imported publication to place the objects inline in its text; may be
        // empty, which leaves them at the top-left of their text boxes.
        PublicationLayout layout{};
        std::chrono::milliseconds timeout = kImportTimeout;
        // How often the interface thread looks for the result.
        std::chrono::milliseconds pollInterval{20};
        // Makes the worker thread; empty: a plain std::thread.
        WorkerStarter startWorker{};
    };

    explicit DocumentImportFlow(Parts parts) : p_(std::move(parts)) {}
    // Cancels a running import and waits for every worker thread to end, so that no worker
    // outlives the window that started it.
    ~DocumentImportFlow();
    DocumentImportFlow(const DocumentImportFlow&) = delete;
    DocumentImportFlow& operator=(const DocumentImportFlow&) = delete;

    bool running() const { return job_ != nullptr; }
    // Starts importing the file `name` on a new thread, with the busy text shown. While another
    // import runs, shows "Please wait until the current import has finished." and returns false.
    // When no thread can be made the work runs on the interface thread after a zero-delay timer
    // (so that the busy state is drawn first), under the same time limit.
    // Exactly one outcome settles the import: the result, a refusal, a failure (an exception or
    // an allocation failure inside the work counts as a crash), a cancel or the time limit.
    bool start(const std::string& name, ImportWork work);
    // Stops the running import; the open publication stays.
    void cancel();
    // The report of the last successful import, while its publication is open.
    const std::optional<import::ImportReport>& lastReport() const { return lastReport_; }

private:
    struct Job;
    struct Worker {
        std::shared_ptr<Job> job;
        std::thread thread;
    };
    void poll();
    void settle();
    void runOnThisThread();
    // Joins the workers whose work has returned.
    void reapWorkers();

    Parts p_;
    std::shared_ptr<Job> job_;
    // Worker threads not yet joined: the current one, and those of imports that were cancelled
    // or timed out while their work was still returning.
    std::vector<Worker> workers_;
    // The work of an import that runs on this thread, until its timer fires.
    ImportWork pendingWork_;
    std::optional<Scheduler::TimerId> timer_;
    std::optional<import::ImportReport> lastReport_;
};

} // namespace pagora::core
