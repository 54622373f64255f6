/*
 * Turns pixel sizes, day numbers and loaded events into rectangles, keeping no state between
 * calls. TCalendarFrame splits the canvas into panes and day columns, and the time grid functions
 * build on those widths, so events, preview, time line and drop target agree on where a column
 * starts. The month grids take their row heights from one shared helper, which also tells how many
 * events of a day are worth loading. Integer divisions drop the remainder, so a few pixels may
 * stay unused at the right or bottom. Functions with output parameters that return bool write them
 * only when they return true.
 */
#include "uCalendarViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// The grid of a month starts on the Sunday on or before its first day.
TDayNumber GridStartOf(TDayNumber FirstDay)
{
    // DayOfWeek is 0 for Sunday, so a month that starts on a Wednesday goes back 3 days and one
    // that starts on a Sunday stays put.
    return FirstDay - DayOfWeek(FirstDay);
}

int32_t DaysInMonthOf(TDayNumber FirstDay)
{
    const TCivilDate D = DecodeDayNumber(FirstDay);
    return DaysInMonth(D.Year, D.Month);
}

int32_t MonthsShown(TCalendarViewMode Mode)
{
    return Mode == cvThreeMonths ? 3 : Mode == cvTwoMonths ? 2 : 1;
}

// The geometry every month block of a pane shares, and the rows of month M.
struct TMonthGrid {
    int32_t CellWidth = 0;
    int32_t MonthHeight = 0;
    int32_t Months = 1;
};

TMonthGrid MonthGridOf(const TCalendarFrame& Frame)
{
    TMonthGrid G;
    G.Months = MonthsShown(Frame.Mode);
    // Leaves a 12 pixel margin on either side of the seven columns; a pane 1000 wide gives cells
    // of 139.
    G.CellWidth = (Frame.PaneWidth() - 24) / 7;
    // The first 32 pixels stay free above the blocks; three months in 1860 pixels get 609 each.
    G.MonthHeight = (Frame.Height - 32) / G.Months;
    return G;
}

// Top of month M's weekday headers, its first row and its cell height.
void MonthRows(const TMonthGrid& G, int32_t M, TDayNumber FirstDay, int32_t& HeaderTop, int32_t& RowTop,
               int32_t& Rows, int32_t& CellHeight)
{
    HeaderTop = M * G.MonthHeight + 32 + (G.Months > 1 ? 29 : 0);
    // Rounds up to whole weeks, counting the days shown before the first: 31 days from a Saturday
    // give (31 + 6 + 6) / 7 = 6 rows, 28 days from a Sunday give 4. FirstDay has to be the first
    // of a month, or the count is wrong.
    Rows = (DaysInMonthOf(FirstDay) + DayOfWeek(FirstDay) + 6) / 7;
    RowTop = HeaderTop + 29;
    // The 28 makes the rows end at least 4 pixels above the start of the next block. For the first
    // of three months of 609 pixels RowTop is 90, so five rows get (609 - 90 + 28) / 5 = 109 each.
    CellHeight = (G.MonthHeight * (M + 1) - RowTop + 28) / Rows;
}

} // namespace

int32_t HitTestEvent(const TCalendarHits& Hits, int32_t X, int32_t Y)
{
    // The index is compared before it is decremented, so the unsigned counter still reaches 0 and
    // an empty list ends at once.
    for (size_t I = Hits.size(); I-- > 0;)
        if (Hits[I].Bounds.Contains(X, Y))
            return static_cast<int32_t>(I);
    return -1;
}

int32_t HitTestDate(const TCalendarDateHits& Hits, int32_t X, int32_t Y)
{
    for (size_t I = Hits.size(); I-- > 0;)
        if (Hits[I].Bounds.Contains(X, Y))
            return static_cast<int32_t>(I);
    return -1;
}

bool IsTimeGridMode(TCalendarViewMode Mode, int32_t CustomDays)
{
    return Mode == cvDay || Mode == cvWeek || Mode == cvWork || (Mode == cvCustom && CustomDays <= 14);
}

