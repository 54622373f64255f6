// Pointer editing on the Calendar page against a real store: clicks open details or the
// editor, drags move local events through the store and connected ones through the remote
// write, date cells open their day.
#include "CalendarUiTestSupport.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace calendartest;

namespace {

class CalendarPointerTest : public CalendarFixture {
protected:
    void SetUp() override
    {
        Standup = S.AddLocalEvent(Home, "Standup", May(19), 10 * 60, 10 * 60 + 30);
        Long = S.AddLocalEvent(Home, "Long", May(18), 9 * 60, 10 * 60);
        Short = S.AddLocalEvent(Work, "Short", May(21), 9 * 60, 9 * 60 + 5);
        S.ReplaceOccurrences(Team, May(10), May(31),
                             {Occurrence("Sync", At(May(22), 15, 0), At(May(22), 16, 0)),
                              Occurrence("Overnight", At(May(20), 22, 0), At(May(21), 2, 0)),
                              Occurrence("Offsite", At(May(23), 0, 0), At(May(24), 0, 0), true)});
    }

    // Where a point of day column Day (0-based) at Minute lies on the canvas (pane 0).
    QPoint PointAt(int Day, int Minute, int Pane = 0, int OffsetX = 10) const
    {
        const TCalendarFrame F = View->Frame();
        return {F.ColumnsLeft(Pane) + Day * F.ColumnWidth() + OffsetX, MinuteY(F.GridHeight(), Minute)};
    }

    QPoint Inside(const TCalendarRect& R, int DX = 10, int DY = 5) const { return {R.Left + DX, R.Top + DY}; }

    // Press on a drawn event DY pixels below its top, move out of the dead zone and on to To,
    // and release there.
    void Drag(const std::string& Title, QPoint To, int DY = 5)
    {
        const QPoint From = Inside(HitOf(*View, Title).Bounds, 10, DY);
        Press(*View, From);
        MoveTo(*View, From + QPoint(0, 6));
        MoveTo(*View, To);
        Release(*View, To);
    }

    std::string Standup, Long, Short;
};

} // namespace

TEST_F(CalendarPointerTest, DraggingALocalEventMovesItByADayAnd45Minutes)
{
    TRecordingView& V = Open();
    // Standup (Tuesday 10:00-10:30) grabbed 5 pixels below its top, dropped on Wednesday with
    // its top at 10:45.
    const TCalendarRect Box = HitOf(V, "Standup").Bounds;
    const QPoint From = Inside(Box, 10, 5);
    Press(V, From);
    MoveTo(V, From + QPoint(2, 2)); // within the dead zone: still a click
    MoveTo(V, PointAt(3, 10 * 60 + 45) + QPoint(0, Box.Top - MinuteY(V.Frame().GridHeight(), 600) + 5));
    PaintCanvas(V); // the ghost is drawn while the drag lasts
    Release(V, PointAt(3, 10 * 60 + 45) + QPoint(0, Box.Top - MinuteY(V.Frame().GridHeight(), 600) + 5));
    EXPECT_EQ(S.LocalEvent(Standup), "2026-05-20 645 675");
    EXPECT_TRUE(V.Details.empty());
    PaintCanvas(V);
    EXPECT_EQ(V.Events()[static_cast<size_t>(HitOf(V, "Standup").EventIndex)].EventDate, May(20));
}

TEST_F(CalendarPointerTest, ClickWithoutMovingOpensTheDetailsAndWritesNothing)
{
    TRecordingView& V = Open();
    const QPoint At = Inside(HitOf(V, "Standup").Bounds);
    Press(V, At);
    MoveTo(V, At + QPoint(3, -3));
    Release(V, At + QPoint(3, -3));
    ASSERT_EQ(V.Details.size(), 1u);
    EXPECT_EQ(V.Details[0].Title, "Standup");
    EXPECT_EQ(V.Details[0].Id, Standup);
    EXPECT_EQ(S.LocalEvent(Standup), "2026-05-19 600 630");

    // An all-day segment opens its details at once.
    Click(V, Inside(HitOf(V, "Offsite").Bounds, 5, 5));
    ASSERT_EQ(V.Details.size(), 2u);
    EXPECT_EQ(V.Details[1].Title, "Offsite");
    EXPECT_TRUE(V.Details[1].IsAllDay);
}

