#pragma once
// Where the calendar canvas puts things: the panes and day columns of the time grid, the boxes
// of timed and all-day events, the month grids, the year's twelve small months, the agenda
// rows and the sidebar's mini month; the hit lists a paint leaves behind; and where a dragged
// event would land. Pure functions of pixel sizes and loaded events: the painting draws what
// these place, the pointer handling tests what they return.
#include "uCalendarDayBook.h"
#include "uCalendarLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Pixel constants of the time grid.
inline constexpr int32_t HeaderHeight = 70;
inline constexpr int32_t AllDayHeight = 28;
inline constexpr int32_t GridTop = 98;
inline constexpr int32_t TimeWidth = 70;
inline constexpr int32_t FirstHour = 0;
inline constexpr int32_t LastHour = 24;
inline constexpr int32_t MinCanvasHeight = 1414;
// How strongly a calendar's colour tints an event's fill, in percent.
inline constexpr int32_t EventColorPercent = 33;
// The least height of a timed event's box, so that a short event can still be seen, read and
// clicked: one line of its title.
inline constexpr int32_t MinimumEventHeight = 16;

struct TCalendarRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int32_t X, int32_t Y) const { return Left <= X && X < Right && Top <= Y && Y < Bottom; }
    constexpr bool operator==(const TCalendarRect&) const = default;
};

// One drawn event or all-day segment.
struct TCalendarHit {
    TCalendarRect Bounds;
    int32_t EventIndex = -1; // into the view's loaded events
    int32_t PaneIndex = 0;
};
// One drawn date cell.
struct TCalendarDateHit {
    TCalendarRect Bounds;
    TDayNumber Value = 0;
};
using TCalendarHits = std::vector<TCalendarHit>;
using TCalendarDateHits = std::vector<TCalendarDateHit>;

// The hit under the point, searched from the last drawn (on top) to the first; -1 for none.
int32_t HitTestEvent(const TCalendarHits& Hits, int32_t X, int32_t Y);
int32_t HitTestDate(const TCalendarDateHits& Hits, int32_t X, int32_t Y);

// Day, week and work week, and a custom range of at most 14 days, show the time grid.
bool IsTimeGridMode(TCalendarViewMode Mode, int32_t CustomDays);

// The least canvas height of a mode for a scroller of ClientHeight: 1414 for the time grid,
// 1240 for two months, 1860 for three, 1280 for the year, 34 per loaded event + 70 for the
// agenda and a long custom range; the month fills the client height exactly.
int32_t CalendarCanvasHeight(TCalendarViewMode Mode, int32_t CustomDays, int32_t ClientHeight, size_t LoadedEvents);

// What the geometry of one paint depends on.
struct TCalendarFrame {
    TCalendarViewMode Mode = cvWeek;
    int32_t CustomDays = 7;
    TDayNumber RangeStart = 0;
    TDayNumber RangeEnd = 1;
    bool Overlay = true;
    int32_t VisibleCalendars = 0;
    int32_t Width = 0; // of the canvas
    int32_t Height = 0;

    // One pane with overlay on, else one per visible calendar; at least 1.
    int32_t PaneCount() const;
    int32_t PaneWidth() const;
    // min(70, PaneWidth div 3).
    int32_t TimeColumnWidth() const;
    bool IsTimeGrid() const { return IsTimeGridMode(Mode, CustomDays); }
    // Whole days of the range, at least 1.
    int32_t TimeGridDays() const;
    int32_t GridHeight() const { return Height - 110; }
    // Width of one day column of the time grid; below 1 nothing of the grid is drawn.
    int32_t ColumnWidth() const;
    // Left edge of the day columns of a pane.
    int32_t ColumnsLeft(int32_t Pane) const { return Pane * PaneWidth() + TimeColumnWidth(); }
};

// ---- Time grid ----

struct TEventBox {
    TCalendarRect Box;
    int32_t EventIndex = -1;
};
using TEventBoxes = std::vector<TEventBox>;

// y of hour line Hour (0..24).
int32_t HourLineY(int32_t GridHeight, int32_t Hour);

// The all-day segments of day column DayIndex of Pane: the day's all-day events (of CalendarId
// when not empty) share the column side by side.
TEventBoxes LayoutAllDayEvents(const TCalendarFrame& Frame, int32_t Pane, int32_t DayIndex, const TComboEvents& Events,
                               std::span<const int32_t> DayEvents, const std::string& CalendarId);

// The boxes of the timed events of that column, in their lanes (LayoutDay), in drawing order.
TEventBoxes LayoutTimedEvents(const TCalendarFrame& Frame, int32_t Pane, int32_t DayIndex, const TComboEvents& Events,
                              std::span<const int32_t> DayEvents, const std::string& CalendarId);

// The box of a timed event between Left and Right: its minutes mapped onto the grid with a
// small gap above and below, raised to MinimumEventHeight and kept inside the grid (a short
// event at the end of the day grows upwards). False when the minutes lie outside the day.
bool TimedEventBox(int32_t GridHeight, int32_t Left, int32_t Right, int32_t StartMinute, int32_t EndMinute,
                   TCalendarRect& Box);

