#pragma once
// What a service view does with its page: the page scripts and the console protocol they talk
// through (signed-in address, contact payloads, unread counts, desktop notifications), the
// navigation policy with its two address queues, ad blocking of sub-resources, unread counts
// from titles, the page theme and cache clearing. The view owns one and forwards the engine's
// events to it; everything runs on the GUI thread.
#include "uEngine.h"
#include "uPageBridge.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMainForm;
class TDevToolsChannel;

// The texts of the nine page scripts (UTF-8; empty when the file is missing).
struct TPageScripts {
    std::string Notification, Outlook, Messages;
    std::string GmailIdentity, GmailContacts, OutlookIdentity, OutlookContacts, ZohoIdentity, ZohoContacts;
    static TPageScripts Load();   // from the assets folder
};

// Recent real user input on a widget and its children. Qt WebEngine reports navigations
// without a user-gesture flag, and a page's own `location.href = ...` arrives like a click; a
// navigation counts as the user's only within this span after a mouse or key press.
class TUserGestureTracker : public QObject {
public:
    static constexpr int GestureSpanMs = 1000;
    explicit TUserGestureTracker(QObject* parent = nullptr) : QObject(parent) {}
    // Watches `widget` and every child it gets later (the engine replaces its render widget).
    void Watch(QWidget* widget);
    bool RecentInput() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QElapsedTimer FLastInput;
};

// Starts the desktop notifier without a shell and without waiting.
using TNotifierStart = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

class TServicePageBehaviour : public QObject {
public:
    explicit TServicePageBehaviour(TMainForm& view);
    ~TServicePageBehaviour() override;

    // ---- Settings -----------------------------------------------------------------------
    // The notifier program; "/usr/bin/notify-send" unless a test points it elsewhere.
    void SetNotifierProgram(const std::string& program) { FNotifierProgram = program; }
    // Opens an address in the default browser; raises on failure. Tests replace it.
    void SetSystemBrowserOpener(std::function<void(const std::string&)> opener) { FOpenExternal = std::move(opener); }
    // The clock of the notifier's rate limit (milliseconds, monotonic).
    void SetClock(std::function<int64_t()> clock) { FClock = std::move(clock); }

    // ---- State --------------------------------------------------------------------------
    std::string GmailEmail() const { return FGmailEmail; }
    int NavigationGeneration() const { return FNavigationGeneration.load(); }
    bool ThemeChannelAttached() const { return FThemeChannel != nullptr; }
    int RequestedFaviconCount() const { return static_cast<int>(FRequestedFavicons.size()); }
    const TPageScripts& Scripts() const { return FScripts; }

    // ---- From the view ------------------------------------------------------------------
    // The address the browser is created on. A page with a forced light or dark theme must see
    // it in its very first script, and the emulation can only be sent once the browser exists:
    // such a browser starts on a blank page and loads `startUrl` once the theme is in place.
    std::string FirstAddress(const std::string& startUrl);
    void BrowserCreated();
    void LoadStart();
    void LoadEnd();
    void AddressChanged(const std::string& url);
    void TitleChanged(const std::string& title);
    void ConsoleMessage(const lumivane::engine::ConsoleMessage& message);
    bool NavigationRequest(const lumivane::engine::NavigationRequest& request);   // false cancels
    lumivane::engine::IEngineBrowser* NewWindowRequest(const lumivane::engine::NewWindowRequest& request);
    bool ResourceRequest(const lumivane::engine::ResourceRequest& request);       // true blocks
    // A custom service: its start address (normalised; empty when invalid), the icon file its
    // favicon is composed into, and who hears of a new icon.
    void ConfigureCustomService(const std::string& startUrl, const std::string& iconFile,
                                std::function<void(TMainForm&)> onChanged);
    // The canvas behind a custom service's favicon (the assets' one unless a test sets another).
    void SetCustomBackground(const std::string& path) { FCustomBackground = path; }
    // The theme mode changed (or the browser was created): send it to the page.
    void ApplyTheme();
    // Loads the start address that waited for the theme (once; nothing when none waits).
    void LoadDeferredStart();
    void ClearCache();
    // Sends a lookup or close to the page's autocomplete object; true when a script was sent.
    bool GmailContactCommand(int32_t request, const std::string& query, const std::string& expectedAccount,
                             bool isClose);
    void BrowserClosing();

    // Callable from any handler: load `url` in this view later (a newer address replaces one
    // not yet loaded), or open it in the default browser later (in the order queued).
    void OpenRequestedURL(const std::string& url);
    void QueueExternalURL(const std::string& url);

    // The notifier start for one notification payload (also used directly by tests).
    void ForwardPageNotification(const std::string& payload);

    // Engine limits of the favicon rules.
    static constexpr int MaxFaviconRequests = 8;
    static constexpr int MaxFaviconBytes = 2097152;

private:
    void RunScript(const std::string& source);
    void WatchFavicons();
    void CustomFaviconChanged();
    void OpenRequestedURLMsg();
    void OpenExternalURLMsg();
    void GmailIdentityMsg();
    void GmailContactsMsg();
    void CacheClearedMsg(bool success);
    template <typename F> void Post(F&& step);

    TMainForm& FView;
    TPageScripts FScripts;
    std::string FGmailEmail;
    QStringList FPendingGmailContacts;
    std::atomic<int> FNavigationGeneration{0};
    std::atomic<int> FCacheClearPending{0};
    std::string FPendingPopupURL;
    std::vector<std::string> FPendingExternalURLs;
    TUserGestureTracker* FGestures = nullptr;
    TNotificationRateLimit FNotifierLimit;
    std::string FNotifierProgram = DesktopNotifierProgram;
    std::function<void(const std::string&)> FOpenExternal;
    std::function<int64_t()> FClock;
    std::unique_ptr<TDevToolsChannel> FThemeChannel;
    std::string FDeferredStartURL;   // loaded after the first theme reply
    std::string FCustomStartURL, FCustomIconFile, FCustomBackground;
    std::function<void(TMainForm&)> FOnCustomIconChanged;
    std::vector<std::string> FRequestedFavicons;
    bool FDeclaredIconSaved = false;
    bool FWatchingFavicons = false;
};
