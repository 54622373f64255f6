/*
 * Decides from host names where a link or new window of a service view may open. Addresses are
 * first reduced to a lower-case host by HTTPHost, and the host is then compared with fixed tables
 * of service and sign-in domains. DecideNewWindow combines these answers in a fixed order: mail
 * pop-out, then dropping requests without a user gesture, then the system browser, then the same
 * view. An address that yields no host matches no table, so other schemes are neither a service
 * page nor sent to the system browser. No state changes between calls.
 */
#include "uExternalLinks.h"

#include "uCalendarProviderIcons.h"
#include "uCalendarText.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace {

// Zoho's regional domains.
constexpr std::array<std::string_view, 6> kZohoDomains = {
    "zoho.com", "zoho.eu", "zoho.in", "zoho.com.au", "zoho.jp", "zohocloud.ca",
};

// Hosts of sign-in flows, which must stay inside the view that started them.
constexpr std::array<std::string_view, 8> kAuthHosts = {
    "accounts.google.com",
    "login.microsoftonline.com",
    "login.microsoft.com",
    "login.live.com",
    "account.live.com",
    "login.yahoo.com",
    "auth.openai.com",
    "auth0.openai.com",
};

bool HostIsAny(const std::string& Host, std::initializer_list<std::string_view> domains)
{
    return std::any_of(domains.begin(), domains.end(),
                       [&](std::string_view d) { return HostIs(Host, std::string(d)); });
}

bool IsAboutBlank(const std::string& url)
{
    return LowerAscii(url) == "about:blank";
}

} // namespace

std::string HTTPHostRaw(const std::string& URL)
{
    const size_t colon = URL.find(':');
    if (colon == std::string::npos)
        return {};
    const std::string scheme = LowerAscii(URL.substr(0, colon));
    // colon + 1 is at most the length of the address, which compare accepts, so a bare "http:" is
    // refused here without an exception.
    if ((scheme != "http" && scheme != "https") || URL.compare(colon + 1, 2, "//") != 0)
        return {};
    const size_t start = colon + 3;
    size_t end = URL.find_first_of("/?#\\", start);
    if (end == std::string::npos)
        end = URL.size();
    std::string authority = URL.substr(start, end - start);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    // IPv6 literals must be handled before the port is cut, because they contain colons
    // themselves: "[::1]:8080" gives "[::1]". One without a closing bracket gives no host.
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : LowerAscii(authority.substr(0, close + 1));
    }
    const size_t port = authority.find(':');
    if (port != std::string::npos)
        authority.erase(port);
    if (authority.find_first_of(" \t\r\n") != std::string::npos)
        return {};
    return LowerAscii(authority);
}

std::string HTTPHost(const std::string& URL)
{
    std::string host = HTTPHostRaw(URL);
    // "mail.google.com." names the same host as "mail.google.com" in DNS, so the dots go before
    // the comparison with the tables, which are written without them.
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    return host;
}

bool HostIs(const std::string& Host, const std::string& Domain)
{
    // An address without a web host arrives here as an empty string and must match nothing.
    if (Host.empty() || Domain.empty())
        return false;
    return HostMatches(Host, Domain);
}

const std::vector<std::string>& ZohoRegionalDomains()
{
    static const std::vector<std::string> domains(kZohoDomains.begin(), kZohoDomains.end());
    return domains;
}

bool ZohoHost(const std::string& Host, const std::string& Prefix)
{
    // The prefix is joined to each regional domain in turn: "mail" matches mail.zoho.eu, but not
    // zoho.eu alone.
    return std::any_of(kZohoDomains.begin(), kZohoDomains.end(),
                       [&](std::string_view d) { return HostIs(Host, Prefix + "." + std::string(d)); });
}

bool IsAuthHost(const std::string& Host)
{
    return std::any_of(kAuthHosts.begin(), kAuthHosts.end(),
                       [&](std::string_view d) { return HostIs(Host, std::string(d)); })
        || ZohoHost(Host, "accounts");
}

// Hosts are as narrow as the service: for "gmail" only mail.google.com counts, so a link from
// there to calendar.google.com is outside the service. A provider name without a branch here has
// no service host at all.
bool IsServiceHost(const std::string& P, const std::string& Host)
{
    if (P == "gmail")
        return HostIs(Host, "mail.google.com");
    if (P == "google-calendar")
        return HostIs(Host, "calendar.google.com");
    if (P == "google-chat")
        return HostIs(Host, "chat.google.com");
    if (P == "google-messages" || P == "google-linked-messages")
        return HostIs(Host, "messages.google.com");
    if (P == "outlook" || P == "outlookcom")
        return HostIsAny(Host, {"outlook.live.com", "outlook.cloud.microsoft", "outlook.office.com",
                                "outlook.office365.com"});
    if (P == "teams")
        return HostIsAny(Host, {"teams.microsoft.com", "teams.live.com"});
    if (P == "zoho")
        return ZohoHost(Host, "mail");
    if (P == "zoho-calendar")
        return ZohoHost(Host, "calendar");
    if (P == "cliq" || P == "zoho-linked-cliq")
        return ZohoHost(Host, "cliq");
    if (P == "yahoo")
        return HostIs(Host, "mail.yahoo.com");
    if (P == "discord")
        return HostIs(Host, "discord.com");
    if (P == "slack")
        return HostIs(Host, "slack.com");
    if (P == "fastmail" || P == "fastmail-calendar")
        return HostIs(Host, "fastmail.com");
    if (P == "monday")
        return HostIs(Host, "monday.com");
    if (P == "globalgpt")
        return HostIs(Host, "globalgpt.com");
    if (P == "gitlab")
        return HostIs(Host, "gitlab.com");
    if (P == "claude")
        return HostIs(Host, "claude.ai");
    if (P == "chatgpt")
        return HostIs(Host, "chatgpt.com");
    if (P == "splashtop")
        return HostIs(Host, "my.splashtop.com");
    if (P == "protonmail")
        return HostIsAny(Host, {"proton.me", "protonmail.com"});
    if (P == "jira" || P == "confluence")
        return HostIsAny(Host, {"atlassian.com", "atlassian.net"});
    if (P == "telegram")
        return HostIs(Host, "web.telegram.org");
    if (P == "whatsapp")
        return HostIs(Host, "web.whatsapp.com");
    return false;
}

