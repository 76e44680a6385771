// `pagora inspect`: the JSON it prints for a Publisher file, and its exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/InspectCommand.h"
#include "model/Json.h"

using pagora::app::runInspect;
using pagora::model::Json;

namespace {

// The exit status and everything one run of the command wrote to each stream.
struct InspectRun {
    int status;
    std::string out;
    std::string err;
};

// The path is the only argument, so the argument count is 1 and the array holds no program name.
InspectRun inspect(const std::string& path) {
    std::ostringstream out, err;
    const char* args[] = {path.c_str()};
    const int status = runInspect(1, args, out, err);
    return {status, out.str(), err.str()};
}

// Corpus files live in a "pub" folder under the corpora directory set at build time.
std::string corpus(const char* relative) {
    return (std::filesystem::path(PAGORA_CORPORA_DIR) / "pub" / relative).string();
}

} // namespace

TEST(InspectCommand, PrintsStreamsAndStructureOfAPublisherFile) {
    // apache-poi/Sample.pub: A4, one master, two pages, two text boxes on the first page.
    const InspectRun run = inspect(corpus("apache-poi/Sample.pub"));
    // On failure the command's error text is printed with the assertion.
    ASSERT_EQ(run.status, 0) << run.err;
    const Json json = pagora::model::parseJson(run.out);
    bool sawContents = false;
    // The compound file's stream list is searched for a "Contents" stream, which must be present
    // and non-empty.
    for (const Json& stream : json["compoundFile"]["streams"]) {
        if (stream["path"] == "Contents") {
            sawContents = true;
            EXPECT_GT(stream["size"].get<int>(), 0);
        }
    }
    EXPECT_TRUE(sawContents);
    const Json& pub = json["publisher"];
    EXPECT_EQ(pub["version"], "2002+");
    // A4 width and height in points.
    EXPECT_EQ(pub["pageSize"]["width"], 595.28);
    EXPECT_EQ(pub["pageSize"]["height"], 841.89);
    EXPECT_EQ(pub["pageCount"], 2) << "the scratch area and the empty pages after it are left out";
    EXPECT_EQ(pub["masters"].size(), 1u);
    EXPECT_EQ(pub["masters"][0]["name"], "A");
    EXPECT_EQ(pub["textChains"].size(), 5u);
    EXPECT_EQ(pub["palette"].size(), 8u);
    EXPECT_EQ(pub["fonts"].size(), 2u);
}

// An old file that is refused still exits 0, with the refusal in the JSON; damaged, non-compound
// and missing files exit 1.
TEST(InspectCommand, ExitCodesTellDamageFromRefusal) {
    // Too old: the container is listed and the refusal is part of the answer.
    const InspectRun old = inspect(corpus("apache-poi/Sample98.pub"));
    EXPECT_EQ(old.status, 0);
    EXPECT_EQ(pagora::model::parseJson(old.out)["publisher"]["kind"], "tooOld");

    const InspectRun damaged = inspect(
        (std::filesystem::path(PAGORA_TEST_DIR) / "import/pub/data/directory-cycle.pub").string());
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("Cycle in directory tree"), std::string::npos) << damaged.err;

    const InspectRun notCompound = inspect(corpus("libmspub-test/1.0/EMPTY1.PUB"));
    EXPECT_EQ(notCompound.status, 1);
    EXPECT_NE(notCompound.err.find("not a compound file"), std::string::npos);

    const InspectRun missing = inspect("/nonexistent/file.pub");
    EXPECT_EQ(missing.status, 1);

    std::ostringstream out, err;
    // With no arguments at all the command exits 2.
    EXPECT_EQ(runInspect(0, nullptr, out, err), 2);
}
