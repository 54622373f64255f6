#pragma once
// The custom date range a user types: two "YYYY-MM-DD" days, the end inclusive.
#include "uCalendarDateTime.h"

#include <cstdint>
#include <string_view>

// Exactly 10 characters with "-" at the 5th and 8th; year 1..9998, month 1..12 and day 1..31
// as decimal digits, forming a real date.
bool ParseISODate(std::string_view Text, TDayNumber& Day);

// Both texts (trimmed) parse, the end is not before the start and the range holds at most 366
// days. Then Anchor is the start and CustomDays the number of days including the end.
bool ParseCustomRange(std::string_view StartText, std::string_view EndText, TDayNumber& Anchor, int32_t& CustomDays);

// What the custom range dialog shows when ParseCustomRange refuses the texts.
inline constexpr const char* InvalidCustomRangeMessage = "Enter a valid range of up to 366 days using YYYY-MM-DD.";
