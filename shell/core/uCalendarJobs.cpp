/*
 * Drives the calendar sync of the visible range, the agenda sync and the task sync, plus reminders
 * and cache pruning, from check methods meant to be called repeatedly. Each sync check first
 * collects a finished worker, merging its rows into Store_ or taking over its tasks, and then
 * starts a new run if one is pending or the interval has passed. The two calendar syncs never run
 * at the same time; the task sync is independent of them. No run starts before EnsureComboStore
 * has opened the store.
 */
#include "uCalendarJobs.h"

#include "uCalDAVCredentials.h"
#include "uComboCalendarDatabase.h"
#include "uDiagnostics.h"
#include "uZohoTaskSync.h"
#include "uPaths.h"
#include "uPortableTime.h"

#include <chrono>
#include <cstdio>
#include <set>

namespace {

// The steady clock ignores changes to the system time, so intervals measured with it stay right.
uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The task sync thread as the Tasks list's worker.
class TZohoTaskWorker : public ITaskSyncWorker {
public:
    explicit TZohoTaskWorker(const TRemoteCalendars& Calendars) : Sync_(Calendars, AssetsPath("native/")) {}
    void Start() override { Sync_.Start(); }
    bool Finished() const override { return Sync_.Finished(); }
    const TTaskItems& Tasks() const override { return Sync_.Tasks; }
    const std::string& ErrorMessage() const override { return Sync_.ErrorMessage; }
    int32_t AccountCount() const override { return Sync_.AccountCount; }

private:
    TZohoTaskSync Sync_;
};

const char* const AgendaFailureLine = "Lumivane: unable to refresh one or more agenda calendars.";

} // namespace

// Hours 0 and 12 both show as 12: second 300 of the day gives "12:05 am", and second 47220 (hour
// 13, minute 7) gives "1:07 pm".
std::string TwelveHourClockText(TLocalDateTime Value)
{
    const int32_t Hour = Value.SecondOfDay() / 3600;
    char Text[32];
    std::snprintf(Text, sizeof Text, "%d:%02d %s", Hour % 12 == 0 ? 12 : Hour % 12, Value.MinuteOfDay() % 60,
                  Hour < 12 ? "am" : "pm");
    return Text;
}

// Only hooks left empty get the real implementation, so a caller can replace single ones. Notifier
// gets no default; without it CheckCalendarReminders scans nothing.
TCalendarJobs::TCalendarJobs(ICalendarJobsHost& Host, TOptions Options) : Host_(Host), Options_(std::move(Options))
{
    if (!Options_.Monotonic)
        Options_.Monotonic = SteadyMilliseconds;
    if (!Options_.LocalNow)
        Options_.LocalNow = LocalDateTimeNow;
    if (!Options_.UnixNow)
        Options_.UnixNow = LumivaneCurrentTime;
    if (!Options_.DeleteAccountSecret)
        Options_.DeleteAccountSecret = DeleteCalendarPassword;
    if (!Options_.SyncFactory)
        Options_.SyncFactory = [](const TRemoteCalendars& Calendars, TLocalDateTime Start, TLocalDateTime End) {
            return std::make_unique<TCalDAVSyncThread>(Calendars, AssetsPath("native/"), Start, End);
        };
    if (!Options_.TaskFactory)
        Options_.TaskFactory = [](const TRemoteCalendars& Calendars) -> std::unique_ptr<ITaskSyncWorker> {
            return std::make_unique<TZohoTaskWorker>(Calendars);
        };
}

// Each calendar worker is stopped and joined while Store_ still exists, because the secret cleanup
// reads the store's current accounts. Results of runs ended here are not merged.
TCalendarJobs::~TCalendarJobs()
{
    TaskWorker.reset();
    for (std::unique_ptr<TCalDAVSyncThread>* Worker : {&AgendaSyncWorker, &ComboSyncWorker}) {
        if (!*Worker)
            continue;
        (*Worker)->Terminate();
        (*Worker)->WaitFor();
        if (Store_)
            ForgetRemovedAccountsOf(**Worker);
        Worker->reset();
    }
    // The host was given a raw pointer, so it is detached before the store is freed.
    if (Store_)
        Host_.AttachStore(nullptr);
    Store_.reset();
}

