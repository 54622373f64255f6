#pragma once
// The calendar store: the only reader and writer of "combo-calendar.sqlite3". Every write is
// one transaction committed before the method returns; a failing write leaves nothing of itself
// behind. Used on one thread (the user-interface thread) only.
#include "uCalendarOccurrence.h"
#include "uComboCalendarRecords.h"
#include "uPortableTime.h"
#include "uSqlite.h"

#include <cstdint>
#include <string>
#include <vector>

class TComboCalendarStore {
public:
    // Opens (or creates) the database and brings it up to date; NowUnix dates the clean-up of
    // old reminder deliveries. Any failure raises out of the constructor.
    explicit TComboCalendarStore(const std::string& FileName, int64_t NowUnix = LumivaneCurrentTime());
    TComboCalendarStore(const TComboCalendarStore&) = delete;
    TComboCalendarStore& operator=(const TComboCalendarStore&) = delete;

    // Calendars.
    TComboCalendarInfos Calendars();
    void SetCalendarVisible(const std::string& CalendarId, bool AVisible);
    // All or nothing: every change must find its calendar.
    void SetCalendarVisibilities(const TCalendarVisibilities& Changes);
    void SetCalendarColor(const std::string& CalendarId, const std::string& AColor);
    void SetCalendarName(const std::string& CalendarId, const std::string& AName);

    // Events of the days [day of RangeStart, day of RangeEnd), by day and start minute.
    TComboEvents EventsForRange(TLocalDateTime RangeStart, TLocalDateTime RangeEnd, bool VisibleOnly,
                                bool RemindersOnly);
    // How many events each calendar has on each day of [RangeStart, RangeEnd), by day and
    // calendar id: what a view shows of days whose events it does not all draw. Reads the date
    // indexes only.
    TCalendarDayCounts EventCountsForRange(TDayNumber RangeStart, TDayNumber RangeEnd, bool VisibleOnly);
    // The first Limit events (by start minute) of each day of [RangeStart, RangeEnd), of each
    // calendar of the day when PerCalendar; by day and start minute, as EventsForRange gives them.
    TComboEvents FirstEventsOfDays(TDayNumber RangeStart, TDayNumber RangeEnd, bool VisibleOnly, int32_t Limit,
                                   bool PerCalendar);
    // True when this delivery has been recorded.
    bool ReminderDelivered(const std::string& CalendarId, const std::string& ResourceURL,
                           const std::string& OccurrenceStart, const std::string& ReminderKey, int64_t DueUnix);
    // True only the first time this delivery is recorded.
    bool MarkReminderDelivered(const std::string& CalendarId, const std::string& ResourceURL,
                               const std::string& OccurrenceStart, const std::string& ReminderKey, int64_t DueUnix);
    // Shows a move the provider accepted before the next sync brings it.
    void MoveCachedRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart);

    // Local events; false (nothing written) on invalid values or without a local calendar.
    bool CreateLocalEvent(const std::string& CalendarId, const std::string& Title, TDayNumber EventDate,
                          int32_t StartMinute, int32_t EndMinute, std::string& EventId);
    // An empty CalendarId keeps the event's calendar; another one must be local too.
    bool UpdateLocalEvent(const std::string& EventId, const std::string& Title, TDayNumber EventDate,
                          int32_t StartMinute, int32_t EndMinute, const std::string& CalendarId);
    bool DeleteLocalEvent(const std::string& EventId);
    bool MoveLocalEvent(const std::string& EventId, TDayNumber NewDate, int32_t NewStart);

    // Connected calendars.
    void ApplyRemoteCalendarSelection(const std::string& AccountId, const std::string& Username,
                                      const TNewRemoteCalendars& NewCalendars,
                                      const TCalendarVisibilities& Visibility);
    void AddRemoteCalendars(const std::string& AccountId, const std::string& Username,
                            const TNewRemoteCalendars& NewCalendars);
    TRemoteCalendars RemoteCalendars();
    // Deletes cached rows before Cutoff outside [ProtectedStart, ProtectedEnd); the rows deleted.
    int32_t PruneRemoteCache(TDayNumber Cutoff, TDayNumber ProtectedStart, TDayNumber ProtectedEnd);
    // Replaces one calendar's cached rows of the days [RangeStart, RangeEnd) with Occurrences.
    void ReplaceRemoteOccurrences(const std::string& CalendarId, TDayNumber RangeStart, TDayNumber RangeEnd,
                                  const TCalendarOccurrences& Occurrences);
    bool RemoveRemoteCalendar(const std::string& CalendarId, std::string& AccountId, bool& LastForAccount);

    // The replacement of several calendars' rows for one range of days, as a sync merge hands
    // them over: each calendar's replacement is all or nothing (one that is refused keeps its
    // old rows and the others go on), and the whole merge is committed once. Returns one text
    // per item, in order: empty when replaced, else the message of its refusal. A failure of
    // the database itself raises, and then nothing of the merge is written.
    struct TRemoteReplacement {
        const std::string& CalendarId;
        const TCalendarOccurrences& Occurrences;
    };
    std::vector<std::string> ReplaceRemoteOccurrencesOfCalendars(TDayNumber RangeStart, TDayNumber RangeEnd,
                                                                 const std::vector<TRemoteReplacement>& Items);

