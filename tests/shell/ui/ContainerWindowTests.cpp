#include "ContainerTestSupport.h"

#include "uPaths.h"
#include "uServiceCatalog.h"

#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>

#include <gtest/gtest.h>

#include <algorithm>

using testsupport::ScopedEnv;
using testsupport::StderrCapture;

namespace {

// A slack account, a gmail account with a linked google-calendar and a custom address, saved
// in an order that differs from the registry order.
const char* const ThreeAccounts =
    "[services]\n"
    "version=1\n"
    "count=4\n"
    "id0=gmail-b\n"
    "id1=google-calendar-c\n"
    "id2=slack-a\n"
    "id3=custom-d\n"
    "[service-gmail-b]\nprovider=gmail\nparent=\n"
    "[service-google-calendar-c]\nprovider=google-calendar\nparent=gmail-b\n"
    "[service-slack-a]\nprovider=slack\nparent=\n"
    "[service-custom-d]\nprovider=custom\nparent=\n"
    "[custom-d]\nstartup_url=intranet.example.com/login\nname=Intranet\n"
    "[slack-a]\nmute_notifications=1\n"
    "[sidebar]\norder=google-calendar-c,slack-a,gmail-b,custom-d\n";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

bool Shown(const QWidget* widget, const QWidget* window)
{
    return widget && widget->isVisibleTo(window);
}

int CountIn(const std::vector<std::string>& list, const std::string& item)
{
    return static_cast<int>(std::count(list.begin(), list.end(), item));
}

TEST(ContainerWindow, FirstStartOpensTheCatalogueAndWritesNothing)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    EXPECT_EQ(w.windowTitle(), "Lumivane");
    EXPECT_EQ(w.size(), QSize(1100, 750));
    EXPECT_EQ(w.Sidebar->geometry(), QRect(0, 0, 75, 750));
    EXPECT_TRUE(w.ServiceButtons.empty());
    EXPECT_TRUE(w.Accounts.empty());
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);
    EXPECT_TRUE(w.SettingsButton->isChecked());
    EXPECT_TRUE(Shown(w.CatalogPanel, &w));
    EXPECT_FALSE(Shown(w.AppearancePanel, &w));
    EXPECT_FALSE(w.ComboEnabled);
    EXPECT_FALSE(Shown(w.ComboButton, &w));
    // The first tick runs as soon as the event loop is up, the later ones every 250 ms.
    EXPECT_EQ(h.timerInterval, 0);
    EXPECT_TRUE(h.timerWasActive);
    EXPECT_FALSE(FileExists(h.prefsPath()));

    // The catalogue: every card in its group's order, "Custom" last.
    ASSERT_EQ(w.CatalogCards.size(), 27u);
    EXPECT_EQ(w.CatalogCards[0]->text(), "Google Workspace");
    EXPECT_EQ(w.CatalogCards[12]->text(), "AOL Mail");
    EXPECT_EQ(w.CatalogCards.back()->text(), "Custom");
    EXPECT_EQ(w.CatalogCards.back()->property("Tag").toInt(), CustomProviderIndex);
    EXPECT_EQ(w.CatalogCards.back()->geometry(), QRect(2 * 190 + 26, 3 * 110 + 545, 174, 94));

    w.Timer->setInterval(0);
    h.tick();
    EXPECT_TRUE(w.Started());
    EXPECT_EQ(w.Timer->interval(), 250);
    EXPECT_FALSE(FileExists(h.prefsPath()));
}

