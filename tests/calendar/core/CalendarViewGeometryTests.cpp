// Where the calendar canvas places events, cells and markers, what its hit lists find, and
// where a dragged event lands.
#include "CalendarTestEvents.h"
#include "uCalendarViewGeometry.h"

#include <gtest/gtest.h>

namespace {

// Keeps the tests in one fixed month so that expected positions can be worked out by hand: 17 May
// 2026 is a Sunday, so day D of that week sits in column D - 17 of the week canvas.
TDayNumber May(int Day)
{
    return EncodeDayNumber(2026, 5, Day);
}

// DayEvent derives the occurrence times once, from the day and minutes given here. A test that
// changes EventDate or the minutes afterwards must look after OccurrenceStart and OccurrenceEnd
// itself, as the drag test does for an event that crosses midnight.
TComboEvent Event(TDayNumber Day, int Start, int End, const std::string& Calendar = "c1", bool AllDay = false)
{
    return DayEvent(Day, Start, End, Calendar, AllDay);
}

// A week from Sunday 17 May 2026 on a canvas 1012 wide (70 + 7 x 130 + 12 + 20 spare) and
// 1524 high (grid 1414).
TCalendarFrame Week(bool Overlay = true, int Visible = 1)
{
    TCalendarFrame F;
    F.Mode = cvWeek;
    F.RangeStart = May(17);
    // The end is exclusive: 17 to 23 May give seven columns, and 24 May already lies outside.
    F.RangeEnd = May(24);
    F.Overlay = Overlay;
    F.VisibleCalendars = Visible;
    F.Width = 1012;
    F.Height = 1524;
    return F;
}

// Events outside First to End (End excluded) are left out of the book. The position of a calendar
// in Ids becomes its slot number. Without Counts the day counts come from the events themselves;
// with Counts they come from that table alone.
TCalendarDayBook Book(const TComboEvents& Events, TDayNumber First, TDayNumber End,
                      const std::vector<std::string>& Ids = {"c1"}, const TCalendarDayCounts* Counts = nullptr)
{
    TCalendarDayBook B;
    B.Build(Events, First, End, Ids, Counts);
    return B;
}

// std::span has no equality operator, so the indexes are copied into a vector that EXPECT_EQ can
// compare and print.
std::vector<int32_t> Indexes(std::span<const int32_t> S)
{
    return {S.begin(), S.end()};
}

} // namespace

TEST(CalendarViewGeometry, PanesColumnsAndCanvasHeights)
{
    TCalendarFrame F = Week();
    EXPECT_EQ(F.PaneCount(), 1);
    EXPECT_EQ(F.TimeColumnWidth(), 70);
    EXPECT_EQ(F.TimeGridDays(), 7);
    // The columns share what the time column and the right margin leave: (1012 - 70 - 12) / 7 =
    // 132, rounded down. The unused remainder stays at the right.
    EXPECT_EQ(F.ColumnWidth(), 132);
    EXPECT_EQ(F.GridHeight(), 1414);
    F.Overlay = false;
    F.VisibleCalendars = 3;
    EXPECT_EQ(F.PaneCount(), 3);
    // Side by side, the three calendars split the canvas: 1012 / 3 = 337, rounded down.
    EXPECT_EQ(F.PaneWidth(), 337);
    EXPECT_EQ(F.TimeColumnWidth(), 70);
    // Each pane is now only 100 wide, so the time column gives way and shrinks from 70 to 33
    // instead of taking most of the pane.
    F.Width = 300;
    EXPECT_EQ(F.TimeColumnWidth(), 33);
    // With no visible calendar there is still one pane, which keeps divisions by the pane count
    // valid.
    F.VisibleCalendars = 0;
    EXPECT_EQ(F.PaneCount(), 1);

    EXPECT_TRUE(IsTimeGridMode(cvCustom, 14));
    EXPECT_FALSE(IsTimeGridMode(cvCustom, 15));
    EXPECT_FALSE(IsTimeGridMode(cvAgenda, 1));
    // The third argument is the height on offer. A time grid never goes below 1414 but grows with
    // a taller window, as the day view does at 1600; a single month simply takes what it gets.
    EXPECT_EQ(CalendarCanvasHeight(cvWeek, 7, 600, 5), 1414);
    EXPECT_EQ(CalendarCanvasHeight(cvDay, 7, 1600, 5), 1600);
    EXPECT_EQ(CalendarCanvasHeight(cvMonth, 7, 300, 5), 300);
    // Stacked months need 620 each, so two take 1240 and three take 1860 even though only 600 is
    // on offer.
    EXPECT_EQ(CalendarCanvasHeight(cvTwoMonths, 7, 600, 5), 1240);
    EXPECT_EQ(CalendarCanvasHeight(cvThreeMonths, 7, 600, 5), 1860);
    EXPECT_EQ(CalendarCanvasHeight(cvYear, 7, 600, 5), 1280);
    // The last argument matters for the agenda: 30 rows of 34 make 1020, and 70 more surround
    // them.
    EXPECT_EQ(CalendarCanvasHeight(cvAgenda, 7, 600, 30), 1090);
    EXPECT_EQ(CalendarCanvasHeight(cvCustom, 30, 600, 2), 600);
}

