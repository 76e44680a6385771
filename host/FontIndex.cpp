/*
 * Finds installed font files and describes each face in them for the font list.
 * systemFontDirectories lists the usual font folders of the system that exist; FontIndex::rebuild
 * walks them within FontScanLimits, maps each font file and passes it to describeFontFile, which
 * takes names, weight and italic through text::readFace and reads the width class, oblique flag
 * and fixed pitch straight from the OS/2 and post tables through findTable. rebuild returns the
 * records sorted by path and face index and replaces, under mutex_, the set of normalised paths
 * that contains checks.
 */
#include "host/FontIndex.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>
#include <utility>

#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include "host/FileGrants.h"
#include "text/FaceInfo.h"
#include "text/FontSniffer.h"

namespace pagora::host {
namespace {

// Big-endian; span's operator[] is unchecked, so callers must know that at + 1 lies inside b.
std::uint16_t read16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t read32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The bytes of a table of the face whose directory starts at `directory`, or an empty span when
// the table is missing or lies outside the file.
std::span<const std::uint8_t> findTable(std::span<const std::uint8_t> file, std::uint32_t directory,
                                        const char (&tag)[5]) {
    // The face's directory header is 12 bytes, with the table count at offset 4.
    if (file.size() < 12 || directory > file.size() - 12) {
        return {};
    }
    const std::size_t tableCount = read16(file, directory + 4);
    // The tag's four characters read as one big-endian number, the way a table record stores its
    // tag.
    const std::uint32_t wanted =
        read32(std::span(reinterpret_cast<const std::uint8_t*>(tag), 4), 0);
    for (std::size_t i = 0; i < tableCount; ++i) {
        // Records are 16 bytes (tag, checksum, offset, length) after the 12-byte header: with the
        // directory at 0, record i = 2 starts at 44.
        const std::size_t record = directory + 12 + 16 * i;
        // A directory cut short by the end of the file ends the search with nothing.
        if (record + 16 > file.size()) {
            return {};
        }
        if (read32(file, record) != wanted) {
            continue;
        }
        const std::uint32_t offset = read32(file, record + 8);
        const std::uint32_t length = read32(file, record + 12);
        // Checked by subtraction so offset + length cannot overflow: with a 1000-byte file, offset
        // 900 and length 200 give 200 > 100 and are refused.
        if (offset > file.size() || length > file.size() - offset) {
            return {};
        }
        return file.subspan(offset, length);
    }
    return {};
}

// The extension is lowered first, so "Arial.TTF" counts.
bool isFontFileName(const std::filesystem::path& path) {
    std::string extension = utf8FromPath(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".otc";
}

void addIfDirectory(std::vector<std::filesystem::path>& out, const QString& path) {
    // cleanPath turns separators into "/" and drops a trailing one: "C:\Windows\Fonts\" becomes
    // "C:/Windows/Fonts".
    if (!path.isEmpty() && QDir(path).exists()) {
        out.push_back(pathFromUtf8(QDir::cleanPath(path).toStdString()));
    }
}

} // namespace

std::vector<std::filesystem::path> systemFontDirectories() {
    std::vector<std::filesystem::path> directories;
#if defined(Q_OS_WIN)
    QString root = qEnvironmentVariable("SYSTEMROOT");
    addIfDirectory(directories, root.isEmpty() ? QStringLiteral("C:\\Windows\\Fonts\\")
                                               : root + QStringLiteral("\\Fonts"));
    const QString profile = qEnvironmentVariable("USERPROFILE");
    if (!profile.isEmpty()) {
        addIfDirectory(directories,
                       profile + QStringLiteral("\\AppData\\Local\\Microsoft\\Windows\\Fonts"));
        addIfDirectory(directories,
                       profile + QStringLiteral("\\AppData\\Roaming\\Microsoft\\Windows\\Fonts"));
    }
#elif defined(Q_OS_MACOS)
    addIfDirectory(directories, QStringLiteral("/System/Library/Fonts"));
    addIfDirectory(directories, QStringLiteral("/Library/Fonts"));
    addIfDirectory(directories, QDir::homePath() + QStringLiteral("/Library/Fonts"));
#else
    // When the XDG variables are unset, the defaults of the XDG base directory rules are used.
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty()) {
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    }
    addIfDirectory(directories, dataHome + QStringLiteral("/fonts"));
    addIfDirectory(directories, QDir::homePath() + QStringLiteral("/.fonts"));
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) {
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    // Empty pieces, as in "a::b", are skipped.
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        addIfDirectory(directories, dir + QStringLiteral("/fonts"));
    }
#endif
    return directories;
}

