#include "uSidebarLayout.h"

#include <gtest/gtest.h>

namespace {

using Rect = TSidebarRect;

// Accounts 0..3 in the order 2, 0, 1, 3: account 0 is hibernated and account 3 was removed (no
// button), so the visible buttons are 2 and 1, then the calendar button.
const TServiceOrder Order{2, 0, 1, 3};
const std::vector<bool> HasButton{true, true, true, false};
const std::vector<bool> Hibernated{true, false, false, false};

TEST(SidebarLayout, ButtonsForEveryPositionAndSize)
{
    struct Case {
        const char* what;
        TSidebarFrame frame;
        Rect first, second, calendar;
    } cases[] = {
        // Left: the resize handle is on the right, the service bar starts at x 0.
        {"left", {0, 75, 75, 750, 0, 0}, {7, 4, 60, 60}, {7, 68, 60, 60}, {7, 132, 60, 60}},
        // Right: the handle is on the left and the service bar starts after it.
        {"right", {1, 75, 75, 750, 7, 0}, {0, 4, 60, 60}, {0, 68, 60, 60}, {0, 132, 60, 60}},
        {"top", {2, 75, 1100, 75, 0, 0}, {4, 7, 60, 60}, {68, 7, 60, 60}, {132, 7, 60, 60}},
        {"bottom", {3, 75, 1100, 75, 0, 7}, {4, 0, 60, 60}, {68, 0, 60, 60}, {132, 0, 60, 60}},
        // The thinnest bar: 40-pixel buttons 44 apart.
        {"left thin", {0, 55, 55, 750, 0, 0}, {7, 4, 40, 40}, {7, 48, 40, 40}, {7, 92, 40, 40}},
        {"bottom thin", {3, 55, 1100, 55, 0, 7}, {4, 0, 40, 40}, {48, 0, 40, 40}, {92, 0, 40, 40}},
        // A cross offset below zero truncates toward zero: (49 - 60) / 2 = -5.
        {"narrow", {0, 75, 49, 750, 0, 0}, {-5, 4, 60, 60}, {-5, 68, 60, 60}, {-5, 132, 60, 60}},
    };
    for (const auto& c : cases) {
        const auto places = SidebarButtonPlaces(c.frame, Order, HasButton, Hibernated, true);
        ASSERT_EQ(places.size(), 4u) << c.what;
        EXPECT_EQ(places[0], (TButtonPlace{2, true, c.first})) << c.what;
        EXPECT_EQ(places[1], (TButtonPlace{0, false, {}})) << c.what;
        EXPECT_EQ(places[2], (TButtonPlace{1, true, c.second})) << c.what;
        EXPECT_EQ(places[3], (TButtonPlace{-1, true, c.calendar})) << c.what;
    }
}

TEST(SidebarLayout, WithoutCalendarButtonOrAccounts)
{
    const TSidebarFrame left{0, 75, 75, 750, 0, 0};
    EXPECT_EQ(SidebarButtonPlaces(left, Order, HasButton, Hibernated, false).size(), 3u);
    EXPECT_TRUE(SidebarButtonPlaces(left, {}, {}, {}, false).empty());
    // Flags shorter than the order count as "has no button" and "not hibernated".
    const auto places = SidebarButtonPlaces(left, {0, 1}, {true, true}, {}, true);
    EXPECT_EQ(places[1].Bounds, (Rect{7, 68, 60, 60}));
    EXPECT_EQ(places[2].Bounds, (Rect{7, 132, 60, 60}));
}

TEST(SidebarLayout, BottomBarRunsHibernatedMuteAddSettings)
{
    // Top bar: a row at the bar's end; left bar: a column at its bottom.
    const auto row = BottomBarPlaces({2, 75, 1100, 75, 0, 0}, 860, 0);
    EXPECT_EQ(row, (std::array<Rect, 4>{Rect{0, 7, 60, 60}, {60, 7, 60, 60}, {120, 7, 60, 60}, {180, 7, 60, 60}}));
    const auto bottom = BottomBarPlaces({3, 75, 1100, 75, 0, 7}, 860, 7);
    EXPECT_EQ(bottom[3], (Rect{180, 0, 60, 60}));
    const auto column = BottomBarPlaces({0, 60, 60, 750, 0, 0}, 0, 570);
    EXPECT_EQ(column, (std::array<Rect, 4>{Rect{7, 0, 45, 45}, {7, 45, 45, 45}, {7, 90, 45, 45}, {7, 135, 45, 45}}));
    const auto right = BottomBarPlaces({1, 75, 75, 750, 7, 0}, 7, 510);
    EXPECT_EQ(right[0], (Rect{0, 0, 60, 60}));
    EXPECT_EQ(BottomBarLength(75), 240);
}

TEST(SidebarLayout, ResizeThickensTowardTheCentreWithinLimits)
{
    struct Case {
        int position, size, start, coord, expected;
    } cases[] = {
        {0, 60, 3, 8, 65},    // left bar: dragging right thickens
        {0, 60, 3, -2, 55},   // and left thins, never below 55
        {1, 60, 3, -2, 65},   // right bar: dragging left thickens
        {1, 60, 3, 8, 55},
        {2, 60, 3, 12, 69},   // top bar: dragging down thickens
        {3, 60, 3, -5, 68},   // bottom bar: dragging up thickens
        {3, 70, 3, -40, 75},  // never above 75
        {3, 60, 3, 3, 60},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResizedBarSize(c.position, c.size, c.start, c.coord), c.expected)
            << c.position << " " << c.size << " " << c.start << "->" << c.coord;
}

TEST(SidebarLayout, SlotUnderThePointer)
{
    struct Case {
        int coord, size, slot;
    } cases[] = {
        {0, 75, 0}, {67, 75, 0}, {68, 75, 1}, {200, 75, 3}, {48, 55, 1}, {-200, 75, -3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarSlotAt(c.coord, c.size), c.slot) << c.coord << " " << c.size;
}

}  // namespace
