/*
 * Builds the main window and runs it: sidebar with service buttons, workspace with one page per
 * account, settings pages and calendar page. Accounts live in parallel arrays that share one
 * index, while ServiceOrder holds those indices in sidebar order. Build wires the parts in a fixed
 * order; afterwards a timer drives the scheduler, whose first tick runs at once and later ones at
 * TickInterval. User actions arrive through GuardedCall lambdas and end in a page switch, a layout
 * pass or a preferences write. Closing takes two passes: the views are asked to close first, and
 * the window goes once the timer has stopped.
 */
#include "uContainer.h"

#include "uAccountPages.h"
#include "uAdBlock.h"
#include "uContainerWidgets.h"
#include "uGuestContactLookup.h"
#include "uHibernation.h"
#include "uServiceMenu.h"
#include "uAppTheme.h"
#include "uCustomService.h"
#include "uDiagnostics.h"
#include "uLumivaneError.h"
#include "uMediaPermissions.h"
#include "uPaths.h"
#include "uServiceCatalog.h"
#include "uServiceStartPlan.h"
#include "uPreferences.h"
#include "uSettingsColors.h"
#include "uSystemBrowser.h"
#include "uIconImages.h"
#include "uUnreadCounts.h"
#include "uUserErrors.h"
#include "uWindowPlacement.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <optional>

namespace {

// Starting colours for the panels as they are made. ApplySidebarTheme runs near the end of Build
// and repaints them for the stored light or dark choice, so changing a value here does not change
// the themed look of the shell.
const QColor ShellDark(8, 19, 34);
const QColor WorkspaceDark(12, 25, 42);
const QColor NavigationDark(10, 20, 35);
const QColor TitleColor(240, 246, 255);
const QColor SubtitleColor(174, 194, 217);
const QColor LinkColor(160, 205, 255);

// Goes in front of the text handed to GuardedCall; GuardedTick and the diagnostics take a
// std::string, hence FromQ(MessagePrefix) in those places.
const QString MessagePrefix = QStringLiteral("Lumivane: ");

// The content widget is not resized with the box, so the code that fills it must give it a size:
// PositionServices does so for the service bar and BuildCatalog for the catalogue. Without that
// the box has nothing to scroll. The scroll area owns the content widget once it is set.
QScrollArea* MakeScrollBox(QWidget* parent)
{
    auto* box = new QScrollArea(parent);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(false);
    auto* content = new QWidget(box);
    box->setWidget(content);
    return box;
}

// Today as days since 30 December 1899.
int TodayDayNumber()
{
    // Day 0 is 30 December 1899, so 1 January 1900 gives 2. Build passes the number to
    // ReadComboCalendarSettings.
    return static_cast<int>(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

// Default for clock_, which OnTick hands to the scheduler. It is a steady clock, so setting the
// computer's time does not move deadlines; the value means something only when compared with
// another one from the same clock.
std::uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    // Never 0 at the first tick: 0 is "no deadline" for the lookup clean-up.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1;
}

TSidebarButton* MakeSidebarButton(QWidget* parent, const QString& hint, bool checkable)
{
    auto* button = new TSidebarButton(parent);
    button->setToolTip(hint);
    button->setCheckable(checkable);
    return button;
}

// Creating the page as a child of the page control is not enough; SetPageControl also registers it
// there, and SetActivePage is later called with these pages.
TLumivanePage* MakePage(TLumivanePageControl* pages, const QString& caption)
{
    auto* page = new TLumivanePage(pages);
    page->setWindowTitle(caption);
    page->setAccessibleName(caption);
    page->SetPageControl(pages);
    return page;
}

}  // namespace

// Empty options: the other constructor then fills in the default view factory, dialogs, clock,
// title bar theme and folder opener.
TContainerForm::TContainerForm(QWidget* parent) : TContainerForm(TOptions{}, parent) {}

// Takes each replaceable part from the options and puts the default where one is empty, before
// Build uses them. accountDialogs_ has no fallback here; Build moves it on into TComboSettings,
// which is one reason Build can run just once per window.
TContainerForm::TContainerForm(TOptions options, QWidget* parent)
    : QWidget(parent),
      viewFactory_(std::move(options.ViewFactory)),
      dialogs_(std::move(options.Dialogs)),
      clock_(std::move(options.Clock)),
      titleBarTheme_(std::move(options.TitleBarTheme)),
      accountDialogs_(std::move(options.AccountDialogs)),
      openFolder_(std::move(options.OpenFolder))
{
    if (!viewFactory_)
        viewFactory_ = DefaultServiceViewFactory();
    if (!dialogs_)
        dialogs_ = std::make_unique<TQtContainerDialogs>(this);
    if (!clock_)
        clock_ = SteadyMilliseconds;
    if (!titleBarTheme_)
        titleBarTheme_ = DefaultTitleBarTheme();
    if (!openFolder_)
        openFolder_ = OpenLocalFolder;
    Build();
}

TContainerForm::~TContainerForm()
{
    // Stopped first, so that no tick polls views or the notifier while they are being taken down.
    Timer->stop();
    // The calendar workers stop here once they exist; then the store, the history, the
    // notifier and the lookup list, in this order.
    CalendarJobs.reset();
    DownloadHistory.reset();
    ReminderNotifier.reset();
    // The list holds plain pointers to views, so it is emptied before the views themselves are
    // freed.
    GmailLookupViews.clear();
    // Views go before the pages and the window that hold their widgets.
    for (auto& view : Views)
        view.reset();
    retiredViews_.clear();
}

// Runs once from the constructor. The numbered steps depend on each other: the helpers and the
// drag object must exist before accounts are created, the settings page before TComboSettings, and
// the calendar jobs before the store is opened. Handlers connected early check for parts that are
// made later, or cannot fire until the event loop runs.
void TContainerForm::Build()
{
    // CreateService uses these helpers: the lookup wires each view, Hibernation makes the
    // hibernate screen and ServiceMenus the context menu. They therefore come before the accounts
    // are read in step 8.
    GuestLookup = MakeContainerGuestLookup(*this);
    AccountPages = new TAccountPages(*this);
    Hibernation = new THibernation(*this);
    ServiceMenus = new TServiceMenus(*this);

    // 1. The form.
    QFont font(QStringLiteral("Lato"));
    setFont(font);
    setWindowTitle(QStringLiteral("Lumivane"));
    resize(1100, 750);
    if (!qApp->windowIcon().isNull())
        setWindowIcon(qApp->windowIcon());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // Centres the window in the part of the screen that panels leave free. With 1920 by 1040
        // available at 0, 0 the centre is 959, 519, and a window of 1100 by 750 lands at 409, 144.
        move(available.center() - QPoint(width() / 2, height() / 2));
    }

    // 2. Sidebar, resize handle, service bar.
    Sidebar = MakePanel(this, ShellDark);
    Sidebar->setObjectName(QStringLiteral("Sidebar"));
    ResizeHandle = MakePanel(Sidebar, ShellDark);
    ResizeHandle->setCursor(Qt::SplitHCursor);
    ServicesBar = MakeScrollBox(Sidebar);
    SetBackground(ServicesBar, ShellDark);
    SetBackground(ServicesBar->viewport(), ShellDark);
    SetBackground(ServicesBar->widget(), ShellDark);
    ServicesBar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Sidebar->installEventFilter(this);
    ResizeHandle->installEventFilter(this);
    // The bar's content is sized from its viewport, which gets its real size only once the
    // window is shown: place the buttons again whenever it changes.
    ServicesBar->viewport()->installEventFilter(this);
    // A drag reorders ServiceOrder live while the pointer moves. Start keeps a copy of the order,
    // Drop saves the new one and clears DragInProgress, and End puts the copy back when no drop
    // was saved. The Drag object is made in this step because CreateService registers its button
    // with it.
    TServiceDrag::THandlers drag;
    drag.Start = [this](QWidget*) { GuardedCall(this, MessagePrefix, [&] { ServiceStartDrag(); }); };
    // Over the account list the list's own handlers take the drag.
    drag.Over = [this](QWidget* target, QPoint pos, QWidget* source, bool leaving) {
        // Stays false when the handler throws, so a failed move is reported as not accepted.
        bool accept = false;
        GuardedCall(this, MessagePrefix, [&] {
            accept = AccountPages->IsListTarget(target) ? AccountPages->AccountDragOver(target, pos, source, leaving)
                                                        : ServiceDragOver(target, pos, source, leaving);
        });
        return accept;
    };
    drag.Drop = [this](QWidget* target, QPoint pos, QWidget* source) {
        GuardedCall(this, MessagePrefix, [&] {
            if (AccountPages->IsListTarget(target))
                AccountPages->AccountDragDrop(target, pos, source);
            else
                ServiceDragDrop(target, pos, source);
        });
    };
    drag.End = [this](QWidget*) { GuardedCall(this, MessagePrefix, [&] { ServiceEndDrag(); }); };
    drag.TargetAt = [this](QPoint global) { return ServiceDropTargetAt(global); };
    Drag = new TServiceDrag(std::move(drag), this);

    // 3. Workspace, toolbar, pages, right-hand panel.
    Workspace = MakePanel(this, WorkspaceDark);
    WorkspaceToolbar = MakePanel(Workspace, WorkspaceDark);
    // The numbers match RightPanelMode: 3 tasks, 2 downloads, 1 agenda. The same values decide
    // which change refreshes the open panel and whether "agenda_open" is saved, so a new button
    // needs a number that agrees with those checks.
    TasksButton = new TWorkspaceActionButton(3, WorkspaceToolbar);
    TasksButton->setToolTip(QStringLiteral("Tasks"));
    DownloadsButton = new TWorkspaceActionButton(2, WorkspaceToolbar);
    DownloadsButton->setToolTip(QStringLiteral("Downloads"));
    AgendaButton = new TWorkspaceActionButton(1, WorkspaceToolbar);
    AgendaButton->setToolTip(QStringLiteral("Agenda"));
    RightPanelSpacer = new QWidget(Workspace);
    RightPanelSpacer->hide();
    Pages = new TLumivanePageControl(Workspace);
    RightPanel = new TWorkspacePanel(Workspace);
    RightPanel->hide();
    Workspace->installEventFilter(this);

