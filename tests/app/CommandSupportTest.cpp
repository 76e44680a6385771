// The system language tag new publications take their paper and units from.

#include <gtest/gtest.h>

#include <QLocale>

#include "app/CommandSupport.h"

namespace pagora::app {
namespace {

TEST(LocaleTag, KeepsTheTerritoryQtLeavesOut) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "en-US"},           {"en_CA", "en-CA"}, {"en_GB", "en-GB"}, {"de_DE", "de-DE"},
        {"de_AT", "de-AT"},           {"fr_CA", "fr-CA"}, {"es_MX", "es-MX"}, {"zh_TW", "zh-TW"},
        {"sr_Latn_RS", "sr-Latn-RS"}, {"C", ""},
    };
    for (const auto& [name, tag] : cases)
        EXPECT_EQ(localeTag(QLocale(QString::fromLatin1(name))), tag) << name;
}

} // namespace
} // namespace pagora::app
