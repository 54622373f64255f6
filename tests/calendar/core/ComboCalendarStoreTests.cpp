// The calendar store's operations on a real database file.
#include "TestSupport.h"
#include "uCalendarIdentifiers.h"
#include "uComboCalendar.h"
#include "uSqlite.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using testsupport::TempDir;

namespace {

// Passed to the store as the current time when the fixture opens it, so the runs do not depend on
// the machine's clock. The cached dates are fixed days in May 2026.
constexpr int64_t Now = 1800000000;
const std::string Account = "{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}";
const std::string OtherAccount = "{6E2D2F9B-3333-4B4C-9D5E-234567890ABC}";
// Identifiers of the connected calendars carry different prefixes, which also fixes their order:
// caldav- sorts before google-, google- before local-, and local- before mswork-. Tests that
// compare whole lists rely on that order.
const std::string Work = "caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}";
const std::string Team = "google-{1B7C2055-7C8F-4F1D-8E51-3F2C6D1E0F22}";
const std::string Other = "mswork-{2C8D3166-8D90-4A2E-9F62-403D7E2F1033}";
const std::string Home = "local-home";
const std::string Garden = "local-garden";

// Day numbers for one month keep the tables readable. Where a pair of days is used as a range, the
// second is excluded, so May(10), May(20) covers the 10th to the 19th.
TDayNumber May(int Day)
{
    return EncodeDayNumber(2026, 5, Day);
}

// Builds the time from a day plus seconds since midnight: 22:00 becomes 22 * 3600 = 79200. The
// minute columns checked below count the same way in minutes, so 22:00 appears there as 1320.
TLocalDateTime At(TDayNumber Day, int Hour, int Minute, int Second = 0)
{
    return TLocalDateTime::FromDay(Day, Hour * 3600 + Minute * 60 + Second);
}

// Fills in what a cached row needs and leaves the other fields at their defaults, so reminders,
// series data and links are empty unless a test sets them. The UID follows from the title, so two
// occurrences with one title would share it.
TCalendarOccurrence Occurrence(const std::string& Title, TLocalDateTime Start, TLocalDateTime End, bool AllDay = false)
{
    TCalendarOccurrence O;
    O.UID = Title + "@uid";
    O.Title = Title;
    O.StartLocal = Start;
    O.EndLocal = End;
    O.AllDay = AllDay;
    return O;
}

// A store on a fresh file with two local calendars (which the system itself never makes) and
// three connected calendars, two of them under one account.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be opened first, because the inserts below need the tables it creates
        // in the fresh file.
        Store = std::make_unique<TComboCalendarStore>(File, Now);
        // The local calendars are written by SQL, past the store. is_sample=1 is what makes the
        // store treat them as local: a later test sets it to 0 and the calendar's events can no
        // longer be edited.
        Sql("INSERT INTO calendars(id,name,color,visible,is_sample) VALUES('local-home','Home','#aa0000',1,1)");
        Sql("INSERT INTO calendars(id,name,color,visible,is_sample) VALUES('local-garden','Garden','#00aa00',1,1)");
        Store->AddRemoteCalendars(Account, "ann@example.test",
                                  {{Work, "Work", "https://dav.example.test/work/", isAdvertised, ckGeneric},
                                   {Team, "Team", "team@group.calendar.example", isUnknown, ckLegacy}});
        // The second account owns a single calendar, so tests can check that work on the first
        // account neither reaches it nor counts it.
        Store->AddRemoteCalendars(OtherAccount, "bob@example.test", {{Other, "Other", "AAMkAD==", isUnknown, ckLegacy}});
    }

    // Works through a connection of its own that closes on return, so no open statement or lock of
    // the helper remains when the store next uses the file. Tests use it to create states the
    // store's own methods would not produce, such as a registration that has vanished or a trigger
    // that refuses a write.
    void Sql(const std::string& Text)
    {
        TSqlConnection Db(File);
        Db.Execute(Text);
    }

    // Reads the database file itself rather than asking the store, so a fault in the store's
    // queries cannot hide a wrong write. The text must be a query that yields a row, as COUNT(*)
    // does even over no matches.
    int64_t Count(const std::string& Text)
    {
        TSqlConnection Db(File);
        TSqlStatement Q(Db, Text);
        EXPECT_TRUE(Q.Step());
        return Q.ColumnInt(0);
    }

    // "yyyy-mm-dd start end" of every cached row of a calendar, by day and start.
    std::vector<std::string> CachedRows(const std::string& CalendarId)
    {
        TSqlConnection Db(File);
        // Rows with the same day and start have no further sort key, so expected lists should not
        // depend on the order of such ties.
        TSqlStatement Q(Db, "SELECT event_date, start_minute, end_minute FROM remote_occurrences WHERE "
                            "calendar_id=:c ORDER BY event_date, start_minute");
        Q.Bind(":c", CalendarId);
        std::vector<std::string> Rows;
        while (Q.Step())
            Rows.push_back(Q.ColumnText(0) + " " + Q.ColumnText(1) + " " + Q.ColumnText(2));
        return Rows;
    }

    // Passes midnight of both days, with End excluded: Range(May(12), May(13)) is the 12th alone.
    // With the default flags, hidden calendars and events without reminders are included.
    TComboEvents Range(TDayNumber First, TDayNumber End, bool VisibleOnly = false, bool RemindersOnly = false)
    {
        return Store->EventsForRange(TLocalDateTime::FromDay(First), TLocalDateTime::FromDay(End), VisibleOnly,
                                     RemindersOnly);
    }

    TComboCalendarInfo Info(const std::string& Id)
    {
        // The list is read anew on each call, so a check made after a change sees the stored state
        // and not an earlier copy.
        for (const TComboCalendarInfo& C : Store->Calendars())
            if (C.Id == Id)
                return C;
        // A missing id is recorded as a failure, but the test runs on with an empty record, so
        // further mismatches after this message usually follow from it.
        ADD_FAILURE() << "no calendar " << Id;
        return {};
    }

    // The order of these three members matters. File is built from Dir, so Dir must come first.
    // Members are destroyed in reverse, so the store lets go of the database before the directory
    // object is destroyed.
    TempDir Dir;
    std::string File = Dir.file("combo-calendar.sqlite3");
    std::unique_ptr<TComboCalendarStore> Store;
};

// Turns an error into its text so that a test can compare the exact message. When nothing is
// thrown the result is a text that matches no expected message, and exceptions outside
// ELumivaneError pass through and fail the test.
template <typename F>
std::string MessageOf(F&& Call)
{
    try {
        Call();
    } catch (const ELumivaneError& E) {
        return E.what();
    }
    return "(no error)";
}

} // namespace

