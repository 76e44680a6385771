#pragma once
// The in-process desktop host: the application reaches files, dialogs, the temporary folder,
// links, recent files and installed fonts only through its named commands, and hears from it
// through the events "open-files" and "menu".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <QObject>
#include <QString>

#include "core/AssetStore.h"
#include "core/Platform.h"
#include "host/FileGrants.h"
#include "host/FontIndex.h"
#include "host/HostDialogs.h"
#include "host/InstanceChannel.h"
#include "host/RecentFiles.h"
#include "host/SystemOpener.h"
#include "model/Json.h"

namespace pagora::host {

// A command that failed; the message is shown to the user as it is.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The raw part of a request: headers (write_file's "x-path") and a body that is raw bytes or
// text.
struct HostRequestBody {
    std::map<std::string, std::string, std::less<>> headers;
    std::variant<std::monostate, core::Bytes, std::string> content;
};

// A command's result: a JSON value (null for "nothing") or raw bytes.
using HostResult = std::variant<model::Json, core::Bytes>;

// Files read by read_file are held in memory whole; nothing the program opens comes near this.
inline constexpr std::uintmax_t kMaxReadBytes = 1024ULL * 1024 * 1024;

struct HostOptions {
    // Paths given on the command line (without the program's own path), queued and granted.
    std::vector<std::string> startupFiles;
    // Where "recent-files.json" lives; empty: the per-user application-data folder.
    std::filesystem::path appDataDirectory;
    // The temporary folder; empty: the system's.
    std::filesystem::path tempDirectory;
    // Folders scanned for installed fonts; nothing: the system's font folders.
    std::optional<std::vector<std::filesystem::path>> fontDirectories;
    FontScanLimits fontScanLimits;
    // The system dialogs; without them the dialog commands fail.
    std::shared_ptr<HostDialogs> dialogs;
    // Opens paths and links; nothing: the desktop's default handlers.
    std::shared_ptr<SystemOpener> opener;
};

// The host. Commands may be invoked from any thread, except the dialog commands, which show
// windows and so run on the interface thread. Grants, pending opens, the recent list and the
// font index are guarded by their own locks. Events are delivered on the interface thread.
class Host : public QObject {
    Q_OBJECT
public:
    explicit Host(HostOptions options, QObject* parent = nullptr);
    ~Host() override;

    // Runs the named command. Throws HostError with the command's message on failure; cancelled
    // dialogs are not failures (an empty list or null).
    HostResult invoke(std::string_view name, const model::Json& args = model::Json::object(),
                      const HostRequestBody& body = {});

    using EventHandler = std::function<void(const model::Json& payload)>;
    // Calls `handler` for every later event of that name; the returned function unsubscribes and
    // may be called at any time, also after the host is gone.
    core::Unsubscribe subscribe(std::string event, EventHandler handler);
    // Delivers an event to its subscribers (interface thread only).
    void emitEvent(std::string_view event, const model::Json& payload = nullptr);

    // Queues and grants files handed over by the system or a later launch and announces them
    // with "open-files".
    void handOverFiles(const std::vector<std::string>& paths);

    // Starts receiving files from later launches on the per-user channel. A later launch calls
    // InstanceChannel::sendToRunning with the same name first and exits when that succeeds.
    bool listenForLaterLaunches(const QString& serverName = InstanceChannel::defaultServerName(),
                                QString* error = nullptr);

    // The native menu bar: the application's last valid description, else the default one. The
    // listener (the window's menu bar) is told of every change; choosing an item emits "menu".
    const model::Json& appMenu() const { return appMenu_; }
    void onAppMenuChanged(std::function<void(const model::Json&)> listener) {
        appMenuListener_ = std::move(listener);
    }

    // The temporary folder in normalised form.
    const std::filesystem::path& tempDirectory() const { return tempDirectory_; }

private:
    model::Json pickOpenFiles(const model::Json& args);
    model::Json pickSaveFile(const model::Json& args);
    core::Bytes readFile(const model::Json& args);
    model::Json writeFile(const HostRequestBody& body);
    model::Json openPath(const model::Json& args);
    model::Json openUrl(const model::Json& args);
    model::Json takeStartupFiles();
    model::Json addRecentFile(const model::Json& args);
    model::Json listSystemFonts();
    core::Bytes readFont(const model::Json& args);

    void queue(const std::vector<std::string>& paths);

    HostOptions options_;
    std::filesystem::path tempDirectory_;
    QString tempDirectoryText_;
    FileGrants grants_;
    RecentFiles recent_;
    FontIndex fonts_;
    std::shared_ptr<SystemOpener> opener_;

    std::mutex pendingMutex_;
    std::vector<std::string> pending_;

    struct Subscribers;
    std::shared_ptr<Subscribers> subscribers_;
    InstanceChannel* channel_ = nullptr;
    model::Json appMenu_;
    std::function<void(const model::Json&)> appMenuListener_;
};

} // namespace pagora::host
