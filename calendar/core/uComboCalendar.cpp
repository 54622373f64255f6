/*
 * Stores calendars, their local events and the cached occurrences of connected calendars in one
 * SQLite database, and answers the range, count and reminder questions asked about them. Local
 * events live in events and may be changed only in calendars marked is_sample; rows of connected
 * calendars live in remote_occurrences and are replaced by date range. Both kinds are read through
 * matching column lists, so one row reader turns either into a TComboEvent. A refresh first plans
 * its rows in memory, then deletes and inserts them inside a transaction. Writes run in a
 * TSqlTransaction that must reach Commit, or an early return or exception undoes them.
 */
#include "uComboCalendar.h"

#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uComboCalendarDatabase.h"
#include "uLumivaneError.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

// The columns of one event row, for the local and the connected-calendar table, in the order
// EventFromRow reads them.
#define LOCAL_EVENT_COLUMNS                                                                                      \
    "events.id, events.calendar_id, events.title, events.event_date, events.start_minute, "                     \
    "events.end_minute, calendars.color, 0 AS is_remote, 0 AS all_day, '' AS description, '' AS location, '' AS " \
    "html_description, '' AS participants, '' AS response_status, '' AS resource_url, '' AS reminders, '' AS "    \
    "web_url, '' AS meeting_url, '' AS conference_details, '' AS event_status, '' AS attachments, '' AS "          \
    "original_time_zone, '' AS occurrence_start, '' AS occurrence_end, '' AS series_id, '' AS recurrence_id, '' AS " \
    "recurring"
// Must yield the same 27 columns in the same order as the local list: the two are joined by UNION
// ALL, and EventFromRow picks them by number, 0 to 26. The constant 1 in the eighth place marks
// the row as remote.
#define REMOTE_EVENT_COLUMNS                                                                                      \
    "remote_occurrences.id, remote_occurrences.calendar_id, remote_occurrences.title, "                           \
    "remote_occurrences.event_date, remote_occurrences.start_minute, remote_occurrences.end_minute, "             \
    "calendars.color, 1, remote_occurrences.all_day, remote_occurrences.description, remote_occurrences.location, " \
    "remote_occurrences.html_description, remote_occurrences.participants, remote_occurrences.response_status, "  \
    "remote_occurrences.resource_url, remote_occurrences.reminders, remote_occurrences.web_url, "                 \
    "remote_occurrences.meeting_url, remote_occurrences.conference_details, remote_occurrences.event_status, "    \
    "remote_occurrences.attachments, remote_occurrences.original_time_zone, remote_occurrences.occurrence_start, " \
    "remote_occurrences.occurrence_end, remote_occurrences.series_id, remote_occurrences.recurrence_id, "         \
    "remote_occurrences.recurring"

// Local rows carry no reminders, so :reminders_only=1 switches the whole first half off. For
// remote rows both an empty text and '[]' count as having none. The dates are compared as text
// with the end day excluded, which relies on day texts sorting as the days do. The ORDER BY
// applies to the combined result, not just to the second half.
const char* const ComboCalendarRangeQuery =
    "SELECT " LOCAL_EVENT_COLUMNS " FROM events JOIN calendars ON calendars.id=events.calendar_id WHERE "
    "(:reminders_only=0) AND (:visible_only=0 OR calendars.visible=1) AND events.event_date>=:first_date AND "
    "events.event_date<:end_date UNION ALL SELECT " REMOTE_EVENT_COLUMNS " FROM remote_occurrences JOIN calendars ON "
    "calendars.id=remote_occurrences.calendar_id WHERE (:visible_only=0 OR calendars.visible=1) AND "
    "(:reminders_only=0 OR (remote_occurrences.reminders<>'' AND remote_occurrences.reminders<>'[]')) AND "
    "remote_occurrences.event_date>=:first_date AND remote_occurrences.event_date<:end_date ORDER BY "
    "event_date,start_minute";

namespace {

// Selecting from remote_calendars instead of using VALUES ties the insert to a registered
// calendar: when :calendar has no row there, nothing is inserted and no error is raised.
constexpr const char* InsertOccurrenceRow =
    "INSERT INTO "
    "remote_occurrences(id,calendar_id,event_date,start_minute,end_minute,title,all_day,description,location,html_"
    "description,participants,response_status,resource_url,reminders,web_url,meeting_url,conference_details,event_"
    "status,attachments,original_time_zone,occurrence_start,occurrence_end,series_id,recurrence_id,recurring) "
    "SELECT :id,calendar_id,:date,:start,:end,:title,:all_day,:description,:location,:html_description,:"
    "participants,:response_status,:resource_url,:reminders,:web_url,:meeting_url,:conference_details,:event_"
    "status,:attachments,:original_time_zone,:occurrence_start,:occurrence_end,:series_id,:recurrence_id,:"
    "recurring FROM remote_calendars WHERE calendar_id=:calendar";

// The row of the range query, column by column.
TComboEvent EventFromRow(const TSqlStatement& Row)
{
    // The column numbers follow the two column lists above, so a column added in the middle shifts
    // those after it. Columns 22 and 23 are read last because they override times that are first
    // derived from the day and minutes.
    TComboEvent E;
    E.Id = Row.ColumnText(0);
    E.CalendarId = Row.ColumnText(1);
    E.Title = Row.ColumnText(2);
    E.EventDate = ParseStoredDayText(Row.ColumnText(3));
    E.StartMinute = static_cast<int32_t>(Row.ColumnInt(4));
    E.EndMinute = static_cast<int32_t>(Row.ColumnInt(5));
    E.Color = Row.ColumnText(6);
    E.IsRemote = Row.ColumnInt(7) != 0;
    E.IsAllDay = Row.ColumnInt(8) != 0;
    E.Description = Row.ColumnText(9);
    E.Location = Row.ColumnText(10);
    E.HTMLDescription = Row.ColumnText(11);
    E.Participants = Row.ColumnText(12);
    E.ResponseStatus = Row.ColumnText(13);
    E.ResourceURL = Row.ColumnText(14);
    E.Reminders = Row.ColumnText(15);
    E.WebURL = Row.ColumnText(16);
    E.MeetingURL = Row.ColumnText(17);
    E.ConferenceDetails = Row.ColumnText(18);
    E.EventStatus = Row.ColumnText(19);
    E.Attachments = Row.ColumnText(20);
    E.OriginalTimeZone = Row.ColumnText(21);
    E.SeriesId = Row.ColumnText(24);
    E.RecurrenceId = Row.ColumnText(25);
    // The flag is stored as text, "1" or empty, as WriteRemoteOccurrences binds it; the local list
    // supplies an empty text and so gives false.
    E.Recurring = Row.ColumnText(26) == "1";
    // Local events and rows without usable stored times show their day plus minutes.
    FillDayMinuteOccurrenceTimes(E);
    // Must come after the fallback times are filled in, or the fallback would overwrite the stored
    // start and end. Local rows have empty texts in these columns and keep the derived times.
    if (E.IsRemote) {
        ParseCachedLocalDateTime(Row.ColumnText(22), E.OccurrenceStart);
        ParseCachedLocalDateTime(Row.ColumnText(23), E.OccurrenceEnd);
    }
    return E;
}

// A local event lies within one day and has a positive length. 1380 to 1440 passes because the end
// may be midnight, while 600 to 600 fails. Start below end and end within the day together also
// keep the start inside the day.
bool ValidLocalEvent(const std::string& Title, int32_t StartMinute, int32_t EndMinute)
{
    return !TrimText(Title).empty() && StartMinute >= 0 && EndMinute <= MinutesPerDay && StartMinute < EndMinute;
}

bool IsHexDigit(char C)
{
    return HexDigitValue(C) >= 0;
}

// Joins the prefix and a fresh GUID. The caller supplies the message so that the exception tells
// which kind of identifier could not be made.
std::string NewIdentifier(std::string_view Prefix, const char* FailureMessage)
{
    std::string Guid;
    if (!TryNewBracedGuid(Guid))
        throw ELumivaneError(FailureMessage);
    std::string Id(Prefix);
    Id += Guid;
    return Id;
}

} // namespace

