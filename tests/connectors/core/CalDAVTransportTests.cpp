// The CalDAV request primitive against the scripted HTTPS fake: headers and bodies as sent, its
// own redirect following with the origin rule, the reply and header caps, time-outs and
// certificate checks.
#include "ConnectorPeers.h"
#include "uCalDAV.h"

#include <gtest/gtest.h>

using connectorpeers::Header;
using connectorpeers::HeaderValues;
using connectorpeers::Route;
using connectorpeers::TestTransport;
using connectorpeers::TCertificate;
using connectorpeers::TFakeHTTPS;
using nlohmann::json;

namespace {

// Runs the client against two scripted HTTPS servers that live for the whole suite. The first
// holds the routes under test, and the second exists only as a redirect target that must never be
// reached. Tests send through a helper that folds success and failure into one string, then
// inspect what the server recorded. The request log is shared and keeps growing, so tests look at
// its last entries or compare its size before and after instead of expecting absolute counts.
class CalDAVTransport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created first because the /away route below needs this server's address for its Location
        // header.
        other = new TFakeHTTPS(json::array({Route("/stolen", 200, "nothing")}));
        json routes = json::array();
        // /chain/1 -> /chain/2 -> ... ; /chain/6 answers.
        for (int i = 1; i <= 6; ++i)
            routes.push_back(Route("/chain/" + std::to_string(i), i == 1 ? 301 : (i % 2 ? 307 : 308), "",
                                   json::array({Header("Location", "/chain/" + std::to_string(i + 1))})));
        // The loop makes six redirects, /chain/1 to /chain/6: 301 for the first, then 308 for even
        // and 307 for odd numbers. Starting at /chain/2 therefore takes five hops to reach this
        // answer, and starting at /chain/1 takes six.
        routes.push_back(Route("/chain/7", 207, "final"));
        routes.push_back(Route("/noloc", 302));
        routes.push_back(Route("/away", 301, "", json::array({Header("Location", other->URL("/stolen"))})));
        // Resolved against /moved/, the trimmed value leads to /target/. The padding checks that
        // white space is removed before the address is resolved.
        routes.push_back(Route("/moved/", 308, "", json::array({Header("Location", "  ../target/  ")})));
        routes.push_back(Route("/target/", 207, "<multistatus/>"));
        // Two DAV headers, one of them padded, check that values are trimmed and then joined with
        // a comma.
        routes.push_back(Route("/dav", 200, "",
                               json::array({Header("DAV", " 1, 2 "), Header("DAV", "calendar-access"),
                                            Header("ETag", "  \"e1\"  ")})));
        json interim = Route("/interim", 200, "body", json::array({Header("ETag", "\"final\"")}));
        // A 102 reply sent ahead of the final one, with headers that must not survive. The final
        // reply has no DAV header of its own, so anything left over from here would show up in
        // LastDAV.
        interim["interim"] = json::array({"HTTP/1.1 102 Processing", "DAV: leaked", "ETag: \"leaked\"",
                                          "Location: /leaked"});
        routes.push_back(interim);
        // The header cap is bracketed: a value of 16400 characters must fail, while the 16000 of
        // the next route must pass.
        routes.push_back(Route("/longheader", 200, "", json::array({Header("X-Long", std::string(16400, 'a'))})));
        routes.push_back(Route("/okheader", 200, "fine", json::array({Header("X-Long", std::string(16000, 'a'))})));
        json full = Route("/full", 200);
        // Exactly the permitted size, with /over one byte larger, so the pair pins the boundary as
        // inclusive.
        full["body_size"] = MaxResponseSize;
        routes.push_back(full);
        json over = Route("/over", 200);
        over["body_size"] = MaxResponseSize + 1;
        routes.push_back(over);
        json stall = Route("/stall", 200);
        // The stall has to outlast the one-second time-out that the Limits test sets, or the route
        // would answer normally.
        stall["stall"] = 5;
        routes.push_back(stall);
        routes.push_back(Route("/echo", 200, "echo"));
        fake = new TFakeHTTPS(routes);
    }
    static void TearDownTestSuite()
    {
        delete fake;
        delete other;
    }

    // Returns "ok:" plus the body on success and the bare error message on failure, so even an
    // empty body can be told from an error. The status is handed out only on success; after a
    // failure statusOut keeps its earlier value. The path is always taken on the main fake server.
    static std::string Send(TCalDAVClient& client, const std::string& method, const std::string& path,
                            const std::string& body = {}, const std::string& depth = {},
                            const std::string& precondition = {}, int32_t* statusOut = nullptr)
    {
        int32_t status = 0;
        try {
            std::string reply = client.Request(method, fake->URL(path), body, depth, status, precondition);
            if (statusOut)
                *statusOut = status;
            return "ok:" + reply;
        } catch (const ECalDAV& e) {
            return e.what();
        }
    }

    // Needs at least one recorded request, since back() on an empty array is undefined. When
    // redirects were followed, this is the final hop.
    static json LastRequest()
    {
        return fake->Requests().back();
    }

    static TFakeHTTPS* fake;
    static TFakeHTTPS* other;
};
TFakeHTTPS* CalDAVTransport::fake = nullptr;
TFakeHTTPS* CalDAVTransport::other = nullptr;

