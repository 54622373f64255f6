#include "uPanelAnimation.h"

#include <gtest/gtest.h>

TEST(PanelAnimation, WidthFollowsTheWorkspace)
{
    const int rows[][2] = {{200, 150}, {319, 150}, {320, 150}, {321, 151}, {504, 334}, {505, 334},
                           {1000, 334}, {150, 150}, {100, 100}, {0, 0}, {-20, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(WorkspacePanelWidth(r[0]), r[1]) << r[0];
}

TEST(PanelAnimation, EaseOutCubicToItsEnds)
{
    EXPECT_EQ(AnimatedPanelWidth(0, 334, 100, 200), 292);   // 0.875 x 334 = 292.25
    EXPECT_EQ(AnimatedPanelWidth(0, 334, 0, 200), 0);
    EXPECT_EQ(AnimatedPanelWidth(0, 334, 200, 200), 334);
    EXPECT_EQ(AnimatedPanelWidth(0, 334, 5000, 200), 334);
    EXPECT_EQ(AnimatedPanelWidth(120, 334, 7, 0), 334);
    // Closing runs the same curve the other way.
    EXPECT_EQ(AnimatedPanelWidth(334, 0, 100, 200), 42);
    // Ties go to the even pixel: 2 + 0.875 x 4 = 5.5 -> 6; 1 + 0.875 x 2 = 2.75 -> 3;
    // 0 + 0.875 x 4 = 3.5 -> 4, 0.875 x 12 = 10.5 -> 10.
    EXPECT_EQ(AnimatedPanelWidth(2, 6, 100, 200), 6);
    EXPECT_EQ(AnimatedPanelWidth(0, 4, 100, 200), 4);
    EXPECT_EQ(AnimatedPanelWidth(0, 12, 100, 200), 10);
    // Every step of a slide lies between its ends and never goes back.
    int last = 0;
    for (std::uint64_t t = 0; t <= 200; t += 16) {
        const int w = AnimatedPanelWidth(0, 334, t, 200);
        EXPECT_GE(w, last);
        EXPECT_LE(w, 334);
        last = w;
    }
}
