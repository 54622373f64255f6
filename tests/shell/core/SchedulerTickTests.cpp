#include "uSchedulerTick.h"
#include "uServiceStartPlan.h"
#include "uWindowPlacement.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every step the tick takes, in order.
class RecordingHost : public ITickHost {
public:
    std::vector<std::string> calls;
    bool lookupPending = false;
    bool storeOpen = false;
    bool agenda = false;
    bool closed = false;
    TSchedulerTick* reenter = nullptr;

    bool LookupCleanupPending() override { return lookupPending; }
    void AbandonLookupCleanup() override { calls.push_back("abandon-lookup"); }
    void UpdateWindowsTheme() override { calls.push_back("theme"); }
    void TrackWindowBounds() override
    {
        calls.push_back("bounds");
        if (reenter)
            reenter->OnTick(1000000);
    }
    void CheckComboSync() override { calls.push_back("combo-sync"); }
    void CheckAgendaSync() override { calls.push_back("agenda-sync"); }
    void CheckTaskSync() override { calls.push_back("task-sync"); }
    void CheckCalendarReminders() override { calls.push_back("reminders"); }
    bool CalendarStoreOpen() override { return storeOpen; }
    void PruneComboCache() override { calls.push_back("prune"); }
    void NotifierTick() override { calls.push_back("notifier"); }
    bool AgendaShown() override { return agenda; }
    void RefreshRightPanel() override { calls.push_back("agenda-redraw"); }
    void PollUnreadBadges() override { calls.push_back("badges"); }
    void PollMediaHints() override { calls.push_back("media"); }
    void PollHibernateCloses() override { calls.push_back("hibernate-closes"); }
    void StartServices() override { calls.push_back("start"); }
    bool AllBrowsersClosed() override { return closed; }
    void FinishClose() override { calls.push_back("finish-close"); }

    std::vector<std::string> take()
    {
        auto result = calls;
        calls.clear();
        return result;
    }
};

using Calls = std::vector<std::string>;

TEST(SchedulerTick, RunsItsStepsInOrderAndStartsOnTheFirstTick)
{
    RecordingHost host;
    host.storeOpen = true;
    host.agenda = true;
    TSchedulerTick tick(host);
    tick.OnTick(100);
    EXPECT_EQ(host.take(), (Calls{"theme", "bounds", "combo-sync", "agenda-sync", "task-sync", "reminders", "prune",
                                 "notifier", "agenda-redraw", "start"}));
    EXPECT_TRUE(tick.Started());
    tick.OnTick(350);
    EXPECT_EQ(host.take(), (Calls{"bounds", "combo-sync", "agenda-sync", "task-sync", "reminders", "notifier",
                                 "badges", "media", "hibernate-closes"}));
}

TEST(SchedulerTick, IntervalsMeanTheFirstTickOnOrAfterTheDeadline)
{
    RecordingHost host;
    host.storeOpen = true;
    host.agenda = true;
    TSchedulerTick tick(host);
    auto count = [&](std::uint64_t now, const std::string& step) {
        tick.OnTick(now);
        const auto calls = host.take();
        return std::count(calls.begin(), calls.end(), step);
    };
    EXPECT_EQ(count(10, "theme"), 1);
    EXPECT_EQ(count(2009, "theme"), 0);
    EXPECT_EQ(count(2010, "theme"), 1);
    EXPECT_EQ(count(3000, "prune"), 0);
    EXPECT_EQ(count(3600010, "prune"), 1);
    EXPECT_EQ(count(3600020, "agenda-redraw"), 0);
    EXPECT_EQ(count(3600020 + 300000, "agenda-redraw"), 1);
    tick.ForceThemeCheck();
    EXPECT_EQ(count(3900030, "theme"), 1);
}

TEST(SchedulerTick, FirstPruneWaitsForTheStoreAndAgendaForItsPanel)
{
    RecordingHost host;
    TSchedulerTick tick(host);
    tick.OnTick(10);
    tick.OnTick(500000);
    host.take();
    host.storeOpen = true;
    host.agenda = true;
    tick.OnTick(500250);
    const auto calls = host.take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "prune"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "agenda-redraw"), calls.end());
}

TEST(SchedulerTick, CloseFinishesOnceEveryBrowserHasClosed)
{
    RecordingHost host;
    TSchedulerTick tick(host);
    tick.OnTick(10);
    tick.BeginClosing();
    host.take();
    tick.OnTick(260);
    EXPECT_EQ(host.take(), (Calls{"bounds", "combo-sync", "agenda-sync", "task-sync", "reminders", "notifier"}));
    host.closed = true;
    tick.OnTick(510);
    EXPECT_EQ(host.take().back(), "finish-close");
}

TEST(SchedulerTick, CloseRequestedBeforeTheFirstTickFinishesOnTheNextTick)
{
    // The first tick still takes its start step (the window starts nothing while closing); the
    // next tick finishes the close.
    RecordingHost host;
    host.closed = true;
    TSchedulerTick tick(host);
    tick.BeginClosing();
    tick.OnTick(10);
    EXPECT_EQ(host.take().back(), "start");
    tick.OnTick(260);
    EXPECT_EQ(host.take().back(), "finish-close");
}

TEST(SchedulerTick, LookupDeadlineWarnsOnlyWhenLookupsArePending)
{
    RecordingHost host;
    TSchedulerTick tick(host);
    tick.SetLookupCleanupDeadline(1000);
    host.lookupPending = true;
    tick.OnTick(999);
    EXPECT_EQ(host.take().front(), "theme");
    tick.OnTick(1000);
    EXPECT_EQ(host.take().front(), "abandon-lookup");
    EXPECT_EQ(tick.LookupCleanupDeadline(), 0u);
    tick.SetLookupCleanupDeadline(2000);
    host.lookupPending = false;
    tick.OnTick(2500);
    EXPECT_EQ(host.take().front(), "bounds");
    EXPECT_EQ(tick.LookupCleanupDeadline(), 0u);
}

