#pragma once
// The installed faces found by the last scan of the system's font folders. read_font serves only
// files of this index.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/Platform.h"

namespace pagora::host {

// Bounds of one scan. Desktops usually hold a few hundred to a few thousand font files in folders
// a few levels deep; the limits leave ample room above that and stop a runaway scan (a huge
// mounted tree of fonts, say) instead of blocking the font list indefinitely.
struct FontScanLimits {
    int maxDepth = 12;
    std::size_t maxFiles = 30000;
    // The largest common font files (CJK collections) are a few tens of megabytes; files are
    // mapped, not read, so only their table directories are touched.
    std::uintmax_t maxFileBytes = 512ULL * 1024 * 1024;
};

// The folders holding installed fonts: on Windows the system root's "Fonts" and the user's
// "AppData\Local\Microsoft\Windows\Fonts" and "AppData\Roaming\Microsoft\Windows\Fonts"; on macOS
// the system, local and user "Library/Fonts"; elsewhere the XDG data folders' "fonts" and
// "~/.fonts". Folders that do not exist are left out.
std::vector<std::filesystem::path> systemFontDirectories();

// One record per face of a font file (a collection gives one per face, with its index). Faces
// whose tables are damaged are left out; throws text::FontError when the file is no font.
std::vector<core::InstalledFont> describeFontFile(std::span<const std::uint8_t> file,
                                                  const std::string& path);

// The index of installed faces. Scanning runs without the lock and swaps the result in, so
// lookups (read_font) go on while a scan runs. Safe to use from any thread.
class FontIndex {
public:
    // Scans the folders (files ending in .ttf, .otf, .ttc or .otc, any letter case), replaces the
    // index and returns its records ordered by path and face index.
    std::vector<core::InstalledFont> rebuild(const std::vector<std::filesystem::path>& directories,
                                             const FontScanLimits& limits = {});
    // Holds when a normalised path is a file of the index.
    bool contains(const std::filesystem::path& normalized) const;

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> files_;
};

} // namespace pagora::host