TEST_F(StoreTest, OccurrencesSplitIntoOneRowPerDay)
{
    // Each case is stored into the range May 10 to 19 and lists the day rows it must leave.
    // Minutes count from midnight and the end is exclusive, so a full day is 0 to 1440. An
    // occurrence that ends at midnight gets no row for the day that begins there.
    struct {
        const char* Name;
        TLocalDateTime Start, End;
        std::vector<std::string> Rows;
    } const Cases[] = {
        {"crosses midnight", At(May(12), 22, 0), At(May(13), 2, 0), {"2026-05-12 1320 1440", "2026-05-13 0 120"}},
        {"midnight to midnight", At(May(12), 0, 0), At(May(13), 0, 0), {"2026-05-12 0 1440"}},
        {"zero length", At(May(12), 10, 0), At(May(12), 10, 0), {"2026-05-12 600 601"}},
        {"end before start", At(May(12), 10, 0), At(May(12), 9, 0), {"2026-05-12 600 601"}},
        {"zero length just before midnight", At(May(12), 23, 59, 30), At(May(12), 23, 59, 30),
         {"2026-05-12 1439 1440", "2026-05-13 0 1"}},
        {"seconds dropped", At(May(12), 10, 0, 59), At(May(12), 10, 30, 30), {"2026-05-12 600 630"}},
        {"under a minute", At(May(12), 10, 0, 10), At(May(12), 10, 0, 50), {"2026-05-12 600 601"}},
        {"began before the range", At(May(8), 10, 0), At(May(11), 12, 0), {"2026-05-10 0 1440", "2026-05-11 0 720"}},
        {"ends after the range", At(May(19), 20, 0), At(May(22), 8, 0), {"2026-05-19 1200 1440"}},
        {"ends at the range start", At(May(9), 10, 0), At(May(10), 0, 0), {}},
        {"starts at the range end", At(May(20), 0, 0), At(May(20), 1, 0), {}},
        {"three-day all-day", At(May(12), 0, 0), At(May(15), 0, 0),
         {"2026-05-12 0 1440", "2026-05-13 0 1440", "2026-05-14 0 1440"}},
    };
    for (const auto& C : Cases) {
        // All cases share one calendar and range, so each call must first clear the rows of the
        // case before it. The two cases with no rows therefore also show that an occurrence
        // outside the range still lets the old rows go.
        Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {Occurrence(C.Name, C.Start, C.End)});
        EXPECT_EQ(CachedRows(Work), C.Rows) << C.Name;
    }
}

TEST_F(StoreTest, CachedRowsCarryTheWholeOccurrence)
{
    // The 15 seconds are there on purpose: the minute column drops them, while the occurrence's
    // own start must keep them. Crossing midnight gives two rows, so every field can be checked on
    // a continuation row as well as on the first.
    TCalendarOccurrence O = Occurrence("Offsite", At(May(12), 22, 0, 15), At(May(13), 2, 0));
    O.Description = "plain";
    O.Location = "Berlin";
    O.HTMLDescription = "<b>bold</b>";
    O.Participants = R"([{"name":"Ann","address":"ann@example.test","status":"ACCEPTED","organizer":true}])";
    O.ResponseStatus = "ACCEPTED";
    O.ResourceURL = "/dav/work/offsite.ics";
    O.Reminders = R"([{"method":"display","related":"start","offset":-900}])";
    O.WebURL = "https://web.example.test/e/1";
    O.MeetingURL = "https://meet.example.test/j/1";
    O.ConferenceDetails = "Dial 123\nPIN 456";
    O.EventStatus = "confirmed";
    O.Attachments = R"([{"title":"Agenda","url":"https://files.example.test/a"}])";
    O.OriginalTimeZone = "Europe/Berlin";
    O.SeriesId = "offsite@uid";
    O.RecurrenceId = "1778616015";
    O.Recurring = true;
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {O});

    const TComboEvents Events = Range(May(12), May(14));
    ASSERT_EQ(Events.size(), 2u);
    for (const TComboEvent& E : Events) {
        // The id is "remote-", seven characters, followed by a braced GUID, which is why the check
        // below cuts at position 7.
        EXPECT_EQ(E.Id.rfind("remote-", 0), 0u) << E.Id;
        EXPECT_TRUE(IsBracedGuid(E.Id.substr(7))) << E.Id;
        EXPECT_EQ(E.CalendarId, Work);
        // No colour was given when the calendar was added, so this is the one the store assigns to
        // new connected calendars.
        EXPECT_EQ(E.Color, "#3488d8");
        EXPECT_TRUE(E.IsRemote);
        EXPECT_FALSE(E.IsAllDay);
        EXPECT_EQ(E.Title, O.Title);
        EXPECT_EQ(E.Description, O.Description);
        EXPECT_EQ(E.Location, O.Location);
        EXPECT_EQ(E.HTMLDescription, O.HTMLDescription);
        EXPECT_EQ(E.Participants, O.Participants);
        EXPECT_EQ(E.ResponseStatus, O.ResponseStatus);
        EXPECT_EQ(E.ResourceURL, O.ResourceURL);
        EXPECT_EQ(E.Reminders, O.Reminders);
        EXPECT_EQ(E.WebURL, O.WebURL);
        EXPECT_EQ(E.MeetingURL, O.MeetingURL);
        EXPECT_EQ(E.ConferenceDetails, O.ConferenceDetails);
        EXPECT_EQ(E.EventStatus, O.EventStatus);
        EXPECT_EQ(E.Attachments, O.Attachments);
        EXPECT_EQ(E.OriginalTimeZone, O.OriginalTimeZone);
        EXPECT_EQ(E.SeriesId, O.SeriesId);
        EXPECT_EQ(E.RecurrenceId, O.RecurrenceId);
        EXPECT_TRUE(E.Recurring);
        // Both day rows carry the start and end of the whole occurrence, not the part that falls
        // on their day. The row of the 13th still says that the event began on the 12th at
        // 22:00:15.
        EXPECT_EQ(E.OccurrenceStart, O.StartLocal);
        EXPECT_EQ(E.OccurrenceEnd, O.EndLocal);
    }
    // Ids belong to day rows, not to occurrences, so the two halves of one event must be told
    // apart. What ties them together is the occurrence data they share.
    EXPECT_NE(Events[0].Id, Events[1].Id);
    // Times are stored as text with a T between date and time, and recurring is text too: '1' when
    // set and empty otherwise. The count is 2 because both day rows repeat the values.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM remote_occurrences WHERE occurrence_start='2026-05-12T22:00:15' AND "
                    "occurrence_end='2026-05-13T02:00:00' AND recurring='1'"),
              2);

    // An all-day single event keeps all_day and an empty recurring text; a zero-length one
    // stores its end a minute after its start.
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20),
                                    {Occurrence("Holiday", At(May(14), 0, 0), At(May(15), 0, 0), true),
                                     Occurrence("Ping", At(May(16), 9, 0), At(May(16), 9, 0))});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM remote_occurrences WHERE all_day=1 AND recurring='' AND "
                    "event_date='2026-05-14'"),
              1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM remote_occurrences WHERE occurrence_start='2026-05-16T09:00:00' AND "
                    "occurrence_end='2026-05-16T09:01:00'"),
              1);
}

