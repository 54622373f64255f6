// The Google sign-in thread with the scripted browser: the browser opens the authorization
// address at the Google fake, whose consent page redirects to the session's loopback listener;
// the fake's token endpoint checks the PKCE verifier and the redirect address of the exchange.
// Also the reading of the desktop client's credentials file.
#include "GoogleFake.h"
#include "IcalTestSupport.h"
#include "uGoogleClientCredentials.h"
#include "uGoogleOAuthSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using connectorpeers::GoogleFakeState;
using connectorpeers::TestGoogleClientId;
using connectorpeers::TestGoogleClientSecret;
using connectorpeers::TScriptedBrowser;
using connectorpeers::TGoogleFake;
using icaltest::ErrorOf;
using nlohmann::json;

namespace {

const char* const Alice = "alice@example.com";

// Polls every 10 ms for up to 120 seconds, on the steady clock so that a change of the system time
// cannot shorten or stretch the wait. It reports a timeout as false and leaves the failure to the
// caller, so callers check it before they read the session's results.
bool WaitFinished(TGoogleOAuthSession& session)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!session.Finished() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Read once more, so a session that ends during the last sleep still counts as finished.
    return session.Finished();
}

// The value of one query parameter of an address, still percent-encoded.
std::string Parameter(const std::string& url, const std::string& name)
{
    // The delimiter is part of the search, so a name cannot match the tail of a longer one. In
    // "?client_id=a&state=b", "state" is not found after '?', so "&state=" is searched for.
    const size_t at = url.find((url.find('?' + name + '=') != std::string::npos ? "?" : "&") + name + "=");
    // A missing parameter gives "(none)", while one that is present but empty gives an empty
    // string.
    if (at == std::string::npos)
        return "(none)";
    // Skips the delimiter, the name and the equals sign: for "state" that is 5 + 2 = 7 characters.
    const size_t start = at + name.size() + 2;
    // For the last parameter find returns npos; the length is then still larger than what remains,
    // and substr stops at the end of the address.
    return url.substr(start, url.find('&', start) - start);
}

// Each test starts from the two-calendar account with consent given, and a test that needs another
// account replaces the fake's whole state through SetAccount.
class GoogleOAuthSession : public connectorpeers::TGoogleFakeSuite {
protected:
    void SetUp() override { SetAccount(json::array({{{"id", Alice}, {"summary", "Alice"}, {"primary", true}},
                                                    {{"id", "team@example.com"}, {"summary", "Team"}}})); }
    // Sets the account's calendars and the answer of the consent page together. A test that has
    // set deny must therefore set the state again before its next sign-in can succeed.
    static void SetAccount(const json& calendars, bool deny = false)
    {
        json state = GoogleFakeState({{Alice, {{"calendars", calendars}}}});
        state["consent"] = {{"account", Alice}, {"deny", deny}};
        fake->SetState(state);
    }
    // Returns a session that is already started, so its address can be opened at once. It is held
    // by pointer, so the object stays in one place while its thread runs.
    static std::unique_ptr<TGoogleOAuthSession> Session(const std::string& secret = TestGoogleClientSecret,
                                                        int timeoutMs = OAuthSignInTimeoutMs)
    {
        auto session = std::make_unique<TGoogleOAuthSession>(TestGoogleClientId, secret, fake->SignIn(timeoutMs));
        session->Start();
        return session;
    }
    // The sign-in of a browser that gives consent, to its end.
    static std::string SignIn(TGoogleOAuthSession& session)
    {
        TScriptedBrowser browser;
        browser.Open(session.AuthorizationURL);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a string.
        EXPECT_TRUE(WaitFinished(session));
        // One page is expected of failed sign-ins too: the listener answers the callback even when
        // the exchange or the listing after it fails.
        EXPECT_EQ(browser.ListenerPages().size(), 1u);
        return session.ErrorMessage;
    }
    // Later matches overwrite earlier ones, so the last token request wins. Without one the result
    // is null, and reading its body as a string throws, which fails the test.
    static json LastTokenRequest()
    {
        json last;
        for (const json& r : fake->Requests())
            if (r["path"] == "/token")
                last = r;
        return last;
    }

};