TEST(SchedulerTick, IsNeverReentered)
{
    RecordingHost host;
    TSchedulerTick tick(host);
    host.reenter = &tick;
    tick.OnTick(10);
    const auto calls = host.take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "bounds"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "start"), 1);
}

TEST(ServiceStartPlan, ParentsFirstThenLinkedServicesBesideTheirParents)
{
    //            0: calendar of 1   1: gmail   2: slack (hibernated)   3: chat of missing   4: chat of 1
    const std::vector<std::string> ids{"gcal", "gmail", "slack", "chat-x", "chat"};
    const std::vector<std::string> parents{"gmail", "", "", "nobody", "gmail"};
    const std::vector<bool> startable{true, true, false, true, true};
    const TServiceOrder order{0, 3, 2, 4, 1};
    EXPECT_EQ(ServiceStartPlan(ids, parents, order, startable),
              (std::vector<TServiceStart>{{1, -1}, {0, 1}, {4, 1}}));
    EXPECT_TRUE(ServiceStartPlan({}, {}, {}, {}).empty());
}

TEST(WindowPlacement, SavedBoundsAreAppliedOnlyWhereReachable)
{
    const TScreenRect desktop{0, 0, 1920, 1080};
    const TScreenRect primary{0, 0, 1920, 1080};
    struct Case {
        const char* name;
        TSavedWindow saved;
        bool wayland;
        bool monitor;
        TWindowPlacement expected;
    } cases[] = {
        {"not saved", {false, 500, 400, 10, 10}, false, true, {1100, 750, false, 0, false, 0}},
        {"small size raised", {true, 200, 100, 10, 20}, false, true, {400, 300, true, 10, true, 20}},
        {"left far outside", {true, 800, 600, 5000, 20}, false, true, {800, 600, false, 0, false, 0}},
        {"valid left, bad top", {true, 800, 600, 30, -5}, false, true, {800, 600, true, 30, false, 0}},
        {"wayland", {true, 800, 600, 30, 40}, true, true, {800, 600, false, 0, false, 0}},
        {"no monitor", {true, 800, 600, 30, 40}, false, false, {800, 600, false, 0, false, 0}},
        {"left at lower bound", {true, 800, 600, -700, 0}, false, true, {800, 600, true, -700, true, 0}},
        {"left below lower bound", {true, 800, 600, -701, 0}, false, true, {800, 600, false, 0, false, 0}},
        {"left at upper bound", {true, 800, 600, 1820, 0}, false, true, {800, 600, false, 0, false, 0}},
        {"left below upper bound", {true, 800, 600, 1819, 1029}, false, true, {800, 600, true, 1819, true, 1029}},
        {"top at upper bound", {true, 800, 600, 10, 1030}, false, true, {800, 600, true, 10, false, 0}},
        {"missing keys: primary edges", {true, 800, 600, std::nullopt, std::nullopt}, false, true,
         {800, 600, true, 0, true, 0}},
        // Sizes no screen can show are bounded by the free area (1920 by 1040 here), and without a
        // monitor by the largest side the engine takes; the place is then judged on that size.
        {"huge width", {true, 2147483647, 600, 0, 0}, false, true, {1920, 600, true, 0, true, 0}},
        {"huge height", {true, 800, 2147483647, 0, 0}, false, true, {800, 1040, true, 0, true, 0}},
        {"width of the toolkit's limit", {true, 16777215, 16777215, 1830, 0}, false, true,
         {1920, 1040, false, 0, false, 0}},
        {"large width without monitor", {true, 1000000, 1000000, 0, 0}, false, false,
         {MaxWindowExtent, MaxWindowExtent, false, 0, false, 0}},
        {"large width under wayland", {true, 1000000, 700, 0, 0}, true, true, {1920, 700, false, 0, false, 0}},
    };
    const TScreenRect available{0, 0, 1920, 1040};
    for (const auto& c : cases) {
        const auto p = ComputeWindowPlacement(c.saved, c.wayland, c.monitor, desktop, primary, available);
        EXPECT_EQ(p.Width, c.expected.Width) << c.name;
        EXPECT_EQ(p.Height, c.expected.Height) << c.name;
        EXPECT_EQ(p.ApplyLeft, c.expected.ApplyLeft) << c.name;
        if (p.ApplyLeft) {
            EXPECT_EQ(p.Left, c.expected.Left) << c.name;
        }
        EXPECT_EQ(p.DesignedPosition, c.expected.DesignedPosition) << c.name;
        if (p.DesignedPosition) {
            EXPECT_EQ(p.Top, c.expected.Top) << c.name;
        }
    }
}

TEST(WindowPlacement, WaylandIsDetectedFromEitherVariable)
{
    using testsupport::ScopedEnv;
    {
        ScopedEnv display("WAYLAND_DISPLAY", nullptr);
        ScopedEnv session("XDG_SESSION_TYPE", "x11");
        EXPECT_FALSE(WaylandSession());
    }
    {
        ScopedEnv display("WAYLAND_DISPLAY", "");
        ScopedEnv session("XDG_SESSION_TYPE", "wayland");
        EXPECT_TRUE(WaylandSession());
    }
    {
        ScopedEnv display("WAYLAND_DISPLAY", "wayland-0");
        ScopedEnv session("XDG_SESSION_TYPE", nullptr);
        EXPECT_TRUE(WaylandSession());
    }
}

}  // namespace
