// The calendar settings section of the main window (offscreen), with the real CalDAV add dialog
// against a real Radicale, the real test keyring (with-keyring.sh) and the real calendar store.
#include "ConnectorPeers.h"
#include "ContainerTestSupport.h"
#include "QtTestApplication.h"
#include "KeyringItems.h"
#include "MicrosoftFake.h"
#include "QtTestApplication.h"
#include "ZoomFake.h"

#include "uCalDAVAddDialog.h"
#include "uCalDAVCredentials.h"
#include "uComboSettingsLayout.h"
#include "uGoogleCalendarAddDialog.h"
#include "uPreferences.h"
#include "uGoogleCalendarSelectionDialog.h"
#include "uMicrosoftCalendarAddDialog.h"
#include "uZoomAddDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>

using connectorpeers::TestTransport;
using keyringitems::CalendarCredentialTargets;
using testsupport::WhenModal;

namespace {

// Runs the calendar settings section inside a whole main window and checks that an action on a
// control reaches the places that must agree: store, preferences file, keyring and widgets. One
// Radicale server with calendars for alice and bob serves the suite, while each test has its own
// window harness and removes the secrets it added. Account dialogs are modal, so their script is
// armed before the click that opens them. Many controls rebuild the list they sit in and the old
// widgets are freed later, so tests flush deletions and then look controls up again. The markup in
// this name shows whether server names are drawn as plain text.
const char* const FamilyName = "<b>Family</b> & Friends";

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The name goes into the XML as it is, so a caller whose name contains markup must escape it
// first.
std::string MakeCalendarBody(const std::string& name)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>)" +
           name + "</d:displayname></d:prop></d:set></c:mkcalendar>";
}