TEST_F(CalDAVTransport, HeadersBodiesAndCredentials)
{
    // The colon in the password is deliberate: Basic credentials split at the first colon, so a
    // password may contain more of them.
    TCalDAVClient client(fake->URL("/"), " alice ", "pw:1", false, TestTransport());
    ASSERT_EQ(Send(client, "PUT", "/echo", "BEGIN:VCALENDAR", "", "If-Match: \"v1\""), "ok:echo");
    json r = LastRequest();
    EXPECT_EQ(r.at("method"), "PUT");
    EXPECT_EQ(r.at("body"), "BEGIN:VCALENDAR");
    EXPECT_EQ(HeaderValues(r, "Content-Type"), std::vector<std::string>{"text/calendar; charset=utf-8"});
    // The precondition is passed as a whole header line and must arrive as a header with the name
    // split off and the quotes kept.
    EXPECT_EQ(HeaderValues(r, "If-Match"), std::vector<std::string>{"\"v1\""});
    EXPECT_TRUE(HeaderValues(r, "Depth").empty());
    EXPECT_EQ(HeaderValues(r, "User-Agent"), std::vector<std::string>{"Lumivane/CalDAV"});
    // " alice :pw:1", the user name sent with its spaces.
    EXPECT_EQ(HeaderValues(r, "Authorization"), std::vector<std::string>{"Basic IGFsaWNlIDpwdzox"});

    // One request as given to the client and as the server should see it. An empty depth means
    // that no Depth value is expected.
    struct TCase {
        const char* method;
        const char* body;
        const char* depth;
        const char* sentBody;
        const char* contentLength;  // "" when none is sent
    };
    // Bodies given to GET and OPTIONS are dropped and no length is sent, whereas DELETE announces
    // a length of 0. "<x/>" and "<y/>" are four bytes each, hence "4".
    const TCase cases[] = {
        {"GET", "ignored", "", "", ""},
        {"OPTIONS", "ignored", "", "", ""},
        {"DELETE", "", "", "", "0"},
        {"PROPFIND", "<x/>", "1", "<x/>", "4"},
        {"REPORT", "<y/>", "0", "<y/>", "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        ASSERT_EQ(Send(client, c.method, "/echo", c.body, c.depth), "ok:echo");
        r = LastRequest();
        EXPECT_EQ(r.at("method"), c.method);
        EXPECT_EQ(r.at("body"), c.sentBody);
        // The XML type is expected even for requests that carry no body; only the PUT above is
        // sent as text/calendar.
        EXPECT_EQ(HeaderValues(r, "Content-Type"), std::vector<std::string>{"application/xml; charset=utf-8"});
        const auto length = HeaderValues(r, "Content-Length");
        // A missing header is mapped to an empty string, because front() on an empty vector is
        // undefined. The table's "" therefore matches an absent header.
        EXPECT_EQ(length.empty() ? std::string() : length.front(), c.contentLength);
        const auto depth = HeaderValues(r, "Depth");
        EXPECT_EQ(depth.empty() ? std::string() : depth.front(), c.depth);
    }

    // The line break in the precondition would start a header of its own. The client must throw
    // before sending anything, which the unchanged request count proves.
    const size_t before = fake->Requests().size();
    EXPECT_EQ(Send(client, "PUT", "/echo", "x", "", "If-Match: \"v1\"\r\nX-Evil: 1"), "Invalid calendar event version.");
    EXPECT_EQ(fake->Requests().size(), before);
}

TEST_F(CalDAVTransport, FollowsFiveRedirectsWithTheSameRequest)
{
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, TestTransport());
    int32_t status = 0;
    EXPECT_EQ(Send(client, "PROPFIND", "/chain/2", "<propfind/>", "1", "", &status), "ok:final");
    EXPECT_EQ(status, 207);
    EXPECT_EQ(client.LastURL(), fake->URL("/chain/7"));
    auto requests = fake->Requests();
    // Five redirects and the final answer make six requests, /chain/2 to /chain/7. Each must
    // repeat the method, body and Depth, since a PROPFIND turned into a GET would ask a different
    // question.
    for (size_t i = requests.size() - 6; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].at("method"), "PROPFIND");
        EXPECT_EQ(requests[i].at("body"), "<propfind/>");
        EXPECT_EQ(HeaderValues(requests[i], "Depth"), std::vector<std::string>{"1"});
    }

    // From /chain/1 a sixth redirect would be needed, which is over the limit. A 302 without a
    // Location ends in the same message although there is nothing to follow.
    EXPECT_EQ(Send(client, "PROPFIND", "/chain/1", "<propfind/>", "1"), "The calendar server returned too many redirects.");
    EXPECT_EQ(Send(client, "GET", "/noloc"), "The calendar server returned too many redirects.");

    // A Location with surrounding white space and a relative path.
    EXPECT_EQ(Send(client, "PROPFIND", "/moved/", "<p/>", "0"), "ok:<multistatus/>");
    EXPECT_EQ(client.LastURL(), fake->URL("/target/"));
}