TEST(CalendarViewGeometry, HitsAreFoundFromTheTop)
{
    const TCalendarHits Hits = {{{0, 0, 10, 10}, 4, 0}, {{5, 5, 20, 20}, 7, 0}};
    // Both rectangles contain the point, and the later entry wins because it is drawn over the
    // earlier one. The result is a position in the hit list, here 1, not the event index 7 stored
    // in it.
    EXPECT_EQ(HitTestEvent(Hits, 6, 6), 1);
    EXPECT_EQ(HitTestEvent(Hits, 2, 2), 0);
    EXPECT_EQ(HitTestEvent(Hits, 10, 4), -1); // right and bottom edges lie outside
    EXPECT_EQ(HitTestEvent(Hits, 20, 19), -1);
    const TCalendarDateHits Dates = {{{0, 0, 10, 10}, 100}, {{0, 0, 10, 10}, 200}};
    EXPECT_EQ(HitTestDate(Dates, 9, 9), 1);
    EXPECT_EQ(HitTestDate(Dates, -1, 0), -1);
}

// Events of a few minutes used to get no height and could not be clicked.
TEST(CalendarViewGeometry, EveryTimedEventGetsAReadableBoxInsideTheGrid)
{
    const int GH = 1414;
    struct {
        const char* Name;
        int Start, End;
    } const Cases[] = {
        {"one minute", 600, 601}, {"zero to one", 0, 1}, {"five minutes", 600, 605}, {"last minute", 1439, 1440},
        {"last half hour", 1410, 1440}, {"an hour", 600, 660},
    };
    for (const auto& C : Cases) {
        TCalendarRect Box;
        ASSERT_TRUE(TimedEventBox(GH, 10, 100, C.Start, C.End, Box)) << C.Name;
        // Without a minimum, one minute at 10:00 would turn inside out: its top is 589 + 100 = 689
        // and its bottom 590 + 96 = 686.
        EXPECT_GE(Box.Bottom - Box.Top, MinimumEventHeight) << C.Name;
        EXPECT_GE(Box.Top, GridTop) << C.Name;
        EXPECT_LE(Box.Bottom, GH + GridTop) << C.Name;
        // The top edge belongs to the box, so a click on its first pixel row must find the event.
        EXPECT_TRUE(Box.Contains(50, Box.Top)) << C.Name;
    }
    TCalendarRect Box;
    ASSERT_TRUE(TimedEventBox(GH, 10, 100, 600, 660, Box));
    EXPECT_EQ(Box, (TCalendarRect{10, 689, 100, 744})); // 600 x 1414 / 1440 + 100, 660 x 1414 / 1440 + 96
    ASSERT_TRUE(TimedEventBox(GH, 10, 100, 1410, 1440, Box));
    EXPECT_EQ(Box.Bottom, GH + 96); // ends on the grid's last line
    ASSERT_TRUE(TimedEventBox(GH, 10, 100, 1439, 1440, Box));
    // The plain formula would put the top at 1413 + 100 = 1513, below the bottom at 1510. The box
    // is instead pushed up from the grid's end, since growing downwards would leave the grid.
    EXPECT_EQ(Box.Bottom, GH + GridTop);
    EXPECT_EQ(Box.Top, GH + GridTop - MinimumEventHeight);
    // Three refusals: an event without length, a column without width, and a start before
    // midnight. Callers must check the result before they use Box.
    EXPECT_FALSE(TimedEventBox(GH, 10, 100, 600, 600, Box));
    EXPECT_FALSE(TimedEventBox(GH, 10, 10, 600, 660, Box));
    EXPECT_FALSE(TimedEventBox(GH, 10, 100, -30, 60, Box));
}

