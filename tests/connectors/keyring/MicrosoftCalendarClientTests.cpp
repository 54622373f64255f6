// The Microsoft Graph client's reading side against the loopback fake of Graph and of the
// identity platform, with the refresh tokens in the real test keyring: the refresh-token grant
// and its rotation, the calendar list, the calendar view with its paging, the e-mail lookup, and
// how expired tokens, throttling and foreign paging addresses end.
#include "KeyringItems.h"
#include "MicrosoftFake.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uMicrosoftCalendarAPI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using connectorpeers::FormFields;
using connectorpeers::HeaderValues;
using connectorpeers::QueryFields;
using connectorpeers::TFakeMicrosoft;
using nlohmann::json;
using testsupport::ErrorOf;

namespace {

// Ids of this suite's own, different from those of the other keyring suites, so their items do not
// collide in the shared keyring.
const char* const WorkAccount = "{3E0D5C1A-0000-4000-8000-00000000A001}";
const char* const PersonalAccount = "{3E0D5C1A-0000-4000-8000-00000000A002}";
const char* const WorkUser = "6f1c0a2e-1111-4a5b-9c8d-7e6f5a4b3c2d";

// Graph's form for a time: seven fractional digits, no zone suffix on the text, and the zone in a
// field of its own.
json GraphTime(const std::string& utc)
{
    return {{"dateTime", utc + ".0000000"}, {"timeZone", "UTC"}};
}

// Leaves out isCancelled and isAllDay, so the parser also meets events without them; Config adds
// them where a case needs them.
json Event(const std::string& id, const std::string& subject, const std::string& start, const std::string& end)
{
    return {{"id", id}, {"subject", subject}, {"type", "singleInstance"}, {"start", GraphTime(start)},
            {"end", GraphTime(end)}, {"originalStartTimeZone", "W. Europe Standard Time"}};
}

json Config()
{
    // Falls inside the viewed week, so it takes a place in the pages, but the client has to drop
    // it from its result.
    json cancelled = Event("ev-cancelled", "Cancelled", "2026-03-03T09:00:00", "2026-03-03T10:00:00");
    cancelled["isCancelled"] = true;
    // The end is exclusive: midnight on 5 March closes an event that fills 4 March alone.
    json allDay = Event("ev-allday", "Offsite", "2026-03-04T00:00:00", "2026-03-05T00:00:00");
    allDay["isAllDay"] = true;
    allDay["originalStartTimeZone"] = "UTC";
    // Five of the six lie in the week the view test asks for; ev-later, on 20 April, shows that
    // the range is applied.
    const json events = json::array({
        Event("ev-1", "Standup", "2026-03-02T08:00:00", "2026-03-02T08:15:00"), cancelled, allDay,
        Event("ev-2", "Review", "2026-03-05T13:30:00", "2026-03-05T14:30:00"),
        Event("ev-3", "Retro", "2026-03-06T15:00:00", "2026-03-06T16:00:00"),
        Event("ev-later", "Later", "2026-04-20T15:00:00", "2026-04-20T16:00:00"),
    });
    // The calendar entries are the naming cases: a plain one whose id needs escaping in a path, a
    // shared one, one without edit rights, one with a blank name and one with no name.
    const json work = {
        {"tenant", "organizations"},
        {"user", {{"id", WorkUser}, {"mail", "ann@contoso.example"}, {"userPrincipalName", "ann@contoso.onmicrosoft.example"}}},
        {"refresh_tokens", {"rt-work"}},
        {"calendars",
         json::array({
             {{"id", "AAMkCal/1="}, {"name", "Calendar"}, {"canEdit", true}, {"isSharedWithMe", false}, {"events", events}},
             {{"id", "AAMkShared"}, {"name", "Team"}, {"canEdit", true}, {"isSharedWithMe", true}},
             {{"id", "AAMkHolidays"}, {"name", "Holidays"}, {"canEdit", false}},
             {{"id", "AAMkBlank"}, {"name", "   "}, {"canEdit", true}},
             {{"id", "AAMkUnnamed"}, {"canEdit", true}},
         })}};
    // The empty mail makes the e-mail lookup fall back, and Family is editable but shared, which a
    // personal account may only read.
    const json personal = {
        {"tenant", "consumers"},
        {"user", {{"id", "0001personal"}, {"mail", ""}, {"userPrincipalName", "bo@outlook.example"}}},
        {"refresh_tokens", {"rt-personal"}},
        {"calendars", json::array({{{"id", "AAMkP1"}, {"name", "Calendar"}, {"canEdit", true}},
                                   {{"id", "AAMkPShared"}, {"name", "Family"}, {"canEdit", true}, {"isSharedWithMe", true}}})}};
    // Pages of two force paging even on these short lists: five entries take three requests.
    return {{"page_size", 2}, {"accounts", json::array({work, personal})}};
}

// Midnight at the start of the day, on the local clock.
TLocalDateTime Day(int y, int m, int d)
{
    return EncodeLocalDateTime(y, m, d, 0, 0, 0);
}

// One fake serves the whole suite and its request log keeps growing, so the tests compare counts
// with a value taken beforehand instead of with fixed numbers.
class MicrosoftClient : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fake = new TFakeMicrosoft(Config()); }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    void SetUp() override
    {
        // Refreshing rotates the stored token, so the configured ones are put back before each
        // test.
        SaveCalendarPassword(WorkAccount, "rt-work");
        SaveCalendarPassword(PersonalAccount, "rt-personal");
        // The fake outlives a test, so switches an earlier test set are cleared here. Accounts are
        // not reset, which is why the e-mail test restores them itself.
        fake->Control("set", {{"rotate_refresh_tokens", true}, {"token_override", nullptr}, {"next_link_base", nullptr},
                              {"endless_paging", false}});
    }
    void TearDown() override
    {
        DeleteCalendarPassword(WorkAccount);
        DeleteCalendarPassword(PersonalAccount);
    }

    // Runs a real refresh grant against the fake, so each call adds a request under /common/ and,
    // while rotation is on, replaces the token in the keyring. It is static so that lambdas
    // without captures can call it.
    static std::string Token(const char* account = WorkAccount, bool work = true)
    {
        return MicrosoftAccessToken(account, work, fake->Connection());
    }
    // The fake lists the refresh tokens it handed out in order, so the last one belongs to the
    // latest grant.
    static std::string LastIssuedRefreshToken()
    {
        return fake->State().at("issued_refresh").back().get<std::string>();
    }

    static TFakeMicrosoft* fake;
    // Fixes the local zone for the expected times: in early March Berlin is one hour ahead of UTC.
    testsupport::ScopedTZ berlin{"Europe/Berlin"};
};
TFakeMicrosoft* MicrosoftClient::fake = nullptr;

