// The recent-files list of the host: grants, order, cap, duplicates and the stored file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/RecentFiles.h"
#include "tests/host/HostTestSupport.h"

namespace pagora::host {
namespace {

using test::HostFixture;
using test::jsonOf;
using test::readText;
using test::textOf;
using test::utf8;
using test::writeText;

// Uses the fixture's appdata folder, so the stored list survives from one host to the next within
// a test.
class RecentList : public ::testing::Test, protected HostFixture {
protected:
    std::filesystem::path storedFile() const { return root / "appdata" / kRecentFilesName; }
};

// Passing all 13 paths as startup files grants each of them. They are added in order, so file13
// ends up first; with the cap of 12, file1 (`paths[0]`) is dropped and file2 (`paths[1]`) is last.
TEST_F(RecentList, KeepsTwelveNewestFirstWithoutDuplicates) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 13; ++i) {
        paths.push_back(utf8(home("file" + std::to_string(i) + ".pdtp")));
    }
    auto host = makeHost(paths);
    for (const std::string& path : paths) {
        host->invoke("add_recent_file", {{"path", path}});
    }
    model::Json recent = jsonOf(host->invoke("recent_files"));
    ASSERT_EQ(recent.size(), 12U);
    EXPECT_EQ(recent.front(), paths[12]);
    EXPECT_EQ(recent.back(), paths[1]);

    // The same file under another spelling is the same entry.
    const std::string sameFile = utf8(root / "home" / "." / "file5.pdtp");
    // Adding file5 again through a "." spelling moves it to the front under the new spelling and
    // removes its old entry, so the count stays 12.
    host->invoke("add_recent_file", {{"path", sameFile}});
    recent = jsonOf(host->invoke("recent_files"));
    ASSERT_EQ(recent.size(), 12U);
    EXPECT_EQ(recent[0], sameFile);
    for (std::size_t i = 1; i < recent.size(); ++i) {
        EXPECT_NE(recent[i], paths[4]);
    }

    // Stored pretty-printed, one entry per line with a two-space indent.
    const std::string stored = readText(storedFile());
    EXPECT_EQ(stored.substr(0, 5), "[\n  \"");
    // The count is 14 newlines: one after "[", one after each of the 12 entries, and one after
    // "]".
    EXPECT_EQ(std::count(stored.begin(), stored.end(), '\n'), 14);
}

// No startup files are given, so this host has granted nothing.
TEST_F(RecentList, OnlyFilesOfThisSessionMayBeAdded) {
    auto host = makeHost();
    try {
        host->invoke("add_recent_file", {{"path", utf8(home("typed.pdtp"))}});
        FAIL() << "an ungranted path was added";
    } catch (const HostError& error) {
        EXPECT_STREQ(error.what(), "not a file opened or saved in this session");
    }
    EXPECT_EQ(jsonOf(host->invoke("recent_files")), model::Json::array());
}

TEST_F(RecentList, ARecentFileCanBeReadAndWrittenAfterARestart) {
    const auto file = home("report.pdtp");
    writeText(file, "v1");
    // The first host is a temporary destroyed at the end of this statement, so the next host can
    // only learn of the file from the stored list.
    makeHost({utf8(file)})->invoke("add_recent_file", {{"path", utf8(file)}});

    auto nextRun = makeHost();
    EXPECT_EQ(jsonOf(nextRun->invoke("recent_files")), model::Json::array({utf8(file)}));
    EXPECT_EQ(textOf(nextRun->invoke("read_file", {{"path", utf8(file)}})), "v1");
    nextRun->invoke("write_file", {}, test::rawBody(utf8(file), "v2"));
    EXPECT_EQ(readText(file), "v2");

    nextRun->invoke("clear_recent_files");
    EXPECT_EQ(jsonOf(nextRun->invoke("recent_files")), model::Json::array());
    // An empty list is still stored as a file, containing "[]" and a newline.
    EXPECT_EQ(readText(storedFile()), "[]\n");
}

TEST_F(RecentList, DamagedStoredListsCountAsEmpty) {
    auto host = makeHost();
    // These cases are: text that is not JSON, an object, an array whose non-string entries are
    // dropped, and a file one byte over the size limit. Each yields an empty list, except the
    // array, which keeps only its strings.
    const std::pair<std::string, model::Json> cases[] = {
        {"not json", model::Json::array()},
        {"{\"a\": 1}", model::Json::array()},
        {"[\"/a.pdtp\", 5, null, \"/b.pdtp\"]", model::Json::array({"/a.pdtp", "/b.pdtp"})},
        {std::string(kMaxRecentFileBytes + 1, ' '), model::Json::array()},
    };
    for (const auto& [text, expected] : cases) {
        // The same host returns each new content, so the list is read from disk on every call.
        writeText(storedFile(), text);
        EXPECT_EQ(jsonOf(host->invoke("recent_files")), expected) << text.substr(0, 40);
    }
    // A damaged entry in the list grants nothing.
    writeText(storedFile(), "[\"\", 7]");
    EXPECT_THROW(host->invoke("read_file", {{"path", ""}}), HostError);
}

TEST_F(RecentList, AFailedWriteIsReported) {
    const auto file = home("a.pdtp");
    writeText(file, "x");
    // A folder where the list's file should be makes every replacement fail.
    std::filesystem::create_directories(storedFile() / "blocked");
    auto host = makeHost({utf8(file)});
    try {
        host->invoke("add_recent_file", {{"path", utf8(file)}});
        FAIL() << "the write failure was not reported";
    } catch (const HostError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Could not save “" + utf8(storedFile()), 0), 0U);
    }
}

} // namespace
} // namespace pagora::host
