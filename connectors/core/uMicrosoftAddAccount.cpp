/*
 * Carries a sign-in through two steps around the user's selection. PrepareMicrosoftAccount copies
 * the plan of PlanRemoteAccountSelection into a choice for display; RegisterMicrosoftAccount
 * rebuilds a plan from that choice and passes it to ApplyRemoteAccountSelection with the token and
 * the user's visibility. No state is kept here, so the caller must hand the choice of the first
 * call to the second.
 */
#include "uMicrosoftAddAccount.h"

#include "uCalendarText.h"
#include "uRemoteAccountSelection.h"

TMicrosoftAccountChoice PrepareMicrosoftAccount(TComboCalendarStore& Store, bool WorkAccount,
                                                const std::string& GraphUserId,
                                                const TNewRemoteCalendars& Listed)
{
    const TRemoteAccountSelection Plan = PlanRemoteAccountSelection(
        Store, Listed,
        [&](const TRemoteCalendar& R) {
            // Kind and user id must both match, so a personal registration is not reused for a
            // work sign-in.
            return IsMicrosoftCalendar(R.Id) && IsMicrosoftWorkCalendar(R.Id) == WorkAccount &&
                   SameTextAscii(R.Username, GraphUserId);
        },
        false, "Could not create a Microsoft account identifier.");
    TMicrosoftAccountChoice Choice;
    Choice.AccountId = Plan.AccountId;
    Choice.Reused = Plan.KnownAccount;
    for (const TCalendarVisibility& V : Plan.Visibility)
        Choice.Ids.push_back(V.Id);
    Choice.Names = Plan.Names;
    Choice.Selected = Plan.Selected;
    Choice.NewCalendars = Plan.NewCalendars;
    return Choice;
}

void RegisterMicrosoftAccount(TComboCalendarStore& Store, const TMicrosoftAccountChoice& Choice,
                              const std::string& GraphUserId, const std::string& RefreshToken,
                              const std::vector<bool>& Chosen)
{
    TRemoteAccountSelection Plan;
    Plan.AccountId = Choice.AccountId;
    Plan.KnownAccount = Choice.Reused;
    Plan.NewCalendars = Choice.NewCalendars;
    // The false is a filler: the user's visibility travels in Chosen, which follows the same order
    // as these ids.
    for (const std::string& Id : Choice.Ids)
        Plan.Visibility.push_back({Id, false});
    ApplyRemoteAccountSelection(Store, Plan, GraphUserId, RefreshToken, Chosen);
}