TEST_F(MicrosoftClient, RefreshGrantStoresTheRotatedTokenBeforeReturning)
{
    const size_t before = fake->RequestsTo("/common/").size();
    const std::string access = Token();
    EXPECT_TRUE(access.starts_with("at-"));
    // The new refresh token is in the keyring already; the old one is kept nowhere.
    const std::string rotated = LastIssuedRefreshToken();
    EXPECT_EQ(LoadCalendarPassword(WorkAccount), rotated);
    // A single item shows that the rotated token replaced the old one instead of being added
    // beside it.
    EXPECT_EQ(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(WorkAccount)).size(), 1u);

    const auto requests = fake->RequestsTo("/common/");
    ASSERT_EQ(requests.size(), before + 1);
    const json& r = requests.back();
    EXPECT_EQ(r.at("method"), "POST");
    EXPECT_EQ(r.at("path"), "/common/oauth2/v2.0/token");
    EXPECT_EQ(HeaderValues(r, "Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    // The client identifies itself by client_id in the body; no client secret is sent in a header.
    EXPECT_TRUE(HeaderValues(r, "Authorization").empty());
    const std::string body = r.at("body");
    // Compared as raw text, so this also fixes the order of the fields and spaces written as %20
    // instead of a plus sign.
    EXPECT_EQ(body, "client_id=" + std::string(connectorpeers::FakeMicrosoftClientId) +
                        "&grant_type=refresh_token&refresh_token=rt-work&scope=openid%20offline_access%20User.Read%20"
                        "Calendars.ReadWrite%20Calendars.ReadWrite.Shared");

    // A reply without a new refresh token keeps the stored one.
    fake->Control("set", {{"rotate_refresh_tokens", false}});
    // This grant sends the rotated token from above, so it also shows that the stored token works.
    EXPECT_FALSE(Token().empty());
    EXPECT_EQ(LoadCalendarPassword(WorkAccount), rotated);
    // The personal scopes.
    Token(PersonalAccount, false);
    // A personal account asks for Calendars.Read.Shared where a work account asks for
    // Calendars.ReadWrite.Shared; that is why shared calendars are read-only for it.
    EXPECT_EQ(FormFields(fake->RequestsTo("/common/").back().at("body")).at("scope"),
              "openid offline_access User.Read Calendars.ReadWrite Calendars.Read.Shared");
}

// The sync thread may be refreshing while the user removes the account: the rotated token that
// arrives afterwards must not bring the removed secret back.
TEST_F(MicrosoftClient, ARotatedTokenOfARemovedAccountIsNotWrittenBack)
{
    const size_t before = fake->RequestsTo("/common/").size();
    // The fake keeps the token reply back until it is released, which opens a gap between the
    // client reading the old token and receiving the new one.
    fake->Control("hold-token");
    std::string access, error;
    std::thread refresh([&] {
        // An exception that left the thread function would end the whole test program, so its text
        // is carried out in error.
        try {
            access = Token();
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Once the count rises, the request has reached the fake and the client has already read the
    // old token. Deleting earlier could make the refresh fail for want of a token, which is a
    // different case.
    while (fake->RequestsTo("/common/").size() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DeleteCalendarPassword(WorkAccount); // the account's last calendar was removed
    fake->Control("release-token");
    // The thread writes access and error, so they may be read only after the join.
    refresh.join();
    // The refresh itself succeeds: the caller gets its access token, and just the write to the
    // keyring is left out.
    EXPECT_EQ(error, "");
    EXPECT_FALSE(access.empty());
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(WorkAccount)).empty());

    // The call that makes this work: it replaces an existing item and returns false, creating
    // nothing, when there is none.
    EXPECT_FALSE(ReplaceStoredCalendarPassword(WorkAccount, "rt-other"));
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(WorkAccount)).empty());
    EXPECT_TRUE(ReplaceStoredCalendarPassword(PersonalAccount, "rt-replaced"));
    EXPECT_EQ(LoadCalendarPassword(PersonalAccount), "rt-replaced");
    // A line break in the new secret is refused with the same message as for an app password.
    EXPECT_EQ(ErrorOf([] { ReplaceStoredCalendarPassword(PersonalAccount, "rt\nx"); }), "Enter a valid app password.");
}

TEST_F(MicrosoftClient, TokenFailuresNeverEchoTheReply)
{
    DeleteCalendarPassword(WorkAccount);
    EXPECT_EQ(ErrorOf([] { Token(); }), "The calendar password was not found in the Secret Service keyring.");

    // The fake does not know this token and answers invalid_grant. The word secret in it serves as
    // the marker searched for below.
    SaveCalendarPassword(WorkAccount, "rt-revoked-secret");
    const std::string revoked = ErrorOf([] { Token(); });
    EXPECT_EQ(revoked, "Microsoft returned HTTP 400 (invalid_grant).");

    // In order: a reply without an access token, one that is not JSON, JSON that is not an object,
    // and an error whose code contains spaces. That last code is left out of the message, while
    // the plain invalid_grant above is shown.
    const std::pair<json, std::string> replies[] = {
        {{{"status", 200}, {"body", R"({"token_type":"Bearer","refresh_token":"rt-x"})"}},
         "Microsoft did not return a calendar access token."},
        {{{"status", 200}, {"body", "<html>at-secret-token rt-secret</html>"}}, "Microsoft returned invalid calendar data."},
        {{{"status", 200}, {"body", R"(["at-secret-token"])"}}, "Microsoft returned invalid calendar data."},
        {{{"status", 400}, {"body", R"({"error":"invalid grant with rt-secret","error_description":"rt-secret"})"}},
         "Microsoft returned HTTP 400."},
    };
    for (const auto& [reply, sentence] : replies) {
        fake->Control("set", {{"token_override", reply}});
        const std::string message = ErrorOf([] { Token(); });
        EXPECT_EQ(message, sentence) << reply.dump();
        // The last three bodies contain the word secret, so a message that quoted the reply would
        // fail here.
        EXPECT_EQ(message.find("secret"), std::string::npos);
    }
    // A refused reply stores nothing.
    EXPECT_EQ(LoadCalendarPassword(WorkAccount), "rt-revoked-secret");
}

TEST_F(MicrosoftClient, CalendarListOfBothAccountKinds)
{
    const std::string token = Token();
    const size_t before = fake->RequestsTo("/v1.0/me/calendars").size();
    std::string accountId;
    const TNewRemoteCalendars calendars = MicrosoftListCalendars(token, true, accountId, fake->Connection());
    EXPECT_EQ(accountId, WorkUser);
    // Five calendars in pages of two: three requests along the paging links.
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars").size(), before + 3);
    ASSERT_EQ(calendars.size(), 5u);
    // A calendar without edit rights gets a suffix, and a blank or absent name is replaced by a
    // general one.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"AAMkCal/1=", "Calendar"}, {"AAMkShared", "Team"}, {"AAMkHolidays", "Holidays (read-only)"},
        {"AAMkBlank", "Microsoft Calendar"}, {"AAMkUnnamed", "Microsoft Calendar"}};
    for (size_t i = 0; i < calendars.size(); ++i) {
        EXPECT_EQ(calendars[i].URL, expected[i].first);
        EXPECT_EQ(calendars[i].Name, expected[i].second);
        // Asserted because the next line skips the seven characters of the prefix; substr would
        // throw on a shorter id.
        ASSERT_TRUE(calendars[i].Id.starts_with("mswork-"));
        EXPECT_TRUE(IsBracedGuid(calendars[i].Id.substr(7)));
        EXPECT_EQ(calendars[i].InvitationSupport, isUnknown);
        // The same two values the registration tests give their listed calendars.
        EXPECT_EQ(calendars[i].CalDAVProvider, ckLegacy);
    }
    EXPECT_NE(calendars[0].Id, calendars[1].Id);
    // The question mark in the prefix keeps the requests for /v1.0/me/calendars out of the result.
    const auto first = fake->RequestsTo("/v1.0/me?");
    EXPECT_EQ(first.back().at("path"), "/v1.0/me?$select=id");

    // A calendar shared with a personal account is read-only for it.
    const TNewRemoteCalendars personal = MicrosoftListCalendars(Token(PersonalAccount, false), false, accountId,
                                                                fake->Connection());
    EXPECT_EQ(accountId, "0001personal");
    ASSERT_EQ(personal.size(), 2u);
    EXPECT_TRUE(personal[0].Id.starts_with("mspersonal-"));
    EXPECT_EQ(personal[0].Name, "Calendar");
    // Family has canEdit set, so the suffix comes from isSharedWithMe together with the personal
    // account.
    EXPECT_EQ(personal[1].Name, "Family (read-only)");
}