void TCalendarJobs::Diagnostic(const std::string& Line) const
{
    WriteDiagnostic(Line);
}

bool TCalendarJobs::Due(const std::optional<uint64_t>& Last) const
{
    // An empty time is never due, so a first run has to come from a pending flag.
    return Last && Options_.Monotonic() - *Last >= RerunInterval;
}

// Opens the store once and returns true at once afterwards. A failure is shown through the host
// and leaves Store_ empty, so a later call tries again.
bool TCalendarJobs::EnsureComboStore()
{
    if (Store_)
        return true;
    try {
        std::string Folder = Options_.StoreFolder;
        if (Folder.empty())
            Folder = EnsureConfigFolder();
        else if (!ForceDirectories(Folder))
            throw ELumivaneError("The folder " + Folder + " cannot be created.");
        // Folder cannot be empty here, which back() requires; the file name is appended directly
        // and needs the slash.
        if (Folder.back() != '/')
            Folder += '/';
        Store_ = std::make_unique<TComboCalendarStore>(Folder + ComboCalendarFileName);
        Host_.AttachStore(Store_.get());
        return true;
    } catch (const std::exception& E) {
        // AttachStore itself may have thrown after the host took the pointer, so it is cleared
        // before the store goes.
        Host_.AttachStore(nullptr);
        Store_.reset();
        Host_.ShowStoreError(std::string("Unable to open the local Combo Calendar: ") + E.what());
        return false;
    }
}

// Writes the fetched calendars of a finished run in one store call. The returned messages line up
// with Results by index and are empty where the write raised no objection; fetch errors are not
// repeated here, so callers must check both. Store_ must be set.
std::vector<std::string> TCalendarJobs::Merge(TCalDAVSyncThread& Worker)
{
    const TCalendarSyncResults& Results = Worker.Results;
    std::vector<std::string> Failures(Results.size());
    std::vector<TComboCalendarStore::TRemoteReplacement> Items;
    // Maps positions in Items back to Results: if the second of three fetches failed, Index is {0,
    // 2} and Refused[1] belongs to Failures[2].
    std::vector<size_t> Index;
    for (size_t I = 0; I < Results.size(); ++I)
        if (Results[I].ErrorMessage.empty() && !Results[I].CalendarId.empty()) {
            Items.push_back({Results[I].CalendarId, Results[I].Occurrences});
            Index.push_back(I);
        }
    if (Items.empty())
        return Failures;
    try {
        const std::vector<std::string> Refused =
            Store_->ReplaceRemoteOccurrencesOfCalendars(Worker.RangeStart.Day(), Worker.RangeEnd.Day(), Items);
        for (size_t K = 0; K < Index.size(); ++K)
            Failures[Index[K]] = Refused[K];
    } catch (const std::exception& E) {
        // Nothing of the run was written: every calendar keeps its cached rows.
        for (size_t I : Index)
            Failures[I] = E.what();
    }
    return Failures;
}

std::unique_ptr<TCalDAVSyncThread> TCalendarJobs::StartSync(const TRemoteCalendars& Calendars, TLocalDateTime Start,
                                                            TLocalDateTime End)
{
    std::unique_ptr<TCalDAVSyncThread> Worker = Options_.SyncFactory(Calendars, Start, End);
    // If this throws, the local pointer frees the worker and the caller's member stays empty.
    Worker->Start();
    return Worker;
}

// The destructor calls this too, and an exception leaving it would end the program, so a failure
// becomes a diagnostic line.
void TCalendarJobs::ForgetRemovedAccountsOf(const TCalDAVSyncThread& Worker)
{
    try {
        ForgetRemovedAccounts(Worker);
    } catch (const std::exception& E) {
        Diagnostic(std::string("Lumivane: ") + E.what());
    }
}

