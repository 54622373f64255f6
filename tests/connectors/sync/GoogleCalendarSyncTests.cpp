// A Google calendar synced by the calendar sync thread against the Google fake, with the
// account's refresh token and the desktop client secret in the real test keyring, and the
// results merged into a real calendar store.
#include "GoogleFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uCalDAVSync.h"
#include "uComboCalendar.h"
#include "uGoogleClientCredentials.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

using connectorpeers::GoogleFakeState;
using connectorpeers::TestGoogleClientId;
using connectorpeers::TestGoogleClientSecret;
using connectorpeers::TGoogleFake;
using nlohmann::json;

namespace {

// The address serves as the fake's account name, as the id of its calendar and as the URL of the
// registered calendar, so the three have to agree.
const char* const Alice = "alice@example.com";
const char* const AliceAccount = "{60061E00-0000-4000-8000-00000000A11C}";
const char* const CalendarId = "google-{60061E00-0000-4000-8000-000000000001}";

TLocalDateTime Day(int32_t year, int32_t month, int32_t day)
{
    return EncodeLocalDateTime(year, month, day, 0, 0, 0);
}

// `start` and `end` hold either "dateTime" for a timed event or "date" for an all-day one. The end
// date of an all-day event is exclusive, as in Google's API.
json Event(const std::string& id, const std::string& summary, const json& start, const json& end)
{
    return {{"id", id}, {"etag", "\"1\""}, {"status", "confirmed"}, {"summary", summary}, {"start", start}, {"end", end}};
}

// Waits at most 120 seconds and then returns false, so a run that hangs shows up as a failed
// assertion in the caller.
bool RunToEnd(TCalDAVSyncThread& thread)
{
    thread.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!thread.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return thread.Finished();
}

// Before each test the fake's state, the two keyring entries and a new store are set up afresh, so
// a test may change or delete them. A test calls Run() for an unstarted thread, runs it to its end
// and then merges its results into the store.
class GoogleCalendarSync : public connectorpeers::TGoogleFakeSuite {
protected:
    void SetUp() override
    {
        const json events = json::array({
            Event("standup", "Standup", {{"dateTime", "2026-03-02T09:00:00Z"}}, {{"dateTime", "2026-03-02T09:15:00Z"}}),
            Event("trip", "Trip", {{"date", "2026-03-03"}}, {{"date", "2026-03-06"}}),
            // An all-day event that ends before it starts is left out; the others are kept.
            Event("broken", "Broken", {{"date", "2026-03-04"}}, {{"date", "2026-03-02"}}),
            Event("review", "Review", {{"dateTime", "2026-03-05T14:00:00+01:00"}}, {{"dateTime", "2026-03-05T15:00:00+01:00"}}),
        });
        json calendars = json::array({{{"id", Alice}, {"summary", "Alice"}, {"primary", true}}});
        // The refresh token "1//alice" is tied to the account here and saved in the keyring below;
        // the two must be the same for the fake to grant an access token.
        fake->SetState(GoogleFakeState({{Alice, {{"calendars", calendars}, {"events", {{Alice, events}}}}}},
                                       {{"1//alice", Alice}}));
        SaveCalendarPassword(AliceAccount, "1//alice");
        SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
        TNewRemoteCalendar calendar;
        calendar.Id = CalendarId;
        calendar.Name = "Alice";
        calendar.URL = Alice;
        // Run() takes its calendars from the store, so without this registration a run would have
        // nothing to fetch.
        store->AddRemoteCalendars(AliceAccount, Alice, {calendar});
    }
    void TearDown() override
    {
        // A test may already have deleted either entry, as the one on failures does with both, so
        // deleting a missing entry has to be harmless.
        DeleteCalendarPassword(AliceAccount);
        DeleteCalendarPassword(ClientCredentialKey(TestGoogleClientId));
    }