TEST_F(MicrosoftClient, CalendarViewFollowsThePagingLinksInUTC)
{
    const std::string token = Token();
    // The slash at the end counts requests below a single calendar and leaves out those for the
    // calendar list.
    const size_t before = fake->RequestsTo("/v1.0/me/calendars/").size();
    const TCalendarOccurrences events =
        MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 7), fake->Connection());
    const auto requests = fake->RequestsTo("/v1.0/me/calendars/");
    // Five instances in range (the cancelled one among them) in pages of two.
    ASSERT_EQ(requests.size(), before + 3);
    const json& first = requests[before];
    // The slash and equals sign of the calendar id are escaped; left as they are, the slash would
    // split the path in two.
    EXPECT_TRUE(first.at("path").get<std::string>().starts_with(
        "/v1.0/me/calendars/AAMkCal%2F1%3D/calendarView?startDateTime=2026-03-01T00%3A00%3A00Z&endDateTime="))
        << first.at("path");
    const auto query = QueryFields(first.at("path"));
    // The range asked for is 2 to 7 March, and a day is added on both sides. Local midnight on 2
    // March is 23:00 UTC on 1 March, so bounds taken straight from the local dates would miss the
    // first hour.
    EXPECT_EQ(query.at("startDateTime"), "2026-03-01T00:00:00Z");
    EXPECT_EQ(query.at("endDateTime"), "2026-03-08T00:00:00Z");
    // The client asks for 100 a page, but the fake sends two, so the number of pages has to come
    // from the links and not from $top.
    EXPECT_EQ(query.at("$top"), "100");
    for (size_t i = before; i < requests.size(); ++i) {
        // No time-zone preference: Graph answers in UTC.
        EXPECT_TRUE(HeaderValues(requests[i], "Prefer").empty());
        EXPECT_EQ(HeaderValues(requests[i], "Authorization"), std::vector<std::string>{"Bearer " + token});
    }
    // Two pages of two came before it, so the last link skips four events.
    EXPECT_NE(requests.back().at("path").get<std::string>().find("$skiptoken=4"), std::string::npos);

    // Five instances were read and the cancelled one was dropped.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Title, "Standup");
    // 08:00 UTC becomes 09:00 in Berlin.
    EXPECT_EQ(events[0].StartLocal, EncodeLocalDateTime(2026, 3, 2, 9, 0, 0));
    EXPECT_EQ(events[0].EndLocal, EncodeLocalDateTime(2026, 3, 2, 9, 15, 0));
    EXPECT_EQ(events[1].Title, "Offsite");
    EXPECT_TRUE(events[1].AllDay);
    // An all-day event keeps its date: it is not shifted to 01:00 as a timed event at midnight UTC
    // would be.
    EXPECT_EQ(events[1].StartLocal, Day(2026, 3, 4));
    EXPECT_EQ(events[1].EndLocal, Day(2026, 3, 5));
    // The event's Graph id is what later writes address it by.
    EXPECT_EQ(events[2].ResourceURL, "ev-2");
    EXPECT_EQ(events[2].StartLocal, EncodeLocalDateTime(2026, 3, 5, 14, 30, 0));
    EXPECT_EQ(events[3].Title, "Retro");
}