    // 5. Right-panel animation timer.
    RightPanelTimer = new QTimer(this);
    // 16 ms is about 62 steps a second while the panel slides.
    RightPanelTimer->setInterval(16);
    WireRightPanel();

    // 6. Configuration folder, download history, reminder notifier.
    const std::string config = EnsureConfigFolder();
    // The file name is appended without a separator, so the folder must come back with its
    // trailing one. ConfigureServiceView relies on the same form for the profile path.
    DownloadHistory = std::make_unique<TDownloadHistory>(config + "download-history.json");
    DownloadHistory->AddChangeHandler([this] {
        if (RightPanelMode == 2)
            GuardedTick(FromQ(MessagePrefix), [&] { RefreshRightPanel(); });
    });
    ReminderNotifier = std::make_unique<TCalendarNotifier>();

    // 7. Settings read once.
    int viewMode = 1;
    // These outlive the block below because the calendar view, the agenda panel and the maximised
    // state are applied long after the preferences object is gone.
    int customStart = 0;
    int customDays = 7;
    bool maximized = false;
    bool agendaOpen = false;
    {
        // One preferences object serves all of steps 7 to 9. It is passed into CreateService, so
        // reads and the write of a corrected "hibernated" flag go through this object instead of a
        // second one opened beside it.
        TLumivanePrefs prefs;
        const TSidebarSettings sidebar = ReadSidebarSettings(prefs);
        const TWindowSettings window = ReadWindowSettings(prefs);
        const TSavedWindow& saved = window.Bounds;
        TScreenRect desktop;
        TScreenRect primary;
        TScreenRect available;
        QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen the three rectangles keep their default values, and
        // ComputeWindowPlacement is told so through its screen argument.
        if (screen) {
            const QRect virt = screen->virtualGeometry();
            const QRect geo = screen->geometry();
            const QRect free = screen->availableGeometry();
            desktop = {virt.left(), virt.top(), virt.width(), virt.height()};
            primary = {geo.left(), geo.top(), geo.width(), geo.height()};
            available = {free.left(), free.top(), free.width(), free.height()};
        }
        const TWindowPlacement placement =
            ComputeWindowPlacement(saved, WaylandSession(), screen != nullptr, desktop, primary, available);
        // With saved bounds the size is applied first and the window centred for that size; the
        // saved position then replaces the centre where the placement allows it. On a first run
        // the 1100 by 750 window from step 1 stays.
        if (saved.Saved) {
            resize(placement.Width, placement.Height);
            if (screen) {
                const QRect available = screen->availableGeometry();
                move(available.center() - QPoint(width() / 2, height() / 2));
            }
            // When DesignedPosition is false, y() keeps the top that the centring just set and
            // only the left edge moves.
            if (placement.ApplyLeft)
                move(placement.Left, placement.DesignedPosition ? placement.Top : y());
        }
        // Gives the bounds a sensible start before the window is shown. If it opens maximised,
        // TrackWindowBounds ignores it, and these are the normal bounds that get saved.
        NormalWindowBounds = QRect(pos(), size());
        maximized = window.Maximized;
        agendaOpen = window.AgendaOpen;

        const TComboCalendarSettings combo = ReadComboCalendarSettings(prefs, TodayDayNumber());
        ComboEnabled = combo.Enabled;
        ComboOverlay = combo.Overlay;
        ComboDarkMode = combo.DarkMode;
        ComboRetentionDays = combo.CacheRetentionDays;
        viewMode = combo.ViewMode;
        customDays = combo.CustomDays;
        customStart = combo.CustomStart;
        GlobalMuted = ReadNotificationsMuted(prefs);
        BarPosition = static_cast<int>(sidebar.Position);
        BarSize = sidebar.Width;
        // PositionServices in step 10 computes its places from the sidebar's current width, before
        // ApplyBarPosition does the full layout.
        Sidebar->resize(BarSize, Sidebar->height());

        // 8. Accounts and the per-account arrays.
        LoadServices(prefs, Accounts);
        // From here on the arrays have one entry per account and are read with the same index.
        // GrowAccountArrays extends them together. RemoveService does not shrink them: it clears
        // the button and drops the index from ServiceOrder, so an index captured in a button's
        // handler keeps meaning the same account for the life of the window.
        const auto count = Accounts.size();
        ServiceIds.assign(count, std::string());
        Views.resize(count);
        ServiceButtons.assign(count, nullptr);
        ServicePages.assign(count, nullptr);
        AccountActiveAtStartup.assign(count, false);
        Hibernated.assign(count, false);
        HibernateClosing.assign(count, false);
        for (std::size_t i = 0; i < count; ++i)
            ServiceIds[i] = Accounts[i].Id;

        // 9. Order and one page and view per account.
        ParseOrder(sidebar.Order, ServiceOrder);
        for (std::size_t i = 0; i < Accounts.size(); ++i)
            CreateService(static_cast<int>(i), &prefs);
    }

    // 10. Service buttons in their places.
    PositionServices();

    // 11-12. Calendar page.
    ComboPage = MakePage(Pages, QStringLiteral("Combo Calendar"));
    ComboView = new TComboCalendarView(ComboPage);
    FillWith(ComboPage, ComboView);
    // Restored before OnViewModeChange and OnRangeChanged are connected, so putting back the saved
    // view cannot be mistaken for a change made by the user.
    ComboView->RestoreView(static_cast<TCalendarViewMode>(viewMode), customStart, customDays);
    connect(ComboView, &TComboCalendarView::OnDarkModeChange, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { SidebarComboDarkModeChanged(); }); });
    ComboView->SetOverlay(ComboOverlay);
    ComboView->SetDarkMode(ComboDarkMode);
    ComboWelcome = new TComboWelcomePanel(ComboPage);
    FillWith(ComboPage, ComboWelcome);
    ComboWelcome->hide();
    ComboWelcome->SetDarkMode(ComboDarkMode);
    connect(ComboWelcome->AddButton(), &QPushButton::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ComboSettings->AddFirstCalendar(); }); });
    connect(ComboView, &TComboCalendarView::OnOverlayChange, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ComboSettings->SidebarComboOverlayChanged(); }); });
    // The calendar jobs' handlers (the jobs exist from step 19 on).
    const auto jobs = [this](void (TContainerCalendarJobs::*handler)()) {
        // The handler is captured by value because the inner lambda runs long after this helper
        // has gone out of scope. CalendarJobs is tested at call time: it is null until step 19 and
        // again once the destructor has reset it.
        return [this, handler] {
            GuardedCall(this, MessagePrefix, [&] {
                if (CalendarJobs)
                    (CalendarJobs.get()->*handler)();
            });
        };
    };
    connect(ComboView, &TComboCalendarView::OnViewModeChange, this, jobs(&TContainerCalendarJobs::ComboViewModeChanged));
    connect(ComboView, &TComboCalendarView::OnRangeChanged, this, jobs(&TContainerCalendarJobs::ComboRangeChanged));
    connect(ComboView, &TComboCalendarView::OnCalendarWrite, this, jobs(&TContainerCalendarJobs::ComboCalendarWritten));
    connect(ComboView, &TComboCalendarView::OnCalendarColorChange, this,
            jobs(&TContainerCalendarJobs::ComboCalendarColorChanged));

    // 13-16. Settings page and catalogue.
    BuildSettingsPage();
    // Needs the controls made by BuildSettingsPage. The check box is connected only afterwards
    // since its handler uses ComboSettings. The clicked signal is used, not toggled, so setChecked
    // from code does not run SetComboEnabled.
    ComboSettings = std::make_unique<TComboSettings>(*this, std::move(accountDialogs_));
    connect(ComboEnableCheck, &QCheckBox::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ComboSettings->SetComboEnabled(); }); });
    WireContainerGuestLookup(*this);
    // Only chooses the page to show at the start. The views still have PreventStart set and are
    // started by StartServices from the scheduler.
    const int first = FirstActiveService();
    if (first < 0) {
        Pages->SetActivePage(SettingsPage);
    } else {
        Pages->SetActivePage(ServicePages[static_cast<std::size_t>(first)]);
        PressButton(ServiceButtons[static_cast<std::size_t>(first)]);
    }

    // 17-18. Bottom bar and the calendar button.
    BuildBottomBar();
    // Made after PositionServices has run in step 10, so the button has no place yet;
    // ApplyBarPosition in step 20 runs PositionServices again and gives it one.
    ComboButton = MakeSidebarButton(ServicesBar->widget(), QStringLiteral("Combo Calendar"), true);
    SetIconFile(ComboButton, ServiceAsset("combo-calendar.png"));
    connect(ComboButton, &QAbstractButton::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ComboSettings->SelectComboCalendar(); }); });
    auto* newEvent = new QAction(QStringLiteral("New Event"), ComboButton);
    ComboButton->addAction(newEvent);
    // With this policy Qt builds the right-click menu from the widget's actions, so adding "New
    // Event" to the button is enough and no menu object is kept.
    ComboButton->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(newEvent, &QAction::triggered, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ComboSettings->NewComboCalendarEvent(); }); });

    // 19. The calendar jobs and their store, and the calendar settings when the calendar is on.
    CalendarJobs = std::make_unique<TContainerCalendarJobs>(
        *this, ReminderNotifier.get(), [this](const QString& text) { dialogs_->ShowMessage(text); });
    // EnsureComboStore goes through CalendarJobs, so it must follow the line that makes them. If
    // the store cannot be opened the calendar is off for this run: button and options are hidden
    // and the check box cleared, but the stored setting is not written here, so the next start
    // tries again.
    if (ComboEnabled && !EnsureComboStore()) {
        ComboEnabled = false;
        const QSignalBlocker blocker(ComboEnableCheck);
        ComboEnableCheck->setChecked(false);
    }
    ComboButton->setVisible(ComboEnabled);
    ComboOptions->setVisible(ComboEnabled);
    if (ComboEnabled)
        RefreshComboSettings();

    // 20. Layout, theme, the timer.
    ApplyBarPosition();
    ApplySidebarTheme();
    if (ServiceOrder.empty())
        ShowSettings(AddButton);
    // The first tick, which starts the services, runs as soon as the event loop is up; the
    // later ones every 250 ms.
    Timer = new QTimer(this);
    Timer->setInterval(0);
    connect(Timer, &QTimer::timeout, this, &TContainerForm::OnTick);
    Timer->start();
    if (agendaOpen)
        ToggleRightPanel(1);
    // Set after NormalWindowBounds was taken, so the size to return to from the maximised state is
    // already known.
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