// An event of five minutes used to get no height: it can be seen and clicked.
TEST_F(CalendarPointerTest, AFiveMinuteEventIsClickable)
{
    TRecordingView& V = Open();
    const TCalendarRect Box = HitOf(V, "Short").Bounds;
    EXPECT_GE(Box.Bottom - Box.Top, MinimumEventHeight);
    EXPECT_EQ(Box.Top, MinuteY(V.Frame().GridHeight(), 9 * 60) + 2);
    Click(V, {Box.Left + 5, (Box.Top + Box.Bottom) / 2});
    ASSERT_EQ(V.Details.size(), 1u);
    EXPECT_EQ(V.Details[0].Title, "Short");
}

TEST_F(CalendarPointerTest, AClickOnAnEmptySlotOpensTheEditorThere)
{
    TRecordingView& V = Open();
    // 14:10 on Thursday 21 May: the half hour from 14:00.
    Click(V, PointAt(4, 14 * 60 + 10));
    ASSERT_EQ(V.Editors.size(), 1u);
    const TComboEvent& New = V.Editors[0].Event;
    EXPECT_EQ(New.EventDate, May(21));
    EXPECT_EQ(New.StartMinute, 14 * 60);
    EXPECT_EQ(New.EndMinute, 14 * 60 + 30);
    EXPECT_EQ(New.CalendarId, "");
    EXPECT_TRUE(V.Editors[0].IsNew);
    EXPECT_TRUE(V.Editors[0].FromGrid);
    EXPECT_FALSE(V.Editors[0].EditSeries);

    // Moving four pixels makes it no click; the last slot ends at midnight.
    Press(V, PointAt(4, 14 * 60 + 10));
    MoveTo(V, PointAt(4, 14 * 60 + 10) + QPoint(4, 0));
    Release(V, PointAt(4, 14 * 60 + 10));
    EXPECT_EQ(V.Editors.size(), 1u);
    Click(V, PointAt(0, 23 * 60 + 45));
    ASSERT_EQ(V.Editors.size(), 2u);
    EXPECT_EQ(V.Editors[1].Event.StartMinute, 1410);
    EXPECT_EQ(V.Editors[1].Event.EndMinute, 1440);
    // A release in another column is no click either.
    Press(V, PointAt(2, 8 * 60));
    Release(V, PointAt(3, 8 * 60, 0, 1));
    EXPECT_EQ(V.Editors.size(), 2u);

    // Side by side the new event belongs to the pane's calendar.
    V.SetOverlay(false);
    PaintCanvas(V);
    Click(V, PointAt(1, 8 * 60, 2));
    ASSERT_EQ(V.Editors.size(), 3u);
    EXPECT_EQ(V.Editors[2].Event.CalendarId, Work);

    // "New Event" opens an empty event, not from the grid.
    V.NewEventButton()->click();
    ASSERT_EQ(V.Editors.size(), 4u);
    EXPECT_TRUE(V.Editors[3].IsNew);
    EXPECT_FALSE(V.Editors[3].FromGrid);
    EXPECT_EQ(V.Editors[3].Event.Title, "");
}

TEST_F(CalendarPointerTest, DropsStayWithinTheDayAndTheirPane)
{
    TRecordingView& V = Open();
    // The 60-minute event dropped with its top at 23:30 ends at midnight.
    Drag("Long", PointAt(1, 23 * 60 + 30) + QPoint(0, 5));
    EXPECT_EQ(S.LocalEvent(Long), "2026-05-18 1380 1440");
    // A drop at its own day and start writes nothing (and refreshes nothing).
    PaintCanvas(V);
    Drag("Long", PointAt(1, 23 * 60) + QPoint(0, 5 + 2));
    EXPECT_EQ(S.LocalEvent(Long), "2026-05-18 1380 1440");

    // Side by side: no drop into another calendar's pane.
    V.SetOverlay(false);
    PaintCanvas(V);
    const QPoint OtherPane = PointAt(2, 12 * 60, 2);
    const QPoint From = Inside(HitOf(V, "Standup").Bounds);
    Press(V, From);
    MoveTo(V, From + QPoint(0, 10));
    MoveTo(V, OtherPane);
    const QImage During = PaintCanvas(V);
    Release(V, OtherPane);
    EXPECT_EQ(S.LocalEvent(Standup), "2026-05-19 600 630");
    EXPECT_TRUE(V.Details.empty());
    // No dashed ghost in the other pane's column.
    const TCalendarFrame F = V.Frame();
    const int Left = F.ColumnsLeft(2) + 2 * F.ColumnWidth() + 2;
    EXPECT_EQ(During.pixelColor(Left, MinuteY(F.GridHeight(), 12 * 60 + 5)), V.Palette().Background);
}