// Works one character at a time, so the "&" of an entity it has just written is not escaped again:
// "<b> &" becomes "&lt;b&gt; &amp;". Quotes are left alone, which is enough for element text but
// not for attribute values.
std::string XmlEscaped(std::string text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Changes the database through a connection of its own, behind the window's back. The window shows
// such a change only after it has read the store again.
void Sql(const std::string& file, const std::string& statement)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

class ComboSettingsWindow : public ::testing::Test {
protected:
    // The server and its calendars are made once for the suite. Tests may connect and remove them
    // locally, but must not change them on the server, since later tests expect the same names.
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        TCalDAVClient alice(radicale->URL("/"), "alice", "alicepw", false, TestTransport());
        for (const auto& [path, name] : {std::pair<std::string, std::string>{"/alice/work/", "Work"},
                                         std::pair<std::string, std::string>{"/alice/family/", FamilyName}}) {
            int32_t status = 0;
            alice.Request("MKCALENDAR", radicale->URL(path), MakeCalendarBody(XmlEscaped(name)), "", status);
            // 201 is HTTP's "Created". Any other status stops the setup here, rather than letting
            // tests fail later over a missing calendar.
            ASSERT_EQ(status, 201) << path;
        }
        // Bob needs a client with his own login, because his calendar must belong to a second
        // account.
        TCalDAVClient bob(radicale->URL("/"), "bob", "bobpw", false, TestTransport());
        int32_t status = 0;
        bob.Request("MKCALENDAR", radicale->URL("/bob/solo/"), MakeCalendarBody("Solo"), "", status);
        ASSERT_EQ(status, 201);
    }
    static void TearDownTestSuite() { delete radicale; }

    void SetUp() override
    {
        // Taken before the test adds anything, so that NewTargets can tell the test's own secrets
        // from those already in the keyring.
        before = CalendarCredentialTargets();
        // The CalDAV card opens the real dialog, pointed at Radicale and trusting its CA; each
        // test says what the person types and whether they then cancel a failure.
        h.accountDialogs.AddCalDAV = [this](QWidget* owner, TComboCalendarStore& store, TCalendarProvider provider) {
            ++dialogsOpened;
            // Starts from the provider's own defaults and replaces just the server address and the
            // transport, so the rest of the dialog behaves as it does for a user.
            TCalDAVAddSettings settings = DefaultCalDAVAddSettings(provider);
            settings.Addresses.ServerURL = radicale->URL("/");
            settings.Transport = TestTransport();
            TAddDialog dialog(owner, store, provider, settings);
            // Armed before exec(), which does not return until the dialog has closed. The script
            // then runs inside the dialog's own event loop.
            WhenModal<TAddDialog>([this](TAddDialog* d) {
                // The dialog may have no address field, so the pointer is tested before use.
                if (d->FURL)
                    d->FURL->setText(ToQ(radicale->URL("/")));
                d->FUsername->setText(ToQ(typedUser));
                d->FPassword->setText(ToQ(typedPassword));
                d->FConnect->click();
                // A failure leaves the dialog open with its status: read it, then cancel.
                auto* poll = new QTimer(d);
                // The timer is a child of the dialog and the dialog is also the context of the
                // connection, so neither can fire after the dialog has gone.
                QObject::connect(poll, &QTimer::timeout, d, [this, d, poll] {
                    // Still connecting means there is nothing to read yet. A hidden dialog has
                    // already succeeded, so dialogStatus stays empty, and tests take an empty
                    // status as success.
                    if (d->Connecting() || !d->isVisible())
                        return;
                    // Stopped before the click on Cancel, so the failure is read and cancelled
                    // once.
                    poll->stop();
                    dialogStatus = FromQ(d->FStatus->text());
                    d->FCancel->click();
                });
                poll->start(10);
            });
            return dialog.exec() == QDialog::Accepted;
        };
    }

    void TearDown() override
    {
        // The targets carry a common prefix, but deletion takes the bare credential ID, so the
        // prefix is cut off. Going through NewTargets also cleans up after a test that stopped
        // halfway.
        for (const std::string& target : NewTargets())
            DeleteCalendarPassword(target.substr(std::string(CalendarCredentialTargetPrefix).size()));
    }

    // The extra text follows directly after "enabled=1", so lines before its first section header
    // still belong to [combo-calendar]. "overlay=0\n[zoom]\nconnected=1\n" therefore sets one
    // calendar value and one Zoom value.
    TContainerForm& OpenEnabled(const std::string& extraPrefs = "")
    {
        h.writePrefs("[combo-calendar]\nenabled=1\n" + extraPrefs);
        return OpenOnTheSection();
    }

    // The window shown with this section open, from the settings as they are.
    TContainerForm& OpenOnTheSection()
    {
        TContainerForm& w = h.open();
        w.resize(1100, 750);
        // The window is really shown, because isVisible() is true only when every ancestor is
        // shown as well.
        w.show();
        w.ShowSettings(nullptr);
        w.ShowSettingsSection(3);
        // Lets pending layout work finish, so that sizes and positions read by the tests are
        // final.
        WindowHarness::flush();
        return w;
    }

    // Adds alice's (or bob's) account through the settings page's CalDAV card.
    void AddAccount(TContainerForm& w, const std::string& user, const std::string& password)
    {
        // Stored in the fixture because the dialog script reads them later, when the dialog opens
        // during the click.
        typedUser = user;
        typedPassword = password;
        // Cleared so that a sentence from an earlier failed attempt is not taken for this one's.
        dialogStatus.clear();
        // CalDAV is the last of the seven cards. The caption check catches a changed order before
        // the wrong dialog is opened.
        TServiceCard* card = w.ComboSettings->ComboProviderCards.at(6);
        ASSERT_EQ(card->text(), QStringLiteral("CalDAV"));
        // Returns only after the modal dialog has closed, so the account is either registered or
        // refused by the next line.
        card->click();
        FlushDeletions();
    }

    static void FlushDeletions()
    {
        WindowHarness::flush();
        // Qt holds deleteLater() back until control returns to a suitable event loop, which a test
        // body does not provide. The deferred deletions are therefore delivered by hand, for all
        // objects, as the null receiver asks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The place of the calendar named `name` in the section's list.
    static int IndexOf(TContainerForm& w, const std::string& name)
    {
        // The position found here also serves for the rows and for the colour, rename, remove and
        // contact vectors, which run parallel to this list. It holds only until the next rebuild,
        // so look it up again after a change.
        const auto& infos = w.ComboSettings->ComboInfos;
        for (std::size_t i = 0; i < infos.size(); ++i)
            if (infos[i].Name == name)
                return static_cast<int>(i);
        ADD_FAILURE() << "no calendar " << name;
        return -1;
    }

    // Goes from the shown name to the calendar's ID and from there to the store's record of the
    // connection. The record is returned by value, so it can still be used after the calendar has
    // been removed.
    static TRemoteCalendar Remote(TContainerForm& w, const std::string& name)
    {
        // If the name is missing, IndexOf gives -1, which turns into a huge unsigned index. at()
        // then throws instead of reading outside the list.
        const std::string id = w.ComboSettings->ComboInfos.at(static_cast<std::size_t>(IndexOf(w, name))).Id;
        for (const TRemoteCalendar& r : w.ComboStore->RemoteCalendars())
            if (r.Id == id)
                return r;
        ADD_FAILURE() << "not connected: " << name;
        return {};
    }

    std::vector<std::string> NewTargets() const
    {
        std::vector<std::string> now = CalendarCredentialTargets(), added;
        // set_difference needs both lists in ascending order. It keeps the targets present now but
        // not in the snapshot.
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added;
    }

    static connectorpeers::TRadicale* radicale;
    WindowHarness h;
    std::vector<std::string> before;
    std::string typedUser = "alice";
    std::string typedPassword = "alicepw";
    // The status sentence of the last failed CalDAV attempt, or empty if the dialog closed without
    // one.
    std::string dialogStatus;
    int dialogsOpened = 0;
};
connectorpeers::TRadicale* ComboSettingsWindow::radicale = nullptr;

TEST_F(ComboSettingsWindow, SectionIsBuiltFromSettingsAndStore)
{
    // The settings differ from the defaults on purpose, so the checks below show that the controls
    // were filled from the file.
    TContainerForm& w = OpenEnabled("overlay=0\ncache_retention_days=90\n[zoom]\nconnected=1\n");
    TComboSettings& s = *w.ComboSettings;
    ASSERT_NE(s.ComboOverlayCheck, nullptr);
    EXPECT_FALSE(s.ComboOverlayCheck->isChecked());
    EXPECT_EQ(s.ComboRetentionChoice->currentText(), QStringLiteral("90 days"));
    EXPECT_EQ(s.ComboRetentionChoice->count(), 6);
    EXPECT_EQ(s.ComboZoomButton->text(), QStringLiteral("Reconnect Zoom"));
    EXPECT_FALSE(s.ComboZoomDisconnect->isHidden());
    EXPECT_EQ(s.ComboZoomStatus->text(), QStringLiteral("Zoom connected; revoke access in Zoom"));
    std::vector<std::string> captions;
    for (TServiceCard* card : s.ComboProviderCards)
        captions.push_back(FromQ(card->text()));
    EXPECT_EQ(captions, (std::vector<std::string>{"Google", "Office 365", "Outlook.com", "Zoho", "Fastmail", "iCloud", "CalDAV"}));
    EXPECT_EQ(s.ComboCalendarsHeading->text(), QString::fromUtf8("Calendars \xE2\x80\x94 select which ones to display"));
    EXPECT_TRUE(s.ComboInfos.empty());

    // Laid out for the scroll box's width.
    const int width = w.ComboOptions->viewport()->width();
    // The expected places come from the layout function with the live viewport width. The test
    // therefore checks that the widgets follow that function, without fixing pixel numbers of its
    // own.
    const TComboOptionsPlaces places = ComboOptionsPlaces(width, 0);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(s.ComboProviderCards[i]->geometry(),
                  QRect(places.Cards[i].Left, places.Cards[i].Top, places.Cards[i].Width, places.Cards[i].Height))
            << i;
    EXPECT_EQ(s.ComboRefreshButton->y(), places.RefreshButtonTop);
    w.resize(700, 750);
    WindowHarness::flush();
    // The places are computed again for the new width, so a section laid out only once, when
    // built, would fail here.
    EXPECT_EQ(s.ComboRefreshButton->y(), ComboOptionsPlaces(w.ComboOptions->viewport()->width(), 0).RefreshButtonTop);

    // No calendar connected: the Calendar page shows its empty state, over the whole page.
    EXPECT_FALSE(w.ComboWelcome->isHidden());
    // isHidden() reads the widget's own flag, so it works while another page is in front.
    // isVisible() can be used only after the Calendar page has been opened below.
    EXPECT_TRUE(w.ComboView->isHidden());
    w.ComboButton->click();
    WindowHarness::flush();
    EXPECT_TRUE(w.ComboWelcome->isVisible());
    EXPECT_EQ(w.ComboWelcome->geometry(), w.ComboPage->rect());
}

// The CalDAV card: the dialog discovers both of alice's calendars, the password goes to the
// keyring, both are listed; server names are shown as the text they are.
TEST_F(ComboSettingsWindow, AddingAnAccountRegistersEveryCalendar)
{
    TContainerForm& w = OpenEnabled();
    // A QPointer turns null when its object is destroyed, which makes the freeing of the old card
    // observable.
    QPointer<TServiceCard> card = w.ComboSettings->ComboProviderCards.at(6);
    AddAccount(w, "alice", "alicepw");
    EXPECT_EQ(dialogsOpened, 1);
    EXPECT_TRUE(dialogStatus.empty()) << dialogStatus;
    EXPECT_TRUE(card.isNull()) << "the old section is freed once the handler has returned";

    TComboSettings& s = *w.ComboSettings;
    ASSERT_EQ(s.ComboInfos.size(), 2u);
    ASSERT_EQ(s.ComboRows.size(), 2u);
    const int family = IndexOf(w, FamilyName);
    const int work = IndexOf(w, "Work");
    // The button text still contains the tags and the ampersand exactly as the server sent them.
    EXPECT_EQ(s.ComboRows[family]->text(), QString::fromUtf8(FamilyName));
    EXPECT_EQ(s.ComboRows[work]->CalendarDetail, QStringLiteral("Invitations not advertised"));
    EXPECT_EQ(s.ComboRows[work]->toolTip(),
              QStringLiteral("Show or hide this calendar\nInvitations not advertised"));
    EXPECT_NE(s.ComboRemoveButtons[work], nullptr);
    // The vector has an entry for every calendar, null where the calendar has no contact switch,
    // as for this plain CalDAV one. Test an entry before using it.
    EXPECT_EQ(s.ComboContactChecks[work], nullptr);
    EXPECT_TRUE(w.ComboSyncPending);
    EXPECT_TRUE(w.AgendaSyncPending);
    const TRemoteCalendar account = Remote(w, "Work");
    EXPECT_EQ(account.URL, radicale->URL("/alice/work/"));
    // Two calendars but a single new secret: the password is kept per account, not per calendar.
    EXPECT_EQ(NewTargets(), std::vector<std::string>{keyringitems::Target(account.AccountId)});
    EXPECT_EQ(LoadCalendarPassword(account.AccountId), "alicepw");

    // Calendars connected: the Calendar page shows the view; the sidebar button opens it.
    EXPECT_TRUE(w.ComboWelcome->isHidden());
    w.ComboButton->click();
    EXPECT_EQ(w.Pages->ActivePage(), w.ComboPage);
    EXPECT_TRUE(w.ComboButton->isChecked());
    EXPECT_EQ(w.ComboButton->actions().at(0)->text(), QStringLiteral("New Event"));
    // "New Event" opens the event editor for a new event.
    QString caption;
    // Must exist before the action is triggered, because the editor is modal and blocks until this
    // script rejects it.
    testsupport::ModalScript editor(QStringLiteral("EventEditor"), {[&](QDialog& d) {
                                        caption = d.windowTitle();
                                        d.reject();
                                    }});
    w.ComboButton->actions().at(0)->trigger();
    // Shows that the editor really opened; without this, a caption left empty would be the only
    // sign.
    EXPECT_EQ(editor.ran(), 1u);
    EXPECT_EQ(caption, QStringLiteral("New Event"));
}

TEST_F(ComboSettingsWindow, AWrongPasswordShowsTheClientsSentenceAndRegistersNothing)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "not-the-password");
    // The poll read this sentence while the dialog was still open, before it pressed Cancel.
    EXPECT_EQ(dialogStatus, "Could not add calendar: The calendar server did not accept the username or password.");
    EXPECT_TRUE(w.ComboStore->RemoteCalendars().empty());
    EXPECT_TRUE(w.ComboSettings->ComboInfos.empty());
    EXPECT_TRUE(NewTargets().empty());
    // A cancelled attempt must not ask for a refresh either, since nothing changed in the store.
    EXPECT_FALSE(w.ComboSyncPending);
}

