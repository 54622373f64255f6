#pragma once
// The whole Calendar page: a sidebar (heading, "New Event", the mini month, the calendar list
// with its colour check boxes, "Overlay calendars" and "Dark mode"), a toolbar (title, detail
// line, Today, previous, next, the view choice, "Change range") and the scrolling canvas on which
// the current view is painted and edited with the pointer. The main window creates one, hands
// it the store once that is open and reacts to its signals.
#include "uCalendarControls.h"
// moc cannot read the C++20 standard headers the calendar's types bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "uCalendarPainter.h"
#include "uCalendarRecurrence.h"
#include "uComboCalendar.h"
#include "uComboCalendarWrites.h"
#include "uEventEditorValues.h"
#include "uZoomAPI.h"
#endif

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QMouseEvent;
class QPushButton;
class QTimer;
class TCalendarPaintBox;
class TEventEditor;

class TComboCalendarView : public QWidget {
    Q_OBJECT
    // The event editor and its guest field work on the view's state as its own methods would.
    friend class TEventEditor;
    friend class TGuestEntry;

public:
    // The local wall-clock time now; the view reads today and the current minute from it.
    using TClock = std::function<TLocalDateTime()>;

    explicit TComboCalendarView(QWidget* Parent = nullptr, TClock Clock = {});
    ~TComboCalendarView() override;

    // Keeps the store (not owned; null detaches it) and refreshes.
    void AttachStore(TComboCalendarStore* AStore);
    // Switches the palette without raising OnDarkModeChange.
    void SetDarkMode(bool ADark);
    // Without raising OnOverlayChange; a failed refresh puts the old flag back and passes on.
    void SetOverlay(bool AOverlay);
    // False when refused (a fourth calendar side by side) or failed, after telling the user.
    bool SetCalendarVisibility(const std::string& CalendarId, bool AVisible);
    void RestoreView(TCalendarViewMode Mode, TDayNumber CustomStart, int32_t CustomDays);
    // The central refresh: range, title, the events of the range, the calendar list, the
    // detail line and the canvas; raises OnRangeChanged. Store errors pass on.
    void RefreshWeek();
    // A non-empty status replaces the mode's hint in the detail line.
    void SetConnectionStatus(const std::string& Status);
    // The range the window syncs: the month views widened to whole weeks.
    void VisibleDateRange(TDayNumber& RangeStart, TDayNumber& RangeEnd) const;
    void RenameCalendar(const std::string& CalendarId);
    void ChooseCalendarColor(const std::string& CalendarId);
    // The editor for a new event not taken from the grid.
    void OpenNewEvent();
    // Today (0), previous (-1) or next (+1).
    void Navigate(int32_t Direction);
    // The 10-second clock: repaints when the minute changed, the mini month when the day did.
    void UpdateClock();
    // The view choice's handler; Index outside 0..8 is ignored.
    void ChangeView(int Index);
    // "Change range": the custom range dialog, then a refresh when it was accepted.
    void ChangeCustomRange();

    // The editor's live preview of the event it shapes (drawn in the time grid).
    void SetEditorPreview(const TCalendarPreview& Preview);
    void ClearEditorPreview();

    TCalendarViewMode ViewMode() const { return FViewMode; }
    int32_t CustomDays() const { return FCustomDays; }
    TDayNumber AnchorDate() const { return FAnchorDate; }
    bool Overlay() const { return FOverlay; }
    bool DarkMode() const { return FDarkMode; }
    TDayNumber RangeStart() const { return FRangeStart; }
    TDayNumber RangeEnd() const { return FRangeEnd; }
    TDayNumber MiniMonth() const { return FMiniMonth; }
    const TComboEvents& Events() const { return FEvents; }
    const TComboCalendarInfos& Calendars() const { return FCalendars; }
    const TComboCalendarInfos& VisibleCalendars() const { return FVisibleCalendars; }
    const TCalendarPalette& Palette() const { return FPalette; }

    // Geometry of the current canvas.
    TCalendarFrame Frame() const;
    int32_t PaneCount() const { return Frame().PaneCount(); }
    int32_t PaneWidth() const { return Frame().PaneWidth(); }
    int32_t TimeColumnWidth() const { return Frame().TimeColumnWidth(); }
    bool IsTimeGrid() const { return IsTimeGridMode(FViewMode, FCustomDays); }
    int32_t TimeGridDays() const { return Frame().TimeGridDays(); }
    void InvalidateCalendarGrid();

    // The hit lists of the last paint.
    const TCalendarHits& Hits() const { return FHits; }
    const TCalendarDateHits& DateHits() const { return FDateHits; }
    const TCalendarDateHits& MiniDateHits() const { return FMiniDateHits; }