TEST(ContainerWindow, RestoresSavedAccountsInSidebarOrderWithTheirProfiles)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    ASSERT_EQ(w.Accounts.size(), 4u);
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{1, 2, 0, 3}));
    ASSERT_EQ(h.views.size(), 4u);

    const std::string chromium = h.config() + "chromium/Profile-";
    EXPECT_EQ(h.view(0).address, GmailInboxURL);
    EXPECT_EQ(h.view(0).unreadProvider, 2);
    EXPECT_EQ(h.view(0).name, "Gmail");
    EXPECT_EQ(h.view(2).address, ProviderURLs[5]);
    EXPECT_EQ(h.view(2).muted, 1);
    EXPECT_EQ(h.view(3).address, "https://intranet.example.com/login");
    EXPECT_EQ(h.view(3).name, "Intranet");
    EXPECT_EQ(h.view(3).customUrl, "intranet.example.com/login");
    EXPECT_EQ(h.view(3).customIcon, h.config() + "custom-icons/custom-d.png");
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(h.view(i).prevent) << i;
        EXPECT_FALSE(h.view(i).started) << i;
    }
    // Buttons follow the sidebar order.
    EXPECT_LT(w.ServiceButtons[1]->y(), w.ServiceButtons[2]->y());
    EXPECT_LT(w.ServiceButtons[2]->y(), w.ServiceButtons[0]->y());
    EXPECT_LT(w.ServiceButtons[0]->y(), w.ServiceButtons[3]->y());
    EXPECT_EQ(w.ServiceButtons[2]->toolTip(), "Slack");
    // The first page shown is the first active account in sidebar order.
    EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[1]);

    // First tick: parents before linked services, each in sidebar order; the linked calendar
    // runs in its parent's profile and request context.
    h.tick();
    EXPECT_EQ(h.log.starts, (std::vector<std::string>{chromium + "slack-a", chromium + "gmail-b", chromium + "custom-d",
                                                      chromium + "gmail-b"}));
    EXPECT_EQ(h.view(1).profile, chromium + "gmail-b");
    ASSERT_TRUE(h.view(0).context);
    EXPECT_EQ(h.view(1).context, h.view(0).context);
    EXPECT_NE(h.view(2).context, h.view(0).context);
    EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[1]);
    EXPECT_TRUE(w.ServiceButtons[1]->isChecked());
}

TEST(ContainerWindow, InactiveAndHibernatedAccountsWaitAndLinkedServicesWakeUp)
{
    WindowHarness h;
    std::string prefs = ThreeAccounts;
    prefs.replace(prefs.find("mute_notifications=1\n"), 21, "mute_notifications=1\nhibernated=1\n");
    h.writePrefs(prefs + "[gmail-b]\nactive=0\n[google-calendar-c]\nhibernated=1\n");
    TContainerForm& w = h.open();
    // A linked service is never hibernated; the flag is written back.
    EXPECT_FALSE(w.Hibernated[1]);
    EXPECT_TRUE(Contains(h.readPrefs(), "[google-calendar-c]\nhibernated=0"));
    EXPECT_TRUE(w.Hibernated[2]);
    EXPECT_FALSE(w.AccountActiveAtStartup[0]);
    EXPECT_EQ(w.FirstActiveService(), 1);
    h.tick();
    // Only the custom account and the calendar (its parent's profile) start.
    EXPECT_FALSE(h.view(0).started);
    EXPECT_FALSE(h.view(2).started);
    EXPECT_TRUE(h.view(3).started);
    EXPECT_TRUE(h.view(1).started);
    EXPECT_FALSE(Shown(w.ServiceButtons[2], &w));
}

TEST(ContainerWindow, AddServicePersistsAndARestartKeepsTheOrder)
{
    WindowHarness h;
    {
        TContainerForm& w = h.open();
        h.tick();
        w.AddService(5);  // slack
        ASSERT_EQ(w.Accounts.size(), 1u);
        const std::string id = w.Accounts[0].Id;
        EXPECT_EQ(id.rfind("slack-", 0), 0u);
        EXPECT_EQ(id.size(), 6u + 36u);
        EXPECT_TRUE(h.view(0).started);
        EXPECT_FALSE(h.view(0).prevent);
        EXPECT_TRUE(h.view(0).adblock == false);  // no rules loaded in this process
        EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[0]);
        EXPECT_TRUE(w.ServiceButtons[0]->isChecked());
        EXPECT_FALSE(w.SettingsButton->isChecked());
        const std::string prefs = h.readPrefs();
        EXPECT_TRUE(Contains(prefs, "[" + id + "]\nadblock=1"));
        EXPECT_TRUE(Contains(prefs, "order=" + id));
        EXPECT_TRUE(Contains(prefs, "id0=" + id));

        w.AddService(3);  // yahoo opens its sign-in page
        EXPECT_EQ(h.view(1).address, YahooLoginURL);
        w.AddService(-1);
        w.AddService(32);
        EXPECT_EQ(w.Accounts.size(), 2u);
    }
    const std::vector<std::string> ids{h.window().Accounts[0].Id, h.window().Accounts[1].Id};
    TContainerForm& again = h.open();
    ASSERT_EQ(again.Accounts.size(), 2u);
    EXPECT_EQ(again.Accounts[0].Id, ids[0]);
    EXPECT_EQ(again.Accounts[1].Id, ids[1]);
    EXPECT_EQ(again.ServiceOrder, (TServiceOrder{0, 1}));
}

