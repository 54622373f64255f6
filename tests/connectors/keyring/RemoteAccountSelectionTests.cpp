// A signed-in account's calendars matched with the store, and the choice applied with the
// refresh token in the real test keyring: the token is stored before anything is registered,
// and a registration the store refuses puts the previous token back or removes the new one.
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uRemoteAccountSelection.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixed account ids, so that TearDown can remove their keyring items by name even when a test
// stopped before registering anything under them.
const char* const Known = "{60061E00-0000-4000-8000-0000000000D1}";
const char* const Other = "{60061E00-0000-4000-8000-0000000000D2}";

// Fills the two trailing fields with the same values for each entry, so entries differ only in id,
// name and url.
TNewRemoteCalendar Listed(const std::string& id, const std::string& name, const std::string& url)
{
    return TNewRemoteCalendar{id, name, url, isUnknown, ckLegacy};
}

// Turns the outcome of a call into text: the exception's message, or "(no error)" when f returns.
// Tests compare with EXPECT_NE against "(no error)" where a refusal matters but its wording does
// not.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

class RemoteAccountSelection : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The keyring outlives the temporary directory, so tokens must be deleted here. The store
        // is asked as well because other account ids may have been registered. Some of these
        // accounts never had a token, so the deletion has to accept a missing item.
        for (const char* account : {Known, Other})
            DeleteCalendarPassword(account);
        for (const TRemoteCalendar& r : store.RemoteCalendars())
            DeleteCalendarPassword(r.AccountId);
    }
    // Declared before store: members are destroyed in reverse order, so the store goes away before
    // the directory that holds its file.
    testsupport::TempDir dir;
    TComboCalendarStore store{dir.file("combo-calendar.sqlite3")};
};

TEST_F(RemoteAccountSelection, MatchesTheAccountAndItsKnownCalendars)
{
    store.AddRemoteCalendars(Other, "bob@example.com", {Listed("google-{00000000-0000-4000-8000-0000000000B1}", "Bob", "bob@example.com")});
    // The mixed-case user name must still match the lower-case address given to the plan below.
    store.AddRemoteCalendars(Known, "Alice@Example.com",
                             {Listed("google-{00000000-0000-4000-8000-0000000000A1}", "Mine", "alice@example.com")});
    // Hidden here so that the plan has a stored choice to carry over, which shows up as false in
    // Selected.
    store.SetCalendarVisible("google-{00000000-0000-4000-8000-0000000000A1}", false);
    // A Microsoft registration of the same address belongs to another account.
    store.AddRemoteCalendars("{60061E00-0000-4000-8000-0000000000D3}", "alice@example.com",
                             {Listed("mswork-{00000000-0000-4000-8000-0000000000C1}", "Work", "AAMk")});

    const TNewRemoteCalendars listed = {Listed("google-{10000000-0000-4000-8000-000000000001}", "Alice", "alice@example.com"),
                                        Listed("google-{10000000-0000-4000-8000-000000000002}", "Team", "team@example.com")};
    const TRemoteAccountSelection plan = PlanGoogleAccountSelection(store, "alice@example.com", listed);
    EXPECT_EQ(plan.AccountId, Known);
    EXPECT_TRUE(plan.KnownAccount);
    // A known calendar keeps its stored name, "Mine" rather than the listed "Alice"; a new one
    // takes the listed name.
    EXPECT_EQ(plan.Names, (std::vector<std::string>{"Mine", "Team"}));
    EXPECT_EQ(plan.Selected, (std::vector<bool>{false, true}));
    ASSERT_EQ(plan.Visibility.size(), 2u);
    // Visibility refers to a known calendar by its stored id and to a new one by its listed id, in
    // the order of the listing.
    EXPECT_EQ(plan.Visibility[0].Id, "google-{00000000-0000-4000-8000-0000000000A1}");
    EXPECT_EQ(plan.Visibility[1].Id, listed[1].Id);
    ASSERT_EQ(plan.NewCalendars.size(), 1u);
    EXPECT_EQ(plan.NewCalendars[0].URL, "team@example.com");

    // No registration has this address, so the account gets another id and both listed calendars
    // count as new and start selected.
    const TRemoteAccountSelection fresh = PlanGoogleAccountSelection(store, "carol@example.com", listed);
    EXPECT_FALSE(fresh.KnownAccount);
    EXPECT_NE(fresh.AccountId, Known);
    EXPECT_EQ(fresh.NewCalendars.size(), 2u);
    EXPECT_EQ(fresh.Selected, (std::vector<bool>{true, true}));

    // Two registrations of one address: the last one's account.
    store.AddRemoteCalendars(Other, "alice@example.com",
                             {Listed("google-{00000000-0000-4000-8000-0000000000B2}", "Again", "again@example.com")});
    // The expected account is read from the store's own order instead of being assumed. Bob's row
    // drops out by user name and the mswork one by its id, leaving "Mine" and "Again".
    std::vector<std::string> order;
    for (const TRemoteCalendar& r : store.RemoteCalendars())
        if (IsGoogleCalendar(r.Id) && (r.Username == "alice@example.com" || r.Username == "Alice@Example.com"))
            order.push_back(r.AccountId);
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(PlanGoogleAccountSelection(store, "alice@example.com", listed).AccountId, order.back());
}

