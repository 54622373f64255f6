#pragma once
// What the main window needs of a service view, as an interface: the window configures, starts,
// polls and closes views through it. The real view is the engine-backed service view; tests
// use a fake. A view's widget is docked into the account's page.
#include "uEngine.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;

// The browser profile (request context) a view uses: views that share one hold the same
// handle. A shared slot is a handle owned by the main window that the views of one profile
// group fill and reuse.
using TRequestContextHandle = std::shared_ptr<lumivane::engine::IEngineProfile>;

class IServiceView {
public:
    virtual ~IServiceView() = default;

    virtual QWidget* Widget() = 0;

    virtual void SetServiceProvider(const std::string& provider) = 0;
    virtual std::string NotificationName() const = 0;
    virtual void SetNotificationName(const std::string& name) = 0;
    virtual void SetNotificationMuted(int muted) = 0;
    virtual int UnreadProvider() const = 0;
    virtual void SetUnreadProvider(int provider) = 0;
    virtual std::string ProfilePath() const = 0;
    virtual void SetProfilePath(const std::string& path) = 0;
    // `slot` is owned by the main window and outlives the view.
    virtual void SetSharedContextSlot(TRequestContextHandle* slot) = 0;
    virtual void SetSharedRequestContext(const TRequestContextHandle& context) = 0;
    virtual TRequestContextHandle RequestContext() const = 0;
    // Creates the view's request context when it has none yet.
    virtual void EnsureRequestContext() = 0;
    virtual bool PreventStart() const = 0;
    virtual void SetPreventStart(bool prevent) = 0;

    virtual void SetAddress(const std::string& address) = 0;
    // The start address as the view holds it now (it follows the page's address).
    virtual std::string Address() const = 0;
    // The last main-frame address.
    virtual std::string PageAddress() const = 0;
    virtual void SetAudioEnabled(bool enabled) = 0;
    virtual void SetThemeMode(int mode) = 0;
    virtual void SetAdBlockingEnabled(bool enabled) = 0;
    // Requests blocked since the last main-frame navigation.
    virtual int GetBlockedCount() const = 0;
    // Clears the profile's cache and reloads the page.
    virtual void ClearCache() = 0;
    // +1 in, -1 out, 0 back to the default size.
    virtual void AdjustServiceZoom(int direction) = 0;
    virtual void ApplyWindowsTheme(bool dark) = 0;
    virtual void ConfigureCustomService(const std::string& startUrl, const std::string& iconFile,
                                        std::function<void()> iconChanged) = 0;
    virtual void SetOnPageAddressChanged(std::function<void()> handler) = 0;
    // A download started ("Downloading", with the chosen file) or ended (its full path and
    // "Complete", "Canceled" or "Interrupted"); may be called after the view is gone.
    virtual void SetOnDownloadChanged(std::function<void(const std::string& fileName, const std::string& state)> handler) = 0;
    // A save dialog is about to open.
    virtual void SetOnDownloadDetected(std::function<void()> handler) = 0;

    // Starts the browser once, unless start is prevented. May raise ELumivaneError.
    virtual void FormActivate() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Closes the browser through the view's own protocol; safe to call again.
    virtual void Close() = 0;
    // The browser has been asked for (it may have closed since).
    virtual bool BrowserStarted() const = 0;
    virtual bool BrowserInitialized() const = 0;
    // The browser is gone (or never started): the window may close.
    virtual bool CanCloseBrowser() const = 0;
    virtual bool CloseCompleted() const = 0;

    // Mail views as contact sources: the address the page reports as signed in (empty while
    // none is known); a contact lookup, or with IsClose the discarding of the lookup's temporary
    // draft, sent to the page (true when it was sent); the page's reports, raised on the UI
    // thread: a changed address, and each contact payload in arrival order.
    virtual std::string GmailEmail() const = 0;
    virtual bool GmailContactCommand(int request, const std::string& query, const std::string& expectedAccount,
                                     bool isClose) = 0;
    virtual void SetOnGmailIdentityChanged(std::function<void()> handler) = 0;
    virtual void SetOnGmailContacts(std::function<void(const std::string& payload)> handler) = 0;

    // Last unread count, -1 when none is known.
    virtual int GetUnreadCount() const = 0;
    // Bit value: 1 microphone, 2 camera in use.
    virtual int GetMediaCaptureState() const = 0;
};

// Makes one service view owned by the main window (`owner` is the window).
using TServiceViewFactory = std::function<std::unique_ptr<IServiceView>(QWidget* owner)>;
