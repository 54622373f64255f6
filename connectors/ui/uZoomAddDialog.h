#pragma once
// Connecting Zoom, whose meetings new events of connected calendars can carry: the user types
// the client id of their own Zoom OAuth app (a public client), signs in in the browser, and the
// dialog keeps the refresh token in the keyring and writes [zoom] client_id and connected.
//
// The window stays responsive while the sign-in thread waits for the browser and refuses to close
// while it runs (TSignInDialog).
#include "uSignInDialog.h"
#include "uZoomOAuthSession.h"

#include <functional>
#include <string>

class QLineEdit;

// Where the dialog signs in and how it opens the browser: Zoom and the system browser unless a
// test puts its own fake of both in place.
struct TZoomDialogSettings {
    TZoomSignInService SignIn;
    std::function<void(const std::string& URL)> OpenBrowser;
};
TZoomDialogSettings DefaultZoomDialogSettings();

class TZoomDialog : public TSignInDialog<TZoomOAuthSession> {
    Q_OBJECT
public:
    explicit TZoomDialog(QWidget* AOwner);  // CreateDialog
    TZoomDialog(QWidget* AOwner, TZoomDialogSettings Settings);
    ~TZoomDialog() override;

    // "Sign in": starts the sign-in thread and opens the browser; nothing while one runs.
    void StartConnection() override;

    QLineEdit* FClient = nullptr;

protected:
    // Once the thread has finished: stores its result or shows its failure.
    void ConnectionFinished() override;
    void SetInputEnabled(bool Enabled) override;

private:
    TZoomDialogSettings FSettings;
};

// Shows the Zoom connect dialog over `AOwner`; true when Zoom was connected (the dialog writes
// [zoom] client_id and connected itself).
bool ConnectZoomAccount(QWidget* AOwner);
