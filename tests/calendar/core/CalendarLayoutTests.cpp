// Ranges, anchors, time-grid geometry and the lanes of one day.
#include "CalendarTestEvents.h"
#include "uCalendarLayout.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

TDayNumber D(int Year, int Month, int Day)
{
    return EncodeDayNumber(Year, Month, Day);
}

std::string Text(TDayNumber Day)
{
    return FormatDayText(Day);
}

// The defaults put an event on 12 May 2026 in calendar "c1", so the lane tests need to state
// minutes alone. Those tests must then lay out that same day.
TComboEvent Timed(int Start, int End, TDayNumber Day = D(2026, 5, 12), const std::string& Calendar = "c1",
                  bool AllDay = false)
{
    return DayEvent(Day, Start, End, Calendar, AllDay);
}

// "index:lane/count" of every placement.
std::vector<std::string> Placements(const TComboEvents& Events, TDayNumber Day, const std::string& CalendarId)
{
    // The index in the text is the position in Events as passed in, so events that LayoutDay skips
    // leave gaps in the numbers.
    std::vector<std::string> Result;
    for (const TEventPlacement& P : LayoutDay(Events, Day, CalendarId))
        Result.push_back(std::to_string(P.EventIndex) + ":" + std::to_string(P.Lane) + "/" +
                         std::to_string(P.LaneCount));
    return Result;
}

} // namespace

TEST(CalendarLayout, ModeCaptionsAndOrdinals)
{
    // The position in this table is the mode's ordinal, so reordering the enum breaks the test.
    const char* Captions[] = {"Day", "Week", "Work Week", "Month", "2 Months", "3 Months", "Year", "Agenda", "Custom Range"};
    for (int I = 0; I <= 8; ++I)
        EXPECT_EQ(CalendarViewModeCaption(static_cast<TCalendarViewMode>(I)), Captions[I]);
    EXPECT_EQ(cvCustom, 8);
    // One past the last mode gives an empty caption instead of raising.
    EXPECT_EQ(CalendarViewModeCaption(static_cast<TCalendarViewMode>(9)), "");
}

TEST(CalendarLayout, RangesAroundAnAnchor)
{
    // 17 May 2026 is a Sunday, 18 May a Monday.
    struct {
        // End is the first day after the range. cvWeek starts on Sunday, so Saturday 16 May
        // belongs to the week of 10 May. cvWork runs Monday to Friday and counts a Sunday with the
        // days before it: 17 May gives 11 to 15 May. The agenda spans 30 days. Custom lengths are
        // held to 1 to 366, so 0 and -5 give one day and 400 gives 366.
        TCalendarViewMode Mode;
        TDayNumber Anchor;
        int32_t CustomDays;
        const char* Start;
        const char* End;
    } const Cases[] = {
        {cvDay, D(2026, 5, 17), 7, "2026-05-17", "2026-05-18"},
        {cvWeek, D(2026, 5, 17), 7, "2026-05-17", "2026-05-24"},
        {cvWeek, D(2026, 5, 16), 7, "2026-05-10", "2026-05-17"},
        {cvWeek, D(2027, 1, 1), 7, "2026-12-27", "2027-01-03"},
        {cvWork, D(2026, 5, 17), 7, "2026-05-11", "2026-05-16"},
        {cvWork, D(2026, 5, 18), 7, "2026-05-18", "2026-05-23"},
        {cvWork, D(2026, 5, 22), 7, "2026-05-18", "2026-05-23"},
        {cvMonth, D(2026, 5, 17), 7, "2026-05-01", "2026-06-01"},
        {cvMonth, D(2026, 12, 31), 7, "2026-12-01", "2027-01-01"},
        {cvTwoMonths, D(2026, 5, 31), 7, "2026-05-01", "2026-07-01"},
        {cvThreeMonths, D(2026, 11, 30), 7, "2026-11-01", "2027-02-01"},
        {cvYear, D(2026, 5, 17), 7, "2026-01-01", "2027-01-01"},
        {cvAgenda, D(2026, 5, 17), 7, "2026-05-17", "2026-06-16"},
        {cvCustom, D(2026, 5, 17), 0, "2026-05-17", "2026-05-18"},
        {cvCustom, D(2026, 5, 17), -5, "2026-05-17", "2026-05-18"},
        {cvCustom, D(2026, 5, 17), 10, "2026-05-17", "2026-05-27"},
        {cvCustom, D(2026, 1, 1), 400, "2026-01-01", "2027-01-02"},
    };
    for (const auto& C : Cases) {
        TDayNumber Start = 0, End = 0;
        CalendarRange(C.Mode, C.Anchor, C.CustomDays, Start, End);
        EXPECT_EQ(Text(Start), C.Start) << C.Mode << " " << Text(C.Anchor);
        EXPECT_EQ(Text(End), C.End) << C.Mode << " " << Text(C.Anchor);
    }
    TDayNumber Start = 0, End = 0;
    CalendarRange(cvCustom, D(2026, 1, 1), 400, Start, End);
    EXPECT_EQ(End - Start, 366);
    // The end would be 1 January 10000, which has no day number.
    EXPECT_THROW(CalendarRange(cvMonth, D(9999, 12, 5), 7, Start, End), ELumivaneError);
}

