#pragma once
// The loopback fake of Google's OAuth endpoints and Calendar API v3 (google_fake_server.py beside
// this file, which says what it answers and how a test scripts it), with the test's desktop
// client and a test suite that shares one fake among its tests.
#include "ConnectorPeers.h"
#include "ScriptedBrowser.h"
#include "uGoogleOAuthSession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace connectorpeers {

// The desktop client the Google tests sign in as: an id of the registered form and its secret.
inline constexpr const char* TestGoogleClientId =
    "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";
inline constexpr const char* TestGoogleClientSecret = "GOCSPX-test-client-secret";

class TGoogleFake : public TLocalServer {
public:
    TGoogleFake();
    // The token endpoint and the API base in the form the clients take, trusting the test CA.
    TProviderService Service() const;
    // That, the fake's consent page as the authorization endpoint, and a sign-in deadline.
    TGoogleOAuthSession::TOptions SignIn(int timeoutMs = OAuthSignInTimeoutMs) const;

    void SetState(const nlohmann::json& state);
    nlohmann::json State() const;
    // The next matching request ({"method","path","status","body","headers","times","skip",
    // "stall"}) gets that reply.
    void Fault(const nlohmann::json& fault);
    // The event changes on Google right after the client's next read of it.
    void TouchAfterRead(const std::string& calendar, const std::string& event);
    // Every access token issued so far stops working.
    void ExpireAccessTokens();
    // Every request received so far, control requests left out: {"method","path","headers","body"}.
    std::vector<nlohmann::json> Requests() const { return LoggedRequests(); }

private:
    nlohmann::json Control(const std::string& method, const std::string& path, const std::string& body) const;
};

// A state of the fake with the test client registered and `accounts` as given
// ({email: {"calendars": [...], "events": {calendar id: [...]}}}).
nlohmann::json GoogleFakeState(const nlohmann::json& accounts,
                               const nlohmann::json& refreshTokens = nlohmann::json::object());

// A test suite with one Google fake for all its tests (started before the first, stopped after
// the last); each test sets the state it needs.
class TGoogleFakeSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fake = new TGoogleFake; }
    static void TearDownTestSuite()
    {
        delete fake;
        fake = nullptr;
    }
    static TGoogleFake* fake;
};

} // namespace connectorpeers