int32_t CalendarCanvasHeight(TCalendarViewMode Mode, int32_t CustomDays, int32_t ClientHeight, size_t LoadedEvents)
{
    if (IsTimeGridMode(Mode, CustomDays))
        return std::max(ClientHeight, MinCanvasHeight);
    switch (Mode) {
    case cvMonth: return ClientHeight;
    case cvTwoMonths: return std::max(ClientHeight, 1240);
    case cvThreeMonths: return std::max(ClientHeight, 1860);
    case cvYear: return std::max(ClientHeight, 1280);
    default: break;
    }
    // A custom range of more than 14 days comes here too. The sum is made in 64 bits and capped so
    // that a huge count cannot overflow the result. Ten events need 410 pixels; the last agenda
    // row then starts at 342.
    const int64_t Rows = static_cast<int64_t>(LoadedEvents) * 34 + 70;
    return static_cast<int32_t>(std::max<int64_t>(ClientHeight, std::min<int64_t>(Rows, 1 << 30)));
}

int32_t TCalendarFrame::PaneCount() const
{
    // At least 1 even when no calendar is visible, because PaneWidth divides by it.
    return Overlay ? 1 : std::max(VisibleCalendars, 1);
}

int32_t TCalendarFrame::PaneWidth() const
{
    return Width / PaneCount();
}

int32_t TCalendarFrame::TimeColumnWidth() const
{
    // Panes from 210 pixels on get the full 70; one of 150 gets 50, so the hours never take more
    // than a third from the days.
    return std::min(TimeWidth, PaneWidth() / 3);
}

int32_t TCalendarFrame::TimeGridDays() const
{
    // An empty or reversed range counts as one day, which keeps ColumnWidth from dividing by zero.
    return std::max(RangeEnd - RangeStart, 1);
}

int32_t TCalendarFrame::ColumnWidth() const
{
    // 12 pixels stay free at the right: a pane of 1000 with seven days gives (1000 - 70 - 12) / 7
    // = 131.
    return (PaneWidth() - TimeColumnWidth() - 12) / TimeGridDays();
}

int32_t HourLineY(int32_t GridHeight, int32_t Hour)
{
    // Multiplying before dividing keeps rounding from adding up: hour 5 of a 1304 pixel grid is at
    // 271 + 98 = 369, where five steps of 54 would end at 368.
    return static_cast<int32_t>(static_cast<int64_t>(Hour) * GridHeight / 24) + GridTop;
}

TEventBoxes LayoutAllDayEvents(const TCalendarFrame& Frame, int32_t Pane, int32_t DayIndex, const TComboEvents& Events,
                               std::span<const int32_t> DayEvents, const std::string& CalendarId)
{
    const TDayNumber Day = Frame.RangeStart + DayIndex;
    std::vector<int32_t> AllDay;
    for (const int32_t I : DayEvents) {
        const TComboEvent& E = Events[static_cast<size_t>(I)];
        if (E.IsAllDay && E.EventDate == Day && (CalendarId.empty() || E.CalendarId == CalendarId))
            AllDay.push_back(I);
    }
    TEventBoxes Result;
    const int64_t ColWidth = Frame.ColumnWidth();
    const int64_t Base = Frame.ColumnsLeft(Pane) + DayIndex * ColWidth;
    const int64_t N = static_cast<int64_t>(AllDay.size());
    for (int64_t K = 0; K < N; ++K) {
        TEventBox B;
        // Both edges come from the same formula with K and K + 1, so neighbours share a boundary
        // before the 1 pixel inset. In a column of 131 two events span 1 to 64 and 66 to 130. The
        // fixed 73 to 95 lies between the header's 70 pixels and GridTop.
        B.Box = {static_cast<int32_t>(K * ColWidth / N + Base + 1), 73,
                 static_cast<int32_t>((K + 1) * ColWidth / N + Base - 1), 95};
        B.EventIndex = AllDay[static_cast<size_t>(K)];
        Result.push_back(B);
    }
    return Result;
}

bool TimedEventBox(int32_t GridHeight, int32_t Left, int32_t Right, int32_t StartMinute, int32_t EndMinute,
                   TCalendarRect& Box)
{
    const int64_t GH = GridHeight;
    // Offsets 100 and 96 around GridTop 98 leave 4 pixels between back-to-back events. On a 1304
    // pixel grid 9:00 to 10:00 covers 589 to 639, and an event from 10:00 starts at 643.
    const int64_t Top = StartMinute * GH / 1440 + 100;
    int64_t Bottom = EndMinute * GH / 1440 + 96;
    const int64_t GridBottom = GH + GridTop;
    if (Top < GridTop || Bottom > GridBottom || Left >= Right || StartMinute >= EndMinute)
        return false;
    // Short events would get no height at all (the grid has about one pixel per minute).
    int64_t T = Top;
    Bottom = std::max(Bottom, T + MinimumEventHeight);
    // An event from 23:50 to 24:00 on a 1304 pixel grid is first raised to 1394 to 1410; the grid
    // ends at 1402, so the box becomes 1386 to 1402.
    if (Bottom > GridBottom) {
        Bottom = GridBottom;
        T = std::max<int64_t>(GridTop, Bottom - MinimumEventHeight);
    }
    // Reached when the grid has no height: both edges then fall on GridTop.
    if (Bottom <= T)
        return false;
    Box = {Left, static_cast<int32_t>(T), Right, static_cast<int32_t>(Bottom)};
    return true;
}