TEST_F(GoogleOAuthSession, SignsInExchangesTheCodeAndListsTheCalendars)
{
    // Google's own consent page unless a test names another.
    EXPECT_TRUE(TGoogleOAuthSession(TestGoogleClientId, TestGoogleClientSecret)
                    .AuthorizationURL.starts_with("https://accounts.google.com/o/oauth2/v2/auth?client_id="));
    auto session = Session();
    const std::string url = session->AuthorizationURL;
    EXPECT_TRUE(url.starts_with(fake->URL("/o/oauth2/v2/auth?client_id="))) << url;
    EXPECT_EQ(Parameter(url, "client_id"), TestGoogleClientId);
    const std::string redirect = Parameter(url, "redirect_uri");
    EXPECT_TRUE(redirect.starts_with("http%3A%2F%2F127.0.0.1%3A")) << redirect;
    EXPECT_EQ(Parameter(url, "code_challenge_method"), "S256");
    // The forged callback in the next test uses a state of this same length, so there only the
    // value differs.
    EXPECT_EQ(Parameter(url, "state").size(), 43u);

    // A browser asks for other things too: each gets a 400 and the sign-in goes on.
    TScriptedBrowser browser("/favicon.ico");
    browser.Open(url);
    // The session's thread works in parallel, so its results are read only after it has finished.
    ASSERT_TRUE(WaitFinished(*session));
    EXPECT_EQ(session->ErrorMessage, "");
    EXPECT_TRUE(session->RefreshToken.starts_with("1//"));
    EXPECT_EQ(session->AccountEmail, Alice);
    ASSERT_EQ(session->Calendars.size(), 2u);
    EXPECT_EQ(session->Calendars[1].Name, "Team");
    // For a Google calendar the URL field holds the calendar's id, not a web address.
    EXPECT_EQ(session->Calendars[1].URL, "team@example.com");

    const std::vector<TScriptedBrowser::TPage> pages = browser.ListenerPages();
    // The stray request comes first and the redirect second; the indexes below depend on that
    // order.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].Status, 400);
    EXPECT_EQ(pages[1].Status, 200);
    EXPECT_EQ(pages[1].Body, "Sign-in received. Return to Lumivane to finish connecting.");

    // The exchange named the listener's redirect; the fake accepted the PKCE verifier.
    json exchange;
    // Both the code exchange and the later refresh go to /token, so the path alone does not pick
    // out the exchange.
    for (const json& r : fake->Requests())
        if (r["path"] == "/token" && r["body"].get<std::string>().find("grant_type=authorization_code") != std::string::npos)
            exchange = r;
    const std::string body = exchange["body"];
    // Form values are percent-encoded, so a code that begins with "4/" appears as "4%2F".
    EXPECT_TRUE(body.starts_with("client_id=" + std::string(TestGoogleClientId) + "&client_secret=" +
                                 TestGoogleClientSecret + "&code=4%2F")) << body;
    EXPECT_NE(body.find("&code_verifier="), std::string::npos);
    // The redirect was taken from the address still encoded and is compared as it is, so both
    // requests must encode it alike.
    EXPECT_TRUE(body.ends_with("&grant_type=authorization_code&redirect_uri=" + redirect)) << body;
    // The listing used a refresh grant with the session's own client secret.
    EXPECT_NE(LastTokenRequest()["body"].get<std::string>().find("grant_type=refresh_token"), std::string::npos);
}

TEST_F(GoogleOAuthSession, CallbacksThatAreNotTheSessionsAreRefused)
{
    auto session = Session();
    // A redirect carrying another state (a forged or stale callback) is answered 400.
    std::string forged = session->AuthorizationURL;
    const std::string state = Parameter(forged, "state");
    // "&state=" has 7 characters, so 7 + 43 = 50 characters are replaced by 50 others and the rest
    // of the address stays valid.
    forged.replace(forged.find("&state=" + state), 7 + state.size(), "&state=" + std::string(43, 'A'));
    TScriptedBrowser browser;
    browser.Open(forged);
    ASSERT_EQ(browser.ListenerPages().size(), 1u);
    EXPECT_EQ(browser.ListenerPages()[0].Status, 400);
    // A refused callback must not end the session: the same session then completes a sign-in with
    // its real address.
    EXPECT_FALSE(session->Finished());
    EXPECT_EQ(SignIn(*session), "");
}

