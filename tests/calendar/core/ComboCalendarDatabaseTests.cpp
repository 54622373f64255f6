// The file format of the calendar database: shape, upgrade of older files, clean-up on open,
// and the stored text forms.
#include "TestSupport.h"
#include "uComboCalendar.h"
#include "uComboCalendarDatabase.h"
#include "uSqlite.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using testsupport::TempDir;

namespace {

// Opening a store deletes reminder deliveries by age measured from this value, so a fixed one
// keeps the tests independent of the real clock.
constexpr int64_t Now = 1800000000; // 2027-01-15, a fixed open time

// One PRAGMA table_info row as "name type notnull default pk".
std::vector<std::string> TableShape(TSqlConnection& Db, const std::string& Table)
{
    std::vector<std::string> Rows;
    TSqlStatement Q(Db, "PRAGMA table_info(" + Table + ")");
    while (Q.Step())
        Rows.push_back(Q.ColumnText(1) + " " + Q.ColumnText(2) + " " + Q.ColumnText(3) + " " +
                       (Q.ColumnIsNull(4) ? "-" : Q.ColumnText(4)) + " " + Q.ColumnText(5));
    return Rows;
}

std::vector<std::string> IndexColumns(TSqlConnection& Db, const std::string& Index)
{
    std::vector<std::string> Columns;
    // index_info lists the columns by their position in the index, so a swapped order is noticed.
    // That matters because a range search on event_date needs it as the leading column.
    TSqlStatement Q(Db, "PRAGMA index_info(" + Index + ")");
    while (Q.Step())
        Columns.push_back(Q.ColumnText(2));
    return Columns;
}

// Every object of the file with its SQL, as a text to compare before and after.
std::string SchemaAndRows(TSqlConnection& Db)
{
    std::ostringstream Out;
    // Sorted by type and name, so the text does not depend on the order in which the objects were
    // created.
    TSqlStatement Q(Db, "SELECT type, name, sql FROM sqlite_schema ORDER BY type, name");
    while (Q.Step())
        Out << Q.ColumnText(0) << " " << Q.ColumnText(1) << " " << Q.ColumnText(2) << "\n";
    for (const char* Table : {"calendars", "events", "remote_calendars", "remote_occurrences", "reminder_deliveries"}) {
        // Column positions are used for sorting because the tables have no column name in common
        // that would suit all of them.
        TSqlStatement Rows(Db, std::string("SELECT * FROM ") + Table + " ORDER BY 1, 2");
        while (Rows.Step()) {
            for (int I = 0; I < Rows.ColumnCount(); ++I)
                Out << Rows.ColumnText(I) << "|";
            Out << "\n";
        }
    }
    return Out.str();
}

int64_t Count(TSqlConnection& Db, const std::string& Sql)
{
    TSqlStatement Q(Db, Sql);
    // EXPECT rather than ASSERT, since the fatal ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(Q.Step());
    return Q.ColumnInt(0);
}

} // namespace

