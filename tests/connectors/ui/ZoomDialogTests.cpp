// The Zoom connect dialog (offscreen) against the Zoom fake, with a scripted browser that
// consents, and the real test keyring (with-keyring.sh); the settings file in a folder per test.
#include "KeyringItems.h"
#include "QtTestApplication.h"
#include "TestSupport.h"
#include "ZoomFake.h"
#include "uCalDAVCredentials.h"
#include "uLumivaneError.h"
#include "uPaths.h"
#include "uUserErrors.h"
#include "uZoomAddDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using connectorpeers::TScriptedBrowser;
using connectorpeers::TZoomFake;
using connectorpeers::ZoomTestClientId;
using nlohmann::json;

namespace {

// Drives the connect dialog through its own widgets, then checks what it left behind: the status
// sentence, the token in the keyring, the preferences file and the requests the fake received. The
// fixture deletes the stored Zoom token before and after each test and points the configuration at
// a temporary folder. A valid sign-in goes on after the click has returned, so tests click first,
// pump events until the dialog closes or goes idle, and read the keyring and the preferences after
// that.
const char* const OtherClientId = "LvOtherClient_02";

// Gives the secret only when exactly one item matches. Otherwise the count comes back, as in "<0
// items>" or "<2 items>", so a leftover duplicate fails a comparison with a readable text.
std::string StoredToken()
{
    const auto items = keyringitems::FindRaw(CalendarCredentialSchemaName, keyringitems::Target(ZoomCredentialId));
    return items.size() == 1 ? items[0].secret : "<" + std::to_string(items.size()) + " items>";
}

// The refresh token the fake issued last.
std::string IssuedRefreshToken(const TZoomFake& fake)
{
    const auto requests = fake.RequestsTo("/oauth/token");
    // The recorded reply is itself JSON held in a string, hence the second parse. No request at
    // all, or a reply without a refresh token, gives an empty string.
    return requests.empty() ? "" : json::parse(requests.back().at("reply").get<std::string>()).value("refresh_token", "");
}

std::string Status(const TZoomDialog& dialog)
{
    return FromQ(dialog.FStatus->text());
}

class ZoomDialog : public ::testing::Test {
protected:
    // The keyring is shared between tests, unlike the settings folder, so a token left by an
    // earlier run must go first.
    void SetUp() override { DeleteCalendarPassword(ZoomCredentialId); }
    void TearDown() override { DeleteCalendarPassword(ZoomCredentialId); }

    // A shown dialog signing in at `fake`; its browser is `browser`, or one that opens the
    // address but where nobody signs in.
    std::unique_ptr<TZoomDialog> Dialog(const TZoomFake& fake, TScriptedBrowser* browser)
    {
        // The lambda keeps pointers to the fixture and the browser, so both must outlive the
        // dialog. The address is recorded before the browser is asked, so it counts even with a
        // null browser.
        TZoomDialogSettings settings{fake.SignIn(), [this, browser](const std::string& url) {
                                         opened.push_back(url);
                                         if (browser)
                                             browser->Open(url);
                                     }};
        auto dialog = std::make_unique<TZoomDialog>(nullptr, settings);
        // show() returns at once, where exec() would block, so the test itself can type, click and
        // pump events.
        dialog->show();
        return dialog;
    }

    static void SignIn(TZoomDialog& dialog, const std::string& typed)
    {
        dialog.FClient->setText(ToQ(typed));
        // The click runs its handler before it returns. A refusal can therefore be read straight
        // away, while a sign-in that was accepted has only started.
        dialog.FConnect->click();
    }

    static bool WaitClosed(TZoomDialog& dialog)
    {
        return testsupport::WaitForEvents([&] { return !dialog.isVisible(); }, 120000);
    }
    // For outcomes that leave the dialog open, where waiting for it to close would run into the
    // two-minute limit.
    static bool WaitIdle(TZoomDialog& dialog)
    {
        return testsupport::WaitForEvents([&] { return !dialog.Connecting(); }, 120000);
    }

