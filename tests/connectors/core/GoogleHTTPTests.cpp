// Google requests against the scripted HTTPS fake: allow-list and line-break guards, header
// order, the body rule, the reply cap, time-outs, certificate checks and the error sentences.
#include "ConnectorPeers.h"
#include "uGoogleHTTP.h"
#include "uLumivaneError.h"

#include <gtest/gtest.h>

using connectorpeers::HeaderValues;
using connectorpeers::TCertificate;
using connectorpeers::TFakeHTTPS;
using nlohmann::json;

namespace {

// Arguments for one GoogleHTTPRequest. The constructor's defaults let a case stop after the last
// value it needs. An empty bearer, etag or contentType means that its header is not sent.
struct TCall {
    TCall(std::string m, std::string u, std::string b = {}, std::string t = {}, std::string e = {},
          std::string c = {})
        : method(std::move(m)), url(std::move(u)), body(std::move(b)), bearer(std::move(t)), etag(std::move(e)),
          contentType(std::move(c))
    {
    }
    std::string method, url, body, bearer, etag, contentType;
};

// The "ok:" prefix keeps a reply body from being mistaken for an error sentence. The default
// service holds the real Google addresses, so it suits only calls that are refused before
// connecting; tests with a fake server must pass its service.
std::string Outcome(const TCall& c, const TProviderService& service = GoogleService())
{
    try {
        return "ok:" + GoogleHTTPRequest(c.method, c.url, c.body, c.bearer, c.etag, c.contentType, service);
    } catch (const ELumivaneError& e) {
        return e.what();
    }
}

TEST(GoogleHTTP, SafeErrorExtractions)
{
    const std::pair<std::string, std::string> codes[] = {
        {R"({"error":"invalid_grant","error_description":"Bad Request"})", "invalid_grant"},
        {R"({"error":{"code":403,"status":"PERMISSION_DENIED","message":"secret"}})", "PERMISSION_DENIED"},
        {R"({"error":{"code":403}})", ""},
        {R"({"error":"has space"})", ""},
        {R"({"error":"has-dash"})", ""},
        {"{\"error\":\"" + std::string(64, 'a') + "\"}", std::string(64, 'a')},
        {"{\"error\":\"" + std::string(65, 'a') + "\"}", ""},
        {R"({"error":42})", ""},
        {R"(["error"])", ""},
        {"not json", ""},
        {"{\"error\":\"x\",\"pad\":\"" + std::string(65536, ' ') + "\"}", ""},
    };
    // The code is either the text of error or, when error is an object, its status; the numeric
    // code and the message are not used. Underscores pass, but a space or a dash rejects the whole
    // value. 64 characters are accepted and 65 are not. The padded body is just over 65536 bytes
    // and yields nothing, although its error is a plain "x". The message shows only 80 characters
    // to keep that case readable.
    for (const auto& [body, code] : codes)
        EXPECT_EQ(google::SafeErrorCode(body), code) << body.substr(0, 80);

    const std::pair<std::string, std::string> details[] = {
        {R"({"error":"invalid_request","error_description":"  Client_Secret is missing. "})",
         "Google requires the desktop client secret."},
        {R"({"error_description":"client_secret is missing"})", "Google requires the desktop client secret."},
        {R"({"error_description":"Missing required parameter: client_secret"})",
         "Google requires the desktop client secret."},
        {R"({"error_description":"Token has been expired or revoked."})", ""},
        {R"({"error":"x"})", ""},
        {"{", ""},
    };
    // Only descriptions about the client secret are recognised, whatever their case, outer spaces
    // or final full stop, and they are answered with a fixed sentence. Google's own wording is not
    // passed on: other descriptions and broken JSON give an empty string.
    for (const auto& [body, detail] : details)
        EXPECT_EQ(google::SafeErrorDetail(body), detail) << body;
}

TEST(GoogleHTTP, RefusesBeforeConnecting)
{
    const std::string api = GoogleCalendarEndpoint();
    // The token address must match exactly, so a query or a longer path is refused. Calendar
    // addresses must begin with the endpoint including its final slash, and the host is compared
    // with regard to case. The last three have an allowed address but carry a line break in the
    // URL, the bearer or the etag. A single CR or LF is enough to refuse, since it could end one
    // header line and start another.
    const std::pair<TCall, std::string> cases[] = {
        {{"POST", GoogleTokenEndpoint() + "?x=1"}, "Invalid Google service address."},
        {{"POST", GoogleTokenEndpoint() + "/more"}, "Invalid Google service address."},
        {{"GET", "https://www.googleapis.com/calendar/v3"}, "Invalid Google service address."},
        {{"GET", "https://WWW.googleapis.com/calendar/v3/users/me"}, "Invalid Google service address."},
        {{"GET", "https://evil.example/calendar/v3/"}, "Invalid Google service address."},
        {{"GET", api + "calendars/x\r\nX-Evil: 1"}, "Invalid Google request."},
        {{"GET", api + "calendars/x", "", "token\r"}, "Invalid Google request."},
        {{"PATCH", api + "calendars/x", "{}", "token", "\"etag\"\n"}, "Invalid Google request."},
    };
    for (const auto& [call, sentence] : cases)
        EXPECT_EQ(Outcome(call), sentence) << call.url;
}

// One fake server serves all tests of this fixture, so its request log grows from test to test.
// Checks must therefore look at the latest entry or compare counts, and must not expect an empty
// log.
class GoogleHTTPFake : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The routes without a method also serve the DELETE and PATCH calls below. The header list
        // needs explicit json::array calls, because nlohmann reads a braced list of pairs that
        // start with a string as an object. The two body_size routes sit on either side of the
        // reply cap.
        const json routes = json::array({
            {{"path", "/calendar/v3/ok"}, {"status", 200}, {"body", "{\"items\":[]}"}},
            {{"path", "/token"}, {"method", "POST"}, {"status", 200}, {"body", "{\"access_token\":\"t\"}"}},
            {{"path", "/calendar/v3/changed"},
             {"status", 412},
             {"body", R"({"error":{"status":"FAILED_PRECONDITION"}})"}},
            {{"path", "/calendar/v3/missing"}, {"status", 404}, {"body", R"({"error":"notFound"})"}},
            {{"path", "/calendar/v3/object"}, {"status", 400}, {"body", R"({"error":{"status":"INVALID_ARGUMENT"}})"}},
            {{"path", "/calendar/v3/badcode"}, {"status", 403}, {"body", R"({"error":"no way"})"}},
            {{"path", "/calendar/v3/plain"}, {"status", 500}, {"body", "<html>secret details</html>"}},
            {{"path", "/calendar/v3/secret"},
             {"status", 401},
             {"body", R"({"error":"invalid_request","error_description":"client_secret is missing."})"}},
            {{"path", "/calendar/v3/moved"},
             {"status", 302},
             {"headers", json::array({json::array({"Location", "/calendar/v3/ok"})})}},
            {{"path", "/calendar/v3/full"}, {"status", 200}, {"body_size", ProviderReplyCap}},
            {{"path", "/calendar/v3/over"}, {"status", 200}, {"body_size", ProviderReplyCap + 1}},
            {{"path", "/calendar/v3/stall"}, {"status", 200}, {"stall", 5}},
        });
        fake = new TFakeHTTPS(routes);
    }
    // The fixture owns the server through a raw pointer, so this must stay paired with
    // SetUpTestSuite.
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }

    // Points both endpoints at the fake, so its addresses pass the allow-list check. Each call
    // builds a new value, so a test can change its transport without affecting the others.
    static TProviderService Service()
    {
        return TProviderService{fake->URL("/token"), fake->URL("/calendar/v3/"), connectorpeers::TestTransport()};
    }
    static std::string Api(const std::string& path) { return fake->URL("/calendar/v3/" + path); }

    // The last logged request for `path`.
    static json Last(const std::string& path)
    {
        // Later matches overwrite earlier ones, so the newest request wins. Without a match the
        // result stays null, and at() on it then throws and fails the test.
        json found;
        for (const auto& r : fake->Requests())
            if (r.at("path") == path)
                found = r;
        return found;
    }

    // Null except between SetUpTestSuite and TearDownTestSuite, so Service, Api and Last work only
    // inside tests of this fixture.
    static TFakeHTTPS* fake;
};
TFakeHTTPS* GoogleHTTPFake::fake = nullptr;