// The tables are prepared before the constructor returns; the methods below create none and run
// their statements straight away.
TComboCalendarStore::TComboCalendarStore(const std::string& FileName, int64_t NowUnix) : Db_(FileName)
{
    PrepareComboCalendarDatabase(Db_, NowUnix);
}

TComboCalendarInfos TComboCalendarStore::Calendars()
{
    // The id breaks ties between calendars of the same name, which keeps the list order the same
    // from one call to the next.
    TSqlStatement Q(Db_, "SELECT id, name, color, visible, is_sample FROM calendars ORDER BY name, id");
    TComboCalendarInfos Result;
    while (Q.Step())
        Result.push_back({Q.ColumnText(0), Q.ColumnText(1), Q.ColumnText(2), Q.ColumnInt(3) != 0, Q.ColumnInt(4) != 0});
    return Result;
}

// An unknown id changes no row and raises nothing, unlike the list version below.
void TComboCalendarStore::SetCalendarVisible(const std::string& CalendarId, bool AVisible)
{
    TSqlTransaction Tx(Db_);
    TSqlStatement U(Db_, "UPDATE calendars SET visible=:visible WHERE id=:id");
    U.Bind(":visible", AVisible);
    U.Bind(":id", CalendarId);
    U.Execute();
    Tx.Commit();
}

// Applies the whole list or none of it. If an id occurs twice, the later entry wins.
void TComboCalendarStore::SetCalendarVisibilities(const TCalendarVisibilities& Changes)
{
    if (Changes.empty())
        return;
    TSqlTransaction Tx(Db_);
    // One prepared statement serves all changes; it is reset before each new pair of values is
    // bound.
    TSqlStatement U(Db_, "UPDATE calendars SET visible=:visible WHERE id=:id");
    for (const TCalendarVisibility& Change : Changes) {
        U.Reset();
        U.Bind(":visible", Change.Visible);
        U.Bind(":id", Change.Id);
        // SQLite counts a matched row as changed even if it already held the value, so anything
        // other than 1 means that the id was not found. The exception leaves before Commit and
        // takes the earlier updates back with it.
        if (U.Execute() != 1)
            throw ELumivaneError(CalendarNotFoundMessage);
    }
    Tx.Commit();
}

void TComboCalendarStore::SetCalendarColor(const std::string& CalendarId, const std::string& AColor)
{
    // The length is tested first, so reading the first character and starting at the second are
    // valid for an empty text too. Accepts exactly # and six hex digits.
    if (AColor.size() != 7 || AColor[0] != '#' || !std::all_of(AColor.begin() + 1, AColor.end(), IsHexDigit))
        throw ELumivaneError(InvalidCalendarColorMessage);
    TSqlTransaction Tx(Db_);
    TSqlStatement U(Db_, "UPDATE calendars SET color=:color WHERE id=:id");
    // Colors are stored in one spelling: "#3488D8" and "#3488d8" both end up as the latter.
    U.Bind(":color", LowerAscii(AColor));
    U.Bind(":id", CalendarId);
    U.Execute();
    Tx.Commit();
}

void TComboCalendarStore::SetCalendarName(const std::string& CalendarId, const std::string& AName)
{
    // Trimming comes before the empty test, so a name made of blanks is refused instead of being
    // stored as an empty one.
    const std::string Name = TrimText(AName);
    if (Name.empty())
        throw ELumivaneError(EnterCalendarNameMessage);
    TSqlTransaction Tx(Db_);
    TSqlStatement U(Db_, "UPDATE calendars SET name=:name WHERE id=:id");
    U.Bind(":name", Name);
    U.Bind(":id", CalendarId);
    U.Execute();
    Tx.Commit();
}

// Only the days of the two times matter, and the day of RangeEnd is left out: a range ending on
// the 5th at noon returns nothing from the 5th. Events come in order of day, then start minute.
TComboEvents TComboCalendarStore::EventsForRange(TLocalDateTime RangeStart, TLocalDateTime RangeEnd, bool VisibleOnly,
                                                 bool RemindersOnly)
{
    TSqlStatement Q(Db_, ComboCalendarRangeQuery);
    Q.Bind(":visible_only", VisibleOnly);
    Q.Bind(":reminders_only", RemindersOnly);
    Q.Bind(":first_date", FormatDayText(RangeStart.Day()));
    Q.Bind(":end_date", FormatDayText(RangeEnd.Day()));
    TComboEvents Result;
    while (Q.Step())
        Result.push_back(EventFromRow(Q));
    return Result;
}

