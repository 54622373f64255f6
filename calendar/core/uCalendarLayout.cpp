/*
 * Computes which days a calendar view covers, how its anchor steps, and where timed events fall on
 * the grid. Day arithmetic goes through AddDays and AddMonths, which throw rather than return a
 * day outside the supported years. The grid functions work in minutes since midnight and integer
 * pixels, and return false for input that gives no position. LayoutDay groups overlapping events
 * into clusters and gives each event a lane. Apart from LocalNow, which reads the clock, results
 * depend on the arguments alone.
 */
#include "uCalendarLayout.h"

#include "uComboCalendar.h"
#include "uLumivaneError.h"
#include "uPortableTime.h"

#include <algorithm>

namespace {

int32_t ClampCustomDays(int32_t CustomDays)
{
    return std::clamp(CustomDays, 1, 366);
}

// Day + Delta, refused outside the years 1 to 9999 (no overflow on the way).
TDayNumber AddDays(TDayNumber Day, int64_t Delta)
{
    static const TDayNumber First = EncodeDayNumber(1, 1, 1);
    static const TDayNumber Last = EncodeDayNumber(9999, 12, 31);
    const int64_t Result = static_cast<int64_t>(Day) + Delta;
    // Day is checked as well as the result, so AddDays(Day, 0) serves the other functions as a
    // plain range check on their input.
    if (Day < First || Day > Last || Result < First || Result > Last)
        throw ELumivaneError("Invalid date.");
    return static_cast<TDayNumber>(Result);
}

} // namespace

TDayNumber AddMonths(TDayNumber Day, int64_t Months)
{
    const TCivilDate D = DecodeDayNumber(AddDays(Day, 0));
    // Months are counted from year 0, so January of year 1 is 12 and December 9999 is 9999 * 12 +
    // 11. For 31 January 2024 plus one month, 24288 + 0 + 1 = 24289 splits into year 2024 and
    // month 2, and the day drops from 31 to 29.
    const int64_t Index = static_cast<int64_t>(D.Year) * 12 + (D.Month - 1) + Months;
    if (Index < 12 || Index > 9999 * 12 + 11)
        throw ELumivaneError("Invalid date.");
    const int32_t Year = static_cast<int32_t>(Index / 12);
    const int32_t Month = static_cast<int32_t>(Index % 12) + 1;
    return EncodeDayNumber(Year, Month, std::min(D.Day, DaysInMonth(Year, Month)));
}

TDayNumber FirstOfMonth(TDayNumber Day)
{
    const TCivilDate D = DecodeDayNumber(AddDays(Day, 0));
    return EncodeDayNumber(D.Year, D.Month, 1);
}

TLocalDateTime LocalNow()
{
    const int64_t Now = LumivaneCurrentTime();
    TCTm Tm;
    if (!LumivaneLocalTime(&Now, &Tm))
        throw ELumivaneError("Invalid date.");
    // A leap second would read as 60 and, at 23:59, push the seconds past the end of the day, so
    // it is lowered to 59.
    return TLocalDateTime::FromDay(EncodeDayNumber(Tm.Year + 1900, Tm.Mon + 1, Tm.MDay),
                                   Tm.Hour * 3600 + Tm.Min * 60 + std::min(Tm.Sec, 59));
}

void WidenToWholeWeeks(TCalendarViewMode Mode, TDayNumber& RangeStart, TDayNumber& RangeEnd)
{
    if (Mode != cvMonth && Mode != cvTwoMonths && Mode != cvThreeMonths)
        return;
    RangeStart = AddDays(RangeStart, -DayOfWeek(RangeStart));
    // The end is exclusive, so one already on a Sunday closes a whole week and stays. An end on a
    // Wednesday (3) moves 4 days on.
    if (DayOfWeek(RangeEnd) != 0)
        RangeEnd = AddDays(RangeEnd, 7 - DayOfWeek(RangeEnd));
}

std::string CalendarViewModeCaption(TCalendarViewMode Mode)
{
    switch (Mode) {
    case cvDay: return "Day";
    case cvWeek: return "Week";
    case cvWork: return "Work Week";
    case cvMonth: return "Month";
    case cvTwoMonths: return "2 Months";
    case cvThreeMonths: return "3 Months";
    case cvYear: return "Year";
    case cvAgenda: return "Agenda";
    case cvCustom: return "Custom Range";
    }
    return std::string();
}

