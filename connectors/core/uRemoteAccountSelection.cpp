#include "uRemoteAccountSelection.h"

#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uCalendarText.h"
#include "uSecretText.h"

TRemoteAccountSelection PlanRemoteAccountSelection(TComboCalendarStore& Store, const TNewRemoteCalendars& Listed,
                                                   const std::function<bool(const TRemoteCalendar&)>& SameAccount,
                                                   bool UseLast, const char* AccountIdFailure)
{
    TRemoteAccountSelection plan;
    const TRemoteCalendars registrations = Store.RemoteCalendars();
    for (const TRemoteCalendar& r : registrations)
        if (SameAccount(r) && (UseLast || !plan.KnownAccount)) {
            plan.AccountId = r.AccountId;
            plan.KnownAccount = true;
        }
    if (!plan.KnownAccount && !TryNewBracedGuid(plan.AccountId))
        throw ELumivaneError(AccountIdFailure);

    const TComboCalendarInfos infos = Store.Calendars();
    for (const TNewRemoteCalendar& calendar : Listed) {
        TCalendarVisibility visibility{calendar.Id, true};
        std::string name = calendar.Name;
        const TRemoteCalendar* known = nullptr;
        for (const TRemoteCalendar& r : registrations)
            if (r.AccountId == plan.AccountId && r.URL == calendar.URL) {
                known = &r;
                break;
            }
        if (known) {
            visibility.Id = known->Id;
            for (const TComboCalendarInfo& info : infos)
                if (info.Id == known->Id) {
                    name = info.Name;
                    visibility.Visible = info.Visible;
                    break;
                }
        } else {
            plan.NewCalendars.push_back(calendar);
        }
        plan.Names.push_back(name);
        plan.Selected.push_back(visibility.Visible);
        plan.Visibility.push_back(std::move(visibility));
    }
    return plan;
}

void ApplyRemoteAccountSelection(TComboCalendarStore& Store, TRemoteAccountSelection& Plan,
                                 const std::string& Username, const std::string& RefreshToken,
                                 const std::vector<bool>& Chosen)
{
    for (size_t i = 0; i < Plan.Visibility.size(); ++i)
        Plan.Visibility[i].Visible = i < Chosen.size() && Chosen[i];
    TSecretText previous;
    if (Plan.KnownAccount)
        previous.Text() = LoadCalendarPassword(Plan.AccountId);
    SaveCalendarPassword(Plan.AccountId, RefreshToken);
    try {
        Store.ApplyRemoteCalendarSelection(Plan.AccountId, Username, Plan.NewCalendars, Plan.Visibility);
    } catch (...) {
        // Nothing may stay registered to a token the store does not know about, nor may a
        // known account lose the token its calendars use.
        try {
            if (!previous.Text().empty())
                SaveCalendarPassword(Plan.AccountId, previous.Text());
            else
                DeleteCalendarPassword(Plan.AccountId);
        } catch (...) {
        }
        throw;
    }
}

TRemoteAccountSelection PlanGoogleAccountSelection(TComboCalendarStore& Store, const std::string& AccountEmail,
                                                   const TNewRemoteCalendars& Listed)
{
    return PlanRemoteAccountSelection(
        Store, Listed,
        [&](const TRemoteCalendar& r) { return IsGoogleCalendar(r.Id) && SameTextAscii(r.Username, AccountEmail); },
        true, "Could not create a Google account identifier.");
}
