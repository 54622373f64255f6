/*
 * Lets the user pick a day from a month grid that opens over the button's own window. A click on
 * the button reaches ChooseDate, which creates the popup once, then refreshes, places and shows
 * it. A press in the grid becomes a day number and goes back through SetSelectedDate, which
 * updates the caption and signals a change. PaintGrid and GridMouseDown share one geometry, seven
 * columns of 36 pixels and six rows of 30 starting at y 23, and must be changed together.
 */
#include "uCalendarDatePicker.h"

#include "uCalendarControls.h"
#include "uCalendarFormat.h"
#include "uCalendarPaintBox.h"
#include "uCalendarViewGeometry.h"
#include "uUserErrors.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace {

const QColor PickerBlue(47, 98, 214);

struct TPopupColors {
    QColor Background, Foreground, Muted;
};

TPopupColors PopupColors(bool Dark)
{
    if (Dark)
        return {QColor(29, 39, 53), QColor(240, 246, 255), QColor(148, 163, 182)};
    return {QColor(Qt::white), QColor(30, 42, 56), QColor(125, 139, 155)};
}

// Month must be the first day of a month. Going back by its weekday, with Sunday as 0, lands on
// the Sunday that opens the grid: May 1, 2026 is a Friday (5), so the grid starts on April 26.
TDayNumber GridStartOfMonth(TDayNumber Month)
{
    return Month - DayOfWeek(Month);
}

} // namespace

// ---- TEventDateButton ----

TEventDateButton::TEventDateButton(QWidget* Parent, std::function<TDayNumber()> Today)
    : QPushButton(Parent), FToday(std::move(Today))
{
    // The parameter hides the method of the same name, hence this->. The date is set directly and
    // not through SetSelectedDate, so construction sends no OnDateChange.
    FSelectedDate = this->Today();
    setText(FormatMonthDayYear(FSelectedDate) + QString::fromUtf8("  \u25BE"));
    connect(this, &QPushButton::clicked, this, [this] { GuardedChoose(); });
}

TDayNumber TEventDateButton::Today() const
{
    // The local clock is used only when no function was supplied.
    return FToday ? FToday() : LocalNow().Day();
}

void TEventDateButton::GuardedChoose()
{
    GuardedTick("Lumivane calendar: ", [this] { ChooseDate(); });
}

void TEventDateButton::SetSelectedDate(TDayNumber Value)
{
    // Compared before the field is overwritten; the signal comes last, so listeners already see
    // the new date and caption.
    const bool Changed = Value != FSelectedDate;
    FSelectedDate = Value;
    setText(FormatMonthDayYear(Value) + QString::fromUtf8("  \u25BE"));
    if (Changed)
        emit OnDateChange();
}

void TEventDateButton::ChooseDate()
{
    QWidget* Form = window();
    // A button without a parent is its own window and offers no form to hold the popup.
    if (!Form || Form == this)
        return;
    // A click while the popup is open closes it.
    if (FPopup && FPopup->isVisible()) {
        FPopup->hide();
        return;
    }
    // Popups are created as direct children of the form, so this search finds those of the other
    // date buttons and keeps a single one open.
    for (TDatePopup* Other : Form->findChildren<TDatePopup*>(QString(), Qt::FindDirectChildrenOnly))
        if (Other != FPopup)
            Other->hide();
    if (!FPopup)
        FPopup = TDatePopup::CreateForDate(this, Form, FSelectedDate, FDark);
    // A reused popup may still show another month, date or look from last time; this brings it
    // back to the selected date.
    FPopup->SetDate(FSelectedDate, FDark);

    // The popup is a child of the form, so its position is worked out in the form's coordinates.
    const QPoint BottomLeft = mapTo(Form, QPoint(0, height()));
    int X = BottomLeft.x();
    int Y = BottomLeft.y();
    // Shifts left to stay inside: in a form 600 wide, a button at x 400 puts the 280 wide popup at
    // 320.
    if (X + FPopup->width() > Form->width())
        X = Form->width() - FPopup->width();
    // With no room below, the popup goes above the button, its bottom edge on the button's top
    // edge.
    if (Y + FPopup->height() > Form->height())
        Y = mapTo(Form, QPoint(0, 0)).y() - FPopup->height();
    // In a form too small for either place, the top left corner with the title stays visible.
    FPopup->move(std::max(X, 0), std::max(Y, 0));
    FPopup->show();
    FPopup->raise();
}

// ---- TDatePopup ----

TDatePopup* TDatePopup::CreateForDate(TEventDateButton* AOwner, QWidget* AParent, TDayNumber ADate, bool ADark)
{
    // The constructor only builds the child widgets; month, title and colours come from SetDate,
    // which has to follow.
    auto* Popup = new TDatePopup(AOwner, AParent);
    Popup->SetDate(ADate, ADark);
    return Popup;
}