void TCalendarJobs::ForgetRemovedAccounts(const TCalDAVSyncThread& Worker)
{
    // Only a Microsoft fetch writes a secret (its rotated refresh token). One written for an
    // account that was removed while the run went on would stay in the keyring for good.
    std::set<std::string> Current;
    // Collected by account, not by calendar: an account with one calendar left in the store keeps
    // its secret.
    for (const TRemoteCalendar& C : Store_->RemoteCalendars())
        Current.insert(C.AccountId);
    std::set<std::string> Gone;
    for (const TRemoteCalendar& C : Worker.Calendars())
        if (IsMicrosoftCalendar(C.Id) && !Current.count(C.AccountId))
            Gone.insert(C.AccountId);
    for (const std::string& Account : Gone) {
        // Caught for each account, so one failed deletion does not keep the others from being
        // tried.
        try {
            Options_.DeleteAccountSecret(Account);
        } catch (const std::exception& E) {
            Diagnostic(std::string("Lumivane: ") + E.what());
        }
    }
}

void TCalendarJobs::CheckComboSync()
{
    if (ComboSyncWorker && ComboSyncWorker->Finished()) {
        // Moving the worker out frees the slot, so a new run can start further down in this same
        // call, while the results stay alive until the block ends.
        std::unique_ptr<TCalDAVSyncThread> Worker = std::move(ComboSyncWorker);
        if (!Host_.Closing() && Store_) {
            for (const TCalendarSyncResult& R : Worker->Results)
                if (IsMicrosoftCalendar(R.CalendarId))
                    MicrosoftEmails_[R.CalendarId] = R.MicrosoftEmail;
            const std::vector<std::string> CacheFailures = Merge(*Worker);
            bool Failed = false;
            // Each failure overwrites the message before it, so the status line names the last
            // failing calendar in Results order.
            for (size_t I = 0; I < Worker->Results.size(); ++I) {
                const TCalendarSyncResult& R = Worker->Results[I];
                if (!R.ErrorMessage.empty()) {
                    Failed = true;
                    ComboSyncMessage = "Calendar sync failed: " + R.ErrorMessage;
                } else if (!CacheFailures[I].empty()) {
                    Failed = true;
                    ComboSyncMessage = "Calendar cache failed: " + CacheFailures[I];
                }
            }
            if (!Failed)
                ComboSyncMessage = "Connected calendars updated " + TwelveHourClockText(Options_.LocalNow());
            // The interval counts from collecting the run, not from its start, and a failed run
            // sets it as well, which prevents an immediate retry.
            ComboSyncTime = Options_.Monotonic();
            Host_.ShowConnectionStatus(ComboSyncMessage, true);
            Host_.RefreshView();
            if (Host_.RightPanelMode() == 1)
                Host_.RefreshRightPanel();
            Host_.SyncContactChecks();
        }
        // Stands outside the Closing test because a secret written for a removed account must go
        // even when the results are dropped.
        if (Store_)
            ForgetRemovedAccountsOf(*Worker);
    }

    if (Host_.Closing() || !Host_.ComboEnabled() || !Store_)
        return;
    // The five-minute rule is read only while no run of this kind is under way: read during a
    // run (whose start the rule already caused) it would queue a second run right behind it.
    if (!ComboSyncWorker && Due(ComboSyncTime))
        ComboSyncPending = true;
    // A request that meets a running worker of either kind keeps its flag and is served by a later
    // call.
    if (!ComboSyncPending || ComboSyncWorker || AgendaSyncWorker)
        return;
    // Cleared before the attempt, so a request arriving during the run sets it again and gets a
    // run of its own.
    ComboSyncPending = false;
    try {
        const TRemoteCalendars Calendars = Store_->RemoteCalendars();
        if (Calendars.empty()) {
            // With no time set the five-minute rule stays silent, and the next run waits until
            // something sets ComboSyncPending.
            ComboSyncTime.reset();
            ComboSyncMessage.clear();
            Host_.ShowConnectionStatus(ComboSyncMessage, true);
            return;
        }
        // Kept in members so that ComboRangeChanged can compare the view with the range last
        // requested.
        Host_.VisibleDateRange(ComboSyncStart, ComboSyncEnd);
        ComboSyncMessage = "Updating connected calendars...";
        Host_.ShowConnectionStatus(ComboSyncMessage, true);
        ComboSyncWorker = StartSync(Calendars, TLocalDateTime::FromDay(ComboSyncStart),
                                    TLocalDateTime::FromDay(ComboSyncEnd));
    } catch (const std::exception& E) {
        // A run that could not start (the calendar list unreadable, no thread to be had) is a
        // failed run: it says so and comes again five minutes later, and the tick goes on.
        ComboSyncMessage = std::string("Calendar sync failed: ") + E.what();
        ComboSyncTime = Options_.Monotonic();
        Host_.ShowConnectionStatus(ComboSyncMessage, true);
    }
}