void CalendarRange(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, TDayNumber& RangeStart,
                   TDayNumber& RangeEnd)
{
    // A bad anchor throws before either output is written. A later throw can come after RangeStart
    // was set, so callers must not use the outputs then.
    const TDayNumber A = AddDays(Anchor, 0);
    switch (Mode) {
    case cvWeek:
        RangeStart = AddDays(A, -DayOfWeek(A));
        RangeEnd = AddDays(RangeStart, 7);
        return;
    case cvWork:
        RangeStart = MondayOfWeek(TLocalDateTime::FromDay(A));
        RangeEnd = AddDays(RangeStart, 5);
        return;
    case cvMonth:
    case cvTwoMonths:
    case cvThreeMonths:
        RangeStart = FirstOfMonth(A);
        // RangeStart is the 1st, so AddMonths never has to lower the day, and the exclusive end is
        // the 1st of the month after the last one shown.
        RangeEnd = AddMonths(RangeStart, Mode == cvMonth ? 1 : Mode == cvTwoMonths ? 2 : 3);
        return;
    case cvYear: {
        const int32_t Year = DecodeDayNumber(A).Year;
        RangeStart = EncodeDayNumber(Year, 1, 1);
        RangeEnd = AddMonths(RangeStart, 12);
        return;
    }
    case cvAgenda:
        RangeStart = A;
        RangeEnd = AddDays(A, 30);
        return;
    case cvCustom:
        RangeStart = A;
        RangeEnd = AddDays(A, ClampCustomDays(CustomDays));
        return;
    case cvDay:
        break;
    }
    // One day, for cvDay and for a value outside the enumeration.
    RangeStart = A;
    RangeEnd = AddDays(A, 1);
}

TDayNumber MoveCalendarAnchor(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, int32_t Direction,
                              TDayNumber Today)
{
    if (Direction == 0)
        return Today;
    // Widened first, so that products such as 12 * D or 366 * D cannot overflow 32 bits.
    const int64_t D = Direction;
    switch (Mode) {
    case cvWeek:
    case cvWork: return AddDays(Anchor, 7 * D);
    case cvMonth: return AddMonths(Anchor, D);
    case cvTwoMonths: return AddMonths(Anchor, 2 * D);
    case cvThreeMonths: return AddMonths(Anchor, 3 * D);
    case cvYear: return AddMonths(Anchor, 12 * D);
    case cvAgenda: return AddDays(Anchor, 30 * D);
    // The clamp is the one CalendarRange uses, so a step of one equals the length of the shown
    // range and neighbouring ranges meet without gap or overlap.
    case cvCustom: return AddDays(Anchor, D * ClampCustomDays(CustomDays));
    case cvDay: break;
    }
    return AddDays(Anchor, D);
}

TDayNumber MoveCalendarAnchor(TCalendarViewMode Mode, TDayNumber Anchor, int32_t CustomDays, int32_t Direction)
{
    // The clock is read only for Direction 0. For other directions Today is not used, and Anchor
    // merely fills the argument.
    return MoveCalendarAnchor(Mode, Anchor, CustomDays, Direction, Direction == 0 ? LocalNow().Day() : Anchor);
}

int32_t DefaultTimeGridEnd(int32_t StartMinute)
{
    return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(StartMinute) + 30, MinutesPerDay));
}

bool TimeGridEventBounds(int32_t StartMinute, int32_t EndMinute, int32_t FirstHour, int32_t LastHour,
                         int32_t GridTop, int32_t GridHeight, int32_t& TopEdge, int32_t& BottomEdge)
{
    TopEdge = 0;
    BottomEdge = 0;
    // Events and shown hours are both half-open: with FirstHour 8, an event ending at minute 480
    // is outside, and so is one starting exactly at LastHour.
    if (FirstHour < 0 || LastHour > 24 || FirstHour >= LastHour || GridHeight < 1 || StartMinute < 0 ||
        EndMinute > MinutesPerDay || StartMinute >= EndMinute || EndMinute <= FirstHour * 60 ||
        StartMinute >= LastHour * 60)
        return false;
    const int64_t FirstMinute = FirstHour * 60;
    const int64_t LastMinute = LastHour * 60;
    const int64_t VisibleStart = std::max<int64_t>(StartMinute, FirstMinute);
    const int64_t VisibleEnd = std::min<int64_t>(EndMinute, LastMinute);
    // Multiplying before dividing keeps the fraction until the end. With hours 8 to 18, GridTop 0
    // and GridHeight 600, an event from 450 to 510 is cut to 480 to 510 and spans pixels 0 to 30.
    TopEdge = static_cast<int32_t>(GridTop + (VisibleStart - FirstMinute) * GridHeight / (LastMinute - FirstMinute));
    BottomEdge = static_cast<int32_t>(GridTop + (VisibleEnd - FirstMinute) * GridHeight / (LastMinute - FirstMinute));
    if (BottomEdge <= TopEdge)
        BottomEdge = TopEdge + 1;
    return true;
}