TEST_F(CalendarPointerTest, ConnectedEventsMoveThroughTheRemoteWriteAndTheCache)
{
    TRecordingView& V = Open();
    int Writes = 0;
    QObject::connect(&V, &TComboCalendarView::OnCalendarWrite, [&] { ++Writes; });
    // Sync (Friday 15:00-16:00) to Thursday 16:15.
    const TCalendarRect Box = HitOf(V, "Sync").Bounds;
    const int Offset = Box.Top - MinuteY(V.Frame().GridHeight(), 15 * 60);
    Drag("Sync", PointAt(4, 16 * 60 + 15) + QPoint(0, Offset + 5));
    ASSERT_EQ(V.RemoteMoves.size(), 1u);
    EXPECT_EQ(V.RemoteMoves[0].Event.Title, "Sync");
    EXPECT_EQ(V.RemoteMoves[0].Event.ResourceURL, "/dav/Sync.ics");
    EXPECT_EQ(V.RemoteMoves[0].NewDate, May(21));
    EXPECT_EQ(V.RemoteMoves[0].NewStart, 16 * 60 + 15);
    EXPECT_EQ(S.CachedRows("Sync"), (std::vector<std::string>{"2026-05-21 975 1035 2026-05-21T16:15:00"}));
    PaintCanvas(V);
    EXPECT_EQ(V.Events()[static_cast<size_t>(HitOf(V, "Sync").EventIndex)].EventDate, May(21));

    // A refused write leaves the cache as it was and says why.
    V.RemoteFailure = "The event was changed on the server.";
    testsupport::StderrCapture Err;
    Drag("Sync", PointAt(1, 8 * 60) + QPoint(0, 5));
    EXPECT_NE(Err.text().find("Unable to move the event: The event was changed on the server."), std::string::npos);
    EXPECT_EQ(S.CachedRows("Sync"), (std::vector<std::string>{"2026-05-21 975 1035 2026-05-21T16:15:00"}));
    EXPECT_EQ(V.RemoteMoves.size(), 1u);
}

// Dragging one day's slice of an occurrence across midnight would write that slice's times
// as the whole event's: such a drag is refused and writes nothing.
TEST_F(CalendarPointerTest, ADayOfALongerOccurrenceIsNotDragged)
{
    TRecordingView& V = Open();
    const std::vector<std::string> Before = S.CachedRows("Overnight");
    ASSERT_EQ(Before.size(), 2u);
    for (const std::string& Slice : {std::string("Overnight")}) {
        testsupport::StderrCapture Err;
        Drag(Slice, PointAt(6, 12 * 60));
        EXPECT_NE(Err.text().find("This event lasts into another day"), std::string::npos);
    }
    EXPECT_TRUE(V.RemoteMoves.empty());
    EXPECT_EQ(S.CachedRows("Overnight"), Before);
    // A click on it still opens its details.
    PaintCanvas(V);
    Click(V, Inside(HitOf(V, "Overnight").Bounds, 10, 3));
    ASSERT_EQ(V.Details.size(), 1u);
    EXPECT_EQ(V.Details[0].Title, "Overnight");
}

TEST_F(CalendarPointerTest, DateCellsOpenTheirDayAndMonthRowsTheirDetails)
{
    TRecordingView& V = Open();
    int ModeChanges = 0;
    QObject::connect(&V, &TComboCalendarView::OnViewModeChange, [&] { ++ModeChanges; });

    V.ChangeView(cvMonth);
    PaintCanvas(V);
    // An event row opens the details; pressing and moving drags nothing outside the grid.
    const QPoint Row = Inside(HitOf(V, "Standup").Bounds, 20, 5);
    Press(V, Row);
    MoveTo(V, Row + QPoint(0, 40));
    Release(V, Row + QPoint(0, 40));
    ASSERT_EQ(V.Details.size(), 1u);
    EXPECT_EQ(V.Details[0].Title, "Standup");
    EXPECT_EQ(S.LocalEvent(Standup), "2026-05-19 600 630");

    V.ChangeView(cvYear);
    PaintCanvas(V);
    ModeChanges = 0;
    const auto Cell = std::find_if(V.DateHits().begin(), V.DateHits().end(),
                                   [](const TCalendarDateHit& H) { return H.Value == EncodeDayNumber(2026, 9, 14); });
    ASSERT_NE(Cell, V.DateHits().end());
    Click(V, Inside(Cell->Bounds, 5, 5));
    EXPECT_EQ(V.ViewMode(), cvDay);
    EXPECT_EQ(V.AnchorDate(), EncodeDayNumber(2026, 9, 14));
    EXPECT_EQ(V.ViewChoice()->currentIndex(), cvDay);
    EXPECT_EQ(V.MiniTitle()->text(), "September 2026");
    EXPECT_EQ(V.Title()->text(), "Sep 14, 2026");
    EXPECT_EQ(ModeChanges, 1);
}
