#include "uZoomAddDialog.h"

#include "uCalDAVAddAccount.h"
#include "uCalDAVCredentials.h"
#include "uIniFile.h"
#include "uPreferences.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int PollIntervalMs = 200;

QLabel* AddLabel(QWidget* parent, const QString& text, const QRect& bounds, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(bounds);
    return label;
}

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
    : QDialog(AOwner), FSettings(std::move(Settings))
{
    setWindowTitle(QStringLiteral("Connect Zoom"));
    setFont(QFont(QStringLiteral("Lato")));
    setFixedSize(510, 255);

    AddLabel(this, QStringLiteral("Sign in to Zoom in your browser to create meetings from ComboCalendar."),
             QRect(20, 16, 470, 38), true);
    AddLabel(this, QStringLiteral("Lumivane Zoom public client ID"), QRect(20, 60, 470, 20), false);
    FClient = new QLineEdit(SavedClientId(), this);
    FClient->setGeometry(20, 82, 470, 28);
    FStatus = AddLabel(this, QString(), QRect(20, 120, 470, 70), true);

    FConnect = new QPushButton(QStringLiteral("Sign in"), this);
    FConnect->setGeometry(286, 205, 104, 30);
    FConnect->setDefault(true);
    connect(FConnect, &QPushButton::clicked, this, [this] {
        GuardedCall(this, QStringLiteral("Could not start Zoom sign-in: "), [&] { StartConnection(); });
    });
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setGeometry(400, 205, 90, 30);
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, [this] {
        GuardedCall(this, QStringLiteral("Lumivane: "), [&] { CancelConnection(); });
    });

    FTimer = new QTimer(this);
    FTimer->setInterval(PollIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] { GuardedTick("Zoom sign-in: ", [&] { CheckConnection(); }); });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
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

void TZoomDialog::CancelConnection()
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

void TZoomDialog::CheckConnection()
{
    if (!FWorker || !FWorker->Finished())
        return;
    FTimer->stop();
    if (FClosing) {
        ReleaseWorker();
        QDialog::reject();
        return;
    }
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

void TZoomDialog::ReleaseWorker()
{
    FTimer->stop();
    if (FWorker) {
        FWorker->Terminate();
        FWorker->WaitFor();
        ClearCalDAVSecret(FWorker->RefreshToken);
        FWorker.reset();
    }
    FClient->setEnabled(true);
    FConnect->setEnabled(true);
    FCancel->setEnabled(true);
}

void TZoomDialog::reject()
{
    if (FWorker) {
        CancelConnection();
        return;
    }
    QDialog::reject();
}

void TZoomDialog::closeEvent(QCloseEvent* event)
{
    if (FWorker) {
        CancelConnection();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool ConnectZoomAccount(QWidget* AOwner)
{
    TZoomDialog dialog(AOwner);
    return dialog.exec() == QDialog::Accepted;
}