std::vector<core::InstalledFont> describeFontFile(std::span<const std::uint8_t> file,
                                                  const std::string& path) {
    std::vector<core::InstalledFont> records;
    // One directory offset per face; a collection file has several, and i stays the face's
    // position in the file even when earlier faces are skipped.
    const std::vector<std::uint32_t> directories = text::locateFaces(file);
    for (std::size_t i = 0; i < directories.size(); ++i) {
        text::FaceInfo face;
        try {
            face = text::readFace(file, directories[i], static_cast<int>(i));
        } catch (const text::FontError&) {
            continue;
        }
        core::InstalledFont record;
        record.path = path;
        record.index = static_cast<int>(i);
        record.family = face.family;
        record.postscriptName = face.postscriptName;
        // Weights outside 1 to 1000 are clamped to the nearer bound.
        record.weight = std::clamp(face.weight, 1, 1000);
        record.style = face.style == model::FontStyle::Italic ? "italic" : "normal";
        // OS/2: usWidthClass at 6, fsSelection at 62 (bit 9 marks an oblique face).
        const std::span<const std::uint8_t> os2 = findTable(file, directories[i], "OS/2");
        if (os2.size() >= 8) {
            const int widthClass = read16(os2, 6);
            // A width class outside 1 to 9 becomes 5; without an OS/2 table the record keeps its
            // default stretch.
            record.stretch = widthClass >= 1 && widthClass <= 9 ? widthClass : 5;
        }
        if (os2.size() >= 64 && (read16(os2, 62) & 0x0200) != 0) {
            record.style = "oblique";
        }
        // post: isFixedPitch at 12.
        const std::span<const std::uint8_t> post = findTable(file, directories[i], "post");
        // Monospaced only when a post table of at least 16 bytes has a non-zero isFixedPitch.
        record.monospaced = post.size() >= 16 && read32(post, 12) != 0;
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<core::InstalledFont>
FontIndex::rebuild(const std::vector<std::filesystem::path>& directories,
                   const FontScanLimits& limits) {
    // 1. Walk each folder (links to folders are not followed, so a link loop cannot trap the
    //    walk), down to maxDepth, collecting font files until maxFiles.
    // 2. Map each file and read its faces; unreadable or damaged files are skipped.
    // 3. Swap the new file set in under the lock.
    // Each file as found and in normalised form (the form read_font looks up).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> files;
    // Deduplicates by normalised path, so a file reached through two folders or a link is listed
    // once.
    std::set<std::filesystem::path> seen;
    for (const std::filesystem::path& directory : directories) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator it(
            directory, std::filesystem::directory_options::skip_permission_denied, error);
        // An error ends the walk of this folder but keeps the files already collected, and the
        // next folder is walked.
        for (; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            // The limit counts files across all folders, not per folder.
            if (files.size() >= limits.maxFiles) {
                break;
            }
            // At maxDepth the folder's own entries are still visited, but the walk does not
            // descend below them.
            if (it.depth() >= limits.maxDepth) {
                it.disable_recursion_pending();
            }
            std::error_code statusError;
            if (!isFontFileName(it->path()) || !it->is_regular_file(statusError) || statusError) {
                continue;
            }
            const std::optional<std::filesystem::path> normalized =
                normalizePath(utf8FromPath(it->path()));
            if (normalized && seen.insert(*normalized).second) {
                files.emplace_back(it->path(), *normalized);
            }
        }
    }

    std::vector<core::InstalledFont> records;
    std::set<std::filesystem::path> listed;
    for (const auto& [path, normalized] : files) {
        const std::string utf8 = utf8FromPath(path);
        QFile file(QString::fromStdString(utf8));
        // Empty files and files above maxFileBytes are skipped before any mapping.
        if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 ||
            static_cast<std::uintmax_t>(file.size()) > limits.maxFileBytes) {
            continue;
        }
        // Mapping reads the file without copying it into memory; the mapping is released at the
        // end of this iteration.
        const uchar* mapped = file.map(0, file.size());
        if (mapped == nullptr) {
            continue;
        }
        try {
            std::vector<core::InstalledFont> faces =
                describeFontFile(std::span(mapped, static_cast<std::size_t>(file.size())), utf8);
            // Only files that gave at least one face enter the set that contains checks.
            if (!faces.empty()) {
                listed.insert(normalized);
                records.insert(records.end(), std::make_move_iterator(faces.begin()),
                               std::make_move_iterator(faces.end()));
            }
        } catch (const text::FontError&) {
            // Not a font after all (or damaged beyond reading): skip it.
        }
        // Reached both after success and after a caught FontError, so neither path leaves the file
        // mapped.
        file.unmap(const_cast<uchar*>(mapped));
    }
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a.path != b.path ? a.path < b.path : a.index < b.index;
    });

    // Only the swap is locked, so contains is not blocked while folders are walked and files read.
    const std::lock_guard lock(mutex_);
    files_ = std::move(listed);
    return records;
}

bool FontIndex::contains(const std::filesystem::path& normalized) const {
    const std::lock_guard lock(mutex_);
    return files_.count(normalized) > 0;
}

} // namespace pagora::host
