#pragma once
// The main window: the service sidebar, the workspace with its toolbar and pages (one per
// account, the calendar and the settings with the service catalogue), the 250 ms scheduler and
// the two-phase close that waits for every service view's browser.
#include "uComboSettings.h"
#include "uCalendarNotifications.h"
#include "uContainerCalendarJobs.h"
#include "uContainerDialogs.h"
#include "uComboCalendarView.h"
#include "uPreferences.h"
#include "uDownloadHistory.h"
#include "uWorkspacePanel.h"
#include "uServiceRegistry.h"
#include "uSchedulerTick.h"
#include "uServiceViewHost.h"
#include "uServiceViewFactory.h"
#include "uSidebarLayout.h"
#include "uServiceDrag.h"
#include "uShellControls.h"
#include "uSidebarOrder.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QLabel;
class QMenu;
class QScrollArea;
class QTimer;
class TAccountPages;
class TGuestContactLookup;
class THibernation;
class TServiceMenus;

class TContainerForm : public QWidget, private ITickHost {
    Q_OBJECT
    // The settings' account pages, hibernation and the service menus: modules of their own that
    // work on the window's accounts and controls.
    friend class TAccountPages;
    friend class THibernation;
    friend class TServiceMenus;

public:
    struct TOptions {
        // Makes the service views; empty: the engine-backed view.
        TServiceViewFactory ViewFactory;
        // Message boxes and questions; empty: modal Qt dialogs.
        std::unique_ptr<IContainerDialogs> Dialogs;
        // Milliseconds of a monotonic clock; empty: the steady clock.
        std::function<std::uint64_t()> Clock;
        // The title bar's light or dark look; empty: the desktop's nearest form.
        std::function<void(QWidget*, bool)> TitleBarTheme;
        // The calendar provider dialogs; empty entries: the real dialogs.
        TComboSettings::TAccountDialogs AccountDialogs;
        // Opens a folder in the file manager, raising on failure; empty: xdg-open.
        std::function<void(const std::string&)> OpenFolder;
    };

    explicit TContainerForm(QWidget* parent = nullptr);
    explicit TContainerForm(TOptions options, QWidget* parent = nullptr);
    ~TContainerForm() override;

    // The icon file of account `index` (a custom service's composed icon when it exists).
    std::string ServiceIconFilename(int index) const;
    void CustomServiceIconChanged(IServiceView* sender);
    // The first account in sidebar order that is active at start-up and not hibernated; -1 if none.
    int FirstActiveService() const;
    // Shows the settings page; from AddButton it opens the catalogue.
    void ShowSettings(QObject* sender);
    // 0 catalogue, 1 appearance, 2 accounts list, 3 calendar settings.
    void ShowSettingsSection(int tag);

    // The calendar store, opened on first need; false (after a message) when it cannot be.
    bool EnsureComboStore();
    void RefreshComboSettings() { ComboSettings->RefreshComboSettings(); }
    // Fetched tasks are stale (a calendar went, the calendar was switched off): raise the
    // generation, empty the list and its message, ask for a task sync, redraw the Tasks panel.
    void DiscardTasks();

    // Account lifecycle.
    // `prefs`: the settings file the caller has open already (the constructor reads it once for
    // every account); without it the file is read here.
    void CreateService(int index, TIniFile* prefs = nullptr);
    void ConfigureServiceView(int index, IServiceView& view, TIniFile* prefs = nullptr);
    void AddService(int providerIndex);
    // `tag` = 8 x parent index + linked kind.
    void AddLinkedService(int tag);
    void RemoveService(int index);
    void PersistServices();
    void ServiceAddressChanged(IServiceView* sender);
    void SelectService(int index);

    // Downloads (uContainerDownloads.cpp): the reports of account `index`'s views (also of a
    // view that is gone), and the Downloads list's two buttons.
    void DownloadChanged(int index, const std::string& fileName, const std::string& state);
    void DownloadDetected(int index);
    void ClearDownloads();
    void OpenDownloadsFolder();

    // The right-hand panel (uContainerRightPanel.cpp): the toolbar buttons open, switch and
    // close it (`mode` 1 Agenda, 2 Downloads, 3 Tasks), a 16 ms timer slides it, and its width
    // follows the workspace.
    void ToggleRightPanel(int mode);
    // Shows the open list again from what it lists (called after every change that concerns it).
    void RefreshRightPanel() override;
    void RightPanelAnimate();
    void PositionRightPanel();
    void WorkspaceResized();
    void AgendaEventClicked(const TComboEvent& event);