TEST_F(CalDAVTransport, NeverFollowsARedirectToAnotherOrigin)
{
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, TestTransport());
    EXPECT_EQ(Send(client, "PROPFIND", "/away", "<p/>", "0"), "The calendar server returned an address on another server.");
    // The error text alone would not show whether a request had gone out first. The empty log
    // proves that neither the request nor its credentials reached the second server.
    EXPECT_TRUE(other->Requests().empty());
}

TEST_F(CalDAVTransport, ReplyHeadersOfTheFinalReplyOnly)
{
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, TestTransport());
    ASSERT_EQ(Send(client, "OPTIONS", "/dav"), "ok:");
    EXPECT_EQ(client.LastDAV(), "1, 2,calendar-access");
    EXPECT_EQ(client.LastETag(), "\"e1\"");

    int32_t status = 0;
    ASSERT_EQ(Send(client, "GET", "/interim", "", "", "", &status), "ok:body");
    EXPECT_EQ(status, 200);
    // An empty value here rules out both the interim reply's header and one kept from the /dav
    // request made earlier with the same client.
    EXPECT_EQ(client.LastDAV(), "");
    EXPECT_EQ(client.LastETag(), "\"final\"");
    EXPECT_EQ(client.LastURL(), fake->URL("/interim"));
}

TEST_F(CalDAVTransport, Limits)
{
    TCalDAVClient client(fake->URL("/"), "alice", "pw", false, TestTransport());
    const std::string full = Send(client, "GET", "/full");
    // The 3 is the length of the "ok:" prefix that Send puts before the body.
    EXPECT_EQ(full.size(), 3 + MaxResponseSize);
    EXPECT_EQ(Send(client, "GET", "/over"), "The calendar response exceeded the size limit.");
    EXPECT_EQ(Send(client, "GET", "/okheader"), "ok:fine");
    // rfind with position 0 tests for a prefix. Only the client's own wording is compared, as the
    // rest comes from the HTTP library.
    EXPECT_EQ(Send(client, "GET", "/longheader").rfind("Calendar connection failed: ", 0), 0u);

    THTTPTransport quick = TestTransport();
    // Changes a copy, so the short time-out applies to this one client only.
    quick.TimeoutMS = 1000;
    TCalDAVClient impatient(fake->URL("/"), "alice", "pw", false, quick);
    EXPECT_EQ(Send(impatient, "GET", "/stall"), "Calendar connection failed: Timeout was reached");
}

TEST(CalDAVTransportTrust, RefusesCertificatesItCannotVerify)
{
    // A new server is built for each certificate, so its request log covers just the two attempts
    // made with that certificate.
    for (const TCertificate certificate : {TCertificate::UntrustedCA, TCertificate::OtherHost}) {
        TFakeHTTPS fake(json::array({Route("/", 207, "<multistatus/>")}), certificate);
        // Both the transport used by the other tests and a default-built one must refuse, which
        // gives four attempts in all.
        for (const THTTPTransport& transport : {TestTransport(), THTTPTransport{}}) {
            TCalDAVClient client(fake.URL("/"), "alice", "pw", false, transport);
            int32_t status = 0;
            try {
                client.Request("PROPFIND", fake.URL("/"), "<p/>", "0", status);
                // Reached only if the request went through. It records the failure without
                // throwing, so the remaining combinations still run.
                ADD_FAILURE();
            } catch (const ECalDAV& e) {
                EXPECT_EQ(std::string(e.what()).rfind("Calendar connection failed: ", 0), 0u) << e.what();
            }
        }
        // Verification belongs to the TLS handshake, before any HTTP is sent, so the server must
        // not have seen a request or the password in it.
        EXPECT_TRUE(fake.Requests().empty());
    }
}

} // namespace
