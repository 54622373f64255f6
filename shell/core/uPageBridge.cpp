/*
 * Sorts a page's console lines into verdicts by their prefix and builds the JavaScript that goes
 * the other way. TokenStatement hands the page a token, and identity and contact lines must carry
 * the same token to be accepted by ClassifyConsoleMessage. For contacts, ContactObjectFor names
 * the page object and ContactCommandScript builds the call on it. An accepted notification payload
 * is turned into command arguments by NotificationArguments. Only TNotificationRateLimit keeps
 * state between calls.
 */
#include "uPageBridge.h"

#include "uCalendarText.h"
#include "uExternalLinks.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace {

const std::string kIdPrefix = "LUMIVANE_GMAIL_ID:";
const std::string kContactsPrefix = "LUMIVANE_GMAIL_CONTACTS:";
const std::string kNotificationPrefix = "LUMIVANE_NOTIFICATION:";
const std::string kMessagesPrefix = "LUMIVANE_MESSAGES_UNREAD:";
const std::string kOutlookPrefix = "LUMIVANE_OUTLOOK_UNREAD:";

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // compare shortens the range to the text's own length, so a text shorter than the prefix is
    // simply unequal.
    return s.compare(0, prefix.size(), prefix) == 0;
}

bool LowerStartsWithAny(const std::string& url, std::initializer_list<const char*> prefixes)
{
    // Only the address is lowered, so the prefixes passed in must be lower case already.
    const std::string lower = LowerAscii(url);
    for (const char* p : prefixes) {
        if (StartsWith(lower, p))
            return true;
    }
    return false;
}

bool ParseInt32(const std::string& text, int32_t& value)
{
    const char* b = text.data();
    const char* e = b + text.size();
    if (b == e)
        return false;
    auto [ptr, ec] = std::from_chars(b, e, value);
    // The whole text must be used up: "12a" stops at the "a" and fails, as do "+1", a leading
    // blank and a number beyond 32 bits.
    return ec == std::errc() && ptr == e;
}

