/*
 * Builds the calendar page's widgets, holds the shown range with its events, and hands painting
 * and pointer input on. Changes of mode, anchor day, store or calendars lead to RefreshWeek, which
 * works out the range, loads, and updates the list and the canvas. Day-based views load whole
 * events, while month and year views start from counts per day. FEvents, FDayCounts and
 * FVisibleCalendars feed FBook, so RebuildDayBook has to follow a change to them. Painting fills
 * the hit lists that the mouse handlers search.
 */
#include "uComboCalendarView.h"

#include "uCalendarFormat.h"
#include "uCalendarPaintBox.h"
#include "uCalendarRangeDialog.h"
#include "uPlainText.h"
#include "uUserErrors.h"

#include <QAction>
#include <QColorDialog>
#include <QEvent>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace {

// Pixel sizes of the fixed parts; resizeEvent gives the remaining room to the scroll areas.
constexpr int SidebarWidth = 240;
constexpr int ThemeBarHeight = 84;
constexpr int ToolbarHeight = 86;

const QString CalendarCaption = QStringLiteral("Combo Calendar");

// A PointSize of 0 keeps the default size of the font. The text is plain, so calendar or status
// text with markup would show as typed.
QLabel* MakeLabel(QWidget* Parent, const QString& Text, const QRect& Bounds, int PointSize = 0, bool Bold = false)
{
    auto* L = new QLabel(Parent);
    L->setTextFormat(Qt::PlainText);
    L->setText(Text);
    L->setGeometry(Bounds);
    QFont F(QStringLiteral("Lato"));
    if (PointSize > 0)
        F.setPointSize(PointSize);
    F.setBold(Bold);
    L->setFont(F);
    return L;
}

QPushButton* MakeButton(QWidget* Parent, const QString& Text, const QRect& Bounds)
{
    auto* B = new QPushButton(Text, Parent);
    B->setGeometry(Bounds);
    return B;
}

// Serves as the default TClock when the constructor gets none.
TLocalDateTime SystemNow()
{
    return LocalNow();
}

} // namespace

// The template is defined in this source file, so it can be used only here; the view's methods in
// other files call GuardedCall directly.
template <typename F>
void TComboCalendarView::Guarded(const QString& Prefix, F&& Work)
{
    GuardedCall(this, Prefix, std::forward<F>(Work));
}

// An empty Clock falls back to the system time. A given one decides what the page takes for today
// and for the current minute.
TComboCalendarView::TComboCalendarView(QWidget* Parent, TClock Clock)
    : QWidget(Parent), FClock(Clock ? std::move(Clock) : TClock(SystemNow))
{
    setFont(QFont(QStringLiteral("Lato")));
    setAutoFillBackground(true);

    const TLocalDateTime Current = Now();
    FAnchorDate = Current.Day();
    FMiniMonth = FirstOfMonth(FAnchorDate);
    // The range is valid from the start, so Frame and painting work before a store is attached.
    CalendarRange(FViewMode, FAnchorDate, FCustomDays, FRangeStart, FRangeEnd);
    FLoadStart = FRangeStart;
    FLoadEnd = FRangeEnd;

    // Both builders must run before SetDarkMode below, which colours the widgets they create and
    // would otherwise use null pointers.
    BuildSidebar();
    BuildToolbar();

    FClockDate = Current.Day();
    FClockMinute = Current.MinuteOfDay();
    FClockTimer = new QTimer(this);
    // The clock shows minutes, so a tick every ten seconds draws a new minute at most about ten
    // seconds late.
    FClockTimer->setInterval(10000);
    connect(FClockTimer, &QTimer::timeout, this, [this] { GuardedTick("Lumivane calendar: ", [&] { UpdateClock(); }); });
    FClockTimer->start();

    SetDarkMode(false);
    // Gives painting a book for the initial range, though there are no events yet.
    RebuildDayBook();
    SizeCanvas();
}

TComboCalendarView::~TComboCalendarView() = default;

TLocalDateTime TComboCalendarView::Now() const
{
    return FClock();
}

