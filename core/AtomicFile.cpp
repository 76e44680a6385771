#include "core/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace pagora::core {
namespace {

std::atomic<unsigned long long> writeCounter{0};

std::filesystem::path temporarySibling(const std::filesystem::path& target) {
    std::filesystem::path name = target.filename();
    if (name.empty()) {
        name = "file";
    }
    std::filesystem::path tempName = ".";
    tempName += name;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    tempName += ".";
    tempName += std::to_string(::getpid());
    tempName += "-";
    tempName += std::to_string(++writeCounter);
    tempName += ".pagora-tmp";
    return target.parent_path() / tempName;
}

bool flushToDisk(int handle) {
    return ::fsync(handle) == 0;
}

// Makes the rename itself durable. Best effort: not every file system lets a directory be synced.
void flushDirectory(const std::filesystem::path& directory) {
    const int handle = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
}

} // namespace

void replaceFileAtomically(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temp = temporarySibling(target);
    // O_EXCL refuses an existing name, which also refuses a symbolic link planted under the
    // temporary name; O_NOFOLLOW keeps a link from being followed in any case.
    const int handle =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle < 0) throw AtomicWriteError(std::generic_category().message(errno));
    const auto fail = [&](const std::string& message) {
        ::close(handle);
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw AtomicWriteError(message);
    };
    std::error_code error;
    const auto status = std::filesystem::status(target, error);
    if (!error && std::filesystem::is_regular_file(status)) {
        std::filesystem::permissions(temp, status.permissions(), error);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(handle, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(std::generic_category().message(n < 0 ? errno : EIO));
        written += static_cast<std::size_t>(n);
    }
    if (!flushToDisk(handle)) fail(std::generic_category().message(errno));
    if (::close(handle) != 0) {
        const int closeError = errno;
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw AtomicWriteError(std::generic_category().message(closeError));
    }
    std::filesystem::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw AtomicWriteError(error.message());
    }
    flushDirectory(target.parent_path());
}

} // namespace pagora::core
