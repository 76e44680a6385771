#pragma once
// The set of files the application may read and write in this run, and the path normalisation
// every access check uses.

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace pagora::host {

// A UTF-8 path as a filesystem path, and back.
std::filesystem::path pathFromUtf8(std::string_view utf8);
std::string utf8FromPath(const std::filesystem::path& path);

// The form in which paths are compared: absolute, with "." and ".." resolved and every symbolic
// link of the existing part followed, so a path cannot reach outside a granted file or directory
// through ".." or a link. Nothing for an empty path or one holding a NUL character (the system
// would read a different, shorter path than the one checked).
std::optional<std::filesystem::path> normalizePath(std::string_view utf8);

// Holds when `path`'s parent directory is `directory`, both already normalised.
bool isDirectlyInside(const std::filesystem::path& path, const std::filesystem::path& directory);

// Granted paths, in normalised form. Paths enter when the user picks them in a dialog, when they
// are handed to the program at start or by a later launch, and when a recent file is read. The
// set is never persisted and never shrinks. Safe to use from any thread.
class FileGrants {
public:
    // Grants a path; returns its normalised form, or nothing when the path cannot be normalised.
    std::optional<std::filesystem::path> grant(std::string_view utf8);
    bool isGranted(const std::filesystem::path& normalized) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> granted_;
};

} // namespace pagora::host
