// The CalDAV add dialog (offscreen) against a real Radicale with two calendars, the scripted
// HTTPS fake for a slow server, and the real test keyring (with-keyring.sh).
#include "ConnectorPeers.h"
#include "KeyringItems.h"
#include "QtTestApplication.h"
#include "TestSupport.h"
#include "uCalDAVAddDialog.h"
#include "uCalDAVCredentials.h"
#include "uUserErrors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

using connectorpeers::MethodRoute;
using connectorpeers::TestTransport;
using keyringitems::CalendarCredentialTargets;

namespace {

// Widgets need a QApplication. An environment is set up before the first suite and torn down after
// the last, so one application serves all tests and is gone before main returns.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = testsupport::MakeTestApplication("connectors_ui_tests"); }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QApplication> app_;
};
// Initialising this constant performs the registration before main runs the tests. GoogleTest
// takes ownership of the environment, so nothing here deletes it; the variable only gives the call
// a place at namespace scope.
const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Shared by the tests against the real server and those against the slow fake, whose 401 leads to
// the same sentence. In the dialog it appears after "Could not add calendar: ".
const char* const WrongPassword = "The calendar server did not accept the username or password.";

// No component set is announced. The display name matters because it becomes the name of the
// registered calendar; it is inserted without escaping, so it must be plain text.
std::string MakeCalendarBody(const std::string& name)
{
    return R"(<?xml version="1.0" encoding="utf-8"?><c:mkcalendar xmlns:d="DAV:" xmlns:c="urn:ietf:params:xml:ns:caldav"><d:set><d:prop><d:displayname>)" +
           name + "</d:displayname></d:prop></d:set></c:mkcalendar>";
}

// Connecting threads still alive (they belong to the application until they free themselves).
int LiveConnectionThreads()
{
    return static_cast<int>(qApp->findChildren<TConnectionThread*>().size());
}

// A server that answers the first discovery request with 401 after `seconds`.
std::unique_ptr<connectorpeers::TFakeHTTPS> SlowServer(double seconds)
{
    nlohmann::json routes = nlohmann::json::array();
    auto slow = MethodRoute("PROPFIND", "/", 401);
    slow["stall"] = seconds;
    routes.push_back(slow);
    return std::make_unique<connectorpeers::TFakeHTTPS>(routes);
}

// "Connect" on a generic dialog for `url`.
void StartConnection(TAddDialog& dialog, const std::string& url)
{
    // Only the generic dialog has a URL field; for the other providers this pointer is null, so
    // the helper must not be used with them.
    dialog.FURL->setText(ToQ(url));
    dialog.FUsername->setText(QStringLiteral("alice"));
    dialog.FPassword->setText(QStringLiteral("pw"));
    dialog.FConnect->click();
}

// Keeps the event loop running, without which the dialog would not learn that its thread is done.
// Gives false after 60 seconds. A successful dialog is closed by then but not destroyed, so its
// fields can still be read.
bool WaitUntilIdle(TAddDialog& dialog)
{
    return testsupport::WaitForEvents([&] { return !dialog.Connecting(); }, 60000);
}

// The server and its two calendars are shared and never changed by a test. The store and its
// folder are new for each test, and the store is declared after the folder so that it is destroyed
// first, before its database file goes. The keyring persists, so tests that succeed in connecting
// delete the password they caused to be stored.
class CalDAVAddDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        radicale = new connectorpeers::TRadicale;
        TCalDAVClient alice(radicale->URL("/"), "alice", "alicepw", false, TestTransport());
        for (const auto& [path, name] : {std::pair<std::string, std::string>{"/alice/work/", "Work"},
                                         std::pair<std::string, std::string>{"/alice/family/", "Family"}}) {
            int32_t status = 0;
            alice.Request("MKCALENDAR", radicale->URL(path), MakeCalendarBody(name), "", status);
            ASSERT_EQ(status, 201) << path;
        }
    }
    static void TearDownTestSuite() { delete radicale; }

    void SetUp() override
    {
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
        // Taken before the test acts, so entries left by anything else do not count as new.
        before = CalendarCredentialTargets();
    }

    // A dialog for `provider` whose fixed server (and the only trusted CA) is the test's.
    std::unique_ptr<TAddDialog> Dialog(TCalendarProvider provider, const std::string& server)
    {
        // Starts from the provider's real settings and replaces only the server and the transport.
        // The generic dialog has no fixed server, so the argument is ignored there and the test
        // types the address instead.
        TCalDAVAddSettings settings = DefaultCalDAVAddSettings(provider);
        if (provider != cpGeneric)
            settings.Addresses.ServerURL = server;
        settings.Transport = TestTransport();
        auto dialog = std::make_unique<TAddDialog>(nullptr, *store, provider, settings);
        // Shown without exec, so control returns at once and the test can click and inspect; the
        // later visibility checks depend on it having been shown.
        dialog->show();
        return dialog;
    }

    // The new keyring items since the test began.
    std::vector<std::string> NewTargets()
    {
        std::vector<std::string> now = CalendarCredentialTargets(), added;
        // std::set_difference works on sorted ranges, so this relies on CalendarCredentialTargets
        // returning its list in order.
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added;
    }

    static connectorpeers::TRadicale* radicale;
    testsupport::TempDir dir;
    std::unique_ptr<TComboCalendarStore> store;
    std::vector<std::string> before;
};
connectorpeers::TRadicale* CalDAVAddDialog::radicale = nullptr;