TEST(ContainerWindow, PersistingWritesTheRegistryInSidebarOrder)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    std::string newId;
    {
        TContainerForm& w = h.open();
        h.tick();
        w.AddService(4);  // discord, appended at the end of the sidebar
        newId = w.Accounts[4].Id;
        const std::string prefs = h.readPrefs();
        EXPECT_TRUE(Contains(prefs, "count=5\nid0=google-calendar-c\nid1=slack-a\nid2=gmail-b\nid3=custom-d\nid4=" + newId))
            << prefs;
        EXPECT_TRUE(Contains(prefs, "order=google-calendar-c,slack-a,gmail-b,custom-d," + newId));
    }
    // At the next start the account indexes follow the saved sidebar order.
    TContainerForm& again = h.open();
    ASSERT_EQ(again.Accounts.size(), 5u);
    EXPECT_EQ(again.Accounts[0].Id, "google-calendar-c");
    EXPECT_EQ(again.Accounts[4].Id, newId);
    EXPECT_EQ(again.ServiceOrder, (TServiceOrder{0, 1, 2, 3, 4}));
}

TEST(ContainerWindow, CustomAddressIsAskedAgainUntilValidOrCancelled)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    h.dialogs.inputs = {"https://user:secret@example.com/", "example.com/login"};
    w.AddService(CustomProviderIndex);
    ASSERT_EQ(w.Accounts.size(), 1u);
    EXPECT_EQ(h.dialogs.shown,
              (std::vector<std::string>{"warning: Enter a valid HTTP or HTTPS login URL without a username or password."}));
    EXPECT_EQ(CountIn(h.dialogs.questions, "Add custom service | Login URL:"), 2);
    EXPECT_TRUE(Contains(h.readPrefs(), "startup_url=https://example.com/login"));
    EXPECT_EQ(h.view(0).address, "https://example.com/login");

    h.dialogs.inputs = {"not a url at all"};
    w.AddService(CustomProviderIndex);  // warned, then cancelled
    EXPECT_EQ(w.Accounts.size(), 1u);
    EXPECT_FALSE(Contains(h.readPrefs(), "not a url"));
}

TEST(ContainerWindow, LinkedServicesShareTheParentAndFollowTheirRules)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    h.tick();
    w.AddService(0);  // gmail, index 0
    w.AddLinkedService(8 * 0 + 2);  // google-calendar
    ASSERT_EQ(w.Accounts.size(), 2u);
    EXPECT_EQ(w.Accounts[1].Provider, "google-calendar");
    EXPECT_EQ(w.Accounts[1].ParentId, w.Accounts[0].Id);
    EXPECT_EQ(h.view(1).profile, h.view(0).profile);
    ASSERT_TRUE(h.view(0).context);
    EXPECT_EQ(h.view(1).context, h.view(0).context);
    EXPECT_TRUE(h.view(1).started);

    // A second calendar under the same account selects the first one.
    w.SelectService(0);
    w.AddLinkedService(2);
    EXPECT_EQ(w.Accounts.size(), 2u);
    EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[1]);
    // Wrong parent provider, unknown kind, no such parent: nothing.
    w.AddService(5);
    w.AddLinkedService(8 * 2 + 2);
    w.AddLinkedService(8 * 0 + 6);
    w.AddLinkedService(8 * 9 + 2);
    EXPECT_EQ(w.Accounts.size(), 3u);

    // The parent with a linked service cannot be removed; the linked one can, then the parent.
    h.dialogs.confirmAnswers = {true, true};
    w.RemoveService(0);
    EXPECT_EQ(h.dialogs.shown.back(), "Remove the linked service views before removing this mail account.");
    EXPECT_TRUE(h.dialogs.questions.empty());
    w.RemoveService(1);
    EXPECT_EQ(w.ServiceButtons[1], nullptr);
    EXPECT_EQ(h.view(1).closeCalls, 1);
    w.RemoveService(0);
    EXPECT_EQ(w.ServiceButtons[0], nullptr);
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{2}));
    EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[2]);
}

