// The Google Calendar client against the loopback fake of Google's token endpoint and Calendar
// API v3: the token grant, both listings with their paging and limits, every write with its
// read-then-If-Match sequence, and the error replies Google documents (401, 403, 429, 410, 412).
#include "GoogleFake.h"
#include "IcalTestSupport.h"
#include "uCalendarIdentifiers.h"
#include "uGoogleCalendarAPI.h"

#include <gtest/gtest.h>

#include <set>

using connectorpeers::GoogleFakeState;
using connectorpeers::TestGoogleClientId;
using connectorpeers::TestGoogleClientSecret;
using connectorpeers::TGoogleFake;
using icaltest::ErrorOf;
using nlohmann::json;

namespace {

// This one address is the key of the account in the fake's state, the ID of its primary calendar
// and the attendee marked "self", so changing it affects all three roles together.
const char* const Alice = "alice@example.com";
// The two slashes matter: in the form body of the token request they must become %2F%2F, which
// RefreshTokenGrant compares literally.
const char* const AliceToken = "1//alice-refresh";

// `extra` is taken by value and returned with the two basic members set last, so an "id" or
// "summary" inside `extra` is overwritten by the arguments.
json Calendar(const std::string& id, const std::string& summary, json extra = json::object())
{
    extra["id"] = id;
    extra["summary"] = summary;
    return extra;
}

// One timed event on 10 March 2026 (local Berlin time), as Google sends it.
json TimedEvent(const std::string& id, const std::string& start = "10:00", const std::string& end = "11:00",
                json extra = json::object())
{
    // The etag includes its own quotation marks, so for "single" it is "single-1" with the quotes
    // as part of the value. The If-Match checks expect that exact text back. Berlin is still at
    // +01:00 on this date, so 10:00 local is 09:00Z in the bodies the client writes.
    json event = {{"id", id},
                  {"etag", "\"" + id + "-1\""},
                  {"status", "confirmed"},
                  {"start", {{"dateTime", "2026-03-10T" + start + ":00+01:00"}}},
                  {"end", {{"dateTime", "2026-03-10T" + end + ":00+01:00"}}}};
    // update() replaces top-level members whole and does not merge nested objects. A caller that
    // passes its own "start" must supply the complete object, and a passed "status" replaces
    // "confirmed".
    event.update(extra);
    return event;
}

// The events stand for the cases the client treats differently: guests, no title, all-day, past
// midnight, a series master with one of its instances, an incomplete guest list, and a title that
// is a number. The instance's ID ends in its start in UTC, so 09:00+01:00 on 23 March gives
// 20260323T080000Z. Its etag differs from the master's, which lets a test tell whose version was
// sent.
json AliceEvents()
{
    return json::array({
        TimedEvent("single", "10:00", "11:00",
                   {{"summary", "Planning"},
                    {"organizer", {{"email", "bob@example.com"}}},
                    {"attendees",
                     json::array({{{"email", Alice}, {"self", true}, {"responseStatus", "needsAction"}},
                                  {{"email", "Bob@Example.com"}, {"displayName", "Bob"}, {"responseStatus", "accepted"},
                                   {"comment", "kept as it is"}}})}}),
        TimedEvent("untitled", "09:00", "09:30"),
        {{"id", "allday"}, {"etag", "\"allday-1\""}, {"summary", "Holiday"},
         {"start", {{"date", "2026-03-12"}}}, {"end", {{"date", "2026-03-13"}}}},
        {{"id", "multiday"}, {"etag", "\"multiday-1\""}, {"summary", "Night shift"},
         {"start", {{"dateTime", "2026-03-13T22:00:00+01:00"}}}, {"end", {{"dateTime", "2026-03-14T02:00:00+01:00"}}}},
        {{"id", "series"}, {"etag", "\"series-1\""}, {"summary", "Standup"},
         {"recurrence", json::array({"RRULE:FREQ=WEEKLY;COUNT=4"})},
         {"start", {{"dateTime", "2026-03-16T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
         {"end", {{"dateTime", "2026-03-16T09:15:00+01:00"}, {"timeZone", "Europe/Berlin"}}}},
        {{"id", "series_20260323T080000Z"}, {"etag", "\"occ-1\""}, {"summary", "Standup"},
         {"recurringEventId", "series"},
         {"start", {{"dateTime", "2026-03-23T09:00:00+01:00"}, {"timeZone", "Europe/Berlin"}}},
         {"end", {{"dateTime", "2026-03-23T09:15:00+01:00"}, {"timeZone", "Europe/Berlin"}}}},
        TimedEvent("omitted", "12:00", "13:00", {{"summary", "Town hall"}, {"attendeesOmitted", true}}),
        TimedEvent("oddtitle", "14:00", "15:00", {{"summary", 42}}),
    });
}

// Shared fixture for the tests below. Each test starts from the same account data in the fake,
// calls the client through Connection(), and then inspects two things: the requests the fake
// recorded since SetUp() and the events it now stores. Several tests call SetUp() again midway,
// which restores the data and also hides the earlier requests from Sent(), ApiCalls() and
// LastWrite().
class GoogleCalendarAPI : public connectorpeers::TGoogleFakeSuite {
protected:
    void SetUp() override
    {
        // Only the second calendar lists "hangoutsMeet" as an allowed conference type. Alice's own
        // calendar has no conference properties, and the Meet test relies on that to get its
        // refusal.
        json calendars = json::array({Calendar(Alice, Alice, {{"primary", true}}),
                                      Calendar("meet@example.com", "Meetings",
                                               {{"conferenceProperties",
                                                 {{"allowedConferenceSolutionTypes", json::array({"hangoutsMeet"})}}}})});
        json accounts = {{Alice, {{"calendars", calendars}, {"events", {{Alice, AliceEvents()}}}}}};
        // The second argument maps a refresh token to the account it opens. The whole state is
        // replaced, so changes left by an earlier test or an earlier part of the same test are
        // gone.
        fake->SetState(GoogleFakeState(accounts, {{AliceToken, Alice}}));
        // Taken after the state is set, so Sent() begins empty. The fake's log keeps growing
        // across tests, and this offset is what separates them.
        logged = fake->Requests().size();
    }

    static TGoogleConnection Connection()
    {
        return TGoogleConnection{TestGoogleClientId, TestGoogleClientSecret, fake->Service()};
    }
    // Each call performs a new token grant and therefore adds a POST to /token to the log. Helpers
    // that look for calendar traffic have to filter that request out.
    static std::string Token() { return GoogleAccessToken(AliceToken, TestGoogleClientSecret, Connection()); }

    // Requests since the test began.
    std::vector<json> Sent() const
    {
        // A fresh copy of the log is fetched on each call, so a result held in a variable does not
        // see later requests. The cast is there because iterator offsets are signed while `logged`
        // is a size_t.
        std::vector<json> all = fake->Requests();
        return std::vector<json>(all.begin() + static_cast<std::ptrdiff_t>(logged), all.end());
    }
    // "METHOD path" of the requests to the Calendar API since the test began.
    std::vector<std::string> ApiCalls() const
    {
        std::vector<std::string> out;
        // "/calendar/v3/" has 13 characters, so substr(13) leaves the part after it:
        // "/calendar/v3/users/me/calendarList" becomes "users/me/calendarList". The query string
        // stays attached, which lets tests compare parameters and their order.
        for (const json& r : Sent())
            if (r["path"].get<std::string>().starts_with("/calendar/v3/"))
                out.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>().substr(13));
        return out;
    }
    json LastWrite() const
    {
        // Stays null when nothing was written, and a test can check for that. The token request is
        // a POST as well and would otherwise be mistaken for a write. Later matches overwrite
        // earlier ones, so the newest remains.
        json last;
        for (const json& r : Sent())
            if (r["method"] != "GET" && r["path"] != "/token")
                last = r;
        return last;
    }
    static json StoredEvent(const std::string& calendar, const std::string& id)
    {
        // Because `state` is const, operator[] cannot add missing keys and requires them to exist.
        // The calendar asked for must therefore have an entry under Alice's events. An unknown
        // event ID is fine and gives a null value.
        const json state = fake->State();
        for (const json& e : state["accounts"][Alice]["events"][calendar])
            if (e["id"] == id)
                return e;
        return {};
    }

    // As a member it is set before SetUp() runs and lasts for the whole test. The client is given
    // minutes of the local day, and the expected UTC times in the request bodies hold only in this
    // zone.
    icaltest::ScopedTZ zone{"Europe/Berlin"};
    size_t logged = 0;
};

TEST_F(GoogleCalendarAPI, RefreshTokenGrant)
{
    const std::string token = Token();
    EXPECT_TRUE(token.starts_with("ya29."));
    // Token() has just made the grant, so the last request in the log is the one to examine.
    const json request = Sent().back();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["path"], "/token");
    // The comparison is exact, so the order of the form fields and the percent-encoding of the
    // slashes in the token are both fixed here.
    EXPECT_EQ(request["body"], "client_id=" + std::string(TestGoogleClientId) + "&client_secret=" +
                                   TestGoogleClientSecret + "&refresh_token=1%2F%2Falice-refresh&grant_type=refresh_token");
    EXPECT_EQ(connectorpeers::HeaderValues(request, "Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    // The client identifies itself through the form fields, so no Authorization header may
    // accompany them.
    EXPECT_TRUE(connectorpeers::HeaderValues(request, "Authorization").empty());

    // Three different failures: an empty refresh token gets a sentence asking to reconnect, while
    // a token the fake does not know and a wrong client secret show the HTTP status with the OAuth
    // error code in parentheses.
    EXPECT_EQ(ErrorOf([] { GoogleAccessToken("", TestGoogleClientSecret, Connection()); }),
              "The Google account needs to be connected again.");
    EXPECT_EQ(ErrorOf([] { GoogleAccessToken("1//revoked", TestGoogleClientSecret, Connection()); }),
              "Google returned HTTP 400 (invalid_grant).");
    EXPECT_EQ(ErrorOf([] { GoogleAccessToken(AliceToken, "wrong", Connection()); }),
              "Google returned HTTP 401 (invalid_client).");

    // Replies without a token, and replies that are not JSON: fixed sentences that quote nothing.
    const std::pair<std::string, std::string> replies[] = {
        {R"({"token_type":"Bearer"})", "Google did not return a calendar access token."},
        {R"({"access_token":"ya29.SECRET-PART",)", "Google returned invalid calendar data."},
        {R"(["ya29.SECRET-PART"])", "Google returned invalid calendar data."},
    };
    // The second body is cut off in the middle of the JSON and the third is valid JSON but an
    // array instead of an object. Both contain a token-like text, and the search for "SECRET"
    // proves that the error does not repeat any of the reply.
    for (const auto& [body, sentence] : replies) {
        fake->Fault({{"path", "/token"}, {"status", 200}, {"body", body}});
        const std::string error = ErrorOf([] { Token(); });
        EXPECT_EQ(error, sentence);
        EXPECT_EQ(error.find("SECRET"), std::string::npos);
    }
}

TEST_F(GoogleCalendarAPI, CalendarListFollowsPagesAndNamesCalendars)
{
    json state = fake->State();
    // Five calendars at two to a page need three requests, with the page tokens "p/2+=" and
    // "p/4+=". The slash, plus and equals signs show whether the client encodes the token.
    state["page_size"] = 2;
    // Each entry exercises one naming rule: a summaryOverride beats the summary, a summary of only
    // spaces or none at all becomes "Google Calendar", and a hidden calendar is still listed.
    state["accounts"][Alice]["calendars"] = json::array({
        Calendar("team@group.calendar.google.com", "Team", {{"summaryOverride", "My team"}}),
        Calendar(Alice, "Alice", {{"primary", true}}),
        Calendar("blank@example.com", "   "),
        Calendar("hidden@example.com", "Hidden", {{"hidden", true}}),
        {{"id", "nosummary@example.com"}},
    });
    fake->SetState(state);

    std::string email;
    const TNewRemoteCalendars calendars = GoogleListCalendars(Token(), email, Connection());
    EXPECT_EQ(email, Alice);
    // ASSERT stops the test here on a wrong count, because the loop below indexes `expected` by
    // the same position.
    ASSERT_EQ(calendars.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"team@group.calendar.google.com", "My team"}, {Alice, "Alice"}, {"blank@example.com", "Google Calendar"},
        {"hidden@example.com", "Hidden"}, {"nosummary@example.com", "Google Calendar"}};
    std::set<std::string> ids;
    for (size_t i = 0; i < calendars.size(); ++i) {
        EXPECT_EQ(calendars[i].URL, expected[i].first);
        EXPECT_EQ(calendars[i].Name, expected[i].second);
        EXPECT_TRUE(calendars[i].Id.starts_with("google-{")) << calendars[i].Id;
        // "google-" has 7 characters and a GUID in braces has 38, which makes 45.
        EXPECT_EQ(calendars[i].Id.size(), 45u);
        ids.insert(calendars[i].Id);
    }
    // A set drops duplicates, so five entries mean that no two calendars received the same
    // generated ID.
    EXPECT_EQ(ids.size(), 5u);
    // Three pages; the page token goes back percent-encoded (the fake refuses it otherwise).
    EXPECT_EQ(ApiCalls(), (std::vector<std::string>{
                              "GET users/me/calendarList?maxResults=250&showHidden=true",
                              "GET users/me/calendarList?maxResults=250&showHidden=true&pageToken=p%2F2%2B%3D",
                              "GET users/me/calendarList?maxResults=250&showHidden=true&pageToken=p%2F4%2B%3D"}));
    // Every request other than the token grant must carry the access token. "Bearer ya29." is 12
    // characters long, so the check covers the scheme and the start of the token but not its
    // changing rest.
    for (const json& r : Sent()) {
        if (r["path"] != "/token") {
            EXPECT_EQ(connectorpeers::HeaderValues(r, "Authorization").at(0).substr(0, 12), "Bearer ya29.");
        }
    }

    // A list that has calendars but no primary one is an error, since the account's address cannot
    // be determined from it.
    state["accounts"][Alice]["calendars"] = json::array({Calendar("a@example.com", "A")});
    fake->SetState(state);
    EXPECT_EQ(ErrorOf([&] { GoogleListCalendars(Token(), email, Connection()); }),
              "Google did not identify the primary calendar for this account.");
    // The missing ID is reported even though the entry is marked primary.
    state["accounts"][Alice]["calendars"] = json::array({{{"summary", "No id"}, {"primary", true}}});
    fake->SetState(state);
    EXPECT_EQ(ErrorOf([&] { GoogleListCalendars(Token(), email, Connection()); }),
              "Google returned a calendar without an ID.");
    // An empty list is not an error: the demand for a primary calendar does not apply when there
    // are no calendars at all.
    state["accounts"][Alice]["calendars"] = json::array();
    fake->SetState(state);
    EXPECT_TRUE(GoogleListCalendars(Token(), email, Connection()).empty());
}

TEST_F(GoogleCalendarAPI, EventListPagesRangeAndEventsLeftOut)
{
    // The "#" and "@" must be percent-encoded in the path. A bare "#" would begin a URL fragment
    // and cut off the rest of the address.
    const std::string holidays = "en.usa#holiday@group.v.calendar.google.com";
    json state = fake->State();
    state["page_size"] = 2;
    // The 15-minute popup belongs to the calendar, not to an event. Event "h1" refers to it
    // through useDefault, and the result below must contain the resolved reminder.
    state["accounts"][Alice]["calendars"].push_back(
        Calendar(holidays, "Holidays", {{"defaultReminders", json::array({{{"method", "popup"}, {"minutes", 15}}})}}));
    // Valid and unusable items are mixed so that a bad one is followed by good ones: "backwards"
    // ends before it starts and "feb30" names a day that does not exist. Neither may stop "h2" and
    // "h3" from being read.
    state["accounts"][Alice]["events"][holidays] = json::array({
        TimedEvent("h1", "08:00", "09:00", {{"summary", "One"}, {"reminders", {{"useDefault", true}}}}),
        TimedEvent("gone", "09:00", "10:00", {{"status", "cancelled"}}),
        {{"id", "backwards"}, {"etag", "\"b\""}, {"start", {{"date", "2026-03-05"}}}, {"end", {{"date", "2026-03-04"}}}},
        {{"id", "feb30"}, {"etag", "\"f\""}, {"start", {{"date", "2026-02-30"}}}, {"end", {{"date", "2026-03-01"}}}},
        TimedEvent("h2", "10:00", "11:00", {{"summary", "Two"}}),
        {{"id", "h3"}, {"etag", "\"h3\""}, {"summary", "Three"}, {"start", {{"date", "2026-03-11"}}}, {"end", {{"date", "2026-03-12"}}}},
        TimedEvent("later", "10:00", "11:00", {{"start", {{"dateTime", "2026-06-01T10:00:00Z"}}}, {"end", {{"dateTime", "2026-06-01T11:00:00Z"}}}}),
    });
    fake->SetState(state);

    const TCalendarOccurrences events = GoogleListEvents(
        Token(), holidays, icaltest::Day(2026, 3, 9), icaltest::Day(2026, 3, 16), Connection());
    // Cancelled items and the two events whose dates cannot be kept are left out; the rest stays.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Title, "One");
    // Offsets are in seconds relative to the start: 15 minutes before is -15 * 60 = -900. The
    // exact list of calls below contains no read of the calendar entry, so the default has to come
    // with the event listing.
    EXPECT_EQ(events[0].Reminders, R"([{"method":"popup","related":"start","offset":-900}])");
    EXPECT_EQ(events[1].Title, "Two");
    EXPECT_EQ(events[2].Title, "Three");
    EXPECT_TRUE(events[2].AllDay);

    // The range asked for is 9 to 16 March, and the query reaches one day further on each side,
    // from 8 March to 17 March at midnight UTC. A day is more than any zone's offset from UTC, so
    // events near local midnight fall inside the query.
    const std::string base = "GET calendars/en.usa%23holiday%40group.v.calendar.google.com/events?singleEvents=true"
                             "&maxResults=2500&timeMin=2026-03-08T00%3A00%3A00Z&timeMax=2026-03-17T00%3A00%3A00Z";
    EXPECT_EQ(ApiCalls(), (std::vector<std::string>{base, base + "&pageToken=p%2F2%2B%3D",
                                                    base + "&pageToken=p%2F4%2B%3D"}));

    // A series master is not listed (Google expands it: singleEvents), its instances are.
    const TCalendarOccurrences alice =
        GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 22), icaltest::Day(2026, 3, 24), Connection());
    // 23 March is the series' second Monday. One result, carrying the instance's ID as UID and the
    // master's ID as SeriesId, shows that the instance was kept and the master was not listed with
    // it.
    ASSERT_EQ(alice.size(), 1u);
    EXPECT_EQ(alice[0].UID, "series_20260323T080000Z");
    EXPECT_EQ(alice[0].SeriesId, "series");
    EXPECT_TRUE(alice[0].Recurring);

    EXPECT_EQ(ErrorOf([] { GoogleListEvents(Token(), "", icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()); }),
              "The Google calendar ID is missing.");
}

TEST_F(GoogleCalendarAPI, EventListLimits)
{
    // A page that always promises another: the 101st is never asked for.
    json page = {{"items", json::array()}, {"nextPageToken", "p/0+="}};
    // 150 replies are prepared, more than the 100 pages allowed, so it is the client's own limit
    // that ends the loop and not the end of the fault. The fault matches by path without the
    // query, so it also answers the follow-up pages.
    fake->Fault({{"path", "/calendar/v3/calendars/alice%40example.com/events"}, {"status", 200},
                 {"body", page.dump()}, {"times", 150}});
    EXPECT_EQ(ErrorOf([] { GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()); }),
              "Google returned too many event pages.");
    EXPECT_EQ(ApiCalls().size(), 100u);
    fake->SetState(fake->State()); // drops what is left of the fault

