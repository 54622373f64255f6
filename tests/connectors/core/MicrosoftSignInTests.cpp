// The Microsoft sign-in thread against the fake identity platform and Graph, with a scripted
// browser that follows the consent page's redirect to the loopback listener: the authorization
// address, the code exchange with PKCE, the calendar listing, the callback paths the listener
// refuses, denied consent, time-out, termination, and the exchange's refusals.
#include "MicrosoftFake.h"
#include "ScriptedBrowser.h"
#include "TestSupport.h"
#include "uGoogleCalendarOAuth.h"
#include "uMicrosoftOAuthSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using connectorpeers::FormFields;
using connectorpeers::QueryFields;
using connectorpeers::TFakeMicrosoft;
using connectorpeers::TScriptedBrowser;
using nlohmann::json;
using testsupport::ErrorOf;

namespace {

// The page the listener shows in the browser. It says only that the redirect arrived, so it is the
// same for granted and denied consent.
const char* const Received = "Sign-in received. Return to Lumivane to finish connecting.";

// The user has an ID and no mail address, which is why the tests expect the ID as the account's
// name. The tenant matches the path segment of the authorize address.
json Account(const std::string& tenant, const std::string& user, json calendars)
{
    return {{"tenant", tenant}, {"user", {{"id", user}}}, {"calendars", std::move(calendars)}};
}

json Accounts(const std::string& workConsent = "grant", json workCalendars = nullptr)
{
    // Null stands for the usual two calendars, one writable and one read-only. An empty array is
    // kept as given, which is how a test asks for an account without calendars.
    if (workCalendars.is_null())
        workCalendars = json::array({{{"id", "AAMkCal"}, {"name", "Calendar"}, {"canEdit", true}},
                                     {{"id", "AAMkHol"}, {"name", "Holidays"}, {"canEdit", false}}});
    json work = Account("organizations", "work-user", workCalendars);
    work["consent"] = workConsent;
    return json::array({work, Account("consumers", "home-user",
                                      json::array({{{"id", "AAMkHome"}, {"name", "Family"}, {"canEdit", true}}}))});
}

// The session works on its own thread, so the result is polled. After 120 seconds it gives up and
// returns false, so a stuck session fails the test instead of hanging the run. Read the session's
// results only after this returns true.
bool WaitFinished(TMicrosoftOAuthSession& session)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!session.Finished()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// One fake server serves the whole suite. Its settings are put back before each test, but tests
// should not expect an empty request log: they look at the latest request or compare counts.
class MicrosoftSignIn : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fake = new TFakeMicrosoft(json{{"accounts", Accounts()}}); }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    // Clears any fixed token reply and restores both accounts, because a test may have left a
    // denial or a failing reply behind.
    void SetUp() override { fake->Control("set", {{"token_override", nullptr}, {"accounts", Accounts()}}); }

    // Points the session at the fake. The default time-out is as long as the wait above, so a test
    // about timing out has to pass a shorter one.
    static TMicrosoftOAuthSession::TOptions Options(int timeoutMs = 120000)
    {
        TMicrosoftOAuthSession::TOptions options;
        options.Connection = fake->Connection();
        options.Timings.SignInTimeoutMs = timeoutMs;
        return options;
    }
    // A whole sign-in with a browser that consents; the finished session.
    static std::unique_ptr<TMicrosoftOAuthSession> SignIn(bool work, TScriptedBrowser& browser)
    {
        // The session starts before the browser opens the address, because the redirect needs a
        // listener to arrive at. The wait uses EXPECT since ASSERT can't be used in a function
        // that returns a value.
        auto session = std::make_unique<TMicrosoftOAuthSession>(work, Options());
        session->Start();
        browser.Open(session->AuthorizationURL);
        EXPECT_TRUE(WaitFinished(*session));
        return session;
    }

    static TFakeMicrosoft* fake;
};
TFakeMicrosoft* MicrosoftSignIn::fake = nullptr;