TEST_F(GoogleHTTPFake, SendsHeadersInOrderAndBodiesOnlyWithPostAndPatch)
{
    // The body given to a GET is dropped, but the Content-Type header is still sent.
    EXPECT_EQ(Outcome({"GET", Api("ok"), "ignored body", "tok", "\"v1\"", "application/json"}, Service()),
              "ok:{\"items\":[]}");
    json r = Last("/calendar/v3/ok");
    EXPECT_EQ(r.at("method"), "GET");
    EXPECT_EQ(r.at("body"), "");
    EXPECT_EQ(HeaderValues(r, "User-Agent"), std::vector<std::string>{"Lumivane/GoogleCalendar"});
    // Collects just the three headers whose order matters, as they appear in the log. Their names
    // are compared exactly, so a change of case would also fail.
    std::vector<std::string> order;
    for (const auto& h : r.at("headers"))
        if (h.at(0) == "Authorization" || h.at(0) == "If-Match" || h.at(0) == "Content-Type")
            order.push_back(h.at(0).get<std::string>() + ": " + h.at(1).get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"Authorization: Bearer tok", "If-Match: \"v1\"",
                                               "Content-Type: application/json"}));

    // The reply is of no interest here, only what the server logged. With etag and contentType
    // left empty, neither header may appear.
    Outcome({"DELETE", Api("ok"), "ignored body", "tok"}, Service());
    r = Last("/calendar/v3/ok");
    EXPECT_EQ(r.at("method"), "DELETE");
    EXPECT_EQ(r.at("body"), "");
    EXPECT_TRUE(HeaderValues(r, "If-Match").empty());
    EXPECT_TRUE(HeaderValues(r, "Content-Type").empty());

    // The form body must arrive unchanged, and without a bearer no Authorization header is sent.
    EXPECT_EQ(Outcome({"POST", fake->URL("/token"), "grant_type=refresh_token&x=1"}, Service()),
              "ok:{\"access_token\":\"t\"}");
    r = Last("/token");
    EXPECT_EQ(r.at("body"), "grant_type=refresh_token&x=1");
    EXPECT_TRUE(HeaderValues(r, "Authorization").empty());
    EXPECT_TRUE(HeaderValues(r, "Content-Type").empty());

    // PATCH does send its body, and the content type goes out as given, charset included.
    Outcome({"PATCH", Api("ok"), "{\"a\":1}", "tok", "", "application/json; charset=utf-8"}, Service());
    r = Last("/calendar/v3/ok");
    EXPECT_EQ(r.at("method"), "PATCH");
    EXPECT_EQ(r.at("body"), "{\"a\":1}");
    EXPECT_EQ(HeaderValues(r, "Content-Type"), std::vector<std::string>{"application/json; charset=utf-8"});
}

