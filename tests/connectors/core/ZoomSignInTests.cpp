// The Zoom sign-in: the redirect and authorization addresses, the client-id check, and the
// sign-in thread against the Zoom fake with a scripted browser that follows the fake's consent
// redirect to the loopback listener.
#include "IcalTestSupport.h"
#include "ZoomFake.h"
#include "uGoogleCalendarOAuth.h"
#include "uLumivaneError.h"
#include "uZoomOAuthSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using connectorpeers::TScriptedBrowser;
using connectorpeers::TZoomFake;
using connectorpeers::ZoomTestClientId;
using icaltest::ErrorOf;
using nlohmann::json;

namespace {

// Waits for the session's thread to end (a generous deadline: the machine may be busy).
bool WaitFinished(TZoomOAuthSession& session)
{
    // The steady clock is unaffected by changes to the system time. A session that never ends
    // gives false after the deadline instead of hanging the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!session.Finished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A sign-in against `fake` with `browser` opening its address; the finished session.
std::unique_ptr<TZoomOAuthSession> SignIn(const TZoomFake& fake, TScriptedBrowser& browser)
{
    // The session is returned even if the wait fails, because EXPECT_TRUE does not stop the
    // function; the caller's own checks then run too. The address is handed to the browser after
    // Start, so the session is already running when the redirect comes back.
    auto session = std::make_unique<TZoomOAuthSession>(ZoomTestClientId, fake.SignIn());
    session->Start();
    browser.Open(session->AuthorizationURL);
    EXPECT_TRUE(WaitFinished(*session));
    return session;
}

TEST(ZoomSignIn, RedirectAndAuthorizationAddresses)
{
    EXPECT_EQ(ZoomRedirectURI(49152), "http://127.0.0.1:49152/oauth2/callback");
    // Port 0 is refused because it names no port a browser could be sent back to.
    EXPECT_EQ(ErrorOf([] { ZoomRedirectURI(0); }), "A local sign-in port is required.");

    std::string verifier, state, url;
    // This client ID has eight characters, the shortest length accepted, and includes both '-' and
    // '_'.
    PrepareZoomAuthorization("Ab-_0123", 5000, verifier, state, url);
    EXPECT_EQ(verifier.size(), 43u);
    EXPECT_EQ(state.size(), 43u);
    EXPECT_NE(verifier, state);
    // The challenge is recomputed from the returned verifier, so the address and the later token
    // exchange are tied to the same secret.
    EXPECT_EQ(url, "https://zoom.us/oauth/authorize?response_type=code&client_id=Ab-_0123"
                   "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Foauth2%2Fcallback&code_challenge=" +
                       GooglePKCEChallenge(verifier) + "&code_challenge_method=S256&state=" + state);

    std::string code, error;
    EXPECT_TRUE(ParseZoomCallback("/oauth2/callback?state=" + state + "&code=abc", state, code, error));
    EXPECT_EQ(code, "abc");
    // State and code are valid here and just the path differs. The code still holds "abc" from the
    // call before, so the next check shows that a refusal clears it.
    EXPECT_FALSE(ParseZoomCallback("/oauth2/other?state=" + state + "&code=abc", state, code, error));
    EXPECT_TRUE(code.empty());
}

TEST(ZoomSignIn, ClientIdShapes)
{
    // Length is judged first: 7 and 129 characters, like empty text, ask for an ID, while 8 and
    // 128 are accepted. Within that range a character outside letters, digits, '-' and '_' makes
    // the ID invalid. The literal with the accented letter is split in two because a hex escape
    // takes every hex digit that follows, and would swallow the "ef" of "efgh".
    const std::pair<std::string, std::string> cases[] = {
        {"", "Enter the Zoom public client ID."},
        {"abcdefg", "Enter the Zoom public client ID."},
        {std::string(129, 'a'), "Enter the Zoom public client ID."},
        {"abcd.efgh", "The Zoom public client ID is invalid."},
        {"abcd efgh", "The Zoom public client ID is invalid."},
        {"abcd\xc3\xa9" "efgh", "The Zoom public client ID is invalid."},
        {"abcdefgh&x=1", "The Zoom public client ID is invalid."},
        {"abcdefgh", ""},
        {std::string(128, 'Z'), ""},
    };
    for (const auto& [id, sentence] : cases) {
        std::string verifier = "old", state = "old", url = "old";
        // ErrorOf gives "(no error)" when nothing is thrown, so an empty sentence in the table
        // marks an accepted ID.
        EXPECT_EQ(ErrorOf([&] { PrepareZoomAuthorization(id, 5000, verifier, state, url); }),
                  sentence.empty() ? "(no error)" : sentence)
            << id;
        // The address starts as "old", so a refusal must actively empty it; an accepted ID must
        // leave an address behind.
        EXPECT_EQ(url.empty(), !sentence.empty()) << id;
    }
    // The session refuses the same way before anything could reach a browser.
    EXPECT_EQ(ErrorOf([] { TZoomOAuthSession("abc.defgh"); }), "The Zoom public client ID is invalid.");
}

TEST(ZoomSignIn, SignsInWithPKCEAndKeepsOnlyTheRefreshToken)
{
    TZoomFake fake;
    // A browser asks for its icon first: that request gets 400 and the wait goes on.
    TScriptedBrowser browser("/favicon.ico");
    const auto session = SignIn(fake, browser);
    EXPECT_EQ(session->ErrorMessage, "");

    const auto pages = browser.ListenerPages();
    // An assertion rather than an expectation, since the lines below index both pages.
    ASSERT_EQ(pages.size(), 2u);
    // The pages are in request order: the icon first, then the callback that ends the wait.
    EXPECT_EQ(pages[0].Status, 400);
    EXPECT_EQ(pages[1].Status, 200);
    EXPECT_EQ(pages[1].Body, "Sign-in received. Return to Lumivane to finish connecting.");

    const auto exchanges = fake.RequestsTo("/oauth/token");
    ASSERT_EQ(exchanges.size(), 1u);
    // The fake checked the verifier against the challenge; the body has no secret.
    const std::string body = exchanges[0].at("body");
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test:
    // the client ID comes first in the body, followed by the code.
    EXPECT_EQ(body.rfind(std::string("client_id=") + ZoomTestClientId + "&code=", 0), 0u) << body;
    EXPECT_NE(body.find("&code_verifier="), std::string::npos);
    // The redirect address in the exchange must carry the port this session listens on, because
    // OAuth requires it to equal the one sent with the authorization request.
    EXPECT_NE(body.find("&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                        std::to_string(session->Port()) + "%2Foauth2%2Fcallback"),
              std::string::npos);
    EXPECT_EQ(body.find("secret"), std::string::npos);
    EXPECT_EQ(exchanges[0].at("status"), 200);
    // The expected token is read from the reply the fake recorded, so the test needs no fixed
    // token value.
    const json reply = json::parse(exchanges[0].at("reply").get<std::string>());
    EXPECT_EQ(session->RefreshToken, reply.at("refresh_token"));
}

TEST(ZoomSignIn, DeniedConsent)
{
    // The refusal still travels through the browser to the listener, as an error instead of a
    // code. The session must then stop without asking for a token, which the empty request list
    // confirms.
    TZoomFake fake(json{{"consent", "deny"}});
    TScriptedBrowser browser;
    const auto session = SignIn(fake, browser);
    EXPECT_EQ(session->ErrorMessage, "Zoom sign-in failed: Zoom sign-in was cancelled or denied.");
    EXPECT_EQ(session->RefreshToken, "");
    EXPECT_TRUE(fake.RequestsTo("/oauth/token").empty());
}

// Token replies that fail; none of their text reaches the message.
TEST(ZoomSignIn, ExchangeFailures)
{
    // "eyJsecret" is planted in each reply, and the exact message comparison shows that it does
    // not leak. In order: JSON without its closing brace, valid JSON that is an array, a body
    // longer than 65,536 bytes, a missing refresh token, an access token that is a number, and an
    // HTTP error. The fifth reply does hold a refresh token but is refused like the fourth. For
    // the HTTP error the message repeats the short "error" value and leaves out "reason", where
    // the planted text sits.
    const std::pair<json, std::string> cases[] = {
        {{{"status", 200}, {"body", R"({"access_token":"eyJsecret","refresh_token":"eyJsecret")"}},
         "Zoom sign-in failed: Zoom returned an invalid sign-in response."},
        {{{"status", 200}, {"body", R"(["eyJsecret"])"}}, "Zoom sign-in failed: Zoom returned an invalid sign-in response."},
        {{{"status", 200}, {"body", "{\"refresh_token\":\"eyJsecret\",\"p\":\"" + std::string(65536, 'x') + "\"}"}},
         "Zoom sign-in failed: Zoom returned an unexpected sign-in response."},
        {{{"status", 200}, {"body", R"({"access_token":"eyJsecret"})"}},
         "Zoom sign-in failed: Zoom did not provide a refresh token. Try connecting again."},
        {{{"status", 200}, {"body", R"({"refresh_token":"eyJsecret","access_token":7})"}},
         "Zoom sign-in failed: Zoom did not provide a refresh token. Try connecting again."},
        {{{"status", 400}, {"body", R"({"reason":"Invalid authorization code eyJsecret","error":"invalid_request"})"}},
         "Zoom sign-in failed: Zoom returned HTTP 400 (invalid_request)."},
    };
    for (const auto& [reply, message] : cases) {
        // The override is keyed by method and path, so consent still works as usual and just the
        // token request gets the scripted reply. A new fake for each case keeps the request count
        // below from adding up.
        TZoomFake fake(json{{"overrides", {{"POST /oauth/token", reply}}}});
        TScriptedBrowser browser;
        const auto session = SignIn(fake, browser);
        // Cutting the dump to 80 characters keeps the oversized reply from flooding the failure
        // output.
        EXPECT_EQ(session->ErrorMessage, message) << reply.dump().substr(0, 80);
        EXPECT_EQ(session->RefreshToken, "");
        // Exactly one request means that the code was exchanged and the failed exchange was not
        // repeated.
        EXPECT_EQ(fake.RequestsTo("/oauth/token").size(), 1u);
    }
}

TEST(ZoomSignIn, TimesOutOrStopsWithoutACallback)
{
    TZoomFake fake;
    {
        // No browser opens the address, so the shortened time limit is what ends this session.
        TZoomOAuthSession session(ZoomTestClientId, fake.SignIn(300));
        session.Start();
        ASSERT_TRUE(WaitFinished(session));
        EXPECT_EQ(session.ErrorMessage, "Zoom sign-in timed out. Please try again.");
    }
    {
        TZoomOAuthSession session(ZoomTestClientId, fake.SignIn());
        session.Start();
        // Termination may arrive before the thread has begun to wait, and the session must still
        // finish. Unlike a time-out, a requested stop leaves the error message empty, so callers
        // cannot take an empty message alone as success; they need the refresh token as well.
        session.Terminate();
        ASSERT_TRUE(WaitFinished(session));
        EXPECT_EQ(session.ErrorMessage, "");
        EXPECT_EQ(session.RefreshToken, "");
    }
    // Covers both sessions above: without a callback there is no code to exchange, so the fake
    // must have received nothing.
    EXPECT_TRUE(fake.Requests().empty());
}

} // namespace