// Lays out a fixed navigation column on the left and, beside it, a stack of section panels that
// fill the same area. The labels carry their target as properties, eventFilter turns a click into
// a call, and ShowSettingsSection makes one panel of the stack visible.
void TContainerForm::BuildSettingsPage()
{
    SettingsPage = MakePage(Pages, QStringLiteral("Settings"));
    SettingsContent = MakePanel(SettingsPage, WorkspaceDark);
    FillWith(SettingsPage, SettingsContent);
    auto* row = new QHBoxLayout(SettingsContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* navigation = MakePanel(SettingsContent, NavigationDark);
    navigation->setObjectName(QStringLiteral("SettingsNavigation"));
    navigation->setFixedWidth(190);
    row->addWidget(navigation);
    auto* title = MakeLabel(navigation, QStringLiteral("Settings"), 20, 24, 17, true, TitleColor);
    title->setFixedSize(190 - 20 - 10, 34);
    // The tag has two meanings. For an ordinary link it is the section number that
    // ShowSettingsSection uses as an index (0 catalogue, 1 appearance, 2 accounts, 3 calendar);
    // for a legal link it is the page for OpenLegalPage, so 0 and 1 occur in both groups and the
    // legal flag tells them apart.
    struct Link {
        const char* caption;
        int top;
        int tag;
        bool bold;
        bool legal;
    };
    const Link links[] = {
        {"Services", 83, 0, true, false},          {"Appearance", 115, 1, false, false},
        {"Existing Accounts", 147, 2, false, false}, {"Combo Calendar", 179, 3, false, false},
        {"Privacy policy", 225, 0, false, true},     {"Terms of service", 257, 1, false, true},
    };
    for (const auto& link : links) {
        auto* label = MakeLabel(navigation, QString::fromLatin1(link.caption), 20, link.top, 12, link.bold, LinkColor);
        label->setFixedSize(190 - 20 - 10, 26);
        label->setCursor(Qt::PointingHandCursor);
        // eventFilter recognises these labels by a valid "Tag" property and then reads "Legal". A
        // label without "Tag" passes through the filter untouched.
        label->setProperty("Tag", link.tag);
        label->setProperty("Legal", link.legal);
        label->installEventFilter(this);
    }

    auto* sections = new QWidget(SettingsContent);
    row->addWidget(sections, 1);
    // Takes the member by reference and fills it in. The panels lie on top of each other and start
    // hidden, so the code that shows one must hide the others.
    auto makeSection = [&](QWidget*& panel) {
        panel = MakePanel(sections, WorkspaceDark);
        panel->hide();
        FillWith(sections, panel);
    };

    makeSection(ComboSettingsPanel);
    {
        auto* column = new QVBoxLayout(ComboSettingsPanel);
        column->setContentsMargins(0, 0, 0, 0);
        auto* header = MakePanel(ComboSettingsPanel, WorkspaceDark);
        header->setFixedHeight(115);
        // At the top also while the options below are hidden (the calendar switched off).
        column->addWidget(header, 0, Qt::AlignTop);
        auto* heading = MakeLabel(header, QStringLiteral("Combo Calendar"), 26, 28, 20, true, Qt::white);
        heading->setFixedSize(350, 30);
        ComboEnableCheck = new QCheckBox(QStringLiteral("Enable Combo Calendar"), header);
        ComboEnableCheck->setGeometry(26, 75, 400, 30);
        ComboEnableCheck->setChecked(ComboEnabled);
        ComboOptions = MakeScrollBox(ComboSettingsPanel);
        column->addWidget(ComboOptions, 1);
    }

    makeSection(AccountsPanel);
    AccountsList = MakeScrollBox(AccountsPanel);
    FillWith(AccountsPanel, AccountsList);

    makeSection(AccountPanel);
    AccountDetails = MakeScrollBox(AccountPanel);
    FillWith(AccountPanel, AccountDetails);

    makeSection(AppearancePanel);
    PositionChoice = new TSettingsPositionChoice(AppearancePanel);
    // Tall enough for its last item, "Bottom" (painted from 274 to 298).
    PositionChoice->setGeometry(0, 0, 300, 300);
    // Set before the Click handler is connected, so showing the stored position does not write it
    // back.
    PositionChoice->SetItemIndex(BarPosition);
    connect(PositionChoice, &TSettingsPositionChoice::Click, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ChangeBarPosition(); }); });
    ThemeCheck = new QCheckBox(QStringLiteral("Dark mode"), AppearancePanel);
    ThemeCheck->setGeometry(26, 306, 240, 32);
    // The check box is connected through toggled, which also fires for setChecked. Setting the
    // stored value first keeps SetAppDarkMode from running during Build, when the sidebar and
    // calendar controls it touches are not all there.
    ThemeCheck->setChecked(ComboDarkMode);
    connect(ThemeCheck, &QCheckBox::toggled, this, [this] { GuardedCall(this, MessagePrefix, [&] { SetAppDarkMode(); }); });

    makeSection(CatalogPanel);
    // The catalogue is the section seen first, matching the bold "Services" link. ShowSettings
    // leaves the section alone unless it is opened from the add button, so without this the page
    // could come up blank.
    CatalogPanel->show();
    CatalogScroll = MakeScrollBox(CatalogPanel);
    FillWith(CatalogPanel, CatalogScroll);
    BuildCatalog(CatalogScroll->widget());
}

// Places headings and cards at the coordinates the catalogue data gives and remembers the lowest
// card edge. A card click passes the card's Tag to AddService as the provider index, so the tags
// must follow the order of the provider tables.
void TContainerForm::BuildCatalog(QWidget* content)
{
    MakeLabel(content, QStringLiteral("Add Service"), 26, 28, 20, true, TitleColor);
    MakeLabel(content, QStringLiteral("Select a service to add an account"), 28, 75, 10, false, SubtitleColor);
    int bottom = 0;
    for (const auto& group : CatalogGroups()) {
        auto* heading = MakeLabel(content, ToQ(group.Heading), 28, group.HeadingTop, 13, true, Qt::white);
        heading->setFixedSize(400, 26);
        for (const auto& card : group.Cards) {
            auto* button = new TServiceCard(content);
            button->setText(ToQ(card.Caption));
            button->setProperty("Tag", card.Tag);
            button->setGeometry(card.Left, card.Top, CatalogCardWidth, CatalogCardHeight);
            // The fixed icons are always set; the others only when their file exists (the
            // loader skips a missing file either way).
            SetIconFile(button, ServiceAsset(card.Icon));
            // Copied for the lambda, which runs on a click long after the loop variable is gone.
            const int tag = card.Tag;
            connect(button, &QAbstractButton::clicked, this, [this, tag] { GuardedCall(this, MessagePrefix, [&] { AddService(tag); }); });
            CatalogCards.push_back(button);
            bottom = std::max(bottom, card.Top + CatalogCardHeight);
        }
    }
    // The scroll box does not size its content, so this does: 786 pixels wide, and 26 pixels below
    // the lowest card. A card placed further right than 786 would be cut off.
    content->resize(4 * 190 + 26, bottom + 26);
}

void TContainerForm::BuildBottomBar()
{
    BottomBar = MakePanel(Sidebar, ShellDark);
    // This size and the button positions below are provisional. ResizeSidebar sets the geometry of
    // the bar and its four buttons whenever the sidebar is laid out, the first time in step 20 of
    // Build.
    BottomBar->resize(BarSize, 116);
    auto makeButton = [&](const QString& hint, bool checkable) {
        auto* button = MakeSidebarButton(BottomBar, hint, checkable);
        button->resize(58, 58);
        return button;
    };
    SettingsButton = makeButton(QStringLiteral("Settings"), true);
    SettingsButton->move(4, 58);
    // Without the icon file the button would be blank, so it falls back to its caption.
    if (!SetIconFile(SettingsButton, ServiceAsset("settings.png")))
        SettingsButton->setText(QStringLiteral("Settings"));
    connect(SettingsButton, &QAbstractButton::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ShowSettings(SettingsButton); }); });
    AddButton = makeButton(QStringLiteral("Add service"), false);
    AddButton->move(4, 0);
    AddButton->setText(QStringLiteral("+"));
    SetIconFile(AddButton, ServiceAsset("add.png"));
    connect(AddButton, &QAbstractButton::clicked, this, [this] { GuardedCall(this, MessagePrefix, [&] { ShowSettings(AddButton); }); });
    MuteButton = makeButton(GlobalMuted ? QStringLiteral("Unmute all notifications") : QStringLiteral("Mute all notifications"), false);
    SetIconFile(MuteButton, ServiceAsset(GlobalMuted ? "notifications-muted.png" : "notifications.png"));
    connect(MuteButton, &QAbstractButton::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { ServiceMenus->ToggleGlobalMute(); }); });
    ParkedButton = makeButton(QStringLiteral("Hibernated services"), false);
    SetIconFile(ParkedButton, ServiceAsset("hibernate.png"));
    connect(ParkedButton, &QAbstractButton::clicked, this,
            [this] { GuardedCall(this, MessagePrefix, [&] { Hibernation->ShowParkedServices(); }); });
    ParkedMenu = new QMenu(this);
}