TEST_F(StoreTest, ReplacementTouchesOnlyItsCalendarAndRange)
{
    // One event lies before, one inside and one after the range that is replaced next, so a
    // deletion that reaches too far in either direction would show.
    Store->ReplaceRemoteOccurrences(Work, May(1), May(31),
                                    {Occurrence("early", At(May(5), 9, 0), At(May(5), 10, 0)),
                                     Occurrence("inside", At(May(12), 9, 0), At(May(12), 10, 0)),
                                     Occurrence("late", At(May(25), 9, 0), At(May(25), 10, 0))});
    Store->ReplaceRemoteOccurrences(Team, May(1), May(31), {Occurrence("team", At(May(12), 9, 0), At(May(12), 10, 0))});

    // A fetch of May 10-19 finds one event that began on the 8th.
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {Occurrence("fresh", At(May(8), 9, 0), At(May(11), 10, 0))});
    EXPECT_EQ(CachedRows(Work), (std::vector<std::string>{"2026-05-05 540 600", "2026-05-10 0 1440",
                                                          "2026-05-11 0 600", "2026-05-25 540 600"}));
    EXPECT_EQ(CachedRows(Team), std::vector<std::string>{"2026-05-12 540 600"});

    // A calendar removed meanwhile loses its rows in the range and gets none.
    Sql("DELETE FROM remote_calendars WHERE calendar_id='" + Team + "'");
    Store->ReplaceRemoteOccurrences(Team, May(1), May(31), {Occurrence("team", At(May(12), 9, 0), At(May(12), 10, 0))});
    EXPECT_TRUE(CachedRows(Team).empty());
}

TEST_F(StoreTest, FailedReplacementKeepsTheOldRows)
{
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {Occurrence("old", At(May(12), 9, 0), At(May(12), 10, 0))});
    // The trigger refuses one title, so "new" is inserted before "boom" fails. Keeping the old row
    // then needs both the deletion and that first insert to be undone, which means they must share
    // one transaction.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON remote_occurrences WHEN NEW.title='boom' BEGIN SELECT "
        "RAISE(ABORT, 'refused by test'); END");
    EXPECT_EQ(MessageOf([&] {
                  Store->ReplaceRemoteOccurrences(Work, May(10), May(20),
                                                  {Occurrence("new", At(May(13), 9, 0), At(May(13), 10, 0)),
                                                   Occurrence("boom", At(May(14), 9, 0), At(May(14), 10, 0))});
              }),
              "refused by test");
    EXPECT_EQ(CachedRows(Work), std::vector<std::string>{"2026-05-12 540 600"});
    // A time the stored text form cannot hold fails the same way.
    EXPECT_THROW(Store->ReplaceRemoteOccurrences(
                     Work, May(10), May(20),
                     {Occurrence("new", At(May(13), 9, 0), At(May(13), 10, 0)),
                      Occurrence("far", At(May(14), 9, 0), TLocalDateTime{int64_t{1} << 50})}),
                 ELumivaneError);
    EXPECT_EQ(CachedRows(Work), std::vector<std::string>{"2026-05-12 540 600"});
    // The store stays usable after the rollback.
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {});
    EXPECT_TRUE(CachedRows(Work).empty());
}

TEST_F(StoreTest, ReplacementRefusesAnInvalidRange)
{
    // The three cases are an empty calendar id, a range of no days and a reversed range. The list
    // needs elements of one type, hence std::string() in place of a plain literal.
    for (const auto& [Id, First, End] :
         {std::tuple{std::string(), May(10), May(20)}, std::tuple{Work, May(10), May(10)},
          std::tuple{Work, May(11), May(10)}})
        EXPECT_EQ(MessageOf([&] { Store->ReplaceRemoteOccurrences(Id, First, End, {}); }),
                  "Invalid calendar refresh range.");
}

TEST_F(StoreTest, RangeQueryFiltersAndOrders)
{
    std::string Id;
    // The starts are given out of order and spread over local and connected calendars, so the
    // expected order can come from sorting across both sources and not from the order of
    // insertion.
    ASSERT_TRUE(Store->CreateLocalEvent(Home, "Lunch", May(12), 720, 780, Id));
    ASSERT_TRUE(Store->CreateLocalEvent(Garden, "Water", May(12), 420, 450, Id));
    ASSERT_TRUE(Store->CreateLocalEvent(Home, "Next day", May(13), 0, 30, Id));
    TCalendarOccurrence WithReminder = Occurrence("Review", At(May(12), 9, 0), At(May(12), 10, 0));
    WithReminder.Reminders = R"([{"method":"display","related":"start","offset":-600}])";
    TCalendarOccurrence EmptyList = Occurrence("Empty list", At(May(12), 8, 0), At(May(12), 8, 30));
    // "[]" stands for a list without reminders, and the filter must treat it like an empty text:
    // "Empty list" may not appear when only events with reminders are asked for.
    EmptyList.Reminders = "[]";
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20),
                                    {WithReminder, EmptyList, Occurrence("No text", At(May(12), 23, 0), At(May(13), 1, 0))});
    Store->ReplaceRemoteOccurrences(Team, May(10), May(20), {Occurrence("Team", At(May(12), 10, 0), At(May(12), 11, 0))});

    auto Titles = [](const TComboEvents& Events) {
        std::vector<std::string> T;
        for (const TComboEvent& E : Events)
            T.push_back(E.Title);
        return T;
    };
    // One day, local and remote rows together, by start minute.
    EXPECT_EQ(Titles(Range(May(12), May(13))),
              (std::vector<std::string>{"Water", "Empty list", "Review", "Team", "Lunch", "No text"}));
    // The six rows of the 12th, plus "Next day" and the second half of "No text" on the 13th, make
    // eight. The event that crosses midnight is listed once for each of its days.
    EXPECT_EQ(Titles(Range(May(12), May(14))).size(), 8u);
    EXPECT_TRUE(Range(May(12), May(12)).empty());
    // The times of day of the range are ignored; its end day is excluded.
    EXPECT_EQ(Store->EventsForRange(At(May(13), 23, 0), At(May(14), 1, 0), false, false).size(), 2u);

    Store->SetCalendarVisible(Team, false);
    Store->SetCalendarVisible(Garden, false);
    // Hiding the two calendars drops "Water" and "Team" here. Their rows are still stored, as the
    // next call shows by returning all six when visibility is not asked for.
    EXPECT_EQ(Titles(Range(May(12), May(13), true)),
              (std::vector<std::string>{"Empty list", "Review", "Lunch", "No text"}));
    EXPECT_EQ(Titles(Range(May(12), May(13), false)).size(), 6u);
    // Local events have no reminder list and drop out with the empty ones, which leaves the one
    // connected event whose list has an entry.
    EXPECT_EQ(Titles(Range(May(12), May(13), false, true)), std::vector<std::string>{"Review"});

    // Rows of a calendar without a calendars row never come back.
    Sql("DELETE FROM calendars WHERE id='" + Work + "'");
    EXPECT_EQ(Titles(Range(May(12), May(13))), (std::vector<std::string>{"Water", "Team", "Lunch"}));

    const TComboEvents Local = Range(May(13), May(14));
    // The 13th also held the second half of "No text", but its calendar's row was deleted above,
    // so just the local event is left.
    ASSERT_EQ(Local.size(), 1u);
    EXPECT_FALSE(Local[0].IsRemote);
    EXPECT_EQ(Local[0].Color, "#aa0000");
    // A local event stores a day and two minutes. The query turns them into full times: minutes 0
    // and 30 on May 13 become 00:00 and 00:30 of that day.
    EXPECT_EQ(FormatLocalDateTimeText(Local[0].OccurrenceStart), "2026-05-13T00:00:00");
    EXPECT_EQ(FormatLocalDateTimeText(Local[0].OccurrenceEnd), "2026-05-13T00:30:00");
}