TEST(CalendarLayout, AnchorSteps)
{
    // Injected so that the result does not depend on the clock. It matters where the direction is
    // 0.
    const TDayNumber Today = D(2026, 12, 21);
    struct {
        // A step is as long as the view, except that cvWork moves seven days while showing five.
        // Month-based steps keep the day of the month and shorten it where the target month ends
        // sooner: 31 January becomes 28 February, or the 29th in 2024. Custom steps use the same
        // 366-day limit, so 1000 days from 1 January 2026 lands on 2 January 2027.
        TCalendarViewMode Mode;
        TDayNumber Anchor;
        int32_t CustomDays, Direction;
        const char* Result;
    } const Cases[] = {
        {cvDay, D(2026, 12, 31), 7, 1, "2027-01-01"},
        {cvDay, D(2026, 3, 1), 7, -1, "2026-02-28"},
        {cvWeek, D(2026, 5, 17), 7, 1, "2026-05-24"},
        {cvWork, D(2026, 5, 17), 7, -1, "2026-05-10"},
        {cvMonth, D(2026, 1, 31), 7, 1, "2026-02-28"},
        {cvMonth, D(2024, 1, 31), 7, 1, "2024-02-29"},
        {cvMonth, D(2026, 3, 31), 7, -1, "2026-02-28"},
        {cvMonth, D(2026, 12, 15), 7, 1, "2027-01-15"},
        {cvTwoMonths, D(2026, 3, 31), 7, 1, "2026-05-31"},
        {cvTwoMonths, D(2026, 1, 10), 7, -1, "2025-11-10"},
        {cvThreeMonths, D(2026, 11, 30), 7, 1, "2027-02-28"},
        {cvYear, D(2024, 2, 29), 7, 1, "2025-02-28"},
        {cvYear, D(2024, 2, 29), 7, -1, "2023-02-28"},
        {cvAgenda, D(2026, 5, 17), 7, 1, "2026-06-16"},
        {cvCustom, D(2026, 5, 17), 10, -1, "2026-05-07"},
        {cvCustom, D(2026, 1, 1), 1000, 1, "2027-01-02"},
        {cvCustom, D(2026, 1, 1), 0, 1, "2026-01-02"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Text(MoveCalendarAnchor(C.Mode, C.Anchor, C.CustomDays, C.Direction, Today)), C.Result)
            << C.Mode << " " << Text(C.Anchor) << " " << C.Direction;
    // Direction 0 means "go to today" in each mode, whatever the anchor was.
    for (int Mode = cvDay; Mode <= cvCustom; ++Mode)
        EXPECT_EQ(MoveCalendarAnchor(static_cast<TCalendarViewMode>(Mode), D(2020, 7, 4), 7, 0, Today), Today);

    // Today without an injected date is the local date of the clock.
    const int64_t Now = LumivaneCurrentTime();
    TCTm Tm;
    ASSERT_NE(LumivaneLocalTime(&Now, &Tm), nullptr);
    // Year counts from 1900 and Mon from 0, as in the C struct tm.
    const TDayNumber LocalToday = D(Tm.Year + 1900, Tm.Mon + 1, Tm.MDay);
    const TDayNumber Got = MoveCalendarAnchor(cvWeek, D(2020, 7, 4), 7, 0);
    EXPECT_TRUE(Got == LocalToday || Got == LocalToday + 1) << Text(Got); // the clock may pass midnight

    // Steps that would leave the years 1 to 9999 raise instead of wrapping.
    EXPECT_THROW(MoveCalendarAnchor(cvYear, D(9999, 6, 1), 7, 1, Today), ELumivaneError);
    EXPECT_THROW(MoveCalendarAnchor(cvDay, D(1, 1, 1), 7, -1, Today), ELumivaneError);
    // 366 * INT32_MAX does not fit in 32 bits. A wrapped product could land on a valid date and
    // hide the error.
    EXPECT_THROW(MoveCalendarAnchor(cvCustom, D(2026, 1, 1), 366, INT32_MAX, Today), ELumivaneError);
}

TEST(CalendarLayout, DefaultEndOfAGridSlot)
{
    // A new event lasts 30 minutes but stops at midnight: 1430 gives 1440, not 1460.
    EXPECT_EQ(DefaultTimeGridEnd(540), 570);
    EXPECT_EQ(DefaultTimeGridEnd(1410), 1440);
    EXPECT_EQ(DefaultTimeGridEnd(1430), 1440);
}

TEST(CalendarLayout, EventBoundsInTheGrid)
{
    struct {
        // The minutes are clipped to the shown hours, then scaled to the grid height and cut to
        // whole pixels. For 1410 in a full day, 1410 * 1414 / 1440 is 1384, plus the top of 98
        // makes 1482. With hours 8 to 18 a start of 420 moves to 480, so the event begins at pixel
        // 0. An empty span, minutes outside 0 to 1440 or hours outside 0 to 24 are refused.
        int32_t Start, End, FirstHour, LastHour, GridTop, GridHeight;
        bool Ok;
        int32_t Top, Bottom;
    } const Cases[] = {
        {540, 540, 0, 24, 98, 1414, false, 0, 0},
        {1410, 1440, 0, 24, 98, 1414, true, 1482, 1512},
        {600, 601, 0, 24, 98, 1414, true, 687, 688},
        {600, 601, 0, 24, 98, 100, true, 139, 140}, // under a pixel: still one
        {0, 1440, 0, 24, 98, 1414, true, 98, 1512},
        {420, 600, 8, 18, 0, 600, true, 0, 120},     // clipped at the first shown hour
        {1020, 1200, 8, 18, 0, 600, true, 540, 600}, // clipped at the last shown hour
        {300, 480, 8, 18, 0, 600, false, 0, 0},      // ends when the grid starts
        {1080, 1200, 8, 18, 0, 600, false, 0, 0},    // starts when the grid ends
        {-1, 60, 0, 24, 0, 600, false, 0, 0},
        {0, 1441, 0, 24, 0, 600, false, 0, 0},
        {0, 60, 0, 24, 0, 0, false, 0, 0},
        {0, 60, -1, 24, 0, 600, false, 0, 0},
        {0, 60, 0, 25, 0, 600, false, 0, 0},
        {0, 60, 12, 12, 0, 600, false, 0, 0},
        {0, 1440, 0, 24, 0, INT32_MAX, true, 0, INT32_MAX}, // products in 64 bits
    };
    for (const auto& C : Cases) {
        // A refused call must overwrite these markers with 0, unlike ParseCustomRange, which
        // leaves its outputs alone.
        int32_t Top = -7, Bottom = -7;
        EXPECT_EQ(TimeGridEventBounds(C.Start, C.End, C.FirstHour, C.LastHour, C.GridTop, C.GridHeight, Top, Bottom),
                  C.Ok)
            << C.Start << "-" << C.End;
        EXPECT_EQ(Top, C.Top) << C.Start << "-" << C.End;
        EXPECT_EQ(Bottom, C.Bottom) << C.Start << "-" << C.End;
    }
}

TEST(CalendarLayout, SlotUnderAPoint)
{
    // Two panes of 600 pixels, a 70-pixel time column, seven days: columns of (600-70-12)/7 = 74.
    struct {
        // X picks the pane, then the column inside it; Y gives a minute that is cut down to a half
        // hour. At Y 500 the pointer is 402 pixels into the grid: 402 * 1440 / 1414 is 409, so the
        // slot starts at 390. The 12 pixels right of the last column belong to no day.
        int32_t X, Y;
        bool Ok;
        int32_t Pane, Day, Minute;
    } const Cases[] = {
        {70, 98, true, 0, 0, 0},            // the first grid pixel row
        {70, 98 + 1413, true, 0, 0, 1410},  // the last row: slot 47
        {70 + 74 * 6 + 73, 500, true, 0, 6, 390},
        {600 + 70 + 74, 98 + 707, true, 1, 1, 720},
        {69, 500, false, -1, -1, -1},            // the time column
        {70 + 74 * 7, 500, false, -1, -1, -1},   // the right margin of the pane
        {599, 500, false, -1, -1, -1},
        {1200, 500, false, -1, -1, -1},          // past the last pane
        {-1, 500, false, -1, -1, -1},
        {100, 97, false, -1, -1, -1},
        {100, 98 + 1414, false, -1, -1, -1},
    };
    for (const auto& C : Cases) {
        // A miss has to set these to -1, since 0 is a valid pane, day and minute.
        int32_t Pane = 9, Day = 9, Minute = 9;
        EXPECT_EQ(TimeGridSlot(C.X, C.Y, 600, 2, 70, 98, 1414, 7, 0, 24, Pane, Day, Minute), C.Ok) << C.X << "," << C.Y;
        EXPECT_EQ(Pane, C.Pane) << C.X << "," << C.Y;
        EXPECT_EQ(Day, C.Day) << C.X << "," << C.Y;
        EXPECT_EQ(Minute, C.Minute) << C.X << "," << C.Y;
    }
    int32_t Pane = 0, Day = 0, Minute = 0;
    // Ten hours on 600 pixels make one minute per pixel, counted from 8:00. The last row is minute
    // 480 + 599 = 1079, which falls in the slot at 1050.
    EXPECT_TRUE(TimeGridSlot(70, 98, 600, 1, 70, 98, 600, 1, 8, 18, Pane, Day, Minute));
    EXPECT_EQ(Minute, 480);
    EXPECT_TRUE(TimeGridSlot(70, 98 + 599, 600, 1, 70, 98, 600, 1, 8, 18, Pane, Day, Minute));
    EXPECT_EQ(Minute, 1050);
    // Values that leave no columns or no grid.
    EXPECT_FALSE(TimeGridSlot(70, 100, 80, 1, 70, 98, 600, 1, 0, 24, Pane, Day, Minute));
    // Zero panes, zero days, an empty hour span and a last hour of 25 are refused in turn, before
    // they can act as a divisor or an invalid time.
    EXPECT_FALSE(TimeGridSlot(70, 100, 600, 0, 70, 98, 600, 1, 0, 24, Pane, Day, Minute));
    EXPECT_FALSE(TimeGridSlot(70, 100, 600, 1, 70, 98, 600, 0, 0, 24, Pane, Day, Minute));
    EXPECT_FALSE(TimeGridSlot(70, 100, 600, 1, 70, 98, 600, 1, 10, 10, Pane, Day, Minute));
    EXPECT_FALSE(TimeGridSlot(70, 100, 600, 1, 70, 98, 600, 1, 0, 25, Pane, Day, Minute));
    // A grid at the end of the coordinate range works without overflow.
    EXPECT_TRUE(TimeGridSlot(70, INT32_MAX, 600, 1, 70, INT32_MAX - 10, 600, 1, 0, 24, Pane, Day, Minute));
    // Ten pixels down is minute 24, still in the first slot. Top plus height exceeds INT32_MAX
    // here, so that sum needs a wider type.
    EXPECT_EQ(Minute, 0);
}

TEST(CalendarLayout, LanesOfOneDay)
{
    struct Case {
        const char* Name;
        std::vector<std::pair<int, int>> Events;
        std::vector<std::string> Placements; // "index:lane/count"
    };
    // Each event takes the lowest lane that is free at its start, and an end at 600 frees the lane
    // for a start at 600. Events linked by overlaps form a cluster and share one lane count. In
    // "chain" the third event reuses lane 0 but overlaps the second, so the count stays 2. In
    // "first fit" the event at 60 reuses lane 1, which is busy until 120, so the one at 100 opens
    // lane 2.
    const Case Cases[] = {
        {"chain", {{540, 600}, {570, 630}, {600, 660}}, {"0:0/2", "1:1/2", "2:0/2"}},
        {"touching", {{540, 600}, {600, 660}}, {"0:0/1", "1:0/1"}},
        {"long first", {{540, 720}, {540, 600}, {600, 660}}, {"0:0/2", "1:1/2", "2:1/2"}},
        {"same start", {{600, 660}, {600, 660}, {600, 660}}, {"0:0/3", "1:1/3", "2:2/3"}},
        {"two clusters", {{60, 120}, {90, 150}, {600, 660}}, {"0:0/2", "1:1/2", "2:0/1"}},
        {"first fit reuses a lane", {{0, 300}, {0, 60}, {60, 120}, {100, 200}}, {"0:0/3", "1:1/3", "2:1/3", "3:2/3"}},
        {"none", {}, {}},
    };
    for (const Case& C : Cases) {
        TComboEvents Events;
        for (const auto& [Start, End] : C.Events)
            Events.push_back(Timed(Start, End));
        EXPECT_EQ(Placements(Events, D(2026, 5, 12), ""), C.Placements) << C.Name;
    }
}

TEST(CalendarLayout, LanesSelectTheDayAndCalendar)
{
    const TDayNumber Day = D(2026, 5, 12);
    // Index 1 is an all-day event and index 2 lies on the day before, so neither gets a lane. An
    // empty calendar id selects both calendars.
    const TComboEvents Events = {
        Timed(540, 600, Day, "c1"),        Timed(0, 1440, Day, "c1", true), Timed(550, 610, Day - 1, "c1"),
        Timed(560, 620, Day, "c2"),        Timed(570, 630, Day, "c1"),
    };
    EXPECT_EQ(Placements(Events, Day, ""), (std::vector<std::string>{"0:0/3", "3:1/3", "4:2/3"}));
    // Leaving out "c2" also narrows the cluster: the count drops from 3 to 2, so filtering has to
    // come before lane assignment.
    EXPECT_EQ(Placements(Events, Day, "c1"), (std::vector<std::string>{"0:0/2", "4:1/2"}));
}

TEST(CalendarLayout, LanesNeverOverlapOnRandomDays)
{
    // The fixed seed gives the same days on each run, because the standard defines the output of
    // mt19937. The plain remainders below keep that true across standard libraries, which the
    // distribution classes would not.
    std::mt19937 Random(20260517);
    for (int Round = 0; Round < 200; ++Round) {
        std::vector<std::pair<int, int>> Spans;
        const int N = 1 + static_cast<int>(Random() % 30);
        for (int I = 0; I < N; ++I) {
            const int Start = static_cast<int>(Random() % 1430);
            // Start is at most 1429, so the divisor is at least 11 and cannot be zero. The end is
            // at most 1440, which keeps each event inside its day.
            Spans.push_back({Start, Start + 1 + static_cast<int>(Random() % std::min(240, 1440 - Start))});
        }
        // Puts the events in start order, as in the hand-written cases. The index check below
        // expects the placements in this same order.
        std::stable_sort(Spans.begin(), Spans.end(), [](auto A, auto B) { return A.first < B.first; });
        TComboEvents Events;
        for (const auto& [Start, End] : Spans)
            Events.push_back(Timed(Start, End));
        const TEventPlacements P = LayoutDay(Events, D(2026, 5, 12), "");
        // Stops the test on a mismatch, since the loops index P and Events side by side.
        ASSERT_EQ(P.size(), Events.size());
        for (size_t A = 0; A < P.size(); ++A) {
            EXPECT_EQ(P[A].EventIndex, static_cast<int32_t>(A));
            EXPECT_LT(P[A].Lane, P[A].LaneCount);
            for (size_t B = A + 1; B < P.size(); ++B) {
                // Strict comparisons, so events that merely touch may share a lane.
                const bool Overlap = Events[B].StartMinute < Events[A].EndMinute && Events[A].StartMinute < Events[B].EndMinute;
                if (Overlap) {
                    EXPECT_NE(P[A].Lane, P[B].Lane) << "round " << Round;
                    // Overlapping events are drawn side by side, so they must agree on how many
                    // lanes divide the width.
                    EXPECT_EQ(P[A].LaneCount, P[B].LaneCount) << "round " << Round;
                }
            }
        }
    }
}