void TComboCalendarView::BuildSidebar()
{
    FSidebar = new QWidget(this);
    FThemeBar = new QWidget(FSidebar);
    FOverlayToggle = new TCalendarThemeToggle(QStringLiteral("Overlay calendars"), FThemeBar);
    FOverlayToggle->setGeometry(18, 4, 190, 30);
    FOverlayToggle->setChecked(FOverlay);
    FThemeToggle = new TCalendarThemeToggle(QStringLiteral("Dark mode"), FThemeBar);
    FThemeToggle->setGeometry(18, 43, 190, 30);
    // clicked comes from the user and not from setChecked, so OnDarkModeChange is not sent when
    // SetDarkMode is called from code.
    connect(FThemeToggle, &QAbstractButton::clicked, this, [this](bool Checked) {
        Guarded(QString(), [&] {
            SetDarkMode(Checked);
            emit OnDarkModeChange();
        });
    });
    connect(FOverlayToggle, &QAbstractButton::clicked, this, [this](bool Checked) {
        Guarded(QStringLiteral("Unable to change calendar overlay: "), [&] {
            // SetOverlay throws when the refresh fails, and the signal is then not sent.
            SetOverlay(Checked);
            emit OnOverlayChange();
        });
    });

    FSidebarScroll = new TCalendarScrollBox(FSidebar);
    FSidebarScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder is sized by ResizeSidebarContent, which knows the height of the parts, and not by
    // the scroll box.
    FSidebarScroll->setWidgetResizable(false);
    // Created without a parent because setWidget takes ownership.
    FSidebarHolder = new QWidget;
    FSidebarScroll->setWidget(FSidebarHolder);
    // Lets eventFilter lay out the sidebar again when its viewport changes, which also happens
    // when a scroll bar takes some of the width.
    FSidebarScroll->viewport()->installEventFilter(this);
    FSidebarContent = new QWidget(FSidebarHolder);

    FSidebarTop = new QWidget(FSidebarContent);
    FSidebarHeading = MakeLabel(FSidebarTop, QStringLiteral("ComboCalendar"), QRect(18, 12, 190, 25), 13, true);
    FNewEventButton = new TCalendarPrimaryButton(QStringLiteral("New Event"), FSidebarTop);
    connect(FNewEventButton, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("Unable to open the event editor: "), [&] { OpenNewEvent(); }); });

    FMiniPanel = new QWidget(FSidebarContent);
    FMiniTitle = MakeLabel(FMiniPanel, FormatMonthYear(FMiniMonth), QRect(18, 13, 130, 22), 0, true);
    FMiniPrev = MakeButton(FMiniPanel, QStringLiteral("<"), QRect(150, 7, 28, 27));
    FMiniPrev->setToolTip(QStringLiteral("Previous month"));
    FMiniPrev->setAccessibleName(QStringLiteral("Previous month"));
    FMiniNext = MakeButton(FMiniPanel, QStringLiteral(">"), QRect(182, 7, 28, 27));
    FMiniNext->setToolTip(QStringLiteral("Next month"));
    FMiniNext->setAccessibleName(QStringLiteral("Next month"));
    connect(FMiniPrev, &QPushButton::clicked, this, [this] { Guarded(QString(), [&] { MiniNavigate(-1); }); });
    connect(FMiniNext, &QPushButton::clicked, this, [this] { Guarded(QString(), [&] { MiniNavigate(+1); }); });
    FMiniCanvas = new TCalendarPaintBox(FMiniPanel);
    FMiniCanvas->setToolTip(QStringLiteral("Select a date"));
    // Qt does not clear an opaque widget before painting, so PaintMini has to cover the whole
    // area.
    FMiniCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
    FMiniCanvas->OnPaint = [this](QPainter& P, const QRect&) { PaintMini(P); };
    FMiniCanvas->OnMouseDown = [this](QMouseEvent* E) { MiniCalendarMouseDown(E); };
    FMiniDividerLeft = new QWidget(FMiniPanel);
    FMiniDividerRight = new QWidget(FMiniPanel);
    FMiniExpand = new TMiniExpandButton(FMiniPanel);
    QFont ExpandFont(QStringLiteral("Lato"));
    ExpandFont.setPointSize(12);
    FMiniExpand->setFont(ExpandFont);
    connect(FMiniExpand, &QPushButton::clicked, this, [this] { Guarded(QString(), [&] { ToggleMiniExpanded(); }); });

    FSidebarHeader = new QWidget(FSidebarContent);
    FSidebarTitle = MakeLabel(FSidebarHeader, QStringLiteral("Calendars"), QRect(18, 10, 190, 24), 12, true);
    FSidebarHint = MakeLabel(FSidebarHeader, QString(), QRect(18, 36, 190, 20));

    FCalendarList = new TCalendarScrollBox(FSidebarContent);
    FCalendarList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list gets the full height of its boxes in ResizeSidebarContent, so the sidebar around it
    // does the scrolling.
    FCalendarList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FCalendarList->setWidgetResizable(true);
    // The parent of the check boxes; UpdateCalendarList reaches it through widget().
    FCalendarList->setWidget(new QWidget);
}

void TComboCalendarView::BuildToolbar()
{
    FContent = new QWidget(this);
    FBar = new QWidget(FContent);
    FTitle = MakeLabel(FBar, QString(), QRect(190, 12, 500, 28), 13, true);
    // A starting colour only: ApplyPalette sets the title and the detail line at the end of the
    // constructor.
    SetCalendarTextColor(FTitle, Qt::white);
    FDetail = MakeLabel(FBar, QStringLiteral("Drag events to change their time"), QRect(22, 48, 440, 22));
    FDetail->setToolTip(PlainToolTip(FDetail->text()));
    SetCalendarTextColor(FDetail, QColor(192, 192, 192));
    FTodayButton = MakeButton(FBar, QStringLiteral("Today"), QRect(22, 10, 68, 28));
    FPrevButton = MakeButton(FBar, QStringLiteral("<"), QRect(99, 10, 34, 28));
    FNextButton = MakeButton(FBar, QStringLiteral(">"), QRect(139, 10, 34, 28));
    // The number is the step given to Navigate, where 0 stands for today.
    const std::pair<QPushButton*, int32_t> Steps[] = {{FTodayButton, 0}, {FPrevButton, -1}, {FNextButton, +1}};
    for (const auto& [Button, Direction] : Steps) {
        // Captured by value, because the loop's binding refers to Steps, which is gone by the time
        // of a click.
        const int32_t D = Direction;
        connect(Button, &QPushButton::clicked, this,
                [this, D] { Guarded(QStringLiteral("Unable to show the calendar: "), [&] { Navigate(D); }); });
    }
    FViewChoice = new TCalendarViewChoice(FBar);
    // Items are added in the order of the mode values, so an item's index is its mode. ChangeView
    // and the setCurrentIndex calls rely on this.
    for (int Mode = cvDay; Mode <= cvCustom; ++Mode)
        FViewChoice->addItem(QString::fromStdString(CalendarViewModeCaption(static_cast<TCalendarViewMode>(Mode))));
    FViewChoice->setCurrentIndex(FViewMode);
    FViewChoice->resize(130, 28);
    // activated is sent for a choice by the user and not for setCurrentIndex.
    connect(FViewChoice, &QComboBox::activated, this,
            [this](int Index) { Guarded(QStringLiteral("Unable to show the calendar: "), [&] { ChangeView(Index); }); });
    FRangeButton = MakeButton(FBar, QStringLiteral("Change range"), QRect(0, 10, 110, 28));
    FRangeButton->hide();
    connect(FRangeButton, &QPushButton::clicked, this,
            [this] { Guarded(QStringLiteral("Unable to show the calendar: "), [&] { ChangeCustomRange(); }); });

    FScroller = new TCalendarGridScrollBox(FContent);
    FScroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No parent is needed, as setWidget below takes ownership.
    FCanvas = new TCalendarPaintBox;
    FCanvas->setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive only while a button is down, and the hover cursor would not
    // change.
    FCanvas->setMouseTracking(true);
    FCanvas->OnPaint = [this](QPainter& P, const QRect& Exposed) { PaintCanvas(P, Exposed); };
    FCanvas->OnMouseDown = [this](QMouseEvent* E) { CalendarMouseDown(E); };
    FCanvas->OnMouseMove = [this](QMouseEvent* E) { CalendarMouseMove(E); };
    FCanvas->OnMouseUp = [this](QMouseEvent* E) { CalendarMouseUp(E); };
    FScroller->setWidget(FCanvas);
    // The canvas is fitted to the viewport, so eventFilter must hear of its resizes.
    FScroller->viewport()->installEventFilter(this);
}