// ---- Page switching -------------------------------------------------------------------------

void TContainerForm::ReleaseButtons()
{
    // Entries are null for removed services. The calendar and settings buttons are tested as well
    // because Build presses a service button in step 16, before those two have been made.
    for (auto* button : ServiceButtons)
        if (button)
            button->setChecked(false);
    if (ComboButton)
        ComboButton->setChecked(false);
    if (SettingsButton)
        SettingsButton->setChecked(false);
}

// Leaves exactly one button down, because the others are released first. A null button, as a
// removed service has, changes nothing, so the earlier selection stays.
void TContainerForm::PressButton(TSidebarButton* button)
{
    if (!button)
        return;
    ReleaseButtons();
    button->setChecked(true);
}

// The index is not checked: the caller must pass an account whose page has been created. It
// switches the page only and does not start or wake the view, which StartView and WakeService do.
void TContainerForm::ShowServicePage(int index)
{
    ReleaseButtons();
    Pages->SetActivePage(ServicePages[static_cast<std::size_t>(index)]);
    PressButton(ServiceButtons[static_cast<std::size_t>(index)]);
}

// Searches in sidebar order and returns an account index, not a position. With the order 2, 0, 1
// and account 2 hibernated the answer is 0 if that account is active. The order comes from stored
// text, so indices beyond the accounts are skipped; a negative one turns into a huge unsigned
// value and is skipped too. -1 means that no account qualifies.
int TContainerForm::FirstActiveService() const
{
    for (const auto i : ServiceOrder) {
        const auto k = static_cast<std::size_t>(i);
        if (k < Accounts.size() && AccountActiveAtStartup[k] && !Hibernated[k])
            return i;
    }
    return -1;
}

// The sender decides the section: the add button always brings up the catalogue, anything else
// keeps the section that was open last. If that is the calendar section its contents are rebuilt,
// since the calendars may have changed while another page was showing.
void TContainerForm::ShowSettings(QObject* sender)
{
    ReleaseButtons();
    Pages->SetActivePage(SettingsPage);
    if (SettingsButton)
        SettingsButton->setChecked(true);
    if (sender && sender == AddButton) {
        AppearancePanel->hide();
        AccountsPanel->hide();
        AccountPanel->hide();
        ComboSettingsPanel->hide();
        // The branch after this asks isHidden, not isVisible: isHidden reports whether the panel
        // itself was hidden, whatever the state of the page and window around it.
        CatalogPanel->show();
    } else if (ComboEnabled && !ComboSettingsPanel->isHidden()) {
        RefreshComboSettings();
    }
}

void TContainerForm::ShowSettingsSection(int tag)
{
    // The position in this array is the tag of the navigation link, so the order here and the tags
    // in BuildSettingsPage must change together. A tag outside 0 to 3 is ignored. AccountPanel has
    // no link of its own and is hidden whichever section is picked.
    QWidget* const sections[] = {CatalogPanel, AppearancePanel, AccountsPanel, ComboSettingsPanel};
    if (tag < 0 || tag > 3)
        return;
    for (int i = 0; i < 4; ++i)
        sections[i]->setVisible(i == tag);
    AccountPanel->hide();
    if (tag == 2)
        AccountPages->BuildAccountList();
    if (tag == 3 && ComboEnabled)
        RefreshComboSettings();
}

bool TContainerForm::EnsureComboStore()
{
    // CalendarJobs must already exist, which is true from step 19 of Build until the destructor.
    return CalendarJobs->Jobs().EnsureComboStore();
}

void TContainerForm::DiscardTasks()
{
    ++TaskGeneration;
    TaskPending = true;
    // The task list and its message are emptied here once the Tasks panel keeps them.
    if (RightPanelMode == 3)
        RefreshRightPanel();
}

// A custom service uses its own downloaded or stored icon when the file exists and otherwise falls
// through to the icon of its provider. An unknown provider gives an empty name, which callers pass
// on to SetIconFile.
std::string TContainerForm::ServiceIconFilename(int index) const
{
    const auto& account = Accounts[static_cast<std::size_t>(index)];
    if (account.Provider == "custom") {
        const std::string path = CustomServiceIconPath(ConfigFolder(), account.Id);
        if (!path.empty() && FileExists(path))
            return path;
    }
    const int provider = ProviderIndex(account.Provider);
    if (provider < 0)
        return std::string();
    return ServiceAsset(ProviderIcons[static_cast<std::size_t>(provider)]);
}

void TContainerForm::CustomServiceIconChanged(IServiceView* sender)
{
    if (Closing())
        return;
    const int i = IndexOfView(sender);
    if (i < 0 || !ServiceButtons[static_cast<std::size_t>(i)])
        return;
    SetIconFile(ServiceButtons[static_cast<std::size_t>(i)], ServiceIconFilename(i));
    ServiceButtons[static_cast<std::size_t>(i)]->update();
    // The account list is built on demand, so it can be empty or shorter than the accounts, for
    // instance after a service was added; the row is updated only if there is one.
    const auto& rows = AccountPages->AccountRows;
    if (static_cast<std::size_t>(i) < rows.size() && rows[static_cast<std::size_t>(i)])
        rows[static_cast<std::size_t>(i)]->LoadIcon(ToQ(ServiceIconFilename(i)));
}

// Finds a view by comparing pointers without following the one passed in, so a late callback with
// an outdated pointer simply gives -1. A removed service also gives -1, although its view is still
// in the array, because its button is null.
int TContainerForm::IndexOfView(const IServiceView* view) const
{
    for (std::size_t i = 0; i < Views.size(); ++i)
        if (view && Views[i].get() == view && ServiceButtons[i])
            return static_cast<int>(i);
    return -1;
}

// The usual check before an index from a menu or button is used: in range, with a view, and not
// removed. A removed service fails on its null button.
bool TContainerForm::ViewIndexWithButton(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < Views.size() && Views[static_cast<std::size_t>(index)] &&
           ServiceButtons[static_cast<std::size_t>(index)];
}

// ---- Service lifecycle ----------------------------------------------------------------------

void TContainerForm::CreateService(int index, TIniFile* openPrefs)
{
    const auto k = static_cast<std::size_t>(index);
    const TServiceAccount account = Accounts[k];
    const int provider = ProviderIndex(account.Provider);
    // Checked before a page or view is made, so an unknown provider leaves no half-built widgets
    // behind.
    if (provider < 0)
        throw ELumivaneError("Unknown service provider");
    // Opens the preferences only when the caller has none open. The optional keeps that object
    // alive until the end of the function, as the reference below points into it.
    std::optional<TLumivanePrefs> own;
    TIniFile& prefs = openPrefs ? *openPrefs : own.emplace();
    const TAccountOptions options = ReadAccountOptions(prefs, account.Id, ProviderNames[static_cast<std::size_t>(provider)]);

    auto* page = MakePage(Pages, ToQ(ProviderNames[static_cast<std::size_t>(provider)]));
    Views[k] = viewFactory_(this);
    IServiceView& view = *Views[k];

    Hibernated[k] = options.Hibernated;
    // A linked view lives on its parent's browser context and gets no hibernate screen further
    // down, so a stored "hibernated" flag is cleared both in memory and in the preferences.
    // Otherwise the view would stay asleep with no screen to wake it from.
    if (!account.ParentId.empty() && Hibernated[k]) {
        Hibernated[k] = false;
        prefs.WriteBool(account.Id, "hibernated", false);
    }
    // Holds the browser back while the address, profile and options are being set. StartView lifts
    // it; for a linked view the parent's context must be set before that.
    view.SetPreventStart(true);
    ServicePages[k] = page;

    std::string address;
    if (account.Provider == "gmail") {
        address = GmailInboxURL;
    } else if (account.Provider == "jira" || account.Provider == "confluence") {
        // The stored address is the one ServiceAddressChanged last saved. If it does not yield a
        // valid start address, the provider's general address is used, and a custom service with
        // an unusable address opens "about:blank".
        address = AtlassianServiceStartURL(account.Provider, options.StartupURL);
        if (address.empty())
            address = ProviderURLs[static_cast<std::size_t>(provider)];
    } else if (account.Provider == "custom") {
        address = NormalizeCustomServiceURL(options.StartupURL);
        if (address.empty())
            address = "about:blank";
    } else {
        address = ProviderURLs[static_cast<std::size_t>(provider)];
    }
    view.SetAddress(address);

    ConfigureServiceView(index, view, &prefs);

    // A snapshot taken when the service is created. Changing the stored "active" option later does
    // not alter it, which is why AddLinkedService checks both and asks for a restart.
    AccountActiveAtStartup[k] = options.Active;
    if (QWidget* widget = view.Widget()) {
        widget->setParent(page);
        FillWith(page, widget);
    }
    view.ApplyWindowsTheme(ComboDarkMode);
    if (account.ParentId.empty())
        Hibernation->CreateHibernateScreen(index);

    auto* button = MakeSidebarButton(ServicesBar->widget(), ToQ(view.NotificationName()), true);
    // -1 means not polled yet: a first count of 0 already differs from it, so PollUnreadBadges
    // repaints the button.
    button->UnreadCount = -1;
    button->DotIndicator = UnreadIndicatorIsDot(UnreadStyleText(options.UnreadDot), view.UnreadProvider() != 5);
    button->ShowUnreadCount = options.ShowUnread;
    ServiceButtons[k] = button;
    button->setProperty("Tag", index);
    // A provisional place, 62 pixels per index: account 2 starts at 128. PositionServices then
    // moves the button according to the order and the bar's size and direction.
    button->setGeometry(4, index * 62 + 4, 58, 58);
    connect(button, &QAbstractButton::clicked, this, [this, index] { GuardedCall(this, MessagePrefix, [&] { SelectService(index); }); });
    Drag->AddAutomaticSource(button);
    // With no icon file the first two letters of the provider's name stand in.
    if (!SetIconFile(button, ServiceIconFilename(index)))
        button->setText(ToQ(ProviderNames[static_cast<std::size_t>(provider)]).left(2));
    // Needed for a service added at run time: Qt does not show a new child by itself when its
    // parent is already visible.
    button->show();
    ServiceMenus->CreateServiceMenu(index, prefs);
}

