// Host commands for files, dialogs, the temporary folder, print files and links.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/FileGrants.h"
#include "host/UriComponent.h"
#include "host/UrlRules.h"
#include "tests/host/HostTestSupport.h"

namespace pagora::host {
namespace {

using test::HostFixture;
using test::jsonOf;
using test::rawBody;
using test::readText;
using test::textOf;
using test::utf8;
using test::writeText;

// The message of the HostError a call throws, or "" when it succeeds.
template <class Call> std::string failure(Call&& call) {
    // Only HostError is caught; any other exception escapes and fails the test.
    try {
        call();
    } catch (const HostError& error) {
        return error.what();
    }
    // Success is reported as the empty string, so a refusal with an empty message would look like
    // success.
    return "";
}

// Each test makes its own host over the HostFixture folders and queued dialog answers.
class FileAccess : public ::testing::Test, protected HostFixture {};

TEST_F(FileAccess, ReadingNeedsAGrantFromTheOpenDialog) {
    const auto file = home("flyer.pdtp");
    writeText(file, "publication");
    auto host = makeHost();
    const model::Json args = {{"path", utf8(file)}};
    // Writing the file to disk does not grant it; reading before any dialog is refused.
    EXPECT_EQ(failure([&] { host->invoke("read_file", args); }),
              "Access to “" + utf8(file) + "” was not granted (open it with File ▸ Open)");

    dialogs->openAnswers.push_back({utf8(file)});
    // The dialog answers with the queued path, which grants it for both reading and writing.
    const model::Json picked = jsonOf(host->invoke(
        "pick_open_files", {{"title", "Open"},
                            {"filters", {{{"name", "Publications"}, {"extensions", {"pdtp"}}}}},
                            {"multiple", false}}));
    EXPECT_EQ(picked, model::Json::array({utf8(file)}));
    EXPECT_EQ(dialogs->lastTitle, "Open");
    EXPECT_EQ(dialogs->lastFilters, (std::vector<core::FileFilter>{{"Publications", {"pdtp"}}}));
    EXPECT_EQ(textOf(host->invoke("read_file", args)), "publication");

    // A picked file is writable too, and a cancelled dialog is an empty list.
    EXPECT_EQ(failure([&] { host->invoke("write_file", {}, rawBody(utf8(file), "new")); }), "");
    EXPECT_EQ(readText(file), "new");
    // No answer is queued, so the dialog cancels; a null title is accepted.
    EXPECT_EQ(jsonOf(host->invoke("pick_open_files", {{"title", nullptr}})), model::Json::array());
}

TEST_F(FileAccess, GrantsCannotBeEscapedWithDotDotOrLinks) {
    const auto granted = home("granted.pdtp");
    const auto secret = home("secret.txt");
    writeText(granted, "g");
    writeText(secret, "s");
    std::filesystem::create_directories(root / "home" / "sub");
    std::filesystem::create_symlink(secret, root / "temp" / "link.pdf");
    // makeHost with paths starts the host with them as startup files, which grants them.
    auto host = makeHost({utf8(granted)});

    // The granted file under another spelling is the same file.
    const std::string dotted = utf8(root / "home" / "sub" / ".." / "granted.pdtp");
    // Grants are matched on the resolved path, so the detour through sub/.. still reads the
    // granted file.
    EXPECT_EQ(textOf(host->invoke("read_file", {{"path", dotted}})), "g");

    // Refused in turn: an ungranted file, a climb from the granted file as if it were a folder,
    // the folder holding it, the granted path followed by a NUL and more text, and the empty path.
    const std::string refusedReads[] = {
        utf8(secret),
        utf8(root / "home" / "granted.pdtp" / ".." / "secret.txt"),
        utf8(root / "home"),
        std::string(utf8(granted)) + std::string(1, '\0') + "x",
        "",
    };
    for (const std::string& path : refusedReads) {
        // Each must fail with a not-granted message rather than some other error.
        EXPECT_NE(failure([&] {
                      host->invoke("read_file", {{"path", path}});
                  }).find("not granted"),
                  std::string::npos)
            << path;
    }

    // A link in the temporary folder pointing outside it is judged by where it points.
    EXPECT_EQ(failure([&] {
                  host->invoke("write_file", {}, rawBody(utf8(root / "temp" / "link.pdf"), "x"));
              }),
              "Writing “" + utf8(root / "temp" / "link.pdf") +
                  "” was not granted (use File ▸ Save As)");
    // The file the link points to keeps its content.
    EXPECT_EQ(readText(secret), "s");
    // So is a path that climbs out of the temporary folder, or into a folder below it.
    std::filesystem::create_directories(root / "temp" / "deeper");
    // Refused: a climb out through .., a file in a subfolder of the temporary folder, and a new
    // file at home that no dialog chose.
    for (const auto& path : {root / "temp" / ".." / "home" / "secret.txt",
                             root / "temp" / "deeper" / "a.pdf", root / "home" / "new.pdtp"}) {
        EXPECT_NE(failure([&] {
                      host->invoke("write_file", {}, rawBody(utf8(path), "x"));
                  }).find("was not granted"),
                  std::string::npos)
            << path;
    }
    EXPECT_EQ(readText(secret), "s");
    // A refused write creates no file.
    EXPECT_FALSE(std::filesystem::exists(root / "home" / "new.pdtp"));
}

TEST_F(FileAccess, WriteFileChecksHeaderBodyAndReportsFailures) {
    auto host = makeHost();
    // Without the x-path header the request fails.
    HostRequestBody noHeader;
    noHeader.content = core::Bytes{1};
    EXPECT_EQ(failure([&] { host->invoke("write_file", {}, noHeader); }), "missing x-path header");
    HostRequestBody textBody;
    // The header carries the path URI-encoded.
    textBody.headers["x-path"] = encodeUriComponent(utf8(temp("a.pdf")));
    // A text body is refused even with a valid header; only raw bytes are accepted.
    textBody.content = std::string("text");
    EXPECT_EQ(failure([&] { host->invoke("write_file", {}, textBody); }),
              "expected a raw byte body");
    // A body with no content also counts as not being raw bytes.
    HostRequestBody emptyBody;
    emptyBody.headers["x-path"] = encodeUriComponent(utf8(temp("a.pdf")));
    EXPECT_EQ(failure([&] { host->invoke("write_file", {}, emptyBody); }),
              "expected a raw byte body");

    // Writing into a file that cannot be created reports the system's reason.
    dialogs->saveAnswers.push_back(utf8(root / "home" / "missing-folder" / "x.pdtp"));
    // The dialog grants a path inside a folder that does not exist, so the grant check passes but
    // the write itself fails.
    const std::string target = jsonOf(host->invoke("pick_save_file", {{"suggestedName", "x"}}));
    const std::string message =
        failure([&] { host->invoke("write_file", {}, rawBody(target, "data")); });
    // The message starts with the fixed prefix and goes on with a system reason that is not empty.
    EXPECT_EQ(message.rfind("Could not save “" + target + "”: ", 0), 0U) << message;
    EXPECT_GT(message.size(), ("Could not save “" + target + "”: ").size());

    // Reading a granted file that went away reports the system's reason as well.
    const auto gone = home("gone.pdtp");
    writeText(gone, "x");
    // The grant outlives the file, so the failure is a read error rather than a refusal.
    auto starter = makeHost({utf8(gone)});
    std::filesystem::remove(gone);
    EXPECT_EQ(failure([&] {
                  starter->invoke("read_file", {{"path", utf8(gone)}});
              }).rfind("Could not read “" + utf8(gone) + "”: ", 0),
              0U);
}

TEST_F(FileAccess, SaveDialogGrantsThePathAndCancelIsNull) {
    auto host = makeHost();
    // No save answer is queued, so the dialog cancels and the result is JSON null.
    EXPECT_TRUE(
        jsonOf(host->invoke("pick_save_file", {{"suggestedName", "Flyer.pdtp"}})).is_null());
    EXPECT_EQ(dialogs->lastSuggestedName, "Flyer.pdtp");

    const std::string path = utf8(home("Flyer.pdtp"));
    dialogs->saveAnswers.push_back(path);
    // The chosen path is returned and becomes granted for both writing and reading.
    EXPECT_EQ(jsonOf(host->invoke("pick_save_file", {{"suggestedName", "Flyer.pdtp"}})), path);
    host->invoke("write_file", {}, rawBody(path, "saved"));
    EXPECT_EQ(readText(home("Flyer.pdtp")), "saved");
    EXPECT_EQ(textOf(host->invoke("read_file", {{"path", path}})), "saved");
}

TEST_F(FileAccess, PrintPdfsInTheTemporaryFolder) {
    auto host = makeHost();
    // temp_dir reports the host's temporary folder, which here is root/temp.
    const std::string tempDir = jsonOf(host->invoke("temp_dir"));
    EXPECT_EQ(normalizePath(tempDir), normalizePath(utf8(root / "temp")));

    // The print PDF is written directly into that folder without any dialog.
    const std::string pdf = tempDir + "/Q3_ Sales_Plan.pdf";
    host->invoke("write_file", {}, rawBody(pdf, "%PDF"));
    EXPECT_EQ(readText(temp("Q3_ Sales_Plan.pdf")), "%PDF");
    // open_path hands the file to the system opener.
    host->invoke("open_path", {{"path", pdf}});
    ASSERT_EQ(opener->paths.size(), 1U);
    EXPECT_EQ(normalizePath(opener->paths[0]), normalizePath(pdf));

    writeText(home("elsewhere.PDF"), "%PDF");
    writeText(temp("notes.txt"), "x");
    std::filesystem::create_symlink(home("elsewhere.PDF"), temp("alias.pdf"));
    // Refused alike: a PDF outside the temporary folder, a non-PDF inside it, and a link inside it
    // that points to a PDF outside.
    for (const auto& path : {home("elsewhere.PDF"), temp("notes.txt"), temp("alias.pdf")}) {
        EXPECT_EQ(failure([&] {
                      host->invoke("open_path", {{"path", utf8(path)}});
                  }),
                  "only exported print PDFs can be opened")
            << path;
    }
    writeText(temp("UPPER.PDF"), "%PDF");
    // The .pdf extension is matched without regard to case.
    EXPECT_EQ(failure([&] { host->invoke("open_path", {{"path", utf8(temp("UPPER.PDF"))}}); }), "");
    // A missing PDF in the right place fails with its own message.
    EXPECT_EQ(failure([&] {
                  host->invoke("open_path", {{"path", utf8(temp("missing.pdf"))}});
              }),
              "“" + utf8(temp("missing.pdf")) + "” does not exist");
    // Only Q3_ Sales_Plan.pdf and UPPER.PDF reached the opener.
    EXPECT_EQ(opener->paths.size(), 2U);
}

TEST(UrlRules, SchemesLengthAndCharacters) {
    const std::string schemes = "only http(s) and mailto URLs can be opened";
    const std::string characters = "URL contains characters that are not allowed";
    const std::pair<std::string, std::string> cases[] = {
        {"https://example.com/a?b=c#d", ""},
        {"http://example.com", ""},
        {"mailto:someone@example.com", ""},
        {"https://例え.jp/パス", ""},
        {"https://", schemes},
        {"http://", schemes},
        {"ftp://example.com", schemes},
        {"javascript:alert(1)", schemes},
        {"file:///etc/passwd", schemes},
        {"HTTPS://example.com", schemes},
        {"https://example.com/a b", characters},
        {"https://example.com/a|b", characters},
        {"https://example.com/\"", characters},
        {"https://example.com/<x>", characters},
        {"https://example.com/a\\b", characters},
        {"https://example.com/^`", characters},
        {"https://example.com/\t", characters},
        {"https://example.com/\x7f", characters},
        {"https://example.com/\xc2\x85", characters},     // U+0085
        {"https://example.com/\xc2\xa0", characters},     // no-break space
        {"https://example.com/\xe3\x80\x80", characters}, // ideographic space
        {"https://example.com/\xff", characters},         // not UTF-8
        {"https://example.com/" + std::string(4096 - 20, 'a'), ""},
        {"https://example.com/" + std::string(4096 - 19, 'a'), characters},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(urlRefusal(url).value_or(""), expected) << url.substr(0, 60);
    }
}

TEST_F(FileAccess, OpenUrlHandsOnlyAllowedLinksToTheSystem) {
    auto host = makeHost();
    // An allowed link reaches the opener, and a refused one never does.
    host->invoke("open_url", {{"url", "https://example.com"}});
    EXPECT_EQ(failure([&] {
                  host->invoke("open_url", {{"url", "javascript:alert(1)"}});
              }),
              "only http(s) and mailto URLs can be opened");
    EXPECT_EQ(opener->urls, std::vector<std::string>{"https://example.com"});
}

TEST_F(FileAccess, StartupFilesAreGrantedAndTakenOnce) {
    const auto a = home("a.pdtp");
    writeText(a, "A");
    const auto cwd = std::filesystem::current_path();
    // Relative startup paths resolve against the working directory when the host is created, so it
    // points at home only while makeHost runs.
    std::filesystem::current_path(root / "home");
    // The empty entry is dropped.
    auto host = makeHost({"a.pdtp", ""});
    std::filesystem::current_path(cwd);

    // Returned as absolute paths, and only by the first call.
    EXPECT_EQ(jsonOf(host->invoke("take_startup_files")), model::Json::array({utf8(a)}));
    EXPECT_EQ(jsonOf(host->invoke("take_startup_files")), model::Json::array());
    // The grant stays after the list is taken.
    EXPECT_EQ(textOf(host->invoke("read_file", {{"path", utf8(a)}})), "A");
}

TEST_F(FileAccess, BadArgumentsAndUnknownCommandsFail) {
    auto host = makeHost();
    EXPECT_EQ(failure([&] {
                  // Argument type errors name both the command and the argument.
                  host->invoke("read_file", {{"path", 3}});
              }),
              "read_file: the argument “path” must be a string");
    EXPECT_EQ(failure([&] {
                  host->invoke("pick_open_files", {{"filters", "pdtp"}});
              }),
              "pick_open_files: the argument “filters” must be a list of {name, extensions}");
    // Unknown commands are refused by name.
    EXPECT_EQ(failure([&] { host->invoke("format_disk"); }), "unknown command “format_disk”");
    HostRequestBody badHeader = rawBody("x", "y");
    // A truncated escape in x-path makes the header invalid.
    badHeader.headers["x-path"] = "%2";
    EXPECT_EQ(failure([&] { host->invoke("write_file", {}, badHeader); }), "invalid x-path header");
}

TEST(UriComponent, RoundTripsPathsAndRefusesBrokenEscapes) {
    const std::string path = "/home/ü ser/Q3: 100%/a+b.pdf";
    const std::string encoded = encodeUriComponent(path);
    // Letters, digits and the dot stay as they are here. Slashes, spaces, colons, percent and plus
    // signs, and each UTF-8 byte are escaped as %XX.
    EXPECT_EQ(encoded, "%2Fhome%2F%C3%BC%20ser%2FQ3%3A%20100%25%2Fa%2Bb.pdf");
    EXPECT_EQ(decodeUriComponent(encoded), path);
    // Refused: a lone or truncated percent sign, a non-hex escape, an escape that decodes to NUL,
    // and one that yields a byte that is not valid UTF-8 on its own.
    for (const char* bad : {"%", "%4", "%zz", "%00", "%FF"}) {
        EXPECT_FALSE(decodeUriComponent(bad).has_value()) << bad;
    }
}

} // namespace
} // namespace pagora::host
