// The main window's calendar jobs with a fake window, a fake clock and sync threads whose
// provider fetches are scripted (a real store file and the real libical binding).
#include "FakeCalendarWindow.h"
#include "TestSupport.h"
#include "uCalendarJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const std::string Account = "{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}";
const std::string MsAccount = "{6E2D2F9B-3333-4B4C-9D5E-234567890ABC}";
// The order of these ids matters: Work sorts before Home and Mail comes third, and the test of the
// last reported failure relies on that.
const std::string Work = "caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}";
const std::string Home = "caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E12}";
const std::string Mail = "mswork-{2C8D3166-8D90-4A2E-9F62-403D7E2F1033}";

// Holds every scripted fetch until released.
class TGate {
public:
    // The condition is checked again after each wake-up, so a spurious one does not let a fetch
    // through. The lock is given up while waiting, which lets Open get in.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        // Several fetches may be waiting at once, so all of them are woken.
        cv_.notify_all();
    }
    // Needs no notification: closing releases nobody, it only stops fetches that reach Wait later.
    void Close()
    {
        std::lock_guard<std::mutex> lock(m_);
        open_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Starts open, so tests that do not care about timing never block.
    bool open_ = true;
};

// Runs real job and store code around scripted edges. The window, both clocks, the secret deletion
// and the sync factory are replaced; the factory still builds a real sync thread, whose fetches
// end up in Fetch. Tests move time by changing Clock or Wall and drive the jobs through Tick.
class CalendarJobs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seven days around today, unlike the agenda's range of yesterday to a month ahead, so an
        // entry in Ranges tells which of the two jobs started a run.
        Window.VisibleStart = Today - 3;
        Window.VisibleEnd = Today + 4;
        TCalendarJobs::TOptions o;
        o.StoreFolder = Dir.path();
        // The clocks are read from the fixture at each call, so a test changes the time just by
        // assigning to the field.
        o.Monotonic = [this] { return Clock; };
        o.LocalNow = [this] { return Wall; };
        o.DeleteAccountSecret = [this](const std::string& a) { DeletedSecrets.push_back(a); };
        o.SyncFactory = [this](const TRemoteCalendars& c, TLocalDateTime s, TLocalDateTime e) {
            // Counted before the possible throw, so Started includes runs that could not start,
            // while Ranges holds only those that got past it.
            ++Started;
            if (CannotStart)
                throw ELumivaneError("Unable to start a background task.");
            Ranges.push_back({s.Day(), e.Day()});
            TCalDAVSyncThread::TOptions options;
            const TCalendarFetcher fetch = [this](const TCalendarFetch& f) { return Fetch(f); };
            // Every fetcher slot gets the same scripted function, so no calendar kind reaches the
            // network.
            options.Fetchers = {fetch, fetch, fetch};
            options.LoadSecret = [](const std::string&) { return std::string("app-password"); };
            return std::make_unique<TCalDAVSyncThread>(c, testsupport::BuildDir() + "/assets/native/", s, e, options);
        };
        Jobs = std::make_unique<TCalendarJobs>(Window, std::move(o));
        ASSERT_TRUE(Jobs->EnsureComboStore());
        // A plain pointer taken once from Jobs; it is not renewed, so it must not be used after
        // Jobs is reset.
        Store = Jobs->ComboStore();
    }

    // Gives each calendar one event today from 10:00 to 11:00, named after the calendar's id. The
    // gate comes first, so failing fetches are held back as well.
    TCalendarFetchResult Fetch(const TCalendarFetch& f)
    {
        Gate.Wait();
        if (f.Calendar.Id == Failing)
            throw ELumivaneError("The calendar server is down.");
        TCalendarFetchResult r;
        TCalendarOccurrence o;
        o.UID = f.Calendar.Id;
        o.Title = "Fetched " + f.Calendar.Id;
        o.StartLocal = TLocalDateTime::FromDayMinute(Today, 600);
        o.EndLocal = TLocalDateTime::FromDayMinute(Today, 660);
        // The fetch itself succeeds and the end time only fails when the event is stored. This
        // gives a cache failure, as opposed to the server failure above.
        if (f.Calendar.Id == Refused)
            o.EndLocal = TLocalDateTime{int64_t{1} << 50}; // no stored text can hold it
        r.Occurrences.push_back(o);
        if (f.WantAccountEmail)
            r.AccountEmail = "";
        return r;
    }

    void Register(const std::string& account, const std::vector<std::string>& ids)
    {
        TNewRemoteCalendars n;
        for (const std::string& id : ids)
            n.push_back({id, id, "https://dav.example.test/" + id + "/", isUnknown, ckGeneric});
        Store->AddRemoteCalendars(account, "ann@example.test", n);
    }

    // Runs ticks until `done` holds (a generous deadline, real time for the threads).
    template <typename F>
    bool TickUntil(F done)
    {
        // The deadline uses real time, because the sync threads do. The fixture's Clock stands
        // still meanwhile, so waiting never makes a five-minute re-run due.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Asked once more after the loop, so a condition met on the last tick counts. `done` is
        // called many times and should have no side effects.
        return done();
    }
    void Tick()
    {
        Jobs->CheckComboSync();
        Jobs->CheckAgendaSync();
        Jobs->CheckTaskSync();
    }
    bool Idle() const { return !Jobs->CalendarSyncRunning(); }

    std::vector<std::string> Titles(const std::string& calendar)
    {
        std::vector<std::string> out;
        // Forty days to each side cover both the agenda's range and the visible one.
        for (const TComboEvent& e : Store->EventsForRange(TLocalDateTime::FromDay(Today - 40),
                                                          TLocalDateTime::FromDay(Today + 40), false, false))
            if (e.CalendarId == calendar)
                out.push_back(e.Title);
        return out;
    }

    testsupport::TempDir Dir;
    TFakeWindow Window;
    TDayNumber Today = EncodeDayNumber(2026, 3, 3);
    uint64_t Clock = 1000;
    // 15 * 60 + 7 minutes is 15:07, which the status texts show as 3:07 pm.
    TLocalDateTime Wall = TLocalDateTime::FromDayMinute(Today, 15 * 60 + 7);
    std::atomic<int> Started{0};
    std::vector<std::pair<TDayNumber, TDayNumber>> Ranges;
    std::vector<std::string> DeletedSecrets;
    // Read by Fetch without a lock, so tests change them only while no sync is running.
    std::string Failing, Refused;
    bool CannotStart = false;
    TGate Gate;
    // Declared after the gate, the window and the folder, so it is destroyed before them and a run
    // still going can use them to its end.
    std::unique_ptr<TCalendarJobs> Jobs;
    TComboCalendarStore* Store = nullptr;
};