    // Call this before creating the dialog, which shows the saved client ID as soon as it exists.
    void WritePrefs(const std::string& text)
    {
        ASSERT_TRUE(ForceDirectories(ConfigFolder()));
        std::ofstream(ConfigFolder() + "preferences.ini", std::ios::binary) << text;
    }
    // A missing file reads as an empty string, so comparing with "" also holds when nothing was
    // ever written.
    static std::string Prefs()
    {
        std::ifstream in(ConfigFolder() + "preferences.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void ExpectIdle(TZoomDialog& dialog)
    {
        EXPECT_FALSE(dialog.Connecting());
        EXPECT_TRUE(dialog.FClient->isEnabled());
        EXPECT_TRUE(dialog.FConnect->isEnabled());
        EXPECT_TRUE(dialog.FCancel->isEnabled());
    }

    testsupport::TempDir config;
    // Must stay below the folder it takes its path from: members are built in this order and
    // destroyed in reverse.
    testsupport::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().c_str()};
    std::vector<std::string> opened;
};

TEST_F(ZoomDialog, ConnectsAndConnectingAgainReplacesTokenAndClientId)
{
    WritePrefs("[zoom]\nclient_id=OldClient_99\n");
    // The fake has to know both IDs, because the second half of the test signs in with the other
    // one.
    TZoomFake fake(json{{"client_ids", {ZoomTestClientId, OtherClientId}}});
    TScriptedBrowser browser;
    auto dialog = Dialog(fake, &browser);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Connect Zoom"));
    EXPECT_EQ(dialog->size(), QSize(510, 255));
    EXPECT_EQ(dialog->FClient->text(), QStringLiteral("OldClient_99"));
    EXPECT_EQ(dialog->FConnect->text(), QStringLiteral("Sign in"));
    // The buttons sit 10 pixels apart (286 + 104 = 390, then 400), and Cancel ends at 490, 20
    // short of the dialog's width of 510.
    EXPECT_EQ(dialog->FConnect->geometry(), QRect(286, 205, 104, 30));
    EXPECT_EQ(dialog->FCancel->geometry(), QRect(400, 205, 90, 30));

    // The id is trimmed before it is checked and before it is saved.
    SignIn(*dialog, std::string("  ") + ZoomTestClientId + " ");
    EXPECT_EQ(Status(*dialog), "Waiting for Zoom sign-in in your browser...");
    EXPECT_FALSE(dialog->FClient->isEnabled());
    EXPECT_FALSE(dialog->FConnect->isEnabled());
    ASSERT_TRUE(WaitClosed(*dialog)) << Status(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->Connecting());
    ASSERT_EQ(opened.size(), 1u);
    // The closing "&" pins the end of the ID, so trailing blanks that survived trimming would not
    // match.
    EXPECT_NE(opened[0].find(std::string("client_id=") + ZoomTestClientId + "&"), std::string::npos);
    const std::string first = IssuedRefreshToken(fake);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(StoredToken(), first);
    // The whole file is compared, so a leftover OldClient_99 or a second client_id line would
    // fail.
    EXPECT_EQ(Prefs(), std::string("[zoom]\nclient_id=") + ZoomTestClientId + "\nconnected=1\n");

    auto again = Dialog(fake, &browser);
    EXPECT_EQ(again->FClient->text(), QString::fromLatin1(ZoomTestClientId));
    SignIn(*again, OtherClientId);
    ASSERT_TRUE(WaitClosed(*again)) << Status(*again);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    // The fake must issue a different token this time, or the next check could not tell a replaced
    // token from one that was kept.
    EXPECT_NE(IssuedRefreshToken(fake), first);
    EXPECT_EQ(StoredToken(), IssuedRefreshToken(fake));
    EXPECT_EQ(Prefs(), std::string("[zoom]\nclient_id=") + OtherClientId + "\nconnected=1\n");
}

TEST_F(ZoomDialog, RefusesAClientIdOfTheWrongShapeBeforeOpeningTheBrowser)
{
    TZoomFake fake;
    // The first three are refused as not entered: 7 characters, 129 characters, and blanks that
    // trim to nothing. The last two have 9 characters but contain a dot or an inner space, which
    // gives the other sentence.
    const std::pair<std::string, std::string> cases[] = {
        {"Abc_123", "Enter the Zoom public client ID."},
        {std::string(129, 'a'), "Enter the Zoom public client ID."},
        {"   ", "Enter the Zoom public client ID."},
        {"Abc.defgh", "The Zoom public client ID is invalid."},
        {"Abc defgh", "The Zoom public client ID is invalid."},
    };
    // One dialog takes all the cases in turn, so each refusal must also leave it ready for the
    // next attempt.
    auto dialog = Dialog(fake, nullptr);
    for (const auto& [typed, sentence] : cases) {
        SignIn(*dialog, typed);
        EXPECT_EQ(Status(*dialog), "Could not start Zoom sign-in: " + sentence) << typed;
        ExpectIdle(*dialog);
    }
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(fake.Requests().empty());
}

TEST_F(ZoomDialog, DeniedConsentKeepsTheDialogOpenAndStoresNothing)
{
    TZoomFake fake(json{{"consent", "deny"}});
    TScriptedBrowser browser;
    auto dialog = Dialog(fake, &browser);
    SignIn(*dialog, ZoomTestClientId);
    ASSERT_TRUE(WaitIdle(*dialog));
    EXPECT_EQ(Status(*dialog), "Could not connect Zoom: Zoom sign-in failed: Zoom sign-in was cancelled or denied.");
    EXPECT_TRUE(dialog->isVisible());
    ExpectIdle(*dialog);
    EXPECT_EQ(StoredToken(), "<0 items>");
    // The client ID was valid, yet it is not saved either: preferences are written only for a
    // sign-in that succeeds.
    EXPECT_EQ(Prefs(), "");
}

TEST_F(ZoomDialog, BrowserThatCannotOpenLeavesTheDialogIdle)
{
    TZoomFake fake;
    // The opener throws during the click, so the status is checked below without waiting for
    // events.
    TZoomDialogSettings settings{fake.SignIn(), [](const std::string&) {
                                     throw ELumivaneError("Unable to open the system browser.");
                                 }};
    TZoomDialog dialog(nullptr, settings);
    dialog.show();
    SignIn(dialog, ZoomTestClientId);
    EXPECT_EQ(Status(dialog), "Could not start Zoom sign-in: Unable to open the system browser.");
    ExpectIdle(dialog);
}

// While the sign-in waits for the browser, neither Escape nor closing the window closes the
// dialog: both cancel, and it closes once the thread has stopped.
TEST_F(ZoomDialog, EscapeAndClosingTheWindowCancelASignInInProgress)
{
    TZoomFake fake;
    for (const bool escape : {true, false}) {
        // With no browser behind it nobody answers the sign-in, so it is still pending when the
        // test cancels it.
        auto dialog = Dialog(fake, nullptr);
        SignIn(*dialog, ZoomTestClientId);
        ASSERT_TRUE(dialog->Connecting());
        if (escape) {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        } else {
            // close() returns false when the dialog ignores the close event, which is how it stays
            // open until the sign-in has stopped.
            EXPECT_FALSE(dialog->close());
        }
        EXPECT_TRUE(dialog->isVisible()) << escape;
        EXPECT_EQ(Status(*dialog), "Cancelling sign-in...");
        EXPECT_FALSE(dialog->FCancel->isEnabled());
        ASSERT_TRUE(WaitClosed(*dialog));
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_FALSE(dialog->Connecting());
    }
    // One address per round: both sign-ins got as far as the browser, but neither went on to ask
    // for a token.
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(StoredToken(), "<0 items>");
    EXPECT_TRUE(fake.RequestsTo("/oauth/token").empty());

    // Idle, Escape and "Cancel" close at once.
    auto idle = Dialog(fake, nullptr);
    QTest::keyClick(idle.get(), Qt::Key_Escape);
    EXPECT_FALSE(idle->isVisible());
    auto cancelled = Dialog(fake, nullptr);
    cancelled->FCancel->click();
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
}

} // namespace