TEST(ContainerWindow, AnInactiveParentCannotSpawnUntilRestart)
{
    WindowHarness h;
    h.writePrefs("[services]\nversion=1\ncount=1\nid0=gmail-b\n[service-gmail-b]\nprovider=gmail\nparent=\n");
    {
        TContainerForm& w = h.open();
        // Deactivated in the file while running: refused, nothing added.
        h.writePrefs(h.readPrefs() + "[gmail-b]\nactive=0\n");
        w.AddLinkedService(3);
        EXPECT_EQ(h.dialogs.shown.back(), "Activate the parent account and restart Lumivane first.");
        EXPECT_EQ(w.Accounts.size(), 1u);
    }
    h.dialogs.shown.clear();
    TContainerForm& w = h.open();  // inactive at start-up
    w.AddLinkedService(3);
    EXPECT_EQ(h.dialogs.shown.back(), "Activate the parent account and restart Lumivane first.");
    EXPECT_EQ(w.Accounts.size(), 1u);
    // An inactive account's button opens the settings instead of its page.
    w.SelectService(0);
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);
}

TEST(ContainerWindow, AtlassianAccountsShareOneProfileAndContext)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    h.tick();
    w.AddService(16);  // jira
    w.AddService(17);  // confluence
    EXPECT_EQ(h.view(1).profile, h.view(0).profile);
    EXPECT_EQ(h.view(0).profile, h.config() + "chromium/Profile-" + w.Accounts[0].Id);
    EXPECT_EQ(h.view(0).slot, &w.AtlassianContext);
    EXPECT_EQ(h.view(1).slot, &w.AtlassianContext);
    ASSERT_TRUE(w.AtlassianContext);
    EXPECT_EQ(h.view(1).context, h.view(0).context);

    // The start page follows the last cloud site visited.
    h.view(1).pageAddress = "https://team-site.atlassian.net/wiki/spaces/X";
    h.view(1).addressChanged();
    EXPECT_TRUE(Contains(h.readPrefs(), "startup_url=https://team-site.atlassian.net/wiki/home"));
    h.view(0).pageAddress = "https://evil.example.com/";
    h.view(0).addressChanged();
    EXPECT_FALSE(Contains(h.readPrefs(), "evil"));
}

TEST(ContainerWindow, RemovalAsksAndChoosesTheNextPage)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    h.tick();
    w.AddService(5);
    w.AddService(4);
    const std::string removedId = w.Accounts[0].Id;

    h.dialogs.confirmAnswers = {false};
    w.RemoveService(0);
    EXPECT_EQ(h.dialogs.questions.back(),
              "Remove service? | Remove this account from Lumivane? Its profile data will remain on disk.");
    EXPECT_NE(w.ServiceButtons[0], nullptr);
    EXPECT_EQ(h.view(0).closeCalls, 0);

    h.dialogs.confirmAnswers = {true};
    w.RemoveService(0);
    EXPECT_EQ(w.ServiceButtons[0], nullptr);
    EXPECT_EQ(w.Pages->ActivePage(), w.ServicePages[1]);
    w.RemoveService(0);  // already removed: nothing
    EXPECT_EQ(h.view(0).closeCalls, 1);

    h.dialogs.confirmAnswers = {true};
    w.RemoveService(1);
    EXPECT_TRUE(w.ServiceOrder.empty());
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);
    EXPECT_TRUE(Shown(w.CatalogPanel, &w));

    // The sections stay in the file; the account does not come back.
    EXPECT_TRUE(Contains(h.readPrefs(), "[service-" + removedId + "]"));
    TContainerForm& again = h.open();
    EXPECT_TRUE(again.Accounts.empty());
}

