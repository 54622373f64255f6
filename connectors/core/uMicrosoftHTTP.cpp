/*
 * Builds the Microsoft sign-in and Graph addresses and sends requests to them. A
 * TMicrosoftEndpoints value carries the address bases and the transport, and its Service() turns
 * them into the destinations a request may have. MicrosoftHTTPRequest joins these with Microsoft's
 * fixed rules and leaves the exchange to ProviderHTTPRequest.
 */
#include "uMicrosoftHTTP.h"

std::string MicrosoftLoginBase()
{
    return "https://login.microsoftonline.com/";
}

std::string MicrosoftTokenEndpoint()
{
    return TMicrosoftEndpoints{}.TokenEndpoint();
}

std::string MicrosoftCalendarEndpoint()
{
    return "https://graph.microsoft.com/v1.0/";
}

std::string TMicrosoftEndpoints::TokenEndpoint() const
{
    return LoginBase + "common/oauth2/v2.0/token";
}

std::string TMicrosoftEndpoints::AuthorizeEndpoint(bool WorkAccount) const
{
    return LoginBase + (WorkAccount ? "organizations" : "consumers") + "/oauth2/v2.0/authorize";
}

TProviderService TMicrosoftEndpoints::Service() const
{
    return TProviderService{TokenEndpoint(), GraphBase, Transport};
}

std::string MicrosoftHTTPRequest(const std::string& Method, const std::string& URL,
                                 const std::string& Body, const std::string& Bearer,
                                 const std::string& ETag, const std::string& ContentType,
                                 const TMicrosoftEndpoints& Endpoints)
{
    // Shared by all requests and built once. The error-code reader and the conflict sentence are
    // what make the common request code speak for Microsoft.
    static const TProviderRules rules{
        "Microsoft", "Lumivane/MicrosoftCalendar", nullptr, &microsoft::SafeErrorCode,
        "The event changed on Microsoft. Refresh the calendar and try again."};
    return ProviderHTTPRequest(rules, Endpoints.Service(), Method, URL, Body, Bearer, ETag, ContentType);
}

namespace microsoft {

std::string SafeErrorCode(const std::string& Body) noexcept
{
    return SafeErrorCodeOf(Body, "code");
}

} // namespace microsoft