TEST_F(ComboSettingsWindow, VisibilityColourAndNameChangeTheStore)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    TComboSettings& s = *w.ComboSettings;
    const int work = IndexOf(w, "Work");
    const std::string workId = s.ComboInfos[work].Id;
    // Asks the store afresh on every call, so the checks see what was saved and not what the row
    // happens to draw. An unknown ID gives an empty record.
    auto stored = [&](const std::string& id) {
        for (const TComboCalendarInfo& c : w.ComboStore->Calendars())
            if (c.Id == id)
                return c;
        return TComboCalendarInfo{};
    };

    // A click on the row hides the calendar, another shows it again.
    ASSERT_TRUE(s.ComboRows[work]->CalendarVisible);
    s.ComboRows[work]->click();
    EXPECT_FALSE(stored(workId).Visible);
    // The row is checked apart from the store, because it has to redraw itself as well as save the
    // change.
    EXPECT_FALSE(s.ComboRows[work]->CalendarVisible);
    s.ComboRows[work]->click();
    EXPECT_TRUE(stored(workId).Visible);

    // "Change color": the colour dialog's choice is stored and drawn.
    WhenModal<QColorDialog>([](QColorDialog* d) {
        d->setCurrentColor(QColor(0x12, 0xab, 0x34));
        d->accept();
    });
    s.ComboColorButtons[work]->click();
    FlushDeletions();
    // Each part becomes two lower-case hexadecimal digits: 0x12, 0xab and 0x34 give "#12ab34".
    EXPECT_EQ(stored(workId).Color, "#12ab34");
    // The index is looked up again because choosing a colour rebuilds the list.
    EXPECT_EQ(s.ComboRows[IndexOf(w, "Work")]->CalendarColor, QColor(0x12, 0xab, 0x34));

    // "Rename": the prompt's text is the new name, shown as plain text.
    WhenModal<QInputDialog>([](QInputDialog* d) {
        EXPECT_EQ(d->textValue(), QStringLiteral("Work"));
        // The outer blanks test trimming and the tags test plain display: the stored name loses
        // the blanks but keeps "<i>" and "</i>".
        d->setTextValue(QStringLiteral("  <i>Office</i>  "));
        d->accept();
    });
    s.ComboRenameButtons[IndexOf(w, "Work")]->click();
    FlushDeletions();
    EXPECT_EQ(stored(workId).Name, "<i>Office</i>");
    EXPECT_EQ(s.ComboRows[IndexOf(w, "<i>Office</i>")]->text(), QStringLiteral("<i>Office</i>"));
}