TDatePopup::TDatePopup(TEventDateButton* AOwner, QWidget* AParent) : QFrame(AParent), FDateButton(AOwner)
{
    setObjectName(QStringLiteral("DatePopup"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setGeometry(0, 0, 280, 270);
    QFont Lato(QStringLiteral("Lato"));
    setFont(Lato);
    FPrev = new TDateNavigationButton(QString::fromUtf8("\u2039"), this);
    FPrev->setGeometry(12, 8, 36, 30);
    FNext = new TDateNavigationButton(QString::fromUtf8("\u203A"), this);
    FNext->setGeometry(198, 8, 32, 30);
    FClose = new TDateNavigationButton(QString::fromUtf8("\u00D7"), this);
    FClose->setGeometry(238, 8, 30, 30);
    FClose->setToolTip(QStringLiteral("Close date picker"));
    FClose->setAccessibleName(QStringLiteral("Close date picker"));
    connect(FPrev, &QPushButton::clicked, this, [this] { Navigate(-1); });
    connect(FNext, &QPushButton::clicked, this, [this] { Navigate(+1); });
    // Closing only hides the popup, so the button can show the same one again.
    connect(FClose, &QPushButton::clicked, this, &QWidget::hide);
    FTitle = new QLabel(this);
    FTitle->setTextFormat(Qt::PlainText);
    FTitle->setAlignment(Qt::AlignCenter);
    FTitle->setGeometry(52, 13, 140, 24);
    QFont Bold = Lato;
    Bold.setBold(true);
    FTitle->setFont(Bold);
    auto* Grid = new TCalendarPaintBox(this);
    // 252 is seven columns of 36. The height holds the 23 pixel letter strip and six rows of 30,
    // with 7 pixels to spare.
    Grid->setGeometry(14, 48, 252, 210);
    Grid->OnPaint = [this](QPainter& P, const QRect&) { PaintGrid(P); };
    Grid->OnMouseDown = [this](QMouseEvent* E) {
        if (E->button() == Qt::LeftButton)
            GridMouseDown(E->position().toPoint().x(), E->position().toPoint().y());
    };
    FGrid = Grid;
}

void TDatePopup::SetDate(TDayNumber ADate, bool ADark)
{
    FDate = ADate;
    // FMonth holds the first of the shown month, which GridStartOfMonth relies on.
    FMonth = FirstOfMonth(ADate);
    FDark = ADark;
    const TPopupColors C = PopupColors(ADark);
    QPalette P = palette();
    P.setColor(QPalette::Window, C.Background);
    P.setColor(QPalette::WindowText, C.Foreground);
    setPalette(P);
    for (TDateNavigationButton* B : {FPrev, FNext, FClose}) {
        B->SetDarkMode(ADark);
        ApplyCalendarTheme(B, ADark);
    }
    FTitle->setText(FormatMonthYear(FMonth));
    FGrid->update();
}

// Only the shown month moves; FDate stays, so the selected day is still marked when it comes into
// view.
void TDatePopup::Navigate(int Delta)
{
    FMonth = AddMonths(FMonth, Delta);
    FTitle->setText(FormatMonthYear(FMonth));
    FGrid->update();
}

void TDatePopup::PaintGrid(QPainter& P)
{
    const TPopupColors C = PopupColors(FDark);
    P.fillRect(FGrid->rect(), C.Background);
    QFont Font(QStringLiteral("Lato"));
    Font.setPointSize(9);
    P.setFont(Font);
    static const char* const Letters[] = {"S", "M", "T", "W", "T", "F", "S"};
    P.setPen(C.Muted);
    const QFontMetrics M(Font);
    for (int Column = 0; Column < 7; ++Column)
        P.drawText(QRect(Column * 36, 2, 36, M.height()), Qt::AlignHCenter | Qt::AlignTop, QLatin1String(Letters[Column]));
    const TDayNumber Start = GridStartOfMonth(FMonth);
    const TDayNumber Today = FDateButton ? FDateButton->Today() : LocalNow().Day();
    const int MonthNumber = DecodeDayNumber(FMonth).Month;
    P.setRenderHint(QPainter::Antialiasing, true);
    // Six weeks are enough for any month: at most 6 leading days and 31 days make 37 of the 42
    // cells.
    for (int N = 0; N < 42; ++N) {
        const TDayNumber Day = Start + N;
        // CX and CY are the centre of the cell: N = 5 gives 198 and 38, for a cell that covers x
        // 180 to 215 and y 23 to 52.
        const int CX = (N % 7) * 36 + 18;
        const int CY = (N / 7) * 30 + 38;
        QColor Text = DecodeDayNumber(Day).Month == MonthNumber ? C.Foreground : C.Muted;
        // The selected day is tested first, so when it is also today it gets the filled circle and
        // not the ring.
        if (Day == FDate) {
            P.setPen(Qt::NoPen);
            P.setBrush(PickerBlue);
            P.drawEllipse(QRect(CX - 12, CY - 12, 25, 25));
            Text = Qt::white;
        } else if (Day == Today) {
            P.setPen(PickerBlue);
            P.setBrush(Qt::NoBrush);
            P.drawEllipse(QRect(CX - 12, CY - 12, 25, 25));
        }
        P.setPen(Text);
        P.drawText(QRect(CX - 18, CY - 15, 36, 30), Qt::AlignCenter, FormatDayNumber(Day));
    }
}

void TDatePopup::GridMouseDown(int X, int Y)
{
    // Rejects the weekday letters above and the spare strip below, so the cell index stays within
    // 0 to 41.
    if (X < 0 || X > 251 || Y < 23 || Y > 202)
        return;
    // A press at (100, 90) is row 2, column 2, so 16 days after the grid's start; in May 2026 that
    // is April 26 plus 16, May 12.
    const TDayNumber Day = GridStartOfMonth(FMonth) + ((Y - 23) / 30) * 7 + X / 36;
    // Hidden first, so the popup is already closed when listeners of OnDateChange run.
    hide();
    if (FDateButton)
        FDateButton->SetSelectedDate(Day);
}