TEST(ComboCalendarDatabase, NewFileHasTheDocumentedShape)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    { TComboCalendarStore Store(File, Now); }
    // The store above lives in its own block, so it has closed the file before this second
    // connection reads what was left on disk.
    TSqlConnection Db(File);

    // The id shows 0 for NOT NULL because SQLite does not imply that constraint for a TEXT primary
    // key.
    EXPECT_EQ(TableShape(Db, "calendars"),
              (std::vector<std::string>{"id TEXT 0 - 1", "name TEXT 1 - 0", "color TEXT 1 - 0",
                                        "visible INTEGER 1 1 0", "is_sample INTEGER 1 0 0"}));
    EXPECT_EQ(TableShape(Db, "events"),
              (std::vector<std::string>{"id TEXT 0 - 1", "calendar_id TEXT 1 - 0", "event_date TEXT 1 - 0",
                                        "start_minute INTEGER 1 - 0", "end_minute INTEGER 1 - 0",
                                        "title TEXT 1 - 0"}));
    EXPECT_EQ(TableShape(Db, "remote_calendars"),
              (std::vector<std::string>{"calendar_id TEXT 0 - 1", "account_id TEXT 1 - 0", "url TEXT 1 - 0",
                                        "username TEXT 1 - 0", "invitation_support INTEGER 1 0 0",
                                        "caldav_provider INTEGER 1 0 0"}));
    // The first nine columns have no default, so an insert must name them all. The ones appended
    // below may be left out.
    std::vector<std::string> Occurrences = {
        "id TEXT 0 - 1",         "calendar_id TEXT 1 - 0",    "event_date TEXT 1 - 0",
        "start_minute INTEGER 1 - 0", "end_minute INTEGER 1 - 0", "title TEXT 1 - 0",
        "all_day INTEGER 1 - 0", "description TEXT 1 - 0",   "location TEXT 1 - 0"};
    // Each added column carries the default '' because SQLite refuses ALTER TABLE ADD COLUMN with
    // NOT NULL and no default other than NULL. Even recurring is stored as text. The order here
    // must match the order in the table.
    for (const char* Added : {"html_description", "participants", "response_status", "resource_url", "reminders",
                              "web_url", "meeting_url", "conference_details", "event_status", "attachments",
                              "original_time_zone", "occurrence_start", "occurrence_end", "series_id",
                              "recurrence_id", "recurring"})
        Occurrences.push_back(std::string(Added) + " TEXT 1 '' 0");
    EXPECT_EQ(TableShape(Db, "remote_occurrences"), Occurrences);
    // All five columns form the primary key, and the last number is the position within it. The
    // same reminder can therefore be recorded again for another due time, but not twice for the
    // same one.
    EXPECT_EQ(TableShape(Db, "reminder_deliveries"),
              (std::vector<std::string>{"calendar_id TEXT 1 - 1", "resource_url TEXT 1 - 2",
                                        "occurrence_start TEXT 1 - 3", "reminder_key TEXT 1 - 4",
                                        "due_unix INTEGER 1 - 5"}));

    // The named indexes (the primary keys add SQLite's own automatic ones).
    struct {
        const char* Table;
        const char* Index;
        std::vector<std::string> Columns;
    } const Indexes[] = {
        {"events", "events_by_date", {"event_date", "calendar_id"}},
        {"remote_occurrences", "remote_occurrences_by_date", {"event_date", "calendar_id"}},
        {"reminder_deliveries", "reminder_deliveries_due", {"due_unix"}},
    };
    for (const auto& I : Indexes) {
        TSqlStatement List(Db, std::string("PRAGMA index_list(") + I.Table + ")");
        std::vector<std::string> Named;
        // Column 3 of index_list is the origin: "c" marks an index made by CREATE INDEX, while
        // those behind a primary key say "pk". A unique index would get the suffix and fail the
        // comparison.
        while (List.Step())
            if (List.ColumnText(3) == "c")
                Named.push_back(List.ColumnText(1) + (List.ColumnInt(2) ? " unique" : ""));
        EXPECT_EQ(Named, std::vector<std::string>{I.Index}) << I.Table;
        EXPECT_EQ(IndexColumns(Db, I.Index), I.Columns) << I.Index;
    }
    // Counts tables of every name, so a sixth one fails here even though no shape is listed for
    // it.
    EXPECT_EQ(Count(Db, "SELECT COUNT(*) FROM sqlite_schema WHERE type='table'"), 5);
}

