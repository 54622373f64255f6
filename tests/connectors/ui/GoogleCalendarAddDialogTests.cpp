// The Google add dialog (offscreen) against the Google fake and the scripted browser, with the
// refresh token and the desktop client secret in the real test keyring (with-keyring.sh): the
// client secret found in the keyring, in Downloads or through the file chooser, the calendar
// choice registered in the store, an account connected again, and every way out of a sign-in.
#include "GoogleFake.h"
#include "KeyringItems.h"
#include "QtTestApplication.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uCalendarIdentifiers.h"
#include "uGoogleCalendarAddDialog.h"
#include "uGoogleCalendarSelectionDialog.h"
#include "uGoogleClientCredentials.h"
#include "uUserErrors.h"

#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

using connectorpeers::GoogleFakeState;
using connectorpeers::TestGoogleClientId;
using connectorpeers::TestGoogleClientSecret;
using connectorpeers::TScriptedBrowser;
using nlohmann::json;
using testsupport::WaitForEvents;
using testsupport::WhenModal;

namespace {

// Serves both as the fake's account name and as the id of that account's own calendar, which is
// why Calendars() can tell the primary entry by comparing against it.
const char* const Alice = "alice@example.com";

json Calendars(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // Starting from an explicit array keeps an empty list of entries as [] in the state; a default
    // json value would stay null.
    json out = json::array();
    for (const auto& [id, name] : entries)
        out.push_back({{"id", id}, {"summary", name}, {"primary", id == Alice}});
    return out;
}

// Each test gets new temporary folders, a new store and a new scripted browser, while the fake
// comes from the base suite and is reached from static methods, so its state has to be set again
// for every test. A typical test prepares the keyring or the Downloads folder, builds a dialog
// with Dialog(), arms OnSelection(), clicks FConnect and then waits in ClosedWith(). What was
// stored is then read back through Registrations() and compared with IssuedToken().
class GoogleAddDialog : public connectorpeers::TGoogleFakeSuite {
protected:
    void SetUp() override
    {
        // Gives the test a known account that consents and has two calendars; tests that need
        // something else call SetGoogle again before they click.
        SetGoogle(Calendars({{Alice, "Alice"}, {"team@example.com", "Team"}}));
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
    }
    void TearDown() override
    {
        // The keyring outlives the test, so a client secret left here would let a later test skip
        // the search for a credentials file. This runs for tests that stored no secret as well.
        DeleteCalendarPassword(ClientCredentialKey(TestGoogleClientId));
        // The account ids are known from the store, so it still has to be open here. Calendars of
        // one account share an id, so the same password can be deleted more than once.
        for (const TRemoteCalendar& r : store->RemoteCalendars())
            DeleteCalendarPassword(r.AccountId);
    }
    // Can be called in the middle of a test to change what the next sign-in meets. With `deny` the
    // fake still knows the account and its calendars, but the consent step is refused.
    static void SetGoogle(const json& calendars, bool deny = false)
    {
        json state = GoogleFakeState({{Alice, {{"calendars", calendars}}}});
        state["consent"] = {{"account", Alice}, {"deny", deny}};
        fake->SetState(state);
    }

