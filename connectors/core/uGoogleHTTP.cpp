/*
 * Supplies Google's addresses, wording and error readers to the shared ProviderHTTPRequest, which
 * carries out the request. The two readers in the google namespace are handed over as function
 * pointers and turn an error body into text fit for a message.
 */
#include "uGoogleHTTP.h"

#include <nlohmann/json.hpp>

#include "uCalendarText.h"

std::string GoogleTokenEndpoint()
{
    return "https://oauth2.googleapis.com/token";
}

std::string GoogleCalendarEndpoint()
{
    return "https://www.googleapis.com/calendar/v3/";
}

TProviderService GoogleService()
{
    return TProviderService{GoogleTokenEndpoint(), GoogleCalendarEndpoint(), THTTPTransport{}};
}

std::string GoogleHTTPRequest(const std::string& Method, const std::string& URL,
                              const std::string& Body, const std::string& Bearer,
                              const std::string& ETag, const std::string& ContentType,
                              const TProviderService& service)
{
    // Built on the first call and reused afterwards; the last text is the sentence for an event
    // that changed on the server.
    static const TProviderRules rules{
        "Google", "Lumivane/GoogleCalendar", &google::SafeErrorDetail, &google::SafeErrorCode,
        "The event changed on Google. Refresh the calendar and try again."};
    return ProviderHTTPRequest(rules, service, Method, URL, Body, Bearer, ETag, ContentType);
}

namespace google {

std::string SafeErrorCode(const std::string& Body) noexcept
{
    return SafeErrorCodeOf(Body, "status");
}

std::string SafeErrorDetail(const std::string& Body) noexcept
{
    try {
        // The size is tested before parsing, so an oversized body costs no parse.
        if (Body.size() > SafeErrorBodyLimit)
            return {};
        // With exceptions turned off, malformed JSON comes back as a discarded value. The outer
        // catch is still needed for failures such as running out of memory, since an exception
        // leaving a noexcept function ends the program.
        const auto json = nlohmann::json::parse(Body, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return {};
        const auto member = json.find("error_description");
        if (member == json.end() || !member->is_string())
            return {};
        // " Client_Secret is missing. " becomes "client_secret is missing." and matches.
        const std::string text = LowerAscii(TrimText(member->get<std::string>()));
        if (text == "client_secret is missing." || text == "client_secret is missing" ||
            text == "missing required parameter: client_secret")
            return "Google requires the desktop client secret.";
        return {};
    } catch (...) {
        return {};
    }
}

} // namespace google
