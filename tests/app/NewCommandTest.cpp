// `pagora new` against the model's own new publication, and its usage errors.

#include <regex>

#include "CommandTestSupport.h"
#include "app/CommandSupport.h"
#include "app/NewCommand.h"
#include "model/NewPublication.h"
#include "model/PublicationJson.h"

namespace pagora::app {
namespace {

using model::Json;
using testing::run;
using testing::TempDir;

// The document with what differs between two runs replaced: fresh ids ("page_" and twelve
// base-36 characters become "page_ID") and the creation and modification times.
Json masked(Json json) {
    // Recurses through a copy: objects get created and modified replaced by "TIME" and other
    // members masked, arrays are masked element by element, and a string matching the id pattern
    // as a whole becomes its prefix plus "_ID", e.g. "page_0a1b2c3d4e5f" gives "page_ID".
    static const std::regex kId("([a-z]+)_[0-9a-z]{12}");
    if (json.is_object()) {
        // `value` refers into the copy, so assigning to it edits the member in place.
        for (auto& [key, value] : json.items()) {
            if (key == "created" || key == "modified")
                value = "TIME";
            else
                value = masked(value);
        }
    } else if (json.is_array()) {
        for (Json& value : json)
            value = masked(value);
    } else if (json.is_string()) {
        std::smatch match;
        const std::string text = json.get<std::string>();
        // regex_match needs the whole string to match, so "story_caption001" (prefix plus ten
        // characters) is left as it is.
        if (std::regex_match(text, match, kId)) return match[1].str() + "_ID";
    }
    return json;
}

// The command-line arguments, the options that should give the same publication from the model,
// and the paper id and units the saved file must carry.
struct NewCase {
    const char* name;
    std::vector<std::string> args;
    model::NewPublicationOptions options;
    const char* paperId;
    const char* units;
};

// Unset optionals stay empty so the model chooses its own defaults from the locale.
model::NewPublicationOptions newOptions(const char* locale, std::optional<std::string> paper = {},
                                        bool landscape = false, std::optional<int> pages = {},
                                        std::optional<bool> facing = {}) {
    model::NewPublicationOptions options;
    options.locale = locale;
    options.paperId = std::move(paper);
    if (landscape) options.orientation = "landscape";
    options.pageCount = pages;
    options.facingPages = facing;
    return options;
}

class NewCommandMatchesTheModel : public ::testing::TestWithParam<NewCase> {};

// Appends the output path as the last argument, then compares the masked saved document with the
// masked model document as indented text.
TEST_P(NewCommandMatchesTheModel, SavesTheNewPublicationTheModelMakes) {
    const NewCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.push_back(dir.file("new.pdtp"));
    const auto result = run(runNew, args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const core::PublicationReadResult read = testing::readPublication(dir.file("new.pdtp"));
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_TRUE(read.assets.empty());
    EXPECT_EQ(read.publication.setup.paperId, c.paperId);
    EXPECT_EQ(read.publication.units, c.units);
    const Json expected = masked(model::toJson(model::newPublication(c.options)));
    // Indented text gives a line-by-line diff when the two differ.
    EXPECT_EQ(model::writeJson(masked(model::toJson(read.publication)), model::JsonStyle::Indented),
              model::writeJson(expected, model::JsonStyle::Indented));
    // Only the publication file is left in the folder: no temporary file.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"new.pdtp"});
}

// en-US gives US Letter in inches and de-DE A4 in millimetres; the en_CA case also covers the
// --name=value form, an underscore locale and the largest allowed page count.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewCommandMatchesTheModel,
    ::testing::Values(
        NewCase{"enUS", {"--locale", "en-US"}, newOptions("en-US"), "us-letter", "in"},
        NewCase{"deDE", {"--locale", "de-DE"}, newOptions("de-DE"), "iso-a4", "mm"},
        NewCase{
            "deDEA5LandscapeFacing",
            {"--locale", "de-DE", "--paper", "iso-a5", "--landscape", "--pages", "4", "--facing"},
            newOptions("de-DE", "iso-a5", true, 4, true),
            "iso-a5",
            "mm"},
        NewCase{"enCALegalMostPages",
                {"--locale=en_CA", "--paper=us-legal", "--pages=999"},
                newOptions("en_CA", "us-legal", false, 999),
                "us-legal",
                "in"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no --locale, the document language must equal systemLocale().
TEST(NewCommand, WithoutALocaleUsesTheSystemLanguage) {
    TempDir dir;
    const auto result = run(runNew, {dir.file("new.pdtp")});
    ASSERT_EQ(result.status, 0) << result.err;
    const core::PublicationReadResult read = testing::readPublication(dir.file("new.pdtp"));
    EXPECT_EQ(read.publication.meta.lang, systemLocale());
}

// A usage error: arguments with placeholders for the output file, and the message stderr must
// begin with after "pagora new: ".
struct UsageCase {
    const char* name;
    std::vector<std::string> args; // "OUT" stands for a file in the test's folder
    const char* message;
};

class NewCommandUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(NewCommandUsage, RefusesBeforeWritingAnything) {
    TempDir dir;
    std::vector<std::string> args = GetParam().args;
    // Placeholders become paths inside the folder, so a write by mistake would show up in it.
    for (std::string& arg : args) {
        if (arg == "OUT") arg = dir.file("new.pdtp");
        if (arg == "OUT.pdf") arg = dir.file("new.pdf");
    }
    const auto result = run(runNew, args);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind(std::string("pagora new: ") + GetParam().message, 0), 0u)
        << result.err;
    // Refusal comes before any output, so the folder stays empty.
    EXPECT_TRUE(dir.names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewCommandUsage,
    ::testing::Values(
        UsageCase{"noOut", {}, "OUT is needed"},
        UsageCase{"twoOuts", {"OUT", "OUT"}, "too many arguments"},
        UsageCase{"notPdtp", {"OUT.pdf"}, "OUT must be a .pdtp file"},
        UsageCase{"unknownOption", {"--frobnicate", "OUT"}, "unknown option --frobnicate"},
        UsageCase{"missingValue", {"OUT", "--paper"}, "--paper needs a value"},
        UsageCase{"flagWithValue", {"--facing=yes", "OUT"}, "--facing takes no value"},
        UsageCase{
            "unknownPaper", {"--paper", "iso-z9", "OUT"}, "--paper: unknown paper size \"iso-z9\""},
        UsageCase{
            "noPages", {"--pages", "0", "OUT"}, "--pages must be a whole number from 1 to 999"},
        UsageCase{"tooManyPages",
                  {"--pages", "1000", "OUT"},
                  "--pages must be a whole number from 1 to 999"},
        UsageCase{"fractionalPages",
                  {"--pages", "2.5", "OUT"},
                  "--pages must be a whole number from 1 to 999"},
        UsageCase{"hugePageCount",
                  {"--pages", "99999999999", "OUT"},
                  "--pages must be a whole number from 1 to 999"},
        UsageCase{"oneLetterLocale", {"--locale", "e", "OUT"}, "--locale must be a language tag"},
        UsageCase{
            "trailingDashLocale", {"--locale", "en-", "OUT"}, "--locale must be a language tag"},
        UsageCase{"blankInLocale", {"--locale", "en US", "OUT"}, "--locale must be a language tag"},
        UsageCase{
            "pathInLocale", {"--locale", "de-DE/../x", "OUT"}, "--locale must be a language tag"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing subfolder makes the write fail with status 1 and a message beginning "cannot write"
// plus the path.
TEST(NewCommand, AFolderThatCannotBeWrittenFailsWithTheReason) {
    TempDir dir;
    const auto result = run(runNew, {"--locale", "en-GB", dir.file("missing/new.pdtp")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("pagora new: cannot write " + dir.file("missing/new.pdtp"), 0), 0u)
        << result.err;
}

} // namespace
} // namespace pagora::app
