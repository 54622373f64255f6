// Hibernation in the main window with fake views: the close of a running view, the screen, the
// hibernated-services menu, waking (a new view in place of a closed one) and restarts.
#include "ContainerTestSupport.h"

#include "uAccountPages.h"
#include "uHibernation.h"
#include "uServiceMenu.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Slack and Zoho accounts, Zoho first in the sidebar, and a gmail account with a linked
// calendar.
const char* const Accounts =
    "[services]\nversion=1\ncount=4\nid0=slack-a\nid1=zoho-b\nid2=gmail-c\nid3=google-calendar-d\n"
    "[service-slack-a]\nprovider=slack\nparent=\n"
    "[service-zoho-b]\nprovider=zoho\nparent=\n"
    "[service-gmail-c]\nprovider=gmail\nparent=\n"
    "[service-google-calendar-d]\nprovider=google-calendar\nparent=gmail-c\n"
    "[sidebar]\norder=zoho-b,slack-a,gmail-c,google-calendar-d\n";
const char* const NamedZoho = "[zoho-b]\nname=Office & Co\n";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

FakeServiceView& Current(TContainerForm& w, int index)
{
    return *static_cast<FakeServiceView*>(w.Views[static_cast<std::size_t>(index)].get());
}

QAction* Item(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

QStringList Captions(QMenu* menu)
{
    QStringList captions;
    for (QAction* action : menu->actions())
        captions << action->text();
    return captions;
}

class Hibernation : public ::testing::Test {
protected:
    // Saves the accounts (with `extra` sections) and opens the window.
    void Open(const std::string& extra = "")
    {
        h.writePrefs(Accounts + extra);
        Restart();
    }
    void Restart()
    {
        w = &h.open();
        w->show();
        WindowHarness::flush();
    }
    QWidget* Screen(int index) { return w->Hibernation->HibernateScreens[static_cast<std::size_t>(index)]; }
    bool ScreenShown(int index) { return Screen(index) && Screen(index)->isVisibleTo(w->ServicePages[static_cast<std::size_t>(index)]); }
    QString ScreenTitle(int index) { return w->Hibernation->HibernateLabels[static_cast<std::size_t>(index)]->text(); }
    // Opens the hibernated-services menu as its button does.
    QMenu* OpenParkedMenu()
    {
        w->ParkedButton->click();
        return w->ParkedMenu;
    }

    WindowHarness h;
    TContainerForm* w = nullptr;
};

TEST_F(Hibernation, HibernatingARunningViewClosesItAndWakingBuildsANewOne)
{
    Open();
    h.tick();
    FakeServiceView& old = h.view(0);
    ASSERT_TRUE(old.started);
    old.browserClosed = false;  // the browser takes its time to close
    old.unread = 4;
    h.tick();
    EXPECT_EQ(w->ServiceButtons[0]->UnreadCount, 4);
    old.address = "https://app.slack.com/client/T1/C2";
    const TRequestContextHandle context = old.context;

    QAction* hibernate = Item(w->ServiceMenus->Menus[0], "Hibernate");
    hibernate->trigger();
    EXPECT_TRUE(w->Hibernated[0]);
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-a]\nhibernated=1"));
    EXPECT_TRUE(w->HibernateClosing[0]);
    EXPECT_EQ(old.closeCalls, 1);
    EXPECT_TRUE(old.prevent);
    EXPECT_EQ(w->ServiceButtons[0]->UnreadCount, -1);
    EXPECT_FALSE(w->ServiceButtons[0]->isVisible());
    // Slack's place is taken by the next visible button.
    EXPECT_EQ(w->ServiceButtons[2]->y(), 4 + 64);
    EXPECT_TRUE(ScreenShown(0));
    EXPECT_EQ(ScreenTitle(0), "This service is hibernated");
    // The badge is no longer polled; the tick asks the view to close again until it has.
    h.tick();
    EXPECT_EQ(w->ServiceButtons[0]->UnreadCount, -1);
    EXPECT_EQ(old.closeCalls, 2);

    // Woken while the close still runs: nothing starts yet.
    QMenu* parked = OpenParkedMenu();
    ASSERT_EQ(Captions(parked), QStringList{"Slack"});
    Item(parked, "Slack")->trigger();
    parked->hide();
    EXPECT_FALSE(w->Hibernated[0]);
    EXPECT_EQ(&Current(*w, 0), &old);
    EXPECT_EQ(ScreenTitle(0), "Waking this service\u2026");
    EXPECT_FALSE(w->Hibernation->WakeButtons[0]->isEnabled());
    EXPECT_EQ(w->Pages->ActivePage(), w->ServicePages[0]);  // waking from the menu shows the page
    EXPECT_TRUE(w->ServiceButtons[0]->isChecked());

    // The close completes: the tick puts a new view in place and starts it with the old one's
    // address, profile and request context.
    old.browserClosed = true;
    const int destroyedBefore = h.viewsDestroyed;
    h.tick();
    FakeServiceView& fresh = Current(*w, 0);
    ASSERT_NE(&fresh, &old);
    EXPECT_TRUE(fresh.started);
    EXPECT_FALSE(fresh.prevent);
    EXPECT_EQ(fresh.address, "https://app.slack.com/client/T1/C2");
    EXPECT_EQ(fresh.profile, h.config() + "chromium/Profile-slack-a");
    EXPECT_EQ(fresh.context, context);
    EXPECT_EQ(fresh.name, "Slack");
    EXPECT_EQ(fresh.widget->parentWidget(), w->ServicePages[0]);
    EXPECT_FALSE(ScreenShown(0));
    EXPECT_EQ(h.viewsDestroyed, destroyedBefore + 1);  // the closed view is gone
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-a]\nhibernated=0"));
    EXPECT_TRUE(Item(w->ServiceMenus->Menus[0], "Hibernate")->isEnabled());
    EXPECT_FALSE(Item(w->ServiceMenus->Menus[0], "Hibernate")->isChecked());
}