    // A dialog that signs in at the fake with the scripted browser (or `open` instead).
    std::unique_ptr<TGoogleAddDialog> Dialog(std::function<void(const std::string&)> open = {})
    {
        TGoogleAddSettings settings;
        // Must be the id under which the tests save the client secret, otherwise the dialog would
        // not find it and would go on to look for a file.
        settings.ClientId = TestGoogleClientId;
        settings.SignIn = fake->SignIn();
        // Points the search for a credentials file at an empty temporary folder, so the outcome
        // does not depend on the Downloads folder of whoever runs the tests.
        settings.HomeFolder = home.path();
        // An empty function counts as false and selects the scripted browser. That lambda holds
        // `this`, so the dialog must be gone before the fixture is.
        settings.OpenBrowser = open ? open : [this](const std::string& url) { browser.Open(url); };
        // There is no parent widget, so the returned pointer is the one owner. The store is passed
        // as an object the fixture keeps, which must outlive the dialog.
        auto dialog = std::make_unique<TGoogleAddDialog>(nullptr, *store, settings);
        dialog->show();
        return dialog;
    }
    // The dialog has closed with `result`.
    static bool ClosedWith(TGoogleAddDialog& dialog, int result)
    {
        // The click on FConnect returns while the sign-in is still running, so events have to be
        // processed until the dialog hides itself. The result is compared only after that; if the
        // wait runs out the answer is false whatever the result holds.
        return WaitForEvents([&] { return !dialog.isVisible(); }, 60000) && dialog.result() == result;
    }
    // The selection dialog's items, each "name:1" when checked, as it opens; then `act` on it.
    void OnSelection(std::vector<std::string>& seen, std::function<void(TGoogleCalendarSelectionDialog&)> act)
    {
        // Arm this before clicking FConnect. `seen` is held by reference and filled later, so it
        // must live until the selection dialog has been answered, whereas `act` is copied into the
        // handler.
        WhenModal<TGoogleCalendarSelectionDialog>([&seen, act](TGoogleCalendarSelectionDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Choose Google calendars"));
            for (int i = 0; i < d->FList->count(); ++i)
                seen.push_back(FromQ(d->FList->item(i)->text()) + (d->IsSelected(i) ? ":1" : ":0"));
            // Runs after the items were recorded, so `seen` holds the checks as the dialog opened
            // with them: a test that unchecks Team here still sees "Team:1". `act` also has to end
            // the dialog, or the sign-in never finishes.
            act(*d);
        });
    }
    // The one refresh token the fake issued since the test set its state.
    static std::string IssuedToken()
    {
        // The tokens are the keys of a JSON object. A failed EXPECT does not stop the function, so
        // the empty case is handled separately instead of asking for the key of a first element
        // that does not exist.
        const json tokens = fake->State()["refresh_tokens"];
        EXPECT_EQ(tokens.size(), 1u);
        return tokens.empty() ? std::string() : tokens.begin().key();
    }
    std::vector<std::string> Registrations()
    {
        std::vector<std::string> out;
        const TComboCalendarInfos infos = store->Calendars();
        for (const TRemoteCalendar& r : store->RemoteCalendars())
            for (const TComboCalendarInfo& info : infos)
                if (info.Id == r.Id)
                    out.push_back(r.URL + " " + info.Name + (info.Visible ? " shown" : " hidden") + " " + r.Username);
        // Makes the comparison independent of the order in which the store returns its rows; as
        // the URL comes first, it decides the order of the expected lines.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Members are destroyed in reverse order, so the store closes its database before the folder
    // that contains the file goes away.
    testsupport::TempDir dir, home;
    std::unique_ptr<TComboCalendarStore> store;
    TScriptedBrowser browser;
};

TEST_F(GoogleAddDialog, ConnectsAnAccountWithTheStoredClientSecret)
{
    // Has to be in the keyring before the click, as that is when the dialog decides where the
    // secret comes from.
    SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
    auto dialog = Dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Google calendars"));
    EXPECT_EQ(dialog->size(), QSize(510, 200));
    // The buttons share one row: 286 + 104 = 390 leaves a gap of 10 before FCancel at 400, which
    // ends at 490, 20 short of the width of 510.
    EXPECT_EQ(dialog->FConnect->geometry(), QRect(286, 150, 104, 30));
    EXPECT_EQ(dialog->FCancel->geometry(), QRect(400, 150, 90, 30));
    // Error texts end up in this label, and plain text keeps any markup in them from being
    // interpreted.
    EXPECT_EQ(dialog->FStatus->textFormat(), Qt::PlainText);

    std::vector<std::string> seen;
    OnSelection(seen, [](TGoogleCalendarSelectionDialog& d) {
        // Item 1 is Team. Unchecking it does not leave the calendar out: it is registered all the
        // same, but hidden, as the Registrations() comparison below expects.
        d.FList->item(1)->setCheckState(Qt::Unchecked);
        d.FContinue->click();
    });
    dialog->FConnect->click();
    // With a stored secret the browser opens at once: no file is looked for.
    EXPECT_EQ(browser.Opened().size(), 1u);
    // These two checks see the state in the middle of the sign-in, because no events have been
    // processed since the click.
    EXPECT_FALSE(dialog->FConnect->isEnabled());
    EXPECT_EQ(dialog->FStatus->text(), QStringLiteral("Waiting for Google sign-in in your browser..."));
    ASSERT_TRUE(ClosedWith(*dialog, QDialog::Accepted)) << FromQ(dialog->FStatus->text());

    EXPECT_EQ(seen, (std::vector<std::string>{"Alice:1", "Team:1"}));
    EXPECT_EQ(Registrations(), (std::vector<std::string>{"alice@example.com Alice shown alice@example.com",
                                                         "team@example.com Team hidden alice@example.com"}));
    const TRemoteCalendars registered = store->RemoteCalendars();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_TRUE(IsBracedGuid(registered[0].AccountId)) << registered[0].AccountId;
    // Both calendars hang on one account id, so a single stored refresh token serves them.
    EXPECT_EQ(registered[1].AccountId, registered[0].AccountId);
    EXPECT_TRUE(registered[0].Id.starts_with("google-{"));
    EXPECT_EQ(LoadCalendarPassword(registered[0].AccountId), IssuedToken());
    EXPECT_EQ(browser.ListenerPages().at(0).Body, "Sign-in received. Return to Lumivane to finish connecting.");
}

TEST_F(GoogleAddDialog, AnAccountConnectedAgainKeepsItsIdsNamesAndVisibility)
{
    const std::string account = "{60061E00-0000-4000-8000-0000000000CC}";
    const std::string known = "google-{60061E00-0000-4000-8000-00000000000A}";
    store->AddRemoteCalendars(account, "Alice@Example.com", {{known, "Mine", Alice, isUnknown, ckLegacy}});
    store->SetCalendarVisible(known, false);
    // A recognisable old value, so that the last check can tell a replaced token from one left
    // alone.
    SaveCalendarPassword(account, "1//old-token");
    SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
    SetGoogle(Calendars({{Alice, "Alice"}, {"team@example.com", "Team"}, {"holidays@example.com", "Holidays"}}));

    auto dialog = Dialog();
    std::vector<std::string> seen;
    OnSelection(seen, [](TGoogleCalendarSelectionDialog& d) { d.FContinue->click(); });
    dialog->FConnect->click();
    ASSERT_TRUE(ClosedWith(*dialog, QDialog::Accepted)) << FromQ(dialog->FStatus->text());

    // The known calendar shows its stored name and visibility; only the other two are new.
    EXPECT_EQ(seen, (std::vector<std::string>{"Mine:0", "Team:1", "Holidays:1"}));
    const TRemoteCalendars registered = store->RemoteCalendars();
    ASSERT_EQ(registered.size(), 3u);
    // The known calendar is offered again in the selection, and must not be added a second time
    // under its old id; with it the total of three is one known and two new.
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(), [&](const TRemoteCalendar& r) { return r.Id == known; }), 1);
    for (const TRemoteCalendar& r : registered)
        EXPECT_EQ(r.AccountId, account);
    EXPECT_EQ(Registrations(), (std::vector<std::string>{"alice@example.com Mine hidden Alice@Example.com",
                                                         "holidays@example.com Holidays shown alice@example.com",
                                                         "team@example.com Team shown alice@example.com"}));
    // The account's token is the new one.
    EXPECT_EQ(LoadCalendarPassword(account), IssuedToken());
}

