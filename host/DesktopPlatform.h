#pragma once
// The application's platform on the desktop: every operation is a command of the in-process
// host, and the window title and close request go through hooks set by the main window.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Platform.h"
#include "host/Host.h"

class QObject;

namespace pagora::host {

// What the main window lets the platform do to it.
struct WindowHooks {
    std::function<void(const std::string& title)> setTitle;
    // Destroys (closes for good) the main window.
    std::function<void()> destroy;
};

// The desktop platform. Lives on the interface thread; the host must outlive it.
class DesktopPlatform : public core::Platform {
public:
    explicit DesktopPlatform(Host& host);
    ~DesktopPlatform() override;

    std::string kind() const override { return "desktop"; }
    bool isMac() const override;
    bool hasNativeMenu() const override { return true; }

    std::optional<core::OpenedFile> openFile(const core::OpenOptions& options) override;
    std::vector<core::OpenedFile> openFiles(const core::OpenOptions& options) override;
    core::Bytes readFile(const std::string& path) override;
    std::optional<core::SaveTarget> saveFile(std::span<const std::uint8_t> bytes,
                                             const core::SaveOptions& options) override;

    std::vector<std::string> recentFiles() override;
    void addRecentFile(const std::string& pathOrName) override;
    void clearRecentFiles() override;

    // Scans on a background thread; `done` runs on the interface thread. Calls made while a scan
    // runs share its result.
    void listSystemFonts(core::FontListCallback done) override;
    core::Bytes loadSystemFont(const std::string& path) override;

    void printPdf(std::span<const std::uint8_t> bytes, const std::string& name) override;
    void openExternal(const std::string& url) override;
    void setWindowTitle(const std::string& name, bool dirty) override;
    core::Unsubscribe onCloseRequested(core::CloseHandler handler) override;

    // Logs "set_app_menu failed" when the host refuses the menu; never throws.
    void setAppMenu(const model::Json& menus) override;
    core::Unsubscribe onMenu(core::MenuHandler handler) override;

    std::vector<std::string> takeStartupFiles() override;
    core::Unsubscribe onOpenFilesRequested(core::OpenFilesHandler handler) override;

    // Connects the main window.
    void attachWindow(WindowHooks hooks);
    // The main window calls this from its close event and ignores the event: the window is
    // destroyed through WindowHooks::destroy once every close handler decided true.
    void requestClose();

private:
    std::vector<core::OpenedFile> pick(const core::OpenOptions& options, bool multiple);
    core::Bytes bytesOf(HostResult result);
    void deliverFonts(core::FontListing listing);

    Host& host_;
    WindowHooks window_;
    struct CloseHandlers;
    std::shared_ptr<CloseHandlers> closeHandlers_;
    std::shared_ptr<bool> destroyed_;

    // Receives the font scan's result on the interface thread; deleting it drops a result that
    // arrives too late.
    std::unique_ptr<QObject> context_;
    std::thread scan_;
    bool scanning_ = false;
    std::vector<core::FontListCallback> fontWaiters_;
};

} // namespace pagora::host