    // A run over the store's registrations with the Google branch pointed at the fake.
    std::unique_ptr<TCalDAVSyncThread> Run(TLocalDateTime from = Day(2026, 3, 1), TLocalDateTime to = Day(2026, 3, 8))
    {
        TCalDAVSyncThread::TOptions options;
        options.Transport = connectorpeers::TestTransport();
        // The connection is given the client id but no secret; the secret has to come from the
        // keyring, which lets a test take it away.
        TGoogleConnection connection;
        connection.ClientId = TestGoogleClientId;
        connection.Service = fake->Service();
        options.Fetchers.Google = GoogleCalendarFetcher(connection);
        auto thread = std::make_unique<TCalDAVSyncThread>(store->RemoteCalendars(),
                                                          testsupport::BuildDir() + "/assets/native/", from, to, options);
        return thread;
    }
    // Merges the run's results as the main window does and returns the stored titles.
    std::vector<std::string> MergeAndRead(const TCalDAVSyncThread& thread)
    {
        // Failed results are passed over because their empty list would replace the calendar's
        // cached rows. Results without an id belong to calendars that a stopped run did not reach.
        for (const TCalendarSyncResult& r : thread.Results)
            if (r.ErrorMessage.empty() && !r.CalendarId.empty())
                store->ReplaceRemoteOccurrences(r.CalendarId, thread.RangeStart.Day(), thread.RangeEnd.Day(), r.Occurrences);
        std::vector<std::string> titles;
        // An event of several days appears once for each day, and each line is the date, a space
        // and the title.
        for (const TComboEvent& e : store->EventsForRange(thread.RangeStart, thread.RangeEnd, false, false))
            titles.push_back(FormatDayText(e.EventDate) + " " + e.Title);
        return titles;
    }

