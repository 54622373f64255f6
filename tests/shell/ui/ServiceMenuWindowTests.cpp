// The popup menu of the sidebar's service buttons, item by item, and the bottom bar's global
// mute: what each changes in the view, on the button and in preferences.ini.
#include "ContainerTestSupport.h"
#include "HeldAdBlockLoad.h"

#include "uAccountPages.h"
#include "uAdBlock.h"
#include "uServiceMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// A gmail account with its Google Calendar, Google Messages and Slack.
const char* const Accounts =
    "[services]\nversion=1\ncount=4\nid0=gmail-a\nid1=google-calendar-b\nid2=google-messages-c\nid3=slack-d\n"
    "[service-gmail-a]\nprovider=gmail\nparent=\n"
    "[service-google-calendar-b]\nprovider=google-calendar\nparent=gmail-a\n"
    "[service-google-messages-c]\nprovider=google-messages\nparent=\n"
    "[service-slack-d]\nprovider=slack\nparent=\n"
    "[slack-d]\nadblock=1\ntheme=2\n";

// Plain substring search. A needle that joins a section header and a key with a newline ties the
// value to that account, but it matches only while the key comes directly after the header or
// after the other keys spelled out in the needle.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Keeps menu order. A separator would show up as an empty string, so an exact comparison also
// fails on an unexpected separator.
QStringList Captions(const QMenu* menu)
{
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    return captions;
}

// Finds an action by its captions joined with slashes: "Theme/Dark" looks for "Theme" here, then
// for "Dark" in its submenu. Returns null when a step is missing. A caption that itself contains a
// slash cannot be reached this way.
QAction* Item(const QMenu* menu, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    for (QAction* action : menu->actions()) {
        if (action->text() != parts[0])
            continue;
        if (parts.size() == 1)
            return action;
        // The first action with a matching caption decides: without a submenu the lookup ends in
        // null, and later actions are not tried.
        return action->menu() ? Item(action->menu(), parts.mid(1).join(QLatin1Char('/'))) : nullptr;
    }
    return nullptr;
}

// Filter rules for the whole test, as the program loads them at start.
class LoadedRules {
public:
    LoadedRules()
    {
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the directory is read below.
        std::ofstream(dir_.file("easylist.txt")) << "||ads.example.com^\n";
        InitializeAdBlock(dir_.path());
    }
    ~LoadedRules() { FreeAdBlock(); }

private:
    testsupport::TempDir dir_;
};

// Shared setup for the menu tests. Menus, sidebar buttons and views are all addressed by account
// index, in the order of the ids in Accounts: 0 Gmail, 1 Calendar, 2 Messages, 3 Slack.
class ServiceMenu : public ::testing::Test {
protected:
    // The order matters: rules and preferences must be in place before the window is built,
    // because it takes its menu states and view switches from them. Passing false loads no rules
    // here, for tests that go without them or bring their own.
    void Open(bool rules = true)
    {
        if (rules)
            rules_ = std::make_unique<LoadedRules>();
        h.writePrefs(Accounts);
        w = &h.open();
        w->show();
        WindowHarness::flush();
        h.tick();
    }
    void TearDown() override
    {
        // The window and its views go first, while the rules they may use still exist.
        h.destroy();
        rules_.reset();
    }
    QMenu* Menu(int index) { return w->ServiceMenus->Menus[static_cast<std::size_t>(index)]; }
    QAction* ItemOf(int index, const QString& path) { return Item(Menu(index), path); }
    // The assertion leaves only this helper, so a missing item is reported as a failure while the
    // calling test carries on. Triggering a checkable item flips its tick, as a user's click
    // would.
    void Trigger(int index, const QString& path)
    {
        QAction* action = ItemOf(index, path);
        ASSERT_TRUE(action) << path.toStdString();
        action->trigger();
    }

    // Declared before the harness, so it would also be destroyed after it.
    std::unique_ptr<LoadedRules> rules_;
    WindowHarness h;
    TContainerForm* w = nullptr;
};