// Counts events per day and calendar without reading them whole. Days or calendars without events
// get no entry, and RangeEnd itself is not counted.
TCalendarDayCounts TComboCalendarStore::EventCountsForRange(TDayNumber RangeStart, TDayNumber RangeEnd, bool VisibleOnly)
{
    TCalendarDayCounts Result;
    if (RangeEnd <= RangeStart)
        return Result;
    // The calendars are few: choosing them here keeps both counts on the date indexes alone.
    std::set<std::string> Counted;
    {
        TSqlStatement Q(Db_, "SELECT id FROM calendars WHERE :visible_only=0 OR visible=1");
        Q.Bind(":visible_only", VisibleOnly);
        while (Q.Step())
            Counted.insert(Q.ColumnText(0));
    }
    // The sort by day and calendar is needed by the loop below: it puts the local and the remote
    // count of the same day and calendar next to each other, where they can be merged by looking
    // at the last result alone.
    TSqlStatement Q(Db_, "SELECT event_date, calendar_id, COUNT(*) FROM events WHERE event_date>=:first_date AND "
                         "event_date<:end_date GROUP BY event_date, calendar_id UNION ALL SELECT event_date, "
                         "calendar_id, COUNT(*) FROM remote_occurrences WHERE event_date>=:first_date AND "
                         "event_date<:end_date GROUP BY event_date, calendar_id ORDER BY 1, 2");
    Q.Bind(":first_date", FormatDayText(RangeStart));
    Q.Bind(":end_date", FormatDayText(RangeEnd));
    std::string DayText;
    TDayNumber Day = 0;
    while (Q.Step()) {
        std::string CalendarId = Q.ColumnText(1);
        if (!Counted.count(CalendarId))
            continue;
        // Rows arrive sorted by day, so each distinct day text needs parsing just once, however
        // many calendars share it.
        if (Q.ColumnText(0) != DayText) {
            DayText = Q.ColumnText(0);
            Day = ParseStoredDayText(DayText);
        }
        // SQLite counts in 64 bits while the result holds 32, so a larger number is capped instead
        // of wrapping. The merge below adds in 64 bits and caps again; 2 local and 3 remote events
        // give one entry of 5.
        const int32_t Count = static_cast<int32_t>(std::min<int64_t>(Q.ColumnInt(2), INT32_MAX));
        // A calendar with rows in both tables is counted once.
        if (!Result.empty() && Result.back().Day == Day && Result.back().CalendarId == CalendarId)
            Result.back().Count = static_cast<int32_t>(std::min<int64_t>(int64_t{Result.back().Count} + Count, INT32_MAX));
        else
            Result.push_back({Day, std::move(CalendarId), Count});
    }
    return Result;
}

// Returns up to Limit earliest events for each day, or for each day and calendar when PerCalendar
// is set. It ranks light candidates first, then reads the winners by rowid. An empty range or a
// Limit below 1 gives an empty list.
TComboEvents TComboCalendarStore::FirstEventsOfDays(TDayNumber RangeStart, TDayNumber RangeEnd, bool VisibleOnly,
                                                    int32_t Limit, bool PerCalendar)
{
    TComboEvents Result;
    if (RangeEnd <= RangeStart || Limit < 1)
        return Result;
    // Only a row's day, calendar and start minute are needed to rank it; only the chosen rows
    // are read whole. The calendars that count are few and looked up here, so that the lean
    // read needs no join.
    std::map<std::string, int32_t, std::less<>> Slots;
    {
        TSqlStatement Q(Db_, "SELECT id FROM calendars WHERE :visible_only=0 OR visible=1");
        Q.Bind(":visible_only", VisibleOnly);
        while (Q.Step())
            Slots.emplace(Q.ColumnText(0), static_cast<int32_t>(Slots.size()));
    }
    // The fields stand in the order in which they are compared. Slot is the calendar's number, or
    // 0 for all calendars when the limit covers the whole day. Remote tells which table Row
    // belongs to, because the same rowid can occur in both.
    struct TCandidate {
        TDayNumber Day;
        int32_t Slot;
        int64_t Start;
        int32_t Remote;
        int64_t Row;
    };
    std::vector<TCandidate> Candidates;
    const std::string First = FormatDayText(RangeStart), End = FormatDayText(RangeEnd);
    // Each table is read separately, since a rowid has meaning only together with its table.
    for (const int32_t Remote : {0, 1}) {
        TSqlStatement Q(Db_, Remote ? "SELECT rowid, event_date, calendar_id, start_minute FROM remote_occurrences "
                                      "WHERE event_date>=:first_date AND event_date<:end_date"
                                    : "SELECT rowid, event_date, calendar_id, start_minute FROM events WHERE "
                                      "event_date>=:first_date AND event_date<:end_date");
        Q.Bind(":first_date", First);
        Q.Bind(":end_date", End);
        std::string DayText;
        TDayNumber Day = 0;
        while (Q.Step()) {
            // Calendars that were not selected above have no slot, so their rows drop out here and
            // never use up part of a day's limit.
            const auto Slot = Slots.find(Q.ColumnText(2));
            if (Slot == Slots.end())
                continue;
            if (Q.ColumnText(1) != DayText) {
                DayText = Q.ColumnText(1);
                Day = ParseStoredDayText(DayText);
            }
            // With PerCalendar off, all rows of a day share slot 0 and compete for one limit; with
            // it on, each calendar forms a group of its own.
            Candidates.push_back({Day, PerCalendar ? Slot->second : 0, Q.ColumnInt(3), Remote, Q.ColumnInt(0)});
        }
    }
    // Brings each group together with its earliest events first, which the counting below depends
    // on. At equal start minutes local rows precede remote ones, and the rowid settles what is
    // left, so the choice does not depend on the order in which SQLite returned the rows.
    std::sort(Candidates.begin(), Candidates.end(), [](const TCandidate& A, const TCandidate& B) {
        return std::tie(A.Day, A.Slot, A.Start, A.Remote, A.Row) < std::tie(B.Day, B.Slot, B.Start, B.Remote, B.Row);
    });

    TSqlStatement Local(Db_, "SELECT " LOCAL_EVENT_COLUMNS " FROM events JOIN calendars ON "
                             "calendars.id=events.calendar_id WHERE events.rowid=:row");
    TSqlStatement Remote(Db_, "SELECT " REMOTE_EVENT_COLUMNS " FROM remote_occurrences JOIN calendars ON "
                              "calendars.id=remote_occurrences.calendar_id WHERE remote_occurrences.rowid=:row");
    int32_t Taken = 0;
    for (size_t I = 0; I < Candidates.size(); ++I) {
        const TCandidate& C = Candidates[I];
        // A new day or slot starts a new group and with it a new count. This works only on sorted
        // candidates.
        if (I > 0 && (C.Day != Candidates[I - 1].Day || C.Slot != Candidates[I - 1].Slot))
            Taken = 0;
        // With Limit 2, the first two rows of a group see 0 and 1 and are taken; the third sees 2
        // and is skipped. The loop goes on because later groups may still have rows to take.
        if (Taken++ >= Limit)
            continue;
        TSqlStatement& Q = C.Remote ? Remote : Local;
        Q.Reset();
        Q.Bind(":row", C.Row);
        // A row that the join no longer finds is left out, so a group may return fewer events than
        // its limit.
        if (Q.Step())
            Result.push_back(EventFromRow(Q));
    }
    // The candidates were grouped by slot within a day, so with PerCalendar a late event of one
    // calendar can stand before an early one of the next. This restores order by time, and the
    // stable sort keeps the earlier ranking among events that start together.
    std::stable_sort(Result.begin(), Result.end(), [](const TComboEvent& A, const TComboEvent& B) {
        return std::tie(A.EventDate, A.StartMinute) < std::tie(B.EventDate, B.StartMinute);
    });
    return Result;
}