TEventBoxes LayoutTimedEvents(const TCalendarFrame& Frame, int32_t Pane, int32_t DayIndex, const TComboEvents& Events,
                              std::span<const int32_t> DayEvents, const std::string& CalendarId)
{
    TEventBoxes Result;
    const int64_t ColWidth = Frame.ColumnWidth();
    const int64_t Inner = ColWidth - 4;
    const int64_t Base = Frame.ColumnsLeft(Pane) + DayIndex * ColWidth + 2;
    for (const TEventPlacement& P : LayoutDay(Events, DayEvents, Frame.RangeStart + DayIndex, CalendarId)) {
        const TComboEvent& E = Events[static_cast<size_t>(P.EventIndex)];
        // Guards the divisions below against a lane count of 0.
        const int64_t Lanes = std::max(P.LaneCount, 1);
        const int32_t Left = static_cast<int32_t>(P.Lane * Inner / Lanes + Base);
        // The last pixel of a lane stays free as a gap. A column of 131 has 127 inside, so two
        // lanes run from 0 to 62 and from 63 to 126, counted from Base.
        const int32_t Right = static_cast<int32_t>((P.Lane + 1) * Inner / Lanes + Base - 1);
        TEventBox B;
        // An event without a usable box, such as one in a lane too narrow to draw, is left out.
        // Positions in Result therefore need not match the placements; EventIndex is what
        // identifies the event.
        if (!TimedEventBox(Frame.GridHeight(), Left, Right, E.StartMinute, E.EndMinute, B.Box))
            continue;
        B.EventIndex = P.EventIndex;
        Result.push_back(B);
    }
    return Result;
}

bool CurrentTimeLine(const TCalendarFrame& Frame, int32_t Pane, TLocalDateTime Now, int32_t& X, int32_t& Y)
{
    // Widened before subtracting, so a day far from the range cannot overflow.
    const int64_t TodayIndex = static_cast<int64_t>(Now.Day()) - Frame.RangeStart;
    if (TodayIndex < 0 || TodayIndex >= Frame.TimeGridDays() || Frame.ColumnWidth() < 1)
        return false;
    X = static_cast<int32_t>(Frame.ColumnsLeft(Pane) + TodayIndex * Frame.ColumnWidth());
    // Same scale as HourLineY: noon on a 1304 pixel grid is 652 + 98 = 750 in both.
    Y = static_cast<int32_t>(static_cast<int64_t>(Now.MinuteOfDay()) * Frame.GridHeight() / 1440 + GridTop);
    return true;
}

bool PreviewBox(const TCalendarFrame& Frame, int32_t Pane, TDayNumber Day, int32_t StartMinute, int32_t EndMinute,
                TCalendarRect& Box)
{
    const int64_t DayIndex = static_cast<int64_t>(Day) - Frame.RangeStart;
    if (DayIndex < 0 || DayIndex >= Frame.TimeGridDays() || Frame.ColumnWidth() < 1)
        return false;
    int32_t Top = 0, Bottom = 0;
    if (!TimeGridEventBounds(StartMinute, EndMinute, FirstHour, LastHour, GridTop, Frame.GridHeight(), Top, Bottom))
        return false;
    const int64_t Left = Frame.ColumnsLeft(Pane) + DayIndex * Frame.ColumnWidth();
    // Inset by 2 pixels on either side, the same edges DropTarget gives its ghost.
    Box = {static_cast<int32_t>(Left + 2), Top, static_cast<int32_t>(Left + Frame.ColumnWidth() - 2), Bottom};
    return true;
}