TEST_F(CalendarJobs, WithoutConnectedCalendarsNothingIsFetched)
{
    EXPECT_EQ(Window.Attached, Store);
    // This check finds no calendars but still uses up the agenda's turn, which is why the calendar
    // registered below has to wait a full interval.
    Tick();
    Jobs->RequestComboSync();
    Tick();
    EXPECT_EQ(Started, 0);
    EXPECT_EQ(Window.SettingsStatus, "");
    // The agenda check comes back every five minutes, still without network work.
    Register(Account, {Work});
    Clock += TCalendarJobs::RerunInterval - 1;
    Tick();
    EXPECT_EQ(Started, 0);
    Clock += 1;
    Tick();
    EXPECT_EQ(Started, 1);
}

TEST_F(CalendarJobs, TheAgendaFillsTheCacheAndAFailedCalendarKeepsItsRows)
{
    Register(Account, {Work, Home});
    // Puts a row into Home's cache inside the agenda's range. A successful fetch would replace it,
    // so its survival shows that the failed calendar was left alone.
    Store->ReplaceRemoteOccurrences(Home, Today - 1, Today + 31, {[&] {
                                        TCalendarOccurrence o;
                                        o.UID = "old";
                                        o.Title = "Cached";
                                        o.StartLocal = TLocalDateTime::FromDayMinute(Today, 60);
                                        o.EndLocal = TLocalDateTime::FromDayMinute(Today, 120);
                                        return o;
                                    }()});
    Failing = Home;
    testsupport::StderrCapture err;
    // Idle alone would already be true before the first tick; the count makes sure that a run has
    // really taken place.
    ASSERT_TRUE(TickUntil([&] { return Started == 1 && Idle(); }));
    // Yesterday to a month ahead.
    EXPECT_EQ(Ranges.at(0), std::make_pair(Today - 1, Today + 31));
    EXPECT_EQ(Titles(Work), std::vector<std::string>{"Fetched " + Work});
    EXPECT_EQ(Titles(Home), std::vector<std::string>{"Cached"});
    EXPECT_EQ(err.text(), "Lumivane: unable to refresh one or more agenda calendars.\n");
    // The visible-range status is the agenda's business only through its own runs.
    EXPECT_EQ(Window.Status, "");
}

