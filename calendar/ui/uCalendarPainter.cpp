/*
 * Turns a paint snapshot into pixels and, in the same pass, into the hit lists that map canvas
 * positions back to events and days. PaintCalendar builds a short-lived TPainter, whose Paint
 * clears the canvas and both lists and then hands over to the time grid, month, year or agenda
 * routine. These take their boxes from the Layout functions, draw them and record the event boxes
 * and date cells as hits. The QPainter's font, pen and brush are shared by all routines and are
 * not saved, so each step sets what it needs. PaintMiniCalendar works alone, with its own fonts
 * and hit list.
 */
#include "uCalendarPainter.h"

#include "uCalendarFormat.h"
#include "uEventEditorValues.h"
#include "uUserErrors.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

// Not part of the palette, so the line looks the same in dark and light mode.
const QColor CurrentTimeRed(220, 48, 42);

// A rectangle from its four edges, right and bottom exclusive.
QRect Span(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    // Built from a point and a size because QRect's two-point constructor counts the bottom-right
    // pixel as inside. Edges in the wrong order give size 0, not a negative one: Span(10, 0, 4,
    // 20) has width 0, and DrawClipped then draws nothing.
    return QRect(QPoint(Left, Top), QSize(std::max(0, Right - Left), std::max(0, Bottom - Top)));
}

QRect Span(const TCalendarRect& R)
{
    return Span(R.Left, R.Top, R.Right, R.Bottom);
}

QFont Lato(int PointSize, bool Bold = false)
{
    QFont F(QStringLiteral("Lato"));
    F.setPointSize(PointSize);
    F.setBold(Bold);
    return F;
}

// "Lato Semibold" is the Lato family at weight 600 where fontconfig merges the faces.
QFont LatoSemibold(int PointSize)
{
    QFont F(QStringLiteral("Lato"));
    F.setPointSize(PointSize);
    F.setWeight(QFont::DemiBold);
    return F;
}

QColor CalendarColor(const std::string& Hex)
{
    return ToQColor(ColorFor(Hex));
}

QColor Blend(const QColor& Foreground, const QColor& Background, int32_t Percent)
{
    // The trip through TCalendarColor carries only red, green and blue, so the result is opaque
    // whatever alpha the inputs had.
    return ToQColor(BlendColor(FromQColor(Foreground), FromQColor(Background), Percent));
}

// The fonts of one paint, made once.
struct TFonts {
    QFont Regular8 = Lato(8);
    QFont Regular9 = Lato(9);
    QFont Bold9 = Lato(9, true);
    QFont Regular12 = Lato(12);
    QFont Bold12 = Lato(12, true);
    QFont Bold11 = Lato(11, true);
    QFont Semibold9 = LatoSemibold(9);
};

class TPainter {
public:
    // Keeps references to the snapshot and the lists, so they must outlive the painter. In.Events
    // is dereferenced here and must not be null, even when no calendar is visible.
    TPainter(QPainter& P, const TCalendarPaintInput& In, TCalendarHits& Hits, TCalendarDateHits& DateHits)
        : P_(P), In_(In), F_(In.Frame), C_(In.Palette), Events_(*In.Events), Hits_(Hits), DateHits_(DateHits)
    {
    }

    void Paint()
    {
        P_.fillRect(Span(0, 0, F_.Width, F_.Height), C_.Background);
        // Cleared before the early returns below, so a canvas without calendars or with too narrow
        // columns keeps no hits from the paint before.
        Hits_.clear();
        DateHits_.clear();
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        if (Visible.empty()) {
            P_.setFont(Fonts_.Regular9);
            P_.setPen(C_.Muted);
            // Drawing at a point takes the text's baseline, so the ascent is added to bring the
            // top of the letters to y 24.
            P_.drawText(QPoint(24, 24 + QFontMetrics(Fonts_.Regular9).ascent()),
                        QStringLiteral("No calendars selected. Choose one from the calendar list."));
            return;
        }
        // The time grid loops over its panes itself, because the drag ghost has to be drawn after
        // the last of them. The other views are painted pane by pane below.
        if (F_.IsTimeGrid()) {
            PaintTimeGrid();
            return;
        }
        for (int32_t Pane = 0; Pane < F_.PaneCount(); ++Pane) {
            const std::string CalendarId = PaneCalendarId(Pane);
            PaintLegend(Pane);
            switch (F_.Mode) {
            case cvMonth:
            case cvTwoMonths:
            case cvThreeMonths: PaintMonths(Pane, CalendarId); break;
            case cvYear: PaintYear(Pane, CalendarId); break;
            // Any mode that is neither a time grid nor listed above is shown as an agenda.
            default: PaintAgenda(Pane, CalendarId); break;
            }
        }
    }

private:
    // Empty with overlay on (every visible calendar), else the pane's own calendar.
    std::string PaneCalendarId(int32_t Pane) const
    {
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        // A pane number outside the visible calendars also gets the empty id, the same value that
        // overlay gives.
        if (F_.Overlay || Pane < 0 || static_cast<size_t>(Pane) >= Visible.size())
            return std::string();
        return Visible[static_cast<size_t>(Pane)].Id;
    }

