// The settings' account pages driven through their controls: the "Existing Accounts" list (rows
// in sidebar order, reordering by a row's handle, the "Hibernated" boxes) and the page of one
// account with each of its switches and the key it writes.
#include "ContainerTestSupport.h"

#include "uAccountPages.h"
#include "uHibernation.h"
#include "uServiceMenu.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// gmail-a (inactive) with its linked calendar, slack-b and zoho-c, in a sidebar order that is
// not the registry order.
const char* const Accounts =
    "[services]\nversion=1\ncount=4\nid0=gmail-a\nid1=google-calendar-b\nid2=slack-b\nid3=zoho-c\n"
    "[service-gmail-a]\nprovider=gmail\nparent=\n"
    "[service-google-calendar-b]\nprovider=google-calendar\nparent=gmail-a\n"
    "[service-slack-b]\nprovider=slack\nparent=\n"
    "[service-zoho-c]\nprovider=zoho\nparent=\n"
    "[gmail-a]\nactive=0\n"
    "[slack-b]\nname=Team chat\n"
    "[sidebar]\norder=slack-b,gmail-a,google-calendar-b,zoho-c\n";

// A plain substring search over the whole text. A part that runs over line breaks, such as
// "[slack-b]\nname=Team chat\nhibernated=1", therefore checks the section, the key and the order
// of the keys at once.
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The window must be on show before a test looks at its pages: in Qt isVisible() is true only when
// every ancestor is visible too.
TContainerForm& OpenShown(WindowHarness& h)
{
    TContainerForm& w = h.open();
    w.show();
    WindowHarness::flush();
    return w;
}

// The local position is worked out anew from the global one for each event, because a dragged row
// moves under the pointer between two calls. `button` is the one that changed and `buttons` those
// still held: a move has none and left, a release has left and none. sendEvent delivers at once,
// so the caller can check the effect on its next line.
void Mouse(QWidget* widget, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    const QPointF local = widget->mapFromGlobal(QPointF(global));
    QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Settings, then "Existing Accounts", as the user opens them; the list has its real size.
void ShowList(TContainerForm& w)
{
    w.ShowSettings(w.SettingsButton);
    w.ShowSettingsSection(2);
    WindowHarness::flush();
}

// mapTo needs `widget` to be a descendant of the window. The difference of two such rectangles is
// independent of how far the page is scrolled.
QRect InWindow(TContainerForm& w, QWidget* widget)
{
    return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size());
}

// Searches all levels below `parent` and gives the first child of type T whose text is exactly
// `text`, or null. Callers that click the result directly rely on the caption being there.
template <typename T>
T* Child(QWidget* parent, const QString& text)
{
    for (T* child : parent->findChildren<T*>())
        if (child->text() == text)
            return child;
    return nullptr;
}

// The list of the saved accounts, shown.
class AccountList : public ::testing::Test {
protected:
    // Static because it runs while the fixture is still being constructed. The settings are
    // written before the window opens, which is when it takes up its accounts.
    static TContainerForm& Open(WindowHarness& h)
    {
        h.writePrefs(Accounts);
        return OpenShown(h);
    }
    void SetUp() override { ShowList(w); }
    // The order of these members matters: they are initialised from top to bottom, so the harness
    // exists before Open() uses it, and the window before its pages are taken from it.
    WindowHarness h;
    TContainerForm& w = Open(h);
    TAccountPages& pages = *w.AccountPages;
};

