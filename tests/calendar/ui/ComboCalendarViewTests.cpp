// The Calendar page on a real store (offscreen): what every view mode shows, navigation and
// the custom range, overlay against side by side, the calendar list, the clock and the look.
#include "CalendarUiTestSupport.h"

#include "uCalendarPaintBox.h"
#include "uPlainText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace calendartest;

namespace {

// A fourth calendar, added by the side by side test alone. It gets no events, which makes it the
// one to be hidden there.
const std::string Extra = "caldav-{1B7C2055-7C8F-4F1D-8E51-3F2C6D1E0F22}";

// Events around the week of 17 May 2026.
class CalendarViewTest : public CalendarFixture {
protected:
    // The dates are chosen to tell the ranges apart. 17 May is a Sunday, in the week but not the
    // work week. 30 April lies in May's six-week grid though not in May. 20 June is past that grid
    // but inside the two-month view, and 2 October is outside every range except the year and the
    // longest custom one.
    void SetUp() override
    {
        S.AddLocalEvent(Home, "Dentist", May(19), 9 * 60, 10 * 60);
        S.AddLocalEvent(Work, "Review", May(20), 14 * 60, 15 * 60);
        S.AddLocalEvent(Work, "Sunday", May(17), 8 * 60, 9 * 60);
        S.AddLocalEvent(Home, "April", EncodeDayNumber(2026, 4, 30), 8 * 60, 9 * 60);
        S.AddLocalEvent(Home, "June", EncodeDayNumber(2026, 6, 20), 8 * 60, 9 * 60);
        S.AddLocalEvent(Home, "Autumn", EncodeDayNumber(2026, 10, 2), 8 * 60, 9 * 60);
        // Offsite is an all-day event whose end is midnight of the following day, so it covers 21
        // May alone.
        S.ReplaceOccurrences(Team, EncodeDayNumber(2026, 1, 1), EncodeDayNumber(2027, 1, 1),
                             {Occurrence("Offsite", At(May(21), 0, 0), At(May(22), 0, 0), true),
                              Occurrence("Planning", At(May(22), 11, 0), At(May(22), 12, 0))});
    }

    std::set<std::string> Drawn()
    {
        // The hits belong to the last paint, so the canvas is painted before they are read. The
        // set drops order and repeats: an event with several hits counts once.
        PaintCanvas(*View);
        const std::vector<std::string> Titles = HitTitles(*View);
        return {Titles.begin(), Titles.end()};
    }
};

// Runs Work on the next modal dialog once it is open.
void OnNextDialog(std::function<void(QWidget*)> Work)
{
    // A zero timer fires as soon as an event loop runs, here the loop of the modal dialog. The
    // call must therefore come before the action that opens the dialog, since that action does not
    // return until the dialog closes.
    QTimer::singleShot(0, [Work = std::move(Work)] {
        QWidget* Dialog = QApplication::activeModalWidget();
        ASSERT_NE(Dialog, nullptr);
        Work(Dialog);
    });
}

} // namespace