// All five values must match. A delivery recorded for one due time therefore says nothing about
// the same reminder at another due time.
bool TComboCalendarStore::ReminderDelivered(const std::string& CalendarId, const std::string& ResourceURL,
                                            const std::string& OccurrenceStart, const std::string& ReminderKey,
                                            int64_t DueUnix)
{
    TSqlStatement Q(Db_, "SELECT 1 FROM reminder_deliveries WHERE calendar_id=:calendar AND resource_url=:resource "
                         "AND occurrence_start=:start AND reminder_key=:reminder AND due_unix=:due");
    Q.Bind(":calendar", CalendarId);
    Q.Bind(":resource", ResourceURL);
    Q.Bind(":start", OccurrenceStart);
    Q.Bind(":reminder", ReminderKey);
    Q.Bind(":due", DueUnix);
    return Q.Step();
}

// Returns true only if this call added the record. A delivery that the table's uniqueness rule
// already holds is ignored and gives false, as does an empty calendar, resource or start. An empty
// ReminderKey is accepted.
bool TComboCalendarStore::MarkReminderDelivered(const std::string& CalendarId, const std::string& ResourceURL,
                                                const std::string& OccurrenceStart, const std::string& ReminderKey,
                                                int64_t DueUnix)
{
    if (CalendarId.empty() || ResourceURL.empty() || OccurrenceStart.empty())
        return false;
    TSqlTransaction Tx(Db_);
    TSqlStatement I(Db_, "INSERT OR IGNORE INTO "
                         "reminder_deliveries(calendar_id,resource_url,occurrence_start,reminder_key,due_unix) "
                         "VALUES(:calendar,:resource,:start,:reminder,:due)");
    I.Bind(":calendar", CalendarId);
    I.Bind(":resource", ResourceURL);
    I.Bind(":start", OccurrenceStart);
    I.Bind(":reminder", ReminderKey);
    I.Bind(":due", DueUnix);
    // The number of inserted rows separates a new delivery from an ignored one without a query
    // beforehand, so no other writer can get in between.
    const bool Inserted = I.Execute() == 1;
    Tx.Commit();
    return Inserted;
}

// Changes the one cached row named by the event's id and calendar, keeping its length. A request
// that does not fit is dropped without an error or a result.
void TComboCalendarStore::MoveCachedRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart)
{
    // Widened before subtracting so that extreme minute values cannot overflow. Moving 600 to 690
    // to a start of 1380 would end at 1470, past the day's 1440 minutes, and is therefore ignored.
    const int64_t Duration = static_cast<int64_t>(Event.EndMinute) - Event.StartMinute;
    if (!Event.IsRemote || Duration <= 0 || NewStart < 0 || NewStart + Duration > MinutesPerDay)
        return;
    const int32_t NewEnd = static_cast<int32_t>(NewStart + Duration);
    TSqlTransaction Tx(Db_);
    TSqlStatement U(Db_, "UPDATE remote_occurrences SET "
                         "event_date=:event_date,start_minute=:start_minute,end_minute=:end_minute,occurrence_start=:"
                         "occurrence_start,occurrence_end=:occurrence_end WHERE id=:id AND calendar_id=:calendar_id");
    U.Bind(":event_date", FormatDayText(NewDate));
    U.Bind(":start_minute", NewStart);
    U.Bind(":end_minute", NewEnd);
    // The stored times must move along with the day and minutes, because EventFromRow prefers them
    // for remote rows and would otherwise still report the old times.
    U.Bind(":occurrence_start", FormatLocalDateTimeText(TLocalDateTime::FromDayMinute(NewDate, NewStart)));
    U.Bind(":occurrence_end", FormatLocalDateTimeText(TLocalDateTime::FromDayMinute(NewDate, NewEnd)));
    U.Bind(":id", Event.Id);
    U.Bind(":calendar_id", Event.CalendarId);
    U.Execute();
    Tx.Commit();
}

