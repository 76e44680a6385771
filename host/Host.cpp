/*
 * Runs the host's named commands. invoke passes each name to a private handler, which checks its
 * JSON arguments and decides access before touching the system. Access rests on shared state:
 * grants_ (paths chosen in dialogs, handed over, or matched in the recent list), the temporary
 * folder, and the font index from the last list_system_fonts, which read_font needs first.
 * Failures become HostError with a message fit to show. Handed-over files are queued under
 * pendingMutex_ and announced by "open-files", and the application collects them with
 * take_startup_files.
 */
#include "host/Host.h"

#include "core/MenuModel.h"
#include "host/MenuSpec.h"

#include <algorithm>
#include <system_error>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/AtomicFile.h"
#include "host/InstanceChannel.h"
#include "host/UriComponent.h"
#include "host/UrlRules.h"

namespace pagora::host {

using core::AtomicWriteError;
using core::replaceFileAtomically;

// Handlers by subscription id, each with its event name. Ids start at 1 and are never reused. The
// struct sits behind a shared_ptr so unsubscribe functions can hold a weak_ptr to it.
struct Host::Subscribers {
    int next = 1;
    std::map<int, std::pair<std::string, EventHandler>> handlers;
};

namespace {

// A path or name between quotation marks. A NUL would cut the message short where it is shown,
// so it is written as "\\0".
std::string inQuotes(std::string_view text) {
    // Wraps text in typographic quotes, e.g. a\0b becomes “a\0b” with a literal backslash and
    // zero.
    std::string quoted = "“";
    for (const char c : text) {
        if (c == '\0') {
            quoted += "\\0";
        } else {
            quoted += c;
        }
    }
    return quoted + "”";
}

// Returns a static null when args is not an object or lacks the key, so callers can test the type
// without checking for presence. The reference otherwise points into args and is valid only as
// long as args is.
const model::Json& member(const model::Json& args, const char* key) {
    static const model::Json kNull;
    if (!args.is_object()) {
        return kNull;
    }
    const auto found = args.find(key);
    return found == args.end() ? kNull : *found;
}

// A missing key fails like a wrong type, e.g. "read_file: the argument “path” must be a string".
std::string stringArgument(const model::Json& args, const char* key, std::string_view command) {
    const model::Json& value = member(args, key);
    if (!value.is_string()) {
        throw HostError(std::string(command) + ": the argument " + inQuotes(key) +
                        " must be a string");
    }
    return value.get<std::string>();
}

// An absent or null "filters" gives no filters. Otherwise every entry needs a string "name" and an
// array of string "extensions", and any bad entry fails the whole command. A non-object entry
// reads as null members and fails the same way. Example:
// [{"name":"Images","extensions":["png","jpg"]}] gives one filter with two extensions.
std::vector<core::FileFilter> filtersArgument(const model::Json& args, std::string_view command) {
    std::vector<core::FileFilter> filters;
    const model::Json& list = member(args, "filters");
    if (list.is_null()) {
        return filters;
    }
    const std::string invalid =
        std::string(command) + ": the argument “filters” must be a list of {name, extensions}";
    if (!list.is_array()) {
        throw HostError(invalid);
    }
    for (const model::Json& entry : list) {
        const model::Json& name = member(entry, "name");
        const model::Json& extensions = member(entry, "extensions");
        if (!name.is_string() || !extensions.is_array()) {
            throw HostError(invalid);
        }
        core::FileFilter filter{name.get<std::string>(), {}};
        for (const model::Json& extension : extensions) {
            if (!extension.is_string()) {
                throw HostError(invalid);
            }
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

QString qtPath(const std::filesystem::path& path) {
    return QString::fromStdString(utf8FromPath(path));
}

// Reads a whole file; throws std::runtime_error with the system's error text.
core::Bytes readWholeFile(const std::filesystem::path& path) {
    QFile file(qtPath(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(file.errorString().toStdString());
    }
    // The size is checked before the buffer is allocated, so a larger file never gets a buffer.
    if (static_cast<std::uintmax_t>(file.size()) > kMaxReadBytes) {
        throw std::runtime_error("the file is larger than 1 GiB");
    }
    core::Bytes bytes(static_cast<std::size_t>(file.size()));
    qint64 done = 0;
    // read may return fewer bytes than asked, so it loops. A return of 0 before the recorded size
    // is reached means the file got shorter after size() was taken.
    while (done < file.size()) {
        const qint64 n =
            file.read(reinterpret_cast<char*>(bytes.data()) + done, file.size() - done);
        if (n <= 0) {
            throw std::runtime_error(n < 0 ? file.errorString().toStdString()
                                           : "the file shrank while it was read");
        }
        done += n;
    }
    return bytes;
}

// Used when Qt reports no writable application-data folder.
std::filesystem::path defaultAppDataDirectory() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath() + QStringLiteral("/.pagora-dtp");
    }
    return pathFromUtf8(folder.toStdString());
}

// Only ASCII letters are lowered, so UTF-8 bytes pass through untouched. Example: "Print.PDF"
// gives ".pdf".
std::string lowerExtension(const std::filesystem::path& path) {
    std::string extension = utf8FromPath(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension;
}

} // namespace

// The initialiser list reads options_ to build recent_ and opener_. This works because members are
// initialised in declaration order, and options_ is declared before both in Host.h.
Host::Host(HostOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      recent_((options_.appDataDirectory.empty() ? defaultAppDataDirectory()
                                                 : options_.appDataDirectory) /
              kRecentFilesName),
      opener_(options_.opener ? options_.opener
                              : std::shared_ptr<SystemOpener>(makeDesktopOpener())),
      subscribers_(std::make_shared<Subscribers>()) {
    tempDirectoryText_ = options_.tempDirectory.empty() ? QDir::toNativeSeparators(QDir::tempPath())
                                                        : qtPath(options_.tempDirectory);
    // When the folder cannot be normalised, temp-folder checks compare against "/nonexistent"
    // instead.
    tempDirectory_ =
        normalizePath(tempDirectoryText_.toStdString()).value_or(pathFromUtf8("/nonexistent"));
    // Startup files are granted and queued here, before any command can run.
    queue(options_.startupFiles);
    appMenu_ = core::defaultNativeMenuSpec();
}

Host::~Host() = default;

// readFile and readFont return raw bytes; every other command returns JSON. Names are compared one
// by one, and an unknown name throws.
HostResult Host::invoke(std::string_view name, const model::Json& args,
                        const HostRequestBody& body) {
    if (name == "pick_open_files") {
        return pickOpenFiles(args);
    }
    if (name == "pick_save_file") {
        return pickSaveFile(args);
    }
    if (name == "read_file") {
        return readFile(args);
    }
    if (name == "write_file") {
        return writeFile(body);
    }
    if (name == "temp_dir") {
        // Returns the native-separator text form, not the normalised path.
        return model::Json(tempDirectoryText_.toStdString());
    }
    if (name == "open_path") {
        return openPath(args);
    }
    if (name == "open_url") {
        return openUrl(args);
    }
    if (name == "take_startup_files") {
        return takeStartupFiles();
    }
    if (name == "recent_files") {
        model::Json list = model::Json::array();
        for (const std::string& path : recent_.list()) {
            list.push_back(path);
        }
        return list;
    }
    if (name == "add_recent_file") {
        return addRecentFile(args);
    }
    if (name == "clear_recent_files") {
        try {
            recent_.clear();
        } catch (const AtomicWriteError& error) {
            throw HostError("Could not save " + inQuotes(utf8FromPath(recent_.file())) + ": " +
                            error.what());
        }
        return model::Json(nullptr);
    }
    if (name == "list_system_fonts") {
        return listSystemFonts();
    }
    if (name == "read_font") {
        return readFont(args);
    }
    if (name == "set_app_menu") {
        const model::Json& menus = member(args, "menus");
        // An invalid menu leaves appMenu_ unchanged and the listener uncalled.
        if (auto problem = menuSpecProblem(menus)) throw HostError("invalid menu: " + *problem);
        appMenu_ = menus;
        if (appMenuListener_) appMenuListener_(appMenu_);
        return model::Json(nullptr);
    }
    throw HostError("unknown command " + inQuotes(name));
}

// The title is used only when it is a string, and multiple only when it is boolean true. Filters
// are checked before the dialog check, so a bad argument fails even without dialogs.
model::Json Host::pickOpenFiles(const model::Json& args) {
    std::optional<std::string> title;
    if (member(args, "title").is_string()) {
        title = member(args, "title").get<std::string>();
    }
    const std::vector<core::FileFilter> filters = filtersArgument(args, "pick_open_files");
    const bool multiple =
        member(args, "multiple").is_boolean() && member(args, "multiple").get<bool>();
    if (!options_.dialogs) {
        throw HostError("file dialogs are not available");
    }
    model::Json paths = model::Json::array();
    // Each chosen path must be granted to be returned, and paths grant refuses are dropped.
    // Without multiple, only the first path returned is considered. If that one is refused, the
    // result is an empty list.
    for (const std::string& path : options_.dialogs->pickOpenFiles(title, filters, multiple)) {
        if (grants_.grant(path)) {
            paths.push_back(path);
        }
        if (!multiple) {
            break;
        }
    }
    return paths;
}

model::Json Host::pickSaveFile(const model::Json& args) {
    const model::Json& suggested = member(args, "suggestedName");
    const std::string suggestedName = suggested.is_string() ? suggested.get<std::string>() : "";
    const std::vector<core::FileFilter> filters = filtersArgument(args, "pick_save_file");
    if (!options_.dialogs) {
        throw HostError("file dialogs are not available");
    }
    const std::optional<std::string> path = options_.dialogs->pickSaveFile(suggestedName, filters);
    // A path that cannot be granted is answered like a cancelled dialog: null.
    if (!path || !grants_.grant(*path)) {
        return model::Json(nullptr);
    }
    return model::Json(*path);
}

core::Bytes Host::readFile(const model::Json& args) {
    const std::string path = stringArgument(args, "path", "read_file");
    const std::optional<std::filesystem::path> normalized = normalizePath(path);
    bool allowed = normalized && grants_.isGranted(*normalized);
    // Normalised forms are compared, so differently spelled paths to the same file match. A match
    // grants the path, so later reads this session skip this scan.
    if (normalized && !allowed) {
        // A recent file opened after a restart: the user chose it in an earlier run.
        for (const std::string& entry : recent_.list()) {
            if (normalizePath(entry) == normalized) {
                grants_.grant(path);
                allowed = true;
                break;
            }
        }
    }
    if (!allowed) {
        throw HostError("Access to " + inQuotes(path) +
                        " was not granted (open it with File ▸ Open)");
    }
    try {
        // Reaching this line means allowed is true, which requires normalized to hold a value.
        return readWholeFile(*normalized);
    } catch (const std::exception& error) {
        throw HostError("Could not read " + inQuotes(path) + ": " + error.what());
    }
}

// The path arrives URI-encoded in the "x-path" header, and the body must be raw bytes, not text.
// Writing is allowed for granted paths and for files directly inside the temporary folder. The
// checks run in order: header, body kind, decoding, access.
model::Json Host::writeFile(const HostRequestBody& body) {
    const auto header = body.headers.find("x-path");
    if (header == body.headers.end()) {
        throw HostError("missing x-path header");
    }
    const core::Bytes* bytes = std::get_if<core::Bytes>(&body.content);
    if (bytes == nullptr) {
        throw HostError("expected a raw byte body");
    }
    const std::optional<std::string> path = decodeUriComponent(header->second);
    if (!path) {
        throw HostError("invalid x-path header");
    }
    const std::optional<std::filesystem::path> normalized = normalizePath(*path);
    if (!normalized ||
        (!grants_.isGranted(*normalized) && !isDirectlyInside(*normalized, tempDirectory_))) {
        throw HostError("Writing " + inQuotes(*path) + " was not granted (use File ▸ Save As)");
    }
    try {
        replaceFileAtomically(*normalized, *bytes);
    } catch (const AtomicWriteError& error) {
        throw HostError("Could not save " + inQuotes(*path) + ": " + error.what());
    }
    return model::Json(nullptr);
}

model::Json Host::openPath(const model::Json& args) {
    const std::string path = stringArgument(args, "path", "open_path");
    const std::optional<std::filesystem::path> normalized = normalizePath(path);
    // Both the given and the resolved name must be a PDF directly in the temporary folder, so a
    // link named like a print file cannot open something else.
    if (!normalized || lowerExtension(pathFromUtf8(path)) != ".pdf" ||
        lowerExtension(*normalized) != ".pdf" || !isDirectlyInside(*normalized, tempDirectory_)) {
        throw HostError("only exported print PDFs can be opened");
    }
    std::error_code error;
    // The error_code overload turns a failed status query into "does not exist" instead of an
    // exception.
    if (!std::filesystem::is_regular_file(*normalized, error)) {
        throw HostError(inQuotes(path) + " does not exist");
    }
    try {
        opener_->openPath(utf8FromPath(*normalized));
    } catch (const std::exception& failure) {
        throw HostError(failure.what());
    }
    return model::Json(nullptr);
}

model::Json Host::openUrl(const model::Json& args) {
    const std::string url = stringArgument(args, "url", "open_url");
    // urlRefusal yields a message when the link must not be opened, and that message is thrown as
    // it is.
    if (const std::optional<std::string> refusal = urlRefusal(url)) {
        throw HostError(*refusal);
    }
    try {
        opener_->openUrl(url);
    } catch (const std::exception& failure) {
        throw HostError(failure.what());
    }
    return model::Json(nullptr);
}

// The swap empties pending_ under the lock, so each queued path is handed out once. A second call
// returns [] until more files arrive.
model::Json Host::takeStartupFiles() {
    std::vector<std::string> taken;
    {
        const std::lock_guard lock(pendingMutex_);
        taken.swap(pending_);
    }
    model::Json list = model::Json::array();
    for (const std::string& path : taken) {
        list.push_back(path);
    }
    return list;
}

// Only granted paths may enter the recent list. It stores the path as given, not its normalised
// form, and readFile later normalises entries when it compares them.
model::Json Host::addRecentFile(const model::Json& args) {
    const std::string path = stringArgument(args, "path", "add_recent_file");
    const std::optional<std::filesystem::path> normalized = normalizePath(path);
    if (!normalized || !grants_.isGranted(*normalized)) {
        throw HostError("not a file opened or saved in this session");
    }
    try {
        recent_.add(path);
    } catch (const AtomicWriteError& error) {
        throw HostError("Could not save " + inQuotes(utf8FromPath(recent_.file())) + ": " +
                        error.what());
    }
    return model::Json(nullptr);
}

// Every call rescans and replaces the index, so read_font accepts only files from this scan. A
// fontDirectories option replaces the system folders, even when it is an empty list.
model::Json Host::listSystemFonts() {
    const std::vector<core::InstalledFont> fonts = fonts_.rebuild(
        options_.fontDirectories ? *options_.fontDirectories : systemFontDirectories(),
        options_.fontScanLimits);
    model::Json list = model::Json::array();
    for (const core::InstalledFont& font : fonts) {
        model::Json record = model::Json::object();
        record["path"] = font.path;
        record["index"] = font.index;
        record["family"] = font.family;
        record["postscriptName"] = font.postscriptName;
        record["style"] = font.style;
        record["weight"] = font.weight;
        record["stretch"] = font.stretch;
        record["monospaced"] = font.monospaced;
        list.push_back(std::move(record));
    }
    return list;
}

// Reads only files of the last scan's index. A font path granted by a dialog but missing from the
// index is still refused.
core::Bytes Host::readFont(const model::Json& args) {
    const std::string path = stringArgument(args, "path", "read_font");
    const std::optional<std::filesystem::path> normalized = normalizePath(path);
    if (!normalized || !fonts_.contains(*normalized)) {
        throw HostError("not a known system font (call list_system_fonts first)");
    }
    try {
        return readWholeFile(*normalized);
    } catch (const std::exception& error) {
        throw HostError("Could not read font " + inQuotes(path) + ": " + error.what());
    }
}

// Empty strings are skipped, and paths that grant refuses are neither granted nor queued.
void Host::queue(const std::vector<std::string>& paths) {
    const std::lock_guard lock(pendingMutex_);
    for (const std::string& path : paths) {
        if (path.empty()) {
            continue;
        }
        // Queued in absolute form: the application resolves nothing against the folder the
        // program was started in.
        if (const std::optional<std::filesystem::path> normalized = grants_.grant(path)) {
            // The path is resolved against the current working directory at queue time. Example:
            // "docs/../a.pgd" with working folder /home/u becomes "/home/u/a.pgd".
            pending_.push_back(
                utf8FromPath(std::filesystem::absolute(pathFromUtf8(path)).lexically_normal()));
        }
    }
}

// The event has a null payload. The paths themselves are collected through take_startup_files.
void Host::handOverFiles(const std::vector<std::string>& paths) {
    queue(paths);
    emitEvent("open-files");
}

// The channel is created once with the host as its Qt parent, which deletes it. Later calls reuse
// it and only retry listen.
bool Host::listenForLaterLaunches(const QString& serverName, QString* error) {
    if (channel_ == nullptr) {
        channel_ = new InstanceChannel(
            serverName, [this](std::vector<std::string> paths) { handOverFiles(paths); }, this);
    }
    return channel_->listen(error);
}

// The returned function holds only a weak_ptr. Once the host, and with it subscribers_, is gone,
// calling it does nothing, and a second call erases nothing.
core::Unsubscribe Host::subscribe(std::string event, EventHandler handler) {
    const int id = subscribers_->next++;
    subscribers_->handlers.emplace(id, std::make_pair(std::move(event), std::move(handler)));
    std::weak_ptr<Subscribers> weak = subscribers_;
    return [weak, id] {
        if (const auto subscribers = weak.lock()) {
            subscribers->handlers.erase(id);
        }
    };
}

// Ids are gathered first because handlers may add or remove subscriptions while they run. A
// handler added during this emission is not called for it.
void Host::emitEvent(std::string_view event, const model::Json& payload) {
    std::vector<int> ids;
    for (const auto& [id, entry] : subscribers_->handlers) {
        if (entry.first == event) {
            ids.push_back(id);
        }
    }
    // A handler may unsubscribe itself or others; each is looked up again before its call.
    for (const int id : ids) {
        const auto found = subscribers_->handlers.find(id);
        if (found != subscribers_->handlers.end()) {
            // The handler is copied before the call, so a handler that unsubscribes itself does
            // not destroy the function that is running.
            const EventHandler handler = found->second.second;
            handler(payload);
        }
    }
}

} // namespace pagora::host
