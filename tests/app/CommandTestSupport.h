/*
 * Lets a test call a subcommand's entry function directly, with string arguments turned into an
 * argv array and both output streams captured as strings. Each test also gets a uniquely named
 * scratch folder that is deleted with its contents when the TempDir goes out of scope. The byte
 * helpers read and write files in binary mode, and readPublication passes a saved file's bytes to
 * the core reader so a test can inspect what a command wrote.
 */
#pragma once
// Helpers shared by the command-line tool's tests: running a subcommand in-process and a
// temporary folder for its files.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/PublicationFile.h"

namespace pagora::app::testing {

using CommandFunction = int (*)(int, const char* const*, std::ostream&, std::ostream&);

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// No program name is prepended, so argv[0] is the first real argument and argc equals args.size();
// the pointers point into `args`, which outlives the call.
inline CommandRun run(CommandFunction command, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::ostringstream out;
    std::ostringstream err;
    CommandRun result;
    result.status = command(static_cast<int>(argv.size()), argv.data(), out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

// A fresh folder removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        const auto base = std::filesystem::temp_directory_path();
        // Tries numbered names keyed by process id until create_directory reports that it made a
        // new folder; an existing name moves on to the next attempt, and any other failure throws.
        for (int attempt = 0;; ++attempt) {
            path_ = base / ("pagora-cli-test-" + std::to_string(::getpid()) + "-" +
                            std::to_string(attempt));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so only one object owns and removes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            result.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so sorting makes the list comparable.
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::filesystem::path path_;
};

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened yields an empty vector.
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeBytes(const std::string& path, std::string_view bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete when this returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline core::PublicationReadResult readPublication(const std::string& path) {
    return core::readPublicationFile(readBytes(path));
}

inline std::string testData(const std::string& name) {
    // For example, testData("info-sample.json") gives PAGORA_TEST_DIR + "/data/info-sample.json".
    return std::string(PAGORA_TEST_DIR) + "/data/" + name;
}

} // namespace pagora::app::testing