    testsupport::TempDir dir;
    std::unique_ptr<TComboCalendarStore> store;
};

TEST_F(GoogleCalendarSync, FillsTheStoreFromGoogle)
{
    struct TZone {
        testsupport::ScopedEnv env{"TZ", "Europe/Berlin"};
        TZone() { ::tzset(); }
        ~TZone() { ::tzset(); }
    } zone;
    auto thread = Run();
    ASSERT_TRUE(RunToEnd(*thread));
    ASSERT_EQ(thread->Results.size(), 1u);
    const TCalendarSyncResult& result = thread->Results[0];
    EXPECT_EQ(result.CalendarId, CalendarId);
    EXPECT_EQ(result.ErrorMessage, "");
    EXPECT_EQ(result.MicrosoftEmail, "");
    // Four events are listed, but the one that ends before it starts is dropped without an error
    // for the calendar.
    ASSERT_EQ(result.Occurrences.size(), 3u);
    // 09:00 UTC is 10:00 in Berlin, which is still on winter time on 2 March.
    EXPECT_EQ(FormatLocalDateTimeText(result.Occurrences[0].StartLocal), "2026-03-02T10:00:00");
    // The trip ends on 6 March exclusive, so it fills 3, 4 and 5 March. On the 5th the all-day
    // trip stands ahead of the timed review.
    EXPECT_EQ(MergeAndRead(*thread), (std::vector<std::string>{"2026-03-02 Standup", "2026-03-03 Trip", "2026-03-04 Trip",
                                                               "2026-03-05 Trip", "2026-03-05 Review"}));
    // The token request used the refresh token and the client secret from the keyring.
    json grant;
    // The last token request wins. If there was none, `grant` stays null and the comparison below
    // fails.
    for (const json& r : fake->Requests())
        if (r["path"] == "/token")
            grant = r;
    // The form encoding turns the two slashes of "1//alice" into "%2F%2F".
    EXPECT_EQ(grant["body"], "client_id=" + std::string(TestGoogleClientId) + "&client_secret=" + TestGoogleClientSecret +
                                 "&refresh_token=1%2F%2Falice&grant_type=refresh_token");
}

TEST_F(GoogleCalendarSync, FailuresKeepTheCachedRowsAndTheNextRunRefreshes)
{
    auto first = Run();
    ASSERT_TRUE(RunToEnd(*first));
    const std::vector<std::string> cached = MergeAndRead(*first);
    // One row for the standup, three for the trip and one for the review.
    ASSERT_EQ(cached.size(), 5u);

    // The access token stops working between two pages: the calendar fails and keeps its rows.
    json state = fake->State();
    // With one event to a page the listing needs several requests, and a token good for one use
    // answers only the first of them. Editing the state read from the fake keeps its accounts and
    // events as they were.
    state["page_size"] = 1;
    state["token_uses"] = 1;
    fake->SetState(state);
    auto expired = Run();
    ASSERT_TRUE(RunToEnd(*expired));
    EXPECT_EQ(expired->Results[0].ErrorMessage, "Google returned HTTP 401.");
    // The event from the page that did arrive is dropped too, so a calendar is never merged in
    // part.
    EXPECT_TRUE(expired->Results[0].Occurrences.empty());
    EXPECT_EQ(MergeAndRead(*expired), cached);

    // The next run asks for a new access token and gets the changed calendar.
    state["token_uses"] = nullptr;
    state["accounts"][Alice]["events"][Alice].push_back(
        Event("late", "Late addition", {{"dateTime", "2026-03-07T18:00:00Z"}}, {{"dateTime", "2026-03-07T19:00:00Z"}}));
    // The page size is still 1, so this run also has to join its pages to reach the added event.
    fake->SetState(state);
    auto next = Run();
    ASSERT_TRUE(RunToEnd(*next));
    EXPECT_EQ(next->Results[0].ErrorMessage, "");
    // The date takes ten characters and the space one, so the title starts at 11. The added event
    // is on 7 March, the latest day, and therefore stands last.
    EXPECT_EQ(MergeAndRead(*next).back().substr(11), "Late addition");

    // A revoked refresh token, a rate limit, and no client secret in the keyring.
    const std::string events = "/calendar/v3/calendars/alice%40example.com/events";
    // The fault covers the listing only, so the token request before it still succeeds. The name
    // in brackets in the expected message comes from "status" in this body.
    fake->Fault({{"path", events}, {"status", 429},
                 {"body", R"({"error":{"code":429,"message":"Rate Limit Exceeded","status":"RESOURCE_EXHAUSTED"}})"}});
    auto limited = Run();
    ASSERT_TRUE(RunToEnd(*limited));
    EXPECT_EQ(limited->Results[0].ErrorMessage, "Google returned HTTP 429 (RESOURCE_EXHAUSTED).");
    // This replaces the saved token with one the fake does not know, so the run fails at the token
    // request and never gets to the listing.
    SaveCalendarPassword(AliceAccount, "1//revoked");
    auto revoked = Run();
    ASSERT_TRUE(RunToEnd(*revoked));
    EXPECT_EQ(revoked->Results[0].ErrorMessage, "Google returned HTTP 400 (invalid_grant).");
    DeleteCalendarPassword(ClientCredentialKey(TestGoogleClientId));
    auto noSecret = Run();
    ASSERT_TRUE(RunToEnd(*noSecret));
    EXPECT_EQ(noSecret->Results[0].ErrorMessage, GoogleClientCredentialsMissingMessage);
    // The client secret is still missing here, so the message shows that the account's own entry
    // is looked up before the secret.
    DeleteCalendarPassword(AliceAccount);
    auto noToken = Run();
    ASSERT_TRUE(RunToEnd(*noToken));
    EXPECT_EQ(noToken->Results[0].ErrorMessage, "The calendar password was not found in the Secret Service keyring.");
}

TEST_F(GoogleCalendarSync, AStopEndsARequestUnderWay)
{
    // Only the listing stalls. The token request is answered, so the run reaches the transfer that
    // the stop has to interrupt.
    fake->Fault({{"path", "/calendar/v3/calendars/alice%40example.com/events"}, {"status", 200}, {"stall", 600}});
    // The log may already hold requests, so asked() looks only at those added after this point.
    const size_t before = fake->Requests().size();
    auto thread = Run();
    thread->Start();
    // Once the listing waits for Google, the owner stops the run (as at shut-down).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto asked = [&] {
        const std::vector<json> requests = fake->Requests();
        // The path is compared by its beginning because the logged path can carry a query.
        for (size_t i = before; i < requests.size(); ++i)
            if (requests[i]["path"].get<std::string>().starts_with("/calendar/v3/calendars/"))
                return true;
        return false;
    };
    while (!asked() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Checked again because the loop above also ends when its time is up.
    ASSERT_TRUE(asked());
    thread->Terminate();
    const auto stopDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polling with a limit, in place of a plain wait, lets a stop that has no effect fail the test
    // instead of blocking it.
    while (!thread->Finished() && std::chrono::steady_clock::now() < stopDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(thread->Finished());
    // The results of a stopped run are never merged; the transfer ended as a failed connection.
    EXPECT_EQ(thread->Results[0].ErrorMessage, "Could not securely connect to Google. Check your network connection.");
}

} // namespace
