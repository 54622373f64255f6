#include "uServicePageBehaviour.h"

#include "uAdBlock.h"
#include "uCustomService.h"
#include "uCustomServiceIcon.h"
#include "uDevToolsChannel.h"
#include "uDiagnostics.h"
#include "uEventEditorValues.h"
#include "uExternalLinks.h"
#include "uPaths.h"
#include "uSystemBrowser.h"
#include "uUnreadCounts.h"
#include "uUserErrors.h"
#include "umainform.h"

#include <QBuffer>
#include <QChildEvent>
#include <QIcon>
#include <QImage>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <chrono>
#include <mutex>
#include <utility>

using namespace lumivane::engine;

namespace {

std::string ReadAsset(const char* name)
{
    QFile f(QString::fromStdString(AssetsPath(name)));
    if (!f.open(QIODevice::ReadOnly))
        return std::string();   // a missing script only switches its feature off
    return f.readAll().toStdString();
}

// An identity text is accepted only as exactly one valid address, written exactly so.
bool SingleGuestAddress(const std::string& text)
{
    TGuestAddresses guests;
    std::string error;
    return ParseGuestAddresses(text, guests, error) && guests.size() == 1 && guests[0] == text;
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The page theme as the DevTools protocol sets it (message id 101).
const char* ThemeMessage(int mode)
{
    switch (mode) {
    case 1:
        return R"({"id":101,"method":"Emulation.setEmulatedMedia","params":{"features":[{"name":"prefers-color-scheme","value":"light"}]}})";
    case 2:
        return R"({"id":101,"method":"Emulation.setEmulatedMedia","params":{"features":[{"name":"prefers-color-scheme","value":"dark"}]}})";
    default:
        return R"({"id":101,"method":"Emulation.setEmulatedMedia","params":{"features":[]}})";
    }
}

QWebEnginePage* QtPageOf(IEngineBrowser* browser)
{
    auto* view = browser ? qobject_cast<QWebEngineView*>(browser->Widget()) : nullptr;
    return view ? view->page() : nullptr;
}

} // namespace

TPageScripts TPageScripts::Load()
{
    TPageScripts s;
    s.Notification = ReadAsset("notification-bridge.js");
    s.Outlook = ReadAsset("outlook-unread.js");
    s.Messages = ReadAsset("google-messages-unread.js");
    s.GmailIdentity = ReadAsset("gmail-identity.js");
    s.GmailContacts = ReadAsset("gmail-autocomplete.js");
    s.OutlookIdentity = ReadAsset("outlook-identity.js");
    s.OutlookContacts = ReadAsset("outlook-autocomplete.js");
    s.ZohoIdentity = ReadAsset("zoho-identity.js");
    s.ZohoContacts = ReadAsset("zoho-autocomplete.js");
    return s;
}

// ---- User input -----------------------------------------------------------------------------

void TUserGestureTracker::Watch(QWidget* widget)
{
    if (!widget)
        return;
    widget->removeEventFilter(this);
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>())
        Watch(child);
}

bool TUserGestureTracker::RecentInput() const
{
    return FLastInput.isValid() && FLastInput.elapsed() <= GestureSpanMs;
}

bool TUserGestureTracker::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Widget input comes from the desktop; script in a page cannot produce it.
        FLastInput.start();
        break;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child && child->isWidgetType())
            Watch(static_cast<QWidget*>(child));
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- The behaviour --------------------------------------------------------------------------

TServicePageBehaviour::TServicePageBehaviour(TMainForm& view)
    : QObject(&view), FView(view), FScripts(TPageScripts::Load()), FClock(SteadyMs)
{
    FGestures = new TUserGestureTracker(this);
    FGestures->Watch(view.Panel());
    FOpenExternal = [](const std::string& url) { OpenSystemBrowser(url); };
}

TServicePageBehaviour::~TServicePageBehaviour() = default;

template <typename F>
void TServicePageBehaviour::Post(F&& step)
{
    // Dropped by Qt when the view (and with it this object) is destroyed first.
    QMetaObject::invokeMethod(this, [this, s = std::forward<F>(step)]() mutable {
        GuardedTick("Lumivane: ", [&] { s(); });
    }, Qt::QueuedConnection);
}

void TServicePageBehaviour::RunScript(const std::string& source)
{
    if (FView.FBrowser && !FView.FClosing)
        FView.FBrowser->RunScript(source);
}

std::string TServicePageBehaviour::FirstAddress(const std::string& startUrl)
{
    FDeferredStartURL.clear();
    if (startUrl.empty() || (FView.FThemeMode != 1 && FView.FThemeMode != 2))
        return startUrl;
    FDeferredStartURL = startUrl;
    return "about:blank";
}

