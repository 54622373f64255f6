/*
 * Starts the Zoom fake's script over HTTPS, derives the service addresses that lead to it and
 * filters its request log by path.
 */
#include "ZoomFake.h"

namespace connectorpeers {

TZoomFake::TZoomFake(nlohmann::json config) : TLocalServer("https")
{
    if (!config.contains("client_ids"))
        config["client_ids"] = nlohmann::json::array({ZoomTestClientId});
    StartPythonFake("zoom_fake_server.py", "--config", config, TCertificate::Trusted);
}

TProviderService TZoomFake::Service() const
{
    return TProviderService{URL("/oauth/token"), URL("/v2/"), TestTransport()};
}

TZoomSignInService TZoomFake::SignIn(int timeoutMs) const
{
    TZoomSignInService service;
    service.AuthorizeEndpoint = URL("/oauth/authorize");
    service.Service = Service();
    service.Timings.SignInTimeoutMs = timeoutMs;
    return service;
}

std::vector<nlohmann::json> TZoomFake::RequestsTo(const std::string& path) const
{
    std::vector<nlohmann::json> out;
    for (auto& request : Requests()) {
        const std::string target = request.at("path");
        // The query is cut off before comparing, so "/v2/x?a=1" matches "/v2/x". Without a '?',
        // find() gives npos and substr() keeps the whole path.
        if (target.substr(0, target.find('?')) == path)
            out.push_back(std::move(request));
    }
    return out;
}

} // namespace connectorpeers
