// The Microsoft add dialog (offscreen) against the fake identity platform and Graph, with a
// scripted browser that consents, a real calendar store and the real test keyring
// (with-keyring.sh): the calendars chosen in the selection dialog are registered and the
// refresh token stored; an account connected again keeps its id and its calendars' names and
// visibility; failures leave the dialog open and store nothing.
#include "KeyringItems.h"
#include "MicrosoftFake.h"
#include "ScriptedBrowser.h"
#include "TestSupport.h"
#include "uCalDAVCredentials.h"
#include "uGoogleCalendarSelectionDialog.h"
#include "uLumivaneError.h"
#include "uMicrosoftCalendarAddDialog.h"
#include "uUserErrors.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "QtTestApplication.h"

using connectorpeers::TFakeMicrosoft;
using connectorpeers::TScriptedBrowser;
using keyringitems::CalendarCredentialTargets;
using nlohmann::json;

namespace {

// A calendar with `canEdit` false is the one the selection dialog labels "(read-only)".
json Calendar(const std::string& id, const std::string& name, bool canEdit = true)
{
    return {{"id", id}, {"name", name}, {"canEdit", canEdit}};
}

// Describes two accounts with the same user id that differ in tenant, so a test can check that the
// id alone does not identify an account. `consent` applies to the work account; the personal one
// carries no such entry.
json Config(const std::string& consent = "grant")
{
    const json work = {{"tenant", "organizations"},
                       {"consent", consent},
                       {"user", {{"id", "work-user"}}},
                       {"calendars", json::array({Calendar("AAMkCal", "Calendar"), Calendar("AAMkHol", "Holidays", false)})}};
    // The same Graph user as a personal account.
    const json home = {{"tenant", "consumers"}, {"user", {{"id", "work-user"}}},
                       {"calendars", json::array({Calendar("AAMkHome", "Family")})}};
    // The work account must stay first, as a later test adds a calendar to it by index 0.
    return {{"accounts", json::array({work, home})}};
}

std::string Status(const TMicrosoftAddDialog& dialog)
{
    return FromQ(dialog.FStatus->text());
}

// Runs `action` on the selection dialog of `owner` once it is shown.
void WhenSelectionShown(QWidget* owner, std::function<void(TGoogleCalendarSelectionDialog*)> action)
{
    // The selection dialog appears at some point during the sign-in, so a timer polls for it. As a
    // child of `owner` the timer also goes away with it when no selection is ever shown, as after
    // a denied consent.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, owner, action] {
        // Finds the selection dialog only as a descendant of `owner`, so the add dialog has to be
        // its parent. Until it exists and is visible, the tick does nothing and the next one tries
        // again.
        auto* selection = owner->findChild<TGoogleCalendarSelectionDialog*>();
        if (!selection || !selection->isVisible())
            return;
        // Stopped before the action so that a further tick cannot run it twice, and deleted later
        // because this code is running in the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(selection);
    });
    timer->start(10);
}

