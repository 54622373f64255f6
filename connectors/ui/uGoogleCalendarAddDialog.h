#pragma once
// Connecting a Google account to the calendar: the dialog finds the Google desktop client secret
// (stored from an earlier sign-in, else Google's credentials file in Downloads, else a file the
// user picks), runs one sign-in thread while the user signs in in the browser, lets the user
// choose the calendars to show, then stores the refresh token in the keyring and registers the
// calendars. An account connected before keeps its id and its known calendars.
//
// The window stays responsive while the thread waits; while it runs the dialog refuses to close
// (window close, Escape and "Cancel" ask the thread to stop, and the dialog closes once it has).
#include "uComboCalendar.h"
#include "uGoogleOAuthSession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

// As whom, where and how the dialog signs in: the build's client id, Google, the system browser
// and the user's home folder, unless a test puts its own in place.
struct TGoogleAddSettings {
    std::string ClientId = LumivaneGoogleClientId;
    TGoogleOAuthSession::TOptions SignIn;
    std::function<void(const std::string& URL)> OpenBrowser;
    std::string HomeFolder; // empty: the user's home folder
};
TGoogleAddSettings DefaultGoogleAddSettings();

class TGoogleAddDialog : public QDialog {
    Q_OBJECT
public:
    // CreateForStore: the form over `Store` (not owned).
    TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store);
    TGoogleAddDialog(QWidget* AOwner, TComboCalendarStore& Store, TGoogleAddSettings Settings);
    ~TGoogleAddDialog() override;

    // "Sign in": finds the client secret, starts the sign-in thread and opens the browser;
    // nothing while a thread exists.
    void StartConnection();
    // "Cancel": closes the idle dialog, or asks the running thread to stop.
    void CancelConnection();
    // The 200 ms poll: once the thread has finished, lets the user choose and stores the result,
    // or shows the failure.
    void CheckConnection();
    bool Connecting() const { return FWorker != nullptr; }

    QLabel* FStatus = nullptr;
    QPushButton* FConnect = nullptr;
    QPushButton* FCancel = nullptr;

    // Escape ends here: while signing in it cancels instead of closing.
    void reject() override;

protected:
    // QueryClose: the window closes only without a running sign-in.
    void closeEvent(QCloseEvent* event) override;

private:
    // The secret of the desktop client, stored on first use; empty when the user cancelled the
    // choice of the credentials file.
    std::string ClientSecret();
    // The signed-in account's calendars chosen and stored; false when the user cancelled.
    bool StoreSelection();
    // Drops the thread (waiting for it), wiping its token, and makes the form idle again.
    void ReleaseWorker();

    TComboCalendarStore& FStore;
    TGoogleAddSettings FSettings;
    std::unique_ptr<TGoogleOAuthSession> FWorker;
    QTimer* FTimer = nullptr;
    bool FClosing = false;
};

// Shows the Google add dialog over `AOwner`; true when calendars were registered in `Store`.
bool AddGoogleCalendarAccount(QWidget* AOwner, TComboCalendarStore& Store);
