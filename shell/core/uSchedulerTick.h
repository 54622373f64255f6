#pragma once
// The main window's scheduler: one 250 ms timer on the UI thread runs every periodic job of the
// shell in a fixed order. This class keeps the deadlines and the Started/Closing state and calls
// the window's steps through ITickHost, so the order and the intervals are testable headless.
#include <cstdint>

class ITickHost {
public:
    virtual ~ITickHost() = default;
    // Contact lookups whose temporary draft is still being discarded.
    virtual bool LookupCleanupPending() = 0;
    // Gives up on them and tells the user to check for a draft (posted, never inside the tick).
    virtual void AbandonLookupCleanup() = 0;
    virtual void UpdateWindowsTheme() = 0;
    virtual void TrackWindowBounds() = 0;
    virtual void CheckComboSync() = 0;
    virtual void CheckAgendaSync() = 0;
    virtual void CheckTaskSync() = 0;
    virtual void CheckCalendarReminders() = 0;
    // The calendar is enabled and its store is open.
    virtual bool CalendarStoreOpen() = 0;
    virtual void PruneComboCache() = 0;
    virtual void NotifierTick() = 0;
    // The right-hand panel shows the Agenda.
    virtual bool AgendaShown() = 0;
    virtual void RefreshRightPanel() = 0;
    virtual void PollUnreadBadges() = 0;
    virtual void PollMediaHints() = 0;
    virtual void PollHibernateCloses() = 0;
    virtual void StartServices() = 0;
    // Every existing view reports that its browser may close.
    virtual bool AllBrowsersClosed() = 0;
    // Stops the timer and closes the window for good.
    virtual void FinishClose() = 0;
};

class TSchedulerTick {
public:
    static constexpr std::uint64_t TickInterval = 250;
    static constexpr std::uint64_t ThemeCheckInterval = 2000;
    static constexpr std::uint64_t PruneInterval = 3600000;
    static constexpr std::uint64_t AgendaRefreshInterval = 300000;
    static constexpr std::uint64_t LookupCleanupTimeout = 15000;

    explicit TSchedulerTick(ITickHost& host) : host_(host) {}

    // One tick at `now` (milliseconds of a monotonic clock). Never re-entered: a call made
    // while a tick runs (a nested event loop inside a step) returns at once.
    void OnTick(std::uint64_t now);

    bool Started() const { return Started_; }
    bool Closing() const { return Closing_; }
    // The close sequence has begun; it is never undone.
    void BeginClosing() { Closing_ = true; }

    // Makes the next tick apply the title-bar theme again.
    void ForceThemeCheck() { NextWindowsThemeCheck = 0; }
    // The next hourly prune of the calendar cache (the retention just changed and pruned).
    void SetNextCalendarPrune(std::uint64_t deadline) { NextCalendarPrune = deadline; }
    std::uint64_t NextCalendarPruneAt() const { return NextCalendarPrune; }
    // Contact-lookup clean-up deadline (0 = none).
    void SetLookupCleanupDeadline(std::uint64_t deadline) { GmailCleanupDeadline = deadline; }
    std::uint64_t LookupCleanupDeadline() const { return GmailCleanupDeadline; }

private:
    ITickHost& host_;
    bool Started_ = false;
    bool Closing_ = false;
    bool running_ = false;
    std::uint64_t NextWindowsThemeCheck = 0;
    std::uint64_t AgendaRefreshAt = 0;
    std::uint64_t NextCalendarPrune = 0;
    std::uint64_t GmailCleanupDeadline = 0;
};
