// `pagora info` on Publisher files of the corpus: apache-poi/Sample.pub (fonts that are
// substituted, a table, hyperlink fields) prints the reviewed import report of
// data/sample-pub-report.txt; libmspub-test/12.0/fonts.pub reports its embedded font; a file of
// Publisher 98 is refused with its kind's message.

#include <filesystem>

#include "CommandTestSupport.h"
#include "app/InfoCommand.h"
#include "model/Json.h"

namespace pagora::app {
namespace {

using model::Json;
using testing::run;

// Builds the path of a corpus file below the "pub" folder of the directory that PAGORA_CORPORA_DIR
// names, so each test can name its file relative to that folder.
std::string corpus(const std::string& relative) {
    return (std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / relative).string();
}

std::string readText(const std::string& path) {
    // Binary mode keeps line endings as stored, so the comparison with the command's output is
    // byte for byte; a file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PubInfoCommand, PrintsTheImportReportAfterTheDescription) {
    const auto result = run(runInfo, {corpus("apache-poi/Sample.pub")});
    ASSERT_EQ(result.status, 0) << result.err;
    // The description comes first, so the report is found by its heading; from there to the end of
    // the output must equal the reviewed file, and any trailing text fails.
    const std::size_t at = result.out.find("Import Report\n");
    ASSERT_NE(at, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(at), readText(testing::testData("sample-pub-report.txt")));
    EXPECT_NE(result.out.find("Pages: 2\n"), std::string::npos);
    EXPECT_NE(result.out.find("Page size: 210 × 297 mm (595.28 × 841.89 pt), A4, portrait"),
              std::string::npos);
}

TEST(PubInfoCommand, JsonCarriesTheReportEntries) {
    const auto result = run(runInfo, {"--json", corpus("libmspub-test/12.0/fonts.pub")});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json json = model::parseJson(result.out);
    const Json& report = json["importReport"];
    EXPECT_EQ(report["fileName"], "fonts.pub");
    EXPECT_EQ(report["publisherVersion"], "2002+");
    ASSERT_FALSE(report["entries"].empty());
    // The whole entry is compared as one JSON value, so an added, missing or renamed field fails
    // as well as a changed message or count.
    EXPECT_EQ(report["entries"][0], Json::parse(R"({"severity": "dropped", "code": "font.embedded",
                 "message": "1 embedded font(s) (EOT) were not imported; install the fonts instead.",
                 "pages": [], "count": 1})"));
}

TEST(PubInfoCommand, RefusedFilesExitOneWithTheMessageOfTheirKind) {
    // Both refusals exit with status 1 and write a message that names the file in curly quotes on
    // the error stream.
    const auto old = run(runInfo, {corpus("apache-poi/Sample98.pub")});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.err, "pagora info: \u201CSample98.pub\u201D was saved by Publisher 2000 or "
                       "earlier (Publisher 97\u20132000 files are not supported). Open it in "
                       "Publisher 2003 or later and save it again.\n");
    const auto notPub = run(runInfo, {corpus("libmspub-test/1.0/EMPTY1.PUB")});
    EXPECT_EQ(notPub.status, 1);
    EXPECT_EQ(notPub.err,
              "pagora info: \u201CEMPTY1.PUB\u201D isn't a Microsoft Publisher file.\n");
    // Nothing reaches standard output for a file that is refused.
    EXPECT_TRUE(notPub.out.empty());
}

} // namespace
} // namespace pagora::app
