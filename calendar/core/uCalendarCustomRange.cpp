/*
 * Checks the typed range in two stages, first each text as a date and then the two days against
 * each other, and writes the results once everything has passed.
 */
#include "uCalendarCustomRange.h"

#include "uCalendarText.h"

bool ParseISODate(std::string_view Text, TDayNumber& Day)
{
    if (Text.size() != 10 || Text[4] != '-' || Text[7] != '-')
        return false;
    int32_t Year = 0, Month = 0, DayOfMonth = 0;
    if (!ParseDecimalDigits(Text.substr(0, 4), Year) || !ParseDecimalDigits(Text.substr(5, 2), Month) ||
        !ParseDecimalDigits(Text.substr(8, 2), DayOfMonth))
        return false;
    // 31 February passes these bounds and is refused by TryEncodeDayNumber below.
    if (Year < 1 || Year > 9998 || Month < 1 || Month > 12 || DayOfMonth < 1 || DayOfMonth > 31)
        return false;
    return TryEncodeDayNumber(Year, Month, DayOfMonth, Day);
}

bool ParseCustomRange(std::string_view StartText, std::string_view EndText, TDayNumber& Anchor, int32_t& CustomDays)
{
    TDayNumber Start = 0, End = 0;
    if (!ParseISODate(TrimText(StartText), Start) || !ParseISODate(TrimText(EndText), End))
        return false;
    // The difference is one less than the inclusive length: 2024-01-01 to 2024-12-31 differs by
    // 365 and gives 366 days.
    if (End < Start || End - Start >= 366)
        return false;
    Anchor = Start;
    CustomDays = End - Start + 1;
    return true;
}
