/*
 * Serves platform requests for runs without the desktop host by passing each one to the optional
 * callbacks of its FallbackEnvironment, and throws PlatformError where a callback is absent and
 * nothing else can serve. Opening goes through pick, which tries the native picker and then the
 * plain chooser, strips paths and trims the result to one file for single opens. Saving writes
 * through an existing handle, a save picker or a download, in that order. The recent list is a
 * JSON array in the key-value store, read and rewritten whole on every change. Close handlers live
 * in a shared vector so unsubscribe functions can outlive the platform.
 */
#include "core/FallbackPlatform.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace pagora::core {

// Filters with no extensions or with "*" are skipped, so catch-all filters never reach the picker.
// For a filter named "Publication" with ["pdtp", "pdt"], the type carries the MIME type of "pdtp"
// and the extensions ".pdtp" and ".pdt".
std::vector<PickerType> pickerTypes(const std::vector<FileFilter>& filters) {
    std::vector<PickerType> types;
    for (const FileFilter& filter : filters) {
        if (filter.extensions.empty() ||
            std::find(filter.extensions.begin(), filter.extensions.end(), "*") !=
                filter.extensions.end()) {
            continue;
        }
        PickerType type{filter.name, mimeTypeForExtension(filter.extensions.front()), {}};
        for (const std::string& extension : filter.extensions) {
            type.extensions.push_back("." + extension);
        }
        types.push_back(std::move(type));
    }
    return types;
}

// The handler list is held through a shared pointer so unsubscribe functions can keep a weak
// reference to it; once the platform is gone they find nothing and do nothing.
FallbackPlatform::FallbackPlatform(KeyValueStore& store, FallbackEnvironment environment)
    : store_(store), environment_(std::move(environment)),
      closeHandlers_(std::make_shared<std::vector<std::pair<int, CloseHandler>>>()) {}

std::vector<OpenedFile> FallbackPlatform::pick(const OpenOptions& options, bool multiple) {
    std::vector<OpenedFile> files;
    bool chosen = false;
    if (environment_.openPicker) {
        try {
            // A cancelled native picker returns an empty list and still counts as chosen, so the
            // plain chooser is not offered a second time; only a throw falls through to it.
            files = environment_.openPicker(pickerTypes(options.filters), multiple);
            chosen = true;
        } catch (const std::exception&) {
            // The picker exists but refused (not allowed here, for example): the plain chooser
            // below still lets the user pick.
        }
    }
    if (!chosen && environment_.fileChooser) {
        // The plain chooser gets one flat list of dotted extensions from all filters with "*"
        // dropped; with no filters, or only "*", it is called with an empty list.
        std::vector<std::string> accept;
        for (const FileFilter& filter : options.filters) {
            for (const std::string& extension : filter.extensions) {
                if (extension != "*") {
                    accept.push_back("." + extension);
                }
            }
        }
        files = environment_.fileChooser(accept, multiple);
    }
    // Paths never leave the sandbox; only names, bytes and handles do.
    for (OpenedFile& file : files) {
        file.path.reset();
    }
    // A single open keeps only the first file even if the environment returned more, so openFile
    // can take front() of a list of at most one.
    if (!multiple && files.size() > 1) {
        files.resize(1);
    }
    return files;
}

std::optional<OpenedFile> FallbackPlatform::openFile(const OpenOptions& options) {
    std::vector<OpenedFile> files = pick(options, false);
    // Both a cancelled dialog and an environment with neither picker nor chooser end here.
    if (files.empty()) {
        return std::nullopt;
    }
    return std::move(files.front());
}

std::vector<OpenedFile> FallbackPlatform::openFiles(const OpenOptions& options) {
    return pick(options, true);
}

Bytes FallbackPlatform::readFile(const std::string& path) {
    throw PlatformError("Cannot read “" + path + "” in the browser build.");
}

std::optional<SaveTarget> FallbackPlatform::saveFile(std::span<const std::uint8_t> bytes,
                                                     const SaveOptions& options) {
    // The extension only serves to derive a MIME type when the options give none, and that type is
    // used only by the download path; without filters it falls back to "bin".
    std::string extension = "bin";
    if (!options.filters.empty() && !options.filters.front().extensions.empty()) {
        extension = options.filters.front().extensions.front();
    }
    const std::string mimeType =
        options.mimeType ? *options.mimeType : mimeTypeForExtension(extension);
    // A target that already has a handle, as on a repeated save, is written again without asking
    // the user, and the same target is returned.
    if (options.target && options.target->handle) {
        options.target->handle->write(bytes);
        return options.target;
    }
    if (environment_.savePicker) {
        std::optional<SaveTarget> target =
            environment_.savePicker(options.suggestedName, pickerTypes(options.filters));
        if (!target) {
            return std::nullopt;
        }
        // The path is dropped for the same reason as in pick.
        target->path.reset();
        if (!target->handle) {
            // Nothing to write through: claiming the save would lose the user's work silently.
            throw PlatformError("Saving “" + target->name + "” is not available in this build.");
        }
        target->handle->write(bytes);
        return target;
    }
    if (!environment_.download) {
        // Reporting a save that went nowhere as done would lose the user's work silently.
        throw PlatformError("Saving “" + options.suggestedName +
                            "” is not available in this build.");
    }
    environment_.download(bytes, options.suggestedName, mimeType);
    // A download leaves no handle, so the next save of this target goes through the picker or a
    // new download again.
    return SaveTarget{options.suggestedName, std::nullopt, nullptr};
}

