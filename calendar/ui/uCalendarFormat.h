#pragma once
// The calendar's date and time texts. Month and day names come from the default locale (the
// system's unless a test pins another); "am"/"pm" are always those letters.
#include "uCalendarLayout.h"

#include <QString>

QString FormatMonthDay(TDayNumber Day);        // "mmm d": May 17
QString FormatMonthDayYear(TDayNumber Day);    // "mmm d, yyyy": May 17, 2026
QString FormatMonthYear(TDayNumber Day);       // "mmmm yyyy": May 2026
QString FormatShortMonthYear(TDayNumber Day);  // "mmm yyyy"
QString FormatMonthName(TDayNumber Day);       // "mmmm"
QString FormatWeekday(TDayNumber Day);         // "ddd": Sun
QString FormatWeekdayMonthDay(TDayNumber Day); // "ddd, mmm d"
QString FormatDayNumber(TDayNumber Day);       // "d"
QString FormatLongDate(TDayNumber Day);        // "dddd, mmmm d, yyyy": Sunday, May 17, 2026

// An hour of the grid, lower case without blanks: 0 gives "12am", 13 "1pm".
QString FormatHourLabel(int32_t Hour);
// "hh:nn am/pm" lower-cased: "09:30 am", "12:00 pm".
QString FormatClock12(int32_t Minute);
// "h:nn am/pm": "9:05 am", "12:00 pm".
QString FormatClockShort(int32_t Minute);
// "%.2d:%.2d" (24-hour).
QString FormatClock24(int32_t Minute);

// The toolbar title of a range: "mmm yyyy" for the month view, "mmm d, yyyy" for one day,
// else "mmm d – mmm d, yyyy" of the first and the last day.
QString CalendarTitle(TCalendarViewMode Mode, TDayNumber RangeStart, TDayNumber RangeEnd);
