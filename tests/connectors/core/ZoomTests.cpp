// Zoom requests and meetings against the loopback Zoom fake (and the scripted HTTPS fake for
// replies Zoom would not give on request): the address rules, the error sentences, the token
// refresh with rotation, the UTC start text and the meeting creation with its join-link check.
#include "IcalTestSupport.h"
#include "ZoomFake.h"
#include "uLumivaneError.h"
#include "uZoomAPI.h"

#include <gtest/gtest.h>

#include <atomic>

using connectorpeers::HeaderValues;
using connectorpeers::TFakeHTTPS;
using connectorpeers::TZoomFake;
using connectorpeers::ZoomTestClientId;
using icaltest::Day;
using icaltest::ErrorOf;
using icaltest::ScopedTZ;
using nlohmann::json;

namespace {

// Turns one request into a single string so a table can compare successes and refusals alike:
// "ok:" plus the result, or the text of the ELumivaneError. An exception of another type is not
// caught and fails the calling test. Without a service argument the request goes by ZoomService()
// and not by a fake, so cases that leave it out should expect a refusal.
std::string Outcome(const std::string& method, const std::string& url, const std::string& bearer = "",
                    const std::string& etag = "", const TProviderService& service = ZoomService())
{
    try {
        return "ok:" + ZoomHTTPRequest(method, url, "", bearer, etag, "", service);
    } catch (const ELumivaneError& e) {
        return e.what();
    }
}

// A fake that knows one refresh token, "R1", of the test client.
json WithRefreshToken(json config = json::object())
{
    // Sets only this key and keeps the rest of the config, so a test can add switches such as
    // "rate_limited" or "overrides". nlohmann reads the nested braces as the object {"R1": client
    // id}, because the inner pair starts with a string.
    config["refresh_tokens"] = {{"R1", ZoomTestClientId}};
    return config;
}

// An access token for the fake's meeting API, through a refresh of "R1".
std::string AccessToken(const TZoomFake& fake)
{
    // The rotated token is dropped here although the refresh uses up "R1", so call this once per
    // fake: a second refresh with "R1" is answered with HTTP 400.
    std::string rotated;
    return ZoomRefreshAccessToken(ZoomTestClientId, "R1", rotated, fake.Service());
}

TEST(ZoomRequests, AddressesAndRefusalsBeforeConnecting)
{
    EXPECT_EQ(ZoomTokenEndpoint(), "https://zoom.us/oauth/token");
    EXPECT_EQ(ZoomAPIEndpoint(), "https://api.zoom.us/v2/");
    const std::string api = ZoomAPIEndpoint();
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {ZoomTokenEndpoint() + "?grant_type=x", "", "", "Invalid Zoom service address."},
        {ZoomTokenEndpoint() + "s", "", "", "Invalid Zoom service address."},
        {"https://api.zoom.us/v2", "", "", "Invalid Zoom service address."},
        {"https://api.zoom.us/v1/users/me/meetings", "", "", "Invalid Zoom service address."},
        {"https://api.zoom.us.evil.example/v2/users", "", "", "Invalid Zoom service address."},
        {api + "users/me/meetings\r\nX-Evil: 1", "", "", "Invalid Zoom request."},
        {api + "users/me/meetings", "token\n", "", "Invalid Zoom request."},
        {api + "users/me/meetings", "token", "\"v\"\r", "Invalid Zoom request."},
    };
    for (const auto& [url, bearer, etag, sentence] : cases)
        EXPECT_EQ(Outcome("POST", url, bearer, etag), sentence) << url;
}