TEST_F(MicrosoftClient, ForeignPagingAddressesAndEndlessPagingFail)
{
    const std::string token = Token();
    // The host begins with Graph's real name, so comparing just the start of the address would
    // accept it.
    fake->Control("set", {{"next_link_base", "https://graph.microsoft.com.evil.example/v1.0/"}});
    size_t before = fake->RequestsTo("/v1.0/me/calendars/").size();
    EXPECT_EQ(ErrorOf([&] { MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 7), fake->Connection()); }),
              "Invalid Microsoft service address.");
    // Only the first page was asked for: the token never left for the other address.
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars/").size(), before + 1);

    fake->Control("set", {{"next_link_base", nullptr}, {"endless_paging", true}});
    std::string accountId;
    before = fake->RequestsTo("/v1.0/me/calendars").size();
    EXPECT_EQ(ErrorOf([&] { MicrosoftListCalendars(token, true, accountId, fake->Connection()); }),
              "Microsoft returned too many calendar pages.");
    // A server that hands out a next link each time is cut off after 100 pages, instead of keeping
    // the call running for good.
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars").size(), before + 100);
}

TEST_F(MicrosoftClient, ExpiredTokensAndThrottlingEndTheCallWithoutRetrying)
{
    std::string token = Token();
    // The access token held above is refused from here on, though the client still holds it.
    fake->Control("expire-access-tokens");
    EXPECT_EQ(ErrorOf([&] { MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 3), fake->Connection()); }),
              "Microsoft returned HTTP 401 (InvalidAuthenticationToken).");
    // The next operation takes a fresh token, rotating the refresh token again, and reads.
    const std::string stored = LoadCalendarPassword(WorkAccount);
    token = Token();
    // Reading never refreshes by itself; the caller does it by asking for a new access token, and
    // that rotates the stored one.
    EXPECT_NE(LoadCalendarPassword(WorkAccount), stored);
    // Standup on 2 March is left; the event on 3 March is cancelled.
    EXPECT_EQ(MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 3), fake->Connection()).size(), 1u);

    // One request is refused, and the next is served normally, so a silent retry would succeed and
    // hide the 429.
    fake->Control("throttle", {{"path_prefix", "/v1.0/me/calendars/"}, {"count", 1}, {"retry_after", 30}});
    const size_t before = fake->RequestsTo("/v1.0/me/calendars/").size();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 3), fake->Connection()); }),
              "Microsoft returned HTTP 429 (TooManyRequests).");
    // Nothing waited for the 30 seconds Retry-After names, and nothing was asked again.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(fake->RequestsTo("/v1.0/me/calendars/").size(), before + 1);
    EXPECT_EQ(MicrosoftListEvents(token, "AAMkCal/1=", Day(2026, 3, 2), Day(2026, 3, 3), fake->Connection()).size(), 1u);
}