TEST_F(MicrosoftSignIn, WorkAccountSignsInWithPKCEAndListsItsCalendars)
{
    TScriptedBrowser browser;
    const auto session = SignIn(true, browser);
    EXPECT_EQ(session->ErrorMessage, "");
    const std::string url = session->AuthorizationURL;
    // The listener's port is part of the redirect, so the address is asked of the session instead
    // of being a constant.
    const std::string redirect = session->RedirectURI();
    EXPECT_TRUE(redirect.starts_with("http://localhost:")) << redirect;
    EXPECT_TRUE(redirect.ends_with("/"));
    const auto query = QueryFields(url);
    // A SHA-256 digest is 32 bytes, which makes 43 characters of unpadded base64url.
    EXPECT_EQ(query.at("code_challenge").size(), 43u);
    EXPECT_EQ(query.at("state").size(), 43u);
    // The whole address is compared, including the order of its fields. The challenge and the
    // state differ for each sign-in, so they are taken from the address itself.
    EXPECT_EQ(url, fake->URL("/organizations/oauth2/v2.0/authorize") + "?client_id=" +
                       connectorpeers::FakeMicrosoftClientId +
                       "&response_type=code&response_mode=query&redirect_uri=" + GoogleOAuthPercentEncode(redirect) +
                       "&scope=openid%20offline_access%20User.Read%20Calendars.ReadWrite%20Calendars.ReadWrite.Shared"
                       "&code_challenge_method=S256&code_challenge=" + query.at("code_challenge") +
                       "&state=" + query.at("state"));

    // The exchange: the fake checked the verifier against the challenge and the redirect.
    const auto tokens = fake->RequestsTo("/common/oauth2/v2.0/token");
    // Stops here when there was no exchange, because back() on an empty list is undefined.
    ASSERT_FALSE(tokens.empty());
    const auto form = FormFields(tokens.back().at("body"));
    EXPECT_EQ(form.at("grant_type"), "authorization_code");
    EXPECT_EQ(form.at("redirect_uri"), redirect);
    EXPECT_EQ(form.at("code_verifier").size(), 43u);
    // Recomputing the challenge from the verifier ties this exchange to the address the browser
    // opened.
    EXPECT_EQ(GooglePKCEChallenge(form.at("code_verifier")), query.at("code_challenge"));
    // A desktop application can't keep a secret, so PKCE takes its place and none may be sent.
    EXPECT_EQ(form.count("client_secret"), 0u);
    EXPECT_EQ(tokens.back().at("body").get<std::string>().substr(0, 10), "client_id=");

    EXPECT_EQ(session->RefreshToken, fake->State().at("issued_refresh").back());
    EXPECT_EQ(session->AccountEmail, "work-user");
    ASSERT_EQ(session->Calendars.size(), 2u);
    EXPECT_EQ(session->Calendars[0].Name, "Calendar");
    // A calendar that can't be edited is marked in its name.
    EXPECT_EQ(session->Calendars[1].Name, "Holidays (read-only)");
    EXPECT_TRUE(session->Calendars[0].Id.starts_with("mswork-"));
    const auto pages = browser.ListenerPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Status, 200);
    EXPECT_EQ(pages[0].Body, Received);
}

TEST_F(MicrosoftSignIn, PersonalAccountUsesTheConsumersTenant)
{
    TScriptedBrowser browser;
    const auto session = SignIn(false, browser);
    EXPECT_EQ(session->ErrorMessage, "");
    EXPECT_TRUE(session->AuthorizationURL.starts_with(fake->URL("/consumers/oauth2/v2.0/authorize?")));
    // The fields come back decoded, so the scopes have spaces here where the full address above
    // has %20.
    EXPECT_EQ(QueryFields(session->AuthorizationURL).at("scope"),
              "openid offline_access User.Read Calendars.ReadWrite Calendars.Read.Shared");
    EXPECT_EQ(session->AccountEmail, "home-user");
    ASSERT_EQ(session->Calendars.size(), 1u);
    EXPECT_TRUE(session->Calendars[0].Id.starts_with("mspersonal-"));
}

TEST_F(MicrosoftSignIn, OnlyTheRootPathIsTheCallback)
{
    // Both strays carry the correct state, so the path alone must be what gets them refused.
    for (const std::string stray : {"/oauth2/callback", "/favicon.ico"}) {
        auto session = std::make_unique<TMicrosoftOAuthSession>(true, Options());
        // The address is already built by the constructor. Its state is read before the start
        // because the browser needs the stray request when it is created.
        const std::string state = QueryFields(session->AuthorizationURL).at("state");
        // A callback with the right state on another path, then the real redirect.
        TScriptedBrowser browser(stray + "?code=stray-code&state=" + state);
        session->Start();
        browser.Open(session->AuthorizationURL);
        ASSERT_TRUE(WaitFinished(*session));
        EXPECT_EQ(session->ErrorMessage, "") << stray;
        const auto pages = browser.ListenerPages();
        ASSERT_EQ(pages.size(), 2u);
        // The stray gets a 400 and the listener goes on waiting; the real redirect is then
        // answered as usual. Ending at the first request would let any stray one break the
        // sign-in.
        EXPECT_EQ(pages[0].Status, 400) << stray;
        EXPECT_EQ(pages[1].Status, 200);
        // The code that was exchanged must come from the second request.
        EXPECT_NE(FormFields(fake->RequestsTo("/common/").back().at("body")).at("code"), "stray-code");
    }
}