// Replies that carry an error code, and those whose text must never reach a sentence.
TEST(ZoomRequests, ErrorSentencesShowOnlyTheStatusAndASafeCode)
{
    // Replies are chosen by path. The headers are built with json::array on both levels, because a
    // plain brace list of string pairs would become a JSON object instead of a list of name and
    // value pairs.
    TFakeHTTPS fake(json::array({
        {{"path", "/v2/changed"}, {"status", 412}, {"body", R"({"error":{"status":"FAILED_PRECONDITION"}})"}},
        {{"path", "/v2/precondition"}, {"status", 412}, {"body", ""}},
        {{"path", "/v2/reason"},
         {"status", 400},
         {"body", R"({"reason":"Invalid authorization code eyJsecret","error":"invalid_request"})"}},
        {{"path", "/v2/numeric"}, {"status", 404}, {"body", R"({"code":3001,"message":"Meeting eyJsecret"})"}},
        {{"path", "/v2/moved"}, {"status", 302}, {"headers", json::array({json::array({"Location", "/v2/x"})})}},
        {{"path", "/v2/html"}, {"status", 500}, {"body", "<html>eyJsecret</html>"}},
        {{"path", "/v2/stall"}, {"status", 200}, {"body", "{}"}, {"stall", 5}},
    }));
    // Both addresses point at the fake, so the address check accepts its URLs. With the default
    // service the same URLs would be refused before a connection is made.
    const TProviderService service{fake.URL("/oauth/token"), fake.URL("/v2/"), connectorpeers::TestTransport()};
    // A code is shown when it is a plain word in "error" or in "error.status". The number 3001 is
    // left out, and so are the texts in "reason" and "message" and a body that is not JSON. The
    // marker eyJsecret stands in those places, so an exact match proves it was not quoted. The 302
    // appears as it came, which shows that the redirect is not followed.
    const std::pair<std::string, std::string> cases[] = {
        {"changed", "Zoom returned HTTP 412 (FAILED_PRECONDITION)."},
        {"precondition", "Zoom returned HTTP 412."},
        {"reason", "Zoom returned HTTP 400 (invalid_request)."},
        {"numeric", "Zoom returned HTTP 404."},
        {"moved", "Zoom returned HTTP 302."},
        {"html", "Zoom returned HTTP 500."},
    };
    for (const auto& [path, sentence] : cases)
        EXPECT_EQ(Outcome("GET", fake.URL("/v2/" + path), "", "", service), sentence) << path;
    // Stops the test here if nothing arrived, since front() on an empty list is undefined.
    ASSERT_FALSE(fake.Requests().empty());
    EXPECT_EQ(HeaderValues(fake.Requests().front(), "User-Agent"), std::vector<std::string>{"Lumivane/ZoomCalendar"});

    // A stop request made by the caller ends a request to a server that would answer late.
    std::atomic<bool> stop{true};
    // Works on a copy so that the flag does not affect the service used above. The transport keeps
    // only a pointer, so the flag has to outlive the request. It is already set when the request
    // starts, and the stop is reported with the same sentence as a failed connection.
    TProviderService stopped = service;
    stopped.Transport.Stop = &stop;
    EXPECT_EQ(Outcome("GET", fake.URL("/v2/stall"), "", "", stopped),
              "Could not securely connect to Zoom. Check your network connection.");
}

TEST(ZoomRequests, ReadZoomObjectNeverQuotesTheReply)
{
    EXPECT_EQ(ReadZoomObject(R"({"id":1})").at("id"), 1);
    // The rows are valid JSON that is no object, an object cut short, plain text, nothing at all,
    // and an object that is too large. The last is well-formed, with 8 + 1048576 + 2 = 1048586
    // bytes, so only its size can be the reason for the refusal.
    const std::pair<std::string, std::string> cases[] = {
        {R"(["access_token"])", "Zoom returned invalid data."},
        {R"({"access_token":"eyJsecret")", "Zoom returned invalid data."},
        {"eyJsecret", "Zoom returned invalid data."},
        {"", "Zoom returned invalid data."},
        {"{\"pad\":\"" + std::string(1048576, 'x') + "\"}", "Zoom returned an unexpectedly large response."},
    };
    // The label is cut to 40 characters, otherwise a failure of the last row would print more than
    // a megabyte.
    for (const auto& [text, sentence] : cases)
        EXPECT_EQ(ErrorOf([&] { ReadZoomObject(text); }), sentence) << text.substr(0, 40);
    // Exactly 1 MiB is still read.
    const std::string limit = "{\"p\":\"" + std::string(1048576 - 8, 'x') + "\"}";
    // The frame takes 6 bytes in front and 2 behind, so the filler is 1048576 - 8 = 1048568 bytes.
    // Checking the sum keeps the text on the limit if the frame is edited.
    ASSERT_EQ(limit.size(), 1048576u);
    EXPECT_TRUE(ReadZoomObject(limit).is_object());
}