    // 20 full pages give 50,000 events; one more fails the listing.
    json items = json::array();
    // The same 2500 IDs come back on each of the 20 pages, so the total of 50,000 shows that
    // repeated IDs are counted and not merged. The events are on 10 March while the calls ask for
    // 1 to 2 March, so the client also does not filter the reply by date.
    for (int i = 0; i < 2500; ++i)
        items.push_back(TimedEvent("e" + std::to_string(i)));
    page = {{"items", items}, {"nextPageToken", "p/0+="}};
    json last = {{"items", json::array({TimedEvent("extra")})}};
    const std::string path = "/calendar/v3/calendars/alice%40example.com/events";
    // Faults for one path are used up in the order they were added: 20 full pages, then the
    // closing page. The full pages all carry a nextPageToken, so a 21st request follows.
    fake->Fault({{"path", path}, {"status", 200}, {"body", page.dump()}, {"times", 20}});
    // An empty last page without a token ends the listing at exactly the limit, which is still
    // accepted.
    fake->Fault({{"path", path}, {"status", 200}, {"body", json{{"items", json::array()}}.dump()}});
    EXPECT_EQ(GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()).size(),
              MaxGoogleEvents);
    fake->Fault({{"path", path}, {"status", 200}, {"body", page.dump()}, {"times", 20}});
    // The same 20 pages followed by a single event make 50,001, one over the limit, and the whole
    // listing fails instead of being cut short.
    fake->Fault({{"path", path}, {"status", 200}, {"body", last.dump()}});
    EXPECT_EQ(ErrorOf([] { GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()); }),
              "Google returned too many events.");

    // Two wrong shapes that are valid JSON: here "items" is an object instead of an array, and in
    // the next case it is an array whose element is not an object.
    fake->Fault({{"path", path}, {"status", 200}, {"body", R"({"items":{"id":"x"}})"}});
    EXPECT_EQ(ErrorOf([] { GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()); }),
              "Invalid Google event data.");
    fake->Fault({{"path", path}, {"status", 200}, {"body", R"({"items":["x"]})"}});
    EXPECT_EQ(ErrorOf([] { GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 1), icaltest::Day(2026, 3, 2), Connection()); }),
              "Invalid Google event data.");
}

