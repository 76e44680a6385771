// `pagora info` on data/info-sample.json: two A5 pages; on the first a small frame whose story,
// set in the unavailable family "Missing Sans", does not fit, and a shape whose opacity of 7 is
// repaired on opening; on the second a story in Noto Serif that fits.

#include "app/InfoCommand.h"
#include "CommandTestSupport.h"
#include "model/Json.h"

namespace pagora::app {
namespace {

using model::Json;
using testing::run;

// Characters in the story that does not fit; the overset count must be more than 314 and less than
// 628, since some of the story does fit.
constexpr int kOversetStoryLength = 628;

// Parses the --json report back and checks it field by field against what the sample holds.
TEST(InfoCommand, JsonReportsPagesOversetTextSubstitutedFontsAndRepairs) {
    const auto result = run(runInfo, {"--json", testing::testData("info-sample.json")});
    ASSERT_EQ(result.status, 0) << result.err;
    const Json json = model::parseJson(result.out);

    EXPECT_EQ(json["units"], "mm");
    // 148 × 210 mm is 419.53 × 595.28 pt at 72 points per 25.4 mm.
    EXPECT_EQ(json["pageSize"], Json::parse(R"({"paper": "A5", "orientation": "portrait",
                              "width": {"value": 148, "points": 419.53},
                              "height": {"value": 210, "points": 595.28}})"));
    ASSERT_EQ(json["pages"].size(), 2u);
    EXPECT_EQ(json["pages"][1]["id"], "page_infopage002");
    EXPECT_EQ(json["pages"][1]["master"], "A-Master");
    // Both pages use the one master, so its page count is 2.
    EXPECT_EQ(json["masters"][0]["pages"], 2);

    // Only the story that does not fit, with the part left over.
    EXPECT_EQ(json["stories"], 2);
    ASSERT_EQ(json["overset"].size(), 1u) << json["overset"];
    const Json& overset = json["overset"][0];
    EXPECT_EQ(overset["story"], "story_infooverset");
    EXPECT_EQ(overset["lastFrame"], "text_infooverset");
    EXPECT_EQ(overset["page"], 1);
    EXPECT_GT(overset["oversetChars"].get<int>(), kOversetStoryLength / 2);
    EXPECT_LT(overset["oversetChars"].get<int>(), kOversetStoryLength);

    const Json& fonts = json["fonts"];
    // Each family is counted by the characters set in it: all 628 of the overset story and 24 of
    // the fitting one.
    EXPECT_EQ(fonts["used"], Json::parse(R"([{"family": "Missing Sans", "chars": 628},
                                             {"family": "Noto Serif", "chars": 24}])"));
    ASSERT_EQ(fonts["substituted"].size(), 1u) << fonts["substituted"];
    EXPECT_EQ(fonts["substituted"][0]["requested"], "Missing Sans");
    EXPECT_EQ(fonts["substituted"][0]["family"], "Noto Sans");
    // The missing family is replaced by a generic fallback, and every character set in it is
    // counted as substituted.
    EXPECT_EQ(fonts["substituted"][0]["reason"], "generic");
    EXPECT_EQ(fonts["substituted"][0]["chars"], kOversetStoryLength);
    EXPECT_TRUE(fonts["embedded"].empty());
    EXPECT_EQ(json["repairs"],
              Json::array({"The document contained 1 invalid or out-of-range value(s) that were "
                           "repaired."}));

    // Keys keep their order, so scripts and diffs see a stable report.
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "title", "lang", "units", "pageSize",
                                              "facingPages", "pages", "masters", "stories",
                                              "overset", "fonts", "repairs"}));
}

// Each expected line is searched for as a substring, so the overset character count between the
// two story fragments need not be fixed.
TEST(InfoCommand, TextNamesTheSameFacts) {
    const auto result = run(runInfo, {testing::testData("info-sample.json")});
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* line :
         {"Page size: 148 × 210 mm (419.53 × 595.28 pt), A5, portrait\n", "Pages: 2\n",
          "Stories: 2, 1 with overset text\n",
          "  story_infooverset: ", " do not fit; last frame text_infooverset on page 1\n",
          "Fonts substituted:\n  Missing Sans → Noto Sans (generic, 628 characters)\n",
          "Embedded fonts: none\n",
          "Repairs on open:\n  The document contained 1 invalid or out-of-range value(s) that "
          "were repaired.\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin:\n" << result.out;
    }
}

// Usage errors (no file, an unknown option, two files) exit with 2; an unreadable file exits with
// 1, writes its reason to stderr and prints no report.
TEST(InfoCommand, UsageAndInputErrors) {
    EXPECT_EQ(run(runInfo, {}).status, 2);
    EXPECT_EQ(run(runInfo, {"--xml", testing::testData("info-sample.json")}).status, 2);
    EXPECT_EQ(run(runInfo, {"a.json", "b.json"}).status, 2);
    const auto missing = run(runInfo, {"/nonexistent/publication.pdtp"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "pagora info: cannot read /nonexistent/publication.pdtp: no such file\n");
    EXPECT_EQ(missing.out, "");
}

} // namespace
} // namespace pagora::app