TEST_F(ServiceMenu, ItemsFollowTheAccountAndARightClickShowsTheBlockedCount)
{
    Open();
    EXPECT_EQ(Captions(Menu(0)),
              (QStringList{"Account Settings", "Hibernate", "Enable Ad Blocking (0)", "Show Unread Indicator",
                           "Unread Indicator Style", "Mute Notifications", "Clear Cache and Reload", "Zoom In", "Zoom Out",
                           "Reset Zoom", "Spawn Service", "Remove Service", "Theme"}));
    EXPECT_EQ(Captions(ItemOf(0, "Spawn Service")->menu()),
              (QStringList{"Add Google Calendar", "Add Google Chat", "Add Google Messages for Web"}));
    const QStringList calendar = Captions(Menu(1));
    // A spawned account has neither of these items, and its removal item has a caption of its own.
    EXPECT_FALSE(calendar.contains("Hibernate"));
    EXPECT_FALSE(calendar.contains("Spawn Service"));
    EXPECT_TRUE(calendar.contains("Remove spawned service"));
    EXPECT_EQ(Captions(ItemOf(3, "Theme")->menu()), (QStringList{"Match System", "Light", "Dark"}));
    // The stored theme=2 ticks the third item: 0 is Match System, 1 is Light, 2 is Dark.
    EXPECT_TRUE(ItemOf(3, "Theme/Dark")->isChecked());
    EXPECT_EQ(ItemOf(3, "Zoom In")->property("Tag").toInt(), 9);
    EXPECT_EQ(ItemOf(3, "Theme/Match System")->property("Tag").toInt(), 9);
    EXPECT_EQ(ItemOf(3, "Unread Indicator Style/Dot")->property("Tag").toInt(), 7);
    // Slack stores adblock=1 and rules are loaded, so the item is usable and ticked. Gmail has no
    // stored value and starts unticked.
    EXPECT_TRUE(ItemOf(3, "Enable Ad Blocking (0)")->isEnabled());
    EXPECT_TRUE(ItemOf(3, "Enable Ad Blocking (0)")->isChecked());
    EXPECT_FALSE(ItemOf(0, "Enable Ad Blocking (0)")->isChecked());

    // A right click opens the menu with the view's count of blocked requests.
    h.view(3).blocked = 37;
    TSidebarButton* button = w->ServiceButtons[3];
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), button->mapToGlobal(QPoint(20, 20)));
    // The event is handled before this call returns, and the menu is still open afterwards, so the
    // handler must not wait for the menu to close.
    QApplication::sendEvent(button, &click);
    EXPECT_TRUE(Menu(3)->isVisible());
    // Opening the menu changed the caption, so a lookup by "Enable Ad Blocking (0)" would now find
    // nothing. The item is taken from the list instead.
    EXPECT_EQ(w->ServiceMenus->AdBlockItems[3]->text(), "Enable Ad Blocking (37)");
    Menu(3)->hide();

    // Unticked: stored and the view stops blocking.
    w->ServiceMenus->AdBlockItems[3]->trigger();
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-d]\nadblock=0"));
    EXPECT_FALSE(h.view(3).adblock);
}

TEST_F(ServiceMenu, WithoutFilterRulesAdBlockingCannotBeSwitchedOn)
{
    // Slack's preferences still say adblock=1. Without rules that setting has no effect on the
    // item or on the view.
    Open(false);
    QAction* item = ItemOf(3, "Enable Ad Blocking (0)");
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(h.view(3).adblock);
}

// A window built while the filter lists are still being read leaves the ad-block decision to
// its first use: each view's switch follows its account (its requests wait for the rules), and
// the menu item shows the loaded lists when the menu opens.
TEST_F(ServiceMenu, FilterListsStillBeingReadAreDecidedWhenFirstNeeded)
{
    // Opens an account's menu by a right click, closes it and returns its ad-block item. The item
    // keeps the state it was given on opening, so callers can check it after the menu is hidden.
    const auto popup = [&](int index) {
        TSidebarButton* button = w->ServiceButtons[static_cast<std::size_t>(index)];
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 20), button->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(button, &click);
        EXPECT_TRUE(Menu(index)->isVisible());
        Menu(index)->hide();
        return w->ServiceMenus->AdBlockItems[static_cast<std::size_t>(index)];
    };
    for (const bool withRules : {true, false}) {
        SCOPED_TRACE(withRules ? "with a rule" : "empty lists");
        testsupport::TempDir lists;
        if (withRules)
            std::ofstream(lists.file("easylist.txt")) << "||ads.example.com^\n";
        // The load is held before the window is built, so that the window meets lists that are
        // still being read.
        testsupport::THeldAdBlockLoad load(lists.path());
        Open(false);
        EXPECT_TRUE(AdBlockRulesLoading());
        // Before the release only the stored setting counts: on for Slack, off for Gmail.
        EXPECT_TRUE(h.view(3).adblock);
        EXPECT_FALSE(h.view(0).adblock);
        load.Release();
        const QAction* slack = popup(3);
        // Once loading has finished, empty lists count as no rules: Slack's item is disabled and
        // unticked despite adblock=1.
        EXPECT_EQ(slack->isEnabled(), withRules);
        EXPECT_EQ(slack->isChecked(), withRules);
        const QAction* gmail = popup(0);
        EXPECT_EQ(gmail->isEnabled(), withRules);
        EXPECT_FALSE(gmail->isChecked());
        // Ends this pass's window before the held load and its directory go out of scope. The next
        // pass writes the preferences afresh and builds a new window.
        h.destroy();
    }
}

