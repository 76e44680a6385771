// The system language tag new publications take their paper and units from.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/SystemLocale.h"

namespace pagora::core {
namespace {

// Each pair maps a POSIX locale name to its expected tag. The territory joins with a hyphen, and a
// codeset after "." or a modifier after "@" is dropped. C, POSIX, the empty name and names holding
// spaces or slashes give "".
TEST(SystemLocale, PosixNamesBecomeLanguageTags) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "en-US"},
        {"en_US", "en-US"},
        {"de_DE@euro", "de-DE"},
        {"zh_TW.Big5", "zh-TW"},
        {"sr_RS@latin", "sr-RS"},
        {"fr", "fr"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"en US", ""},
        {"../../etc", ""},
    };
    for (const auto& [name, tag] : cases)
        EXPECT_EQ(localeTagFromPosix(name), tag) << name;
}

TEST(SystemLocale, LcAllWinsThenMessagesThenLangAndNothingMeansBritishEnglish) {
    // Sets each of the three variables, or unsets it when given nullptr, so each call fully
    // replaces what the previous step left in the environment.
    const auto set = [](const char* all, const char* messages, const char* lang) {
        for (const auto& [name, value] :
             {std::pair{"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}}) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    };
    set("de_AT.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(systemLocaleTag(), "de-AT");
    set("", "fr_CA.UTF-8", "en_US.UTF-8");
    EXPECT_EQ(systemLocaleTag(), "fr-CA");
    set(nullptr, nullptr, "en_US.UTF-8");
    EXPECT_EQ(systemLocaleTag(), "en-US");
    set(nullptr, nullptr, "C");
    // "C" maps to no tag and so falls back to en-GB, just like an empty environment.
    EXPECT_EQ(systemLocaleTag(), "en-GB");
    set(nullptr, nullptr, nullptr);
    EXPECT_EQ(systemLocaleTag(), "en-GB");
}

} // namespace
} // namespace pagora::core