// ---- Layout ----

void TComboCalendarView::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    GuardedTick("Lumivane calendar: ", [&] {
        FSidebar->setGeometry(0, 0, SidebarWidth, height());
        // The bar is pinned to the bottom: at a height of 700 it starts at 616, and the scroll
        // area above it is 616 high. The lower bound of 0 keeps sizes from going negative in a
        // tiny window.
        FThemeBar->setGeometry(0, std::max(0, height() - ThemeBarHeight), SidebarWidth, ThemeBarHeight);
        FSidebarScroll->setGeometry(0, 0, SidebarWidth, std::max(0, height() - ThemeBarHeight));
        FContent->setGeometry(SidebarWidth, 0, std::max(0, width() - SidebarWidth), height());
        FBar->setGeometry(0, 0, FContent->width(), ToolbarHeight);
        FScroller->setGeometry(0, ToolbarHeight, FContent->width(), std::max(0, FContent->height() - ToolbarHeight));
        // Reads the width of FBar, so it comes after the bar's geometry is set.
        LayoutToolbar();
    });
}

bool TComboCalendarView::eventFilter(QObject* Watched, QEvent* Event)
{
    // Watches the viewports and not the scroll boxes, since a scroll bar can change a viewport
    // while the box keeps its size. The event is passed on, so the scroll boxes still handle it.
    if (Event->type() == QEvent::Resize) {
        if (Watched == FScroller->viewport())
            GuardedTick("Lumivane calendar: ", [&] { SizeCanvas(); });
        else if (Watched == FSidebarScroll->viewport())
            GuardedTick("Lumivane calendar: ", [&] { ResizeSidebarContent(); });
    }
    return QWidget::eventFilter(Watched, Event);
}

void TComboCalendarView::LayoutToolbar()
{
    const int BarWidth = FBar->width();
    // Placed from the right: in a bar 1000 wide the choice, 130 wide, starts at 852 and the range
    // button, 110 wide, at 734.
    FViewChoice->move(BarWidth - 18 - FViewChoice->width(), 10);
    FRangeButton->move(FViewChoice->x() - 8 - FRangeButton->width(), 10);
    // isVisibleTo tells whether the button would show with its bar, so the answer is right before
    // the window is on screen. The title ends 10 pixels before the leftmost control: 724 with the
    // button in that example, 842 without it.
    const int TitleRight = (FRangeButton->isVisibleTo(FBar) ? FRangeButton->x() : FViewChoice->x()) - 10;
    FTitle->resize(std::max(0, TitleRight - FTitle->x()), FTitle->height());
}

void TComboCalendarView::ResizeSidebarContent()
{
    // Leaves a margin of 10 pixels on each side; the content is placed at x 10 below.
    const int W = FSidebarScroll->viewport()->width() - 20;
    if (W < 40)
        return;
    const int MiniHeight = FMiniExpanded ? 448 : 248;
    // A row is 36 pixels high: 3 calendars need 120, and with none the list still gets 50.
    const int ListHeight = std::max(50, static_cast<int>(FCalendarChecks.size()) * 36 + 12);
    // The 138 are the top part of 96 and the header of 42. With the small month of 248 and 3
    // calendars the content is 506 high and the holder 530.
    const int ContentHeight = MiniHeight + ListHeight + 138;
    FSidebarHolder->resize(FSidebarScroll->viewport()->width(), ContentHeight + 24);
    FSidebarContent->setGeometry(10, 12, W, ContentHeight);
    FSidebarTop->setGeometry(0, 0, W, 96);
    FNewEventButton->setGeometry(18, 48, W - 36, 34);
    FMiniPanel->setGeometry(0, 96, W, MiniHeight);
    FMiniTitle->setText(FormatMonthYear(FMiniMonth));
    FMiniTitle->resize(W - 90, FMiniTitle->height());
    FMiniPrev->move(W - 70, FMiniPrev->y());
    FMiniNext->move(W - 38, FMiniNext->y());
    FMiniCanvas->setGeometry(0, 38, W, MiniHeight - 76);
    // Centres the button of 30 pixels between the two dividers: with W at 210 it spans 90 to 120,
    // the left line ends at 83 and the right one starts at 127, so both gaps are 7.
    const int ExpandLeft = (W - 30) / 2;
    FMiniExpand->setGeometry(ExpandLeft, MiniHeight - 34, 30, 26);
    FMiniExpand->SetExpanded(FMiniExpanded);
    const QString ExpandHint = FMiniExpanded ? QStringLiteral("Collapse mini-calendar") : QStringLiteral("Expand mini-calendar");
    FMiniExpand->setToolTip(ExpandHint);
    FMiniExpand->setAccessibleName(ExpandHint);
    FMiniDividerLeft->setGeometry(10, MiniHeight - 21, std::max(0, ExpandLeft - 17), 1);
    FMiniDividerRight->setGeometry(ExpandLeft + 37, MiniHeight - 21, std::max(0, W - ExpandLeft - 47), 1);
    FSidebarHeader->setGeometry(0, MiniHeight + 96, W, 42);
    FCalendarList->setGeometry(0, MiniHeight + 138, W, ListHeight);
    // Each box keeps its left edge and ends 8 pixels before the right border.
    for (TCalendarCheckBox* Box : FCalendarChecks)
        Box->resize(std::max(0, W - Box->x() - 8), Box->height());
    FMiniCanvas->update();
}