TEST(ContainerWindow, ClosingSavesTheBoundsAndWaitsForEveryBrowser)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    h.tick();
    w.resize(900, 640);
    w.move(40, 30);
    h.view(2).browserClosed = false;  // slack's browser takes its time

    EXPECT_FALSE(h.requestClose());
    EXPECT_TRUE(w.Closing());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.view(i).closeCalls, 1) << i;
    const std::string prefs = h.readPrefs();
    EXPECT_TRUE(Contains(prefs, "[window]\nsaved=1\nwidth=900\nheight=640\nleft=40\ntop=30\nmaximized=0\nagenda_open=0"))
        << prefs;

    // While closing, accounts are neither added nor removed, and the user's request is refused.
    h.dialogs.confirmAnswers = {true};
    w.AddService(5);
    w.AddLinkedService(8 * 0 + 3);
    w.RemoveService(3);
    EXPECT_EQ(w.Accounts.size(), 4u);
    EXPECT_NE(w.ServiceButtons[3], nullptr);
    EXPECT_FALSE(h.requestClose());

    h.tick();
    EXPECT_TRUE(w.Timer->isActive());  // one browser is still open
    h.view(2).browserClosed = true;
    h.tick();
    EXPECT_FALSE(w.Timer->isActive());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(h.requestClose());
}

TEST(ContainerWindow, ARemovalConfirmedAfterTheCloseBeganDoesNothing)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    h.tick();
    h.dialogs.confirmAnswers = {true};
    h.dialogs.whileAsking = [&] { EXPECT_FALSE(h.requestClose()); };
    w.RemoveService(3);
    EXPECT_TRUE(w.Closing());
    EXPECT_NE(w.ServiceButtons[3], nullptr);
    EXPECT_EQ(w.ServiceOrder.size(), 4u);
    h.tick();
    EXPECT_FALSE(w.Timer->isActive());
}

TEST(ContainerWindow, ACloseBeforeTheFirstTickStartsNoService)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    EXPECT_FALSE(h.requestClose());
    h.tick();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(h.view(i).started) << i;
    h.tick();
    EXPECT_FALSE(w.Timer->isActive());
}

TEST(ContainerWindow, WithNoAccountsTheCloseEndsOnTheNextTick)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    w.show();
    h.tick();
    EXPECT_FALSE(h.requestClose());
    EXPECT_TRUE(w.isVisible());
    h.tick();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.Timer->isActive());
}

TEST(ContainerWindow, PendingContactCleanupRefusesTheCloseUntilItsDeadline)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    h.tick();
    w.GmailLookupViews.push_back(&h.view(0));
    w.Tick.SetLookupCleanupDeadline(h.now + 15000);
    EXPECT_FALSE(h.requestClose());
    EXPECT_FALSE(w.Closing());
    EXPECT_EQ(h.dialogs.shown.back(),
              "Please wait for the contact lookup to finish cleaning up its temporary draft, then close Lumivane.");
    h.dialogs.confirmAnswers = {true};
    w.RemoveService(0);
    EXPECT_EQ(h.dialogs.shown.back(), "Please wait for the contact lookup to finish cleaning up its temporary draft.");

    // The deadline passes: the message is posted, not shown inside the tick.
    h.now += 15000;
    const auto before = h.dialogs.shown.size();
    w.OnTick();
    EXPECT_EQ(h.dialogs.shown.size(), before);
    WindowHarness::flush();
    EXPECT_EQ(h.dialogs.shown.back(),
              "The mail service did not confirm that its temporary draft was discarded. Please check it for a draft.");
    EXPECT_TRUE(w.GmailLookupViews.empty());
    EXPECT_FALSE(h.requestClose());
    EXPECT_TRUE(w.Closing());
}

