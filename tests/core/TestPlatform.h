/*
 * Implements Platform for tests through plain members that a test sets before a call and reads
 * afterwards: queued dialog answers, counters of dialogs shown, recent files, and installed fonts
 * with their bytes. Reads and saves use the real file system, so tests pair it with TempDir paths
 * and writeBytes fixtures. The close, menu and open-files subscriptions keep no handler and return
 * an unsubscribe that does nothing. Font listing answers at once unless holdFontListing is set; in
 * that case the latest callback waits until finishFontListing().
 */
#pragma once
// A platform for tests: dialogs answer from queues set up by the test, files are real files in a
// temporary folder, and the installed-font listing can be held back to show what waits for it.

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/Platform.h"

namespace pagora::core::test {

class TestPlatform : public Platform {
public:
    // This is what kind() returns; set it before the call to change the answer.
    std::string platformKind = "desktop";
    // Answers of the open and save dialogs; nothing means the user cancelled.
    std::optional<OpenedFile> nextOpen;
    std::optional<std::string> nextSavePath;
    // Suggested names of the save dialogs shown, in order.
    std::vector<std::string> saveDialogs;
    int openDialogs = 0;
    // When set, every save that gets past the dialog throws a PlatformError with this message and
    // writes nothing.
    std::optional<std::string> failWrites;
    // Most recent first; addRecentFile keeps each entry only once.
    std::vector<std::string> recent;
    // Installed faces and their bytes; with `holdFontListing` the listing answers only when the
    // test calls finishFontListing().
    std::vector<InstalledFont> installed;
    std::map<std::string, Bytes> installedBytes;
    bool holdFontListing = false;
    int fontListings = 0;
    // Only the latest held callback is kept; a second held listing replaces the first, which is
    // then never answered.
    FontListCallback heldListing;

    std::string kind() const override { return platformKind; }
    bool isMac() const override { return false; }
    bool hasNativeMenu() const override { return false; }

    std::optional<OpenedFile> openFile(const OpenOptions&) override {
        // Counted even when the answer is a cancel.
        ++openDialogs;
        // Each queued answer serves one dialog; the next call cancels unless the test queues
        // another.
        return std::exchange(nextOpen, std::nullopt);
    }
    std::vector<OpenedFile> openFiles(const OpenOptions& options) override {
        // Goes through openFile, so it counts as one dialog and yields at most one file.
        auto file = openFile(options);
        if (!file) return {};
        std::vector<OpenedFile> files;
        files.push_back(std::move(*file));
        return files;
    }
    Bytes readFile(const std::string& path) override {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened throws, naming the path in curly quotes.
        if (!in) throw PlatformError("Could not read “" + path + "”: No such file or directory");
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::optional<SaveTarget> saveFile(std::span<const std::uint8_t> bytes,
                                       const SaveOptions& options) override {
        std::string path;
        // A target with a path is rewritten without a dialog and without adding to saveDialogs.
        if (options.target && options.target->path) {
            path = *options.target->path;
        } else {
            saveDialogs.push_back(options.suggestedName);
            // Unlike nextOpen, nextSavePath is not consumed, so every later dialog answers with
            // the same path until the test clears it.
            if (!nextSavePath) return std::nullopt;
            path = *nextSavePath;
        }
        // Checked after the dialog, so a failing write still records the suggested name.
        if (failWrites) throw PlatformError(*failWrites);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Named by the last component of the path; the third member is left null.
        return SaveTarget{lastPathComponent(path), path, nullptr};
    }
    std::vector<std::string> recentFiles() override { return recent; }
    void addRecentFile(const std::string& pathOrName) override {
        // Erasing first and then inserting at the front moves a repeated entry to the top instead
        // of duplicating it.
        std::erase(recent, pathOrName);
        recent.insert(recent.begin(), pathOrName);
    }
    void clearRecentFiles() override { recent.clear(); }
    void listSystemFonts(FontListCallback done) override {
        ++fontListings;
        if (holdFontListing) {
            heldListing = std::move(done);
        } else {
            // Answers synchronously, before listSystemFonts returns, with no error.
            done(FontListing{installed, std::nullopt});
        }
    }
    void finishFontListing() {
        // Clearing heldListing first makes a second call do nothing.
        auto done = std::exchange(heldListing, nullptr);
        if (done) done(FontListing{installed, std::nullopt});
    }
    Bytes loadSystemFont(const std::string& path) override {
        auto found = installedBytes.find(path);
        // Only paths present in installedBytes load; any other path throws.
        if (found == installedBytes.end()) throw PlatformError("no such font " + path);
        return found->second;
    }
    void printPdf(std::span<const std::uint8_t>, const std::string&) override {}
    void openExternal(const std::string&) override {}
    void setWindowTitle(const std::string& name, bool dirty) override {
        // Kept in title for assertions, always in the desktop style.
        title = windowTitle(TitleStyle::Desktop, name, dirty);
    }
    Unsubscribe onCloseRequested(CloseHandler) override {
        // The handler is dropped and never called.
        return [] {};
    }
    void setAppMenu(const model::Json&) override {}
    Unsubscribe onMenu(MenuHandler) override {
        return [] {};
    }
    // Hands over the queued startup paths once and leaves the list empty.
    std::vector<std::string> takeStartupFiles() override { return std::exchange(startup, {}); }
    Unsubscribe onOpenFilesRequested(OpenFilesHandler) override {
        return [] {};
    }

    std::string title;
    std::vector<std::string> startup;
};

// A fresh, empty folder under the system temporary directory, removed with the object.
class TempDir {
public:
    // Adding the process id keeps concurrent test processes that use the same name apart.
    explicit TempDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("pagora-" + name + "-" + std::to_string(::getpid()))) {
        // Clears leftovers from an earlier run with the same name and id, so the folder starts
        // empty.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // Errors during cleanup are ignored, so the destructor never throws.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Replaces any existing content of the file with exactly these bytes.
inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace pagora::core::test