// What Google's documented error replies become.
TEST_F(GoogleCalendarAPI, ErrorRepliesExpiredTokensAndRateLimits)
{
    // Each call obtains its own access token first, so a token spoiled by one case does not affect
    // the next.
    const auto list = [] {
        return ErrorOf([] { GoogleListEvents(Token(), Alice, icaltest::Day(2026, 3, 9), icaltest::Day(2026, 3, 11), Connection()); });
    };
    const std::string path = "/calendar/v3/calendars/alice%40example.com/events";
    const json rateLimit = {{"error",
                             {{"errors", json::array({{{"domain", "usageLimits"}, {"reason", "rateLimitExceeded"},
                                                       {"message", "Rate Limit Exceeded"}}})},
                              {"code", 403},
                              {"message", "Rate Limit Exceeded"}}}};
    // This error has a reason and a message but no "status" text, so just the number is shown. The
    // 429 below does have one, and it appears in parentheses.
    fake->Fault({{"path", path}, {"status", 403}, {"body", rateLimit.dump()}});
    EXPECT_EQ(list(), "Google returned HTTP 403.");
    const json tooMany = {{"error", {{"code", 429}, {"message", "Too many requests"}, {"status", "RESOURCE_EXHAUSTED"}}}};
    // The Retry-After header does not lead to a second attempt within the call. A repeat would
    // find the one-time fault spent and succeed, and no error would be reported.
    fake->Fault({{"path", path}, {"status", 429}, {"body", tooMany.dump()}, {"headers", json::array({{"Retry-After", "30"}})}});
    EXPECT_EQ(list(), "Google returned HTTP 429 (RESOURCE_EXHAUSTED).");
    // A body that is not JSON must not hide the HTTP status behind a parsing error.
    fake->Fault({{"path", path}, {"status", 503}, {"body", "<html>Service Unavailable</html>"}});
    EXPECT_EQ(list(), "Google returned HTTP 503.");
    EXPECT_EQ(list(), "(no error)"); // the faults are spent: Google answers again

    // An access token that stops working gives 401; the next operation asks for a new one.
    const std::string stale = Token();
    fake->ExpireAccessTokens();
    // The caller supplied this token, so the listing cannot replace it and reports the 401. The
    // list() call after it starts with a new grant and succeeds.
    EXPECT_EQ(ErrorOf([&] { GoogleListEvents(stale, Alice, icaltest::Day(2026, 3, 9), icaltest::Day(2026, 3, 11), Connection()); }),
              "Google returned HTTP 401.");
    EXPECT_EQ(list(), "(no error)");
    // One that expires between two pages fails the listing.
    json state = fake->State();
    // With one event to a page and a token good for one API request, the first page arrives and
    // the second gets 401. The client neither renews the token midway nor returns the part it
    // already has.
    state["page_size"] = 1;
    state["token_uses"] = 1;
    fake->SetState(state);
    EXPECT_EQ(list(), "Google returned HTTP 401.");
}