TEST_F(ServiceMenu, TheUnreadBadgeAndItsStyle)
{
    Open();
    TSidebarButton* slack = w->ServiceButtons[3];
    // The settings page is opened first, so that the test can see its checkbox follow a change
    // made in the menu.
    w->AccountPages->ShowAccountSettings(3);
    Trigger(3, "Show Unread Indicator");
    EXPECT_FALSE(slack->ShowUnreadCount);
    EXPECT_TRUE(Contains(h.readPrefs(), "show_unread=0"));
    EXPECT_FALSE(w->AccountPages->UnreadCheck->isChecked());  // the open page follows

    Trigger(3, "Unread Indicator Style/Dot");
    EXPECT_TRUE(slack->DotIndicator);
    EXPECT_TRUE(Contains(h.readPrefs(), "unread_style=dot"));
    Trigger(3, "Unread Indicator Style/Number");
    EXPECT_FALSE(slack->DotIndicator);
    EXPECT_TRUE(Contains(h.readPrefs(), "unread_style=number"));
    EXPECT_TRUE(ItemOf(3, "Unread Indicator Style/Number")->isChecked());
    EXPECT_FALSE(ItemOf(3, "Unread Indicator Style/Dot")->isChecked());

    // Google Messages cannot count: a dot whatever item is given.
    QAction* number = ItemOf(2, "Unread Indicator Style/Number (not available)");
    ASSERT_TRUE(number);
    EXPECT_FALSE(number->isEnabled());
    EXPECT_TRUE(ItemOf(2, "Unread Indicator Style/Dot")->isChecked());
    EXPECT_TRUE(w->ServiceButtons[2]->DotIndicator);
    // Hands the disabled item straight to the handler, which the menu would not do. The handler
    // itself has to turn the choice into a dot, both in the preferences and on the button.
    w->ServiceMenus->SetUnreadStyle(number);
    EXPECT_TRUE(Contains(h.readPrefs(), "[google-messages-c]\nunread_style=dot"));
    EXPECT_TRUE(w->ServiceButtons[2]->DotIndicator);
    EXPECT_TRUE(ItemOf(2, "Unread Indicator Style/Dot")->isChecked());
}

