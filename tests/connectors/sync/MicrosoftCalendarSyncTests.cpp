// Microsoft calendars synced by the calendar sync thread against the fake of Graph and the
// identity platform, with the refresh tokens in the real test keyring (rotated from the sync
// thread), and the results merged into a real calendar store.
#include "MicrosoftFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uCalDAVSync.h"
#include "uComboCalendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using connectorpeers::RunToEnd;
using connectorpeers::TFakeMicrosoft;
using nlohmann::json;

namespace {

// These are the names the keyring entries are stored under. SetUp writes a token for the first two
// and none for LostAccount, so loading that one fails. Work1 and Work2 below are both registered
// under WorkAccount and so share one entry.
const char* const WorkAccount = "{3E0D5C1A-0000-4000-8000-00000000C001}";
const char* const HomeAccount = "{3E0D5C1A-0000-4000-8000-00000000C002}";
const char* const LostAccount = "{3E0D5C1A-0000-4000-8000-00000000C0FF}";
const std::string Work1 = "mswork-{3E0D5C1A-0000-4000-8000-000000000001}";
const std::string Work2 = "mswork-{3E0D5C1A-0000-4000-8000-000000000002}";
const std::string Home = "mspersonal-{3E0D5C1A-0000-4000-8000-000000000003}";
const std::string Lost = "mswork-{3E0D5C1A-0000-4000-8000-000000000004}";

TLocalDateTime Day(int32_t year, int32_t month, int32_t day)
{
    return EncodeLocalDateTime(year, month, day, 0, 0, 0);
}

// Times are handed over as UTC, while the fixture runs the process in Europe/Berlin, so what ends
// up in the calendar store is an hour later than what is written here.
json Event(const std::string& id, const std::string& subject, const std::string& start, const std::string& end)
{
    return {{"id", id}, {"subject", subject}, {"type", "singleInstance"},
            {"start", {{"dateTime", start}, {"timeZone", "UTC"}}}, {"end", {{"dateTime", end}, {"timeZone", "UTC"}}}};
}

// The two accounts differ on purpose. The work one has two calendars, so sharing of its token and
// address can be observed; the home one has an empty mail field, so its address can only come from
// userPrincipalName.
json Config()
{
    const json work = {
        {"tenant", "organizations"},
        {"user", {{"id", "work-user"}, {"mail", "ann@contoso.example"}}},
        {"refresh_tokens", {"rt-work"}},
        {"calendars",
         json::array({{{"id", "AAMkCal"}, {"canEdit", true},
                       {"events", json::array({Event("w1", "Standup", "2026-03-02T08:00:00", "2026-03-02T08:15:00"),
                                               Event("w2", "Review", "2026-03-04T13:00:00", "2026-03-04T14:00:00")})}},
                      {{"id", "AAMkTeam"}, {"canEdit", true},
                       {"events", json::array({Event("t1", "Team lunch", "2026-03-05T11:00:00", "2026-03-05T12:00:00")})}}})}};
    const json home = {
        {"tenant", "consumers"},
        {"user", {{"id", "home-user"}, {"mail", ""}, {"userPrincipalName", "ann@outlook.example"}}},
        {"refresh_tokens", {"rt-home"}},
        {"calendars",
         json::array({{{"id", "AAMkHome"}, {"canEdit", true},
                       {"events", json::array({Event("h1", "Dentist", "2026-03-03T15:00:00", "2026-03-03T16:00:00")})}}})}};
    // A page size of 1 puts the two events of AAMkCal on separate pages; a client that stopped
    // after the first page would report one occurrence instead of two.
    return {{"page_size", 1}, {"accounts", json::array({work, home})}};
}

// For these calendars the URL field carries the calendar's Graph id, not an address, and the user
// name is the Graph user id that the account's looked-up identity is compared with.
TRemoteCalendar Registration(const std::string& id, const std::string& account, const std::string& url,
                             const std::string& user)
{
    TRemoteCalendar c;
    c.Id = id;
    c.AccountId = account;
    c.URL = url;
    c.Username = user;
    return c;
}

std::string NativeFolder()
{
    return testsupport::BuildDir() + "/assets/native/";
}

// Each test gets its own fake, so request counts and the list of issued tokens start from nothing.
// The keyring outlives a test, which is why the entries are written in SetUp and removed in
// TearDown. The time zone is a member and therefore already in force when SetUp runs and still in
// force during TearDown.
class MicrosoftCalendarSync : public ::testing::Test {
protected:
    // The stored tokens have to equal the refresh_tokens in Config. Writing them anew for each
    // test also replaces whatever a rotation left behind.
    void SetUp() override
    {
        fake = std::make_unique<TFakeMicrosoft>(Config());
        SaveCalendarPassword(WorkAccount, "rt-work");
        SaveCalendarPassword(HomeAccount, "rt-home");
    }
    void TearDown() override
    {
        DeleteCalendarPassword(WorkAccount);
        DeleteCalendarPassword(HomeAccount);
    }