TEST(ZoomRefresh, RotatesTheRefreshTokenAndSendsNoSecret)
{
    TZoomFake fake(WithRefreshToken());
    // A value that is neither empty nor valid shows that the call overwrites the output parameter.
    std::string rotated = "stale";
    const std::string access = ZoomRefreshAccessToken(ZoomTestClientId, "R1", rotated, fake.Service());
    const auto requests = fake.RequestsTo("/oauth/token");
    ASSERT_EQ(requests.size(), 1u);
    // The expected tokens are read from the reply the fake recorded, so the test does not depend
    // on how the fake makes them up.
    const json reply = json::parse(requests[0].at("reply").get<std::string>());
    EXPECT_EQ(access, reply.at("access_token"));
    EXPECT_EQ(rotated, reply.at("refresh_token"));
    EXPECT_NE(rotated, "R1");
    // Comparing the whole body proves that no further field, such as a client secret, is sent. The
    // check for an absent Authorization header below covers the other place where one could
    // travel.
    EXPECT_EQ(requests[0].at("body"), std::string("grant_type=refresh_token&client_id=") + ZoomTestClientId +
                                          "&refresh_token=R1");
    EXPECT_EQ(HeaderValues(requests[0], "Content-Type"),
              std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_TRUE(HeaderValues(requests[0], "Authorization").empty());

    // The old token is dead; the new one works once.
    std::string again;
    EXPECT_EQ(ErrorOf([&] { ZoomRefreshAccessToken(ZoomTestClientId, "R1", again, fake.Service()); }),
              "Zoom returned HTTP 400 (invalid_request).");
    // A failed refresh leaves no token in the output, so a caller cannot take one from it by
    // mistake.
    EXPECT_TRUE(again.empty());
    EXPECT_FALSE(ZoomRefreshAccessToken(ZoomTestClientId, rotated, again, fake.Service()).empty());
    EXPECT_NE(again, rotated);
}

TEST(ZoomRefresh, RefusalsAndMissingCredentials)
{
    // This fake answers a refresh with an access token but no new refresh token, which the last
    // call of the test needs.
    TZoomFake fake(WithRefreshToken(json{{"omit_refresh_token", true}}));
    std::string rotated = "stale";
    EXPECT_EQ(ErrorOf([&] { ZoomRefreshAccessToken("", "R1", rotated, fake.Service()); }),
              "Connect your Zoom account again.");
    EXPECT_EQ(ErrorOf([&] { ZoomRefreshAccessToken(ZoomTestClientId, "", rotated, fake.Service()); }),
              "Connect your Zoom account again.");
    // Both calls above were refused for an empty client id or refresh token without sending
    // anything, so "R1" is still unused for the next call.
    EXPECT_TRUE(fake.Requests().empty());
    // An access token without a new refresh token is refused: the caller stores nothing.
    EXPECT_EQ(ErrorOf([&] { ZoomRefreshAccessToken(ZoomTestClientId, "R1", rotated, fake.Service()); }),
              "Zoom did not return updated credentials.");
    // The variable began as "stale". It is empty after the refusals, so no outdated token can be
    // saved as the new one.
    EXPECT_TRUE(rotated.empty());
}

TEST(ZoomMeetingTimes, UTCStartInBerlin)
{
    // Berlin is one hour ahead of UTC in winter and two in summer, and the expected texts below
    // rest on that.
    ScopedTZ berlin("Europe/Berlin");
    // The start is given in minutes after local midnight: 14 * 60 = 840 is 14:00, less one hour
    // 13:00 UTC. In July 545 is 09:05, less two hours 07:05. Local midnight on 1 March falls on
    // the previous UTC day, 28 February.
    EXPECT_EQ(UTCStart(Day(2025, 3, 1), 14 * 60), "2025-03-01T13:00:00Z");
    EXPECT_EQ(UTCStart(Day(2025, 7, 1), 9 * 60 + 5), "2025-07-01T07:05:00Z");
    EXPECT_EQ(UTCStart(Day(2025, 3, 1), 0), "2025-02-28T23:00:00Z");
    // On this day the clock jumps from 02:00 to 03:00 at 01:00 UTC. 03:00 is the first minute
    // after the gap and maps to 01:00 UTC, while 02:30 lies inside it and is refused.
    EXPECT_EQ(UTCStart(Day(2025, 3, 30), 3 * 60), "2025-03-30T01:00:00Z");
    EXPECT_EQ(ErrorOf([] { UTCStart(Day(2025, 3, 30), 2 * 60 + 30); }),
              "That local time does not exist. Choose another time.");
    // A start has to lie between 0 and 1439. The value 1440 is refused here although a meeting may
    // end at that minute.
    EXPECT_EQ(ErrorOf([] { UTCStart(Day(2025, 3, 1), 1440); }), "Invalid meeting time.");
    EXPECT_EQ(ErrorOf([] { UTCStart(Day(2025, 3, 1), -1); }), "Invalid meeting time.");
}

TEST(ZoomMeetings, CreatesAScheduledMeetingForTheEvent)
{
    ScopedTZ berlin("Europe/Berlin");
    TZoomFake fake(WithRefreshToken());
    const std::string access = AccessToken(fake);
    // 23:00 to the next midnight: the end minute 1440 is a valid end.
    const TZoomMeeting meeting = ZoomCreateMeeting(access, "Café \"sync\"", Day(2025, 3, 1), 23 * 60, 1440,
                                                   fake.Service());
    EXPECT_EQ(meeting.Id, "85746065432");
    // rfind with position 0 tests for a prefix only. The password after "pwd=" is left open.
    EXPECT_EQ(meeting.JoinURL.rfind("https://us02web.zoom.us/j/85746065432?pwd=", 0), 0u) << meeting.JoinURL;

    const auto requests = fake.RequestsTo("/v2/users/me/meetings");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at("method"), "POST");
    // 23:00 in Berlin is 22:00 UTC, and the duration is 1440 - 1380 = 60 minutes. The quotes in
    // the title are escaped and the é stays as UTF-8. The text is compared as a whole, so the
    // order of the fields counts too.
    EXPECT_EQ(requests[0].at("body"),
              R"({"topic":"Café \"sync\"","type":2,"start_time":"2025-03-01T22:00:00Z","duration":60})");
    EXPECT_EQ(HeaderValues(requests[0], "Content-Type"), std::vector<std::string>{"application/json"});
    EXPECT_EQ(HeaderValues(requests[0], "Authorization"), std::vector<std::string>{"Bearer " + access});
}