    // The font must be set before DrawClipped, which measures with the painter's current font.
    // Font and pen stay changed afterwards, so code that draws lines after a text sets its pen
    // again.
    void Text(const QFont& Font, const QColor& Color, const QRect& R, const QString& S)
    {
        P_.setFont(Font);
        P_.setPen(Color);
        DrawClipped(P_, R, S);
    }

    // EventIndex is a position in In.Events, so a hit has meaning only together with the event
    // list that was painted.
    void Hit(const TCalendarRect& R, int32_t EventIndex, int32_t Pane) { Hits_.push_back({R, EventIndex, Pane}); }

    // An invalid rectangle, which a default QRect is, means that the whole canvas needs painting.
    // Only month cells and agenda rows ask this; the time grid and the year are drawn in full.
    bool Exposed(const QRect& R) const { return !In_.Exposed.isValid() || In_.Exposed.intersects(R); }

    // ---- Time grid ----

    void PaintTimeGrid()
    {
        const int32_t Days = F_.TimeGridDays();
        const int32_t TW = F_.TimeColumnWidth();
        const int32_t ColWidth = F_.ColumnWidth();
        if (ColWidth < 1)
            return;
        const int32_t GH = F_.GridHeight();
        const int32_t PW = F_.PaneWidth();
        const TDayNumber Today = In_.Now.Day();
        for (int32_t Pane = 0; Pane < F_.PaneCount(); ++Pane) {
            const int32_t X0 = Pane * PW;
            // Taken from the columns and not from the pane width, so horizontal lines stop at the
            // last column even if the columns leave a few pixels over. With X0 0, TW 60 and 7
            // columns of 100 it is 760.
            const int32_t ColumnsRight = X0 + TW + Days * ColWidth;
            std::string CalendarId;
            // Must come before the layouts below: besides drawing, it fills in the CalendarId they
            // filter on. With overlay on the id stays empty.
            PaintTimeGridLegend(Pane, CalendarId);

            // Day headers and the vertical lines.
            const QFontMetrics Number12(Fonts_.Regular12), NumberBold12(Fonts_.Bold12);
            const QFontMetrics Weekday9(Fonts_.Regular9), WeekdayBold9(Fonts_.Bold9);
            for (int32_t D = 0; D < Days; ++D) {
                const TDayNumber Day = F_.RangeStart + D;
                const int32_t X = X0 + TW + D * ColWidth;
                const bool IsToday = Day == Today;
                const QString Number = FormatDayNumber(Day);
                const QString Weekday = FormatWeekday(Day);
                // Measured in the font that is drawn below; today's bold text is measured as bold,
                // or the weekday would be misplaced beside the number.
                const int NumberWidth = (IsToday ? NumberBold12 : Number12).horizontalAdvance(Number);
                const int WeekdayWidth = (IsToday ? WeekdayBold9 : Weekday9).horizontalAdvance(Weekday);
                // Centres number, 7 px gap and weekday in the column, but never starts left of X +
                // 2. With X 60, widths 16 and 27 and a column of 100 the start is 60 + 25 = 85;
                // with a column of 40 it would be 55 and is raised to 62.
                const int32_t HeaderX = std::max(X + (ColWidth - NumberWidth - WeekdayWidth - 7) / 2, X + 2);
                const QColor Color = IsToday ? C_.Today : C_.Foreground;
                Text(IsToday ? Fonts_.Bold12 : Fonts_.Regular12, Color, Span(HeaderX, 37, X + ColWidth - 2, 70), Number);
                Text(IsToday ? Fonts_.Bold9 : Fonts_.Regular9, Color,
                     Span(HeaderX + NumberWidth + 7, 40, X + ColWidth - 2, 70), Weekday);
                P_.setPen(C_.Grid);
                P_.drawLine(X, 70, X, GH + GridTop);
            }
            P_.setPen(C_.Grid);
            P_.drawLine(ColumnsRight, 70, ColumnsRight, GH + GridTop);
            P_.drawLine(X0, 70, ColumnsRight, 70);

            // All-day band.
            Text(Fonts_.Regular8, C_.Muted, Span(X0 + 4, 75, X0 + TW - 4, 98), QStringLiteral("All day"));
            for (int32_t D = 0; D < Days; ++D) {
                const std::span<const int32_t> OfDay = In_.Book->EventsOfDay(F_.RangeStart + D);
                for (const TEventBox& B : LayoutAllDayEvents(F_, Pane, D, Events_, OfDay, CalendarId)) {
                    // The index is used directly, so Book and Events must belong to the same
                    // snapshot.
                    const TComboEvent& E = Events_[static_cast<size_t>(B.EventIndex)];
                    const QColor Color = CalendarColor(E.Color);
                    P_.fillRect(Span(B.Box), Blend(Color, C_.Background, EventColorPercent));
                    // The strip in the full calendar colour is 3 px wide, or as wide as the box if
                    // that is narrower, so it does not spill into the next column.
                    P_.fillRect(Span(B.Box.Left, B.Box.Top, std::min(B.Box.Left + 3, B.Box.Right), B.Box.Bottom), Color);
                    Text(Fonts_.Regular9, C_.Foreground, Span(B.Box.Left + 5, 75, B.Box.Right - 1, 96), ToQ(E.Title));
                    Hit(B.Box, B.EventIndex, Pane);
                }
            }

            // Hour rows.
            const int32_t Inset = TW < 65 ? TW / 4 : 20;
            for (int32_t H = FirstHour; H <= LastHour; ++H) {
                const int32_t Y = HourLineY(GH, H);
                P_.setPen(C_.Grid);
                P_.drawLine(X0, Y, ColumnsRight, Y);
                // The round for LastHour only draws the closing line; no hour follows it, so it
                // has no label and no half-hour line.
                if (H < LastHour) {
                    Text(Fonts_.Semibold9, C_.Foreground, Span(X0 + Inset, Y + 3, X0 + TW - 3, Y + GH / 24),
                         FormatHourLabel(H));
                    P_.setPen(QPen(C_.Grid, 1, Qt::DotLine));
                    // GH covers 24 hours, so GH / 48 is half an hour: with GH 960 an hour is 40 px
                    // high and the dotted line lies 20 px below the full hour.
                    P_.drawLine(X0 + TW, Y + GH / 48, ColumnsRight, Y + GH / 48);
                }
            }

            // Timed events in their lanes.
            for (int32_t D = 0; D < Days; ++D) {
                // Runs after the hour rows so that the event fills cover the grid lines.
                const std::span<const int32_t> OfDay = In_.Book->EventsOfDay(F_.RangeStart + D);
                for (const TEventBox& B : LayoutTimedEvents(F_, Pane, D, Events_, OfDay, CalendarId)) {
                    const TComboEvent& E = Events_[static_cast<size_t>(B.EventIndex)];
                    const QColor Color = CalendarColor(E.Color);
                    const QRect Box = Span(B.Box);
                    P_.fillRect(Box, Blend(Color, C_.Background, EventColorPercent));
                    P_.fillRect(Span(B.Box.Left, B.Box.Top, std::min(B.Box.Left + 4, B.Box.Right), B.Box.Bottom), Color);
                    const QRect Inner = Span(B.Box.Left + 8, B.Box.Top + 3, B.Box.Right - 2, B.Box.Bottom - 2);
                    Text(Fonts_.Regular9, C_.Foreground, Inner, ToQ(E.Title));
                    // The start time goes 17 px below the title and needs a box higher than 32 px.
                    // A box of 40 px leaves it 18 px, from 20 px below the top to 2 px above the
                    // bottom.
                    if (B.Box.Bottom - B.Box.Top > 32)
                        Text(Fonts_.Regular9, C_.Foreground, Inner.adjusted(0, 17, 0, 0), FormatClock24(E.StartMinute));
                    Hit(B.Box, B.EventIndex, Pane);
                }
            }

            // Drawn over the events but under the current-time line. It records no hit, so events
            // beneath it can still be found at that position.
            PaintPreview(Pane);

            int32_t LineX = 0, LineY = 0;
            if (CurrentTimeLine(F_, Pane, In_.Now, LineX, LineY)) {
                P_.setPen(QPen(CurrentTimeRed, 2));
                P_.drawLine(LineX, LineY, LineX + ColWidth, LineY);
                P_.setPen(Qt::NoPen);
                P_.setBrush(CurrentTimeRed);
                P_.setRenderHint(QPainter::Antialiasing, true);
                // The dot is 11 px wide, from LineX - 5 to LineX + 5, and so centred on the start
                // of the line. Antialiasing is on only for the dot; left on, it would also affect
                // the straight lines of the next pane.
                P_.drawEllipse(QRect(LineX - 5, LineY - 5, 11, 11));
                P_.setRenderHint(QPainter::Antialiasing, false);
                P_.setBrush(Qt::NoBrush);
            }
        }
        // Outside the pane loop, so the dashed frame lies on top of every pane and no later pane
        // paints over it.
        if (In_.GhostShown) {
            P_.setPen(QPen(C_.Foreground, 1, Qt::DashLine));
            P_.setBrush(Qt::NoBrush);
            const QRect Ghost = Span(In_.Ghost);
            // A 1 px outline reaches one pixel beyond the rectangle at the right and bottom, so
            // the size is cut by one to keep the frame inside the box.
            P_.drawRect(Ghost.adjusted(0, 0, -1, -1));
        }
    }