TEST_F(GoogleCalendarAPI, SavesAnExistingEventWithItsVersion)
{
    const TDayNumber march10 = EncodeDayNumber(2026, 3, 10);
    // The guest is invited already, in other letters: nothing about the guests changes.
    GoogleSaveEvent(AliceToken, Alice, "single", "Planning (moved)", march10, 12 * 60, 13 * 60, false,
                    {" bob@example.com "}, "", "", "", {}, {}, false, "", Connection());
    // The event is read before it is written, and the read supplies the etag for If-Match. The
    // PATCH has no sendUpdates parameter here because the guest given, once trimmed and compared
    // without regard to case, is already Bob.
    EXPECT_EQ(ApiCalls(), (std::vector<std::string>{"GET calendars/alice%40example.com/events/single",
                                                    "PATCH calendars/alice%40example.com/events/single"}));
    json write = LastWrite();
    EXPECT_EQ(connectorpeers::HeaderValues(write, "If-Match"), std::vector<std::string>{"\"single-1\""});
    EXPECT_EQ(connectorpeers::HeaderValues(write, "Content-Type"),
              std::vector<std::string>{"application/json; charset=utf-8"});
    // The raw string needs the J delimiter because the title ends in a parenthesis followed by a
    // quote, which would close a plain raw string. 12:00 in Berlin is 11:00Z. The missing
    // "attendees" member confirms that the guest list is left alone.
    EXPECT_EQ(write["body"], R"J({"summary":"Planning (moved)","start":{"dateTime":"2026-03-10T11:00:00Z"},)J"
                             R"("end":{"dateTime":"2026-03-10T12:00:00Z"}})");
    EXPECT_EQ(StoredEvent(Alice, "single")["summary"], "Planning (moved)");

    // A new guest: the whole list goes back, every member of the existing entries kept.
    GoogleSaveEvent(AliceToken, Alice, "single", "Planning", march10, 12 * 60, 13 * 60, false,
                    {"carol@example.com", "CAROL@example.com"}, "", "", "", {}, {}, false, "", Connection());
    // Two spellings of Carol's address were passed and one entry is added, so the list grows from
    // two to three. Adding a guest is also what brings sendUpdates=all into the path.
    write = LastWrite();
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events/single?sendUpdates=all");
    const json attendees = json::parse(write["body"].get<std::string>())["attendees"];
    ASSERT_EQ(attendees.size(), 3u);
    // PATCH replaces an array as a whole, so anything left out of the existing entries would be
    // lost at Google. Bob's comment stands for the members the client does not use itself.
    EXPECT_EQ(attendees[1]["comment"], "kept as it is");
    EXPECT_EQ(attendees[2], json({{"email", "carol@example.com"}}));

    // Someone changes the event between the read and the write: 412, and their change stays.
    fake->TouchAfterRead(Alice, "single");
    // The If-Match value comes from the read and is outdated by the time of the write. The client
    // turns the resulting 412 into this sentence and does not try again with the newer version.
    EXPECT_EQ(ErrorOf([&] {
                  GoogleSaveEvent(AliceToken, Alice, "single", "Mine", march10, 12 * 60, 13 * 60, false, {}, "", "", "",
                                  {}, {}, false, "", Connection());
              }),
              "The event changed on Google. Refresh the calendar and try again.");
    EXPECT_EQ(StoredEvent(Alice, "single")["summary"], "Planning (changed elsewhere)");

    // Saves 10:00 to 11:00 with one new guest under a given event ID and returns the error text.
    // The new guest matters for "omitted": sending back an incomplete list would drop the people
    // Google left out.
    const auto save = [&](const std::string& id, const std::string& series = "") {
        return ErrorOf([&] {
            GoogleSaveEvent(AliceToken, Alice, id, "T", march10, 600, 660, false, {"dan@example.com"}, "", "", series,
                            {}, {}, false, "", Connection());
        });
    };
    // Without a series ID an instance is refused. With one that differs from the event's
    // recurringEventId, it is treated as an outdated view, as the next line shows.
    EXPECT_EQ(save("series_20260323T080000Z"), "Changing recurring Google events is not supported yet.");
    EXPECT_EQ(save("series_20260323T080000Z", "other"), "This occurrence changed on Google. Refresh the calendar.");
    EXPECT_EQ(save("allday"), "Editing all-day Google events is not supported yet.");
    EXPECT_EQ(save("multiday"), "Editing multi-day Google events is not supported yet.");
    EXPECT_EQ(save("omitted"), "Google returned an incomplete guest list. Refresh the event before inviting people.");
    // An empty ID is refused when the event is not new. With the flag for a new event set, the
    // same empty ID is what the creating tests pass.
    EXPECT_EQ(save(""), "Refresh this Google calendar before changing the event.");
    EXPECT_EQ(save("nosuch"), "Google returned HTTP 404.");
    // An occurrence of a known series: checked against the expected times, then written.
    EXPECT_EQ(ErrorOf([&] {
                  // The caller states 09:30 to 09:45 as the times it last saw, but the stored
                  // occurrence runs from 09:00 to 09:15, so the save is refused.
                  GoogleSaveEvent(AliceToken, Alice, "series_20260323T080000Z", "Standup", EncodeDayNumber(2026, 3, 23),
                                  600, 615, false, {}, "", "", "series", EncodeLocalDateTime(2026, 3, 23, 9, 30, 0),
                                  EncodeLocalDateTime(2026, 3, 23, 9, 45, 0), false, "", Connection());
              }),
              "The occurrence changed on Google. Refresh the calendar and try again.");
    // The same save with the right expected times goes through. The minutes 600 and 615 are the
    // new local times, 10:00 to 10:15.
    GoogleSaveEvent(AliceToken, Alice, "series_20260323T080000Z", "Standup", EncodeDayNumber(2026, 3, 23), 600, 615,
                    false, {}, "", "", "series", EncodeLocalDateTime(2026, 3, 23, 9, 0, 0),
                    EncodeLocalDateTime(2026, 3, 23, 9, 15, 0), false, "", Connection());
    // The write goes to the instance's own ID, so the rest of the series is untouched. No guests
    // were given, yet sendUpdates=all is present, unlike in the save of the single event.
    EXPECT_EQ(LastWrite()["path"], "/calendar/v3/calendars/alice%40example.com/events/series_20260323T080000Z?sendUpdates=all");
}