TEST(ComboCalendarDatabase, UpgradesAnOlderFileAndKeepsItsRows)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    {
        // The shape before the added columns, with rows in it.
        TSqlConnection Old(File);
        // The statements run in order: tables first, then the extra column, then the rows. The
        // last insert gives ten values, nine for the old columns and one for Web_URL.
        for (const char* Sql : {
                 "CREATE TABLE calendars (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL, visible "
                 "INTEGER NOT NULL DEFAULT 1, is_sample INTEGER NOT NULL DEFAULT 0)",
                 "CREATE TABLE events (id TEXT PRIMARY KEY, calendar_id TEXT NOT NULL, event_date TEXT NOT NULL, "
                 "start_minute INTEGER NOT NULL, end_minute INTEGER NOT NULL, title TEXT NOT NULL)",
                 "CREATE TABLE remote_calendars (calendar_id TEXT PRIMARY KEY, account_id TEXT NOT NULL, url TEXT "
                 "NOT NULL, username TEXT NOT NULL)",
                 "CREATE TABLE remote_occurrences (id TEXT PRIMARY KEY, calendar_id TEXT NOT NULL, event_date TEXT "
                 "NOT NULL, start_minute INTEGER NOT NULL, end_minute INTEGER NOT NULL, title TEXT NOT NULL, all_day "
                 "INTEGER NOT NULL, description TEXT NOT NULL, location TEXT NOT NULL)",
                 // One column already there under another letter case: not added twice.
                 "ALTER TABLE remote_occurrences ADD COLUMN Web_URL TEXT NOT NULL DEFAULT ''",
                 "INSERT INTO calendars VALUES('caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}','Work','#112233',1,0)",
                 "INSERT INTO calendars VALUES('local-cal','Home','#445566',0,1)",
                 "INSERT INTO events VALUES('local-{1}','local-cal','2026-05-17',600,660,'Dentist')",
                 "INSERT INTO remote_calendars VALUES('caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}',"
                 "'{5D1C1E8A-2222-4A3B-8C4D-1234567890AB}','https://dav.example.test/cal/','ann')",
                 "INSERT INTO remote_occurrences VALUES('remote-{2}','caldav-{0A6B1F44-6B7E-4E0C-9D40-2F1B5C0D9E11}',"
                 "'2026-05-18',540,600,'Standup',0,'daily','Room 1','https://web.example.test/e')",
             })
            Old.Execute(Sql);
    }
    TComboCalendarStore Store(File, Now);

    const TRemoteCalendars Remote = Store.RemoteCalendars();
    ASSERT_EQ(Remote.size(), 1u);
    EXPECT_EQ(Remote[0].URL, "https://dav.example.test/cal/");
    // The two columns added by the upgrade are filled with their default 0, which reads as the
    // first value of each enumeration.
    EXPECT_EQ(Remote[0].InvitationSupport, isUnknown);
    EXPECT_EQ(Remote[0].CalDAVProvider, ckLegacy);

    // The end is exclusive, so 17 and 18 May are read, one event from each table. The local event
    // is returned although its calendar is stored with visible set to 0.
    const TComboEvents Events =
        Store.EventsForRange(TLocalDateTime::FromDay(EncodeDayNumber(2026, 5, 17)),
                             TLocalDateTime::FromDay(EncodeDayNumber(2026, 5, 19)), false, false);
    ASSERT_EQ(Events.size(), 2u);
    EXPECT_EQ(Events[0].Title, "Dentist");
    const TComboEvent& Row = Events[1];
    EXPECT_EQ(Row.Title, "Standup");
    EXPECT_EQ(Row.Location, "Room 1");
    // The value was written under the name Web_URL. SQLite compares column names without regard to
    // case, so the store's query finds it, and the upgrade must compare them the same way or its
    // ALTER TABLE would fail on a duplicate column.
    EXPECT_EQ(Row.WebURL, "https://web.example.test/e");
    EXPECT_EQ(Row.Reminders, "");
    EXPECT_EQ(Row.Participants, "");
    // The upgrade leaves an empty text in recurring, which has to read as false.
    EXPECT_FALSE(Row.Recurring);
    // No stored occurrence times yet: the day plus minutes stand in.
    EXPECT_EQ(FormatLocalDateTimeText(Row.OccurrenceStart), "2026-05-18T09:00:00");
    EXPECT_EQ(FormatLocalDateTimeText(Row.OccurrenceEnd), "2026-05-18T10:00:00");

    TSqlConnection Db(File);
    // Nine old columns, the one already present, and fifteen added by the upgrade.
    EXPECT_EQ(TableShape(Db, "remote_occurrences").size(), 25u);
    // LIKE ignores the case of ASCII letters in SQLite, so this would count both Web_URL and a
    // second web_url.
    EXPECT_EQ(Count(Db, "SELECT COUNT(*) FROM pragma_table_info('remote_occurrences') WHERE name LIKE 'web_url'"), 1);
    EXPECT_EQ(Count(Db, "SELECT COUNT(*) FROM remote_occurrences WHERE recurring=''"), 1);
}

