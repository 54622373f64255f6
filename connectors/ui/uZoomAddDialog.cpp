#include "uZoomAddDialog.h"

#include "uCalDAVCredentials.h"
#include "uIniFile.h"
#include "uPreferences.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QLineEdit>

namespace {

// [zoom] client_id as the user last connected it; empty when there is none or the file cannot
// be read.
QString SavedClientId()
{
    try {
        TLumivanePrefs prefs;
        return ToQ(ReadZoomSettings(prefs).ClientId);
    } catch (const std::exception&) {
        return QString();
    }
}

} // namespace

TZoomDialogSettings DefaultZoomDialogSettings()
{
    return {TZoomSignInService{}, &OpenSystemBrowser};
}

TZoomDialog::TZoomDialog(QWidget* AOwner) : TZoomDialog(AOwner, DefaultZoomDialogSettings()) {}

TZoomDialog::TZoomDialog(QWidget* AOwner, TZoomDialogSettings Settings)
    : TSignInDialog(AOwner), FSettings(std::move(Settings))
{
    BuildForm({QStringLiteral("Connect Zoom"), QSize(510, 255),
               QStringLiteral("Sign in to Zoom in your browser to create meetings from ComboCalendar."),
               QRect(20, 16, 470, 38), QRect(20, 120, 470, 70), QRect(286, 205, 104, 30), QRect(400, 205, 90, 30),
               QStringLiteral("Could not start Zoom sign-in: ")});
    AddLabel(QStringLiteral("Lumivane Zoom public client ID"), QRect(20, 60, 470, 20), false);
    FClient = new QLineEdit(SavedClientId(), this);
    FClient->setGeometry(20, 82, 470, 28);
    // In the order the form is read: the client id before the buttons.
    setTabOrder(FClient, FConnect);
}

// A thread still running (the dialog went with its owner) is told to stop and waited for.
TZoomDialog::~TZoomDialog() = default;

void TZoomDialog::StartConnection()
{
    if (FWorker)
        return;
    try {
        FWorker = std::make_unique<TZoomOAuthSession>(FromQ(FClient->text().trimmed()), FSettings.SignIn);
        FWorker->Start();
        FSettings.OpenBrowser(FWorker->AuthorizationURL);
        FClient->setEnabled(false);
        FConnect->setEnabled(false);
        FStatus->setText(QStringLiteral("Waiting for Zoom sign-in in your browser..."));
        FTimer->start();
    } catch (const std::exception& e) {
        FStatus->setText(QStringLiteral("Could not start Zoom sign-in: ") + ToQ(e.what()));
        ReleaseWorker();
    }
}

void TZoomDialog::ConnectionFinished()
{
    bool connected = false;
    try {
        if (!FWorker->ErrorMessage.empty())
            throw ELumivaneError(FWorker->ErrorMessage);
        // Replaces any earlier Zoom token; it stays stored even if the settings write fails.
        SaveCalendarPassword(ZoomCredentialId, FWorker->RefreshToken);
        TLumivanePrefs prefs;
        TIniBatch batch(prefs);
        prefs.WriteString(ZoomSection, "client_id", FWorker->ClientId());
        prefs.WriteBool(ZoomSection, "connected", true);
        batch.Commit();
        connected = true;
    } catch (const std::exception& e) {
        FStatus->setText(QStringLiteral("Could not connect Zoom: ") + ToQ(e.what()));
    }
    ReleaseWorker();
    if (connected)
        accept();
}

void TZoomDialog::SetInputEnabled(bool Enabled)
{
    FClient->setEnabled(Enabled);
}

bool ConnectZoomAccount(QWidget* AOwner)
{
    TZoomDialog dialog(AOwner);
    return dialog.exec() == QDialog::Accepted;
}