TEST_F(GoogleCalendarAPI, CreatesEventsWithGuestsRulesAndMeet)
{
    const TDayNumber march20 = EncodeDayNumber(2026, 3, 20);
    // A repeat rule needs the zone name beside the UTC times. The body therefore carries timeZone
    // in both start and end, which the single events in these tests do without.
    GoogleSaveEvent(AliceToken, Alice, "", "Weekly", march20, 9 * 60, 10 * 60, true, {}, "RRULE:FREQ=WEEKLY;COUNT=5",
                    "Europe/Berlin", "", {}, {}, false, "Notes", Connection());
    json write = LastWrite();
    EXPECT_EQ(write["method"], "POST");
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events");
    // A new event has no earlier version to protect, so there is no If-Match and no event is read
    // first.
    EXPECT_TRUE(connectorpeers::HeaderValues(write, "If-Match").empty());
    EXPECT_EQ(write["body"], R"({"summary":"Weekly","start":{"dateTime":"2026-03-20T08:00:00Z","timeZone":"Europe/Berlin"},)"
                             R"("end":{"dateTime":"2026-03-20T09:00:00Z","timeZone":"Europe/Berlin"},"description":"Notes",)"
                             R"("recurrence":["RRULE:FREQ=WEEKLY;COUNT=5"]})");

    // Meet: the calendar entry is checked first; guests come before the conference query.
    GoogleSaveEvent(AliceToken, "meet@example.com", "", "Call", march20, 600, 630, true, {"eve@example.com"}, "", "",
                    "", {}, {}, true, "", Connection());
    write = LastWrite();
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/meet%40example.com/events?sendUpdates=all&conferenceDataVersion=1");
    const json body = json::parse(write["body"].get<std::string>());
    EXPECT_EQ(body["conferenceData"]["createRequest"]["conferenceSolutionKey"]["type"], "hangoutsMeet");
    // The request ID is generated on the client's side, so the test can check its form but not its
    // value.
    EXPECT_TRUE(IsBracedGuid(body["conferenceData"]["createRequest"]["requestId"].get<std::string>()));
    EXPECT_EQ(body["attendees"], json::array({{{"email", "eve@example.com"}}}));
    // Index -2 from the end is the call just before the POST: the calendar's entry is read to
    // learn whether it allows Meet.
    EXPECT_EQ(ApiCalls().end()[-2], "GET users/me/calendarList/meet%40example.com");
    const json created = fake->State()["accounts"][Alice]["events"]["meet@example.com"].back();
    EXPECT_EQ(created["hangoutLink"], "https://meet.google.com/abc-defg-hij");

    // Without guests the query holds just the conference parameter, so sendUpdates depends on the
    // guests and not on the meeting.
    GoogleSaveEvent(AliceToken, "meet@example.com", "", "Call", march20, 600, 630, true, {}, "", "", "", {}, {}, true,
                    "", Connection());
    EXPECT_EQ(LastWrite()["path"], "/calendar/v3/calendars/meet%40example.com/events?conferenceDataVersion=1");
    const size_t before = Sent().size();
    EXPECT_EQ(ErrorOf([&] {
                  GoogleSaveEvent(AliceToken, Alice, "", "Call", march20, 600, 630, true, {}, "", "", "", {}, {}, true,
                                  "", Connection());
              }),
              "Google Meet is not available on this calendar.");
    // Here the refusal comes after the calendar entry was read. The last request is a GET and the
    // count has grown, so the client asked, learned that Meet is not allowed, and wrote nothing.
    EXPECT_EQ(Sent().back()["method"], "GET");
    EXPECT_GT(Sent().size(), before);

    // Refusals before anything is sent.
    const auto refused = [&](const std::function<void()>& save) {
        // Compares the full log, token grants included, so these refusals have to come before the
        // client makes any request at all.
        const size_t count = Sent().size();
        const std::string error = ErrorOf(save);
        EXPECT_EQ(Sent().size(), count) << error;
        return error;
    };
    // The event ID follows from `isNew`: empty for a new event, "single" for an existing one. That
    // allows the same arguments to be tried in both situations.
    const auto create = [&](const std::string& title, int32_t start, int32_t end, std::vector<std::string> guests,
                            const std::string& rule, const std::string& zone, bool isNew, bool meet,
                            const std::string& extra) {
        return refused([=] {
            GoogleSaveEvent(AliceToken, Alice, isNew ? "" : "single", title, march20, start, end, isNew, guests, rule,
                            zone, "", {}, {}, meet, extra, Connection());
        });
    };
    // An existing event can receive neither a Meet link nor the extra text, and both attempts get
    // the same sentence.
    EXPECT_EQ(create("T", 600, 660, {}, "", "", false, true, ""), "A meeting can only be added to a new event.");
    EXPECT_EQ(create("T", 600, 660, {}, "", "", false, false, "Dial-in"), "A meeting can only be added to a new event.");
    // Four ways for a rule to be refused: no zone name, no "RRULE:" prefix, a line break that
    // would add a second line, and a rule for an event that already exists.
    EXPECT_EQ(create("T", 600, 660, {}, "RRULE:FREQ=DAILY", "", true, false, ""), "Invalid recurring Google event.");
    EXPECT_EQ(create("T", 600, 660, {}, "FREQ=DAILY", "UTC", true, false, ""), "Invalid recurring Google event.");
    EXPECT_EQ(create("T", 600, 660, {}, "RRULE:FREQ=DAILY\r\nX:1", "UTC", true, false, ""), "Invalid recurring Google event.");
    EXPECT_EQ(create("T", 600, 660, {}, "RRULE:FREQ=DAILY", "UTC", false, false, ""), "Invalid recurring Google event.");
    EXPECT_EQ(create("T", 600, 660, {"not an address"}, "", "", true, false, ""), "Enter valid guest email addresses.");
    // Each list element must be one address. Two addresses joined by a comma are refused and not
    // split.
    EXPECT_EQ(create("T", 600, 660, {"a@example.com, b@example.com"}, "", "", true, false, ""),
              "Enter valid guest email addresses.");
    // Title and times are checked once the token is there, before the event is written.
    for (const auto& [title, start, end] : {std::tuple{"  ", 600, 660}, std::tuple{"T", -1, 660},
                                            std::tuple{"T", 600, 1441}, std::tuple{"T", 660, 660}, std::tuple{"T", 1440, 1440}}) {
        // The bindings are copied into ordinary variables for the lambda to capture. The cases
        // mark the edges of what is accepted: a title that is not blank, and 0 <= start < end <=
        // 1440 in minutes of the day.
        const std::string t = title;
        const int32_t s = start, e = end;
        EXPECT_EQ(ErrorOf([&] {
                      GoogleSaveEvent(AliceToken, Alice, "", t, march20, s, e, true, {}, "", "", "", {}, {}, false, "",
                                      Connection());
                  }),
                  "Enter a title and valid event times.");
    }
    // This is still the path of the earlier Meet event, which proves that none of the refused
    // saves above wrote anything.
    EXPECT_EQ(LastWrite()["path"], "/calendar/v3/calendars/meet%40example.com/events?conferenceDataVersion=1");
    // 1440 is allowed as an end and means the midnight that closes the day: 00:00 on 21 March in
    // Berlin is 23:00Z on 20 March.
    GoogleSaveEvent(AliceToken, Alice, "", "Late", march20, 23 * 60, 1440, true, {}, "", "", "", {}, {}, false, "",
                    Connection());
    EXPECT_EQ(json::parse(LastWrite()["body"].get<std::string>())["end"]["dateTime"], "2026-03-20T23:00:00Z");
}

