/*
 * Runs one CalDAV sign-in from form to stored account. StartConnection checks the typed values and
 * hands them to a worker thread, whose run leaves either calendars or an error message in its own
 * fields. The thread's finished signal brings control back to the UI thread in ConnectionFinished,
 * which takes those fields over, registers the account and closes the dialog, or shows the failure
 * and lets the user try again. FWorker is the shared state: while it is set, a second start,
 * Escape, Cancel and closing the window are all refused.
 */
#include "uCalDAVAddDialog.h"

#include "uSystemBrowser.h"
#include "uUserErrors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// Every CalDAV request of one discovery has a 30 s limit; the thread needs no more stack than
// the client's XML parsing takes.
constexpr uint ConnectionStackSize = 4 * 1024 * 1024;

const QString FailurePrefix = QStringLiteral("Could not add calendar: ");

} // namespace

TConnectionThread::TConnectionThread(std::string AURL, std::string AUsername, std::string APassword,
                                     TCalendarProvider AProvider, THTTPTransport Transport)
    : URL(std::move(AURL)),
      Username(std::move(AUsername)),
      Password(std::move(APassword)),
      Provider(AProvider),
      transport_(std::move(Transport))
{
    setStackSize(ConnectionStackSize);
}

// By the time ConnectionFinished has run, the password here is already cleared; this covers a
// thread whose dialog went away first and so never collected the result.
TConnectionThread::~TConnectionThread()
{
    ClearCalDAVSecret(Password);
}

// Runs on the worker thread, so it touches no widget and leaves its outcome in the fields. No
// exception may leave a QThread's run, hence the catch-all. ConnectionFinished takes an empty
// ErrorMessage as success.
void TConnectionThread::run()
{
    try {
        Calendars = DiscoverCalDAVAccount(Provider, URL, Username, Password, transport_);
    } catch (const std::exception& e) {
        ErrorMessage = e.what();
    } catch (...) {
        ErrorMessage = "Unknown error.";
    }
}

TCalDAVAddSettings DefaultCalDAVAddSettings(TCalendarProvider Provider)
{
    return {DefaultCalDAVProviderAddresses(Provider), THTTPTransport{}};
}

TAddDialog::TAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider)
    : TAddDialog(AOwner, Store, Provider, DefaultCalDAVAddSettings(Provider))
{
}