TEST_F(MicrosoftSignIn, DeniedConsentEndsTheSignIn)
{
    fake->Control("set", {{"accounts", Accounts("deny")}});
    // Counted beforehand because the fake has served other tests. An unchanged count afterwards
    // shows that a denial never reaches the token endpoint.
    const size_t tokens = fake->RequestsTo("/common/").size();
    TScriptedBrowser browser;
    const auto session = SignIn(true, browser);
    EXPECT_EQ(session->ErrorMessage, "Microsoft sign-in failed: Microsoft sign-in was cancelled or denied.");
    EXPECT_EQ(session->RefreshToken, "");
    EXPECT_TRUE(session->Calendars.empty());
    EXPECT_EQ(fake->RequestsTo("/common/").size(), tokens);
    // The browser still says the sign-in was received.
    const auto pages = browser.ListenerPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].Body, Received);
}

TEST_F(MicrosoftSignIn, ExchangeAndListingFailures)
{
    const std::string padding(70000, 'x');
    // Builds the setting that makes the token endpoint give this fixed reply in place of its own.
    const auto reply = [](int status, const std::string& body) {
        return json{{"token_override", {{"status", status}, {"body", body}}}};
    };
    // The first reply is proper JSON made too long by 70000 characters of padding, and its
    // sentence differs from the one for a reply that is not JSON. Either token alone is not
    // enough, and both halves give the same sentence. In the last case the exchange works and the
    // listing comes back empty.
    const std::pair<json, std::string> cases[] = {
        {reply(200, "{\"access_token\":\"at-secret\",\"pad\":\"" + padding + "\"}"),
         "Microsoft returned an unexpected sign-in response."},
        {reply(200, "<html>at-secret</html>"), "Microsoft returned an invalid sign-in response."},
        {reply(200, R"({"access_token":"at-secret"})"), "Microsoft did not provide a refresh token. Try connecting again."},
        {reply(200, R"({"refresh_token":"rt-secret"})"), "Microsoft did not provide a refresh token. Try connecting again."},
        {reply(400, R"({"error":"invalid_grant","error_description":"rt-secret"})"),
         "Microsoft returned HTTP 400 (invalid_grant)."},
        {json{{"accounts", Accounts("grant", json::array())}}, "No Microsoft calendars were found."},
    };
    for (const auto& [settings, sentence] : cases) {
        // Settings stay on the fake until replaced. Without this reset, the 400 reply of the fifth
        // case would still answer the sixth, which needs a working exchange.
        fake->Control("set", {{"token_override", nullptr}, {"accounts", Accounts()}});
        fake->Control("set", settings);
        TScriptedBrowser browser;
        const auto session = SignIn(true, browser);
        EXPECT_EQ(session->ErrorMessage, "Microsoft sign-in failed: " + sentence);
        // The replies carry marked token text, none of which may reach the message.
        EXPECT_EQ(session->ErrorMessage.find("secret"), std::string::npos);
        // A failed sign-in leaves nothing to store, even in the last case, where a refresh token
        // had already been issued.
        EXPECT_EQ(session->RefreshToken, "");
        EXPECT_TRUE(session->Calendars.empty());
    }
}

TEST_F(MicrosoftSignIn, TimeOutTerminationAndMissingClientId)
{
    {
        // No browser opens the address, so the session can only run out its 300 ms. The time-out
        // has its own sentence, without the "sign-in failed" prefix.
        TMicrosoftOAuthSession session(true, Options(300));
        session.Start();
        ASSERT_TRUE(WaitFinished(session));
        EXPECT_EQ(session.ErrorMessage, "Microsoft sign-in timed out. Please try again.");
    }
    {
        TMicrosoftOAuthSession session(true, Options());
        session.Start();
        // Ending the session on request is not a failure, so the message stays empty. Without this
        // call it would wait for the full time-out and report that.
        session.Terminate();
        ASSERT_TRUE(WaitFinished(session));
        EXPECT_EQ(session.ErrorMessage, "");
        EXPECT_TRUE(session.Calendars.empty());
    }
    // The last ID has the shape of a GUID but is one digit short, with 11 in its final group
    // instead of 12, so the check has to cover the length too.
    for (const std::string id : {"", "not-a-client-id", "5a1d0c4e-7b2f-4e8a-9c3d-0f1e2d3c4b5"}) {
        TMicrosoftOAuthSession::TOptions options = Options();
        options.Connection.ClientId = id;
        // The constructor itself refuses, before a listener is started or an address can be
        // opened.
        EXPECT_EQ(ErrorOf([&] { TMicrosoftOAuthSession session(true, options); }),
                  "Microsoft sign-in is not set up in this build of Lumivane.")
            << id;
    }
}

} // namespace
