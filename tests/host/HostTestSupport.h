/*
 * Sets up the shared environment for the host tests. `application()` makes one offscreen Qt
 * application for the whole test program. `HostFixture` owns a temporary folder with appdata, temp
 * and home subfolders, and shares one scripted dialog object and one recording opener with every
 * `HostOptions` it builds, so a test can queue answers and inspect calls on the same objects its
 * hosts use. The small inline helpers read and write files and unwrap the byte or JSON alternative
 * of a `HostResult`.
 */
#pragma once
// Shared pieces of the host tests: the Qt application object, a private temporary folder, and
// scripted dialogs and openers that record what the host asked of them.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include "host/Host.h"
#include "host/UriComponent.h"

namespace pagora::host::test {

// The one application object of the test program, made on first use (offscreen, so no display
// is needed).
inline QCoreApplication& application() {
    // These are static because a Qt application keeps references to argc and argv, so both must
    // outlive it.
    static int argc = 1;
    static char name[] = "pagora_host_tests";
    static char* argv[] = {name, nullptr};
    // Only the first call builds the application; every later call returns the existing instance.
    if (QCoreApplication::instance() == nullptr) {
        // A platform already chosen through the environment is kept; otherwise offscreen is used
        // so no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // As a function-local static, the application is destroyed only at program exit.
        static QGuiApplication app(argc, argv);
    }
    return *QCoreApplication::instance();
}

// Runs the event loop until `done` holds or the time is up; returns `done()`.
inline bool processEventsUntil(const std::function<bool()>& done,
                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // The deadline is fixed once on the steady clock, so changes to the wall clock cannot stretch
    // or cut the wait.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        // Each pass handles events for at most 20 ms, so `done` is checked again at least that
        // often.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Returns `done()` rather than true, so a timeout yields false, while a condition that became
    // true right at the deadline still counts.
    return done();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string utf8(const std::filesystem::path& path) {
    return utf8FromPath(path);
}

// Dialogs that answer from queues and remember what they were shown.
class ScriptedDialogs : public HostDialogs {
public:
    // Records the arguments before answering; an empty queue returns an empty list, as a cancelled
    // dialog would.
    std::vector<std::string> pickOpenFiles(const std::optional<std::string>& title,
                                           const std::vector<core::FileFilter>& filters,
                                           bool multiple) override {
        lastTitle = title;
        lastFilters = filters;
        lastMultiple = multiple;
        if (openAnswers.empty()) {
            return {};
        }
        std::vector<std::string> answer = openAnswers.front();
        openAnswers.pop_front();
        return answer;
    }
    // An empty queue answers `nullopt`; `lastFilters` is shared with `pickOpenFiles`, so it holds
    // whichever dialog ran last.
    std::optional<std::string> pickSaveFile(const std::string& suggestedName,
                                            const std::vector<core::FileFilter>& filters) override {
        lastSuggestedName = suggestedName;
        lastFilters = filters;
        if (saveAnswers.empty()) {
            return std::nullopt;
        }
        std::optional<std::string> answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }

    // These are public so a test can queue answers before invoking the host and read back what was
    // asked afterwards.
    std::deque<std::vector<std::string>> openAnswers;
    std::deque<std::optional<std::string>> saveAnswers;
    std::optional<std::string> lastTitle;
    std::vector<core::FileFilter> lastFilters;
    bool lastMultiple = false;
    std::string lastSuggestedName;
};

class RecordingOpener : public SystemOpener {
public:
    // Nothing is opened; each request is only appended, in order, for the test to check.
    void openPath(const std::string& path) override { paths.push_back(path); }
    void openUrl(const std::string& url) override { urls.push_back(url); }
    std::vector<std::string> paths;
    std::vector<std::string> urls;
};

// A host over private folders: application data, temporary folder and a home for test files.
struct HostFixture {
    // Calls `application()` so a Qt application exists before any `Host` is made; the three
    // subfolders must exist before options point at them.
    HostFixture() {
        application();
        root = std::filesystem::path(dir.path().toStdString());
        std::filesystem::create_directories(root / "appdata");
        std::filesystem::create_directories(root / "temp");
        std::filesystem::create_directories(root / "home");
        dialogs = std::make_shared<ScriptedDialogs>();
        opener = std::make_shared<RecordingOpener>();
    }

    // Each call builds fresh options but shares the same dialogs and opener; the font folder list
    // is set to an empty list, and font tests replace it with their own folder.
    HostOptions options(std::vector<std::string> startupFiles = {}) const {
        HostOptions o;
        o.startupFiles = std::move(startupFiles);
        o.appDataDirectory = root / "appdata";
        o.tempDirectory = root / "temp";
        o.fontDirectories = std::vector<std::filesystem::path>{};
        o.dialogs = dialogs;
        o.opener = opener;
        return o;
    }

    std::unique_ptr<Host> makeHost(std::vector<std::string> startupFiles = {}) const {
        return std::make_unique<Host>(options(std::move(startupFiles)));
    }

    std::filesystem::path home(const std::string& name) const { return root / "home" / name; }
    std::filesystem::path temp(const std::string& name) const { return root / "temp" / name; }

    QTemporaryDir dir;
    std::filesystem::path root;
    std::shared_ptr<ScriptedDialogs> dialogs;
    std::shared_ptr<RecordingOpener> opener;
};

// The path travels URI-encoded in the `x-path` header and the content as raw bytes, which is the
// shape `write_file` reads.
inline HostRequestBody rawBody(const std::string& path, const std::string& content) {
    HostRequestBody body;
    body.headers["x-path"] = encodeUriComponent(path);
    body.content = core::Bytes(content.begin(), content.end());
    return body;
}

// `std::get` throws `std::bad_variant_access` if the result holds JSON instead of bytes, which
// makes a test fail rather than read garbage.
inline std::string textOf(const HostResult& result) {
    const core::Bytes& bytes = std::get<core::Bytes>(result);
    return std::string(bytes.begin(), bytes.end());
}

inline model::Json jsonOf(const HostResult& result) {
    return std::get<model::Json>(result);
}

} // namespace pagora::host::test