// A snapshot of what the layout depends on, built anew for each call. Painting, hit tests and the
// event room use it, so they agree as long as no state changes between them.
TCalendarFrame TComboCalendarView::Frame() const
{
    TCalendarFrame F;
    F.Mode = FViewMode;
    F.CustomDays = FCustomDays;
    F.RangeStart = FRangeStart;
    F.RangeEnd = FRangeEnd;
    F.Overlay = FOverlay;
    F.VisibleCalendars = static_cast<int32_t>(FVisibleCalendars.size());
    F.Width = FCanvas->width();
    F.Height = FCanvas->height();
    return F;
}

// Decides which way LoadEvents goes: counts with the first events of each day for these modes, all
// events of the range for the others.
bool TComboCalendarView::LoadsFirstEventsOnly() const
{
    return FViewMode == cvMonth || FViewMode == cvTwoMonths || FViewMode == cvThreeMonths || FViewMode == cvYear;
}

// Fits the canvas to the viewport and the mode. It can also load events, so it is more than layout
// when a month view grows.
void TComboCalendarView::SizeCanvas()
{
    QScrollBar* Bar = FScroller->verticalScrollBar();
    // The month takes the viewport as it is and does not scroll, so a position left by another
    // mode is reset.
    if (FViewMode == cvMonth) {
        FScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        Bar->setValue(0);
    } else {
        FScroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    const QSize Client = FScroller->viewport()->size();
    const QSize Wanted(Client.width(),
                       CalendarCanvasHeight(FViewMode, FCustomDays, Client.height(), FEvents.size()));
    if (FCanvas->size() != Wanted)
        FCanvas->resize(Wanted);
    // A taller canvas has room for more events per day than were loaded for the last size.
    if (FStore && FCountsLoaded && FViewMode != cvYear && MonthEventRoomLimit(Frame()) > FLoadedRoom) {
        // FLoadedRoom is raised by this call, so the next resize loads again only if the canvas
        // has still more room. The year is left out above because it loads no single events.
        LoadFirstEventsOfDays();
        RebuildDayBook();
        InvalidateCalendarGrid();
    }
}

// update only queues a paint, so several calls in one handler end in one repaint.
void TComboCalendarView::InvalidateCalendarGrid()
{
    FCanvas->update();
}

// ---- Palette ----

void TComboCalendarView::SetDarkMode(bool ADark)
{
    FDarkMode = ADark;
    FPalette = TCalendarPalette::ForMode(ADark);
    ApplyPalette();
    // Keeps the toggle from sending signals while it is set to match the mode.
    const QSignalBlocker Blocker(FThemeToggle);
    FThemeToggle->setChecked(ADark);
}

void TComboCalendarView::ApplyPalette()
{
    const TCalendarPalette& C = FPalette;
    for (QWidget* W : {static_cast<QWidget*>(this), FContent, FBar, static_cast<QWidget*>(FScroller)})
        SetCalendarBackground(W, C.Background);
    for (QWidget* W : {FSidebar, FSidebarHeader, FThemeBar, static_cast<QWidget*>(FThemeToggle),
                       static_cast<QWidget*>(FOverlayToggle), static_cast<QWidget*>(FSidebarScroll), FSidebarHolder,
                       FSidebarContent, FSidebarTop, FMiniPanel, static_cast<QWidget*>(FCalendarList),
                       FCalendarList->widget()})
        SetCalendarBackground(W, C.Sidebar);
    SetCalendarBackground(FSidebarScroll->viewport(), C.Sidebar);
    SetCalendarBackground(FCalendarList->viewport(), C.Sidebar);
    for (QWidget* W : {static_cast<QWidget*>(FThemeToggle), static_cast<QWidget*>(FOverlayToggle),
                       static_cast<QWidget*>(FSidebarHeading), static_cast<QWidget*>(FMiniTitle),
                       static_cast<QWidget*>(FSidebarTitle)})
        SetCalendarTextColor(W, C.Foreground);
    SetCalendarTextColor(FSidebarHint, C.Muted);
    for (TCalendarCheckBox* Box : FCalendarChecks) {
        // The property holds the calendar's position at the time the box was made. The index is
        // checked, as FCalendars can be replaced before the boxes are rebuilt.
        const size_t Index = static_cast<size_t>(Box->property("CalendarIndex").toInt());
        const std::string Color = Index < FCalendars.size() ? FCalendars[Index].Color : std::string();
        Box->SetCalendarColors(ToQColor(ColorFor(Color)), C.Sidebar, C.Foreground);
    }
    for (QPushButton* B : {FMiniPrev, FMiniNext, FTodayButton, FPrevButton, FNextButton, FRangeButton,
                           static_cast<QPushButton*>(FNewEventButton)}) {
        ApplyCalendarTheme(B, FDarkMode);
        SetCalendarButtonColors(B, C.Button, C.Foreground);
    }
    FViewChoice->SetDarkMode(FDarkMode);
    SetCalendarBackground(FMiniDividerLeft, C.Muted);
    SetCalendarBackground(FMiniDividerRight, C.Muted);
    ApplyCalendarTheme(FMiniExpand, FDarkMode);
    SetCalendarButtonColors(FMiniExpand, C.Sidebar, C.Muted);
    FMiniExpand->SetTextColor(C.Muted);
    SetCalendarTextColor(FTitle, C.Foreground);
    SetCalendarTextColor(FDetail, C.Muted);
    FThemeToggle->SetDarkMode(FDarkMode);
    FOverlayToggle->SetDarkMode(FDarkMode);
    FSidebarScroll->SetDarkMode(FDarkMode);
    FCalendarList->SetDarkMode(FDarkMode);
    FScroller->SetDarkMode(FDarkMode);
    // The scroll boxes' theme resets their own colours; the sidebar keeps its colour.
    SetCalendarBackground(FSidebarScroll, C.Sidebar);
    SetCalendarBackground(FCalendarList, C.Sidebar);
    SetCalendarBackground(FScroller, C.Background);
    FMiniCanvas->update();
    InvalidateCalendarGrid();
}

// ---- Refresh ----

void TComboCalendarView::AttachStore(TComboCalendarStore* AStore)
{
    // The view keeps a plain pointer and does not delete it, so the store must outlive the view or
    // be detached with null, which makes LoadEvents empty the page.
    FStore = AStore;
    RefreshWeek();
}

void TComboCalendarView::SetOverlay(bool AOverlay)
{
    const bool Previous = FOverlay;
    // Set before the refresh, because loading depends on it; the old value is kept for a failure.
    FOverlay = AOverlay;
    CancelDrag();
    try {
        if (FStore) {
            RefreshWeek();
        } else {
            SizeCanvas();
            InvalidateCalendarGrid();
        }
    } catch (...) {
        // After a failed refresh the flag and the toggle go back to the old state, and the
        // exception goes on to the caller for its message.
        FOverlay = Previous;
        const QSignalBlocker Blocker(FOverlayToggle);
        FOverlayToggle->setChecked(Previous);
        throw;
    }
    const QSignalBlocker Blocker(FOverlayToggle);
    FOverlayToggle->setChecked(AOverlay);
}

// The steps depend on their order. The range comes before the load, the load before the list,
// detail and canvas size that use its results, and the signal comes last. When loading throws, the
// later steps and the signal are skipped.
void TComboCalendarView::RefreshWeek()
{
    CancelDrag();
    CalendarRange(FViewMode, FAnchorDate, FCustomDays, FRangeStart, FRangeEnd);
    FTitle->setText(CalendarTitle(FViewMode, FRangeStart, FRangeEnd));
    LoadEvents();
    UpdateCalendarList();
    FMiniCanvas->update();
    UpdateDetail();
    SizeCanvas();
    InvalidateCalendarGrid();
    emit OnRangeChanged();
}

void TComboCalendarView::LoadEvents()
{
    // The old data goes first, so a failing load cannot leave events of another range on show.
    FEvents.clear();
    FDayCounts.clear();
    FCountsLoaded = false;
    FLoadedRoom = 0;
    FLoadStart = FRangeStart;
    FLoadEnd = FRangeEnd;
    // The loaded range can be wider than the chosen one. FRangeStart and FRangeEnd keep the chosen
    // range for the title.
    WidenToWholeWeeks(FViewMode, FLoadStart, FLoadEnd);
    if (!FStore) {
        FCalendars.clear();
        FVisibleCalendars.clear();
        RebuildDayBook();
        return;
    }
    FCalendars = FStore->Calendars();
    if (LoadsFirstEventsOnly()) {
        // The month views and the year draw only the first events of a day and a count of the
        // rest: they read the counts from the date index and only the events they draw.
        FDayCounts = FStore->EventCountsForRange(FLoadStart, FLoadEnd, true);
        if (!FOverlay) {
            // Side by side at most three calendars are shown. The surplus is switched off in the
            // store itself, so the calendars have to be read again.
            const TCalendarVisibilities Hide = CalendarsToHide(FCalendars, FDayCounts, 3);
            if (!Hide.empty()) {
                FStore->SetCalendarVisibilities(Hide);
                FCalendars = FStore->Calendars();
                // The counts are already in memory, so those of the hidden calendars are dropped
                // without a second query.
                std::erase_if(FDayCounts, [&](const TCalendarDayCount& C) {
                    return std::any_of(Hide.begin(), Hide.end(), [&](const TCalendarVisibility& V) { return V.Id == C.CalendarId; });
                });
            }
        }
        FCountsLoaded = true;
    } else {
        const auto Load = [&] {
            return FStore->EventsForRange(TLocalDateTime::FromDay(FLoadStart), TLocalDateTime::FromDay(FLoadEnd), true,
                                          false);
        };
        FEvents = Load();
        if (!FOverlay) {
            const TCalendarVisibilities Hide = CalendarsToHide(FCalendars, FEvents, 3);
            if (!Hide.empty()) {
                FStore->SetCalendarVisibilities(Hide);
                FCalendars = FStore->Calendars();
                // The first load still holds events of the calendars just hidden, so the range is
                // read once more.
                FEvents = Load();
            }
        }
    }
    FVisibleCalendars.clear();
    for (const TComboCalendarInfo& C : FCalendars)
        if (C.Visible)
            FVisibleCalendars.push_back(C);
    // Runs after FVisibleCalendars is filled, because the number of calendars goes into the frame
    // that sets the room per day.
    if (FCountsLoaded && FViewMode != cvYear)
        LoadFirstEventsOfDays();
    RebuildDayBook();
}

void TComboCalendarView::LoadFirstEventsOfDays()
{
    // The room of the canvas this range will get (the month views' height does not depend on
    // the events).
    TCalendarFrame F = Frame();
    F.VisibleCalendars = static_cast<int32_t>(FVisibleCalendars.size());
    // The viewport is used because SizeCanvas has not yet fitted the canvas to the new mode when
    // LoadEvents calls this.
    F.Width = FScroller->viewport()->width();
    F.Height = CalendarCanvasHeight(FViewMode, FCustomDays, FScroller->viewport()->height(), 0);
    // At least one event per day is loaded even when the cells have no room. The value is kept so
    // that SizeCanvas can tell when more would fit.
    FLoadedRoom = std::max(MonthEventRoomLimit(F), 1);
    FEvents = FStore->FirstEventsOfDays(FLoadStart, FLoadEnd, true, FLoadedRoom, !FOverlay);
}

// Indexes the loaded events by the loaded range and the visible calendars. The counts are passed
// only when they were read; null tells Build that there are none.
void TComboCalendarView::RebuildDayBook()
{
    std::vector<std::string> Ids;
    for (const TComboCalendarInfo& C : FVisibleCalendars)
        Ids.push_back(C.Id);
    FBook.Build(FEvents, FLoadStart, FLoadEnd, Ids, FCountsLoaded ? &FDayCounts : nullptr);
}

// A connection status takes precedence over the hint for the current mode.
void TComboCalendarView::UpdateDetail()
{
    QString Text;
    if (!FConnectionStatus.empty())
        Text = ToQ(FConnectionStatus);
    else if (IsTimeGrid())
        Text = QStringLiteral("Drag events to change their time");
    else if (LoadsFirstEventsOnly())
        Text = QStringLiteral("Select a date to open its day view");
    else
        Text = QStringLiteral("Events in the selected date range");
    FDetail->setText(Text);
    FDetail->setToolTip(PlainToolTip(Text));
}

// An empty status brings the mode's hint back.
void TComboCalendarView::SetConnectionStatus(const std::string& Status)
{
    FConnectionStatus = Status;
    UpdateDetail();
}

// Gives the same widened range that LoadEvents reads, not just the days named in the title.
void TComboCalendarView::VisibleDateRange(TDayNumber& RangeStart, TDayNumber& RangeEnd) const
{
    RangeStart = FRangeStart;
    RangeEnd = FRangeEnd;
    WidenToWholeWeeks(FViewMode, RangeStart, RangeEnd);
}

// Puts a saved view back without emitting OnViewModeChange. An unknown mode becomes the week, and
// modes other than custom keep the current anchor.
void TComboCalendarView::RestoreView(TCalendarViewMode Mode, TDayNumber CustomStart, int32_t CustomDays)
{
    if (Mode < cvDay || Mode > cvCustom)
        Mode = cvWeek;
    // A count of 0 becomes 1 and one of 500 becomes 366, so the range has at least one day and a
    // bounded length.
    if (Mode == cvCustom)
        FCustomDays = std::clamp(CustomDays, 1, 366);
    ShowModeAt(Mode, Mode == cvCustom ? CustomStart : FAnchorDate);
}

// ---- Calendars ----

bool TComboCalendarView::SetCalendarVisibility(const std::string& CalendarId, bool AVisible)
{
    if (!FStore)
        return false;
    bool Result = false;
    Guarded(QStringLiteral("Unable to update calendar visibility: "), [&] {
        // Read from the store and not from FCalendars, so the limit is checked against its current
        // state.
        const TComboCalendarInfos All = FStore->Calendars();
        int VisibleCount = 0;
        const TComboCalendarInfo* Found = nullptr;
        for (const TComboCalendarInfo& C : All) {
            VisibleCount += C.Visible ? 1 : 0;
            if (C.Id == CalendarId && !Found)
                Found = &C;
        }
        if (!Found)
            throw ELumivaneError("The calendar could not be found.");
        // With three shown side by side, a fourth gets the message and false. Overlay has no
        // limit, and hiding is not restricted.
        if (AVisible && !Found->Visible && !FOverlay && VisibleCount >= 3) {
            ShowCalendarMessage(QStringLiteral(
                "Up to three calendars can be shown side by side. Deselect one or turn on Overlay calendars."));
            return;
        }
        FStore->SetCalendarVisible(CalendarId, AVisible);
        Result = true;
    });
    return Result;
}

void TComboCalendarView::UpdateCalendarList()
{
    // The boxes are kept while the ids and their order are unchanged; new names, colours and
    // states are set on the existing boxes below. The sizes are compared first, so FCalendarIds[I]
    // is in range.
    bool Rebuild = FCalendarChecks.size() != FCalendars.size();
    for (size_t I = 0; !Rebuild && I < FCalendars.size(); ++I)
        Rebuild = FCalendarIds[I] != FCalendars[I].Id;
    QWidget* List = FCalendarList->widget();
    if (Rebuild) {
        // A box may be the sender of the toggle that led here: it goes once its handler is done.
        for (TCalendarCheckBox* Box : FCalendarChecks) {
            Box->hide();
            Box->deleteLater();
        }
        FCalendarChecks.clear();
        FCalendarIds.clear();
        for (size_t I = 0; I < FCalendars.size(); ++I) {
            auto* Box = new TCalendarCheckBox(List);
            // Rows are 36 pixels apart, so the third box, index 2, has its top at 76.
            Box->setGeometry(18, static_cast<int>(I) * 36 + 4, 190, 32);
            Box->setProperty("CalendarIndex", static_cast<int>(I));
            Box->setContextMenuPolicy(Qt::ActionsContextMenu);
            const int Index = static_cast<int>(I);
            auto* Color = new QAction(QStringLiteral("Change calendar color..."), Box);
            auto* Rename = new QAction(QStringLiteral("Rename calendar..."), Box);
            Box->addAction(Color);
            Box->addAction(Rename);
            // Looks the id up when the menu item is used. Without a store or a matching entry it
            // returns an empty id, and the callers then do nothing.
            const auto CalendarAt = [this](int At) {
                return FStore && At >= 0 && static_cast<size_t>(At) < FCalendarIds.size() ? FCalendarIds[static_cast<size_t>(At)]
                                                                                          : std::string();
            };
            connect(Color, &QAction::triggered, this, [this, Index, CalendarAt] {
                if (const std::string Id = CalendarAt(Index); !Id.empty())
                    ChooseCalendarColor(Id);
            });
            connect(Rename, &QAction::triggered, this, [this, Index, CalendarAt] {
                if (const std::string Id = CalendarAt(Index); !Id.empty())
                    RenameCalendar(Id);
            });
            connect(Box, &TCalendarCheckBox::OnChange, this, [this, Box, Index] {
                Guarded(QStringLiteral("Unable to update calendar visibility: "), [&] {
                    if (static_cast<size_t>(Index) >= FCalendarIds.size())
                        return;
                    SetCalendarVisibility(FCalendarIds[static_cast<size_t>(Index)], Box->Checked());
                    // Refreshes even when the change was refused, which sets the box back to the
                    // stored state.
                    RefreshWeek();
                });
            });
            // A child added to a parent that is already visible stays hidden until it is shown.
            Box->show();
            FCalendarChecks.push_back(Box);
            FCalendarIds.push_back(FCalendars[I].Id);
        }
    }
    for (size_t I = 0; I < FCalendars.size(); ++I) {
        TCalendarCheckBox* Box = FCalendarChecks[I];
        const TComboCalendarInfo& C = FCalendars[I];
        Box->SetCalendarColors(ToQColor(ColorFor(C.Color)), FPalette.Sidebar, FPalette.Foreground);
        Box->setText(ToQ(C.Name));
        Box->setAccessibleName(ToQ(C.Name));
        Box->setToolTip(PlainToolTip(ToQ(C.Name)));
        // Setting the stored state must not run the handler above, which would write to the store
        // and refresh again.
        const QSignalBlocker Blocker(Box);
        Box->SetChecked(C.Visible);
    }
    // The list's height follows the number of boxes, so the sidebar is laid out after them.
    ResizeSidebarContent();
}

void TComboCalendarView::RenameCalendar(const std::string& CalendarId)
{
    if (!FStore)
        return;
    Guarded(QStringLiteral("Unable to rename calendar: "), [&] {
        for (const TComboCalendarInfo& C : FStore->Calendars()) {
            if (C.Id != CalendarId)
                continue;
            bool Ok = false;
            const QString Answer = QInputDialog::getText(this, QStringLiteral("Rename calendar"),
                                                         QStringLiteral("Calendar name:"), QLineEdit::Normal, ToQ(C.Name), &Ok);
            // Cancel and a blank name both leave the calendar as it is.
            if (Ok && !Answer.trimmed().isEmpty()) {
                FStore->SetCalendarName(CalendarId, FromQ(Answer));
                RefreshWeek();
            }
            // The id has been handled, so the search ends whether or not the name was changed.
            return;
        }
    });
}

void TComboCalendarView::ChooseCalendarColor(const std::string& CalendarId)
{
    if (!FStore)
        return;
    Guarded(QStringLiteral("Unable to update calendar color: "), [&] {
        std::string Current;
        for (const TComboCalendarInfo& C : FCalendars)
            if (C.Id == CalendarId) {
                Current = C.Color;
                break;
            }
        const QColor Chosen = QColorDialog::getColor(ToQColor(ColorFor(Current)), this);
        // An invalid colour means that the dialog was cancelled.
        if (!Chosen.isValid())
            return;
        // Stored as text. The signal below follows only when both the write and the refresh went
        // through.
        FStore->SetCalendarColor(CalendarId, FormatCalendarColor(FromQColor(Chosen)));
        RefreshWeek();
        emit OnCalendarColorChange();
    });
}

// ---- Modes, ranges and the mini month ----

void TComboCalendarView::ChangeView(int Index)
{
    if (Index < cvDay || Index > cvCustom)
        return;
    if (Index == cvCustom && !ChooseCustomRange(this, FAnchorDate, FCustomDays)) {
        // The box already shows the user's choice while FViewMode still holds the old mode.
        const QSignalBlocker Blocker(FViewChoice);
        FViewChoice->setCurrentIndex(FViewMode);
        return;
    }
    FViewMode = static_cast<TCalendarViewMode>(Index);
    {
        const QSignalBlocker Blocker(FViewChoice);
        FViewChoice->setCurrentIndex(Index);
    }
    emit OnViewModeChange();
    FRangeButton->setVisible(FViewMode == cvCustom);
    // The title's width depends on whether the range button shows, so this follows setVisible.
    LayoutToolbar();
    RefreshWeek();
}

// Stays in the custom mode but still emits OnViewModeChange, as the anchor and the number of days
// have changed.
void TComboCalendarView::ChangeCustomRange()
{
    if (!ChooseCustomRange(this, FAnchorDate, FCustomDays))
        return;
    emit OnViewModeChange();
    RefreshWeek();
}

void TComboCalendarView::SwitchToDay(TDayNumber Day)
{
    ShowModeAt(cvDay, Day);
    emit OnViewModeChange();
}

// The shared path of RestoreView and SwitchToDay. It emits no mode signal, so SwitchToDay sends
// its own and a restore stays silent.
void TComboCalendarView::ShowModeAt(TCalendarViewMode Mode, TDayNumber Anchor)
{
    FViewMode = Mode;
    FAnchorDate = Anchor;
    FMiniMonth = FirstOfMonth(Anchor);
    FMiniTitle->setText(FormatMonthYear(FMiniMonth));
    {
        const QSignalBlocker Blocker(FViewChoice);
        FViewChoice->setCurrentIndex(Mode);
    }
    FRangeButton->setVisible(Mode == cvCustom);
    LayoutToolbar();
    RefreshWeek();
}

// The toolbar passes -1, 0 or +1. MoveCalendarAnchor gets the mode and the current day as well,
// and the mini month then follows the new anchor.
void TComboCalendarView::Navigate(int32_t Direction)
{
    FAnchorDate = MoveCalendarAnchor(FViewMode, FAnchorDate, FCustomDays, Direction, Now().Day());
    FMiniMonth = FirstOfMonth(FAnchorDate);
    FMiniTitle->setText(FormatMonthYear(FMiniMonth));
    RefreshWeek();
}

// Turns only the mini month; the anchor and the main range stay until a date is clicked.
void TComboCalendarView::MiniNavigate(int32_t Delta)
{
    FMiniMonth = AddMonths(FMiniMonth, Delta);
    FMiniTitle->setText(FormatMonthYear(FMiniMonth));
    FMiniCanvas->update();
}

void TComboCalendarView::ToggleMiniExpanded()
{
    FMiniExpanded = !FMiniExpanded;
    ResizeSidebarContent();
}

// Refills FMiniDateHits as it draws, so clicks are matched with the months on screen: two when
// expanded, otherwise one.
void TComboCalendarView::PaintMini(QPainter& P)
{
    PaintMiniCalendar(P, FMiniCanvas->size(), FMiniMonth, FMiniExpanded ? 2 : 1, Now().Day(), FAnchorDate, FPalette,
                      FMiniDateHits);
}

void TComboCalendarView::MiniCalendarMouseDown(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint At = Event->position().toPoint();
    const int32_t Hit = HitTestDate(FMiniDateHits, At.x(), At.y());
    if (Hit < 0)
        return;
    Guarded(QStringLiteral("Unable to show the calendar: "), [&] {
        // The mode stays as it is, so in a week view the click shows the week of that day.
        FAnchorDate = FMiniDateHits[static_cast<size_t>(Hit)].Value;
        RefreshWeek();
    });
}

void TComboCalendarView::UpdateClock()
{
    const TLocalDateTime Current = Now();
    // Ticks within the same minute do nothing: after 10:05:12 the one at 10:05:22 returns here,
    // and the first in 10:06 repaints.
    if (Current.Day() == FClockDate && Current.MinuteOfDay() == FClockMinute)
        return;
    // The mini month depends on the day and not on the minute, so it is repainted only when the
    // date changes.
    if (Current.Day() != FClockDate)
        FMiniCanvas->update();
    FClockDate = Current.Day();
    FClockMinute = Current.MinuteOfDay();
    InvalidateCalendarGrid();
}

// ---- Painting ----

void TComboCalendarView::SetEditorPreview(const TCalendarPreview& Preview)
{
    FPreview = Preview;
    // Set here whatever the caller passed, since PaintCanvas draws the preview only while it is
    // active.
    FPreview.Active = true;
    InvalidateCalendarGrid();
}

void TComboCalendarView::ClearEditorPreview()
{
    FPreview = TCalendarPreview();
    InvalidateCalendarGrid();
}

// Gathers the state for one paint. The input points to the view's own members, so it is valid only
// during this call.
void TComboCalendarView::PaintCanvas(QPainter& P, const QRect& Exposed)
{
    TCalendarPaintInput In;
    In.Frame = Frame();
    In.Events = &FEvents;
    In.Book = &FBook;
    In.VisibleCalendars = &FVisibleCalendars;
    In.Palette = FPalette;
    In.Now = Now();
    In.Preview = FPreview.Active ? &FPreview : nullptr;
    TDayNumber NewDate = 0;
    int32_t NewStart = 0;
    // The same conditions as in CalendarMouseMove, so the ghost is drawn exactly when that method
    // counts a target.
    In.GhostShown = FDragging && FDragMoved && !FDragRefused && DropTarget(FDragX, FDragY, NewDate, NewStart, In.Ghost);
    In.Exposed = Exposed;
    // Fills FHits and FDateHits with what was drawn; mouse handlers use them until the next paint.
    PaintCalendar(P, In, FHits, FDateHits);
}

void TComboCalendarView::ShowCalendarMessage(const QString& Text)
{
    ShowUserMessage(this, CalendarCaption, Text);
}