    // Overlay lists all visible calendars in a row and leaves CalendarId as it was. Otherwise the
    // pane's own calendar is drawn and its id handed back; a pane without a calendar draws nothing
    // and also leaves the id alone.
    void PaintTimeGridLegend(int32_t Pane, std::string& CalendarId)
    {
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        const int32_t X0 = Pane * F_.PaneWidth();
        const QFontMetrics M(Fonts_.Regular9);
        P_.setFont(Fonts_.Regular9);
        if (F_.Overlay) {
            int32_t X = X0 + F_.TimeColumnWidth();
            for (const TComboCalendarInfo& C : Visible) {
                const QString Name = ToQ(C.Name);
                P_.fillRect(Span(X, 10, X + 10, 20), CalendarColor(C.Color));
                P_.setPen(C_.Foreground);
                P_.drawText(QPoint(X + 15, 7 + M.ascent()), Name);
                // The name starts 15 px after the swatch, so 22 leaves a gap of 7 px: after a name
                // 50 px wide the next swatch stands 72 px further on.
                X += M.horizontalAdvance(Name) + 22;
            }
            return;
        }
        if (static_cast<size_t>(Pane) >= Visible.size())
            return;
        const TComboCalendarInfo& C = Visible[static_cast<size_t>(Pane)];
        P_.fillRect(Span(X0 + 12, 10, X0 + 22, 20), CalendarColor(C.Color));
        Text(Fonts_.Regular9, C_.Foreground, Span(X0 + 28, 7, X0 + F_.PaneWidth() - 4, 27), ToQ(C.Name));
        CalendarId = C.Id;
    }

