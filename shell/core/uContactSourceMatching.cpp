/*
 * Decides which mail service, if any, belongs to a calendar account by scanning the caller's list
 * once and counting the usable matches. The provider-specific entry points only choose the
 * provider id and pass on to the shared scan. The Zoho page test is separate and works on the
 * address text alone.
 */
#include "uContactSourceMatching.h"

#include "uCalendarText.h"

#include <array>
#include <string_view>

namespace {

// Zoho Mail's regional mail hosts: global, European Union, India, Australia, Japan, Canada,
// Saudi Arabia and China.
constexpr std::array<std::string_view, 8> ZohoMailHosts = {
    "mail.zoho.com", "mail.zoho.eu", "mail.zoho.in",  "mail.zoho.com.au",
    "mail.zoho.jp",  "mail.zohocloud.ca", "mail.zoho.sa", "mail.zoho.com.cn",
};

} // namespace

TContactMatch MatchService(const std::string& CalendarEmail, const std::string& Provider,
                           const TContactServices& Services, std::string& ServiceId)
{
    ServiceId.clear();
    const std::string Address = TrimText(CalendarEmail);
    if (Address.empty() || Address.find('@') == std::string::npos)
        return cmUnavailable;
    int Hits = 0;
    bool SignedOutMatch = false;
    for (const TContactService& S : Services) {
        // An entry with an empty id is skipped because an empty ServiceId tells the caller there
        // is no unique match.
        if (S.Provider != Provider || S.Id.empty() || !SameTextAscii(TrimText(S.Email), Address))
            continue;
        if (S.SignedIn) {
            ++Hits;
            ServiceId = S.Id;
        } else {
            SignedOutMatch = true;
        }
    }
    // The loop stores the id of each usable hit, so with two or more the last one must be wiped.
    if (Hits >= 2) {
        ServiceId.clear();
        return cmAmbiguous;
    }
    if (Hits == 1)
        return cmUnique;
    // A signed-out match counts only when no usable one exists.
    return SignedOutMatch ? cmSignedOut : cmUnavailable;
}

TContactMatch MatchGmailService(const std::string& CalendarEmail, const TContactServices& Services, std::string& ServiceId)
{
    return MatchService(CalendarEmail, "gmail", Services, ServiceId);
}

TContactMatch MatchMicrosoftService(const std::string& CalendarEmail, bool WorkAccount, const TContactServices& Services,
                                    std::string& ServiceId)
{
    return MatchService(CalendarEmail, WorkAccount ? "outlook" : "outlookcom", Services, ServiceId);
}

TContactMatch MatchZohoService(const std::string& CalendarEmail, const TContactServices& Services, std::string& ServiceId)
{
    return MatchService(CalendarEmail, "zoho", Services, ServiceId);
}

bool IsTrustedZohoMailURL(const std::string& URL)
{
    const std::string Lower = LowerAscii(URL);
    for (const std::string_view Host : ZohoMailHosts) {
        // The closing slash ends the host name: without it the host mail.zoho.community would
        // match the prefix for mail.zoho.com.
        const std::string Prefix = "https://" + std::string(Host) + "/";
        if (Lower.compare(0, Prefix.size(), Prefix) == 0)
            return true;
    }
    return false;
}