    // Builds the thread without starting it, so a test can run it to its end or start it and
    // interfere. The window from 2 to 6 March covers the configured events, which lie on 2 to 5
    // March.
    std::unique_ptr<TCalDAVSyncThread> Thread(const TRemoteCalendars& calendars)
    {
        TCalDAVSyncThread::TOptions options;
        options.Transport = connectorpeers::TestTransport();
        TMicrosoftConnection connection = fake->Connection();
        connection.Endpoints.Transport = {}; // the run's transport is used
        options.Fetchers.Microsoft = MicrosoftCalendarFetcher(connection);
        return std::make_unique<TCalDAVSyncThread>(calendars, NativeFolder(), Day(2026, 3, 2), Day(2026, 3, 6),
                                                   std::move(options));
    }
    // Counts by path and query together, so a change to the fields the client selects, or to their
    // order, has to be repeated here or the count no longer matches.
    size_t EmailLookups() const { return fake->RequestsTo("/v1.0/me?$select=id,mail,userPrincipalName").size(); }

    testsupport::ScopedTZ berlin{"Europe/Berlin"};
    std::unique_ptr<TFakeMicrosoft> fake;
    testsupport::TempDir dir;
};

TEST_F(MicrosoftCalendarSync, FillsTheStoreAndLooksEachAccountsAddressUpOnce)
{
    // The account without a token stands between the two work calendars, so the third result shows
    // both that the run went on after a failure and that the address found for Work1 was kept for
    // Work2. The home user is written in capitals although the fake knows it in lower case: the
    // comparison must ignore case.
    const TRemoteCalendars calendars = {
        Registration(Work1, WorkAccount, "AAMkCal", "work-user"), Registration(Lost, LostAccount, "AAMkCal", "work-user"),
        Registration(Work2, WorkAccount, "AAMkTeam", "work-user"), Registration(Home, HomeAccount, "AAMkHome", "HOME-USER")};
    auto thread = Thread(calendars);
    ASSERT_TRUE(RunToEnd(*thread));
    const TCalendarSyncResults& results = thread->Results;
    // Results keep the order of the registrations, so the checks below go by index; a wrong count
    // has to end the test before they do.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].ErrorMessage, "");
    ASSERT_EQ(results[0].Occurrences.size(), 2u);
    EXPECT_EQ(results[0].MicrosoftEmail, "ann@contoso.example");
    // A calendar whose account has no token fails alone.
    EXPECT_EQ(results[1].CalendarId, Lost);
    EXPECT_EQ(results[1].ErrorMessage, "The calendar password was not found in the Secret Service keyring.");
    EXPECT_EQ(results[1].MicrosoftEmail, "");
    EXPECT_EQ(results[2].MicrosoftEmail, "ann@contoso.example");
    EXPECT_EQ(results[2].Occurrences.size(), 1u);
    EXPECT_EQ(results[3].MicrosoftEmail, "ann@outlook.example");
    // Three calendars succeed but only Work1 and Home cause a lookup; Work2 reuses the address of
    // its account.
    EXPECT_EQ(EmailLookups(), 2u);
    // Each calendar took its own token; the last rotation of each account is stored.
    EXPECT_EQ(fake->RequestsTo("/common/oauth2/v2.0/token").size(), 3u);
    const json issued = fake->State().at("issued_refresh");
    // Tokens are listed in the order of issue: 0 for Work1, 1 for Work2, 2 for Home. Work2 could
    // only refresh with the token that Work1's rotation had stored, and its own rotation must be
    // the one left in the keyring.
    EXPECT_EQ(LoadCalendarPassword(WorkAccount), issued[1]);
    EXPECT_EQ(LoadCalendarPassword(HomeAccount), issued[2]);

    // The owner's merge puts the occurrences into the calendar store.
    TComboCalendarStore store(dir.file("combo-calendar.sqlite3"));
    // The calendars are registered under the same ids as in the run, since the merge addresses
    // them by id. Lost is not added; its result carries an error and is left out of the merge
    // below.
    store.AddRemoteCalendars(WorkAccount, "work-user", {{Work1, "Calendar", "AAMkCal", isUnknown, ckLegacy},
                                                        {Work2, "Team", "AAMkTeam", isUnknown, ckLegacy}});
    store.AddRemoteCalendars(HomeAccount, "home-user", {{Home, "Family", "AAMkHome", isUnknown, ckLegacy}});
    std::vector<TComboCalendarStore::TRemoteReplacement> merge;
    for (const TCalendarSyncResult& r : results)
        if (r.ErrorMessage.empty())
            merge.push_back({r.CalendarId, r.Occurrences});
    // The answer has one string per merged calendar, empty when the replacement was accepted,
    // hence three empty strings for the three successful results.
    const auto refusals = store.ReplaceRemoteOccurrencesOfCalendars(thread->RangeStart.Day(), thread->RangeEnd.Day(), merge);
    EXPECT_EQ(refusals, (std::vector<std::string>{"", "", ""}));
    std::vector<std::string> rows;
    for (const TComboEvent& e : store.EventsForRange(Day(2026, 3, 2), Day(2026, 3, 6), false, false))
        rows.push_back(FormatDayText(e.EventDate) + " " + std::to_string(e.StartMinute) + " " + e.Title + " " +
                       e.ResourceURL);
    // Berlin is one hour ahead of UTC in early March. Standup at 08:00 UTC is 09:00 local, which
    // is minute 9 * 60 = 540; Dentist at 15:00 becomes 16:00, minute 960. The rows come back by
    // date across all calendars, not calendar by calendar.
    EXPECT_EQ(rows, (std::vector<std::string>{"2026-03-02 540 Standup w1", "2026-03-03 960 Dentist h1",
                                              "2026-03-04 840 Review w2", "2026-03-05 720 Team lunch t1"}));
}

// AAMkGone is not among the calendars of the fake, so the account's first calendar fails although
// its token works. That failure must not mark the account's address as already looked up.
TEST_F(MicrosoftCalendarSync, AFailedCalendarLeavesTheLookupToTheNextOne)
{
    const TRemoteCalendars calendars = {Registration(Work1, WorkAccount, "AAMkGone", "work-user"),
                                        Registration(Work2, WorkAccount, "AAMkTeam", "work-user"),
                                        Registration(Home, HomeAccount, "AAMkHome", "someone-else")};
    auto thread = Thread(calendars);
    ASSERT_TRUE(RunToEnd(*thread));
    EXPECT_EQ(thread->Results[0].ErrorMessage, "Microsoft returned HTTP 404 (ErrorItemNotFound).");
    EXPECT_TRUE(thread->Results[0].Occurrences.empty());
    EXPECT_EQ(thread->Results[1].ErrorMessage, "");
    EXPECT_EQ(thread->Results[1].MicrosoftEmail, "ann@contoso.example");
    // An address of another user is no address, and no failure either.
    EXPECT_EQ(thread->Results[2].ErrorMessage, "");
    EXPECT_EQ(thread->Results[2].MicrosoftEmail, "");
    // One lookup comes from Work2, because Work1 failed before making one, and one from Home,
    // whose answer is then dropped because the user ids differ.
    EXPECT_EQ(EmailLookups(), 2u);
}

TEST_F(MicrosoftCalendarSync, TerminationEndsARunWaitingForMicrosoft)
{
    // The hold has to be in place before the thread starts, or the reply could be sent before the
    // stop is requested.
    fake->Control("hold-token");
    auto thread = Thread({Registration(Work1, WorkAccount, "AAMkCal", "work-user"),
                          Registration(Work2, WorkAccount, "AAMkTeam", "work-user")});
    thread->Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the token request has reached the fake, so that the stop hits a transfer in
    // progress and not a thread that has yet to begin. The loop also ends at its deadline, so the
    // assertion after it tells the two outcomes apart.
    while (fake->RequestsTo("/common/").empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(fake->RequestsTo("/common/").empty());
    // The fake holds the token reply for a minute; the stop ends the transfer long before.
    const auto start = std::chrono::steady_clock::now();
    thread->Terminate();
    thread->WaitFor();
    // Thirty seconds is half the time the fake would hold the reply; finishing sooner can only be
    // the work of the stop, while a slow machine still has ample room.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The interrupted calendar reports an error. The second was never reached: its place in the
    // results exists but is still blank, down to the calendar id.
    EXPECT_NE(thread->Results[0].ErrorMessage, "");
    EXPECT_EQ(thread->Results[1].CalendarId, "");
    fake->Control("release-token");
    // Nothing was rotated: the reply never arrived.
    EXPECT_EQ(LoadCalendarPassword(WorkAccount), "rt-work");
}

} // namespace
