// Opening an event's details from the Calendar page or the Agenda panel, and what the user
// chose in them: the editor, a delete (of one occurrence or the series), or an answer.
#include "uComboCalendarView.h"

#include "uEventDetailsForm.h"
#include "uEventEditorDialog.h"
#include "uLumivaneError.h"
#include "uUserErrors.h"

#include <QMessageBox>

namespace {

// A Yes/No question; true for Yes.
bool Confirm(QWidget* Parent, const QString& Caption, const QString& Text)
{
    // The event title is part of the text, so PlainText below keeps any markup in it from being
    // rendered.
    QMessageBox Box(QMessageBox::Question, Caption, Text, QMessageBox::Yes | QMessageBox::No, Parent);
    Box.setObjectName(QStringLiteral("ConfirmDialog"));
    Box.setTextFormat(Qt::PlainText);
    // Enter answers No, so a deletion needs a deliberate Yes.
    Box.setDefaultButton(QMessageBox::No);
    return Box.exec() == QMessageBox::Yes;
}

const QString UpdateFailedPrefix = QStringLiteral("Unable to update event: ");

} // namespace

void TComboCalendarView::OpenEventDetails(const TComboEvent& Event)
{
    if (!FStore)
        return;
    // The id stands in for the name when the calendar is not in the loaded list.
    QString CalendarName = ToQ(Event.CalendarId);
    for (const TComboCalendarInfo& Calendar : FCalendars)
        if (Calendar.Id == Event.CalendarId) {
            CalendarName = ToQ(Calendar.Name);
            break;
        }
    if (Event.IsRemote) {
        ShowRemoteEventDetails(Event, CalendarName);
        return;
    }
    // The dialog runs outside the guard below, so the update prefix applies only to the action
    // chosen in it.
    const int Result = ShowLocalEventDialog(this, Event, CalendarName, FPalette, FDarkMode);
    GuardedCall(this, UpdateFailedPrefix, [&] {
        if (Result == ModalResultDelete) {
            if (!Confirm(this, QStringLiteral("Delete event"),
                         QStringLiteral("Delete \"") + ToQ(Event.Title) + QStringLiteral("\"?")))
                return;
            // A refused delete becomes an exception, so it takes the same path to the user as
            // other failures and skips the refresh.
            if (!FStore->DeleteLocalEvent(Event.Id))
                throw ELumivaneError("This event could not be deleted.");
            RefreshWeek();
        } else if (Result == ModalResultEdit) {
            ShowEventEditor(Event, false, false, false);
        }
    });
}

void TComboCalendarView::ShowRemoteEventDetails(const TComboEvent& Event, const QString& CalendarName)
{
    const int Result = ShowRemoteEventDialog(this, Event, CalendarName, FDarkMode);
    GuardedCall(this, UpdateFailedPrefix, [&] {
        switch (Result) {
        case ModalResultEdit: {
            // A single event needs no scope question and is edited as one occurrence.
            const int Scope = Event.Recurring ? ChooseRecurringScope(QStringLiteral("Edit")) : RecurringScopeOccurrence;
            // Both scopes are tested by name, so any other answer opens no editor.
            if (Scope == RecurringScopeOccurrence || Scope == RecurringScopeSeries)
                ShowEventEditor(Event, false, false, Scope == RecurringScopeSeries);
            break;
        }
        case ModalResultDelete:
            // For a recurring event the scope question takes the place of the Yes/No question; an
            // answer that is neither scope deletes nothing.
            if (Event.Recurring) {
                const int Scope = ChooseRecurringScope(QStringLiteral("Delete"));
                if (Scope == RecurringScopeOccurrence || Scope == RecurringScopeSeries)
                    DeleteRemoteEvent(Event, Scope == RecurringScopeSeries);
            } else if (Confirm(this, QStringLiteral("Delete event"),
                               QStringLiteral("Delete \"") + ToQ(Event.Title) +
                                   QStringLiteral("\" from the connected calendar?"))) {
                // No RefreshWeek follows here, unlike the local delete: DeleteRemoteEvent emits
                // OnCalendarWrite once the write has returned without an exception.
                DeleteRemoteEvent(Event, false);
            }
            break;
        case ModalResultAccept:
            RespondToRemoteEvent(Event, "ACCEPTED");
            break;
        case ModalResultTentative:
            RespondToRemoteEvent(Event, "TENTATIVE");
            break;
        case ModalResultDecline:
            RespondToRemoteEvent(Event, "DECLINED");
            break;
        // Any other result means that the user only looked at the event.
        default:
            break;
        }
    });
}