TEST_F(GoogleCalendarAPI, DeletesEventsAndSeries)
{
    // The three empty values are the series ID and the expected times, which an event outside a
    // series does not need.
    GoogleDeleteEvent(AliceToken, Alice, "single", "", false, {}, {}, Connection());
    json write = LastWrite();
    EXPECT_EQ(write["method"], "DELETE");
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events/single");
    EXPECT_EQ(connectorpeers::HeaderValues(write, "If-Match"), std::vector<std::string>{"\"single-1\""});
    EXPECT_EQ(write["body"], "");
    // The fake keeps a deleted event and marks it "cancelled", so the second deletion below still
    // finds it and gets 410 instead of 404.
    EXPECT_EQ(StoredEvent(Alice, "single")["status"], "cancelled");
    // Deleted already (Google answers 410 Gone).
    EXPECT_EQ(ErrorOf([] { GoogleDeleteEvent(AliceToken, Alice, "single", "", false, {}, {}, Connection()); }),
              "Google returned HTTP 410.");

    // The whole series: the master is the target, with the master's version.
    GoogleDeleteEvent(AliceToken, Alice, "series_20260323T080000Z", "series", true,
                      EncodeLocalDateTime(2026, 3, 23, 9, 0, 0), EncodeLocalDateTime(2026, 3, 23, 9, 15, 0), Connection());
    // The occurrence's ID and times identify what the user saw, but the request goes to "series"
    // and carries "series-1". Sending the instance's "occ-1" would be the wrong version for the
    // master.
    write = LastWrite();
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events/series?sendUpdates=all");
    EXPECT_EQ(connectorpeers::HeaderValues(write, "If-Match"), std::vector<std::string>{"\"series-1\""});

    // Brings back the series just deleted and the event "single", and starts the request log anew.
    SetUp();
    // A master without its rule is not the series expected: nothing is deleted.
    json state = fake->State();
    // The loop holds references into `state`, so the rule is removed from this local copy. The
    // fake learns of it through SetState() below.
    for (json& e : state["accounts"][Alice]["events"][Alice])
        if (e["id"] == "series")
            e.erase("recurrence");
    fake->SetState(state);
    EXPECT_EQ(ErrorOf([] {
                  GoogleDeleteEvent(AliceToken, Alice, "series_20260323T080000Z", "series", true, {}, {}, Connection());
              }),
              "Google did not return the expected recurring series.");
    // With the whole-series flag set, an empty series ID is refused, so the call cannot fall back
    // to deleting the one event.
    EXPECT_EQ(ErrorOf([] { GoogleDeleteEvent(AliceToken, Alice, "single", "", true, {}, {}, Connection()); }),
              "Refresh this recurring event before deleting the series.");
    fake->TouchAfterRead(Alice, "untitled");
    EXPECT_EQ(ErrorOf([] { GoogleDeleteEvent(AliceToken, Alice, "untitled", "", false, {}, {}, Connection()); }),
              "The event changed on Google. Refresh the calendar and try again.");
    // The error text alone would not prove that the event survived, so the stored status is
    // checked too.
    EXPECT_NE(StoredEvent(Alice, "untitled")["status"], "cancelled");
}