TEST_F(GoogleAddDialog, ReadsTheCredentialsFileFromDownloadsAndKeepsNothingOfACancelledChoice)
{
    // The folder name is appended without a separator, so home.path() has to end in a slash for
    // this to lie inside it.
    ASSERT_EQ(::mkdir((home.path() + "Downloads").c_str(), 0700), 0);
    // The stream is a temporary that is destroyed at the end of the statement, so the file is
    // written out and closed before the dialog looks for it. The "installed" key is what marks a
    // desktop client here.
    std::ofstream(GoogleCredentialsFileCandidate(home.path(), TestGoogleClientId))
        << json{{"installed", {{"client_id", TestGoogleClientId}, {"client_secret", TestGoogleClientSecret}}}}.dump();
    auto dialog = Dialog();
    std::vector<std::string> seen;
    OnSelection(seen, [](TGoogleCalendarSelectionDialog& d) { d.FCancel->click(); });
    dialog->FConnect->click();
    ASSERT_TRUE(ClosedWith(*dialog, QDialog::Rejected));
    // Two items seen proves that the sign-in itself succeeded and the calendars were fetched
    // before the choice was cancelled.
    EXPECT_EQ(seen.size(), 2u);
    // The secret read from the file is kept for later sign-ins; nothing of the account is.
    EXPECT_EQ(LoadGoogleClientSecret(TestGoogleClientId), TestGoogleClientSecret);
    EXPECT_TRUE(store->RemoteCalendars().empty());
    // Account ids are braced GUIDs, so a brace in a target would mean a stored refresh token. The
    // client secret saved above is in the keyring at this point and has no brace in its target.
    for (const std::string& target : keyringitems::CalendarCredentialTargets())
        EXPECT_EQ(target.find("{"), std::string::npos) << target;
}

