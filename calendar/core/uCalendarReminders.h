#pragma once
// Reminders of remote events: the record, the Reminders JSON text that travels with every
// occurrence (its writer and reader), the conversion of iCalendar alarms into it, the readable
// lines of the details dialog and the due time of one reminder.
//
// Reminders JSON: an array of objects with "method" (default "popup"), "related" ("start" or
// "end", default "start") and either "offset" (signed integer seconds, default 0) or
// "absolute" (a UTC time such as 2025-03-04T09:30:00Z). The empty text means the provider gave
// no reminder information; "[]" means the event has none.
#include <cstdint>
#include <string>
#include <vector>

#include "uCalendarDateTime.h"

struct TCalendarReminder {
    std::string Method = "popup";  // "popup", "email", "audio", "default" or another action
    std::string Related = "start"; // "start" or "end": the edge an offset counts from
    int64_t OffsetSeconds = 0;     // negative = before that edge
    TLocalDateTime AbsoluteUTC;    // UTC wall clock; valid when HasAbsolute
    bool HasAbsolute = false;      // fires at AbsoluteUTC instead of at an offset
};

using TCalendarReminders = std::vector<TCalendarReminder>;

// Longest duration a reminder may name: ten 365-day years.
inline constexpr int64_t MaxReminderDurationSeconds = 315360000;

// An iCalendar duration ("-PT15M", "P1W2D") as signed seconds; false for anything else, for a
// component above 10,000,000 and for a total above ten 365-day years.
bool ParseDuration(const std::string& Text, int64_t& Seconds);

// The basic UTC form "20250304T093000Z" (exactly 16 characters) as a UTC date-time.
bool ParseAbsoluteUTC(const std::string& Text, TLocalDateTime& Value);

// The Reminders JSON for the VALARM blocks of one event's iCalendar text; "[]" when no alarm
// gives an entry. Never raises for malformed alarms: they give no entry.
std::string ParseICalReminders(const std::string& ICal);

// The Reminders JSON text of a list: compact, members in the order of the format. Raises
// "Invalid date." for an absolute time outside the years 1 to 9999.
std::string CalendarRemindersJson(const TCalendarReminders& Reminders);

// The reminders of a Reminders JSON text; never raises (unreadable text gives none).
TCalendarReminders ReadCalendarReminders(const std::string& JSON);

// One readable line per reminder joined by CR LF, e.g. "15 minutes before the end · Email";
// "Not provided by the calendar" for an empty text, "None" when nothing is readable.
// Absolute times are shown in local time with the month names of the C library's locale.
std::string FormatCalendarReminders(const std::string& JSON);

// "1 day", "15 minutes": the count, a blank, the unit and "s" unless the count is 1.
std::string UnitCount(int64_t Count, const std::string& Name);

// The Unix second (UTC) at which the reminder is due for an occurrence with these local
// start and end times; -1 when it cannot be computed.
int64_t ReminderDueUnix(const TCalendarReminder& R, TLocalDateTime StartLocal,
                        TLocalDateTime EndLocal);
