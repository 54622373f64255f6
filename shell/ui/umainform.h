#pragma once
// TMainForm: one service view. The main window docks one per service account into a page of
// its page switcher; the same class is also the free-standing pop-out window of a mail compose
// window. A view holds one browser of the engine layer (shell/engine) in `Panel1`, a hidden
// bottom bar, and the close protocol that waits for the browser and for the view's pop-outs.
//
// Public API for the main window, in its calling order:
//   1. auto* v = new TMainForm(page);        // creation; raises ELumivaneError
//      v->SetPreventStart(true);
//   2. v->SetServiceProvider("gmail"); v->SetNotificationName(...); v->SetUnreadProvider(...);
//      v->SetProfilePath(ConfigFolder() + "chromium/Profile-..."); v->SetSharedContextSlot(&slot)
//      (or v->SetSharedRequestContext(parent->SharedRequestContext()) for a linked service);
//      v->SetAddress(startUrl); connect the signals; apply settings (SetAudioEnabled, ...).
//   3. dock it (layout of the page), v->SetPreventStart(false), v->FormActivate()
//      // starts the browser once; raises "Cannot create the service profile directory",
//      // "Cannot create the service browser profile" or "Cannot create the service browser".
//   Closing: v->close() (or Close()) starts the close protocol and returns at once; the view
//   emits BrowserClosed() and reports CloseCompleted() once its browser and pop-outs are gone.
//   A view closed this way is not restarted; make a new one. Deleting a view is always safe:
//   steps it had queued never run.
//   Focus and visibility: show()/hide() tell the browser it is visible or hidden; FocusBrowser()
//   gives it the keyboard focus. Zoom: AdjustServiceZoom(+1 / -1 / 0 = reset).
#include "uEngine.h"

#include <QComboBox>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TWindowsToolbarButton;
class TWindowsAddressHost;
class TServicePageBehaviour;
class TServiceDownloads;
class TServiceMediaPermissions;
class IViewPrompts;

// The request-context slot the main window owns for a group of views sharing one profile.
using TRequestContextSlot = std::shared_ptr<lumivane::engine::IEngineProfile>;

class TMainForm : public QWidget, private lumivane::engine::IEngineEvents {
    Q_OBJECT
    // The page behaviour (scripts, links, blocking, theme) is the view's own logic in a module
    // of its own.
    friend class TServicePageBehaviour;
    friend class TServiceMediaPermissions;

public:
    // Builds the view (no browser yet). `engine` defaults to the process-wide Qt WebEngine;
    // tests pass a fake. Raises ELumivaneError "Unable to initialize Gmail account detection."
    // when no page token can be made.
    explicit TMainForm(QWidget* parent = nullptr, lumivane::engine::IEngine* engine = nullptr);
    ~TMainForm() override;

    // ---- Properties ---------------------------------------------------------------------
    bool PreventStart() const { return FPreventStart; }
    void SetPreventStart(bool value) { FPreventStart = value; }
    bool BrowserStarted() const { return FBrowserStarted; }
    bool CloseCompleted() const { return FCloseCompleted; }
    bool CanCloseBrowser() const { return FCanClose; }
    bool Closing() const { return FClosing; }
    QString NotificationName() const { return FNotificationName; }
    void SetNotificationName(const QString& value) { FNotificationName = value; }
    bool NotificationMuted() const { return FNotificationMuted.load() != 0; }
    void SetNotificationMuted(bool value);
    int UnreadProvider() const { return FUnreadProvider; }
    void SetUnreadProvider(int value) { FUnreadProvider = value; }
    QString ServiceProvider() const { return FServiceProvider; }
    void SetServiceProvider(const QString& value) { FServiceProvider = value; }
    QString ProfilePath() const { return FProfilePath; }
    void SetProfilePath(const QString& value) { FProfilePath = value; }
    // The profile the browser uses (set by EnsureRequestContext, or given by the main window).
    std::shared_ptr<lumivane::engine::IEngineProfile> SharedRequestContext() const { return FRequestContext; }
    void SetSharedRequestContext(std::shared_ptr<lumivane::engine::IEngineProfile> value) { FRequestContext = std::move(value); }
    // A slot owned by the main window (it must outlive the view); views of one profile group
    // share the profile stored in it.
    TRequestContextSlot* SharedContextSlot() const { return FSharedContextSlot; }
    void SetSharedContextSlot(TRequestContextSlot* slot) { FSharedContextSlot = slot; }
    // The start address (the hidden address box's text).
    QString Address() const;
    void SetAddress(const QString& value);
    QString PageAddress() const { return FPageAddress; }
    // The page token ("{XXXXXXXX-...}", upper case), new for every view.
    QString PageToken() const { return FGmailToken; }

