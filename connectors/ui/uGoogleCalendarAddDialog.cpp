#include "uGoogleCalendarAddDialog.h"

#include "uGoogleCalendarSelectionDialog.h"
#include "uGoogleClientCredentials.h"
#include "uRemoteAccountSelection.h"
#include "uSecretText.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int PollIntervalMs = 200;

const QString StartFailurePrefix = QStringLiteral("Could not start Google sign-in: ");
const QString AddFailurePrefix = QStringLiteral("Could not add Google calendars: ");

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& bounds)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(bounds);
    return label;
}

} // namespace

TGoogleAddSettings DefaultGoogleAddSettings()
{
    TGoogleAddSettings settings;
    settings.OpenBrowser = &OpenSystemBrowser;
    return settings;
}

TGoogleAddDialog::TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store)
    : TGoogleAddDialog(AOwner, Store, DefaultGoogleAddSettings())
{
}

TGoogleAddDialog::TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TGoogleAddSettings Settings)
    : QDialog(AOwner), FStore(Store), FSettings(std::move(Settings))
{
    setWindowTitle(QStringLiteral("Add Google calendars"));
    setFont(QFont(QStringLiteral("Lato")));
    setFixedSize(510, 200);

    AddLabel(this, QStringLiteral("Sign in with Google in your browser to connect your calendars to ComboCalendar."),
             QRect(20, 16, 470, 45));
    FStatus = AddLabel(this, QString(), QRect(20, 65, 470, 65));

    FConnect = new QPushButton(QStringLiteral("Sign in"), this);
    FConnect->setGeometry(286, 150, 104, 30);
    FConnect->setDefault(true);
    connect(FConnect, &QPushButton::clicked, this,
            [this] { GuardedCall(this, StartFailurePrefix, [&] { StartConnection(); }); });
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setGeometry(400, 150, 90, 30);
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this,
            [this] { GuardedCall(this, QStringLiteral("Lumivane: "), [&] { CancelConnection(); }); });

    FTimer = new QTimer(this);
    FTimer->setInterval(PollIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { GuardedTick("Google sign-in: ", [&] { CheckConnection(); }); });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A thread still running (the dialog went with its owner) is told to stop and waited for.
TGoogleAddDialog::~TGoogleAddDialog() = default;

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

void TGoogleAddDialog::CancelConnection()
{
    FClosing = true;
    if (!FWorker) {
        QDialog::reject();
        return;
    }
    FWorker->Terminate();
    FStatus->setText(QStringLiteral("Cancelling sign-in..."));
    FCancel->setEnabled(false);
}

void TGoogleAddDialog::CheckConnection()
{
    if (!FWorker || !FWorker->Finished())
        return;
    FTimer->stop();
    if (FClosing) {
        ReleaseWorker();
        QDialog::reject();
        return;
    }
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
    for (size_t i = 0; i < plan.Names.size(); ++i)
        chosen.push_back(chooser.IsSelected(static_cast<int>(i)));
    ApplyRemoteAccountSelection(FStore, plan, FWorker->AccountEmail, FWorker->RefreshToken, chosen);
    return true;
}

void TGoogleAddDialog::ReleaseWorker()
{
    FTimer->stop();
    if (FWorker) {
        FWorker->Terminate();
        FWorker->WaitFor();
        WipeSecret(FWorker->RefreshToken);
        FWorker.reset();
    }
    FConnect->setEnabled(true);
    FCancel->setEnabled(true);
}

void TGoogleAddDialog::reject()
{
    if (FWorker) {
        CancelConnection();
        return;
    }
    QDialog::reject();
}

void TGoogleAddDialog::closeEvent(QCloseEvent* event)
{
    if (FWorker) {
        CancelConnection();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store)
{
    TGoogleAddDialog dialog(AOwner, Store);
    return dialog.exec() == QDialog::Accepted;
}
