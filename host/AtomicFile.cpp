/*
 * Replaces a file's contents by writing the bytes to a new temporary file in the same directory,
 * forcing them to storage, and only then renaming that file over the target, so the target is
 * touched only by the final rename. temporarySibling makes a unique name for that file, qtPath
 * hands it to QFile, and flushToDisk and flushDirectory make the data and then the rename durable.
 * Once the temporary file exists, any failure removes it and throws AtomicWriteError.
 */
#include "host/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include <QCoreApplication>
#include <QFile>
#include <QString>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pagora::host {
namespace {

// Shared by all calls, so two writes in one process, even on different threads, get different
// temporary names.
std::atomic<unsigned long long> writeCounter{0};

std::filesystem::path temporarySibling(const std::filesystem::path& target) {
    std::filesystem::path name = target.filename();
    // A path ending in a separator has an empty filename, and "file" is used so the temporary name
    // is never empty.
    if (name.empty()) {
        name = "file";
    }
    // Example: target "/docs/a.pdf", process id 1234 and first write give
    // "/docs/.a.pdf.1234-1.pagora-tmp".
    std::filesystem::path tempName = ".";
    tempName += name;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    tempName += ".";
    tempName += std::to_string(QCoreApplication::applicationPid());
    tempName += "-";
    tempName += std::to_string(++writeCounter);
    tempName += ".pagora-tmp";
    // Kept beside the target so the final rename stays within one file system.
    return target.parent_path() / tempName;
}

QString qtPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(text.data()),
                             static_cast<qsizetype>(text.size()));
}

bool flushToDisk(int handle) {
#ifdef _WIN32
    return _commit(handle) == 0;
#else
    return ::fsync(handle) == 0;
#endif
}

// Makes the rename itself durable. Best effort: not every file system lets a directory be synced.
void flushDirectory(const std::filesystem::path& directory) {
#ifndef _WIN32
    const int handle = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle >= 0) {
        ::fsync(handle);
        ::close(handle);
    }
#else
    (void)directory;
#endif
}

} // namespace

void replaceFileAtomically(const std::filesystem::path& target,
                           std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temp = temporarySibling(target);
    QFile file(qtPath(temp));
    // NewOnly refuses an existing name (O_EXCL), which also refuses a symbolic link planted
    // under the temporary name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw AtomicWriteError(file.errorString().toStdString());
    }
    const auto fail = [&](const std::string& message) {
        file.close();
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw AtomicWriteError(message);
    };
    std::error_code error;
    // Copies the existing target's permission bits to the new file; when the target is missing or
    // not a regular file, the new file keeps its default permissions.
    const auto status = std::filesystem::status(target, error);
    if (!error && std::filesystem::is_regular_file(status)) {
        std::filesystem::permissions(temp, status.permissions(), error);
    }
    qint64 written = 0;
    const auto total = static_cast<qint64>(bytes.size());
    // A write may take fewer bytes than offered, so it loops; a return of zero or less fails
    // rather than spinning.
    while (written < total) {
        const qint64 n =
            file.write(reinterpret_cast<const char*>(bytes.data()) + written, total - written);
        if (n <= 0) {
            fail(file.errorString().toStdString());
        }
        written += n;
    }
    if (!file.flush()) {
        fail(file.errorString().toStdString());
    }
    // flush only hands Qt's buffer to the system; the sync forces the data to storage before the
    // rename makes it visible.
    if (!flushToDisk(file.handle())) {
        fail(std::generic_category().message(errno));
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        fail(file.errorString().toStdString());
    }
    std::filesystem::rename(temp, target, error);
    if (error) {
        fail(error.message());
    }
    flushDirectory(target.parent_path());
}

} // namespace pagora::host