// Every test has its own fake and store, but the keyring is shared, so the fixture notes its
// calendar entries at the start and treats whatever is added after that as the test's own.
// Dialog() and SignIn() drive an attempt; the tests then compare the store, NewTargets() and
// LastIssued(), the token the fake gave out last.
class MicrosoftAddDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = std::make_unique<TFakeMicrosoft>(Config());
        store = std::make_unique<TComboCalendarStore>(dir.file("combo-calendar.sqlite3"));
        // Must be taken before any sign-in, since both the checks for stored tokens and the
        // cleanup depend on the difference from it.
        before = CalendarCredentialTargets();
    }
    void TearDown() override
    {
        // A target is the prefix followed by the account id, and the deletion takes the id alone.
        // Going by the keyring instead of the store also removes a token whose calendars were
        // never registered.
        for (const std::string& target : NewTargets())
            DeleteCalendarPassword(target.substr(std::string(CalendarCredentialTargetPrefix).size()));
    }

    // A shown dialog signing in at the fake; `open` is what its browser does with the address.
    std::unique_ptr<TMicrosoftAddDialog> Dialog(bool work, std::function<void(const std::string&)> open = {})
    {
        // Without a browser of its own, a test gets the scripted one. The lambda refers to the
        // fixture, so the dialog must not outlive it.
        if (!open)
            open = [this](const std::string& url) { browser.Open(url); };
        TMicrosoftAddSettings settings{{fake->Connection(), {}}, std::move(open)};
        // `work` selects the kind of account: true leads to calendar ids starting with "mswork-",
        // false to "mspersonal-".
        auto dialog = std::make_unique<TMicrosoftAddDialog>(nullptr, *store, work, std::move(settings));
        dialog->show();
        return dialog;
    }
    // Signs in and answers the selection with `choose`; true when the dialog closed.
    bool SignIn(TMicrosoftAddDialog& dialog, std::function<void(TGoogleCalendarSelectionDialog*)> choose)
    {
        // Armed before the click, so the answer is ready whenever the selection opens.
        WhenSelectionShown(&dialog, std::move(choose));
        dialog.FConnect->click();
        // The wait ends when the dialog closes and also when a failed attempt has left it idle
        // with FConnect enabled. A true return therefore does not mean success; the tests go on to
        // check result(), visibility or the status text.
        return testsupport::WaitForEvents([&] { return !dialog.isVisible() || (!dialog.Connecting() && dialog.FConnect->isEnabled()); },
                                          120000);
    }
    std::vector<std::string> NewTargets()
    {
        std::vector<std::string> now = CalendarCredentialTargets(), added;
        // set_difference needs both lists in sorted order, so CalendarCredentialTargets() has to
        // return them that way.
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(added));
        return added;
    }
    // The newest token is at the end of the list. If a sign-in is given more than one, the stored
    // value has to be the last.
    std::string LastIssued() const { return fake->State().at("issued_refresh").back(); }
    TComboCalendarInfo Info(const std::string& id)
    {
        for (const auto& info : store->Calendars())
            if (info.Id == id)
                return info;
        // An unknown id gives a default record instead of an error, so a wrong id shows up as a
        // failed comparison of its fields.
        return {};
    }

    std::unique_ptr<TFakeMicrosoft> fake;
    testsupport::TempDir dir;
    std::unique_ptr<TComboCalendarStore> store;
    std::vector<std::string> before;
    TScriptedBrowser browser;
};

TEST_F(MicrosoftAddDialog, Form)
{
    auto dialog = Dialog(true);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Microsoft calendars"));
    EXPECT_EQ(dialog->size(), QSize(510, 200));
    // The status area ends at 20 + 470 = 490, level with the right edge of FCancel, and at 65 + 65
    // = 130, which leaves 20 above the buttons.
    EXPECT_EQ(dialog->FStatus->geometry(), QRect(20, 65, 470, 65));
    EXPECT_EQ(dialog->FConnect->text(), QStringLiteral("Sign in"));
    EXPECT_EQ(dialog->FConnect->geometry(), QRect(286, 150, 104, 30));
    EXPECT_EQ(dialog->FCancel->geometry(), QRect(400, 150, 90, 30));
    bool intro = false;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // The introduction has no member of its own, so it is searched for among the labels; |=
        // keeps a match once one is found.
        intro |= label->text() ==
                 QStringLiteral("Sign in with Microsoft in your browser to connect your calendars to ComboCalendar.");
    }
    EXPECT_TRUE(intro);
    // The timer has no work before a sign-in starts; a start that fails must leave it stopped as
    // well.
    EXPECT_FALSE(dialog->FTimer->isActive());
}

TEST_F(MicrosoftAddDialog, RegistersTheChosenCalendarsAndStoresTheToken)
{
    auto dialog = Dialog(true);
    std::vector<std::string> shown;
    QString caption;
    ASSERT_TRUE(SignIn(*dialog, [&](TGoogleCalendarSelectionDialog* s) {
        caption = s->windowTitle();
        for (int i = 0; i < s->FList->count(); ++i)
            shown.push_back(FromQ(s->FList->item(i)->text()));
        // Item 1 is the read-only calendar. Unchecking it affects visibility and not registration,
        // so two rows are still expected below.
        s->FList->item(1)->setCheckState(Qt::Unchecked);
        s->FContinue->click();
    }));
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << Status(*dialog);
    EXPECT_EQ(caption, QStringLiteral("Choose Microsoft calendars"));
    EXPECT_EQ(shown, (std::vector<std::string>{"Calendar", "Holidays (read-only)"}));

    const TRemoteCalendars remote = store->RemoteCalendars();
    ASSERT_EQ(remote.size(), 2u);
    for (const TRemoteCalendar& r : remote) {
        EXPECT_TRUE(r.Id.starts_with("mswork-"));
        EXPECT_EQ(r.Username, "work-user");
        EXPECT_EQ(r.AccountId, remote[0].AccountId);
        // Only the calendar left checked may be visible; comparing with the URL states both cases
        // in one line, without relying on the order of the rows.
        EXPECT_EQ(Info(r.Id).Visible, r.URL == "AAMkCal") << r.URL;
    }
    // Two calendars but one new keyring entry: the token is stored per account.
    EXPECT_EQ(NewTargets(), std::vector<std::string>{keyringitems::Target(remote[0].AccountId)});
    EXPECT_EQ(LoadCalendarPassword(remote[0].AccountId), LastIssued());
    EXPECT_FALSE(dialog->Connecting());
}

