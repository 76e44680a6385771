/*
 * Implements the desktop platform by sending each operation to the Host as a named command and
 * unpacking its HostResult: JSON replies through jsonOf and stringsOf, byte replies through
 * bytesOf, and a HostError becomes a core::PlatformError through call. File contents are written
 * as a request body carrying the URI-encoded path in an x-path header. The system font list is
 * built on a background thread and posted back through context_ to deliverFonts, which answers
 * every waiter queued in the meantime. A close request asks each registered handler and runs the
 * window's destroy hook at most once across requests.
 */
#include "host/DesktopPlatform.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include "core/Log.h"
#include "host/UriComponent.h"

namespace pagora::host {

// Ids start at 1 and are never reused, so an unsubscribe removes only its own entry. Held by
// shared_ptr so that unsubscribers can reach it through a weak_ptr and do nothing once the
// platform is gone.
struct DesktopPlatform::CloseHandlers {
    int next = 1;
    std::vector<std::pair<int, core::CloseHandler>> handlers;
};

namespace {

// Each filter becomes {"name": ..., "extensions": ...} in the order given.
model::Json filtersJson(const std::vector<core::FileFilter>& filters) {
    model::Json list = model::Json::array();
    for (const core::FileFilter& filter : filters) {
        model::Json entry = model::Json::object();
        entry["name"] = filter.name;
        entry["extensions"] = filter.extensions;
        list.push_back(std::move(entry));
    }
    return list;
}

model::Json jsonOf(HostResult result) {
    // A byte reply yields null JSON, which callers read as nothing chosen or an empty list.
    model::Json* json = std::get_if<model::Json>(&result);
    return json != nullptr ? std::move(*json) : model::Json();
}

std::vector<std::string> stringsOf(HostResult result) {
    std::vector<std::string> strings;
    const model::Json list = jsonOf(std::move(result));
    // A reply that is not an array gives an empty list, and non-string entries are dropped: ["a",
    // 3, "b"] gives "a" and "b".
    if (list.is_array()) {
        for (const model::Json& entry : list) {
            if (entry.is_string()) {
                strings.push_back(entry.get<std::string>());
            }
        }
    }
    return strings;
}

// Runs a host command, turning its failure into the platform's error with the same message.
template <class Call> auto call(Call&& command) {
    // Only HostError is converted; any other exception passes through unchanged.
    try {
        return command();
    } catch (const HostError& error) {
        throw core::PlatformError(error.what());
    }
}

core::InstalledFont fontOf(const model::Json& record) {
    core::InstalledFont font;
    // Missing fields take defaults: weight 400, stretch 5.0, style "normal", index 0.
    font.path = record.value("path", "");
    font.index = record.value("index", 0);
    font.family = record.value("family", "");
    font.postscriptName = record.value("postscriptName", "");
    font.style = record.value("style", "normal");
    font.weight = record.value("weight", 400);
    font.stretch = record.value("stretch", 5.0);
    font.monospaced = record.value("monospaced", false);
    return font;
}

} // namespace

DesktopPlatform::DesktopPlatform(Host& host)
    : host_(host), closeHandlers_(std::make_shared<CloseHandlers>()),
      destroyed_(std::make_shared<bool>(false)), context_(std::make_unique<QObject>()) {}

DesktopPlatform::~DesktopPlatform() {
    // The scan posts its result to context_, so it must finish before context_ goes.
    if (scan_.joinable()) {
        scan_.join();
    }
}

bool DesktopPlatform::isMac() const {
#ifdef Q_OS_MACOS
    return true;
#else
    return false;
#endif
}

core::Bytes DesktopPlatform::bytesOf(HostResult result) {
    core::Bytes* bytes = std::get_if<core::Bytes>(&result);
    return bytes != nullptr ? std::move(*bytes) : core::Bytes{};
}

// A cancelled dialog gives an empty list. Every chosen file is read at once, so one failed read
// throws PlatformError and none of the picked files is returned.
std::vector<core::OpenedFile> DesktopPlatform::pick(const core::OpenOptions& options,
                                                    bool multiple) {
    model::Json args = model::Json::object();
    args["title"] = options.title ? model::Json(*options.title) : model::Json(nullptr);
    args["filters"] = filtersJson(options.filters);
    args["multiple"] = multiple;
    const std::vector<std::string> paths =
        stringsOf(call([&] { return host_.invoke("pick_open_files", args); }));
    std::vector<core::OpenedFile> files;
    for (const std::string& path : paths) {
        core::OpenedFile file;
        file.name = core::lastPathComponent(path);
        file.path = path;
        file.bytes = readFile(path);
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<core::OpenedFile> DesktopPlatform::openFile(const core::OpenOptions& options) {
    // Asks for a single file; with nothing chosen the result is nullopt.
    std::vector<core::OpenedFile> files = pick(options, false);
    if (files.empty()) {
        return std::nullopt;
    }
    return std::move(files.front());
}

std::vector<core::OpenedFile> DesktopPlatform::openFiles(const core::OpenOptions& options) {
    return pick(options, true);
}

core::Bytes DesktopPlatform::readFile(const std::string& path) {
    return bytesOf(call([&] { return host_.invoke("read_file", {{"path", path}}); }));
}

std::optional<core::SaveTarget> DesktopPlatform::saveFile(std::span<const std::uint8_t> bytes,
                                                          const core::SaveOptions& options) {
    std::string path;
    // A target that already has a path is written without a dialog; otherwise a non-string reply
    // from the save dialog means it was cancelled.
    if (options.target && options.target->path) {
        path = *options.target->path;
    } else {
        model::Json args = model::Json::object();
        args["suggestedName"] = options.suggestedName;
        args["filters"] = filtersJson(options.filters);
        const model::Json chosen =
            jsonOf(call([&] { return host_.invoke("pick_save_file", args); }));
        if (!chosen.is_string()) {
            return std::nullopt;
        }
        path = chosen.get<std::string>();
    }
    HostRequestBody body;
    // URI encoding lets any character of the path travel as header text.
    body.headers["x-path"] = encodeUriComponent(path);
    body.content = core::Bytes(bytes.begin(), bytes.end());
    call([&] { return host_.invoke("write_file", model::Json::object(), body); });
    return core::SaveTarget{core::lastPathComponent(path), path, nullptr};
}

std::vector<std::string> DesktopPlatform::recentFiles() {
    return stringsOf(call([&] { return host_.invoke("recent_files"); }));
}

void DesktopPlatform::addRecentFile(const std::string& pathOrName) {
    call([&] { return host_.invoke("add_recent_file", {{"path", pathOrName}}); });
}

void DesktopPlatform::clearRecentFiles() {
    call([&] { return host_.invoke("clear_recent_files"); });
}

void DesktopPlatform::listSystemFonts(core::FontListCallback done) {
    // Queued before the scanning_ check, so a call made during a scan is answered by that scan's
    // result.
    fontWaiters_.push_back(std::move(done));
    if (scanning_) {
        return;
    }
    scanning_ = true;
    // Assigning to a joinable std::thread terminates the program, so the previous thread is joined
    // first; it has already posted its result, because scanning_ is cleared only in deliverFonts.
    if (scan_.joinable()) {
        scan_.join();
    }
    QPointer<QObject> context = context_.get();
    scan_ = std::thread([this, context] {
        core::FontListing listing;
        try {
            // Calls the host directly rather than through call, and every std::exception ends up
            // in listing.error, so the waiters always get an answer and no exception escapes the
            // thread.
            const model::Json records = jsonOf(host_.invoke("list_system_fonts"));
            for (const model::Json& record : records) {
                listing.fonts.push_back(fontOf(record));
            }
        } catch (const std::exception& error) {
            listing.error = error.what();
        }
        // The platform outlives this thread (its destructor joins), and context_ with it.
        QMetaObject::invokeMethod(
            context.data(),
            [this, listing = std::move(listing)]() mutable { deliverFonts(std::move(listing)); },
            Qt::QueuedConnection);
    });
}

// Runs on the interface thread. scanning_ is cleared and the waiters swapped out before any
// callback runs, so a callback that asks for fonts again starts a new scan instead of joining the
// list being iterated.
void DesktopPlatform::deliverFonts(core::FontListing listing) {
    scanning_ = false;
    std::vector<core::FontListCallback> waiters;
    waiters.swap(fontWaiters_);
    for (core::FontListCallback& waiter : waiters) {
        waiter(listing);
    }
}

core::Bytes DesktopPlatform::loadSystemFont(const std::string& path) {
    return bytesOf(call([&] { return host_.invoke("read_font", {{"path", path}}); }));
}

void DesktopPlatform::printPdf(std::span<const std::uint8_t> bytes, const std::string& name) {
    // A non-string reply leaves the directory empty when the print path is built.
    const model::Json directory = jsonOf(call([&] { return host_.invoke("temp_dir"); }));
    const std::string path =
        core::printPdfPath(directory.is_string() ? directory.get<std::string>() : "", name);
    HostRequestBody body;
    body.headers["x-path"] = encodeUriComponent(path);
    body.content = core::Bytes(bytes.begin(), bytes.end());
    call([&] { return host_.invoke("write_file", model::Json::object(), body); });
    // Opened only after write_file returned; a failure of either command throws PlatformError.
    call([&] { return host_.invoke("open_path", {{"path", path}}); });
}

void DesktopPlatform::openExternal(const std::string& url) {
    call([&] { return host_.invoke("open_url", {{"url", url}}); });
}

void DesktopPlatform::setWindowTitle(const std::string& name, bool dirty) {
    // Before attachWindow there is no hook and the title is not set.
    if (!window_.setTitle) {
        return;
    }
    try {
        window_.setTitle(core::windowTitle(
            isMac() ? core::TitleStyle::DesktopMac : core::TitleStyle::Desktop, name, dirty));
    } catch (const std::exception&) {
        // A title that cannot be shown changes nothing the user would lose.
    }
}

core::Unsubscribe DesktopPlatform::onCloseRequested(core::CloseHandler handler) {
    // next++ yields the old value: the first handler gets id 1 and next becomes 2.
    const int id = closeHandlers_->next++;
    closeHandlers_->handlers.emplace_back(id, std::move(handler));
    std::weak_ptr<CloseHandlers> weak = closeHandlers_;
    return [weak, id] {
        if (const auto handlers = weak.lock()) {
            std::erase_if(handlers->handlers,
                          [id](const auto& entry) { return entry.first == id; });
        }
    };
}

void DesktopPlatform::attachWindow(WindowHooks hooks) {
    window_ = std::move(hooks);
}

void DesktopPlatform::requestClose() {
    // Every handler is asked; the window is destroyed once all of them decided true. An answer
    // may come later (after the save-changes dialog), and each handler answers once.
    struct Round {
        std::size_t waiting = 0;
        bool refused = false;
    };
    // A copy, so handlers that register or unsubscribe during the round leave the count and the
    // loop unchanged.
    const auto handlers = closeHandlers_->handlers;
    auto round = std::make_shared<Round>();
    round->waiting = handlers.size();
    // Two close requests may be pending at once (the second while a save dialog of the first is
    // open); the window is destroyed once only.
    const auto destroyed = destroyed_;
    // The hook is captured by value, so a later attachWindow does not change a round already
    // pending; the destroyed flag is shared by all rounds.
    const auto destroy = [destroyed, hook = window_.destroy] {
        if (!*destroyed && hook) {
            *destroyed = true;
            hook();
        }
    };
    // With no handlers the window is destroyed at once.
    if (handlers.empty()) {
        destroy();
        return;
    }
    for (const auto& [id, handler] : handlers) {
        auto answered = std::make_shared<bool>(false);
        // Example: three handlers answering true, false, true bring waiting to 0 with refused set,
        // so the window stays; a repeated answer from one handler is ignored.
        handler([round, answered, destroy](bool allowClose) {
            if (*answered) {
                return;
            }
            *answered = true;
            round->refused = round->refused || !allowClose;
            if (--round->waiting == 0 && !round->refused) {
                destroy();
            }
        });
    }
}

void DesktopPlatform::setAppMenu(const model::Json& menus) {
    try {
        host_.invoke("set_app_menu", {{"menus", menus}});
    } catch (const std::exception& error) {
        core::logLine(std::string("[pagora] set_app_menu failed: ") + error.what());
    }
}

core::Unsubscribe DesktopPlatform::onMenu(core::MenuHandler handler) {
    // Payloads that are not strings are dropped without calling the handler.
    return host_.subscribe("menu", [handler = std::move(handler)](const model::Json& payload) {
        if (payload.is_string()) {
            handler(payload.get<std::string>());
        }
    });
}

std::vector<std::string> DesktopPlatform::takeStartupFiles() {
    return stringsOf(call([&] { return host_.invoke("take_startup_files"); }));
}

core::Unsubscribe DesktopPlatform::onOpenFilesRequested(core::OpenFilesHandler handler) {
    // The event's payload is ignored; the handler is called with no arguments.
    return host_.subscribe("open-files",
                           [handler = std::move(handler)](const model::Json&) { handler(); });
}

} // namespace pagora::host
