#include <gtest/gtest.h>

#include <cmath>

#include "model/TabStops.h"

using namespace pagora::model;

// A stop set again within a hundredth of a point replaces the first one; the list stays sorted;
// negative and non-finite positions are ignored.
TEST(TabStops, SetReplacesNearbyStopsAndSorts) {
    std::vector<TabStop> stops;
    EXPECT_TRUE(setTabStop(stops, {144, TabAlign::Start, ""}));
    EXPECT_TRUE(setTabStop(stops, {72, TabAlign::Start, ""}));
    EXPECT_TRUE(setTabStop(stops, {72.005, TabAlign::Decimal, "."}));
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], (TabStop{72.005, TabAlign::Decimal, "."}));
    EXPECT_DOUBLE_EQ(stops[1].position, 144);
    EXPECT_TRUE(setTabStop(stops, {72.02, TabAlign::End, ""}));
    EXPECT_EQ(stops.size(), 3u);
    EXPECT_FALSE(setTabStop(stops, {-1, TabAlign::Start, ""}));
    EXPECT_FALSE(setTabStop(stops, {std::nan(""), TabAlign::Start, ""}));
    EXPECT_EQ(stops.size(), 3u);
    for (std::size_t i = 1; i < stops.size(); ++i)
        EXPECT_LT(stops[i - 1].position, stops[i].position);
}
