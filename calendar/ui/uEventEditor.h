#pragma once
// One opening of the event editor of the Calendar page: the dialog built in code with its
// fields (title, date, start and finish, calendar, guests and, for a new event, the meeting
// boxes and the repeat block), the live preview of a new event started from the grid, the save
// loop with its checks and the hand-off to the store (local calendars) or to the view's remote
// write (connected ones), the optional Zoom meeting of a new event, and the closing steps that
// put the view back. TComboCalendarView::ShowEventEditor runs one.
// moc cannot read the C++20 standard headers the calendar's types bring in; it needs none of them.
#ifndef Q_MOC_RUN
#include "uCalendarLayout.h"
#include "uComboCalendar.h"
#include "uEventEditorChecks.h"
#include "uZoomAPI.h"
#endif

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPushButton;
class TCalendarEventEdit;
class TCalendarSuggestionList;
class TCalendarViewChoice;
class TComboCalendarView;
class TEventCalendarChoice;
class TEventDateButton;
class TEventEditorDialog;
class TGuestEntry;

class TEventEditor {
public:
    TEventEditor(TComboCalendarView& View, const TComboEvent& Existing, bool IsNew, bool FromGrid, bool EditSeries);
    // Runs the closing steps if Run did not.
    ~TEventEditor();
    TEventEditor(const TEventEditor&) = delete;
    TEventEditor& operator=(const TEventEditor&) = delete;

    // Opens the dialog and runs the save loop; true when the event was saved. Store errors while
    // opening pass on (the closing steps have run by then).
    bool Run();

    // The open dialog and its guest field (null before and after Run).
    TEventEditorDialog* Dialog() const { return FDialog.get(); }
    TGuestEntry* Guests() const { return FGuests; }

    // The change handler of the calendar choice and, while a preview runs, of the date, the
    // two times and the title.
    void EventEditorChanged(QObject* Sender);
    // The change handler of the two repeat choices: the repeat block follows them.
    void RecurrenceChoiceChanged(QObject* Sender);

private:
    bool Open();
    void BuildControls();
    bool BuildCalendarRows();
    void SetInitialValues();
    void StartPreview();
    void PlaceBesideSlot();
    void SaveOnce();
    void Save(const TEventEditorValues& Values, TDayNumber EventDate);
    TEventEditorForm ReadForm() const;
    void ShowError(const std::string& Text);
    void Close() noexcept;

    TComboCalendarView& FView;
    const TComboEvent FExisting;
    const bool FIsNew;
    const bool FFromGrid;
    const bool FEditSeries;
    bool FClosed = false;

    // Calendar rows: the id of each row and whether it is connected.
    TComboCalendarInfos FCalendars;
    std::vector<std::string> FIds;
    std::vector<bool> FRemote;
    std::vector<std::string> FWarnings;
    int FSelected = -1;
    bool FSaved = false;

    // The view as the editor found it.
    TDayNumber FOriginalAnchor = 0;
    int FOriginalScrollTop = 0;
    TCalendarViewMode FPreviewOriginalMode = cvWeek;
    bool FPreviewActive = false;
    bool FPreviewValid = false;
    bool FPreviewNavigated = false;
    int32_t FPreviewPane = 0;

    // Zoom bookkeeping of this opening.
    TEditorZoomState FZoom;
    TZoomMeeting FZoomMeeting;

    std::unique_ptr<TEventEditorDialog> FDialog;
    TGuestEntry* FGuests = nullptr; // a child of the dialog
    QLineEdit* FTitleEdit = nullptr;
    QLabel* FDateLabel = nullptr;
    TEventDateButton* FDateButton = nullptr;
    TCalendarViewChoice* FStartChoice = nullptr;
    TCalendarViewChoice* FEndChoice = nullptr;
    TEventCalendarChoice* FCalendarChoice = nullptr;
    QLabel* FGuestLabel = nullptr;
    TCalendarEventEdit* FGuestInput = nullptr;
    QLabel* FGuestWarning = nullptr;
    TCalendarSuggestionList* FSuggestions = nullptr;
    QCheckBox* FConferenceCheck = nullptr;
    QCheckBox* FZoomCheck = nullptr;
    QComboBox* FRepeatFrequency = nullptr;
    QLineEdit* FRepeatInterval = nullptr;
    QComboBox* FRepeatEnding = nullptr;
    TEventDateButton* FRepeatEndDate = nullptr;
    QLineEdit* FRepeatCount = nullptr;
    QLabel* FHelp = nullptr;
    QLabel* FError = nullptr;
    QPushButton* FSaveButton = nullptr;
    QPushButton* FCancelButton = nullptr;
};