std::string JsonString(const std::string& s)
{
    // The result includes its quotes and serves as a finished script literal. Invalid UTF-8 is
    // replaced, because dump would otherwise throw on it.
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string StringMember(const nlohmann::json& obj, const char* name)
{
    auto it = obj.find(name);
    // The type is tested first because get would throw on a number or an object.
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

bool IsGmailURL(const std::string& URL)
{
    return LowerStartsWithAny(URL, {"https://mail.google.com/"});
}

bool IsOutlookMailURL(const std::string& URL)
{
    return LowerStartsWithAny(URL, {"https://outlook.live.com/", "https://outlook.cloud.microsoft/",
                                    "https://outlook.office.com/", "https://outlook.office365.com/"});
}

bool IsGoogleMessagesURL(const std::string& URL)
{
    return LowerStartsWithAny(URL, {"https://messages.google.com/web/"});
}

bool ReportsIdentity(TUnreadProvider Code, const std::string& Provider)
{
    return Code == upGmailTitle || Code == upOutlookScript || Provider == "zoho";
}

bool IsViewMailApp(TUnreadProvider Code, const std::string& Provider, const std::string& URL)
{
    return (Code == upGmailTitle && IsGmailURL(URL)) || (Code == upOutlookScript && IsOutlookMailURL(URL))
        || (Provider == "zoho" && IsTrustedZohoMailURL(URL));
}

// The first rule that applies settles the verdict, and a failed check gives ckIgnored without
// trying later rules. Identity and contact lines from a view that does not report identity match
// no other prefix and end as ckNone.
TConsoleVerdict ClassifyConsoleMessage(TUnreadProvider Code, const std::string& Provider,
                                       const std::string& MainFrameURL, const std::string& Token,
                                       const std::string& Message, TAddressCheck ValidSingleAddress)
{
    TConsoleVerdict v;
    const bool isId = StartsWith(Message, kIdPrefix);
    const bool isContacts = StartsWith(Message, kContactsPrefix);
    if ((isId || isContacts) && ReportsIdentity(Code, Provider)) {
        // Set before the checks so that each early return below means ignored.
        v.Kind = TConsoleVerdict::ckIgnored;
        // With an empty token the expected start would be just the prefix and a colon, which a
        // page could write without knowing any token.
        if (MainFrameURL.empty() || !IsViewMailApp(Code, Provider, MainFrameURL) || Token.empty())
            return v;
        if (isId) {
            if (Message.size() > MaxIdentityMessageBytes)
                return v;
            const std::string expected = kIdPrefix + Token + ":";
            if (!StartsWith(Message, expected))
                return v;
            std::string address = Message.substr(expected.size());
            // An empty address skips the check because it means signed out. Without a checker,
            // every non-empty address is refused.
            if (!address.empty() && !(ValidSingleAddress && ValidSingleAddress(address)))
                return v;
            v.Kind = TConsoleVerdict::ckIdentity;
            v.Text = std::move(address);
            return v;
        }
        const std::string expected = kContactsPrefix + Token + ":";
        // This limit counts the whole message with prefix and token; the notification limit below
        // counts the payload alone.
        if (!StartsWith(Message, expected) || Message.size() > MaxContactMessageBytes)
            return v;
        v.Kind = TConsoleVerdict::ckContacts;
        v.Text = Message.substr(expected.size());
        return v;
    }
    if (StartsWith(Message, kNotificationPrefix)) {
        if (Message.size() - kNotificationPrefix.size() > MaxNotificationPayloadBytes) {
            v.Kind = TConsoleVerdict::ckIgnored;
            return v;
        }
        v.Kind = TConsoleVerdict::ckNotification;
        v.Text = Message.substr(kNotificationPrefix.size());
        return v;
    }
    if (StartsWith(Message, kMessagesPrefix)) {
        int32_t n = 0;
        // The number must be exactly 0 or 1; a larger count is ignored, not cut down.
        if (Code == upMessagesScript && IsGoogleMessagesURL(MainFrameURL)
            && ParseInt32(Message.substr(kMessagesPrefix.size()), n) && (n == 0 || n == 1)) {
            v.Kind = TConsoleVerdict::ckUnreadCount;
            v.Value = n;
        } else {
            v.Kind = TConsoleVerdict::ckIgnored;
        }
        return v;
    }
    if (StartsWith(Message, kOutlookPrefix)) {
        int32_t n = 0;
        // -1 is passed on as it is; anything lower is ignored.
        if (Code == upOutlookScript && IsOutlookMailURL(MainFrameURL)
            && ParseInt32(Message.substr(kOutlookPrefix.size()), n) && n >= -1) {
            v.Kind = TConsoleVerdict::ckUnreadCount;
            v.Value = n;
        } else {
            v.Kind = TConsoleVerdict::ckIgnored;
        }
        return v;
    }
    return v;
}

std::vector<std::string> NotificationArguments(const std::string& NotificationName, const std::string& Payload)
{
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    nlohmann::json obj = nlohmann::json::parse(Payload, nullptr, false);
    if (obj.is_discarded() || !obj.is_object())
        return {};
    // The 200-byte cut applies to the title alone, before the name is put in front. A missing or
    // non-text member becomes empty.
    return DesktopNotifierArguments(NotificationName + ": " + CutUtf8(StringMember(obj, "title"), 200),
                                    CutUtf8(StringMember(obj, "body"), 1000));
}

bool TNotificationRateLimit::Allow(int64_t NowMs)
{
    // Starts later than NowMs are dropped too, so a clock that stepped back cannot block the page
    // for long. With limit 3 and window 1000, starts at 0, 100 and 200 refuse a call at 900; at
    // 1000 the first one expires and the call is allowed.
    std::erase_if(FStarts, [&](int64_t t) { return NowMs - t >= FWindowMs || t > NowMs; });
    // A refused call is not recorded, so repeated attempts do not lengthen the wait.
    if (static_cast<int>(FStarts.size()) >= FLimit)
        return false;
    FStarts.push_back(NowMs);
    return true;
}

std::string ContactObjectFor(TUnreadProvider Code, const std::string& Provider, const std::string& URL,
                             bool GmailScriptLoaded, bool OutlookScriptLoaded, bool ZohoScriptLoaded)
{
    if (Code == upGmailTitle && IsGmailURL(URL) && GmailScriptLoaded)
        return "__lumivaneGmailAutocomplete";
    if (Code == upOutlookScript && IsOutlookMailURL(URL) && OutlookScriptLoaded)
        return "__lumivaneOutlookAutocomplete";
    if (Provider == "zoho" && IsTrustedZohoMailURL(URL) && ZohoScriptLoaded)
        return "__lumivaneZohoAutocomplete";
    return {};
}

std::string ContactCommandScript(const std::string& Object, const std::string& Token, int32_t Request,
                                 const std::string& Query, const std::string& ExpectedAccount, bool IsClose)
{
    const std::string id = std::to_string(Request);
    // Query and ExpectedAccount are free text and must go through JsonString; a close uses
    // neither.
    const std::string call = IsClose ? "close(" + id + ")"
                                     : "lookup(" + id + "," + JsonString(Query) + "," + JsonString(ExpectedAccount) + ")";
    // The fallback answer carries the contacts prefix and token, so it returns through
    // ClassifyConsoleMessage like a normal reply. Object and Token are inserted unescaped and must
    // be plain identifier-like text.
    return "if(window." + Object + "){window." + Object + "." + call + ";}else{console.info('" + kContactsPrefix
        + Token + ":'+JSON.stringify({request:" + id + ",status:'cleanup-required',contacts:[]}));}";
}

std::string TokenStatement(const std::string& Token)
{
    // The token stands between single quotes unescaped, so it must hold no quote, backslash or
    // line break.
    return "window.__lumivaneGmailToken='" + Token + "';";
}