TEST(CalendarViewGeometry, TimedEventsShareTheirColumnInLanes)
{
    const TCalendarFrame F = Week();
    TComboEvents Events;
    // All five start at 10:00 and so overlap one another, which forces five lanes. The different
    // end times must not change the order of the lanes.
    for (int I = 0; I < 5; ++I)
        Events.push_back(Event(May(19), 600, 660 + I * 10));
    Events.push_back(Event(May(19), 600, 700, "c2"));
    Events.push_back(Event(May(19), 0, 1440, "c1", true));
    const TCalendarDayBook B = Book(Events, F.RangeStart, F.RangeEnd);
    const TEventBoxes Boxes = LayoutTimedEvents(F, 0, 2, Events, B.EventsOfDay(May(19)), "c1");
    ASSERT_EQ(Boxes.size(), 5u);
    // Column 2 is Tuesday 19 May. An inset of 2 on both sides leaves 128 of the 132 pixels for the
    // lanes.
    const int Base = 70 + 2 * 132 + 2;
    for (size_t I = 0; I < Boxes.size(); ++I) {
        EXPECT_EQ(Boxes[I].EventIndex, static_cast<int32_t>(I));
        // Multiplying before dividing spreads the rounding: the lanes start at 0, 25, 51, 76 and
        // 102. A fixed lane width of 25 would drift to 100 by the last one.
        EXPECT_EQ(Boxes[I].Box.Left, Base + static_cast<int>(I) * 128 / 5);
        EXPECT_NEAR(Boxes[I].Box.Right - Boxes[I].Box.Left, 128 / 5, 1);
        if (I > 0) {
            // Strictly less, so neighbouring boxes keep a visible gap and never share a pixel
            // column.
            EXPECT_LT(Boxes[I - 1].Box.Right, Boxes[I].Box.Left);
        }
    }
    // Without a calendar filter the sixth event opens a sixth lane; the all-day one is not timed.
    EXPECT_EQ(LayoutTimedEvents(F, 0, 2, Events, B.EventsOfDay(May(19)), "").size(), 6u);

    // All-day events go through their own layout, into a strip above the grid from 73 to 95. The
    // index 6 still refers to the whole event list, so both layouts can feed one hit list.
    const TEventBoxes AllDay = LayoutAllDayEvents(F, 0, 2, Events, B.EventsOfDay(May(19)), "");
    ASSERT_EQ(AllDay.size(), 1u);
    EXPECT_EQ(AllDay[0].EventIndex, 6);
    EXPECT_EQ(AllDay[0].Box, (TCalendarRect{Base - 1, 73, Base - 2 + 132 - 1, 95}));
}