TEST(ComboCalendarDatabase, ReopeningChangesNothingButOldDeliveries)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    {
        TComboCalendarStore Store(File, Now);
        // The oldest due time that is still kept. The store was opened before the rows are
        // written, so none of them is cleaned up until the next opening.
        const int64_t Limit = Now - ReminderDeliveryRetentionSeconds;
        // The three deliveries differ in reminder key and due time only: one exactly at the limit,
        // one a second before it, and one current.
        EXPECT_TRUE(Store.MarkReminderDelivered("c", "r", "2026-01-01T10:00:00", "display|start|-900", Limit));
        EXPECT_TRUE(Store.MarkReminderDelivered("c", "r", "2026-01-01T10:00:00", "display|start|-600", Limit - 1));
        EXPECT_TRUE(Store.MarkReminderDelivered("c", "r", "2026-01-01T10:00:00", "display|start|-300", Now));
    }
    std::string Before;
    {
        // The clean-up happens in this constructor. The second connection then looks at the file
        // while the store is still open.
        TComboCalendarStore Again(File, Now);
        TSqlConnection Db(File);
        // Exactly 90 days old stays; one second older is gone.
        EXPECT_EQ(Count(Db, "SELECT COUNT(*) FROM reminder_deliveries"), 2);
        EXPECT_EQ(Count(Db, "SELECT COUNT(*) FROM reminder_deliveries WHERE reminder_key='display|start|-600'"), 0);
        // Taken after the clean-up. A snapshot from before it would contain the expired row, and
        // the comparison with the third opening would fail.
        Before = SchemaAndRows(Db);
    }
    { TComboCalendarStore Third(File, Now); }
    TSqlConnection Db(File);
    EXPECT_EQ(SchemaAndRows(Db), Before);
}

TEST(ComboCalendarDatabase, OpeningFailuresRaiseOutOfTheConstructor)
{
    TempDir Dir;
    // SQLite creates a missing file but not a missing folder.
    EXPECT_THROW(TComboCalendarStore(Dir.file("no-such-folder/") + ComboCalendarFileName, Now), ESqlError);
    const std::string Junk = Dir.file("junk.sqlite3");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the store tries to open it.
    std::ofstream(Junk) << std::string(8192, 'J');
    // SQLite opens a file without checking its content and reports a wrong header only when it
    // first reads it. The constructor must therefore run a statement, and let its error out, for
    // this to throw.
    EXPECT_THROW(TComboCalendarStore(Junk, Now), ESqlError);
    // The junk stays as it was: nothing is written into a file that is not a database.
    std::ifstream In(Junk);
    // Comparing the whole text also checks the length, so appended bytes would be noticed. The
    // stream iterator skips no characters.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(In), {}), std::string(8192, 'J'));
}

