/*
 * Turns stored texts back into days and date-times and tells a calendar's provider from its id
 * prefix. Both parsers check the length and separators first, then read the digits at fixed
 * positions and leave impossible dates to TryEncodeDayNumber. They differ in how they report bad
 * text: one returns false, the other raises.
 */
#include "uComboCalendarRecords.h"

#include "uLumivaneError.h"

namespace {

// The decimal value of Text when every character is an ASCII digit, else Fallback.
int32_t DecimalOr(std::string_view Text, int32_t Fallback)
{
    if (Text.empty())
        return Fallback;
    int32_t Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9')
            return Fallback;
        // There is no overflow check: the callers pass at most four characters, so the value stays
        // below 10000.
        Value = Value * 10 + (C - '0');
    }
    return Value;
}

} // namespace

bool ParseCachedLocalDateTime(std::string_view Text, TLocalDateTime& Value)
{
    if (Text.size() != 19 || Text[4] != '-' || Text[7] != '-' || Text[10] != 'T' || Text[13] != ':' ||
        Text[16] != ':')
        return false;
    // A part that is not a number makes the value invalid: 0 for a date part, 99 for a time part.
    const int32_t Year = DecimalOr(Text.substr(0, 4), 0);
    const int32_t Month = DecimalOr(Text.substr(5, 2), 0);
    const int32_t Day = DecimalOr(Text.substr(8, 2), 0);
    const int32_t Hour = DecimalOr(Text.substr(11, 2), 99);
    const int32_t Minute = DecimalOr(Text.substr(14, 2), 99);
    const int32_t Second = DecimalOr(Text.substr(17, 2), 99);
    TDayNumber DayNumber = 0;
    if (!TryEncodeDayNumber(Year, Month, Day, DayNumber))
        return false;
    // Upper bounds are enough, because DecimalOr accepts no sign and so never gives a negative
    // number. A second of 60 is refused.
    if (Hour > 23 || Minute > 59 || Second > 59)
        return false;
    // Seconds since midnight: 09:30:15 gives 32400 + 1800 + 15 = 34215.
    Value = TLocalDateTime::FromDay(DayNumber, Hour * 3600 + Minute * 60 + Second);
    return true;
}

TDayNumber ParseStoredDayText(std::string_view Text)
{
    TDayNumber Result = 0;
    // The length test has to come first, as it makes the fixed positions after it valid to read.
    if (Text.size() != 10 || Text[4] != '-' || Text[7] != '-' ||
        !TryEncodeDayNumber(DecimalOr(Text.substr(0, 4), 0), DecimalOr(Text.substr(5, 2), 0),
                            DecimalOr(Text.substr(8, 2), 0), Result))
        throw ELumivaneError("A cached calendar day is not a valid date.");
    return Result;
}

void FillDayMinuteOccurrenceTimes(TComboEvent& Event)
{
    // Overwrites both times with this day's slice, so for an event of several days they no longer
    // span the whole occurrence.
    Event.OccurrenceStart = TLocalDateTime::FromDayMinute(Event.EventDate, Event.StartMinute);
    Event.OccurrenceEnd = TLocalDateTime::FromDayMinute(Event.EventDate, Event.EndMinute);
}

bool IsGoogleCalendar(std::string_view Id)
{
    return Id.starts_with(GoogleCalendarIdPrefix);
}

bool IsMicrosoftWorkCalendar(std::string_view Id)
{
    return Id.starts_with(MicrosoftWorkCalendarIdPrefix);
}

bool IsMicrosoftCalendar(std::string_view Id)
{
    // Work calendars count here too; a caller that treats them differently has to ask
    // IsMicrosoftWorkCalendar as well.
    return IsMicrosoftWorkCalendar(Id) || Id.starts_with(MicrosoftPersonalCalendarIdPrefix);
}
