#include "uMicrosoftCalendarAddDialog.h"

#include "uGoogleCalendarSelectionDialog.h"
#include "uMicrosoftAddAccount.h"
#include "uSecretText.h"
#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int PollIntervalMs = 200;

const QString StartFailurePrefix = QStringLiteral("Could not start Microsoft sign-in: ");
const QString AddFailurePrefix = QStringLiteral("Could not add Microsoft calendars: ");

QLabel* WrappedLabel(QWidget* Parent, const QString& Text, const QRect& Geometry)
{
    auto* label = new QLabel(Text, Parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(Geometry);
    return label;
}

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
    : QDialog(AOwner), FStore(Store), FWorkAccount(WorkAccount), FSettings(std::move(Settings))
{
    setWindowTitle(QStringLiteral("Add Microsoft calendars"));
    setFont(QFont(QStringLiteral("Lato")));
    setFixedSize(510, 200);

    WrappedLabel(this,
                 QStringLiteral("Sign in with Microsoft in your browser to connect your calendars to ComboCalendar."),
                 QRect(20, 16, 470, 45));
    FStatus = WrappedLabel(this, QString(), QRect(20, 65, 470, 65));

    FConnect = new QPushButton(QStringLiteral("Sign in"), this);
    FConnect->setGeometry(286, 150, 104, 30);
    FConnect->setDefault(true);
    connect(FConnect, &QPushButton::clicked, this, [this] {
        GuardedCall(this, StartFailurePrefix, [&] { StartConnection(); });
    });
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setGeometry(400, 150, 90, 30);
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, [this] {
        GuardedCall(this, QString(), [&] { CancelConnection(); });
    });

    FTimer = new QTimer(this);
    FTimer->setInterval(PollIntervalMs);
    connect(FTimer, &QTimer::timeout, this, [this] {
        GuardedCall(this, AddFailurePrefix, [&] { CheckConnection(); });
    });

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// A thread still running (the dialog went with its owner) is stopped and waited for here.
TMicrosoftAddDialog::~TMicrosoftAddDialog() = default;

void TMicrosoftAddDialog::StartConnection()
{
    if (FWorker)
        return;
    try {
        FWorker = std::make_unique<TMicrosoftOAuthSession>(FWorkAccount, FSettings.Session);
        FWorker->Start();
        try {
            FSettings.OpenBrowser(FWorker->AuthorizationURL);
        } catch (...) {
            FWorker->Terminate();
            throw;
        }
        FConnect->setEnabled(false);
        FStatus->setText(QStringLiteral("Waiting for Microsoft sign-in in your browser..."));
        FTimer->start();
    } catch (const std::exception& e) {
        // Idle again: no thread, "Sign in" enabled, no poll.
        FWorker.reset();
        FTimer->stop();
        FConnect->setEnabled(true);
        FStatus->setText(StartFailurePrefix + ToQ(e.what()));
    }
}

void TMicrosoftAddDialog::CancelConnection()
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

void TMicrosoftAddDialog::ReleaseWorker()
{
    if (FWorker)
        WipeSecret(FWorker->RefreshToken);
    FWorker.reset();
}

void TMicrosoftAddDialog::CheckConnection()
{
    if (!FWorker || !FWorker->Finished())
        return;
    FTimer->stop();
    if (FClosing) {
        ReleaseWorker();
        QDialog::reject();
        return;
    }
    try {
        Register();
    } catch (const std::exception& e) {
        ReleaseWorker();
        FConnect->setEnabled(true);
        FCancel->setEnabled(true);
        FStatus->setText(AddFailurePrefix + ToQ(e.what()));
    }
}

void TMicrosoftAddDialog::Register()
{
    if (!FWorker->ErrorMessage.empty())
        throw ELumivaneError(FWorker->ErrorMessage);
    const std::string GraphUserId = FWorker->AccountEmail;
    const TMicrosoftAccountChoice Choice =
        PrepareMicrosoftAccount(FStore, FWorkAccount, GraphUserId, FWorker->Calendars);

    TGoogleCalendarSelectionDialog selection(this, Choice.Names, Choice.Selected);
    selection.setWindowTitle(QStringLiteral("Choose Microsoft calendars"));
    if (selection.exec() != QDialog::Accepted) {
        ReleaseWorker();
        QDialog::reject();
        return;
    }
    std::vector<bool> Chosen;
    for (size_t I = 0; I < Choice.Ids.size(); ++I)
        Chosen.push_back(selection.IsSelected(static_cast<int>(I)));

    RegisterMicrosoftAccount(FStore, Choice, GraphUserId, FWorker->RefreshToken, Chosen);
    ReleaseWorker();
    accept();
}

void TMicrosoftAddDialog::closeEvent(QCloseEvent* event)
{
    if (FWorker) {
        event->ignore();
        GuardedCall(this, QString(), [&] { CancelConnection(); });
        return;
    }
    QDialog::closeEvent(event);
}

void TMicrosoftAddDialog::reject()
{
    if (FWorker) {
        GuardedCall(this, QString(), [&] { CancelConnection(); });
        return;
    }
    QDialog::reject();
}

bool AddMicrosoftCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store, bool Work)
{
    TMicrosoftAddDialog dialog(AOwner, Store, Work);
    return dialog.exec() == QDialog::Accepted;
}