    void PaintPreview(int32_t Pane)
    {
        const TCalendarPreview* Preview = In_.Preview;
        // Called for each pane, but only the one pane that PreviewPane picks draws the box.
        if (!Preview || !Preview->Active || Pane != PreviewPane(*Preview))
            return;
        TCalendarRect B;
        if (!PreviewBox(F_, Pane, Preview->Date, Preview->StartMinute, Preview->EndMinute, B))
            return;
        const QColor Color = CalendarColor(Preview->Color);
        P_.fillRect(Span(B.Left, B.Top + 1, B.Right, B.Bottom - 1), Blend(Color, C_.Background, EventColorPercent));
        P_.fillRect(Span(B.Left, B.Top + 1, std::min(B.Left + 4, B.Right), B.Bottom - 1), Color);
        // The lower-casing applies to the finished text, so it changes only this label and not
        // FormatEventTime's other uses.
        const QString Times = (ToQ(FormatEventTime(Preview->StartMinute)) + QStringLiteral(" - ") +
                               ToQ(FormatEventTime(Preview->EndMinute)))
                                  .toLower();
        Text(Fonts_.Regular8, C_.Foreground, Span(B.Left + 6, B.Top + 2, B.Right - 3, B.Bottom - 1), Times);
        // The title starts 20 px below the top, under the times. At the smallest height that
        // passes, 37 px, it has 16 px left.
        if (!Preview->Title.empty() && B.Bottom - B.Top > 36)
            Text(Fonts_.Regular8, C_.Foreground, Span(B.Left + 6, B.Top + 20, B.Right - 3, B.Bottom - 1),
                 ToQ(Preview->Title));
    }