int32_t MonthCellRoom(int32_t CellHeight)
{
    // Lines start 31 pixels below the cell's top and repeat every 23. A cell of 109 has room for
    // (109 - 32) / 23 = 3, the last hit ending at 97; a cell too low for one line gives 0, not a
    // negative count.
    return std::max(0, (CellHeight - 32) / 23);
}

TCalendarRect MonthEventHit(const TCalendarRect& Cell, int32_t Index)
{
    const int32_t Y = MonthEventLineY(Cell.Top, Index);
    // The hit is 20 of the 23 pixels per line, so a point in the gap between two lines belongs to
    // neither event.
    return {Cell.Left + 3, Y, Cell.Right - 3, Y + 20};
}

std::vector<TMonthBlock> LayoutMonths(const TCalendarFrame& Frame, int32_t Pane, const TComboEvents& Events,
                                      const TCalendarDayBook& Book, const std::string& CalendarId)
{
    std::vector<TMonthBlock> Result;
    const TMonthGrid G = MonthGridOf(Frame);
    if (G.CellWidth < 1)
        return Result;
    // A negative slot has two meanings here: with an empty CalendarId it asks for all calendars,
    // with a named one it says that the book has no slot for it. The count below has to tell them
    // apart.
    const int32_t Slot = CalendarId.empty() ? -1 : Book.SlotOf(CalendarId);
    const int32_t PaneLeft = Pane * Frame.PaneWidth();
    std::vector<int32_t> OfDay;
    for (int32_t M = 0; M < G.Months; ++M) {
        TMonthBlock Block;
        Block.FirstDay = AddMonths(Frame.RangeStart, M);
        int32_t RowTop = 0, Rows = 0;
        MonthRows(G, M, Block.FirstDay, Block.HeaderTop, RowTop, Rows, Block.CellHeight);
        Block.HasTitle = G.Months > 1;
        const int32_t TitleTop = Block.HeaderTop - 29;
        Block.Title = {PaneLeft + 12, TitleTop + 2, PaneLeft + Frame.PaneWidth() - 12, TitleTop + 27};
        Block.CellWidth = G.CellWidth;
        Block.Left = PaneLeft + 12;
        Block.GridStart = GridStartOf(Block.FirstDay);
        const int32_t Room = MonthCellRoom(Block.CellHeight);
        const TCivilDate Month = DecodeDayNumber(Block.FirstDay);
        for (int32_t N = 0; N < Rows * 7; ++N) {
            TMonthCell Cell;
            Cell.Day = Block.GridStart + N;
            const TCivilDate D = DecodeDayNumber(Cell.Day);
            Cell.InMonth = D.Month == Month.Month && D.Year == Month.Year;
            const int32_t Left = Block.Left + (N % 7) * G.CellWidth;
            const int32_t Top = RowTop + (N / 7) * Block.CellHeight;
            Cell.Bounds = {Left, Top, Left + G.CellWidth, Top + Block.CellHeight};

            OfDay.clear();
            for (const int32_t I : Book.EventsOfDay(Cell.Day))
                if (CalendarId.empty() || Events[static_cast<size_t>(I)].CalendarId == CalendarId)
                    OfDay.push_back(I);
            // The book may count more events than were loaded; a calendar it does not show has
            // only what was loaded.
            const int32_t Counted = CalendarId.empty() || Slot >= 0 ? Book.CountOfDay(Cell.Day, Slot) : 0;
            // With 5 events and room for 3, two are drawn and More is 3. With 5 counted, only 3
            // loaded and room for 6, Drawn is 5 but Shown stops at the 3 loaded, and More is 2.
            const int32_t Total = std::max(Counted, static_cast<int32_t>(OfDay.size()));
            // With more events than lines, the last line tells how many are left out.
            const int32_t Drawn = Total > Room ? std::max(Room - 1, 0) : Total;
            Cell.Shown.assign(OfDay.begin(), OfDay.begin() + std::min<size_t>(static_cast<size_t>(Drawn), OfDay.size()));
            Cell.More = Total - static_cast<int32_t>(Cell.Shown.size());
            Block.Cells.push_back(std::move(Cell));
        }
        Result.push_back(std::move(Block));
    }
    return Result;
}

