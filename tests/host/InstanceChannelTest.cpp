// Files handed from a later launch to the running instance.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <QLocalSocket>

#include "host/InstanceChannel.h"
#include "tests/host/HostTestSupport.h"

namespace pagora::host {
namespace {

using test::HostFixture;
using test::jsonOf;
using test::processEventsUntil;
using test::textOf;
using test::utf8;
using test::writeText;

class LaterLaunch : public ::testing::Test, protected HostFixture {
protected:
    QString serverName() const { return QString::fromStdString(utf8(root / "instance.socket")); }
    // Sends from another thread, as a second process would, while this thread runs the
    // running instance's event loop.
    bool send(const QString& name, const std::vector<std::string>& paths) {
        std::atomic<int> result{-1};
        std::thread launch([&] { result = InstanceChannel::sendToRunning(name, paths) ? 1 : 0; });
        processEventsUntil([&] { return result != -1; });
        launch.join();
        return result == 1;
    }
};

TEST_F(LaterLaunch, FilesReachTheRunningInstanceGrantedAndAnnounced) {
    const auto a = home("a.pdtp");
    const auto b = home("b b.pdtp");
    writeText(a, "A");
    writeText(b, "B");
    auto running = makeHost();
    ASSERT_TRUE(running->listenForLaterLaunches(serverName()));
    int announcements = 0;
    running->subscribe("open-files", [&](const model::Json&) { ++announcements; });

    // The later launch's own host would be made from its command line; it hands the files over
    // instead of opening a second window.
    ASSERT_TRUE(send(serverName(), {utf8(a), utf8(b)}));
    ASSERT_TRUE(processEventsUntil([&] { return announcements == 1; }));
    EXPECT_EQ(jsonOf(running->invoke("take_startup_files")),
              model::Json::array({utf8(a), utf8(b)}));
    EXPECT_EQ(textOf(running->invoke("read_file", {{"path", utf8(b)}})), "B");
    EXPECT_EQ(jsonOf(running->invoke("take_startup_files")), model::Json::array());
}

TEST_F(LaterLaunch, RelativePathsAreResolvedByTheLaunchingProcess) {
    writeText(home("rel.pdtp"), "R");
    auto running = makeHost();
    ASSERT_TRUE(running->listenForLaterLaunches(serverName()));
    int announcements = 0;
    running->subscribe("open-files", [&](const model::Json&) { ++announcements; });
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root / "home");
    const bool sent = send(serverName(), {"rel.pdtp"});
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(processEventsUntil([&] { return announcements == 1; }));
    EXPECT_EQ(jsonOf(running->invoke("take_startup_files")),
              model::Json::array({utf8(home("rel.pdtp"))}));
}

TEST_F(LaterLaunch, NoInstanceOrAStaleSocket) {
    EXPECT_FALSE(InstanceChannel::sendToRunning(serverName(), {"/x.pdtp"}, 500));
    // A socket file left by a crashed instance does not stop the next one from listening.
    writeText(root / "instance.socket", "");
    auto host = makeHost();
    QString error;
    EXPECT_TRUE(host->listenForLaterLaunches(serverName(), &error)) << error.toStdString();
    // A second instance does not steal a live channel.
    auto other = makeHost();
    EXPECT_FALSE(other->listenForLaterLaunches(serverName()));
}

TEST_F(LaterLaunch, MalformedAndOversizedMessagesAreDropped) {
    auto running = makeHost();
    ASSERT_TRUE(running->listenForLaterLaunches(serverName()));
    int announcements = 0;
    running->subscribe("open-files", [&](const model::Json&) { ++announcements; });
    const auto sendRaw = [&](const QByteArray& bytes) {
        std::atomic<int> state{-1};
        std::thread client([&] {
            QLocalSocket socket;
            socket.connectToServer(serverName());
            if (!socket.waitForConnected(2000)) {
                state = 0;
                return;
            }
            socket.write(bytes);
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(2000)) {
            }
            // The instance answers nothing and closes the connection.
            socket.waitForReadyRead(1000);
            state = socket.bytesAvailable() > 0 ? 2 : 1;
        });
        processEventsUntil([&] { return state != -1; });
        client.join();
        return state.load();
    };
    const std::string notJson = "{files";
    QByteArray malformed(4, '\0');
    malformed[3] = static_cast<char>(notJson.size());
    malformed.append(notJson.data(), static_cast<qsizetype>(notJson.size()));
    EXPECT_EQ(sendRaw(malformed), 1);
    QByteArray oversized("\x7f\xff\xff\xff", 4);
    EXPECT_EQ(sendRaw(oversized), 1);
    EXPECT_EQ(announcements, 0);
    EXPECT_EQ(jsonOf(running->invoke("take_startup_files")), model::Json::array());
}

} // namespace
} // namespace pagora::host