    // Sidebar layout.
    void PositionServices();
    void ResizeSidebar();
    void ApplyBarPosition();
    void ChangeBarPosition();
    // The resize drag on ResizeHandle (handle coordinates); the width is saved on release.
    void SidebarResizeDown(Qt::MouseButton button, QPoint pos);
    void SidebarResizeMove(QPoint pos);
    void SidebarResizeUp();
    // Reordering drags of the service buttons (and the account rows' start and end): the order
    // changes live while the pointer moves, a drop saves it, a drag that ends otherwise puts the
    // order back as it was.
    void ServiceStartDrag();
    void ServiceEndDrag();
    // Over a service button, ServicesBar or Sidebar (`pos` in the target's coordinates);
    // accepted only for a service button being dragged.
    bool ServiceDragOver(QWidget* target, QPoint pos, QWidget* source, bool leaving);
    void ServiceDragDrop(QWidget* target, QPoint pos, QWidget* source);
    // A drop ends the drag: the order is saved.
    void SaveDroppedOrder();
    // The drop target under a global pointer position: a visible service button, ServicesBar or
    // Sidebar; null elsewhere.
    QWidget* ServiceDropTargetAt(QPoint global) const;
    // Lets an account row's drag handle start a reordering drag.
    void AddAccountRowDrag(TAccountRow* row);

    // The account pages, hibernation and the service menus.
    TAccountPages* AccountPages = nullptr;
    THibernation* Hibernation = nullptr;
    TServiceMenus* ServiceMenus = nullptr;

    // Scheduler, bounds, closing.
    void OnTick();
    void TrackWindowBounds() override;
    void SaveWindowBounds();
    void UpdateWindowsTheme() override;
    void QueryClose(bool& canClose);
    bool Started() const { return Tick.Started(); }
    bool Closing() const { return Tick.Closing(); }

    // Application theme.
    void SetAppDarkMode();
    void SidebarComboDarkModeChanged();
    void ApplySidebarTheme();
    void ApplySettingsColors();

    // Layout.
    TLumivanePageControl* Pages = nullptr;
    QWidget* Workspace = nullptr;
    QWidget* RightPanelSpacer = nullptr;
    QWidget* WorkspaceToolbar = nullptr;
    TWorkspacePanel* RightPanel = nullptr;
    TWorkspaceActionButton* AgendaButton = nullptr;
    TWorkspaceActionButton* DownloadsButton = nullptr;
    TWorkspaceActionButton* TasksButton = nullptr;
    QTimer* RightPanelTimer = nullptr;
    int RightPanelMode = 0;
    int RightPanelVisibleWidth = 0;
    int RightPanelFullWidth = 0;
    int RightPanelAnimationFrom = 0;
    std::uint64_t RightPanelAnimationStarted = 0;

    std::unique_ptr<TCalendarNotifier> ReminderNotifier;
    // Calendar store, syncs, pruning and reminders.
    std::unique_ptr<TContainerCalendarJobs> CalendarJobs;
    void RefreshCalendarPanel() { RefreshRightPanel(); }
    std::unique_ptr<TDownloadHistory> DownloadHistory;

    // Per account, indexed by account index; a removed account keeps its slot with a null button.
    std::vector<std::unique_ptr<IServiceView>> Views;
    std::vector<TLumivanePage*> ServicePages;
    TServiceAccounts Accounts;

    TLumivanePage* SettingsPage = nullptr;
    QTimer* Timer = nullptr;

    // Sidebar.
    QWidget* Sidebar = nullptr;
    QWidget* ResizeHandle = nullptr;
    QWidget* BottomBar = nullptr;
    int BarPosition = 0;
    int BarSize = 75;
    bool ResizingSidebar = false;
    // The pointer coordinate across the bar where the resize began.
    int ResizeStartX = 0;
    bool DragInProgress = false;
    TServiceDrag* Drag = nullptr;

    // Settings sections.
    QWidget* SettingsContent = nullptr;
    QWidget* CatalogPanel = nullptr;
    QWidget* AppearancePanel = nullptr;
    QWidget* AccountsPanel = nullptr;
    QWidget* AccountPanel = nullptr;
    QWidget* ComboSettingsPanel = nullptr;
    QScrollArea* CatalogScroll = nullptr;
    QScrollArea* ComboOptions = nullptr;
    QScrollArea* AccountsList = nullptr;
    QScrollArea* AccountDetails = nullptr;
    std::vector<TServiceCard*> CatalogCards;

    // Calendar page.
    TLumivanePage* ComboPage = nullptr;
    TComboCalendarView* ComboView = nullptr;
    TComboWelcomePanel* ComboWelcome = nullptr;
    // Owned by CalendarJobs; null until opened.
    TComboCalendarStore* ComboStore = nullptr;
    // Goes before the widgets whose events it filters.
    std::unique_ptr<TComboSettings> ComboSettings;
    bool ComboEnabled = false;
    bool ComboOverlay = true;
    bool ComboDarkMode = false;
    int ComboRetentionDays = 30;
    // The calendar jobs' requests and status line.
    bool ComboSyncPending = false;
    bool AgendaSyncPending = false;
    std::string ComboSyncMessage;
    bool TaskPending = false;
    int TaskGeneration = 0;
    QCheckBox* ComboEnableCheck = nullptr;
    QCheckBox* ThemeCheck = nullptr;
    TSidebarButton* ComboButton = nullptr;