// A colour text that is not a colour (from an older database or another provider) draws the
// row with the default's parts where the text is not hexadecimal.
TEST_F(ComboSettingsWindow, StoredColoursAreValidatedForTheRow)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    // Written straight into the database, since the colour dialog could never produce such a text.
    Sql(h.config() + "combo-calendar.sqlite3", "UPDATE calendars SET color='#zz0000' WHERE name='Work'");
    Sql(h.config() + "combo-calendar.sqlite3", "UPDATE calendars SET color='red;' WHERE name<>'Work'");
    w.RefreshComboSettings();
    TComboSettings& s = *w.ComboSettings;
    // In "#zz0000" only the red pair is unreadable, so red falls back to the default 52 while
    // green and blue keep their 00.
    EXPECT_EQ(s.ComboRows[IndexOf(w, "Work")]->CalendarColor, QColor(52, 0, 0));
    // Nothing in "red;" can be used, so all three parts are the default's: 52, 136, 216.
    EXPECT_EQ(s.ComboRows[IndexOf(w, FamilyName)]->CalendarColor, QColor(52, 136, 216));
}

// Removing one of an account's two calendars keeps its password; removing the last deletes it.
TEST_F(ComboSettingsWindow, RemovingTheLastCalendarRemovesTheSecret)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    // The reference stays usable across rebuilds, because they replace the widgets and lists
    // inside the object and not the object itself. Pointers and indexes taken from it do not last
    // that long.
    TComboSettings& s = *w.ComboSettings;
    // Read now, because once the last calendar has gone there is no record left to take the
    // account ID from.
    const std::string account = Remote(w, "Work").AccountId;

    // "No" changes nothing.
    h.dialogs.confirmAnswers = {false};
    s.ComboRemoveButtons[IndexOf(w, FamilyName)]->click();
    // The question contains the name unescaped, and says that the calendar on the server is left
    // alone.
    EXPECT_EQ(h.dialogs.questions.back(),
              std::string("Remove calendar | Remove \"") + FamilyName +
                  "\" from ComboCalendar? This does not delete it from the calendar server.");
    EXPECT_EQ(w.ComboStore->RemoteCalendars().size(), 2u);

    // Remembered here so that the check below can show that one removal raises the counter by
    // exactly one.
    const int generation = w.TaskGeneration;
    h.dialogs.confirmAnswers = {true};
    QPointer<QPushButton> remove = s.ComboRemoveButtons[IndexOf(w, FamilyName)];
    remove->click();
    // The rebuild has already happened, yet the button must survive it: click() still has to
    // return through the button's own code.
    EXPECT_FALSE(remove.isNull()) << "the clicked button lives until its handler has returned";
    FlushDeletions();
    EXPECT_TRUE(remove.isNull());
    EXPECT_EQ(w.ComboStore->RemoteCalendars().size(), 1u);
    ASSERT_EQ(s.ComboInfos.size(), 1u);
    EXPECT_EQ(s.ComboInfos[0].Name, "Work");
    EXPECT_EQ(w.TaskGeneration, generation + 1);
    EXPECT_TRUE(w.TaskPending);
    EXPECT_TRUE(w.ComboSyncPending);
    // "Work" still signs in with this account, so the password must outlive the first removal.
    EXPECT_EQ(LoadCalendarPassword(account), "alicepw");

    h.dialogs.confirmAnswers = {true};
    s.ComboRemoveButtons[0]->click();
    FlushDeletions();
    EXPECT_TRUE(w.ComboStore->RemoteCalendars().empty());
    // With no calendar left the account has no use for its secret, so no new target may remain in
    // the keyring.
    EXPECT_TRUE(NewTargets().empty());
    EXPECT_FALSE(w.ComboWelcome->isHidden());
}

// Two accounts: removing one account's only calendar leaves the other account's secret.
TEST_F(ComboSettingsWindow, EachAccountKeepsItsOwnSecret)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    AddAccount(w, "bob", "bobpw");
    EXPECT_EQ(dialogsOpened, 2);
    // Two calendars from alice and one from bob.
    ASSERT_EQ(w.ComboSettings->ComboInfos.size(), 3u);
    const std::string alice = Remote(w, "Work").AccountId;
    const std::string bob = Remote(w, "Solo").AccountId;
    EXPECT_NE(alice, bob);
    EXPECT_EQ(NewTargets().size(), 2u);
    h.dialogs.confirmAnswers = {true};
    w.ComboSettings->ComboRemoveButtons[IndexOf(w, "Solo")]->click();
    FlushDeletions();
    // Only alice's target is left. A removal that cleared every calendar secret would break her
    // two calendars.
    EXPECT_EQ(NewTargets(), std::vector<std::string>{keyringitems::Target(alice)});
}

