// Registering a discovered CalDAV account: the password goes to the real test keyring, the
// calendars to a real calendar store, and neither is left behind without the other.
#include "KeyringItems.h"
#include "TestSupport.h"
#include "uCalDAVAddAccount.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

// Builds one entry of a discovery result by hand. Support for invitations stays unknown unless a
// test is about it.
TCalDAVResource Resource(const std::string& href, const std::string& name, bool calendar,
                         TInvitationSupport support = isUnknown)
{
    TCalDAVResource r;
    r.Href = href;
    r.DisplayName = name;
    r.IsCalendar = calendar;
    r.InvitationSupport = support;
    return r;
}

// Returns the message of whatever standard exception the call raises. A call that succeeds gives
// "(no failure)", so a missing refusal shows up as a plain mismatch in the comparison.
template <typename F>
std::string Failure(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Gives each test an empty store in its own directory and notes which calendar items the keyring
// held at the start. ExpectNothingLeft compares with that list instead of expecting an empty
// keyring, so items from elsewhere do not disturb it.
class CalDAVAccountRegistration : public ::testing::Test {
protected:
    void SetUp() override
    {
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
        before = keyringitems::CalendarCredentialTargets();
    }

    // Nothing was registered and the keyring holds what it held before.
    void ExpectNothingLeft()
    {
        EXPECT_TRUE(store->RemoteCalendars().empty());
        EXPECT_TRUE(store->Calendars().empty());
        EXPECT_EQ(keyringitems::CalendarCredentialTargets(), before);
    }

    // Declared before the store and therefore destroyed after it, so the store object is gone
    // before the directory's own destructor runs.
    testsupport::TempDir dir;
    std::unique_ptr<TComboCalendarStore> store;
    std::vector<std::string> before;
};

TEST_F(CalDAVAccountRegistration, StoresThePasswordAndEveryCalendarInOrder)
{
    // One collection that is no calendar, one name with blanks around it, and one name of blanks
    // only. The first has to be skipped, and the others have to keep their order.
    const TCalDAVResources found = {
        Resource("https://dav.example/home/", "Home", false),
        Resource("https://dav.example/home/work/", "  Work  ", true, isNotAdvertised),
        Resource("https://dav.example/home/unnamed/", " ", true, isIncomplete),
    };
    const TNewRemoteCalendars added = RegisterCalDAVAccount(*store, cpFastmail, "alice@example.com", "  app pw  ", found);
    ASSERT_EQ(added.size(), 2u);
    // The name is trimmed. For the blank one the provider supplies the text, here "Fastmail
    // Calendar".
    EXPECT_EQ(added[0].Name, "Work");
    EXPECT_EQ(added[1].Name, "Fastmail Calendar");

    const TRemoteCalendars remote = store->RemoteCalendars();
    ASSERT_EQ(remote.size(), 2u);
    // The account id is made up during registration, so it is read from the first row and then
    // required of each other row. All calendars of the account share it and with it a single
    // password.
    const std::string account = remote[0].AccountId;
    EXPECT_TRUE(IsBracedGuid(account)) << account;
    for (const TRemoteCalendar& calendar : remote) {
        EXPECT_EQ(calendar.AccountId, account);
        EXPECT_EQ(calendar.Username, "alice@example.com");
        EXPECT_EQ(calendar.CalDAVProvider, ckFastmail);
        // An id is "caldav-" followed by a GUID in braces. The prefix has 7 characters, hence
        // substr(7) below.
        EXPECT_EQ(calendar.Id.rfind("caldav-", 0), 0u);
        EXPECT_TRUE(IsBracedGuid(calendar.Id.substr(7))) << calendar.Id;
    }
    for (const TNewRemoteCalendar& calendar : added) {
        // Rows are matched by id, because the store need not list them in the order in which they
        // were added.
        const auto match = std::find_if(remote.begin(), remote.end(),
                                        [&](const TRemoteCalendar& r) { return r.Id == calendar.Id; });
        ASSERT_NE(match, remote.end());
        EXPECT_EQ(match->URL, calendar.URL);
        EXPECT_EQ(match->InvitationSupport, calendar.InvitationSupport);
    }
    EXPECT_EQ(added[0].URL, "https://dav.example/home/work/");
    EXPECT_EQ(added[0].InvitationSupport, isNotAdvertised);
    EXPECT_EQ(added[1].InvitationSupport, isIncomplete);
    EXPECT_NE(added[0].Id, added[1].Id);
    // The password is stored as typed, under the account id.
    EXPECT_EQ(LoadCalendarPassword(account), "  app pw  ");
    // The keyring outlasts the temporary store, so the test has to take its own password out
    // again.
    DeleteCalendarPassword(account);
}

TEST_F(CalDAVAccountRegistration, NoCalendarLeavesNoPassword)
{
    // A list without any calendar and an empty list have to end in the same way, before a password
    // is kept.
    const TCalDAVResources found = {Resource("https://dav.example/home/", "Home", false)};
    EXPECT_EQ(Failure([&] { RegisterCalDAVAccount(*store, cpGeneric, "alice", "pw", found); }),
              "No calendars were found at this address.");
    EXPECT_EQ(Failure([&] { RegisterCalDAVAccount(*store, cpGeneric, "alice", "pw", {}); }),
              "No calendars were found at this address.");
    ExpectNothingLeft();
}

TEST_F(CalDAVAccountRegistration, RefusedPasswordRegistersNothing)
{
    // The calendar itself is fine, so only the line break in the password can cause the refusal.
    const TCalDAVResources found = {Resource("https://dav.example/cal/", "Cal", true)};
    EXPECT_EQ(Failure([&] { RegisterCalDAVAccount(*store, cpGeneric, "alice", "two\nlines", found); }),
              "Enter a valid app password.");
    ExpectNothingLeft();
}

// The store refuses the registration (a trigger of the test's own): the password it had just
// stored is removed again.
TEST_F(CalDAVAccountRegistration, RefusedRegistrationRemovesThePassword)
{
    // A second connection to the same database file places the trigger. It is part of the schema
    // and stays in force for the store after this connection is closed.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(dir.file("combo-calendar.sqlite3").c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER refuse BEFORE INSERT ON remote_calendars BEGIN "
                           "SELECT RAISE(ABORT, 'The calendar database refused the account.'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const TCalDAVResources found = {Resource("https://dav.example/a/", "A", true),
                                    Resource("https://dav.example/b/", "B", true)};
    // The trigger's own text comes back as the message, which shows that the original error
    // survives the removal of the password.
    EXPECT_EQ(Failure([&] { RegisterCalDAVAccount(*store, cpZoho, "alice", "pw", found); }),
              "The calendar database refused the account.");
    ExpectNothingLeft();
}

// A locked keyring cannot be unlocked again without a person: a keyring session of its own.
TEST_F(CalDAVAccountRegistration, LockedKeyringRegistersNothing)
{
    // A true result means there is nothing left to do in this process. Locking the keyring here
    // would break the tests that follow.
    if (testsupport::RanInOwnKeyringSession())
        return;
    keyringitems::LockDefaultKeyring();
    const TCalDAVResources found = {Resource("https://dav.example/cal/", "Cal", true)};
    // The password is saved before the calendars are registered, so a keyring that refuses it
    // leaves the store untouched.
    EXPECT_EQ(Failure([&] { RegisterCalDAVAccount(*store, cpICloud, "alice", "pw", found); }),
              "The Secret Service keyring could not save the calendar password: The default keyring is locked.");
    EXPECT_TRUE(store->RemoteCalendars().empty());
    EXPECT_TRUE(store->Calendars().empty());
}

} // namespace