TEST_F(MicrosoftAddDialog, ConnectingAgainReusesTheAccountOfItsKind)
{
    auto first = Dialog(true);
    ASSERT_TRUE(SignIn(*first, [](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); }));
    const TRemoteCalendars registered = store->RemoteCalendars();
    ASSERT_EQ(registered.size(), 2u);
    const std::string account = registered[0].AccountId;
    // Picks the row by its URL because the order in which the store returns the two is not
    // assumed.
    const std::string calendarId = registered[0].URL == "AAMkCal" ? registered[0].Id : registered[1].Id;
    // A changed name and a hidden state differ from what Graph would supply, so they show whether
    // the second sign-in overwrites local choices.
    store->SetCalendarName(calendarId, "Work calendar");
    store->SetCalendarVisible(calendarId, false);
    const std::string firstToken = LoadCalendarPassword(account);

    // The account got a calendar meanwhile.
    json accounts = fake->State().at("config").at("accounts");
    // Index 0 is the work account from Config(). The edited list is then sent back whole to the
    // running fake.
    accounts[0]["calendars"].push_back(Calendar("AAMkNew", "Projects"));
    fake->Control("set", {{"accounts", accounts}});

    auto again = Dialog(true);
    std::vector<std::string> names;
    std::vector<bool> checked;
    ASSERT_TRUE(SignIn(*again, [&](TGoogleCalendarSelectionDialog* s) {
        for (int i = 0; i < s->FList->count(); ++i) {
            names.push_back(FromQ(s->FList->item(i)->text()));
            checked.push_back(s->IsSelected(i));
        }
        s->FContinue->click();
    }));
    EXPECT_EQ(again->result(), QDialog::Accepted) << Status(*again);
    EXPECT_EQ(names, (std::vector<std::string>{"Work calendar", "Holidays (read-only)", "Projects"}));
    // The hidden calendar starts unchecked, the other known one keeps its check, and the new one
    // starts checked.
    EXPECT_EQ(checked, (std::vector<bool>{false, true, true}));
    const TRemoteCalendars now = store->RemoteCalendars();
    ASSERT_EQ(now.size(), 3u);
    for (const TRemoteCalendar& r : now)
        EXPECT_EQ(r.AccountId, account);
    EXPECT_EQ(Info(calendarId).Name, "Work calendar");
    // Comparing with the first token shows that the entry was replaced, and the next check that it
    // holds the latest one.
    EXPECT_NE(LoadCalendarPassword(account), firstToken);
    EXPECT_EQ(LoadCalendarPassword(account), LastIssued());

    // The same Graph user signed in as a personal account is another account.
    auto personal = Dialog(false);
    ASSERT_TRUE(SignIn(*personal, [](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); }));
    EXPECT_EQ(personal->result(), QDialog::Accepted) << Status(*personal);
    std::vector<std::string> accounts2;
    for (const TRemoteCalendar& r : store->RemoteCalendars())
        if (r.Id.starts_with("mspersonal-"))
            accounts2.push_back(r.AccountId);
    // The personal account has a single calendar, so one id is expected here.
    ASSERT_EQ(accounts2.size(), 1u);
    EXPECT_NE(accounts2[0], account);
    // One entry for each of the two accounts, although four calendars are registered by now.
    EXPECT_EQ(NewTargets().size(), 2u);
}

