#pragma once
// Registering the calendars of a signed-in Microsoft account, without widgets: which account a
// sign-in connects again, which of its calendars are already registered (with their stored
// names and visibility), and the step that stores the refresh token and applies the user's
// choice, putting the previous token back when the store refuses.
#include "uComboCalendar.h"

#include <string>
#include <vector>

// The calendars of one sign-in as the selection dialog shows them, in the listing's order.
struct TMicrosoftAccountChoice {
    std::string AccountId;            // the reused account's key, or a new braced GUID
    bool Reused = false;              // an account of this kind and Graph user is registered
    std::vector<std::string> Ids;     // registered ids of known calendars, new ids of the others
    std::vector<std::string> Names;   // stored names of known calendars, listed names of the others
    std::vector<bool> Selected;       // stored visibility of known calendars, true for the others
    TNewRemoteCalendars NewCalendars; // the calendars not registered yet
};

// Works out the choice for the calendars `Listed` by a sign-in of a work (`WorkAccount`) or
// personal account whose Graph user id is `GraphUserId`: the first registration of the same
// kind whose user name is that id (letter case ignored) gives the account to reuse; a listed
// calendar with that account and the same Graph calendar id is already known. Raises "Could not
// create a Microsoft account identifier." when no new id can be made.
TMicrosoftAccountChoice PrepareMicrosoftAccount(TComboCalendarStore& Store, bool WorkAccount,
                                                const std::string& GraphUserId,
                                                const TNewRemoteCalendars& Listed);

// Stores `RefreshToken` under the choice's account and registers its new calendars with the
// visibility `Chosen` (one entry per listed calendar) in one commit. A reused account's old token
// must be readable (its failure fails the add); when the store refuses, the old token is put back
// (or, for a new account, the token removed) and the store's failure raised.
void RegisterMicrosoftAccount(TComboCalendarStore& Store, const TMicrosoftAccountChoice& Choice,
                              const std::string& GraphUserId, const std::string& RefreshToken,
                              const std::vector<bool>& Chosen);