    // Pane 0 with overlay on; else the pane of the preview's calendar, or its own pane number
    // kept within the panes.
    int32_t PreviewPane(const TCalendarPreview& Preview) const
    {
        if (F_.Overlay)
            return 0;
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        for (size_t I = 0; I < Visible.size(); ++I)
            if (Visible[I].Id == Preview.CalendarId)
                return static_cast<int32_t>(I);
        // Needs at least one pane, which holds because the call comes from inside the pane loop. A
        // preview in pane 5 of 3 panes is drawn in pane 2.
        return std::clamp(Preview.Pane, 0, F_.PaneCount() - 1);
    }

    // ---- Other views ----

    void PaintLegend(int32_t Pane)
    {
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        const QFontMetrics M(Fonts_.Regular9);
        const int32_t PaneRight = (Pane + 1) * F_.PaneWidth() - 8;
        int32_t X = Pane * F_.PaneWidth() + 12;
        for (size_t I = 0; I < Visible.size(); ++I) {
            if (!F_.Overlay && static_cast<int32_t>(I) != Pane)
                continue;
            const QString Name = ToQ(Visible[I].Name);
            P_.fillRect(Span(X, 10, X + 10, 20), CalendarColor(Visible[I].Color));
            Text(Fonts_.Regular9, C_.Foreground, Span(X + 15, 7, PaneRight, 27), Name);
            // Skipped calendars do not advance X, so without overlay the single entry starts at
            // the pane's left margin.
            X += M.horizontalAdvance(Name) + 22;
        }
    }

    void PaintMonths(int32_t Pane, const std::string& CalendarId)
    {
        const TDayNumber Today = In_.Now.Day();
        const QFontMetrics M9(Fonts_.Regular9);
        for (const TMonthBlock& Block : LayoutMonths(F_, Pane, Events_, *In_.Book, CalendarId)) {
            if (Block.HasTitle)
                Text(Fonts_.Bold11, C_.Foreground, Span(Block.Title), FormatMonthYear(Block.FirstDay));
            for (int32_t Column = 0; Column < 7; ++Column) {
                // The headings come from the dates of the grid's first row, so they follow
                // whichever weekday GridStart falls on.
                const QString Weekday = FormatWeekday(Block.GridStart + Column);
                const int32_t Left = Block.Left + Column * Block.CellWidth;
                Text(Fonts_.Regular9, C_.Foreground,
                     Span(Left + (Block.CellWidth - M9.horizontalAdvance(Weekday)) / 2, Block.HeaderTop + 4,
                          Left + Block.CellWidth, Block.HeaderTop + 25),
                     Weekday);
            }
            for (const TMonthCell& Cell : Block.Cells)
                PaintMonthCell(Cell, Pane, Today);
        }
    }