TEST_F(CalDAVAddDialog, FormPerProvider)
{
    // One row per provider. Only the generic form has a URL field, which pushes the fields below
    // it down by 63 pixels: 39 + 63 = 102. The other forms show a guide in its stead.
    struct Case {
        TCalendarProvider provider;
        const char* caption;
        int usernameTop;
        bool guide;
    };
    for (const Case& c : {Case{cpZoho, "Add Zoho calendar", 39, true}, Case{cpFastmail, "Add Fastmail calendar", 39, true},
                          Case{cpGeneric, "Add CalDAV calendar", 102, false}, Case{cpICloud, "Add iCloud calendar", 39, true}}) {
        SCOPED_TRACE(c.caption);
        // No connection is started here, and the .invalid domain never resolves, so the address
        // only fills the setting.
        auto dialog = Dialog(c.provider, "https://unused.invalid/");
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(dialog->size(), QSize(500, 340));
        EXPECT_EQ(dialog->FURL != nullptr, c.provider == cpGeneric);
        EXPECT_EQ(dialog->FUsername->geometry(), QRect(20, c.usernameTop, 460, 28));
        // The password field sits one row of 63 pixels under the user name, at 102 for the fixed
        // providers and at 165 for the generic form.
        EXPECT_EQ(dialog->FPassword->geometry(), QRect(20, c.usernameTop + 63, 460, 28));
        EXPECT_EQ(dialog->FPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(dialog->FGuide != nullptr, c.guide);
        EXPECT_EQ(dialog->FConnect->geometry(), QRect(290, 295, 90, 30));
        EXPECT_EQ(dialog->FCancel->geometry(), QRect(390, 295, 90, 30));
        const auto labels = dialog->findChildren<QLabel*>();
        // Labels must not interpret markup: a status line can contain text that came from a
        // server, and with automatic detection it could be rendered as rich text.
        for (QLabel* label : labels)
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << FromQ(label->text());
    }
}

TEST_F(CalDAVAddDialog, IncompleteInputStartsNothing)
{
    auto generic = Dialog(cpGeneric, "");
    // Blanks alone count as no input, so the check has to trim before it tests for emptiness. The
    // generic form names the URL in its message; the others, having no such field, ask only for
    // the two values they show.
    generic->FURL->setText(QStringLiteral("   "));
    generic->FUsername->setText(QStringLiteral("alice"));
    generic->FPassword->setText(QStringLiteral("pw"));
    generic->FConnect->click();
    EXPECT_FALSE(generic->Connecting());
    EXPECT_EQ(generic->FStatus->text(), QStringLiteral("Enter the server URL, username and password."));

    auto zoho = Dialog(cpZoho, radicale->URL("/"));
    zoho->FUsername->setText(QStringLiteral("  "));
    zoho->FPassword->setText(QStringLiteral("pw"));
    zoho->FConnect->click();
    EXPECT_FALSE(zoho->Connecting());
    EXPECT_EQ(zoho->FStatus->text(), QStringLiteral("Enter your username and app-specific password."));
    // Both dialogs share the store, so one check covers them.
    EXPECT_TRUE(store->RemoteCalendars().empty());
}

// The generic dialog discovers both calendars, probes them, stores the password, registers
// them and closes with "OK" after its summary; the window's loop ran all the while.
TEST_F(CalDAVAddDialog, GenericServerRegistersBothCalendars)
{
    auto dialog = Dialog(cpGeneric, "");
    // The blanks around the address and the user name must be gone from what is registered; the
    // checks on the URLs and on Username below would fail otherwise.
    dialog->FURL->setText(ToQ("  " + radicale->URL("/") + "  "));
    dialog->FUsername->setText(QStringLiteral(" alice "));
    dialog->FPassword->setText(QStringLiteral("alicepw"));
    // Capturing has to begin before the click, because the summary is written while the wait below
    // runs the event loop.
    testsupport::StderrCapture stderrText;
    dialog->FConnect->click();
    // No events are processed between the click and these checks, so they see the waiting state
    // however fast the server is. The disabled Connect button is what prevents a second attempt
    // from starting alongside.
    ASSERT_TRUE(dialog->Connecting());
    EXPECT_EQ(dialog->FStatus->text(), QStringLiteral("Connecting and checking invitation support..."));
    EXPECT_FALSE(dialog->FConnect->isEnabled());
    EXPECT_FALSE(dialog->FCancel->isEnabled());
    EXPECT_FALSE(dialog->FPassword->isEnabled());
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    const std::string shown = stderrText.text();

    EXPECT_EQ(dialog->result(), QDialog::Accepted) << FromQ(dialog->FStatus->text());
    EXPECT_FALSE(dialog->isVisible());
    // The field is emptied once the connection succeeded, so the password does not linger in the
    // closed dialog; after a failure it is kept.
    EXPECT_TRUE(dialog->FPassword->text().isEmpty());
    // Offscreen, the summary box is written to standard error (on one line).
    EXPECT_NE(shown.find("Calendars connected."), std::string::npos) << shown;
    // The escaped bytes are an em dash in UTF-8. The 2 counts the calendars with that outcome, and
    // both have it because the server announces no support for invitations.
    EXPECT_NE(shown.find("2 \xE2\x80\x94 Invitations not advertised"), std::string::npos) << shown;

    const TRemoteCalendars remote = store->RemoteCalendars();
    ASSERT_EQ(remote.size(), 2u);
    std::vector<std::string> urls, names;
    for (const TRemoteCalendar& calendar : remote) {
        urls.push_back(calendar.URL);
        EXPECT_EQ(calendar.Username, "alice");
        EXPECT_EQ(calendar.CalDAVProvider, ckGeneric);
        EXPECT_EQ(calendar.InvitationSupport, isNotAdvertised);
        // Calendars found in one go belong to one account, which is also why a single password
        // entry has to serve both.
        EXPECT_EQ(calendar.AccountId, remote[0].AccountId);
    }
    for (const TComboCalendarInfo& info : store->Calendars())
        names.push_back(info.Name);
    std::sort(urls.begin(), urls.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(urls, (std::vector<std::string>{radicale->URL("/alice/family/"), radicale->URL("/alice/work/")}));
    EXPECT_EQ(names, (std::vector<std::string>{"Family", "Work"}));
    // Exactly one new item for two calendars, stored under their common account id.
    EXPECT_EQ(NewTargets(), std::vector<std::string>{keyringitems::Target(remote[0].AccountId)});
    EXPECT_EQ(LoadCalendarPassword(remote[0].AccountId), "alicepw");
    // Removing the temporary folder takes the store away but not the keyring entry, so it is
    // deleted by hand.
    DeleteCalendarPassword(remote[0].AccountId);
}

// iCloud: the fixed server, probed, no summary box.
TEST_F(CalDAVAddDialog, ICloudIsProbedWithoutSummary)
{
    auto dialog = Dialog(cpICloud, radicale->URL("/"));
    dialog->FUsername->setText(QStringLiteral("alice"));
    dialog->FPassword->setText(QStringLiteral("alicepw"));
    testsupport::StderrCapture stderrText;
    dialog->FConnect->click();
    // The shorter status text does not mention invitations, although they are probed; the value
    // checked on each calendar below is the evidence that the probe ran.
    EXPECT_EQ(dialog->FStatus->text(), QStringLiteral("Connecting..."));
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    // The text is read after the wait, when a summary would already have been written.
    EXPECT_EQ(stderrText.text().find("Calendars connected."), std::string::npos);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const TRemoteCalendars remote = store->RemoteCalendars();
    ASSERT_EQ(remote.size(), 2u);
    for (const TRemoteCalendar& calendar : remote) {
        EXPECT_EQ(calendar.CalDAVProvider, ckICloud);
        EXPECT_EQ(calendar.InvitationSupport, isNotAdvertised);
    }
    DeleteCalendarPassword(remote[0].AccountId);
}

TEST_F(CalDAVAddDialog, WrongPasswordShowsTheClientsSentenceAndRegistersNothing)
{
    auto dialog = Dialog(cpFastmail, radicale->URL("/"));
    dialog->FUsername->setText(QStringLiteral("alice"));
    dialog->FPassword->setText(QStringLiteral("not-alices"));
    dialog->FConnect->click();
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    EXPECT_EQ(FromQ(dialog->FStatus->text()), std::string("Could not add calendar: ") + WrongPassword);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->FConnect->isEnabled());
    EXPECT_TRUE(dialog->FCancel->isEnabled());
    EXPECT_TRUE(dialog->FPassword->isEnabled());
    // What was typed stays after a refusal, so the user can correct it and does not have to start
    // over.
    EXPECT_EQ(dialog->FPassword->text(), QStringLiteral("not-alices"));
    EXPECT_TRUE(store->RemoteCalendars().empty());
    // A failed attempt must leave neither a calendar nor a password behind; an entry without a
    // calendar would never be used or removed.
    EXPECT_TRUE(NewTargets().empty());

    // The same dialog then connects with the right password.
    dialog->FPassword->setText(QStringLiteral("alicepw"));
    // The retry uses the same dialog object, which shows that a failure returned it to a state
    // from which a new thread can start.
    dialog->FConnect->click();
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(store->RemoteCalendars().size(), 2u);
    DeleteCalendarPassword(store->RemoteCalendars()[0].AccountId);
}

// The keyring refuses the password (locked): the status shows its sentence and no calendar is
// registered. A locked keyring stays locked, so this runs in a keyring session of its own.
TEST_F(CalDAVAddDialog, ALockedKeyringRegistersNothing)
{
    // In the ordinary session the test only starts itself again in a separate one and passes on
    // the outcome with its output. The filter string must match the suite and test name exactly,
    // so renaming the test means changing it too.
    if (!testsupport::InOwnKeyringSession()) {
        std::string output;
        EXPECT_TRUE(testsupport::RunTestsInOwnKeyringSession("CalDAVAddDialog.ALockedKeyringRegistersNothing", output))
            << output;
        return;
    }
    // Locked before the dialog is used. The server accepts this password, so saving it is the only
    // step left that can fail.
    keyringitems::LockDefaultKeyring();
    auto dialog = Dialog(cpZoho, radicale->URL("/"));
    dialog->FUsername->setText(QStringLiteral("alice"));
    dialog->FPassword->setText(QStringLiteral("alicepw"));
    dialog->FConnect->click();
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    EXPECT_EQ(FromQ(dialog->FStatus->text()),
              "Could not add calendar: The Secret Service keyring could not save the calendar password: "
              "The default keyring is locked.");
    EXPECT_TRUE(dialog->isVisible());
    // An account whose password could not be saved would be unable to sync, so nothing may be
    // registered for it.
    EXPECT_TRUE(store->RemoteCalendars().empty());
    EXPECT_TRUE(store->Calendars().empty());
}

// A slow server: the dialog refuses Escape, Cancel and the close button while it waits, and
// closes normally afterwards.
TEST_F(CalDAVAddDialog, ClosingIsRefusedWhileConnecting)
{
    // The delay has to outlast the three attempts to close, which follow the click directly; the
    // 401 after it then ends the attempt with a failure, so the dialog is still open for the
    // second half of the test.
    const auto fake = SlowServer(1.5);
    auto dialog = Dialog(cpGeneric, "");
    StartConnection(*dialog, fake->URL("/"));
    ASSERT_TRUE(dialog->Connecting());
    // reject() is the path that Escape takes and close() that of the window's close button. Cancel
    // is disabled while connecting, so its click has no effect.
    dialog->reject();
    dialog->close();
    dialog->FCancel->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(WaitUntilIdle(*dialog));
    EXPECT_EQ(FromQ(dialog->FStatus->text()), std::string("Could not add calendar: ") + WrongPassword);
    EXPECT_TRUE(dialog->isVisible());
    // With the attempt over, the same button closes the dialog, so the refusal was tied to the
    // running connection only.
    dialog->FCancel->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(store->RemoteCalendars().empty());
}

// The dialog goes while its thread still runs (its owner was destroyed): the thread finishes
// on its own, registers nothing and frees itself.
TEST_F(CalDAVAddDialog, ADialogDestroyedWhileConnectingEndsCleanly)
{
    // Declared outside the inner scope so that the server outlives the dialog and the thread still
    // has a peer to wait for.
    const auto fake = SlowServer(1.0);
    // Compared as a difference, since a thread from an earlier test may still be waiting to be
    // freed.
    const int threadsBefore = LiveConnectionThreads();
    {
        auto dialog = Dialog(cpGeneric, "");
        StartConnection(*dialog, fake->URL("/"));
        ASSERT_TRUE(dialog->Connecting());
        // The extra thread is a child of the application and not of the dialog, which is what lets
        // it survive the end of this scope.
        EXPECT_EQ(LiveConnectionThreads(), threadsBefore + 1);
    }
    EXPECT_TRUE(testsupport::WaitForEvents([&] {
        // Deferred deletions are normally carried out when control returns to a running event
        // loop, and a test has no outer loop. Sending them here lets a finished thread object go;
        // otherwise the count might not fall before the wait ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return LiveConnectionThreads() == threadsBefore;
    }, 60000));
    EXPECT_TRUE(store->RemoteCalendars().empty());
    EXPECT_TRUE(NewTargets().empty());
}

} // namespace
