// The desktop platform over the host: dialogs, saving, printing, titles, closing, events, fonts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Log.h"
#include "host/DesktopPlatform.h"
#include "host/QSettingsStore.h"
#include "tests/host/HostTestSupport.h"

namespace pagora::host {
namespace {

using test::HostFixture;
using test::processEventsUntil;
using test::readText;
using test::utf8;
using test::writeText;

// Each test gets a fresh Host from the fixture and a DesktopPlatform over it. dialogs, opener,
// home(), temp() and root come from HostFixture, and the test queues dialog answers before the
// call that shows the dialog.
class Desktop : public ::testing::Test, protected HostFixture {
protected:
    void SetUp() override {
        host = makeHost();
        platform = std::make_unique<DesktopPlatform>(*host);
    }
    std::unique_ptr<Host> host;
    std::unique_ptr<DesktopPlatform> platform;
};

TEST_F(Desktop, OpenReadsThePickedFilesAndCancelGivesNothing) {
    writeText(home("a.pdtp"), "A");
    writeText(home("b.png"), "B");
    // The dialog answers with this queued path, which also grants the file for reading.
    dialogs->openAnswers.push_back({utf8(home("a.pdtp"))});
    const std::optional<core::OpenedFile> file =
        platform->openFile({.title = "Open", .filters = {{"Publications", {"pdtp"}}}});
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->name, "a.pdtp");
    EXPECT_EQ(file->path, utf8(home("a.pdtp")));
    EXPECT_EQ(file->bytes, (core::Bytes{'A'}));
    // A single-file open must not ask the dialog for multiple selection.
    EXPECT_FALSE(dialogs->lastMultiple);

    dialogs->openAnswers.push_back({utf8(home("a.pdtp")), utf8(home("b.png"))});
    EXPECT_EQ(platform->openFiles({}).size(), 2U);
    EXPECT_TRUE(dialogs->lastMultiple);
    // The queue is empty again, so this dialog cancels.
    EXPECT_FALSE(platform->openFile({}).has_value());

