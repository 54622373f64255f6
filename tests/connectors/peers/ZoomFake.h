#pragma once
// The loopback fake of Zoom's OAuth endpoints and meeting creation (zoom_fake_server.py beside
// this file, which says what it checks and answers), and a browser stand-in for the sign-ins.
#include "ConnectorPeers.h"
#include "uZoomOAuthSession.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace connectorpeers {

// The public client id the fake knows unless a test registers others.
inline constexpr const char* ZoomTestClientId = "LvTestPublicClient_01";

class TZoomFake : public TLocalServer {
public:
    // `config` as the script takes it; client_ids defaults to ZoomTestClientId.
    explicit TZoomFake(nlohmann::json config = nlohmann::json::object());

    // The fake's token endpoint and API base, trusted through the test CA only.
    TProviderService Service() const;
    // That, its authorization endpoint, and a sign-in deadline of `timeoutMs`.
    TZoomSignInService SignIn(int timeoutMs = 60000) const;

    // Every request so far: {"method","path","headers","body","status","reply"}.
    std::vector<nlohmann::json> Requests() const { return LoggedRequests(); }
    // Those to `path` (without the query).
    std::vector<nlohmann::json> RequestsTo(const std::string& path) const;
};

// A test's browser: Open() starts, on a thread of its own, what a person's browser does with an
// authorization address at the fake: it asks for the address (the fake consents at once and
// redirects) and follows the redirect to the loopback listener. With `strayPath`, it first asks
// the listener for that path, as browsers ask for "/favicon.ico".
class TScriptedBrowser {
public:
    explicit TScriptedBrowser(std::string strayPath = {}) : strayPath_(std::move(strayPath)) {}
    ~TScriptedBrowser();
    TScriptedBrowser(const TScriptedBrowser&) = delete;
    TScriptedBrowser& operator=(const TScriptedBrowser&) = delete;

    void Open(const std::string& authorizationURL);

    struct TPage {
        long Status = 0;      // 0: no answer
        std::string Body;
    };
    // Waits for every visit started so far; the listener's answers, in order (the stray request's
    // first).
    std::vector<TPage> ListenerPages();
    // The addresses Open() was given.
    std::vector<std::string> Opened();

private:
    void Visit(std::string url);

    std::string strayPath_;
    std::mutex mutex_;
    std::vector<std::string> opened_;
    std::vector<TPage> pages_;
    std::vector<std::thread> visits_;
};

} // namespace connectorpeers