TEST_F(CalendarJobs, VisibleRangeSyncReportsTheLastFailureAndLearnsMicrosoftAddresses)
{
    Register(Account, {Work, Home});
    Register(MsAccount, {Mail});
    // Gets the agenda's first run out of the way, so that the second start is surely the
    // visible-range sync.
    ASSERT_TRUE(TickUntil([&] { return Started == 1 && Idle(); })); // the first agenda run
    // Two different failures in one run: Work's fetch throws, while Home's is fetched but cannot
    // be stored.
    Failing = Work;
    Refused = Home;
    Jobs->RequestComboSync();
    Tick();
    EXPECT_EQ(Window.SettingsStatus, "Updating connected calendars...");
    ASSERT_TRUE(TickUntil([&] { return Started == 2 && Idle(); }));
    EXPECT_EQ(Ranges.at(1), std::make_pair(Today - 3, Today + 4));
    // The Microsoft calendar (third by id) was merged; Home was refused last among the failures.
    EXPECT_EQ(Window.SettingsStatus, "Calendar cache failed: Invalid date.");
    EXPECT_EQ(Jobs->MicrosoftCalendarEmails().count(Mail), 1u);
    // The answer was an empty address, and it is kept as an entry of its own; the key being
    // present differs from never having asked.
    EXPECT_EQ(Jobs->MicrosoftCalendarEmails().at(Mail), "");
    EXPECT_EQ(Window.ContactChecks, 1);

    Failing.clear();
    Refused.clear();
    Jobs->RequestComboSync();
    ASSERT_TRUE(TickUntil([&] { return Started == 3 && Idle(); }));
    // One clean run replaces the earlier failure text; the time comes from Wall.
    EXPECT_EQ(Window.SettingsStatus, "Connected calendars updated 3:07 pm");
}

TEST_F(CalendarJobs, OneCalendarSyncAtATime)
{
    Register(Account, {Work});
    // Closed before the tick, so the agenda run stays in its fetch for as long as the test needs.
    Gate.Close();
    Tick(); // the agenda starts
    EXPECT_EQ(Started, 1);
    // A range change while the agenda runs waits for it; so does a written event.
    Window.VisibleStart += 7;
    Window.VisibleEnd += 7;
    Jobs->ComboRangeChanged();
    Tick();
    Tick();
    EXPECT_EQ(Started, 1);
    Gate.Open();
    ASSERT_TRUE(TickUntil([&] { return Started == 2; }));
    // The range asked for during the agenda run is used once that run is over: Today - 3 + 7 is
    // Today + 4.
    EXPECT_EQ(Ranges.at(1).first, Today + 4);
    ASSERT_TRUE(TickUntil([&] { return Idle(); }));
    // Back to exactly the range last synced: nothing is wanted.
    Jobs->ComboRangeChanged();
    Tick();
    EXPECT_EQ(Started, 2);
}

TEST_F(CalendarJobs, ReRunsFollowTheMonotonicClockNotTheWallClock)
{
    Register(Account, {Work});
    ASSERT_TRUE(TickUntil([&] { return Started == 1 && Idle(); }));
    // The wall clock goes back an hour (end of daylight saving time): the five minutes still count.
    Wall = TLocalDateTime{Wall.Seconds - 3600};
    // One unit short of the interval must not start a run; the single unit added below makes it
    // exactly due.
    Clock += TCalendarJobs::RerunInterval - 1;
    Tick();
    EXPECT_EQ(Started, 1);
    Clock += 1;
    Tick();
    EXPECT_EQ(Started, 2);
    // The run the rule started is the only one: none is queued behind it.
    Clock += 1000;
    ASSERT_TRUE(TickUntil([&] { return Idle(); }));
    // A jump forward of the wall clock does not flood either.
    Wall = TLocalDateTime{Wall.Seconds + 86400};
    // Only the wall clock has moved a whole day here; the 1000 added to the monotonic clock is
    // well short of another interval.
    Tick();
    EXPECT_EQ(Started, 2);
}

