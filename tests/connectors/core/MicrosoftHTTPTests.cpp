// What is Microsoft's own in its requests: the two addresses of the allow-list, the safe error
// code of token and Graph error bodies, the "changed" sentence of 412 and the user agent. The
// steps shared with the other providers are tested with the Google requests.
#include "ConnectorPeers.h"
#include "uLumivaneError.h"
#include "uMicrosoftHTTP.h"

#include <gtest/gtest.h>

using connectorpeers::HeaderValues;
using connectorpeers::TFakeHTTPS;
using nlohmann::json;

namespace {

// Folds success and failure into one string, so a table can compare either with a single check.
// The "ok:" prefix keeps a returned body from passing for an error sentence. Only the
// application's own exception is caught; another type would fail the test. Without endpoints the
// production addresses apply.
std::string Outcome(const std::string& method, const std::string& url, const std::string& bearer = {},
                    const std::string& etag = {}, const TMicrosoftEndpoints& endpoints = {})
{
    try {
        return "ok:" + MicrosoftHTTPRequest(method, url, "{}", bearer, etag, "", endpoints);
    } catch (const ELumivaneError& e) {
        return e.what();
    }
}

TEST(MicrosoftHTTP, ProductionAddresses)
{
    EXPECT_EQ(MicrosoftTokenEndpoint(), "https://login.microsoftonline.com/common/oauth2/v2.0/token");
    EXPECT_EQ(MicrosoftCalendarEndpoint(), "https://graph.microsoft.com/v1.0/");
    const TMicrosoftEndpoints endpoints;
    // The account kind picks the tenant in the authorize address only; the token address above
    // uses "common" for both kinds.
    EXPECT_EQ(endpoints.AuthorizeEndpoint(true), "https://login.microsoftonline.com/organizations/oauth2/v2.0/authorize");
    EXPECT_EQ(endpoints.AuthorizeEndpoint(false), "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize");
    EXPECT_TRUE(endpoints.Transport.CAFile.empty());
}

TEST(MicrosoftHTTP, SafeErrorCode)
{
    // A code is taken from a string "error" or from the "code" inside an error object, and from
    // nowhere else. Dots and spaces rule it out, and 64 characters pass where 65 do not. The last
    // body exceeds 65536 characters and gives no code, short as its error word is. The
    // descriptions hold token text, which must never come back as the code.
    const std::pair<std::string, std::string> cases[] = {
        // The token endpoint's grant errors.
        {R"({"error":"invalid_grant","error_description":"AADSTS70000: refresh token rt-secret"})", "invalid_grant"},
        // Graph's error objects carry a "code" word.
        {R"({"error":{"code":"InvalidAuthenticationToken","message":"Access token is empty."}})",
         "InvalidAuthenticationToken"},
        {R"({"error":{"code":"ErrorItemNotFound.Sub","message":"x"}})", ""},
        {R"({"error":{"code":"has space"}})", ""},
        {"{\"error\":{\"code\":\"" + std::string(64, 'A') + "\"}}", std::string(64, 'A')},
        {"{\"error\":{\"code\":\"" + std::string(65, 'A') + "\"}}", ""},
        {R"({"error":{"status":"PERMISSION_DENIED"}})", ""},
        {R"({"error":["x"]})", ""},
        {R"({"code":"x"})", ""},
        {"<html>token rt-secret</html>", ""},
        {"{\"error\":\"x\",\"pad\":\"" + std::string(65536, ' ') + "\"}", ""},
    };
    for (const auto& [body, code] : cases)
        EXPECT_EQ(microsoft::SafeErrorCode(body), code) << body.substr(0, 80);
}

TEST(MicrosoftHTTP, RefusesAddressesOutsideTheAllowListBeforeConnecting)
{
    const std::string token = MicrosoftTokenEndpoint(), graph = MicrosoftCalendarEndpoint();
    // The token address must match in full, so a query or a longer path is refused. Graph
    // addresses are matched by their beginning, with case, and the closing slash counts: "/v1.0"
    // alone fails, and a host that merely starts with Graph's name fails at the slash.
    const std::pair<std::string, std::string> refused[] = {
        {token + "?x=1", "Invalid Microsoft service address."},
        {token + "/more", "Invalid Microsoft service address."},
        {"https://login.microsoftonline.com/organizations/oauth2/v2.0/token", "Invalid Microsoft service address."},
        {"https://login.microsoftonline.com/common/oauth2/v2.0/authorize", "Invalid Microsoft service address."},
        {"https://graph.microsoft.com/v1.0", "Invalid Microsoft service address."},
        {"https://graph.microsoft.com/beta/me", "Invalid Microsoft service address."},
        {"https://GRAPH.microsoft.com/v1.0/me", "Invalid Microsoft service address."},
        {"https://graph.microsoft.com.evil.example/v1.0/me", "Invalid Microsoft service address."},
        {graph + "me\r\nX-Evil: 1", "Invalid Microsoft request."},
    };
    // These calls use the default endpoints, which are the real services. A check that ran after
    // connecting would send the requests out.
    for (const auto& [url, sentence] : refused)
        EXPECT_EQ(Outcome("GET", url), sentence) << url;
    // The token and the event tag go into header lines, where a line break would end the header
    // and start another. The address is valid here, so only the header check can refuse.
    EXPECT_EQ(Outcome("GET", graph + "me", "token\n"), "Invalid Microsoft request.");
    EXPECT_EQ(Outcome("PATCH", graph + "me/events/x", "token", "W/\"1\"\r"), "Invalid Microsoft request.");
}

TEST(MicrosoftHTTP, StatusSentences)
{
    // Each route gives one status. The moved one points at a route that would succeed, so
    // following the redirect would show up as an "ok:" result.
    const json routes = json::array({
        connectorpeers::Route("/v1.0/ok", 200, "{\"value\":[]}"),
        connectorpeers::Route("/v1.0/changed", 412, R"({"error":{"code":"ErrorIrresolvableConflict"}})"),
        connectorpeers::Route("/v1.0/expired", 401, R"({"error":{"code":"InvalidAuthenticationToken","message":"m"}})"),
        connectorpeers::Route("/common/oauth2/v2.0/token", 400,
                              R"({"error":"invalid_grant","error_description":"AADSTS70000: rt-1 is expired"})"),
        connectorpeers::Route("/v1.0/dotted", 403, R"({"error":{"code":"Error.Access","message":"m"}})"),
        connectorpeers::Route("/v1.0/html", 500, "<html>internal details</html>"),
        connectorpeers::Route("/v1.0/moved", 302, "", json::array({connectorpeers::Header("Location", "/v1.0/ok")})),
    });
    TFakeHTTPS fake(routes);
    TMicrosoftEndpoints endpoints;
    // The allow-list follows these bases; with the defaults left in place, the fake's addresses
    // would be refused before a request was made.
    endpoints.LoginBase = fake.URL("/");
    endpoints.GraphBase = fake.URL("/v1.0/");
    endpoints.Transport = connectorpeers::TestTransport();

    EXPECT_EQ(Outcome("GET", fake.URL("/v1.0/ok"), "tok", "", endpoints), "ok:{\"value\":[]}");
    // Read straight after the successful call, since the last recorded request changes with each
    // call that follows.
    const json request = fake.Requests().back();
    EXPECT_EQ(HeaderValues(request, "User-Agent"), std::vector<std::string>{"Lumivane/MicrosoftCalendar"});
    EXPECT_EQ(HeaderValues(request, "Authorization"), std::vector<std::string>{"Bearer tok"});

    // 412 has its own sentence and ignores the code in the body. The other statuses add the code
    // in brackets only when it passes the check above, so "Error.Access" and the HTML page leave
    // the number alone. Descriptions and page text are not repeated to the user.
    const std::pair<std::string, std::string> cases[] = {
        {fake.URL("/v1.0/changed"), "The event changed on Microsoft. Refresh the calendar and try again."},
        {fake.URL("/v1.0/expired"), "Microsoft returned HTTP 401 (InvalidAuthenticationToken)."},
        {fake.URL("/common/oauth2/v2.0/token"), "Microsoft returned HTTP 400 (invalid_grant)."},
        {fake.URL("/v1.0/dotted"), "Microsoft returned HTTP 403."},
        {fake.URL("/v1.0/html"), "Microsoft returned HTTP 500."},
        {fake.URL("/v1.0/moved"), "Microsoft returned HTTP 302."},
    };
    // The token address is called with POST and the others with GET, chosen by the end of the
    // address.
    for (const auto& [url, sentence] : cases)
        EXPECT_EQ(Outcome(url.ends_with("token") ? "POST" : "GET", url, "tok", "", endpoints), sentence) << url;
}

} // namespace
