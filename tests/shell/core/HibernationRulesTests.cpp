/*
 * Tests the pure rules behind sleeping services: when a view may start or be rebuilt, which
 * services the parked menu lists, where that menu opens and whether notifications are muted. The
 * rules get their whole state as arguments, so no browser or window is needed.
 */
#include "uHibernationRules.h"

#include <gtest/gtest.h>

namespace {

TEST(HibernationRules, WakeStartsANewViewOnlyWhenTheOldOneHasClosed)
{
    TWakeCheck ready;
    ready.ServicesStarted = true;
    ready.ActiveAtStartup = true;
    EXPECT_EQ(WakeStep(ready), TWakeStep::Start);

    // Each check copies the one before and sets one more flag, so the step from Start to None to
    // Rebuild has a single cause each time.
    TWakeCheck running = ready;
    running.BrowserStarted = true;
    EXPECT_EQ(WakeStep(running), TWakeStep::None);
    TWakeCheck closed = running;
    closed.CloseCompleted = true;
    EXPECT_EQ(WakeStep(closed), TWakeStep::Rebuild);

    // Each guard alone keeps the view asleep.
    const auto blocked = [&](auto change) {
        // A fresh copy per call keeps one guard's change from leaking into the next.
        TWakeCheck c = closed;
        change(c);
        return WakeStep(c) == TWakeStep::None;
    };
    EXPECT_TRUE(blocked([](TWakeCheck& c) { c.ServicesStarted = false; }));
    EXPECT_TRUE(blocked([](TWakeCheck& c) { c.WindowClosing = true; }));
    EXPECT_TRUE(blocked([](TWakeCheck& c) { c.Hibernated = true; }));
    EXPECT_TRUE(blocked([](TWakeCheck& c) { c.ActiveAtStartup = false; }));
    EXPECT_TRUE(blocked([](TWakeCheck& c) { c.HibernateClosing = true; }));
}

TEST(HibernationRules, ParkedMenuListsHibernatedButtonsInSidebarOrder)
{
    const TServiceOrder order{3, 0, 2, 1};
    const std::vector<bool> hibernated{true, true, false, true};
    const std::vector<bool> hasButton{true, false, true, true};
    const std::vector<bool> known{true, true, true, true};
    // The flags are indexed by service number, not by position. In the order 3, 0, 2, 1, service 2
    // is awake and 1 has no button, which leaves 3 and 0.
    EXPECT_EQ(ParkedServices(order, hibernated, hasButton, known), (std::vector<int>{3, 0}));
    EXPECT_TRUE(ParkedServices(order, {false, false, false, false}, hasButton, known).empty());
    EXPECT_EQ(ParkedServices(order, hibernated, hasButton, {false, true, true, true}), (std::vector<int>{3}));
}

TEST(HibernationRules, ParkedMenuOpensBesideItsButtonOnEveryEdge)
{
    // For edge 0 the offset is the 60 passed in, for edge 2 the 58. Only edge 1 sets the last
    // field.
    EXPECT_EQ(ParkedMenuAnchor(0, 60, 58), (TMenuAnchor{60, 0, false}));
    EXPECT_EQ(ParkedMenuAnchor(1, 60, 58), (TMenuAnchor{0, 0, true}));
    EXPECT_EQ(ParkedMenuAnchor(2, 60, 58), (TMenuAnchor{0, 58, false}));
    EXPECT_EQ(ParkedMenuAnchor(3, 60, 58), (TMenuAnchor{0, 0, false}));
}

TEST(HibernationRules, GlobalMuteOverridesTheAccount)
{
    EXPECT_EQ(NotificationMutedFor(false, false), 0);
    EXPECT_EQ(NotificationMutedFor(false, true), 1);
    EXPECT_EQ(NotificationMutedFor(true, false), 1);
}

}  // namespace