// A removal the store refuses deletes nothing: the calendar stays listed, the secret stays.
TEST_F(ComboSettingsWindow, AFailedRemovalDeletesNothing)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "bob", "bobpw");
    const std::string account = Remote(w, "Solo").AccountId;
    // The trigger aborts every delete from the table, and SQLite hands the text in RAISE back as
    // the error message. That is why the same sentence appears in the dialog text checked below.
    Sql(h.config() + "combo-calendar.sqlite3",
        "CREATE TRIGGER refuse BEFORE DELETE ON remote_calendars BEGIN "
        "SELECT RAISE(ABORT, 'The calendar database is read-only.'); END;");
    h.dialogs.confirmAnswers = {true};
    w.ComboSettings->ComboRemoveButtons[0]->click();
    FlushDeletions();
    EXPECT_EQ(h.dialogs.shown.back(), "Unable to remove the calendar: The calendar database is read-only.");
    EXPECT_EQ(w.ComboStore->RemoteCalendars().size(), 1u);
    EXPECT_EQ(w.ComboSettings->ComboInfos.size(), 1u);
    // The order matters: the secret may go only after the store has let the calendar go. Otherwise
    // bob's calendar would stay listed with no password to sign in with.
    EXPECT_EQ(LoadCalendarPassword(account), "bobpw");
}

// Contact-source switches for Google, Microsoft and Zoho calendars, stored per calendar in
// its provider's section.
TEST_F(ComboSettingsWindow, ContactSourceSwitches)
{
    TContainerForm& w = OpenEnabled();
    const std::string google = "google-{0D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    const std::string microsoft = "mswork-{1D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    // This ID has the general "caldav-" prefix, so the prefix alone does not mark the calendar as
    // Zoho's. Its ckZoho kind and its address are given below.
    const std::string zoho = "caldav-{2D3B2A6F-5C1E-4B8A-9F00-1234567890AB}";
    // Put directly into the store, without a dialog or a password, because the test needs only the
    // rows and their switches.
    w.ComboStore->AddRemoteCalendars("{AAAAAAAA-5C1E-4B8A-9F00-1234567890AB}", "a@example.com",
                                     {{google, "G", "primary", isUnknown, ckLegacy},
                                      {microsoft, "M", "AAMk", isUnknown, ckLegacy},
                                      {zoho, "Z", "https://calendar.zoho.eu/caldav/abc/events/", isUnknown, ckZoho}});
    {
        // The block ends the writer's life before the section is refreshed and reads the
        // preferences again.
        TLumivanePrefs prefs;
        // Switched on in advance for Microsoft only, so one switch starts on and the others start
        // off, with no matching mail account for any of them.
        prefs.WriteBool(OutlookContactsSection, microsoft, true);
    }
    w.RefreshComboSettings();
    TComboSettings& s = *w.ComboSettings;
    QCheckBox* g = s.ComboContactChecks[IndexOf(w, "G")];
    QCheckBox* m = s.ComboContactChecks[IndexOf(w, "M")];
    QCheckBox* z = s.ComboContactChecks[IndexOf(w, "Z")];
    // Entries are null for calendars without a switch, so this must hold before the pointers are
    // used.
    ASSERT_TRUE(g && m && z);
    EXPECT_EQ(g->text(), QStringLiteral("Gmail contacts: sign in to the matching Gmail service"));
    EXPECT_EQ(z->text(), QStringLiteral("Zoho contacts: sign in to the matching Zoho service"));
    // Not available: off and disabled, or on and still enabled so that it can be switched off.
    EXPECT_FALSE(g->isChecked());
    EXPECT_FALSE(g->isEnabled());
    EXPECT_TRUE(m->isChecked());
    EXPECT_TRUE(m->isEnabled());
    m->click();
    EXPECT_TRUE(Contains(h.readPrefs(), "[calendar-outlook-contacts]\n" + microsoft + "=0"));
    s.SyncGmailContactChecks();
    // Off now, and still without a matching account, so the switch can no longer be turned on.
    EXPECT_FALSE(m->isEnabled());

    // A matching signed-in mail view: the switch can be turned on.
    s.ContactMatch = [&](const std::string& id) { return id == zoho ? cmUnique : cmAmbiguous; };
    s.SyncGmailContactChecks();
    EXPECT_EQ(z->text(), QStringLiteral("Use matching Zoho account for contact suggestions"));
    EXPECT_EQ(g->text(), QStringLiteral("Gmail contacts: multiple matching accounts"));
    ASSERT_TRUE(z->isEnabled());
    z->click();
    // Stored in the Zoho section although the ID begins with "caldav-".
    EXPECT_TRUE(Contains(h.readPrefs(), "[calendar-zoho-contacts]\n" + zoho + "=1"));
    EXPECT_TRUE(s.ComboContactChecks[IndexOf(w, "Z")]->isChecked());
}

TEST_F(ComboSettingsWindow, OverlayRetentionAndRefresh)
{
    TContainerForm& w = OpenEnabled();
    TComboSettings& s = *w.ComboSettings;
    s.ComboOverlayCheck->click();
    // The settings say nothing about the overlay, so it starts on and the first click turns it
    // off, in the view, in the window and in the file.
    EXPECT_FALSE(w.ComboView->Overlay());
    EXPECT_FALSE(w.ComboOverlay);
    EXPECT_TRUE(Contains(h.readPrefs(), "overlay=0"));
    // Toggled in the calendar view's own sidebar: the box follows.
    w.ComboView->OverlayToggle()->click();
    EXPECT_TRUE(s.ComboOverlayCheck->isChecked());
    EXPECT_TRUE(Contains(h.readPrefs(), "overlay=1"));

    // The harness supplies the clock, so the time of the next prune can be checked exactly.
    h.now = 50000;
    s.ComboRetentionChoice->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the test emits it to reach the handler.
    emit s.ComboRetentionChoice->activated(3);
    EXPECT_EQ(w.ComboRetentionDays, 90);
    EXPECT_TRUE(Contains(h.readPrefs(), "cache_retention_days=90"));
    // Counted from the moment of the choice: 50000 plus one interval.
    EXPECT_EQ(w.Tick.NextCalendarPruneAt(), 50000u + TSchedulerTick::PruneInterval);

    s.ComboRefreshButton->click();
    EXPECT_TRUE(w.ComboSyncPending);
    EXPECT_TRUE(w.AgendaSyncPending);
    EXPECT_EQ(s.ComboSyncLabel->text(), QStringLiteral("Calendar refresh requested."));
}

TEST_F(ComboSettingsWindow, SwitchingTheCalendarOffAndOn)
{
    TContainerForm& w = OpenEnabled();
    w.ComboButton->click();
    ASSERT_EQ(w.Pages->ActivePage(), w.ComboPage);
    // Only an empty store: the empty state shows and "New Event" opens nothing.
    {
        // An empty script expects no dialog, so an event editor that opened here would be counted
        // as unexpected.
        testsupport::ModalScript editor(QStringLiteral("EventEditor"), {});
        w.ComboButton->actions().at(0)->trigger();
        EXPECT_EQ(editor.unexpected, 0);
    }

    const int generation = w.TaskGeneration;
    w.ComboEnableCheck->click();
    EXPECT_FALSE(w.ComboEnabled);
    EXPECT_TRUE(Contains(h.readPrefs(), "enabled=0"));
    // The Calendar page was in front and its button is now hidden, so the window has to move to a
    // page that still exists for the user.
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);
    EXPECT_TRUE(w.ComboButton->isHidden());
    EXPECT_TRUE(w.ComboOptions->isHidden());
    WindowHarness::flush();
    EXPECT_EQ(w.ComboEnableCheck->mapTo(w.ComboSettingsPanel, QPoint(0, 0)), QPoint(26, 75)) << "the switch stays at the top";
    EXPECT_EQ(w.TaskGeneration, generation + 1);
    // The action outlives the hidden button, so triggering it must not bring the Calendar page
    // back.
    w.ComboButton->actions().at(0)->trigger();
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);

    // Cleared by hand, so that the check below proves that switching on sets it again.
    w.AgendaSyncPending = false;
    w.ComboEnableCheck->click();
    EXPECT_TRUE(w.ComboEnabled);
    EXPECT_TRUE(w.AgendaSyncPending);
    EXPECT_TRUE(Contains(h.readPrefs(), "enabled=1"));
    EXPECT_FALSE(w.ComboButton->isHidden());
    EXPECT_FALSE(w.ComboOptions->isHidden());

    // The empty state's button opens this section.
    w.ComboWelcome->AddButton()->click();
    // The button leads to the settings page, which was not necessarily in front, and its calendar
    // panel must be the one shown.
    EXPECT_EQ(w.Pages->ActivePage(), w.SettingsPage);
    EXPECT_FALSE(w.ComboSettingsPanel->isHidden());
}

