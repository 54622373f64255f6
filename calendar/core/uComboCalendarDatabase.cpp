/*
 * Brings the calendar database to the table layout the store expects and drops expired reminder
 * deliveries, all inside one transaction. Each step first tests whether its table, index or column
 * exists, so a run on an up-to-date file changes no layout. Columns missing from the CREATE TABLE
 * texts are added afterwards one by one, which gives a new file and an older one the same columns
 * by the same path.
 */
#include "uComboCalendarDatabase.h"

#include "uCalendarText.h"

#include <string>

namespace {

constexpr const char* RemoteOccurrenceTextColumns[] = {
    "html_description", "participants", "response_status", "resource_url",
    "reminders", "web_url", "meeting_url", "conference_details",
    "event_status", "attachments", "original_time_zone", "occurrence_start",
    "occurrence_end", "series_id", "recurrence_id", "recurring",
};

bool HasColumn(TSqlConnection& Db, const std::string& Table, const std::string& Column)
{
    TSqlStatement Info(Db, "PRAGMA table_info(" + Table + ")");
    const int NameIndex = [&] {
        for (int I = 0; I < Info.ColumnCount(); ++I)
            if (Info.ColumnName(I) == "name")
                return I;
        return 1;
    }();
    // SQLite ignores ASCII case in column names, so the comparison does too.
    while (Info.Step())
        if (SameTextAscii(Info.ColumnText(NameIndex), Column))
            return true;
    return false;
}

// Table and column names here are the fixed ones of this file, never outside text.
void EnsureColumn(TSqlConnection& Db, const std::string& Table, const std::string& Column,
                  const std::string& Definition)
{
    // SQLite's ADD COLUMN fails on a column that already exists, hence the lookup first.
    if (!HasColumn(Db, Table, Column))
        Db.Execute("ALTER TABLE " + Table + " ADD COLUMN " + Column + " " + Definition);
}

} // namespace

void PrepareComboCalendarDatabase(TSqlConnection& Db, int64_t NowUnix)
{
    TSqlTransaction Tx(Db);
    Db.Execute("CREATE TABLE IF NOT EXISTS calendars (id TEXT PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT "
               "NULL, visible INTEGER NOT NULL DEFAULT 1, is_sample INTEGER NOT NULL DEFAULT 0)");
    Db.Execute("CREATE TABLE IF NOT EXISTS events (id TEXT PRIMARY KEY, calendar_id TEXT NOT NULL, event_date TEXT "
               "NOT NULL, start_minute INTEGER NOT NULL, end_minute INTEGER NOT NULL, title TEXT NOT NULL)");
    Db.Execute("CREATE INDEX IF NOT EXISTS events_by_date ON events(event_date, calendar_id)");
    Db.Execute("CREATE TABLE IF NOT EXISTS remote_calendars (calendar_id TEXT PRIMARY KEY, account_id TEXT NOT "
               "NULL, url TEXT NOT NULL, username TEXT NOT NULL)");
    EnsureColumn(Db, "remote_calendars", "invitation_support", "INTEGER NOT NULL DEFAULT 0");
    EnsureColumn(Db, "remote_calendars", "caldav_provider", "INTEGER NOT NULL DEFAULT 0");
    Db.Execute("CREATE TABLE IF NOT EXISTS remote_occurrences (id TEXT PRIMARY KEY, calendar_id TEXT NOT NULL, "
               "event_date TEXT NOT NULL, start_minute INTEGER NOT NULL, end_minute INTEGER NOT NULL, title TEXT "
               "NOT NULL, all_day INTEGER NOT NULL, description TEXT NOT NULL, location TEXT NOT NULL)");
    // SQLite adds a NOT NULL column only with a non-null default; rows already stored then read as
    // empty text.
    for (const char* Column : RemoteOccurrenceTextColumns)
        EnsureColumn(Db, "remote_occurrences", Column, "TEXT NOT NULL DEFAULT ''");
    // The key spans all five columns, so the same reminder with another due time counts as a
    // separate delivery.
    Db.Execute("CREATE TABLE IF NOT EXISTS reminder_deliveries (calendar_id TEXT NOT NULL, resource_url TEXT NOT "
               "NULL, occurrence_start TEXT NOT NULL, reminder_key TEXT NOT NULL, due_unix INTEGER NOT NULL, "
               "PRIMARY KEY(calendar_id,resource_url,occurrence_start,reminder_key,due_unix))");
    // Lets the clean-up below find rows by due time. With NowUnix 10000000 it deletes those due
    // before 2224000; one due exactly then stays.
    Db.Execute("CREATE INDEX IF NOT EXISTS reminder_deliveries_due ON reminder_deliveries(due_unix)");
    // The one value pasted into SQL text: an integer computed here.
    Db.Execute("DELETE FROM reminder_deliveries WHERE due_unix<" +
               std::to_string(NowUnix - ReminderDeliveryRetentionSeconds));
    Db.Execute("CREATE INDEX IF NOT EXISTS remote_occurrences_by_date ON remote_occurrences(event_date, "
               "calendar_id)");
    Tx.Commit();
}