    try {
        // other.pdtp was never written. The refusal concerns the missing grant, not the missing
        // file, and on this side it arrives as a PlatformError.
        platform->readFile(utf8(home("other.pdtp")));
        FAIL() << "an ungranted read succeeded";
    } catch (const core::PlatformError& error) {
        EXPECT_EQ(std::string(error.what()), "Access to “" + utf8(home("other.pdtp")) +
                                                 "” was not granted (open it with File ▸ Open)");
    }
}

TEST_F(Desktop, SaveWritesToTheTargetOrTheChosenPlace) {
    const core::Bytes bytes{'P', 'K'};
    // Cancelling the dialog saves nothing.
    EXPECT_FALSE(platform->saveFile(bytes, {.suggestedName = "Flyer.pdtp"}).has_value());
    EXPECT_FALSE(std::filesystem::exists(home("Flyer.pdtp")));

    // The colon and the space stay in the file name; the dialog alone decides the path.
    const std::string path = utf8(home("Flyer 1: draft.pdtp"));
    dialogs->saveAnswers.push_back(path);
    const std::optional<core::SaveTarget> target = platform->saveFile(
        bytes, {.suggestedName = "Flyer.pdtp", .filters = {{"Publication", {"pdtp"}}}});
    ASSERT_TRUE(target.has_value());
    // The target's name is the last component of the chosen path.
    EXPECT_EQ(target->name, "Flyer 1: draft.pdtp");
    EXPECT_EQ(target->path, path);
    EXPECT_EQ(readText(home("Flyer 1: draft.pdtp")), "PK");

    // With a known target no dialog is shown.
    dialogs->lastSuggestedName.clear();
    // Because lastSuggestedName was cleared first, any dialog shown here would leave "ignored"
    // behind.
    platform->saveFile(core::Bytes{'X'}, {.suggestedName = "ignored", .target = target});
    EXPECT_EQ(readText(home("Flyer 1: draft.pdtp")), "X");
    EXPECT_EQ(dialogs->lastSuggestedName, "");
}

TEST_F(Desktop, PrintWritesASanitisedPdfIntoTheTemporaryFolderAndOpensIt) {
    // The title "Q3: Sales/Plan" becomes "Q3_ Sales_Plan.pdf": the colon and the slash turn into
    // underscores, the space stays, and .pdf is appended.
    platform->printPdf(core::Bytes{'%', 'P'}, "Q3: Sales/Plan");
    EXPECT_EQ(readText(temp("Q3_ Sales_Plan.pdf")), "%P");
    ASSERT_EQ(opener->paths.size(), 1U);
    // Paths are compared after normalizePath, so different spellings of the same temporary folder
    // still match.
    EXPECT_EQ(normalizePath(opener->paths[0]), normalizePath(utf8(temp("Q3_ Sales_Plan.pdf"))));
}

TEST_F(Desktop, RecentFilesAndLinksGoThroughTheHost) {
    writeText(home("r.pdtp"), "R");
    dialogs->openAnswers.push_back({utf8(home("r.pdtp"))});
    platform->openFile({});
    // Opening the file first grants it; a path never opened, like typed.pdtp, is refused with a
    // PlatformError.
    platform->addRecentFile(utf8(home("r.pdtp")));
    EXPECT_EQ(platform->recentFiles(), std::vector<std::string>{utf8(home("r.pdtp"))});
    EXPECT_THROW(platform->addRecentFile("typed.pdtp"), core::PlatformError);
    platform->clearRecentFiles();
    EXPECT_TRUE(platform->recentFiles().empty());

    // mailto links reach the system opener, while other schemes such as ftp throw.
    platform->openExternal("mailto:a@example.com");
    EXPECT_EQ(opener->urls, std::vector<std::string>{"mailto:a@example.com"});
    EXPECT_THROW(platform->openExternal("ftp://example.com"), core::PlatformError);
}

TEST_F(Desktop, TitleFollowsTheSystem) {
    std::string title;
    // The composed title reaches the window through the setTitle callback given to attachWindow.
    platform->attachWindow({.setTitle = [&](const std::string& t) { title = t; }, .destroy = {}});
    // macOS marks an edited document with a suffix; other systems use a leading dot and add the
    // application name.
    platform->setWindowTitle("Flyer", true);
#ifdef Q_OS_MACOS
    EXPECT_EQ(title, "Flyer — Edited");
#else
    EXPECT_EQ(title, "● Flyer — Pagora DTP");
#endif
    // A desktop platform is never of the web kind and has a native menu.
    EXPECT_NE(platform->kind(), "web");
    EXPECT_TRUE(platform->hasNativeMenu());
}

TEST_F(Desktop, TheWindowClosesOnlyWhenEveryHandlerAgrees) {
    int destroyed = 0;
    platform->attachWindow({.setTitle = {}, .destroy = [&] { ++destroyed; }});
    // Holds the decision callback of the latest close request.
    core::CloseDecision pending;
    const core::Unsubscribe unsubscribe =
        platform->onCloseRequested([&](core::CloseDecision decide) { pending = decide; });
    // With a handler subscribed, the window waits for its decision.
    platform->requestClose();
    EXPECT_EQ(destroyed, 0);
    // A refusal keeps the window open.
    pending(false);
    EXPECT_EQ(destroyed, 0);

    // Two requests pending at once destroy the window once.
    platform->requestClose();
    // Keeps the first request's decision, because the second request puts its own into pending.
    const core::CloseDecision first = pending;
    platform->requestClose();
    pending(true);
    pending(true); // a second answer changes nothing
    // Three agreements spread over two pending requests still destroy the window only once.
    first(true);
    EXPECT_EQ(destroyed, 1);

    // Without handlers the window closes at once.
    unsubscribe();
    // A second platform on the same host that has no close handlers of its own.
    DesktopPlatform other(*host);
    int otherDestroyed = 0;
    other.attachWindow({.setTitle = {}, .destroy = [&] { ++otherDestroyed; }});
    other.requestClose();
    EXPECT_EQ(otherDestroyed, 1);
}

TEST_F(Desktop, EventsReachSubscribersUntilTheyUnsubscribe) {
    std::vector<std::string> items;
    const core::Unsubscribe stop =
        platform->onMenu([&](const std::string& id) { items.push_back(id); });
    // Host events named "menu" carry the item id to each onMenu subscriber.
    host->emitEvent("menu", "file.save");
    stop();
    host->emitEvent("menu", "file.open");
    EXPECT_EQ(items, std::vector<std::string>{"file.save"});

    // An unsubscribe right after subscribing stops every later event.
    platform->onMenu([&](const std::string& id) { items.push_back(id); })();
    host->emitEvent("menu", "edit.undo");
    // Still only file.save: neither the stopped subscriber nor the one unsubscribed at once saw
    // edit.undo.
    EXPECT_EQ(items.size(), 1U);

    int requests = 0;
    platform->onOpenFilesRequested([&] { ++requests; });
    writeText(home("later.pdtp"), "L");
    // Files handed to a running host notify each open-files subscriber and wait in the startup
    // queue.
    host->handOverFiles({utf8(home("later.pdtp"))});
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(platform->takeStartupFiles(), std::vector<std::string>{utf8(home("later.pdtp"))});
    // Taking the startup files empties the queue.
    EXPECT_TRUE(platform->takeStartupFiles().empty());
}

TEST_F(Desktop, MenuFailuresAreLoggedNotThrown) {
    std::vector<std::string> lines;
    // setLogSink returns the sink it replaces, so that sink can be put back afterwards.
    const core::LogSink previous =
        core::setLogSink([&](const std::string& line) { lines.push_back(line); });
    // A menu bar whose top level holds an item instead of a submenu is refused.
    EXPECT_NO_THROW(platform->setAppMenu(
        model::Json::array({{{"type", "item"}, {"id", "file.save"}, {"label", "Save"}}})));
    // Restored before any assertion, so a failing ASSERT cannot leave installed a sink that refers
    // to the local lines vector.
    core::setLogSink(previous);
    ASSERT_EQ(lines.size(), 1U);
    // rfind with position 0 checks that the line starts with the prefix.
    EXPECT_EQ(lines[0].rfind("[pagora] set_app_menu failed", 0), 0U);
}

TEST_F(Desktop, TheMenuBarIsTheDefaultUntilAValidOneArrives) {
    // The default: File, Edit, View, Insert, Format, Arrange, Page and Help.
    ASSERT_EQ(host->appMenu().size(), 8U);
    EXPECT_EQ(host->appMenu()[0]["items"][0]["accelerator"], "CmdOrCtrl+N");
    EXPECT_EQ(host->appMenu()[7]["items"][0]["id"], "help.about");
    std::vector<model::Json> shown;
    // Called once for each menu the host accepts.
    host->onAppMenuChanged([&](const model::Json& menus) { shown.push_back(menus); });
    const model::Json valid = model::Json::array(
        {{{"type", "submenu"},
          {"label", "File"},
          {"items",
           {{{"type", "item"}, {"id", "file.save"}, {"label", "Save"}, {"enabled", true}},
            {{"type", "separator"}},
            {{"type", "predefined"}, {"which", "copy"}},
            {{"type", "check"}, {"id", "view.rulers"}, {"label", "Rulers"}, {"checked", true}}}}}});
    // A menu that uses each item kind (item, separator, predefined, check) is accepted and shown
    // once.
    platform->setAppMenu(valid);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(host->appMenu(), valid);
    // Each broken description is refused and the previous menu stays.
    const model::Json broken[] = {
        model::Json::object(),
        model::Json::array({{{"type", "submenu"}, {"label", "File"}}}),
        model::Json::array({{{"type", "submenu"},
                             {"label", "F"},
                             {"items", {{{"type", "check"}, {"id", "a"}, {"label", "A"}}}}}}),
        model::Json::array(
            {{{"type", "submenu"}, {"label", "F"}, {"items", {{{"type", "sparkle"}}}}}}),
    };
    // These are broken in turn: not a list, a submenu without items, a check without checked, and
    // an unknown item type. Through invoke the refusal is a HostError, whereas setAppMenu only
    // logs it.
    for (const model::Json& menus : broken)
        EXPECT_THROW(host->invoke("set_app_menu", {{"menus", menus}}), HostError) << menus.dump();
    EXPECT_EQ(host->appMenu(), valid);
    // Refused menus send no change notification.
    EXPECT_EQ(shown.size(), 1U);
}

TEST_F(Desktop, FontsAreListedInTheBackgroundAndDeliveredOnTheInterfaceThread) {
    HostOptions options = this->options();
    // Lists the fonts in the test data folder.
    options.fontDirectories = std::vector<std::filesystem::path>{PAGORA_DATA_DIR "/fonts"};
    Host fontHost(options);
    DesktopPlatform fonts(fontHost);
    std::vector<core::FontListing> results;
    // Two listings are started before any event is processed.
    fonts.listSystemFonts([&](core::FontListing listing) { results.push_back(listing); });
    fonts.listSystemFonts([&](core::FontListing listing) { results.push_back(listing); });
    // Both callbacks are still pending, since delivery waits for the interface thread's event
    // loop.
    EXPECT_TRUE(results.empty()) << "the listing ran on the calling thread";
    // processEventsUntil runs the event loop until both results have arrived, or fails the
    // assertion if they never do.
    ASSERT_TRUE(processEventsUntil([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[0].error.has_value());
    EXPECT_GT(results[0].fonts.size(), 40U);
    EXPECT_EQ(results[0].fonts, results[1].fonts);
    // A path taken from the listing loads; a path that is not listed is refused.
    const core::Bytes bytes = fonts.loadSystemFont(results[0].fonts[0].path);
    EXPECT_FALSE(bytes.empty());
    EXPECT_THROW(fonts.loadSystemFont(utf8(home("x.ttf"))), core::PlatformError);
}

TEST_F(Desktop, SettingsStoreKeepsJsonTextUnderItsKey) {
    const QString ini = QString::fromStdString(utf8(root / "settings.ini"));
    {
        QSettingsStore store(ini);
        EXPECT_FALSE(store.get("pagora.settings").has_value());
        store.set("pagora.settings", R"({"units":"mm","zoom":1.5})");
        store.set("pagora.recent", "[\"a\"]");
        store.remove("pagora.recent");
        // Removing a key that was never set does not fail.
        store.remove("absent");
    }
    QSettingsStore reopened(ini);
    // The JSON text comes back exactly as it was stored.
    EXPECT_EQ(reopened.get("pagora.settings"), R"({"units":"mm","zoom":1.5})");
    EXPECT_FALSE(reopened.get("pagora.recent").has_value());
}

} // namespace
} // namespace pagora::host
