/*
 * Finds the folder of shipped data once per process and caches it in a function-local static
 * inside dataDirectory. The lookup order is the environment variable, then a folder preset under
 * the shared mutex, then "data" beside the executable, then the installed share folder.
 */
#include "text/DataDirectory.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

namespace pagora::text {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& presetFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

std::filesystem::path findDataDirectory() {
    if (const char* value = std::getenv("PAGORA_DATA_DIR"); value && *value)
        return std::filesystem::path(value);
    // This read happens while dataDirectory holds the mutex, so a concurrent setDataDirectory
    // cannot tear it. A preset made after the first lookup is never seen.
    if (presetFolder()) return *presetFolder();
    const std::filesystem::path exe = executableDirectory();
    if (exe.empty()) return std::filesystem::path("data");
    std::error_code error;
    const std::filesystem::path beside = exe / "data";
    if (std::filesystem::is_directory(beside, error)) return beside;
    return (exe / ".." / "share" / "pagora").lexically_normal();
}

} // namespace

std::filesystem::path executableDirectory() {
    std::error_code error;
    // Linux names the running executable here; the link survives the program being moved.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // A failed or empty link gives an empty path, which findDataDirectory turns into the relative
    // path "data".
    if (error || exe.empty()) return {};
    return exe.parent_path();
}

const std::filesystem::path& dataDirectory() {
    static const std::filesystem::path folder = [] {
        std::lock_guard lock(folderMutex());
        return findDataDirectory();
    }();
    return folder;
}

void setDataDirectory(std::filesystem::path folder) {
    std::lock_guard lock(folderMutex());
    presetFolder() = std::move(folder);
}

} // namespace pagora::text