TEST_F(MicrosoftClient, FiftyThousandEventsPassAndOneMoreFails)
{
    // Forty seconds each from 1 March 2026 00:00 UTC, and a cancelled one among them that does not
    // count. Graph keeps to $top=100, so its 500 pages hold 50,000 at most; this server sends larger
    // pages.
    json events = json::array();
    // The bound is inclusive: 50,001 events are made, and with the cancelled one left out 50,000
    // count.
    for (int i = 0; i <= 50000; ++i) {
        // 50,001 steps of 40 seconds are a little over 23 days, so the last event ends on 24
        // March, inside the range viewed below.
        const int64_t start = 1772323200 + int64_t(i) * 40;
        json e = {{"id", "big-" + std::to_string(i)}, {"subject", "Tick"},
                  {"start", GraphTime(FormatLocalDateTimeText(UTCDateTimeOfUnix(start)))},
                  {"end", GraphTime(FormatLocalDateTimeText(UTCDateTimeOfUnix(start + 40)))}};
        if (i == 25000)
            e["isCancelled"] = true;
        events.push_back(std::move(e));
    }
    json config = Config();
    config["page_size"] = 100000;
    // The fake is told to disregard $top as well; otherwise it would cut its pages to 100 events.
    config["ignore_top"] = true;
    config["accounts"][0]["calendars"] = json::array({{{"id", "AAMkBig"}, {"canEdit", true}, {"events", events}}});
    // A server of its own, so the shared one keeps its small calendars. The access token has to
    // come from this server too.
    TFakeMicrosoft big(config);
    const TMicrosoftConnection connection = big.Connection();
    const std::string token = MicrosoftAccessToken(WorkAccount, true, connection);
    // Exactly at the limit still passes, so the check has to refuse on more than the maximum and
    // not on reaching it.
    EXPECT_EQ(MicrosoftListEvents(token, "AAMkBig", Day(2026, 3, 1), Day(2026, 3, 31), connection).size(),
              MaxMicrosoftEvents);
    // Falls inside the viewed range and is not cancelled, so the count becomes 50,001.
    big.Control("add-events", {{"calendar", "AAMkBig"},
                               {"events", json::array({Event("big-more", "More", "2026-03-20T10:00:00",
                                                             "2026-03-20T11:00:00")})}});
    EXPECT_EQ(ErrorOf([&] { MicrosoftListEvents(token, "AAMkBig", Day(2026, 3, 1), Day(2026, 3, 31), connection); }),
              "Microsoft returned too many events.");
}

