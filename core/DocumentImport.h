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

#include "core/AssetStore.h"
#include "core/Editor.h"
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

class DocumentImportFlow {
public:
    struct Parts {
        Editor& editor;
        UiStore& ui;
        Notifier& notifier;
        Scheduler& scheduler;
        // Adds the substituted fonts to the report; may be null.
        text::HbFontRegistry* fonts = nullptr;
        std::chrono::milliseconds timeout = kImportTimeout;
        // How often the interface thread looks for the result.
        std::chrono::milliseconds pollInterval{20};
    };

    explicit DocumentImportFlow(Parts parts) : p_(std::move(parts)) {}
    ~DocumentImportFlow();
    DocumentImportFlow(const DocumentImportFlow&) = delete;
    DocumentImportFlow& operator=(const DocumentImportFlow&) = delete;

    bool running() const { return job_ != nullptr; }
    // Starts importing the file `name` on a new thread, with the busy text shown. While another
    // import runs, shows "Please wait until the current import has finished." and returns false.
    bool start(const std::string& name, ImportWork work);
    // Stops the running import; the open publication stays.
    void cancel();
    // The report of the last successful import, while its publication is open.
    const std::optional<import::ImportReport>& lastReport() const { return lastReport_; }

private:
    struct Job;
    void poll();
    void settle();

    Parts p_;
    std::shared_ptr<Job> job_;
    std::optional<Scheduler::TimerId> timer_;
    std::optional<import::ImportReport> lastReport_;
};

} // namespace pagora::core