    // The controls, for the window's keyboard and accessibility wiring and for tests.
    TCalendarPaintBox* Canvas() const { return FCanvas; }
    TCalendarPaintBox* MiniCanvas() const { return FMiniCanvas; }
    TCalendarGridScrollBox* Scroller() const { return FScroller; }
    QLabel* Title() const { return FTitle; }
    QLabel* Detail() const { return FDetail; }
    QLabel* MiniTitle() const { return FMiniTitle; }
    TCalendarViewChoice* ViewChoice() const { return FViewChoice; }
    QPushButton* RangeButton() const { return FRangeButton; }
    QPushButton* TodayButton() const { return FTodayButton; }
    QPushButton* PreviousButton() const { return FPrevButton; }
    QPushButton* NextButton() const { return FNextButton; }
    TCalendarPrimaryButton* NewEventButton() const { return FNewEventButton; }
    TCalendarThemeToggle* ThemeToggle() const { return FThemeToggle; }
    TCalendarThemeToggle* OverlayToggle() const { return FOverlayToggle; }
    TMiniExpandButton* MiniExpand() const { return FMiniExpand; }
    const std::vector<TCalendarCheckBox*>& CalendarChecks() const { return FCalendarChecks; }

    // The event editor: a new event (IsNew; FromGrid when it was started from a click in the
    // time grid, Existing then carrying the slot), or a change of Existing (of its whole series
    // with EditSeries). True when the event was saved; false without a store.
    virtual bool ShowEventEditor(const TComboEvent& Existing, bool IsNew, bool FromGrid, bool EditSeries);
    // The main window's answer to guest lookup Request (OnGuestLookup): a contact suggestion
    // payload for the open editor's guest field. Answers to any other request are dropped.
    void AcceptGuestSuggestions(int32_t Request, const std::string& Payload);
    // The number of the latest guest lookup.
    int32_t GuestRequest() const { return FGuestRequest; }
    // The editor while it is open, else null.
    TEventEditor* OpenEditor() const { return FEventEditor; }
    // Whether an edit or a deletion means this occurrence or the entire series (the results of
    // uEventEditorDialog's ChooseRecurringScope).
    int ChooseRecurringScope(const QString& ActionName);

    // Opens the details of a copy of loaded event EventIndex.
    void ShowEventDetails(int32_t EventIndex);
    // The details of an event (also opened from the Agenda panel): the details dialog of a
    // connected calendar's event or the small dialog of a local one, then what was chosen there.
    virtual void OpenEventDetails(const TComboEvent& Event);
    void ShowRemoteEventDetails(const TComboEvent& Event, const QString& CalendarName);

    // The writes of events of connected calendars (uComboCalendarWrites) on the attached store:
    // each raises with the user's sentence on any failure, and raises OnCalendarWrite after the
    // provider took the change. The cache is not written; the fetch that signal schedules shows it.
    virtual void SaveRemoteEvent(const std::string& CalendarId, const TComboEvent& Existing, bool IsNew,
                                 const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                                 int32_t EndMinute, const TGuestAddresses& Guests, const TRecurrenceSpec& Recurrence,
                                 bool EditSeries, bool CreateConference, const std::string& ExtraDescription);
    virtual void DeleteRemoteEvent(const TComboEvent& Event, bool DeleteSeries);
    virtual void MoveRemoteEvent(const TComboEvent& Event, TDayNumber NewDate, int32_t NewStart);
    virtual void RespondToRemoteEvent(const TComboEvent& Event, const std::string& Response);
    // Where those writes send their requests (tests point them at local servers).
    void SetRemoteWriteOptions(const TRemoteWriteOptions& Options) { FRemoteWrites = Options; }
    // Creates the Zoom meeting of a new event with the connected Zoom account ([zoom] client_id
    // and the stored token). MeetingRequested is set once the meeting has been asked for: an
    // exception after that means Zoom may have made one. Raises with the user's sentence.
    virtual TZoomMeeting CreateZoomMeeting(const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                                           int32_t EndMinute, bool& MeetingRequested);

signals:
    void OnRangeChanged();
    void OnViewModeChange();
    void OnDarkModeChange();
    void OnOverlayChange();
    void OnCalendarWrite();
    void OnCalendarColorChange();
    void OnGuestLookup(const QString& CalendarId, const QString& Query, int Request);
    void OnGuestLookupClosed();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void BuildSidebar();
    void BuildToolbar();
    void LayoutToolbar();
    void ResizeSidebarContent();
    void SizeCanvas();
    void LoadEvents();
    void LoadFirstEventsOfDays();
    void RebuildDayBook();
    void UpdateCalendarList();
    void UpdateDetail();
    void ApplyPalette();
    TLocalDateTime Now() const;
    bool LoadsFirstEventsOnly() const;
    void SwitchToDay(TDayNumber Day);
    // Mode and anchor together, as the editor's preview moves the view and puts it back: the
    // view choice follows without a change event, the mini month shows the anchor's month.
    void ShowModeAt(TCalendarViewMode Mode, TDayNumber Anchor);

