// Where the event editor and its Zoom meeting join the Calendar page.
#include "uComboCalendarView.h"

#include "uEventEditor.h"
#include "uEventEditorDialog.h"
#include "uGuestEntry.h"
#include "uIniFile.h"
#include "uPreferences.h"
#include "uZoomEventMeeting.h"
#include "uUserErrors.h"

bool TComboCalendarView::ShowEventEditor(const TComboEvent& Existing, bool IsNew, bool FromGrid, bool EditSeries)
{
    // The editor is modal: a second one cannot be asked for while it is open.
    if (!FStore || FEventEditor)
        return false;
    // The editor lives on the stack, so FEventEditor may point to it only until this method
    // returns.
    TEventEditor Editor(*this, Existing, IsNew, FromGrid, EditSeries);
    // Clears the pointer on every way out, exceptions included. Declared after Editor, it is
    // destroyed first, so FEventEditor never points to a destroyed editor.
    struct TOpen {
        TEventEditor*& Slot;
        ~TOpen() { Slot = nullptr; }
    } Open{FEventEditor};
    FEventEditor = &Editor;
    return Editor.Run();
}

void TComboCalendarView::AcceptGuestSuggestions(int32_t Request, const std::string& Payload)
{
    // Suggestions can arrive after the editor has closed, or when it has no guest entry; they are
    // then dropped.
    if (FEventEditor && FEventEditor->Guests())
        FEventEditor->Guests()->AcceptGuestSuggestions(Request, Payload);
}

int TComboCalendarView::ChooseRecurringScope(const QString& ActionName)
{
    // The :: is needed, as the plain name would find this method.
    return ::ChooseRecurringScope(this, FPalette, ActionName);
}

TZoomMeeting TComboCalendarView::CreateZoomMeeting(const std::string& Title, TDayNumber EventDate, int32_t StartMinute,
                                                   int32_t EndMinute, bool& MeetingRequested)
{
    const TLumivanePrefs Prefs;
    return CreateZoomMeetingForEvent(ReadZoomSettings(Prefs).ClientId, Title, TLocalDateTime::FromDay(EventDate),
                                     StartMinute, EndMinute, MeetingRequested);
}