bool KnownProvider(const std::string& Provider)
{
    // Holds the same names as the branches of IsServiceHost. A name added only there would never
    // have its links sent to the system browser. The size must follow the list: a spare element
    // would be an empty string and make an empty provider known.
    static constexpr std::array<std::string_view, 28> kKnown = {
        "gmail", "google-calendar", "google-chat", "google-messages", "google-linked-messages", "outlook",
        "outlookcom", "teams", "zoho", "zoho-calendar", "cliq", "zoho-linked-cliq", "yahoo", "discord",
        "slack", "splashtop", "chatgpt", "fastmail", "fastmail-calendar", "protonmail", "monday",
        "globalgpt", "jira", "confluence", "gitlab", "telegram", "whatsapp", "claude",
    };
    return std::find(kKnown.begin(), kKnown.end(), Provider) != kKnown.end();
}

bool IsMailPopout(const std::string& Provider, const std::string& SourceURL, const std::string& TargetURL,
                  bool UserGesture)
{
    if (!UserGesture)
        return false;
    if (Provider != "gmail" && Provider != "outlook" && Provider != "outlookcom" && Provider != "zoho")
        return false;
    // The request must come from the mail service's own page, not from some other site shown in
    // the view.
    if (!IsServiceHost(Provider, HTTPHost(SourceURL)))
        return false;
    // A page can open a blank window and fill it by script afterwards. Such a target has no host
    // to test, so the source check above decides alone.
    if (TargetURL.empty() || IsAboutBlank(TargetURL))
        return true;
    const std::string target = HTTPHost(TargetURL);
    return !target.empty() && IsServiceHost(Provider, target);
}

bool OpenLinkInSystemBrowser(const std::string& Provider, const std::string& SourceURL,
                             const std::string& TargetURL, bool UserGesture, bool IsRedirect, bool IsMainFrame)
{
    // An unknown provider has no service hosts, so without the last test each of its links would
    // count as foreign and leave the view.
    if (!UserGesture || IsRedirect || !IsMainFrame || !KnownProvider(Provider))
        return false;
    const std::string target = HTTPHost(TargetURL);
    if (target.empty())
        return false;
    // A sign-in host on either end keeps the link inside: the login has to finish in the view that
    // holds its cookies, both on the way to the sign-in page and on the way back.
    if (IsAuthHost(HTTPHost(SourceURL)) || IsAuthHost(target))
        return false;
    return !IsServiceHost(Provider, target);
}

TNewWindowAction DecideNewWindow(const std::string& Provider, int Disposition, bool HasSourceFrame,
                                 const std::string& SourceURL, const std::string& TargetURL, bool UserGesture)
{
    const bool cancels = Disposition == wdNewForegroundTab || Disposition == wdNewBackgroundTab
        || Disposition == wdNewPopup || Disposition == wdNewWindow;
    if (!cancels)
        return TNewWindowAction::EngineDefault;
    // Comes before the gesture test because it is the narrower case; IsMailPopout makes its own
    // gesture check, so nothing passes here without one.
    if ((Disposition == wdNewPopup || Disposition == wdNewWindow) && HasSourceFrame
        && IsMailPopout(Provider, SourceURL, TargetURL, UserGesture))
        return TNewWindowAction::Popout;
    if (!UserGesture)
        return TNewWindowAction::Drop;
    // The gesture is already established at this point. The request is treated as a main-frame
    // navigation that is not a redirect, hence the fixed true, false, true.
    if (HasSourceFrame && OpenLinkInSystemBrowser(Provider, SourceURL, TargetURL, true, false, true))
        return TNewWindowAction::SystemBrowser;
    // What is left stays in the view: the service's own pages, sign-in hosts, unknown providers,
    // targets without a web host and requests without a source frame.
    return TNewWindowAction::SameView;
}

bool AcceptsRequestedURL(const std::string& URL)
{
    const std::string lower = LowerAscii(URL.substr(0, 8));
    return lower.rfind("https://", 0) == 0 || lower.rfind("http://", 0) == 0;
}