// Works like CheckComboSync, but for a fixed window around today, and reports failures to the
// diagnostics instead of the status line.
void TCalendarJobs::CheckAgendaSync()
{
    if (AgendaSyncWorker && AgendaSyncWorker->Finished()) {
        std::unique_ptr<TCalDAVSyncThread> Worker = std::move(AgendaSyncWorker);
        if (!Host_.Closing() && Store_) {
            const std::vector<std::string> CacheFailures = Merge(*Worker);
            bool Failed = false;
            for (size_t I = 0; I < Worker->Results.size(); ++I)
                Failed = Failed || !Worker->Results[I].ErrorMessage.empty() || !CacheFailures[I].empty();
            if (Failed)
                Diagnostic(AgendaFailureLine);
            AgendaSyncTime = Options_.Monotonic();
            if (Host_.RightPanelMode() == 1)
                Host_.RefreshRightPanel();
            Host_.RefreshView();
        }
        if (Store_)
            ForgetRemovedAccountsOf(*Worker);
    }

    if (Host_.Closing() || !Host_.ComboEnabled() || !Store_)
        return;
    // No time means no run has ended or failed yet, so the first one is queued without being asked
    // for.
    if (!AgendaSyncTime && !AgendaSyncWorker)
        AgendaSyncPending = true;
    if (!AgendaSyncWorker && Due(AgendaSyncTime))
        AgendaSyncPending = true;
    if (!AgendaSyncPending || AgendaSyncWorker || ComboSyncWorker)
        return;
    AgendaSyncPending = false;
    try {
        const TRemoteCalendars Calendars = Store_->RemoteCalendars();
        if (Calendars.empty()) {
            // Unlike in CheckComboSync the time is set here: left empty, it would queue another
            // attempt and read the calendar list again on every call.
            AgendaSyncTime = Options_.Monotonic();
            return;
        }
        // With today as day 1000, the range passed on goes from day 999 to day 1031.
        const TDayNumber Today = Options_.LocalNow().Day();
        AgendaSyncWorker =
            StartSync(Calendars, TLocalDateTime::FromDay(Today - 1), TLocalDateTime::FromDay(Today + 31));
    } catch (const std::exception& E) {
        Diagnostic(std::string("Lumivane: ") + E.what());
        Diagnostic(AgendaFailureLine);
        AgendaSyncTime = Options_.Monotonic();
    }
}