TEST(ZoomMeetings, RefusesInvalidDetailsBeforeAnyRequest)
{
    // The zone matters for the row that starts at minute 150: 02:30 on 30 March 2025 does not
    // exist in Berlin.
    ScopedTZ berlin("Europe/Berlin");
    // The end has to be later than the start and at most 1440, which refuses 660-660, 700-660,
    // 1380-1441 and 1440-1440. The range from -10 to 60 passes that rule and is stopped by the
    // start time check, hence its other sentence. A title of blanks only and one that is not valid
    // UTF-8 are refused as details.
    const std::tuple<std::string, std::string, int, int, std::string> cases[] = {
        {"tok", "  \t", 600, 660, "Enter valid meeting details."},
        {"", "Planning", 600, 660, "Enter valid meeting details."},
        {"tok", "Planning", 660, 660, "Enter valid meeting details."},
        {"tok", "Planning", 700, 660, "Enter valid meeting details."},
        {"tok", "Planning", 1380, 1441, "Enter valid meeting details."},
        {"tok", "Planning", 1440, 1440, "Enter valid meeting details."},
        {"tok", "Planning", -10, 60, "Invalid meeting time."},
        {"tok", "Planning", 150, 200, "That local time does not exist. Choose another time."},
        {"tok", "Bad \xff title", 600, 660, "Enter valid meeting details."},
    };
    // A fake without any scripted reply is enough, because it only has to record whether a request
    // arrived.
    TFakeHTTPS fake(json::array());
    const TProviderService service{fake.URL("/oauth/token"), fake.URL("/v2/"), connectorpeers::TestTransport()};
    for (const auto& [token, title, start, end, sentence] : cases)
        EXPECT_EQ(ErrorOf([&] { ZoomCreateMeeting(token, title, Day(2025, 3, 30), start, end, service); }), sentence)
            << title << " " << start << "-" << end;
    EXPECT_TRUE(fake.Requests().empty());
}

TEST(ZoomMeetings, ZoomErrors)
{
    TZoomFake fake(WithRefreshToken());
    // This token was not issued by the fake, so the API answers 401. The body holds no code, and
    // the sentence ends after the status.
    EXPECT_EQ(ErrorOf([&] { ZoomCreateMeeting("eyJnot.a.token", "Planning", Day(2025, 3, 3), 600, 660, fake.Service()); }),
              "Zoom returned HTTP 401.");
    TZoomFake limited(WithRefreshToken(json{{"rate_limited", true}}));
    // The refresh still has to work on the limited fake: this call stands outside ErrorOf, so an
    // exception here would fail the test.
    const std::string access = AccessToken(limited);
    EXPECT_EQ(ErrorOf([&] { ZoomCreateMeeting(access, "Planning", Day(2025, 3, 3), 600, 660, limited.Service()); }),
              "Zoom returned HTTP 429.");
}

