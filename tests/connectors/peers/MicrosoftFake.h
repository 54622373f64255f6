#pragma once
// The loopback fake of the Microsoft identity platform and of Microsoft Graph
// (microsoft_fake_server.py beside these files, which says what it models). Sign-in tests send
// TScriptedBrowser (ScriptedBrowser.h) to its authorization page.
#include "ConnectorPeers.h"
#include "uMicrosoftCalendarAPI.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace connectorpeers {

// The client id every fake is registered with unless its configuration names another.
inline constexpr const char* FakeMicrosoftClientId = "5a1d0c4e-7b2f-4e8a-9c3d-0f1e2d3c4b5a";

class TFakeMicrosoft : public TLocalServer {
public:
    // `config` as the script describes it: "accounts" (tenant, user, refresh_tokens, consent,
    // calendars with their events), "page_size", "client_id" (default FakeMicrosoftClientId).
    explicit TFakeMicrosoft(nlohmann::json config);

    // The addresses, trust and client id that reach this fake.
    TMicrosoftEndpoints Endpoints() const;
    TMicrosoftConnection Connection() const;

    // Every request received so far (control requests excepted), in order:
    // {"method","path","headers":[[k,v]],"body"}.
    std::vector<nlohmann::json> Requests() const;
    // The logged requests whose path begins with `prefix`.
    std::vector<nlohmann::json> RequestsTo(const std::string& prefix) const;

    // A control request ("state", "set", "update-event", "add-events", "expire-access-tokens",
    // "throttle", "hold-token", "release-token"); its JSON reply.
    nlohmann::json Control(const std::string& action, const nlohmann::json& body = nlohmann::json::object()) const;
    // The current state: {"config": ..., "issued_refresh": [...]}.
    nlohmann::json State() const { return Control("state"); }
    // The stored event of a calendar of the first account (null when there is none).
    nlohmann::json StoredEvent(const std::string& calendar, const std::string& id, int account = 0) const;
};

// The fields of a form body or of an address's query, decoded.
std::map<std::string, std::string> FormFields(const std::string& body);
std::map<std::string, std::string> QueryFields(const std::string& path);

} // namespace connectorpeers
