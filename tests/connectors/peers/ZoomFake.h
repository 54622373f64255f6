#pragma once
// The loopback fake of Zoom's OAuth endpoints and meeting creation (zoom_fake_server.py beside
// this file, which says what it checks and answers).
#include "ConnectorPeers.h"
#include "ScriptedBrowser.h"
#include "uZoomOAuthSession.h"

#include <nlohmann/json.hpp>

#include <string>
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

} // namespace connectorpeers