TEST(ComboCalendarDatabase, StoredOrdinalsOutsideTheirRangeReadAsZero)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    // The store opens first and the rows are added behind its back, so the values must be checked
    // when they are read, not just on opening.
    TComboCalendarStore Store(File, Now);
    {
        TSqlConnection Db(File);
        // Both numbers are too large here and negative in the next row; the third row holds valid
        // ones, with 4 the highest provider accepted. None of the three has a row in calendars,
        // yet all are returned.
        Db.Execute("INSERT INTO remote_calendars VALUES('caldav-a','{A}','u','n',7,5)");
        Db.Execute("INSERT INTO remote_calendars VALUES('caldav-b','{A}','u','n',-1,-1)");
        Db.Execute("INSERT INTO remote_calendars VALUES('caldav-c','{A}','u','n',3,4)");
    }
    const TRemoteCalendars Remote = Store.RemoteCalendars();
    ASSERT_EQ(Remote.size(), 3u);
    // A bare cast would yield an enumeration value that no switch expects; falling back to 0 gives
    // a defined one.
    EXPECT_EQ(Remote[0].InvitationSupport, isUnknown);
    EXPECT_EQ(Remote[0].CalDAVProvider, ckLegacy);
    EXPECT_EQ(Remote[1].InvitationSupport, isUnknown);
    EXPECT_EQ(Remote[1].CalDAVProvider, ckLegacy);
    EXPECT_EQ(Remote[2].InvitationSupport, isIncomplete);
    EXPECT_EQ(Remote[2].CalDAVProvider, ckICloud);
}

TEST(ComboCalendarDatabase, CachedLocalDateTimeTexts)
{
    // The accepted form is strict: exactly 19 characters, a T in the middle, and digits everywhere
    // else. The texts with a sign or a letter matter because common number readers accept "+026"
    // and "-1", or stop quietly after the 1 of "1a". Calendar rules apply as well: 29 February
    // passes in 2024, while 30 February and year 0 do not.
    struct {
        const char* Text;
        const char* Parsed; // nullptr: refused
    } const Cases[] = {
        {"2026-05-17T10:00:00", "2026-05-17T10:00:00"},
        {"2024-02-29T23:59:59", "2024-02-29T23:59:59"},
        {"0001-01-01T00:00:00", "0001-01-01T00:00:00"},
        {"2026-02-30T10:00:00", nullptr},
        {"2026-03-01 10:00:00", nullptr},
        {"2026-03-01T24:00:00", nullptr},
        {"2026-03-01T10:60:00", nullptr},
        {"2026-03-01T10:00:60", nullptr},
        {"2026-03-01T1a:00:00", nullptr},
        {"2026-13-01T10:00:00", nullptr},
        {"0000-01-01T10:00:00", nullptr},
        {"2026-03-01T10:00:00Z", nullptr},
        {"2026-03-01T10:00", nullptr},
        {"+026-03-01T10:00:00", nullptr},
        {"2026-03-01T-1:00:00", nullptr},
        {"", nullptr},
    };
    for (const auto& C : Cases) {
        // A recognisable value put in beforehand: a refused text must leave it untouched, so
        // callers can set a fallback first and ignore a failure.
        TLocalDateTime Value = TLocalDateTime::FromDay(5);
        const bool Ok = ParseCachedLocalDateTime(C.Text, Value);
        EXPECT_EQ(Ok, C.Parsed != nullptr) << C.Text;
        if (C.Parsed)
            EXPECT_EQ(FormatLocalDateTimeText(Value), C.Parsed) << C.Text;
        else
            EXPECT_EQ(Value, TLocalDateTime::FromDay(5)) << C.Text;
    }
}

TEST(ComboCalendarDatabase, StoredDayTexts)
{
    EXPECT_EQ(ParseStoredDayText("2026-05-17"), EncodeDayNumber(2026, 5, 17));
    // Unlike the date-time parser, this one throws. The second text begins with a valid day but is
    // longer, so reading only the first ten characters would not be enough.
    for (const char* Bad : {"2026-5-17", "2026-05-17T00:00:00", "2026/05/17", "2026-02-30", "abcd-ef-gh", "", "2026-05-1x"})
        EXPECT_THROW(ParseStoredDayText(Bad), ELumivaneError) << Bad;
}