// The month and year views read counts and the first events of each day instead of whole
// ranges: both must agree with the full range query.
TEST_F(StoreTest, DayCountsAndFirstEventsOfEachDayAgreeWithTheRange)
{
    std::string Id;
    // Created out of order so that "first" has to mean the earliest start: "Home 60" is the second
    // to be inserted but must lead the day.
    for (int Start : {600, 60, 900})
        ASSERT_TRUE(Store->CreateLocalEvent(Home, "Home " + std::to_string(Start), May(12), Start, Start + 30, Id));
    ASSERT_TRUE(Store->CreateLocalEvent(Garden, "Garden", May(13), 480, 540, Id));
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20),
                                    {Occurrence("w1", At(May(12), 9, 0), At(May(12), 9, 30)),
                                     Occurrence("w2", At(May(12), 7, 0), At(May(12), 7, 30)),
                                     Occurrence("w3", At(May(12), 22, 0), At(May(13), 2, 0)),
                                     Occurrence("w4", At(May(14), 0, 0), At(May(15), 0, 0), true)});
    Store->ReplaceRemoteOccurrences(Team, May(10), May(20), {Occurrence("t1", At(May(12), 8, 0), At(May(12), 8, 5))});
    Store->SetCalendarVisible(Team, false);

    auto Texts = [](const TCalendarDayCounts& Counts) {
        std::vector<std::string> Result;
        for (const TCalendarDayCount& C : Counts)
            Result.push_back(FormatDayText(C.Day) + " " + C.CalendarId + " " + std::to_string(C.Count));
        return Result;
    };
    // Counts go by day row, so "w3" counts on the 12th and again on the 13th. Entries are ordered
    // by day and then by calendar id, a calendar without events on a day has no entry, and the
    // hidden Team is left out.
    EXPECT_EQ(Texts(Store->EventCountsForRange(May(12), May(15), true)),
              (std::vector<std::string>{"2026-05-12 " + Work + " 3", "2026-05-12 " + Home + " 3",
                                        "2026-05-13 " + Work + " 1", "2026-05-13 " + Garden + " 1",
                                        "2026-05-14 " + Work + " 1"}));
    // With hidden calendars included, Team appears between Work and Home, because google- sorts
    // between caldav- and local-.
    EXPECT_EQ(Texts(Store->EventCountsForRange(May(12), May(13), false)),
              (std::vector<std::string>{"2026-05-12 " + Work + " 3", "2026-05-12 " + Team + " 1",
                                        "2026-05-12 " + Home + " 3"}));
    EXPECT_TRUE(Store->EventCountsForRange(May(13), May(13), false).empty());

    // The first events of each day (of each calendar) are those the range query lists first.
    const TComboEvents All = Range(May(10), May(20), true);
    for (const bool PerCalendar : {false, true})
        for (const int32_t Limit : {1, 2, 5}) {
            std::vector<std::string> Expected;
            std::map<std::string, int> Taken;
            // The expected list comes from one walk over the full range: a row is kept while its
            // day, or its day and calendar, has had at most Limit rows. On the 12th with limit 2,
            // that is "Home 60" and "w2" for the day as a whole, and "Home 60", "w2", "w1" and
            // "Home 600" per calendar.
            for (const TComboEvent& E : All)
                if (++Taken[FormatDayText(E.EventDate) + (PerCalendar ? E.CalendarId : "")] <= Limit)
                    Expected.push_back(E.Title + "@" + FormatDayText(E.EventDate));
            std::vector<std::string> Got;
            for (const TComboEvent& E : Store->FirstEventsOfDays(May(10), May(20), true, Limit, PerCalendar))
                Got.push_back(E.Title + "@" + FormatDayText(E.EventDate));
            EXPECT_EQ(Got, Expected) << PerCalendar << " " << Limit;
        }
    // One event for each calendar, hidden ones included. The result is ordered by start and not by
    // calendar: minute 60, then 420 for "w2", then 480 for "t1".
    const TComboEvents First = Store->FirstEventsOfDays(May(12), May(13), false, 1, true);
    ASSERT_EQ(First.size(), 3u);
    EXPECT_EQ(First[0].Title, "Home 60");
    EXPECT_EQ(First[0].Color, "#aa0000");
    EXPECT_FALSE(First[0].IsRemote);
    EXPECT_EQ(First[1].Title, "w2");
    EXPECT_TRUE(First[1].IsRemote);
    EXPECT_EQ(First[2].Title, "t1");
    // A limit of zero is valid and yields no events.
    EXPECT_TRUE(Store->FirstEventsOfDays(May(12), May(13), false, 0, true).empty());
}

TEST_F(StoreTest, ReminderDeliveriesAreRecordedOnce)
{
    // The result says whether this delivery is new, so a caller can show a reminder on true and
    // skip it on false. All five values together identify a delivery: the same call again is
    // refused, while a time one second later or another reminder key counts as a new one.
    EXPECT_TRUE(Store->MarkReminderDelivered(Work, "/dav/a.ics", "2026-05-12T09:00:00", "display|start|-600", 1778569800));
    EXPECT_FALSE(Store->MarkReminderDelivered(Work, "/dav/a.ics", "2026-05-12T09:00:00", "display|start|-600", 1778569800));
    EXPECT_TRUE(Store->MarkReminderDelivered(Work, "/dav/a.ics", "2026-05-12T09:00:00", "display|start|-600", 1778569801));
    EXPECT_TRUE(Store->MarkReminderDelivered(Work, "/dav/a.ics", "2026-05-12T09:00:00", "", 1778569800));
    // Calendar, resource and start must not be empty; such a call returns false and stores
    // nothing. An empty reminder key was accepted above. The c_str() calls keep the three tuples
    // of one type, as the list requires.
    for (const auto& [Calendar, Resource, Start] :
         {std::tuple{"", "/dav/a.ics", "2026-05-12T09:00:00"}, std::tuple{Work.c_str(), "", "2026-05-12T09:00:00"},
          std::tuple{Work.c_str(), "/dav/a.ics", ""}})
        EXPECT_FALSE(Store->MarkReminderDelivered(Calendar, Resource, Start, "k", 1));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM reminder_deliveries"), 3);
}

