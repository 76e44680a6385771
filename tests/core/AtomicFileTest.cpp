// Atomic replacement of files.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "core/AtomicFile.h"

namespace pagora::core {
namespace {

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    // The span views the string's bytes without copying, so the string must outlive it.
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t entriesIn(const std::filesystem::path& directory) {
    // Counts only the entries directly in the folder; this is how the tests see a leftover
    // temporary file.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(directory),
                                                  std::filesystem::directory_iterator()));
}

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests apart; any leftover
        // from an earlier run is removed first.
        root = std::filesystem::temp_directory_path() /
               ("pagora-atomic-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // Owner permissions are added back before removal so remove_all can enter the folder;
        // errors are ignored.
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

TEST_F(AtomicFile, ReplacesKeepingPermissionsAndLeavesNoTemporaryFile) {
    const auto target = root / "doc.pdtp";
    writeText(target, "old content");
    // Owner read and write only, so the check below shows the replacement takes over the old
    // file's mode.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
    replaceFileAtomically(target, bytesOf("new"));
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(std::filesystem::status(target).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Only doc.pdtp remains, so no temporary file is left.
    EXPECT_EQ(entriesIn(root), 1U);

    // A new name with empty content still creates the file.
    replaceFileAtomically(root / "fresh.pdf", bytesOf(""));
    EXPECT_TRUE(std::filesystem::exists(root / "fresh.pdf"));
    EXPECT_EQ(entriesIn(root), 2U);
}

TEST_F(AtomicFile, AFailedWriteLeavesTheOldFileWhole) {
    const auto target = root / "doc.pdtp";
    writeText(target, "old content");
    // Limit the size of files this process may write, so writing the new content fails midway
    // (as a full disk does); SIGXFSZ would otherwise end the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // A 64 KiB limit against a 1 MiB payload makes the write fail partway through.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        replaceFileAtomically(target, bytesOf(std::string(1024 * 1024, 'x')));
    } catch (const AtomicWriteError& error) {
        message = error.what();
    }
    // The limit and the handler are restored before the checks.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(message.empty());
    EXPECT_EQ(readText(target), "old content");
    EXPECT_EQ(entriesIn(root), 1U) << "the temporary file was left behind";
}

TEST_F(AtomicFile, APlantedLinkUnderTheTemporaryNameIsNotFollowed) {
    // Someone who can write into the folder (a shared temporary folder) plants links under the
    // temporary names the next writes would use, pointing at a file of the user's.
    const auto victim = root / "victim.txt";
    const auto target = root / "print.pdf";
    writeText(victim, "precious");
    writeText(target, "old");
    const std::string pid = std::to_string(::getpid());
    // Links are planted for counters 1 to 2000 with this process's id, under the name pattern that
    // the test expects the next writes to use.
    for (int counter = 1; counter <= 2000; ++counter) {
        std::filesystem::create_symlink(
            victim, root / (".print.pdf." + pid + "-" + std::to_string(counter) + ".pagora-tmp"));
    }
    // Refusing with AtomicWriteError and writing the new content are both accepted; what matters
    // is checked below.
    try {
        replaceFileAtomically(target, bytesOf("new"));
    } catch (const AtomicWriteError&) {
        // Refusing to write is the expected outcome when the name is taken.
    }
    // The linked file is untouched, the target holds either its old or its new text, and the
    // target has not become a link.
    EXPECT_EQ(readText(victim), "precious");
    const std::string content = readText(target);
    EXPECT_TRUE(content == "old" || content == "new") << content;
    EXPECT_FALSE(std::filesystem::is_symlink(target));
}

TEST_F(AtomicFile, AMissingFolderFailsWithoutCreatingAnything) {
    // A missing parent folder throws AtomicWriteError, and the folder is not created.
    EXPECT_THROW(replaceFileAtomically(root / "missing" / "doc.pdtp", bytesOf("x")),
                 AtomicWriteError);
    EXPECT_FALSE(std::filesystem::exists(root / "missing"));
}

} // namespace
} // namespace pagora::core