TEST_F(ServiceMenu, MutingAnAccountAndEveryAccount)
{
    Open();
    w->AccountPages->ShowAccountSettings(3);
    Trigger(3, "Mute Notifications");
    // The needle spells out the whole section, which shows that the new key is added after the
    // existing ones and leaves them unchanged.
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-d]\nadblock=1\ntheme=2\nmute_notifications=1"));
    EXPECT_EQ(h.view(3).muted, 1);
    EXPECT_EQ(h.view(0).muted, 0);
    // The checkbox has the opposite sense to the menu item: ticked means that notifications are
    // allowed.
    EXPECT_FALSE(w->AccountPages->NotificationsCheck->isChecked());

    // The global mute overrides every account while it is on.
    w->MuteButton->click();
    EXPECT_TRUE(w->GlobalMuted);
    EXPECT_TRUE(Contains(h.readPrefs(), "[notifications]\nmuted=1"));
    EXPECT_EQ(w->MuteButton->toolTip(), "Unmute all notifications");
    EXPECT_TRUE(w->MuteButton->FIconFile.endsWith("notifications-muted.png"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h.view(i).muted, 1) << i;
    Trigger(3, "Mute Notifications");  // unticked: still muted by the global mute
    EXPECT_TRUE(Contains(h.readPrefs(), "mute_notifications=0"));
    EXPECT_EQ(h.view(3).muted, 1);
    EXPECT_TRUE(w->AccountPages->NotificationsCheck->isChecked());
    // Gmail's own mute is set while the global one hides its effect. It shows only after the
    // global mute is lifted below.
    Trigger(0, "Mute Notifications");

    w->MuteButton->click();
    EXPECT_FALSE(w->GlobalMuted);
    EXPECT_TRUE(Contains(h.readPrefs(), "[notifications]\nmuted=0"));
    EXPECT_EQ(w->MuteButton->toolTip(), "Mute all notifications");
    EXPECT_TRUE(w->MuteButton->FIconFile.endsWith("/notifications.png"));
    // Each view falls back to its account's own setting: Slack was unmuted in the meantime, Gmail
    // was muted.
    EXPECT_EQ(h.view(3).muted, 0);
    EXPECT_EQ(h.view(0).muted, 1);
    // A restart keeps the global switch.
    w->MuteButton->click();
    // Opening again builds a new window from the saved preferences, and the pointer has to follow
    // it. This window is neither shown nor ticked, so the mute must already be in force when it
    // opens.
    w = &h.open();
    EXPECT_TRUE(w->GlobalMuted);
    EXPECT_EQ(h.view(3).muted, 1);
    EXPECT_EQ(w->MuteButton->toolTip(), "Unmute all notifications");
}

TEST_F(ServiceMenu, CacheZoomAndThemeReachTheView)
{
    Open();
    Trigger(3, "Clear Cache and Reload");
    EXPECT_EQ(h.view(3).cacheClears, 1);
    Trigger(3, "Zoom In");
    Trigger(3, "Zoom Out");
    Trigger(3, "Reset Zoom");
    // One entry for each command, in order: 1 for in, -1 for out, 0 for reset.
    EXPECT_EQ(h.view(3).zoomSteps, (std::vector<int>{1, -1, 0}));
    EXPECT_TRUE(h.view(0).zoomSteps.empty());

    Trigger(3, "Theme/Light");
    EXPECT_EQ(h.view(3).theme, 1);
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-d]\nadblock=1\ntheme=1"));
    Trigger(0, "Theme/Dark");
    EXPECT_EQ(h.view(0).theme, 2);
    // Gmail had no section of its own in the starting preferences; the first stored choice creates
    // it.
    EXPECT_TRUE(Contains(h.readPrefs(), "[gmail-a]\ntheme=2"));
    EXPECT_EQ(h.view(3).theme, 1);
}

TEST_F(ServiceMenu, SettingsSpawnAndRemove)
{
    Open();
    Trigger(3, "Account Settings");
    EXPECT_EQ(w->Pages->ActivePage(), w->SettingsPage);
    EXPECT_EQ(w->AccountPages->SelectedAccount, 3);
    EXPECT_EQ(w->AccountPages->AccountHeading->text(), "Slack");

    Trigger(0, "Spawn Service/Add Google Chat");
    // The new account is appended at index 4. The test stops here if it is missing, since the
    // lines below index into that slot.
    ASSERT_EQ(w->Accounts.size(), 5u);
    EXPECT_EQ(w->Accounts[4].Provider, "google-chat");
    EXPECT_EQ(w->Accounts[4].ParentId, "gmail-a");
    EXPECT_EQ(Captions(Menu(4)).last(), "Theme");
    EXPECT_TRUE(Captions(Menu(4)).contains("Remove spawned service"));

    // The answer is set up before the trigger, because the removal asks its question while the
    // item is being handled.
    h.dialogs.confirmAnswers = {true};
    Trigger(4, "Remove spawned service");
    // Removal empties the slot but keeps it, so the other accounts keep their indexes and Slack is
    // still 3 below.
    EXPECT_EQ(w->ServiceButtons[4], nullptr);
    EXPECT_EQ(h.dialogs.questions.back(),
              "Remove service? | Remove this account from Lumivane? Its profile data will remain on disk.");
    h.dialogs.confirmAnswers = {true};
    Trigger(3, "Remove Service");
    EXPECT_EQ(w->ServiceButtons[3], nullptr);
    EXPECT_FALSE(Contains(h.readPrefs(), "slack-d,"));
}

}  // namespace