TEST_F(Hibernation, AHibernatedAccountStartsNoBrowserAndWaitsForTheFirstTickWhenWoken)
{
    Open("[zoho-b]\nname=Office & Co\nhibernated=1\n");
    EXPECT_TRUE(w->Hibernated[1]);
    EXPECT_TRUE(ScreenShown(1));
    EXPECT_FALSE(w->ServiceButtons[1]->isVisible());
    EXPECT_EQ(w->FirstActiveService(), 0);
    EXPECT_EQ(w->Pages->ActivePage(), w->ServicePages[0]);
    // Woken from its screen before the first tick: waiting until the tick starts it.
    w->Hibernation->WakeButtons[1]->click();
    EXPECT_EQ(ScreenTitle(1), "Waking this service\u2026");
    EXPECT_TRUE(ScreenShown(1));
    EXPECT_FALSE(h.view(1).started);
    h.tick();
    EXPECT_TRUE(h.view(1).started);
    EXPECT_FALSE(ScreenShown(1));
    EXPECT_TRUE(w->ServiceButtons[1]->isVisible());

    // Hibernated again and restarted: no browser at all, the screen and the menu entry.
    Item(w->ServiceMenus->Menus[1], "Hibernate")->trigger();
    Restart();
    h.tick();
    EXPECT_TRUE(w->Hibernated[1]);
    EXPECT_FALSE(h.view(1).started);
    EXPECT_TRUE(h.view(0).started);
    EXPECT_TRUE(Item(w->ServiceMenus->Menus[1], "Hibernate")->isChecked());
    EXPECT_EQ(Captions(OpenParkedMenu()), QStringList{"Office && Co"});
    w->ParkedMenu->hide();
    // Its button would show the screen, not the page's view.
    w->SelectService(1);
    EXPECT_EQ(w->Pages->ActivePage(), w->ServicePages[1]);
    EXPECT_TRUE(ScreenShown(1));
    EXPECT_FALSE(h.view(1).started);
}

TEST_F(Hibernation, TheParkedMenuListsHibernatedAccountsInSidebarOrder)
{
    Open(NamedZoho);
    h.tick();
    QMenu* menu = OpenParkedMenu();
    ASSERT_EQ(Captions(menu), QStringList{"No hibernated services"});
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->hide();

    w->Hibernation->SetHibernated(0, true);
    w->Hibernation->SetHibernated(1, true);
    menu = OpenParkedMenu();
    EXPECT_EQ(Captions(menu), (QStringList{"Office && Co", "Slack"}));
    EXPECT_EQ(menu->actions()[0]->property("Tag").toInt(), 1);
    EXPECT_FALSE(menu->actions()[1]->icon().isNull());
    menu->hide();

    // A linked service never hibernates; an account in a contact clean-up is refused.
    w->Hibernation->SetHibernated(3, true);
    EXPECT_FALSE(w->Hibernated[3]);
    EXPECT_FALSE(w->Hibernation->HibernateScreens.size() > 3 && w->Hibernation->HibernateScreens[3]);
    EXPECT_EQ(Item(w->ServiceMenus->Menus[3], "Hibernate"), nullptr);
    w->GmailLookupViews.push_back(w->Views[2].get());
    w->Hibernation->SetHibernated(2, true);
    EXPECT_FALSE(w->Hibernated[2]);
    EXPECT_EQ(h.dialogs.shown.back(), "Please wait for the contact lookup to finish cleaning up its temporary draft.");
    EXPECT_FALSE(Contains(h.readPrefs(), "[gmail-c]"));
}

TEST_F(Hibernation, WakingAnInactiveAccountShowsItsIdlePageUntilTheNextStart)
{
    Open("[slack-a]\nactive=0\nhibernated=1\n");
    EXPECT_FALSE(Item(w->ServiceMenus->Menus[0], "Hibernate")->isEnabled());
    h.tick();
    EXPECT_FALSE(h.view(0).started);
    w->Hibernation->SetHibernated(0, false);
    EXPECT_FALSE(ScreenShown(0));
    EXPECT_FALSE(h.view(0).started);
    // The menu cannot hibernate it again while it is inactive; the list's box can, without a close.
    EXPECT_FALSE(Item(w->ServiceMenus->Menus[0], "Hibernate")->isEnabled());
    w->Hibernation->SetHibernated(0, true);
    EXPECT_TRUE(ScreenShown(0));
    EXPECT_EQ(h.view(0).closeCalls, 0);
}

}  // namespace