// Applies the stored options and connects the view's callbacks, without starting the view or
// touching its address. It reads the preferences afresh, so the view gets the current values. The
// index must belong to the view, because the profile and the downloads are looked up with it.
void TContainerForm::ConfigureServiceView(int index, IServiceView& view, TIniFile* openPrefs)
{
    const auto& account = Accounts[static_cast<std::size_t>(index)];
    const int provider = ProviderIndex(account.Provider);
    const std::string displayName = provider >= 0 ? ProviderNames[static_cast<std::size_t>(provider)] : account.Provider;
    std::optional<TLumivanePrefs> own;
    TIniFile& prefs = openPrefs ? *openPrefs : own.emplace();
    const TAccountOptions options = ReadAccountOptions(prefs, account.Id, displayName);
    view.SetServiceProvider(account.Provider);
    if (account.Provider == "custom") {
        // The callbacks carry the view and not the index. The handlers look it up with
        // IndexOfView, so a report from a view that was removed or replaced finds no account and
        // is dropped.
        IServiceView* sender = &view;
        view.ConfigureCustomService(options.StartupURL, CustomServiceIconPath(ConfigFolder(), account.Id),
                                    [this, sender] { GuardedCall(this, MessagePrefix, [&] { CustomServiceIconChanged(sender); }); });
    }
    WireDownloads(index, view);
    GuestLookup->WireView(view);
    IServiceView* sender = &view;
    view.SetOnPageAddressChanged([this, sender] { GuardedCall(this, MessagePrefix, [&] { ServiceAddressChanged(sender); }); });
    view.SetUnreadProvider(UnreadProviderFor(account.Provider));
    view.SetNotificationName(options.Name);
    view.SetAudioEnabled(options.Audio);
    // The || binds tighter than the ?:, so either the global mute or the account's own setting
    // gives 1.
    view.SetNotificationMuted(GlobalMuted || options.MuteNotifications ? 1 : 0);
    view.SetProfilePath(ConfigFolder() + "chromium/Profile-" + ServiceProfileId(prefs, Accounts, index));
    // Services in this profile group receive the address of the same slot, so they can share one
    // request context instead of each having its own.
    if (ServiceProfileGroup(account.Provider) == "atlassian")
        view.SetSharedContextSlot(&AtlassianContext);
    view.SetThemeMode(static_cast<int>(options.Theme));
    // While the lists are still being read the switch follows the account: the view's requests
    // wait for the rules, and lists without a rule block nothing.
    view.SetAdBlockingEnabled(options.AdBlock && (AdBlockRulesLoading() || AdBlockRulesReady()));
}

// Adds one entry to each parallel array; an array added to the class needs a line here and one in
// step 8 of Build. View and button start as null, so loops over the arrays skip the account until
// CreateService has filled them.
void TContainerForm::GrowAccountArrays(const TServiceAccount& account)
{
    Accounts.push_back(account);
    ServiceIds.push_back(account.Id);
    Views.emplace_back();
    ServiceButtons.push_back(nullptr);
    ServicePages.push_back(nullptr);
    AccountActiveAtStartup.push_back(false);
    Hibernated.push_back(false);
    HibernateClosing.push_back(false);
}

// The order matters: the start is allowed first, then the page is made active so the view has a
// visible parent, then the browser is activated and the hibernate screen taken away. The service's
// page stays the active one, so a caller that starts several must choose the page again
// afterwards.
void TContainerForm::StartView(int index)
{
    IServiceView& view = *Views[static_cast<std::size_t>(index)];
    view.SetPreventStart(false);
    Pages->SetActivePage(ServicePages[static_cast<std::size_t>(index)]);
    view.Show();
    ActivateView(view);
    Hibernation->ShowHibernateScreen(index, false, false);
}

void TContainerForm::ActivateView(IServiceView& view)
{
    try {
        view.FormActivate();
    } catch (const std::exception& e) {
        // Reported once; one view that cannot start never keeps the others from starting.
        WriteDiagnostic(FromQ(MessagePrefix) + e.what());
        const QString text = MessagePrefix + ToQ(e.what());
        // Queued, so the box opens from the event loop and not in the middle of the start of the
        // remaining services. The text is copied because the exception is gone by then.
        QMetaObject::invokeMethod(
            this, [this, text] { GuardedCall(this, MessagePrefix, [&] { dialogs_->ShowErrorBox(text); }); }, Qt::QueuedConnection);
    }
}

void TContainerForm::AddService(int providerIndex)
{
    if (Closing() || providerIndex < 0 || providerIndex >= ProviderCount)
        return;
    const std::string provider = ProviderIds[static_cast<std::size_t>(providerIndex)];
    std::string customAddress;
    if (provider == "custom") {
        // Declared outside the loop so that a rejected address is handed to the next prompt and
        // can be corrected. Cancelling leaves without having changed anything.
        QString text;
        for (;;) {
            if (!dialogs_->InputText(QStringLiteral("Add custom service"), QStringLiteral("Login URL:"), text))
                return;
            customAddress = NormalizeCustomServiceURL(FromQ(text));
            if (!customAddress.empty())
                break;
            dialogs_->ShowWarning(QStringLiteral("Enter a valid HTTP or HTTPS login URL without a username or password."));
        }
    }
    // The id first: a failure leaves the account list as it was.
    TServiceAccount account;
    account.Id = NewServiceId(provider);
    account.Provider = provider;
    const int n = AppendAccount(account, customAddress);
    IServiceView& view = *Views[static_cast<std::size_t>(n)];
    // CreateService has just set the provider's normal address. Only a newly added account is sent
    // to the login page; after a restart CreateService sets the normal one again. It has to happen
    // before ShowNewService starts the view.
    if (provider == "yahoo")
        view.SetAddress(YahooLoginURL);
    view.SetPreventStart(false);
    ShowNewService(n);
}

// Writes the options first and closes the preferences, because CreateService opens its own and
// reads "startup_url" from there. The new index is the old number of accounts. The account is not
// in ServiceOrder yet and not saved; ShowNewService does both.
int TContainerForm::AppendAccount(const TServiceAccount& account, const std::string& customAddress)
{
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(account.Id, "adblock", true);
        if (account.Provider == "custom")
            prefs.WriteString(account.Id, "startup_url", customAddress);
    }
    const int n = static_cast<int>(Accounts.size());
    GrowAccountArrays(account);
    CreateService(n);
    return n;
}

void TContainerForm::ShowNewService(int index)
{
    // Joining the order comes first, as both the saved list and the button places are made from
    // it. The view starts last, when its page is already showing.
    ServiceOrder.push_back(index);
    PersistServices();
    PositionServices();
    ShowServicePage(index);
    StartView(index);
}

void TContainerForm::AddLinkedService(int tag)
{
    if (Closing() || tag < 0)
        return;
    // The tag packs two numbers, parent index times 8 plus the kind, so there is room for kinds 0
    // to 7. Tag 19 is parent 2 and kind 3.
    const int parent = tag / 8;
    const int kind = tag % 8;
    if (!ViewIndexWithButton(parent))
        return;
    std::string linkedProvider;
    std::string parentProvider;
    if (!LinkedServiceKind(kind, linkedProvider, parentProvider))
        return;
    const auto p = static_cast<std::size_t>(parent);
    if (Accounts[p].Provider != parentProvider)
        return;
    // One linked view of a kind per parent: if it is already in the sidebar it is selected instead
    // of adding a second one.
    for (const auto i : ServiceOrder) {
        const auto& other = Accounts[static_cast<std::size_t>(i)];
        if (other.Provider == linkedProvider && other.ParentId == Accounts[p].Id) {
            PressButton(ServiceButtons[static_cast<std::size_t>(i)]);
            SelectService(i);
            return;
        }
    }
    bool parentActive = false;
    {
        TLumivanePrefs prefs;
        parentActive = prefs.ReadBool(Accounts[p].Id, "active", true);
    }
    // The linked view borrows the parent's request context, so the parent has to be active in the
    // preferences and must have been active when it was created in this run.
    if (!parentActive || !AccountActiveAtStartup[p]) {
        dialogs_->ShowMessage(QStringLiteral("Activate the parent account and restart Lumivane first."));
        return;
    }
    // The reference is to the view object, not to its slot in the array, so it stays valid when
    // AppendAccount grows Views and moves the pointers.
    IServiceView& parentView = *Views[p];
    parentView.EnsureRequestContext();

    TServiceAccount account;
    account.Id = NewServiceId(linkedProvider);
    account.Provider = linkedProvider;
    account.ParentId = Accounts[p].Id;
    const int n = AppendAccount(account, std::string());
    IServiceView& view = *Views[static_cast<std::size_t>(n)];
    // CreateService gave the new view a profile of its own. The parent's profile and context
    // replace it here, before ShowNewService starts the browser; later they would come too late
    // for the sign-in to be shared. StartServices repeats this at each program start.
    view.SetProfilePath(parentView.ProfilePath());
    view.SetSharedRequestContext(parentView.RequestContext());
    view.SetPreventStart(false);
    ShowNewService(n);
}

