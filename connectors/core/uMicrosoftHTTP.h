#pragma once
// HTTPS requests to Microsoft: the identity platform's token endpoint (refresh-token grant and
// authorization-code exchange) and Microsoft Graph v1.0 (every calendar read and write).
#include "uProviderHTTP.h"

#include <string>

// The identity platform's host part ("https://login.microsoftonline.com/"): the token endpoint
// and the sign-in's authorization addresses lie under it.
std::string MicrosoftLoginBase();
// The v2.0 token endpoint of the common tenant, the same for work and personal accounts.
std::string MicrosoftTokenEndpoint();
// The base of every Graph address; it ends in "/v1.0/".
std::string MicrosoftCalendarEndpoint();

// Where Microsoft requests go and how they are secured. The defaults are Microsoft's own
// addresses and the system's certificate store; tests name loopback addresses and their CA.
struct TMicrosoftEndpoints {
    std::string LoginBase = MicrosoftLoginBase(); // ends in "/"
    std::string GraphBase = MicrosoftCalendarEndpoint();
    THTTPTransport Transport;

    // LoginBase + "common/oauth2/v2.0/token".
    std::string TokenEndpoint() const;
    // LoginBase + "organizations/oauth2/v2.0/authorize" for a work or school account,
    // LoginBase + "consumers/oauth2/v2.0/authorize" for a personal one.
    std::string AuthorizeEndpoint(bool WorkAccount) const;
    // The allow-list of MicrosoftHTTPRequest: the token endpoint and the Graph base.
    TProviderService Service() const;
};

// One request to Microsoft (see ProviderHTTPRequest): the body of a 2xx reply, else
// ELumivaneError with a sentence such as "Microsoft returned HTTP 401 (InvalidAuthenticationToken).".
// The URL must be the token endpoint or lie under the Graph base; a reply's text is never shown
// beyond its short error code. `Endpoints` is for tests only.
std::string MicrosoftHTTPRequest(const std::string& Method, const std::string& URL,
                                 const std::string& Body, const std::string& Bearer,
                                 const std::string& ETag, const std::string& ContentType,
                                 const TMicrosoftEndpoints& Endpoints = {});

namespace microsoft {

// The short safe indication of a Microsoft error body: the token endpoint's "error" string, or
// the "code" of a Graph "error" object; 1 to 64 ASCII letters, digits or underscores, else
// empty. Never raises.
std::string SafeErrorCode(const std::string& Body) noexcept;

} // namespace microsoft
