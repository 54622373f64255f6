#pragma once
// The calendar's geometry in time and space: the days each view mode shows around an anchor,
// how the anchor steps, how minutes map to pixels of the time grid and back, and how
// overlapping timed events of one day sit side by side. Pure functions.
#include "uComboCalendarRecords.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The ordinal is stored in the settings as the saved view mode.
enum TCalendarViewMode : int32_t {
    cvDay = 0,
    cvWeek = 1,
    cvWork = 2,
    cvMonth = 3,
    cvTwoMonths = 4,
    cvThreeMonths = 5,
    cvYear = 6,
    cvAgenda = 7,
    cvCustom = 8,
};

// The caption of a mode in the view choice ("Day", "Work Week", "Custom Range", ...); empty
// for a value outside the enumeration.
std::string CalendarViewModeCaption(TCalendarViewMode Mode);

// Where one timed event sits in its day column.
struct TEventPlacement {
    int32_t EventIndex = 0; // index into the list given to LayoutDay
    int32_t Lane = 0;       // 0-based lane within its cluster
    int32_t LaneCount = 0;  // lanes of its cluster
};
using TEventPlacements = std::vector<TEventPlacement>;

// Day moved by Months calendar months, the day of the month lowered to the end of a shorter
// month; FirstOfMonth gives the 1st of Day's month. Both raise ELumivaneError "Invalid date."
// outside the years 1 to 9999.
TDayNumber AddMonths(TDayNumber Day, int64_t Months);
TDayNumber FirstOfMonth(TDayNumber Day);

// The half-open day range [RangeStart, RangeEnd) a mode shows around Anchor. Weeks start on
// Sunday; the work week is the ISO week's Monday to Friday. CustomDays is clamped to 1..366.
// Raises ELumivaneError "Invalid date." when the range would leave the years 1 to 9999.
void CalendarRange(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, TDayNumber& RangeStart,
                   TDayNumber& RangeEnd);

// The anchor after stepping back (Direction -1) or forward (+1); Direction 0 gives Today.
// Month and year steps keep the day of the month, lowered to the end of a shorter month.
// Raises ELumivaneError "Invalid date." when the result would leave the years 1 to 9999.
TDayNumber MoveCalendarAnchor(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, int32_t Direction,
                              TDayNumber Today);
// As above with today's local date.
TDayNumber MoveCalendarAnchor(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, int32_t Direction);

// The range the month views load and the window syncs: for cvMonth, cvTwoMonths and
// cvThreeMonths [RangeStart, RangeEnd) widened to whole weeks (back to the Sunday on or before
// the start, forward to the next Sunday unless the end is one); other modes keep the range.
void WidenToWholeWeeks(TCalendarViewMode Mode, TDayNumber& RangeStart, TDayNumber& RangeEnd);

// The local wall-clock time now; raises ELumivaneError "Invalid date." when the clock cannot
// be read as a local time.
TLocalDateTime LocalNow();

// The end of an event created from a time-grid slot: 30 minutes on, at most midnight.
int32_t DefaultTimeGridEnd(int32_t StartMinute);

// The vertical pixel span of an event of the grid showing FirstHour..LastHour; false when it
// lies outside the shown hours or the values make no span. At least one pixel high.
bool TimeGridEventBounds(int32_t StartMinute, int32_t EndMinute, int32_t FirstHour, int32_t LastHour,
                         int32_t GridTop, int32_t GridHeight, int32_t& TopEdge, int32_t& BottomEdge);

// The pane, day column and half-hour slot under a canvas point; false outside the day columns.
bool TimeGridSlot(int32_t X, int32_t Y, int32_t PaneWidth, int32_t PaneCount, int32_t TimeWidth, int32_t GridTop,
                  int32_t GridHeight, int32_t Days, int32_t FirstHour, int32_t LastHour, int32_t& Pane,
                  int32_t& DayIndex, int32_t& StartMinute);

// The lanes of the timed events of Day (of CalendarId when not empty). Events must already be
// ordered by start minute within the day, as the store's range query delivers them.
TEventPlacements LayoutDay(const TComboEvents& Events, TDayNumber Day, const std::string& CalendarId);
// The same over the events Candidates names (in their order), for callers that have already
// found a day's events; EventIndex still indexes Events.
TEventPlacements LayoutDay(const TComboEvents& Events, std::span<const int32_t> Candidates, TDayNumber Day,
                           const std::string& CalendarId);
