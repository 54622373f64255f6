#pragma once
// The navigation policy of a service view: which links stay in the view, which go to a mail
// pop-out window and which leave for the user's default browser. Pure functions on UTF-8
// addresses; nothing here raises.
#include <string>
#include <vector>

// The lower-cased host of an http/https address exactly as written (trailing dots kept, IPv6
// literals in brackets); empty for other schemes or an address without an authority.
std::string HTTPHostRaw(const std::string& URL);

// HTTPHostRaw without any trailing ".".
std::string HTTPHost(const std::string& URL);

// True when Host equals Domain or ends with "." + Domain (both already lower-case).
bool HostIs(const std::string& Host, const std::string& Domain);

// Zoho's regional domains ("zoho.com", "zoho.eu", ...).
const std::vector<std::string>& ZohoRegionalDomains();

bool IsAuthHost(const std::string& Host);
bool ZohoHost(const std::string& Host, const std::string& Prefix);
bool IsServiceHost(const std::string& Provider, const std::string& Host);
bool KnownProvider(const std::string& Provider);

bool IsMailPopout(const std::string& Provider, const std::string& SourceURL, const std::string& TargetURL,
                  bool UserGesture);

bool OpenLinkInSystemBrowser(const std::string& Provider, const std::string& SourceURL,
                             const std::string& TargetURL, bool UserGesture, bool IsRedirect, bool IsMainFrame);

// What a view does with a new-window request.
enum class TNewWindowAction {
    EngineDefault, // not a tab/popup/window disposition: left to the engine
    Popout,        // hand the request to the spare mail pop-out window
    SystemBrowser, // queue the target for the default browser
    SameView,      // load the target in this view
    Drop,          // cancelled, opens nowhere
};

// Window dispositions as the engine reports them.
enum TWindowDisposition : int {
    wdNewForegroundTab = 3,
    wdNewBackgroundTab = 4,
    wdNewPopup = 5,
    wdNewWindow = 6,
};

// The rules for a new-window request (before-popup and open-from-tab alike). `HasSourceFrame`
// is false when the engine names no source frame; `SourceURL` is then ignored.
TNewWindowAction DecideNewWindow(const std::string& Provider, int Disposition, bool HasSourceFrame,
                                 const std::string& SourceURL, const std::string& TargetURL, bool UserGesture);

// Only web addresses may be loaded in the view on a page's request.
bool AcceptsRequestedURL(const std::string& URL);
