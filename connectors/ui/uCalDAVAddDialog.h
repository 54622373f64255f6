#pragma once
// The modal dialog that connects a CalDAV account (Zoho, Fastmail, iCloud or any CalDAV
// server): the user types a user name and an app password (and a generic server's address), a
// background thread discovers the calendars, and the dialog stores the password in the keyring
// and registers every calendar found. The window stays responsive while the thread runs; the
// dialog refuses to close until it has finished.
#include "uCalDAVAddAccount.h"

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// One discovery, on a thread of its own with its own CalDAV client. The dialog reads the fields
// only once the thread has finished; the password is wiped when the thread object goes.
class TConnectionThread : public QThread {
    Q_OBJECT
public:
    TConnectionThread(std::string URL, std::string Username, std::string Password,
                      TCalendarProvider Provider, THTTPTransport Transport);
    ~TConnectionThread() override;

    std::string URL;
    std::string Username;
    std::string Password;
    std::string ErrorMessage;  // the client's sentence, without a prefix
    TCalendarProvider Provider;
    TCalDAVResources Calendars;

protected:
    void run() override;

private:
    THTTPTransport transport_;
};

// What a dialog connects to: the build's addresses unless a test names its own server and CA.
struct TCalDAVAddSettings {
    TCalDAVProviderAddresses Addresses;
    THTTPTransport Transport;
};
TCalDAVAddSettings DefaultCalDAVAddSettings(TCalendarProvider Provider);

class TAddDialog : public QDialog {
    Q_OBJECT
public:
    // CreateForStore: the form for `Provider` over `Store` (not owned).
    TAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider);
    TAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider,
               TCalDAVAddSettings Settings);
    ~TAddDialog() override;

    // "Connect": checks the input and starts the thread; nothing while one runs.
    void StartConnection();
    // The guide button: the provider's help page in the system browser.
    void OpenSetupGuide();
    bool Connecting() const { return !FWorker.isNull(); }
    TCalendarProvider Provider() const { return FProvider; }

    // The controls, in the order the form builds them (FURL only for a generic server,
    // FGuide only where the provider has a guide).
    QLineEdit* FURL = nullptr;
    QLineEdit* FUsername = nullptr;
    QLineEdit* FPassword = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FGuide = nullptr;
    QPushButton* FConnect = nullptr;
    QPushButton* FCancel = nullptr;

    // Escape and "Cancel" end here: refused while connecting.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The thread's finished signal, on the UI thread.
    void ConnectionFinished();
    void SetInputEnabled(bool enabled);

    TComboCalendarStore& FStore;
    TCalendarProvider FProvider;
    TCalDAVAddSettings FSettings;
    QPointer<TConnectionThread> FWorker;
};

// Shows the dialog modally over `AOwner`; true when calendars were registered.
bool AddCalDAVAccount(QWidget* AOwner, TComboCalendarStore& Store, TCalendarProvider Provider);