// Returns false for an invalid title or time, and for a calendar that is unknown or not marked
// is_sample. Failing to make an identifier raises instead. EventId stays empty unless the event
// was stored.
bool TComboCalendarStore::CreateLocalEvent(const std::string& CalendarId, const std::string& Title,
                                           TDayNumber EventDate, int32_t StartMinute, int32_t EndMinute,
                                           std::string& EventId)
{
    EventId.clear();
    if (!ValidLocalEvent(Title, StartMinute, EndMinute))
        return false;
    const std::string Id = NewIdentifier(LocalEventIdPrefix, EventIdentifierFailedMessage);
    TSqlTransaction Tx(Db_);
    // Selecting from calendars makes the check and the insert a single step: if no calendar has
    // this id with is_sample=1, there is no source row and nothing is inserted.
    TSqlStatement I(Db_, "INSERT INTO events(id,calendar_id,event_date,start_minute,end_minute,title) SELECT "
                         ":id,id,:event_date,:start_minute,:end_minute,:title FROM calendars WHERE id=:calendar_id "
                         "AND is_sample=1");
    I.Bind(":id", Id);
    I.Bind(":event_date", FormatDayText(EventDate));
    I.Bind(":start_minute", StartMinute);
    I.Bind(":end_minute", EndMinute);
    I.Bind(":title", TrimText(Title));
    I.Bind(":calendar_id", CalendarId);
    const bool Inserted = I.Execute() > 0;
    Tx.Commit();
    // The id is handed out only after the commit, so a caller cannot receive one for an event that
    // was rolled back.
    if (Inserted)
        EventId = Id;
    return Inserted;
}

// An empty CalendarId leaves the event in its calendar. Otherwise both the present calendar and
// the target must be marked is_sample, or no row matches and the result is false.
bool TComboCalendarStore::UpdateLocalEvent(const std::string& EventId, const std::string& Title, TDayNumber EventDate,
                                           int32_t StartMinute, int32_t EndMinute, const std::string& CalendarId)
{
    if (!ValidLocalEvent(Title, StartMinute, EndMinute))
        return false;
    TSqlTransaction Tx(Db_);
    TSqlStatement U(Db_, "UPDATE events SET "
                         "title=:title,event_date=:event_date,start_minute=:start_minute,end_minute=:end_minute, "
                         "calendar_id=CASE WHEN :calendar_id='' THEN calendar_id ELSE :calendar_id END WHERE id=:id "
                         "AND calendar_id IN (SELECT id FROM calendars WHERE is_sample=1) AND (:calendar_id='' OR "
                         ":calendar_id IN (SELECT id FROM calendars WHERE is_sample=1))");
    U.Bind(":title", TrimText(Title));
    U.Bind(":event_date", FormatDayText(EventDate));
    U.Bind(":start_minute", StartMinute);
    U.Bind(":end_minute", EndMinute);
    U.Bind(":calendar_id", CalendarId);
    U.Bind(":id", EventId);
    const bool Changed = U.Execute() > 0;
    Tx.Commit();
    return Changed;
}

// Gives false both for an unknown event and for one whose calendar is not marked is_sample; the
// two cases are not told apart.
bool TComboCalendarStore::DeleteLocalEvent(const std::string& EventId)
{
    TSqlTransaction Tx(Db_);
    TSqlStatement D(Db_,
                    "DELETE FROM events WHERE id=:id AND calendar_id IN (SELECT id FROM calendars WHERE is_sample=1)");
    D.Bind(":id", EventId);
    const bool Deleted = D.Execute() > 0;
    Tx.Commit();
    return Deleted;
}

// Keeps the stored length of the event and refuses a move that would run past midnight. Unlike
// MoveCachedRemoteEvent it takes the length from the row, not from the caller.
bool TComboCalendarStore::MoveLocalEvent(const std::string& EventId, TDayNumber NewDate, int32_t NewStart)
{
    if (NewStart < 0 || NewStart >= MinutesPerDay)
        return false;
    TSqlTransaction Tx(Db_);
    // SQL evaluates the right-hand sides with the row's old values, so end_minute still sees the
    // old start whatever the order of assignments. For 600 to 690 and a new start of 1350 the end
    // becomes 1440 and is allowed; a start of 1351 matches no row.
    TSqlStatement U(Db_, "UPDATE events SET event_date=:event_date, end_minute=:start_minute + (end_minute - "
                         "start_minute), start_minute=:start_minute WHERE id=:id AND calendar_id IN (SELECT id FROM "
                         "calendars WHERE is_sample=1) AND :start_minute + (end_minute - start_minute) <= 1440");
    U.Bind(":event_date", FormatDayText(NewDate));
    U.Bind(":start_minute", NewStart);
    U.Bind(":id", EventId);
    const bool Changed = U.Execute() > 0;
    Tx.Commit();
    return Changed;
}

// Adds new calendars of an account and changes the visibility of its calendars as one unit. Either
// list may be empty, but not both.
void TComboCalendarStore::ApplyRemoteCalendarSelection(const std::string& AccountId, const std::string& Username,
                                                       const TNewRemoteCalendars& NewCalendars,
                                                       const TCalendarVisibilities& Visibility)
{
    if (AccountId.empty() || Username.empty() || (NewCalendars.empty() && Visibility.empty()))
        throw ELumivaneError(InvalidCalendarAccountMessage);
    // The whole list is checked before the transaction opens, so an incomplete entry is refused
    // before anything is written.
    for (const TNewRemoteCalendar& C : NewCalendars)
        if (C.Id.empty() || C.Name.empty() || C.URL.empty())
            throw ELumivaneError(InvalidCalendarAccountMessage);

    TSqlTransaction Tx(Db_);
    if (!NewCalendars.empty()) {
        TSqlStatement AddCalendar(Db_, "INSERT INTO calendars(id,name,color,visible,is_sample) "
                                       "VALUES(:id,:name,'#3488d8',1,0)");
        TSqlStatement Register(Db_, "INSERT INTO "
                                    "remote_calendars(calendar_id,account_id,url,username,invitation_support,caldav_"
                                    "provider) VALUES(:id,:account,:url,:username,:support,:provider)");
        // Each calendar gets two rows under the same id: one in calendars for display, starting
        // visible with a default color, and one in remote_calendars for the connection.
        for (const TNewRemoteCalendar& C : NewCalendars) {
            AddCalendar.Reset();
            AddCalendar.Bind(":id", C.Id);
            AddCalendar.Bind(":name", C.Name);
            AddCalendar.Execute();
            Register.Reset();
            Register.Bind(":id", C.Id);
            Register.Bind(":account", AccountId);
            Register.Bind(":url", C.URL);
            Register.Bind(":username", Username);
            // Stored as a plain number and turned back by RemoteCalendars, so renumbering the enum
            // values would change the meaning of rows already stored.
            Register.Bind(":support", static_cast<int64_t>(C.InvitationSupport));
            Register.Bind(":provider", static_cast<int64_t>(C.CalDAVProvider));
            Register.Execute();
        }
    }
    if (!Visibility.empty()) {
        // Runs after the inserts, so the list may also name a calendar added by this same call.
        // The account condition keeps a selection for one account from changing calendars of
        // another.
        TSqlStatement U(Db_, "UPDATE calendars SET visible=:visible WHERE id=:id AND id IN (SELECT calendar_id FROM "
                             "remote_calendars WHERE account_id=:account)");
        for (const TCalendarVisibility& Change : Visibility) {
            U.Reset();
            U.Bind(":visible", Change.Visible);
            U.Bind(":id", Change.Id);
            U.Bind(":account", AccountId);
            // An id outside this account updates no row. Raising here also takes back the
            // calendars added above.
            if (U.Execute() != 1)
                throw ELumivaneError(SelectionMismatchMessage);
        }
    }
    Tx.Commit();
}

