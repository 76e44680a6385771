// The speed of scrolling by itself during a drag: a 24 px band inside the usable area on every
// side, a speed that grows with the distance beyond the band's inner boundary.
#include <gtest/gtest.h>

#include "canvas/AutoScroll.h"

namespace pagora::canvas {
namespace {

TEST(AutoScroll, SpeedGrowsWithTheDistancePastTheBand) {
    // An 800 × 600 view with rulers: the band's inner boundaries are x 44 and 776, y 44 and 576.
    const struct {
        const char* what;
        model::Point pointer;
        double vx, vy;
    } cases[] = {
        {"inside", {400, 300}, 0, 0},
        {"on the inner boundaries", {44, 576}, 0, 0},
        {"in the left band", {30, 300}, -14, 0},
        {"in the right band", {790, 300}, 14, 0},
        {"past the right edge", {850, 300}, 74, 0},
        {"over the top ruler", {400, 5}, 0, -39},
        {"in a corner", {790, 590}, 14, 14},
        {"far past the bottom left", {-100, 900}, -144, 324},
    };
    for (const auto& c : cases) {
        AutoScroll scroll;
        EXPECT_EQ(scroll.track(c.pointer, 800, 600, 20), c.vx != 0 || c.vy != 0) << c.what;
        EXPECT_DOUBLE_EQ(scroll.velocity().x, c.vx) << c.what;
        EXPECT_DOUBLE_EQ(scroll.velocity().y, c.vy) << c.what;
        EXPECT_DOUBLE_EQ(scroll.step().x, c.vx * kAutoScrollRate) << c.what;
        EXPECT_DOUBLE_EQ(scroll.step().y, c.vy * kAutoScrollRate) << c.what;
        EXPECT_EQ(scroll.pointer().x, c.pointer.x);
    }
}

TEST(AutoScroll, StopsWhenLeavingTheBandOrAskedAndNeverInATinyView) {
    AutoScroll scroll;
    EXPECT_TRUE(scroll.track({790, 300}, 800, 600, 20));
    EXPECT_FALSE(scroll.track({700, 300}, 800, 600, 20));
    EXPECT_FALSE(scroll.active());
    EXPECT_TRUE(scroll.track({5, 5}, 800, 600, 0));
    EXPECT_DOUBLE_EQ(scroll.velocity().x, -19);
    scroll.stop();
    EXPECT_FALSE(scroll.active());
    EXPECT_DOUBLE_EQ(scroll.step().x, 0);
    // A view with no room between the two bands would scroll both ways at once.
    EXPECT_FALSE(scroll.track({30, 30}, 60, 60, 20));
}

} // namespace
} // namespace pagora::canvas
