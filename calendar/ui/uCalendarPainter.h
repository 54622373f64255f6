#pragma once
// Everything drawn on the calendar canvas: the time grid (hour rows, day headers, all-day band,
// events in lanes, the current-time line, the editor's live preview, the drag ghost), the month
// grids, the year's twelve small months, the agenda list and the legend; and the sidebar's mini
// month. Painting reads only the snapshot it is given (never the store) and records where each
// event and date cell went. Outside texts are drawn as plain text.
#include "uCalendarColor.h"
#include "uCalendarViewGeometry.h"

#include <QColor>
#include <QRect>

#include <string>

class QPainter;

struct TCalendarPalette {
    QColor Background;
    QColor Foreground;
    QColor Muted;
    QColor Grid;
    QColor Today;
    QColor Sidebar;
    QColor Button;

    static TCalendarPalette ForMode(bool Dark);
};

QColor ToQColor(TCalendarColor Color);
TCalendarColor FromQColor(const QColor& Color);

// The event the editor is shaping, drawn in the time grid while the editor is open.
struct TCalendarPreview {
    bool Active = false;
    TDayNumber Date = 0;
    int32_t StartMinute = 0;
    int32_t EndMinute = 0;
    int32_t Pane = 0;
    std::string CalendarId;
    std::string Title;
    std::string Color;
};

struct TCalendarPaintInput {
    TCalendarFrame Frame;
    const TComboEvents* Events = nullptr;
    const TCalendarDayBook* Book = nullptr;
    const TComboCalendarInfos* VisibleCalendars = nullptr;
    TCalendarPalette Palette;
    TLocalDateTime Now;
    const TCalendarPreview* Preview = nullptr;
    bool GhostShown = false;
    TCalendarRect Ghost;
    // The part of the canvas that needs pixels; the hit lists always cover everything.
    QRect Exposed;
};

// Paints the canvas and fills the hit lists in drawing order (later hits lie on top).
void PaintCalendar(QPainter& P, const TCalendarPaintInput& In, TCalendarHits& Hits, TCalendarDateHits& DateHits);

// The sidebar's mini month (one or two months) in a canvas of Size; each day cell goes to
// MiniHits.
void PaintMiniCalendar(QPainter& P, const QSize& Size, TDayNumber FirstMonth, int32_t Months, TDayNumber Today,
                       TDayNumber Anchor, const TCalendarPalette& Palette, TCalendarDateHits& MiniHits);

// Text on one line at R's top-left corner inside R, cut with an ellipsis, no background;
// nothing for an empty R.
void DrawClipped(QPainter& P, const QRect& R, const QString& Text);