TEST_F(StoreTest, MovingACachedRow)
{
    Store->ReplaceRemoteOccurrences(Work, May(10), May(20), {Occurrence("Call", At(May(12), 9, 0), At(May(12), 10, 30))});
    const TComboEvent Row = Range(May(12), May(13)).at(0);

    // The row lasts 90 minutes, so 1350 is the latest start that fits: 1350 + 90 = 1440, while
    // 1351 would end at 1441. The case that moves must stay last, because the refused ones expect
    // the row where it was first stored.
    struct {
        const char* Name;
        bool IsRemote;
        int32_t Start, End, NewStart;
        bool Moves;
    } const Cases[] = {
        {"not remote", false, 540, 630, 600, false},
        {"no duration", true, 540, 540, 600, false},
        {"negative start", true, 540, 630, -1, false},
        {"past midnight", true, 540, 630, 1351, false},
        {"up to midnight", true, 540, 630, 1350, true},
    };
    for (const auto& C : Cases) {
        // The duration is taken from the event passed in, not from the stored row: with equal
        // start and end minutes the move is refused, although the row in the database lasts 90
        // minutes.
        TComboEvent E = Row;
        E.IsRemote = C.IsRemote;
        E.StartMinute = C.Start;
        E.EndMinute = C.End;
        Store->MoveCachedRemoteEvent(E, May(14), C.NewStart);
        EXPECT_EQ(CachedRows(Work), std::vector<std::string>{C.Moves ? "2026-05-14 1350 1440" : "2026-05-12 540 630"})
            << C.Name;
    }
    // A move must rewrite the full occurrence times as well as the day and minutes, or the two
    // would disagree. An end at minute 1440 becomes midnight of the following day.
    const TComboEvent Moved = Range(May(14), May(15)).at(0);
    EXPECT_EQ(FormatLocalDateTimeText(Moved.OccurrenceStart), "2026-05-14T22:30:00");
    EXPECT_EQ(FormatLocalDateTimeText(Moved.OccurrenceEnd), "2026-05-15T00:00:00");
    // The row must belong to the named calendar.
    TComboEvent Stranger = Moved;
    Stranger.CalendarId = Team;
    Store->MoveCachedRemoteEvent(Stranger, May(16), 60);
    EXPECT_EQ(CachedRows(Work), std::vector<std::string>{"2026-05-14 1350 1440"});
}

TEST_F(StoreTest, LocalEventsOnlyInLocalCalendars)
{
    // The id starts with a leftover value to show that the store overwrites it: with the new id on
    // success, and with an empty text in the refused cases below. "local-" has six characters,
    // hence the cut at 6.
    std::string Id = "stale";
    ASSERT_TRUE(Store->CreateLocalEvent(Home, "  Dentist \t", May(12), 600, 690, Id));
    EXPECT_EQ(Id.rfind("local-", 0), 0u);
    EXPECT_TRUE(IsBracedGuid(Id.substr(6))) << Id;
    EXPECT_EQ(Range(May(12), May(13)).at(0).Title, "Dentist");

    // The same faulty values go through both creating and updating, which must apply the same
    // rules: a title left after trimming, 0 <= start < end <= 1440, and a target calendar that
    // exists and is local.
    struct {
        const char* Name;
        std::string Calendar, Title;
        int32_t Start, End;
    } const Refused[] = {
        {"blank title", Home, " \t ", 600, 660},
        {"negative start", Home, "x", -1, 60},
        {"end past midnight", Home, "x", 600, 1441},
        {"empty span", Home, "x", 600, 600},
        {"connected calendar", Work, "x", 600, 660},
        {"unknown calendar", "local-none", "x", 600, 660},
    };
    for (const auto& C : Refused) {
        std::string NewId = "stale";
        EXPECT_FALSE(Store->CreateLocalEvent(C.Calendar, C.Title, May(12), C.Start, C.End, NewId)) << C.Name;
        EXPECT_EQ(NewId, "") << C.Name;
        // An empty calendar id means that the event stays where it is, so the first four cases
        // test the title and times alone. The last two name the target calendar, which is then the
        // reason for refusal.
        EXPECT_FALSE(Store->UpdateLocalEvent(Id, C.Title, May(12), C.Start, C.End, C.Calendar == Home ? "" : C.Calendar))
            << C.Name;
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events WHERE calendar_id='local-home' AND title='Dentist' AND "
                    "event_date='2026-05-12' AND start_minute=600 AND end_minute=690"),
              1);

    // The whole day, 0 to 1440, is the widest span allowed. The title is trimmed as it is on
    // creation.
    ASSERT_TRUE(Store->UpdateLocalEvent(Id, " Dentist again ", May(13), 0, 1440, ""));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events WHERE calendar_id='local-home' AND title='Dentist again' AND "
                    "event_date='2026-05-13' AND start_minute=0 AND end_minute=1440"),
              1);
    ASSERT_TRUE(Store->UpdateLocalEvent(Id, "Dentist", May(13), 60, 120, Garden));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events WHERE calendar_id='local-garden'"), 1);
    EXPECT_FALSE(Store->UpdateLocalEvent("local-{unknown}", "Dentist", May(13), 60, 120, ""));

    // An event of a calendar that is no longer local is out of reach.
    std::string HomeId;
    ASSERT_TRUE(Store->CreateLocalEvent(Home, "Stays", May(12), 60, 120, HomeId));
    // The event itself is unchanged, but its calendar no longer counts as local, so deleting,
    // moving and updating must each find nothing to act on. The check has to be made at the time
    // of each change, not just on creation.
    Sql("UPDATE calendars SET is_sample=0 WHERE id='local-home'");
    EXPECT_FALSE(Store->DeleteLocalEvent(HomeId));
    EXPECT_FALSE(Store->MoveLocalEvent(HomeId, May(14), 60));
    EXPECT_FALSE(Store->UpdateLocalEvent(HomeId, "Changed", May(12), 60, 120, ""));
    // This event was moved to the Garden calendar, which is still local, so it can be deleted. The
    // second attempt finds nothing and returns false. The one event left is the unreachable one.
    EXPECT_TRUE(Store->DeleteLocalEvent(Id));
    EXPECT_FALSE(Store->DeleteLocalEvent(Id));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM events"), 1);
}