TEST_F(GoogleCalendarAPI, ChangesTheTimeOfAWholeSeries)
{
    // The caller describes the occurrence of 23 March as it was, 09:00 to 09:15, and gives new
    // times as minutes of the day, by default 10:00 to 10:30.
    const auto edit = [](const std::string& title, const std::string& zone, int32_t start = 10 * 60) {
        GoogleSaveSeriesEvent(AliceToken, Alice, "series_20260323T080000Z", "series", title,
                              EncodeLocalDateTime(2026, 3, 23, 9, 0, 0), EncodeLocalDateTime(2026, 3, 23, 9, 15, 0),
                              start, start + 30, zone, Connection());
    };
    // The zone is passed in lower case on purpose: it must match the master's zone regardless of
    // case, and the body must keep Google's spelling.
    edit("Standup", "europe/berlin");
    json write = LastWrite();
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events/series?sendUpdates=all");
    EXPECT_EQ(connectorpeers::HeaderValues(write, "If-Match"), std::vector<std::string>{"\"series-1\""});
    // The new time of day is applied to the master's own first date, 16 March, and not to the
    // edited occurrence's 23 March: 10:00 in Berlin becomes 09:00Z. Using the occurrence's date
    // would move the start of the series by a week.
    EXPECT_EQ(write["body"], R"({"summary":"Standup","start":{"dateTime":"2026-03-16T09:00:00Z","timeZone":"Europe/Berlin"},)"
                             R"("end":{"dateTime":"2026-03-16T09:30:00Z","timeZone":"Europe/Berlin"}})");

    // Restores the standard data, changes the master alone, and then tries the same edit. Calling
    // SetUp() first keeps the changes of one case out of the next. The instance stays as it was,
    // so a case can make the two differ.
    const auto master = [&](const json& changes) {
        SetUp();
        json state = fake->State();
        for (json& e : state["accounts"][Alice]["events"][Alice])
            if (e["id"] == "series")
                e.update(changes);
        fake->SetState(state);
        return ErrorOf([&] { edit("Standup", "Europe/Berlin"); });
    };
    // A second recurrence line, here an exception date, is enough for the refusal. Its 08:00Z time
    // is tied to the old start and would no longer match after a change.
    EXPECT_EQ(master({{"recurrence", json::array({"RRULE:FREQ=WEEKLY", "EXDATE:20260330T080000Z"})}}),
              "This series has a complex repeat pattern. Edit it in Google Calendar.");
    // BYHOUR fixes the hour within the rule itself, so a new start time would contradict it. The
    // lower-case text shows that the rule is searched without regard to case.
    EXPECT_EQ(master({{"recurrence", json::array({"rrule:freq=weekly;byhour=9"})}}),
              "This series has a time-specific repeat pattern. Edit it in Google Calendar.");
    EXPECT_EQ(master({{"start", {{"dateTime", "2026-03-16T09:00:00+01:00"}, {"timeZone", "America/New_York"}}}}),
              "This series uses a different time zone. Edit it in Google Calendar to preserve its schedule.");
    // The occurrence and the edit both say "Standup" while the master now says something else.
    // Writing the occurrence's title to the master would rename the whole series.
    EXPECT_EQ(master({{"summary", "Daily standup"}}),
              "This occurrence differs from the series. Choose an unchanged occurrence to edit the entire series.");
    EXPECT_EQ(master({{"end", {{"dateTime", "2026-03-17T09:15:00+01:00"}}}}),
              "Editing all-day or multi-day recurring series is not supported yet.");
    // Needed for the last check of this test as well: it empties the log, so a write made by
    // either of the next two calls would show up.
    SetUp();
    EXPECT_EQ(ErrorOf([&] { edit("Standup", ""); }), "The recurring series cannot be identified.");
    EXPECT_EQ(ErrorOf([&] {
                  GoogleSaveSeriesEvent(AliceToken, Alice, "series_20260323T080000Z", "series", "Standup",
                                        EncodeLocalDateTime(2026, 3, 23, 9, 5, 0), EncodeLocalDateTime(2026, 3, 23, 9, 15, 0),
                                        600, 630, "Europe/Berlin", Connection());
              }),
              "The occurrence changed on Google. Refresh the calendar and try again.");
    // A null value means that no write was found since SetUp(), so both refusals left Google's
    // data alone.
    EXPECT_TRUE(LastWrite().is_null());
}