// The Google card opens the Google add dialog (cancelled here: nothing is registered).
TEST_F(ComboSettingsWindow, GoogleOpensItsDialog)
{
    TContainerForm& w = OpenEnabled();
    QString caption;
    // The harness's dialog hook is left as it is here, so the card opens the dialog it normally
    // would.
    WhenModal<TGoogleAddDialog>([&](TGoogleAddDialog* d) {
        caption = d->windowTitle();
        d->FCancel->click();
    });
    w.ComboSettings->ComboProviderCards[0]->click();
    // The caption is filled only by the script, so this also proves that the dialog opened.
    EXPECT_EQ(caption, QStringLiteral("Add Google calendars"));
    EXPECT_TRUE(w.ComboStore->RemoteCalendars().empty());
    EXPECT_FALSE(w.ComboSyncPending);
}

// The two Microsoft cards open the real add dialog for their kind of account (at the Microsoft
// fake, a scripted browser consenting); the chosen calendars join the list.
TEST_F(ComboSettingsWindow, MicrosoftCardsConnectWorkAndPersonalAccounts)
{
    // Both accounts offer a calendar with the same ID, so the two must be kept apart by account
    // and not by the calendar's ID alone.
    const nlohmann::json calendar = {{"id", "AAMkCalendar"}, {"name", "Calendar"}, {"canEdit", true}};
    nlohmann::json accounts = nlohmann::json::array();
    accounts.push_back({{"tenant", "organizations"}, {"user", {{"id", "work-user"}}}, {"calendars", {calendar}}});
    accounts.push_back({{"tenant", "consumers"}, {"user", {{"id", "home-user"}}}, {"calendars", {calendar}}});
    connectorpeers::TFakeMicrosoft microsoft(nlohmann::json{{"accounts", accounts}});
    connectorpeers::TScriptedBrowser browser;
    std::vector<bool> kinds;
    h.accountDialogs.AddMicrosoft = [&](QWidget* owner, TComboCalendarStore& store, bool work) {
        // Records which kind of account each card asked for, in click order.
        kinds.push_back(work);
        TMicrosoftAddSettings settings{{microsoft.Connection(), {}}, [&](const std::string& url) { browser.Open(url); }};
        TMicrosoftAddDialog dialog(owner, store, work, settings);
        WhenModal<TMicrosoftAddDialog>([](TMicrosoftAddDialog* d) {
            d->FConnect->click();
            // Armed from inside the first script, because the choice of calendars appears while
            // the add dialog is still in its own exec().
            WhenModal<TGoogleCalendarSelectionDialog>([](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); });
        });
        return dialog.exec() == QDialog::Accepted;
    };
    TContainerForm& w = OpenEnabled();
    ASSERT_EQ(w.ComboSettings->ComboProviderCards[1]->text(), QStringLiteral("Office 365"));
    w.ComboSettings->ComboProviderCards[1]->click();
    FlushDeletions();
    w.ComboSettings->ComboProviderCards[2]->click();
    FlushDeletions();
    EXPECT_EQ(kinds, (std::vector<bool>{true, false}));
    const TRemoteCalendars remote = w.ComboStore->RemoteCalendars();
    ASSERT_EQ(remote.size(), 2u);
    std::vector<std::string> users;
    for (const TRemoteCalendar& r : remote) {
        // The ID's prefix tells the kinds apart: "mswork-" marks a work account, and anything else
        // here counts as personal.
        users.push_back((r.Id.starts_with("mswork-") ? "work:" : "personal:") + r.Username);
        // For Microsoft calendars this field holds the service's calendar ID and not a web
        // address.
        EXPECT_EQ(r.URL, "AAMkCalendar");
        EXPECT_FALSE(LoadCalendarPassword(r.AccountId).empty());
    }
    // Sorted so that the comparison does not depend on the order in which the store lists the
    // calendars.
    std::sort(users.begin(), users.end());
    EXPECT_EQ(users, (std::vector<std::string>{"personal:home-user", "work:work-user"}));
    EXPECT_EQ(w.ComboSettings->ComboInfos.size(), 2u);
    EXPECT_TRUE(w.ComboSyncPending);
}

