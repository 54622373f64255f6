#pragma once
// The repeat rule of a new event: its record, its checks and its two written forms, an
// iCalendar RRULE line and a Microsoft Graph recurrence object.
#include <cstdint>
#include <string>

#include "uCalendarDateTime.h"

// Ordinals equal the item positions of the editor's "Repeat" choice.
enum TRecurrenceFrequency : int32_t {
    rfNone = 0,
    rfDaily = 1,
    rfWeekdays = 2,
    rfWeekly = 3,
    rfMonthly = 4,
    rfYearly = 5,
};

// Ordinals equal the item positions of the editor's "Repeat ends" choice.
enum TRecurrenceEnd : int32_t {
    reNever = 0,
    reOnDate = 1,
    reAfterCount = 2,
};

struct TRecurrenceSpec {
    TRecurrenceFrequency Frequency = rfNone;
    int32_t Interval = 1;        // every Interval units, 1..999
    TRecurrenceEnd EndKind = reNever;
    TLocalDateTime EndDate;      // last day an occurrence may start on (reOnDate); day counts
    int32_t Count = 1;           // occurrences (reAfterCount), 1..9999
};

// Raises ELumivaneError with the user's sentence for a rule that cannot be written; rfNone
// needs no check. Only the day of StartDate and EndDate counts.
void ValidateRecurrence(const TRecurrenceSpec& Rule, TLocalDateTime StartDate);

// "RRULE:FREQ=...;INTERVAL=n[;BYDAY=MO,TU,WE,TH,FR][;UNTIL=UntilUTC|;COUNT=n]", empty for
// rfNone. UntilUTC is the UTC stamp of the end (reOnDate only). Raises on a bad rule.
std::string RecurrenceICalRule(const TRecurrenceSpec& Rule, TLocalDateTime StartDate,
                               const std::string& UntilUTC);

// The Graph recurrence object ("pattern", then "range") as compact JSON, empty for rfNone.
// Raises on a bad rule or an empty WindowsTimeZone.
std::string RecurrenceMicrosoftJSON(const TRecurrenceSpec& Rule, TLocalDateTime StartDate,
                                    const std::string& WindowsTimeZone);
