// The Calendar page's pointer: a click on an event opens its details, a drag moves a timed
// event to another day or time in quarter hours, a click on an empty half hour opens the
// editor there, a click on a date cell opens that day.
#include "uComboCalendarView.h"

#include "uCalendarPaintBox.h"
#include "uUserErrors.h"

#include <QMouseEvent>

#include <cstdlib>

namespace {

QPoint PointOf(const QMouseEvent* Event)
{
    return Event->position().toPoint();
}

} // namespace

// Ends both gestures, the event drag and the click on an empty slot. RefreshWeek calls it before
// loading, because FDragEvent is an index into FEvents and would point to another event
// afterwards.
void TComboCalendarView::CancelDrag()
{
    // Only an event drag can have a ghost on the canvas, so only that needs a repaint.
    const bool WasDragging = FDragging;
    FDragging = false;
    FDragMoved = false;
    FDragRefused = false;
    FDragEvent = -1;
    FEmptyGridPending = false;
    FEmptyGridMoved = false;
    if (WasDragging)
        InvalidateCalendarGrid();
}

bool TComboCalendarView::DropTarget(int32_t X, int32_t Y, TDayNumber& NewDate, int32_t& NewStart,
                                    TCalendarRect& Ghost) const
{
    // Needs FDragging and a valid index, so callers must ask for the target before they reset the
    // drag state.
    if (!FDragging || FDragEvent < 0 || static_cast<size_t>(FDragEvent) >= FEvents.size())
        return false;
    const TComboEvent& E = FEvents[static_cast<size_t>(FDragEvent)];
    return ::DropTarget(Frame(), E.StartMinute, E.EndMinute, FGrabOffset, FDragPane, X, Y, NewDate, NewStart, Ghost);
}

void TComboCalendarView::CalendarMouseDown(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    FEmptyGridPending = false;
    const QPoint At = PointOf(Event);
    // Tests against the rectangles of the last paint. The result is an index into FHits, whose
    // EventIndex in turn leads into FEvents.
    const int32_t Hit = HitTestEvent(FHits, At.x(), At.y());
    if (IsTimeGrid()) {
        if (Hit >= 0) {
            const TCalendarHit& H = FHits[static_cast<size_t>(Hit)];
            const TComboEvent& E = FEvents[static_cast<size_t>(H.EventIndex)];
            // An all-day event has no time to drag, so it opens on the press; a timed one waits
            // for the release to tell a click from a drag.
            if (E.IsAllDay) {
                ShowEventDetails(H.EventIndex);
                return;
            }
            FDragging = true;
            FDragMoved = false;
            // An event that cannot be dragged still starts the gesture, so a plain click opens it
            // and a real drag gets an explanation on release.
            FDragRefused = !CanDragEvent(E);
            FDragEvent = H.EventIndex;
            FDragPane = H.PaneIndex;
            // Keeps the block under the pointer where it was taken: a press at y 250 on a block
            // with its top at 230 gives 20.
            FGrabOffset = At.y() - H.Bounds.Top;
            FDownX = FDragX = At.x();
            FDownY = FDragY = At.y();
            return;
        }
        if (FVisibleCalendars.empty())
            return;
        int32_t Pane = 0, Day = 0, Start = 0;
        const TCalendarFrame F = Frame();
        if (TimeGridSlot(At.x(), At.y(), F.PaneWidth(), F.PaneCount(), F.TimeColumnWidth(), GridTop, F.GridHeight(),
                         F.TimeGridDays(), FirstHour, LastHour, Pane, Day, Start)) {
            // The slot is only remembered here. The release opens the editor if the pointer stayed
            // close to the press.
            FEmptyGridPending = true;
            FEmptyGridMoved = false;
            FEmptyGridPane = Pane;
            FEmptyGridDay = Day;
            FEmptyGridStart = Start;
            FDownX = At.x();
            FDownY = At.y();
        }
        return;
    }
    if (Hit >= 0) {
        ShowEventDetails(FHits[static_cast<size_t>(Hit)].EventIndex);
        return;
    }
    // Dates are tested after events, so an event drawn in a date cell wins over the cell.
    const int32_t DateHit = HitTestDate(FDateHits, At.x(), At.y());
    if (DateHit >= 0) {
        // Copied out first, since SwitchToDay leads to a repaint that fills FDateHits anew.
        const TDayNumber Day = FDateHits[static_cast<size_t>(DateHit)].Value;
        GuardedCall(this, QStringLiteral("Unable to show the calendar: "), [&] { SwitchToDay(Day); });
    }
}