TEST_F(CalendarViewTest, EveryModeShowsItsDaysAndEvents)
{
    TRecordingView& V = Open();
    EXPECT_EQ(V.ViewMode(), cvWeek);
    EXPECT_EQ(V.AnchorDate(), May(20));

    // The cases share the anchor 20 May, which changing the mode leaves alone. The agenda covers
    // 30 days, 12 in May and 18 in June, so it stops at 18 June and misses the event of 20 June.
    struct {
        TCalendarViewMode Mode;
        const char* Title;
        const char* Start;
        // The day after the last one shown: a week titled to May 23 ends on 2026-05-24.
        const char* End;
        std::set<std::string> Events;
        // Date cells with a hit area; the time grids and the agenda have none. May needs six
        // weeks, 42 cells, while June and July need five each, 35. Days shared by neighbouring
        // grids count in both.
        size_t DateCells;
    } const Cases[] = {
        {cvDay, "May 20, 2026", "2026-05-20", "2026-05-21", {"Review"}, 0},
        {cvWeek, "May 17 \u2013 May 23, 2026", "2026-05-17", "2026-05-24",
         {"Dentist", "Review", "Sunday", "Offsite", "Planning"}, 0},
        {cvWork, "May 18 \u2013 May 22, 2026", "2026-05-18", "2026-05-23",
         {"Dentist", "Review", "Offsite", "Planning"}, 0},
        {cvMonth, "May 2026", "2026-05-01", "2026-06-01",
         {"Dentist", "Review", "Sunday", "Offsite", "Planning", "April"}, 42},
        {cvTwoMonths, "May 1 \u2013 Jun 30, 2026", "2026-05-01", "2026-07-01",
         {"Dentist", "Review", "Sunday", "Offsite", "Planning", "April", "June"}, 42 + 35},
        {cvThreeMonths, "May 1 \u2013 Jul 31, 2026", "2026-05-01", "2026-08-01",
         {"Dentist", "Review", "Sunday", "Offsite", "Planning", "April", "June"}, 42 + 35 + 35},
        {cvYear, "Jan 1 \u2013 Dec 31, 2026", "2026-01-01", "2027-01-01", {}, 365},
        {cvAgenda, "May 20 \u2013 Jun 18, 2026", "2026-05-20", "2026-06-19", {"Review", "Offsite", "Planning"}, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CalendarViewModeCaption(C.Mode));
        V.ChangeView(C.Mode);
        EXPECT_EQ(V.ViewMode(), C.Mode);
        // The mode's value doubles as its position in the choice box, so the order of the enum and
        // of the entries must agree.
        EXPECT_EQ(V.ViewChoice()->currentIndex(), C.Mode);
        EXPECT_EQ(V.Title()->text(), QString::fromUtf8(C.Title));
        EXPECT_EQ(FormatDayText(V.RangeStart()), C.Start);
        EXPECT_EQ(FormatDayText(V.RangeEnd()), C.End);
        // Drawn() also repaints, which is what makes the date cells counted next those of this
        // mode.
        EXPECT_EQ(Drawn(), C.Events);
        EXPECT_EQ(V.DateHits().size(), C.DateCells);
    }

    // The month grid runs over whole weeks: 26 April to 6 June; the year holds each day once.
    V.ChangeView(cvMonth);
    PaintCanvas(V);
    EXPECT_EQ(DateHitDays(V).front(), "2026-04-26");
    EXPECT_EQ(DateHitDays(V).back(), "2026-06-06");
    TDayNumber SyncStart = 0, SyncEnd = 0;
    // The range asked of a sync is that of the drawn grid, not of the month. Its end is exclusive,
    // so the last cell, 6 June, gives 7 June.
    V.VisibleDateRange(SyncStart, SyncEnd);
    EXPECT_EQ(FormatDayText(SyncStart), "2026-04-26");
    EXPECT_EQ(FormatDayText(SyncEnd), "2026-06-07");
    V.ChangeView(cvYear);
    PaintCanvas(V);
    const std::vector<std::string> Year = DateHitDays(V);
    // Together with the 365 hits counted above, 365 different days mean that no day is drawn
    // twice.
    EXPECT_EQ(std::set<std::string>(Year.begin(), Year.end()).size(), 365u);
    EXPECT_EQ(Year.front(), "2026-01-01");
    // The year reads the counts of its days, never the events themselves.
    EXPECT_TRUE(V.Events().empty());
    EXPECT_EQ(V.Detail()->text(), "Select a date to open its day view");

    // A short custom range is a time grid, a long one a list.
    V.RestoreView(cvCustom, May(18), 3);
    EXPECT_TRUE(V.RangeButton()->isVisible());
    EXPECT_EQ(V.Title()->text(), QString::fromUtf8("May 18 \u2013 May 20, 2026"));
    EXPECT_EQ(Drawn(), (std::set<std::string>{"Dentist", "Review"}));
    EXPECT_EQ(V.Detail()->text(), "Drag events to change their time");
    // Forty days from 18 May run to 26 June, which brings in the event of 20 June as well.
    V.RestoreView(cvCustom, May(18), 40);
    EXPECT_EQ(Drawn(), (std::set<std::string>{"Dentist", "Review", "Offsite", "Planning", "June"}));
    EXPECT_EQ(V.Detail()->text(), "Events in the selected date range");
    // Five rows of 34 pixels and 70 around them make 240; a taller viewport sets the height
    // instead.
    EXPECT_EQ(V.Canvas()->height(), std::max(V.Scroller()->viewport()->height(), 5 * 34 + 70));
}