TEST(ComboCalendarDatabase, RowsWithUnusableTextsFailOrFallBack)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    TComboCalendarStore Store(File, Now);
    {
        TSqlConnection Db(File);
        Db.Execute("INSERT INTO calendars VALUES('caldav-a','A','#3488d8',1,0)");
        // Both times are unusable for different reasons: 30 February does not exist, and the end
        // has a space in place of the T. The columns not named here take their default ''.
        Db.Execute("INSERT INTO remote_occurrences(id,calendar_id,event_date,start_minute,end_minute,title,all_day,"
                   "description,location,occurrence_start,occurrence_end) VALUES('remote-1','caldav-a','2026-03-01',"
                   "600,660,'t',0,'','','2026-02-30T10:00:00','2026-03-01 11:00:00')");
        // An all-day row whose valid occurrence begins the evening before its own day, so the
        // stored times and the day plus minutes disagree.
        Db.Execute("INSERT INTO remote_occurrences(id,calendar_id,event_date,start_minute,end_minute,title,all_day,"
                   "description,location,occurrence_start,occurrence_end) VALUES('remote-2','caldav-a','2026-03-02',"
                   "0,1440,'t',1,'','','2026-03-01T22:00:00','2026-03-03T00:00:00')");
    }
    const TDayNumber March1 = EncodeDayNumber(2026, 3, 1);
    const TComboEvents Events =
        Store.EventsForRange(TLocalDateTime::FromDay(March1), TLocalDateTime::FromDay(March1 + 2), false, false);
    ASSERT_EQ(Events.size(), 2u);
    // The fallback is 1 March plus 600 minutes, and plus 660 for the end.
    EXPECT_EQ(FormatLocalDateTimeText(Events[0].OccurrenceStart), "2026-03-01T10:00:00");
    EXPECT_EQ(FormatLocalDateTimeText(Events[0].OccurrenceEnd), "2026-03-01T11:00:00");
    // Stored times that parse are kept as they are and not replaced by midnight of the row's own
    // day.
    EXPECT_EQ(FormatLocalDateTimeText(Events[1].OccurrenceStart), "2026-03-01T22:00:00");
    EXPECT_EQ(FormatLocalDateTimeText(Events[1].OccurrenceEnd), "2026-03-03T00:00:00");
    EXPECT_TRUE(Events[1].IsAllDay);

    // A day text the store never writes raises a defined error instead of reading garbage.
    {
        TSqlConnection Db(File);
        // As text, '2026-03-01x' sorts after '2026-03-01' and before '2026-03-02', so the range
        // query does pick it up and its day has to be parsed.
        Db.Execute("INSERT INTO remote_occurrences(id,calendar_id,event_date,start_minute,end_minute,title,all_day,"
                   "description,location) VALUES('remote-3','caldav-a','2026-03-01x',0,60,'t',0,'','')");
    }
    // One such row makes the whole call fail; the two good rows are not returned either.
    EXPECT_THROW(Store.EventsForRange(TLocalDateTime::FromDay(March1), TLocalDateTime::FromDay(March1 + 2), false,
                                      false),
                 ELumivaneError);
}

TEST(ComboCalendarDatabase, RangeQueryReadsBothTablesThroughTheirDateIndexes)
{
    TempDir Dir;
    const std::string File = Dir.file(ComboCalendarFileName);
    { TComboCalendarStore Store(File, Now); }
    TSqlConnection Db(File);
    // EXPLAIN QUERY PLAN only describes how the query would run, so its parameters can stay
    // unbound. The description is in column 3.
    TSqlStatement Plan(Db, std::string("EXPLAIN QUERY PLAN ") + ComboCalendarRangeQuery);
    std::string Details;
    while (Plan.Step())
        Details += Plan.ColumnText(3) + "\n";
    // SEARCH means that the index narrows the rows, whereas SCAN would read them all. SQLite
    // prints > and < here for >= and <= too, so the text says nothing about whether the bounds are
    // inclusive. Wrapping event_date in a function within the query would lose the index and fail
    // this test.
    EXPECT_NE(Details.find("SEARCH events USING INDEX events_by_date (event_date>? AND event_date<?)"),
              std::string::npos)
        << Details;
    EXPECT_NE(Details.find("SEARCH remote_occurrences USING INDEX remote_occurrences_by_date (event_date>? AND "
                           "event_date<?)"),
              std::string::npos)
        << Details;
}