TEST(ContainerWindow, AViewThatCannotStartIsReportedOnceAndTheOthersStart)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    h.open();
    h.view(2).failStart = true;  // slack, first in the start order
    StderrCapture capture;
    h.window().OnTick();
    const auto shownInTick = h.dialogs.shown.size();
    WindowHarness::flush();
    const std::string err = capture.text();
    EXPECT_EQ(shownInTick, 0u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(Contains(err, "Lumivane: The browser could not be started.\n"));
    EXPECT_EQ(h.dialogs.shown, (std::vector<std::string>{"error: Lumivane: The browser could not be started."}));
    EXPECT_TRUE(h.view(0).started);
    EXPECT_TRUE(h.view(1).started);
    EXPECT_TRUE(h.view(3).started);
}

TEST(ContainerWindow, AnAddedViewThatCannotStartKeepsItsAccount)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    h.tick();
    h.failNewViews = true;
    StderrCapture capture;
    w.AddService(5);
    WindowHarness::flush();
    EXPECT_EQ(capture.text(), "Lumivane: The browser could not be started.\n");
    EXPECT_EQ(h.dialogs.shown, (std::vector<std::string>{"error: Lumivane: The browser could not be started."}));
    ASSERT_EQ(w.Accounts.size(), 1u);
    EXPECT_TRUE(Contains(h.readPrefs(), "id0=" + w.Accounts[0].Id));
    h.failNewViews = false;
    w.AddService(4);
    EXPECT_TRUE(h.view(1).started);
}

TEST(ContainerWindow, DestroyingTheWindowFreesEveryViewAndItsWidget)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    h.open();
    h.tick();
    std::vector<QPointer<QWidget>> widgets;
    for (auto* view : h.views)
        widgets.push_back(view->widget);
    h.destroy();
    EXPECT_EQ(h.viewsDestroyed, 4);
    for (const auto& widget : widgets)
        EXPECT_TRUE(widget.isNull());
}

TEST(ContainerWindow, BadgesAndMediaHintsFollowTheViews)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    h.tick();
    EXPECT_EQ(w.ServiceButtons[2]->UnreadCount, -1);
    h.view(2).unread = 4;
    h.view(2).media = 2;
    h.view(0).media = 3;
    h.tick();
    EXPECT_EQ(w.ServiceButtons[2]->UnreadCount, 4);
    EXPECT_EQ(w.ServiceButtons[2]->MediaCaptureState, 2);
    EXPECT_EQ(w.ServiceButtons[2]->toolTip(), QString::fromUtf8("Slack \u2014 camera in use"));
    EXPECT_EQ(w.ServiceButtons[0]->toolTip(), QString::fromUtf8("Gmail \u2014 camera and microphone in use"));
    h.view(2).media = 0;
    h.tick();
    EXPECT_EQ(w.ServiceButtons[2]->toolTip(), "Slack");
}

TEST(ContainerWindow, SavedBoundsAndSettingsAreReadBack)
{
    WindowHarness h;
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", nullptr);
    h.writePrefs(
        "[window]\nsaved=1\nwidth=640\nheight=200\nleft=10\ntop=20\nmaximized=1\n"
        "[sidebar]\nwidth=40\nposition=7\n"
        "[combo-calendar]\nenabled=1\ndark_mode=1\nview_mode=8\ncustom_days=12\ncustom_start=45000\n"
        "[notifications]\nmuted=1\n");
    TContainerForm& w = h.open();
    EXPECT_EQ(w.NormalWindowBounds, QRect(10, 20, 640, 300));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.BarSize, 55);
    EXPECT_EQ(w.BarPosition, 0);
    EXPECT_TRUE(w.ComboDarkMode);
    EXPECT_TRUE(w.ThemeCheck->isChecked());
    EXPECT_TRUE(w.GlobalMuted);
    EXPECT_EQ(w.MuteButton->toolTip(), "Unmute all notifications");
    EXPECT_EQ(w.ComboView->ViewMode(), cvCustom);
    EXPECT_EQ(w.ComboView->CustomDays(), 12);
    EXPECT_EQ(w.ComboView->AnchorDate(), 45000);
    // The calendar opens its store at start and shows its settings.
    EXPECT_TRUE(w.ComboEnabled);
    EXPECT_TRUE(w.ComboEnableCheck->isChecked());
    EXPECT_TRUE(w.ComboStore);
    EXPECT_FALSE(w.ComboButton->isHidden());
    EXPECT_NE(w.ComboSettings->ComboOverlayCheck, nullptr);

    // Closing while maximised keeps the last normal bounds.
    EXPECT_FALSE(h.requestClose());
    EXPECT_TRUE(Contains(h.readPrefs(), "width=640\nheight=300\nleft=10\ntop=20\nmaximized=1"));
}