// Goes through the rows in the order they should appear and compares caption, place and box of
// each, then narrows the window and leaves by the add button.
TEST_F(AccountList, ShowsEveryAccountInSidebarOrder)
{
    QWidget* list = w.AccountsList->widget();
    ASSERT_TRUE(Child<QLabel>(list, "Existing Accounts"));
    ASSERT_TRUE(Child<QLabel>(list, "Drag the dots to reorder accounts, or select an account to edit it."));
    EXPECT_FALSE(pages.EmptyLine);

    // `index` is the place in the registry (id0 to id3), while the order of the table is that of
    // the sidebar: slack-b, gmail-a, google-calendar-b, zoho-c gives 2, 0, 1, 3. Only slack-b has
    // a name of its own; the others show their provider's caption.
    const struct {
        int index;
        const char* caption;
        bool linked;
    } rows[] = {{2, "Team chat", false}, {0, "Gmail (inactive)", false}, {1, "Google Calendar", true}, {3, "Zoho Mail", false}};
    // Rows take half of what is left after 52 pixels. A viewport of 752 gives rows 350 wide, from
    // x 26 to 376, with the boxes starting at 390.
    const int width = (w.AccountsList->viewport()->width() - 52) / 2;
    int position = 0;
    for (const auto& r : rows) {
        TAccountRow* row = pages.AccountRows[static_cast<std::size_t>(r.index)];
        QCheckBox* box = pages.HibernateChecks[static_cast<std::size_t>(r.index)];
        ASSERT_TRUE(row && box) << r.caption;
        EXPECT_EQ(row->text(), r.caption);
        EXPECT_TRUE(row->isVisible() && box->isVisible()) << r.caption;
        // Rows are 56 high and 64 apart, so the third one starts at 142 + 128 = 270. The box
        // starts 16 lower and is 24 high, which centres it on its row.
        EXPECT_EQ(row->geometry(), QRect(26, 142 + 64 * position, width, 56)) << r.caption;
        EXPECT_EQ(box->geometry(), QRect(width + 40, 158 + 64 * position, 125, 24)) << r.caption;
        EXPECT_EQ(box->isEnabled(), !r.linked);
        EXPECT_EQ(box->toolTip(), r.linked ? "Spawned services cannot be hibernated" : "Pause this service until you wake it");
        EXPECT_EQ(row->toolTip(), "Drag the dots to reorder, or click to edit");
        ++position;
    }

    // A narrow list shrinks the rows so that the boxes stay in view.
    w.resize(75 + 190 + 400, 750);
    WindowHarness::flush();
    const int client = w.AccountsList->viewport()->width();
    // The widths below hold only for the shrunken layout, so the test stops here if the viewport
    // did not become narrow enough.
    ASSERT_LT(client, 441);
    // 191 equals the 40 between row width and box, the 125 of the box and a margin of 26. With a
    // viewport of 400 the row is 209 wide and a box at 249 ends at 374.
    EXPECT_EQ(pages.AccountRows[2]->width(), client - 191);
    EXPECT_LE(pages.HibernateChecks[2]->geometry().right(), client);

    // "+ Add service" opens the catalogue.
    QPushButton* add = Child<QPushButton>(list, "+ Add service");
    ASSERT_TRUE(add);
    add->click();
    EXPECT_TRUE(w.CatalogPanel->isVisible());
    EXPECT_FALSE(w.AccountsPanel->isVisible());
}

// Uses no fixture, since AccountList would write accounts. EmptyLine is null when there are rows,
// hence the assertion before it is read.
TEST(AccountPagesWindow, AnEmptyListSaysSo)
{
    WindowHarness h;
    TContainerForm& w = OpenShown(h);
    ShowList(w);
    ASSERT_TRUE(w.AccountPages->EmptyLine);
    EXPECT_EQ(w.AccountPages->EmptyLine->text(), "No accounts added yet.");
    EXPECT_EQ(w.AccountPages->EmptyLine->geometry(), QRect(26, 150, 300, 30));
}

// Drags the last row twice: once to a release, which saves the order, and once to Escape, which
// must undo the live changes.
TEST_F(AccountList, DraggingARowReordersTheListAndTheSidebar)
{
    TAccountRow* zoho = pages.AccountRows[3];
    // Measured from the viewport and not from the row, so a point stays where it is while the row
    // moves. It equals a position in the list as long as the list is not scrolled.
    auto listPoint = [&](int y) { return w.AccountsList->viewport()->mapToGlobal(QPoint(100, y)); };

    // Pressed on its handle and moved above the first row: live to the first place, the
    // sidebar buttons moving along.
    auto grab = [&] {
        Mouse(zoho, QEvent::MouseButtonPress, zoho->mapToGlobal(QPoint(10, 28)), Qt::LeftButton, Qt::LeftButton);
        // The 12 pixels exceed Qt's default start distance of 10, so that the gesture counts as a
        // drag and not as the click that opens the account.
        Mouse(zoho, QEvent::MouseMove, zoho->mapToGlobal(QPoint(10, 40)), Qt::NoButton, Qt::LeftButton);
    };
    grab();
    Mouse(zoho, QEvent::MouseMove, listPoint(60), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(w.DragInProgress);
    // The order holds registry indexes and changes during the drag, before any release: zoho-c (3)
    // now stands before slack-b, gmail-a and the calendar.
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{3, 2, 0, 1}));
    EXPECT_EQ(zoho->y(), 142);
    EXPECT_EQ(pages.AccountRows[2]->y(), 142 + 64);
    EXPECT_LT(w.ServiceButtons[3]->y(), w.ServiceButtons[2]->y());
    // Further down, between the second and the third row.
    Mouse(zoho, QEvent::MouseMove, listPoint(142 + 64 * 2 + 10), Qt::NoButton, Qt::LeftButton);
    // The point is at y 280, just inside the third place, which starts at 270, so the row settles
    // there. That is between gmail-a and its linked calendar: a linked account need not directly
    // follow its parent.
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{2, 0, 3, 1}));
    Mouse(zoho, QEvent::MouseButtonRelease, listPoint(142 + 64 * 2 + 10), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(w.DragInProgress);
    EXPECT_TRUE(Contains(h.readPrefs(), "order=slack-b,gmail-a,zoho-c,google-calendar-b"));
    EXPECT_EQ(zoho->y(), 142 + 64 * 2);

    // Escape puts the order back and writes nothing.
    grab();
    Mouse(zoho, QEvent::MouseMove, listPoint(60), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{3, 2, 0, 1}));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(zoho, &escape);
    // Escape returns to the order at the start of this drag, the one saved above, and not to the
    // order the window opened with.
    EXPECT_EQ(w.ServiceOrder, (TServiceOrder{2, 0, 3, 1}));
    EXPECT_EQ(zoho->y(), 142 + 64 * 2);
    // The button is still down after Escape. Its release above the first row must not count as a
    // drop, or zoho-c would be first again.
    Mouse(zoho, QEvent::MouseButtonRelease, listPoint(60), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(Contains(h.readPrefs(), "order=slack-b,gmail-a,zoho-c,google-calendar-b"));

    // A sidebar button is not taken by the list.
    EXPECT_FALSE(pages.AccountDragOver(w.AccountsList->widget(), QPoint(100, 60), w.ServiceButtons[2], false));
}

