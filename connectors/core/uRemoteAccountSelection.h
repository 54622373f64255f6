#pragma once
// What the Google and Microsoft add dialogs do with a signed-in account, without widgets: its
// listed calendars matched with what the store already holds (an account connected before keeps
// its account id, and its known calendars keep their ids, names and visibility), and then the
// person's choice applied: the refresh token stored first, the new calendars registered and
// the visibility set, the previous token put back when the store refuses.
#include "uComboCalendar.h"

#include <functional>
#include <string>
#include <vector>

struct TRemoteAccountSelection {
    std::string AccountId;
    bool KnownAccount = false;            // the account id was taken from a registration
    TNewRemoteCalendars NewCalendars;     // listed calendars the store does not hold yet
    TCalendarVisibilities Visibility;     // one per listed calendar, in the listed order
    std::vector<std::string> Names;       // what the selection dialog shows, in that order
    std::vector<bool> Selected;
};

// The plan for the listed calendars of an account. `SameAccount` tells the registrations of the
// account (provider and user); of several, `UseLast` picks the last, else the first. A new
// account gets a new braced GUID; `AccountIdFailure` is raised when none can be made.
TRemoteAccountSelection PlanRemoteAccountSelection(TComboCalendarStore& Store, const TNewRemoteCalendars& Listed,
                                                   const std::function<bool(const TRemoteCalendar&)>& SameAccount,
                                                   bool UseLast, const char* AccountIdFailure);

// Applies the person's choice (`Chosen[i]` for listed calendar i): reads the known account's
// current token (its absence fails the whole step), stores `RefreshToken` under the account id,
// then registers the new calendars with `Username` and applies the visibility in one commit.
// When the store refuses, the previous token is written back (or the new one deleted), and the
// store's sentence is raised.
void ApplyRemoteAccountSelection(TComboCalendarStore& Store, TRemoteAccountSelection& Plan,
                                 const std::string& Username, const std::string& RefreshToken,
                                 const std::vector<bool>& Chosen);

// The Google form: registrations whose id begins "google-" and whose user name is the account's
// e-mail (letter case ignored), the last of several.
TRemoteAccountSelection PlanGoogleAccountSelection(TComboCalendarStore& Store, const std::string& AccountEmail,
                                                   const TNewRemoteCalendars& Listed);