TEST(ContainerWindow, WaylandAppliesTheSizeButNeverThePlace)
{
    WindowHarness h;
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    h.writePrefs("[window]\nsaved=1\nwidth=700\nheight=500\nleft=3\ntop=4\n");
    TContainerForm& w = h.open();
    EXPECT_EQ(w.size(), QSize(700, 500));
    EXPECT_NE(w.pos(), QPoint(3, 4));
}

TEST(ContainerWindow, DarkModeRepaintsShellSettingsTitleBarAndViews)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    w.show();
    h.tick();
    auto color = [](const QWidget* widget) { return widget->palette().color(QPalette::Window); };
    auto navigationLabel = [&](const QString& text) -> QLabel* {
        for (auto* label : w.SettingsPage->findChildren<QLabel*>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    // Light (the default).
    EXPECT_EQ(color(w.Sidebar), QColor(242, 239, 231));
    EXPECT_EQ(color(w.Workspace), QColor(242, 239, 231));
    EXPECT_EQ(navigationLabel("Appearance")->palette().color(QPalette::WindowText), QColor(36, 91, 166));
    EXPECT_EQ(navigationLabel("Settings")->palette().color(QPalette::WindowText), QColor(30, 43, 59));
    EXPECT_EQ(color(w.SettingsPage->findChild<QWidget*>("SettingsNavigation")), QColor(235, 232, 224));
    EXPECT_EQ(w.ThemeCheck->palette().color(QPalette::WindowText), QColor(30, 43, 59));

    h.titleBar.clear();
    w.ThemeCheck->setChecked(true);
    EXPECT_TRUE(Contains(h.readPrefs(), "dark_mode=1"));
    EXPECT_EQ(color(w.Sidebar), QColor(8, 19, 34));
    EXPECT_EQ(color(w.ServicesBar->widget()), QColor(8, 19, 34));
    EXPECT_EQ(color(w.SettingsPage->findChild<QWidget*>("SettingsNavigation")), QColor(10, 20, 35));
    EXPECT_EQ(color(w.CatalogPanel), QColor(12, 25, 42));
    EXPECT_EQ(navigationLabel("Appearance")->palette().color(QPalette::WindowText), QColor(160, 205, 255));
    EXPECT_EQ(navigationLabel("Add Service")->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_TRUE(SidebarUsesDarkTheme);
    EXPECT_TRUE(w.ComboView->DarkMode());
    EXPECT_EQ(h.titleBar, (std::vector<bool>{true}));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(h.view(i).darkApplied.back()) << i;

    // The tick applies it once more within 2,000 ms, then not again.
    h.now += 2000;
    h.tick();
    h.tick();
    EXPECT_EQ(h.titleBar, (std::vector<bool>{true, true}));
}

TEST(ContainerWindow, SettingsCheckBoxesSitOnTheirPanelsColourInBothThemes)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    w.show();
    h.tick();
    // A point of the box's own area right of its caption, as the panel around it paints it.
    auto besideCaption = [](QCheckBox* box) {
        const QRect area = box->geometry();
        const QImage shot = box->parentWidget()->grab(area).toImage();
        return shot.pixelColor(shot.width() - 8, shot.height() / 2);
    };
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        w.ThemeCheck->setChecked(dark);
        const QColor panel = dark ? QColor(12, 25, 42) : QColor(242, 239, 231);
        w.ShowSettings(nullptr);
        w.ShowSettingsSection(1);
        EXPECT_EQ(besideCaption(w.ThemeCheck), panel);
        w.ShowSettingsSection(3);
        EXPECT_EQ(besideCaption(w.ComboEnableCheck), panel);
    }
}