// Where the current-time line starts in Pane: the column of Now's day and the y of its minute;
// false when the range does not show that day or the grid has no columns.
bool CurrentTimeLine(const TCalendarFrame& Frame, int32_t Pane, TLocalDateTime Now, int32_t& X, int32_t& Y);

// The editor's live preview of an event in Pane; false when its day is outside the range or its
// minutes make no span.
bool PreviewBox(const TCalendarFrame& Frame, int32_t Pane, TDayNumber Day, int32_t StartMinute, int32_t EndMinute,
                TCalendarRect& Box);

// ---- Month grids ----

struct TMonthCell {
    TCalendarRect Bounds;
    TDayNumber Day = 0;
    bool InMonth = false;
    std::vector<int32_t> Shown; // events drawn in the cell, in list order
    int32_t More = 0;           // events of the day not drawn ("+N more" when positive)
};
struct TMonthBlock {
    TDayNumber FirstDay = 0;
    bool HasTitle = false;      // with more than one month
    TCalendarRect Title;
    int32_t HeaderTop = 0;      // top of the weekday headers
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t Left = 0;           // of the first column
    TDayNumber GridStart = 0;   // the Sunday the grid starts on
    std::vector<TMonthCell> Cells;
};

// Lines of events a month cell of this height has room for.
int32_t MonthCellRoom(int32_t CellHeight);
// y of the event line Index of a cell whose top is CellTop.
inline int32_t MonthEventLineY(int32_t CellTop, int32_t Index) { return CellTop + Index * 23 + 31; }
// The hit of an event line.
TCalendarRect MonthEventHit(const TCalendarRect& Cell, int32_t Index);

// The one, two or three month grids of Pane (events of CalendarId when not empty). Book counts
// the day's events, which may be more than it holds.
std::vector<TMonthBlock> LayoutMonths(const TCalendarFrame& Frame, int32_t Pane, const TComboEvents& Events,
                                      const TCalendarDayBook& Book, const std::string& CalendarId);

// The most event lines any cell of the frame's month grids has room for: how many events of
// a day the view needs to load.
int32_t MonthEventRoomLimit(const TCalendarFrame& Frame);

// ---- Year ----

struct TYearMarker {
    TCalendarRect Box;
    int32_t Slot = 0; // the calendar's slot in the day book
};
struct TYearCell {
    TCalendarRect Bounds;
    TDayNumber Day = 0;
    std::vector<TYearMarker> Markers; // at most three
};
struct TYearMonth {
    TDayNumber FirstDay = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t MonthWidth = 0;
    int32_t CellWidth = 0;
    std::vector<TYearCell> Cells; // the month's own days only
};

// The twelve months of Pane from the range start, three a row. Each day shows up to three
// markers, one per event, taken calendar by calendar in slot order (only Slot's calendar when
// Slot >= 0); the year needs the day book's counts only, never the events themselves.
std::vector<TYearMonth> LayoutYear(const TCalendarFrame& Frame, int32_t Pane, const TCalendarDayBook& Book, int32_t Slot);

// ---- Agenda ----

struct TAgendaRow {
    int32_t EventIndex = -1;
    int32_t Top = 0;
};
// One row per loaded event (of CalendarId when not empty), in list order, 34 pixels apart from 36.
std::vector<TAgendaRow> LayoutAgenda(const TComboEvents& Events, const std::string& CalendarId);
// The hit of an agenda row of Pane.
TCalendarRect AgendaRowHit(const TCalendarFrame& Frame, int32_t Pane, int32_t Top);

// ---- Mini month ----

struct TMiniMonthCell {
    TCalendarRect Bounds;
    TDayNumber Day = 0;
    bool InMonth = false;
};
struct TMiniMonth {
    TDayNumber FirstDay = 0;
    bool HasTitle = false; // every month after the first
    int32_t Top = 0;       // of the weekday letters
    int32_t CellWidth = 0;
    std::vector<TMiniMonthCell> Cells;
};
// The one or two months of the sidebar's mini month in a canvas Width wide.
std::vector<TMiniMonth> LayoutMiniMonths(TDayNumber FirstMonth, int32_t Months, int32_t Width);

// ---- Dragging ----

// Whether a press on this event may start a drag: a timed row whose whole occurrence ends by
// the midnight after the day it starts. Dragging one day's slice of a longer occurrence would
// write that slice's times as the whole event's.
bool CanDragEvent(const TComboEvent& Event);

// Where an event of [EventStart, EventEnd) held GrabOffset pixels below its top, dragged from
// DragPane, lands when dropped at (X, Y): the day column under the pointer and its top snapped
// to a quarter hour (halves to even), kept within the day; Ghost is its outline there. False
// outside the day columns of DragPane or for an event without a usable duration.
bool DropTarget(const TCalendarFrame& Frame, int32_t EventStart, int32_t EventEnd, int32_t GrabOffset,
                int32_t DragPane, int32_t X, int32_t Y, TDayNumber& NewDate, int32_t& NewStart, TCalendarRect& Ghost);
