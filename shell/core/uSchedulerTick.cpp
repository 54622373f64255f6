/*
 * Runs the shell's periodic jobs from one timer callback. Each tick compares the caller's clock
 * with stored deadlines, calls the due host steps in a fixed order, and ends with start-up or
 * shutdown. Start-up comes last, so badge, media and hibernate polling begins no earlier than the
 * second tick.
 */
#include "uSchedulerTick.h"

namespace {

// Clears the flag however the tick ends.
class TRunningFlag {
public:
    explicit TRunningFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~TRunningFlag() { flag_ = false; }
    TRunningFlag(const TRunningFlag&) = delete;
    TRunningFlag& operator=(const TRunningFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace

void TSchedulerTick::OnTick(std::uint64_t now)
{
    if (running_)
        return;
    TRunningFlag running(running_);

    if (GmailCleanupDeadline != 0 && now >= GmailCleanupDeadline) {
        // Zeroed before the host call, so one deadline fires once.
        GmailCleanupDeadline = 0;
        if (host_.LookupCleanupPending())
            host_.AbandonLookupCleanup();
    }
    if (now >= NextWindowsThemeCheck) {
        NextWindowsThemeCheck = now + ThemeCheckInterval;
        host_.UpdateWindowsTheme();
    }
    host_.TrackWindowBounds();
    host_.CheckComboSync();
    host_.CheckAgendaSync();
    host_.CheckTaskSync();
    host_.CheckCalendarReminders();
    if (host_.CalendarStoreOpen() && now >= NextCalendarPrune) {
        // Counted from now, so a long pause gives one run, not a burst.
        NextCalendarPrune = now + PruneInterval;
        host_.PruneComboCache();
    }
    host_.NotifierTick();
    if (host_.AgendaShown() && now >= AgendaRefreshAt) {
        AgendaRefreshAt = now + AgendaRefreshInterval;
        host_.RefreshRightPanel();
    }
    if (Started_ && !Closing_) {
        host_.PollUnreadBadges();
        host_.PollMediaHints();
        host_.PollHibernateCloses();
    }
    if (!Started_) {
        // If closing began before the first tick, FinishClose waits for a later one.
        Started_ = true;
        host_.StartServices();
    } else if (Closing_ && host_.AllBrowsersClosed()) {
        host_.FinishClose();
    }
}
