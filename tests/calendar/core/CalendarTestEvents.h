#pragma once
// One displayed event of a day, as the calendar's geometry tests build them.
#include "uComboCalendarRecords.h"

#include <string>

inline TComboEvent DayEvent(TDayNumber Day, int Start, int End, const std::string& Calendar = "c1", bool AllDay = false)
{
    TComboEvent E;
    E.CalendarId = Calendar;
    E.EventDate = Day;
    E.StartMinute = Start;
    E.EndMinute = End;
    E.IsAllDay = AllDay;
    FillDayMinuteOccurrenceTimes(E);
    return E;
}
