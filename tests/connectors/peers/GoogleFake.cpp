/*
 * Starts the scripted Google server and lets a test steer it while clients talk to it. Service and
 * SignIn build client settings that point at the fake's URLs, while the state, fault, touch and
 * expiry calls all go through Control, which sends one HTTPS request to a path under /_fake/ and
 * returns the parsed JSON answer.
 */
#include "GoogleFake.h"

#include <curl/curl.h>

#include <stdexcept>

namespace connectorpeers {

TGoogleFake* TGoogleFakeSuite::fake = nullptr;

TGoogleFake::TGoogleFake() : TLocalServer("https")
{
    // The fake starts with an empty state, so a test calls SetState before it expects accounts or
    // clients.
    StartPythonFake("google_fake_server.py", "--state", nlohmann::json::object(), TCertificate::Trusted);
}

TProviderService TGoogleFake::Service() const
{
    return TProviderService{URL("/token"), URL("/calendar/v3/"), TestTransport()};
}

TGoogleOAuthSession::TOptions TGoogleFake::SignIn(int timeoutMs) const
{
    TGoogleOAuthSession::TOptions options;
    options.AuthorizationEndpoint = URL("/o/oauth2/v2/auth");
    options.Connection.Service = Service();
    options.Timings.SignInTimeoutMs = timeoutMs;
    return options;
}

nlohmann::json TGoogleFake::Control(const std::string& method, const std::string& path, const std::string& body) const
{
    TCurlEasy curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("no curl handle");
    std::string reply;
    const std::string url = URL(path);
    const std::string ca = TestPKI().CAFile;
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(h, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
    if (method == "POST") {
        // curl keeps only the pointer to the body, so `body` must stay alive until the transfer is
        // done.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. Returning less than the full size would abort the transfer.
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    });
    long status = 0;
    // A failed transfer and any status but 200 both throw, so a test does not go on with a fake it
    // failed to set up.
    if (curl_easy_perform(h) != CURLE_OK || curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status != 200)
        throw std::runtime_error("the Google fake refused " + path);
    return nlohmann::json::parse(reply);
}

void TGoogleFake::SetState(const nlohmann::json& state)
{
    Control("POST", "/_fake/state", state.dump());
}

nlohmann::json TGoogleFake::State() const
{
    return Control("GET", "/_fake/state", "");
}

void TGoogleFake::Fault(const nlohmann::json& fault)
{
    Control("POST", "/_fake/fault", fault.dump());
}

void TGoogleFake::TouchAfterRead(const std::string& calendar, const std::string& event)
{
    Control("POST", "/_fake/touch", nlohmann::json{{"calendar", calendar}, {"event", event}}.dump());
}

void TGoogleFake::ExpireAccessTokens()
{
    Control("POST", "/_fake/expire", "{}");
}

nlohmann::json GoogleFakeState(const nlohmann::json& accounts, const nlohmann::json& refreshTokens)
{
    // The inner pair becomes an object with the client id as key and the secret as value.
    return {{"clients", {{TestGoogleClientId, TestGoogleClientSecret}}},
            {"refresh_tokens", refreshTokens},
            {"accounts", accounts}};
}

} // namespace connectorpeers
