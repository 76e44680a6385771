#pragma once
// The persistent list of recently used publications: "recent-files.json" in the per-user
// application-data folder, a pretty-printed JSON array of paths, most recent first.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace pagora::host {

inline constexpr const char* kRecentFilesName = "recent-files.json";
inline constexpr std::size_t kRecentFilesLimit = 12;
// Twelve paths of at most a few kilobytes each; anything larger is not a list this program wrote.
inline constexpr std::uintmax_t kMaxRecentFileBytes = 1024 * 1024;

// The recent list stored in one file. Calls are serialised, so concurrent commands see each
// other's changes whole.
class RecentFiles {
public:
    explicit RecentFiles(std::filesystem::path file);

    // The stored paths; a missing, oversized or unparsable file, or one that is not an array of
    // strings, counts as empty (non-string entries are skipped).
    std::vector<std::string> list() const;
    // Removes every entry naming the same file as `path` (compared in normalised form), puts
    // `path` first, keeps 12 and writes the file atomically. Throws AtomicWriteError when the
    // file cannot be written.
    void add(const std::string& path);
    // Writes an empty list.
    void clear();

    const std::filesystem::path& file() const { return file_; }

private:
    std::vector<std::string> read() const;
    void write(const std::vector<std::string>& entries) const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
};

} // namespace pagora::host
