#pragma once
// The main window's calendar jobs: opening the calendar store on demand, the visible-range and
// agenda syncs (at most one at a time) and the task sync started from the scheduler tick and
// merged on the UI thread, the hourly cache pruning and the reminder scan. The window supplies
// its view, panels and settings through ICalendarJobsHost; workers, clocks and the keyring are
// seams, so the rules run headless.
//
// Re-runs are timed on a monotonic clock, so a change of the wall clock (a correction, the end
// of daylight saving time) neither stops nor floods them.
#include "uCalDAVSync.h"
#include "uCalendarReminderScan.h"
#include "uComboCalendar.h"
#include "uTaskData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>

class ICalendarJobsHost {
public:
    virtual ~ICalendarJobsHost() = default;
    virtual bool Closing() const = 0;
    virtual bool ComboEnabled() const = 0;
    // 0 closed, 1 Agenda, 2 Downloads, 3 Tasks.
    virtual int RightPanelMode() const = 0;
    // Page notifications are muted everywhere.
    virtual bool GlobalMuted() const = 0;
    // The days [Start, End) the calendar view shows.
    virtual void VisibleDateRange(TDayNumber& Start, TDayNumber& End) = 0;
    // Null detaches the store from the view.
    virtual void AttachStore(TComboCalendarStore* Store) = 0;
    // The sync status in the calendar view, and on the settings page when `SettingsToo`.
    virtual void ShowConnectionStatus(const std::string& Text, bool SettingsToo) = 0;
    virtual void RefreshView() = 0;
    virtual void RefreshRightPanel() = 0;
    // The contact-source boxes follow the Microsoft account addresses.
    virtual void SyncContactChecks() = 0;
    // "Unable to open the local Combo Calendar: " and the reason, shown to the user.
    virtual void ShowStoreError(const std::string& Text) = 0;
};

// The task worker as the Tasks list uses it: created idle, started once, polled, its results
// read once finished; destroying it stops it and waits.
class ITaskSyncWorker {
public:
    virtual ~ITaskSyncWorker() = default;
    virtual void Start() = 0;
    virtual bool Finished() const = 0;
    virtual const TTaskItems& Tasks() const = 0;
    virtual const std::string& ErrorMessage() const = 0;
    virtual int32_t AccountCount() const = 0;
};

using TCalendarSyncFactory = std::function<std::unique_ptr<TCalDAVSyncThread>(
    const TRemoteCalendars& Calendars, TLocalDateTime RangeStart, TLocalDateTime RangeEnd)>;
using TTaskSyncFactory = std::function<std::unique_ptr<ITaskSyncWorker>(const TRemoteCalendars& Calendars)>;


class TCalendarJobs {
public:
    struct TOptions {
        // The folder "combo-calendar.sqlite3" lives in; empty: the configuration folder.
        std::string StoreFolder;
        // Empty: the sync thread over the assets' native-library folder.
        TCalendarSyncFactory SyncFactory;
        // Empty: the task sync thread over the assets' native-library folder.
        TTaskSyncFactory TaskFactory;
        // Milliseconds of a monotonic clock; empty: the steady clock.
        std::function<uint64_t()> Monotonic;
        // Local wall clock (status times, today); empty: the system's.
        std::function<TLocalDateTime()> LocalNow;
        // Unix seconds (reminders); empty: the system's.
        std::function<int64_t()> UnixNow;
        // Removes an account's keyring secret; empty: DeleteCalendarPassword.
        std::function<void(const std::string& AccountId)> DeleteAccountSecret;
        // Where reminders are shown; may be null (then none is shown or recorded).
        IReminderNotifier* Notifier = nullptr;
    };

    static constexpr uint64_t RerunInterval = 300000;
    static constexpr uint64_t ReminderInterval = 15000;