    void PaintMonthCell(const TMonthCell& Cell, int32_t Pane, TDayNumber Today)
    {
        const TCalendarRect& R = Cell.Bounds;
        const QRect Box = Span(R);
        // Recorded before the exposure test, since a partial repaint clears the lists and must
        // fill them again for the whole canvas.
        DateHits_.push_back({R, Cell.Day});
        if (!Exposed(Box)) {
            // Must record the same rectangles in the same order as the drawing loop below, or
            // clicks would depend on which part was last repainted.
            for (size_t K = 0; K < Cell.Shown.size(); ++K)
                Hit(MonthEventHit(R, static_cast<int32_t>(K)), Cell.Shown[K], Pane);
            return;
        }
        const bool IsToday = Cell.Day == Today;
        // Today's tint comes first, so it also applies when today appears as a day of a
        // neighbouring month.
        const QColor Fill = IsToday        ? Blend(C_.Today, C_.Background, 7)
                            : Cell.InMonth ? C_.Background
                                           : Blend(C_.Grid, C_.Background, 10);
        P_.fillRect(Box, Fill);
        P_.setPen(C_.Grid);
        P_.setBrush(Qt::NoBrush);
        P_.drawRect(Box.adjusted(0, 0, -1, -1));

        const TCivilDate D = DecodeDayNumber(Cell.Day);
        // The first of a month is labelled with its month too, which marks where one month passes
        // into the next within the grid.
        const QString Label = D.Day == 1 ? FormatMonthDay(Cell.Day) : FormatDayNumber(Cell.Day);
        const int LabelWidth = QFontMetrics(Fonts_.Regular9).horizontalAdvance(Label);
        QColor LabelColor = Cell.InMonth ? C_.Foreground : C_.Muted;
        if (IsToday) {
            // The badge reaches 4 px to the left of the label and 5 px to its right. With R.Right
            // 200 and a label 14 px wide, the badge spans 173 to 196 and the text 177 to 191.
            P_.fillRect(Span(R.Right - LabelWidth - 13, R.Top + 3, R.Right - 4, R.Top + 24), C_.Today);
            LabelColor = Qt::white;
        }
        Text(Fonts_.Regular9, LabelColor, Span(R.Right - LabelWidth - 9, R.Top + 5, R.Right - 4, R.Top + 24), Label);

        const QFontMetrics M(Fonts_.Regular9);
        P_.setRenderHint(QPainter::Antialiasing, true);
        for (size_t K = 0; K < Cell.Shown.size(); ++K) {
            const TComboEvent& E = Events_[static_cast<size_t>(Cell.Shown[K])];
            const int32_t Y = MonthEventLineY(R.Top, static_cast<int32_t>(K));
            P_.setPen(Qt::NoPen);
            P_.setBrush(CalendarColor(E.Color));
            P_.drawEllipse(Span(R.Left + 8, Y + 4, R.Left + 17, Y + 13));
            const QString Time = E.IsAllDay ? QStringLiteral("All day") : FormatClock12(E.StartMinute);
            Text(Fonts_.Regular9, C_.Muted, Span(R.Left + 22, Y, R.Right - 4, Y + 20), Time);
            // The title follows the time by 5 px. If the time leaves no room in the cell, the
            // rectangle is empty and the title is left out.
            Text(Fonts_.Regular9, C_.Foreground, Span(R.Left + 27 + M.horizontalAdvance(Time), Y, R.Right - 4, Y + 20),
                 ToQ(E.Title));
            Hit(MonthEventHit(R, static_cast<int32_t>(K)), Cell.Shown[K], Pane);
        }
        P_.setRenderHint(QPainter::Antialiasing, false);
        P_.setBrush(Qt::NoBrush);
        if (Cell.More > 0) {
            const int32_t Y = MonthEventLineY(R.Top, static_cast<int32_t>(Cell.Shown.size()));
            Text(Fonts_.Regular9, C_.Muted, Span(R.Left + 8, Y, R.Right - 3, R.Bottom),
                 QStringLiteral("+") + QString::number(Cell.More) + QStringLiteral(" more"));
        }
    }

    void PaintYear(int32_t Pane, const std::string& CalendarId)
    {
        const TDayNumber Today = In_.Now.Day();
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        // Slot -1 stands for all calendars. A named calendar that the book does not hold also
        // gives a negative slot, so the check below stops there; otherwise the pane would show
        // everybody's markers.
        const int32_t Slot = CalendarId.empty() ? -1 : In_.Book->SlotOf(CalendarId);
        if (!CalendarId.empty() && Slot < 0)
            return;
        // The slots of the book are the visible calendars, in order.
        std::vector<QColor> SlotColors;
        for (const TComboCalendarInfo& C : Visible)
            SlotColors.push_back(CalendarColor(C.Color));
        for (const TYearMonth& Month : LayoutYear(F_, Pane, *In_.Book, Slot)) {
            const int32_t L = Month.Left, T = Month.Top, CW = Month.CellWidth;
            Text(Fonts_.Bold11, C_.Foreground, Span(L, T, L + Month.MonthWidth - 8, T + 23),
                 FormatMonthName(Month.FirstDay));
            // Steps back to the day in the first column: if DayOfWeek gives 3, the grid starts
            // three days before the first of the month.
            const TDayNumber GridStart = Month.FirstDay - DayOfWeek(Month.FirstDay);
            for (int32_t Column = 0; Column < 7; ++Column)
                Text(Fonts_.Regular9, C_.Muted, Span(L + Column * CW + 2, T + 26, L + (Column + 1) * CW, T + 44),
                     FormatWeekday(GridStart + Column).left(1));
            for (const TYearCell& Cell : Month.Cells) {
                DateHits_.push_back({Cell.Bounds, Cell.Day});
                const TCalendarRect& R = Cell.Bounds;
                Text(Fonts_.Regular9, Cell.Day == Today ? C_.Today : C_.Foreground,
                     Span(R.Left + 2, R.Top, R.Right, R.Top + 19), FormatDayNumber(Cell.Day));
                // The cast turns a negative slot into a huge number, so this one test skips slots
                // on either side of the colour list.
                for (const TYearMarker& Marker : Cell.Markers)
                    if (static_cast<size_t>(Marker.Slot) < SlotColors.size())
                        P_.fillRect(Span(Marker.Box), SlotColors[static_cast<size_t>(Marker.Slot)]);
            }
        }
    }