TEST_F(GoogleOAuthSession, DeniedConsentAndFailedExchanges)
{
    // The last argument makes the consent page refuse.
    SetAccount(json::array({{{"id", Alice}, {"primary", true}}}), true);
    {
        auto session = Session();
        TScriptedBrowser browser;
        browser.Open(session->AuthorizationURL);
        ASSERT_TRUE(WaitFinished(*session));
        EXPECT_EQ(session->ErrorMessage, "Google sign-in failed: Google sign-in was cancelled or denied.");
        EXPECT_EQ(session->RefreshToken, "");
        // The browser still shows the page that sends the person back.
        EXPECT_EQ(browser.ListenerPages().at(0).Body, "Sign-in received. Return to Lumivane to finish connecting.");
    }
    // Gives consent again and restores both calendars; otherwise the exchanges below would never
    // be reached.
    SetUp();
    // Each row is a reply of the token endpoint and the sentence it leads to: well-formed JSON
    // with a token of 70000 characters, text that is not JSON, JSON without a refresh token, and
    // an HTTP error. Of the error only the status and the short code are shown, not the
    // description.
    const std::pair<json, std::string> exchanges[] = {
        {{{"status", 200}, {"body", json{{"refresh_token", std::string(70000, 'r')}}.dump()}},
         "Google returned an unexpected sign-in response."},
        {{{"status", 200}, {"body", "refresh_token=1//SECRET-PART"}}, "Google returned an invalid sign-in response."},
        {{{"status", 200}, {"body", R"({"access_token":"ya29.x","token_type":"Bearer"})"}},
         "Google did not provide a refresh token. Try connecting again."},
        {{{"status", 400}, {"body", R"({"error":"invalid_grant","error_description":"Malformed auth code."})"}},
         "Google returned HTTP 400 (invalid_grant)."},
    };
    for (const auto& [reply, sentence] : exchanges) {
        json fault = reply;
        fault["path"] = "/token";
        // Set before the session starts, so it is in place when the exchange arrives. The
        // wrong-secret case after the loop expects the fake's own 401, so a fault must not outlast
        // its exchange.
        fake->Fault(fault);
        auto session = Session();
        EXPECT_EQ(SignIn(*session), "Google sign-in failed: " + sentence);
        EXPECT_EQ(session->RefreshToken, "");
        // The second reply carries this word in its body, so the check fails if a message quotes
        // what the server sent.
        EXPECT_EQ(session->ErrorMessage.find("SECRET"), std::string::npos);
    }
    // A secret that is not the client's, and an account with no calendar at all.
    {
        auto session = Session("not-the-secret");
        EXPECT_EQ(SignIn(*session), "Google sign-in failed: Google returned HTTP 401 (invalid_client).");
    }
    // Here consent and exchange succeed and only the listing comes back empty. The sign-in still
    // fails as a whole, and no refresh token is left in the session.
    SetAccount(json::array());
    auto session = Session();
    EXPECT_EQ(SignIn(*session), "Google sign-in failed: No Google calendars were found.");
    EXPECT_TRUE(session->Calendars.empty());
    EXPECT_EQ(session->RefreshToken, "");
}

TEST_F(GoogleOAuthSession, StopTimeOutAndClientIds)
{
    {
        auto session = Session();
        // No browser was opened, so the thread is still waiting for its callback. Being stopped is
        // not an error: message and token both stay empty.
        session->Terminate();
        ASSERT_TRUE(WaitFinished(*session));
        EXPECT_EQ(session->ErrorMessage, "");
        EXPECT_EQ(session->RefreshToken, "");
    }
    {
        // With no browser the 300 ms run out, far within the 120 seconds of WaitFinished.
        auto session = Session(TestGoogleClientSecret, 300);
        ASSERT_TRUE(WaitFinished(*session));
        EXPECT_EQ(session->ErrorMessage, "Google sign-in timed out. Please try again.");
    }
    // Destroying a session that still waits ends its thread first.
    Session().reset();

    // The second ID contains the expected ending but goes on after it; the third has plain
    // characters and the wrong ending. Each gets its own sentence.
    const std::pair<std::string, std::string> ids[] = {
        {"", "A Google desktop client ID and loopback port are required."},
        {"123-abc.apps.googleusercontent.com/x", "Invalid Google client ID."},
        {"123-abc.example.com", "Invalid Google desktop client ID."},
    };
    // The constructor itself refuses the ID, so no thread is started.
    for (const auto& [id, sentence] : ids)
        EXPECT_EQ(ErrorOf([&] { TGoogleOAuthSession(id, "secret"); }), sentence);
}