void TServicePageBehaviour::LoadDeferredStart()
{
    if (FDeferredStartURL.empty() || !FView.FBrowser || FView.FClosing)
        return;
    FView.FBrowser->LoadUrl(std::exchange(FDeferredStartURL, std::string()));
}

void TServicePageBehaviour::BrowserCreated()
{
    ApplyTheme();
    WatchFavicons();
}

// ---- Custom-service favicons ----------------------------------------------------------------

void TServicePageBehaviour::ConfigureCustomService(const std::string& startUrl, const std::string& iconFile,
                                                   std::function<void(TMainForm&)> onChanged)
{
    if (FView.FServiceProvider != QLatin1String("custom"))
        return;
    FCustomStartURL = NormalizeCustomServiceURL(startUrl);
    FCustomIconFile = iconFile;
    FCustomBackground = AssetsPath("services/custom-background.png");
    FOnCustomIconChanged = std::move(onChanged);
    WatchFavicons();
}

void TServicePageBehaviour::WatchFavicons()
{
    // The engine finds and downloads the page's favicon itself (a declared one, else the
    // site's default address); the view decides whether that icon may become the service's.
    QWebEnginePage* page = QtPageOf(FView.FBrowser.get());
    if (FWatchingFavicons || !page || FCustomStartURL.empty())
        return;
    FWatchingFavicons = true;
    connect(page, &QWebEnginePage::iconChanged, this,
            [this] { GuardedTick("Lumivane: ", [this] { CustomFaviconChanged(); }); });
}

void TServicePageBehaviour::CustomFaviconChanged()
{
    QWebEnginePage* page = QtPageOf(FView.FBrowser.get());
    if (!page || FView.FClosing || FCustomStartURL.empty() || FCustomIconFile.empty())
        return;
    const std::string url = page->iconUrl().toString().toStdString();
    if (url.empty() || NormalizeCustomServiceURL(url) != url)
        return;
    const bool declared = url != CustomServiceDefaultFavicon(FCustomStartURL);
    if (declared && !CustomServiceSameOrigin(page->url().toString().toStdString(), FCustomStartURL))
        return;
    if (!declared && FDeclaredIconSaved)
        return;   // once a declared icon was saved, only declared icons replace it
    // At most eight favicons in a view's life, each address once.
    if (std::find(FRequestedFavicons.begin(), FRequestedFavicons.end(), url) != FRequestedFavicons.end() ||
        static_cast<int>(FRequestedFavicons.size()) >= MaxFaviconRequests)
        return;
    FRequestedFavicons.push_back(url);
    const QIcon icon = page->icon();
    QSize best;
    for (const QSize& s : icon.availableSizes())
        if (s.width() <= 128 && s.height() <= 128 && s.width() * s.height() > best.width() * best.height())
            best = s;
    const QImage image = icon.pixmap(best.isValid() ? best : QSize(128, 128)).toImage();
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG") || png.isEmpty() ||
        png.size() > MaxFaviconBytes)
        return;
    if (!CreateCustomServiceIcon(FCustomBackground, png.toStdString(), FCustomIconFile))
        return;
    if (declared)
        FDeclaredIconSaved = true;
    Post([this] {
        if (!FView.FClosing && FOnCustomIconChanged)
            FOnCustomIconChanged(FView);
    });
}

void TServicePageBehaviour::BrowserClosing()
{
    FThemeChannel.reset();
}

void TServicePageBehaviour::LoadStart()
{
    // The emulation lives in the DevTools session; sending it again costs one round trip.
    if (FThemeChannel)
        ApplyTheme();
}

void TServicePageBehaviour::LoadEnd()
{
    IEngineBrowser* browser = FView.FBrowser.get();
    if (!browser || FView.FClosing)
        return;
    const std::string url = browser->Url();
    const std::string provider = FView.FServiceProvider.toStdString();
    const auto code = static_cast<TUnreadProvider>(FView.FUnreadProvider);
    if (!FScripts.Notification.empty())
        RunScript(FScripts.Notification);
    const std::string token = TokenStatement(FView.FGmailToken.toStdString());
    if (code == upGmailTitle && IsGmailURL(url))
        RunScript(token + FScripts.GmailIdentity + FScripts.GmailContacts);
    else if (code == upOutlookScript && IsOutlookMailURL(url))
        RunScript(token + FScripts.OutlookIdentity + FScripts.OutlookContacts);
    else if (provider == "zoho" && IsTrustedZohoMailURL(url))
        RunScript(token + FScripts.ZohoIdentity + FScripts.ZohoContacts);
    if (code == upOutlookScript || code == upMessagesScript) {
        FView.FUnreadCount.store(-1);
        if (code == upOutlookScript && IsOutlookMailURL(url) && !FScripts.Outlook.empty())
            RunScript(FScripts.Outlook);
        else if (code == upMessagesScript && IsGoogleMessagesURL(url) && !FScripts.Messages.empty())
            RunScript(FScripts.Messages);
    }
}