TEST_F(CalendarJobs, ACalendarRemovedDuringItsSyncIsNotWrittenBack)
{
    Register(Account, {Work});
    Register(MsAccount, {Mail});
    Gate.Close();
    Tick();
    std::string account;
    bool last = false;
    // The run already has Mail in its list and is held in its fetch. Mail was the account's only
    // calendar, so `last` comes back true.
    ASSERT_TRUE(Store->RemoveRemoteCalendar(Mail, account, last));
    ASSERT_TRUE(last);
    Gate.Open();
    ASSERT_TRUE(TickUntil([&] { return Idle(); }));
    EXPECT_TRUE(Titles(Mail).empty());
    EXPECT_EQ(Titles(Work).size(), 1u);
    // Whatever the run wrote to the keyring for the removed account goes again.
    EXPECT_EQ(DeletedSecrets, std::vector<std::string>{MsAccount});
}

TEST_F(CalendarJobs, ARunThatCannotStartIsAFailedRunAndTheTickGoesOn)
{
    Register(Account, {Work});
    CannotStart = true;
    testsupport::StderrCapture err;
    EXPECT_NO_THROW(Tick());
    Jobs->RequestComboSync();
    EXPECT_NO_THROW(Tick());
    // The exception's text becomes the visible-range status, just as an error from a running sync
    // would.
    EXPECT_EQ(Window.SettingsStatus, "Calendar sync failed: Unable to start a background task.");
    EXPECT_EQ(err.text(), "Lumivane: Unable to start a background task.\n"
                          "Lumivane: unable to refresh one or more agenda calendars.\n");
    // Not again on every tick: five minutes later, like any failed run.
    Tick();
    Tick();
    // Two attempts, one by the agenda and one for the visible range; the two ticks just before
    // added none.
    EXPECT_EQ(Started, 2);
    CannotStart = false;
    Clock += TCalendarJobs::RerunInterval;
    // Both jobs are due again after the interval, so two more starts bring the count from 2 to 4.
    ASSERT_TRUE(TickUntil([&] { return Started == 4 && Idle(); }));
    EXPECT_EQ(Titles(Work).size(), 1u);
    EXPECT_EQ(Window.SettingsStatus, "Connected calendars updated 3:07 pm");
}

TEST_F(CalendarJobs, ClosingDropsFinishedRunsAndStartsNothing)
{
    Register(Account, {Work});
    Gate.Close();
    Tick();
    // Set while the fetch is still held, so the run is certain to finish after closing began and
    // its rows must be dropped.
    Window.IsClosing = true;
    Gate.Open();
    ASSERT_TRUE(TickUntil([&] { return Idle(); }));
    EXPECT_TRUE(Titles(Work).empty());
    Jobs->RequestComboSync();
    Tick();
    EXPECT_EQ(Started, 1);
}

TEST_F(CalendarJobs, DestroyingTheJobsStopsARunningSync)
{
    Register(Account, {Work});
    Gate.Close();
    Tick();
    // The gate has to be opened from another thread, because this one blocks in the reset below
    // until the run ends.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Gate.Open();
    });
    Jobs.reset(); // waits for the run, which the gate lets end
    // Joined before the fixture goes away, since the thread uses Gate; destroying a thread that
    // was not joined would end the program.
    opener.join();
    // The window must not keep a pointer to the store once the jobs are gone.
    EXPECT_EQ(Window.Attached, nullptr);
}

// A task worker without a thread: it holds one ready task from the start, Start does nothing, and
// Finished answers whatever the test has set.
class TFakeTasks : public ITaskSyncWorker {
public:
    explicit TFakeTasks(int accounts, std::string error = {}) : accounts_(accounts), error_(std::move(error))
    {
        TTaskItem t;
        t.Id = "task-1";
        t.Title = "Write the report";
        tasks_.push_back(t);
    }
    void Start() override {}
    bool Finished() const override { return Done; }
    const TTaskItems& Tasks() const override { return tasks_; }
    const std::string& ErrorMessage() const override { return error_; }
    int32_t AccountCount() const override { return accounts_; }
    // Shared by all workers, because the jobs own them and the test has no pointer to a single
    // one. It keeps its last value until it is set again.
    static inline bool Done = true;

private:
    int accounts_;
    std::string error_;
    TTaskItems tasks_;
};

