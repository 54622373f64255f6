#pragma once
// The page-to-native console protocol of the injected page scripts, the mail-app address tests
// and the native-to-page contact commands. Pure functions: the view feeds them what the engine
// reports and acts on the result.
#include "uContactSourceMatching.h"
#include "uDesktopNotifier.h"
#include "uUnreadCounts.h"

#include <cstdint>
#include <string>
#include <vector>

// Address tests (case-insensitive prefix tests on the address).
bool IsGmailURL(const std::string& URL);
bool IsOutlookMailURL(const std::string& URL);
bool IsGoogleMessagesURL(const std::string& URL);
// IsTrustedZohoMailURL: uContactSourceMatching.

// True when the view's main frame is on its own mail application, where identity and contact
// messages are trusted: Gmail for provider code 2, Outlook web mail for 3, Zoho Mail for "zoho".
bool IsViewMailApp(TUnreadProvider Code, const std::string& Provider, const std::string& URL);

// Views whose pages may report an identity and contacts at all.
bool ReportsIdentity(TUnreadProvider Code, const std::string& Provider);

struct TConsoleVerdict {
    enum TKind {
        ckNone,          // no rule matched: the message reaches the console
        ckIgnored,       // a rule's prefix matched but its checks failed: reaches the console
        ckIdentity,      // Text = the signed-in address (empty: signed out)
        ckContacts,      // Text = the contact payload
        ckNotification,  // Text = the notification payload
        ckUnreadCount,   // Value = the new unread count
    };
    TKind Kind = ckNone;
    std::string Text;
    int32_t Value = 0;
    // True when the message is kept out of the console.
    bool Consumed() const { return Kind != ckNone && Kind != ckIgnored; }
};

// Classifies one console message. `MainFrameURL` is empty when there is no main frame.
// `ValidSingleAddress` decides whether an identity text is exactly one valid e-mail address.
using TAddressCheck = bool (*)(const std::string&);
TConsoleVerdict ClassifyConsoleMessage(TUnreadProvider Code, const std::string& Provider,
                                       const std::string& MainFrameURL, const std::string& Token,
                                       const std::string& Message, TAddressCheck ValidSingleAddress);

constexpr size_t MaxContactMessageBytes = 16384;
// Notification payloads and identity messages are bounded the same way before any parsing.
constexpr size_t MaxNotificationPayloadBytes = 16384;
constexpr size_t MaxIdentityMessageBytes = 16384;

// The notifier command's arguments for a notification payload (without the program path), or
// an empty list when the payload is not a JSON object. Title and body are cut to 200 and 1,000
// bytes at a character boundary. The summary of a desktop notification is plain text, so the
// title goes as it is; the body may carry a subset of HTML, so its markup characters are escaped
// and page text reaches the desktop as text.
std::vector<std::string> NotificationArguments(const std::string& NotificationName, const std::string& Payload);

// Keeps a page from flooding the desktop: at most `Limit` notifier starts within any
// `WindowMs` milliseconds; the rest are dropped.
class TNotificationRateLimit {
public:
    explicit TNotificationRateLimit(int Limit = 3, int64_t WindowMs = 1000) : FLimit(Limit), FWindowMs(WindowMs) {}
    // True when a start at `NowMs` (a monotonic clock) is allowed; it is then counted.
    bool Allow(int64_t NowMs);

private:
    int FLimit;
    int64_t FWindowMs;
    std::vector<int64_t> FStarts;
};

// The page object that answers contact commands for a view on `URL`, or empty when there is none
// (`ScriptLoaded` says whether the view has that provider's autocomplete script).
std::string ContactObjectFor(TUnreadProvider Code, const std::string& Provider, const std::string& URL,
                             bool GmailScriptLoaded, bool OutlookScriptLoaded, bool ZohoScriptLoaded);

// The script that sends a lookup (or, with IsClose, a close) to the page's autocomplete object;
// a page that lost the object answers at once with a "cleanup-required" payload.
std::string ContactCommandScript(const std::string& Object, const std::string& Token, int32_t Request,
                                 const std::string& Query, const std::string& ExpectedAccount, bool IsClose);

// "window.__lumivaneGmailToken='<token>';" placed before the identity and autocomplete scripts.
std::string TokenStatement(const std::string& Token);