TEST_F(GoogleHTTPFake, ErrorReplies)
{
    // Status 412 has its own sentence, which replaces the code FAILED_PRECONDITION. A recognised
    // client secret description likewise replaces the HTTP 401 sentence. Otherwise the status is
    // shown, with the code in brackets only if SafeErrorCode accepts it: "no way" has a space and
    // is left out, and the HTML body never reaches the message. No route is set for "nowhere".
    const std::pair<std::string, std::string> cases[] = {
        {"changed", "The event changed on Google. Refresh the calendar and try again."},
        {"missing", "Google returned HTTP 404 (notFound)."},
        {"object", "Google returned HTTP 400 (INVALID_ARGUMENT)."},
        {"badcode", "Google returned HTTP 403."},
        {"plain", "Google returned HTTP 500."},
        {"secret", "Google requires the desktop client secret."},
        {"moved", "Google returned HTTP 302."},
        {"nowhere", "Google returned HTTP 404."},
    };
    for (const auto& [path, sentence] : cases)
        EXPECT_EQ(Outcome({"GET", Api(path)}, Service()), sentence) << path;
    // The redirect was not followed.
    size_t okRequests = 0;
    // Other tests may already have requested this path, so the count is taken before and after one
    // more call to the redirecting address, and the two must agree.
    for (const auto& r : fake->Requests())
        okRequests += r.at("path") == "/calendar/v3/ok";
    Outcome({"GET", Api("moved")}, Service());
    size_t after = 0;
    for (const auto& r : fake->Requests())
        after += r.at("path") == "/calendar/v3/ok";
    EXPECT_EQ(after, okRequests);
}

TEST_F(GoogleHTTPFake, ReplyCap)
{
    const std::string full = Outcome({"GET", Api("full")}, Service());
    // The 3 is the length of "ok:". A reply of exactly the cap is returned whole, and one byte
    // more is an error rather than a shortened reply.
    EXPECT_EQ(full.size(), 3 + ProviderReplyCap);
    EXPECT_EQ(Outcome({"GET", Api("over")}, Service()), "Google returned too much data.");
}

TEST_F(GoogleHTTPFake, StalledServerTimesOut)
{
    TProviderService service = Service();
    // Shortened on this test's own copy so that the wait ends before the stalled reply does. A
    // time-out gives the same sentence as a failed connection.
    service.Transport.TimeoutMS = 1000;
    EXPECT_EQ(Outcome({"GET", Api("stall")}, service),
              "Could not securely connect to Google. Check your network connection.");
}

TEST(GoogleHTTP, RefusesCertificatesItCannotVerify)
{
    // Each certificate needs a server of its own, which is why this test does not use the shared
    // fixture.
    for (const TCertificate certificate : {TCertificate::UntrustedCA, TCertificate::OtherHost}) {
        TFakeHTTPS fake(json::array({{{"path", "/calendar/v3/ok"}, {"status", 200}, {"body", "{}"}}}), certificate);
        TProviderService service{fake.URL("/token"), fake.URL("/calendar/v3/"), connectorpeers::TestTransport()};
        EXPECT_EQ(Outcome({"GET", fake.URL("/calendar/v3/ok")}, service),
                  "Could not securely connect to Google. Check your network connection.");
        // Without a test CA the system store is used, which does not know the test CA either.
        service.Transport.CAFile.clear();
        EXPECT_EQ(Outcome({"GET", fake.URL("/calendar/v3/ok")}, service),
                  "Could not securely connect to Google. Check your network connection.");
        // After both attempts the log must still be empty: the connection is given up during the
        // TLS handshake, before a request, and any bearer in it, is sent.
        EXPECT_TRUE(fake.Requests().empty());
    }
}

} // namespace
