// The calendar store against plain sqlite3 doing the same work on the same file format:
// merging a sync run's occurrences of 30 calendars, and reading a month and a year of a
// 200,000-row cache. Each benchmark times both sides itself and reports store_ms, raw_ms and
// their ratio (store / raw) as counters.
#include "BenchCalendarCache.h"
#include "uCalendarIdentifiers.h"
#include "uComboCalendar.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

using namespace benchcache;

namespace {

// One finished row of remote_occurrences, as the raw loop inserts it.
struct TRawRow {
    std::string Id, CalendarId, Date, OccurrenceStart, OccurrenceEnd;
    int Start = 0, End = 0;
    const TCalendarOccurrence* Source = nullptr;
};

// The rows the store writes, worked out beforehand so that the raw side only inserts.
std::vector<TRawRow> RawRows(const std::vector<TCalendarOccurrences>& PerCalendar, TDayNumber First, TDayNumber End)
{
    std::vector<TRawRow> Rows;
    for (int C = 0; C < CalendarCount; ++C)
        for (const TCalendarOccurrence& O : PerCalendar[static_cast<size_t>(C)]) {
            const TDayNumber StartDay = O.StartLocal.Day();
            const TDayNumber EndDay = O.EndLocal.Day();
            const TDayNumber Last = std::min(O.EndLocal.SecondOfDay() == 0 ? EndDay - 1 : EndDay, End - 1);
            for (TDayNumber Day = std::max(StartDay, First); Day <= Last; ++Day) {
                TRawRow R;
                std::string Guid;
                TryNewBracedGuid(Guid);
                R.Id = "remote-" + Guid;
                R.CalendarId = CalendarId(C);
                R.Date = FormatDayText(Day);
                R.Start = Day == StartDay ? O.StartLocal.MinuteOfDay() : 0;
                R.End = Day == EndDay ? O.EndLocal.MinuteOfDay() : 1440;
                R.OccurrenceStart = FormatLocalDateTimeText(O.StartLocal);
                R.OccurrenceEnd = FormatLocalDateTimeText(O.EndLocal);
                R.Source = &O;
                Rows.push_back(std::move(R));
            }
        }
    return Rows;
}

void Check(int Rc, sqlite3* Db)
{
    if (Rc != SQLITE_OK && Rc != SQLITE_DONE && Rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(Db));
}

void Exec(sqlite3* Db, const char* Sql)
{
    Check(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), Db);
}

constexpr const char* RawInsertSql =
    "INSERT INTO remote_occurrences(id,calendar_id,event_date,start_minute,end_minute,title,all_day,description,"
    "location,html_description,participants,response_status,resource_url,reminders,web_url,meeting_url,conference_"
    "details,event_status,attachments,original_time_zone,occurrence_start,occurrence_end,series_id,recurrence_id,"
    "recurring) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

void InsertRow(sqlite3* Db, sqlite3_stmt* S, const TRawRow& R)
{
    auto Text = [&](int I, const std::string& V) {
        sqlite3_bind_text(S, I, V.data(), static_cast<int>(V.size()), SQLITE_STATIC);
    };
    const TCalendarOccurrence& O = *R.Source;
    Text(1, R.Id);
    Text(2, R.CalendarId);
    Text(3, R.Date);
    sqlite3_bind_int(S, 4, R.Start);
    sqlite3_bind_int(S, 5, R.End);
    Text(6, O.Title);
    sqlite3_bind_int(S, 7, O.AllDay ? 1 : 0);
    Text(8, O.Description);
    Text(9, O.Location);
    Text(10, O.HTMLDescription);
    Text(11, O.Participants);
    Text(12, O.ResponseStatus);
    Text(13, O.ResourceURL);
    Text(14, O.Reminders);
    Text(15, O.WebURL);
    Text(16, O.MeetingURL);
    Text(17, O.ConferenceDetails);
    Text(18, O.EventStatus);
    Text(19, O.Attachments);
    Text(20, O.OriginalTimeZone);
    Text(21, R.OccurrenceStart);
    Text(22, R.OccurrenceEnd);
    Text(23, O.SeriesId);
    Text(24, O.RecurrenceId);
    sqlite3_bind_text(S, 25, "", 0, SQLITE_STATIC);
    Check(sqlite3_step(S), Db);
    sqlite3_reset(S);
}

