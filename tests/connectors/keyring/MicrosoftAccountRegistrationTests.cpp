// Registering a signed-in Microsoft account in a real calendar store with its token in the real
// test keyring: the refresh token is replaced only together with the registration, and put back
// (or removed again) when the store refuses.
#include "KeyringItems.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uMicrosoftAddAccount.h"

#include <gtest/gtest.h>

using testsupport::ErrorOf;

namespace {

// The store's account and the keyring item both go by this id, so one id reaches the registration
// and its token.
const char* const Account = "{3E0D5C1A-0000-4000-8000-00000000D001}";
const std::string Registered = "mswork-{3E0D5C1A-0000-4000-8000-0000000000D1}";

TNewRemoteCalendar Listed(const std::string& id, const std::string& name, const std::string& url)
{
    return {id, name, url, isUnknown, ckLegacy};
}

class MicrosoftAccountRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
        // One calendar, AAMkCal, is registered for graph-user before the test starts; the tests
        // match against this URL and user.
        store->AddRemoteCalendars(Account, "graph-user", {Listed(Registered, "Calendar", "AAMkCal")});
        SaveCalendarPassword(Account, "rt-old");
    }
    // The keyring outlives the test's process, so the token has to be taken out by hand.
    void TearDown() override { DeleteCalendarPassword(Account); }

    // Declared before the store, so the store is destroyed first and its database is closed before
    // the directory goes.
    testsupport::TempDir dir;
    std::unique_ptr<TComboCalendarStore> store;
};

TEST_F(MicrosoftAccountRegistration, ARefusedRegistrationPutsTheOldTokenBack)
{
    // The user id differs from the stored one in case alone and still matches. The ids ending in
    // E1 and E2 are proposals for calendars not yet registered.
    const TMicrosoftAccountChoice choice =
        PrepareMicrosoftAccount(*store, true, "GRAPH-USER",
                                {Listed("mswork-{3E0D5C1A-0000-4000-8000-0000000000E1}", "Calendar", "AAMkCal"),
                                 Listed("mswork-{3E0D5C1A-0000-4000-8000-0000000000E2}", "Team", "AAMkTeam")});
    ASSERT_TRUE(choice.Reused);
    EXPECT_EQ(choice.AccountId, Account);
    // AAMkCal is recognised by its URL, so the registered id takes the place of the proposed E1.
    EXPECT_EQ(choice.Ids.at(0), Registered);
    ASSERT_EQ(choice.NewCalendars.size(), 1u);
    EXPECT_EQ(choice.NewCalendars[0].URL, "AAMkTeam");

    // The calendar was removed while the user chose: the store refuses the selection.
    std::string account;
    bool last = false;
    ASSERT_TRUE(store->RemoveRemoteCalendar(Registered, account, last));
    EXPECT_EQ(ErrorOf([&] { RegisterMicrosoftAccount(*store, choice, "graph-user", "rt-new", {true, true}); }),
              SelectionMismatchMessage);
    EXPECT_EQ(LoadCalendarPassword(Account), "rt-old");
    // The refusal covers the whole selection: Team, which was new and selected, was not added
    // either.
    EXPECT_TRUE(store->RemoteCalendars().empty());

    // A new account whose registration is refused takes its token out again.
    const TMicrosoftAccountChoice fresh =
        PrepareMicrosoftAccount(*store, false, "other-user", {Listed("mspersonal-{3E0D5C1A-0000-4000-8000-0000000000E3}", "", "AAMkX")});
    ASSERT_FALSE(fresh.Reused);
    EXPECT_EQ(ErrorOf([&] { RegisterMicrosoftAccount(*store, fresh, "other-user", "rt-fresh", {true}); }),
              InvalidCalendarAccountMessage);
    // Looked up in the keyring directly, since an empty result shows that no item is left behind.
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(fresh.AccountId)).empty());
}

TEST_F(MicrosoftAccountRegistration, AccountsAreReusedOnlyForTheSameKindAndUser)
{
    // The id says mspersonal, yet the list still matches the work account below: the kind comes
    // from the bool argument, not from the id's prefix.
    const TNewRemoteCalendars listed = {Listed("mspersonal-{3E0D5C1A-0000-4000-8000-0000000000F1}", "Calendar", "AAMkCal")};
    EXPECT_FALSE(PrepareMicrosoftAccount(*store, false, "graph-user", listed).Reused);
    EXPECT_FALSE(PrepareMicrosoftAccount(*store, true, "graph-user-2", listed).Reused);
    const TMicrosoftAccountChoice same = PrepareMicrosoftAccount(*store, true, "graph-user", listed);
    EXPECT_TRUE(same.Reused);
    EXPECT_TRUE(same.NewCalendars.empty());
    EXPECT_EQ(same.Selected, std::vector<bool>{true});
    // With no new calendar to add, registering still replaces the token and applies the flag,
    // which hides the calendar.
    RegisterMicrosoftAccount(*store, same, "graph-user", "rt-new", {false});
    EXPECT_EQ(LoadCalendarPassword(Account), "rt-new");
    EXPECT_FALSE(store->Calendars().at(0).Visible);
}

} // namespace