bool TimeGridSlot(int32_t X, int32_t Y, int32_t PaneWidth, int32_t PaneCount, int32_t TimeWidth, int32_t GridTop,
                  int32_t GridHeight, int32_t Days, int32_t FirstHour, int32_t LastHour, int32_t& Pane,
                  int32_t& DayIndex, int32_t& StartMinute)
{
    // Set first, so that every false return leaves -1 in all three outputs.
    Pane = -1;
    DayIndex = -1;
    StartMinute = -1;
    if (PaneWidth < 1 || PaneCount < 1 || Days < 1 || GridHeight < 1 || FirstHour < 0 || FirstHour >= LastHour ||
        LastHour > 24 || X < 0 || Y < GridTop || static_cast<int64_t>(Y) >= static_cast<int64_t>(GridTop) + GridHeight)
        return false;
    const int64_t P = X / PaneWidth;
    if (P >= PaneCount)
        return false;
    // Each pane keeps a 12-pixel margin right of its day columns.
    const int64_t ColWidth = (static_cast<int64_t>(PaneWidth) - TimeWidth - 12) / Days;
    if (ColWidth < 1)
        return false;
    // Negative over the time column at the pane's left; at or past Days * ColWidth in the right
    // margin or the pixels left over from the column division.
    const int64_t LocalX = static_cast<int64_t>(X) - P * PaneWidth - TimeWidth;
    if (LocalX < 0 || LocalX >= Days * ColWidth)
        return false;
    const int64_t SlotCount = static_cast<int64_t>(LastHour - FirstHour) * 2;
    // Finds the last slot whose top edge, rounded down as in TimeGridEventBounds, is at or above
    // Y. With 6 slots on 100 pixels, slot 1 starts at pixel 16: (17 * 6 - 1) / 100 = 1, whereas 16
    // * 6 / 100 would give 0.
    const int64_t Slot = ((static_cast<int64_t>(Y) - GridTop + 1) * SlotCount - 1) / GridHeight;
    Pane = static_cast<int32_t>(P);
    DayIndex = static_cast<int32_t>(LocalX / ColWidth);
    StartMinute = static_cast<int32_t>(FirstHour * 60 + std::min(Slot, SlotCount - 1) * 30);
    return true;
}

TEventPlacements LayoutDay(const TComboEvents& Events, TDayNumber Day, const std::string& CalendarId)
{
    std::vector<int32_t> All(Events.size());
    for (size_t I = 0; I < Events.size(); ++I)
        All[I] = static_cast<int32_t>(I);
    return LayoutDay(Events, All, Day, CalendarId);
}

TEventPlacements LayoutDay(const TComboEvents& Events, std::span<const int32_t> Candidates, TDayNumber Day,
                           const std::string& CalendarId)
{
    std::vector<int32_t> Selected;
    for (const int32_t I : Candidates) {
        // Candidates must hold valid indexes into Events; they are not checked here.
        const TComboEvent& E = Events[static_cast<size_t>(I)];
        if (!E.IsAllDay && E.EventDate == Day && (CalendarId.empty() || E.CalendarId == CalendarId))
            Selected.push_back(I);
    }

    TEventPlacements Result;
    Result.reserve(Selected.size());
    size_t Next = 0;
    std::vector<int32_t> LaneEnds;
    while (Next < Selected.size()) {
        // One cluster: the events that start before the latest end seen so far.
        const size_t ClusterStart = Next;
        // For 9:00-10:00, 9:30-11:00 and 10:00-10:30 the latest end becomes 11:00, so all three
        // form one cluster with lanes 0, 1 and 0 and a LaneCount of 2. An event at 11:00 opens the
        // next cluster.
        int32_t MaxEnd = Events[Selected[Next]].EndMinute;
        LaneEnds.clear();
        for (; Next < Selected.size(); ++Next) {
            const TComboEvent& E = Events[Selected[Next]];
            // The first event is taken without the test; if its end were not after its start, the
            // loop would otherwise break at once and never advance.
            if (Next > ClusterStart && E.StartMinute >= MaxEnd)
                break;
            MaxEnd = std::max(MaxEnd, E.EndMinute);
            // First fit: the lowest lane whose last event has ended by this one's start.
            size_t Lane = 0;
            while (Lane < LaneEnds.size() && LaneEnds[Lane] > E.StartMinute)
                ++Lane;
            if (Lane == LaneEnds.size())
                LaneEnds.push_back(E.EndMinute);
            else
                LaneEnds[Lane] = E.EndMinute;
            Result.push_back({Selected[Next], static_cast<int32_t>(Lane), 0});
        }
        // The lane count is known only once the cluster is complete. Result grows in step with
        // Selected, so the same positions index both.
        for (size_t I = ClusterStart; I < Next; ++I)
            Result[I].LaneCount = static_cast<int32_t>(LaneEnds.size());
    }
    return Result;
}