void TComboCalendarView::CalendarMouseMove(QMouseEvent* Event)
{
    const QPoint At = PointOf(Event);
    if (FEmptyGridPending) {
        // Once set, the flag stays: moving away and coming back is no longer a click.
        if (std::abs(At.x() - FDownX) >= 4 || std::abs(At.y() - FDownY) >= 4)
            FEmptyGridMoved = true;
        return;
    }
    if (FDragging) {
        TDayNumber OldDate = 0, NewDate = 0;
        int32_t OldStart = 0, NewStart = 0;
        TCalendarRect Ghost;
        // The target at the previous position has to be worked out before FDragX and FDragY are
        // overwritten.
        const bool HadTarget = FDragMoved && !FDragRefused && DropTarget(FDragX, FDragY, OldDate, OldStart, Ghost);
        FDragX = At.x();
        FDragY = At.y();
        if (std::abs(At.x() - FDownX) > 3 || std::abs(At.y() - FDownY) > 3)
            FDragMoved = true;
        const bool HasTarget = FDragMoved && !FDragRefused && DropTarget(FDragX, FDragY, NewDate, NewStart, Ghost);
        if (FDragRefused && FDragMoved)
            FCanvas->setCursor(Qt::ForbiddenCursor);
        // Repaints only when the ghost appears, vanishes or changes its day or start, so small
        // moves within one time step cost no paint.
        if (HadTarget != HasTarget || (HasTarget && (OldDate != NewDate || OldStart != NewStart)))
            InvalidateCalendarGrid();
        return;
    }
    const bool OverSomething =
        HitTestEvent(FHits, At.x(), At.y()) >= 0 || HitTestDate(FDateHits, At.x(), At.y()) >= 0;
    FCanvas->setCursor(OverSomething ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TComboCalendarView::CalendarMouseUp(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint At = PointOf(Event);
    if (FEmptyGridPending) {
        // Cleared before the modal editor opens, so that mouse moves afterwards are not taken for
        // this gesture.
        FEmptyGridPending = false;
        if (FEmptyGridMoved || std::abs(At.x() - FDownX) > 3 || std::abs(At.y() - FDownY) > 3 || !IsTimeGrid() ||
            FVisibleCalendars.empty())
            return;
        int32_t Pane = 0, Day = 0, Start = 0;
        const TCalendarFrame F = Frame();
        // The release must fall in the same pane and day as the press. The start time of the press
        // is the one used.
        if (!TimeGridSlot(At.x(), At.y(), F.PaneWidth(), F.PaneCount(), F.TimeColumnWidth(), GridTop, F.GridHeight(),
                          F.TimeGridDays(), FirstHour, LastHour, Pane, Day, Start) ||
            Pane != FEmptyGridPane || Day != FEmptyGridDay)
            return;
        TComboEvent New;
        // The slot's day is an offset from the range start: day 2 of a range that starts on a
        // Monday is the Wednesday.
        New.EventDate = FRangeStart + FEmptyGridDay;
        New.StartMinute = FEmptyGridStart;
        New.EndMinute = DefaultTimeGridEnd(FEmptyGridStart);
        // Side by side, pane N belongs to visible calendar N. In overlay the calendars share the
        // grid, so the new event names none.
        if (!FOverlay && static_cast<size_t>(FEmptyGridPane) < FVisibleCalendars.size())
            New.CalendarId = FVisibleCalendars[static_cast<size_t>(FEmptyGridPane)].Id;
        GuardedCall(this, QStringLiteral("Unable to open the event editor: "),
                    [&] { ShowEventEditor(New, true, true, false); });
        return;
    }
    if (!FDragging)
        return;
    TDayNumber NewDate = 0;
    int32_t NewStart = 0;
    TCalendarRect Ghost;
    const bool Moved = FDragMoved;
    const bool Refused = FDragRefused;
    // Asked while FDragging is still set, as DropTarget returns false without it.
    const bool HasTarget = Moved && DropTarget(At.x(), At.y(), NewDate, NewStart, Ghost);
    const int32_t Index = FDragEvent;
    // The state is reset before any dialog or refresh below, so the finished drag cannot go on
    // while they run; the locals carry what is still needed.
    FDragging = false;
    FDragMoved = false;
    FDragRefused = false;
    FDragEvent = -1;
    FCanvas->setCursor(Qt::ArrowCursor);
    if (!Moved) {
        ShowEventDetails(Index);
    } else if (Refused) {
        ShowCalendarMessage(QStringLiteral("This event lasts into another day, so dragging one day of it would "
                                           "change the whole event. Open it to change its time."));
    } else if (HasTarget && static_cast<size_t>(Index) < FEvents.size()) {
        const TComboEvent& E = FEvents[static_cast<size_t>(Index)];
        // A drop on the old day and time writes nothing.
        if (NewDate != E.EventDate || NewStart != E.StartMinute)
            DropEvent(NewDate, NewStart, Index);
    }
    InvalidateCalendarGrid();
}

void TComboCalendarView::DropEvent(TDayNumber NewDate, int32_t NewStart, int32_t Index)
{
    if (!FStore)
        return;
    // A copy: the refresh below replaces the loaded events.
    const TComboEvent E = FEvents[static_cast<size_t>(Index)];
    try {
        if (E.IsRemote) {
            // The provider comes first: if it throws, the cache is left alone and the message
            // below is shown.
            MoveRemoteEvent(E, NewDate, NewStart);
            // The provider has the move; the cache shows it until the next sync brings it anyway.
            try {
                FStore->MoveCachedRemoteEvent(E, NewDate, NewStart);
            } catch (const std::exception&) {
            }
        } else if (!FStore->MoveLocalEvent(E.Id, NewDate, NewStart)) {
            throw ELumivaneError("This event could not be moved.");
        }
        RefreshWeek();
    } catch (const std::exception& Error) {
        ShowCalendarMessage(QStringLiteral("Unable to move the event: ") + ToQ(Error.what()));
    }
}

void TComboCalendarView::ShowEventDetails(int32_t EventIndex)
{
    if (EventIndex < 0 || static_cast<size_t>(EventIndex) >= FEvents.size())
        return;
    // The details can lead to a delete and a refresh that replaces FEvents, so a reference into it
    // would not last.
    const TComboEvent Copy = FEvents[static_cast<size_t>(EventIndex)];
    GuardedCall(this, QStringLiteral("Unable to open the event: "), [&] { OpenEventDetails(Copy); });
}

void TComboCalendarView::OpenNewEvent()
{
    ShowEventEditor(TComboEvent(), true, false, false);
}
