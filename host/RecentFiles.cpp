/*
 * Keeps the recent list as a JSON file that is read and rewritten whole on each call. list returns
 * read under the mutex; add and clear build a new list and pass it to write, which replaces the
 * file atomically. read never throws and yields an empty list for any unreadable content, while
 * write throws AtomicWriteError.
 */
#include "host/RecentFiles.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/AtomicFile.h"
#include "host/FileGrants.h"
#include "model/Json.h"

namespace pagora::host {

using core::AtomicWriteError;
using core::replaceFileAtomically;

RecentFiles::RecentFiles(std::filesystem::path file) : file_(std::move(file)) {}

std::vector<std::string> RecentFiles::list() const {
    const std::lock_guard lock(mutex_);
    return read();
}

void RecentFiles::add(const std::string& path) {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> entries = read();
    // When normalizePath gives nothing, only exact text matches are removed; e.g. with entries
    // "b", "a", adding "a" gives "a", "b".
    const std::optional<std::filesystem::path> normalized = normalizePath(path);
    std::erase_if(entries, [&](const std::string& entry) {
        return entry == path || (normalized && normalizePath(entry) == normalized);
    });
    entries.insert(entries.begin(), path);
    if (entries.size() > kRecentFilesLimit) {
        entries.resize(kRecentFilesLimit);
    }
    write(entries);
}

void RecentFiles::clear() {
    const std::lock_guard lock(mutex_);
    write({});
}

std::vector<std::string> RecentFiles::read() const {
    std::vector<std::string> entries;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    if (error || size > kMaxRecentFileBytes) {
        return entries;
    }
    std::ifstream in(file_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A stream that stopped for any reason other than reaching the end means a read error, and the
    // file counts as empty.
    if (!in.good() && !in.eof()) {
        return entries;
    }
    try {
        const model::Json list = model::parseJson(text);
        if (!list.is_array()) {
            return entries;
        }
        for (const model::Json& entry : list) {
            if (entry.is_string()) {
                entries.push_back(entry.get<std::string>());
            }
            // Stops at twelve strings, so an overlong list read from disk is cut before add puts a
            // new path first.
            if (entries.size() == kRecentFilesLimit) {
                break;
            }
        }
    } catch (const std::exception&) {
        entries.clear();
    }
    return entries;
}

void RecentFiles::write(const std::vector<std::string>& entries) const {
    model::Json list = model::Json::array();
    for (const std::string& entry : entries) {
        list.push_back(entry);
    }
    const std::string text = model::writeJson(list, model::JsonStyle::Indented) + "\n";
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) {
        throw AtomicWriteError(error.message());
    }
    replaceFileAtomically(
        file_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace pagora::host
