/*
 * Chooses an icon file for a calendar, first by the prefix of its id and then by the host of its
 * address. HttpsHostOf reduces the address to a lower-case host, which HostMatches compares with
 * the service domains. An address it rejects yields an empty host and so the general icon.
 */
#include "uCalendarProviderIcons.h"

#include "uCalendarText.h"

namespace {

bool IsHostChar(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') ||
           C == '-' || C == '.' || C == '_';
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

} // namespace

bool HostMatches(const std::string& Host, const std::string& Domain)
{
    if (Host == Domain)
        return true;
    // The length test keeps the index in range, and the dot test demands a label boundary:
    // "notzoho.com" ends with "zoho.com" but has 't' before it.
    return Host.size() > Domain.size() && Host.ends_with(Domain) &&
           Host[Host.size() - Domain.size() - 1] == '.';
}

std::string HttpsHostOf(std::string_view URL)
{
    constexpr std::string_view Prefix = "https://";
    if (!StartsTextAscii(URL, Prefix))
        return {};
    std::string_view Rest = URL.substr(Prefix.size());
    std::string_view Authority = Rest.substr(0, Rest.find_first_of("/?#"));
    // User information is cut off before the port is looked for, since it may contain a colon
    // itself.
    if (const size_t At = Authority.rfind('@'); At != std::string_view::npos)
        Authority = Authority.substr(At + 1);
    std::string_view Host = Authority;
    if (const size_t Colon = Authority.find(':'); Colon != std::string_view::npos) {
        Host = Authority.substr(0, Colon);
        // The port must be digits but is otherwise ignored; an empty one after the colon passes.
        for (char C : Authority.substr(Colon + 1))
            if (!IsDigit(C))
                return {};
    }
    if (Host.empty())
        return {};
    for (char C : Host)
        if (!IsHostChar(C))
            return {}; // bracketed literals, percent escapes and stray characters
    return LowerAscii(Host);
}

std::string CalendarProviderIcon(const std::string& CalendarId, const std::string& CalendarURL)
{
    if (CalendarId.starts_with("google-"))
        return "google-calendar.png";
    if (CalendarId.starts_with("mswork-"))
        return "office365.png";
    if (CalendarId.starts_with("mspersonal-"))
        return "outlook.png";
    const std::string Host = HttpsHostOf(CalendarURL);
    if (!Host.empty()) {
        if (HostMatches(Host, std::string(FastmailDomain)))
            return "fastmail.png";
        if (HostMatches(Host, std::string(ICloudDomain)))
            return "icloud.svg";
        for (std::string_view Domain : ZohoDomains)
            if (HostMatches(Host, std::string(Domain)))
                return "zoho.png";
    }
    return "combo-calendar.png";
}