TEST_F(MicrosoftAddDialog, FailuresKeepTheDialogOpenAndStoreNothing)
{
    // Declining the selection stores nothing and closes the dialog.
    auto declined = Dialog(true);
    // Consent was granted and the calendars were read; the attempt is given up only at the
    // selection, so this covers a cancellation after the sign-in.
    ASSERT_TRUE(SignIn(*declined, [](TGoogleCalendarSelectionDialog* s) { s->FCancel->click(); }));
    EXPECT_EQ(declined->result(), QDialog::Rejected);
    EXPECT_TRUE(store->RemoteCalendars().empty());
    EXPECT_TRUE(NewTargets().empty());

    // Denied consent: the three sentences in the status line; a new sign-in may start.
    fake->Control("set", {{"accounts", Config("deny").at("accounts")}});
    auto denied = Dialog(true);
    // The selection is not reached here, so its answer goes unused and SignIn() returns because
    // the dialog is idle again.
    ASSERT_TRUE(SignIn(*denied, [](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); }));
    EXPECT_TRUE(denied->isVisible());
    EXPECT_EQ(Status(*denied),
              "Could not add Microsoft calendars: Microsoft sign-in failed: Microsoft sign-in was cancelled or denied.");
    EXPECT_TRUE(denied->FConnect->isEnabled());
    EXPECT_TRUE(denied->FCancel->isEnabled());
    EXPECT_TRUE(NewTargets().empty());
    // With no sign-in running, FCancel closes the dialog within the click, so no events need to be
    // processed before the next check.
    denied->FCancel->click();
    EXPECT_FALSE(denied->isVisible());

    // An account connected again whose token went missing fails with the keyring's sentence.
    fake->Control("set", {{"accounts", Config().at("accounts")}});
    auto first = Dialog(true);
    ASSERT_TRUE(SignIn(*first, [](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); }));
    const std::string account = store->RemoteCalendars().at(0).AccountId;
    // Leaves the calendars registered while their token is gone, so the next sign-in matches an
    // existing account that has no keyring entry.
    DeleteCalendarPassword(account);
    auto again = Dialog(true);
    ASSERT_TRUE(SignIn(*again, [](TGoogleCalendarSelectionDialog* s) { s->FContinue->click(); }));
    EXPECT_EQ(Status(*again),
              "Could not add Microsoft calendars: The calendar password was not found in the Secret Service keyring.");
    // The failed attempt must not have written its new token under the old account id either.
    EXPECT_TRUE(keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(account)).empty());
}

TEST_F(MicrosoftAddDialog, StartFailuresLeaveItIdle)
{
    // The browser is opened within the click, so the failure is already in the status line when
    // click() returns and no waiting is needed.
    auto noBrowser = Dialog(true, [](const std::string&) { throw ELumivaneError("Unable to open the system browser."); });
    noBrowser->FConnect->click();
    EXPECT_EQ(Status(*noBrowser), "Could not start Microsoft sign-in: Unable to open the system browser.");
    EXPECT_FALSE(noBrowser->Connecting());
    EXPECT_TRUE(noBrowser->FConnect->isEnabled());
    EXPECT_FALSE(noBrowser->FTimer->isActive());

    TMicrosoftAddSettings settings{{fake->Connection(), {}}, [](const std::string&) {}};
    // Everything else in the settings is usable, which leaves the empty client id as the reason
    // for the message.
    settings.Session.Connection.ClientId.clear();
    TMicrosoftAddDialog unregistered(nullptr, *store, true, settings);
    unregistered.show();
    unregistered.FConnect->click();
    EXPECT_EQ(Status(unregistered), "Could not start Microsoft sign-in: Microsoft sign-in is not set up in this build of Lumivane.");
    EXPECT_FALSE(unregistered.Connecting());
}

TEST_F(MicrosoftAddDialog, ClosingDuringTheSignInWaitsForTheThread)
{
    for (const bool escape : {false, true}) {
        // Declared before the dialog whose browser callback writes to it by reference, so it is
        // destroyed after the dialog.
        std::string opened;
        auto dialog = Dialog(true, [&](const std::string& url) { opened = url; }); // nobody signs in
        dialog->FConnect->click();
        ASSERT_TRUE(dialog->Connecting());
        EXPECT_EQ(Status(*dialog), "Waiting for Microsoft sign-in in your browser...");
        EXPECT_FALSE(dialog->FConnect->isEnabled());
        // Shows that the address had been handed to the browser before the cancellation, so a
        // sign-in that is really under way gets interrupted.
        EXPECT_FALSE(opened.empty());
        if (escape)
            dialog->reject();
        else
            dialog->close();
        // Neither reject() nor close() may hide the dialog while the thread runs; both ask it to
        // stop, and the dialog goes once that has happened.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(Status(*dialog), "Cancelling sign-in...");
        EXPECT_FALSE(dialog->FCancel->isEnabled());
        ASSERT_TRUE(testsupport::WaitForEvents([&] { return !dialog->isVisible(); }, 60000));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->Connecting());
    }
    // Checked after both rounds, so neither way of cancelling may have left a token behind.
    EXPECT_TRUE(NewTargets().empty());
}

} // namespace
