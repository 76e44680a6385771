#include "host/FileGrants.h"

#include <system_error>

namespace pagora::host {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> normalizePath(std::string_view utf8) {
    if (utf8.empty() || utf8.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(pathFromUtf8(utf8), error);
    if (error) {
        return std::nullopt;
    }
    // weakly_canonical follows the links of the part that exists and resolves the rest lexically,
    // so a file that a save dialog is about to create compares equal to the file once written.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error) {
        return std::nullopt;
    }
    return canonical.lexically_normal();
}

bool isDirectlyInside(const std::filesystem::path& path, const std::filesystem::path& directory) {
    // path == compares component by component; a trailing separator is dropped first so "/tmp"
    // and "/tmp/" name the same directory.
    const auto withoutTrailingSeparator = [](std::filesystem::path p) {
        p = p.lexically_normal();
        if (!p.has_filename() && p.has_relative_path()) {
            p = p.parent_path();
        }
        return p;
    };
    return path.has_filename() &&
           withoutTrailingSeparator(path.parent_path()) == withoutTrailingSeparator(directory);
}

std::optional<std::filesystem::path> FileGrants::grant(std::string_view utf8) {
    std::optional<std::filesystem::path> normalized = normalizePath(utf8);
    if (normalized) {
        const std::lock_guard lock(mutex_);
        granted_.insert(*normalized);
    }
    return normalized;
}

bool FileGrants::isGranted(const std::filesystem::path& normalized) const {
    const std::lock_guard lock(mutex_);
    return granted_.count(normalized) > 0;
}

} // namespace pagora::host
