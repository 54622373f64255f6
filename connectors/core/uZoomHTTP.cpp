/*
 * Binds the shared provider request code to Zoom's addresses and rules, adding no retry or state
 * of its own.
 */
#include "uZoomHTTP.h"

std::string ZoomTokenEndpoint()
{
    return "https://zoom.us/oauth/token";
}

std::string ZoomAPIEndpoint()
{
    // The closing slash matters: callers append relative paths such as "users/me/meetings"
    // directly.
    return "https://api.zoom.us/v2/";
}

TProviderService ZoomService()
{
    return TProviderService{ZoomTokenEndpoint(), ZoomAPIEndpoint(), THTTPTransport{}};
}

std::string ZoomHTTPRequest(const std::string& Method, const std::string& URL,
                            const std::string& Body, const std::string& Bearer,
                            const std::string& ETag, const std::string& ContentType,
                            const TProviderService& service)
{
    // No detail step and no sentence of its own for 412.
    static const TProviderRules rules{"Zoom", "Lumivane/ZoomCalendar", nullptr, &zoom::SafeErrorCode, ""};
    // The rules are built on the first call and shared by later ones.
    return ProviderHTTPRequest(rules, service, Method, URL, Body, Bearer, ETag, ContentType);
}

namespace zoom {

std::string SafeErrorCode(const std::string& Body) noexcept
{
    return SafeErrorCodeOf(Body, "status");
}

} // namespace zoom