std::vector<std::string> FallbackPlatform::recentFiles() {
    std::vector<std::string> entries;
    try {
        // Each read parses the whole stored array; non-string entries are skipped and at most
        // kFallbackRecentLimit strings are kept, so an oversized stored list is cut on read.
        const std::optional<std::string> text = store_.get(kFallbackRecentKey);
        if (!text) {
            return entries;
        }
        const model::Json list = model::parseJson(*text);
        if (!list.is_array()) {
            return entries;
        }
        for (const model::Json& entry : list) {
            if (entries.size() == kFallbackRecentLimit) {
                break;
            }
            if (entry.is_string()) {
                entries.push_back(entry.get<std::string>());
            }
        }
    } catch (const std::exception&) {
        // Unreadable data or storage counts as an empty list.
        entries.clear();
    }
    return entries;
}

void FallbackPlatform::addRecentFile(const std::string& pathOrName) {
    // Moves the entry to the front: with ["b", "a"] stored, adding "a" gives ["a", "b"]; with
    // twelve stored and a new name, the oldest is dropped. Because reading swallows errors, an
    // unreadable stored list is replaced by one holding only this entry.
    std::vector<std::string> entries = recentFiles();
    std::erase(entries, pathOrName);
    entries.insert(entries.begin(), pathOrName);
    if (entries.size() > kFallbackRecentLimit) {
        entries.resize(kFallbackRecentLimit);
    }
    model::Json list = model::Json::array();
    for (const std::string& entry : entries) {
        list.push_back(entry);
    }
    try {
        store_.set(kFallbackRecentKey, model::writeJson(list));
    } catch (const std::exception&) {
        // The recent list is a convenience; a full or broken store must not fail a save.
    }
}

void FallbackPlatform::clearRecentFiles() {
    try {
        store_.remove(kFallbackRecentKey);
    } catch (const std::exception&) {
        // As in addRecentFile.
    }
}

void FallbackPlatform::listSystemFonts(FontListCallback done) {
    done(FontListing{});
}

Bytes FallbackPlatform::loadSystemFont(const std::string& path) {
    throw PlatformError("System font “" + path + "” is not available in the browser build.");
}

void FallbackPlatform::printPdf(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (!environment_.print) {
        throw PlatformError("Printing is not available in this build.");
    }
    environment_.print(bytes, name);
}

void FallbackPlatform::openExternal(const std::string& url) {
    if (!environment_.openLink) {
        throw PlatformError("Opening links is not available in this build.");
    }
    environment_.openLink(url);
}

void FallbackPlatform::setWindowTitle(const std::string& name, bool dirty) {
    // Nothing is shown here; the formatted title is only kept for title().
    title_ = windowTitle(TitleStyle::Fallback, name, dirty);
}

Unsubscribe FallbackPlatform::onCloseRequested(CloseHandler handler) {
    // Numbers start at 1 and only grow, so an unsubscribe removes exactly its own handler even
    // after others were removed.
    const int id = nextSubscription_++;
    closeHandlers_->emplace_back(id, std::move(handler));
    std::weak_ptr<std::vector<std::pair<int, CloseHandler>>> weak = closeHandlers_;
    return [weak, id] {
        if (const auto handlers = weak.lock()) {
            std::erase_if(*handlers, [id](const auto& entry) { return entry.first == id; });
        }
    };
}

bool FallbackPlatform::leaveNeedsConfirmation(bool dirty) {
    bool refused = false;
    // A copy: a handler may unsubscribe while it runs.
    const auto handlers = *closeHandlers_;
    // Every handler is asked, even after one refuses; a handler that answers true, or does not
    // answer at once, does not refuse.
    for (const auto& [id, handler] : handlers) {
        // The answer lives in a shared pointer so a callback the handler keeps and calls later
        // still writes into valid memory; such a late answer is never read.
        auto answer = std::make_shared<std::optional<bool>>();
        handler([answer](bool allowClose) { *answer = allowClose; });
        // Only an answer given right away counts: the environment asks synchronously.
        if (answer->has_value() && !**answer) {
            refused = true;
        }
    }
    // A dirty publication needs confirmation whatever the handlers say.
    return refused || dirty;
}

} // namespace pagora::core
