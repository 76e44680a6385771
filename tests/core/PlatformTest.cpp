/*
 * Covers the platform helpers (window titles, MIME types by extension, print paths) and the
 * browser-build FallbackPlatform. FallbackPlatform keeps its recent-file list as JSON text in a
 * key-value store, so a second platform built on the same store sees the first one's list. Opening
 * and saving go through callbacks in a FallbackEnvironment given at construction. The tests build
 * a new platform after each change to that environment. Capabilities the build lacks throw
 * PlatformError, and storage errors are swallowed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/FallbackPlatform.h"
#include "core/KeyValueStore.h"
#include "core/Platform.h"

namespace pagora::core {
namespace {

// One row of the window-title table: the title style, the dirty flag and the exact title expected
// for the name "Flyer".
struct TitleCase {
    TitleStyle style;
    bool dirty;
    const char* expected;
};

// Desktop marks unsaved changes with a leading "●" and keeps the app name. DesktopMac drops the
// app name and appends " — Edited" instead. Fallback uses a leading "•". A clean document loses
// only the marker or the suffix.
TEST(WindowTitle, FollowsTheSystemsConvention) {
    const TitleCase cases[] = {
        {TitleStyle::Desktop, true, "● Flyer — Pagora DTP"},
        {TitleStyle::Desktop, false, "Flyer — Pagora DTP"},
        {TitleStyle::DesktopMac, true, "Flyer — Edited"},
        {TitleStyle::DesktopMac, false, "Flyer"},
        {TitleStyle::Fallback, true, "• Flyer — Pagora DTP"},
        {TitleStyle::Fallback, false, "Flyer — Pagora DTP"},
    };
    for (const TitleCase& c : cases) {
        EXPECT_EQ(windowTitle(c.style, "Flyer", c.dirty), c.expected);
    }
}

// Extensions are passed without a leading dot and matched case-insensitively ("PDF", "Jpg"). Both
// an unknown extension and the empty string fall back to application/octet-stream.
TEST(MimeType, ByExtensionIgnoringCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"pdtp", "application/vnd.pagora.dtp"},
        {"PDF", "application/pdf"},
        {"jpeg", "image/jpeg"},
        {"Jpg", "image/jpeg"},
        {"htm", "text/html"},
        {"md", "text/markdown"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"pub", "application/x-mspublisher"},
        {"otf", "font/otf"},
        {"xyz", "application/octet-stream"},
        {"", "application/octet-stream"},
    };
    for (const auto& [extension, type] : cases) {
        EXPECT_EQ(mimeTypeForExtension(extension), type) << extension;
    }
}

// Each forbidden character becomes exactly one underscore while ordinary spaces stay, so "Q3:
// Sales/Plan" becomes "Q3_ Sales_Plan". The folder's own separator joins the name: "/" after
// "/tmp", "\" after "C:\Temp". lastPathComponent accepts either separator, and a bare name comes
// back unchanged.
TEST(PrintPdfPath, ReplacesEachForbiddenCharacterByOneUnderscore) {
    EXPECT_EQ(printPdfPath("/tmp", "Q3: Sales/Plan"), "/tmp/Q3_ Sales_Plan.pdf");
    EXPECT_EQ(printPdfPath("C:\\Temp", "a\\b*c?d\"e<f>g|h"), "C:\\Temp\\a_b_c_d_e_f_g_h.pdf");
    EXPECT_EQ(lastPathComponent("C:\\Docs\\Flyer.pdtp"), "Flyer.pdtp");
    EXPECT_EQ(lastPathComponent("/home/u/Flyer.pdtp"), "Flyer.pdtp");
    EXPECT_EQ(lastPathComponent("Flyer.pdtp"), "Flyer.pdtp");
}

// A store whose writes fail, as a full or locked storage does.
class FailingStore : public MemoryKeyValueStore {
public:
    // Both writing calls throw, while reads fall through to the in-memory store, so the platform
    // can still read but never persist.
    void set(std::string_view, std::string) override { throw std::runtime_error("quota"); }
    void remove(std::string_view) override { throw std::runtime_error("quota"); }
};

// Thirteen adds against a cap of twelve push out file1, the oldest, leaving file13 first and file2
// last.
TEST(FallbackRecentFiles, KeepsTwelveNewestFirstWithoutDuplicates) {
    MemoryKeyValueStore store;
    FallbackPlatform platform(store);
    for (int i = 1; i <= 13; ++i) {
        platform.addRecentFile("file" + std::to_string(i) + ".pdtp");
    }
    std::vector<std::string> recent = platform.recentFiles();
    ASSERT_EQ(recent.size(), 12U);
    EXPECT_EQ(recent.front(), "file13.pdtp");
    EXPECT_EQ(recent.back(), "file2.pdtp");

    // Re-adding an existing entry moves it to the front instead of duplicating it, so the size
    // stays at twelve.
    platform.addRecentFile("file5.pdtp");
    recent = platform.recentFiles();
    ASSERT_EQ(recent.size(), 12U);
    EXPECT_EQ(recent[0], "file5.pdtp");
    EXPECT_EQ(std::count(recent.begin(), recent.end(), "file5.pdtp"), 1);

    // The list survives in the store as JSON text for the next run.
    FallbackPlatform nextRun(store);
    EXPECT_EQ(nextRun.recentFiles(), recent);
    // The first 15 characters, ["file5.pdtp"," open a JSON array of strings stored newest first.
    EXPECT_EQ(store.get(kFallbackRecentKey)->substr(0, 15), "[\"file5.pdtp\",\"");

    // Clearing removes the key outright rather than storing an empty array.
    nextRun.clearRecentFiles();
    EXPECT_FALSE(store.get(kFallbackRecentKey).has_value());
    EXPECT_TRUE(nextRun.recentFiles().empty());
}

// Text that is not JSON, is not an array, or is malformed all reads as an empty list. Inside an
// array, non-string elements such as 7 are skipped and the strings around them are kept.
TEST(FallbackRecentFiles, UnreadableDataIsEmptyAndStorageErrorsAreIgnored) {
    MemoryKeyValueStore store;
    FallbackPlatform platform(store);
    for (const char* text : {"not json", "{\"a\":1}", "[[[", "42"}) {
        store.set(kFallbackRecentKey, text);
        EXPECT_TRUE(platform.recentFiles().empty()) << text;
    }
    store.set(kFallbackRecentKey, R"(["a.pdtp", 7, "b.pdtp"])");
    EXPECT_EQ(platform.recentFiles(), (std::vector<std::string>{"a.pdtp", "b.pdtp"}));

    // With a store whose writes throw, adding and clearing still return normally, and nothing is
    // remembered afterwards.
    FailingStore failing;
    FallbackPlatform broken(failing);
    EXPECT_NO_THROW(broken.addRecentFile("x.pdtp"));
    EXPECT_NO_THROW(broken.clearRecentFiles());
    EXPECT_TRUE(broken.recentFiles().empty());
}

// With only a store and no environment, the platform reports itself as "web" and has no native
// menu.
TEST(FallbackPlatform, ReportsWhatTheBuildCannotDo) {
    MemoryKeyValueStore store;
    FallbackPlatform platform(store);
    EXPECT_EQ(platform.kind(), "web");
    EXPECT_FALSE(platform.hasNativeMenu());
    try {
        platform.readFile("/home/u/a.pdtp");
        FAIL() << "readFile succeeded";
    } catch (const PlatformError& error) {
        // The message quotes the requested path so the user can see which file could not be read.
        EXPECT_STREQ(error.what(), "Cannot read “/home/u/a.pdtp” in the browser build.");
    }
    try {
        platform.loadSystemFont("/usr/share/fonts/a.ttf");
        FAIL() << "loadSystemFont succeeded";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(),
                     "System font “/usr/share/fonts/a.ttf” is not available in the browser build.");
    }
    bool listed = false;
    // The callback has run by the time listSystemFonts returns, and it reports no fonts and no
    // error.
    platform.listSystemFonts([&](FontListing listing) {
        listed = true;
        EXPECT_TRUE(listing.fonts.empty());
        EXPECT_FALSE(listing.error.has_value());
    });
    EXPECT_TRUE(listed);
    EXPECT_TRUE(platform.takeStartupFiles().empty());

    // Without a download or picker a save cannot go anywhere and must not claim success.
    const Bytes bytes{1, 2, 3};
    // Saving and printing both throw instead of returning a target, because there is neither a
    // download nor a picker callback.
    EXPECT_THROW(platform.saveFile(bytes, {.suggestedName = "a.pdtp"}), PlatformError);
    EXPECT_THROW(platform.printPdf(bytes, "a"), PlatformError);

    // The title follows the Fallback style from the WindowTitle table.
    platform.setWindowTitle("Flyer", true);
    EXPECT_EQ(platform.title(), "• Flyer — Pagora DTP");
}

// pickerTypes drops the "*" filter, prefixes each extension with a dot and takes the MIME type
// from the first extension. So Pictures becomes image/png with .png and .jpg.
TEST(FallbackOpen, PickerTypesAndChooserWhenThePickerFails) {
    const std::vector<FileFilter> filters{
        {"Publications", {"pdtp"}}, {"Pictures", {"png", "jpg"}}, {"All files", {"*"}}};
    const std::vector<PickerType> expected{
        {"Publications", "application/vnd.pagora.dtp", {".pdtp"}},
        {"Pictures", "image/png", {".png", ".jpg"}},
    };
    EXPECT_EQ(pickerTypes(filters), expected);

    MemoryKeyValueStore store;
    std::vector<std::string> accepted;
    FallbackEnvironment environment;
    // A picker that throws makes the platform fall back to the file chooser.
    environment.openPicker = [](const std::vector<PickerType>&, bool) -> std::vector<OpenedFile> {
        throw std::runtime_error("not allowed");
    };
    // The chooser receives one flat accept list of every dotted extension from the remaining
    // filters, in filter order.
    environment.fileChooser = [&](const std::vector<std::string>& accept, bool) {
        accepted = accept;
        return std::vector<OpenedFile>{{"a.png", "/secret/a.png", {9}, nullptr},
                                       {"b.png", std::nullopt, {8}, nullptr}};
    };
    FallbackPlatform platform(store, environment);
    const std::optional<OpenedFile> file = platform.openFile({.filters = filters});
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, "a.png");
    // The chooser's "/secret/a.png" path is not passed on, so the opened file carries only its
    // name. openFile keeps the first file, and openFiles returns both.
    EXPECT_FALSE(file->path.has_value());
    EXPECT_EQ(accepted, (std::vector<std::string>{".pdtp", ".png", ".jpg"}));
    EXPECT_EQ(platform.openFiles({.filters = filters}).size(), 2U);

    // A cancel in a working picker is an empty result; the chooser is not offered then.
    accepted.clear();
    // A picker that works but returns nothing counts as a cancel, and the chooser is not tried.
    environment.openPicker = [](const std::vector<PickerType>&, bool) {
        return std::vector<OpenedFile>{};
    };
    FallbackPlatform cancelling(store, environment);
    EXPECT_FALSE(cancelling.openFile({.filters = filters}).has_value());
    EXPECT_TRUE(accepted.empty());
}

// Keeps a copy of the most recent bytes written through it, so a test can compare them with what
// was saved.
class RecordingHandle : public FileHandle {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        written.assign(bytes.begin(), bytes.end());
    }
    Bytes written;
};

// Saving takes one of three routes: a target's own handle, a save picker, or a download when no
// picker exists.
TEST(FallbackSave, TargetHandlePickerAndDownload) {
    MemoryKeyValueStore store;
    const Bytes bytes{1, 2, 3};
    auto handle = std::make_shared<RecordingHandle>();
    std::string downloadedName;
    std::string downloadedType;
    FallbackEnvironment environment;
    environment.download = [&](std::span<const std::uint8_t>, const std::string& name,
                               const std::string& type) {
        downloadedName = name;
        downloadedType = type;
    };
    FallbackPlatform platform(store, environment);

    // A target with a handle is written through it, without a dialog.
    const SaveTarget target{"a.pdtp", std::nullopt, handle};
    const std::optional<SaveTarget> saved = platform.saveFile(bytes, {.target = target});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(handle->written, bytes);
    // An empty downloadedName shows that the handle route never touched the download callback.
    EXPECT_EQ(downloadedName, "");

    // Without a picker the bytes become a download typed by the first filter's extension.
    const std::optional<SaveTarget> downloaded =
        platform.saveFile(bytes, {.suggestedName = "Flyer.pdf", .filters = {{"PDF", {"pdf"}}}});
    ASSERT_TRUE(downloaded.has_value());
    EXPECT_EQ(downloaded->name, "Flyer.pdf");
    EXPECT_FALSE(downloaded->path.has_value());
    EXPECT_EQ(downloadedName, "Flyer.pdf");
    EXPECT_EQ(downloadedType, "application/pdf");
    // An explicit mimeType takes priority over filters. With neither, the download is typed
    // application/octet-stream.
    platform.saveFile(bytes, {.suggestedName = "x", .mimeType = "text/plain"});
    EXPECT_EQ(downloadedType, "text/plain");
    platform.saveFile(bytes, {.suggestedName = "x"});
    EXPECT_EQ(downloadedType, "application/octet-stream");

    // A picker's cancel saves nothing.
    environment.savePicker = [](const std::string&, const std::vector<PickerType>&) {
        return std::optional<SaveTarget>{};
    };
    downloadedName.clear();
    FallbackPlatform picking(store, environment);
    EXPECT_FALSE(picking.saveFile(bytes, {.suggestedName = "b.pdtp"}).has_value());
    EXPECT_EQ(downloadedName, "");

    // A picked place is written through its handle; one without a handle is an error, not a
    // save that went nowhere.
    auto picked = std::make_shared<RecordingHandle>();
    environment.savePicker = [&](const std::string& name, const std::vector<PickerType>&) {
        // The picker offers a "/sandbox/…" path, yet the returned target has none, so callers only
        // ever see the name and handle.
        return std::optional<SaveTarget>(SaveTarget{name, "/sandbox/" + name, picked});
    };
    FallbackPlatform pickingWithHandle(store, environment);
    const std::optional<SaveTarget> chosen =
        pickingWithHandle.saveFile(bytes, {.suggestedName = "c.pdtp"});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(picked->written, bytes);
    EXPECT_FALSE(chosen->path.has_value());
    // A picked target without a handle throws PlatformError rather than reporting a save that
    // wrote nothing.
    environment.savePicker = [](const std::string& name, const std::vector<PickerType>&) {
        return std::optional<SaveTarget>(SaveTarget{name, std::nullopt, nullptr});
    };
    FallbackPlatform pickingWithoutHandle(store, environment);
    EXPECT_THROW(pickingWithoutHandle.saveFile(bytes, {.suggestedName = "d.pdtp"}), PlatformError);
}

// With no close handler, confirmation is needed exactly when the document is dirty.
TEST(FallbackClose, ConfirmsWhenDirtyOrRefusedAtOnce) {
    MemoryKeyValueStore store;
    FallbackPlatform platform(store);
    EXPECT_FALSE(platform.leaveNeedsConfirmation(false));
    EXPECT_TRUE(platform.leaveNeedsConfirmation(true));

    const Unsubscribe unsubscribe =
        platform.onCloseRequested([](CloseDecision decide) { decide(false); });
    EXPECT_TRUE(platform.leaveNeedsConfirmation(false));
    unsubscribe();
    EXPECT_FALSE(platform.leaveNeedsConfirmation(false));

    // An answer that is not known yet does not hold the user back.
    CloseDecision later;
    // A handler that only stores the decision leaves confirmation off. The set callback shows that
    // leaveNeedsConfirmation called the handler.
    platform.onCloseRequested([&](CloseDecision decide) { later = decide; });
    EXPECT_FALSE(platform.leaveNeedsConfirmation(false));
    ASSERT_TRUE(later);
}

} // namespace
} // namespace pagora::core