TEST(CalendarTaskJob, ServesTheTasksListAndDropsStaleResults)
{
    testsupport::TempDir dir;
    TFakeWindow window;
    int made = 0;
    int accounts = 1;
    TCalendarJobs::TOptions o;
    o.StoreFolder = dir.path();
    o.TaskFactory = [&](const TRemoteCalendars&) {
        ++made;
        // Each worker copies the account count when it is made, so a later change of `accounts`
        // does not reach a worker that already exists.
        return std::make_unique<TFakeTasks>(accounts);
    };
    TCalendarJobs jobs(window, std::move(o));
    ASSERT_TRUE(jobs.EnsureComboStore());
    // Only while the Tasks list shows.
    jobs.RequestTaskSync();
    jobs.CheckTaskSync();
    EXPECT_EQ(made, 0);
    // Mode 3 shows the Tasks list, and from here on a check may start a worker.
    window.PanelMode = 3;
    TFakeTasks::Done = false;
    jobs.CheckTaskSync();
    EXPECT_EQ(made, 1);
    // A calendar removed while it runs: its result is stale and a new worker follows.
    jobs.InvalidateTasks();
    TFakeTasks::Done = true;
    // One check does both steps: it throws away the finished but stale result and starts the
    // second worker, so the list is still empty while `made` is 2.
    jobs.CheckTaskSync();
    EXPECT_TRUE(jobs.TaskItems().empty());
    EXPECT_EQ(made, 2);
    accounts = 0;
    // The second worker began after the invalidation, so its single task is accepted.
    jobs.CheckTaskSync();
    EXPECT_EQ(jobs.TaskItems().size(), 1u);
    EXPECT_EQ(jobs.TaskError(), "");
    // A worker that cannot start keeps the list and says why.
    TFakeWindow failing;
    failing.PanelMode = 3;
    TCalendarJobs::TOptions f;
    f.StoreFolder = dir.path();
    f.TaskFactory = [](const TRemoteCalendars&) -> std::unique_ptr<ITaskSyncWorker> {
        throw ELumivaneError("Unable to start a background task.");
    };
    TCalendarJobs broken(failing, std::move(f));
    ASSERT_TRUE(broken.EnsureComboStore());
    broken.RequestTaskSync();
    EXPECT_NO_THROW(broken.CheckTaskSync());
    EXPECT_EQ(broken.TaskError(), "Could not refresh Zoho tasks: Unable to start a background task.");

    // The real task sync: with no Zoho calendar connected the list says how to get tasks.
    TFakeWindow other;
    other.PanelMode = 3;
    TCalendarJobs::TOptions real;
    real.StoreFolder = dir.path();
    // No task factory is given, so the jobs make their own worker, which runs in the background
    // and has to be polled below.
    TCalendarJobs plain(other, std::move(real));
    ASSERT_TRUE(plain.EnsureComboStore());
    plain.RequestTaskSync();
    plain.CheckTaskSync();
    EXPECT_TRUE(plain.TaskLoading());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (plain.TaskLoading() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        plain.CheckTaskSync();
    }
    EXPECT_FALSE(plain.TaskLoading());
    EXPECT_EQ(plain.TaskError(), "Connect a Zoho calendar in ComboCalendar settings to see its tasks.");
    EXPECT_TRUE(plain.TaskItems().empty());
}

TEST(CalendarStoreOpening, AStoreThatCannotBeOpenedIsReported)
{
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "blocked";
    // A file where the folder should be.
    FILE* f = std::fopen(folder.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    TFakeWindow window;
    TCalendarJobs::TOptions o;
    // Its parent is a regular file, so this folder can neither exist nor be created.
    o.StoreFolder = folder + "/inner";
    TCalendarJobs jobs(window, std::move(o));
    EXPECT_FALSE(jobs.EnsureComboStore());
    EXPECT_EQ(jobs.ComboStore(), nullptr);
    // rfind from position 0 tests for a beginning only; the reason that follows is left open.
    EXPECT_EQ(window.StoreError.rfind("Unable to open the local Combo Calendar: ", 0), 0u);
}

TEST(CalendarClockText, TwelveHourClock)
{
    // Hours 0 and 12 are both written as 12: minute 5 of the day is 12:05 am and minute 720 is
    // 12:00 pm, while 15:07 has 12 taken off.
    EXPECT_EQ(TwelveHourClockText(TLocalDateTime::FromDayMinute(1, 15 * 60 + 7)), "3:07 pm");
    EXPECT_EQ(TwelveHourClockText(TLocalDateTime::FromDayMinute(1, 5)), "12:05 am");
    EXPECT_EQ(TwelveHourClockText(TLocalDateTime::FromDayMinute(1, 12 * 60)), "12:00 pm");
}

} // namespace