TEST_F(RemoteAccountSelection, StoresTheTokenAndRollsItBackWhenTheStoreRefuses)
{
    store.AddRemoteCalendars(Known, "alice@example.com",
                             {Listed("google-{00000000-0000-4000-8000-0000000000A1}", "Mine", "alice@example.com")});
    const TNewRemoteCalendars listed = {Listed("google-{10000000-0000-4000-8000-000000000001}", "Alice", "alice@example.com"),
                                        Listed("google-{10000000-0000-4000-8000-000000000002}", "Team", "team@example.com")};

    // A known account whose token is missing: nothing is stored or registered.
    TRemoteAccountSelection plan = PlanGoogleAccountSelection(store, "alice@example.com", listed);
    EXPECT_EQ(ErrorOf([&] { ApplyRemoteAccountSelection(store, plan, "alice@example.com", "1//new", {true, true}); }),
              "The calendar password was not found in the Secret Service keyring.");
    EXPECT_EQ(store.RemoteCalendars().size(), 1u);

    // Refused by the store: the previous token comes back.
    SaveCalendarPassword(Known, "1//old");
    plan = PlanGoogleAccountSelection(store, "alice@example.com", listed);
    // A copy, because the unaltered plan is applied again further down.
    TRemoteAccountSelection refused = plan;
    // No calendar has this id, so the store refuses the visibility change. The count of 1
    // afterwards shows that "Team" was not left registered either.
    refused.Visibility.push_back({"google-{FFFFFFFF-0000-4000-8000-000000000000}", true});
    EXPECT_NE(ErrorOf([&] { ApplyRemoteAccountSelection(store, refused, "alice@example.com", "1//new", {true, true}); }),
              "(no error)");
    EXPECT_EQ(LoadCalendarPassword(Known), "1//old");
    EXPECT_EQ(store.RemoteCalendars().size(), 1u);

    // Accepted: the new token, the new calendar, the chosen visibility.
    ApplyRemoteAccountSelection(store, plan, "alice@example.com", "1//new", {false, true});
    EXPECT_EQ(LoadCalendarPassword(Known), "1//new");
    EXPECT_EQ(store.RemoteCalendars().size(), 2u);
    // The flags {false, true} follow the listing order: "Mine" ends up hidden and "Team" visible.
    for (const TComboCalendarInfo& info : store.Calendars())
        EXPECT_EQ(info.Visible, info.Name == "Team") << info.Name;

    // A new account refused by the store keeps no token.
    TRemoteAccountSelection fresh = PlanGoogleAccountSelection(store, "carol@example.com", listed);
    // The empty name makes the store refuse the registration. This account had no earlier token to
    // put back, so the one just saved has to be removed.
    fresh.NewCalendars[0].Name.clear();
    EXPECT_NE(ErrorOf([&] { ApplyRemoteAccountSelection(store, fresh, "carol@example.com", "1//carol", {true, true}); }),
              "(no error)");
    // The exact message is compared, so that another keyring error cannot pass for a missing
    // token.
    EXPECT_EQ(ErrorOf([&] { LoadCalendarPassword(fresh.AccountId); }),
              "The calendar password was not found in the Secret Service keyring.");
    EXPECT_EQ(store.RemoteCalendars().size(), 2u);
}

} // namespace
