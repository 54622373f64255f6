/*
 * Signs in to Google and stores the calendars the user picks. StartConnection obtains the client
 * secret, creates the session in FWorker, starts it, opens the browser at its address and starts
 * the timer. ConnectionFinished then reads the session's results, and StoreSelection asks for the
 * choice and registers it. FWorker has to outlive that step, since the account, calendars and
 * refresh token are read straight from it; it is released before the dialog closes or shows a
 * failure.
 */
#include "uGoogleCalendarAddDialog.h"

#include "uGoogleCalendarSelectionDialog.h"
#include "uGoogleClientCredentials.h"
#include "uRemoteAccountSelection.h"
#include "uSecretText.h"
#include "uSystemBrowser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString StartFailurePrefix = QStringLiteral("Could not start Google sign-in: ");
const QString AddFailurePrefix = QStringLiteral("Could not add Google calendars: ");

} // namespace

TGoogleAddSettings DefaultGoogleAddSettings()
{
    TGoogleAddSettings settings;
    // The struct leaves OpenBrowser empty, and calling an empty std::function throws. Settings
    // built by hand must therefore fill it in as well.
    settings.OpenBrowser = &OpenSystemBrowser;
    return settings;
}

TGoogleAddDialog::TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store)
    : TGoogleAddDialog(AOwner, Store, DefaultGoogleAddSettings())
{
}

TGoogleAddDialog::TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TGoogleAddSettings Settings)
    : TSignInDialog(AOwner), FStore(Store), FSettings(std::move(Settings))
{
    BuildForm({QStringLiteral("Add Google calendars"), QSize(510, 200),
               QStringLiteral("Sign in with Google in your browser to connect your calendars to ComboCalendar."),
               QRect(20, 16, 470, 45), QRect(20, 65, 470, 65), QRect(286, 150, 104, 30), QRect(400, 150, 90, 30),
               StartFailurePrefix});
}

// A thread still running (the dialog went with its owner) is told to stop and waited for.
TGoogleAddDialog::~TGoogleAddDialog() = default;

// Tries the stored secret, then the expected credentials file under the home folder, then a file
// the user picks. The chooser runs a nested event loop before FWorker exists. Errors leave as
// exceptions, which StartConnection turns into its status text; an empty result stands for a
// cancelled choice.
std::string TGoogleAddDialog::ClientSecret()
{
    const std::string& clientId = FSettings.ClientId;
    // Without a client id of the build there is nothing a credentials file could be for.
    if (clientId.empty())
        throw ELumivaneError("A Google desktop client ID and loopback port are required.");
    std::string secret = FindStoredGoogleClientSecret(clientId);
    if (!secret.empty())
        return secret;
    const std::string home = FSettings.HomeFolder.empty() ? FromQ(QDir::homePath()) : FSettings.HomeFolder;
    std::string file = GoogleCredentialsFileCandidate(home, clientId);
    if (!QFileInfo::exists(ToQ(file))) {
        QFileDialog chooser(this, QStringLiteral("Choose Google Desktop app credentials"), ToQ(home),
                            QStringLiteral("Google credentials (*.json);;All files (*)"));
        chooser.setFileMode(QFileDialog::ExistingFile);
        chooser.setAcceptMode(QFileDialog::AcceptOpen);
        if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
            return {};
        file = FromQ(chooser.selectedFiles().front());
    }
    secret = ReadGoogleClientSecret(file, clientId);
    // Saved only after the file has been read without an exception, so a file that cannot be used
    // stores nothing.
    SaveGoogleClientSecret(secret, clientId);
    return secret;
}

void TGoogleAddDialog::StartConnection()
{
    if (FWorker)
        return;
    try {
        TSecretText secret(ClientSecret());
        if (secret.Text().empty())
            return; // the user cancelled the choice of the file
        FWorker = std::make_unique<TGoogleOAuthSession>(FSettings.ClientId, secret.Text(), FSettings.SignIn);
        secret.Clear();
        // The session is started before the browser opens, so the thread is already under way when
        // the redirect comes back. If opening the browser throws, the catch below releases the
        // session that was just started.
        FWorker->Start();
        FSettings.OpenBrowser(FWorker->AuthorizationURL);
        FConnect->setEnabled(false);
        FStatus->setText(QStringLiteral("Waiting for Google sign-in in your browser..."));
        FTimer->start();
    } catch (const std::exception& e) {
        FStatus->setText(StartFailurePrefix + ToQ(e.what()));
        ReleaseWorker();
    }
}

// Needs a session in FWorker. An error from the session is rethrown here so that it takes the same
// path as a failure while storing: release the session, then show the prefixed text and leave the
// dialog open.
void TGoogleAddDialog::ConnectionFinished()
{
    bool stored = false;
    try {
        if (!FWorker->ErrorMessage.empty())
            throw ELumivaneError(FWorker->ErrorMessage);
        stored = StoreSelection();
    } catch (const std::exception& e) {
        ReleaseWorker();
        FStatus->setText(AddFailurePrefix + ToQ(e.what()));
        return;
    }
    ReleaseWorker();
    if (stored)
        accept();
    else
        QDialog::reject();
}

bool TGoogleAddDialog::StoreSelection()
{
    TRemoteAccountSelection plan = PlanGoogleAccountSelection(FStore, FWorker->AccountEmail, FWorker->Calendars);
    TGoogleCalendarSelectionDialog chooser(this, plan.Names, plan.Selected);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    std::vector<bool> chosen;
    // One flag per name, in the list's order: with three calendars and only the second unchecked,
    // chosen is true, false, true. The plan is applied by position, so the order must not change
    // in between.
    for (size_t i = 0; i < plan.Names.size(); ++i)
        chosen.push_back(chooser.IsSelected(static_cast<int>(i)));
    ApplyRemoteAccountSelection(FStore, plan, FWorker->AccountEmail, FWorker->RefreshToken, chosen);
    return true;
}

bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store)
{
    TGoogleAddDialog dialog(AOwner, Store);
    return dialog.exec() == QDialog::Accepted;
}