// Uses the same MonthRows as LayoutMonths, so the limit matches the cells really laid out. The
// month with the fewest weeks has the tallest cells and sets it.
int32_t MonthEventRoomLimit(const TCalendarFrame& Frame)
{
    const TMonthGrid G = MonthGridOf(Frame);
    int32_t Limit = 0;
    for (int32_t M = 0; M < G.Months; ++M) {
        int32_t HeaderTop = 0, RowTop = 0, Rows = 0, CellHeight = 0;
        MonthRows(G, M, AddMonths(Frame.RangeStart, M), HeaderTop, RowTop, Rows, CellHeight);
        Limit = std::max(Limit, MonthCellRoom(CellHeight));
    }
    return Limit;
}

std::vector<TYearMonth> LayoutYear(const TCalendarFrame& Frame, int32_t Pane, const TCalendarDayBook& Book, int32_t Slot)
{
    std::vector<TYearMonth> Result;
    const int32_t MonthWidth = (Frame.PaneWidth() - 24) / 3;
    const int32_t CellWidth = (MonthWidth - 12) / 7;
    for (int32_t I = 0; I < 12; ++I) {
        TYearMonth Month;
        Month.FirstDay = AddMonths(Frame.RangeStart, I);
        Month.Left = Pane * Frame.PaneWidth() + 12 + (I % 3) * MonthWidth;
        // The four rows of months start at 40, 345, 650 and 955; a sixth week in the last row ends
        // at 1207, within the 1280 pixels the year canvas has at least.
        Month.Top = (I / 3) * 305 + 40;
        Month.MonthWidth = MonthWidth;
        Month.CellWidth = CellWidth;
        const TDayNumber GridStart = GridStartOf(Month.FirstDay);
        const TDayNumber MonthEnd = Month.FirstDay + DaysInMonthOf(Month.FirstDay);
        // Six weeks always suffice: at most 6 days before the first plus 31 days make 37.
        for (int32_t N = 0; N < 42; ++N) {
            const TDayNumber Day = GridStart + N;
            if (Day < Month.FirstDay || Day >= MonthEnd)
                continue;
            const int32_t X = Month.Left + (N % 7) * CellWidth;
            const int32_t Y = Month.Top + (N / 7) * 34;
            TYearCell Cell;
            Cell.Day = Day;
            Cell.Bounds = {X, Y + 48, X + CellWidth, Y + 82};
            // A negative Slot walks through all slots of the book, otherwise the loop runs once
            // for that slot.
            for (int32_t S = Slot < 0 ? 0 : Slot; S < (Slot < 0 ? Book.SlotCount() : Slot + 1); ++S) {
                // Stops at three markers, so earlier slots win: with 2 events in slot 0 and 4 in
                // slot 1 the markers are 0, 0, 1.
                for (int32_t K = Book.CountOfDay(Day, S); K > 0 && Cell.Markers.size() < 3; --K) {
                    const int32_t Left = X + static_cast<int32_t>(Cell.Markers.size()) * 5 + 2;
                    Cell.Markers.push_back({{Left, Y + 68, Left + 4, Y + 72}, S});
                }
            }
            Month.Cells.push_back(std::move(Cell));
        }
        Result.push_back(std::move(Month));
    }
    return Result;
}

std::vector<TAgendaRow> LayoutAgenda(const TComboEvents& Events, const std::string& CalendarId)
{
    std::vector<TAgendaRow> Result;
    int32_t Y = 36;
    for (size_t I = 0; I < Events.size(); ++I) {
        if (!CalendarId.empty() && Events[I].CalendarId != CalendarId)
            continue;
        // Y advances only for events kept, so a filtered list has no holes, while EventIndex still
        // refers to the full Events list.
        Result.push_back({static_cast<int32_t>(I), Y});
        Y += 34;
    }
    return Result;
}

TCalendarRect AgendaRowHit(const TCalendarFrame& Frame, int32_t Pane, int32_t Top)
{
    const int32_t X = Pane * Frame.PaneWidth();
    // 31 of the 34 pixels between rows respond, leaving a gap of 3.
    return {X + 12, Top, X + Frame.PaneWidth() - 12, Top + 31};
}