void TContainerForm::RemoveService(int index)
{
    if (Closing() || !ViewIndexWithButton(index))
        return;
    const auto k = static_cast<std::size_t>(index);
    IServiceView* view = Views[k].get();
    // A view on this list still has a temporary draft to discard, which needs its browser, so the
    // removal is refused until the list no longer holds it.
    if (std::find(GmailLookupViews.begin(), GmailLookupViews.end(), view) != GmailLookupViews.end()) {
        dialogs_->ShowMessage(QStringLiteral("Please wait for the contact lookup to finish cleaning up its temporary draft."));
        return;
    }
    // Linked views depend on the parent's context, so they have to be removed before the parent.
    for (const auto i : ServiceOrder) {
        if (Accounts[static_cast<std::size_t>(i)].ParentId == Accounts[k].Id) {
            dialogs_->ShowMessage(QStringLiteral("Remove the linked service views before removing this mail account."));
            return;
        }
    }
    if (!dialogs_->Confirm(QStringLiteral("Remove service?"),
                           QStringLiteral("Remove this account from Lumivane? Its profile data will remain on disk.")))
        return;
    if (Closing())  // the close began while the question was open
        return;
    RemoveFromOrder(ServiceOrder, index);
    ServiceButtons[k]->hide();
    // The null button marks the account as removed in the checks and polling loops. The array
    // entries stay, so the indices of the other accounts do not shift.
    ServiceButtons[k] = nullptr;
    const int first = FirstActiveService();
    // Three outcomes: another active service is shown; services remain but none is awake and
    // active, so the settings page opens at its last section; or the last service is gone and the
    // catalogue opens.
    if (first < 0 && !ServiceOrder.empty()) {
        ReleaseButtons();
        Pages->SetActivePage(SettingsPage);
    } else if (first < 0) {
        ShowSettings(AddButton);
    } else {
        ShowServicePage(first);
    }
    // Only asks the browser to close. The view object remains in Views, so AllBrowsersClosed still
    // waits for it if the window is closed soon after.
    view->Close();
    PersistServices();
    PositionServices();
}

// Saves the accounts that ServiceOrder names, which is how a removed account disappears from the
// stored list although it is still in Accounts.
void TContainerForm::PersistServices()
{
    TServiceAccounts ordered;
    for (const auto i : ServiceOrder)
        ordered.push_back(Accounts[static_cast<std::size_t>(i)]);
    TLumivanePrefs prefs;
    SaveServices(prefs, ordered);
    prefs.WriteString(SidebarSection, "order", OrderToString(ServiceOrder));
}

void TContainerForm::ServiceAddressChanged(IServiceView* sender)
{
    if (Closing())
        return;
    const int i = IndexOfView(sender);
    if (i < 0)
        return;
    const auto& account = Accounts[static_cast<std::size_t>(i)];
    // An empty result means that this address is no usable start address for the provider, and the
    // stored one is kept. Otherwise it is written only when it differs, so moving around within
    // the same site does not rewrite the preferences.
    const std::string start = AtlassianServiceStartURL(account.Provider, sender->PageAddress());
    if (start.empty())
        return;
    TLumivanePrefs prefs;
    if (prefs.ReadString(account.Id, "startup_url", "") != start)
        prefs.WriteString(account.Id, "startup_url", start);
}

// A click on a service button ends in one of three ways. An account that was inactive at the start
// opens its settings; one that is hibernated or still closing shows its hibernate screen; the rest
// are brought to the front and passed to WakeService.
void TContainerForm::SelectService(int index)
{
    if (!ViewIndexWithButton(index))
        return;
    const auto k = static_cast<std::size_t>(index);
    if (!AccountActiveAtStartup[k]) {
        AccountPages->ShowAccountSettings(index);
        return;
    }
    ShowServicePage(index);
    // The last argument is true when the service is no longer hibernated but its old browser is
    // still closing. PollHibernateCloses then wakes it as soon as the close has completed.
    if (Hibernated[k] || HibernateClosing[k])
        Hibernation->ShowHibernateScreen(index, true, !Hibernated[k]);
    else
        WakeService(index);
}

void TContainerForm::WakeService(int index)
{
    Hibernation->WakeService(index);
}

TAccountOptions TContainerForm::AccountOptions(const TIniFile& prefs, int index) const
{
    const auto& account = Accounts[static_cast<std::size_t>(index)];
    const int provider = ProviderIndex(account.Provider);
    return ReadAccountOptions(prefs, account.Id, provider >= 0 ? ProviderNames[static_cast<std::size_t>(provider)] : account.Provider);
}

// Keeps a replaced view alive until control is back in the event loop, as the call may come from
// one of the view's own callbacks. The queued call frees whatever has been collected by then; the
// destructor clears the list too, because queued calls to a destroyed object are dropped.
void TContainerForm::RetireView(std::unique_ptr<IServiceView> view)
{
    retiredViews_.push_back(std::move(view));
    QMetaObject::invokeMethod(this, [this] { retiredViews_.clear(); }, Qt::QueuedConnection);
}

// Shows the message from the event loop, so the caller finishes before the dialog opens and
// nothing can re-enter it meanwhile.
void TContainerForm::PostMessage(const QString& text)
{
    QMetaObject::invokeMethod(
        this, [this, text] { GuardedCall(this, MessagePrefix, [&] { dialogs_->ShowMessage(text); }); }, Qt::QueuedConnection);
}

// ---- Sidebar layout -------------------------------------------------------------------------

TSidebarFrame TContainerForm::SidebarFrame() const
{
    // Reads the widgets as they are now, so LayoutSidebar has to run before the frame is used for
    // new places; ResizeSidebar keeps to that order.
    TSidebarFrame frame;
    frame.BarPosition = BarPosition;
    frame.BarSize = BarSize;
    frame.ClientWidth = Sidebar->width();
    frame.ClientHeight = Sidebar->height();
    frame.ServicesBarLeft = ServicesBar->x();
    frame.ServicesBarTop = ServicesBar->y();
    return frame;
}

void TContainerForm::PositionServices()
{
    if (!Sidebar || !ServicesBar)
        return;
    // A removed service has no button and must not take up a slot, so the layout is told which
    // accounts still have one.
    std::vector<bool> hasButton(ServiceButtons.size());
    for (std::size_t i = 0; i < ServiceButtons.size(); ++i)
        hasButton[i] = ServiceButtons[i] != nullptr;
    const auto places = SidebarButtonPlaces(SidebarFrame(), ServiceOrder, hasButton, Hibernated, ComboButton != nullptr);
    int placed = 0;
    for (const auto& place : places) {
        // A negative index stands for the calendar button. Its visibility is not touched here
        // because it follows ComboEnabled, not the service order.
        QWidget* button = place.Index < 0 ? static_cast<QWidget*>(ComboButton) : ServiceButtons[static_cast<std::size_t>(place.Index)];
        if (place.Index >= 0)
            button->setVisible(place.Visible);
        if (place.Visible) {
            button->setGeometry(place.Bounds.Left, place.Bounds.Top, place.Bounds.Width, place.Bounds.Height);
            ++placed;
        }
    }
    // The bar's content is as long as its buttons, so that it scrolls when they do not fit.
    const int length = placed * SidebarButtonPitch(BarSize) + 2 * SidebarFirstButtonOffset;
    if (BarIsHorizontal(BarPosition))
        ServicesBar->widget()->resize(std::max(length, ServicesBar->viewport()->width()), ServicesBar->viewport()->height());
    else
        ServicesBar->widget()->resize(ServicesBar->viewport()->width(), std::max(length, ServicesBar->viewport()->height()));
}

// LayoutSidebar must come first: the places of the bottom bar's buttons and of the service buttons
// are computed from the geometry it sets. The order of the array below must match the order in
// which BottomBarPlaces returns its places.
void TContainerForm::ResizeSidebar()
{
    LayoutSidebar();
    if (BottomBar) {
        QWidget* const buttons[] = {ParkedButton, MuteButton, AddButton, SettingsButton};
        const auto places = BottomBarPlaces(SidebarFrame(), BottomBar->x(), BottomBar->y());
        for (std::size_t j = 0; j < 4; ++j)
            buttons[j]->setGeometry(places[j].Left, places[j].Top, places[j].Width, places[j].Height);
    }
    PositionServices();
}

void TContainerForm::ApplyBarPosition()
{
    // Positions are 0 left, 1 right, 2 top and 3 bottom, so 2 and above are the horizontal ones.
    // The cursor and the one scroll bar that may appear follow the bar's direction.
    const bool horizontal = BarPosition >= 2;
    ResizeHandle->setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
    ServicesBar->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    ServicesBar->setVerticalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    ResizeSidebar();
}

void TContainerForm::ChangeBarPosition()
{
    const int index = PositionChoice->ItemIndex();
    // An index outside 0 to 3, such as -1 for no selection, becomes 0, the left edge.
    BarPosition = index >= 0 && index <= 3 ? index : 0;
    ApplyBarPosition();
    TLumivanePrefs prefs;
    prefs.WriteInteger(SidebarSection, "position", BarPosition);
}

void TContainerForm::SidebarResizeDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    ResizingSidebar = true;
    // Despite its name it holds y for a bar at the top or bottom, the direction in which such a
    // bar is resized. SidebarResizeMove picks the coordinate in the same way.
    ResizeStartX = BarIsHorizontal(BarPosition) ? pos.y() : pos.x();
}

void TContainerForm::SidebarResizeMove(QPoint pos)
{
    if (!ResizingSidebar)
        return;
    const int coord = BarIsHorizontal(BarPosition) ? pos.y() : pos.x();
    const int size = ResizedBarSize(BarPosition, BarSize, ResizeStartX, coord);
    // The handle moves with the bar's edge, so the next move measures only the new difference.
    if (size != BarSize) {
        BarSize = size;
        ResizeSidebar();
    }
}