TEST_F(StoreTest, MovingALocalEventKeepsItsDuration)
{
    std::string Id;
    ASSERT_TRUE(Store->CreateLocalEvent(Home, "Walk", May(12), 600, 690, Id));
    // The event lasts 90 minutes and may not run past midnight: 1380 + 90 = 1470 is refused, 1350
    // + 90 = 1440 fits. The refused moves come first because they expect the first position, and
    // they must leave the day unchanged too, not only the minutes.
    struct {
        int32_t NewStart;
        bool Moves;
        const char* Row;
    } const Cases[] = {
        {1380, false, "2026-05-12 600 690"}, {1440, false, "2026-05-12 600 690"}, {-1, false, "2026-05-12 600 690"},
        {1350, true, "2026-05-14 1350 1440"}, {0, true, "2026-05-14 0 90"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(Store->MoveLocalEvent(Id, May(14), C.NewStart), C.Moves) << C.NewStart;
        TSqlConnection Db(File);
        TSqlStatement Q(Db, "SELECT event_date || ' ' || start_minute || ' ' || end_minute FROM events");
        ASSERT_TRUE(Q.Step());
        EXPECT_EQ(Q.ColumnText(0), C.Row) << C.NewStart;
    }
}

TEST_F(StoreTest, CalendarListNamesAndColours)
{
    // A hidden calendar with a lower-case name, written directly to the table. It shows that
    // sorting goes by the name's bytes and that hidden calendars are still listed.
    Sql("INSERT INTO calendars(id,name,color,visible,is_sample) VALUES('caldav-z','alpha','#000000',0,0)");
    std::vector<std::string> Order;
    for (const TComboCalendarInfo& C : Store->Calendars())
        Order.push_back(C.Name);
    // Byte order: upper case before lower case.
    EXPECT_EQ(Order, (std::vector<std::string>{"Garden", "Home", "Other", "Team", "Work", "alpha"}));
    EXPECT_TRUE(Info(Home).IsLocal);
    EXPECT_FALSE(Info(Work).IsLocal);
    EXPECT_TRUE(Info(Work).Visible);
    EXPECT_FALSE(Info("caldav-z").Visible);

    Store->SetCalendarColor(Work, "#3488D8");
    EXPECT_EQ(Info(Work).Color, "#3488d8");
    Store->SetCalendarColor(Work, "#A0b1C2");
    EXPECT_EQ(Info(Work).Color, "#a0b1c2");
    // A colour is '#' and exactly six hex digits. "3488d8x" has the right length but lacks the
    // '#', and "#3488g8" has a digit that is not hexadecimal. Valid colours are stored in lower
    // case, so equal colours compare equal as text.
    for (const char* Bad : {"#3488d", "3488d8x", "#3488d8a", "#3488g8", "", "#"})
        EXPECT_EQ(MessageOf([&] { Store->SetCalendarColor(Work, Bad); }), "Invalid calendar color") << Bad;
    EXPECT_EQ(Info(Work).Color, "#a0b1c2");

    Store->SetCalendarName(Work, "  Office \n");
    EXPECT_EQ(Info(Work).Name, "Office");
    EXPECT_EQ(MessageOf([&] { Store->SetCalendarName(Work, " \t"); }), "Enter a calendar name.");
    EXPECT_EQ(Info(Work).Name, "Office");

    // Unknown ids change nothing and are no error.
    Store->SetCalendarVisible("caldav-none", false);
    Store->SetCalendarColor("caldav-none", "#ffffff");
    Store->SetCalendarName("caldav-none", "x");
    EXPECT_EQ(Store->Calendars().size(), 6u);
}

TEST_F(StoreTest, VisibilityBatchesAreAllOrNothing)
{
    // An empty batch is accepted and does nothing.
    Store->SetCalendarVisibilities({});
    // The unknown id stands between two valid ones, so Work staying visible shows that a change
    // listed before the bad entry does not survive it.
    EXPECT_EQ(MessageOf([&] { Store->SetCalendarVisibilities({{Work, false}, {"caldav-none", false}, {Team, false}}); }),
              "A calendar could not be found.");
    EXPECT_TRUE(Info(Work).Visible);
    EXPECT_TRUE(Info(Team).Visible);
    // Entries apply in order, so when a calendar is listed twice the last one decides: Team ends
    // up visible.
    Store->SetCalendarVisibilities({{Work, false}, {Team, false}, {Team, true}});
    EXPECT_FALSE(Info(Work).Visible);
    EXPECT_TRUE(Info(Team).Visible);
}

TEST_F(StoreTest, CalendarSelectionOfOneAccount)
{
    const TRemoteCalendars Before = Store->RemoteCalendars();
    ASSERT_EQ(Before.size(), 3u);
    EXPECT_EQ(Before[0].Id, Work); // ordered by id: caldav-, google-, mswork-
    EXPECT_EQ(Before[0].AccountId, Account);
    EXPECT_EQ(Before[0].URL, "https://dav.example.test/work/");
    EXPECT_EQ(Before[0].Username, "ann@example.test");
    EXPECT_EQ(Before[0].InvitationSupport, isAdvertised);
    EXPECT_EQ(Before[0].CalDAVProvider, ckGeneric);
    EXPECT_EQ(Info(Team).Color, "#3488d8");
    EXPECT_TRUE(Info(Team).Visible);

    const std::string Fresh = "google-{3D9E4277-9EA1-4B3F-A073-514E8F302144}";
    // A change for another account's calendar undoes the whole selection.
    EXPECT_EQ(MessageOf([&] {
                  Store->ApplyRemoteCalendarSelection(Account, "ann@example.test", {{Fresh, "Fresh", "fresh", isUnknown, ckLegacy}},
                                                      {{Team, false}, {Other, false}});
              }),
              "The calendar selection no longer matches this account.");
    // So does an id that is already registered.
    EXPECT_THROW(Store->ApplyRemoteCalendarSelection(Account, "ann@example.test",
                                                     {{Fresh, "Fresh", "fresh", isUnknown, ckLegacy},
                                                      {Work, "Again", "again", isUnknown, ckLegacy}},
                                                     {{Team, false}}),
                 ESqlError);
    EXPECT_EQ(Store->RemoteCalendars().size(), 3u);
    EXPECT_EQ(Store->Calendars().size(), 5u);
    EXPECT_TRUE(Info(Team).Visible);

    Store->ApplyRemoteCalendarSelection(Account, "ann@example.test", {{Fresh, "Fresh", "fresh", isUnknown, ckLegacy}},
                                        {{Team, false}});
    EXPECT_EQ(Store->RemoteCalendars().size(), 4u);
    EXPECT_FALSE(Info(Team).Visible);
    EXPECT_TRUE(Info(Fresh).Visible);
    // No new calendars is fine as long as there is a visibility change. The call is refused when
    // both lists are empty, as the "nothing to do" case shows.
    Store->ApplyRemoteCalendarSelection(Account, "ann@example.test", {}, {{Team, true}});
    EXPECT_TRUE(Info(Team).Visible);

    struct {
        const char* Name;
        std::string AccountId, Username;
        TNewRemoteCalendars New;
        TCalendarVisibilities Visibility;
    } const Invalid[] = {
        {"no account", "", "ann", {{"google-x", "X", "x"}}, {}},
        {"no user name", Account, "", {{"google-x", "X", "x"}}, {}},
        {"nothing to do", Account, "ann", {}, {}},
        {"no id", Account, "ann", {{"", "X", "x"}}, {}},
        {"no name", Account, "ann", {{"google-x", "", "x"}}, {}},
        {"no address", Account, "ann", {{"google-x", "X", ""}}, {}},
        {"one bad of two", Account, "ann", {{"google-y", "Y", "y"}, {"google-x", "X", ""}}, {}},
    };
    // The last case has a valid entry before the faulty one. The count of four at the end shows
    // that "google-y" was not stored.
    for (const auto& C : Invalid)
        EXPECT_EQ(MessageOf([&] { Store->ApplyRemoteCalendarSelection(C.AccountId, C.Username, C.New, C.Visibility); }),
                  "Invalid calendar account details.")
            << C.Name;
    EXPECT_EQ(MessageOf([&] { Store->AddRemoteCalendars(Account, "ann", {}); }), "Invalid calendar account details.");
    EXPECT_EQ(Store->RemoteCalendars().size(), 4u);
}

TEST_F(StoreTest, PruningKeepsTheProtectedRange)
{
    Store->ReplaceRemoteOccurrences(Work, May(1), May(31),
                                    {Occurrence("a", At(May(2), 9, 0), At(May(2), 10, 0)),
                                     Occurrence("b", At(May(5), 9, 0), At(May(6), 10, 0)),
                                     Occurrence("c", At(May(20), 9, 0), At(May(20), 10, 0))});
    Store->ReplaceRemoteOccurrences(Team, May(1), May(31), {Occurrence("d", At(May(3), 9, 0), At(May(3), 10, 0))});
    // Removes rows before May 10 except those from May 3 up to, but not including, May 6, and
    // returns how many went across all calendars. Event "b" has rows on the 5th and 6th and loses
    // just the second, because pruning works on day rows and not on whole events.
    EXPECT_EQ(Store->PruneRemoteCache(May(10), May(3), May(6)), 2); // the 2nd and the 6th
    EXPECT_EQ(CachedRows(Work), (std::vector<std::string>{"2026-05-05 540 1440", "2026-05-20 540 600"}));
    EXPECT_EQ(CachedRows(Team), std::vector<std::string>{"2026-05-03 540 600"});
    EXPECT_EQ(Store->PruneRemoteCache(May(10), May(3), May(6)), 0);
}

TEST_F(StoreTest, RemovingConnectedCalendars)
{
    // Both results start with misleading values, so the checks prove that the store resets them
    // even when it finds nothing to remove.
    std::string AccountId = "stale";
    bool Last = true;
    EXPECT_FALSE(Store->RemoveRemoteCalendar("caldav-none", AccountId, Last));
    EXPECT_EQ(AccountId, "");
    EXPECT_FALSE(Last);
    // A local calendar is not registered and so is not removed either.
    EXPECT_FALSE(Store->RemoveRemoteCalendar(Home, AccountId, Last));
    EXPECT_EQ(Store->Calendars().size(), 5u);

    Store->ReplaceRemoteOccurrences(Work, May(1), May(31), {Occurrence("a", At(May(2), 9, 0), At(May(2), 10, 0))});
    Store->ReplaceRemoteOccurrences(Team, May(1), May(31), {Occurrence("b", At(May(2), 9, 0), At(May(2), 10, 0))});
    ASSERT_TRUE(Store->MarkReminderDelivered(Work, "/dav/a.ics", "2026-05-02T09:00:00", "k", Now));

    EXPECT_TRUE(Store->RemoveRemoteCalendar(Work, AccountId, Last));
    EXPECT_EQ(AccountId, Account);
    // Last tells whether the account has any connected calendar left. Team still belongs to it
    // here, so it is false; once Team is removed it turns true, even though another account still
    // has a calendar.
    EXPECT_FALSE(Last);
    EXPECT_TRUE(CachedRows(Work).empty());
    EXPECT_EQ(CachedRows(Team).size(), 1u);
    EXPECT_TRUE(Store->RemoveRemoteCalendar(Team, AccountId, Last));
    EXPECT_EQ(AccountId, Account);
    EXPECT_TRUE(Last);
    EXPECT_EQ(Store->RemoteCalendars().size(), 1u);
    // Garden, Home and Other remain of the five: a removal deletes the calendars row along with
    // the registration and the cached rows.
    EXPECT_EQ(Store->Calendars().size(), 3u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM reminder_deliveries"), 1); // ages out on its own
}

TEST_F(StoreTest, FailedRemovalLeavesTheCalendarInPlace)
{
    Store->ReplaceRemoteOccurrences(Work, May(1), May(31), {Occurrence("a", At(May(2), 9, 0), At(May(2), 10, 0))});
    // The last of the three deletions fails after the first two went through.
    Sql("CREATE TRIGGER refuse BEFORE DELETE ON calendars BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    std::string AccountId;
    bool Last = true;
    // The two results must not describe a removal that was undone: after the error the account id
    // is empty and Last is false, although Last went in as true.
    EXPECT_EQ(MessageOf([&] { Store->RemoveRemoteCalendar(Work, AccountId, Last); }), "refused by test");
    EXPECT_EQ(CachedRows(Work).size(), 1u);
    EXPECT_EQ(Store->RemoteCalendars().size(), 3u);
    EXPECT_EQ(AccountId, "");
    EXPECT_FALSE(Last);
    // With the trigger gone the same call succeeds, which shows that the failed attempt left no
    // transaction open and no half-removed state.
    Sql("DROP TRIGGER refuse");
    EXPECT_TRUE(Store->RemoveRemoteCalendar(Work, AccountId, Last));
}

TEST(ComboCalendarFreeFunctions, CalendarsToHide)
{
    auto Calendars = [](const std::vector<bool>& Visible) {
        TComboCalendarInfos Infos;
        for (size_t I = 0; I < Visible.size(); ++I)
            Infos.push_back({"c" + std::to_string(I + 1), "C", "#000000", Visible[I], false});
        return Infos;
    };
    auto Events = [](const std::vector<int>& PerCalendar) {
        TComboEvents List;
        for (size_t I = 0; I < PerCalendar.size(); ++I)
            for (int N = 0; N < PerCalendar[I]; ++N) {
                TComboEvent E;
                E.CalendarId = "c" + std::to_string(I + 1);
                List.push_back(E);
            }
        // An event whose calendar is not in the list must be ignored: it may neither take one of
        // the places nor appear in the result.
        TComboEvent Stray;
        Stray.CalendarId = "unknown";
        List.push_back(Stray);
        return List;
    };
    // Among the visible calendars, those with the most events keep their place up to MaxVisible,
    // and the rest are returned in list order. In the first case c4 with 5 events and c1 and c3
    // with 3 each stay, so c2 and c5 go. In the third, c2 has the most events but is already
    // hidden, so it takes none of the two places.
    struct {
        const char* Name;
        std::vector<bool> Visible;
        std::vector<int> Counts;
        int32_t MaxVisible;
        std::vector<std::string> Hidden;
    } const Cases[] = {
        {"busiest stay", {true, true, true, true, true}, {3, 0, 3, 5, 1}, 3, {"c2", "c5"}},
        {"ties go to list order", {true, true, true, true}, {2, 2, 2, 2}, 2, {"c3", "c4"}},
        {"hidden calendars do not count", {true, false, true, true}, {1, 9, 0, 4}, 2, {"c3"}},
        {"few enough", {true, true, false}, {0, 0, 0}, 2, {}},
        {"none kept", {true, false, true}, {1, 1, 1}, 0, {"c1", "c3"}},
        {"negative counts as none", {true, true}, {1, 1}, -4, {"c1", "c2"}},
    };
    for (const auto& C : Cases) {
        std::vector<std::string> Hidden;
        for (const TCalendarVisibility& V : CalendarsToHide(Calendars(C.Visible), Events(C.Counts), C.MaxVisible)) {
            EXPECT_FALSE(V.Visible);
            Hidden.push_back(V.Id);
        }
        EXPECT_EQ(Hidden, C.Hidden) << C.Name;

        // Counted per day, the same events hide the same calendars.
        TCalendarDayCounts Counts;
        // Splits each total into entries of at most two events on different days: 5 becomes 2, 2
        // and 1. The function must add up the entries of a calendar to reach the same ranking, and
        // a calendar with no events has no entry at all.
        for (size_t I = 0; I < C.Counts.size(); ++I)
            for (int Day = 0; Day < C.Counts[I]; Day += 2)
                Counts.push_back({Day, "c" + std::to_string(I + 1), std::min(2, C.Counts[I] - Day)});
        // Seven is more than any visible calendar has in the table, so the stray id would take a
        // place if it were not ignored.
        Counts.push_back({0, "unknown", 7});
        std::vector<std::string> HiddenByCounts;
        for (const TCalendarVisibility& V : CalendarsToHide(Calendars(C.Visible), Counts, C.MaxVisible))
            HiddenByCounts.push_back(V.Id);
        EXPECT_EQ(HiddenByCounts, C.Hidden) << C.Name;
    }
}

TEST(ComboCalendarFreeFunctions, MondayOfWeekAndUpcomingAgenda)
{
    // 17 May 2026 is a Sunday.
    EXPECT_EQ(MondayOfWeek(At(May(17), 23, 59)), May(11));
    EXPECT_EQ(MondayOfWeek(At(May(18), 0, 0)), May(18));
    EXPECT_EQ(MondayOfWeek(At(May(23), 12, 0)), May(18));
    // The first of January 2027 is a Friday, so its week begins in the old year.
    EXPECT_EQ(MondayOfWeek(TLocalDateTime::FromDay(EncodeDayNumber(2027, 1, 1))), EncodeDayNumber(2026, 12, 28));

    TComboEvent E;
    E.OccurrenceEnd = At(May(12), 10, 0);
    EXPECT_TRUE(AgendaEventIsUpcoming(E, At(May(12), 9, 59, 59)));
    // An event counts as upcoming until its end, also while it is running. The end itself is
    // excluded: at 10:00 sharp it is over.
    EXPECT_FALSE(AgendaEventIsUpcoming(E, At(May(12), 10, 0)));
}

TEST_F(StoreTest, MergeOfARunReplacesEachCalendarOnItsOwn)
{
    const auto Old = [&](const std::string& Id) {
        Store->ReplaceRemoteOccurrences(Id, May(10), May(20), {Occurrence("old", At(May(12), 9, 0), At(May(12), 10, 0))});
    };
    Old(Work);
    Old(Team);
    Old(Other);
    // Removed while its sync ran: its results must not come back.
    Sql("DELETE FROM remote_calendars WHERE calendar_id='" + Other + "'");

    const TCalendarOccurrences Fresh = {Occurrence("new", At(May(13), 9, 0), At(May(13), 10, 0)),
                                        Occurrence("night", At(May(14), 22, 0), At(May(15), 2, 0))};
    // The first occurrence is valid and the second has an end that cannot be stored, so keeping
    // Team's old row means that the valid one must not be stored either.
    const TCalendarOccurrences Refused = {Occurrence("fine", At(May(13), 9, 0), At(May(13), 10, 0)),
                                          Occurrence("far", At(May(14), 9, 0), TLocalDateTime{int64_t{1} << 50})};
    const std::string NoId;
    // The result has one text per calendar in the order given, empty where nothing went wrong.
    // Work is replaced, Team reports its bad date and keeps its old row, and the entry without an
    // id is refused, none of them stopping the others. Other reports no error, but its
    // registration is gone, so its old rows are cleared and none are added.
    const std::vector<std::string> Failures = Store->ReplaceRemoteOccurrencesOfCalendars(
        May(10), May(20), {{Work, Fresh}, {Team, Refused}, {Other, Fresh}, {NoId, Fresh}});
    EXPECT_EQ(Failures, (std::vector<std::string>{"", "Invalid date.", "", InvalidRefreshRangeMessage}));
    EXPECT_EQ(CachedRows(Work),
              (std::vector<std::string>{"2026-05-13 540 600", "2026-05-14 1320 1440", "2026-05-15 0 120"}));
    EXPECT_EQ(CachedRows(Team), std::vector<std::string>{"2026-05-12 540 600"});
    EXPECT_TRUE(CachedRows(Other).empty());

    // A failure of the database itself leaves nothing of the merge: every calendar keeps its rows.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON remote_occurrences WHEN NEW.title='boom' BEGIN SELECT "
        "RAISE(ABORT, 'refused by test'); END");
    const TCalendarOccurrences Boom = {Occurrence("boom", At(May(16), 9, 0), At(May(16), 10, 0))};
    // Team comes first and its data is valid, yet it must keep its old row when the insert for
    // Work fails. A database error is thrown instead of being listed per calendar, and it undoes
    // the whole merge.
    EXPECT_EQ(MessageOf([&] { Store->ReplaceRemoteOccurrencesOfCalendars(May(10), May(20), {{Team, Fresh}, {Work, Boom}}); }),
              "refused by test");
    EXPECT_EQ(CachedRows(Team), std::vector<std::string>{"2026-05-12 540 600"});
    EXPECT_EQ(CachedRows(Work).size(), 3u);
}