std::vector<TMiniMonth> LayoutMiniMonths(TDayNumber FirstMonth, int32_t Months, int32_t Width)
{
    std::vector<TMiniMonth> Result;
    const int32_t CellWidth = (Width - 24) / 7;
    if (CellWidth < 1)
        return Result;
    for (int32_t K = 0; K < Months; ++K) {
        TMiniMonth Month;
        Month.FirstDay = AddMonths(FirstMonth, K);
        Month.HasTitle = K > 0;
        // A month takes at most 24 + 6 * 24 = 168 of its 175 pixels. Later months move down 25
        // more for their title, so the second starts at 200.
        Month.Top = K * 175 + (K > 0 ? 25 : 0);
        Month.CellWidth = CellWidth;
        const TDayNumber GridStart = GridStartOf(Month.FirstDay);
        const TDayNumber MonthEnd = Month.FirstDay + DaysInMonthOf(Month.FirstDay);
        const int32_t Rows = (DaysInMonthOf(Month.FirstDay) + DayOfWeek(Month.FirstDay) + 1 + 5) / 7;
        for (int32_t N = 0; N < Rows * 7; ++N) {
            const int32_t Left = (N % 7) * CellWidth + 12;
            const int32_t Top = Month.Top + (N / 7) * 24 + 24;
            const TDayNumber Day = GridStart + N;
            // Days of the neighbouring months keep their cells here, marked by InMonth, whereas
            // LayoutYear leaves them out.
            Month.Cells.push_back({{Left, Top, Left + CellWidth, Top + 24}, Day, Day >= Month.FirstDay && Day < MonthEnd});
        }
        Result.push_back(std::move(Month));
    }
    return Result;
}

bool CanDragEvent(const TComboEvent& Event)
{
    if (Event.IsAllDay)
        return false;
    // An end exactly at midnight still passes: 22:00 to 24:00 can be dragged, 22:00 to 01:00
    // cannot.
    return Event.OccurrenceEnd <= TLocalDateTime::FromDay(Event.OccurrenceStart.Day() + 1);
}

bool DropTarget(const TCalendarFrame& Frame, int32_t EventStart, int32_t EventEnd, int32_t GrabOffset,
                int32_t DragPane, int32_t X, int32_t Y, TDayNumber& NewDate, int32_t& NewStart, TCalendarRect& Ghost)
{
    const int32_t PW = Frame.PaneWidth();
    const int64_t GH = Frame.GridHeight();
    const int32_t TW = Frame.TimeColumnWidth();
    const int32_t Days = Frame.TimeGridDays();
    const int32_t ColWidth = Frame.ColumnWidth();
    if (PW < 1 || ColWidth < 1 || GH < 1 || X < 0)
        return false;
    const int32_t Pane = X / PW;
    // The remainder of the pane division can leave pixels right of the last pane, where X / PW
    // equals PaneCount.
    if (Pane >= Frame.PaneCount() || Pane != DragPane)
        return false;
    const int32_t LocalX = X % PW - TW;
    // Rejects the hour column and the free strip right of the last day; the bottom edge of the
    // grid itself still counts.
    if (LocalX < 0 || LocalX >= Days * ColWidth || Y < GridTop || Y > GH + GridTop)
        return false;
    const int64_t Duration = static_cast<int64_t>(EventEnd) - EventStart;
    // The upper limit also keeps the clamp below valid, which needs its high bound to be no less
    // than 0.
    if (Duration <= 0 || Duration > MinutesPerDay)
        return false;
    const int32_t DayIndex = LocalX / ColWidth;
    NewDate = Frame.RangeStart + DayIndex;
    // The grab offset keeps the event's top where it was relative to the pointer; the
    // default rounding mode takes an exact half to the even quarter.
    const double Q = (static_cast<double>(Y) - GrabOffset - GridTop) * 1440.0 / static_cast<double>(GH) / 15.0;
    // On a 1304 pixel grid, Y 598 with a grab offset of 9 is 491 pixels into the grid, about
    // minute 542 or 36.1 quarters, and snaps to 540, which is 9:00.
    const int64_t Snapped = static_cast<int64_t>(std::nearbyint(Q)) * 15;
    // Clamping follows snapping, so the latest start may lie off the quarter hour: a 50 minute
    // event stops at minute 1390.
    NewStart = static_cast<int32_t>(std::clamp<int64_t>(Snapped, 0, MinutesPerDay - Duration));
    const int32_t Left = TW + Pane * PW + DayIndex * ColWidth + 2;
    // Drawn from the snapped start, not from the pointer, so the outline jumps in steps and shows
    // the time that NewStart holds.
    Ghost = {Left, static_cast<int32_t>(GH * NewStart / 1440 + GridTop), Left + ColWidth - 4,
             static_cast<int32_t>(GH * (NewStart + Duration) / 1440 + GridTop)};
    return true;
}