    TCalendarJobs(ICalendarJobsHost& Host, TOptions Options);
    // Stops every worker (task, agenda, visible range), waits for them, then closes the store.
    ~TCalendarJobs();
    TCalendarJobs(const TCalendarJobs&) = delete;
    TCalendarJobs& operator=(const TCalendarJobs&) = delete;

    // Opens the store unless it is open; true when it is open afterwards.
    bool EnsureComboStore();
    TComboCalendarStore* ComboStore() const { return Store_.get(); }
    bool StoreOpen() const { return Store_ != nullptr; }

    // The tick's steps, in this order.
    void CheckComboSync();
    void CheckAgendaSync();
    void CheckTaskSync();
    void CheckCalendarReminders();
    void PruneComboCache();

    // What wants a fresh sync.
    void ComboRangeChanged();
    void ComboCalendarWritten();
    void RequestComboSync() { ComboSyncPending = true; }
    void RequestAgendaSync() { AgendaSyncPending = true; }
    void RequestTaskSync() { TaskPending = true; }
    // A change that makes fetched tasks stale (a calendar removed, the calendar switched off).
    void InvalidateTasks();

    int RetentionDays = 30; // 0 keeps the cache forever

    // Read by the window, the settings page, the Tasks list and the contact lookup.
    const std::string& SyncMessage() const { return ComboSyncMessage; }
    const std::map<std::string, std::string>& MicrosoftCalendarEmails() const { return MicrosoftEmails_; }
    const TTaskItems& TaskItems() const { return TaskItems_; }
    const std::string& TaskError() const { return TaskError_; }
    // A task run is wanted or under way (the Tasks list says it is checking).
    bool TaskLoading() const { return TaskPending || TaskWorker != nullptr; }
    bool CalendarSyncRunning() const { return ComboSyncWorker || AgendaSyncWorker; }

private:
    // Merges a finished calendar run; the failure messages per result in order ("" = merged).
    std::vector<std::string> Merge(TCalDAVSyncThread& Worker);
    // A run made and started; raises when it cannot be.
    std::unique_ptr<TCalDAVSyncThread> StartSync(const TRemoteCalendars& Calendars, TLocalDateTime Start,
                                                 TLocalDateTime End);
    // A run's accounts that are gone now lose any secret written for them meanwhile; a failure
    // to read the store is a diagnostic line (a later run tries again).
    void ForgetRemovedAccounts(const TCalDAVSyncThread& Worker);
    void ForgetRemovedAccountsOf(const TCalDAVSyncThread& Worker);
    void Diagnostic(const std::string& Line) const;
    bool Due(const std::optional<uint64_t>& Last) const;

    ICalendarJobsHost& Host_;
    TOptions Options_;
    std::unique_ptr<TComboCalendarStore> Store_;

    bool ComboSyncPending = false;
    TDayNumber ComboSyncStart = 0;
    TDayNumber ComboSyncEnd = 0;
    bool ComboSyncStarted = false;
    std::optional<uint64_t> ComboSyncTime; // monotonic; none since start or without calendars
    std::string ComboSyncMessage;

    bool AgendaSyncPending = false;
    std::optional<uint64_t> AgendaSyncTime;

    bool TaskPending = false;
    std::optional<uint64_t> TaskSyncTime;
    int32_t TaskGeneration = 0;
    int32_t TaskWorkerGeneration = 0;
    TTaskItems TaskItems_;
    std::string TaskError_;

    uint64_t NextReminderCheck = 0;
    std::map<std::string, std::string> MicrosoftEmails_;

    // Workers last: each is stopped and joined before the rest goes.
    std::unique_ptr<TCalDAVSyncThread> ComboSyncWorker;
    std::unique_ptr<TCalDAVSyncThread> AgendaSyncWorker;
    std::unique_ptr<ITaskSyncWorker> TaskWorker;
};

// "h:nn am/pm" of a local time: 3:07 pm, 12:05 am.
std::string TwelveHourClockText(TLocalDateTime Value);
