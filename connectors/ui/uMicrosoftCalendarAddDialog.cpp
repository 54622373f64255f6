/*
 * Connects a Microsoft account, with the work or personal choice passed both to the session and to
 * the account preparation. StartConnection creates the session, starts it and opens the browser;
 * ConnectionFinished hands over to Register, which asks for the calendars and stores them.
 * Register releases the session itself on success and on cancel, while ConnectionFinished does so
 * when an exception comes out.
 */
#include "uMicrosoftCalendarAddDialog.h"

#include "uGoogleCalendarSelectionDialog.h"
#include "uMicrosoftAddAccount.h"
#include "uSecretText.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {

const QString StartFailurePrefix = QStringLiteral("Could not start Microsoft sign-in: ");
const QString AddFailurePrefix = QStringLiteral("Could not add Microsoft calendars: ");

} // namespace

TMicrosoftAddSettings DefaultMicrosoftAddSettings()
{
    return {TMicrosoftOAuthSession::TOptions{}, [](const std::string& URL) { OpenSystemBrowser(URL); }};
}

TMicrosoftAddDialog::TMicrosoftAddDialog(QWidget* AOwner, TComboCalendarStore& Store, bool WorkAccount)
    : TMicrosoftAddDialog(AOwner, Store, WorkAccount, DefaultMicrosoftAddSettings())
{
}

TMicrosoftAddDialog::TMicrosoftAddDialog(QWidget* AOwner, TComboCalendarStore& Store, bool WorkAccount,
                                         TMicrosoftAddSettings Settings)
    : TSignInDialog(AOwner), FStore(Store), FWorkAccount(WorkAccount), FSettings(std::move(Settings))
{
    BuildForm({QStringLiteral("Add Microsoft calendars"), QSize(510, 200),
               QStringLiteral("Sign in with Microsoft in your browser to connect your calendars to ComboCalendar."),
               QRect(20, 16, 470, 45), QRect(20, 65, 470, 65), QRect(286, 150, 104, 30), QRect(400, 150, 90, 30),
               StartFailurePrefix});
}

// A thread still running (the dialog went with its owner) is stopped and waited for here.
TMicrosoftAddDialog::~TMicrosoftAddDialog() = default;

void TMicrosoftAddDialog::StartConnection()
{
    if (FWorker)
        return;
    try {
        // The constructor may throw before FWorker is assigned, so the catch below must also work
        // with no session present.
        FWorker = std::make_unique<TMicrosoftOAuthSession>(FWorkAccount, FSettings.Session);
        FWorker->Start();
        FSettings.OpenBrowser(FWorker->AuthorizationURL);
        FConnect->setEnabled(false);
        FStatus->setText(QStringLiteral("Waiting for Microsoft sign-in in your browser..."));
        FTimer->start();
    } catch (const std::exception& e) {
        // Idle again: no thread, "Sign in" enabled, no poll.
        ReleaseWorker();
        FStatus->setText(StartFailurePrefix + ToQ(e.what()));
    }
}

void TMicrosoftAddDialog::ConnectionFinished()
{
    try {
        Register();
    } catch (const std::exception& e) {
        ReleaseWorker();
        FStatus->setText(AddFailurePrefix + ToQ(e.what()));
    }
}

// Needs a session in FWorker and reports failures by throwing. The error check comes first because
// the account, calendars and token are results of a sign-in that succeeded.
void TMicrosoftAddDialog::Register()
{
    if (!FWorker->ErrorMessage.empty())
        throw ELumivaneError(FWorker->ErrorMessage);
    const std::string GraphUserId = FWorker->AccountEmail;
    const TMicrosoftAccountChoice Choice =
        PrepareMicrosoftAccount(FStore, FWorkAccount, GraphUserId, FWorker->Calendars);

    TGoogleCalendarSelectionDialog selection(this, Choice.Names, Choice.Selected);
    selection.setWindowTitle(QStringLiteral("Choose Microsoft calendars"));
    // Cancelling stores nothing: the registration call comes after this point. The session is
    // released before the dialog closes.
    if (selection.exec() != QDialog::Accepted) {
        ReleaseWorker();
        QDialog::reject();
        return;
    }
    std::vector<bool> Chosen;
    // Runs over the ids while the rows were made from the names, so both must have the same order.
    // For three ids with the last row unchecked, Chosen is true, true, false.
    for (size_t I = 0; I < Choice.Ids.size(); ++I)
        Chosen.push_back(selection.IsSelected(static_cast<int>(I)));

    // The refresh token is read from the session, so the release has to come after this call. If
    // the call throws, the release is left to ConnectionFinished and the dialog stays open with
    // the message.
    RegisterMicrosoftAccount(FStore, Choice, GraphUserId, FWorker->RefreshToken, Chosen);
    ReleaseWorker();
    accept();
}

bool AddMicrosoftCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store, bool Work)
{
    TMicrosoftAddDialog dialog(AOwner, Store, Work);
    return dialog.exec() == QDialog::Accepted;
}