// Plain sqlite3 doing what a replacement does: for each calendar, the DELETE of its rows in the
// range, then one prepared INSERT, bound by position, for every new row. All in one
// transaction, or with PerCalendar one transaction per calendar.
void RawReplace(sqlite3* Db, const std::vector<TRawRow>& Rows, TDayNumber First, TDayNumber End, bool PerCalendar)
{
    const std::string FirstText = FormatDayText(First), EndText = FormatDayText(End);
    sqlite3_stmt* S = nullptr;
    sqlite3_stmt* D = nullptr;
    Check(sqlite3_prepare_v2(Db, RawInsertSql, -1, &S, nullptr), Db);
    Check(sqlite3_prepare_v2(Db, "DELETE FROM remote_occurrences WHERE calendar_id=? AND event_date>=? AND event_date<?",
                             -1, &D, nullptr), Db);
    if (!PerCalendar)
        Exec(Db, "BEGIN");
    for (size_t I = 0; I < Rows.size();) {
        if (PerCalendar)
            Exec(Db, "BEGIN");
        const std::string& Calendar = Rows[I].CalendarId;
        sqlite3_bind_text(D, 1, Calendar.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(D, 2, FirstText.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(D, 3, EndText.c_str(), -1, SQLITE_STATIC);
        Check(sqlite3_step(D), Db);
        sqlite3_reset(D);
        for (; I < Rows.size() && Rows[I].CalendarId == Calendar; ++I)
            InsertRow(Db, S, Rows[I]);
        if (PerCalendar)
            Exec(Db, "COMMIT");
    }
    if (!PerCalendar)
        Exec(Db, "COMMIT");
    sqlite3_finalize(S);
    sqlite3_finalize(D);
}

double Milliseconds(std::chrono::steady_clock::duration D)
{
    return std::chrono::duration<double, std::milli>(D).count();
}

void ReportRatio(benchmark::State& State, double StoreMs, double RawMs)
{
    const double N = static_cast<double>(State.iterations());
    State.counters["store_ms"] = StoreMs / N;
    State.counters["raw_ms"] = RawMs / N;
    State.counters["ratio"] = RawMs > 0 ? StoreMs / RawMs : 0;
}

// The merge of one sync run: 1,000 or 20,000 occurrences over 30 calendars handed to the store
// at once (ReplaceRemoteOccurrencesOfCalendars, what the main window does), against the raw loop
// inserting the same rows in one transaction (ratio) and in one transaction per calendar. The
// store's calendar-at-a-time ReplaceRemoteOccurrences is reported beside them (store_single_ms).
void BM_ReplaceRemoteOccurrences(benchmark::State& State)
{
    const int Count = static_cast<int>(State.range(0));
    TempFolder Folder;
    const std::string StoreFile = Folder.Path + "store.sqlite3";
    const std::string RawFile = Folder.Path + "raw.sqlite3";
    CreateCalendars(StoreFile);
    CreateCalendars(RawFile);
    const TDayNumber First = EncodeDayNumber(2026, 4, 26);
    const TDayNumber End = First + 42;
    const std::vector<TCalendarOccurrences> PerCalendar = MakeOccurrences(Count, First, 42);
    const std::vector<TRawRow> Rows = RawRows(PerCalendar, First, End);
    std::vector<std::string> Ids;
    for (int C = 0; C < CalendarCount; ++C)
        Ids.push_back(CalendarId(C));
    std::vector<TComboCalendarStore::TRemoteReplacement> Merge;
    for (int C = 0; C < CalendarCount; ++C)
        Merge.push_back({Ids[static_cast<size_t>(C)], PerCalendar[static_cast<size_t>(C)]});

    TComboCalendarStore Store(StoreFile, OpenTime);
    sqlite3* Raw = nullptr;
    Check(sqlite3_open(RawFile.c_str(), &Raw), Raw);
    double StoreMs = 0, SingleMs = 0, RawMs = 0, PerCalendarMs = 0;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        for (const std::string& Failure : Store.ReplaceRemoteOccurrencesOfCalendars(First, End, Merge))
            if (!Failure.empty())
                throw std::runtime_error(Failure);
        const auto T1 = std::chrono::steady_clock::now();
        RawReplace(Raw, Rows, First, End, false);
        const auto T2 = std::chrono::steady_clock::now();
        RawReplace(Raw, Rows, First, End, true);
        const auto T3 = std::chrono::steady_clock::now();
        for (int C = 0; C < CalendarCount; ++C)
            Store.ReplaceRemoteOccurrences(Ids[static_cast<size_t>(C)], First, End, PerCalendar[static_cast<size_t>(C)]);
        const auto T4 = std::chrono::steady_clock::now();
        StoreMs += Milliseconds(T1 - T0);
        RawMs += Milliseconds(T2 - T1);
        PerCalendarMs += Milliseconds(T3 - T2);
        SingleMs += Milliseconds(T4 - T3);
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    sqlite3_close(Raw);
    const double N = static_cast<double>(State.iterations());
    State.counters["rows"] = static_cast<double>(Rows.size());
    ReportRatio(State, StoreMs, RawMs);
    State.counters["raw_per_calendar_ms"] = PerCalendarMs / N;
    State.counters["store_single_ms"] = SingleMs / N;
}
BENCHMARK(BM_ReplaceRemoteOccurrences)->Arg(1000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The range query of the store, run directly: every column of every row is read.
size_t RawRange(sqlite3* Db, sqlite3_stmt* S, const std::string& FirstDate, const std::string& EndDate)
{
    sqlite3_reset(S);
    sqlite3_bind_int(S, sqlite3_bind_parameter_index(S, ":visible_only"), 1);
    sqlite3_bind_int(S, sqlite3_bind_parameter_index(S, ":reminders_only"), 0);
    sqlite3_bind_text(S, sqlite3_bind_parameter_index(S, ":first_date"), FirstDate.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(S, sqlite3_bind_parameter_index(S, ":end_date"), EndDate.c_str(), -1, SQLITE_STATIC);
    size_t Bytes = 0;
    int Rc;
    while ((Rc = sqlite3_step(S)) == SQLITE_ROW)
        for (int I = 0; I < 27; ++I) {
            const unsigned char* Text = sqlite3_column_text(S, I);
            Bytes += Text ? static_cast<size_t>(sqlite3_column_bytes(S, I)) : 0;
        }
    Check(Rc, Db);
    return Bytes;
}

// EventsForRange of a month (42 days, as the month view loads) and of a year over a cache of
// 200,000 rows, against the same SELECT run directly.
void BM_EventsForRange(benchmark::State& State)
{
    const int Days = static_cast<int>(State.range(0));
    const std::string& File = LargeCache();

    TComboCalendarStore Store(File, OpenTime);
    sqlite3* Raw = nullptr;
    Check(sqlite3_open(File.c_str(), &Raw), Raw);
    {
        sqlite3_stmt* Probe = nullptr;
        Check(sqlite3_prepare_v2(Raw, "SELECT COUNT(*) FROM remote_occurrences", -1, &Probe, nullptr), Raw);
        Check(sqlite3_step(Probe), Raw);
        State.counters["cache_rows"] = sqlite3_column_int(Probe, 0);
        sqlite3_finalize(Probe);
    }
    sqlite3_stmt* S = nullptr;
    Check(sqlite3_prepare_v2(Raw, ComboCalendarRangeQuery, -1, &S, nullptr), Raw);

    const TDayNumber First = EncodeDayNumber(2026, 4, 26);
    const std::string FirstDate = FormatDayText(First), EndDate = FormatDayText(First + Days);
    double StoreMs = 0, RawMs = 0;
    size_t Rows = 0;
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        const TComboEvents Events =
            Store.EventsForRange(TLocalDateTime::FromDay(First), TLocalDateTime::FromDay(First + Days), true, false);
        const auto T1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RawRange(Raw, S, FirstDate, EndDate));
        const auto T2 = std::chrono::steady_clock::now();
        Rows = Events.size();
        StoreMs += Milliseconds(T1 - T0);
        RawMs += Milliseconds(T2 - T1);
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    sqlite3_finalize(S);
    sqlite3_close(Raw);
    State.counters["rows"] = static_cast<double>(Rows);
    ReportRatio(State, StoreMs, RawMs);
}
BENCHMARK(BM_EventsForRange)->Arg(42)->Arg(365)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