    void PaintAgenda(int32_t Pane, const std::string& CalendarId)
    {
        const int32_t X = Pane * F_.PaneWidth();
        const int32_t PW = F_.PaneWidth();
        const TComboCalendarInfos& Visible = *In_.VisibleCalendars;
        const std::vector<TAgendaRow> Rows = LayoutAgenda(Events_, CalendarId);
        for (const TAgendaRow& Row : Rows) {
            const int32_t Y = Row.Top;
            // The hit is stored before the exposure test, so rows outside the repainted part stay
            // clickable.
            const TCalendarRect HitBox = AgendaRowHit(F_, Pane, Y);
            Hit(HitBox, Row.EventIndex, Pane);
            if (!Exposed(Span(HitBox)))
                continue;
            const TComboEvent& E = Events_[static_cast<size_t>(Row.EventIndex)];
            P_.setPen(C_.Grid);
            P_.drawLine(X + 12, Y + 31, X + PW - 12, Y + 31);
            P_.fillRect(Span(X + 12, Y + 5, X + 18, Y + 25), CalendarColor(E.Color));
            Text(Fonts_.Regular9, C_.Muted, Span(X + 25, Y + 4, X + 155, Y + 29), FormatWeekdayMonthDay(E.EventDate));
            Text(Fonts_.Regular9, C_.Muted, Span(X + 160, Y + 4, X + 220, Y + 29),
                 E.IsAllDay ? QStringLiteral("All day") : FormatClock24(E.StartMinute));
            // The title gets what the fixed columns leave: in a pane of 600 px it runs from 225 to
            // 430 and the calendar name from 440 to 588. At 395 px or less nothing is left and the
            // title is not drawn.
            Text(Fonts_.Regular9, C_.Foreground, Span(X + 225, Y + 4, X + PW - 170, Y + 29), ToQ(E.Title));
            // An event whose calendar is not among the visible ones simply leaves this column
            // blank.
            for (const TComboCalendarInfo& C : Visible)
                if (C.Id == E.CalendarId) {
                    Text(Fonts_.Regular9, C_.Muted, Span(X + PW - 160, Y + 4, X + PW - 12, Y + 29), ToQ(C.Name));
                    break;
                }
        }
        if (Rows.empty())
            Text(Fonts_.Regular9, C_.Muted, Span(X + 12, 36, X + PW - 12, 61), QStringLiteral("No events in this range."));
    }

    QPainter& P_;
    const TCalendarPaintInput& In_;
    const TCalendarFrame& F_;
    const TCalendarPalette& C_;
    const TComboEvents& Events_;
    TCalendarHits& Hits_;
    TCalendarDateHits& DateHits_;
    TFonts Fonts_;
};

} // namespace

// The colours are matched to the struct's fields by position: Background, Foreground, Muted, Grid,
// Today, Sidebar, Button. A change to the field order must be made in both lists.
TCalendarPalette TCalendarPalette::ForMode(bool Dark)
{
    if (Dark)
        return {QColor(12, 25, 42),  QColor(240, 246, 255), QColor(177, 193, 213), QColor(46, 61, 80),
                QColor(93, 177, 255), QColor(29, 39, 53),    QColor(45, 58, 76)};
    return {QColor(250, 251, 253), QColor(30, 42, 56),   QColor(82, 99, 119),   QColor(207, 216, 227),
            QColor(24, 104, 179),  QColor(237, 242, 248), QColor(255, 255, 255)};
}