void TComboCalendarStore::AddRemoteCalendars(const std::string& AccountId, const std::string& Username,
                                             const TNewRemoteCalendars& NewCalendars)
{
    // With no visibility changes to apply, an empty NewCalendars raises the invalid account error
    // instead of doing nothing.
    ApplyRemoteCalendarSelection(AccountId, Username, NewCalendars, {});
}

TRemoteCalendars TComboCalendarStore::RemoteCalendars()
{
    TSqlStatement Q(Db_, "SELECT calendar_id,account_id,url,username,invitation_support,caldav_provider FROM "
                         "remote_calendars ORDER BY calendar_id");
    TRemoteCalendars Result;
    while (Q.Step())
        Result.push_back({Q.ColumnText(0), Q.ColumnText(1), Q.ColumnText(2), Q.ColumnText(3),
                          InvitationSupportFromOrdinal(Q.ColumnInt(4)), CalDAVProviderKindFromOrdinal(Q.ColumnInt(5))});
    return Result;
}

// Deletes cached rows older than Cutoff except those from ProtectedStart up to, but not including,
// ProtectedEnd. With a cutoff of day 100 and days 40 to 60 protected, days before 40 and days 60
// to 99 go. An empty protected range shields nothing. Returns the number of deleted rows.
int32_t TComboCalendarStore::PruneRemoteCache(TDayNumber Cutoff, TDayNumber ProtectedStart, TDayNumber ProtectedEnd)
{
    TSqlTransaction Tx(Db_);
    TSqlStatement D(Db_, "DELETE FROM remote_occurrences WHERE event_date < :cutoff AND (event_date < "
                         ":protected_start OR event_date >= :protected_end)");
    D.Bind(":cutoff", FormatDayText(Cutoff));
    D.Bind(":protected_start", FormatDayText(ProtectedStart));
    D.Bind(":protected_end", FormatDayText(ProtectedEnd));
    const int64_t Deleted = D.Execute();
    Tx.Commit();
    return static_cast<int32_t>(std::min<int64_t>(Deleted, INT32_MAX));
}

// Replaces the calendar's cached rows in the range, end day excluded. Planning comes before the
// transaction, so input that is refused raises while the old rows are still untouched.
void TComboCalendarStore::ReplaceRemoteOccurrences(const std::string& CalendarId, TDayNumber RangeStart,
                                                   TDayNumber RangeEnd, const TCalendarOccurrences& Occurrences)
{
    const TOccurrenceRowsPlan Plan = PlanRemoteOccurrences(CalendarId, RangeStart, RangeEnd, Occurrences);
    TSqlTransaction Tx(Db_);
    WriteRemoteOccurrences(CalendarId, RangeStart, RangeEnd, Plan);
    Tx.Commit();
}

// The result has one text per item, at the same index: empty if the calendar was written,
// otherwise the reason it was refused.
std::vector<std::string> TComboCalendarStore::ReplaceRemoteOccurrencesOfCalendars(
    TDayNumber RangeStart, TDayNumber RangeEnd, const std::vector<TRemoteReplacement>& Items)
{
    // Everything that can refuse a calendar's occurrences is worked out before anything is
    // written, so a refused calendar keeps its rows while the others are written in the one
    // transaction; a failure while writing rolls the whole merge back and raises.
    std::vector<std::string> Failures(Items.size());
    // The plans point into the occurrences held by Items, which must stay unchanged until the
    // writing is done.
    std::vector<TOccurrenceRowsPlan> Plans(Items.size());
    for (size_t I = 0; I < Items.size(); ++I) {
        try {
            // A throw skips the assignment, leaving this plan empty. The failure text must
            // therefore be consulted before writing, since writing an empty plan would clear the
            // calendar's range.
            Plans[I] = PlanRemoteOccurrences(Items[I].CalendarId, RangeStart, RangeEnd, Items[I].Occurrences);
        } catch (const std::exception& E) {
            Failures[I] = E.what();
        }
    }
    TSqlTransaction Tx(Db_);
    for (size_t I = 0; I < Items.size(); ++I)
        if (Failures[I].empty())
            WriteRemoteOccurrences(Items[I].CalendarId, RangeStart, RangeEnd, Plans[I]);
    Tx.Commit();
    return Failures;
}

