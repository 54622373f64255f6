#pragma once
// Connecting Zoom, whose meetings new events of connected calendars can carry: the user types
// the client id of their own Zoom OAuth app (a public client), signs in in the browser, and the
// dialog keeps the refresh token in the keyring and writes [zoom] client_id and connected.
//
// The window stays responsive while the sign-in thread waits for the browser; while it runs the
// dialog refuses to close (window close, Escape and "Cancel" ask the thread to stop instead and
// the dialog closes once it has).
#include "uZoomOAuthSession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Where the dialog signs in and how it opens the browser: Zoom and the system browser unless a
// test puts its own fake of both in place.
struct TZoomDialogSettings {
    TZoomSignInService SignIn;
    std::function<void(const std::string& URL)> OpenBrowser;
};
TZoomDialogSettings DefaultZoomDialogSettings();

class TZoomDialog : public QDialog {
    Q_OBJECT
public:
    explicit TZoomDialog(QWidget* AOwner);  // CreateDialog
    TZoomDialog(QWidget* AOwner, TZoomDialogSettings Settings);
    ~TZoomDialog() override;

    // "Sign in": starts the sign-in thread and opens the browser; nothing while one runs.
    void StartConnection();
    // "Cancel": closes the idle dialog, or asks the running thread to stop.
    void CancelConnection();
    // The 200 ms poll: once the thread has finished, stores its result or shows its failure.
    void CheckConnection();
    bool Connecting() const { return FWorker != nullptr; }

    QLineEdit* FClient = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FConnect = nullptr;
    QPushButton* FCancel = nullptr;

    // Escape ends here: while signing in it cancels instead of closing.
    void reject() override;

protected:
    // QueryClose: the window closes only without a running sign-in.
    void closeEvent(QCloseEvent* event) override;

private:
    // Drops the thread (waiting for it), wiping its token, and makes the form idle again.
    void ReleaseWorker();

    TZoomDialogSettings FSettings;
    std::unique_ptr<TZoomOAuthSession> FWorker;
    QTimer* FTimer = nullptr;
    bool FClosing = false;
};

// Shows the Zoom connect dialog over `AOwner`; true when Zoom was connected (the dialog writes
// [zoom] client_id and connected itself).
bool ConnectZoomAccount(QWidget* AOwner);
