#pragma once
// Everything the application needs from the operating system goes through one `Platform` chosen
// once at start: file dialogs, reading and writing files, recent files, installed fonts, printing,
// links, the window title and close request, the native menu and files handed over at start.
// The desktop implementation lives in host/ (over the in-process host); the fallback in
// core/FallbackPlatform.h serves the command-line tool and tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/AssetStore.h"
#include "model/Json.h"

namespace pagora::core {

// A platform operation that failed. The message is meant for the user: the caller shows it as an
// error notification.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a dialog's type list. Extensions are written without dots; "*" means any file.
struct FileFilter {
    std::string name{};
    std::vector<std::string> extensions{};
    bool operator==(const FileFilter&) const = default;
};

struct OpenOptions {
    std::optional<std::string> title{};
    std::vector<FileFilter> filters{};
};

// An environment-specific way to write a file back without knowing its path (a save picker's
// result in the fallback). Writing replaces the whole content; failures throw PlatformError.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

using FileHandlePtr = std::shared_ptr<FileHandle>;

// A file chosen in an open dialog: its name (last path component), its full path when the
// environment gives one, its content and, in the fallback, a handle for writing back.
struct OpenedFile {
    std::string name{};
    std::optional<std::string> path{};
    Bytes bytes{};
    FileHandlePtr handle{};
};

// Where a publication or export was written; passed back as `SaveOptions::target` to overwrite
// the same place without a dialog.
struct SaveTarget {
    std::string name{};
    std::optional<std::string> path{};
    FileHandlePtr handle{};
};

struct SaveOptions {
    std::string suggestedName{};
    std::vector<FileFilter> filters{};
    // When set, the bytes overwrite this target without a dialog.
    std::optional<SaveTarget> target{};
    std::optional<std::string> mimeType{};
};

// One installed face. A collection file yields one record per face, all with the same path.
struct InstalledFont {
    std::string path;
    int index = 0;
    std::string family;
    std::string postscriptName;
    std::string style = "normal"; // "normal", "italic" or "oblique"
    int weight = 400;             // 1..1000
    double stretch = 5;           // the OS/2 width class, 1 (ultra-condensed) .. 9 (ultra-expanded)
    bool monospaced = false;
    bool operator==(const InstalledFont&) const = default;
};

// The outcome of listing installed fonts: the faces, or an error message when listing failed.
struct FontListing {
    std::vector<InstalledFont> fonts{};
    std::optional<std::string> error{};
};

// Removes a subscription. Safe to call more than once and after the platform is gone.
using Unsubscribe = std::function<void()>;
// Called once with the handler's answer to a close request; may be called later (after a dialog).
using CloseDecision = std::function<void(bool allowClose)>;
using CloseHandler = std::function<void(CloseDecision decide)>;
using MenuHandler = std::function<void(const std::string& itemId)>;
using OpenFilesHandler = std::function<void()>;
using FontListCallback = std::function<void(FontListing listing)>;

// The operating-system services of the application. Every call is made on the interface thread
// and every callback runs there. Operations throw PlatformError with a user-facing message;
// cancelled dialogs are not failures (an empty list or nothing). Dialogs are modal, so the
// dialog operations return once the user has chosen.
class Platform {
public:
    virtual ~Platform() = default;

    // "web" for the fallback; any other value means installed fonts can be listed.
    virtual std::string kind() const = 0;
    // The system is macOS: title style, shortcut display, Cmd as the command modifier.
    virtual bool isMac() const = 0;
    // The menu bar is native, so the in-window menu bar is hidden.
    virtual bool hasNativeMenu() const = 0;

    // One file via the open dialog; nothing when cancelled.
    virtual std::optional<OpenedFile> openFile(const OpenOptions& options) = 0;
    // Several files via the open dialog; empty when cancelled.
    virtual std::vector<OpenedFile> openFiles(const OpenOptions& options) = 0;
    virtual Bytes readFile(const std::string& path) = 0;
    // Writes to `options.target` or to a place chosen in the save dialog; nothing when the dialog
    // was cancelled (nothing is written then).
    virtual std::optional<SaveTarget> saveFile(std::span<const std::uint8_t> bytes,
                                               const SaveOptions& options) = 0;

    // Most recent first.
    virtual std::vector<std::string> recentFiles() = 0;
    // May throw when the list cannot be stored; callers ignore that.
    virtual void addRecentFile(const std::string& pathOrName) = 0;
    virtual void clearRecentFiles() = 0;

    // Lists the installed faces. Scanning may take a while, so the result arrives through `done`
    // on the interface thread, possibly before this returns.
    virtual void listSystemFonts(FontListCallback done) = 0;
    // The bytes of a font file found by the last listing.
    virtual Bytes loadSystemFont(const std::string& path) = 0;

    // Hands a PDF to the system for printing; `name` is the publication's display name.
    virtual void printPdf(std::span<const std::uint8_t> bytes, const std::string& name) = 0;
    // Opens a link in the system browser or mail program.
    virtual void openExternal(const std::string& url) = 0;
    // Shows the display name and dirty flag in the window title (see windowTitle()).
    virtual void setWindowTitle(const std::string& name, bool dirty) = 0;
    // The window closes only when the handler decides true.
    virtual Unsubscribe onCloseRequested(CloseHandler handler) = 0;

    // Replaces the native menu; `menus` is a list of "submenu" descriptions.
    virtual void setAppMenu(const model::Json& menus) = 0;
    // Called with the id of a chosen native menu item.
    virtual Unsubscribe onMenu(MenuHandler handler) = 0;

    // Files given at start or by a later launch; each is returned once.
    virtual std::vector<std::string> takeStartupFiles() = 0;
    // Called when new files are waiting to be taken.
    virtual Unsubscribe onOpenFilesRequested(OpenFilesHandler handler) = 0;
};

// The three ways a window title is written.
enum class TitleStyle {
    DesktopMac, // "Flyer", "Flyer — Edited"
    Desktop,    // "Flyer — Pagora DTP", "● Flyer — Pagora DTP"
    Fallback,   // "Flyer — Pagora DTP", "• Flyer — Pagora DTP"
};

// The window title for a publication's display name and dirty flag.
std::string windowTitle(TitleStyle style, std::string_view name, bool dirty);

// The MIME type of a file extension given without the dot (letter case ignored);
// "application/octet-stream" for unknown extensions.
std::string mimeTypeForExtension(std::string_view extension);

// The last component of a path, splitting at both "/" and "\".
std::string lastPathComponent(std::string_view path);

// Where a PDF for printing is written: `directory`, a separator ("\" when the directory holds a
// backslash, else "/"), the display name with each of \ / : * ? " < > | replaced by "_", ".pdf".
std::string printPdfPath(std::string_view directory, std::string_view name);

} // namespace pagora::core