// The box of a settings check box stands out from its panel in both modes, cleared or ticked
// (as an unthemed control's white box with its dark mark).
TEST(ContainerWindow, SettingsCheckBoxesShowTheirBoxInBothThemes)
{
    WindowHarness h;
    h.writePrefs(ThreeAccounts);
    TContainerForm& w = h.open();
    w.show();
    h.tick();
    auto indicator = [](QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        return box->grab(area).toImage();
    };
    auto farthest = [](const QImage& image, const QColor& from) {
        int most = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                most = std::max(most, std::abs(qGray(image.pixel(x, y)) - qGray(from.rgb())));
        return most;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        w.ThemeCheck->setChecked(dark);
        const QColor panel = dark ? QColor(12, 25, 42) : QColor(242, 239, 231);
        w.ShowSettings(nullptr);
        w.ShowSettingsSection(3);
        ASSERT_FALSE(w.ComboEnableCheck->isChecked());
        EXPECT_GE(farthest(indicator(w.ComboEnableCheck), panel), 40) << "the cleared box is not seen on its panel";
        // Ticked without its handler: only the drawing is looked at.
        const QSignalBlocker blocker(w.ComboEnableCheck);
        w.ComboEnableCheck->setChecked(true);
        const QImage ticked = indicator(w.ComboEnableCheck);
        w.ComboEnableCheck->setChecked(false);
        EXPECT_GE(farthest(ticked, ticked.pixelColor(3, 3)), 80) << "the mark is not seen in its box";
    }
}

TEST(ContainerWindow, TitleBarFollowsTheModeOnceTheWindowExists)
{
    WindowHarness h;
    h.writePrefs("[combo-calendar]\ndark_mode=1\n");
    TContainerForm& w = h.open();
    EXPECT_TRUE(h.titleBar.empty());  // applied before the window had a native window
    w.show();
    h.tick();
    EXPECT_EQ(h.titleBar, (std::vector<bool>{true}));
    h.tick();
    EXPECT_EQ(h.titleBar, (std::vector<bool>{true}));
}

TEST(ContainerWindow, CalendarToggleTicksTheAppearanceBoxAndStoresOnce)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    int toggles = 0;
    QObject::connect(w.ThemeCheck, &QCheckBox::toggled, [&] { ++toggles; });
    w.ComboView->ThemeToggle()->click();
    EXPECT_TRUE(w.ThemeCheck->isChecked());
    EXPECT_EQ(toggles, 0);  // set without firing its handler
    EXPECT_TRUE(w.ComboDarkMode);
    const std::string prefs = h.readPrefs();
    EXPECT_TRUE(Contains(prefs, "dark_mode=1"));
    w.ComboView->ThemeToggle()->click();
    EXPECT_FALSE(w.ThemeCheck->isChecked());
    EXPECT_TRUE(Contains(h.readPrefs(), "dark_mode=0"));
}

TEST(ContainerWindow, SettingsSectionsAndBarPosition)
{
    WindowHarness h;
    TContainerForm& w = h.open();
    w.ShowSettingsSection(1);
    EXPECT_TRUE(Shown(w.AppearancePanel, &w));
    EXPECT_FALSE(Shown(w.CatalogPanel, &w));
    w.ShowSettings(w.SettingsButton);  // keeps the last section
    EXPECT_TRUE(Shown(w.AppearancePanel, &w));
    w.ShowSettings(w.AddButton);
    EXPECT_TRUE(Shown(w.CatalogPanel, &w));
    EXPECT_FALSE(Shown(w.AppearancePanel, &w));

    w.PositionChoice->SetItemIndex(2);
    w.ChangeBarPosition();
    EXPECT_EQ(w.Sidebar->geometry(), QRect(0, 0, 1100, 75));
    EXPECT_TRUE(Contains(h.readPrefs(), "[sidebar]\nposition=2"));
    // The four bottom-bar buttons in a row at the bar's end: hibernated, mute, add, settings.
    EXPECT_LT(w.ParkedButton->x(), w.MuteButton->x());
    EXPECT_LT(w.MuteButton->x(), w.AddButton->x());
    EXPECT_LT(w.AddButton->x(), w.SettingsButton->x());
    EXPECT_EQ(w.SettingsButton->x() - w.AddButton->x(), 60);
}

}  // namespace