void TServicePageBehaviour::AddressChanged(const std::string& url)
{
    const auto code = static_cast<TUnreadProvider>(FView.FUnreadProvider);
    if (!FGmailEmail.empty() && !IsViewMailApp(code, FView.FServiceProvider.toStdString(), url)) {
        FGmailEmail.clear();
        if (!FView.FClosing)
            emit FView.GmailIdentityChanged();
    }
}

void TServicePageBehaviour::TitleChanged(const std::string& title)
{
    const auto code = static_cast<TUnreadProvider>(FView.FUnreadProvider);
    FView.FUnreadCount.store(UnreadFromTitleFor(code, title, FView.FUnreadCount.load()));
}

void TServicePageBehaviour::ConsoleMessage(const lumivane::engine::ConsoleMessage& message)
{
    IEngineBrowser* browser = FView.FBrowser.get();
    const std::string mainFrame = browser ? browser->Url() : std::string();
    const TConsoleVerdict v = ClassifyConsoleMessage(static_cast<TUnreadProvider>(FView.FUnreadProvider),
                                                     FView.FServiceProvider.toStdString(), mainFrame,
                                                     FView.FGmailToken.toStdString(), message.text,
                                                     SingleGuestAddress);
    switch (v.Kind) {
    case TConsoleVerdict::ckIdentity:
        if (v.Text != FGmailEmail) {
            FGmailEmail = v.Text;
            Post([this] { GmailIdentityMsg(); });
        }
        break;
    case TConsoleVerdict::ckContacts:
        FPendingGmailContacts.append(QString::fromStdString(v.Text));
        Post([this] { GmailContactsMsg(); });
        break;
    case TConsoleVerdict::ckNotification:
        ForwardPageNotification(v.Text);
        break;
    case TConsoleVerdict::ckUnreadCount:
        FView.FUnreadCount.store(v.Value);
        break;
    default:
        break;
    }
}

void TServicePageBehaviour::GmailIdentityMsg()
{
    if (!FView.FClosing)
        emit FView.GmailIdentityChanged();
}

void TServicePageBehaviour::GmailContactsMsg()
{
    QStringList payloads;
    payloads.swap(FPendingGmailContacts);
    if (FView.FClosing)
        return;
    for (const QString& p : payloads)
        emit FView.GmailContacts(p);
}

void TServicePageBehaviour::ForwardPageNotification(const std::string& payload)
{
    try {
        if (FView.FNotificationMuted.load() != 0)
            return;
        const std::vector<std::string> args = NotificationArguments(FView.FNotificationName.toStdString(), payload);
        if (args.empty())
            return;
        // A page may not flood the desktop: starts beyond the limit are dropped.
        if (!FNotifierLimit.Allow(FClock()))
            return;
        QStringList qargs;
        for (const std::string& a : args)
            qargs << QString::fromStdString(a);
        // An argument list, so no shell sees the page's text; detached, so nothing waits.
        if (!QProcess::startDetached(QString::fromStdString(FNotifierProgram), qargs))
            throw std::runtime_error("the notifier could not be started");
    } catch (const std::exception& e) {
        WriteDiagnostic(std::string("Lumivane notification: ") + e.what());
    }
}

bool TServicePageBehaviour::GmailContactCommand(int32_t request, const std::string& query,
                                                const std::string& expectedAccount, bool isClose)
{
    IEngineBrowser* browser = FView.FBrowser.get();
    if (FView.FClosing || !FView.FBrowserStarted || !browser)
        return false;
    const std::string url = browser->Url();
    if (url.empty())
        return false;
    const std::string object = ContactObjectFor(static_cast<TUnreadProvider>(FView.FUnreadProvider),
                                                FView.FServiceProvider.toStdString(), url,
                                                !FScripts.GmailContacts.empty(), !FScripts.OutlookContacts.empty(),
                                                !FScripts.ZohoContacts.empty());
    if (object.empty())
        return false;
    browser->RunScript(ContactCommandScript(object, FView.FGmailToken.toStdString(), request, query,
                                            expectedAccount, isClose));
    return true;
}

// ---- Navigation -----------------------------------------------------------------------------

bool TServicePageBehaviour::NavigationRequest(const lumivane::engine::NavigationRequest& request)
{
    if (!request.mainFrame)
        return true;
    ++FNavigationGeneration;
    const bool redirect = request.kind == NavigationKind::Redirect;
    if (redirect)
        return true;
    // The engine names no gesture: a link navigation counts as the user's only right after
    // real input in this view.
    const bool gesture = request.kind == NavigationKind::LinkClicked && FGestures->RecentInput();
    const std::string source = FView.FBrowser ? FView.FBrowser->Url() : std::string();
    if (OpenLinkInSystemBrowser(FView.FServiceProvider.toStdString(), source, request.url, gesture, false, true)) {
        QueueExternalURL(request.url);
        return false;
    }
    FView.FBlockedCount.store(0);
    return true;
}