// Replies of a meeting creation: the id as text and the join link's check.
TEST(ZoomMeetings, MeetingReplies)
{
    const std::string invalidLink =
        "Zoom created a meeting but returned an invalid join link. Check your Zoom account before retrying.";
    // An id may be text or a number and is returned as text. 18446744073709551615 is the largest
    // unsigned 64-bit value and -5 needs a signed type, so both kinds of integer are covered. The
    // link keeps its spelling, including capitals in the host. A missing or empty id gives the
    // same sentence as a bad link, since the meeting may exist at Zoom by then.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"id":"8574606543x","join_url":"https://zoom.us/j/1"})", "ok:8574606543x https://zoom.us/j/1"},
        {R"({"id":18446744073709551615,"join_url":"https://ZOOMGOV.com/j/1"})",
         "ok:18446744073709551615 https://ZOOMGOV.com/j/1"},
        {R"({"id":-5,"join_url":"https://zoom.us/j/1"})", "ok:-5 https://zoom.us/j/1"},
        {R"({"join_url":"https://zoom.us/j/1"})", invalidLink},
        {R"({"id":"","join_url":"https://zoom.us/j/1"})", invalidLink},
        {R"({"id":1,"join_url":"http://zoom.us/j/1"})", invalidLink},
        {R"({"id":1,"join_url":["https://zoom.us/j/1"]})", invalidLink},
        {R"({"id":1})", invalidLink},
        {R"([{"id":1}])", "Zoom returned invalid data."},
    };
    for (const auto& [body, outcome] : cases) {
        // The override replaces only the reply to the creation, so the refresh before it works as
        // usual. Each row gets a new fake because AccessToken uses up "R1".
        TZoomFake fake(WithRefreshToken(json{{"overrides", {{"POST /v2/users/me/meetings", {{"status", 201}, {"body", body}}}}}}));
        const std::string access = AccessToken(fake);
        std::string got;
        // The refresh stays outside the try block, so its failure is not mistaken for the outcome
        // of the creation.
        try {
            const TZoomMeeting m = ZoomCreateMeeting(access, "Planning", Day(2025, 3, 3), 600, 660, fake.Service());
            got = "ok:" + m.Id + " " + m.JoinURL;
        } catch (const ELumivaneError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, outcome) << body;
    }
}

TEST(ZoomMeetings, JoinLinkCheck)
{
    // Accepted are https links, in any letter case, to zoom.us, zoomgov.com or a name below them,
    // also with port 443. The dot in front of the domain decides: "us02web.zoom.us" passes,
    // "evilzoom.us" lacks the dot, and ".zoom.us" has nothing before it. User names and passwords,
    // other schemes, missing slashes, blanks and line breaks are refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://zoom.us/j/85746065432?pwd=abc", true},
        {"https://us02web.zoom.us/j/85746065432", true},
        {"HTTPS://Us02Web.Zoom.US/j/1", true},
        {"https://zoomgov.com/j/1", true},
        {"https://agency.zoomgov.com:443/j/1", true},
        {"http://zoom.us/j/1", false},
        {"https://user@zoom.us/j/1", false},
        {"https://:pw@zoom.us/j/1", false},
        {"https://user:pw@zoom.us/j/1", false},
        {"https://evilzoom.us/j/1", false},
        {"https://zoom.us.evil.example/j/1", false},
        {"https://.zoom.us/j/1", false},
        {"https://zoomgov.com.evil.example/", false},
        {"https:zoom.us/j/1", false},
        {"https:///j/1", false},
        {"//zoom.us/j/1", false},
        {"zoom.us/j/1", false},
        {"https://zoom.us/j/1\r\nX: 1", false},
        {"https://zoom.us/j/1 2", false},
        {"javascript://zoom.us/%0aalert(1)", false},
        {"", false},
    };
    for (const auto& [link, accepted] : cases)
        EXPECT_EQ(ZoomJoinLinkAccepted(link), accepted) << link;
}

} // namespace