// Follows one running account through pause and wake, then pauses one that never ran. The settings
// page has to stay active throughout, although service pages and views change behind it.
TEST(AccountPagesWindow, TheHibernatedBoxPausesAndWakesWithoutLeavingTheSettings)
{
    WindowHarness h;
    h.writePrefs(Accounts);
    TContainerForm& w = OpenShown(h);
    h.tick();
    // The first tick starts the view. A pause asks only a started view to close, so without this
    // the close count below would mean nothing.
    ASSERT_TRUE(h.view(2).started);
    ShowList(w);
    QCheckBox* box = w.AccountPages->HibernateChecks[2];
    box->click();
    EXPECT_TRUE(w.Hibernated[2]);
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-b]\nname=Team chat\nhibernated=1"));
    EXPECT_EQ(h.view(2).closeCalls, 1);
    EXPECT_FALSE(w.ServiceButtons[2]->isVisible());
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);

    box->click();  // wake
    EXPECT_FALSE(w.Hibernated[2]);
    EXPECT_TRUE(Contains(h.readPrefs(), "hibernated=0"));
    EXPECT_TRUE(w.ServiceButtons[2]->isVisible());
    // No tick has run since the pause, so the old view still counts as closing and the page shows
    // a waiting text until it can be replaced.
    EXPECT_EQ(w.Hibernation->HibernateLabels[2]->text(), "Waking this service\u2026");
    // The tick sees the close completed, puts a new view in place of the closed one and starts
    // it; the settings stay in front.
    h.tick();
    EXPECT_FALSE(w.HibernateClosing[2]);
    // Taken from the window because h.view(2) still refers to the first, closed view, as the next
    // check shows.
    FakeServiceView& fresh = *static_cast<FakeServiceView*>(w.Views[2].get());
    EXPECT_NE(&fresh, &h.view(2));
    EXPECT_TRUE(fresh.started);
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);

    // An inactive account (its browser never started) is paused without a close.
    QCheckBox* gmail = w.AccountPages->HibernateChecks[0];
    gmail->click();
    EXPECT_TRUE(w.Hibernated[0]);
    EXPECT_EQ(h.view(0).closeCalls, 0);
    EXPECT_FALSE(w.HibernateClosing[0]);
    // isVisibleTo() asks whether the screen would show if its page did. isVisible() would be false
    // here, since the settings are in front.
    EXPECT_TRUE(w.Hibernation->HibernateScreens[0]->isVisibleTo(w.ServicePages[0]));
}

// Unlike AccountList, this fixture runs one tick, so the views of active accounts are started
// before a page is opened.
class AccountPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.writePrefs(Accounts);
        w = &OpenShown(h);
        h.tick();
    }
    // Opens the page from the account's row in the list.
    TAccountPages& Open(int index)
    {
        // Each call goes through the list again, so a test can move from one account to another.
        // The boxes then belong to the account opened last.
        ShowList(*w);
        w->AccountPages->AccountRows[static_cast<std::size_t>(index)]->click();
        return *w->AccountPages;
    }
    WindowHarness h;
    TContainerForm* w = nullptr;
};