// Turns occurrences into one row per day they touch, cut to the range, without using the database.
// The plan keeps pointers to the occurrences, so the caller's list must outlive it.
TComboCalendarStore::TOccurrenceRowsPlan TComboCalendarStore::PlanRemoteOccurrences(
    const std::string& CalendarId, TDayNumber RangeStart, TDayNumber RangeEnd, const TCalendarOccurrences& Occurrences)
{
    if (CalendarId.empty() || RangeEnd <= RangeStart)
        throw ELumivaneError(InvalidRefreshRangeMessage);
    // The day texts of the range, made once.
    std::vector<std::string> DayTexts;
    // Reserves one text per day but at most 4000, so a huge range does not claim memory up front.
    // The resulting capacity also serves as the limit of the cache below.
    DayTexts.reserve(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(RangeEnd) - RangeStart, 4000)));
    const auto DayText = [&](TDayNumber Day) {
        // Callers pass days from RangeStart on, so the difference is not negative and the
        // conversion cannot wrap.
        const size_t Index = static_cast<size_t>(Day - RangeStart);
        // Fills the cache up to the day asked for: a first request for RangeStart + 3 makes four
        // texts. Days beyond the capacity are formatted on each request.
        if (Index < DayTexts.capacity()) {
            while (DayTexts.size() <= Index)
                DayTexts.push_back(FormatDayText(RangeStart + static_cast<TDayNumber>(DayTexts.size())));
            return DayTexts[Index];
        }
        return FormatDayText(Day);
    };
    TBracedGuidSource Guids;
    std::string Guid;
    TOccurrenceRowsPlan Plan;
    Plan.reserve(Occurrences.size());
    for (const TCalendarOccurrence& O : Occurrences) {
        const TLocalDateTime StartTime = O.StartLocal;
        TLocalDateTime EndTime = O.EndLocal;
        // An occurrence with no length, or one that ends before it starts, is given one minute so
        // that it still yields a row.
        if (EndTime <= StartTime)
            EndTime = TLocalDateTime{StartTime.Seconds + 60};
        // Formatting first also refuses times outside the years 1 to 9999 before any day arithmetic.
        TOccurrenceRows Rows{&O, FormatLocalDateTimeText(StartTime), FormatLocalDateTimeText(EndTime), {}};
        const TDayNumber StartDay = StartTime.Day();
        const TDayNumber EndDay = EndTime.Day();
        // An occurrence that ends at midnight does not touch the next day.
        const TDayNumber FirstDay = std::max(StartDay, RangeStart);
        // Monday 22:00 to Wednesday 00:00 has Wednesday as EndDay but Tuesday as LastDay. RangeEnd
        // is exclusive, hence the day before it as the upper bound.
        const TDayNumber LastDay = std::min(EndTime.SecondOfDay() == 0 ? EndDay - 1 : EndDay, RangeEnd - 1);
        // Nothing of the occurrence falls inside the range, so it gets no entry in the plan.
        if (FirstDay > LastDay)
            continue;
        for (TDayNumber Day = FirstDay; Day <= LastDay; ++Day) {
            // Middle days run from 0 to the end of the day. Monday 22:00 to Wednesday 00:00 gives
            // 1320 to 1440 on Monday and 0 to 1440 on Tuesday. The comparison uses the real start
            // day, so an occurrence that began before the range starts at 0 on its first row.
            const int32_t StartMinute = Day == StartDay ? StartTime.MinuteOfDay() : 0;
            int32_t EndMinute = Day == EndDay ? EndTime.MinuteOfDay() : MinutesPerDay;
            // Dropping the seconds can make both minutes equal: 10:00:10 to 10:00:40 gives 600 and
            // 600, stored as 600 to 601, so each row keeps a positive length.
            if (EndMinute <= StartMinute)
                EndMinute = StartMinute + 1;
            // Each day's row needs its own id. Failing to get one abandons the whole plan, so a
            // calendar is not stored with some of its days absent.
            if (!Guids.Next(Guid))
                throw ELumivaneError(CacheIdentifierFailedMessage);
            Rows.Days.push_back({std::string(RemoteOccurrenceIdPrefix) + Guid, DayText(Day), StartMinute, EndMinute});
        }
        Plan.push_back(std::move(Rows));
    }
    return Plan;
}

// Opens no transaction itself; the caller must hold one, or a failure after the delete would lose
// the old rows. An empty plan just clears the range.
void TComboCalendarStore::WriteRemoteOccurrences(const std::string& CalendarId, TDayNumber RangeStart,
                                                 TDayNumber RangeEnd, const TOccurrenceRowsPlan& Plan)
{
    {
        // Clears exactly the days that the plan covers. Rows of the same calendar outside the
        // range stay, even if they belong to an occurrence that reaches into it.
        TSqlStatement D(Db_, "DELETE FROM remote_occurrences WHERE calendar_id=:id AND event_date>=:first AND "
                             "event_date<:last");
        D.Bind(":id", CalendarId);
        D.Bind(":first", FormatDayText(RangeStart));
        D.Bind(":last", FormatDayText(RangeEnd));
        D.Execute();
    }
    TSqlStatement I(Db_, InsertOccurrenceRow);
    // Bound once for all rows. This relies on Reset keeping the bound values, as do the shared
    // texts bound per occurrence below.
    I.Bind(":calendar", CalendarId);
    for (const TOccurrenceRows& Rows : Plan) {
        const TCalendarOccurrence& O = *Rows.Occurrence;
        // The texts every day's row of this occurrence shares; the occurrence and the plan
        // outlive the statement's use of them, so they are bound without a copy.
        I.BindUncopied(":title", O.Title);
        I.Bind(":all_day", O.AllDay);
        I.BindUncopied(":description", O.Description);
        I.BindUncopied(":location", O.Location);
        I.BindUncopied(":html_description", O.HTMLDescription);
        I.BindUncopied(":participants", O.Participants);
        I.BindUncopied(":response_status", O.ResponseStatus);
        I.BindUncopied(":resource_url", O.ResourceURL);
        I.BindUncopied(":reminders", O.Reminders);
        I.BindUncopied(":web_url", O.WebURL);
        I.BindUncopied(":meeting_url", O.MeetingURL);
        I.BindUncopied(":conference_details", O.ConferenceDetails);
        I.BindUncopied(":event_status", O.EventStatus);
        I.BindUncopied(":attachments", O.Attachments);
        I.BindUncopied(":original_time_zone", O.OriginalTimeZone);
        I.BindUncopied(":occurrence_start", Rows.StartText);
        I.BindUncopied(":occurrence_end", Rows.EndText);
        I.BindUncopied(":series_id", O.SeriesId);
        I.BindUncopied(":recurrence_id", O.RecurrenceId);
        // Bound anew for each occurrence, with an empty text for false, so that the value of the
        // previous occurrence does not carry over.
        I.Bind(":recurring", O.Recurring ? "1" : "");
        for (const TOccurrenceDayRow& Day : Rows.Days) {
            // Makes the statement ready to run again; only the four values that differ between the
            // days of an occurrence are bound after it.
            I.Reset();
            I.BindUncopied(":id", Day.Id);
            I.BindUncopied(":date", Day.Date);
            I.Bind(":start", Day.StartMinute);
            I.Bind(":end", Day.EndMinute);
            I.Execute();
        }
    }
}