TEST_F(GoogleAddDialog, TheFileChooserAndARefusedFile)
{
    auto dialog = Dialog();
    // Without a stored secret or a file in Downloads, the user is asked; cancelling ends quietly.
    QString title;
    // The chooser opens inside the click and blocks it, so the handler that rejects it must be in
    // place first. If it never opened, `title` would stay empty and the check below would fail.
    WhenModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    dialog->FConnect->click();
    EXPECT_EQ(title, QStringLiteral("Choose Google Desktop app credentials"));
    EXPECT_EQ(dialog->FStatus->text(), QString());
    EXPECT_FALSE(dialog->Connecting());
    EXPECT_TRUE(dialog->FConnect->isEnabled());
    EXPECT_TRUE(browser.Opened().empty());

    // A file for a web client is refused and nothing is stored.
    ASSERT_EQ(::mkdir((home.path() + "Downloads").c_str(), 0700), 0);
    // Differs from an accepted file in its top-level key, "web" instead of "installed"; the client
    // id matches, so that cannot be the reason for the refusal.
    std::ofstream(GoogleCredentialsFileCandidate(home.path(), TestGoogleClientId))
        << json{{"web", {{"client_id", TestGoogleClientId}, {"client_secret", "x"}}}}.dump();
    // No chooser handler is armed for this click: the file in Downloads is found, and its refusal
    // must be reported without opening a chooser, which would block the test.
    dialog->FConnect->click();
    EXPECT_EQ(dialog->FStatus->text(),
              QStringLiteral("Could not start Google sign-in: Choose a Google Desktop app credentials JSON file."));
    EXPECT_EQ(FindStoredGoogleClientSecret(TestGoogleClientId), "");
    EXPECT_FALSE(dialog->Connecting());
    EXPECT_TRUE(browser.Opened().empty());
}

TEST_F(GoogleAddDialog, EscapeAndClosingWhileWaitingCancelTheSignIn)
{
    SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "close");
        // Nobody signs in: the thread waits for the browser.
        auto dialog = Dialog([](const std::string&) {});
        dialog->FConnect->click();
        ASSERT_TRUE(dialog->Connecting());
        // Both ways out must lead to the same cancellation, so the checks after this are shared.
        if (escape)
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        else
            dialog->close();
        // Asking to close only starts the cancellation. The dialog stays up until the sign-in
        // thread has ended and closes itself while ClosedWith() processes events.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->FStatus->text(), QStringLiteral("Cancelling sign-in..."));
        EXPECT_FALSE(dialog->FCancel->isEnabled());
        ASSERT_TRUE(ClosedWith(*dialog, QDialog::Rejected));
        EXPECT_FALSE(dialog->Connecting());
    }
    EXPECT_TRUE(store->RemoteCalendars().empty());
}

TEST_F(GoogleAddDialog, FailuresLeaveTheDialogOpenForAnotherAttempt)
{
    SaveGoogleClientSecret(TestGoogleClientSecret, TestGoogleClientId);
    {
        // The exception is thrown inside the click and must be turned into status text there;
        // FConnect being enabled again shows that the dialog recovered.
        auto dialog = Dialog([](const std::string&) { throw ELumivaneError("Unable to open the system browser."); });
        dialog->FConnect->click();
        EXPECT_EQ(dialog->FStatus->text(),
                  QStringLiteral("Could not start Google sign-in: Unable to open the system browser."));
        EXPECT_FALSE(dialog->Connecting());
        EXPECT_TRUE(dialog->FConnect->isEnabled());
    }
    {
        // A build without a Google client id cannot sign in: no file is asked for.
        TGoogleAddSettings settings;
        // The sign-in settings stay at their defaults too, and no chooser handler is armed, so the
        // missing id has to be noticed before any search for a file.
        settings.ClientId.clear();
        settings.HomeFolder = home.path();
        TGoogleAddDialog noClient(nullptr, *store, settings);
        noClient.show();
        noClient.FConnect->click();
        EXPECT_EQ(noClient.FStatus->text(), QStringLiteral("Could not start Google sign-in: A Google desktop client ID "
                                                           "and loopback port are required."));
        EXPECT_FALSE(noClient.Connecting());
    }
    // The refusal arrives through the browser, after the sign-in has started. Hence the wait below
    // is on Connecting() and not on the dialog closing, and the message begins with "Could not
    // add" instead of "Could not start".
    SetGoogle(Calendars({{Alice, "Alice"}}), true);
    auto dialog = Dialog();
    dialog->FConnect->click();
    ASSERT_TRUE(WaitForEvents([&] { return !dialog->Connecting(); }, 60000));
    EXPECT_EQ(dialog->FStatus->text(), QStringLiteral("Could not add Google calendars: Google sign-in failed: "
                                                      "Google sign-in was cancelled or denied."));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->FConnect->isEnabled());
    EXPECT_TRUE(dialog->FCancel->isEnabled());
    EXPECT_TRUE(store->RemoteCalendars().empty());

    // Consent given this time.
    SetGoogle(Calendars({{Alice, "Alice"}}));
    std::vector<std::string> seen;
    OnSelection(seen, [](TGoogleCalendarSelectionDialog& d) { d.FContinue->click(); });
    // The same dialog object is used for the second attempt, so nothing left from the denied one
    // may get in its way.
    dialog->FConnect->click();
    ASSERT_TRUE(ClosedWith(*dialog, QDialog::Accepted)) << FromQ(dialog->FStatus->text());
    EXPECT_EQ(store->RemoteCalendars().size(), 1u);
}

} // namespace
