/*
 * Turns day numbers, hours and minutes into the calendar's labels. The day functions decode the
 * number to a civil date and take month and weekday names from the default locale, while the order
 * of the parts and the punctuation are fixed here. The 12-hour functions first wrap their input
 * into one day; the 24-hour one does not.
 */
#include "uCalendarFormat.h"

#include <QLocale>

namespace {

QString ShortMonth(const TCivilDate& D)
{
    return QLocale().monthName(D.Month, QLocale::ShortFormat);
}

} // namespace

QString FormatMonthDay(TDayNumber Day)
{
    const TCivilDate D = DecodeDayNumber(Day);
    return ShortMonth(D) + QLatin1Char(' ') + QString::number(D.Day);
}

QString FormatMonthDayYear(TDayNumber Day)
{
    return FormatMonthDay(Day) + QStringLiteral(", ") + QString::number(DecodeDayNumber(Day).Year);
}

QString FormatMonthYear(TDayNumber Day)
{
    const TCivilDate D = DecodeDayNumber(Day);
    return QLocale().monthName(D.Month, QLocale::LongFormat) + QLatin1Char(' ') + QString::number(D.Year);
}

QString FormatShortMonthYear(TDayNumber Day)
{
    const TCivilDate D = DecodeDayNumber(Day);
    return ShortMonth(D) + QLatin1Char(' ') + QString::number(D.Year);
}

QString FormatMonthName(TDayNumber Day)
{
    return QLocale().monthName(DecodeDayNumber(Day).Month, QLocale::LongFormat);
}

QString FormatWeekday(TDayNumber Day)
{
    // QLocale counts Monday as 1 and Sunday as 7.
    const int Weekday = DayOfWeek(Day);
    return QLocale().dayName(Weekday == 0 ? 7 : Weekday, QLocale::ShortFormat);
}

QString FormatWeekdayMonthDay(TDayNumber Day)
{
    return FormatWeekday(Day) + QStringLiteral(", ") + FormatMonthDay(Day);
}

QString FormatDayNumber(TDayNumber Day)
{
    return QString::number(DecodeDayNumber(Day).Day);
}

QString FormatLongDate(TDayNumber Day)
{
    const int Weekday = DayOfWeek(Day);
    return QLocale().dayName(Weekday == 0 ? 7 : Weekday, QLocale::LongFormat) + QStringLiteral(", ") +
           FormatMonthName(Day) + QLatin1Char(' ') + FormatDayNumber(Day) + QStringLiteral(", ") +
           QString::number(DecodeDayNumber(Day).Year);
}

QString FormatHourLabel(int32_t Hour)
{
    // The remainder of a negative number is negative in C++, so 24 is added and the remainder
    // taken again: -1 becomes 23, "11pm", and 24 becomes 0, "12am".
    const int32_t H = ((Hour % 24) + 24) % 24;
    return QString::number(H % 12 == 0 ? 12 : H % 12) + (H < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString FormatClock12(int32_t Minute)
{
    // Wraps into one day in the same way: 1500 becomes 60, "01:00 am".
    const int32_t M = ((Minute % 1440) + 1440) % 1440;
    const int32_t H = M / 60;
    return QString::asprintf("%.2d:%.2d %s", H % 12 == 0 ? 12 : H % 12, M % 60, H < 12 ? "am" : "pm");
}

QString FormatClockShort(int32_t Minute)
{
    const int32_t M = ((Minute % 1440) + 1440) % 1440;
    const int32_t H = M / 60;
    return QString::asprintf("%d:%.2d %s", H % 12 == 0 ? 12 : H % 12, M % 60, H < 12 ? "am" : "pm");
}

QString FormatClock24(int32_t Minute)
{
    // Not wrapped, so 1440, the end of a day, reads "24:00" and not "00:00".
    return QString::asprintf("%.2d:%.2d", Minute / 60, Minute % 60);
}

QString CalendarTitle(TCalendarViewMode Mode, TDayNumber RangeStart, TDayNumber RangeEnd)
{
    // The name comes from RangeStart, so that day must lie in the month to be shown.
    if (Mode == cvMonth)
        return FormatShortMonthYear(RangeStart);
    if (RangeEnd - RangeStart <= 1)
        return FormatMonthDayYear(RangeStart);
    // RangeEnd is the day after the last one: May 17 to May 24, 2026 reads "May 17 – May 23,
    // 2026". Only the last day carries a year.
    return FormatMonthDay(RangeStart) + QString::fromUtf8(" \u2013 ") + FormatMonthDayYear(RangeEnd - 1);
}