// Removes a connected calendar with its cached rows and reports its account, and whether that was
// the account's last calendar. Returns false if the id is not registered.
bool TComboCalendarStore::RemoveRemoteCalendar(const std::string& CalendarId, std::string& AccountId,
                                               bool& LastForAccount)
{
    // Cleared first so that a false result never leaves values from an earlier call in the
    // outputs.
    AccountId.clear();
    LastForAccount = false;
    TSqlTransaction Tx(Db_);
    std::string Account;
    {
        TSqlStatement Q(Db_, "SELECT account_id FROM remote_calendars WHERE calendar_id=:id");
        Q.Bind(":id", CalendarId);
        if (!Q.Step())
            return false; // the transaction rolls back having changed nothing
        // Read before the deletes, because the row that links the calendar to its account is about
        // to go. It is kept in a local variable until the commit has succeeded.
        Account = Q.ColumnText(0);
    }
    // The rows that refer to the calendar go before the calendar itself. The is_sample=0 condition
    // keeps the last statement from removing a sample calendar.
    for (const char* Sql : {"DELETE FROM remote_occurrences WHERE calendar_id=:id",
                            "DELETE FROM remote_calendars WHERE calendar_id=:id",
                            "DELETE FROM calendars WHERE id=:id AND is_sample=0"}) {
        TSqlStatement D(Db_, Sql);
        D.Bind(":id", CalendarId);
        D.Execute();
    }
    int64_t Remaining = 0;
    {
        // Counted after the delete and in the same transaction, so the removed calendar is no
        // longer included. For an account with two calendars the first removal finds 1 left and
        // the second finds 0, which sets LastForAccount.
        TSqlStatement Q(Db_, "SELECT COUNT(*) AS n FROM remote_calendars WHERE account_id=:id");
        Q.Bind(":id", Account);
        if (Q.Step())
            Remaining = Q.ColumnInt(0);
    }
    Tx.Commit();
    AccountId = Account;
    LastForAccount = Remaining == 0;
    return true;
}

// An event in progress still counts as upcoming; one that ends exactly at AtTime does not.
bool AgendaEventIsUpcoming(const TComboEvent& Event, TLocalDateTime AtTime)
{
    return AtTime < Event.OccurrenceEnd;
}

TDayNumber MondayOfWeek(TLocalDateTime AValue)
{
    const TDayNumber Day = AValue.Day();
    // DayOfWeek gives 0 for Sunday, which is moved to 7 so that Sunday closes the week. Wednesday,
    // 3, goes back two days and Sunday goes back six; with 0 it would land on the following
    // Monday.
    const int32_t IsoWeekday = DayOfWeek(Day) == 0 ? 7 : DayOfWeek(Day);
    return Day - (IsoWeekday - 1);
}

namespace {

// CalendarsToHide over any list of counted items: CalendarOf(I) names the calendar of item I
// and CountOf(I) how many events it stands for.
template <typename CalendarOfItem, typename CountOfItem>
TCalendarVisibilities HideQuietest(const TComboCalendarInfos& Calendars, size_t Items, CalendarOfItem CalendarOf,
                                   CountOfItem CountOf, int32_t MaxVisible)
{
    // A negative limit is treated as 0, which hides all visible calendars; converted directly to
    // size_t it would become a huge number and hide none.
    const size_t Keep = static_cast<size_t>(std::max(MaxVisible, 0));
    // Holds indexes into Calendars. Count and Kept below run parallel to this list, not to
    // Calendars.
    std::vector<size_t> Visible;
    for (size_t I = 0; I < Calendars.size(); ++I)
        if (Calendars[I].Visible)
            Visible.push_back(I);
    if (Visible.size() <= Keep)
        return {};

    // Summed in 64 bits, because many 32-bit day counts can add up to more than 32 bits hold.
    // Items of calendars that are already hidden match nothing and are ignored.
    std::vector<int64_t> Count(Visible.size(), 0);
    for (size_t Item = 0; Item < Items; ++Item) {
        const std::string& Id = CalendarOf(Item);
        for (size_t V = 0; V < Visible.size(); ++V)
            if (Calendars[Visible[V]].Id == Id) {
                Count[V] += CountOf(Item);
                break;
            }
    }

    std::vector<bool> Kept(Visible.size(), false);
    // Each round keeps the busiest calendar not yet kept. The strict comparison lets the earlier
    // one in the list win a tie: with counts 3, 5, 5 and room for one, the second calendar stays
    // and the first and third are hidden.
    for (size_t Round = 0; Round < Keep; ++Round) {
        size_t Best = Visible.size();
        for (size_t V = 0; V < Visible.size(); ++V)
            if (!Kept[V] && (Best == Visible.size() || Count[V] > Count[Best]))
                Best = V;
        if (Best == Visible.size())
            break;
        Kept[Best] = true;
    }

    // Holds just the calendars to switch off, in list order, in the form that
    // SetCalendarVisibilities accepts.
    TCalendarVisibilities Result;
    for (size_t V = 0; V < Visible.size(); ++V)
        if (!Kept[V])
            Result.push_back({Calendars[Visible[V]].Id, false});
    return Result;
}

} // namespace

// Each event weighs 1, so an occurrence spread over three days, with a row for each, counts three
// times.
TCalendarVisibilities CalendarsToHide(const TComboCalendarInfos& Calendars, const TComboEvents& Events,
                                      int32_t MaxVisible)
{
    return HideQuietest(
        Calendars, Events.size(), [&](size_t I) -> const std::string& { return Events[I].CalendarId; },
        [](size_t) { return int64_t{1}; }, MaxVisible);
}

// Gives the same choice from the totals of EventCountsForRange, with no need to load the events
// themselves.
TCalendarVisibilities CalendarsToHide(const TComboCalendarInfos& Calendars, const TCalendarDayCounts& Counts,
                                      int32_t MaxVisible)
{
    return HideQuietest(
        Calendars, Counts.size(), [&](size_t I) -> const std::string& { return Counts[I].CalendarId; },
        [&](size_t I) { return int64_t{Counts[I].Count}; }, MaxVisible);
}