TEST_F(GoogleCalendarAPI, MovesKeepTheEventsOwnTitle)
{
    const TDayNumber march10 = EncodeDayNumber(2026, 3, 10);
    const TDayNumber march11 = EncodeDayNumber(2026, 3, 11);
    // The arguments are the day, start and end last seen, then the new day and start. The new end
    // is not passed but follows from the old length: 600 to 660 is 60 minutes, so 14:00 becomes
    // 14:00 to 15:00, or 13:00Z to 14:00Z.
    GoogleMoveEvent(AliceToken, Alice, "single", march10, 600, 660, march11, 14 * 60, "", Connection());
    EXPECT_EQ(LastWrite()["body"], R"({"summary":"Planning","start":{"dateTime":"2026-03-11T13:00:00Z"},)"
                                   R"("end":{"dateTime":"2026-03-11T14:00:00Z"}})");
    EXPECT_EQ(connectorpeers::HeaderValues(LastWrite(), "If-Match"), std::vector<std::string>{"\"single-1\""});

    // An event without a title moves without one: no placeholder title is written to Google.
    GoogleMoveEvent(AliceToken, Alice, "untitled", march10, 9 * 60, 9 * 60 + 30, march11, 8 * 60, "", Connection());
    // The body has no "summary" member at all. An empty or placeholder text here would give the
    // event a title it never had.
    EXPECT_EQ(LastWrite()["body"], R"({"start":{"dateTime":"2026-03-11T07:00:00Z"},"end":{"dateTime":"2026-03-11T07:30:00Z"}})");
    const json untitled = StoredEvent(Alice, "untitled");
    EXPECT_FALSE(untitled.contains("summary"));
    EXPECT_EQ(untitled["start"]["dateTime"], "2026-03-11T07:00:00Z");

    // The times passed are the ones the view is assumed to show, and they must match the stored
    // event before it is moved. The target defaults to 10:00 on 11 March.
    const auto move = [&](const std::string& id, TDayNumber day, int32_t start, int32_t end, int32_t newStart = 600) {
        return ErrorOf([&] { GoogleMoveEvent(AliceToken, Alice, id, day, start, end, march11, newStart, "", Connection()); });
    };
    // A title that cannot be read is not replaced by a guess.
    EXPECT_EQ(move("oddtitle", march10, 14 * 60, 15 * 60), "Invalid Google event data.");
    // The number is still stored as it was, so the refusal came before any write.
    EXPECT_EQ(StoredEvent(Alice, "oddtitle")["summary"], 42);
    EXPECT_EQ(move("allday", EncodeDayNumber(2026, 3, 12), 0, 1440), "Moving all-day Google events is not supported yet.");
    // The first move in this test took "single" to 11 March, so a drag that still starts from 10
    // March no longer matches what Google has.
    EXPECT_EQ(move("single", march10, 600, 660), "The event changed on Google. Refresh the calendar and try again.");
    // The view shows a multi-day event's first day up to midnight; the drag does not match it.
    EXPECT_EQ(move("multiday", EncodeDayNumber(2026, 3, 13), 22 * 60, 1440),
              "The event changed on Google. Refresh the calendar and try again.");
    // Puts "single" back on 10 March, so the next two cases pass the check of the old times and
    // reach the later ones.
    SetUp();
    // The one-hour length is kept, so 23:30 (1410) would end at 1470, past the 1440 minutes of the
    // day, and the move is refused.
    EXPECT_EQ(move("single", march10, 600, 660, 23 * 60 + 30), "Enter a title and valid event times.");
    fake->TouchAfterRead(Alice, "single");
    // The old times match this time, so it is the outdated etag that stops the move. The stored
    // title shows that the other person's change was kept.
    EXPECT_EQ(move("single", march10, 600, 660), "The event changed on Google. Refresh the calendar and try again.");
    EXPECT_EQ(StoredEvent(Alice, "single")["summary"], "Planning (changed elsewhere)");
}

TEST_F(GoogleCalendarAPI, AnswersAnInvitation)
{
    // The answer is passed with a capital letter and sent as "tentative", so case is not
    // significant in the argument. The path below has no sendUpdates parameter.
    GoogleRespondToEvent(AliceToken, Alice, "single", "Tentative", "", Connection());
    const json write = LastWrite();
    EXPECT_EQ(write["method"], "PATCH");
    EXPECT_EQ(write["path"], "/calendar/v3/calendars/alice%40example.com/events/single");
    EXPECT_EQ(connectorpeers::HeaderValues(write, "If-Match"), std::vector<std::string>{"\"single-1\""});
    // The attendees go back whole, in Google's member order, only the own answer changed.
    EXPECT_EQ(write["body"], R"({"attendees":[{"email":"alice@example.com","responseStatus":"tentative","self":true},)"
                             R"({"comment":"kept as it is","displayName":"Bob","email":"Bob@Example.com","responseStatus":"accepted"}]})");

    const auto answer = [](const std::string& id, const std::string& response) {
        return ErrorOf([&] { GoogleRespondToEvent(AliceToken, Alice, id, response, "", Connection()); });
    };
    // An unknown answer is refused before even the token is requested, which is why the full log
    // is counted here and not just the calendar calls.
    const size_t before = Sent().size();
    EXPECT_EQ(answer("single", "MAYBE"), "Invalid invitation response.");
    EXPECT_EQ(Sent().size(), before);
    // This event has no attendees at all, and the client does not add the user as a new one. The
    // next case has "attendeesOmitted" set and is refused because writing back a partial list
    // would lose guests.
    EXPECT_EQ(answer("untitled", "accepted"), "Your Google account is not listed as a participant.");
    EXPECT_EQ(answer("omitted", "declined"), "Google did not return the complete participant list.");
    // The last write is still the first answer of this test, so neither refusal above changed
    // anything.
    EXPECT_EQ(LastWrite(), write);
    fake->TouchAfterRead(Alice, "single");
    // The upper-case answer is accepted as valid and gets as far as the write, where the changed
    // version stops it.
    EXPECT_EQ(answer("single", "DECLINED"), "The event changed on Google. Refresh the calendar and try again.");
}

} // namespace
