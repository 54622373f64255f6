#include "uMicrosoftAddAccount.h"

#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uLumivaneError.h"
#include "uSecretText.h"

TMicrosoftAccountChoice PrepareMicrosoftAccount(TComboCalendarStore& Store, bool WorkAccount,
                                                const std::string& GraphUserId,
                                                const TNewRemoteCalendars& Listed)
{
    TMicrosoftAccountChoice Choice;
    const TRemoteCalendars Registrations = Store.RemoteCalendars();
    for (const TRemoteCalendar& R : Registrations)
        if (IsMicrosoftCalendar(R.Id) && IsMicrosoftWorkCalendar(R.Id) == WorkAccount &&
            SameTextAscii(R.Username, GraphUserId)) {
            Choice.AccountId = R.AccountId;
            Choice.Reused = true;
            break;
        }
    if (!Choice.Reused && !TryNewBracedGuid(Choice.AccountId))
        throw ELumivaneError("Could not create a Microsoft account identifier.");

    const TComboCalendarInfos Infos = Store.Calendars();
    for (const TNewRemoteCalendar& Calendar : Listed) {
        std::string Id = Calendar.Id, Name = Calendar.Name;
        bool Selected = true, Known = false;
        for (const TRemoteCalendar& R : Registrations)
            if (R.AccountId == Choice.AccountId && R.URL == Calendar.URL) {
                Known = true;
                Id = R.Id;
                for (const TComboCalendarInfo& Info : Infos)
                    if (Info.Id == R.Id) {
                        Name = Info.Name;
                        Selected = Info.Visible;
                    }
                break;
            }
        if (!Known)
            Choice.NewCalendars.push_back(Calendar);
        Choice.Ids.push_back(std::move(Id));
        Choice.Names.push_back(std::move(Name));
        Choice.Selected.push_back(Selected);
    }
    return Choice;
}

void RegisterMicrosoftAccount(TComboCalendarStore& Store, const TMicrosoftAccountChoice& Choice,
                              const std::string& GraphUserId, const std::string& RefreshToken,
                              const std::vector<bool>& Chosen)
{
    TCalendarVisibilities Visibility;
    for (size_t I = 0; I < Choice.Ids.size(); ++I)
        Visibility.push_back({Choice.Ids[I], I < Chosen.size() && Chosen[I]});

    std::string OldToken;
    if (Choice.Reused)
        OldToken = LoadCalendarPassword(Choice.AccountId);
    try {
        SaveCalendarPassword(Choice.AccountId, RefreshToken);
    } catch (...) {
        WipeSecret(OldToken);
        throw;
    }
    try {
        Store.ApplyRemoteCalendarSelection(Choice.AccountId, GraphUserId, Choice.NewCalendars, Visibility);
    } catch (...) {
        try {
            if (!OldToken.empty())
                SaveCalendarPassword(Choice.AccountId, OldToken);
            else
                DeleteCalendarPassword(Choice.AccountId);
        } catch (...) {
            // The store's failure is the one to report.
        }
        WipeSecret(OldToken);
        throw;
    }
    WipeSecret(OldToken);
}