// The desktop client's credentials file: what is refused, and that no message quotes it.
TEST(GoogleClientCredentials, ReadsTheDesktopClientSecret)
{
    testsupport::TempDir dir;
    // Writes the text over the same file, reads it back and returns the error text. When reading
    // succeeds, the secret is compared inside, so "(no error)" also stands for a matching secret.
    const auto file = [&](const std::string& text) {
        const std::string path = dir.file("client_secret.json");
        // Binary mode keeps the byte count exact for the size limit, and the temporary stream
        // closes at the end of the statement, before the file is read.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return ErrorOf([&] { EXPECT_EQ(ReadGoogleClientSecret(path, TestGoogleClientId), TestGoogleClientSecret); });
    };
    const auto installed = [](const json& members) { return json{{"installed", members}}.dump(); };
    const json valid = {{"client_id", TestGoogleClientId}, {"project_id", "p"}, {"client_secret", TestGoogleClientSecret},
                        {"redirect_uris", json::array({"http://localhost"})}};
    EXPECT_EQ(file(installed(valid)), "(no error)");
    std::string padded = installed(valid);
    // Fills the file to exactly 65536 bytes with spaces, which JSON allows after the value. This
    // size is accepted; the refusal table adds one space, and 65537 bytes are refused.
    padded += std::string(65536 - padded.size(), ' ');
    EXPECT_EQ(file(padded), "(no error)");

    const char* const invalid = "The Google credentials file is invalid.";
    const char* const noSecret = "The Google credentials file does not contain a valid desktop client secret.";
    json other = valid, lineBreak = valid, longSecret = valid, maxSecret = valid, emptySecret = valid;
    other["client_id"] = "999-other.apps.googleusercontent.com";
    // The dump writes the line break as an escape, so the file is valid JSON and it is the
    // secret's value that is refused.
    lineBreak["client_secret"] = "abc\ndef";
    longSecret["client_secret"] = std::string(4097, 's');
    emptySecret["client_secret"] = "";
    const std::pair<std::string, std::string> refusals[] = {
        {"", invalid},
        {padded + " ", invalid},
        {"{\"installed\":{\"client_secret\":\"GOCSPX-SECRET-PART\"", invalid},
        {"[1,2]", invalid},
        {json{{"web", valid}}.dump(), "Choose a Google Desktop app credentials JSON file."},
        {json{{"installed", "x"}}.dump(), "Choose a Google Desktop app credentials JSON file."},
        {installed(other), "This credentials file is for a different Google OAuth client."},
        {installed(lineBreak), noSecret},
        {installed(longSecret), noSecret},
        {installed(emptySecret), noSecret},
    };
    for (const auto& [text, sentence] : refusals) {
        const std::string error = file(text);
        // Only the first 60 characters are printed, as one of the texts is over 64 KB long.
        EXPECT_EQ(error, sentence) << text.substr(0, 60);
        EXPECT_EQ(error.find("SECRET"), std::string::npos);
    }
    // A file that cannot be read gets the same sentence as one that cannot be parsed.
    EXPECT_EQ(ErrorOf([&] { ReadGoogleClientSecret(dir.file("missing.json"), TestGoogleClientId); }), invalid);
    EXPECT_EQ(GoogleCredentialsFileCandidate("/home/alice", TestGoogleClientId),
              "/home/alice/Downloads/client_secret_" + std::string(TestGoogleClientId) + ".json");
    EXPECT_EQ(ClientCredentialKey(TestGoogleClientId), "google-oauth-client-" + std::string(TestGoogleClientId));
    // The prefix has 20 characters and the test client ID 72.
    EXPECT_EQ(ClientCredentialKey(TestGoogleClientId).size(), 92u);
}

} // namespace