TEST(CalendarViewGeometry, CurrentTimeLineOnlyInTodaysColumn)
{
    const TCalendarFrame F = Week();
    int X = 0, Y = 0;
    ASSERT_TRUE(CurrentTimeLine(F, 0, TLocalDateTime::FromDayMinute(May(20), 720), X, Y));
    EXPECT_EQ(X, 70 + 3 * 132);
    EXPECT_EQ(Y, 720 * 1414 / 1440 + 98);
    // Midnight of 24 May is the first moment after the range, and 23:59 on 16 May the last one
    // before it.
    EXPECT_FALSE(CurrentTimeLine(F, 0, TLocalDateTime::FromDayMinute(May(24), 0), X, Y));
    EXPECT_FALSE(CurrentTimeLine(F, 0, TLocalDateTime::FromDayMinute(May(16), 1439), X, Y));

    TCalendarRect Box;
    ASSERT_TRUE(PreviewBox(F, 0, May(18), 1410, 1440, Box));
    // The preview spans the plain grid lines: 1410 x 1414 / 1440 = 1384, plus 98 gives 1482, and
    // the end of the day gives 1414 + 98 = 1512. It lacks the small vertical inset of an event
    // box.
    EXPECT_EQ(Box, (TCalendarRect{70 + 132 + 2, 1482, 70 + 2 * 132 - 2, 1512}));
    EXPECT_FALSE(PreviewBox(F, 0, May(24), 600, 630, Box));
}