void TCalendarJobs::CheckTaskSync()
{
    if (TaskWorker && TaskWorker->Finished()) {
        // InvalidateTasks ran after this run began, for instance raising the generation from 4 to
        // 5, so the result is dropped and a new run queued.
        if (TaskWorkerGeneration != TaskGeneration) {
            TaskPending = true;
        } else if (!TaskWorker->ErrorMessage().empty()) {
            // TaskItems_ is left alone, so the list of the last good run stays beside the message.
            TaskError_ = "Could not refresh Zoho tasks: " + TaskWorker->ErrorMessage();
        } else {
            TaskItems_ = TaskWorker->Tasks();
            TaskError_ = TaskWorker->AccountCount() != 0
                             ? std::string()
                             : "Connect a Zoho calendar in ComboCalendar settings to see its tasks.";
        }
        TaskSyncTime = Options_.Monotonic();
        // Tasks and ErrorMessage return references into the worker, so it is freed only after they
        // have been copied.
        TaskWorker.reset();
        if (Host_.RightPanelMode() == 3)
            Host_.RefreshRightPanel();
    }

    // A finished run is collected in any panel mode, but a new one starts only while mode 3 is
    // showing.
    if (Host_.Closing() || !Host_.ComboEnabled() || !Store_ || Host_.RightPanelMode() != 3)
        return;
    if (!TaskWorker && Due(TaskSyncTime))
        TaskPending = true;
    if (!TaskPending || TaskWorker)
        return;
    TaskPending = false;
    try {
        const TRemoteCalendars Calendars = Store_->RemoteCalendars();
        // Taken before the start, so an invalidation at any moment of the run shows up as a
        // mismatch.
        TaskWorkerGeneration = TaskGeneration;
        std::unique_ptr<ITaskSyncWorker> Worker = Options_.TaskFactory(Calendars);
        Worker->Start();
        // Stored only once Start has returned; after a failed start the member stays empty and a
        // later call can try again.
        TaskWorker = std::move(Worker);
    } catch (const std::exception& E) {
        // As a failed task sync: the list stays, the message says why, and it comes again later.
        TaskError_ = std::string("Could not refresh Zoho tasks: ") + E.what();
        TaskSyncTime = Options_.Monotonic();
        Host_.RefreshRightPanel();
    }
}

void TCalendarJobs::CheckCalendarReminders()
{
    if (Host_.Closing() || !Host_.ComboEnabled() || !Store_)
        return;
    const uint64_t Now = Options_.Monotonic();
    if (Now < NextReminderCheck)
        return;
    // Moved on before the scan, so a failing scan also waits a full interval instead of repeating
    // on the next call.
    NextReminderCheck = Now + ReminderInterval;
    if (!Options_.Notifier)
        return;
    try {
        ScanCalendarReminders(*Store_, Options_.UnixNow(), Options_.LocalNow().Day(), Host_.GlobalMuted(),
                              *Options_.Notifier);
    } catch (const std::exception& E) {
        Diagnostic(std::string("Lumivane calendar reminders: ") + E.what());
    }
}

void TCalendarJobs::PruneComboCache()
{
    // Zero turns pruning off.
    if (RetentionDays == 0 || !Store_)
        return;
    TDayNumber Start = 0, End = 0;
    Host_.VisibleDateRange(Start, End);
    try {
        // With today as day 1000 and 90 days of retention the cutoff is day 910; the visible range
        // goes along with it.
        Store_->PruneRemoteCache(Options_.LocalNow().Day() - RetentionDays, Start, End);
    } catch (const std::exception& E) {
        // The tick goes on: the next prune comes an hour later.
        Diagnostic(std::string("Lumivane: unable to prune the calendar cache: ") + E.what());
    }
}

void TCalendarJobs::ComboRangeChanged()
{
    TDayNumber Start = 0, End = 0;
    Host_.VisibleDateRange(Start, End);
    // Moving within the range already requested queues nothing.
    if (Start == ComboSyncStart && End == ComboSyncEnd)
        return;
    ComboSyncPending = true;
}

// Only queues work; the runs start from the check methods. A sync already under way may have read
// the calendars before this write, so the flag brings another one after it. The agenda is queued
// only in panel mode 1 and otherwise keeps to its own interval.
void TCalendarJobs::ComboCalendarWritten()
{
    ComboSyncPending = true;
    if (Host_.RightPanelMode() == 1) {
        AgendaSyncPending = true;
        Host_.RefreshRightPanel();
    }
    ComboSyncMessage = "Refreshing connected calendars...";
    Host_.ShowConnectionStatus(ComboSyncMessage, false);
}

// Empties the list at once. A running worker is not stopped; the raised generation makes
// CheckTaskSync discard its result.
void TCalendarJobs::InvalidateTasks()
{
    ++TaskGeneration;
    TaskItems_.clear();
    TaskError_.clear();
    TaskPending = true;
}