// The size is written once, when the button is released, and not during the moves. It is stored as
// "width" for horizontal bars too, where it is the height.
void TContainerForm::SidebarResizeUp()
{
    if (!ResizingSidebar)
        return;
    ResizingSidebar = false;
    TLumivanePrefs prefs;
    prefs.WriteInteger(SidebarSection, "width", BarSize);
}

void TContainerForm::ServiceStartDrag()
{
    // The copy is what ServiceEndDrag restores when the drag ends without a saved drop.
    PreDragOrder = ServiceOrder;
    DragInProgress = true;
}

void TContainerForm::ServiceEndDrag()
{
    // After a drop SaveDroppedOrder has already cleared the flag, so the new order stays. If it is
    // still set the drag was cancelled, and the buttons and any visible account rows go back to
    // where they were.
    if (!DragInProgress)
        return;
    ServiceOrder = PreDragOrder;
    PositionServices();
    if (AccountsPanel->isVisible())
        AccountPages->PositionAccountRows();
    DragInProgress = false;
}

bool TContainerForm::ServiceDragOver(QWidget* target, QPoint pos, QWidget* source, bool leaving)
{
    // Accepts only a drag that began on a service button, and the button's position in the array
    // is the account's index. Leaving a target is accepted without moving anything.
    const auto found = std::find(ServiceButtons.begin(), ServiceButtons.end(), source);
    if (!source || found == ServiceButtons.end() || !target)
        return false;
    if (leaving)
        return true;
    // Measured along the bar's content, so a scrolled bar points at the slot under the pointer.
    const QPoint content = ServicesBar->widget()->mapFromGlobal(target->mapToGlobal(pos));
    const int coord = BarIsHorizontal(BarPosition) ? content.x() : content.y();
    // The slot under the pointer counts places on screen, while ServiceOrder also contains
    // hibernated services, so the slot is converted into a position in the full order before the
    // service is moved there.
    const int position = VisibleOrderPosition(ServiceOrder, Hibernated, SidebarSlotAt(coord, BarSize));
    MoveService(ServiceOrder, static_cast<int>(found - ServiceButtons.begin()), position);
    PositionServices();
    return true;
}

// Runs the move once more for the final pointer position and saves only if it was accepted.
// Otherwise DragInProgress stays set and ServiceEndDrag restores the old order.
void TContainerForm::ServiceDragDrop(QWidget* target, QPoint pos, QWidget* source)
{
    if (ServiceDragOver(target, pos, source, false))
        SaveDroppedOrder();
}

void TContainerForm::SaveDroppedOrder()
{
    TLumivanePrefs prefs;
    prefs.WriteString(SidebarSection, "order", OrderToString(ServiceOrder));
    DragInProgress = false;
}

QWidget* TContainerForm::ServiceDropTargetAt(QPoint global) const
{
    auto under = [&](const QWidget* widget) {
        return widget && widget->isVisibleTo(this) && widget->rect().contains(widget->mapFromGlobal(global));
    };
    // Goes from the inner widgets to the outer ones, as a button lies inside the bar and the bar
    // inside the sidebar. A button must also be under the viewport: one that is scrolled out of
    // sight keeps its geometry and would otherwise catch drops meant for the bottom bar.
    for (TSidebarButton* button : ServiceButtons)
        if (under(button) && under(ServicesBar->viewport()))
            return button;
    if (under(AccountsList->viewport()))
        return AccountsList->widget();
    if (under(ServicesBar))
        return ServicesBar;
    if (under(Sidebar))
        return Sidebar;
    return nullptr;
}

void TContainerForm::AddAccountRowDrag(TAccountRow* row)
{
    Drag->AddManualSource(row);
    connect(row, &TAccountRow::DragStarted, Drag, [this, row] { Drag->Begin(row); });
}

// Places the sidebar on its edge and the workspace in the rest, then the sidebar's own parts:
// the resize handle on the inner edge, the bottom bar at the bar's end, the service bar between.
void TContainerForm::LayoutSidebar()
{
    if (!Sidebar)
        return;
    const int w = width();
    const int h = height();
    const int size = BarSize;
    QRect bar;
    QRect rest;
    switch (BarPosition) {
    // For a window of 1100 by 750 and a bar of 80, position 1 puts the bar at x 1020 and leaves
    // the workspace 1020 wide from x 0.
    case 1: bar = QRect(w - size, 0, size, h); rest = QRect(0, 0, w - size, h); break;
    case 2: bar = QRect(0, 0, w, size); rest = QRect(0, size, w, h - size); break;
    case 3: bar = QRect(0, h - size, w, size); rest = QRect(0, 0, w, h - size); break;
    default: bar = QRect(0, 0, size, h); rest = QRect(size, 0, w - size, h); break;
    }
    Sidebar->setGeometry(bar);
    Workspace->setGeometry(rest);
    // Side length of a bottom bar button. A bar of 80 gives 65, so the four buttons need 260
    // pixels along the bar.
    const int s = BarSize - 15;
    const int handle = 7;
    QRect inner(0, 0, bar.width(), bar.height());
    switch (BarPosition) {
    case 1: ResizeHandle->setGeometry(0, 0, handle, bar.height()); inner.setLeft(handle); break;
    // QRect's bottom and right are the last pixel inside, hence the extra -1. For a height of 80
    // the bottom becomes 72, which leaves 73 rows plus the 7 of the handle.
    case 2: ResizeHandle->setGeometry(0, bar.height() - handle, bar.width(), handle); inner.setBottom(bar.height() - handle - 1); break;
    case 3: ResizeHandle->setGeometry(0, 0, bar.width(), handle); inner.setTop(handle); break;
    default: ResizeHandle->setGeometry(bar.width() - handle, 0, handle, bar.height()); inner.setRight(bar.width() - handle - 1); break;
    }
    if (BottomBar) {
        if (BarPosition >= 2) {
            BottomBar->setGeometry(inner.right() + 1 - 4 * s, inner.top(), 4 * s, inner.height());
            inner.setRight(inner.right() - 4 * s);
        } else {
            // With a bar 750 high and s at 65 the bottom bar starts at 490, and the service bar
            // keeps rows 0 to 489. The +1 again turns the last inner pixel into the edge after it.
            BottomBar->setGeometry(inner.left(), inner.bottom() + 1 - 4 * s, inner.width(), 4 * s);
            inner.setBottom(inner.bottom() - 4 * s);
        }
    }
    ServicesBar->setGeometry(inner);
    LayoutWorkspace();
}

void TContainerForm::LayoutWorkspace()
{
    const int w = Workspace->width();
    WorkspaceToolbar->setGeometry(0, 0, w, 38);
    int right = w;
    // Placed from the right edge inwards, so the first in this list is the outermost. In a
    // workspace 1000 wide they start at 958, 916 and 874.
    for (QWidget* button : {static_cast<QWidget*>(TasksButton), static_cast<QWidget*>(DownloadsButton),
                            static_cast<QWidget*>(AgendaButton)}) {
        right -= 42;
        button->setGeometry(right, 0, 42, 38);
    }
    WorkspaceResized();
    LayoutPages();
}

void TContainerForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    GuardedCall(this, MessagePrefix, [&] {
        ResizeSidebar();
        TrackWindowBounds();
    });
}

void TContainerForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    GuardedCall(this, MessagePrefix, [&] { TrackWindowBounds(); });
}