TEST_F(CalendarViewTest, NavigationAndChangeRange)
{
    TRecordingView& V = Open();
    int RangeChanges = 0, ModeChanges = 0;
    QObject::connect(&V, &TComboCalendarView::OnRangeChanged, [&] { ++RangeChanges; });
    QObject::connect(&V, &TComboCalendarView::OnViewModeChange, [&] { ++ModeChanges; });

    V.NextButton()->click();
    EXPECT_EQ(FormatDayText(V.RangeStart()), "2026-05-24");
    V.PreviousButton()->click();
    V.PreviousButton()->click();
    // One week forward from 17 May is the 24th, and two back from there is the 10th.
    EXPECT_EQ(FormatDayText(V.RangeStart()), "2026-05-10");
    V.TodayButton()->click();
    EXPECT_EQ(V.AnchorDate(), May(20));
    // Two steps back, one forward and Today: each click reports one change.
    EXPECT_EQ(RangeChanges, 4);
    V.ChangeView(cvMonth);
    V.NextButton()->click();
    EXPECT_EQ(V.Title()->text(), "Jun 2026");
    EXPECT_EQ(V.MiniTitle()->text(), "June 2026");
    // Moving to the next month changes the range but does not count as a change of mode.
    EXPECT_EQ(ModeChanges, 1);

    // The custom range: a range ending before it starts keeps the dialog open; then a valid one.
    OnNextDialog([](QWidget* Dialog) {
        auto* Start = Dialog->findChild<QLineEdit*>("StartDate");
        auto* End = Dialog->findChild<QLineEdit*>("EndDate");
        auto* Ok = Dialog->findChild<QPushButton*>("OK");
        ASSERT_TRUE(Start && End && Ok);
        // The dialog starts from the current anchor, which the step to June moved from 20 May to
        // 20 June, and proposes seven days with both ends counted.
        EXPECT_EQ(Start->text(), "2026-06-20");
        EXPECT_EQ(End->text(), "2026-06-26");
        Start->setText("2026-05-20");
        End->setText("2026-05-19");
        // The message for a bad range is read from stderr, so the capture has to be in place
        // before the click.
        testsupport::StderrCapture Err;
        Ok->click();
        EXPECT_NE(Err.text().find("Enter a valid range of up to 366 days using YYYY-MM-DD."), std::string::npos);
        EXPECT_TRUE(Dialog->isVisible());
        // Blanks around a date are accepted; this second try closes the dialog.
        End->setText(" 2026-05-23 ");
        Ok->click();
    });
    // Opens the dialog and returns once it is closed, so the results can be checked right away.
    V.ChangeView(cvCustom);
    EXPECT_EQ(V.ViewMode(), cvCustom);
    EXPECT_EQ(V.AnchorDate(), May(20));
    // Both ends count: 20, 21, 22 and 23 May.
    EXPECT_EQ(V.CustomDays(), 4);
    EXPECT_EQ(ModeChanges, 2);
    EXPECT_TRUE(V.RangeButton()->isVisible());
    EXPECT_EQ(V.Title()->text(), QString::fromUtf8("May 20 \u2013 May 23, 2026"));
    EXPECT_EQ(Drawn(), (std::set<std::string>{"Review", "Offsite", "Planning"}));
    V.NextButton()->click();
    // A step moves by the length of the range, four days from 20 May.
    EXPECT_EQ(FormatDayText(V.RangeStart()), "2026-05-24");

    // "Change range" cancelled changes nothing; accepted it refreshes.
    OnNextDialog([](QWidget* Dialog) { Dialog->findChild<QPushButton*>("Cancel")->click(); });
    V.RangeButton()->click();
    EXPECT_EQ(V.CustomDays(), 4);
    EXPECT_EQ(ModeChanges, 2);
    OnNextDialog([](QWidget* Dialog) {
        Dialog->findChild<QLineEdit*>("StartDate")->setText("2026-01-01");
        Dialog->findChild<QLineEdit*>("EndDate")->setText("2027-01-01");
        Dialog->findChild<QPushButton*>("OK")->click();
    });
    V.RangeButton()->click();
    // 1 January to 1 January of the next year is 365 days plus one, exactly the longest range
    // allowed.
    EXPECT_EQ(V.CustomDays(), 366);
    // The mode was custom already, yet accepting a new range is reported as a mode change.
    EXPECT_EQ(ModeChanges, 3);

    // Choosing another mode and cancelling the custom range keeps the mode shown.
    V.ChangeView(cvWeek);
    OnNextDialog([](QWidget* Dialog) { Dialog->findChild<QPushButton*>("Cancel")->click(); });
    V.ChangeView(cvCustom);
    EXPECT_EQ(V.ViewMode(), cvWeek);
    // The choice box has to return to the week too, or it would name a mode that is not shown.
    EXPECT_EQ(V.ViewChoice()->currentIndex(), cvWeek);
    // A value outside the modes is ignored.
    V.ChangeView(42);
    EXPECT_EQ(V.ViewMode(), cvWeek);

    // A day of the mini month moves the anchor and keeps the mode.
    V.ChangeView(cvYear);
    // Grabbing paints the mini month, which fills the list of day cells searched below.
    V.MiniCanvas()->grab();
    const auto Mini = std::find_if(V.MiniDateHits().begin(), V.MiniDateHits().end(),
                                   [](const TCalendarDateHit& H) { return H.Value == May(5); });
    ASSERT_NE(Mini, V.MiniDateHits().end());
    const QPoint At((Mini->Bounds.Left + Mini->Bounds.Right) / 2, (Mini->Bounds.Top + Mini->Bounds.Bottom) / 2);
    // Built by hand because the shared pointer helpers send to the main canvas. The press alone
    // selects the day; no release is needed.
    QMouseEvent Down(QEvent::MouseButtonPress, QPointF(At), QPointF(At), QPointF(V.MiniCanvas()->mapToGlobal(At)),
                     Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(V.MiniCanvas(), &Down);
    EXPECT_EQ(V.AnchorDate(), May(5));
    EXPECT_EQ(V.ViewMode(), cvYear);
}

TEST_F(CalendarViewTest, OverlayAgainstSideBySide)
{
    TRecordingView& V = Open();
    for (const TCalendarHit& H : V.Hits())
        EXPECT_EQ(H.PaneIndex, 0);
    // With overlay on, the calendars share a single pane, so each hit above is in pane 0.
    EXPECT_EQ(V.PaneCount(), 1);

    int OverlayChanges = 0;
    QObject::connect(&V, &TComboCalendarView::OnOverlayChange, [&] { ++OverlayChanges; });
    // A click on the toggle is reported by the signal, whereas SetOverlay further down changes the
    // state without one.
    V.OverlayToggle()->click();
    EXPECT_FALSE(V.Overlay());
    EXPECT_EQ(OverlayChanges, 1);
    PaintCanvas(V);
    EXPECT_EQ(V.PaneCount(), 3);
    ASSERT_EQ(V.VisibleCalendars().size(), 3u);
    // Calendars are listed by name: Home, Team, Work; each pane shows only its own.
    std::set<std::string> Panes[3];
    for (const TCalendarHit& H : V.Hits()) {
        const TComboEvent& E = V.Events()[static_cast<size_t>(H.EventIndex)];
        // A pane's number is also the position of its calendar in VisibleCalendars().
        EXPECT_EQ(E.CalendarId, V.VisibleCalendars()[static_cast<size_t>(H.PaneIndex)].Id) << E.Title;
        Panes[H.PaneIndex].insert(E.Title);
        // Pane N spans N to N + 1 times the pane width, and a box must not reach into its
        // neighbour.
        EXPECT_GE(H.Bounds.Left, H.PaneIndex * V.PaneWidth());
        EXPECT_LT(H.Bounds.Right, (H.PaneIndex + 1) * V.PaneWidth());
    }
    EXPECT_EQ(Panes[0], (std::set<std::string>{"Dentist"}));
    EXPECT_EQ(Panes[1], (std::set<std::string>{"Offsite", "Planning"}));
    EXPECT_EQ(Panes[2], (std::set<std::string>{"Review", "Sunday"}));

    // The month view side by side: each pane its calendar's events.
    V.ChangeView(cvMonth);
    PaintCanvas(V);
    for (const TCalendarHit& H : V.Hits())
        EXPECT_EQ(V.Events()[static_cast<size_t>(H.EventIndex)].CalendarId,
                  V.VisibleCalendars()[static_cast<size_t>(H.PaneIndex)].Id);
    // Each of the three panes draws a whole month grid of its own, 126 cells in all.
    EXPECT_EQ(V.DateHits().size(), 3u * 42u);

    V.SetOverlay(true);
    EXPECT_TRUE(V.OverlayToggle()->isChecked());
    EXPECT_EQ(OverlayChanges, 1);
    PaintCanvas(V);
    EXPECT_EQ(V.DateHits().size(), 42u);
}

TEST_F(CalendarViewTest, AtMostThreeCalendarsSideBySide)
{
    // Added before the view opens, so that it starts with four visible calendars, which overlay
    // permits.
    S.AddRemoteCalendar(Extra, "Extra");
    TRecordingView& V = Open();
    ASSERT_EQ(V.VisibleCalendars().size(), 4u);

    // Side by side, the calendar with the fewest events in the range is hidden and stays so.
    V.SetOverlay(false);
    EXPECT_EQ(V.VisibleCalendars().size(), 3u);
    // The choice is written to the store, not just kept in the view: Extra has no events in the
    // week and is the one switched off.
    for (const TComboCalendarInfo& C : S.Store().Calendars())
        EXPECT_EQ(C.Visible, C.Id != Extra) << C.Name;
    V.SetOverlay(true);
    EXPECT_EQ(V.VisibleCalendars().size(), 3u);
    V.SetOverlay(false);

    // A fourth one is refused with a message, and its box is unchecked again.
    ASSERT_EQ(V.CalendarChecks().size(), 4u);
    // The boxes are sorted by name: Extra, Home, Team, Work. The indexes in this test rely on that
    // order.
    TCalendarCheckBox* ExtraBox = V.CalendarChecks()[0];
    ASSERT_EQ(ExtraBox->text(), "Extra");
    {
        testsupport::StderrCapture Err;
        ExtraBox->click();
        EXPECT_NE(Err.text().find("Up to three calendars can be shown side by side. Deselect one or turn on Overlay "
                                  "calendars."),
                  std::string::npos);
    }
    EXPECT_FALSE(ExtraBox->Checked());
    // The refusal must leave the store unchanged as well as the box.
    EXPECT_FALSE(S.Store().Calendars()[0].Visible);

    // Hiding one is always possible, and then the fourth fits; with overlay on any number does.
    V.CalendarChecks()[1]->click(); // Home
    EXPECT_EQ(V.VisibleCalendars().size(), 2u);
    ExtraBox->click();
    EXPECT_TRUE(ExtraBox->Checked());
    EXPECT_EQ(V.VisibleCalendars().size(), 3u);
    V.SetOverlay(true);
    V.CalendarChecks()[1]->click();
    EXPECT_EQ(V.VisibleCalendars().size(), 4u);

    // With nothing visible the canvas says so.
    for (TCalendarCheckBox* Box : V.CalendarChecks())
        Box->click();
    // All four boxes were checked before the loop, so one click on each leaves none visible.
    PaintCanvas(V);
    EXPECT_TRUE(V.VisibleCalendars().empty());
    EXPECT_TRUE(V.Hits().empty());
}

TEST_F(CalendarViewTest, TitlesOfRangesAcrossYears)
{
    TRecordingView& V = Open();
    // The year stands once, after the last date, even when the range crosses into the next one.
    // Seven days from 27 December end on 2 January, and 366 days from 17 May 2026 end on 17 May
    // 2027.
    struct {
        TCalendarViewMode Mode;
        TDayNumber Anchor;
        int Days;
        const char* Title;
    } const Cases[] = {
        {cvCustom, EncodeDayNumber(2026, 12, 27), 7, "Dec 27 \u2013 Jan 2, 2027"},
        {cvCustom, May(17), 1, "May 17, 2026"},
        {cvCustom, May(17), 366, "May 17 \u2013 May 17, 2027"},
    };
    for (const auto& C : Cases) {
        V.RestoreView(C.Mode, C.Anchor, C.Days);
        EXPECT_EQ(V.Title()->text(), QString::fromUtf8(C.Title));
    }
    // An anchor of 0 stands for no date: the view falls back to the week of the test's today.
    V.RestoreView(cvWeek, 0, 7);
    EXPECT_FALSE(V.RangeButton()->isVisible());
    EXPECT_EQ(V.Title()->text(), QString::fromUtf8("May 17 \u2013 May 23, 2026"));
}

TEST_F(CalendarViewTest, MonthViewsReadOnlyTheEventsTheyDraw)
{
    // Starts run from 8:00 to 8:11, so the order within the day is settled. Twelve must not be
    // fewer than the room at either height tried, or the counts would stop at twelve and not at
    // the limit.
    for (int I = 0; I < 12; ++I)
        S.AddLocalEvent(Home, "Busy " + std::to_string(I), May(12), 8 * 60 + I, 9 * 60);
    TRecordingView& V = Open();
    V.ChangeView(cvMonth);
    PaintCanvas(V);
    // Counts the events the view has read for 12 May, whether they are drawn or not.
    const auto OfTwelfth = [&] {
        return std::count_if(V.Events().begin(), V.Events().end(), [](const TComboEvent& E) { return E.EventDate == May(12); });
    };
    const TCalendarFrame F = V.Frame();
    const int32_t Room = MonthEventRoomLimit(F);
    ASSERT_GE(Room, 1);
    EXPECT_EQ(OfTwelfth(), Room);
    const auto Drawn12 = std::count_if(V.Hits().begin(), V.Hits().end(), [&](const TCalendarHit& H) {
        return V.Events()[static_cast<size_t>(H.EventIndex)].EventDate == May(12);
    });
    // On an overfull day one event fewer is drawn than was read.
    EXPECT_EQ(Drawn12, Room - 1);
    // The earliest of the day come first.
    const auto First = std::find_if(V.Events().begin(), V.Events().end(), [](const TComboEvent& E) { return E.EventDate == May(12); });
    EXPECT_EQ(First->Title, "Busy 0");

    // A taller page has room for more: the view reads what the new size draws.
    ShowAt(V, 1240, 1500);
    PaintCanvas(V);
    EXPECT_GT(MonthEventRoomLimit(V.Frame()), Room);
    // The limit is worked out again from the new frame, so a view that kept its earlier events
    // would fail here.
    EXPECT_EQ(OfTwelfth(), MonthEventRoomLimit(V.Frame()));
}

TEST_F(CalendarViewTest, ClockRepaintsOnlyWhenTheMinuteChanges)
{
    TLocalDateTime Now = TestNow();
    // Made here and not by Open(), because the view needs a clock that reads Now by reference and
    // so follows each change below.
    View = std::make_unique<TRecordingView>([&] { return Now; });
    TRecordingView& V = *View;
    ShowAt(V);
    V.AttachStore(&S.Store());
    int CanvasPaints = 0, MiniPaints = 0;
    struct Counter : QObject {
        int* Count;
        explicit Counter(int* C) : Count(C) {}
        bool eventFilter(QObject*, QEvent* E) override
        {
            // Counts paints and returns false, so the widget still receives the event and paints
            // normally.
            if (E->type() == QEvent::Paint)
                ++*Count;
            return false;
        }
    } CanvasCounter(&CanvasPaints), MiniCounter(&MiniPaints);
    V.Canvas()->installEventFilter(&CanvasCounter);
    V.MiniCanvas()->installEventFilter(&MiniCounter);
    ProcessEvents();
    // The paints caused by showing the view and attaching the store are flushed first; what is
    // counted from here on comes from the clock.
    CanvasPaints = MiniPaints = 0;

    Now.Seconds += 40; // 12:34:40, the same minute
    V.UpdateClock();
    ProcessEvents();
    EXPECT_EQ(CanvasPaints, 0);
    // 40 and 30 seconds make 70, which carries the time over to 12:35:10.
    Now.Seconds += 30; // 12:35
    V.UpdateClock();
    ProcessEvents();
    EXPECT_GT(CanvasPaints, 0);
    // The minute does not matter to the mini month; it repaints below, when the day changes.
    EXPECT_EQ(MiniPaints, 0);
    Now = TLocalDateTime::FromDayMinute(May(21), 0);
    V.UpdateClock();
    ProcessEvents();
    EXPECT_GT(MiniPaints, 0);
}

// Names and titles from providers are shown as they are written, never as markup.
TEST_F(CalendarViewTest, OutsideTextsStayPlainText)
{
    // Both texts are in the store before the view opens, so they reach the page by the usual way
    // of loading.
    S.Store().SetCalendarName(Team, "<b>Team</b> & <i>friends</i>");
    S.AddLocalEvent(Home, "<br>", May(18), 16 * 60, 18 * 60);
    TRecordingView& V = Open();
    TCalendarCheckBox* TeamBox = nullptr;
    for (TCalendarCheckBox* Box : V.CalendarChecks())
        if (Box->text().startsWith("<b>"))
            TeamBox = Box;
    ASSERT_NE(TeamBox, nullptr);
    EXPECT_EQ(TeamBox->text(), "<b>Team</b> & <i>friends</i>");
    EXPECT_EQ(TeamBox->toolTip(), PlainToolTip("<b>Team</b> & <i>friends</i>"));

    V.SetConnectionStatus("<a href='x'>Calendar sync failed</a>");
    // A label left on automatic format would take this text for a link and hide its tags.
    EXPECT_EQ(V.Detail()->textFormat(), Qt::PlainText);
    EXPECT_EQ(V.Detail()->text(), "<a href='x'>Calendar sync failed</a>");
    EXPECT_EQ(V.Detail()->toolTip(), PlainToolTip("<a href='x'>Calendar sync failed</a>"));
    EXPECT_EQ(V.Title()->textFormat(), Qt::PlainText);
    V.SetConnectionStatus("");
    EXPECT_EQ(V.Detail()->text(), "Drag events to change their time");

    // The title "<br>" is drawn as its four characters: the title line of its box holds ink in
    // the text colour, not only the event's fill.
    const QImage Shot = PaintCanvas(V);
    const TCalendarRect Box = HitOf(V, "<br>").Bounds;
    // Counts dark pixels in a strip 15 rows high and at most 32 wide, where the title stands. All
    // three channels must be below 120, which Home's own red of 170 is not.
    int Ink = 0;
    for (int Y = Box.Top + 3; Y < Box.Top + 18; ++Y)
        for (int X = Box.Left + 8; X < Box.Left + 40 && X < Box.Right; ++X) {
            const QColor C = Shot.pixelColor(X, Y);
            Ink += C.red() < 120 && C.green() < 120 && C.blue() < 120 ? 1 : 0;
        }
    EXPECT_GT(Ink, 10);
}

// Week, month and year in both looks, kept as artifacts of the run.
TEST_F(CalendarViewTest, ScreenshotsOfWeekMonthAndYearInBothLooks)
{
    TRecordingView& V = Open();
    for (const bool Dark : {false, true}) {
        V.SetDarkMode(Dark);
        EXPECT_EQ(V.DarkMode(), Dark);
        EXPECT_EQ(V.ThemeToggle()->isChecked(), Dark);
        // The expected colours come from the palette of the look under test, so the same checks
        // serve both.
        const TCalendarPalette P = TCalendarPalette::ForMode(Dark);
        for (const TCalendarViewMode Mode : {cvWeek, cvMonth, cvYear}) {
            SCOPED_TRACE(std::string(Dark ? "dark " : "light ") + CalendarViewModeCaption(Mode));
            V.ChangeView(Mode);
            ProcessEvents();
            const QImage Page = V.grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(SaveArtifact(Page, std::string(Dark ? "dark-" : "light-") + CalendarViewModeCaption(Mode)));
            // A point near the foot of the sidebar, expected to show its bare fill.
            EXPECT_EQ(Page.pixelColor(120, Page.height() - 100), P.Sidebar);
            const QImage Canvas = PaintCanvas(V);
            // Three pixels in from the top right corner, where the canvas shows its background.
            EXPECT_EQ(Canvas.pixelColor(Canvas.width() - 3, 3), P.Background);
            if (Mode == cvWeek) {
                // Today's column carries the red current-time line; an event box its tint.
                int X = 0, Y = 0;
                ASSERT_TRUE(CurrentTimeLine(V.Frame(), 0, TestNow(), X, Y));
                // Sampled 20 pixels along the line, past its very start.
                EXPECT_EQ(Canvas.pixelColor(X + 20, Y), QColor(220, 48, 42));
                const TCalendarRect Review = HitOf(V, "Review").Bounds;
                // Near the bottom right corner, away from the title, the box shows its plain tint:
                // Work's green mixed into the background of the current look.
                EXPECT_EQ(Canvas.pixelColor(Review.Right - 3, Review.Bottom - 3),
                          ToQColor(BlendColor({0, 170, 0}, FromQColor(P.Background), EventColorPercent)));
            } else if (Mode == cvYear) {
                // 19 May has Dentist: one marker in Home's colour.
                const auto Cell = std::find_if(V.DateHits().begin(), V.DateHits().end(),
                                               [](const TCalendarDateHit& H) { return H.Value == May(19); });
                ASSERT_NE(Cell, V.DateHits().end());
                // The marker has the full calendar colour, #aa0000, with no tint. Five pixels
                // further on the background shows again, since no second calendar has an event
                // that day.
                EXPECT_EQ(Canvas.pixelColor(Cell->Bounds.Left + 3, Cell->Bounds.Top + 21), QColor(170, 0, 0));
                EXPECT_EQ(Canvas.pixelColor(Cell->Bounds.Left + 8, Cell->Bounds.Top + 21), P.Background);
            }
        }
    }
}

TEST_F(CalendarViewTest, RenameAndRecolourThroughTheSidebar)
{
    TRecordingView& V = Open();
    ASSERT_EQ(V.CalendarChecks()[0]->text(), "Home");
    int ColourChanges = 0;
    QObject::connect(&V, &TComboCalendarView::OnCalendarColorChange, [&] { ++ColourChanges; });
    OnNextDialog([](QWidget* Dialog) {
        auto* Edit = Dialog->findChild<QLineEdit*>();
        ASSERT_NE(Edit, nullptr);
        EXPECT_EQ(Edit->text(), "Home");
        Edit->setText("  Family  ");
        // Called by name, so the test needs no knowledge of the dialog's class beyond its accept
        // slot.
        QMetaObject::invokeMethod(Dialog, "accept");
    });
    // The rename entry is the second action of the box, so this depends on the order of its menu.
    V.CalendarChecks()[0]->actions()[1]->trigger();
    // The blanks around the name are gone, and "Family" still sorts ahead of Team and Work, which
    // keeps it at index 0.
    EXPECT_EQ(S.Store().Calendars()[0].Name, "Family");
    EXPECT_EQ(V.CalendarChecks()[0]->text(), "Family");
    // Closing the dialog without accepting must leave the name as it is.
    OnNextDialog([](QWidget* Dialog) { QMetaObject::invokeMethod(Dialog, "reject"); });
    V.RenameCalendar(Home);
    EXPECT_EQ(S.Store().Calendars()[0].Name, "Family");
    // A new name alone must not be reported as a change of colour.
    EXPECT_EQ(ColourChanges, 0);
}