TEST(CalendarViewGeometry, DayBookIndexesAndCounts)
{
    TComboEvents Events = {Event(May(18), 600, 630, "c2"), Event(May(17), 60, 90), Event(May(18), 60, 90),
                           Event(May(30), 60, 90), Event(May(18), 700, 730, "other")};
    const TCalendarDayBook B = Book(Events, May(17), May(24), {"c1", "c2"});
    // Indexes keep the order of the event list and are not sorted by time: event 0 starts at 600
    // yet comes before event 2, which starts at 60.
    EXPECT_EQ(Indexes(B.EventsOfDay(May(18))), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(Indexes(B.EventsOfDay(May(17))), (std::vector<int32_t>{1}));
    EXPECT_TRUE(B.EventsOfDay(May(30)).empty());
    // Slot -1 asks for the total, which includes the event of the unlisted calendar "other". The
    // two slots therefore add up to 2, not 3.
    EXPECT_EQ(B.CountOfDay(May(18), -1), 3);
    EXPECT_EQ(B.CountOfDay(May(18), 0), 1);
    EXPECT_EQ(B.CountOfDay(May(18), 1), 1);
    EXPECT_EQ(B.CountOfDay(May(18), 2), 0);
    EXPECT_EQ(B.SlotOf("c2"), 1);
    EXPECT_EQ(B.SlotOf("other"), -1);

    const TCalendarDayCounts Counts = {{May(18), "c1", 40}, {May(18), "c2", 2}, {May(19), "c2", 5}, {May(25), "c1", 9}};
    const TCalendarDayBook C = Book(Events, May(17), May(24), {"c1", "c2"}, &Counts);
    // 40 + 2 from the table, although only three events of that day are loaded.
    EXPECT_EQ(C.CountOfDay(May(18), -1), 42);
    EXPECT_EQ(C.CountOfDay(May(18), 0), 40);
    EXPECT_EQ(C.CountOfDay(May(19), 1), 5);
    // An event is loaded for 17 May, but the table has no entry for it, and the table decides.
    EXPECT_EQ(C.CountOfDay(May(17), 0), 0);
    EXPECT_EQ(C.CountOfDay(May(25), 0), 0);
}

TEST(CalendarViewGeometry, MonthCellsShowWhatFitsAndCountTheRest)
{
    // May 2026 from Sunday 26 April: six rows. Canvas 724 x 672: cells 100 wide; one month of
    // 640, rows from 61 at (640 - 61 + 28) div 6 = 101 (room for 3 lines).
    TCalendarFrame F;
    F.Mode = cvMonth;
    F.RangeStart = May(1);
    F.RangeEnd = EncodeDayNumber(2026, 6, 1);
    F.VisibleCalendars = 1;
    F.Width = 724;
    F.Height = 672;
    TComboEvents Events;
    for (int I = 0; I < 4; ++I)
        Events.push_back(Event(May(12), 600 + I, 700));
    for (int I = 0; I < 3; ++I)
        Events.push_back(Event(May(13), 600 + I, 700));
    Events.push_back(Event(EncodeDayNumber(2026, 4, 30), 60, 90));
    TDayNumber LoadStart = F.RangeStart, LoadEnd = F.RangeEnd;
    // The grid also shows days of the neighbouring months, so the book has to be loaded for whole
    // weeks. With the bare month range, the event of 30 April would be missing from cell 4.
    WidenToWholeWeeks(F.Mode, LoadStart, LoadEnd);
    const TCalendarDayBook B = Book(Events, LoadStart, LoadEnd);

    const std::vector<TMonthBlock> Blocks = LayoutMonths(F, 0, Events, B, "");
    ASSERT_EQ(Blocks.size(), 1u);
    const TMonthBlock& M = Blocks[0];
    EXPECT_FALSE(M.HasTitle);
    EXPECT_EQ(M.HeaderTop, 32);
    EXPECT_EQ(M.CellWidth, 100);
    EXPECT_EQ(M.CellHeight, 101);
    EXPECT_EQ(MonthCellRoom(M.CellHeight), 3);
    EXPECT_EQ(MonthEventRoomLimit(F), 3);
    ASSERT_EQ(M.Cells.size(), 42u);
    EXPECT_EQ(M.Cells[0].Day, EncodeDayNumber(2026, 4, 26));
    EXPECT_FALSE(M.Cells[0].InMonth);
    EXPECT_EQ(M.Cells[0].Bounds, (TCalendarRect{12, 61, 112, 162}));
    // Cell 0 is 26 April, so 1 May is cell 5 and 12 May is cell 16: row 2, column 2.
    const TMonthCell& Twelfth = M.Cells[16];
    EXPECT_EQ(Twelfth.Day, May(12));
    EXPECT_TRUE(Twelfth.InMonth);
    // Four events do not fit into three lines. The last line is given up for "+N more", so two are
    // shown and two counted. The next day has exactly three and needs no such line.
    EXPECT_EQ(Twelfth.Shown, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Twelfth.More, 2);
    EXPECT_EQ(M.Cells[17].Shown, (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(M.Cells[17].More, 0);
    EXPECT_EQ(M.Cells[4].Shown, (std::vector<int32_t>{7})); // 30 April, a day of the grid
    EXPECT_EQ(MonthEventHit(Twelfth.Bounds, 1), (TCalendarRect{215, 263 + 23 + 31, 309, 263 + 23 + 51}));

    // Counted events beyond those loaded still show as "+N more".
    const TCalendarDayCounts Counts = {{May(13), "c1", 9}};
    const TCalendarDayBook Counted = Book(Events, LoadStart, LoadEnd, {"c1"}, &Counts);
    const TMonthCell Thirteenth = LayoutMonths(F, 0, Events, Counted, "c1")[0].Cells[17];
    EXPECT_EQ(Thirteenth.Shown, (std::vector<int32_t>{4, 5}));
    // The count rules over the three loaded events: 9 counted less 2 shown leaves 7.
    EXPECT_EQ(Thirteenth.More, 7);

    // A canvas too low for any line draws no event and counts them all.
    F.Height = 200;
    const TMonthCell Tiny = LayoutMonths(F, 0, Events, B, "")[0].Cells[16];
    EXPECT_TRUE(Tiny.Shown.empty());
    EXPECT_EQ(Tiny.More, 4);
    EXPECT_EQ(MonthEventRoomLimit(F), 0);

    // Three months: titled blocks, each grid below its title.
    F.Mode = cvThreeMonths;
    F.Height = 1860;
    // RangeEnd still stands at 1 June, so the three blocks follow from the mode. Each is (1860 -
    // 32) / 3 = 609 high.
    const std::vector<TMonthBlock> Three = LayoutMonths(F, 0, Events, B, "");
    ASSERT_EQ(Three.size(), 3u);
    EXPECT_TRUE(Three[1].HasTitle);
    EXPECT_EQ(Three[1].FirstDay, EncodeDayNumber(2026, 6, 1));
    EXPECT_EQ(Three[1].HeaderTop, 609 + 32 + 29);
    EXPECT_EQ(Three[1].Title, (TCalendarRect{12, 609 + 34, 712, 609 + 59}));
    EXPECT_EQ(Three[2].Cells.front().Day, EncodeDayNumber(2026, 6, 28));
}

TEST(CalendarViewGeometry, YearMarkersComeFromTheCounts)
{
    TCalendarFrame F;
    F.Mode = cvYear;
    F.RangeStart = EncodeDayNumber(2026, 1, 1);
    F.RangeEnd = EncodeDayNumber(2027, 1, 1);
    F.Width = 1020;
    F.Height = 1280;
    const TCalendarDayCounts Counts = {{May(12), "c1", 1}, {May(12), "c2", 5}, {May(13), "c2", 2}};
    // No event is loaded at all, which shows that the markers rest on the counts alone.
    const TCalendarDayBook B = Book({}, F.RangeStart, F.RangeEnd, {"c1", "c2"}, &Counts);
    const std::vector<TYearMonth> Months = LayoutYear(F, 0, B, -1);
    ASSERT_EQ(Months.size(), 12u);
    // Months run three to a row, so May, at index 4, is in the second row and second column.
    const TYearMonth& May2026 = Months[4];
    EXPECT_EQ(May2026.FirstDay, May(1));
    EXPECT_EQ(May2026.Left, 12 + 332);
    EXPECT_EQ(May2026.Top, 305 + 40);
    EXPECT_EQ(May2026.CellWidth, 45);
    ASSERT_EQ(May2026.Cells.size(), 31u);
    // Unlike the month view, the cells hold only the days of the month itself, so day D is at
    // index D - 1.
    const TYearCell& Twelfth = May2026.Cells[11];
    EXPECT_EQ(Twelfth.Day, May(12));
    // 1 May is a Friday: the 12th is in row 2, column 2.
    EXPECT_EQ(Twelfth.Bounds, (TCalendarRect{344 + 90, 345 + 68 + 48, 344 + 135, 345 + 68 + 82}));
    // Six events are counted on the 12th, but a day gets at most three markers. They are dealt out
    // in slot order: the single one of c1 first, then c2.
    ASSERT_EQ(Twelfth.Markers.size(), 3u);
    EXPECT_EQ(Twelfth.Markers[0].Slot, 0);
    EXPECT_EQ(Twelfth.Markers[1].Slot, 1);
    EXPECT_EQ(Twelfth.Markers[2].Box, (TCalendarRect{434 + 12, 481, 434 + 16, 485}));
    EXPECT_EQ(May2026.Cells[12].Markers.size(), 2u);
    EXPECT_TRUE(May2026.Cells[13].Markers.empty());
    // One pane's calendar only.
    EXPECT_EQ(LayoutYear(F, 0, B, 0)[4].Cells[11].Markers.size(), 1u);
    EXPECT_TRUE(LayoutYear(F, 0, B, 0)[4].Cells[12].Markers.empty());
}

TEST(CalendarViewGeometry, AgendaRowsAndMiniMonth)
{
    const TComboEvents Events = {Event(May(17), 60, 90), Event(May(17), 90, 120, "c2"), Event(May(18), 0, 30)};
    const std::vector<TAgendaRow> All = LayoutAgenda(Events, "");
    ASSERT_EQ(All.size(), 3u);
    EXPECT_EQ(All[2].Top, 36 + 68);
    const std::vector<TAgendaRow> Own = LayoutAgenda(Events, "c1");
    ASSERT_EQ(Own.size(), 2u);
    EXPECT_EQ(Own[1].EventIndex, 2);
    // The event of c2 leaves no gap: the rows close up, and the second own row sits at 36 + 34 =
    // 70 while keeping its index in the full list.
    EXPECT_EQ(Own[1].Top, 70);
    TCalendarFrame F;
    F.Mode = cvAgenda;
    F.Width = 800;
    F.Overlay = false;
    F.VisibleCalendars = 2;
    // Pane 1 starts at 400 and has a margin of 12 on both sides. The hit area is 31 high in a row
    // step of 34, so 3 pixels between rows hit nothing.
    EXPECT_EQ(AgendaRowHit(F, 1, 70), (TCalendarRect{412, 70, 788, 101}));

    // May 2026 starts on a Friday: six rows; two months put June's block 175 + 25 lower.
    const std::vector<TMiniMonth> Mini = LayoutMiniMonths(May(1), 2, 220);
    ASSERT_EQ(Mini.size(), 2u);
    EXPECT_EQ(Mini[0].CellWidth, 28);
    ASSERT_EQ(Mini[0].Cells.size(), 42u);
    EXPECT_EQ(Mini[0].Cells[0].Day, EncodeDayNumber(2026, 4, 26));
    EXPECT_EQ(Mini[0].Cells[5].Bounds, (TCalendarRect{5 * 28 + 12, 24, 6 * 28 + 12, 48}));
    EXPECT_TRUE(Mini[0].Cells[5].InMonth);
    EXPECT_TRUE(Mini[1].HasTitle);
    EXPECT_EQ(Mini[1].Top, 200);
    EXPECT_EQ(Mini[1].Cells.size(), 35u); // June 2026 starts on a Monday
    // (30 - 24) / 7 rounds down to a cell width of 0, so no month is laid out.
    EXPECT_TRUE(LayoutMiniMonths(May(1), 1, 30).empty());
}

TEST(CalendarViewGeometry, DropTargetSnapsClampsAndStaysInItsPane)
{
    const TCalendarFrame F = Week();
    TDayNumber Day = 0;
    int32_t Start = 0;
    TCalendarRect Ghost;
    auto YOf = [](int Minute) { return Minute * 1414 / 1440 + 98; };
    // A 60-minute event grabbed at its top and dropped at 23:30 stays within the day.
    ASSERT_TRUE(DropTarget(F, 600, 660, 0, 0, 70 + 3 * 132 + 10, YOf(1410) + 1, Day, Start, Ghost));
    EXPECT_EQ(Day, May(20));
    // The pointer asks for 1410, but 1410 + 60 would pass midnight, so the start moves back to
    // 1440 - 60 = 1380. The length is kept rather than cut.
    EXPECT_EQ(Start, 1380);
    EXPECT_EQ(Ghost, (TCalendarRect{70 + 3 * 132 + 2, YOf(1380), 70 + 4 * 132 - 2, 1414 + 98}));
    // The grab offset keeps the event's top where it was relative to the pointer.
    ASSERT_TRUE(DropTarget(F, 600, 660, 40, 0, 80, YOf(600) + 40, Day, Start, Ghost));
    EXPECT_EQ(Day, May(17));
    EXPECT_EQ(Start, 600);
    // Outside the day columns, above the grid, in the margin, or for an event without length.
    EXPECT_FALSE(DropTarget(F, 600, 660, 0, 0, 60, 700, Day, Start, Ghost));
    // The grid starts at 98, so 97 is one pixel too high.
    EXPECT_FALSE(DropTarget(F, 600, 660, 0, 0, 80, 97, Day, Start, Ghost));
    // 994 is the first pixel after the seventh column. It is still on the canvas, but no day
    // belongs to it.
    EXPECT_FALSE(DropTarget(F, 600, 660, 0, 0, 70 + 7 * 132, 700, Day, Start, Ghost));
    EXPECT_FALSE(DropTarget(F, 600, 600, 0, 0, 80, 700, Day, Start, Ghost));
    // A pointer can leave the canvas on the left. C++ division rounds towards zero, so (-1 - 70) /
    // 132 would give column 0 unless this is ruled out first.
    EXPECT_FALSE(DropTarget(F, 600, 660, 0, 0, -1, 700, Day, Start, Ghost));

    // Side by side: no drops into another calendar's pane.
    const TCalendarFrame Two = Week(false, 2);
    // Each pane is 1012 / 2 = 506 wide, so this point lies 80 into pane 1, in its first day
    // column. The fifth argument names the pane the drag began in.
    EXPECT_TRUE(DropTarget(Two, 600, 660, 0, 1, 506 + 80, 700, Day, Start, Ghost));
    EXPECT_FALSE(DropTarget(Two, 600, 660, 0, 0, 506 + 80, 700, Day, Start, Ghost));
    // 1012 is one past the last pixel and would count as a third pane.
    EXPECT_FALSE(DropTarget(Two, 600, 660, 0, 1, 1012, 700, Day, Start, Ghost));

    // Exact halves of a quarter go to the even quarter. With a grid of 1440 pixels one pixel
    // is one minute: 7.5 minutes past a quarter lies exactly halfway.
    TCalendarFrame Minutes = Week();
    Minutes.Height = 1440 + 110;
    const struct {
        int Minute;
        int Start;
    } Halves[] = {{7, 0}, {8, 15}, {22, 15}, {23, 30}, {37, 30}, {38, 45}};
    for (const auto& H : Halves) {
        ASSERT_TRUE(DropTarget(Minutes, 0, 30, 0, 0, 80, 98 + H.Minute, Day, Start, Ghost));
        EXPECT_EQ(Start, H.Start) << H.Minute;
    }
    // 7.5 and 22.5 exactly: the grab offset of half a pixel cannot be given, so a grid of 2880
    // pixels (two per minute) puts them on whole pixels.
    Minutes.Height = 2880 + 110;
    const struct {
        int Pixel;
        int Start;
    } Exact[] = {{15, 0}, {45, 30}, {75, 30}, {105, 60}};
    // Counted in quarters, these are 0.5, 1.5, 2.5 and 3.5, which become 0, 2, 2 and 4. std::round
    // goes away from zero and would give 15 and 45 for the first and third.
    for (const auto& E : Exact) {
        ASSERT_TRUE(DropTarget(Minutes, 0, 30, 0, 0, 80, 98 + E.Pixel, Day, Start, Ghost));
        EXPECT_EQ(Start, E.Start) << E.Pixel;
    }
}

TEST(CalendarViewGeometry, OnlySingleDayTimedRowsAreDragged)
{
    TComboEvent Local = Event(May(12), 600, 660);
    EXPECT_TRUE(CanDragEvent(Local));
    // Ending at 1440 means midnight at the end of the same day, so the event still counts as a
    // single day.
    TComboEvent ToMidnight = Event(May(12), 1380, 1440);
    EXPECT_TRUE(CanDragEvent(ToMidnight));
    EXPECT_FALSE(CanDragEvent(Event(May(12), 0, 1440, "c1", true)));

    // Both day rows of 22:00 to 02:00 belong to an occurrence that crosses midnight.
    TComboEvent First = Event(May(12), 1320, 1440);
    // Taken alone, the minutes 1320 to 1440 look like a harmless row that ends at midnight. The
    // occurrence times carry the fact that the event runs on until 02:00 the next day.
    First.IsRemote = true;
    First.OccurrenceStart = TLocalDateTime::FromDayMinute(May(12), 1320);
    First.OccurrenceEnd = TLocalDateTime::FromDayMinute(May(13), 120);
    EXPECT_FALSE(CanDragEvent(First));
    TComboEvent Second = First;
    // The copy keeps the occurrence times of First, so both rows describe the same occurrence.
    // Moving either one alone would tear it apart.
    Second.EventDate = May(13);
    Second.StartMinute = 0;
    Second.EndMinute = 120;
    EXPECT_FALSE(CanDragEvent(Second));
}