TEST_F(AccountPage, ShowsTheAccountsSettingsInItsBoxes)
{
    TAccountPages& page = Open(2);
    EXPECT_EQ(page.SelectedAccount, 2);
    EXPECT_EQ(w->Pages->ActivePage(), w->SettingsPage);
    EXPECT_TRUE(w->SettingsButton->isChecked());
    EXPECT_TRUE(w->AccountPanel->isVisible());
    EXPECT_FALSE(w->AccountsPanel->isVisible());
    EXPECT_EQ(page.AccountHeading->text(), "Team chat");
    EXPECT_EQ(page.AccountNameEdit->text(), "Team chat");
    // slack-b has only a name stored, so these four checks show the defaults: a switch without a
    // key is on.
    EXPECT_TRUE(page.ActiveCheck->isChecked());
    EXPECT_TRUE(page.NotificationsCheck->isChecked());
    EXPECT_TRUE(page.AudioCheck->isChecked());
    EXPECT_TRUE(page.UnreadCheck->isChecked());
    QWidget* details = w->AccountDetails->widget();
    for (const char* heading : {"Configuration", "General", "Notifications and audio"}) {
        QLabel* label = Child<QLabel>(details, heading);
        ASSERT_TRUE(label) << heading;
        EXPECT_TRUE(label->isVisible()) << heading;
    }
    EXPECT_TRUE(page.UnreadCheck->isVisible());
    // The offset within the page is 44 across and 460 down, whatever the scroll position.
    EXPECT_EQ(InWindow(*w, page.UnreadCheck).topLeft() - InWindow(*w, details).topLeft(), QPoint(26 + 18, 345 + 115));
    // Nothing was written by building the page.
    EXPECT_FALSE(Contains(h.readPrefs(), "mute_notifications"));

    // "Back to Accounts" returns to the list.
    Child<QPushButton>(details, "Back to Accounts")->click();
    EXPECT_TRUE(w->AccountsPanel->isVisible());
    EXPECT_FALSE(w->AccountPanel->isVisible());
}

// The name field takes the settings colours of the mode: its text stays readable on the dark
// page too.
TEST_F(AccountPage, TheNameFieldIsInTheColoursOfTheMode)
{
    // The page is opened again after each change of mode, and dark comes first so that the way
    // back to light is covered too. Text and base are checked as a pair because either alone could
    // leave the name unreadable.
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        w->ThemeCheck->setChecked(dark);
        const QPalette palette = Open(2).AccountNameEdit->palette();
        EXPECT_EQ(palette.color(QPalette::Text), dark ? QColor(255, 255, 255) : QColor(30, 43, 59));
        EXPECT_EQ(palette.color(QPalette::Base), dark ? QColor(12, 25, 42) : QColor(242, 239, 231));
    }
}

// Clicks each switch and checks the stored key together with its effect on the view, the menu or
// the sidebar button. Two switches are then turned back on.
TEST_F(AccountPage, EachSwitchWritesItsKeyAndReachesTheViewAndButton)
{
    TAccountPages& page = Open(2);
    FakeServiceView& view = h.view(2);

    page.NotificationsCheck->click();
    // This key has the opposite sense of its box: notifications off is stored as
    // mute_notifications=1. The audio and unread keys follow their boxes.
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-b]\nname=Team chat\nmute_notifications=1"));
    EXPECT_EQ(view.muted, 1);
    QMenu* menu = w->ServiceMenus->Menus[2];
    auto item = [&](const char* caption) {
        for (QAction* a : menu->actions())
            if (a->text() == caption)
                return a;
        // The cast gives both returns the type QAction*, which the deduced return type of the
        // lambda requires.
        return static_cast<QAction*>(nullptr);
    };
    EXPECT_TRUE(item("Mute Notifications")->isChecked());

    page.AudioCheck->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "audio=0"));
    EXPECT_FALSE(view.audio);

    page.UnreadCheck->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "show_unread=0"));
    EXPECT_FALSE(w->ServiceButtons[2]->ShowUnreadCount);
    EXPECT_FALSE(item("Show Unread Indicator")->isChecked());

    page.ActiveCheck->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "active=0"));
    // Only at the next start.
    EXPECT_TRUE(w->AccountActiveAtStartup[2]);

    page.NotificationsCheck->click();
    page.AudioCheck->click();
    // The keys stand in the order of their first clicks. Clicking notifications and audio again
    // changed their values in place and added no second line.
    EXPECT_TRUE(Contains(h.readPrefs(), "[slack-b]\nname=Team chat\nmute_notifications=0\naudio=1\nshow_unread=0\nactive=0"))
        << h.readPrefs();
    EXPECT_EQ(view.muted, 0);
    EXPECT_TRUE(view.audio);
    EXPECT_TRUE(h.dialogs.shown.empty());
}