// Without addresses set for this build the legal links say so instead of opening anything.
TEST_F(ComboSettingsWindow, LegalLinksWithoutAddresses)
{
    TContainerForm& w = OpenEnabled();
    for (const auto& [caption, sentence] :
         {std::pair<QString, std::string>{QStringLiteral("Privacy policy"), "The privacy policy is not available in this build."},
          std::pair<QString, std::string>{QStringLiteral("Terms of service"),
                                          "The terms of service are not available in this build."}}) {
        QLabel* link = nullptr;
        // The labels are found by their caption, so the texts in the table above must match the
        // page exactly.
        for (QLabel* label : w.SettingsPage->findChildren<QLabel*>())
            if (label->text() == caption)
                link = label;
        ASSERT_NE(link, nullptr);
        // A label has no click() to call, so the mouse release is sent to it directly, at a point
        // inside it.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(link, &release);
        // back() on an empty list is undefined, so this has to stop the test first.
        ASSERT_FALSE(h.dialogs.shown.empty());
        EXPECT_EQ(h.dialogs.shown.back(), sentence);
    }
}

// The Zoom control connects through the real connect dialog (at the Zoom fake, a scripted
// browser consenting), and "Remove locally" takes the token out of the keyring again.
TEST_F(ComboSettingsWindow, ConnectingAndRemovingZoom)
{
    connectorpeers::TZoomFake zoom;
    connectorpeers::TScriptedBrowser browser;
    h.accountDialogs.ConnectZoom = [&](QWidget* owner) {
        // The fake and the browser are declared before the window and are captured by reference,
        // so they must live as long as the hook can be called.
        TZoomDialog dialog(owner, TZoomDialogSettings{zoom.SignIn(), [&](const std::string& url) { browser.Open(url); }});
        WhenModal<TZoomDialog>([](TZoomDialog* d) {
            d->FClient->setText(QString::fromLatin1(connectorpeers::ZoomTestClientId));
            d->FConnect->click();
        });
        return dialog.exec() == QDialog::Accepted;
    };
    TContainerForm& w = OpenEnabled();
    ASSERT_EQ(w.ComboSettings->ComboZoomButton->text(), QStringLiteral("Connect Zoom (beta)"));
    w.ComboSettings->ComboZoomButton->click();
    FlushDeletions();
    const auto tokens = zoom.RequestsTo("/oauth/token");
    ASSERT_EQ(tokens.size(), 1u);
    // Taken from the fake's own reply, so the keyring is compared with the token that was really
    // issued and not with a fixed text.
    const std::string issued = nlohmann::json::parse(tokens[0].at("reply").get<std::string>()).at("refresh_token");
    const auto stored = keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target("zoom-oauth"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].secret, issued);
    EXPECT_TRUE(Contains(h.readPrefs(), std::string("[zoom]\nclient_id=") + connectorpeers::ZoomTestClientId +
                                            "\nconnected=1\n"))
        << h.readPrefs();
    // Reached through the window again, because connecting rebuilt the section and replaced the
    // button.
    EXPECT_EQ(w.ComboSettings->ComboZoomButton->text(), QStringLiteral("Reconnect Zoom"));
    EXPECT_EQ(w.ComboSettings->ComboZoomStatus->text(), QStringLiteral("Zoom connected; revoke access in Zoom"));

    w.ComboSettings->ComboZoomDisconnect->click();
    FlushDeletions();
    // "Remove locally" has to clear both places: the token in the keyring here and the connected
    // flag in the file below.
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target("zoom-oauth")).empty());
    EXPECT_TRUE(Contains(h.readPrefs(), "connected=0"));
    EXPECT_EQ(w.ComboSettings->ComboZoomButton->text(), QStringLiteral("Connect Zoom (beta)"));
}

TEST_F(ComboSettingsWindow, RemovingZoomLocally)
{
    // Saved after the fixture took its snapshot, so TearDown would still remove it if the test
    // stopped early. No Zoom fake is set up: removal has to work from the keyring and the
    // preferences alone.
    SaveCalendarPassword("zoom-oauth", "zoom refresh token");
    TContainerForm& w = OpenEnabled("[zoom]\nclient_id=abcdefgh\nconnected=1\n");
    ASSERT_FALSE(w.ComboSettings->ComboZoomDisconnect->isHidden());
    w.ComboSettings->ComboZoomDisconnect->click();
    FlushDeletions();
    EXPECT_TRUE(Contains(h.readPrefs(), "connected=0"));
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target("zoom-oauth")).empty());
    EXPECT_EQ(w.ComboSettings->ComboZoomButton->text(), QStringLiteral("Connect Zoom (beta)"));
    EXPECT_TRUE(w.ComboSettings->ComboZoomDisconnect->isHidden());
}