    std::vector<bool> AccountActiveAtStartup;
    std::vector<bool> Hibernated;
    std::vector<bool> HibernateClosing;

    TSettingsPositionChoice* PositionChoice = nullptr;
    QScrollArea* ServicesBar = nullptr;
    std::vector<TSidebarButton*> ServiceButtons;
    TSidebarButton* SettingsButton = nullptr;
    TSidebarButton* AddButton = nullptr;
    TSidebarButton* MuteButton = nullptr;
    TSidebarButton* ParkedButton = nullptr;
    QMenu* ParkedMenu = nullptr;
    bool GlobalMuted = false;

    TServiceOrder ServiceOrder;
    // The order when the current drag began.
    TServiceOrder PreDragOrder;

    // The request context shared by every Jira and Confluence view.
    TRequestContextHandle AtlassianContext;
    // Views whose contact lookup is still discarding its temporary draft.
    std::vector<IServiceView*> GmailLookupViews;
    // Guest suggestions from the signed-in mail views (uGuestContactLookup).
    std::unique_ptr<TGuestContactLookup> GuestLookup;

    bool WindowsThemeKnown = false;
    bool WindowsDark = false;
    QRect NormalWindowBounds;

    // The scheduler's deadlines and its Started/Closing state.
    TSchedulerTick Tick{*this};

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The calendar settings and the guest lookup work on the window's pages, buttons and dialogs.
    friend class TComboSettings;
    friend class TContainerLookupHost;

    void Build();
    void BuildSettingsPage();
    void BuildCatalog(QWidget* content);
    void BuildBottomBar();
    void LayoutSidebar();
    void LayoutWorkspace();
    void ReleaseButtons();
    void PressButton(TSidebarButton* button);
    void ShowServicePage(int index);
    void GrowAccountArrays(const TServiceAccount& account);
    // Writes the new account's first options, grows the arrays and creates its service.
    int AppendAccount(const TServiceAccount& account, const std::string& customAddress);
    void ShowNewService(int index);
    // Account `index`'s options section, the provider's display name as the default name.
    TAccountOptions AccountOptions(const TIniFile& prefs, int index) const;
    // A view replaced by a new one goes once the event loop runs again (its own steps may be
    // on the stack).
    void RetireView(std::unique_ptr<IServiceView> view);
    void StartView(int index);
    void ActivateView(IServiceView& view);
    void WakeService(int index);
    void PostMessage(const QString& text);
    bool ViewIndexWithButton(int index) const;
    // The sidebar's geometry as the layout rules read it.
    TSidebarFrame SidebarFrame() const;
    int IndexOfView(const IServiceView* view) const;
    void WireDownloads(int index, IServiceView& view);
    void WireRightPanel();
    // The pages beside the spacer (which is as wide as the open panel).
    void LayoutPages();

    // Steps of the tick (ITickHost).
    bool LookupCleanupPending() override;
    void AbandonLookupCleanup() override;
    void CheckComboSync() override { CalendarJobs->CheckComboSync(); }
    void CheckAgendaSync() override { CalendarJobs->Jobs().CheckAgendaSync(); }
    void CheckTaskSync() override { CalendarJobs->Jobs().CheckTaskSync(); }
    void CheckCalendarReminders() override { CalendarJobs->Jobs().CheckCalendarReminders(); }
    bool CalendarStoreOpen() override { return ComboEnabled && ComboStore; }
    void PruneComboCache() override { CalendarJobs->PruneComboCache(); }
    void NotifierTick() override;
    bool AgendaShown() override { return RightPanelMode == 1; }
    void PollUnreadBadges() override;
    void PollMediaHints() override;
    void PollHibernateCloses() override;
    void StartServices() override;
    bool AllBrowsersClosed() override;
    void FinishClose() override;

    std::vector<std::unique_ptr<IServiceView>> retiredViews_;
    TServiceViewFactory viewFactory_;
    std::unique_ptr<IContainerDialogs> dialogs_;
    std::function<std::uint64_t()> clock_;
    std::function<void(QWidget*, bool)> titleBarTheme_;
    TComboSettings::TAccountDialogs accountDialogs_;
    std::function<void(const std::string&)> openFolder_;
    // A failed history save was shown; shown again only after a save worked.
    bool downloadSaveFailureShown_ = false;
};