    // ---- Operations ---------------------------------------------------------------------
    // Starts the browser once; does nothing while PreventStart, closing, or already started.
    void FormActivate();
    // Makes sure the view has a profile: the shared slot's, else the one of ProfilePath
    // (created with its parents). Also used to obtain a parent's profile for a linked service.
    void EnsureRequestContext();
    // Asks the view to close (the close protocol); the same as close().
    void Close() { close(); }
    // Gives the browser the keyboard focus.
    void FocusBrowser();

    void ApplyWindowsTheme(bool dark);
    void SetThemeMode(int mode);            // 0 follow system, 1 light, 2 dark
    int ThemeMode() const { return FThemeMode; }
    void SetAudioEnabled(bool enabled);
    bool AudioEnabled() const { return FAudioEnabled.load() != 0; }
    void SetAdBlockingEnabled(bool value);
    bool AdBlockingEnabled() const { return FAdBlocking.load() != 0; }
    // Direction 0 resets to 0; otherwise adds Direction × 0.5, clamped to -5..5.
    void AdjustServiceZoom(int direction);
    double ZoomLevel() const { return FZoomLevel; }
    int GetUnreadCount() const { return FUnreadCount.load(); }
    int GetMediaCaptureState() const { return FMediaCaptureState.load(); }
    int GetBlockedCount() const { return FBlockedCount.load(); }
    // The edit menu's commands: 0 Cut, 1 Copy, 2 Paste, 3 Select All.
    void EditClick(int tag);
    // Clears the profile's cache and reloads the page; a second request while one runs is ignored.
    void ClearCache();
    // The signed-in address of a mail view (empty while none is known).
    QString GetGmailEmail() const;
    // Sends a contact lookup (or close) to the page's autocomplete object; true when sent.
    bool GmailContactCommand(std::int32_t request, const QString& query, const QString& expectedAccount, bool isClose);
    // For a custom service: its start address, the icon file its favicon is composed into and
    // who hears of a new icon.
    void ConfigureCustomService(const QString& startUrl, const QString& iconFile,
                                std::function<void(TMainForm&)> onChanged);
    // What the view does with its page.
    TServicePageBehaviour* PageBehaviour() const { return FPageBehaviour; }
    // Downloads, the file chooser, and camera and microphone requests.
    TServiceDownloads* Downloads() const { return FDownloads; }
    TServiceMediaPermissions* MediaPermissions() const { return FMediaPermissions; }
    // The dialogs the view asks its user (Qt's unless a test gives others); pop-outs take their
    // opener's.
    std::shared_ptr<IViewPrompts> Prompts() const { return FPrompts; }
    void SetPrompts(std::shared_ptr<IViewPrompts> prompts);
    // A download started ("Downloading", with the chosen file) or ended (the engine's path and
    // its final state). The handler may be called after the view is gone, for a download it
    // started.
    void SetOnDownloadChanged(std::function<void(const QString& fileName, const QString& state)> handler);
    // A save dialog is about to open.
    void SetOnDownloadDetected(std::function<void()> handler);

    // ---- Pop-outs -----------------------------------------------------------------------
    bool IsPopout() const { return !FPopupOpener.isNull() || FIsPopout; }
    TMainForm* PopupOpener() const { return FPopupOpener.data(); }
    TMainForm* PopupReady() const { return FPopupReady.data(); }
    QList<TMainForm*> PopupChildren() const;
    std::uint32_t PopupId() const { return FPopupId; }
    // Hands the spare pop-out to the engine for a new window; the browser that adopts it, or
    // nullptr (closing, shutting down pop-outs, no spare, or the engine refused).
    lumivane::engine::IEngineBrowser* StartServicePopup(const lumivane::engine::NewWindowRequest& request);