TEST_F(MicrosoftClient, AccountEmailLookup)
{
    const std::string work = Token();
    EXPECT_EQ(MicrosoftAccountEmail(work, WorkUser, fake->Connection()), "ann@contoso.example");
    EXPECT_EQ(fake->RequestsTo("/v1.0/me?").back().at("path"), "/v1.0/me?$select=id,mail,userPrincipalName");
    // The user id is compared without regard to case.
    std::string upper = WorkUser;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(MicrosoftAccountEmail(work, upper, fake->Connection()), "ann@contoso.example");
    // A token that belongs to another user gives an empty address, not an error.
    EXPECT_EQ(MicrosoftAccountEmail(work, "someone-else", fake->Connection()), "");
    const size_t before = fake->Requests().size();
    EXPECT_EQ(MicrosoftAccountEmail(work, "  ", fake->Connection()), "");
    // A blank user id is answered without a request.
    EXPECT_EQ(fake->Requests().size(), before);
    // An empty "mail" falls back to the user principal name.
    EXPECT_EQ(MicrosoftAccountEmail(Token(PersonalAccount, false), "0001PERSONAL", fake->Connection()),
              "bo@outlook.example");

    json accounts = fake->State().at("config").at("accounts");
    // Two addresses in one field are not accepted as an address. The result is empty even though a
    // user principal name is present: the fallback covers an empty mail, not an unusable one.
    accounts[0]["user"]["mail"] = "a@contoso.example, b@contoso.example";
    fake->Control("set", {{"accounts", accounts}});
    EXPECT_EQ(MicrosoftAccountEmail(work, WorkUser, fake->Connection()), "");
    accounts[0]["user"]["mail"] = "ann@contoso.example";
    // SetUp does not reset the accounts, so tests that run later on this fake would otherwise see
    // the changed address.
    fake->Control("set", {{"accounts", accounts}});
}

} // namespace