IEngineBrowser* TServicePageBehaviour::NewWindowRequest(const lumivane::engine::NewWindowRequest& request)
{
    const TNewWindowAction action =
        DecideNewWindow(FView.FServiceProvider.toStdString(), static_cast<int>(request.disposition),
                        !request.openerUrl.empty(), request.openerUrl, request.url, request.userGesture);
    switch (action) {
    case TNewWindowAction::Popout:
        return FView.StartServicePopup(request);
    case TNewWindowAction::SystemBrowser:
        QueueExternalURL(request.url);
        return nullptr;
    case TNewWindowAction::SameView:
        OpenRequestedURL(request.url);
        return nullptr;
    default:
        return nullptr;
    }
}

void TServicePageBehaviour::OpenRequestedURL(const std::string& url)
{
    if (!AcceptsRequestedURL(url))
        return;
    FPendingPopupURL = url;
    Post([this] { OpenRequestedURLMsg(); });
}

void TServicePageBehaviour::OpenRequestedURLMsg()
{
    if (FView.FClosing || !FView.FBrowser)
        return;
    std::string url;
    url.swap(FPendingPopupURL);
    if (!url.empty())
        FView.FBrowser->LoadUrl(url);
}

void TServicePageBehaviour::QueueExternalURL(const std::string& url)
{
    FPendingExternalURLs.push_back(url);
    Post([this] { OpenExternalURLMsg(); });
}

void TServicePageBehaviour::OpenExternalURLMsg()
{
    if (FView.FClosing || FPendingExternalURLs.empty())
        return;
    const std::string url = FPendingExternalURLs.front();
    FPendingExternalURLs.erase(FPendingExternalURLs.begin());
    try {
        FOpenExternal(url);
    } catch (const std::exception&) {
        ShowUserMessage(&FView, QStringLiteral("Lumivane"), QStringLiteral("Unable to open the link in your browser."));
    }
}

// ---- Ad blocking ----------------------------------------------------------------------------

bool TServicePageBehaviour::ResourceRequest(const lumivane::engine::ResourceRequest& request)
{
    if (FView.FAdBlocking.load() != 1 || request.mainFrame)
        return false;
    // Waits for lists that are still being read: no request passes unchecked.
    const TAdBlockRules* rules = AdBlockRules();
    if (!rules || !rules->BlocksURL(request.url))
        return false;
    ++FView.FBlockedCount;
    return true;
}

// ---- Theme and cache ------------------------------------------------------------------------

void TServicePageBehaviour::ApplyTheme()
{
    IEngineBrowser* browser = FView.FBrowser.get();
    if (!browser || FView.FClosing)
        return;   // applied when the browser is created
    const int mode = FView.FThemeMode;
    // Following the system is the engine's own state: such a view carries no channel at all.
    if (mode == 0 && !FThemeChannel)
        return;
    if (!FThemeChannel) {
        QWebEnginePage* page = QtPageOf(browser);
        if (!page) {
            WriteDiagnostic("Lumivane: could not send the theme preference to Chromium.");
            return;
        }
        FThemeChannel = std::make_unique<TDevToolsChannel>(page);
    }
    TDevToolsChannel* channel = FThemeChannel.get();
    // The channel belongs to this object and calls no reply once destroyed.
    channel->SendRawMessage(ThemeMessage(mode), [this, channel](bool ok, const std::string&) {
        if (!ok)
            WriteDiagnostic(channel->Failed() ? "Lumivane: could not send the theme preference to Chromium."
                                              : "Lumivane: Chromium rejected the requested theme preference.");
        // The start page waited for the theme; it loads now also when the theme failed.
        LoadDeferredStart();
    });
}

void TServicePageBehaviour::ClearCache()
{
    if (FView.FClosing || !FView.FBrowser || !FView.FRequestContext)
        return;
    int idle = 0;
    if (!FCacheClearPending.compare_exchange_strong(idle, 1))
        return;   // one clearing at a time
    // Qt WebEngine 6.4 reports no completion for clearing: the call is taken as done.
    FView.FRequestContext->ClearHttpCache();
    Post([this] { CacheClearedMsg(true); });
}

void TServicePageBehaviour::CacheClearedMsg(bool success)
{
    FCacheClearPending.store(0);
    if (FView.FClosing)
        return;
    if (!success) {
        ShowUserMessage(&FView, QStringLiteral("Lumivane"), QStringLiteral("Unable to clear the cache. Please try again."));
        return;
    }
    if (FView.FBrowser)
        FView.FBrowser->Reload();
}