    // The view's parts, for the main window and tests.
    lumivane::engine::IEngineBrowser* Browser() const { return FBrowser.get(); }
    QWidget* Panel() const { return Panel1; }
    QWidget* BottomBar() const { return AddressPnl; }
    QMenu* EditMenu() const { return FEditMenu; }

signals:
    void PageAddressChanged();
    void GmailIdentityChanged();
    void GmailContacts(const QString& payload);
    // The browser is gone and the view has closed (CloseCompleted() is true).
    void BrowserClosed();

protected:
    void closeEvent(QCloseEvent* event) override;   // the close protocol
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Engine events.
    void OnBrowserCreated() override;
    void OnBrowserClosed() override;
    void OnPageCloseRequest() override;
    void OnAddressChange(const std::string& url) override;
    void OnLoadStart() override;
    void OnLoadEnd(bool ok) override;
    void OnTitleChange(const std::string& title) override;
    void OnConsoleMessage(const lumivane::engine::ConsoleMessage& message) override;
    bool OnNavigationRequest(const lumivane::engine::NavigationRequest& request) override;
    bool OnResourceRequest(const lumivane::engine::ResourceRequest& request) override;
    void OnLoadingStateChange(bool loading, bool canGoBack, bool canGoForward) override;
    lumivane::engine::IEngineBrowser* OnNewWindowRequest(const lumivane::engine::NewWindowRequest& request) override;
    void OnContextMenu(int x, int y) override;
    void OnZoomKey(int direction) override;
    void OnFocusChange(bool focused) override;
    void OnDragEnter(bool hasFiles) override;
    void OnRenderProcessGone(bool crashed) override;
    lumivane::engine::DownloadDecision OnDownloadRequest(const lumivane::engine::DownloadRequest& request) override;
    std::optional<std::vector<std::string>> OnFileChooser(const lumivane::engine::FileChooserRequest& request) override;
    bool OnPermissionRequest(const lumivane::engine::PermissionRequest& request) override;

    // Steps run from the event queue.
    void BrowserCreatedMsg();
    void BrowserCloseFormMsg();
    void PreparePopupMsg();
    void ResumePopupCloseMsg();
    template <typename F> void Post(F&& step);

    void BuildBottomBar();
    void BuildEditMenu();
    void InitializeDragAndDrop();
    void CopySettingsTo(TMainForm& popup) const;
    void ApplyVisibility(bool visible);
    lumivane::engine::BrowserOptions PageOptions() const;
    void ApplyZoom();

    lumivane::engine::IEngine& FEngine;

    // Form parts.
    QComboBox* AddressCb = nullptr;
    QWidget* AddressPnl = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* GoBtn = nullptr;
    TWindowsToolbarButton* BackBtn = nullptr;
    TWindowsToolbarButton* ForwardBtn = nullptr;
    TWindowsToolbarButton* ZoomInBtn = nullptr;
    TWindowsToolbarButton* ZoomOutBtn = nullptr;
    TWindowsToolbarButton* WindowsGoBtn = nullptr;
    TWindowsAddressHost* WindowsAddress = nullptr;
    QLabel* FMediaStatusLabel = nullptr;
    QMenu* FEditMenu = nullptr;

    // Settings and state.
    std::atomic<int> FAdBlocking{0};
    std::atomic<int> FUnreadCount{-1};
    int FUnreadProvider = 0;
    TServicePageBehaviour* FPageBehaviour = nullptr;   // child of this view
    TServiceDownloads* FDownloads = nullptr;            // child of this view
    TServiceMediaPermissions* FMediaPermissions = nullptr;   // child of this view
    std::shared_ptr<IViewPrompts> FPrompts;
    QString FNotificationName;
    std::atomic<int> FNotificationMuted{0};
    std::atomic<int> FAudioEnabled{1};
    bool FBrowserStarted = false;
    bool FPreventStart = false;
    bool FCloseCompleted = false;
    std::atomic<int> FBlockedCount{0};
    std::atomic<int> FWindowsPanelFocused{0};
    double FZoomLevel = 0;
    QString FPageAddress;
    QPointer<TMainForm> FPopupReady;
    QPointer<TMainForm> FPopupOpener;
    bool FIsPopout = false;   // stays true after the opener is gone
    QList<QPointer<TMainForm>> FPopupChildren;
    std::uint32_t FPopupId = 0;
    bool FPopupShutdown = false;
    bool FPopupCreated = false;
    bool FPopupCloseRequested = false;
    QString FServiceProvider;
    QString FGmailToken;
    std::atomic<int> FMediaCaptureState{0};
    int FThemeMode = 0;
    QString FProfilePath;
    TRequestContextSlot* FSharedContextSlot = nullptr;
    bool FCanClose = false;
    bool FClosing = false;
    bool FDropRegistered = false;

    // Declared last: the browser (and its page) goes before the profile it uses.
    std::shared_ptr<lumivane::engine::IEngineProfile> FRequestContext;
    std::unique_ptr<lumivane::engine::IEngineBrowser> FBrowser;
};