    // Painting and the pointer.
    void PaintCanvas(QPainter& P, const QRect& Exposed);
    void PaintMini(QPainter& P);
    void MiniCalendarMouseDown(QMouseEvent* Event);
    void MiniNavigate(int32_t Delta);
    void ToggleMiniExpanded();
    void CalendarMouseDown(QMouseEvent* Event);
    void CalendarMouseMove(QMouseEvent* Event);
    void CalendarMouseUp(QMouseEvent* Event);
    bool DropTarget(int32_t X, int32_t Y, TDayNumber& NewDate, int32_t& NewStart, TCalendarRect& Ghost) const;
    void CancelDrag();
    void DropEvent(TDayNumber NewDate, int32_t NewStart, int32_t Index);
    void ShowCalendarMessage(const QString& Text);
    template <typename F>
    void Guarded(const QString& Prefix, F&& Work);

    // Model state.
    TComboCalendarStore* FStore = nullptr;
    TClock FClock;
    TRemoteWriteOptions FRemoteWrites;
    TDayNumber FAnchorDate = 0;
    TDayNumber FRangeStart = 0;
    TDayNumber FRangeEnd = 0;
    TDayNumber FLoadStart = 0;
    TDayNumber FLoadEnd = 0;
    TDayNumber FMiniMonth = 0;
    TCalendarViewMode FViewMode = cvWeek;
    int32_t FCustomDays = 7;
    TComboEvents FEvents;
    TCalendarDayCounts FDayCounts;
    bool FCountsLoaded = false;   // the month views and the year read counts and the first events only
    int32_t FLoadedRoom = 0;      // how many events of each day the month views hold
    TCalendarDayBook FBook;
    TComboCalendarInfos FCalendars;
    TComboCalendarInfos FVisibleCalendars;
    bool FOverlay = true;
    bool FDarkMode = false;
    TCalendarPalette FPalette;
    std::string FConnectionStatus;
    TDayNumber FClockDate = 0;
    int32_t FClockMinute = 0;
    bool FMiniExpanded = false;
    TCalendarHits FHits;
    TCalendarDateHits FDateHits;
    TCalendarDateHits FMiniDateHits;
    TCalendarPreview FPreview;
    // Numbers the guest lookups; an answer carrying another number is stale.
    int32_t FGuestRequest = 0;
    TEventEditor* FEventEditor = nullptr;

    // Drag and click state.
    bool FDragging = false;
    bool FDragMoved = false;
    bool FDragRefused = false; // one day's slice of a longer occurrence: moved, but never written
    bool FEmptyGridPending = false;
    bool FEmptyGridMoved = false;
    int32_t FEmptyGridPane = 0;
    int32_t FEmptyGridDay = 0;
    int32_t FEmptyGridStart = 0;
    int32_t FDragEvent = -1;
    int32_t FDragPane = 0;
    int32_t FGrabOffset = 0;
    int32_t FDownX = 0;
    int32_t FDownY = 0;
    int32_t FDragX = 0;
    int32_t FDragY = 0;

    // Controls (owned by the widget tree).
    QWidget* FContent = nullptr;
    QWidget* FSidebar = nullptr;
    QWidget* FSidebarHeader = nullptr;
    QWidget* FSidebarHolder = nullptr;
    QWidget* FSidebarContent = nullptr;
    QWidget* FSidebarTop = nullptr;
    QWidget* FMiniPanel = nullptr;
    TCalendarScrollBox* FCalendarList = nullptr;
    TCalendarScrollBox* FSidebarScroll = nullptr;
    TCalendarPaintBox* FMiniCanvas = nullptr;
    QLabel* FMiniTitle = nullptr;
    QPushButton* FMiniPrev = nullptr;
    QPushButton* FMiniNext = nullptr;
    TMiniExpandButton* FMiniExpand = nullptr;
    QWidget* FMiniDividerLeft = nullptr;
    QWidget* FMiniDividerRight = nullptr;
    QLabel* FSidebarTitle = nullptr;
    QLabel* FSidebarHint = nullptr;
    QLabel* FSidebarHeading = nullptr;
    QWidget* FThemeBar = nullptr;
    TCalendarThemeToggle* FThemeToggle = nullptr;
    TCalendarThemeToggle* FOverlayToggle = nullptr;
    TCalendarPrimaryButton* FNewEventButton = nullptr;
    std::vector<TCalendarCheckBox*> FCalendarChecks;
    std::vector<std::string> FCalendarIds;
    QWidget* FBar = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FDetail = nullptr;
    QPushButton* FTodayButton = nullptr;
    QPushButton* FPrevButton = nullptr;
    QPushButton* FNextButton = nullptr;
    TCalendarViewChoice* FViewChoice = nullptr;
    QPushButton* FRangeButton = nullptr;
    TCalendarGridScrollBox* FScroller = nullptr;
    TCalendarPaintBox* FCanvas = nullptr;
    QTimer* FClockTimer = nullptr;
};