private:
    // One replacement's rows worked out before anything is written: every check that can
    // refuse the occurrences runs here.
    struct TOccurrenceDayRow {
        std::string Id;
        std::string Date;
        int32_t StartMinute = 0;
        int32_t EndMinute = 0;
    };
    struct TOccurrenceRows {
        const TCalendarOccurrence* Occurrence = nullptr;
        std::string StartText;
        std::string EndText;
        std::vector<TOccurrenceDayRow> Days;
    };
    using TOccurrenceRowsPlan = std::vector<TOccurrenceRows>;
    static TOccurrenceRowsPlan PlanRemoteOccurrences(const std::string& CalendarId, TDayNumber RangeStart,
                                                     TDayNumber RangeEnd, const TCalendarOccurrences& Occurrences);
    // The planned rows of one replacement, inside the caller's transaction.
    void WriteRemoteOccurrences(const std::string& CalendarId, TDayNumber RangeStart, TDayNumber RangeEnd,
                                const TOccurrenceRowsPlan& Plan);

    TSqlConnection Db_;
};

// The messages the store raises.
inline constexpr const char* CalendarNotFoundMessage = "A calendar could not be found.";
inline constexpr const char* InvalidCalendarColorMessage = "Invalid calendar color";
inline constexpr const char* EnterCalendarNameMessage = "Enter a calendar name.";
inline constexpr const char* EventIdentifierFailedMessage = "Unable to create an event identifier.";
inline constexpr const char* InvalidCalendarAccountMessage = "Invalid calendar account details.";
inline constexpr const char* SelectionMismatchMessage = "The calendar selection no longer matches this account.";
inline constexpr const char* InvalidRefreshRangeMessage = "Invalid calendar refresh range.";
inline constexpr const char* CacheIdentifierFailedMessage = "Unable to create a calendar cache identifier.";

// The range query of EventsForRange, with the parameters :visible_only, :reminders_only,
// :first_date and :end_date; one row per event, by day and start minute.
extern const char* const ComboCalendarRangeQuery;

// The agenda keeps an event only while it is not over at AtTime.
bool AgendaEventIsUpcoming(const TComboEvent& Event, TLocalDateTime AtTime);

// The Monday of the ISO week of AValue's day.
TDayNumber MondayOfWeek(TLocalDateTime AValue);

// Which visible calendars to hide so that at most MaxVisible stay: the busiest stay (the
// earlier in the list on a tie); the rest come back in list order with Visible false.
TCalendarVisibilities CalendarsToHide(const TComboCalendarInfos& Calendars, const TComboEvents& Events,
                                      int32_t MaxVisible);
// The same from counted events, each count added to the first visible calendar of its id.
TCalendarVisibilities CalendarsToHide(const TComboCalendarInfos& Calendars, const TCalendarDayCounts& Counts,
                                      int32_t MaxVisible);