// Both halves of the rule are tested: a linked account cannot be on while its parent is off, and a
// parent cannot go off while a linked account is on.
TEST_F(AccountPage, TheActiveSwitchKeepsLinkedServicesConsistent)
{
    // The parent gmail-a is stored inactive: its linked calendar cannot be switched back on.
    TAccountPages& page = Open(1);
    page.ActiveCheck->click();  // off: allowed
    EXPECT_TRUE(Contains(h.readPrefs(), "[google-calendar-b]\nactive=0"));
    page.ActiveCheck->click();  // on again: refused
    EXPECT_EQ(h.dialogs.shown.back(), "Activate the parent account first.");
    // A click toggles the box before any handler runs, so a refusal has to set it back as well as
    // leave the key alone.
    EXPECT_FALSE(page.ActiveCheck->isChecked());
    EXPECT_TRUE(Contains(h.readPrefs(), "[google-calendar-b]\nactive=0"));

    // With the parent on again, the calendar may follow; then the parent cannot go off.
    Open(0).ActiveCheck->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "[gmail-a]\nactive=1"));
    // What counts is the parent's setting as it is now: gmail-a was inactive when the window
    // opened, yet no restart is needed.
    Open(1).ActiveCheck->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "[google-calendar-b]\nactive=1"));
    // The earlier refusal is already in the list, so the count is taken first to prove that this
    // click adds exactly one message.
    const std::size_t shown = h.dialogs.shown.size();
    TAccountPages& parent = Open(0);
    parent.ActiveCheck->click();
    ASSERT_EQ(h.dialogs.shown.size(), shown + 1);
    EXPECT_EQ(h.dialogs.shown.back(), "Deactivate linked services first.");
    EXPECT_TRUE(parent.ActiveCheck->isChecked());
    EXPECT_TRUE(Contains(h.readPrefs(), "[gmail-a]\nactive=1"));
}

// Saves once by calling the method and once through the button, then looks at each place that
// shows the name.
TEST_F(AccountPage, SavingANameTrimsItAndRefusesBlanks)
{
    TAccountPages& page = Open(3);
    page.AccountNameEdit->setText("   ");
    page.SaveAccountName();
    EXPECT_EQ(h.dialogs.shown.back(), "Please enter a service name.");
    // The stored accounts have no section of this name, only "[service-zoho-c]", so its absence
    // proves that the refused name wrote nothing.
    EXPECT_FALSE(Contains(h.readPrefs(), "[zoho-c]"));

    page.AccountNameEdit->setText("  Work <b>mail</b>  ");
    Child<QPushButton>(w->AccountDetails->widget(), "Save name")->click();
    // The line break right after the name shows that the trailing blanks are gone, as the equals
    // sign before it does for the leading ones.
    EXPECT_TRUE(Contains(h.readPrefs(), "[zoho-c]\nname=Work <b>mail</b>\n"));
    EXPECT_EQ(page.AccountHeading->text(), "Work <b>mail</b>");
    // A QLabel left at its default would take the tags for markup and show bold text instead of
    // the name as typed.
    EXPECT_EQ(page.AccountHeading->textFormat(), Qt::PlainText);
    EXPECT_EQ(page.AccountNameEdit->text(), "Work <b>mail</b>");
    EXPECT_EQ(w->ServiceButtons[3]->toolTip(), "Work <b>mail</b>");
    EXPECT_EQ(h.view(3).name, "Work <b>mail</b>");
    w->ShowSettingsSection(2);
    EXPECT_EQ(w->AccountPages->AccountRows[3]->text(), "Work <b>mail</b>");
}

// An account switched off has no running view to show, so its sidebar button leads to the page
// where it can be switched on.
TEST_F(AccountPage, AnInactiveAccountsButtonOpensItsPage)
{
    w->ServiceButtons[0]->click();
    EXPECT_EQ(w->Pages->ActivePage(), w->SettingsPage);
    EXPECT_TRUE(w->AccountPanel->isVisible());
    EXPECT_EQ(w->AccountPages->SelectedAccount, 0);
    // The heading is the bare name; "(inactive)" is added only to the caption in the list.
    EXPECT_EQ(w->AccountPages->AccountHeading->text(), "Gmail");
    EXPECT_FALSE(w->AccountPages->ActiveCheck->isChecked());
    EXPECT_FALSE(h.view(0).started);
}

}  // namespace