bool TContainerForm::eventFilter(QObject* watched, QEvent* event)
{
    if (ServicesBar && watched == ServicesBar->viewport() && event->type() == QEvent::Resize) {
        GuardedCall(this, MessagePrefix, [&] { PositionServices(); });
        // False lets the scroll area handle its own resize as well.
        return false;
    }
        if (watched == ResizeHandle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            GuardedCall(this, MessagePrefix, [&] { SidebarResizeDown(e->button(), e->position().toPoint()); });
            // The handle's mouse events are consumed here, so they do not travel on to the
            // sidebar. The position is relative to the handle itself, which SidebarResizeMove
            // relies on.
            return true;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            GuardedCall(this, MessagePrefix, [&] { SidebarResizeMove(e->position().toPoint()); });
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Only the left button ends the resize, just as only the left one begins it.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                GuardedCall(this, MessagePrefix, [&] { SidebarResizeUp(); });
            return true;
        default:
            break;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* label = qobject_cast<QLabel*>(watched);
        if (label && label->property("Tag").isValid()) {
            const int tag = label->property("Tag").toInt();
            if (label->property("Legal").toBool())
                GuardedCall(this, MessagePrefix, [&] { ComboSettings->OpenLegalPage(tag); });
            else
                GuardedCall(this, MessagePrefix, [&] { ShowSettingsSection(tag); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Scheduler, bounds and closing ----------------------------------------------------------

void TContainerForm::OnTick()
{
    // The first tick came from an interval of 0. Changing it before the work is done keeps the
    // timer from firing without pause, even if that tick fails.
    if (Timer->interval() == 0)
        Timer->setInterval(static_cast<int>(TSchedulerTick::TickInterval));
    GuardedTick(FromQ(MessagePrefix), [&] { Tick.OnTick(clock_()); });
}

bool TContainerForm::LookupCleanupPending()
{
    return !GmailLookupViews.empty();
}

// Gives up on the outstanding clean-ups. Emptying the list lets RemoveService and QueryClose go
// ahead again, so the user is told to look for a leftover draft.
void TContainerForm::AbandonLookupCleanup()
{
    GmailLookupViews.clear();
    PostMessage(QStringLiteral("The mail service did not confirm that its temporary draft was discarded. Please check it for a draft."));
}

void TContainerForm::NotifierTick()
{
    if (ReminderNotifier)
        ReminderNotifier->Tick();
}

void TContainerForm::PollUnreadBadges()
{
    for (std::size_t i = 0; i < Views.size(); ++i) {
        TSidebarButton* button = ServiceButtons[i];
        // A hibernated or closing service is not asked, so its badge keeps the last count. The
        // button is repainted only when the number changes.
        if (!button || !Views[i] || Hibernated[i] || HibernateClosing[i])
            continue;
        const int count = Views[i]->GetUnreadCount();
        if (count != button->UnreadCount) {
            button->UnreadCount = count;
            button->update();
        }
    }
}

void TContainerForm::PollMediaHints()
{
    for (std::size_t i = 0; i < Views.size(); ++i) {
        TSidebarButton* button = ServiceButtons[i];
        if (!button || !Views[i])
            continue;
        const int state = Views[i]->GetMediaCaptureState();
        // Compared with the state last shown, so the tooltip is rebuilt only on a change. State 0
        // puts back the plain name; any other adds what is in use, after the name.
        if (state == button->MediaCaptureState)
            continue;
        button->MediaCaptureState = state;
        QString hint = ToQ(Views[i]->NotificationName());
        if (state != 0)
            hint += QStringLiteral(" \u2014 ") + ToQ(MediaRequestDescription(static_cast<std::uint32_t>(state))) +
                    QStringLiteral(" in use");
        button->setToolTip(hint);
        button->update();
    }
}

// Finishes a hibernation that is waiting for its browser. Once the close has completed the service
// is woken if Hibernated was cleared in the meantime. Until then Close is asked for again on each
// poll as long as the browser is initialised.
void TContainerForm::PollHibernateCloses()
{
    for (std::size_t i = 0; i < Views.size(); ++i) {
        if (!ServiceButtons[i] || !HibernateClosing[i] || !Views[i])
            continue;
        if (Views[i]->CloseCompleted()) {
            HibernateClosing[i] = false;
            if (!Hibernated[i])
                WakeService(static_cast<int>(i));
        } else if (Views[i]->BrowserInitialized()) {
            Views[i]->Close();
        }
    }
}

void TContainerForm::StartServices()
{
    // A close requested before the first tick has already asked every view to close: starting
    // them now would keep the window open for ever.
    if (Closing())
        return;
    std::vector<std::string> parents;
    std::vector<bool> startable;
    for (std::size_t i = 0; i < Accounts.size(); ++i) {
        parents.push_back(Accounts[i].ParentId);
        // Indexed like Accounts, so an entry is added for services that cannot start as well;
        // skipping them would shift the later ones.
        startable.push_back(Views[i] && AccountActiveAtStartup[i] && !Hibernated[i]);
    }
    for (const auto& start : ServiceStartPlan(ServiceIds, parents, ServiceOrder, startable)) {
        GuardedTick(FromQ(MessagePrefix), [&] {
            IServiceView& view = *Views[static_cast<std::size_t>(start.Index)];
            // A linked view needs the parent's context before its own browser starts, so the
            // context is created here if the parent has none yet. Each start has its own guard, so
            // one failing service does not keep the rest from starting.
            if (start.ParentIndex >= 0) {
                IServiceView& parentView = *Views[static_cast<std::size_t>(start.ParentIndex)];
                parentView.EnsureRequestContext();
                view.SetProfilePath(parentView.ProfilePath());
                view.SetSharedRequestContext(parentView.RequestContext());
            }
            StartView(start.Index);
        });
    }
    // StartView made each started page active in turn, so the page to show is chosen once more at
    // the end.
    const int first = FirstActiveService();
    if (first >= 0) {
        ShowServicePage(first);
    } else {
        ReleaseButtons();
        Pages->SetActivePage(SettingsPage);
    }
}

// Also covers removed services, whose views are still in the array. With no views at all the
// answer is true.
bool TContainerForm::AllBrowsersClosed()
{
    for (const auto& view : Views)
        if (view && !view->CanCloseBrowser())
            return false;
    return true;
}

void TContainerForm::FinishClose()
{
    // Must come before close(): on this second pass QueryClose allows the window to go only when
    // the timer is no longer active.
    Timer->stop();
    close();
}

// Remembers the last normal geometry. A maximised, minimised or full-screen window is ignored, and
// so is a size under 400 by 300, so the saved bounds are those to return to.
void TContainerForm::TrackWindowBounds()
{
    if (Closing() || (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
        return;
    if (width() >= 400 && height() >= 300)
        NormalWindowBounds = QRect(pos(), size());
}

// Must run before the scheduler enters its closing state, because TrackWindowBounds does nothing
// from then on. A window minimised while maximised is saved as not maximised.
void TContainerForm::SaveWindowBounds()
{
    const bool normal = !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (normal)
        TrackWindowBounds();
    const bool maximized = (windowState() & Qt::WindowMaximized) != 0 && !(windowState() & Qt::WindowMinimized);
    TLumivanePrefs prefs;
    prefs.WriteBool(WindowSection, "saved", true);
    prefs.WriteInteger(WindowSection, "width", NormalWindowBounds.width());
    prefs.WriteInteger(WindowSection, "height", NormalWindowBounds.height());
    prefs.WriteInteger(WindowSection, "left", NormalWindowBounds.left());
    prefs.WriteInteger(WindowSection, "top", NormalWindowBounds.top());
    prefs.WriteBool(WindowSection, "maximized", maximized);
    prefs.WriteBool(WindowSection, "agenda_open", RightPanelMode == 1);
}

void TContainerForm::UpdateWindowsTheme()
{
    const bool dark = ComboDarkMode;
    // The views and the title bar are told only about a change. ApplySidebarTheme clears
    // WindowsThemeKnown, so the next call applies the theme again even if the choice is the same.
    if (WindowsThemeKnown && dark == WindowsDark)
        return;
    WindowsThemeKnown = true;
    WindowsDark = dark;
    // The title bar can be coloured only once the native window exists.
    if (testAttribute(Qt::WA_WState_Created))
        titleBarTheme_(this, dark);
    for (const auto& view : Views)
        if (view)
            view->ApplyWindowsTheme(dark);
}

// The first request is always refused: it saves the bounds, enters the closing state and asks the
// views to close, while the timer goes on running to watch them. FinishClose later stops the timer
// and calls close() again, and that second pass is let through. A pending lookup clean-up refuses
// without starting the close.
void TContainerForm::QueryClose(bool& canClose)
{
    if (!Closing()) {
        canClose = false;
        if (!GmailLookupViews.empty()) {
            dialogs_->ShowMessage(
                QStringLiteral("Please wait for the contact lookup to finish cleaning up its temporary draft, then close Lumivane."));
            return;
        }
        // A failure to save the bounds is shown, and the close goes on.
        GuardedCall(this, MessagePrefix, [&] { SaveWindowBounds(); });
        Tick.BeginClosing();
        for (const auto& view : Views)
            if (view)
                GuardedCall(this, MessagePrefix, [&] { view->Close(); });
        return;
    }
    canClose = !Timer->isActive();
}

void TContainerForm::closeEvent(QCloseEvent* event)
{
    // Starts as false, so the window stays open if QueryClose throws.
    bool canClose = false;
    GuardedCall(this, MessagePrefix, [&] { QueryClose(canClose); });
    if (canClose)
        event->accept();
    else
        event->ignore();
}

// ---- Application theme ----------------------------------------------------------------------

void TContainerForm::SetAppDarkMode()
{
    // The check box is the source of the setting. A change made in the calendar view is first
    // copied into the box by SidebarComboDarkModeChanged, and from there both ways are the same:
    // store, calendar, sidebar and views, empty state, open panel.
    ComboDarkMode = ThemeCheck->isChecked();
    {
        TLumivanePrefs prefs;
        prefs.WriteBool(ComboCalendarSection, "dark_mode", ComboDarkMode);
    }
    ComboView->SetDarkMode(ComboDarkMode);
    ApplySidebarTheme();
    if (ComboWelcome)
        ComboWelcome->SetDarkMode(ComboDarkMode);
    if (RightPanelMode >= 1 && RightPanelMode <= 3)
        RefreshRightPanel();
}

void TContainerForm::SidebarComboDarkModeChanged()
{
    {
        // Without the blocker setChecked would emit toggled and run SetAppDarkMode, and the call
        // below would run it a second time.
        const QSignalBlocker blocker(ThemeCheck);
        ThemeCheck->setChecked(ComboView->DarkMode());
    }
    SetAppDarkMode();
}

void TContainerForm::ApplySidebarTheme()
{
    SidebarUsesDarkTheme = ComboDarkMode;
    const QColor shell = ToQColor(ShellColor(ComboDarkMode));
    for (QWidget* widget : {Sidebar, ResizeHandle, BottomBar, static_cast<QWidget*>(ServicesBar), Workspace, WorkspaceToolbar,
                            RightPanelSpacer}) {
        // The list may hold widgets that have not been made yet, so each is tested.
        if (widget)
            SetBackground(widget, shell);
    }
    SetBackground(ServicesBar->viewport(), shell);
    SetBackground(ServicesBar->widget(), shell);
    Workspace->update();
    WorkspaceToolbar->update();
    AgendaButton->update();
    DownloadsButton->update();
    TasksButton->update();
    if (PositionChoice)
        PositionChoice->update();
    ApplySettingsColors();
    if (testAttribute(Qt::WA_WState_Created))
        titleBarTheme_(this, ComboDarkMode);
    for (const auto& view : Views)
        if (view)
            view->ApplyWindowsTheme(ComboDarkMode);
    WindowsThemeKnown = false;
    // The buttons paint themselves, so a new background on their parent does not redraw them in
    // the new colours; each child is asked to repaint.
    for (QWidget* child : ServicesBar->widget()->findChildren<QWidget*>())
        child->update();
    if (BottomBar)
        for (QWidget* child : BottomBar->findChildren<QWidget*>())
            child->update();
    Sidebar->update();
}

// The :: in the call selects the free function of the same name; without it the compiler would
// find this member. The details widget is passed separately and may be null.
void TContainerForm::ApplySettingsColors()
{
    ::ApplySettingsColors(SettingsPage, AccountDetails ? AccountDetails->widget() : nullptr, ComboDarkMode);
}