// Every control that rebuilds the list it sits in, clicked in a row: each handler returns into
// a control that still exists (the sanitizer build checks the memory).
TEST_F(ComboSettingsWindow, RebuildsFromTheirOwnControlsFreeNothingUnderAHandler)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    TComboSettings& s = *w.ComboSettings;
    // Repeated so that the later rounds start from controls which are themselves the product of a
    // rebuild.
    for (int round = 0; round < 3; ++round) {
        QPointer<QPushButton> rename = s.ComboRenameButtons[0];
        // Accepted with the name unchanged, which still rebuilds the list.
        WhenModal<QInputDialog>([](QInputDialog* d) { d->accept(); });
        rename->click();
        ASSERT_FALSE(rename.isNull()) << "freed under its own handler";
        // The replaced button is hidden at once although it still exists, so it does not show
        // through the new list while it waits to be freed.
        EXPECT_FALSE(rename->isVisible());

        // Taken after the rename, so it belongs to the new list and not to the one waiting to be
        // freed.
        QPointer<QPushButton> colour = s.ComboColorButtons[1];
        WhenModal<QColorDialog>([](QColorDialog* d) { d->reject(); });
        colour->click();
        ASSERT_FALSE(colour.isNull()) << "freed under its own handler";

        QPointer<QPushButton> zoom = s.ComboZoomDisconnect;
        // Zoom is not connected here and the button is hidden, but click() works on a hidden
        // button that is enabled, so the handler still runs.
        zoom->click();
        ASSERT_FALSE(zoom.isNull()) << "freed under its own handler";
        // Only now may the old controls go. All three pointers must be null afterwards, or a
        // replaced list would stay in memory.
        FlushDeletions();
        EXPECT_TRUE(rename.isNull());
        EXPECT_TRUE(colour.isNull());
        EXPECT_TRUE(zoom.isNull());
    }
    // A card whose dialog registered calendars rebuilds the section under its own click.
    AddAccount(w, "bob", "bobpw");
    EXPECT_EQ(s.ComboInfos.size(), 3u);
    // One "yes" for each of the three calendars that the loop removes.
    h.dialogs.confirmAnswers = {true, true, true};
    while (!s.ComboRemoveButtons.empty()) {
        // The first entry is fetched anew on every pass, because each removal rebuilds the list
        // and moves the rest up.
        s.ComboRemoveButtons[0]->click();
        FlushDeletions();
    }
    EXPECT_TRUE(NewTargets().empty());
}

// The section rebuilt on a window that shows it (switched on from its own check box, then after
// an account was added): every control of the new section is on screen, not only created.
TEST_F(ComboSettingsWindow, ARebuildOnTheShownPageShowsItsControls)
{
    // Opened without any preferences, so the calendar is off and the click below builds the
    // section on a page already in view.
    TContainerForm& w = OpenOnTheSection();
    w.ComboEnableCheck->click();
    FlushDeletions();
    TComboSettings& s = *w.ComboSettings;
    ASSERT_EQ(s.ComboProviderCards.size(), 7u);
    // Qt keeps a child added to a visible parent hidden until it is shown explicitly. A control
    // that was created but never shown would pass a null check and still fail here.
    for (QWidget* control : std::initializer_list<QWidget*>{s.ComboOverlayCheck, s.ComboRetentionChoice, s.ComboZoomButton,
                                                           s.ComboProvidersHeading, s.ComboRefreshButton,
                                                           s.ComboCalendarsHeading, s.ComboSyncLabel})
        EXPECT_TRUE(control->isVisible()) << FromQ(control->metaObject()->className());
    for (TServiceCard* card : s.ComboProviderCards)
        EXPECT_TRUE(card->isVisible()) << FromQ(card->text());
    // Zoom is not connected, so this button is rightly hidden and is left out of the list above.
    EXPECT_FALSE(s.ComboZoomDisconnect->isVisible());

    // The second rebuild on the shown page, this time with calendar rows and their buttons.
    AddAccount(w, "alice", "alicepw");
    ASSERT_EQ(s.ComboRows.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(s.ComboRows[i]->isVisible()) << i;
        EXPECT_TRUE(s.ComboColorButtons[i]->isVisible()) << i;
        EXPECT_TRUE(s.ComboRenameButtons[i]->isVisible()) << i;
        EXPECT_TRUE(s.ComboRemoveButtons[i]->isVisible()) << i;
    }
    EXPECT_TRUE(s.ComboProviderCards[0]->isVisible());
}

// A rebuild under a row's own button keeps the section where the person had scrolled it.
TEST_F(ComboSettingsWindow, ARebuildKeepsTheScrollPosition)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    QScrollBar* bar = w.ComboOptions->verticalScrollBar();
    // Without something to scroll, the position would be 0 before and after, and the test would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0) << "the section fits without scrolling";
    // The far end is the hardest case: if the content were shorter for a moment during the
    // rebuild, the bar would be forced back.
    bar->setValue(bar->maximum());
    const int scrolled = bar->value();
    WhenModal<QInputDialog>([](QInputDialog* d) {
        d->setTextValue(QStringLiteral("Renamed"));
        d->accept();
    });
    w.ComboSettings->ComboRenameButtons[1]->click();
    FlushDeletions();
    EXPECT_GE(IndexOf(w, "Renamed"), 0);
    // A rename leaves the number of rows as it was, so the position must be exactly the same and
    // not merely close.
    EXPECT_EQ(bar->value(), scrolled);
}

// On a narrow section (the right-hand panel open beside it) the rows keep their smallest width
// and the buttons beside them: the section scrolls sideways to them instead of cutting them off.
TEST_F(ComboSettingsWindow, ANarrowSectionScrollsToTheRowButtons)
{
    TContainerForm& w = OpenEnabled();
    AddAccount(w, "alice", "alicepw");
    w.resize(700, 750);
    WindowHarness::flush();
    TComboSettings& s = *w.ComboSettings;
    const QWidget* content = w.ComboOptions->widget();
    // Makes sure the window is narrow enough for the buttons to lie partly outside the view;
    // otherwise the checks below would hold trivially.
    ASSERT_LT(w.ComboOptions->viewport()->width(), s.ComboRemoveButtons[0]->geometry().right());
    for (std::size_t i = 0; i < 2; ++i) {
        // QRect::right() is the last pixel inside the button, so a greater content width means
        // that the whole button can be reached. A button at 0 with a width of 10 has its right at
        // 9 and needs a content width of 10.
        EXPECT_GT(content->width(), s.ComboRemoveButtons[i]->geometry().right()) << i;
        EXPECT_GT(content->width(), s.ComboRenameButtons[i]->geometry().right()) << i;
    }
    // Wide again: no sideways scrolling.
    w.resize(1100, 750);
    WindowHarness::flush();
    // The content must shrink back to the view. If it kept the wider size from before, a sideways
    // scroll bar would remain.
    EXPECT_EQ(content->width(), w.ComboOptions->viewport()->width());
}

} // namespace