TAddDialog::TAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider,
                       TCalDAVAddSettings Settings)
    : QDialog(AOwner), FStore(Store), FProvider(Provider), FSettings(std::move(Settings))
{
    const TCalDAVProviderTexts& texts = CalDAVProviderTexts(Provider);
    setWindowTitle(QString::fromUtf8(texts.Caption));
    setFont(QFont(QStringLiteral("Lato")));
    // The controls below are placed at absolute positions, so the size is fixed with them; moving
    // one means checking its neighbours by hand.
    setFixedSize(500, 340);

    auto AddLabel = [this](const char* CaptionText, int Y) {
        auto* label = new QLabel(QString::fromUtf8(CaptionText), this);
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(20, Y, 480, 20);
        return label;
    };
    auto AddEdit = [this](int Y) {
        auto* edit = new QLineEdit(this);
        edit->setGeometry(20, Y, 460, 28);
        return edit;
    };

    const bool generic = Provider == cpGeneric;
    // Shift that makes room for the server address row. With it the user name field sits at 63 +
    // 39 = 102 and the password field at 63 + 102 = 165, ending at 193, just above the hint at
    // 203. Without it the password field ends at 130 and the hint starts at 140.
    const int o = generic ? 63 : 0;
    if (generic) {
        AddLabel("Calendar server URL", 16);
        FURL = AddEdit(39);
    }
    AddLabel(texts.UsernameLabel, o + 16);
    FUsername = AddEdit(o + 39);
    AddLabel(texts.PasswordLabel, o + 79);
    FPassword = AddEdit(o + 102);
    FPassword->setEchoMode(QLineEdit::Password);

    auto* hint = new QLabel(QString::fromUtf8(texts.Hint), this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setGeometry(20, generic ? 203 : 140, 460, generic ? 20 : 40);
    QPalette grey = hint->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    hint->setPalette(grey);

    // An empty caption means the provider has no guide; FGuide then stays null, so code using it
    // must check.
    if (*texts.GuideCaption) {
        FGuide = new QPushButton(QString::fromUtf8(texts.GuideCaption), this);
        FGuide->setGeometry(20, 184, 150, 30);
        FGuide->setAutoDefault(false);
        connect(FGuide, &QPushButton::clicked, this, [this] {
            GuardedCall(this, QStringLiteral("Could not open your browser: "), [&] { OpenSetupGuide(); });
        });
    }

    FStatus = new QLabel(this);
    // Failure texts can carry words from the server; plain text keeps QLabel from detecting and
    // rendering markup in them.
    FStatus->setTextFormat(Qt::PlainText);
    FStatus->setWordWrap(true);
    FStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FStatus->setGeometry(20, 230, 460, 55);

    FConnect = new QPushButton(QStringLiteral("Connect"), this);
    FConnect->setGeometry(290, 295, 90, 30);
    // Enter in a field presses Connect. The other buttons have auto-default switched off so that
    // focus on one of them does not make it the default instead.
    FConnect->setDefault(true);
    connect(FConnect, &QPushButton::clicked, this,
            [this] { GuardedCall(this, FailurePrefix, [&] { StartConnection(); }); });
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setGeometry(390, 295, 90, 30);
    FCancel->setAutoDefault(false);
    connect(FCancel, &QPushButton::clicked, this, &TAddDialog::reject);

    // Centres on the primary screen, not on the owner. For an available area of 1920 by 1040 at
    // the origin, the centres are (959, 519) and (249, 169), which puts the window at (710, 350).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TAddDialog::~TAddDialog()
{
    // A thread still running (the dialog went with its owner) finishes on its own and frees
    // itself; it no longer reports here.
    if (FWorker)
        disconnect(FWorker, nullptr, this, nullptr);
}

// FURL is null unless the provider is generic, hence the null check. The guide button is not in
// the list and stays usable while the thread runs.
void TAddDialog::SetInputEnabled(bool enabled)
{
    for (QWidget* control : {static_cast<QWidget*>(FConnect), static_cast<QWidget*>(FCancel),
                             static_cast<QWidget*>(FURL), static_cast<QWidget*>(FUsername),
                             static_cast<QWidget*>(FPassword)})
        if (control)
            control->setEnabled(enabled);
}

void TAddDialog::StartConnection()
{
    if (FWorker)
        return;
    // Without an address field the address comes from the settings. Address and user name are
    // trimmed, but the password is taken exactly as typed.
    const std::string address = FURL ? FromQ(FURL->text().trimmed()) : FSettings.Addresses.ServerURL;
    const std::string username = FromQ(FUsername->text().trimmed());
    std::string password = FromQ(FPassword->text());
    const std::string refusal = CalDAVAddInputError(FProvider, address, username, password);
    if (!refusal.empty()) {
        ClearCalDAVSecret(password);
        FStatus->setText(ToQ(refusal));
        return;
    }
    SetInputEnabled(false);
    FStatus->setText(FProvider == cpGeneric ? QStringLiteral("Connecting and checking invitation support...")
                                            : QStringLiteral("Connecting..."));
    // Owned by the application until it has finished; then it frees itself.
    auto* worker = new TConnectionThread(address, username, std::move(password), FProvider, FSettings.Transport);
    ClearCalDAVSecret(password);
    // The dialog must not own the thread: destroying a QThread that is still running aborts the
    // program, and the dialog can be destroyed with its owner at any moment.
    worker->setParent(QCoreApplication::instance());
    FWorker = worker;
    // The signal is emitted on the worker thread while both receivers live on the UI thread, so
    // both calls are queued. This connection is made first, so the results are read before the
    // deletion queued by the next one.
    connect(worker, &QThread::finished, this, [this] { ConnectionFinished(); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TAddDialog::ConnectionFinished()
{
    // Everything is taken from the thread before anything here can open a nested event loop,
    // in which the thread may free itself.
    TConnectionThread* worker = FWorker.data();
    // Clearing FWorker ends the connecting state, so from here on the dialog can be closed and a
    // new attempt can start once the input is enabled.
    FWorker = nullptr;
    if (!worker)
        return;
    const std::string error = worker->ErrorMessage;
    const std::string username = worker->Username;
    std::string password = worker->Password;
    ClearCalDAVSecret(worker->Password);
    const TCalDAVResources resources = std::move(worker->Calendars);
    worker->Calendars.clear();

    bool connected = false;
    std::string failure = error;
    // Registration runs on the UI thread after a discovery without error. An exception from it
    // becomes the failure text, just like an error from the thread.
    if (failure.empty()) {
        try {
            const TNewRemoteCalendars calendars = RegisterCalDAVAccount(FStore, FProvider, username, password, resources);
            connected = true;
            // Reached once registration has succeeded; after a failure the field keeps its text,
            // so the user can correct the other input and press Connect again.
            FPassword->clear();
            if (FProvider == cpGeneric) {
                QString summary = ToQ(CalDAVConnectedSummary(calendars));
                summary.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                ShowUserMessage(this, windowTitle(), summary);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // Reached on success and on failure alike, since the registration's exceptions are caught
    // above.
    ClearCalDAVSecret(password);
    SetInputEnabled(true);
    if (connected) {
        accept();
        return;
    }
    FStatus->setText(FailurePrefix + ToQ(failure));
}

void TAddDialog::OpenSetupGuide()
{
    if (!FSettings.Addresses.GuideURL.empty())
        OpenSystemBrowser(FSettings.Addresses.GuideURL);
}

// Covers the window's close button; reject covers Escape and Cancel. Both need the check, because
// closing in mid-run would leave nobody to register the calendars that the thread finds.
void TAddDialog::closeEvent(QCloseEvent* event)
{
    if (Connecting()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TAddDialog::reject()
{
    if (Connecting())
        return;
    QDialog::reject();
}

bool AddCalDAVAccount(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider)
{
    TAddDialog dialog(AOwner, Store, Provider);
    return dialog.exec() == QDialog::Accepted;
}
