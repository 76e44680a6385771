#pragma once
// The platform used without the desktop host: by the command-line tool and by tests. It has no
// host, no native menu and no installed fonts; dialogs, downloads, printing and links go through
// whatever the surrounding environment offers (nothing, unless a caller provides it).

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/KeyValueStore.h"
#include "core/Platform.h"

namespace pagora::core {

// The persistent key of the fallback's recent list (a JSON array of strings).
inline constexpr const char* kFallbackRecentKey = "pagora.recent";
// The fallback keeps this many recent entries.
inline constexpr std::size_t kFallbackRecentLimit = 12;

// One accepted type of a picker: the filter's name, the MIME type of its first extension and
// its extensions with dots (".pdtp").
struct PickerType {
    std::string description;
    std::string mimeType;
    std::vector<std::string> extensions;
    bool operator==(const PickerType&) const = default;
};

// What the environment around the fallback offers. Every member may be left empty.
struct FallbackEnvironment {
    bool isMac =
#ifdef __APPLE__
        true;
#else
        false;
#endif
    // A native open picker. Returns the chosen files (empty when the user cancelled) and throws
    // on any other failure, after which the plain chooser is tried.
    std::function<std::vector<OpenedFile>(const std::vector<PickerType>& types, bool multiple)>
        openPicker;
    // A plain chooser accepting the listed extensions (with dots); empty when cancelled.
    std::function<std::vector<OpenedFile>(const std::vector<std::string>& accept, bool multiple)>
        fileChooser;
    // A native save picker: the chosen place with a handle to write through, nothing when
    // cancelled.
    std::function<std::optional<SaveTarget>(const std::string& suggestedName,
                                            const std::vector<PickerType>& types)>
        savePicker;
    // Offers bytes to the user as a download under a name.
    std::function<void(std::span<const std::uint8_t> bytes, const std::string& name,
                       const std::string& mimeType)>
        download;
    // Prints a PDF (or shows it for printing).
    std::function<void(std::span<const std::uint8_t> bytes, const std::string& name)> print;
    // Opens a link without giving it access back to the application.
    std::function<void(const std::string& url)> openLink;
};

// The picker types of dialog filters: one per filter without a "*" extension.
std::vector<PickerType> pickerTypes(const std::vector<FileFilter>& filters);

// The fallback platform. Recent files live in `store` under "pagora.recent"; the store must
// outlive the platform.
class FallbackPlatform : public Platform {
public:
    explicit FallbackPlatform(KeyValueStore& store, FallbackEnvironment environment = {});

    std::string kind() const override { return "web"; }
    bool isMac() const override { return environment_.isMac; }
    bool hasNativeMenu() const override { return false; }

    std::optional<OpenedFile> openFile(const OpenOptions& options) override;
    std::vector<OpenedFile> openFiles(const OpenOptions& options) override;
    // Always fails: there are no paths to read here.
    Bytes readFile(const std::string& path) override;
    std::optional<SaveTarget> saveFile(std::span<const std::uint8_t> bytes,
                                       const SaveOptions& options) override;

    std::vector<std::string> recentFiles() override;
    void addRecentFile(const std::string& pathOrName) override;
    void clearRecentFiles() override;

    // Always an empty list.
    void listSystemFonts(FontListCallback done) override;
    // Always fails.
    Bytes loadSystemFont(const std::string& path) override;

    void printPdf(std::span<const std::uint8_t> bytes, const std::string& name) override;
    void openExternal(const std::string& url) override;
    void setWindowTitle(const std::string& name, bool dirty) override;
    Unsubscribe onCloseRequested(CloseHandler handler) override;

    void setAppMenu(const model::Json&) override {}
    Unsubscribe onMenu(MenuHandler) override {
        return [] {};
    }
    std::vector<std::string> takeStartupFiles() override { return {}; }
    Unsubscribe onOpenFilesRequested(OpenFilesHandler) override {
        return [] {};
    }

    // The title last set through setWindowTitle.
    const std::string& title() const { return title_; }

    // Asks the close handlers whether leaving may proceed without the environment's own
    // confirmation prompt: it is needed when the publication is dirty or when a handler has
    // already answered false.
    bool leaveNeedsConfirmation(bool dirty);

private:
    std::vector<OpenedFile> pick(const OpenOptions& options, bool multiple);

    KeyValueStore& store_;
    FallbackEnvironment environment_;
    std::string title_;
    // Handlers by subscription number; shared with the unsubscribe functions.
    std::shared_ptr<std::vector<std::pair<int, CloseHandler>>> closeHandlers_;
    int nextSubscription_ = 1;
};

} // namespace pagora::core