QColor ToQColor(TCalendarColor Color)
{
    return QColor(Color.R, Color.G, Color.B);
}

// Alpha is dropped. QColor reports its channels as 0 to 255, so the casts lose nothing.
TCalendarColor FromQColor(const QColor& Color)
{
    return {static_cast<uint8_t>(Color.red()), static_cast<uint8_t>(Color.green()), static_cast<uint8_t>(Color.blue())};
}

void DrawClipped(QPainter& P, const QRect& R, const QString& Text)
{
    if (R.isEmpty() || Text.isEmpty())
        return;
    // Measures with the font now set on P, so callers must set the font first.
    const QString Shown = P.fontMetrics().elidedText(Text, Qt::ElideRight, R.width());
    // The single-line flag treats line breaks as spaces, so a title containing them cannot run
    // into the row below.
    P.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Shown);
}

void PaintCalendar(QPainter& P, const TCalendarPaintInput& In, TCalendarHits& Hits, TCalendarDateHits& DateHits)
{
    TPainter(P, In, Hits, DateHits).Paint();
}

void PaintMiniCalendar(QPainter& P, const QSize& Size, TDayNumber FirstMonth, int32_t Months, TDayNumber Today,
                       TDayNumber Anchor, const TCalendarPalette& Palette, TCalendarDateHits& MiniHits)
{
    P.fillRect(QRect(QPoint(0, 0), Size), Palette.Sidebar);
    MiniHits.clear();
    const QFont Regular = Lato(9);
    const QFont Bold = Lato(9, true);
    const QFontMetrics M(Regular);
    // Fixed with Sunday first, unlike the month view, which derives its headings from dates; the
    // cells from LayoutMiniMonths have to start their weeks on the same day.
    static const char* const Letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    for (const TMiniMonth& Month : LayoutMiniMonths(FirstMonth, Months, Size.width())) {
        if (Month.HasTitle) {
            P.setFont(Bold);
            P.setPen(Palette.Foreground);
            // Puts the top of the title 23 px above Month.Top, so the layout has to leave that
            // space free for months with a title.
            P.drawText(QPoint(18, Month.Top - 25 + 2 + QFontMetrics(Bold).ascent()), FormatMonthYear(Month.FirstDay));
        }
        P.setFont(Regular);
        P.setPen(Palette.Muted);
        for (int Column = 0; Column < 7; ++Column) {
            // Middle of the column, after a left margin of 12 px. With cells 30 px wide the
            // centres are 27, 57 and so on, and the first letter's box starts at 12.
            const int CX = Month.CellWidth / 2 + Column * Month.CellWidth + 12;
            P.drawText(QRect(CX - Month.CellWidth / 2, Month.Top + 3, Month.CellWidth, M.height()), Qt::AlignHCenter | Qt::AlignTop,
                       QLatin1String(Letters[Column]));
        }
        P.setRenderHint(QPainter::Antialiasing, true);
        for (const TMiniMonthCell& Cell : Month.Cells) {
            MiniHits.push_back({Cell.Bounds, Cell.Day});
            const QRect R = Span(Cell.Bounds);
            const QPoint Centre((Cell.Bounds.Left + Cell.Bounds.Right) / 2, (Cell.Bounds.Top + Cell.Bounds.Bottom) / 2);
            QColor Text = Cell.InMonth ? Palette.Foreground : Palette.Muted;
            // Today wins over the anchor: when both fall on the same day only the filled disc is
            // drawn, without the frame.
            if (Cell.Day == Today) {
                P.setPen(Qt::NoPen);
                P.setBrush(Palette.Today);
                P.drawEllipse(QRect(Centre.x() - 10, Centre.y() - 10, 21, 21));
                Text = Qt::white;
            } else if (Cell.Day == Anchor) {
                P.setPen(Palette.Today);
                // Needed because a cell for today drawn earlier leaves its brush set, which would
                // fill this frame.
                P.setBrush(Qt::NoBrush);
                P.drawRect(QRect(Centre.x() - 11, Centre.y() - 10, 22, 20));
            }
            // Set after the markers because today's disc switches the pen off, and text drawn
            // without a pen would not appear.
            P.setPen(Text);
            P.drawText(R, Qt::AlignCenter, FormatDayNumber(Cell.Day));
        }
        P.setRenderHint(QPainter::Antialiasing, false);
        P.setBrush(Qt::NoBrush);
    }
}
